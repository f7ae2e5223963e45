// lumbra-system: the system helper in a process of its own, for a program that has not the
// rights to write the machine's registrations itself. The program starts it through pkexec and
// talks to it over its standard input and output until it closes them.
#include "platform/SystemHelperLoader.h"
#include "system/HelperServer.h"

#include <cstdio>
#include <string>

// With "/regserver" or "/unregserver" it registers the library as the helper server, or removes
// that registration, and ends; the product's setup runs it so with the rights.
int main(int argc, char** argv)
{
    std::string error;
    void* library = platform::OpenSystemHelperLibrary(&error);
    if (!library) {
        std::fprintf(stderr, "lumbra-system: %s\n", error.c_str());
        return 1;
    }
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "/regserver" || command == "/unregserver") {
        const auto entry =
            reinterpret_cast<sysapi::DllRegisterServerFn>(platform::SystemHelperEntry(
                library, command == "/regserver" ? "DllRegisterServer" : "DllUnregisterServer"));
        const int32_t result = entry ? entry() : sysapi::kFailed;
        if (result != sysapi::kOk)
            std::fprintf(stderr, "lumbra-system: %s failed (%d)\n", command.c_str(), result);
        return result == sysapi::kOk ? 0 : 1;
    }
    const auto helper = platform::CreateSystemHelper(library, &error);
    if (!helper) {
        std::fprintf(stderr, "lumbra-system: %s\n", error.c_str());
        return 1;
    }
    syshelper::ServeRequests(*helper, stdin, stdout);
    return 0;
}
