#include "main/core/SettingsArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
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

// Copies the file at from to the name to through AtomicFile; false with errno set.
bool CopyThroughAtomicFile(const std::string& from, const std::string& to, platform::Links links,
                           unsigned mode)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    platform::AtomicFile out(to, links, platform::AtomicFileOptions{.mode = mode});
    bool ok = out.Open();
    int cause = errno;
    std::vector<char> buffer(size_t{64} << 10);
    while (ok) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            cause = errno;
            break;
        }
        ok = out.Write(std::string_view(buffer.data(), static_cast<size_t>(got)));
        cause = out.Error();
    }
    ::close(in);
    if (ok) return out.Commit();
    out.Discard();
    errno = cause != 0 ? cause : EIO;
    return false;
}

// Keeps the previous content of a data file at kept until an import has succeeded: a second
// name of the same file where the new file takes the name's place (no bytes copied), else (the
// new content goes into the file itself, or no second name can be made) a copy.
bool KeepAside(const std::string& target, const std::string& kept, bool secondName)
{
    if (secondName && ::link(target.c_str(), kept.c_str()) == 0) return true;
    return CopyThroughAtomicFile(target, kept, platform::Links::Replace, 0600);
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

    // Each data file is written as a change of the user's file is: through AtomicFile into a
    // temporary file beside it (beside the file a link names), and all of them are complete
    // before the first takes its file's place.
    struct Incoming
    {
        const SettingsArchivePlan::File* file;
        std::unique_ptr<platform::AtomicFile> out;
        bool hadFile = false;
        // Its commit has begun: the file may have changed.
        bool touched = false;
    };
    std::vector<Incoming> incoming;
    const auto notWritten = [&](const platform::AtomicFile& out) {
        return refuse("\"" + out.Target() + "\" cannot be written: " + std::strerror(out.Error()));
    };
    uint64_t done = 0;
    for (const SettingsArchivePlan::File& file : plan.files) {
        Say(job, file.importText);
        // A new data file is the user's alone, as its own writer makes it.
        auto out = std::make_unique<platform::AtomicFile>(
            file.target, platform::Links::Follow, platform::AtomicFileOptions{.mode = 0600});
        if (!out->Open()) return notWritten(*out);
        platform::AtomicFile& into = *out;
        const auto write = [&into](const char* data, size_t size) {
            return into.Write(std::string_view(data, size));
        };
        if (!zip.Extract(file.entry, write, job.cancelled, &reason)) {
            if (Cancelled(job)) return SettingsArchiveResult::Cancelled;
            if (into.FailedAt() != platform::AtomicFile::Failure::None) return notWritten(into);
            return refuse("\"" + zip.Entries()[file.entry].name + "\" cannot be read: " + reason);
        }
        incoming.push_back({&file, std::move(out)});
        done += zip.Entries()[file.entry].size;
        if (job.progress && plan.claimedBytes > 0)
            job.progress(static_cast<int>(done * 1000 / plan.claimedBytes));
    }
    if (Cancelled(job)) return SettingsArchiveResult::Cancelled;

    // The previous settings and files are kept aside until the new ones are all in place.
    const std::string aside = places.dataFolder + kKeptAsideFolder;
    std::error_code ignored;
    fs::remove_all(aside, ignored);
    if (!fs::create_directory(aside, ignored))
        return refuse("the previous settings cannot be kept aside");
    const auto keptPath = [&](const Incoming& in) {
        return aside + "/" + FileNameOf(in.file->target);
    };
    const auto cannotKeep = [&](const std::string& path) {
        const int cause = errno;
        fs::remove_all(aside, ignored);
        return refuse("the previous settings cannot be kept aside: \"" + path +
                      "\": " + std::strerror(cause));
    };
    for (Incoming& in : incoming) {
        struct stat existing = {};
        in.hadFile = ::stat(in.out->Target().c_str(), &existing) == 0;
        if (in.hadFile && !KeepAside(in.out->Target(), keptPath(in), !in.out->CopiesInPlace()))
            return cannotKeep(in.out->Target());
    }
    const std::string previousSettings = ExistingSettingsText(places.registryKey);
    if (plan.settingsText) {
        // Kept as a file too, so that a crash halfway leaves the old settings at hand.
        const std::string kept = aside + "/" + kSettingsEntryName;
        if (!platform::WriteFileAtomically(kept, previousSettings, platform::Links::Replace, 0600))
            return cannotKeep(kept);
    }
    // Each file that may have changed gets its previous content back (through AtomicFile too,
    // so that it keeps its owner, mode and names), or goes when it is one the import made.
    const auto putBack = [&] {
        bool restored = true;
        for (const Incoming& in : incoming) {
            if (!in.touched) continue;
            if (in.hadFile)
                restored &= CopyThroughAtomicFile(keptPath(in), in.out->Target(),
                                                  platform::Links::Follow, 0600);
            else
                fs::remove(in.out->Target(), ignored);
        }
        (void)RestoreSettingsText(places.registryKey, previousSettings);
        return restored;
    };

    bool ok = true;
    for (Incoming& in : incoming) {
        in.touched = true;
        if (!(ok = in.out->Commit())) {
            reason = "\"" + in.out->Target() + "\": " + std::strerror(in.out->Error());
            break;
        }
    }
    // The archive's values are merged into the current ones, as the registry editor does.
    if (ok && plan.settingsText) ok = platform::ImportRegText(*plan.settingsText, &reason);
    if (!ok) {
        // What could not be put back stays aside, and the user learns where.
        const bool restored = putBack();
        if (restored) fs::remove_all(aside, ignored);
        return refuse(
            "the settings could not be replaced" +
            (reason.empty() ? std::string() : ": " + reason) +
            (restored ? std::string() : "; the previous files are kept in \"" + aside + "\""));
    }
    fs::remove_all(aside, ignored);
    // A password the archive brought (from an earlier version's settings) goes into the keyring.
    if (plan.settingsText && places.movePasswords) places.movePasswords();
    if (job.progress) job.progress(1000);
    return SettingsArchiveResult::Done;
}
