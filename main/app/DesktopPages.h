// Two preference pages about the program's place on the desktop: the regular change of the
// desktop wallpaper (section "Wallpapering", which the main window's rotation reads), and the
// desktop integration (the picture types the program opens, its folder verb and its start in
// the tray at log-on).
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "main/core/GeneralOptions.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/core/ui/RunAtStartup.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class CDataExchange;
class CFilenameEdit;

class CWallpaperPage : public CSAPrefsSubDlg
{
    Q_OBJECT
public:
    enum
    {
        IDD = 2017,
        IDC_ROTATE = kWallpaperRotateBox,
        IDC_HOUR = 1075,
        IDC_MINUTE = 1076,
        IDC_SECOND = 1077,
        IDC_BROWSE = 1078,
        IDC_DIRECTORY = 1079,
        IDC_RECURSIVE = 1080,
        IDC_STRETCH = 1081,
        IDC_ENLARGE = 1082,
        IDC_ROTATION_SECTION = 1192,
        IDC_SIZE_SECTION = 1210,
        IDC_EVERY_LABEL = 20960,
        IDC_HOURS_LABEL = 20961,
        IDC_MINUTES_LABEL = 20962,
        IDC_SECONDS_LABEL = 20963,
        IDC_DIRECTORY_LABEL = 20964,
        IDI_BROWSE = 503,
    };

    // Loads the settings and builds the page.
    explicit CWallpaperPage(QWidget* parent = nullptr);

    // Refuses values outside their ranges, and a rotation that could not run: a period of 0 or
    // a folder that is not there.
    bool Validate() override;
    void OnOK() override;

private:
    void BuildControls();
    // Moves the values into the controls or (save) reads and checks them; false when a value
    // was refused (the user has been told).
    bool DoDataExchange(bool save);
    // The period and folder checks of a rotation that is on; tells the user when quiet is
    // false.
    bool RotationCanRun(bool quiet);
    void UpdateControls();
    void OnRotateClicked();
    void OnBrowse();

    CqvSerializer m_settings;
    WallpaperRotationOptions m_options;
    // As loaded: a missing folder is refused only when chosen on the page.
    bool m_loadedRotate = false;
    std::string m_loadedDirectory;

    QCheckBox* m_rotateBox = nullptr;
    CFilenameEdit* m_directoryField = nullptr;
    QPushButton* m_browse = nullptr;
};

// What the integration page tells the desktop; tests count the notices. The default asks the
// file associations to tell the desktop.
struct ShellPageSystem
{
    std::function<void()> notifyAssociationsChanged;
};
ShellPageSystem& GetShellPageSystem();
// Replaces the functions given (the others stay) for the life of the object.
class ScopedShellPageSystem
{
public:
    explicit ScopedShellPageSystem(ShellPageSystem system);
    ~ScopedShellPageSystem();
    ScopedShellPageSystem(const ScopedShellPageSystem&) = delete;
    ScopedShellPageSystem& operator=(const ScopedShellPageSystem&) = delete;

private:
    ShellPageSystem m_saved;
};

class CShellIntegrationPage : public CSAPrefsSubDlg
{
    Q_OBJECT
public:
    enum
    {
        IDD = 2014,
        IDC_FOLDER_VERB = 1052,
        IDC_EXTENSIONS = 1053,
        IDC_SELECT_ALL = 1054,
        IDC_SELECT_NONE = 1055,
        IDC_RUN_AT_STARTUP = kRunAtStartupBox,
        IDC_DESKTOP_SECTION = 1205,
        IDC_TYPES_SECTION = 1207,
        IDC_TYPES_LABEL = 20965,
        // Shown to a user without administrator rights: the registrations are the user's own.
        IDC_FOR_YOU_NOTE = 21201,
    };

    // Asks the registrations for their state and builds the page.
    explicit CShellIntegrationPage(QWidget* parent = nullptr);

    // Associates the newly selected extensions, gives back the deselected ones, then writes the
    // folder verb and the start at log-on as the two boxes say.
    void OnOK() override;

    // Ticks (or clears) the start-at-log-on box and the value OK writes; the question about
    // the start at log-on uses it while the sheet is open.
    void SetRunAtStartupChecked(bool on);

private:
    void BuildControls();
    void OnInitDialog();
    void OnRunAtStartupClicked();

    // Per list position: whether the extension was associated when the page opened.
    std::vector<bool> m_associatedAtStart;
    bool m_folderVerb = false;
    bool m_runAtStartup = false;

    QListWidget* m_list = nullptr;
    QCheckBox* m_folderVerbBox = nullptr;
    QCheckBox* m_runAtStartupBox = nullptr;
};
