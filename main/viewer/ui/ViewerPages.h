// The viewer's pages of the preferences: how pictures and movies are shown (CViewerPage), the
// texts and graphs drawn over them (CViewerOsdPage) and slide shows (CSlideshowPage). Each page
// binds the same options groups as the viewer, which reads them again when the preferences close
// with OK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/viewer/ViewerOptions.h"

class CDataExchange;
class CColorButton;
class CFilenameEdit;
class CScreenPosition;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// A viewer page whose controls and settings meet in DoDataExchange: UpdateData fills the
// controls or reads them back, and Validate keeps the sheet open while a value is refused.
class CExchangePrefsPage : public CSAPrefsSubDlg
{
public:
    using CSAPrefsSubDlg::CSAPrefsSubDlg;

    bool Validate() override { return UpdateData(true); }

protected:
    bool UpdateData(bool save);
    virtual void DoDataExchange(CDataExchange& dx) = 0;
};

class CViewerPage : public CExchangePrefsPage
{
    Q_OBJECT
public:
    enum
    {
        IDD = 2012,
        IDC_PICTURES_SECTION = 1184,
        IDC_QUALITY_LABEL = 2101,
        IDC_QUALITY = 1597,
        IDC_ZOOM_UNLOCKED = 1065,
        IDC_FIT_WHAT = 1848,
        IDC_ZOOM_LOCKED = 1068,
        IDC_AUTO_CENTER = 1064,
        IDC_HIDE_CURSOR = 1566,
        IDC_END_ACTION_LABEL = 2102,
        IDC_END_ACTION = 1586,
        IDC_MOVIES_SECTION = 1185,
        IDC_PLAY_MOVIES = 1768,
        IDC_MOVIE_ZOOM_LABEL = 2103,
        IDC_MOVIE_ZOOM = 1769,
        IDC_HALF_SIZE_RAW = 1803,
        IDC_RAW_BALANCE_LABEL = 2104,
        IDC_RAW_WHITE_BALANCE = 1821,
    };

    // Loads the settings and builds the page.
    explicit CViewerPage(QWidget* parent = nullptr);

    // Writes the settings, then gives raw pictures decoded from now on the chosen white
    // balance.
    void OnOK() override;

    // The movie zoom a "Movie Zoom" text stands for, read as the viewer reads it: the number at
    // its start, where nothing or 0 means fit to the screen (1000), as does anything above.
    static double MovieZoomValue(const std::string& text);

private:
    void BuildControls();
    void OnInitDialog();
    void DoDataExchange(CDataExchange& dx) override;
    void UpdateControls();
    // The pair of zoom buttons: fitting each picture (the fit rule can be chosen) or keeping
    // the zoom.
    void SetZoomLock(bool locked);

    CqvSerializer m_settings;
    ViewerDisplayOptions m_display;
    ViewerRawOptions m_raw;

    QComboBox* m_quality = nullptr;
    QRadioButton* m_zoomUnlocked = nullptr;
    QRadioButton* m_zoomLocked = nullptr;
    QComboBox* m_fitWhatList = nullptr;
    QCheckBox* m_playMoviesBox = nullptr;
    QComboBox* m_movieZoomList = nullptr;
};

class CViewerOsdPage : public CExchangePrefsPage
{
    Q_OBJECT
public:
    enum
    {
        IDD = 2083,
        IDC_TEXT_SECTION = 1209,
        IDC_FONT_LABEL = 2111,
        IDC_FONT = 1574,
        IDC_SIZE_LABEL = 2112,
        IDC_SIZE = 1093,
        IDC_SIZE_SPIN = 1215,
        IDC_COLOR_LABEL = 2113,
        IDC_COLOR = 1092,
        IDC_BACKGROUND_LABEL = 2114,
        IDC_BACKGROUND = 1216,
        IDC_SHOWN_SECTION = 1201,
        IDC_FILE_INFO = 1720,
        IDC_FILE_INFO_LEVEL = 1091,
        IDC_FILE_INFO_POSITION = 1725,
        IDC_COMMENT = 1260,
        IDC_COMMENT_LOCATION = 1723,
        IDC_COMMENT_POSITION = 1726,
        IDC_HISTOGRAM = 1721,
        IDC_HISTOGRAM_TYPE = 1724,
        IDC_HISTOGRAM_POSITION = 1727,
        IDC_PIXEL_INFO = 1722,
        IDC_PIXEL_INFO_POSITION = 1728,
    };
    // The text sizes the page accepts, in points.
    static constexpr int kMinOsdSize = ViewerOsdOptions::kOsdSize.minimum;
    static constexpr int kMaxOsdSize = ViewerOsdOptions::kOsdSize.maximum;

    // Loads the settings and builds the page.
    explicit CViewerOsdPage(QWidget* parent = nullptr);

    void OnOK() override;

private:
    void BuildControls();
    void OnInitDialog();
    // Refuses a text size outside 1 to 100.
    void DoDataExchange(CDataExchange& dx) override;
    // Enables each block's choices while the block is shown.
    void UpdateControls();
    // Shows the stored face: the first installed face whose name begins with it, ignoring case.
    void SelectFont();

    CqvSerializer m_settings;
    ViewerOsdOptions m_osd;

    QFontComboBox* m_font = nullptr;
    CColorButton* m_color = nullptr;
    QCheckBox* m_fileInfoBox = nullptr;
    QComboBox* m_fileInfoLevel = nullptr;
    CScreenPosition* m_fileInfoPosition = nullptr;
    QCheckBox* m_commentBox = nullptr;
    QComboBox* m_commentLocation = nullptr;
    CScreenPosition* m_commentPosition = nullptr;
    QCheckBox* m_histogramBox = nullptr;
    QComboBox* m_histogramType = nullptr;
    CScreenPosition* m_histogramPosition = nullptr;
    QCheckBox* m_pixelInfoBox = nullptr;
    CScreenPosition* m_pixelInfoPosition = nullptr;
};

class CSlideshowPage : public CExchangePrefsPage
{
    Q_OBJECT
public:
    enum
    {
        IDD = 2016,
        IDC_SLIDESHOW_SECTION = 1192,
        IDC_DELAY_LABEL = 2121,
        IDC_DELAY = 1034,
        IDC_LOOP = 1035,
        IDC_RANDOM = 1071,
        IDC_DISPLAY_ICON = 1087,
        IDC_USE_TRANSITIONS = 1567,
        IDC_TRANSITIONS = 1351,
        IDC_REDUCE_RESOLUTION = 1268,
        IDC_RESOLUTION = 1617,
        IDC_PLAY_SOUND = 1088,
        IDC_SOUND_FILE = 1089,
        IDC_SOUND_BROWSE = 1090,
        IDC_SOUND_OVERRIDE = 1770,
    };
    // One usage flag for each built-in transition effect, 0 to 100.
    static constexpr size_t kTransitionsUsageSize = 101;
    // The delays between pictures the page accepts, in seconds.
    static constexpr double kMinDelay = SlideshowOptions::kDelayBetweenImages.minimum;
    static constexpr double kMaxDelay = SlideshowOptions::kDelayBetweenImages.maximum;
    // Each side of a reduced resolution, in pixels.
    static constexpr int kMaxResolutionSide = 65535;

    // Loads the settings and the transitions' usage flags, and builds the page.
    explicit CSlideshowPage(QWidget* parent = nullptr);

    // Writes the settings, then the 101 usage flags.
    void OnOK() override;

    // What the transitions dialog starts from and gave back.
    const std::vector<uint8_t>& TransitionsUsage() const { return m_transitionsUsage; }
    double TransitionDuration() const { return m_show.transitionDuration; }

    // Reads "WIDTHxHEIGHT" (blanks around the parts and a capital X allowed) with both sides
    // from 1 to 65535; false for anything else.
    static bool ParseResolution(const std::string& text, int& width, int& height);

private:
    void BuildControls();
    void OnInitDialog();
    // Refuses a delay outside 0.5 to 999 seconds and, while the resolution is reduced, a
    // resolution that is not WIDTHxHEIGHT.
    void DoDataExchange(CDataExchange& dx) override;
    void UpdateControls();
    void OnBrowseSound();
    void OnTransitions();

    CqvSerializer m_settings;
    SlideshowOptions m_show;
    SlideshowResolutionOptions m_screen;
    std::vector<uint8_t> m_transitionsUsage;

    QCheckBox* m_useTransitionsBox = nullptr;
    QPushButton* m_transitionsButton = nullptr;
    QCheckBox* m_reduceBox = nullptr;
    QLineEdit* m_resolutionEdit = nullptr;
    QCheckBox* m_playSoundBox = nullptr;
    CFilenameEdit* m_soundEdit = nullptr;
    QPushButton* m_browseButton = nullptr;
};
