// The program as the opener of picture files, and its folder verb.
#include "main/core/FileAssociations.h"

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/StringUtils.h"
#include "main/core/CameraLaunch.h"
#include "main/core/FileHelpers.h"
#include "main/core/SystemHelperClient.h"
#include "platform/Registry.h"
#include "platform/ShellIntegration.h"
#include "resources/TextIds.h"

#include <algorithm>
#include <optional>

using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;
using platform::RegValue;

namespace {

constexpr char kAssocProduct[] = "lumbra";
constexpr char kFileExtsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts";
constexpr char kFolderShellKey[] = "Folder\\shell";
constexpr char kFolderType[] = "inode/directory";
// The user's default handler for a content type before ours took it over, one value per
// content type: several extensions share a type, so the memory belongs to the type.
constexpr char kShellStateKey[] = "Software\\dravelux.\\lumbra\\Shell Integration";
constexpr char kDefaultsBeforeKey[] =
    "Software\\dravelux.\\lumbra\\Shell Integration\\Defaults Before";

struct ProgIdRow
{
    const char* progId;
    std::vector<std::string> extensions;
    int iconIndex;
};

const std::vector<ProgIdRow>& Rows()
{
    static const std::vector<ProgIdRow> rows = {
        {"lumbra.jpg", {".jpg", ".jpe", ".jpeg"}, 1},
        {"lumbra.tif", {".tif", ".tiff"}, 2},
        {"lumbra.png", {".png"}, 4},
        {"lumbra.bmp", {".bmp"}, 3},
        {"lumbra.gif", {".gif"}, 5},
        {"lumbra.raw",
         {".cr2", ".crw", ".dir", ".dcr", ".dcf", ".mrw", ".nef", ".orf", ".raf", ".srf", ".x3f"},
         6},
    };
    return rows;
}

const ProgIdRow* FindRow(const std::string& extension)
{
    for (const ProgIdRow& row : Rows())
        if (std::find(row.extensions.begin(), row.extensions.end(), extension) !=
            row.extensions.end())
            return &row;
    return nullptr;
}

// The shared-mime-info names; ".dir" and ".dcf" have none.
const std::vector<std::pair<std::string, std::string>>& MimeTypes()
{
    static const std::vector<std::pair<std::string, std::string>> types = {
        {".jpg", "image/jpeg"},        {".jpe", "image/jpeg"},
        {".jpeg", "image/jpeg"},       {".tif", "image/tiff"},
        {".tiff", "image/tiff"},       {".png", "image/png"},
        {".bmp", "image/bmp"},         {".gif", "image/gif"},
        {".cr2", "image/x-canon-cr2"}, {".crw", "image/x-canon-crw"},
        {".dcr", "image/x-kodak-dcr"}, {".mrw", "image/x-minolta-mrw"},
        {".nef", "image/x-nikon-nef"}, {".orf", "image/x-olympus-orf"},
        {".raf", "image/x-fuji-raf"},  {".srf", "image/x-sony-srf"},
        {".x3f", "image/x-sigma-x3f"},
    };
    return types;
}

std::vector<std::string> AllMimeTypes()
{
    std::vector<std::string> all;
    for (const auto& [extension, type] : MimeTypes())
        if (std::find(all.begin(), all.end(), type) == all.end()) all.push_back(type);
    return all;
}

std::string FileExtsPath(const std::string& extension)
{
    return std::string(kFileExtsKey) + "\\" + extension;
}

std::string ReadString(RegRoot root, const std::string& path, const std::string& name)
{
    const RegKey key = RegKey::Open(root, path);
    if (!key.IsValid()) return {};
    const auto value = key.QueryValue(name);
    return value ? value->ToString() : std::string();
}

bool IsEmptyKey(RegRoot root, const std::string& path)
{
    const RegKey key = RegKey::Open(root, path);
    return key.IsValid() && key.ValueNames().empty() && key.SubKeyNames().empty();
}

bool ClassKeyExists(RegRoot root, const std::string& path)
{
    return !path.empty() && RegKey::Open(root, path).IsValid();
}

void DeleteValueIfPresent(RegKey& key, const std::string& name)
{
    if (key.IsValid() && key.QueryValue(name)) (void)key.DeleteValue(name);
}

std::string ClassPath(const std::string& subKey) { return "HKCR\\" + subKey; }

// The machine-wide class keys of the extension and its ProgID, written through the system
// helper. Every key is opened with mode 2 and a value written only when it differs.
bool WriteMachineAssociation(const std::string& extension, const ProgIdRow& row)
{
    ElevatedRegistry registry;
    if (!registry) return false;
    bool changed = false;
    const std::string program = GetModulePath();
    const std::string command = "\"" + program + "\" \"%L\"";

    if (registry.Initialize(ClassPath(extension), 2)) {
        const std::string old = registry.GetStringValue("");
        if (old != row.progId) {
            if (registry.SetStringValue("", row.progId)) changed = true;
            if (registry.SetStringValue("Previous Type", old)) changed = true;
        }
    }
    const std::string progKey = ClassPath(row.progId);
    const std::pair<std::string, std::string> values[] = {
        {progKey, ProductName() + " Image File"},
        {progKey + "\\shell", "open"},
        {progKey + "\\shell\\open\\command", command},
        {progKey + "\\shell\\Preview\\command", command},
        {progKey + "\\DefaultIcon", program + "," + std::to_string(row.iconIndex)},
    };
    for (const auto& [key, text] : values)
        if (registry.Initialize(key, 2)) (void)registry.SetIfDifferent("", text, &changed);
    return changed;
}

// The user's own choice for the extension, which is the user's to write.
bool WriteUserChoice(const std::string& extension, const ProgIdRow& row)
{
    RegKey key = RegKey::Create(RegRoot::CurrentUser, FileExtsPath(extension));
    if (!key.IsValid()) return false;
    const auto old = key.QueryValue("ProgID");
    const std::string oldText = old ? old->ToString() : std::string();
    if (old && oldText == row.progId) return false;
    bool changed = key.SetValue("ProgID", RegValue::String(row.progId));
    if (key.SetValue("Prev ProgID", RegValue::String(oldText))) changed = true;
    return changed;
}

bool UserChoiceIsOurs(const std::string& extension)
{
    const ProgIdRow* row = FindRow(extension);
    return row && EqualsNoCase(ReadString(RegRoot::CurrentUser, FileExtsPath(extension), "ProgID"),
                               row->progId);
}

// Deletes the program's keys of remembered shell state once they hold nothing.
void PruneEmptyStateKeys()
{
    for (const char* path : {kDefaultsBeforeKey, kShellStateKey}) {
        if (!RegKey::Open(RegRoot::CurrentUser, path).IsValid()) continue;
        if (!IsEmptyKey(RegRoot::CurrentUser, path)) return;
        const std::string key = path;
        const size_t slash = key.rfind('\\');
        RegKey parent =
            RegKey::Open(RegRoot::CurrentUser, key.substr(0, slash), RegAccess::ReadWrite);
        if (!parent.IsValid() || !parent.DeleteSubKeyTree(key.substr(slash + 1))) return;
    }
}

std::optional<std::string> RememberedDefault(const std::string& type)
{
    const RegKey key = RegKey::Open(RegRoot::CurrentUser, kDefaultsBeforeKey);
    if (!key.IsValid()) return std::nullopt;
    const auto value = key.QueryValue(type);
    if (!value || value->ToString().empty()) return std::nullopt;
    return value->ToString();
}

void RememberDefault(const std::string& type, const std::optional<std::string>& handlers)
{
    if (handlers) {
        RegKey key = RegKey::Create(RegRoot::CurrentUser, kDefaultsBeforeKey);
        if (key.IsValid()) (void)key.SetValue(type, RegValue::String(*handlers));
        return;
    }
    RegKey key = RegKey::Open(RegRoot::CurrentUser, kDefaultsBeforeKey, RegAccess::ReadWrite);
    DeleteValueIfPresent(key, type);
    // Nothing remembered leaves no trace of the program's memory in the user's settings.
    PruneEmptyStateKeys();
}

std::vector<std::string> WithoutOurs(std::vector<std::string> entries)
{
    std::erase(entries, std::string(platform::kPictureHandlerEntry));
    return entries;
}

bool WritePictureEntry(bool& changed)
{
    platform::DesktopEntryText entry;
    entry.name = ProductName();
    entry.comment = LoadResString(IDS_PICTURE_ENTRY_COMMENT);
    entry.command = {GetModulePath()};
    entry.fieldCode = "%f";
    bool written = false;
    const bool ok = platform::WriteDesktopEntryFile(
        platform::PictureHandlerEntryPath(),
        platform::BuildDesktopEntry(entry, AllMimeTypes(), true), &written);
    if (written) {
        changed = true;
        platform::RefreshDesktopDatabase();
    }
    return ok;
}

// Our entry first in the user's default line of the type, the user's earlier handlers after it
// (remembered, so that giving the type back restores them).
bool MirrorAssociate(const std::string& extension)
{
    bool changed = false;
    if (!WritePictureEntry(changed)) return changed;
    const std::string type = GetMimeTypeForExtension(extension);
    if (type.empty()) return changed;
    const std::string mimeApps = platform::UserMimeAppsPath();
    const auto line = platform::ReadMimeAppsDefault(mimeApps, type);
    const std::vector<std::string> entries =
        line ? platform::SplitDesktopList(*line) : std::vector<std::string>();
    if (!entries.empty() && entries.front() == platform::kPictureHandlerEntry) return changed;
    const std::vector<std::string> others = WithoutOurs(entries);
    // The line as it stood, so that giving the type back writes it as it was.
    RememberDefault(type, others.empty() ? std::nullopt
                          : others.size() == entries.size()
                              ? line
                              : std::optional<std::string>(platform::JoinDesktopList(others)));
    std::vector<std::string> ours = {platform::kPictureHandlerEntry};
    ours.insert(ours.end(), others.begin(), others.end());
    if (platform::WriteMimeAppsDefault(mimeApps, type, platform::JoinDesktopList(ours)))
        changed = true;
    return changed;
}

void MirrorRelease(const std::string& extension)
{
    const std::string type = GetMimeTypeForExtension(extension);
    bool typeStillOurs = false;
    bool anyStillOurs = false;
    for (const std::string& other : GetAssociationExtensions()) {
        if (other == extension || !UserChoiceIsOurs(other)) continue;
        anyStillOurs = true;
        if (!type.empty() && GetMimeTypeForExtension(other) == type) typeStillOurs = true;
    }
    if (!type.empty() && !typeStillOurs) {
        const std::string mimeApps = platform::UserMimeAppsPath();
        if (const auto line = platform::ReadMimeAppsDefault(mimeApps, type)) {
            const std::vector<std::string> entries = platform::SplitDesktopList(*line);
            const std::vector<std::string> others = WithoutOurs(entries);
            // While ours heads the line, the handlers it pushed back come first again; those
            // another program listed since stay after them.
            std::vector<std::string> handlers;
            std::optional<std::string> remembered;
            if (!entries.empty() && entries.front() == platform::kPictureHandlerEntry) {
                remembered = RememberedDefault(type);
                if (remembered) handlers = WithoutOurs(platform::SplitDesktopList(*remembered));
            }
            for (const std::string& entry : others)
                if (std::find(handlers.begin(), handlers.end(), entry) == handlers.end())
                    handlers.push_back(entry);
            std::optional<std::string> value;
            if (remembered && handlers == platform::SplitDesktopList(*remembered))
                value = remembered;
            else if (!handlers.empty())
                value = platform::JoinDesktopList(handlers);
            if (others.size() != entries.size())
                (void)platform::WriteMimeAppsDefault(mimeApps, type, value);
        }
        // A desktop that made ours the default also added it to the type's handlers.
        (void)platform::DropFromMimeAppsList(mimeApps, platform::kAddedAssociationsGroup, type,
                                             platform::kPictureHandlerEntry);
        RememberDefault(type, std::nullopt);
    }
    if (!anyStillOurs && platform::DesktopEntryFileExists(platform::PictureHandlerEntryPath()) &&
        platform::RemoveDesktopEntryFile(platform::PictureHandlerEntryPath()))
        platform::RefreshDesktopDatabase();
}

// The handler the desktop opened folders with before our entry was listed for them, pinned
// as the user's default so that our entry never takes its place.
constexpr char kFolderPinValue[] = "Folder Default Pinned";

std::string PinnedFolderHandler()
{
    return ReadString(RegRoot::CurrentUser, kShellStateKey, kFolderPinValue);
}

// The desktop falls back to any entry listed for a type when no list names a default; our
// entry would then open every folder. The handler it uses now becomes the user's choice.
void PinFolderHandler()
{
    const std::string mimeApps = platform::UserMimeAppsPath();
    if (platform::ReadMimeAppsDefault(mimeApps, kFolderType)) return;
    const std::string current = platform::DesktopDefaultHandler(kFolderType);
    if (current.empty() || current == platform::kFolderVerbEntry) return;
    if (!platform::WriteMimeAppsDefault(mimeApps, kFolderType,
                                        platform::JoinDesktopList({current})))
        return;
    RegKey key = RegKey::Create(RegRoot::CurrentUser, kShellStateKey);
    if (key.IsValid()) (void)key.SetValue(kFolderPinValue, RegValue::String(current));
}

// Takes our pin back when the user has not changed the line since.
void UnpinFolderHandler()
{
    const std::string pinned = PinnedFolderHandler();
    if (pinned.empty()) return;
    const std::string mimeApps = platform::UserMimeAppsPath();
    if (platform::ReadMimeAppsDefault(mimeApps, kFolderType) == platform::JoinDesktopList({pinned}))
        (void)platform::WriteMimeAppsDefault(mimeApps, kFolderType, std::nullopt);
    RegKey key = RegKey::Open(RegRoot::CurrentUser, kShellStateKey, RegAccess::ReadWrite);
    DeleteValueIfPresent(key, kFolderPinValue);
    PruneEmptyStateKeys();
}

std::string FolderVerbKey() { return std::string(kFolderShellKey) + "\\" + kAssocProduct; }

std::string FolderVerbText()
{
    std::string text = LoadResString(IDS_FOLDER_VERB);
    return text.empty() ? std::string("Browse with lumbra") : text;
}

}  // namespace

const std::vector<std::string>& GetAssociationExtensions()
{
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> all;
        for (const ProgIdRow& row : Rows())
            all.insert(all.end(), row.extensions.begin(), row.extensions.end());
        return all;
    }();
    return extensions;
}

std::string GetProgIdForExtension(const std::string& extension)
{
    const ProgIdRow* row = FindRow(extension);
    return row ? row->progId : std::string();
}

int GetProgIdIconIndex(const std::string& extension)
{
    const ProgIdRow* row = FindRow(extension);
    return row ? row->iconIndex : 0;
}

std::string GetMimeTypeForExtension(const std::string& extension)
{
    for (const auto& [known, type] : MimeTypes())
        if (known == extension) return type;
    return {};
}

bool IsFileAssociated(const std::string& extension)
{
    const ProgIdRow* row = FindRow(extension);
    if (!row) return false;
    // The user's own choice of another existing program wins.
    const std::string userChoice =
        ReadString(RegRoot::CurrentUser, FileExtsPath(extension), "ProgID");
    if (!userChoice.empty() && !EqualsNoCase(userChoice, row->progId) &&
        ClassKeyExists(RegRoot::ClassesRoot, userChoice))
        return false;
    // So does another handler the user made the desktop's default for the type.
    const std::string type = GetMimeTypeForExtension(extension);
    const std::string handler = type.empty() ? std::string() : platform::UserDefaultHandler(type);
    if (!handler.empty() && handler != platform::kPictureHandlerEntry) return false;
    if (EqualsNoCase(ReadString(RegRoot::ClassesRoot, extension, ""), row->progId)) return true;
    if (!EqualsNoCase(userChoice, row->progId)) return false;
    return type.empty() || (handler == platform::kPictureHandlerEntry &&
                            platform::DesktopEntryFileExists(platform::PictureHandlerEntryPath()));
}

bool SetFileAssociation(const std::string& extension)
{
    const ProgIdRow* row = FindRow(extension);
    if (!row) return false;
    bool changed = false;
    if (MachineRegistrationsWanted() && WriteMachineAssociation(extension, *row)) changed = true;
    if (WriteUserChoice(extension, *row)) changed = true;
    if (MirrorAssociate(extension)) changed = true;
    return changed;
}

bool RestoreFileAssociation(const std::string& extension)
{
    const ProgIdRow* row = FindRow(extension);
    if (!row || !IsFileAssociated(extension)) return false;
    // Only our own take-over is undone: a key another program wrote since stays its own.
    if (MachineRegistrationsWanted() &&
        EqualsNoCase(ReadString(RegRoot::ClassesRoot, extension, ""), row->progId)) {
        ElevatedRegistry registry;
        if (registry.Initialize(ClassPath(extension), 1)) {
            const std::string previous = registry.GetStringValue("Previous Type");
            if (!previous.empty())
                (void)registry.SetStringValue("", previous);
            else
                (void)registry.DeleteValue("");
            (void)registry.DeleteValue("Previous Type");
            // A type that had no class before the take-over has none after it.
            if (IsEmptyKey(RegRoot::ClassesRoot, extension))
                (void)registry.DeleteKey(ClassPath(extension));
        }
    }
    RegKey user = RegKey::Open(RegRoot::CurrentUser, FileExtsPath(extension), RegAccess::ReadWrite);
    if (user.IsValid()) {
        const auto previous = user.QueryValue("Prev ProgID");
        if (previous && !previous->ToString().empty()) {
            (void)user.SetValue("ProgID", RegValue::String(previous->ToString()));
        } else if (const auto current = user.QueryValue("ProgID");
                   current && EqualsNoCase(current->ToString(), row->progId)) {
            // There was no choice before ours: leaving ours would keep the extension with us.
            (void)user.DeleteValue("ProgID");
        }
        DeleteValueIfPresent(user, "Prev ProgID");
        if (IsEmptyKey(RegRoot::CurrentUser, FileExtsPath(extension))) {
            RegKey folder = RegKey::Open(RegRoot::CurrentUser, kFileExtsKey, RegAccess::ReadWrite);
            if (folder.IsValid()) (void)folder.DeleteSubKeyTree(extension);
        }
    }
    MirrorRelease(extension);
    // Without rights a machine-wide take-over cannot be undone: that is no success.
    return !IsFileAssociated(extension);
}

bool AssociateProgId(const std::string& progId)
{
    bool changed = false;
    for (const ProgIdRow& row : Rows()) {
        if (progId != row.progId) continue;
        for (const std::string& extension : row.extensions)
            if (SetFileAssociation(extension)) changed = true;
    }
    return changed;
}

void NotifyAssociationsChanged() { platform::RefreshDesktopDatabase(); }

void RemoveProgIdKeys()
{
    // Through the system helper when it may be had, which has the rights to; else directly,
    // which without the rights changes nothing.
    const bool throughHelper = MachineRegistrationsWanted();
    for (const char* progId :
         {"lumbra.bmp", "lumbra.gif", "lumbra.jpg", "lumbra.png", "lumbra.tif", "lumbra.raw"}) {
        if (!ClassKeyExists(RegRoot::ClassesRoot, progId)) continue;
        if (throughHelper) {
            (void)ElevatedRegistry().DeleteKey(ClassPath(progId));
        } else {
            RegKey root = RegKey::Open(RegRoot::ClassesRoot, "", RegAccess::ReadWrite);
            if (root.IsValid()) (void)root.DeleteSubKeyTree(progId);
        }
    }
}

bool RefreshFileAssociations()
{
    bool changed = false;
    for (const std::string& extension : GetAssociationExtensions())
        if (IsFileAssociated(extension) && SetFileAssociation(extension)) changed = true;
    if (changed) NotifyAssociationsChanged();
    return changed;
}

bool RegisterFolderVerb()
{
    bool ok = true;
    const std::string program = GetInstalledProgramPath();
    if (MachineRegistrationsWanted()) {
        ElevatedRegistry registry;
        ok = registry.Initialize(ClassPath(FolderVerbKey()), 2) &&
             registry.SetStringValue("", FolderVerbText());
        ok = registry.Initialize(ClassPath(FolderVerbKey() + "\\command"), 2) &&
             registry.SetStringValue("", "\"" + program + "\" /browse \"%L\"") && ok;
    }
    // Listed for folders, never made their default: the entry is not put in mimeapps.list,
    // and the handler the desktop uses now is pinned before ours appears.
    if (!platform::DesktopEntryFileExists(platform::FolderVerbEntryPath())) PinFolderHandler();
    platform::DesktopEntryText entry;
    entry.name = FolderVerbText();
    entry.command = {program, "/browse"};
    entry.fieldCode = "%f";
    bool written = false;
    ok = platform::WriteDesktopEntryFile(platform::FolderVerbEntryPath(),
                                         platform::BuildDesktopEntry(entry, {kFolderType}, true),
                                         &written) &&
         ok;
    if (written) platform::RefreshDesktopDatabase();
    return ok;
}

bool UnregisterFolderVerb()
{
    bool ok = true;
    if (MachineRegistrationsWanted()) {
        if (ClassKeyExists(RegRoot::ClassesRoot, FolderVerbKey()))
            ok = ElevatedRegistry().DeleteKey(ClassPath(FolderVerbKey()));
    } else {
        // Without rights a machine-wide verb cannot go: the caller must tell the user.
        ok = !ClassKeyExists(RegRoot::ClassesRoot, FolderVerbKey());
    }
    const bool existed = platform::DesktopEntryFileExists(platform::FolderVerbEntryPath());
    ok = platform::RemoveDesktopEntryFile(platform::FolderVerbEntryPath()) && ok;
    UnpinFolderHandler();
    if (existed) platform::RefreshDesktopDatabase();
    return ok;
}

bool IsFolderVerbRegistered()
{
    return ClassKeyExists(RegRoot::ClassesRoot, FolderVerbKey()) ||
           platform::DesktopEntryFileExists(platform::FolderVerbEntryPath());
}
