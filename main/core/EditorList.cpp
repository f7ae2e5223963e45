/*
 * Keeps the external image editors as numbered values in the application's profile and gives their
 * menu commands an icon. DetectExternalEditors fills an empty list: it collects programs from the
 * registry and the installed desktop entries and stores them through SaveEditorList.
 * LoadEditorList reads the numbers upwards from 0 and stops at the first gap, so whatever writes
 * the values must keep them consecutive. Icons are found on demand and stay in one cache for the
 * whole process until ClearEditorIcons empties it.
 */
#include "main/core/EditorList.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>

#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "main/core/FileHelpers.h"
#include "platform/DesktopEntries.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

namespace {

constexpr char kSection[] = "Image Browser";
// Used in two ways: alone it names the former single value, and with a number added it is the
// start of the list's names, such as "Image Editor 0".
constexpr char kOldValue[] = "Image Editor";

std::string EditorValueName(size_t index)
{
    return std::string(kOldValue) + " " + std::to_string(index);
}

// Icons found so far, by the program's path (names differ by case on Linux). A program without an
// icon is not entered, so it is looked for again next time.
std::map<std::string, QIcon>& IconCache()
{
    static std::map<std::string, QIcon> cache;
    return cache;
}

// The icon named by the desktop entry that starts the program, if one does: the entries of the
// user's and the system's application folders whose Exec names the program by its path or, for
// a program found in PATH, by its file name.
QIcon DesktopEntryIcon(const std::string& program)
{
    const QString path = QString::fromStdString(program);
    const QString name = QFileInfo(path).fileName();
    // Qt lists the user's own folder before the system's, so a user's entry for the same program
    // is found first.
    const QStringList folders =
        QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList({"*.desktop"}, QDir::Files)) {
            // Read afresh each time: a cached reading (QSettings keeps one while the file's size
            // and time stamp stay) would keep an entry's old icon after the entry changed.
            const std::optional<platform::DesktopEntry> entry =
                platform::ReadDesktopEntry(dir.filePath(file).toStdString());
            if (!entry) continue;
            const QString exec = QString::fromStdString(entry->Value("Exec")).trimmed();
            // Takes the first word of the command without its quotes: "/usr/bin/paint %U" gives
            // "/usr/bin/paint", which is compared with the full path and with the bare file name.
            const QString first = exec.section(' ', 0, 0).remove('"');
            if (first.isEmpty() || (first != path && first != name)) continue;
            const QString icon = QString::fromStdString(entry->Value("Icon"));
            // An entry without a usable icon does not end the search, because another entry may
            // start the same program and have one.
            if (icon.isEmpty()) continue;
            // The Icon key holds either the full path of an image file or a name to be looked up
            // in the current icon theme.
            QIcon found = QFileInfo(icon).isAbsolute() ? QIcon(icon) : QIcon::fromTheme(icon);
            if (!found.isNull()) return found;
        }
    }
    return {};
}

// Searches the submenus depth first. An action that opens a submenu is never a match itself; only
// the actions inside it are compared.
QAction* FindCommand(QMenu* menu, int command)
{
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu()) {
            if (QAction* found = FindCommand(sub, command)) return found;
            continue;
        }
        bool ok = false;
        // An action without a number as its data gives 0 with ok false. Without the test of ok, a
        // search for command 0 would return such an action.
        if (action->data().toInt(&ok) == command && ok) return action;
    }
    return nullptr;
}

}  // namespace

std::vector<EditorEntry> LoadEditorList()
{
    std::vector<EditorEntry> list;
    CqvApp* app = CqvApp::Current();
    if (!app) return list;
    // Older versions kept one editor in a value of its own: it becomes editor 0.
    const std::string old = app->GetProfileStdString(kSection, kOldValue, "");
    // The old value is deleted as it is taken over, so this happens once. It replaces whatever
    // stood under number 0.
    if (!old.empty()) {
        app->DeleteProfileValue(kSection, kOldValue);
        app->WriteProfileStdString(kSection, EditorValueName(0), old);
    }
    // The first empty number ends the list: with values 0, 1 and 3 present, only 0 and 1 are
    // loaded.
    for (size_t index = 0;; ++index) {
        const std::string program = app->GetProfileStdString(kSection, EditorValueName(index), "");
        if (program.empty()) break;
        list.push_back({int(index), program, GetFileBaseName(program)});
    }
    return list;
}

// Writes the programs from number 0 on and then deletes the one number after the last, which marks
// the end. Saving two programs over four deletes number 2; number 3 stays stored but is not
// reached by LoadEditorList. An empty string among the programs would cut the list off at its
// place.
void SaveEditorList(const std::vector<std::string>& programs)
{
    CqvApp* app = CqvApp::Current();
    if (!app) return;
    size_t index = 0;
    for (const std::string& program : programs)
        app->WriteProfileStdString(kSection, EditorValueName(index++), program);
    app->DeleteProfileValue(kSection, EditorValueName(index));
}

// Prefers the icon of a desktop entry that starts the program and falls back on the file's own
// icon. When neither exists, the action keeps the icon it has.
void SetEditorMenuIcon(QMenu* menu, int command, const std::string& program)
{
    if (!menu || program.empty()) return;
    QAction* action = FindCommand(menu, command);
    if (!action) return;
    auto& cache = IconCache();
    auto found = cache.find(program);
    if (found == cache.end()) {
        QIcon icon = DesktopEntryIcon(program);
        const QFileInfo info(QString::fromStdString(program));
        if (icon.isNull() && info.exists()) icon = QFileIconProvider().icon(info);
        if (icon.isNull()) return;
        // The cache entry outlives this call, so the next menu with the same program skips the
        // search through the application folders.
        found = cache.emplace(program, icon).first;
    }
    action->setIcon(found->second);
}

void ClearEditorIcons() { IconCache().clear(); }

namespace {

// Folders can carry the executable permission too, so being a regular file is tested as well.
bool IsProgramFile(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    return !path.empty() && info.isFile() && info.isExecutable();
}

// The empty name stands for the key's default value. A missing key, a missing value and an empty
// text all give an empty string, so callers cannot tell them apart.
std::string DefaultValue(platform::RegRoot root, const std::string& path)
{
    const auto key = platform::RegKey::Open(root, path);
    const auto value = key.IsValid() ? key.QueryValue("") : std::nullopt;
    return value ? value->ToString() : std::string();
}

bool Contains(const std::vector<std::string>& list, const char* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// Looks through the version subkeys of the product. The path may be the default value of an
// ApplicationPath subkey or a value of that name in the version key; the subkey is tried first.
std::string FindAdobeApplicationPath(const std::string& product)
{
    const std::string base = "Software\\Adobe\\" + product;
    const auto adobe = platform::RegKey::Open(platform::RegRoot::LocalMachine, base);
    if (!adobe.IsValid()) return {};
    std::string result;
    for (const std::string& version : adobe.SubKeyNames()) {
        std::string value = DefaultValue(platform::RegRoot::LocalMachine,
                                         base + "\\" + version + "\\ApplicationPath");
        if (value.empty()) {
            const auto key =
                platform::RegKey::Open(platform::RegRoot::LocalMachine, base + "\\" + version);
            if (const auto path = key.QueryValue("ApplicationPath")) value = path->ToString();
        }
        // Only subkeys whose name starts with a number above 0 count: "7.0" reads as 7, while a
        // word reads as 0 and is skipped. When several qualify, the last one in the order of
        // SubKeyNames is returned.
        if (!value.empty() && std::atof(version.c_str()) > 0) result = value;
    }
    return result;
}

// Follows the extension to its file type and from there to the open command, and accepts the
// command only when it names one of the two program files below. A command of
// "\"C:\\Apps\\psp.exe\" \"%1\"" loses its first quote and is cut at the next one, leaving the
// bare path C:\Apps\psp.exe.
std::string FindOpenCommandProgram(const std::string& extension)
{
    const std::string progId = DefaultValue(platform::RegRoot::ClassesRoot, extension);
    if (progId.empty()) return {};
    std::string command =
        DefaultValue(platform::RegRoot::ClassesRoot, progId + "\\shell\\open\\command");
    if (command.empty()) return {};
    if (command[0] == '"') command.erase(0, 1);
    // The search runs on a lower-case copy; the returned path keeps its own spelling.
    std::string lower = command;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("psp.exe") == std::string::npos &&
        lower.find("paint shop pro.exe") == std::string::npos)
        return {};
    return command.substr(0, command.find('"'));
}

// Picks the visible applications whose categories mark them as picture editors and which open at
// least one image type. This program itself is left out, and a program started by several entries
// is listed once, at its first place.
std::vector<std::string> FindDesktopImageEditors()
{
    const std::string self = platform::ProgramPath();
    std::vector<std::string> editors;
    for (const platform::DesktopEntry& entry : platform::InstalledApplications()) {
        if (entry.Value("Type") != "Application" || entry.Flag("NoDisplay") || entry.Flag("Hidden"))
            continue;
        const std::vector<std::string> categories = entry.List("Categories");
        // "2DGraphics" is accepted only together with "Graphics", while either of the other two
        // categories is enough alone.
        const bool editor =
            Contains(categories, "RasterGraphics") || Contains(categories, "Photography") ||
            (Contains(categories, "2DGraphics") && Contains(categories, "Graphics"));
        if (!editor || Contains(categories, "Viewer")) continue;
        const std::vector<std::string> types = entry.List("MimeType");
        // The rfind with position 0 tests whether the type begins with "image/". An entry that
        // names no types at all is skipped as well.
        if (std::none_of(types.begin(), types.end(),
                         [](const std::string& type) { return type.rfind("image/", 0) == 0; }))
            continue;
        const std::string program = platform::ExecProgramPath(entry.Value("Exec"));
        if (program.empty() || program == self) continue;
        if (std::find(editors.begin(), editors.end(), program) == editors.end())
            editors.push_back(program);
    }
    return editors;
}

// The order of the searches becomes the numbering of the list: programs from the registry come
// first, then those from the desktop entries.
std::vector<std::string> FindExternalEditors()
{
    std::vector<std::string> found;
    const auto add = [&found](const std::string& program) {
        // Drops empty answers and paths that do not lead to an executable file, so the searches
        // may return whatever the registry holds.
        if (IsProgramFile(program)) found.push_back(program);
    };
    const auto inFolder = [](std::string folder, const char* program) {
        // An empty folder has to stay empty for add to reject it; with the file name joined on, it
        // would become a path at the root of the file system.
        if (folder.empty()) return folder;
        if (folder.back() != '/' && folder.back() != '\\') folder += '/';
        return folder + program;
    };
    add(inFolder(FindAdobeApplicationPath("Photoshop"), "Photoshop.exe"));
    add(inFolder(FindAdobeApplicationPath("Photoshop Elements"), "PhotoshopElements.exe"));
    // The same program may come twice, once for each extension.
    add(FindOpenCommandProgram(".psp"));
    add(FindOpenCommandProgram(".pspimage"));
    const auto paintNet =
        platform::RegKey::Open(platform::RegRoot::LocalMachine, "Software\\Paint.NET");
    if (const auto folder = paintNet.QueryValue("TARGETDIR"))
        add(inFolder(folder->ToString(), "PaintDotNet.exe"));
    for (const std::string& program : FindDesktopImageEditors())
        if (std::find(found.begin(), found.end(), program) == found.end()) found.push_back(program);
    return found;
}

// Fills the list only while it is empty, so a list the user already has is never replaced. The
// check also moves an old single editor into the list, which then counts as existing. When nothing
// is found nothing is stored, and the next call searches again.
void DetectExternalEditors()
{
    if (!LoadEditorList().empty()) return;
    const std::vector<std::string> found = FindExternalEditors();
    if (!found.empty()) SaveEditorList(found);
}
