/*
 * Reads and writes single settings through the application object, which each call looks up anew,
 * so nothing is cached here. Without an application, reads give the option's default (false for
 * bytes) and writes do nothing.
 */
#include "framework/Option.h"

#include "framework/QvApp.h"

bool ReadOption(const BoolOption& o)
{
    const CqvApp* app = CqvApp::Current();
    return app ? app->GetProfileBool(o.section, o.key, o.defaultValue) : o.defaultValue;
}

int32_t ReadOption(const IntOption& o)
{
    const CqvApp* app = CqvApp::Current();
    // The profile store holds unsigned numbers, so the casts carry negative ones through: -1 is
    // stored as 0xFFFFFFFF and comes back as -1. The option's minimum and maximum are not applied.
    return app ? static_cast<int32_t>(
                     app->GetProfileInt(o.section, o.key, static_cast<uint32_t>(o.defaultValue)))
               : o.defaultValue;
}

std::string ReadOption(const StringOption& o)
{
    const CqvApp* app = CqvApp::Current();
    return app ? app->GetProfileStdString(o.section, o.key, o.defaultValue) : o.defaultValue;
}

void WriteOption(const BoolOption& o, bool value)
{
    if (CqvApp* app = CqvApp::Current()) app->WriteProfileBool(o.section, o.key, value);
}

void WriteOption(const IntOption& o, int32_t value)
{
    if (CqvApp* app = CqvApp::Current())
        (void)app->WriteProfileInt(o.section, o.key, static_cast<uint32_t>(value));
}

void WriteOption(const StringOption& o, const std::string& value)
{
    if (CqvApp* app = CqvApp::Current()) app->WriteProfileStdString(o.section, o.key, value);
}

bool ReadOption(const BinaryOption& o, std::string& bytes)
{
    const CqvApp* app = CqvApp::Current();
    return app && app->GetProfileBinary(o.section, o.key, bytes);
}

// While a SettingsBatch gathers this thread's writes, true only means that the bytes were
// gathered.
bool WriteOption(const BinaryOption& o, const std::string& bytes)
{
    CqvApp* app = CqvApp::Current();
    return app && app->WriteProfileBinary(o.section, o.key, bytes);
}
