// The operating-system version query stand-in. The program adapts its behaviour to Windows
// generations; here the query reports Windows Vista, so the newest path of every feature runs,
// with the real machine's processor. Tests replace the answer to drive the older paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Platform identifiers as the version query reports them.
enum class OsPlatformId : uint32_t
{
    Win32s = 0,
    Windows9x = 1,
    NT = 2,
    CE = 3
};

// Product types as the extended query reports them.
enum class OsProductType : uint8_t
{
    Workstation = 1,
    DomainController = 2,
    Server = 3
};

// Processor architecture numbers of the system information.
enum : uint16_t
{
    OS_ARCH_INTEL = 0,
    OS_ARCH_MIPS = 1,
    OS_ARCH_ALPHA = 2,
    OS_ARCH_PPC = 3,
    OS_ARCH_SHX = 4,
    OS_ARCH_ARM = 5,
    OS_ARCH_IA64 = 6,
    OS_ARCH_ALPHA64 = 7,
    OS_ARCH_MSIL = 8,
    OS_ARCH_AMD64 = 9,
    OS_ARCH_IA32_ON_WIN64 = 10,
    OS_ARCH_ARM64 = 12,
    OS_ARCH_UNKNOWN = 0xFFFF,
};

// Everything the version queries of the system answer, and which of them exist.
struct OsVersionQuery
{
    // The system library that holds the queries can be reached.
    bool kernelAvailable = true;
    // A version query exists at all; without one only plainVersion is known.
    bool versionQueryAvailable = true;
    // The extended form of the query answers (suite mask, product type, service-pack numbers).
    bool extendedQueryWorks = true;
    // The basic form answers (version, build, platform, service-pack text).
    bool basicQueryWorks = true;

    uint32_t major = 6;
    uint32_t minor = 0;
    uint32_t build = 6000;
    OsPlatformId platformId = OsPlatformId::NT;
    std::string servicePack;
    uint16_t servicePackMajor = 0;
    uint16_t servicePackMinor = 0;
    uint16_t suiteMask = 0;
    OsProductType productType = OsProductType::Workstation;

    // The plain version number: major in the low byte, minor in the next, build above.
    uint32_t plainVersion = 0x17700006;

    // System metrics.
    bool mediaCenter = false;
    bool tabletPc = false;
    bool starter = false;
    bool serverR2 = false;

    // Product information for version 6.0.0.0; empty when that call does not exist.
    std::optional<uint32_t> productInfo;

    // Processor architecture of the native and of the ordinary system information; the
    // native one is empty when that call does not exist.
    std::optional<uint16_t> nativeArchitecture;
    uint16_t architecture = OS_ARCH_UNKNOWN;
};

// The current answer: the one set by SetOsVersionQuery, else the Vista stand-in with this
// machine's processor.
OsVersionQuery QueryOsVersion();

// Replaces the answer (tests); ResetOsVersionQuery returns to the stand-in.
void SetOsVersionQuery(const OsVersionQuery& query);
void ResetOsVersionQuery();

// Processor architecture number for a uname machine name ("x86_64" -> AMD64, "i686" -> Intel,
// "aarch64" -> ARM64, "armv7l" -> ARM ...); OS_ARCH_UNKNOWN for anything else.
uint16_t ArchitectureFromMachine(const std::string& machine);

}  // namespace platform
