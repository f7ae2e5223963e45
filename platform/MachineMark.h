// Eight hexadecimal digits that name this machine, for the names of files that say which process
// made them (work folders, hidden temporaries). A home shared between machines (NFS) holds the
// files of processes that no process table here knows: a process id means something only with
// the machine that gave it. The mark is a hash of the machine id (systemd, D-Bus), or of the
// host name where there is none.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace platform {

inline constexpr size_t kMachineMarkLength = 8;

inline const std::string& MachineMark()
{
    static const std::string mark = [] {
        std::string identity;
        for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
            std::ifstream in(file);
            if (in && std::getline(in, identity) && !identity.empty()) break;
            identity.clear();
        }
        if (identity.empty()) {
            char host[256] = {};
            if (::gethostname(host, sizeof(host) - 1) == 0) identity = host;
        }
        uint32_t hash = 2166136261u;
        for (const unsigned char c : identity) hash = (hash ^ c) * 16777619u;
        char text[kMachineMarkLength + 1];
        std::snprintf(text, sizeof(text), "%08x", unsigned(hash));
        return std::string(text);
    }();
    return mark;
}

}  // namespace platform
