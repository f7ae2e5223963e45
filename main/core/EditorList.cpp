#include "main/core/EditorList.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <map>

#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "main/core/FileHelpers.h"

namespace {

constexpr char kSection[] = "Image Browser";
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
    const QStringList folders =
        QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList({"*.desktop"}, QDir::Files)) {
            QSettings entry(dir.filePath(file), QSettings::IniFormat);
            entry.beginGroup("Desktop Entry");
            const QString exec = entry.value("Exec").toString().trimmed();
            const QString first = exec.section(' ', 0, 0).remove('"');
            if (first.isEmpty() || (first != path && first != name)) continue;
            const QString icon = entry.value("Icon").toString();
            if (icon.isEmpty()) continue;
            QIcon found = QFileInfo(icon).isAbsolute() ? QIcon(icon) : QIcon::fromTheme(icon);
            if (!found.isNull()) return found;
        }
    }
    return {};
}

QAction* FindCommand(QMenu* menu, int command)
{
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu()) {
            if (QAction* found = FindCommand(sub, command)) return found;
            continue;
        }
        bool ok = false;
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
    if (!old.empty()) {
        app->DeleteProfileValue(kSection, kOldValue);
        app->WriteProfileStdString(kSection, EditorValueName(0), old);
    }
    for (size_t index = 0;; ++index) {
        const std::string program = app->GetProfileStdString(kSection, EditorValueName(index), "");
        if (program.empty()) break;
        list.push_back({int(index), program, GetFileBaseName(program)});
    }
    return list;
}

void SaveEditorList(const std::vector<std::string>& programs)
{
    CqvApp* app = CqvApp::Current();
    if (!app) return;
    size_t index = 0;
    for (const std::string& program : programs)
        app->WriteProfileStdString(kSection, EditorValueName(index++), program);
    app->DeleteProfileValue(kSection, EditorValueName(index));
}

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
        found = cache.emplace(program, icon).first;
    }
    action->setIcon(found->second);
}

void ClearEditorIcons() { IconCache().clear(); }
