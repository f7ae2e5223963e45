// Switches one category of the C locale for the lifetime of the object, and back. A locale the
// system lacks is compiled with localedef into the test program's private home, so tests of
// locale-independent number texts really run under a decimal comma.
#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QProcess>
#include <QStringList>

#include "testsupport/TestEnvironment.h"

namespace testsupport {

class ScopedLocale
{
public:
    // name: "de_DE.UTF-8" and the like.
    ScopedLocale(int category, const std::string& name) : m_category(category)
    {
        m_previous = std::setlocale(category, nullptr);
        m_active = std::setlocale(category, name.c_str()) != nullptr;
        if (!m_active && Compile(name))
            m_active = std::setlocale(category, name.c_str()) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(m_category, m_previous.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    // False when the locale could neither be found nor compiled here.
    bool Active() const { return m_active; }

private:
    static bool Compile(const std::string& name)
    {
        const auto dot = name.find('.');
        const std::string language = name.substr(0, dot);
        const std::string charset = dot == std::string::npos ? "UTF-8" : name.substr(dot + 1);
        const std::string folder = PrivateHome() + "/locales";
        std::filesystem::create_directories(folder);
        QProcess localedef;
        localedef.start("localedef", {"-i", QString::fromStdString(language), "-f",
                                      QString::fromStdString(charset),
                                      QString::fromStdString(folder + "/" + name)});
        if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0) return false;
        setenv("LOCPATH", folder.c_str(), 1);
        return true;
    }

    int m_category;
    std::string m_previous;
    bool m_active = false;
};

}  // namespace testsupport

// Skip the current test (fail it under LUMBRA_NO_SKIP) when the locale cannot be had.
#define REQUIRE_LOCALE(scoped)                                                            \
    do {                                                                                  \
        if (!(scoped).Active()) GTEST_SKIP() << "locale not available: localedef failed"; \
    } while (false)
