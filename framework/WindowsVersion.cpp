/*
 * Builds a version record from the system's answers and the machine registry, and reduces it to
 * flags that the predicates at the end read. GetOsVersionInfo picks one of three sources, the
 * extended query, the basic query or the plain version number, and then adds the processor codes.
 * The registry supplies details the chosen source does not give. The flags start out false, so
 * DetectWindowsVersion has to run before a predicate can answer true.
 */
#include "framework/WindowsVersion.h"

#include <strings.h>

#include <atomic>
#include <optional>

#include "platform/OsVersion.h"
#include "platform/Registry.h"

namespace {

const char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const char kProductOptionsKey[] = "System\\CurrentControlSet\\Control\\ProductOptions";
const char kTerminalServerKey[] = "System\\CurrentControlSet\\Control\\Terminal Server";
const char kHotfixKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009";

// Written by DetectWindowsVersion alone; atomic, so that a read on another thread during detection
// is no data race. At most one is true after a detection, since the tests there exclude one
// another.
std::atomic<bool> g_windows98SE{false};
std::atomic<bool> g_windowsMe{false};
std::atomic<bool> g_windows2000{false};
std::atomic<bool> g_windowsXP{false};
std::atomic<bool> g_windowsVistaOrLater{false};

bool EqualsNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// A key that cannot be opened gives no value rather than an error, so a caller on a system without
// it just skips that step.
std::optional<platform::RegValue> MachineValue(const char* path, const char* name)
{
    const platform::RegKey key = platform::RegKey::Open(platform::RegRoot::LocalMachine, path);
    if (!key.IsValid()) return std::nullopt;
    return key.QueryValue(name);
}

// No value becomes the empty string, which matches none of the names the callers compare with.
std::string MachineString(const char* path, const char* name)
{
    const auto value = MachineValue(path, name);
    return value ? value->ToString() : std::string();
}

// Keeps "no value" apart from a stored 0: TSAppCompat counts when it is present and 0, Installed
// when it is present and not 0.
std::optional<uint32_t> MachineDword(const char* path, const char* name)
{
    const auto value = MachineValue(path, name);
    return value ? value->ToDword() : std::nullopt;
}

// The number that starts at the first digit of a text ("Service Pack 6a" -> 6); 0 without one.
uint16_t FirstNumber(const std::string& text)
{
    const size_t start = text.find_first_of("0123456789");
    if (start == std::string::npos) return 0;
    uint32_t value = 0;
    for (size_t i = start; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
        // Caps the result before a further digit could overflow 32 bits or the cast could cut it:
        // "70000" gives 65535, not 4464.
        if (value > 0xFFFF) return 0xFFFF;
    }
    return static_cast<uint16_t>(value);
}

// The record has its own processor numbers. A 32-bit Intel process on 64-bit Windows gets the same
// code as a plain Intel one, and an architecture without a case becomes OSV_PROCESSOR_OTHER.
uint32_t ProcessorCode(uint16_t architecture)
{
    switch (architecture) {
        case platform::OS_ARCH_INTEL:
        case platform::OS_ARCH_IA32_ON_WIN64:
            return OSV_PROCESSOR_INTEL;
        case platform::OS_ARCH_MIPS:
            return OSV_PROCESSOR_MIPS;
        case platform::OS_ARCH_ALPHA:
            return OSV_PROCESSOR_ALPHA;
        case platform::OS_ARCH_PPC:
            return OSV_PROCESSOR_PPC;
        case platform::OS_ARCH_IA64:
            return OSV_PROCESSOR_IA64;
        case platform::OS_ARCH_AMD64:
            return OSV_PROCESSOR_AMD64;
        case platform::OS_ARCH_ALPHA64:
            return OSV_PROCESSOR_ALPHA64;
        case platform::OS_ARCH_MSIL:
            return OSV_PROCESSOR_MSIL;
        case platform::OS_ARCH_ARM:
            return OSV_PROCESSOR_ARM;
        case platform::OS_ARCH_SHX:
            return OSV_PROCESSOR_SHX;
        default:
            return OSV_PROCESSOR_OTHER;
    }
}

// The mask's bits and the record's flags are numbered differently, so the mask cannot be stored as
// it is: 0x4 means BackOffice in the mask but a primary domain controller in the record. A mask of
// 0x300 becomes 0x40 | 0x200 = 0x240. Bits without an entry are dropped.
uint32_t SuiteFlagsFromMask(uint16_t mask)
{
    struct Bit
    {
        uint16_t mask;
        uint32_t flag;
    };
    static constexpr Bit kBits[] = {
        {0x1, OSV_SUITE_SMALLBUSINESS},
        {0x2, OSV_SUITE_ENTERPRISE},
        {0x10, OSV_SUITE_TERMINAL},
        {0x80, OSV_SUITE_DATACENTER},
        {0x200, OSV_SUITE_PERSONAL},
        {0x400, OSV_SUITE_BLADE},
        {0x40, OSV_SUITE_EMBEDDEDNT},
        {0x100, OSV_SUITE_SINGLEUSERTS},
        {0x4000, OSV_SUITE_COMPUTE_SERVER},
        {0x2000, OSV_SUITE_STORAGE_SERVER},
        {0x1000, OSV_SUITE_SECURITY_APPLIANCE},
        {0x4, OSV_SUITE_BACKOFFICE},
    };
    uint32_t flags = 0;
    for (const Bit& bit : kBits) {
        if (mask & bit.mask) flags |= bit.flag;
    }
    return flags;
}

// The product number is a code, not a bit mask, so at most one flag results. 4 gives the same flag
// as suite bit 0x2, and 11 the same as the query's starter answer; numbers without a case add
// nothing.
uint32_t SuiteFlagsFromProductInfo(uint32_t product)
{
    switch (product) {
        case 1:
            return OSV_SUITE_ULTIMATE;
        case 2:
            return OSV_SUITE_HOME_BASIC;
        case 3:
            return OSV_SUITE_HOME_PREMIUM;
        case 4:
            return OSV_SUITE_ENTERPRISE;
        case 5:
            return OSV_SUITE_HOME_BASIC_N;
        case 6:
            return OSV_SUITE_BUSINESS;
        case 11:
            return OSV_SUITE_STARTER;
        case 16:
            return OSV_SUITE_BUSINESS_N;
        default:
            return 0;
    }
}

// Serves the basic query, whose path does not read a suite mask. The value lists several names and
// each known one adds its flag; unknown names are passed over.
uint32_t SuiteFlagsFromProductSuite()
{
    const auto value = MachineValue(kProductOptionsKey, "ProductSuite");
    if (!value) return 0;
    uint32_t flags = 0;
    for (const std::string& entry : value->ToMultiString()) {
        if (EqualsNoCase(entry, "SBS") || EqualsNoCase(entry, "Small Business"))
            flags |= OSV_SUITE_SMALLBUSINESS;
        else if (EqualsNoCase(entry, "Enterprise"))
            flags |= OSV_SUITE_ENTERPRISE;
        else if (EqualsNoCase(entry, "Terminal Server"))
            flags |= OSV_SUITE_TERMINAL;
        else if (EqualsNoCase(entry, "Personal"))
            flags |= OSV_SUITE_PERSONAL;
    }
    return flags;
}

// A missing Installed value counts as not installed, as 0 does.
bool WpaInstalled(const char* component)
{
    const std::string path = std::string("System\\WPA\\") + component;
    const auto installed = MachineDword(path.c_str(), "Installed");
    return installed && *installed != 0;
}

// Has to run once the reported fields are complete and before Windows9xServicePack or
// NtRegistrySteps, which would otherwise test zeros. The processor codes are not copied;
// GetOsVersionInfo sets both itself.
void CopyReportedToUnderlying(OsVersionInfo& info)
{
    info.underlyingMajor = info.reportedMajor;
    info.underlyingMinor = info.reportedMinor;
    info.underlyingBuild = info.reportedBuild;
    info.underlyingPlatform = info.reportedPlatform;
    info.underlyingServicePack = info.reportedServicePack;
    info.underlyingServicePackMajor = info.reportedServicePackMajor;
    info.underlyingServicePackMinor = info.reportedServicePackMinor;
}

// Writes both halves, because the copy from reported to underlying has already been made when this
// is called.
void SetServicePack(OsVersionInfo& info, uint16_t major, uint16_t minor)
{
    info.reportedServicePackMajor = info.underlyingServicePackMajor = major;
    info.reportedServicePackMinor = info.underlyingServicePackMinor = minor;
}

// The Windows 95 family reports no service-pack numbers; its builds tell them.
void Windows9xServicePack(OsVersionInfo& info)
{
    if (info.underlyingPlatform != OSV_PLATFORM_WIN9X || info.underlyingMajor != 4) return;
    const uint32_t build = info.underlyingBuild;
    const uint32_t minor = info.underlyingMinor;
    // The first range applies to any minor version, the next two only below 10. Version 4.0 with
    // build 1111 gives 2.0 and with build 1214 gives 2.5; version 4.10 with build 1998 gives
    // nothing and with 1999 gives 1.0. Builds outside the ranges, such as 950, leave the numbers
    // at 0.
    if (build >= 951 && build <= 1080)
        SetServicePack(info, 1, 0);
    else if (minor < 10 && build >= 1081 && build <= 1213)
        SetServicePack(info, 2, 0);
    else if (minor < 10 && build >= 1214)
        SetServicePack(info, 2, 5);
    else if (minor == 10 && build >= 1999 && build <= 2182)
        SetServicePack(info, 1, 0);
}

// The NT 4 hotfix, the sub-version letter and the kernel type.
void NtRegistrySteps(OsVersionInfo& info)
{
    // Service pack 6 with this key present is recorded as 6.1; the key's existence is enough, no
    // value in it is read.
    if (info.underlyingMajor == 4 && info.underlyingServicePackMajor == 6 &&
        platform::RegKey::Open(platform::RegRoot::LocalMachine, kHotfixKey).IsValid()) {
        info.reportedServicePackMinor = info.underlyingServicePackMinor = 1;
    }
    // Version 5.1 with service pack 1 and the letter "a" is recorded as 1.1; the minor test leaves
    // version 5.0 out.
    if (info.underlyingMajor == 5 && info.underlyingMinor != 0 &&
        info.underlyingServicePackMajor == 1 &&
        EqualsNoCase(MachineString(kCurrentVersionKey, "SubVersionNumber"), "a")) {
        info.reportedServicePackMinor = info.underlyingServicePackMinor = 1;
    }
    const std::string type = MachineString(kCurrentVersionKey, "CurrentType");
    if (EqualsNoCase(type, "Uniprocessor Free"))
        info.suiteFlags |= OSV_SUITE_UNIPROCESSOR_FREE;
    else if (EqualsNoCase(type, "Uniprocessor Checked"))
        info.suiteFlags |= OSV_SUITE_UNIPROCESSOR_CHECKED;
    else if (EqualsNoCase(type, "Multiprocessor Free"))
        info.suiteFlags |= OSV_SUITE_MULTIPROCESSOR_FREE;
    else if (EqualsNoCase(type, "Multiprocessor Checked"))
        info.suiteFlags |= OSV_SUITE_MULTIPROCESSOR_CHECKED;
}

// The product type comes from the query here, and the registry's ProductType only tells a primary
// from a backup domain controller. FromBasicQuery has to take both from the registry.
void FromExtendedQuery(const platform::OsVersionQuery& q, OsVersionInfo& info)
{
    info.reportedMajor = q.major;
    info.reportedMinor = q.minor;
    // The Windows 95 family puts the version into the high word of the build number: 0x040A08AE is
    // 4.10 build 2222, and the mask keeps the 2222 that the build ranges compare with.
    info.reportedBuild = q.build & 0xFFFF;
    info.reportedServicePack = q.servicePack;
    info.reportedServicePackMajor = q.servicePackMajor;
    info.reportedServicePackMinor = q.servicePackMinor;
    // This assigns where the later steps add bits, so it has to come before them or it would wipe
    // their flags.
    info.suiteFlags = SuiteFlagsFromMask(q.suiteMask);
    switch (q.productType) {
        case platform::OsProductType::Workstation:
            info.productType = OSV_WORKSTATION;
            break;
        case platform::OsProductType::DomainController:
            info.productType = OSV_DOMAIN_CONTROLLER;
            break;
        case platform::OsProductType::Server:
            info.productType = OSV_SERVER;
            break;
    }
    const std::string productType = MachineString(kProductOptionsKey, "ProductType");
    if (EqualsNoCase(productType, "LANMANNT"))
        info.suiteFlags |= OSV_SUITE_PRIMARY_DOMAIN_CONTROLLER;
    else if (EqualsNoCase(productType, "LANSECNT"))
        info.suiteFlags |= OSV_SUITE_BACKUP_DOMAIN_CONTROLLER;
    // Either source is enough; the registry is read only when the query says no.
    if (q.mediaCenter || WpaInstalled("MediaCenter")) info.suiteFlags |= OSV_SUITE_MEDIACENTER;
    if (q.tabletPc || WpaInstalled("TabletPC")) info.suiteFlags |= OSV_SUITE_TABLETPC;
    if (q.starter) info.suiteFlags |= OSV_SUITE_STARTER;
    if (q.serverR2) info.suiteFlags |= OSV_SUITE_SERVER_R2;
    if (q.productInfo) info.suiteFlags |= SuiteFlagsFromProductInfo(*q.productInfo);
    switch (q.platformId) {
        case platform::OsPlatformId::Windows9x:
            info.reportedPlatform = OSV_PLATFORM_WIN9X;
            break;
        case platform::OsPlatformId::NT:
            info.reportedPlatform = OSV_PLATFORM_NT;
            break;
        case platform::OsPlatformId::CE:
            info.reportedPlatform = OSV_PLATFORM_CE;
            break;
        default:
            info.reportedPlatform = OSV_PLATFORM_UNKNOWN;
            break;
    }
    // The platform must be set before this copy, since DetectWindowsVersion looks at the
    // underlying one.
    CopyReportedToUnderlying(info);
    NtRegistrySteps(info);
}

// Handles each platform in its own way, because this query gives the service pack as text only and
// no product type is taken from it.
void FromBasicQuery(const platform::OsVersionQuery& q, OsVersionInfo& info)
{
    info.reportedMajor = q.major;
    info.reportedMinor = q.minor;
    info.reportedBuild = q.build & 0xFFFF;
    info.reportedServicePack = q.servicePack;
    switch (q.platformId) {
        case platform::OsPlatformId::Windows9x:
            info.reportedPlatform = OSV_PLATFORM_WIN9X;
            info.productType = OSV_WORKSTATION;
            CopyReportedToUnderlying(info);
            Windows9xServicePack(info);
            break;
        case platform::OsPlatformId::NT: {
            info.reportedPlatform = OSV_PLATFORM_NT;
            // Read from the text, and before the copy: "Service Pack 6" must reach
            // underlyingServicePackMajor as 6 for the hotfix test in NtRegistrySteps to match.
            info.reportedServicePackMajor = FirstNumber(info.reportedServicePack);
            const std::string productType = MachineString(kProductOptionsKey, "ProductType");
            // Both controller names give the same product type and differ in their suite flag. A
            // text that matches no name leaves the zeroed record's type, which is OSV_WORKSTATION.
            if (EqualsNoCase(productType, "LANMANNT")) {
                info.productType = OSV_DOMAIN_CONTROLLER;
                info.suiteFlags |= OSV_SUITE_PRIMARY_DOMAIN_CONTROLLER;
            } else if (EqualsNoCase(productType, "SERVERNT")) {
                info.productType = OSV_SERVER;
            } else if (EqualsNoCase(productType, "LANSECNT")) {
                info.productType = OSV_DOMAIN_CONTROLLER;
                info.suiteFlags |= OSV_SUITE_BACKUP_DOMAIN_CONTROLLER;
            } else if (EqualsNoCase(productType, "WinNT")) {
                info.productType = OSV_WORKSTATION;
            }
            info.suiteFlags |= SuiteFlagsFromProductSuite();
            const auto tsAppCompat = MachineDword(kTerminalServerKey, "TSAppCompat");
            // Only a stored 0 sets the flag; without the value it stays off.
            if (tsAppCompat && *tsAppCompat == 0) info.suiteFlags |= OSV_SUITE_SINGLEUSERTS;
            CopyReportedToUnderlying(info);
            NtRegistrySteps(info);
            break;
        }
        case platform::OsPlatformId::CE:
            info.reportedPlatform = OSV_PLATFORM_CE;
            info.productType = OSV_WORKSTATION;
            CopyReportedToUnderlying(info);
            break;
        case platform::OsPlatformId::Win32s:
            // Win32s runs on Windows 3.1, which reports itself as the 95 family to the process.
            info.reportedPlatform = OSV_PLATFORM_WIN9X;
            // Written by hand instead of copied, so the reported version stays as the process sees
            // it while the record shows 3.10 underneath.
            info.underlyingMajor = 3;
            info.underlyingMinor = 10;
            info.underlyingBuild = 0;
            info.underlyingPlatform = OSV_PLATFORM_WIN3X;
            info.underlyingServicePack.clear();
            break;
    }
}

// The low byte is the major version and the next one the minor: 0x3303 gives 3.51. The build is
// set to 0, the platform is taken to be NT, and product type and suite flags keep their zero
// defaults.
void FromPlainVersion(const platform::OsVersionQuery& q, OsVersionInfo& info)
{
    info.reportedMajor = info.underlyingMajor = q.plainVersion & 0xFF;
    info.reportedMinor = info.underlyingMinor = (q.plainVersion >> 8) & 0xFF;
    info.reportedBuild = info.underlyingBuild = 0;
    info.reportedPlatform = info.underlyingPlatform = OSV_PLATFORM_NT;
    const auto csd = MachineValue(kCurrentVersionKey, "CSDVersion");
    if (!csd) return;
    uint16_t servicePack = 0;
    if (csd->type == platform::REG_DWORD) {
        // The numeric form holds the service pack in its second byte, so 0x300 gives 3; the text
        // form goes through FirstNumber, as in the basic query.
        servicePack = static_cast<uint16_t>((csd->ToDword().value_or(0) >> 8) & 0xFF);
    } else {
        servicePack = FirstNumber(csd->ToString());
    }
    info.reportedServicePackMajor = info.underlyingServicePackMajor = servicePack;
}

}  // namespace

bool GetOsVersionInfo(OsVersionInfo& info)
{
    // The paths below set only some of the fields and add bits to suiteFlags, so values from an
    // earlier use of the record would otherwise remain.
    info = OsVersionInfo{};
    const platform::OsVersionQuery q = platform::QueryOsVersion();
    if (!q.kernelAvailable) return false;
    // The plain number is used only when the query does not exist; a query that exists but fails
    // both ways ends in false.
    if (q.versionQueryAvailable) {
        if (q.extendedQueryWorks)
            FromExtendedQuery(q, info);
        else if (q.basicQueryWorks)
            FromBasicQuery(q, info);
        else
            return false;
    } else {
        FromPlainVersion(q, info);
    }
    // With a native architecture known, the two codes can differ: a 32-bit Intel process on an
    // AMD64 system reports Intel over an underlying AMD64. Otherwise both take the process's own.
    if (q.nativeArchitecture) {
        info.underlyingProcessor = ProcessorCode(*q.nativeArchitecture);
        info.reportedProcessor = ProcessorCode(q.architecture);
    } else {
        info.underlyingProcessor = info.reportedProcessor = ProcessorCode(q.architecture);
    }
    return true;
}

void DetectWindowsVersion()
{
    OsVersionInfo info;
    // The result can be ignored: on failure the record stays zeroed, its platform is
    // OSV_PLATFORM_UNKNOWN, and every flag below becomes false.
    GetOsVersionInfo(info);
    const uint32_t platform = info.underlyingPlatform;
    const uint32_t major = info.underlyingMajor;
    const uint32_t minor = info.underlyingMinor;
    // 2182 is also the last 4.10 build that Windows9xServicePack gives 1.0, so that build sets no
    // flag while 2222 does.
    g_windows98SE =
        platform == OSV_PLATFORM_WIN9X && major == 4 && minor == 10 && info.underlyingBuild > 2182;
    g_windowsMe = platform == OSV_PLATFORM_WIN9X && major == 4 && minor == 90;
    g_windows2000 = platform == OSV_PLATFORM_NT && major == 5 && minor == 0;
    // Covers 5.1 and 5.2 alike, whatever the product type.
    g_windowsXP = platform == OSV_PLATFORM_NT && major == 5 && minor != 0;
    // The only flag that looks at the product type: a server or domain controller of version 6 or
    // later sets none of the five.
    g_windowsVistaOrLater =
        platform == OSV_PLATFORM_NT && info.productType == OSV_WORKSTATION && major >= 6;
}

// False before detection, and for systems that match no flag, such as NT 4.
bool IsSupportedWindows()
{
    return g_windows98SE || g_windowsMe || g_windows2000 || g_windowsXP || g_windowsVistaOrLater;
}

// Leaves out Windows 2000, whereas IsWindows2000OrLater leaves out Me; neither set contains the
// other.
bool IsWindowsMeOrXPOrLater() { return g_windowsMe || g_windowsXP || g_windowsVistaOrLater; }

bool IsWindowsXPOrLater() { return g_windowsXP || g_windowsVistaOrLater; }

bool IsWindows98SEOrMe() { return g_windows98SE || g_windowsMe; }

bool IsWindows2000OrLater() { return g_windows2000 || g_windowsXP || g_windowsVistaOrLater; }

bool IsWindowsVistaOrLater() { return g_windowsVistaOrLater; }
