// The editor of the dead-pixel maps and of how repaired pictures are stored: new maps are
// found in calibration pictures, checked in the viewer and made as general as the user
// chooses; maps and their pixels can be edited by hand. It works on the global store directly:
// OK saves it, Cancel reads it back from the file.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "framework/QvSerializer.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/editing/EditingOptions.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QWidget;
struct DeadPixelMap;

inline constexpr int IDD_DEAD_PIXELS = 2022;
inline constexpr int IDD_DEAD_PIXELS_TYPE = 2023;

// Controls of the two dialogs.
enum : int
{
    IDC_DEAD_PIXELS_NEW_MAP = 1111,
    IDC_DEAD_PIXELS_DELETE_MAPS = 1112,
    IDC_DEAD_PIXELS_EXPAND = 1113,
    IDC_DEAD_PIXELS_DELETE_PIXELS = 1114,
    IDC_DEAD_PIXELS_PIXEL_LIST = 1115,
    IDC_DEAD_PIXELS_MAP_LIST = 1116,
    IDC_DEAD_PIXELS_X = 1117,
    IDC_DEAD_PIXELS_Y = 1118,
    IDC_DEAD_PIXELS_ADD_PIXEL = 1119,
    IDC_DEAD_PIXELS_KIND_SIZE = 1120,
    IDC_DEAD_PIXELS_KIND_CAMERA = 1121,
    IDC_DEAD_PIXELS_KIND_FORMAT = 1122,
    IDC_DEAD_PIXELS_OVERWRITE = 1123,
    IDC_DEAD_PIXELS_MOVE = 1124,
    IDC_DEAD_PIXELS_MOVE_FOLDER = 1125,
    IDC_DEAD_PIXELS_RENAME = 1126,
    IDC_DEAD_PIXELS_MOVE_TARGET = 1127,
    IDC_DEAD_PIXELS_RENAME_TARGET = 1128,
    IDC_DEAD_PIXELS_PIXELS_CAPTION = 1129,
    IDC_DEAD_PIXELS_RENAME_PREFIX = 1130,
    IDC_DEAD_PIXELS_RENAME_SUFFIX = 1131,
    IDC_DEAD_PIXELS_X_LABEL = 1136,
    IDC_DEAD_PIXELS_Y_LABEL = 1137,
    IDC_DEAD_PIXELS_TYPE_LINE = 1191,
    IDC_DEAD_PIXELS_KEEP_CAPTION = 1192,
    IDC_DEAD_PIXELS_FILES_CAPTION = 1193,
    IDC_DEAD_PIXELS_BUTTONS_LINE = 1196,
    IDC_DEAD_PIXELS_MAPS_CAPTION = 1211,
    IDC_DEAD_PIXELS_TYPE_CAPTION = 1212,
    IDC_DEAD_PIXELS_PIXELS_LINE = 1213,
};

// How general a new map is: which keys it keeps from its first calibration picture.
class CDeadPixelsTypeDlg : public QDialog
{
    Q_OBJECT
public:
    enum Kind : int32_t
    {
        // Any picture of the size: both keys become "*".
        KIND_SIZE = 0,
        // The size and the camera: the format key becomes "*".
        KIND_CAMERA = 1,
        // The size, the camera and the picture kind: both keys as found.
        KIND_FORMAT = 2,
    };

    explicit CDeadPixelsTypeDlg(QWidget* owner);

    // Shows the dialog with the preset kind, which is also the most specific kind offered;
    // IDOK with the chosen kind in kind, IDCANCEL otherwise.
    int DoModal();

    // The keys a map of that kind keeps.
    static void ApplyKind(int32_t kind, std::string& cameraKey, std::string& formatKey);

    int32_t kind = KIND_FORMAT;

private:
    QRadioButton* m_kinds[3] = {};
};

class CDeadPixelsDlg : public QDialog
{
    Q_OBJECT
public:
    // Binds and loads the settings of "Dead Pixels".
    explicit CDeadPixelsDlg(QWidget* owner);

    int DoModal();

    // Commands of the buttons and lists.
    void OnNewMap();
    void OnDeleteMaps();
    void OnToggleExpanded();
    void OnDeletePixels();
    void OnAddPixel();
    void OnFileOption();
    void OnMapListClick();
    void OnPixelListClick();

    // Saves the store and the settings, then lets the manager read its options again.
    void OnOK();
    // Reads the store back from the file, dropping every change to the maps.
    void OnCancel();

    int32_t xEntry = 0;
    int32_t yEntry = 0;
    int32_t fileOption = DeadPixelsOptions::kFileOption.defaultValue;
    std::string moveFolder = DeadPixelsOptions::kMoveFolder.defaultValue;
    int32_t moveTarget = DeadPixelsOptions::kMoveTarget.defaultValue;
    std::string renamePrefix;
    std::string renameSuffix = DeadPixelsOptions::kRenameSuffix.defaultValue;
    int32_t renameTarget = DeadPixelsOptions::kRenameTarget.defaultValue;
    bool expanded = DeadPixelsOptions::kExpandedDialog.defaultValue;

public slots:
    void accept() override;
    void reject() override;

private:
    void FillMapList();
    void FillPixelList();
    void UpdateControls();
    // Values into the controls and back.
    void WriteControls();
    void ReadControls();
    // The entries as numbers; false (message shown, focus on the entry) when one is not one.
    bool ReadPixelEntries();
    // The map of a row of the map list, or null.
    DeadPixelMap* MapOfRow(int row) const;
    // Adds the map unless the user keeps an existing one of its kind.
    void AddNewMap(DeadPixelMap map);

    CqvSerializer m_settings;
    // The map of the store the pixel list shows; cleared whenever the store or the selection
    // changes.
    DeadPixelMap* m_currentMap = nullptr;
    bool m_filling = false;

    QTreeWidget* m_mapList = nullptr;
    QTreeWidget* m_pixelList = nullptr;
    QPushButton* m_newMap = nullptr;
    QPushButton* m_deleteMaps = nullptr;
    QPushButton* m_expand = nullptr;
    QPushButton* m_deletePixels = nullptr;
    QPushButton* m_addPixel = nullptr;
    QLineEdit* m_x = nullptr;
    QLineEdit* m_y = nullptr;
    QRadioButton* m_fileOptions[3] = {};
    QLineEdit* m_moveFolder = nullptr;
    QComboBox* m_moveTarget = nullptr;
    QLineEdit* m_renamePrefix = nullptr;
    QLineEdit* m_renameSuffix = nullptr;
    QComboBox* m_renameTarget = nullptr;
    QWidget* m_filesCaption = nullptr;
    QWidget* m_pixelsCaption = nullptr;
    // The part shown only when expanded.
    QWidget* m_pixelPanel = nullptr;
    // The detection over several pictures on the worker, its progress window over the dialog.
    CJobProgressWindow m_job{this};
};
