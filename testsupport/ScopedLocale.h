// Switches one category of the C locale for the lifetime of the object, and back, so tests of
// locale-independent number texts really run under a decimal comma. scripts/install-deps
// generates the locales the tests use; a test never compiles one itself.
#pragma once

#include <clocale>
#include <string>

namespace testsupport {

class ScopedLocale
{
public:
    // name: "de_DE.UTF-8" and the like.
    ScopedLocale(int category, const std::string& name) : m_category(category)
    {
        m_previous = std::setlocale(category, nullptr);
        m_active = std::setlocale(category, name.c_str()) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(m_category, m_previous.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    // False when the system has no such locale.
    bool Active() const { return m_active; }

private:
    int m_category;
    std::string m_previous;
    bool m_active = false;
};

}  // namespace testsupport

// Skip the current test (fail it under LUMBRA_NO_SKIP) when the locale cannot be had.
#define REQUIRE_LOCALE(scoped)                                                                    \
    do {                                                                                          \
        if (!(scoped).Active()) GTEST_SKIP() << "locale not installed: run scripts/install-deps"; \
    } while (false)
