/*
 * Registers the program with the desktop at install time and takes the registrations back at
 * uninstall. InstallShellRegistrations fetches the setup's choice through TakeAssocInstallChoice,
 * which uses it up, and associates picture types accordingly; UninstallShellRegistrations goes
 * through the association extensions to give them back. Both note whether a type changed and tell
 * the desktop at most once, at the end. ConvertOldRenamingMask stands apart as a plain text
 * conversion.
 */
#include "main/core/ShellInstall.h"

#include "framework/QvApp.h"
#include "framework/StringUtils.h"
#include "main/core/CameraLaunch.h"
#include "main/core/FileAssociations.h"
#include "main/core/FileHelpers.h"
#include "main/core/GeneralOptions.h"
#include "platform/DesktopEntries.h"
#include "platform/Registry.h"
#include "platform/ShellIntegration.h"

#include <vector>

namespace {

constexpr char kAssocInstallValue[] = "AssocInstall";

// Whether the desktop opens files of the extension with another program that exists.
bool OpenedByAnotherProgram(const std::string& extension)
{
    const std::string type = GetMimeTypeForExtension(extension);
    if (type.empty()) return false;
    const std::string handler = platform::DesktopDefaultHandler(type);
    if (handler.empty() || handler == platform::kPictureHandlerEntry) return false;
    // The first folder holding the entry decides, even if a later one has another copy. A handler
    // with no entry, or whose Exec yields no program path, doesn't count, so the Unused choice
    // takes the type.
    for (const std::string& folder : platform::ApplicationFolders()) {
        const auto entry = platform::ReadDesktopEntry(folder + "/" + handler);
        if (entry) return !platform::ExecProgramPath(entry->Value("Exec")).empty();
    }
    return false;
}

}  // namespace

AssocInstallChoice TakeAssocInstallChoice()
{
    const CqvApp* app = CqvApp::Current();
    if (!app) return AssocInstallChoice::None;
    platform::RegKey root = platform::RegKey::Open(
        platform::RegRoot::CurrentUser, app->SettingsRoot(), platform::RegAccess::ReadWrite);
    if (!root.IsValid()) return AssocInstallChoice::None;
    const auto value = root.QueryValue(kAssocInstallValue);
    if (!value) return AssocInstallChoice::None;
    (void)root.DeleteValue(kAssocInstallValue);
    // The value is already deleted here, so an unrecognised text is used up as well and ends as
    // None.
    const std::string choice = value->ToString();
    if (EqualsNoCase(choice, "all")) return AssocInstallChoice::All;
    if (EqualsNoCase(choice, "unused")) return AssocInstallChoice::Unused;
    if (EqualsNoCase(choice, "custom")) return AssocInstallChoice::Custom;
    return AssocInstallChoice::None;
}

AssocInstallChoice InstallShellRegistrations()
{
    if (CqvApp::Current() && ReadOption(SharedBrowserOptions::kStartFolderName).empty())
        WriteOption(SharedBrowserOptions::kStartFolderName, GetMyPicturesFolder());
    if (IsRunAtStartup()) SetRunAtStartup();
    RegisterAutoPlay(AUTOPLAY_BROWSE);

    const AssocInstallChoice choice = TakeAssocInstallChoice();
    bool changed = false;
    if (choice == AssocInstallChoice::All) {
        for (const char* progId :
             {"lumbra.jpg", "lumbra.tif", "lumbra.bmp", "lumbra.png", "lumbra.gif", "lumbra.raw"})
            if (AssociateProgId(progId)) changed = true;
    } else if (choice == AssocInstallChoice::Unused) {
        // Types another program already opens are left to it.
        for (const std::string& extension : GetAssociationExtensions())
            if (!OpenedByAnotherProgram(extension) && SetFileAssociation(extension)) changed = true;
    }
    // Custom and None get here with changed still false.
    if (changed) NotifyAssociationsChanged();
    return choice;
}

void UninstallShellRegistrations()
{
    bool restored = false;
    // Types are handed back while the program's own classes still exist; RemoveProgIdKeys deletes
    // those further down, and the desktop is told last, when it can read the final state.
    for (const std::string& extension : GetAssociationExtensions())
        if (RestoreFileAssociation(extension)) restored = true;
    RemoveRunAtStartup();
    (void)UnregisterFolderVerb();
    UnregisterCameraLaunch();
    UnregisterAutoPlay(AUTOPLAY_BROWSE);
    RemoveProgIdKeys();
    if (restored) NotifyAssociationsChanged();
}

std::optional<std::string> ConvertOldRenamingMask(const std::string& mask)
{
    const size_t at = mask.find("%n");
    if (at == std::string::npos) return std::nullopt;
    std::string width;
    size_t tokenLength = 2;
    // Example: in "IMG_%n[4].jpg" at is 4 and close is 8, so width is "4", tokenLength 5 and the
    // result "IMG_%{num:4}.jpg". Without a closing bracket the token stays two characters long and
    // the "[" is kept as text; "%n[]" gives "%{num}".
    if (at + 2 < mask.size() && mask[at + 2] == '[') {
        const size_t close = mask.find(']', at + 3);
        if (close != std::string::npos) {
            width = mask.substr(at + 3, close - at - 3);
            tokenLength = close + 1 - at;
        }
    }
    return mask.substr(0, at) + "%{num" + (width.empty() ? "" : ":" + width) + "}" +
           mask.substr(at + tokenLength);
}
