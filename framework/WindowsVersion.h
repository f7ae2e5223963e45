// Which system generation the program runs on: a detailed version record, five process-wide
// flags reduced from it, and the predicates that features consult to pick their behaviour.
#pragma once

#include <cstdint>
#include <string>

// Platform numbers of the record.
enum : uint32_t
{
    OSV_PLATFORM_UNKNOWN = 0,
    OSV_PLATFORM_WIN3X = 1,
    OSV_PLATFORM_WIN9X = 2,
    OSV_PLATFORM_NT = 3,
    OSV_PLATFORM_CE = 4,
};

// Product types of the record.
enum : uint32_t
{
    OSV_WORKSTATION = 0,
    OSV_SERVER = 1,
    OSV_DOMAIN_CONTROLLER = 2
};

// Processor codes of the record.
enum : uint32_t
{
    OSV_PROCESSOR_OTHER = 0,
    OSV_PROCESSOR_INTEL = 1,
    OSV_PROCESSOR_MIPS = 2,
    OSV_PROCESSOR_ALPHA = 3,
    OSV_PROCESSOR_PPC = 4,
    OSV_PROCESSOR_IA64 = 5,
    OSV_PROCESSOR_AMD64 = 6,
    OSV_PROCESSOR_ALPHA64 = 7,
    OSV_PROCESSOR_MSIL = 8,
    OSV_PROCESSOR_ARM = 9,
    OSV_PROCESSOR_SHX = 10,
};

// Suite flags of the record.
enum : uint32_t
{
    OSV_SUITE_SMALLBUSINESS = 0x1,
    OSV_SUITE_ENTERPRISE = 0x2,
    OSV_SUITE_PRIMARY_DOMAIN_CONTROLLER = 0x4,  // "LANMANNT"
    OSV_SUITE_BACKUP_DOMAIN_CONTROLLER = 0x8,   // "LANSECNT"
    OSV_SUITE_TERMINAL = 0x10,
    OSV_SUITE_DATACENTER = 0x20,
    OSV_SUITE_PERSONAL = 0x40,
    OSV_SUITE_BLADE = 0x80,
    OSV_SUITE_EMBEDDEDNT = 0x100,
    OSV_SUITE_SINGLEUSERTS = 0x200,
    OSV_SUITE_UNIPROCESSOR_FREE = 0x400,
    OSV_SUITE_UNIPROCESSOR_CHECKED = 0x800,
    OSV_SUITE_MULTIPROCESSOR_FREE = 0x1000,
    OSV_SUITE_MULTIPROCESSOR_CHECKED = 0x2000,
    OSV_SUITE_MEDIACENTER = 0x4000,
    OSV_SUITE_TABLETPC = 0x8000,
    OSV_SUITE_STARTER = 0x10000,
    OSV_SUITE_SERVER_R2 = 0x20000,
    OSV_SUITE_COMPUTE_SERVER = 0x40000,
    OSV_SUITE_STORAGE_SERVER = 0x80000,
    OSV_SUITE_SECURITY_APPLIANCE = 0x100000,
    OSV_SUITE_BACKOFFICE = 0x200000,
    OSV_SUITE_ULTIMATE = 0x400000,
    OSV_SUITE_HOME_BASIC_N = 0x800000,
    OSV_SUITE_HOME_BASIC = 0x1000000,
    OSV_SUITE_HOME_PREMIUM = 0x2000000,
    OSV_SUITE_BUSINESS_N = 0x4000000,
    OSV_SUITE_BUSINESS = 0x8000000,
};

struct OsVersionInfo
{
    // As the version query reports them to this process.
    uint32_t reportedMajor = 0;
    uint32_t reportedMinor = 0;
    uint32_t reportedBuild = 0;  // low 16 bits
    uint32_t reportedPlatform = 0;
    uint32_t reportedProcessor = 0;
    std::string reportedServicePack;
    uint16_t reportedServicePackMajor = 0;
    uint16_t reportedServicePackMinor = 0;
    // The real system; equal to the reported values except under Win32s.
    uint32_t underlyingMajor = 0;
    uint32_t underlyingMinor = 0;
    uint32_t underlyingBuild = 0;
    uint32_t underlyingPlatform = 0;
    std::string underlyingServicePack;
    uint16_t underlyingServicePackMajor = 0;
    uint16_t underlyingServicePackMinor = 0;
    uint32_t suiteFlags = 0;
    uint32_t productType = 0;
    uint32_t underlyingProcessor = 0;
};

// Fills the record (zeroed first); false when the system library cannot be reached or both
// version queries fail.
bool GetOsVersionInfo(OsVersionInfo& info);

// Fills a record and sets the five process-wide flags from it.
void DetectWindowsVersion();

bool IsSupportedWindows();
bool IsWindowsMeOrXPOrLater();
bool IsWindowsXPOrLater();
bool IsWindows98SEOrMe();
bool IsWindows2000OrLater();
bool IsWindowsVistaOrLater();
