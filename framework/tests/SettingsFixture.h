// A fresh application object over an empty settings root for each test.
#pragma once

#include "framework/QvApp.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.SetAppName("lumbra");
        ASSERT_TRUE(app.InitApp(""));
        platform::RegKey software =
            platform::RegKey::Create(platform::RegRoot::CurrentUser, "Software");
        ASSERT_TRUE(software.IsValid());
        software.DeleteSubKeyTree("dravelux.");
    }

    // Stores a value under the settings root by hand, as another program or a user would.
    void Store(const std::string& section, const std::string& key, const platform::RegValue& v)
    {
        auto k = platform::RegKey::Create(platform::RegRoot::CurrentUser,
                                          app.SettingsRoot() + "\\" + section);
        ASSERT_TRUE(k.SetValue(key, v));
    }

    std::optional<platform::RegValue> Stored(const std::string& section, const std::string& key)
    {
        auto k = platform::RegKey::Open(platform::RegRoot::CurrentUser,
                                        app.SettingsRoot() + "\\" + section);
        return k.IsValid() ? k.QueryValue(key) : std::nullopt;
    }

    static std::string HiveText()
    {
        std::ifstream in(platform::RegHiveFile(platform::RegRoot::CurrentUser), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    CqvApp app;
};
