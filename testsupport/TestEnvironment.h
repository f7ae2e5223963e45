// Where a test program keeps its private home: every test program runs with HOME, the XDG
// folders and the machine registry pointed into one fresh temporary folder, so no test ever
// reads or writes the real user's files. And an environment variable set for one test.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

// The private home folder of this test program (exists for the whole run).
const std::string& PrivateHome();

// Sets (or, for a null value, clears) an environment variable for the life of the object and
// puts the old value back afterwards.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

}  // namespace testsupport
