// lumbra-system: the system helper in a process of its own, for a program that has not the
// rights to write the machine's registrations itself. The program starts it through pkexec and
// talks to it over its standard input and output until it closes them.
#include "platform/Paths.h"
#include "platform/SystemHelperApi.h"
#include "system/HelperServer.h"

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <string>

// With "/regserver" or "/unregserver" it registers the library as the helper server, or removes
// that registration, and ends; the product's setup runs it so with the rights.
int main(int argc, char** argv)
{
    const std::string library =
        platform::ProgramFolder() + "/../lib/lumbra/" + sysapi::kHelperLibrary;
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "lumbra-system: %s\n", dlerror());
        return 1;
    }
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "/regserver" || command == "/unregserver") {
        const auto entry = reinterpret_cast<sysapi::DllRegisterServerFn>(
            dlsym(handle, command == "/regserver" ? "DllRegisterServer" : "DllUnregisterServer"));
        const int32_t result = entry ? entry() : sysapi::kFailed;
        if (result != sysapi::kOk)
            std::fprintf(stderr, "lumbra-system: %s failed (%d)\n", command.c_str(), result);
        return result == sysapi::kOk ? 0 : 1;
    }
    const auto getClassObject =
        reinterpret_cast<sysapi::DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    sysapi::IHelperClassFactory* factory = nullptr;
    sysapi::IHelperObject* object = nullptr;
    if (!getClassObject || getClassObject(sysapi::kSystemHelperClass, &factory) != sysapi::kOk ||
        factory->CreateInstance(nullptr, &object) != sysapi::kOk) {
        std::fprintf(stderr, "lumbra-system: %s makes no system helper\n", library.c_str());
        return 1;
    }
    std::unique_ptr<sysapi::ISystemHelper> helper(static_cast<sysapi::ISystemHelper*>(object));
    syshelper::ServeRequests(*helper, stdin, stdout);
    return 0;
}
