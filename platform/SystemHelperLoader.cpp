/*
 * Loads the helper library, looks up its exports by name and asks its class factory for one system
 * helper object. A null library passes through as a null entry, so a failed load ends in the error
 * text.
 */
#include "platform/SystemHelperLoader.h"

#include "platform/Paths.h"

#include <dlfcn.h>

namespace platform {

namespace {

std::string HelperLibraryPath()
{
    return ProgramFolder() + "/../lib/lumbra/" + sysapi::kHelperLibrary;
}

}  // namespace

void* OpenSystemHelperLibrary(std::string* error)
{
    // RTLD_NOW resolves every symbol here, so an incomplete library fails at loading and not in a
    // later call.
    void* handle = dlopen(HelperLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) *error = dlerror();
    return handle;
}

void* SystemHelperEntry(void* library, const char* name)
{
    return library ? dlsym(library, name) : nullptr;
}

std::unique_ptr<sysapi::ISystemHelper> CreateSystemHelper(void* library, std::string* error)
{
    const auto getClassObject = reinterpret_cast<sysapi::DllGetClassObjectFn>(
        SystemHelperEntry(library, "DllGetClassObject"));
    sysapi::IHelperClassFactory* factory = nullptr;
    sysapi::IHelperObject* object = nullptr;
    if (!getClassObject || getClassObject(sysapi::kSystemHelperClass, &factory) != sysapi::kOk ||
        factory->CreateInstance(nullptr, &object) != sysapi::kOk || !object) {
        if (error) *error = HelperLibraryPath() + " makes no system helper";
        return nullptr;
    }
    // The cast is unchecked and holds because the class requested above was kSystemHelperClass.
    return std::unique_ptr<sysapi::ISystemHelper>(static_cast<sysapi::ISystemHelper*>(object));
}

}  // namespace platform
