/*
 * Keeps a table that ties an owner's variables to stored settings and moves values between the
 * two. The Bind methods add one row each through Append, with a type tag, an untyped pointer and a
 * default. Load and Save walk the table and use the tag to cast the pointer back before calling
 * the matching profile function of the current CqvApp. The rows hold raw pointers, so a bound
 * variable must outlive every later Load or Save. ScrambleBytes stands apart and works on a
 * caller's buffer.
 */
#include "framework/QvSerializer.h"

#include "framework/QvApp.h"

// The mask is the byte's index, so byte 0 stays as it is and the pattern repeats after 256 bytes.
// The bytes 0x61 0x62 0x63 become 0x61 0x63 0x61. A byte equal to its mask becomes zero, so the
// length has to travel with the buffer.
void ScrambleBytes(char* buffer, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        buffer[i] = static_cast<char>(buffer[i] ^ static_cast<char>(i & 0xFF));
}

SettingBinding& CqvSerializer::Append(int32_t type, const std::string& section,
                                      const std::string& key, void* target)
{
    // The reference points into the vector and the next Append may move the rows. The Bind methods
    // therefore set the default at once and keep no reference.
    SettingBinding& b = m_bindings.emplace_back();
    b.type = type;
    b.section = section;
    b.key = key;
    b.target = target;
    return b;
}

void CqvSerializer::BindInt(const std::string& section, const std::string& key, int32_t* value,
                            int32_t defaultValue)
{
    Append(SettingBinding::Integer, section, key, value).intDefault = defaultValue;
}

void CqvSerializer::BindBool(const std::string& section, const std::string& key, bool* value,
                             bool defaultValue)
{
    Append(SettingBinding::Boolean, section, key, value).boolDefault = defaultValue;
}

void CqvSerializer::BindString(const std::string& section, const std::string& key,
                               std::string* value, const std::string& defaultValue)
{
    Append(SettingBinding::String, section, key, value).stringDefault = defaultValue;
}

// The variable has the same type as in BindString; only the tag differs, and it sends Load and
// Save to the password functions.
void CqvSerializer::BindPassword(const std::string& section, const std::string& key,
                                 std::string* value, const std::string& defaultValue)
{
    Append(SettingBinding::Password, section, key, value).stringDefault = defaultValue;
}

void CqvSerializer::BindDouble(const std::string& section, const std::string& key, double* value,
                               double defaultValue)
{
    Append(SettingBinding::Double, section, key, value).doubleDefault = defaultValue;
}

// Colours share intDefault with the integers. The signed cast keeps all 32 bits: 0xFF000000 is
// held as -16777216, and Load casts it back to 0xFF000000.
void CqvSerializer::BindColor(const std::string& section, const std::string& key, uint32_t* value,
                              uint32_t defaultValue)
{
    Append(SettingBinding::Color, section, key, value).intDefault =
        static_cast<int32_t>(defaultValue);
}

void CqvSerializer::Load()
{
    const CqvApp* app = CqvApp::Current();
    // With no current application the variables keep what they held; not even the defaults are put
    // in.
    if (!app) return;
    for (const SettingBinding& b : m_bindings) {
        const std::string& s = b.section;
        const std::string& k = b.key;
        switch (b.type) {
            // An int32_t variable may be accessed through a uint32_t pointer, so both types share
            // this branch. A default of -1 is passed as 0xFFFFFFFF, which reads as -1 again in the
            // signed variable.
            case SettingBinding::Integer:
            case SettingBinding::Color:
                *static_cast<uint32_t*>(b.target) =
                    app->GetProfileInt(s, k, static_cast<uint32_t>(b.intDefault));
                break;
            case SettingBinding::Boolean:
                *static_cast<bool*>(b.target) = app->GetProfileBool(s, k, b.boolDefault);
                break;
            case SettingBinding::String:
                *static_cast<std::string*>(b.target) =
                    app->GetProfileStdString(s, k, b.stringDefault);
                break;
            case SettingBinding::Password:
                *static_cast<std::string*>(b.target) =
                    app->GetProfilePassword(s, k, b.stringDefault);
                break;
            case SettingBinding::Double:
                *static_cast<double*>(b.target) = app->GetProfileDouble(s, k, b.doubleDefault);
                break;
            default:
                break;
        }
    }
}

void CqvSerializer::Save()
{
    CqvApp* app = CqvApp::Current();
    if (!app) return;
    // Every binding in one change of the settings file.
    const CqvApp::SettingsBatch batch;
    for (const SettingBinding& b : m_bindings) {
        const std::string& s = b.section;
        const std::string& k = b.key;
        switch (b.type) {
            case SettingBinding::Integer:
            case SettingBinding::Color:
                app->WriteProfileInt(s, k, *static_cast<const uint32_t*>(b.target));
                break;
            case SettingBinding::Boolean:
                app->WriteProfileBool(s, k, *static_cast<const bool*>(b.target));
                break;
            case SettingBinding::String:
                app->WriteProfileStdString(s, k, *static_cast<const std::string*>(b.target));
                break;
            case SettingBinding::Password:
                app->WriteProfilePassword(s, k, *static_cast<const std::string*>(b.target));
                break;
            case SettingBinding::Double:
                app->WriteProfileDouble(s, k, *static_cast<const double*>(b.target));
                break;
            default:
                break;
        }
    }
}
