// The screensaver installer's work: reading the texts and the screensaver that the show builder
// put into the installer's pack, installing the screensaver into the user's own folder (never a
// system one) unless a newer copy is there, recording what it made in an uninstall entry of the
// settings hive, registering it with the desktop, and taking exactly that away again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "showformat/ShowPackLayout.h"

namespace platform {
class ResourceModule;
}

namespace installer {

// The texts and the screensaver program of the installer's pack, as the show builder writes
// them.
using media::packlayout::kFailureText;
using media::packlayout::kFileNameText;
using media::packlayout::kQuestionText;
using media::packlayout::kRawDataType;
using media::packlayout::kSaverResource;
using media::packlayout::kStringType;
using media::packlayout::kSuccessText;
using media::packlayout::kTitleText;

// The argument that turns the program into its own uninstaller: "--uninstall <name>".
inline constexpr const char* kUninstallSwitch = "--uninstall";

struct InstallerContent
{
    std::string title;
    std::string question;
    std::string fileName;
    std::string success;
    std::string failure;
    std::string saver;
};

// Reads the pack of the installer program at path. Nothing, with the reason, when the program
// carries no readable pack or the pack lacks a text or the screensaver.
std::optional<InstallerContent> ReadInstallerContent(const std::string& path,
                                                     std::string* error = nullptr);

// The pack of an installer whose program part is programSize bytes long: content's texts and
// screensaver, as the show builder writes them (language 1033).
std::string BuildInstallerPack(const InstallerContent& content, uint64_t programSize);

// Where things go, from the environment ($XDG_DATA_HOME, else ~/.local/share; $HOME).
struct InstallPlaces
{
    std::string dataHome;
    std::string home;

    static InstallPlaces FromEnvironment();
    // The per-user folder of installed screensavers.
    std::string SaverFolder() const;
    std::string ApplicationsFolder() const;
    std::string XScreensaverFile() const;
};

// The resource container of a program file's program part (before its pack and payload); null
// when it carries none.
std::shared_ptr<const platform::ResourceModule> ProgramResources(const std::string& fileBytes);

// The version of a program file as its resource container gives it, packed 8 bits a part with
// the first part highest; 0 when it has none. A built screensaver's container ends where its
// pack or payload begins.
uint32_t ProgramVersion(const std::string& bytes);

// The settings-hive key of a screensaver's uninstall entry (below the current user's root).
std::string UninstallKey(const std::string& baseName);

// Why an installation failed, for the report; empty on success.
struct InstallResult
{
    bool ok = false;
    std::string reason;
    // Whether the screensaver was made the current one (in xscreensaver's settings).
    bool madeCurrent = false;
    // The command that runs it, for a user who has to choose it by hand.
    std::string command;
};

// Installs content's screensaver as its file name into places' saver folder. installerPath is
// the running installer, of which the program part is kept beside the screensaver as its
// uninstaller. A newer installed copy stays; the same or an older one is replaced through a
// temporary file beside it, so a failed write leaves it untouched. Where the user has
// xscreensaver settings, the screensaver is added at the end of their programs (the indices
// already there keep naming the same programs) and selected; nothing else is registered.
InstallResult Install(const InstallerContent& content, const std::string& installerPath,
                      const InstallPlaces& places);

// Takes away what the installation of baseName recorded: its files, its changes to the
// xscreensaver settings (the selection before it comes back unless the user has changed it
// since), the folders and hive keys it created, its uninstall entry, and the hive's own file,
// lock and folders when it created them and the hive is empty again. After xscreensaver's
// settings tool has rewritten its file, the entry is found by the program it runs, and the
// selection is put back or corrected to keep naming the same program.
// False, with the reason, when there is no such entry. When the xscreensaver settings cannot
// be changed, the rest is still taken away and warning says which file and why.
bool Uninstall(const std::string& baseName, std::string* error = nullptr,
               std::string* warning = nullptr);

}  // namespace installer
