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

int main()
{
    const std::string library =
        platform::ProgramFolder() + "/../lib/lumbra/" + sysapi::kHelperLibrary;
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "lumbra-system: %s\n", dlerror());
        return 1;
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
