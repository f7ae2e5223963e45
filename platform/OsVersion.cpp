/*
 * Answers version queries from a process-wide override when one is set, else from the defaults of
 * OsVersionQuery with the processor taken from uname. One mutex guards the override, so threads
 * may set, reset and query it concurrently.
 */
#include "platform/OsVersion.h"

#include <sys/utsname.h>

#include <mutex>

namespace platform {

namespace {

std::mutex g_mutex;
std::optional<OsVersionQuery> g_osVersionOverride;

// Searching backwards from position 0 can match only at the start.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

uint16_t ArchitectureFromMachine(const std::string& machine)
{
    if (machine == "x86_64" || machine == "amd64") return OS_ARCH_AMD64;
    // The length test keeps the indexing in range; "i386" and "i686" both match.
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return OS_ARCH_INTEL;
    if (machine == "aarch64" || machine == "arm64") return OS_ARCH_ARM64;
    // Must follow the ARM64 test, since "arm64" also has this prefix.
    if (StartsWith(machine, "arm")) return OS_ARCH_ARM;
    if (machine == "ia64") return OS_ARCH_IA64;
    if (StartsWith(machine, "mips")) return OS_ARCH_MIPS;
    if (StartsWith(machine, "ppc") || StartsWith(machine, "powerpc")) return OS_ARCH_PPC;
    if (machine == "alpha") return OS_ARCH_ALPHA;
    if (StartsWith(machine, "sh")) return OS_ARCH_SHX;
    return OS_ARCH_UNKNOWN;
}

OsVersionQuery QueryOsVersion()
{
    {
        std::lock_guard lock(g_mutex);
        // Copied out while the lock is held.
        if (g_osVersionOverride) return *g_osVersionOverride;
    }
    OsVersionQuery query;
    struct utsname names
    {
    };
    // If uname fails, architecture stays OS_ARCH_UNKNOWN and nativeArchitecture empty.
    if (uname(&names) == 0) {
        query.architecture = ArchitectureFromMachine(names.machine);
        query.nativeArchitecture = query.architecture;
    }
    return query;
}

void SetOsVersionQuery(const OsVersionQuery& query)
{
    std::lock_guard lock(g_mutex);
    g_osVersionOverride = query;
}

void ResetOsVersionQuery()
{
    std::lock_guard lock(g_mutex);
    g_osVersionOverride.reset();
}

}  // namespace platform
