/*
 * Finds the desktop entries installed for the user and the system, and resolves the program an
 * Exec line starts. InstalledApplications walks the folders from ApplicationFolders in order of
 * precedence and parses each candidate with ReadDesktopEntry, which stores unescaped values.
 * DesktopEntry::Value and List then read from that map, List doing the splitting at semicolons.
 * ExecProgramPath stands apart: it takes a command line and looks at the file system and PATH.
 */
#include "platform/DesktopEntries.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace platform {

namespace {

// Application entries are a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxDesktopEntryBytes = 1 << 20;

// Carriage returns count as blanks, so files with CRLF line ends parse the same; text of blanks
// alone gives an empty string.
std::string DesktopTrim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string DesktopUnescape(const std::string& raw)
{
    std::string value;
    for (size_t i = 0; i < raw.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            value += raw[i];
            continue;
        }
        const char next = raw[++i];
        switch (next) {
            case 's':
                value += ' ';
                break;
            case 'n':
                value += '\n';
                break;
            case 't':
                value += '\t';
                break;
            case 'r':
                value += '\r';
                break;
            case '\\':
                value += '\\';
                break;
            // ";" stays escaped, so that List does not split at it.
            default:
                value += '\\';
                value += next;
                break;
        }
    }
    return value;
}

// The regular-file test is needed because access with X_OK also succeeds for a folder that may be
// entered. Links are followed.
bool IsRunnableFile(const std::string& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// A missing key and a key with an empty value look the same to the caller.
std::string DesktopEntry::Value(const std::string& key) const
{
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

// Splits at each unescaped semicolon and drops empty parts, so "a\;b;c;" gives "a;b" and "c", with
// or without the final semicolon.
std::vector<std::string> DesktopEntry::List(const std::string& key) const
{
    std::vector<std::string> parts;
    std::string part;
    const std::string value = Value(key);
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
            part += ';';
            ++i;
        } else if (value[i] == ';') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += value[i];
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

std::optional<DesktopEntry> ReadDesktopEntry(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    // A missing file or a folder gives an error here and ends as no entry, before anything is
    // read.
    if (error || size > kMaxDesktopEntryBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    DesktopEntry entry;
    entry.path = path;
    bool inMain = false;
    bool seenMain = false;
    std::string line;
    while (std::getline(in, line)) {
        line = DesktopTrim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Any other group header switches reading off again, so keys of later groups such as
            // actions cannot mix with the main ones.
            inMain = line == "[Desktop Entry]";
            seenMain = seenMain || inMain;
            continue;
        }
        if (!inMain) continue;
        // Only the first equals sign separates, so "Exec=env A=1 app" keeps "env A=1 app" as its
        // value.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = DesktopTrim(line.substr(0, equals));
        // Translations ("Name[de]") are not needed here.
        if (key.empty() || key.find('[') != std::string::npos) continue;
        // Trimming comes before unescaping, so a space written as "\s" at either end survives.
        // emplace keeps the first value when a key is repeated.
        entry.values.emplace(key, DesktopUnescape(DesktopTrim(line.substr(equals + 1))));
    }
    if (!seenMain) return std::nullopt;
    return entry;
}

// The user's folder comes first and the system ones follow in their listed order;
// InstalledApplications relies on this to let earlier folders win. A variable set to nothing
// counts as unset.
std::vector<std::string> ApplicationFolders()
{
    std::vector<std::string> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && *dataHome)
        folders.push_back(std::string(dataHome) + "/applications");
    else if (home && *home)
        folders.push_back(std::string(home) + "/.local/share/applications");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    // The last piece ends at list.size(), which puts start one past it and ends the loop; empty
    // pieces are skipped.
    while (start <= list.size()) {
        size_t stop = list.find(':', start);
        if (stop == std::string::npos) stop = list.size();
        const std::string dir = list.substr(start, stop - start);
        if (!dir.empty()) folders.push_back(dir + "/applications");
        start = stop + 1;
    }
    return folders;
}

std::vector<DesktopEntry> InstalledApplications()
{
    std::map<std::string, DesktopEntry> byId;
    for (const std::string& folder : ApplicationFolders()) {
        std::error_code error;
        fs::recursive_directory_iterator it(folder, error), end;
        for (; !error && it != end; it.increment(error)) {
            // Entries directly in the folder have depth 0, so files down to depth 4 are seen and
            // folders at that depth are not entered.
            if (it.depth() > 3) it.disable_recursion_pending();
            const fs::path& path = it->path();
            if (path.extension() != ".desktop" || !it->is_regular_file(error)) continue;
            // Entries in subfolders have ids with "-" for each "/".
            std::string id = fs::relative(path, folder, error).string();
            for (char& c : id)
                if (c == '/') c = '-';
            // An id found in an earlier folder hides this one. Only entries that could be read are
            // stored, so an unreadable file leaves its id free for a later folder.
            if (byId.count(id)) continue;
            if (std::optional<DesktopEntry> entry = ReadDesktopEntry(path.string())) {
                entry->id = id;
                byId.emplace(id, std::move(*entry));
            }
        }
    }
    std::vector<DesktopEntry> entries;
    // The map is ordered by id, and so is the result.
    for (auto& [id, entry] : byId) entries.push_back(std::move(entry));
    return entries;
}

// Takes the first word of exec and returns the runnable file it names, or an empty string when
// there is none. For "\"/opt/My App/run\" %f" the word is "/opt/My App/run".
std::string ExecProgramPath(const std::string& exec)
{
    std::string word;
    size_t i = 0;
    while (i < exec.size() && exec[i] == ' ') ++i;
    if (i < exec.size() && exec[i] == '"') {
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            // Inside quotes a backslash makes the next character literal, so an escaped quote does
            // not end the word.
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            word += exec[i];
        }
    } else {
        for (; i < exec.size() && exec[i] != ' '; ++i) word += exec[i];
    }
    if (word.empty()) return {};
    // A word with a slash is a path already and is never searched for in PATH.
    if (word.find('/') != std::string::npos) return IsRunnableFile(word) ? word : std::string();
    const char* path = std::getenv("PATH");
    const std::string list = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= list.size()) {
        size_t stop = list.find(':', start);
        if (stop == std::string::npos) stop = list.size();
        const std::string candidate = list.substr(start, stop - start) + "/" + word;
        // An empty piece of PATH is passed over rather than read as the current folder.
        if (stop > start && IsRunnableFile(candidate)) return candidate;
        start = stop + 1;
    }
    return {};
}

}  // namespace platform
