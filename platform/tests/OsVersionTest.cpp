/*
 * Checks the Windows version the program is told it runs on: a fixed 6.0 build 6000, combined with
 * the processor that uname reports. A test can put its own answer in place, which later queries
 * return until it is reset. That answer outlives the test that set it, so a test that sets one has
 * to reset it.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "platform/OsVersion.h"

namespace {

TEST(OsVersionTest, StandInReportsVistaWithThisMachinesProcessor)
{
    // Drops an answer another test may have left, as gtest can run the tests shuffled.
    platform::ResetOsVersionQuery();
    const platform::OsVersionQuery q = platform::QueryOsVersion();
    EXPECT_TRUE(q.kernelAvailable && q.versionQueryAvailable && q.extendedQueryWorks);
    EXPECT_EQ(q.major, 6u);
    EXPECT_EQ(q.minor, 0u);
    EXPECT_EQ(q.build, 6000u);
    EXPECT_EQ(q.platformId, platform::OsPlatformId::NT);
    EXPECT_EQ(q.productType, platform::OsProductType::Workstation);
    EXPECT_TRUE(q.servicePack.empty());
    struct utsname names
    {
    };
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(q.architecture, platform::ArchitectureFromMachine(names.machine));
    EXPECT_EQ(q.nativeArchitecture.value_or(0xFFFF), q.architecture);
}

TEST(OsVersionTest, OverrideReplacesTheAnswerUntilReset)
{
    platform::OsVersionQuery xp;
    xp.major = 5;
    xp.minor = 1;
    xp.build = 2600;
    xp.servicePack = "Service Pack 2";
    platform::SetOsVersionQuery(xp);
    EXPECT_EQ(platform::QueryOsVersion().major, 5u);
    EXPECT_EQ(platform::QueryOsVersion().servicePack, "Service Pack 2");
    platform::ResetOsVersionQuery();
    EXPECT_EQ(platform::QueryOsVersion().major, 6u);
}

TEST(OsVersionTest, MachineNamesMapToArchitectures)
{
    struct Case
    {
        const char* machine;
        uint16_t architecture;
    };
    // For MIPS and PowerPC the family decides, so mips64 and ppc64le need no value of their own.
    // An unlisted name such as riscv64 and the empty name both give the unknown value.
    const Case cases[] = {
        {"x86_64", platform::OS_ARCH_AMD64},    {"i686", platform::OS_ARCH_INTEL},
        {"i386", platform::OS_ARCH_INTEL},      {"aarch64", platform::OS_ARCH_ARM64},
        {"armv7l", platform::OS_ARCH_ARM},      {"ia64", platform::OS_ARCH_IA64},
        {"mips64", platform::OS_ARCH_MIPS},     {"ppc64le", platform::OS_ARCH_PPC},
        {"riscv64", platform::OS_ARCH_UNKNOWN}, {"", platform::OS_ARCH_UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ArchitectureFromMachine(c.machine), c.architecture) << c.machine;
}

}  // namespace
