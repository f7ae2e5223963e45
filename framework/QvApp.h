// The framework's application base: it owns the settings root in the user's registry branch
// and offers typed profile reads and writes (integers, booleans, strings, doubles, scrambled
// passwords, binary values, window placements) to every part of the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Registry.h"

class QWidget;

// Size of the stored window placement: screen width and height, then the window's placement.
inline constexpr size_t kWindowPlacementSize = 52;

class CqvApp
{
public:
    CqvApp();
    virtual ~CqvApp();
    CqvApp(const CqvApp&) = delete;
    CqvApp& operator=(const CqvApp&) = delete;

    // The one application object of the process, or null before it is constructed.
    static CqvApp* Current();

    // Sets the settings root "Software\<key>\<application name>" (an empty key means
    // "dravelux."). Runs once, first thing at start-up.
    virtual bool InitApp(const std::string& registryKey);
    virtual int ExitInstance();

    // The application name, which names the settings root below the maker's key: the base
    // name of the program file unless set explicitly.
    const std::string& AppName() const { return m_appName; }
    void SetAppName(const std::string& name) { m_appName = name; }
    const std::string& RegistryKeyName() const { return m_registryKey; }
    // "Software\dravelux.\lumbra", below HKEY_CURRENT_USER.
    std::string SettingsRoot() const;

    // While one lives, the profile writes of its thread are gathered and made together when it
    // ends, in one change of the settings file: saving many settings then rewrites the file
    // once instead of once for each value that changed. Reads in the meantime see the values
    // as they were. Batches on one thread nest; the outermost one writes.
    class SettingsBatch
    {
    public:
        SettingsBatch();
        ~SettingsBatch();
        SettingsBatch(const SettingsBatch&) = delete;
        SettingsBatch& operator=(const SettingsBatch&) = delete;
        // Writes the gathered values now, for a caller that must know whether they were
        // saved: false when the settings file could not be written (it then stays as it was).
        // An inner batch answers true and leaves the writing to the outermost one. Later
        // writes of the thread are no longer gathered.
        bool End();

    private:
        std::vector<platform::RegWrite> m_writes;
        bool m_outermost = false;
        bool m_ended = false;
    };

    // Plain profile operations of the application base.
    uint32_t GetProfileInt(const std::string& section, const std::string& key,
                           uint32_t defaultValue) const;
    bool WriteProfileInt(const std::string& section, const std::string& key, uint32_t value);
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const;
    bool WriteProfileString(const std::string& section, const std::string& key,
                            const std::string& value);
    // The value's bytes whatever its type; false when it is missing.
    bool GetProfileBinary(const std::string& section, const std::string& key,
                          std::string& bytes) const;
    bool WriteProfileBinary(const std::string& section, const std::string& key,
                            const std::string& bytes);

    // True when the section or the value is missing or the value has exactly that type.
    bool CheckProfileValueType(const std::string& section, const std::string& key,
                               uint32_t type) const;

    bool GetProfileBool(const std::string& section, const std::string& key,
                        bool defaultValue) const;
    std::string GetProfileStdString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const;
    double GetProfileDouble(const std::string& section, const std::string& key,
                            double defaultValue) const;
    std::string GetProfilePassword(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) const;
    void WriteProfileBool(const std::string& section, const std::string& key, bool value);
    void WriteProfileStdString(const std::string& section, const std::string& key,
                               const std::string& value);
    void WriteProfileDouble(const std::string& section, const std::string& key, double value);
    void WriteProfilePassword(const std::string& section, const std::string& key,
                              const std::string& value);
    void DeleteProfileValue(const std::string& section, const std::string& key);

    // Window placements are kept with the screen size they were saved at and restored only
    // on the same screen size; the hidden flag restores position and size but keeps the
    // window hidden.
    void SaveWindowPlacement(const std::string& section, const std::string& key,
                             const QWidget* window);
    bool RestoreWindowPlacement(const std::string& section, const std::string& key, QWidget* window,
                                bool hidden);

private:
    std::string m_appName;
    std::string m_registryKey;
};

// Shows the properties of a file: name, folder, type, size, times and access rights.
void ShowShellProperties(const std::string& path);
