#include "playback/ModuleLoader.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "platform/Paths.h"

namespace modules {

void* LoadEntry(const char* moduleName, const char* entryName, const char* what)
{
    // Beside the program's libraries, as installed and in the build tree alike.
    const std::string path = platform::ProgramFolder() + "/../lib/lumbra/" + moduleName;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "lumbra: %s: %s\n", what, dlerror());
        return nullptr;
    }
    void* entry = dlsym(handle, entryName);
    if (!entry) std::fprintf(stderr, "lumbra: %s: %s has no %s\n", what, path.c_str(), entryName);
    return entry;
}

}  // namespace modules
