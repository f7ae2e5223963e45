// The seven editing pages of the web gallery wizard: general texts and colours, folders,
// pictures and thumbnails, the index layout, the index details, the picture pages and the
// slideshow. Each moves its controls to and from the sheet's record and enables what the
// record's choices make meaningful.
#pragma once

#include <array>
#include <string>

#include "main/publishing/ui/WebWizard.h"

class CChoiceWindowBtn;
class CColorButton;
class QSlider;
class QTextEdit;

// Templates of the pages.
inline constexpr int IDD_WEBWIZ_GENERAL = 2041;
inline constexpr int IDD_WEBWIZ_FOLDERS = 2055;
inline constexpr int IDD_WEBWIZ_IMAGES = 2042;
inline constexpr int IDD_WEBWIZ_INDEX1 = 2056;
inline constexpr int IDD_WEBWIZ_INDEX2 = 2057;
inline constexpr int IDD_WEBWIZ_PAGES = 2058;
inline constexpr int IDD_WEBWIZ_SLIDESHOW = 2063;

// Controls, by page. Ids repeat between pages where each page has its own control.
inline constexpr int IDC_WEBWIZ_TITLE = 1280;
inline constexpr int IDC_WEBWIZ_HOME_URL = 1423;
inline constexpr int IDC_WEBWIZ_BACKGROUND = 1424;  // 1424 to 1428: the five colour texts
inline constexpr int IDC_WEBWIZ_PREVIEW = 1553;
inline constexpr std::array<int, 5> kWebWizColorButtons = {1430, 1431, 1433, 1434, 1435};

inline constexpr int IDC_WEBWIZ_TARGET = 1556;
inline constexpr int IDC_WEBWIZ_BROWSE = 1109;
inline constexpr int IDC_WEBWIZ_START_PAGE = 1179;
inline constexpr int IDC_WEBWIZ_PAGES_FOLDER = 1410;
inline constexpr int IDC_WEBWIZ_THUMBS_FOLDER = 1411;
inline constexpr int IDC_WEBWIZ_IMAGES_FOLDER = 1412;
inline constexpr int IDC_WEBWIZ_PROPS_FOLDER = 1413;
inline constexpr int IDC_WEBWIZ_OVERWRITE = 1015;
inline constexpr int IDC_WEBWIZ_EMPTY = 1539;
inline constexpr int IDC_WEBWIZ_FOLDERS_ADVANCED = 1568;

inline constexpr int IDC_WEBWIZ_THUMB_SIZE = 1557;
inline constexpr int IDC_WEBWIZ_THUMB_PREFIX = 1438;
inline constexpr int IDC_WEBWIZ_SHARPEN = 1385;
inline constexpr int IDC_WEBWIZ_THUMB_QUALITY = 1449;
inline constexpr int IDC_WEBWIZ_THUMB_QUALITY_SLIDER = 1450;
inline constexpr int IDC_WEBWIZ_THUMB_BORDERS = 1534;
inline constexpr int IDC_WEBWIZ_RESIZE = 1164;
inline constexpr int IDC_WEBWIZ_IMAGE_SIZE = 1448;
inline constexpr int IDC_WEBWIZ_IMAGE_QUALITY = 1455;
inline constexpr int IDC_WEBWIZ_IMAGE_QUALITY_SLIDER = 1452;
inline constexpr int IDC_WEBWIZ_IMAGE_BORDERS = 1533;

inline constexpr int IDC_WEBWIZ_INDEX_TYPE = 1464;
inline constexpr int IDC_WEBWIZ_COLUMNS = 1558;
inline constexpr int IDC_WEBWIZ_ROWS = 1458;
inline constexpr int IDC_WEBWIZ_COLUMNS_SPIN = 1459;
inline constexpr int IDC_WEBWIZ_ROWS_SPIN = 1460;
inline constexpr int IDC_WEBWIZ_SINGLE = 1569;
inline constexpr int IDC_WEBWIZ_SHOW_TITLE = 1280;
inline constexpr int IDC_WEBWIZ_CAPTION_TYPE = 1481;
inline constexpr int IDC_WEBWIZ_CAPTION_POSITION = 1482;
inline constexpr int IDC_WEBWIZ_ALIGNMENT = 1502;
inline constexpr int IDC_WEBWIZ_EXIF_ITEMS = 1535;
inline constexpr int IDC_WEBWIZ_SMALL_CAPTION = 1537;
inline constexpr int IDC_WEBWIZ_ROLLOVER = 1259;
inline constexpr int IDC_WEBWIZ_NAVIGATION = 1478;

inline constexpr int IDC_WEBWIZ_SPACING = 1461;
inline constexpr int IDC_WEBWIZ_PADDING = 1462;
inline constexpr int IDC_WEBWIZ_BORDER = 1463;
inline constexpr int IDC_WEBWIZ_FRAME_BORDER = 1473;
inline constexpr int IDC_WEBWIZ_INDEX_ADVANCED = 1472;
inline constexpr int IDC_WEBWIZ_USE_TEMPLATE = 1476;
inline constexpr int IDC_WEBWIZ_TEMPLATE = 1477;

inline constexpr int IDC_WEBWIZ_PICTURE_LINK = 1500;

inline constexpr int IDC_WEBWIZ_SLIDESHOW = 1580;
inline constexpr int IDC_WEBWIZ_DELAY = 1237;
inline constexpr int IDC_WEBWIZ_END_ACTION = 1586;
inline constexpr int IDC_WEBWIZ_STATUS = 1268;
inline constexpr int IDC_WEBWIZ_COUNTDOWN = 1621;
inline constexpr int IDC_WEBWIZ_STOPPED = 1620;

class CWebWizGeneralPage : public CWebWizPage
{
    Q_OBJECT
public:
    explicit CWebWizGeneralPage(WebGallerySettings* settings);

    void OnSetActive() override;
    // Colour texts to buttons (an unreadable text leaves its button without a colour) and
    // buttons to texts, after a colour pop-up of any button closed.
    void TextsToButtons();
    void ButtonsToTexts();
    // Whether the button of colour i (0 Background to 4 VLink) shows a colour.
    bool ButtonHasColor(int i) const { return m_hasColor[static_cast<size_t>(i)]; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    void DrawPreview();

    std::array<CColorButton*, 5> m_buttons{};
    std::array<bool, 5> m_hasColor{};
    QTextEdit* m_preview = nullptr;
    bool m_loading = false;
};

class CWebWizFoldersPage : public CWebWizPage
{
    Q_OBJECT
public:
    explicit CWebWizFoldersPage(WebGallerySettings* settings);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    void UpdateControls() override;
    void OnBrowse();
    void ShowAdvanced();
};

class CWebWizImagesPage : public CWebWizPage
{
    Q_OBJECT
public:
    explicit CWebWizImagesPage(WebGallerySettings* settings);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    void UpdateControls() override;
    void EditBorders(BorderOptions& borders);

    QSlider* m_thumbQuality = nullptr;
    QSlider* m_imageQuality = nullptr;
};

// The caption record's EXIF items behind a choice button, in the order the button lists them.
class CWebWizCaptionChoices
{
public:
    void Fill(CChoiceWindowBtn* button, const CaptionSettings& caption) const;
    // The caption's type (1481), position (1482) and EXIF items between the page and the record.
    void Exchange(CDataExchange& dx, CChoiceWindowBtn* button, CaptionSettings& caption) const;
};

class CWebWizIndex1Page : public CWebWizPage
{
    Q_OBJECT
public:
    explicit CWebWizIndex1Page(WebGallerySettings* settings);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    void UpdateControls() override;
    void OnTypeChanged();

    CChoiceWindowBtn* m_exif = nullptr;
    CWebWizCaptionChoices m_choices;
};

class CWebWizIndex2Page : public CWebWizPage
{
    Q_OBJECT
public:
    explicit CWebWizIndex2Page(WebGallerySettings* settings);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    void UpdateControls() override;
    void ShowAdvanced();
};

class CWebWizPagesPage : public CWebWizPage
{
    Q_OBJECT
public:
    explicit CWebWizPagesPage(WebGallerySettings* settings);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    void UpdateControls() override;

    CChoiceWindowBtn* m_exif = nullptr;
    CWebWizCaptionChoices m_choices;
};

class CWebWizSlideshowPage : public CWebWizPage
{
    Q_OBJECT
public:
    explicit CWebWizSlideshowPage(WebGallerySettings* settings);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    void UpdateControls() override;
};
