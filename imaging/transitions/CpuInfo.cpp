/*
 * Identifies a processor from its CPUID leaves, which are read through a replaceable query.
 * Identify fills the object in a fixed order: the vendor and highest leaf first, then family,
 * model and features, then the cache sizes and the vendor-specific extras. The later steps depend
 * on the earlier ones, because HasExtendedLeaf judges by vendor, family and model. Until Identify
 * has run, Supports answers false and the cache sizes are -1.
 */
#include "imaging/transitions/CpuInfo.h"

#include <cstring>
#include <utility>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

// The top bit of the leaf selects the basic or the extended range, and only the existence of CPUID
// is tested here. Whether the leaf itself is within the range is for the caller to check, as
// Identify and HasExtendedLeaf do. Builds for other processors always get false.
bool ProcessorCpuid(uint32_t leaf, CpuidRegisters* out)
{
#if defined(__i386__) || defined(__x86_64__)
    // __get_cpuid_max tests whether CPUID exists at all (on old 32-bit processors it may not).
    const uint32_t top = __get_cpuid_max(leaf & 0x80000000u, nullptr);
    if (top == 0) return false;
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid(leaf, a, b, c, d);
    *out = {a, b, c, d};
    return true;
#else
    (void)leaf;
    (void)out;
    return false;
#endif
}

// Needs 13 readable bytes: twelve characters and the terminating zero. Two vendors are listed
// under two strings each.
int VendorFromString(const char* vendor)
{
    static const std::pair<const char*, int> kVendors[] = {
        {"AuthenticAMD", CPU_VENDOR_AMD},       {"AMD ISBETTER", CPU_VENDOR_AMD},
        {"GenuineIntel", CPU_VENDOR_INTEL},     {"Geode By NSC", CPU_VENDOR_NSC},
        {"UMC UMC UMC ", CPU_VENDOR_UMC},       {"CyrixInstead", CPU_VENDOR_CYRIX},
        {"NexGenDriven", CPU_VENDOR_NEXGEN},    {"CentaurHauls", CPU_VENDOR_CENTAUR},
        {"RiseRiseRise", CPU_VENDOR_RISE},      {"GenuineTMx86", CPU_VENDOR_TRANSMETA},
        {"TransmetaCPU", CPU_VENDOR_TRANSMETA},
    };
    for (const auto& [name, code] : kVendors) {
        // Compared with the terminating zero, so a longer string never matches.
        if (std::memcmp(vendor, name, 13) == 0) return code;
    }
    return CPU_VENDOR_UNKNOWN;
}

bool Bit(uint32_t value, int bit) { return ((value >> bit) & 1u) != 0; }

// Cache sizes in KB named by the one-byte descriptors of leaf 2: level and size.
struct CacheDescriptor
{
    uint8_t code;
    // Index into the four-element arrays of ReadCacheDescriptors, so it must stay between 1 and 3.
    uint8_t level;
    int kb;
};
// Codes not listed here are ignored. Zero is not listed, so empty descriptor bytes add nothing.
constexpr CacheDescriptor kCacheDescriptors[] = {
    {0x06, 1, 8},    {0x08, 1, 16},    {0x09, 1, 32},    {0x0A, 1, 8},     {0x0C, 1, 16},
    {0x0D, 1, 16},   {0x0E, 1, 24},    {0x2C, 1, 32},    {0x30, 1, 32},    {0x60, 1, 16},
    {0x66, 1, 8},    {0x67, 1, 16},    {0x68, 1, 32},    {0x41, 2, 128},   {0x42, 2, 256},
    {0x43, 2, 512},  {0x44, 2, 1024},  {0x45, 2, 2048},  {0x48, 2, 3072},  {0x4E, 2, 6144},
    {0x78, 2, 1024}, {0x79, 2, 128},   {0x7A, 2, 256},   {0x7B, 2, 512},   {0x7C, 2, 1024},
    {0x7D, 2, 2048}, {0x7F, 2, 512},   {0x80, 2, 512},   {0x82, 2, 256},   {0x83, 2, 512},
    {0x84, 2, 1024}, {0x85, 2, 2048},  {0x86, 2, 512},   {0x87, 2, 1024},  {0x22, 3, 512},
    {0x23, 3, 1024}, {0x25, 3, 2048},  {0x29, 3, 4096},  {0x46, 3, 4096},  {0x47, 3, 8192},
    {0x4A, 3, 6144}, {0x4B, 3, 8192},  {0x4C, 3, 12288}, {0x4D, 3, 16384}, {0xD0, 3, 512},
    {0xD1, 3, 1024}, {0xD2, 3, 2048},  {0xD6, 3, 1024},  {0xD7, 3, 2048},  {0xD8, 3, 4096},
    {0xDC, 3, 1536}, {0xDD, 3, 3072},  {0xDE, 3, 6144},  {0xE2, 3, 2048},  {0xE3, 3, 4096},
    {0xE4, 3, 8192}, {0xEA, 3, 12288}, {0xEB, 3, 18432}, {0xEC, 3, 24576},
};

}  // namespace

CCpuInfo::CCpuInfo() : m_query(ProcessorCpuid) {}

CCpuInfo::CCpuInfo(CpuidQuery query) : m_query(std::move(query)) {}

// Clears the registers first, so a query that fails without writing leaves zeros. An empty
// function counts as a failure instead of throwing when called.
bool CCpuInfo::Query(uint32_t leaf, CpuidRegisters* out) const
{
    *out = {};
    return m_query && m_query(leaf, out);
}

// Starts again from default values and keeps only the query, so a second call does not mix its
// results with those of the first.
CCpuInfo& CCpuInfo::Identify()
{
    *this = CCpuInfo(std::move(m_query));

    CpuidRegisters leaf0;
    if (!Query(0, &leaf0)) return *this;
    m_maxBasicLeaf = leaf0.eax;
    char vendor[13] = {};
    // The vendor string lies in EBX, EDX, ECX, in that order: "Genu", "ineI", "ntel". The array
    // was zeroed, so its thirteenth byte ends the string.
    std::memcpy(vendor + 0, &leaf0.ebx, 4);
    std::memcpy(vendor + 4, &leaf0.edx, 4);
    std::memcpy(vendor + 8, &leaf0.ecx, 4);
    m_vendor = VendorFromString(vendor);

    CpuidRegisters leaf1;
    if (m_maxBasicLeaf >= 1 && Query(1, &leaf1)) {
        // An EAX of 0x306A9 gives stepping 9, model 10, family 6, type 0 and extended model 3. The
        // extended parts are kept apart and not added to family or model, and HasExtendedLeaf
        // compares the plain values.
        m_stepping = int(leaf1.eax & 0xF);
        m_model = int((leaf1.eax >> 4) & 0xF);
        m_family = int((leaf1.eax >> 8) & 0xF);
        m_type = int((leaf1.eax >> 12) & 0xF);
        m_extendedModel = int((leaf1.eax >> 16) & 0xF);
        m_extendedFamily = int((leaf1.eax >> 20) & 0xFF);
        const uint32_t d = leaf1.edx;
        if (Bit(d, 23)) m_features |= CPU_FEATURE_MMX;
        if (Bit(d, 25)) m_features |= CPU_FEATURE_SSE | CPU_FEATURE_SSE_FP;
        if (Bit(d, 26)) m_features |= CPU_FEATURE_SSE2;
        if (Bit(d, 30)) m_features |= CPU_FEATURE_IA64;
        if (Bit(d, 18)) m_features |= CPU_FEATURE_SERIAL_NUMBER;
        if (Bit(d, 9)) m_features |= CPU_FEATURE_APIC;
        if (Bit(d, 15)) m_features |= CPU_FEATURE_CMOV;
        if (Bit(d, 12)) m_features |= CPU_FEATURE_MTRR;
        if (Bit(d, 22)) m_features |= CPU_FEATURE_ACPI;
        if (Bit(d, 29)) m_features |= CPU_FEATURE_THERMAL_MONITOR;
    }

    CpuidRegisters l1, l2;
    // Both cache leaves must be available and answer; otherwise the descriptors of leaf 2 are
    // used.
    if (HasExtendedLeaf(0x80000005u) && HasExtendedLeaf(0x80000006u) && Query(0x80000005u, &l1) &&
        Query(0x80000006u, &l2)) {
        // The top bytes are the data and instruction caches in KB, so 64 KB of each gives 128.
        // This path does not set the level 3 size, which stays -1.
        m_l1Cache = int((l1.ecx >> 24) + (l1.edx >> 24));
        m_l2Cache = int(l2.ecx >> 16);
    } else {
        ReadCacheDescriptors();
    }

    CpuidRegisters ext;
    if (m_vendor != CPU_VENDOR_INTEL && HasExtendedLeaf(0x80000001u) && Query(0x80000001u, &ext)) {
        const uint32_t d = ext.edx;
        // The same feature has a different bit for each vendor, so the vendor must be known before
        // the bit is read.
        if ((m_vendor == CPU_VENDOR_AMD && Bit(d, 22)) ||
            (m_vendor == CPU_VENDOR_CYRIX && Bit(d, 24)))
            m_features |= CPU_FEATURE_MMX_EXT;
        if (Bit(d, 31)) m_features |= CPU_FEATURE_3DNOW;
        if (Bit(d, 30)) m_features |= CPU_FEATURE_3DNOW_EXT;
        if (Bit(d, 19)) m_features |= CPU_FEATURE_MP_CAPABLE;
        if (Bit(d, 22)) m_features |= CPU_FEATURE_MMX_EXT2;
    }
    return *this;
}

// True when the processor can be expected to answer this extended leaf. An AMD of family 5 passes
// from model 6 on, while an Intel below family 15 is refused without a query. Vendors without a
// rule go straight to the query.
bool CCpuInfo::HasExtendedLeaf(uint32_t leaf) const
{
    // Older processors answer extended leaves with garbage, so the vendor and the model must
    // first say that they may have them.
    const int f = m_family, m = m_model;
    bool mayHave = true;
    switch (m_vendor) {
        case CPU_VENDOR_AMD:
            mayHave = (f == 5 && m >= 6) || f >= 6;
            break;
        case CPU_VENDOR_INTEL:
            mayHave = f >= 15;
            break;
        case CPU_VENDOR_CYRIX:
            mayHave = (f == 5 && m >= 4) || (f == 6 && m >= 5) || f >= 7;
            break;
        case CPU_VENDOR_CENTAUR:
            mayHave = (f == 5 && m >= 8) || f >= 6;
            break;
        case CPU_VENDOR_TRANSMETA:
            mayHave = f >= 5;
            break;
        default:
            break;
    }
    if (!mayHave) return false;
    CpuidRegisters top;
    if (!Query(0x80000000u, &top)) return false;
    // Both numbers are compared without their top bit: a highest leaf of 0x80000004 refuses
    // 0x80000005, because 4 is less than 5.
    return (top.eax & 0x7FFFFFFFu) >= (leaf & 0x7FFFFFFFu);
}

void CCpuInfo::ReadCacheDescriptors()
{
    if (m_maxBasicLeaf < 2) return;
    CpuidRegisters r;
    if (!Query(2, &r)) return;
    int sizes[4] = {0, 0, 0, 0};
    bool known[4] = {false, false, false, false};
    // EAX must stay first, because the loop skips the low byte of register 0 only.
    const uint32_t regs[4] = {r.eax, r.ebx, r.ecx, r.edx};
    for (int i = 0; i < 4; ++i) {
        // A register with its top bit set holds no descriptors.
        if (Bit(regs[i], 31)) continue;
        // The low byte of EAX is the number of times to ask, not a descriptor.
        for (int b = (i == 0 ? 1 : 0); b < 4; ++b) {
            const uint8_t code = uint8_t(regs[i] >> (8 * b));
            for (const CacheDescriptor& c : kCacheDescriptors) {
                if (c.code != code) continue;
                // Several descriptors of one level add up: codes 0x2C and 0x30 together give 64 KB
                // of level 1.
                sizes[c.level] += c.kb;
                known[c.level] = true;
            }
        }
    }
    // A level without a descriptor keeps -1, which Supports takes as absent.
    if (known[1]) m_l1Cache = sizes[1];
    if (known[2]) m_l2Cache = sizes[2];
    if (known[3]) m_l3Cache = sizes[3];
}

// One matching bit is enough: a mask of SSE and SSE2 is true with SSE alone, so a caller that
// needs both must ask twice. A mask of 0 gives false. The cache bits are worked out from the sizes
// at each call and are not kept in m_features.
bool CCpuInfo::Supports(int mask) const
{
    int present = m_features;
    if (m_l1Cache != -1) present |= CPU_FEATURE_L1_CACHE;
    if (m_l2Cache != -1) present |= CPU_FEATURE_L2_CACHE;
    if (m_l3Cache != -1) present |= CPU_FEATURE_L3_CACHE;
    return (present & mask) != 0;
}
