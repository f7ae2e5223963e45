// What the processor can do, read with the CPUID instruction: the transition engine asks it
// whether the packed cross-fade may run. Feature questions are asked through a bit mask.
#pragma once

#include <cstdint>
#include <functional>

// The four registers one CPUID leaf answers with.
struct CpuidRegisters
{
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

// Runs CPUID for a leaf; false when the processor has no CPUID instruction.
using CpuidQuery = std::function<bool(uint32_t leaf, CpuidRegisters* out)>;

// Feature bits of CCpuInfo::Supports.
enum CpuFeature : int
{
    CPU_FEATURE_MMX = 0x1,
    CPU_FEATURE_MMX_EXT = 0x2,
    CPU_FEATURE_SSE = 0x4,
    CPU_FEATURE_SSE2 = 0x8,
    CPU_FEATURE_3DNOW = 0x10,
    CPU_FEATURE_3DNOW_EXT = 0x20,
    CPU_FEATURE_IA64 = 0x40,
    CPU_FEATURE_MP_CAPABLE = 0x80,
    CPU_FEATURE_SERIAL_NUMBER = 0x200,
    CPU_FEATURE_APIC = 0x400,
    CPU_FEATURE_SSE_FP = 0x800,
    CPU_FEATURE_MMX_EXT2 = 0x1000,
    CPU_FEATURE_CMOV = 0x2000,
    CPU_FEATURE_MTRR = 0x4000,
    CPU_FEATURE_L1_CACHE = 0x8000,
    CPU_FEATURE_L2_CACHE = 0x10000,
    CPU_FEATURE_L3_CACHE = 0x20000,
    CPU_FEATURE_ACPI = 0x40000,
    CPU_FEATURE_THERMAL_MONITOR = 0x80000,
    // Accepted in a mask but never present.
    CPU_FEATURE_RESERVED_1 = 0x100000,
    CPU_FEATURE_RESERVED_2 = 0x200000,
    CPU_FEATURE_RESERVED_3 = 0x400000,
};

// Vendor codes from the vendor string of leaf 0.
enum CpuVendor : int
{
    CPU_VENDOR_AMD = 0,
    CPU_VENDOR_INTEL = 1,
    CPU_VENDOR_NSC = 2,
    CPU_VENDOR_UMC = 3,
    CPU_VENDOR_CYRIX = 4,
    CPU_VENDOR_NEXGEN = 5,
    CPU_VENDOR_CENTAUR = 6,
    CPU_VENDOR_RISE = 7,
    CPU_VENDOR_TRANSMETA = 8,
    CPU_VENDOR_UNKNOWN = 9,
};

class CCpuInfo
{
public:
    // Asks the processor this program runs on.
    CCpuInfo();
    // Asks the given query instead, so that every vendor's rules can be tried anywhere.
    explicit CCpuInfo(CpuidQuery query);

    // Reads vendor, family, features and cache sizes; a processor without CPUID leaves every
    // feature false.
    CCpuInfo& Identify();
    // True when any feature whose bit is in the mask is present.
    bool Supports(int mask) const;

    int Vendor() const { return m_vendor; }
    int Family() const { return m_family; }
    int Model() const { return m_model; }
    int Stepping() const { return m_stepping; }
    int ExtendedFamily() const { return m_extendedFamily; }
    int ExtendedModel() const { return m_extendedModel; }
    // Cache sizes in KB, -1 when unknown.
    int L1CacheSize() const { return m_l1Cache; }
    int L2CacheSize() const { return m_l2Cache; }
    int L3CacheSize() const { return m_l3Cache; }

private:
    bool Query(uint32_t leaf, CpuidRegisters* out) const;
    bool HasExtendedLeaf(uint32_t leaf) const;
    void ReadCacheDescriptors();

    CpuidQuery m_query;
    int m_vendor = CPU_VENDOR_UNKNOWN;
    int m_stepping = 0;
    int m_model = 0;
    int m_family = 0;
    int m_type = 0;
    int m_extendedModel = 0;
    int m_extendedFamily = 0;
    uint32_t m_maxBasicLeaf = 0;
    int m_features = 0;
    int m_l1Cache = -1;
    int m_l2Cache = -1;
    int m_l3Cache = -1;
};
