// The settings archive: the program's settings key as .reg text together with the album list,
// the transfer history and, on request, the thumbnail catalogue, in one zip file, written and
// read back. Runs as a worker job: it reports its steps and progress and stops when cancelled.
//
// Reading an archive first checks all of it (entry names, links, claimed sizes, the settings
// text and the keys it touches) and writes each data file it brings into a temporary file of
// AtomicFile beside the file it replaces (a data file kept as a link: beside the file the link
// names); only once all are complete are the current settings and files kept aside and the new
// ones put in place, each keeping its file's owner, mode and names, and the old ones come back
// should that fail. Passwords live in the desktop's keyring and never
// enter an archive: a password an earlier version left in the settings (a value named
// "Password", scrambled, no better than plain text) is left out of the export, and one an
// archive brings is moved into the keyring after the import.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class ZipReader;
}

// Where the archive's parts live.
struct SettingsArchivePlaces
{
    std::string dataFolder;                                   // the data folder, ending in '/'
    std::string albums;                                       // the album list
    std::string history;                                      // the transfer history
    std::string catalogue;                                    // the thumbnail catalogue
    std::string registryKey = "Software\\dravelux.\\lumbra";  // below HKEY_CURRENT_USER
    // Moves the passwords an earlier version kept in the settings into the keyring and out of
    // the settings; run on the job's thread once an import has merged an archive's settings.
    // Without it they stay in the settings.
    std::function<void()> movePasswords;
};

// The name of the values in which earlier versions kept passwords (compared ignoring case).
inline constexpr const char* kOldPasswordValueName = "Password";

struct SettingsArchiveChoice
{
    bool settings = true;
    bool albums = true;
    bool catalogue = false;
    bool history = true;
};

// How a job reports and learns that it was cancelled (each may be empty).
struct SettingsArchiveJob
{
    std::function<void(uint32_t textId)> status;
    std::function<void(int permille)> progress;
    std::function<bool()> cancelled;
};

enum class SettingsArchiveResult
{
    Done,
    Failed,
    Cancelled,
};

// The entry name of the settings text.
inline constexpr const char* kSettingsEntryName = "lumbra.reg";
// The largest settings text and data file an archive may bring.
inline constexpr uint64_t kMaxSettingsTextBytes = uint64_t{16} << 20;
inline constexpr uint64_t kMaxDataFileBytes = uint64_t{4} << 30;

// Writes the chosen parts into a zip at target, as a new output (through AtomicFile): the file
// at target is replaced only by a complete archive, a link there gives way to it, another
// user's file there keeps its owner, and a read-only file there is not replaced at all. An
// export with nothing to add still writes an archive (without entries). error tells what
// failed; when the archive could not be written it names the file and the system's reason.
SettingsArchiveResult ExportSettingsArchive(const std::string& target,
                                            const SettingsArchiveChoice& choice,
                                            const SettingsArchivePlaces& places,
                                            const SettingsArchiveJob& job, std::string* error);

// What an archive restores once it has been checked: the settings text and, for each data file
// it holds, the entry and the file it replaces.
struct SettingsArchivePlan
{
    std::optional<std::string> settingsText;
    struct File
    {
        size_t entry = 0;
        std::string target;
        uint32_t importText = 0;
    };
    std::vector<File> files;
    uint64_t claimedBytes = 0;
};

// Checks an opened archive without writing anything: every entry a plain file name (no folder
// part, no "..", no link, no folder), no claimed size above the limits, the settings text well
// formed and confined to the program's key. A data file is restored only into the data folder,
// matched by the file name it has there (ignoring case). False with the reason in error.
bool PlanSettingsArchive(platform::ZipReader& zip, const SettingsArchivePlaces& places,
                         SettingsArchivePlan& plan, std::string* error);

// Restores the parts the archive holds. Failed or Cancelled leave the settings and files as
// they were; error tells why an archive was refused.
SettingsArchiveResult ImportSettingsArchive(const std::string& source,
                                            const SettingsArchivePlaces& places,
                                            const SettingsArchiveJob& job, std::string* error);
