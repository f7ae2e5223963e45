// Runs a test under a time zone: TZ is set and the C library told for the life of the object,
// and the process's own zone (or none) is put back afterwards.
#pragma once

#include <ctime>
#include <optional>

#include "testsupport/TestEnvironment.h"

namespace testsupport {

class ScopedTimeZone
{
public:
    // zone: "Europe/Berlin", "UTC0" and the like.
    explicit ScopedTimeZone(const char* zone)
    {
        m_env.emplace("TZ", zone);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        // The old value first, then the C library reads it again.
        m_env.reset();
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<ScopedEnv> m_env;
};

}  // namespace testsupport
