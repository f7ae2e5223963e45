/*
 * These tests describe a made-up operating system to the platform layer, as a version query plus
 * registry values, and check what the version code makes of it. Both inputs must be in place
 * before GetOsVersionInfo fills an OsVersionInfo or DetectWindowsVersion sets what the yes/no
 * predicates answer. The query and the registry are shared by the whole process, so the fixture
 * puts both back after each test. Results come in pairs: reported fields hold what the system
 * claims, underlying fields what the code concludes is really there, and several tests make the
 * two differ.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "framework/WindowsVersion.h"
#include "platform/OsVersion.h"
#include "platform/Registry.h"

using platform::OsPlatformId;
using platform::OsProductType;
using platform::OsVersionQuery;
using platform::RegKey;
using platform::RegRoot;
using platform::RegValue;

namespace {

const char kCurrentVersion[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const char kProductOptions[] = "System\\CurrentControlSet\\Control\\ProductOptions";

// Builds a query for an NT system. The architecture is always Intel here, so a test about
// processors has to overwrite it.
OsVersionQuery Nt(uint32_t major, uint32_t minor, uint32_t build,
                  OsProductType type = OsProductType::Workstation)
{
    OsVersionQuery q;
    q.major = major;
    q.minor = minor;
    q.build = build;
    q.platformId = OsPlatformId::NT;
    q.productType = type;
    q.architecture = platform::OS_ARCH_INTEL;
    // With no native architecture the underlying processor has to come from the ordinary one.
    q.nativeArchitecture.reset();
    return q;
}

// The 95 family answers only the basic query; its build carries the version in the high word.
OsVersionQuery Win9x(uint32_t minor, uint32_t build)
{
    // Me, for example, is minor 90 (0x5A) and build 3000 (0x0BB8), which packs to 0x045A0BB8. The
    // code under test has to strip the high word again to report 3000.
    OsVersionQuery q = Nt(4, minor, (4u << 24) | (minor << 16) | build);
    q.platformId = OsPlatformId::Windows9x;
    q.extendedQueryWorks = false;
    return q;
}

class WindowsVersionTest : public ::testing::Test
{
protected:
    // Registry values written by one test would change suite flags and service packs in the next,
    // so both trees that the tests write under are deleted. A test that writes elsewhere must add
    // its tree to this list.
    void TearDown() override
    {
        platform::ResetOsVersionQuery();
        for (const char* key : {"SOFTWARE\\Microsoft", "System"})
            RegKey::Open(RegRoot::LocalMachine, "", platform::RegAccess::ReadWrite)
                .DeleteSubKeyTree(key);
    }

    // The query stays installed after the return, so a later DetectWindowsVersion in the same test
    // sees the same system. The check is EXPECT because a fatal ASSERT can't be used in a function
    // that returns a value.
    static OsVersionInfo Info(const OsVersionQuery& q)
    {
        platform::SetOsVersionQuery(q);
        OsVersionInfo info;
        EXPECT_TRUE(GetOsVersionInfo(info));
        return info;
    }

    // A failed ASSERT leaves only this helper; the test body goes on, though the test is still
    // marked as failed.
    static void SetMachine(const char* path, const char* name, const RegValue& value)
    {
        RegKey key = RegKey::Create(RegRoot::LocalMachine, path);
        ASSERT_TRUE(key.IsValid());
        ASSERT_TRUE(key.SetValue(name, value));
    }
};

TEST_F(WindowsVersionTest, StandInIsVistaWorkstation)
{
    // Without a query of its own the platform layer answers as Vista build 6000, and the following
    // expectations pin that default.
    platform::ResetOsVersionQuery();
    OsVersionInfo info;
    ASSERT_TRUE(GetOsVersionInfo(info));
    EXPECT_EQ(info.underlyingMajor, 6u);
    EXPECT_EQ(info.underlyingMinor, 0u);
    EXPECT_EQ(info.underlyingPlatform, OSV_PLATFORM_NT);
    EXPECT_EQ(info.productType, OSV_WORKSTATION);
    EXPECT_EQ(info.reportedBuild, 6000u);
    EXPECT_TRUE(info.reportedServicePack.empty());
    // The default takes its processor from the host, so the expected value depends on the machine
    // the test runs on. Only a 64-bit x86 host is checked by name; elsewhere just the match
    // between reported and underlying counts.
    struct utsname names
    {
    };
    ASSERT_EQ(uname(&names), 0);
    if (std::string(names.machine) == "x86_64") {
        EXPECT_EQ(info.underlyingProcessor, OSV_PROCESSOR_AMD64);
    }
    EXPECT_EQ(info.reportedProcessor, info.underlyingProcessor);

    DetectWindowsVersion();
    EXPECT_TRUE(IsWindowsVistaOrLater());
    EXPECT_TRUE(IsWindowsXPOrLater());
    EXPECT_TRUE(IsWindows2000OrLater());
    EXPECT_TRUE(IsWindowsMeOrXPOrLater());
    EXPECT_TRUE(IsSupportedWindows());
    EXPECT_FALSE(IsWindows98SEOrMe());
}

TEST_F(WindowsVersionTest, PredicatesBySystem)
{
    struct Case
    {
        const char* name;
        OsVersionQuery query;
        // supported, me/xp+, xp+, 98se/me, 2000+, vista+
        bool expected[6];
    };
    // The version number alone doesn't decide the answers. Vista and Server 2008 are both 6.0, yet
    // the server row is false throughout, even for Vista or later. Likewise 98 and 98 SE share
    // minor version 10 and differ only by build, and 2000 passes the 2000 check but not the one
    // for Me or XP.
    const Case cases[] = {
        {"XP", Nt(5, 1, 2600), {true, true, true, false, true, false}},
        {"Server 2003",
         Nt(5, 2, 3790, OsProductType::Server),
         {true, true, true, false, true, false}},
        {"2000", Nt(5, 0, 2195), {true, false, false, false, true, false}},
        {"Vista", Nt(6, 0, 6000), {true, true, true, false, true, true}},
        {"Windows 7", Nt(6, 1, 7600), {true, true, true, false, true, true}},
        {"Server 2008",
         Nt(6, 0, 6001, OsProductType::Server),
         {false, false, false, false, false, false}},
        {"NT 4", Nt(4, 0, 1381), {false, false, false, false, false, false}},
        {"98", Win9x(10, 1998), {false, false, false, false, false, false}},
        {"98 SE", Win9x(10, 2222), {true, false, false, true, false, false}},
        {"Me", Win9x(90, 3000), {true, true, false, true, false, false}},
        {"95", Win9x(0, 950), {false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        platform::SetOsVersionQuery(c.query);
        // The predicates take no query, so detection has to run again for each row.
        DetectWindowsVersion();
        // The order must match the columns of expected, since the two arrays are compared by
        // index.
        const bool got[6] = {IsSupportedWindows(),   IsWindowsMeOrXPOrLater(),
                             IsWindowsXPOrLater(),   IsWindows98SEOrMe(),
                             IsWindows2000OrLater(), IsWindowsVistaOrLater()};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(got[i], c.expected[i]) << c.name << " predicate " << i;
    }
}

TEST_F(WindowsVersionTest, Windows95FamilyServicePacksByBuild)
{
    struct Case
    {
        uint32_t minor, build;
        uint16_t spMajor, spMinor;
    };
    // The rows sit close to the limits between service packs. For minor version 0, build 950 has
    // none, 951 and 1080 give 1, 1111 and 1213 give 2, and 1214 gives 2 with minor 5. For minor
    // version 10 the number goes back to 0 at build 2222, because that is a new edition and not a
    // pack.
    const Case cases[] = {
        {0, 950, 0, 0},   {0, 951, 1, 0},   {0, 1080, 1, 0},  {0, 1111, 2, 0},
        {0, 1213, 2, 0},  {0, 1214, 2, 5},  {10, 1998, 0, 0}, {10, 2000, 1, 0},
        {10, 2182, 1, 0}, {10, 2222, 0, 0}, {90, 3000, 0, 0},
    };
    for (const Case& c : cases) {
        const OsVersionInfo info = Info(Win9x(c.minor, c.build));
        EXPECT_EQ(info.reportedBuild, c.build);
        EXPECT_EQ(info.underlyingPlatform, OSV_PLATFORM_WIN9X);
        EXPECT_EQ(info.reportedServicePackMajor, c.spMajor) << c.minor << "." << c.build;
        EXPECT_EQ(info.underlyingServicePackMajor, c.spMajor) << c.minor << "." << c.build;
        EXPECT_EQ(info.underlyingServicePackMinor, c.spMinor) << c.minor << "." << c.build;
    }
}

TEST_F(WindowsVersionTest, ExtendedQuerySuiteMaskProductInfoAndMetrics)
{
    OsVersionQuery q = Nt(6, 0, 6001);
    q.servicePack = "Service Pack 1";
    q.servicePackMajor = 1;
    // These six bits account for the first six expected flags. The remaining three come from
    // productInfo, tabletPc and serverR2.
    q.suiteMask = 0x1 | 0x4 | 0x80 | 0x100 | 0x200 | 0x4000;
    q.productInfo = 1;
    q.tabletPc = true;
    q.serverR2 = true;
    const OsVersionInfo info = Info(q);
    // The comparison is for equality, so a flag too many fails as surely as a missing one.
    EXPECT_EQ(info.suiteFlags, OSV_SUITE_SMALLBUSINESS | OSV_SUITE_BACKOFFICE |
                                   OSV_SUITE_DATACENTER | OSV_SUITE_SINGLEUSERTS |
                                   OSV_SUITE_PERSONAL | OSV_SUITE_COMPUTE_SERVER |
                                   OSV_SUITE_ULTIMATE | OSV_SUITE_TABLETPC | OSV_SUITE_SERVER_R2);
    EXPECT_EQ(info.underlyingServicePack, "Service Pack 1");
    EXPECT_EQ(info.underlyingServicePackMajor, 1u);

    // The same query is reused with the mask and metrics cleared, so the single flag left can come
    // only from productInfo.
    q.suiteMask = 0;
    q.tabletPc = q.serverR2 = false;
    q.productInfo = 11;
    q.productType = OsProductType::DomainController;
    const OsVersionInfo starter = Info(q);
    EXPECT_EQ(starter.suiteFlags, OSV_SUITE_STARTER);
    EXPECT_EQ(starter.productType, OSV_DOMAIN_CONTROLLER);
}

TEST_F(WindowsVersionTest, ExtendedQueryReadsTheMachineRegistry)
{
    // The lower-case spelling must be recognised too.
    SetMachine(kProductOptions, "ProductType", RegValue::String("lansecnt"));
    SetMachine("System\\WPA\\MediaCenter", "Installed", RegValue::Dword(1));
    // The value is present but 0, and no tablet flag is expected: the number counts, not the
    // presence of the key.
    SetMachine("System\\WPA\\TabletPC", "Installed", RegValue::Dword(0));
    SetMachine(kCurrentVersion, "CurrentType", RegValue::String("Uniprocessor Free"));
    // The letter becomes a minor service pack number, A giving 1, here together with version 5.1
    // and service pack 1.
    SetMachine(kCurrentVersion, "SubVersionNumber", RegValue::String("A"));
    OsVersionQuery q = Nt(5, 1, 2600);
    q.servicePackMajor = 1;
    const OsVersionInfo info = Info(q);
    EXPECT_EQ(info.suiteFlags, OSV_SUITE_BACKUP_DOMAIN_CONTROLLER | OSV_SUITE_MEDIACENTER |
                                   OSV_SUITE_UNIPROCESSOR_FREE);
    // XP SP1a.
    EXPECT_EQ(info.reportedServicePackMinor, 1u);
    EXPECT_EQ(info.underlyingServicePackMinor, 1u);
}

// With the extended query failing, product type, suites and the service pack number have to be
// worked out from the registry and the service pack text.
TEST_F(WindowsVersionTest, Nt4BasicQueryWithRegistryRules)
{
    SetMachine(kProductOptions, "ProductType", RegValue::String("LANMANNT"));
    // "terminal server" is matched in lower case, and the unknown entry "Other" adds no flag.
    SetMachine(kProductOptions, "ProductSuite",
               RegValue::MultiString({"Enterprise", "terminal server", "Other"}));
    // A value of 0 here goes with the single-user flag expected beside the terminal one.
    SetMachine("System\\CurrentControlSet\\Control\\Terminal Server", "TSAppCompat",
               RegValue::Dword(0));
    SetMachine(kCurrentVersion, "CurrentType", RegValue::String("Multiprocessor Checked"));
    // The key holds no values; its existence alone raises service pack 6 to minor version 1.
    RegKey::Create(RegRoot::LocalMachine, std::string(kCurrentVersion) + "\\Hotfix\\Q246009");
    OsVersionQuery q = Nt(4, 0, 1381);
    q.extendedQueryWorks = false;
    // The number must be read from the text and stop at the letter, giving 6.
    q.servicePack = "Service Pack 6a";
    const OsVersionInfo info = Info(q);
    // The query itself still says workstation, so this answer can only have come from ProductType.
    EXPECT_EQ(info.productType, OSV_DOMAIN_CONTROLLER);
    EXPECT_EQ(info.suiteFlags, OSV_SUITE_PRIMARY_DOMAIN_CONTROLLER | OSV_SUITE_ENTERPRISE |
                                   OSV_SUITE_TERMINAL | OSV_SUITE_SINGLEUSERTS |
                                   OSV_SUITE_MULTIPROCESSOR_CHECKED);
    EXPECT_EQ(info.reportedServicePackMajor, 6u);
    EXPECT_EQ(info.underlyingServicePackMajor, 6u);
    EXPECT_EQ(info.underlyingServicePackMinor, 1u);
    EXPECT_EQ(info.underlyingPlatform, OSV_PLATFORM_NT);
    DetectWindowsVersion();
    EXPECT_FALSE(IsSupportedWindows());

    SetMachine(kProductOptions, "ProductType", RegValue::String("ServerNT"));
    // The hotfix key is still there from above, but it counts only with service pack 6, so the
    // minor number falls back to 0.
    q.servicePack = "Service Pack 5";
    const OsVersionInfo server = Info(q);
    EXPECT_EQ(server.productType, OSV_SERVER);
    EXPECT_EQ(server.underlyingServicePackMinor, 0u);
}

TEST_F(WindowsVersionTest, PlainVersionNumberAndServicePackValue)
{
    OsVersionQuery q;
    q.versionQueryAvailable = false;
    // The low byte 4 is the major version and the next byte 0 the minor. The high word is 0x0565,
    // or 1381, but this path is expected to report build 0.
    q.plainVersion = 0x05650004;  // 4.0 with a build in the high word
    // As a number the service pack sits in the high byte: 0x0300 means 3.
    SetMachine(kCurrentVersion, "CSDVersion", RegValue::Dword(0x0300));
    OsVersionInfo info = Info(q);
    EXPECT_EQ(info.underlyingMajor, 4u);
    EXPECT_EQ(info.underlyingMinor, 0u);
    EXPECT_EQ(info.reportedBuild, 0u);
    EXPECT_EQ(info.underlyingPlatform, OSV_PLATFORM_NT);
    EXPECT_EQ(info.underlyingServicePackMajor, 3u);

    // The same value may also be text, and two digits must be read whole, as 12 and not 1.
    SetMachine(kCurrentVersion, "CSDVersion", RegValue::String("Service Pack 12"));
    info = Info(q);
    EXPECT_EQ(info.reportedServicePackMajor, 12u);
}

TEST_F(WindowsVersionTest, Win32sAndCe)
{
    // For Win32s the reported side keeps version 1.30, while the underlying side becomes 3.10 with
    // build 0 and no service pack, whatever the query says.
    OsVersionQuery q = Nt(1, 30, 100);
    q.platformId = OsPlatformId::Win32s;
    q.extendedQueryWorks = false;
    q.servicePack = "x";
    OsVersionInfo info = Info(q);
    EXPECT_EQ(info.reportedPlatform, OSV_PLATFORM_WIN9X);
    EXPECT_EQ(info.reportedMajor, 1u);
    EXPECT_EQ(info.underlyingMajor, 3u);
    EXPECT_EQ(info.underlyingMinor, 10u);
    EXPECT_EQ(info.underlyingBuild, 0u);
    EXPECT_EQ(info.underlyingPlatform, OSV_PLATFORM_WIN3X);
    EXPECT_TRUE(info.underlyingServicePack.empty());

    q.platformId = OsPlatformId::CE;
    info = Info(q);
    EXPECT_EQ(info.underlyingPlatform, OSV_PLATFORM_CE);
}

TEST_F(WindowsVersionTest, ProcessorCodes)
{
    struct Case
    {
        std::optional<uint16_t> native;
        uint16_t ordinary;
        uint32_t underlying, reported;
    };
    // The underlying processor follows the native architecture when there is one and the ordinary
    // one otherwise; the reported processor follows the ordinary one. The IA64 and MIPS row pairs
    // two unrelated values so that mixing up the sources shows.
    const Case cases[] = {
        {platform::OS_ARCH_AMD64, platform::OS_ARCH_INTEL, OSV_PROCESSOR_AMD64,
         OSV_PROCESSOR_INTEL},
        {std::nullopt, platform::OS_ARCH_IA32_ON_WIN64, OSV_PROCESSOR_INTEL, OSV_PROCESSOR_INTEL},
        {std::nullopt, platform::OS_ARCH_ARM, OSV_PROCESSOR_ARM, OSV_PROCESSOR_ARM},
        {std::nullopt, platform::OS_ARCH_ARM64, OSV_PROCESSOR_OTHER, OSV_PROCESSOR_OTHER},
        {std::nullopt, platform::OS_ARCH_SHX, OSV_PROCESSOR_SHX, OSV_PROCESSOR_SHX},
        {platform::OS_ARCH_IA64, platform::OS_ARCH_MIPS, OSV_PROCESSOR_IA64, OSV_PROCESSOR_MIPS},
        {std::nullopt, platform::OS_ARCH_UNKNOWN, OSV_PROCESSOR_OTHER, OSV_PROCESSOR_OTHER},
    };
    for (const Case& c : cases) {
        OsVersionQuery q = Nt(6, 0, 6000);
        q.nativeArchitecture = c.native;
        q.architecture = c.ordinary;
        const OsVersionInfo info = Info(q);
        EXPECT_EQ(info.underlyingProcessor, c.underlying) << c.ordinary;
        EXPECT_EQ(info.reportedProcessor, c.reported) << c.ordinary;
    }
}

TEST_F(WindowsVersionTest, FailedQueriesClearTheFlags)
{
    // Detection first succeeds as Vista, so a false answer later shows that the flags were cleared
    // and not merely never set.
    platform::ResetOsVersionQuery();
    DetectWindowsVersion();
    ASSERT_TRUE(IsWindowsVistaOrLater());

    OsVersionQuery q = Nt(5, 1, 2600);
    q.extendedQueryWorks = false;
    q.basicQueryWorks = false;
    platform::SetOsVersionQuery(q);
    OsVersionInfo info;
    // A value no query here supplies, so the 0 at the end proves that failing calls wipe the
    // caller's structure.
    info.underlyingMajor = 99;
    EXPECT_FALSE(GetOsVersionInfo(info));
    DetectWindowsVersion();
    EXPECT_FALSE(IsSupportedWindows());

    q.kernelAvailable = false;
    platform::SetOsVersionQuery(q);
    EXPECT_FALSE(GetOsVersionInfo(info));
    EXPECT_EQ(info.underlyingMajor, 0u);
}

}  // namespace
