// The application object of lumbra: settings root, language library and start-up.
#pragma once

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"

#include <string>

class CLumbraApp : public CqvApp, public CqvLocalization
{
public:
    CLumbraApp();
    ~CLumbraApp() override;

    // Runs the start-up; true keeps the process in the event loop.
    virtual bool InitInstance();
    int ExitInstance() override;

    // Accepts a language library of version 4.6, whatever its third number.
    bool IsCompatible(const std::string& path) override;

    bool WindowsXpMenus() const { return m_windowsXpMenus; }

private:
    bool m_windowsXpMenus = true;
};

// Texts of the program's own string table.
enum : uint32_t { IDS_PRODUCT_NAME = 128, IDS_NO_LANGUAGE_LIBRARY = 129 };

// Shows text 129 of the program's own resources: no language library could be loaded.
void ShowNoLanguageLibraryMessage();
