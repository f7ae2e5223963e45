#include "installer/ScreensaverInstaller.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>

#include "showformat/ResourcePack.h"
#include "platform/AtomicFile.h"
#include "platform/FileContents.h"
#include "platform/Registry.h"
#include "platform/Resources.h"

namespace installer {

namespace {

constexpr const char* kUninstallRoot = "Software\\dravelux.\\Uninstall";

// A folder or a FIFO at the name, or a read that fails, is no file to read: never an exception.
std::optional<std::string> ReadFile(const std::string& path)
{
    return platform::ReadFileContents(path);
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

// The physical lines of a text, each with its line end.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, next - at));
        at = next;
    }
    return lines;
}

std::string WithoutLineEnd(const std::string& line)
{
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r')) --end;
    return line.substr(0, end);
}

bool Continues(const std::string& line)
{
    const std::string text = WithoutLineEnd(line);
    return !text.empty() && text.back() == '\\';
}

// The line index where resource name (as "name:") starts its value; -1 when there is none. A
// line inside another value's continuation does not count.
int FindResource(const std::vector<std::string>& lines, const std::string& name)
{
    bool continued = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool starts = !continued && lines[i].compare(0, name.size() + 1, name + ":") == 0;
        if (starts) return int(i);
        continued = Continues(lines[i]);
    }
    return -1;
}

// The number of entries in xscreensaver's programs value, which runs from line first over its
// continuation lines to line last: entries end with the two characters "\n".
int CountPrograms(const std::vector<std::string>& lines, int first, int last)
{
    std::string value;
    for (int i = first; i <= last; ++i) {
        std::string text = WithoutLineEnd(lines[size_t(i)]);
        if (i == first) text = text.substr(text.find(':') + 1);
        if (i < last && !text.empty()) text.pop_back();  // the continuation's backslash
        value += text;
    }
    int count = 0;
    for (size_t at = 0; at <= value.size();) {
        size_t end = value.find("\\n", at);
        if (end == std::string::npos) end = value.size();
        if (value.find_first_not_of(" \t", at) < end) ++count;
        at = end + 2;
    }
    return count;
}

std::string ResourceValue(const std::string& line)
{
    std::string value = WithoutLineEnd(line.substr(line.find(':') + 1));
    const size_t first = value.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : value.substr(first);
}

// One change made to xscreensaver's settings: the text put in and the text it replaced, so
// that the uninstaller can undo it exactly.
struct TextEdit
{
    std::string inserted;
    std::string replaced;
};

// Appends entry as the last of xscreensaver's programs, so that every index the user's
// settings hold still names the program it named, and makes it the selected one in "one" mode.
// The edits made, in the order they are undone; nothing when the file has no programs list or
// cannot be rewritten.
std::optional<std::vector<TextEdit>> AddXScreensaverProgram(const std::string& path,
                                                            const std::string& entry)
{
    const std::optional<std::string> text = ReadFile(path);
    if (!text) return std::nullopt;
    std::vector<std::string> lines = SplitLines(*text);
    const int first = FindResource(lines, "programs");
    if (first < 0) return std::nullopt;
    int last = first;
    while (size_t(last) + 1 < lines.size() && Continues(lines[size_t(last)])) ++last;
    const int index = CountPrograms(lines, first, last);

    std::vector<TextEdit> edits;
    const std::string end = lines[size_t(last)];
    if (last > first && WithoutLineEnd(end).find_first_not_of(" \t") == std::string::npos) {
        // The list ends with a blank line after its last "\n\": the entry goes before it.
        const std::string line = entry + " \\n\\\n";
        lines.insert(lines.begin() + last, line);
        edits.push_back({line + end, end});
    } else {
        // The last line ends the value: it is continued, and the entry becomes the last line.
        std::string continued = WithoutLineEnd(end);
        while (!continued.empty() && (continued.back() == ' ' || continued.back() == '\t'))
            continued.pop_back();
        // The last entry, when there is one, gets the "\n" that ends every entry.
        if (index > 0 &&
            (continued.size() < 2 || continued.compare(continued.size() - 2, 2, "\\n") != 0))
            continued += "\\n";
        const std::string replacement = continued + "\\\n" + entry + " \\n\n";
        edits.push_back({replacement, end});
        lines[size_t(last)] = replacement;
    }

    // The new entry becomes the current saver; the user's own choice comes back with the
    // uninstaller unless it has been changed since.
    const struct
    {
        const char* name;
        std::string value;
    } settings[] = {{"mode", "one"}, {"selected", std::to_string(index)}};
    for (const auto& setting : settings) {
        const std::string line = std::string(setting.name) + ":\t\t" + setting.value + "\n";
        const int at = FindResource(lines, setting.name);
        if (at >= 0 && ResourceValue(lines[size_t(at)]) == setting.value) continue;
        if (at >= 0 && !Continues(lines[size_t(at)])) {
            edits.push_back({line, lines[size_t(at)]});
            lines[size_t(at)] = line;
        } else if (at < 0) {
            // Put before the programs list, where xscreensaver keeps its settings.
            edits.push_back({line, ""});
            lines.insert(lines.begin() + FindResource(lines, "programs"), line);
        }
    }
    std::string updated;
    for (const std::string& line : lines) updated += line;
    if (!platform::WriteFileAtomically(path, updated, platform::Links::Follow)) return std::nullopt;
    return edits;
}

// Where an edit's text still stands as it was put in (at a line's start, so that a setting
// cannot match inside another line); npos when it has been changed since.
size_t FindEdit(const std::string& text, const TextEdit& edit)
{
    if (edit.inserted.empty()) return std::string::npos;
    for (size_t at = text.rfind(edit.inserted); at != std::string::npos;
         at = at == 0 ? std::string::npos : text.rfind(edit.inserted, at - 1))
        if (at == 0 || text[at - 1] == '\n') return at;
    return std::string::npos;
}

// Whether an entry of xscreensaver's programs list runs the program at path: the path stands
// in it as a word of its own (alone, or between quotes), whatever blanks surround it.
bool EntryRuns(const std::string& entry, const std::string& path)
{
    const auto bounds = [](char c) { return c == ' ' || c == '\t' || c == '\'' || c == '"'; };
    for (size_t at = entry.find(path); at != std::string::npos; at = entry.find(path, at + 1)) {
        const size_t end = at + path.size();
        if ((at == 0 || bounds(entry[at - 1])) && (end == entry.size() || bounds(entry[end])))
            return true;
    }
    return false;
}

// Takes the entry that runs program out of xscreensaver's programs list in lines, however the
// settings tool has laid the list out since. Its index among the entries (as "selected:"
// counts them), or -1 when no entry runs it.
int RemoveEntryRunning(std::vector<std::string>& lines, const std::string& program)
{
    const int first = FindResource(lines, "programs");
    if (first < 0) return -1;
    int last = first;
    while (size_t(last) + 1 < lines.size() && Continues(lines[size_t(last)])) ++last;
    std::string raw;
    for (int i = first; i <= last; ++i) raw += lines[size_t(i)];

    // The value as xscreensaver reads it, continuations joined, with each character's place in
    // the file's text (and one more place for its end).
    std::string value;
    std::vector<size_t> place;
    for (size_t i = raw.find(':') + 1; i < raw.size(); ++i) {
        if (raw[i] == '\\' && raw.compare(i + 1, 1, "\n") == 0) {
            ++i;
            continue;
        }
        if (raw[i] == '\\' && raw.compare(i + 1, 2, "\r\n") == 0) {
            i += 2;
            continue;
        }
        value += raw[i];
        place.push_back(i);
    }
    place.push_back(raw.size());

    int index = 0;
    for (size_t start = 0; start <= value.size();) {
        const size_t end = value.find("\\n", start);
        const size_t stop = end == std::string::npos ? value.size() : end + 2;
        const std::string entry = value.substr(start, std::min(end, value.size()) - start);
        if (entry.find_first_not_of(" \t\r\n") != std::string::npos) {
            if (EntryRuns(entry, program)) {
                const bool toTheEnd = place[stop] == raw.size();
                raw.erase(place[start], place[stop] - place[start]);
                if (toTheEnd) {
                    // The list's last line went: the line before it no longer continues.
                    if (raw.size() >= 2 && raw.compare(raw.size() - 2, 2, "\\\n") == 0)
                        raw.erase(raw.size() - 2, 1);
                    if (raw.empty() || raw.back() != '\n') raw += '\n';
                }
                const std::vector<std::string> rewritten = SplitLines(raw);
                lines.erase(lines.begin() + first, lines.begin() + last + 1);
                lines.insert(lines.begin() + first, rewritten.begin(), rewritten.end());
                return index;
            }
            ++index;
        }
        if (end == std::string::npos) break;
        start = stop;
    }
    return -1;
}

// A setting's line with a new value, the name and the blanks after it as they were.
std::string WithValue(const std::string& line, const std::string& value)
{
    const size_t colon = line.find(':');
    const size_t start = line.find_first_not_of(" \t", colon + 1);
    return line.substr(0, start == std::string::npos ? colon + 1 : start) + value + "\n";
}

// The number a setting holds; nothing when it holds no plain number.
std::optional<long> NumberValue(const std::string& line)
{
    const std::string text = ResourceValue(line);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 9)
        return std::nullopt;
    return std::strtol(text.c_str(), nullptr, 10);
}

// Takes the entry that runs program out of settings that xscreensaver's settings tool has
// rewritten since the installation (the edits no longer stand as they were put in), and
// corrects the selection: when the entry is still the selected one, the selection before the
// installation comes back (with its mode); a later entry that was selected keeps being
// selected under its new index. The text as it then stands; the same text when no entry
// runs program.
std::string RemoveRewrittenProgram(const std::string& text, const std::vector<TextEdit>& edits,
                                   const std::string& program)
{
    std::vector<std::string> lines = SplitLines(text);
    const int index = RemoveEntryRunning(lines, program);
    if (index < 0) return text;
    const int selectedAt = FindResource(lines, "selected");
    const std::optional<long> selected =
        selectedAt >= 0 ? NumberValue(lines[size_t(selectedAt)]) : std::nullopt;
    if (selected && *selected > index) {
        lines[size_t(selectedAt)] =
            WithValue(lines[size_t(selectedAt)], std::to_string(*selected - 1));
    } else if (selected && *selected == index) {
        // The settings the installation replaced, found by their names (the order matters: the
        // mode goes back only with the selection).
        for (const char* name : {"selected", "mode"}) {
            const std::string prefix = std::string(name) + ":";
            const auto edit = std::find_if(edits.begin() + 1, edits.end(), [&](const TextEdit& e) {
                return e.inserted.compare(0, prefix.size(), prefix) == 0;
            });
            const int at = FindResource(lines, name);
            if (edit == edits.end() || at < 0) continue;
            if (std::string(name) == "mode" && ResourceValue(lines[size_t(at)]) != "one") continue;
            if (edit->replaced.empty()) {
                lines.erase(lines.begin() + at);
                continue;
            }
            std::string restored = edit->replaced;
            const std::optional<long> old = NumberValue(restored);
            if (std::string(name) == "selected" && old && *old > index)
                restored = WithValue(restored, std::to_string(*old - 1));
            lines[size_t(at)] = restored;
        }
    }
    std::string updated;
    for (const std::string& line : lines) updated += line;
    return updated;
}

// Undoes the edits in reverse order. The first one added the program; the others made it the
// selected one, and they are undone together or not at all: a selection the user has made
// since stays as it is. When xscreensaver's settings tool has rewritten the file since, the
// entry is found by the program it runs instead. False, with the reason, when the file cannot
// be read or written.
bool RemoveXScreensaverProgram(const std::string& path, const std::vector<TextEdit>& edits,
                               const std::string& program, std::string* reason = nullptr)
{
    const std::optional<std::string> text = ReadFile(path);
    if (!text || edits.empty()) {
        if (reason) *reason = std::strerror(text ? EINVAL : errno);
        return false;
    }
    std::string updated = *text;
    if (FindEdit(updated, edits[0]) == std::string::npos && !program.empty()) {
        updated = RemoveRewrittenProgram(updated, edits, program);
    } else {
        bool selectionKept = true;
        for (size_t i = 1; i < edits.size(); ++i)
            selectionKept = selectionKept && FindEdit(updated, edits[i]) != std::string::npos;
        for (size_t i = edits.size(); i-- > 0;) {
            if (i > 0 && !selectionKept) continue;
            const size_t at = FindEdit(updated, edits[i]);
            if (at != std::string::npos)
                updated.replace(at, edits[i].inserted.size(), edits[i].replaced);
        }
    }
    if (updated == *text || platform::WriteFileAtomically(path, updated, platform::Links::Follow))
        return true;
    if (reason) *reason = std::strerror(errno);
    return false;
}

// The edits as the uninstall entry keeps them: inserted and replaced text by turns, each behind
// a "+" or a "-" (a list of texts ends at an empty one, and a replaced text may be empty).
std::vector<std::string> EditsToList(const std::vector<TextEdit>& edits)
{
    std::vector<std::string> list;
    for (const TextEdit& edit : edits) {
        list.push_back("+" + edit.inserted);
        list.push_back("-" + edit.replaced);
    }
    return list;
}

std::vector<TextEdit> EditsFromList(const std::vector<std::string>& list)
{
    std::vector<TextEdit> edits;
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        if (list[i].rfind('+', 0) != 0 || list[i + 1].rfind('-', 0) != 0) return {};
        edits.push_back({list[i].substr(1), list[i + 1].substr(1)});
    }
    return edits;
}

// The folders from folder up that do not exist yet, deepest first.
std::vector<std::string> MissingFolders(std::string folder)
{
    std::vector<std::string> missing;
    for (; !folder.empty() && folder != "/" && !PathExists(folder);
         folder = folder.substr(0, folder.find_last_of('/')))
        missing.push_back(folder);
    return missing;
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

// Removes the hive's files and folders that made lists (folders end with "/") once the
// hive holds nothing: a home that had no settings before has none afterwards.
void RemoveHiveIfEmpty(const std::vector<std::string>& made)
{
    if (made.empty()) return;
    const platform::RegKey root = platform::RegKey::Open(platform::RegRoot::CurrentUser, "");
    if (!root.SubKeyNames().empty() || !root.ValueNames().empty()) return;
    const std::string hiveFile = platform::RegHiveFile(platform::RegRoot::CurrentUser);
    const std::string hiveFolder = hiveFile.substr(0, hiveFile.rfind('/'));
    for (const std::string& path : made) {
        // Only the hive's own files and the folders above it: an entry is never a way to have
        // something else deleted.
        if (!path.empty() && path.back() == '/') {
            const std::string folder = path.substr(0, path.size() - 1);
            if (hiveFolder.compare(0, folder.size(), folder) == 0 &&
                (hiveFolder.size() == folder.size() || hiveFolder[folder.size()] == '/'))
                (void)rmdir(folder.c_str());
        } else if (path == hiveFile || path == hiveFile + ".lock") {
            (void)unlink(path.c_str());
        }
    }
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
    using media::packlayout::PlaceInBlock;
    std::array<std::string, 16> texts;
    texts[PlaceInBlock(kQuestionText)] = content.question;
    texts[PlaceInBlock(kFileNameText)] = content.fileName;
    texts[PlaceInBlock(kSuccessText)] = content.success;
    texts[PlaceInBlock(kFailureText)] = content.failure;
    std::array<std::string, 16> title;
    title[PlaceInBlock(kTitleText)] = content.title;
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
    // What of the settings hive exists before its first use here (reading it makes its folder
    // and lock file): what this installation creates goes again with its uninstaller.
    const std::string hiveFile = platform::RegHiveFile(platform::RegRoot::CurrentUser);
    std::vector<std::string> hiveMade;
    for (const std::string& file : {hiveFile + ".lock", hiveFile})
        if (!PathExists(file)) hiveMade.push_back(file);
    for (const std::string& missing : MissingFolders(hiveFile.substr(0, hiveFile.rfind('/'))))
        hiveMade.push_back(missing + "/");
    const auto fail = [&result, &hiveMade](const std::string& reason) {
        RemoveHiveIfEmpty(hiveMade);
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
    if (reinstall) hiveMade = ListValue(entry, "HiveCreated");
    result.command = DesktopExecWord(target) + " /s";

    std::vector<std::string> folders = ListValue(entry, "Folders");
    std::vector<std::string> made;
    if (!MakeFolders(folder, made)) return fail(folder + ": " + std::strerror(errno));

    // The screensaver first: when it cannot be written nothing else changes.
    bool keep = false;
    if (const std::optional<std::string> installed = ReadFile(target))
        keep = ProgramVersion(*installed) > ProgramVersion(content.saver);
    if (!keep &&
        (!platform::WriteFileAtomically(target, content.saver, platform::Links::Replace, 0755) ||
         chmod(target.c_str(), 0755) != 0)) {
        const std::string reason = target + ": " + std::strerror(errno);
        RemoveFolders(made);
        return fail(reason);
    }
    if (!platform::WriteFileAtomically(uninstaller, ProgramPart(*installer),
                                       platform::Links::Replace, 0755) ||
        chmod(uninstaller.c_str(), 0755) != 0) {
        const std::string reason = uninstaller + ": " + std::strerror(errno);
        if (!keep && !reinstall) (void)unlink(target.c_str());
        RemoveFolders(made);
        return fail(reason);
    }
    folders.insert(folders.begin(), made.begin(), made.end());
    std::vector<std::string> files = {target, uninstaller};

    // Where xscreensaver is the user's screen saver (it keeps its settings in ~/.xscreensaver)
    // the screensaver joins the end of its list and becomes the current one. Elsewhere nothing
    // is registered: no other screen locker runs programs of the user's, and the report says
    // how to choose it by hand.
    std::vector<std::string> xsEdits = ListValue(entry, "XScreensaverEdits");
    const std::string xsFile = places.XScreensaverFile();
    if (xsEdits.empty() && !places.home.empty() && PathExists(xsFile) && QuotesSafely(target) &&
        QuotesSafely(baseName)) {
        const std::string line = "  \"" + baseName + "\"  '" + target + "' /s";
        if (std::optional<std::vector<TextEdit>> edits = AddXScreensaverProgram(xsFile, line))
            xsEdits = EditsToList(*edits);
    }
    result.madeCurrent = !xsEdits.empty();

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
        {key, "HiveCreated", platform::RegValue::MultiString(hiveMade)},
        {key, "XScreensaverFile", platform::RegValue::String(xsEdits.empty() ? "" : xsFile)},
        {key, "XScreensaverEdits", platform::RegValue::MultiString(xsEdits)},
    };
    if (!platform::SetRegValues(platform::RegRoot::CurrentUser, writes)) {
        if (!xsEdits.empty() && !reinstall)
            (void)RemoveXScreensaverProgram(xsFile, EditsFromList(xsEdits), target);
        return fail("the uninstall entry cannot be written");
    }
    result.ok = true;
    return result;
}

bool Uninstall(const std::string& baseName, std::string* error, std::string* warning)
{
    const std::string key = UninstallKey(baseName);
    const platform::RegKey entry = platform::RegKey::Open(platform::RegRoot::CurrentUser, key);
    if (!IsPlainFileName(baseName) || !entry.Exists()) {
        if (error) *error = "no screensaver named \"" + baseName + "\" is installed";
        return false;
    }
    const std::vector<std::string> installed = ListValue(entry, "Files");
    for (const std::string& file : installed)
        if (!file.empty() && file[0] == '/' && file.find("/../") == std::string::npos)
            (void)unlink(file.c_str());
    const std::string xsFile = StringValue(entry, "XScreensaverFile");
    const std::vector<std::string> xsEdits = ListValue(entry, "XScreensaverEdits");
    std::string reason;
    if (!xsFile.empty() && !xsEdits.empty() &&
        !RemoveXScreensaverProgram(xsFile, EditsFromList(xsEdits),
                                   installed.empty() ? std::string() : installed.front(),
                                   &reason) &&
        warning)
        *warning = xsFile + ": " + reason;
    RemoveFolders(ListValue(entry, "Folders"));

    const std::vector<std::string> keys = ListValue(entry, "CreatedKeys");
    const std::vector<std::string> hiveMade = ListValue(entry, "HiveCreated");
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
    RemoveHiveIfEmpty(hiveMade);
    return true;
}

}  // namespace installer
