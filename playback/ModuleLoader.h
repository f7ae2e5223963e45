// Loads one of the program's modules (shared libraries beside its own, loaded on first use so
// that their heavy dependencies cost nothing to a start that does not need them).
#pragma once

#include <cstdio>

namespace modules {

// The module's entry function, or null (with the reason on standard error, after what, e.g.
// "movies cannot be read") when the module is missing or lacks the entry. The module stays
// loaded for the process.
void* LoadEntry(const char* moduleName, const char* entryName, const char* what);

// The Api table that the module's entry function returns, or null when the module cannot be
// loaded or is of another build (its table's version is not version).
template <typename Api>
const Api* LoadApi(const char* moduleName, const char* entryName, int version, const char* what)
{
    using Entry = const Api* (*)();
    const auto entry = reinterpret_cast<Entry>(LoadEntry(moduleName, entryName, what));
    const Api* api = entry ? entry() : nullptr;
    if (entry && (!api || api->version != version)) {
        std::fprintf(stderr, "lumbra: %s: %s is of another build\n", what, moduleName);
        return nullptr;
    }
    return api;
}

}  // namespace modules
