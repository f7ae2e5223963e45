#include "main/core/SettingsArchive.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "platform/ZipArchive.h"
#include "resources/TextIds.h"

namespace fs = std::filesystem;

namespace {

// The folder that holds the previous settings and files while an import replaces them.
constexpr char kKeptAsideFolder[] = "settings-before-import";
constexpr char kStagingPrefix[] = ".settings-import-";

// A data file the export may add.
struct ExportedFile
{
    bool chosen;
    uint32_t text;
    std::string path;
};

std::string FileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

void Say(const SettingsArchiveJob& job, uint32_t text)
{
    if (job.status) job.status(text);
}

bool Cancelled(const SettingsArchiveJob& job) { return job.cancelled && job.cancelled(); }

// An entry name that is a plain file name: no folder part, no way up, nothing a path could
// read as something else.
bool IsPlainName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    return name.find("..") == std::string::npos;
}

std::string ExistingSettingsText(const std::string& key)
{
    std::string text = platform::ExportRegKey(platform::RegRoot::CurrentUser, key);
    // A key that does not exist yet still gives a text the import reads.
    if (text.empty()) text = std::string(platform::kRegFileHeader) + "\r\n\r\n";
    return text;
}

bool IsOldPasswordValue(const std::string& name)
{
    return platform::FoldRegName(name) == platform::FoldRegName(kOldPasswordValueName);
}

// The settings as an archive carries them: every password value an earlier version left in
// them is taken out. Nothing when the settings text cannot be read back.
std::optional<std::string> SettingsTextWithoutPasswords(const std::string& key)
{
    const std::string text = ExistingSettingsText(key);
    std::vector<platform::RegFileKey> sections;
    const auto keyParts = platform::SplitRegPath(key);
    if (!keyParts || !platform::ParseRegText(text, &sections, nullptr)) return std::nullopt;
    bool found = false;
    platform::RegNode tree;
    for (platform::RegFileKey& section : sections) {
        found |= std::erase_if(section.values, [](const platform::RegFileValue& value) {
                     return IsOldPasswordValue(value.name);
                 }) > 0;
        platform::ApplyRegFileKey(tree, section);
    }
    if (!found) return text;
    // Written again as the export writes it, the key named in its stored case.
    std::string fullName = "HKEY_CURRENT_USER";
    const platform::RegNode* node = &tree;
    for (const std::string& part : *keyParts) {
        node = node->FindChild(part);
        if (!node) return std::nullopt;
        fullName += "\\" + node->Name();
    }
    std::string out = std::string(platform::kRegFileHeader) + "\n\n";
    platform::AppendRegKeyText(out, fullName, *node, true);
    return out;
}

// Whether every section of the text lies in HKEY_CURRENT_USER at or below key.
bool StaysInKey(const std::string& text, const std::string& key, std::string* error)
{
    std::vector<platform::RegFileKey> sections;
    std::string reason;
    if (!platform::ParseRegText(text, &sections, &reason)) {
        if (error) *error = "the settings text is malformed (" + reason + ")";
        return false;
    }
    const auto keyParts = platform::SplitRegPath(key);
    if (!keyParts) return false;
    for (const platform::RegFileKey& section : sections) {
        bool inside = section.root == platform::RegRoot::CurrentUser &&
                      section.path.size() >= keyParts->size();
        for (size_t i = 0; inside && i < keyParts->size(); ++i)
            inside =
                platform::FoldRegName(section.path[i]) == platform::FoldRegName((*keyParts)[i]);
        // Deleting the program's whole key would leave nothing of the settings to merge into.
        if (inside && section.remove && section.path.size() == keyParts->size()) inside = false;
        if (!inside) {
            if (error)
                *error = "the settings text changes a key outside the program's settings (line " +
                         std::to_string(section.line) + ")";
            return false;
        }
    }
    return true;
}

uint64_t FreeBytes(const std::string& folder)
{
    struct statvfs info
    {
    };
    if (::statvfs(folder.c_str(), &info) != 0) return 0;
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

// Replaces the settings key's content with text (the previous settings coming back).
bool RestoreSettingsText(const std::string& key, const std::string& text)
{
    const size_t split = key.rfind('\\');
    platform::RegKey parent = platform::RegKey::Open(
        platform::RegRoot::CurrentUser, key.substr(0, split), platform::RegAccess::ReadWrite);
    if (parent.IsValid()) (void)parent.DeleteSubKeyTree(key.substr(split + 1));
    return platform::ImportRegText(text);
}

}  // namespace

SettingsArchiveResult ExportSettingsArchive(const std::string& target,
                                            const SettingsArchiveChoice& choice,
                                            const SettingsArchivePlaces& places,
                                            const SettingsArchiveJob& job, std::string* error)
{
    // The failure names the archive and says why in the system's words.
    const auto notWritten = [&](const std::string& why) {
        if (error) *error = "\"" + target + "\" could not be written: " + why;
        return SettingsArchiveResult::Failed;
    };
    // A read-only file at the archive's name is not replaced: the user protected it.
    struct stat existing = {};
    if (::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        if (error) *error = "\"" + target + "\" is read-only; it was left as it is.";
        return SettingsArchiveResult::Failed;
    }
    platform::ZipWriter zip;
    std::string reason;
    if (!zip.Create(target, &reason)) return notWritten(reason);
    const auto fail = [&](const std::string& what) {
        if (error && error->empty()) *error = what;
        zip.Discard();
        return SettingsArchiveResult::Failed;
    };
    if (choice.settings) {
        Say(job, IDS_SETTINGS_EXPORT_REGISTRY);
        const std::optional<std::string> text = SettingsTextWithoutPasswords(places.registryKey);
        if (!text) return fail("the settings could not be read");
        if (!zip.AddBytes(kSettingsEntryName, *text))
            return fail("the settings could not be added");
    }
    for (const ExportedFile& file :
         {ExportedFile{choice.albums, IDS_SETTINGS_EXPORT_ALBUMS, places.albums},
          ExportedFile{choice.history, IDS_SETTINGS_EXPORT_HISTORY, places.history},
          ExportedFile{choice.catalogue, IDS_SETTINGS_EXPORT_CATALOGUE, places.catalogue}}) {
        if (!file.chosen || file.path.empty() || !fs::is_regular_file(file.path)) continue;
        Say(job, file.text);
        if (!zip.AddFile(FileNameOf(file.path), file.path))
            return fail(file.path + " could not be added");
    }
    if (Cancelled(job)) {
        zip.Discard();
        return SettingsArchiveResult::Cancelled;
    }
    if (!zip.Close(job.progress, job.cancelled, &reason))
        return Cancelled(job) ? SettingsArchiveResult::Cancelled : notWritten(reason);
    return SettingsArchiveResult::Done;
}

bool PlanSettingsArchive(platform::ZipReader& zip, const SettingsArchivePlaces& places,
                         SettingsArchivePlan& plan, std::string* error)
{
    plan = {};
    const auto refuse = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    for (const platform::ZipEntryInfo& entry : zip.Entries()) {
        if (!IsPlainName(entry.name))
            return refuse("the entry \"" + entry.name + "\" is not a plain file name");
        if (entry.link) return refuse("the entry \"" + entry.name + "\" is a link");
        if (entry.folder) return refuse("the entry \"" + entry.name + "\" is a folder");
        const uint64_t limit =
            entry.name == kSettingsEntryName ? kMaxSettingsTextBytes : kMaxDataFileBytes;
        if (entry.size > limit) return refuse("the entry \"" + entry.name + "\" is too large");
    }

    // The catalogue may lie elsewhere; an import writes only into the data folder, so then it
    // is left as it is.
    const fs::path dataFolder = fs::path(places.dataFolder).parent_path();
    for (const auto& [target, text] :
         {std::pair{places.albums, IDS_SETTINGS_IMPORT_ALBUMS},
          std::pair{places.history, IDS_SETTINGS_IMPORT_HISTORY},
          std::pair{places.catalogue, IDS_SETTINGS_IMPORT_CATALOGUE}}) {
        if (target.empty() || fs::path(target).parent_path() != dataFolder) continue;
        const std::optional<size_t> entry = zip.Find(FileNameOf(target));
        if (!entry) continue;
        plan.files.push_back({*entry, target, text});
        plan.claimedBytes += zip.Entries()[*entry].size;
    }

    if (const std::optional<size_t> entry = zip.Find(kSettingsEntryName)) {
        std::string text, reason;
        if (!zip.Read(*entry, kMaxSettingsTextBytes, text, &reason))
            return refuse("the settings cannot be read: " + reason);
        if (!StaysInKey(text, places.registryKey, &reason)) return refuse(reason);
        plan.settingsText = std::move(text);
    }
    return true;
}

SettingsArchiveResult ImportSettingsArchive(const std::string& source,
                                            const SettingsArchivePlaces& places,
                                            const SettingsArchiveJob& job, std::string* error)
{
    const auto refuse = [&](const std::string& why) {
        if (error) *error = why;
        return SettingsArchiveResult::Failed;
    };
    platform::ZipReader zip;
    std::string reason;
    if (!zip.Open(source, &reason)) return refuse("the archive cannot be read: " + reason);
    SettingsArchivePlan plan;
    if (zip.Find(kSettingsEntryName)) Say(job, IDS_SETTINGS_IMPORT_REGISTRY);
    if (!PlanSettingsArchive(zip, places, plan, error)) return SettingsArchiveResult::Failed;
    if (plan.claimedBytes > FreeBytes(places.dataFolder))
        return refuse("the archive needs more room than the data folder has");

    // Extracted into a folder of their own beside the data files (same file system, so that
    // moving them in is a rename).
    std::string staging = places.dataFolder + kStagingPrefix + "XXXXXX";
    if (!::mkdtemp(staging.data())) return refuse("no folder for the import could be made");
    const auto cleanUp = [&] {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
    };
    uint64_t done = 0;
    for (const SettingsArchivePlan::File& file : plan.files) {
        Say(job, file.importText);
        if (!zip.Extract(file.entry, staging + "/" + FileNameOf(file.target), job.cancelled,
                         &reason)) {
            cleanUp();
            if (Cancelled(job)) return SettingsArchiveResult::Cancelled;
            return refuse("\"" + zip.Entries()[file.entry].name + "\" cannot be read: " + reason);
        }
        done += zip.Entries()[file.entry].size;
        if (job.progress && plan.claimedBytes > 0)
            job.progress(static_cast<int>(done * 1000 / plan.claimedBytes));
    }
    if (Cancelled(job)) {
        cleanUp();
        return SettingsArchiveResult::Cancelled;
    }

    // The previous settings and files are kept aside until the new ones are all in place.
    const std::string aside = places.dataFolder + kKeptAsideFolder;
    std::error_code ignored;
    fs::remove_all(aside, ignored);
    if (!fs::create_directory(aside, ignored)) {
        cleanUp();
        return refuse("the previous settings cannot be kept aside");
    }
    const std::string previousSettings = ExistingSettingsText(places.registryKey);
    struct Moved
    {
        std::string target;
        bool hadFile;
    };
    std::vector<Moved> moved;
    const auto putBack = [&] {
        for (const Moved& m : moved) {
            const std::string keptFile = aside + "/" + FileNameOf(m.target);
            if (m.hadFile)
                fs::rename(keptFile, m.target, ignored);
            else
                fs::remove(m.target, ignored);
        }
        (void)RestoreSettingsText(places.registryKey, previousSettings);
    };
    // Renames only, file by file: the previous file goes aside, the new one takes its place.
    const auto moveIn = [&](const std::string& named) {
        // A data file kept as a link (a dotfile): the file the link names is replaced, and the
        // link stays.
        std::string target;
        if (!platform::FinalLinkName(named, target)) return false;
        std::error_code failed;
        const bool hadFile = fs::exists(target);
        if (hadFile) {
            fs::rename(target, aside + "/" + FileNameOf(target), failed);
            if (failed) return false;
        }
        moved.push_back({target, hadFile});
        fs::rename(staging + "/" + FileNameOf(named), target, failed);
        return !failed;
    };
    bool ok = true;
    for (const SettingsArchivePlan::File& file : plan.files)
        if (!(ok = moveIn(file.target))) break;
    if (ok && plan.settingsText) {
        // Kept as a file too, so that a crash halfway leaves the old settings at hand.
        const std::string keptPath = aside + "/" + kSettingsEntryName;
        ok = platform::WriteFileAtomically(keptPath, previousSettings, platform::Links::Replace,
                                           0600);
        if (!ok) reason = keptPath + ": " + std::strerror(errno);
        // The archive's values are merged into the current ones, as the registry editor does.
        ok = ok && platform::ImportRegText(*plan.settingsText, &reason);
    }
    if (!ok) {
        putBack();
        cleanUp();
        return refuse("the settings could not be replaced" +
                      (reason.empty() ? std::string() : ": " + reason));
    }
    cleanUp();
    fs::remove_all(aside, ignored);
    // A password the archive brought (from an earlier version's settings) goes into the keyring.
    if (plan.settingsText && places.movePasswords) places.movePasswords();
    if (job.progress) job.progress(1000);
    return SettingsArchiveResult::Done;
}
