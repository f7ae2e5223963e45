/*
 * Reads one option through the current application object, or returns the option's own default
 * while there is none.
 */
#include "main/core/Option.h"

#include "framework/QvApp.h"

bool ReadOption(const BoolOption& o)
{
    const CqvApp* app = CqvApp::Current();
    return app ? app->GetProfileBool(o.section, o.key, o.defaultValue) : o.defaultValue;
}

int32_t ReadOption(const IntOption& o)
{
    const CqvApp* app = CqvApp::Current();
    // The default travels as unsigned and is cast back: -1 goes out as 4294967295 and ends as -1
    // again.
    return app ? static_cast<int32_t>(
                     app->GetProfileInt(o.section, o.key, static_cast<uint32_t>(o.defaultValue)))
               : o.defaultValue;
}

std::string ReadOption(const StringOption& o)
{
    const CqvApp* app = CqvApp::Current();
    return app ? app->GetProfileStdString(o.section, o.key, o.defaultValue) : o.defaultValue;
}
