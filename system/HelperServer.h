// The system helper in a process of its own: answers the program's requests, read one per line
// from input, with the helper library's objects, until input ends (SystemHelperWire.h).
#pragma once

#include "platform/SystemHelperApi.h"

#include <cstdio>
#include <memory>

namespace syshelper {

// Serves requests from in to out with the system helper object; returns when in ends.
void ServeRequests(sysapi::ISystemHelper& helper, std::FILE* in, std::FILE* out);

}  // namespace syshelper
