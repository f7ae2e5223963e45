// The raw development dialog: the selected camera raw files as thumbnails, a live half-size
// preview of the selected one with the current settings, and on OK every file developed at
// full size into a TIFF, PNG or JPEG file in a folder the user picks.
#pragma once

#include <QImage>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "main/core/ui/ResizableDlg.h"
#include "main/editing/RawDevelop.h"
#include "main/core/ui/JobProgressWindow.h"

class CButtonST;
class CCheckBoxSeparator;
class CFilenameEdit;
class CImageListCtrl;
class CImagePreview;
class CqvImage;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;

inline constexpr int IDD_RAW_CONVERT = 2098;

enum : int
{
    IDC_RAW_FORMAT = 1017,
    IDC_RAW_DEPTH = 1807,
    IDC_RAW_WHITE_BALANCE = 1821,
    IDC_RAW_BRIGHTNESS = 1810,
    IDC_RAW_BRIGHTNESS_SLIDER = 1829,
    IDC_RAW_HIGHLIGHT = 1809,
    IDC_RAW_HIGHLIGHT_SLIDER = 1828,
    IDC_RAW_SHARPEN = 1385,
    IDC_RAW_SHARPEN_SLIDER = 1832,
    IDC_RAW_FOUR_COLOR = 1811,
    IDC_RAW_QUICK_INTERPOLATE = 1812,
    IDC_RAW_AUTO_LEVELS = 1384,
    IDC_RAW_COLOR_PROFILE = 1842,
    IDC_RAW_PROFILE_FILE = 1815,
    IDC_RAW_PROFILE_BROWSE = 1846,
    IDC_RAW_AUTO_UPDATE = 1009,
    IDC_RAW_UPDATE = 1651,
    IDC_RAW_HISTOGRAM = 1721,
    IDC_RAW_TURN_CLOCKWISE = 1825,
    IDC_RAW_TURN_COUNTER = 1824,
    IDC_RAW_DEFAULTS = 1499,
    IDC_RAW_PREVIEW = 1240,
    IDC_RAW_FILE_LIST = 1666,
    IDC_RAW_OUTPUT_SEPARATOR = 1826,
    IDC_RAW_DEVELOP_SEPARATOR = 1192,
    IDC_RAW_CORRECTIONS_SEPARATOR = 1845,
    IDC_RAW_TURN_SEPARATOR = 1827,
};

// What the dialog asks of the image browser that opens it; unset members give no folder and
// no catalogue thumbnails.
struct RawBrowserAccess
{
    std::function<std::string()> currentFolder;
    // The catalogue's thumbnail of the file; false when it has none.
    std::function<bool(const std::string& path, QImage& thumbnail)> cachedThumbnail;
};

class CRawConvertDlg : public CResizableDlg
{
    Q_OBJECT
public:
    // Binds and loads the "Raw Development" settings.
    explicit CRawConvertDlg(QWidget* parent, RawBrowserAccess browser = {});
    ~CRawConvertDlg() override;

    // The raw files, numbered from 0 in this order. Called before DoModal.
    void SetFiles(const std::vector<std::string>& files);
    // IDOK when every file went through the conversion, IDCANCEL otherwise.
    int DoModal();

    // Develops the selected file at half size with the current settings on the preview's worker
    // and shows it (a copy of its own) in the pane when it is done; returns at once. A newer
    // request, or the conversion, abandons a development still under way within moments.
    void UpdatePreview();
    // Waits (answering the window's events, user input held back) until the preview asked for
    // is shown, at most timeoutMs; true when it is.
    bool WaitForPreview(int timeoutMs = -1);
    // Whether a preview is being developed.
    bool IsDevelopingPreview() const { return m_previewBusy; }
    // Sliders, the format list and the enabled states from the settings.
    virtual void RefreshControls();
    // The OK command: picks the folder and converts every file on the worker under a progress
    // window, whose Cancel stops the conversion after the file in hand.
    void OnConvert();
    // The conversion's job while it runs (tests press its progress window's Cancel).
    const CJobProgressWindow& ConversionJob() const { return m_job; }

    const CRawDeveloper& Developer() const { return m_developer; }
    int TurnMode() const { return m_turnMode; }
    // The thumbnails made for the list, by file number.
    const std::map<int, QImage>& Thumbnails() const { return m_thumbnails; }

    RawConvertSettings settings;

public slots:
    void accept() override;

public:
    void setVisible(bool visible) override;

private:
    void OnInitDialog();
    void OnThumbnailTimer();
    // Settings into the controls, and back (false, with a message, on a refused edit).
    void WriteControls();
    bool ReadControls();
    // After a change of a setting: read, refresh, and develop again when "Auto Update" is on.
    void OnSettingChanged();
    void OnSliderMoved(QSlider* slider);
    void OnSliderDone();
    void OnTurn(int mode);
    void OnDefaults();
    void OnBrowseProfile();
    std::string SelectedFile() const;
    // The developed preview on the window's thread (a message when it could not be developed:
    // for a file that could not be read at all, naming it and the system's reason).
    void ShowPreview(const QImage& picture, bool developed, bool profileFailed,
                     bool autoWhiteBalance, const std::string& path,
                     std::optional<int> readFailure);

    RawBrowserAccess m_browser;
    CqvSerializer m_settings;
    std::map<int, std::string> m_files;
    std::map<int, QImage> m_thumbnails;
    CRawDeveloper m_developer;
    int m_turnMode = kRawTurnNone;
    // A preview is being developed; the number of the latest request.
    bool m_previewBusy = false;
    unsigned m_previewGeneration = 0;
    bool m_initialised = false;
    bool m_updating = false;
    QTimer m_thumbnailTimer;

    CImageListCtrl* m_list = nullptr;
    CImagePreview* m_preview = nullptr;
    QComboBox* m_format = nullptr;
    QComboBox* m_depth = nullptr;
    QComboBox* m_whiteBalance = nullptr;
    QLineEdit* m_brightness = nullptr;
    QSlider* m_brightnessSlider = nullptr;
    QLineEdit* m_highlight = nullptr;
    QSlider* m_highlightSlider = nullptr;
    QLineEdit* m_sharpen = nullptr;
    QSlider* m_sharpenSlider = nullptr;
    QCheckBox* m_fourColor = nullptr;
    QCheckBox* m_quickInterpolate = nullptr;
    QCheckBox* m_autoLevels = nullptr;
    CCheckBoxSeparator* m_colorProfile = nullptr;
    CFilenameEdit* m_profileFile = nullptr;
    QPushButton* m_profileBrowse = nullptr;
    QCheckBox* m_autoUpdate = nullptr;
    QPushButton* m_update = nullptr;
    QCheckBox* m_histogram = nullptr;
    CButtonST* m_turnClockwise = nullptr;
    CButtonST* m_turnCounter = nullptr;
    QPushButton* m_defaults = nullptr;
    // The conversion on the worker, its progress window over the dialog.
    CJobProgressWindow m_job{this};
    // Develops the previews; last, so it goes first, before the developer it uses.
    std::unique_ptr<CWorker> m_previewWorker = std::make_unique<CWorker>();
};
