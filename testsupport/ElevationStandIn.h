// A stand-in for pkexec: a script that notes each start in a log and runs its arguments with
// this process's rights and environment, as an elevation that the user granted would. Tests
// name it in LUMBRA_PKEXEC while one lives.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "testsupport/TestEnvironment.h"

namespace testsupport {

class ElevationStandIn
{
public:
    // exitCode other than 0 makes a stand-in that refuses (as a cancelled prompt does).
    explicit ElevationStandIn(const std::string& name = "pkexec-standin", int exitCode = 0)
        : m_script(PrivateHome() + "/" + name), m_log(m_script + ".log")
    {
        std::ofstream script(m_script, std::ios::trunc);
        script << "#!/bin/sh\necho \"$*\" >> '" << m_log << "'\n";
        if (exitCode != 0)
            script << "exit " << exitCode << "\n";
        else
            script << "exec \"$@\"\n";
        script.close();
        ::chmod(m_script.c_str(), 0700);
        std::remove(m_log.c_str());
        ::setenv("LUMBRA_PKEXEC", m_script.c_str(), 1);
    }
    ~ElevationStandIn() { ::unsetenv("LUMBRA_PKEXEC"); }
    ElevationStandIn(const ElevationStandIn&) = delete;
    ElevationStandIn& operator=(const ElevationStandIn&) = delete;

    const std::string& Path() const { return m_script; }
    // One line for each start: the program and its arguments.
    std::string Log() const
    {
        std::ifstream in(m_log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string m_script;
    std::string m_log;
};

}  // namespace testsupport
