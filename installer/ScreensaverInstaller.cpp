#include "installer/ScreensaverInstaller.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>

#include "main/media/ResourcePack.h"
#include "platform/AtomicFile.h"
#include "platform/Registry.h"
#include "platform/Resources.h"

namespace installer {

namespace {

constexpr const char* kUninstallRoot = "Software\\dravelux.\\Uninstall";

std::optional<std::string> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool PathExists(const std::string& path)
{
    struct stat info = {};
    return lstat(path.c_str(), &info) == 0;
}

std::string BaseName(const std::string& fileName)
{
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

// A file name that stays inside its folder and is also a valid name for the hive's keys.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
           !BaseName(name).empty();
}

// The program part of a built file (before its pack and payload); the whole file when it
// carries neither.
std::string ProgramPart(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const std::optional<media::ShowParts> parts =
        media::LocateShowParts(std::span<const uint8_t>(data, bytes.size()));
    if (!parts || parts->programEnd > bytes.size()) return bytes;
    return bytes.substr(0, parts->programEnd);
}

// Creates the folder and its missing parents; created receives those made, deepest first.
bool MakeFolders(const std::string& folder, std::vector<std::string>& created)
{
    std::vector<std::string> missing;
    for (std::string at = folder; !at.empty() && at != "/" && !PathExists(at);
         at = at.substr(0, at.find_last_of('/')))
        missing.push_back(at);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (mkdir(it->c_str(), 0755) != 0 && errno != EEXIST) return false;
        created.insert(created.begin(), *it);
    }
    return true;
}

void RemoveFolders(const std::vector<std::string>& folders)
{
    // Only empty folders go: whatever else the user put there stays.
    for (const std::string& folder : folders) (void)rmdir(folder.c_str());
}

// A command-line word for the desktop's launchers, quoted when it needs to be.
std::string DesktopExecWord(const std::string& word)
{
    if (word.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos) return word;
    std::string quoted = "\"";
    for (const char c : word) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// xscreensaver hands its commands to the shell and reads the name between double quotes: a
// text is put there only when quoting keeps every character of it literal.
bool QuotesSafely(const std::string& text)
{
    return text.find_first_of("'\"\\\n\r`$") == std::string::npos;
}

std::string FileNameForDesktop(const std::string& baseName)
{
    std::string name = "dravelux-";
    for (const char c : baseName)
        name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
    return name + ".desktop";
}

// Adds line after the "programs:" line of xscreensaver's settings; false when the file has
// no programs list or cannot be rewritten.
bool AddXScreensaverLine(const std::string& path, const std::string& line)
{
    const std::optional<std::string> text = ReadFile(path);
    if (!text) return false;
    size_t at = text->rfind("\nprograms:", std::string::npos);
    if (text->rfind("programs:", 0) == 0)
        at = 0;
    else if (at != std::string::npos)
        ++at;
    if (at == std::string::npos) return false;
    const size_t end = text->find('\n', at);
    if (end == std::string::npos) return false;
    std::string updated = *text;
    updated.insert(end + 1, line);
    return platform::WriteFileAtomically(path, updated);
}

bool RemoveXScreensaverLine(const std::string& path, const std::string& line)
{
    const std::optional<std::string> text = ReadFile(path);
    if (!text) return false;
    const size_t at = text->find(line);
    if (at == std::string::npos) return true;
    std::string updated = *text;
    updated.erase(at, line.size());
    return platform::WriteFileAtomically(path, updated);
}

std::string StringValue(const platform::RegKey& key, const char* name)
{
    const std::optional<platform::RegValue> value = key.QueryValue(name);
    return value ? value->ToString() : std::string();
}

std::vector<std::string> ListValue(const platform::RegKey& key, const char* name)
{
    const std::optional<platform::RegValue> value = key.QueryValue(name);
    return value ? value->ToMultiString() : std::vector<std::string>();
}

}  // namespace

std::optional<InstallerContent> ReadInstallerContent(const std::string& path, std::string* error)
{
    std::string reason;
    const std::optional<media::ResourcePack> pack = media::ResourcePack::Read(path, &reason);
    if (!pack) {
        if (error) *error = reason.empty() ? "the installer cannot be read" : reason;
        return std::nullopt;
    }
    InstallerContent content;
    const struct
    {
        uint32_t id;
        std::string* text;
    } texts[] = {{kTitleText, &content.title},
                 {kQuestionText, &content.question},
                 {kFileNameText, &content.fileName},
                 {kSuccessText, &content.success},
                 {kFailureText, &content.failure}};
    for (const auto& each : texts) {
        std::optional<std::string> text = pack->String(each.id);
        if (!text || text->empty()) {
            if (error) *error = "the installer lacks its text " + std::to_string(each.id);
            return std::nullopt;
        }
        *each.text = std::move(*text);
    }
    if (!IsPlainFileName(content.fileName)) {
        if (error) *error = "the screensaver's file name \"" + content.fileName + "\" is not valid";
        return std::nullopt;
    }
    const std::string* saver =
        pack->Find(media::ResourceKey(kRawDataType), media::ResourceKey(kSaverResource));
    // The template as shipped holds two zero bytes: no program to install.
    if (!saver || saver->size() < 4 ||
        saver->compare(0, 4,
                       "\x7f"
                       "ELF") != 0) {
        if (error) *error = "the installer holds no screensaver program";
        return std::nullopt;
    }
    content.saver = *saver;
    return content;
}

std::string BuildInstallerPack(const InstallerContent& content, uint64_t programSize)
{
    constexpr uint16_t kStringType = 6;
    std::array<std::string, 16> texts;
    texts[kQuestionText % 16] = content.question;
    texts[kFileNameText % 16] = content.fileName;
    texts[kSuccessText % 16] = content.success;
    texts[kFailureText % 16] = content.failure;
    std::array<std::string, 16> title;
    title[kTitleText % 16] = content.title;
    media::ResourceTree tree;
    const auto add = [&tree](uint16_t type, uint16_t id, std::string bytes) {
        media::ResourceRecord record;
        record.type = media::ResourceKey(type);
        record.name = media::ResourceKey(id);
        record.language = media::kShowLanguage;
        record.data = std::move(bytes);
        tree.records.push_back(std::move(record));
    };
    add(kStringType, media::StringBlockOf(kQuestionText), media::EncodeStringBlock(texts));
    add(kStringType, media::StringBlockOf(kTitleText), media::EncodeStringBlock(title));
    add(kRawDataType, kSaverResource, content.saver);
    return media::BuildPack(tree, programSize);
}

InstallPlaces InstallPlaces::FromEnvironment()
{
    InstallPlaces places;
    const char* home = std::getenv("HOME");
    places.home = home ? home : "";
    const char* data = std::getenv("XDG_DATA_HOME");
    places.dataHome = data && data[0] == '/' ? data : places.home + "/.local/share";
    return places;
}

std::string InstallPlaces::SaverFolder() const { return dataHome + "/dravelux/screensavers"; }
std::string InstallPlaces::ApplicationsFolder() const { return dataHome + "/applications"; }
std::string InstallPlaces::XScreensaverFile() const { return home + "/.xscreensaver"; }

std::shared_ptr<const platform::ResourceModule> ProgramResources(const std::string& fileBytes)
{
    return platform::ResourceModule::FromBytes(ProgramPart(fileBytes));
}

uint32_t ProgramVersion(const std::string& bytes)
{
    const std::shared_ptr<const platform::ResourceModule> module = ProgramResources(bytes);
    const std::optional<platform::ResVersion> version =
        module ? module->Version() : std::optional<platform::ResVersion>();
    if (!version) return 0;
    uint32_t packed = 0;
    for (const uint16_t part : version->file) packed = packed << 8 | (part & 0xFF);
    return packed;
}

std::string UninstallKey(const std::string& baseName)
{
    return std::string(kUninstallRoot) + "\\" + baseName;
}

InstallResult Install(const InstallerContent& content, const std::string& installerPath,
                      const InstallPlaces& places)
{
    InstallResult result;
    const auto fail = [&result](const std::string& reason) {
        result.reason = reason;
        return result;
    };
    if (places.dataHome.empty() || places.dataHome[0] != '/')
        return fail("there is no folder for the user's data");
    const std::optional<std::string> installer = ReadFile(installerPath);
    if (!installer) return fail(installerPath + ": " + std::strerror(errno));

    const std::string baseName = BaseName(content.fileName);
    const std::string folder = places.SaverFolder();
    const std::string target = folder + "/" + content.fileName;
    const std::string uninstaller = folder + "/" + baseName + "-uninstall";
    const platform::RegKey entry =
        platform::RegKey::Open(platform::RegRoot::CurrentUser, UninstallKey(baseName));
    const bool reinstall = entry.Exists();

    std::vector<std::string> folders = ListValue(entry, "Folders");
    std::vector<std::string> made;
    if (!MakeFolders(folder, made)) return fail(folder + ": " + std::strerror(errno));

    // The screensaver first: when it cannot be written nothing else changes.
    bool keep = false;
    if (const std::optional<std::string> installed = ReadFile(target))
        keep = ProgramVersion(*installed) > ProgramVersion(content.saver);
    if (!keep && (!platform::WriteFileAtomically(target, content.saver, 0755) ||
                  chmod(target.c_str(), 0755) != 0)) {
        const std::string reason = target + ": " + std::strerror(errno);
        RemoveFolders(made);
        return fail(reason);
    }
    if (!platform::WriteFileAtomically(uninstaller, ProgramPart(*installer), 0755) ||
        chmod(uninstaller.c_str(), 0755) != 0) {
        const std::string reason = uninstaller + ": " + std::strerror(errno);
        if (!keep && !reinstall) (void)unlink(target.c_str());
        RemoveFolders(made);
        return fail(reason);
    }
    folders.insert(folders.begin(), made.begin(), made.end());
    std::vector<std::string> files = {target, uninstaller};

    // The desktop learns of it: in xscreensaver's own list when the user has one, else as a
    // desktop entry.
    std::string xsLine = StringValue(entry, "XScreensaverLine");
    const std::string xsFile = places.XScreensaverFile();
    if (xsLine.empty() && !places.home.empty() && PathExists(xsFile) && QuotesSafely(target) &&
        QuotesSafely(baseName)) {
        const std::string line = "  \"" + baseName + "\"  '" + target + "' /s  \\n\\\n";
        if (AddXScreensaverLine(xsFile, line)) xsLine = line;
    }
    if (xsLine.empty()) {
        std::vector<std::string> appsMade;
        const std::string apps = places.ApplicationsFolder();
        const std::string desktop = apps + "/" + FileNameForDesktop(baseName);
        const std::string text = "[Desktop Entry]\nType=Application\nName=" + baseName +
                                 "\nExec=" + DesktopExecWord(target) +
                                 " /s\nCategories=Screensaver;\nNoDisplay=true\n";
        if (MakeFolders(apps, appsMade) && platform::WriteFileAtomically(desktop, text)) {
            files.push_back(desktop);
            folders.insert(folders.begin(), appsMade.begin(), appsMade.end());
        } else {
            RemoveFolders(appsMade);
        }
    }

    // Keys made for the entry, deepest first, so that the uninstaller leaves the hive as it was.
    std::vector<std::string> keys = ListValue(entry, "CreatedKeys");
    if (!reinstall) {
        keys.push_back(UninstallKey(baseName));
        for (std::string path = kUninstallRoot; !path.empty();
             path = path.rfind('\\') == std::string::npos ? std::string()
                                                          : path.substr(0, path.rfind('\\'))) {
            if (platform::RegKey::Open(platform::RegRoot::CurrentUser, path).Exists()) break;
            keys.push_back(path);
        }
    }
    const std::string key = UninstallKey(baseName);
    const std::vector<platform::RegWrite> writes = {
        {key, "DisplayName", platform::RegValue::String(baseName)},
        {key, "UninstallString",
         platform::RegValue::String(DesktopExecWord(uninstaller) + " " + kUninstallSwitch + " " +
                                    DesktopExecWord(baseName))},
        {key, "UninstallProgram", platform::RegValue::String(uninstaller)},
        {key, "Files", platform::RegValue::MultiString(files)},
        {key, "Folders", platform::RegValue::MultiString(folders)},
        {key, "CreatedKeys", platform::RegValue::MultiString(keys)},
        {key, "XScreensaverFile", platform::RegValue::String(xsLine.empty() ? "" : xsFile)},
        {key, "XScreensaverLine", platform::RegValue::String(xsLine)},
    };
    if (!platform::SetRegValues(platform::RegRoot::CurrentUser, writes))
        return fail("the uninstall entry cannot be written");
    result.ok = true;
    return result;
}

bool Uninstall(const std::string& baseName, std::string* error)
{
    const std::string key = UninstallKey(baseName);
    const platform::RegKey entry = platform::RegKey::Open(platform::RegRoot::CurrentUser, key);
    if (!IsPlainFileName(baseName) || !entry.Exists()) {
        if (error) *error = "no screensaver named \"" + baseName + "\" is installed";
        return false;
    }
    for (const std::string& file : ListValue(entry, "Files"))
        if (!file.empty() && file[0] == '/' && file.find("/../") == std::string::npos)
            (void)unlink(file.c_str());
    const std::string xsFile = StringValue(entry, "XScreensaverFile");
    const std::string xsLine = StringValue(entry, "XScreensaverLine");
    if (!xsFile.empty() && !xsLine.empty()) (void)RemoveXScreensaverLine(xsFile, xsLine);
    RemoveFolders(ListValue(entry, "Folders"));

    const std::vector<std::string> keys = ListValue(entry, "CreatedKeys");
    platform::RegKey root =
        platform::RegKey::Open(platform::RegRoot::CurrentUser, "", platform::RegAccess::ReadWrite);
    if (!root.DeleteSubKeyTree(key)) {
        if (error) *error = "the uninstall entry cannot be removed";
        return false;
    }
    // The keys the installation created go too, when nothing else has come into them.
    for (const std::string& path : keys) {
        const platform::RegKey created =
            platform::RegKey::Open(platform::RegRoot::CurrentUser, path);
        if (created.Exists() && created.SubKeyNames().empty() && created.ValueNames().empty())
            (void)root.DeleteSubKeyTree(path);
    }
    return true;
}

}  // namespace installer
