// Binds an owner's member variables to settings (section, value name, type, default) so that
// they are loaded from and saved to the settings root in one call each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Scrambles or unscrambles stored password bytes in place: byte i is combined with the low
// eight bits of i by exclusive-or. Applying it twice restores the input.
void ScrambleBytes(char* buffer, size_t length);

// One bound setting. The default fields a type does not use stay zero or empty.
struct SettingBinding
{
    enum Type : int32_t
    {
        Integer = 0,
        Boolean = 1,
        String = 2,
        Password = 3,
        Double = 4,
        Color = 5,
    };

    int32_t type = Integer;
    std::string section;
    std::string key;
    void* target = nullptr;
    int32_t intDefault = 0;
    bool boolDefault = false;
    std::string stringDefault;
    double doubleDefault = 0.0;
};

class CqvSerializer
{
public:
    CqvSerializer() = default;
    virtual ~CqvSerializer() = default;

    void BindInt(const std::string& section, const std::string& key, int32_t* value,
                 int32_t defaultValue);
    void BindBool(const std::string& section, const std::string& key, bool* value,
                  bool defaultValue);
    void BindString(const std::string& section, const std::string& key, std::string* value,
                    const std::string& defaultValue);
    void BindPassword(const std::string& section, const std::string& key, std::string* value,
                      const std::string& defaultValue);
    void BindDouble(const std::string& section, const std::string& key, double* value,
                    double defaultValue);
    // A colour is a 32-bit 0x00BBGGRR value.
    void BindColor(const std::string& section, const std::string& key, uint32_t* value,
                   uint32_t defaultValue);

    // Reads every binding in the order bound; a missing or refused value gives its default.
    void Load();
    // Writes every binding in the order bound, changed or not.
    void Save();

    const std::vector<SettingBinding>& Bindings() const { return m_bindings; }

private:
    SettingBinding& Append(int32_t type, const std::string& section, const std::string& key,
                           void* target);

    std::vector<SettingBinding> m_bindings;
};
