// Loading the system helper library (lib/lumbra/libsystem.so beside the program) into this
// process and making its system helper object, for the program that has the rights and for the
// helper's own process alike.
#pragma once

#include "platform/SystemHelperApi.h"

#include <memory>
#include <string>

namespace platform {

// The library's handle (it stays loaded for the process), or null with the reason in error.
void* OpenSystemHelperLibrary(std::string* error);
// The library's exported function of that name, or null.
void* SystemHelperEntry(void* library, const char* name);
// A new system helper object of the library, or null with the reason in error.
std::unique_ptr<sysapi::ISystemHelper> CreateSystemHelper(void* library, std::string* error);

}  // namespace platform
