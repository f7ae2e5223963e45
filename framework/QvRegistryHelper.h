// A thin owner of one open registry key, for work outside the program's own settings root
// (autostart, shell verbs, associations, machine-wide values); and the version numbers of a
// file's version resource.
#pragma once

#include "platform/Registry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CqvRegistryHelper
{
public:
    // Open modes: bit 1 creates the key when missing, any of bits 0 and 1 gives write access.
    enum Mode : int
    {
        ReadOnly = 0,
        ReadWrite = 1,
        Create = 2,
        CreateReadWrite = 3
    };

    CqvRegistryHelper() = default;
    CqvRegistryHelper(std::optional<platform::RegRoot> root, const std::string& subKey, int mode);
    CqvRegistryHelper(const std::string& path, int mode);
    virtual ~CqvRegistryHelper() = default;

    bool Open(std::optional<platform::RegRoot> root, const std::string& subKey, int mode);
    // A path whose first part names the root: "HKLM\Software\Classes".
    bool OpenPath(const std::string& path, int mode);
    // 0 in every case: closing a key cannot fail here.
    long Close();
    bool IsOpen() const { return m_key.IsValid(); }
    platform::RegKey& Key() { return m_key; }

    bool SetString(const std::string& name, const std::string& text);
    // The value's text (whatever its type) up to its first zero byte; empty when the value is
    // missing or longer than 1,024 bytes.
    std::string GetString(const std::string& name) const;
    // Fills buffer (zeroed over size first) with the value's bytes and sets size to their
    // number; false when the value is missing or does not fit.
    bool GetBinary(const std::string& name, void* buffer, uint32_t& size) const;
    bool DeleteValue(const std::string& name);
    std::vector<std::string> EnumSubKeys() const;

private:
    platform::RegKey m_key;
};

// Takes the root name ("HKCU", "HKEY_LOCAL_MACHINE", ... case-sensitive) off the front of a
// path, with the separator that follows it; nothing (path unchanged) when none matches.
std::optional<platform::RegRoot> ParseRegistryRoot(std::string& path);

// The product version (major, minor, third) of a file's version resource. The outputs stay as
// they were, and the result is false, when the file has none.
bool GetFileVersion(const std::string& path, uint16_t& major, uint16_t& minor, uint16_t& third);
// The same for the program's own file.
bool GetAppVersion(uint16_t& major, uint16_t& minor, uint16_t& third);
