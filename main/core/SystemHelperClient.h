// The program's side of the system helper, which writes the machine-wide registrations that
// need administrator rights. A process with the rights loads the helper library itself; any
// other process, when it may ask for the rights (the install and uninstall modes), runs the
// helper through pkexec in a process of its own, so that one grant covers all its work.
#pragma once

#include "platform/SystemHelperApi.h"

#include <memory>
#include <string>

// One process-wide connection to the helper and its three working objects, each obtained on
// first use and kept. For the main thread: a call waits for the helper's answer, which only the
// windowless install and uninstall modes may have to ask the user's rights for.
class SystemHelperClient
{
public:
    static SystemHelperClient& Instance();

    // Makes the connection when there is none; without one it says so (text 5019). An attempt
    // through the elevation program that failed (refused, or no one to ask) is made once until
    // Disconnect: an install registers some twenty types, and each would bring up another
    // password prompt.
    bool Connect();
    sysapi::IWiaHelper* GetWiaHelper();
    sysapi::IStiHelper* GetStiHelper();
    sysapi::IRegistryHelper* GetRegistryHelper();

    bool IsConnected() const { return m_helper != nullptr; }
    // Drops the connection and its objects (the helper's process ends), and forgets a failed
    // attempt: the next call asks again.
    void Disconnect();

private:
    template <typename Interface>
    Interface* Get(std::unique_ptr<Interface>& cached,
                   int32_t (sysapi::ISystemHelper::*getter)(std::unique_ptr<Interface>*));

    std::unique_ptr<sysapi::ISystemHelper> m_helper;
    // The elevation program was run and gave no helper.
    bool m_elevationFailed = false;
    std::unique_ptr<sysapi::IWiaHelper> m_wia;
    std::unique_ptr<sysapi::IStiHelper> m_stillImage;
    std::unique_ptr<sysapi::IRegistryHelper> m_registry;
};

// A new system helper: in this process when it has the rights (MachineWideWritesAllowed), else
// through pkexec when asking for the rights is allowed; null when neither works.
std::unique_ptr<sysapi::ISystemHelper> CreateElevatedObject();

// Whether this process may ask the user for administrator rights for the machine-wide
// registrations; off by default, so that ordinary starts never prompt. The program set up by
// the install and uninstall modes turns it on.
void AllowElevationPrompt(bool allowed);
bool ElevationPromptAllowed();
// Whether the machine-wide registrations are to be written: the process has the rights or may
// ask for them.
bool MachineRegistrationsWanted();

// The program run to ask for the rights: $LUMBRA_PKEXEC when set (tests name a stand-in
// there), else pkexec.
std::string ElevationProgram();

// The helper's registry object for a caller: texts in and out as the program keeps them, the
// empty name for the default value. Every call reports a failure (with the helper's reason) on
// the error output and answers false; without a helper every call fails.
class ElevatedRegistry
{
public:
    ElevatedRegistry();
    explicit operator bool() const { return m_helper != nullptr; }

    bool Initialize(const std::string& path, int mode);
    bool SetStringValue(const std::string& name, const std::string& text);
    // Empty when the value is missing or there is no helper.
    std::string GetStringValue(const std::string& name);
    bool DeleteValue(const std::string& name);
    bool DeleteKey(const std::string& path);
    // Writes the text when the value holds another (or none); changed tells whether it did.
    bool SetIfDifferent(const std::string& name, const std::string& text, bool* changed);

private:
    bool Check(int32_t result, const char* what);

    sysapi::IRegistryHelper* m_helper;
};
