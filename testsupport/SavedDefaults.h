// Checks what a settings binder writes to an empty settings root: every bound setting under its
// section and key with its default, and nothing else bound. The options types' tests use it to
// hold the stored keys and defaults to the values earlier versions wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvSerializer.h"

namespace testsupport {

struct SavedSetting
{
    using Value = std::variant<bool, int32_t, uint32_t, double, std::string>;

    const char* section;
    const char* key;
    Value value;
};

// Loads and saves the binder over the application's (empty) settings, then reads each expected
// setting back with the type it is bound with.
inline void ExpectSavedDefaults(CqvApp& app, CqvSerializer& bound,
                                const std::vector<SavedSetting>& expected)
{
    bound.Load();
    bound.Save();
    EXPECT_EQ(bound.Bindings().size(), expected.size());
    for (const SavedSetting& row : expected) {
        SCOPED_TRACE(std::string(row.section) + "/" + row.key);
        const SettingBinding* binding = nullptr;
        for (const SettingBinding& b : bound.Bindings())
            if (b.section == row.section && b.key == row.key) binding = &b;
        ASSERT_NE(binding, nullptr) << "not bound";
        std::visit(
            [&](const auto& want) {
                using T = std::decay_t<decltype(want)>;
                if constexpr (std::is_same_v<T, bool>) {
                    EXPECT_EQ(binding->type, SettingBinding::Boolean);
                    EXPECT_EQ(app.GetProfileBool(row.section, row.key, !want), want);
                } else if constexpr (std::is_same_v<T, int32_t>) {
                    EXPECT_EQ(binding->type, SettingBinding::Integer);
                    EXPECT_EQ(int32_t(app.GetProfileInt(row.section, row.key, ~uint32_t(want))),
                              want);
                } else if constexpr (std::is_same_v<T, uint32_t>) {
                    EXPECT_EQ(binding->type, SettingBinding::Color);
                    EXPECT_EQ(app.GetProfileInt(row.section, row.key, ~want), want);
                } else if constexpr (std::is_same_v<T, double>) {
                    EXPECT_EQ(binding->type, SettingBinding::Double);
                    EXPECT_EQ(app.GetProfileDouble(row.section, row.key, want + 1), want);
                } else {
                    EXPECT_EQ(binding->type, SettingBinding::String);
                    EXPECT_EQ(app.GetProfileStdString(row.section, row.key, want + "?"), want);
                }
            },
            row.value);
    }
}

}  // namespace testsupport
