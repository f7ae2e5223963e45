/*
 * Starts the application in steps: base set-up, then the language library, then a setting read
 * into a member. A failure in either of the first two ends the start-up, the second after telling
 * the user.
 */
#include "main/core/LumbraApp.h"

#include "framework/QvRegistryHelper.h"
#include "framework/QvSerializer.h"
#include "platform/Resources.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

CLumbraApp::CLumbraApp() : CqvLocalization("lumbra.", "English", "../resourcedll/release/") {}

CLumbraApp::~CLumbraApp() = default;

bool CLumbraApp::InitInstance()
{
    if (!InitApp(""))
        return false;

    if (!Load("General", "Language")) {
        ShowNoLanguageLibraryMessage();
        return false;
    }

    CqvSerializer serializer;
    serializer.BindBool("General", "Windows XP Menus", &m_windowsXpMenus, true);
    serializer.Load();
    return false;
}

int CLumbraApp::ExitInstance()
{
    return CqvApp::ExitInstance();
}

bool CLumbraApp::IsCompatible(const std::string& path)
{
    uint16_t major = 0, minor = 0, third = 0;
    // The numbers are compared only once the version was read, so a file without a readable
    // version is refused.
    return GetFileVersion(path, major, minor, third) && major == 4 && minor == 6;
}

void ShowNoLanguageLibraryMessage()
{
    const auto own = platform::OwnResources();
    const std::string title = own ? own->String(IDS_PRODUCT_NAME).value_or("lumbra") : "lumbra";
    const std::string text = own ? own->String(IDS_NO_LANGUAGE_LIBRARY).value_or("") : "";
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    // A message box needs a QApplication; without one, standard error is the only output.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QMessageBox::critical(nullptr, QString::fromStdString(title),
                              QString::fromStdString(text));
}
