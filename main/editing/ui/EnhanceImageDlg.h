// The enhance editor: the modal window in which the user corrects one picture file. It shows
// the picture as it was and as edited (alone or side by side), offers five tool pages
// (automatic corrections, brightness and contrast, colour, red eye, crop and borders), keeps
// an unlimited edit history with undo, redo and revert, rotates, and hands the picture to an
// external editor. OK saves the result and ends the dialog with IDOK; the caller then reads
// SavedPath. Cancel discards the edits (after asking when there are any).
//
// The tool pages are built at run time from their dialog templates in the language library;
// their controls exist only while their tool is current.
//
// Threads: UI thread only.
#pragma once

#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "imaging/image/QvImageHeader.h"
#include "main/core/UnsavedWork.h"
#include "main/core/ui/ResizableDlg.h"
#include "main/editing/EditHistory.h"

class CImageEditView;
class CqvImage;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QKeyEvent;
class QTabBar;
class QToolButton;

inline constexpr int IDD_ENHANCE_IMAGE = 2038;

// Controls of the editor window and of its tool pages.
enum : int
{
    IDC_ENHANCE_UNEDITED_VIEW = 1377,
    IDC_ENHANCE_EDITED_VIEW = 1388,
    IDC_ENHANCE_TABS = 1404,
    IDC_ENHANCE_HISTOGRAM = 1721,
    IDC_ENHANCE_TOOL_AUTO = 1367,
    IDC_ENHANCE_TOOL_BRIGHTNESS = 1369,
    IDC_ENHANCE_TOOL_COLOR = 1368,
    IDC_ENHANCE_TOOL_REDEYE = 1371,
    IDC_ENHANCE_TOOL_CROP = 4103,
    IDC_ENHANCE_UNDO = 1380,
    IDC_ENHANCE_REDO = 1381,
    IDC_ENHANCE_REVERT = 1382,
    IDC_ENHANCE_PAGE_ICON = 1399,
    IDC_ENHANCE_PAGE_TITLE = 1280,
    IDC_ENHANCE_PAGE_PLACEHOLDER = 1379,
    IDC_ENHANCE_TOOLS_LABEL = 1376,
    IDC_ENHANCE_HISTORY_LABEL = 1378,
    IDC_ENHANCE_TOOLS_SEPARATOR = 1402,
    IDC_ENHANCE_ZOOM_IN = 1370,
    IDC_ENHANCE_ZOOM_OUT = 1373,
    IDC_ENHANCE_ZOOM_LIST = 1374,
    IDC_ENHANCE_ROTATE_CW = 1386,
    IDC_ENHANCE_ROTATE_CCW = 1387,
    IDC_ENHANCE_EXTERNAL_EDITOR = 1027,
    IDC_ENHANCE_KEEP_EXIF = 1562,
    IDC_ENHANCE_AVOID_OVERWRITE = 1923,
    IDC_ENHANCE_ZOOM_LABEL = 1214,
    IDC_ENHANCE_BAR_SEPARATOR1 = 1372,
    IDC_ENHANCE_BAR_SEPARATOR2 = 1375,
    IDC_ENHANCE_BAR_SEPARATOR3 = 1397,
    // Tool pages.
    IDC_ENHANCE_COLOR_BALANCE = 1383,
    IDC_ENHANCE_SHADOWS_HIGHLIGHTS = 1357,
    IDC_ENHANCE_AUTO_LEVELS = 1384,
    IDC_ENHANCE_AUTO_CONTRAST = 1389,
    IDC_ENHANCE_SHARPEN = 1385,
    IDC_ENHANCE_BRIGHTNESS = 1390,
    IDC_ENHANCE_CONTRAST = 1391,
    IDC_ENHANCE_SATURATION = 1396,
    IDC_ENHANCE_RESET_SLIDERS = 1499,
    IDC_ENHANCE_BLACK_WHITE = 1709,
    IDC_ENHANCE_SEPIA = 1710,
    IDC_ENHANCE_REDEYE = 1799,
    IDC_ENHANCE_CROP = 1398,
    IDC_ENHANCE_CROP_RATIO = 1401,
    IDC_ENHANCE_REVERSE_RATIO = 1929,
    IDC_ENHANCE_CUSTOM_RATIO = 1163,
    IDC_ENHANCE_LOSSLESS_CROP = 1403,
    IDC_ENHANCE_RESET_SELECTION = 1400,
    IDC_ENHANCE_BORDERS = 1717,
};

// The five tools and the page template each builds.
enum : int
{
    kEnhanceToolAuto = 1,
    kEnhanceToolBrightness = 2,
    kEnhanceToolColor = 3,
    kEnhanceToolRedEye = 4,
    kEnhanceToolCrop = 5,
};

// The view tabs.
enum : int
{
    kEnhanceTabUnedited = 0,
    kEnhanceTabCompare = 1,
    kEnhanceTabEdited = 2,
};

class CEnhanceImageDlg : public CResizableDlg, public IUnsavedWork
{
    Q_OBJECT
public:
    // Binds and loads the "Enhance Image" settings; nothing is read from the file yet.
    CEnhanceImageDlg(QWidget* parent, const std::string& sourcePath);
    ~CEnhanceImageDlg() override;

    // Opens the picture and runs the dialog: IDOK after a successful save, IDCANCEL otherwise
    // (also when the picture cannot be decoded; the dialog is then never shown).
    int DoModal();
    // Decodes the picture and sets the window up for it; false (message 5039 shown, nothing
    // set up) when the picture cannot be decoded. DoModal calls it; tests call it before show.
    bool OnInitDialog();

    // The path of the written file after a successful save; empty before.
    std::string SavedPath;

    // What the window works on, for its callers and tests.
    [[nodiscard]] const CEditHistory& History() const { return *m_history; }
    [[nodiscard]] const CqvImage& Working() const { return m_history->Working(); }
    [[nodiscard]] int CurrentTool() const { return m_tool; }
    [[nodiscard]] bool SideBySide() const { return m_sideBySide; }
    [[nodiscard]] CImageEditView* UneditedView() const { return m_unedited; }
    [[nodiscard]] CImageEditView* EditedView() const { return m_edited; }
    [[nodiscard]] int BlockWidth() const { return m_blockWidth; }
    [[nodiscard]] int BlockHeight() const { return m_blockHeight; }
    [[nodiscard]] const std::vector<QWidget*>& PageControls() const { return m_pageControls; }

    // Commands (the buttons, keys and lists call these).
    void SelectTool(int tool);
    void OnTabChange();
    void OnZoomSelect();
    void OnZoomIn();
    void OnZoomOut();
    void OnToggleHistogram();
    void OnUndo();
    void OnRedo();
    void OnRevert();
    void OnAutoColorBalance();
    void OnShadowsHighlights();
    void OnAutoLevels();
    void OnAutoContrast();
    void OnSharpen();
    void ApplyBrightnessContrast();
    void ApplySaturation();
    void OnResetSliders();
    void OnBlackAndWhite();
    void OnSepia();
    void OnRedEye();
    void OnCrop();
    void OnCropRatioChange();
    void OnReverseRatio();
    void OnCustomRatio();
    void OnResetSelection();
    void OnBorders();
    void OnRotateClockwise();
    void OnRotateCounterClockwise();
    void OnExternalEditor();
    void OnSave();
    void OnCancel();

    // A quit asks the editor's own question while it holds edits; after a Yes it closes as
    // Cancel without asking again.
    bool HasUnsavedWork() override;
    bool ConfirmDiscardForQuit() override;

    // The two views pan together.
    void OnViewScrolled(CImageEditView* view, int dx, int dy);
    void OnViewScrollEnded(CImageEditView* view, double ox, double oy);

public slots:
    void accept() override;
    void reject() override;
    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void PlaceFromTemplate();
    void SetUpButtons();
    void SetUpEditor();

    // The tool page.
    void SelectToolImpl(int tool, bool keepSliderEdit);
    void RefreshToolButtons();
    void BuildPage(int tool);
    void StartPage(int tool);
    void ClearToolPage();
    [[nodiscard]] QWidget* PageControl(int id) const;
    [[nodiscard]] QSlider* PageSlider(int id) const;
    void SetSliders(int value1, int value2);

    // History and what the controls show of it.
    void PushHistory(const EditStep& step, std::unique_ptr<CqvImage> result);
    void RestoreToolState(const EditStep& step, bool undone);
    void ShowWorking();
    // After a change of the history: enables, zoom; the focus goes to OK unless keepFocus (a
    // slider moved by key keeps it, so the next key moves the slider again).
    void AfterHistoryChange(bool keepFocus = false);
    void UpdateEnables();
    void ApplySliderEdit(EditKind kind, int value1, int value2);
    void ApplyOneStep(EditKind kind, void (*operation)(CqvImage*));

    // Zoom.
    void ApplyFitZoom();
    void UpdateZoomControls();
    void SelectZoomEntry(int entry);
    [[nodiscard]] int ZoomPercent(int entry) const;
    [[nodiscard]] int HighestEntryBelowZoom() const;

    // Views.
    void LayoutViews();
    [[nodiscard]] int CurrentTab() const;

    void ReadControls();
    void WriteControls();
    void OnDestroy();
    bool HandleKey(QKeyEvent* key);

    std::string m_sourcePath;
    CqvImageHeader m_sourceHeader;
    int m_blockWidth = -1;
    int m_blockHeight = -1;
    std::unique_ptr<CEditHistory> m_history;
    std::string m_editorPath;
    int m_tool = 0;
    bool m_sideBySide = false;
    bool m_compareLayout = false;
    int m_zoomIndex = 0;
    bool m_initialised = false;
    bool m_destroyed = false;
    bool m_scrollLink = false;
    bool m_filterInstalled = false;
    QSize m_previousClient;
    // The rectangle both views share outside the compare tab.
    QRect m_area;

    // Settings ("Enhance Image").
    CqvSerializer m_settings;
    int32_t m_lastUsedTool = 1;
    bool m_keepExif = true;
    bool m_avoidOverwrite = true;
    int32_t m_tabMode = kEnhanceTabEdited;
    int32_t m_cropRatio = 0;
    bool m_reverseCropRatio = false;
    bool m_losslessCrop = false;
    bool m_showHistogram = false;

    QFont m_normalFont;
    QFont m_boldFont;
    std::array<QIcon, 5> m_toolIcons;

    CImageEditView* m_unedited = nullptr;
    CImageEditView* m_edited = nullptr;
    QTabBar* m_tabs = nullptr;
    QCheckBox* m_histogram = nullptr;
    std::array<QToolButton*, 5> m_toolButtons{};
    QPushButton* m_undo = nullptr;
    QPushButton* m_redo = nullptr;
    QPushButton* m_revert = nullptr;
    QLabel* m_pageIcon = nullptr;
    QLabel* m_pageTitle = nullptr;
    QWidget* m_placeholder = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QComboBox* m_zoomList = nullptr;
    QToolButton* m_rotateCw = nullptr;
    QToolButton* m_rotateCcw = nullptr;
    QToolButton* m_externalEditor = nullptr;
    QCheckBox* m_keepExifBox = nullptr;
    QCheckBox* m_avoidOverwriteBox = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    std::vector<QWidget*> m_pageControls;
    // The user let a quit discard the edits.
    bool m_discardForQuit = false;
    // Last, so that the editor leaves the quit's list before any of it is taken down.
    CUnsavedWorkRegistration m_unsavedWork{this};
};

// Runs the editor on a picture file; the path written after OK, empty when nothing was saved.
std::string RunEnhanceEditor(const std::string& path, QWidget* owner);
