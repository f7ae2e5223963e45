// Looks at a running program from outside, as a test of instances and their hand-overs needs:
// whether a process has ended, and how many connections a local listener has taken.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

// Whether the process has ended: gone, or a zombie that nobody reaped yet.
inline bool ProcessEnded(long long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close == std::string::npos || line.size() < close + 3 || line[close + 2] == 'Z';
}

// How many connections that the listener on path has taken are open now: the system's table
// of local sockets names each by its listener's path (an instance that holds a start's
// connection without a word shows it here, as one that answers does).
inline int ConnectionsTakenAt(const std::string& path)
{
    std::ifstream table("/proc/net/unix");
    std::string line;
    int count = 0;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, inode, name;
        fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> name;
        // 03: connected; the listener itself is not.
        if (name == path && state == "03") ++count;
    }
    return count;
}

}  // namespace testsupport
