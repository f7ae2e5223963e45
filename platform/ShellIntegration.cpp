// Desktop entries, mimeapps.list and autostart files for the program's start registrations.
#include "platform/ShellIntegration.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

// Where the handler the user had before ours is remembered between registering and
// unregistering: the user's hive, beside the program's settings.
constexpr char kMemoryKey[] = "Software\\dravelux.\\lumbra\\Shell Integration";
constexpr char kHandlerBeforeValue[] = "Card Handler Before";

std::string ParentFolder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool MakeFolders(const std::string& folder)
{
    return QDir().mkpath(QString::fromStdString(folder));
}

bool ShellIntegrationReadWholeFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

bool FileExists(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Lines split at '\n'; joining them with '\n' gives the text back byte for byte.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t begin = 0;
    while (true) {
        const size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            lines.push_back(text.substr(begin));
            break;
        }
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

std::string_view TrimmedView(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool IsGroupHeader(std::string_view line)
{
    line = TrimmedView(line);
    return !line.empty() && line.front() == '[';
}

// The value of "key = value" when line sets key; nothing otherwise.
std::optional<std::string> ValueOfKey(std::string_view line, std::string_view key)
{
    line = TrimmedView(line);
    if (line.substr(0, key.size()) != key) return std::nullopt;
    std::string_view rest = TrimmedView(line.substr(key.size()));
    if (rest.empty() || rest.front() != '=') return std::nullopt;
    return std::string(TrimmedView(rest.substr(1)));
}

std::vector<std::string> SplitList(std::string_view list)
{
    std::vector<std::string> entries;
    size_t begin = 0;
    while (begin <= list.size()) {
        size_t end = list.find(';', begin);
        if (end == std::string_view::npos) end = list.size();
        const std::string_view entry = TrimmedView(list.substr(begin, end - begin));
        if (!entry.empty()) entries.emplace_back(entry);
        begin = end + 1;
    }
    return entries;
}

std::string JoinList(const std::vector<std::string>& entries)
{
    std::string list;
    for (const std::string& entry : entries) list += entry + ";";
    return list;
}

std::vector<std::string> WithoutOurs(std::vector<std::string> entries)
{
    std::erase(entries, std::string(kCardHandlerEntry));
    return entries;
}

std::string FirstEntry(const std::optional<std::string>& list)
{
    if (!list) return {};
    const std::vector<std::string> entries = SplitList(*list);
    return entries.empty() ? std::string() : entries.front();
}

// The remembered handler; nothing when the user had none of their own.
std::optional<std::string> RememberedHandler()
{
    const RegKey key = RegKey::Open(RegRoot::CurrentUser, kMemoryKey);
    if (!key.IsValid()) return std::nullopt;
    const auto value = key.QueryValue(kHandlerBeforeValue);
    if (!value) return std::nullopt;
    return value->ToString();
}

bool RememberHandler(const std::optional<std::string>& handler)
{
    if (!handler) {
        RegKey key = RegKey::Open(RegRoot::CurrentUser, kMemoryKey, RegAccess::ReadWrite);
        return !key.IsValid() || !key.QueryValue(kHandlerBeforeValue) ||
               key.DeleteValue(kHandlerBeforeValue);
    }
    RegKey key = RegKey::Create(RegRoot::CurrentUser, kMemoryKey);
    return key.IsValid() && key.SetValue(kHandlerBeforeValue, RegValue::String(*handler));
}

// Runs `xdg-mime default <our entry> <type>`; false when the tool is missing or fails.
bool SetDefaultWithXdgMime(std::string_view type)
{
    // The full path, so that a file of that name in the current folder can never be opened
    // in its place.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty()) return false;
    // The tool writes the list anew and moves it over the old name, which would put a file in
    // place of a list the user keeps as a link (a dotfile): such a list is written by us, where
    // the link leads.
    struct stat status = {};
    if (::lstat(UserMimeAppsPath().c_str(), &status) == 0 && S_ISLNK(status.st_mode)) return false;
    const SpawnResult result = SpawnProgram(
        tool.toStdString(), {"default", kCardHandlerEntry, std::string(type)}, true, true);
    return result.started && result.exitStatus && *result.exitStatus == 0;
}

// The values of every line of type in every occurrence of the group, in the file's order.
std::vector<std::string> MimeAppsValues(const std::string& file, std::string_view group,
                                        std::string_view type)
{
    std::vector<std::string> values;
    std::string text;
    if (type.empty() || !ShellIntegrationReadWholeFile(file, text)) return values;
    const std::string header = "[" + std::string(group) + "]";
    bool inGroup = false;
    for (const std::string& line : SplitLines(text)) {
        if (IsGroupHeader(line)) {
            inGroup = TrimmedView(line) == header;
            continue;
        }
        if (!inGroup) continue;
        if (auto value = ValueOfKey(line, type)) values.push_back(std::move(*value));
    }
    return values;
}

bool IsEnabledAutostartLine(std::string_view line)
{
    const auto hidden = ValueOfKey(line, "Hidden");
    if (hidden && *hidden == "true") return false;
    const auto enabled = ValueOfKey(line, "X-GNOME-Autostart-enabled");
    return !(enabled && *enabled == "false");
}

}  // namespace

std::string QuoteExecArgument(std::string_view argument)
{
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
    std::string out;
    if (quote) out += '"';
    for (const char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        if (c == '%')
            out += "%%";
        else
            out += c;
    }
    if (quote) out += '"';
    return out;
}

std::string BuildExecCommand(const std::vector<std::string>& arguments, std::string_view fieldCode)
{
    std::string command;
    for (const std::string& argument : arguments) {
        if (!command.empty()) command += ' ';
        command += QuoteExecArgument(argument);
    }
    if (!fieldCode.empty()) {
        if (!command.empty()) command += ' ';
        command += fieldCode;
    }
    return command;
}

std::string EscapeDesktopValue(std::string_view value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case ' ':
                // Leading blanks would be taken for the blanks around '='.
                out += i == 0 ? "\\s" : " ";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string BuildDesktopEntry(const DesktopEntryText& entry,
                              const std::vector<std::string>& mimeTypes, bool noDisplay)
{
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
    text += "Name=" + EscapeDesktopValue(entry.name) + "\n";
    if (!entry.comment.empty()) text += "Comment=" + EscapeDesktopValue(entry.comment) + "\n";
    text += "Exec=" + EscapeDesktopValue(BuildExecCommand(entry.command, entry.fieldCode)) + "\n";
    text += "Icon=camera-photo\nTerminal=false\n";
    if (noDisplay) text += "NoDisplay=true\n";
    if (!mimeTypes.empty()) text += "MimeType=" + EscapeDesktopValue(JoinList(mimeTypes)) + "\n";
    return text;
}

std::string CardHandlerEntryPath() { return DataHome() + "/applications/" + kCardHandlerEntry; }

std::string AutostartEntryPath() { return ConfigHome() + "/autostart/" + kAutostartEntry; }

std::string UserMimeAppsPath() { return ConfigHome() + "/mimeapps.list"; }

std::optional<std::string> ReadMimeAppsValue(const std::string& file, std::string_view group,
                                             std::string_view type)
{
    // As the desktop's key-file reader sees it: a group that appears twice is one group, and of
    // a key set twice the last line counts.
    std::vector<std::string> values = MimeAppsValues(file, group, type);
    if (values.empty()) return std::nullopt;
    return std::move(values.back());
}

bool WriteMimeAppsValue(const std::string& file, std::string_view group, std::string_view type,
                        const std::optional<std::string>& value)
{
    if (type.empty() || group.empty()) {
        errno = EINVAL;
        return false;
    }
    std::string text;
    const bool existed = ShellIntegrationReadWholeFile(file, text);
    std::vector<std::string> lines = existed ? SplitLines(text) : std::vector<std::string>();
    const std::string header = "[" + std::string(group) + "]";
    const std::string newLine = value ? std::string(type) + "=" + *value : std::string();

    // Every line of the type in every occurrence of the group is changed or removed: a reader
    // that takes the first line and one that takes the last must both see the new value.
    bool inGroup = false;
    bool sawGroup = false;
    bool found = false;
    // In the first occurrence of the group: the line after its last non-blank line, where a new
    // line goes.
    size_t insertAt = 0;
    bool inFirstGroup = false;
    for (size_t i = 0; i < lines.size();) {
        if (IsGroupHeader(lines[i])) {
            inGroup = TrimmedView(lines[i]) == header;
            inFirstGroup = inGroup && !sawGroup;
            if (inFirstGroup) {
                sawGroup = true;
                insertAt = i + 1;
            }
            ++i;
            continue;
        }
        if (inGroup && ValueOfKey(lines[i], type)) {
            found = true;
            if (value) {
                lines[i] = newLine;
            } else {
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
        }
        if (inFirstGroup && !TrimmedView(lines[i]).empty()) insertAt = i + 1;
        ++i;
    }
    if (!found) {
        // Nothing to remove: the file stays as it is.
        if (!value) return true;
        if (sawGroup) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), newLine);
        } else {
            // A new group at the end, after a blank line when the file has content.
            if (!lines.empty() && lines.back().empty()) lines.pop_back();
            if (!lines.empty()) lines.emplace_back();
            lines.push_back(header);
            lines.push_back(newLine);
            lines.emplace_back();
        }
    }
    if (!MakeFolders(ParentFolder(file))) return false;
    return WriteFileAtomically(file, JoinLines(lines), Links::Follow);
}

std::optional<std::string> ReadMimeAppsDefault(const std::string& file, std::string_view type)
{
    return ReadMimeAppsValue(file, kDefaultApplicationsGroup, type);
}

bool WriteMimeAppsDefault(const std::string& file, std::string_view type,
                          const std::optional<std::string>& value)
{
    return WriteMimeAppsValue(file, kDefaultApplicationsGroup, type, value);
}

bool DropFromMimeAppsList(const std::string& file, std::string_view group, std::string_view type,
                          std::string_view entry)
{
    const std::vector<std::string> values = MimeAppsValues(file, group, type);
    const bool listed = std::any_of(values.begin(), values.end(), [&](const std::string& value) {
        const std::vector<std::string> entries = SplitList(value);
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    });
    if (!listed) return true;
    // Every line then holds what the desktop read, without the entry.
    std::vector<std::string> entries = SplitList(values.back());
    std::erase(entries, std::string(entry));
    return WriteMimeAppsValue(
        file, group, type,
        entries.empty() ? std::nullopt : std::optional<std::string>(JoinList(entries)));
}

std::string UserDefaultHandler(std::string_view type)
{
    std::vector<std::string> files;
    if (const char* desktops = std::getenv("XDG_CURRENT_DESKTOP")) {
        // The names are separated by ':'; the desktop's own list is named in lower case.
        std::string names = desktops;
        for (char& c : names)
            c = c == ':' ? ';' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const std::string& name : SplitList(names))
            files.push_back(ConfigHome() + "/" + name + "-mimeapps.list");
    }
    files.push_back(UserMimeAppsPath());
    for (const std::string& file : files) {
        const auto line = ReadMimeAppsDefault(file, type);
        if (line) return FirstEntry(line);
    }
    return {};
}

bool RegisterCardHandler(const DesktopEntryText& entry)
{
    const std::string path = CardHandlerEntryPath();
    if (!MakeFolders(ParentFolder(path)) ||
        !WriteFileAtomically(path, BuildDesktopEntry(entry, {kCardContentType}, true),
                             Links::Follow))
        return false;

    // Remember the user's own choice, unless ours already stands there (a second
    // registration must not make us remember ourselves).
    const std::string mimeApps = UserMimeAppsPath();
    const auto before = ReadMimeAppsDefault(mimeApps, kCardContentType);
    if (FirstEntry(before) != kCardHandlerEntry) {
        const std::vector<std::string> others =
            before ? WithoutOurs(SplitList(*before)) : std::vector<std::string>();
        if (!RememberHandler(others.empty() ? std::nullopt
                                            : std::optional<std::string>(JoinList(others))))
            return false;
    }

    if (SetDefaultWithXdgMime(kCardContentType) &&
        FirstEntry(ReadMimeAppsDefault(mimeApps, kCardContentType)) == kCardHandlerEntry)
        return true;
    return WriteMimeAppsDefault(mimeApps, kCardContentType, JoinList({kCardHandlerEntry}));
}

bool UnregisterCardHandler()
{
    const std::string mimeApps = UserMimeAppsPath();
    bool ok = true;
    if (const auto line = ReadMimeAppsDefault(mimeApps, kCardContentType)) {
        const std::vector<std::string> entries = SplitList(*line);
        const std::vector<std::string> others = WithoutOurs(entries);
        std::optional<std::string> newValue;
        if (!entries.empty() && entries.front() == kCardHandlerEntry) {
            // Ours is the default: the user's earlier choice comes back.
            newValue = RememberedHandler();
            if (!newValue && !others.empty()) newValue = JoinList(others);
        } else if (!others.empty()) {
            // Someone chose another handler since: only our name leaves the list.
            newValue = JoinList(others);
        }
        if (others.size() != entries.size())
            ok = WriteMimeAppsDefault(mimeApps, kCardContentType, newValue);
    }
    // A desktop that made ours the default also added it to the type's handlers.
    if (!DropFromMimeAppsList(mimeApps, kAddedAssociationsGroup, kCardContentType,
                              kCardHandlerEntry))
        ok = false;
    if (!RememberHandler(std::nullopt)) ok = false;
    if (::unlink(CardHandlerEntryPath().c_str()) != 0 && errno != ENOENT) ok = false;
    return ok;
}

bool IsCardHandlerRegistered()
{
    return FileExists(CardHandlerEntryPath()) &&
           UserDefaultHandler(kCardContentType) == kCardHandlerEntry;
}

std::string MediaBrowseEntryPath() { return DataHome() + "/applications/" + kMediaBrowseEntry; }

bool RegisterMediaBrowseHandler(const DesktopEntryText& entry)
{
    const std::string path = MediaBrowseEntryPath();
    return MakeFolders(ParentFolder(path)) &&
           WriteFileAtomically(path, BuildDesktopEntry(entry, {kCardContentType}, true),
                               Links::Follow);
}

bool UnregisterMediaBrowseHandler()
{
    return ::unlink(MediaBrowseEntryPath().c_str()) == 0 || errno == ENOENT;
}

bool IsMediaBrowseHandlerRegistered() { return FileExists(MediaBrowseEntryPath()); }

bool WriteAutostartEntry(const DesktopEntryText& entry)
{
    const std::string path = AutostartEntryPath();
    return MakeFolders(ParentFolder(path)) &&
           WriteFileAtomically(path, BuildDesktopEntry(entry, {}, false), Links::Follow);
}

bool RemoveAutostartEntry()
{
    return ::unlink(AutostartEntryPath().c_str()) == 0 || errno == ENOENT;
}

bool HasAutostartEntry()
{
    std::string text;
    if (!ShellIntegrationReadWholeFile(AutostartEntryPath(), text)) return false;
    for (const std::string& line : SplitLines(text))
        if (!IsEnabledAutostartLine(line)) return false;
    return true;
}

std::string PictureHandlerEntryPath()
{
    return DataHome() + "/applications/" + kPictureHandlerEntry;
}

std::string FolderVerbEntryPath() { return DataHome() + "/applications/" + kFolderVerbEntry; }

bool WriteDesktopEntryFile(const std::string& path, const std::string& text, bool* changed)
{
    if (changed) *changed = false;
    std::string old;
    if (ShellIntegrationReadWholeFile(path, old) && old == text) return true;
    if (!MakeFolders(ParentFolder(path)) || !WriteFileAtomically(path, text, Links::Follow))
        return false;
    if (changed) *changed = true;
    return true;
}

bool RemoveDesktopEntryFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool DesktopEntryFileExists(const std::string& path) { return FileExists(path); }

std::vector<std::string> SplitDesktopList(std::string_view list) { return SplitList(list); }

std::string JoinDesktopList(const std::vector<std::string>& entries) { return JoinList(entries); }

std::string DesktopDefaultHandler(std::string_view type)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty() || type.empty()) return {};
    QProcess process;
    process.start(tool, {QStringLiteral("query"), QStringLiteral("default"),
                         QString::fromUtf8(type.data(), static_cast<int>(type.size()))});
    // A shell script that answers at once; a tool that hangs gives no answer.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed().toStdString();
}

void RefreshDesktopDatabase()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (tool.isEmpty()) return;
    const std::string folder = DataHome() + "/applications";
    // Not waited for: the entries and mimeapps.list are written either way, the cache only
    // speeds up the desktop's lookups.
    (void)SpawnProgram(tool.toStdString(), {"-q", folder}, false, true);
}

}  // namespace platform
