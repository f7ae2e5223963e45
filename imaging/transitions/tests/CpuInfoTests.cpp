// Processor identification with the CPUID answers given by the test, so that every vendor's
// rules are tried on any machine.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "imaging/transitions/CpuInfo.h"

namespace {

// The registers of leaf 0 for a vendor string.
CpuidRegisters VendorLeaf(const char* vendor, uint32_t maxLeaf)
{
    CpuidRegisters r;
    r.eax = maxLeaf;
    // Leaf 0 returns the name in the order EBX, EDX, ECX: "GenuineIntel" is split into "Genu",
    // "ineI" and "ntel". The name must have at least 12 characters, which is why the padded one in
    // VendorCodes ends in a space.
    std::memcpy(&r.ebx, vendor, 4);
    std::memcpy(&r.edx, vendor + 4, 4);
    std::memcpy(&r.ecx, vendor + 8, 4);
    return r;
}

uint32_t Signature(int family, int model, int stepping = 0)
{
    // The layout of EAX in leaf 1; family 6, model 8 gives 0x680. Model and stepping must stay
    // below 16, or they run into the field above.
    return uint32_t(family << 8 | model << 4 | stepping);
}

// A made-up processor: a table of CPUID answers by leaf, which a test may change before it calls
// Identified.
struct Processor
{
    std::map<uint32_t, CpuidRegisters> leaves;

    CCpuInfo Identified() const
    {
        // The reader function keeps its own copy of the table, so the returned object does not
        // depend on this Processor, which is often a temporary that ends with the statement.
        auto leavesCopy = leaves;
        CCpuInfo cpu([leavesCopy](uint32_t leaf, CpuidRegisters* out) {
            const auto it = leavesCopy.find(leaf);
            // A processor answers an unknown leaf with something; zeros here.
            *out = it == leavesCopy.end() ? CpuidRegisters{} : it->second;
            // True means the instruction exists; WithoutCpuidNothingIsSupported answers false
            // instead.
            return true;
        });
        cpu.Identify();
        return cpu;
    }
};

Processor Make(const char* vendor, int family, int model, uint32_t edx1, uint32_t maxExtended,
               uint32_t extendedEdx)
{
    Processor p;
    // The highest basic leaf is 1, so no cache descriptors are on offer unless a test raises it.
    p.leaves[0] = VendorLeaf(vendor, 1);
    p.leaves[1] = {Signature(family, model), 0, 0, edx1};
    p.leaves[0x80000000u] = {maxExtended, 0, 0, 0};
    // Filled in even when maxExtended does not cover it, so that a case can show the leaf is
    // ignored when not reported.
    p.leaves[0x80000001u] = {0, 0, 0, extendedEdx};
    return p;
}

constexpr uint32_t kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26;
constexpr uint32_t k3dNow = 1u << 31, k3dNowExt = 1u << 30, kExt22 = 1u << 22, kExt24 = 1u << 24;

TEST(CpuInfo, SupportsAnswersForAnyBitOfTheMask)
{
    const CCpuInfo sseOnly = Make("GenuineIntel", 6, 8, kSse, 0, 0).Identified();
    EXPECT_FALSE(sseOnly.Supports(CPU_FEATURE_MMX));
    EXPECT_TRUE(sseOnly.Supports(0x5));  // MMX or SSE
    EXPECT_TRUE(sseOnly.Supports(CPU_FEATURE_SSE_FP));
    EXPECT_FALSE(sseOnly.Supports(CPU_FEATURE_SSE2));
    // The reserved bits are accepted but never present.
    const CCpuInfo everything =
        Make("AuthenticAMD", 15, 1, 0xFFFFFFFFu, 0x80000008u, 0xFFFFFFFFu).Identified();
    // One present bit is enough for true, so this does not prove each flag of the mask.
    EXPECT_TRUE(everything.Supports(0x7FFFF & ~0x38000 & ~0x100));
    EXPECT_FALSE(everything.Supports(0x700000));
}

TEST(CpuInfo, LeafOneFeaturesAndSignature)
{
    Processor p = Make("GenuineIntel", 6, 15, 0, 0, 0);
    // Read from the right, the hex digits are stepping 3, model 15 and family 6, then, above the
    // type, extended model 10 and extended family 1. The extended parts are expected separately
    // and not added to model or family.
    p.leaves[1] = {0x001A06F3u, 0, 0,
                   kMmx | kSse2 | (1u << 30) | (1u << 18) | (1u << 9) | (1u << 15) | (1u << 12) |
                       (1u << 22) | (1u << 29)};
    const CCpuInfo cpu = p.Identified();
    EXPECT_EQ(cpu.Vendor(), CPU_VENDOR_INTEL);
    EXPECT_EQ(cpu.Stepping(), 3);
    EXPECT_EQ(cpu.Model(), 15);
    EXPECT_EQ(cpu.Family(), 6);
    EXPECT_EQ(cpu.ExtendedModel(), 10);
    EXPECT_EQ(cpu.ExtendedFamily(), 1);
    for (int bit : {0x1, 0x8, 0x40, 0x200, 0x400, 0x2000, 0x4000, 0x40000, 0x80000})
        EXPECT_TRUE(cpu.Supports(bit)) << bit;
    // Bit 25 is left out of the leaf, so 0x4 (SSE) must be absent although SSE2 is set: one does
    // not imply the other.
    for (int bit : {0x2, 0x4, 0x10, 0x20, 0x80, 0x800, 0x1000})
        EXPECT_FALSE(cpu.Supports(bit)) << bit;
}

// Extended features are read for vendors other than Intel, only from the models that may have
// them and only when leaf 0x80000000 reports the leaf.
TEST(CpuInfo, ExtendedFeaturesFollowVendorAndModelRules)
{
    struct Case
    {
        const char* what;
        const char* vendor;
        // Cases come in pairs around a limit: AMD 5/5 and 5/6, Centaur 5/7 and 5/8, Transmeta
        // families 4 and 5.
        int family, model;
        // With 0x80000000 as the maximum, the feature leaf is out of reach even though its
        // register has the 3DNow bit set.
        uint32_t maxExtended, extendedEdx;
        // Masks of Supports bits. For Cyrix, register bit 22 alone gives 0x1000 but not 0x2, which
        // comes with bit 24.
        int present, absent;
    } cases[] = {
        {"AMD K6 reads 3DNow and extended MMX", "AuthenticAMD", 5, 6, 0x80000001u,
         k3dNow | k3dNowExt | kExt22 | (1u << 19), 0x2 | 0x10 | 0x20 | 0x80 | 0x1000, 0},
        {"AMD before K6 reads nothing", "AuthenticAMD", 5, 5, 0x80000001u, k3dNow | kExt22, 0,
         0x2 | 0x10 | 0x1000},
        {"old AMD name", "AMD ISBETTER", 6, 0, 0x80000001u, k3dNow, 0x10, 0},
        {"extended leaf not reported", "AuthenticAMD", 6, 0, 0x80000000u, k3dNow, 0, 0x10},
        {"Intel never reads them", "GenuineIntel", 15, 2, 0x80000008u, k3dNow | kExt22, 0,
         0x2 | 0x10 | 0x1000},
        {"Cyrix extended MMX is bit 24", "CyrixInstead", 6, 5, 0x80000001u, kExt24 | kExt22,
         0x2 | 0x1000, 0},
        {"Cyrix bit 22 alone is only the second flag", "CyrixInstead", 7, 0, 0x80000001u, kExt22,
         0x1000, 0x2},
        {"Cyrix 5/3 reads nothing", "CyrixInstead", 5, 3, 0x80000001u, kExt24, 0, 0x2},
        {"Centaur from 5/8", "CentaurHauls", 5, 8, 0x80000001u, k3dNow, 0x10, 0},
        {"Centaur before 5/8", "CentaurHauls", 5, 7, 0x80000001u, k3dNow, 0, 0x10},
        {"Transmeta from family 5", "GenuineTMx86", 5, 4, 0x80000001u, k3dNow, 0x10, 0},
        {"Transmeta before family 5", "TransmetaCPU", 4, 0, 0x80000001u, k3dNow, 0, 0x10},
        {"unknown vendors always", "SomethingNew", 3, 0, 0x80000001u, k3dNow, 0x10, 0},
        {"Rise always", "RiseRiseRise", 5, 0, 0x80000001u, (1u << 19), 0x80, 0x2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CCpuInfo cpu =
            Make(c.vendor, c.family, c.model, kMmx, c.maxExtended, c.extendedEdx).Identified();
        // Asked bit by bit, because Supports says yes to a mask as soon as one of its bits is
        // there. 0x1000 is the highest bit that present uses.
        for (int bit = 1; bit <= 0x1000; bit <<= 1) {
            if (c.present & bit) {
                EXPECT_TRUE(cpu.Supports(bit)) << bit;
            }
        }
        // Here one call will do: false for the whole mask means that none of its bits is present.
        // Zero marks a case with nothing to rule out.
        if (c.absent) {
            EXPECT_FALSE(cpu.Supports(c.absent));
        }
    }
}

TEST(CpuInfo, VendorCodes)
{
    // Two names may share a code, as for AMD and Transmeta. The last name differs from Intel's
    // only in its final letter and must count as unknown, so the comparison has to reach the
    // twelfth character.
    struct Case
    {
        const char* name;
        int code;
    } cases[] = {{"AuthenticAMD", 0}, {"AMD ISBETTER", 0}, {"GenuineIntel", 1},
                 {"Geode By NSC", 2}, {"UMC UMC UMC ", 3}, {"CyrixInstead", 4},
                 {"NexGenDriven", 5}, {"CentaurHauls", 6}, {"RiseRiseRise", 7},
                 {"GenuineTMx86", 8}, {"TransmetaCPU", 8}, {"GenuineIntex", 9}};
    for (const Case& c : cases)
        EXPECT_EQ(Make(c.name, 6, 0, 0, 0, 0).Identified().Vendor(), c.code) << c.name;
}

TEST(CpuInfo, CacheSizesFromExtendedLeavesOrDescriptors)
{
    Processor amd = Make("AuthenticAMD", 6, 4, kMmx, 0x80000006u, 0);
    // The top bytes of ECX and EDX hold the first-level data and code sizes in KB: 64 + 64 = 128.
    // The next leaf holds the second-level size in the upper half of ECX.
    amd.leaves[0x80000005u] = {0, 0, 64u << 24, 64u << 24};
    amd.leaves[0x80000006u] = {0, 0, 256u << 16, 0};
    const CCpuInfo a = amd.Identified();
    EXPECT_EQ(a.L1CacheSize(), 128);
    EXPECT_EQ(a.L2CacheSize(), 256);
    EXPECT_EQ(a.L3CacheSize(), -1);
    EXPECT_TRUE(a.Supports(CPU_FEATURE_L1_CACHE));
    EXPECT_TRUE(a.Supports(CPU_FEATURE_L2_CACHE));
    EXPECT_FALSE(a.Supports(CPU_FEATURE_L3_CACHE));

    Processor intel = Make("GenuineIntel", 6, 8, kMmx, 0, 0);
    // Raises the highest basic leaf from 1 to 2, so that the descriptor leaf below may be read.
    intel.leaves[0].eax = 2;
    // One round; descriptors 0x2C (32 KB data), 0x30 (32 KB code), 0x43 (512 KB second level)
    // and 0x25 (2 MB third level); a register with its top bit set holds none.
    intel.leaves[2] = {0x2C3001u, 0x00002543u, 0x80000045u, 0};
    const CCpuInfo i = intel.Identified();
    EXPECT_EQ(i.L1CacheSize(), 64);
    EXPECT_EQ(i.L2CacheSize(), 512);
    EXPECT_EQ(i.L3CacheSize(), 2048);

    const CCpuInfo none = Make("GenuineIntel", 6, 8, kMmx, 0, 0).Identified();
    // False for the combined mask rules out all three levels at once.
    EXPECT_FALSE(none.Supports(CPU_FEATURE_L1_CACHE | CPU_FEATURE_L2_CACHE | CPU_FEATURE_L3_CACHE));
}

TEST(CpuInfo, WithoutCpuidNothingIsSupported)
{
    // The reader fails without writing the registers, so nothing may be concluded from them.
    CCpuInfo cpu([](uint32_t, CpuidRegisters*) { return false; });
    cpu.Identify();
    EXPECT_FALSE(cpu.Supports(0x7FFFFF));
    EXPECT_EQ(cpu.Vendor(), CPU_VENDOR_UNKNOWN);
}

#if defined(__x86_64__)
// Runs on the real processor. MMX and SSE2 belong to the x86-64 baseline, so the expectations hold
// on any machine this is built for.
TEST(CpuInfo, ThisProcessorHasMmxAndSse2)
{
    CCpuInfo cpu;
    cpu.Identify();
    EXPECT_TRUE(cpu.Supports(CPU_FEATURE_MMX));
    EXPECT_TRUE(cpu.Supports(CPU_FEATURE_SSE2));
}
#endif

}  // namespace
