// The keys of the machine's hive that belong to lumbra, and so the only ones the system helper
// writes: a helper that runs with administrator rights must not become a way to change any
// other program's settings.
#pragma once

#include "platform/Registry.h"

#include <optional>
#include <string>

namespace syshelper {

struct HelperKey
{
    platform::RegRoot root;
    std::string subKey;  // without a leading or trailing backslash
};

// Splits "HKLM\Software\..." into its root and subkey. The root names are matched exactly
// ("HKCR", "HKEY_CLASSES_ROOT", "HKCU", "HKEY_CURRENT_USER", "HKLM", "HKEY_LOCAL_MACHINE").
std::optional<HelperKey> ParseHelperKey(const std::string& path);

// Whether the key and everything below it belong to the program (it may be created, written
// and deleted as a whole).
bool IsOwnedTree(const HelperKey& key);
// Whether the helper may open the key for writing: an owned tree, or a key that other programs
// share, where only the program's own values may change.
bool IsWritableKey(const HelperKey& key);
// Whether the value of a writable key belongs to the program.
bool IsOwnedValue(const HelperKey& key, const std::string& name);
// The name the Still Image and connected-device registrations are filed under.
bool IsOwnedApplication(const std::string& application);

// "HKEY_LOCAL_MACHINE\Software\..." for messages.
std::string KeyText(const HelperKey& key);

}  // namespace syshelper
