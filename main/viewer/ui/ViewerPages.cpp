/*
 * Builds the three preference pages for viewing, on-screen information and slideshows, and moves
 * their values between stored settings and controls. Each constructor binds its option groups to
 * m_settings, loads them, creates the controls and then lets OnInitDialog fill them. UpdateData
 * runs the page's DoDataExchange in one direction or the other, and the exchange functions are
 * given controls by id. UpdateControls enables controls from the option fields, not from the
 * controls themselves, so click handlers bring the field up to date first. OnOK saves only after
 * an exchange that did not fail. The slideshow's transition flags travel separately, as a binary
 * profile value.
 */
#include "main/viewer/ui/ViewerPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <regex>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvRawDevelopSettings.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/ColorButton.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/ImageFileDialog.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PageControls.h"
#include "main/core/ui/ScreenPosition.h"
#include "main/core/ui/Separator.h"
#include "main/core/ui/Unavailable.h"
#include "main/viewer/ViewerGeometry.h"
#include "resources/TextIds.h"

namespace {

// One name for both the read in the CSlideshowPage constructor and the write in its OnOK, so the
// two cannot drift apart.
const char* const kTransitionsUsageKey = SlideshowResolutionOptions::kTransitionsUsageKey;

// The browse button's picture.
constexpr uint32_t kBrowseIcon = 503;
// The colour the colour button's default entry gives.
constexpr uint32_t kOsdDefaultEntryColor = 0xFFFFFF;

// The item texts of each list, in the order of the numbers the viewer gives them.
constexpr uint32_t kQualityTexts[] = {IDS_VIEWER_QUALITY_FAST, IDS_VIEWER_QUALITY_NORMAL,
                                      IDS_VIEWER_QUALITY_BEST};
constexpr uint32_t kFitWhatTexts[] = {IDS_FIT_WHAT_SHRINK, IDS_FIT_WHAT_ENLARGE, IDS_FIT_WHAT_BOTH};
constexpr uint32_t kRawBalanceTexts[] = {IDS_RAW_BALANCE_NONE, IDS_RAW_BALANCE_AUTO,
                                         IDS_RAW_BALANCE_CAMERA};
constexpr uint32_t kEndActionTexts[] = {IDS_END_ACTION_STAY, IDS_END_ACTION_WRAP,
                                        IDS_END_ACTION_CLOSE};
constexpr uint32_t kBackgroundTexts[] = {IDS_OSD_BACKGROUND_NONE, IDS_OSD_BACKGROUND_HALF,
                                         IDS_OSD_BACKGROUND_SOLID};
constexpr uint32_t kFileInfoLevelTexts[] = {IDS_OSD_LEVEL_NAME, IDS_OSD_LEVEL_SIZE,
                                            IDS_OSD_LEVEL_SHOOTING, IDS_OSD_LEVEL_COMPACT};
// CViewerOsdPage::UpdateControls compares the stored location with 1, the index of the own-box
// text here, so this order and that test have to change together.
constexpr uint32_t kCommentLocationTexts[] = {IDS_OSD_COMMENT_INSIDE, IDS_OSD_COMMENT_OWN_BOX};
constexpr uint32_t kHistogramTypeTexts[] = {IDS_OSD_HISTOGRAM_BRIGHTNESS, IDS_OSD_HISTOGRAM_RED,
                                            IDS_OSD_HISTOGRAM_GREEN, IDS_OSD_HISTOGRAM_BLUE,
                                            IDS_OSD_HISTOGRAM_ALL};

// The movie sizes: the text shown and the "Movie Zoom" value written, the same "%g" text the
// viewer writes when the user zooms a movie. The first item is the one a stored value that
// matches no item becomes.
struct MovieZoomItem
{
    uint32_t text;
    const char* value;
};
// Stored texts are matched by numeric value through MovieZoomValue, so "0.50" finds the "0.5"
// item. The first match wins, which means that of two entries with the same zoom the later one
// would never be shown for a stored value.
constexpr MovieZoomItem kMovieZoomItems[] = {
    {IDS_MOVIE_ZOOM_100, "1"},    {IDS_MOVIE_ZOOM_50, "0.5"}, {IDS_MOVIE_ZOOM_150, "1.5"},
    {IDS_MOVIE_ZOOM_200, "2"},    {IDS_MOVIE_ZOOM_300, "3"},  {IDS_MOVIE_ZOOM_400, "4"},
    {IDS_MOVIE_ZOOM_FIT, "1000"},
};

// The array is taken by reference so that its length comes with it and the list gets exactly one
// item per text. DDX_ListIndex exchanges the item's index as the setting's number, so putting a
// new text anywhere but at the end shifts the meaning of numbers already stored.
template <size_t N>
QComboBox* MakeList(QWidget* parent, int id, const uint32_t (&texts)[N])
{
    auto* list = new QComboBox(parent);
    SetControlId(list, id);
    for (uint32_t text : texts) list->addItem(ResText(text));
    return list;
}

// The section starts without a title; its id is set here, before the page calls ApplyDialogTexts
// at the end of BuildControls.
CStaticSeparator* MakeSection(QWidget* parent, int id)
{
    auto* section = new CStaticSeparator(QString(), parent);
    SetControlId(section, id);
    return section;
}

CScreenPosition* MakePosition(QWidget* parent, int id)
{
    auto* position = new CScreenPosition(parent);
    SetControlId(position, id);
    position->setFixedSize(40, 30);
    position->setToolTip(ResText(IDS_OSD_POSITION_TIP));
    return position;
}

// A list's item index. A stored index the list does not have shows the setting's default, so
// that OK writes a value the viewer knows; a list without a selection leaves the value alone.
bool DDX_ListIndex(CDataExchange& dx, int controlId, int32_t& value, int32_t fallback)
{
    // Only loading corrects the value, and it does so in the option field itself, before the list
    // is set. With three items, a stored 7 or -1 becomes the fallback, while 0 to 2 pass
    // unchanged.
    if (!dx.SaveAndValidate()) {
        const auto* list = FindControl<QComboBox>(dx.Dialog(), controlId);
        if (list && (value < 0 || value >= list->count())) value = fallback;
    }
    // The exchange works on a copy, so that the -1 of a list without a selection never reaches the
    // setting.
    int index = value;
    if (!DDX_CBIndex(dx, controlId, index)) return false;
    if (dx.SaveAndValidate() && index >= 0) value = index;
    return true;
}

// The number at the start of a text without regard to the locale, as atof reads it in the "C"
// locale; 0 when there is none.
double LeadingNumber(const std::string& text)
{
    // Only spaces and tabs are skipped; any other leading character that cannot begin a number
    // makes the result 0.
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    // std::from_chars accepts a minus sign but no plus sign, so the plus has to be stepped over
    // for "+2" to read as 2.
    if (start < text.size() && text[start] == '+') ++start;
    double value = 0.0;
    // Reading stops at the first character that does not fit, so "1.5x" gives 1.5 and "1,5" gives
    // 1. A number too large for a double reports an error and so counts as 0.
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

// The up and down arrows beside the text size: each step changes the number in the field by
// one, kept inside the range; the field itself takes any text, which the page checks on OK.
class CSpinArrows : public QWidget
{
public:
    // The buddy field is not owned: the arrows only read and replace its text, so it must live as
    // long as they can be clicked.
    CSpinArrows(QLineEdit* buddy, int minimum, int maximum, QWidget* parent)
        : QWidget(parent), m_buddy(buddy), m_minimum(minimum), m_maximum(maximum)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The loop runs true first, which puts the up arrow above the down arrow.
        for (const bool up : {true, false}) {
            auto* arrow = new QToolButton(this);
            arrow->setObjectName(up ? QStringLiteral("up") : QStringLiteral("down"));
            arrow->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
            // With auto-repeat, holding the arrow down emits clicked again and again, and each one
            // is a further Step.
            arrow->setAutoRepeat(true);
            arrow->setFixedSize(18, 11);
            connect(arrow, &QToolButton::clicked, this, [this, up] { Step(up ? 1 : -1); });
            layout->addWidget(arrow);
        }
    }

    // Reads the field afresh on each step, so typed text is taken into account. With a range of 6
    // to 72, "20" and up gives 21, "72" and up stays 72, and "100" and down gives 72 first and 71
    // on the next click. Text that is no whole number, or an empty field, becomes the minimum
    // without a further move. A text such as "012" is only rewritten as "12", because the step is
    // made only when the field already shows the plain number.
    void Step(int delta)
    {
        bool ok = false;
        int value = m_buddy->text().trimmed().toInt(&ok);
        if (!ok) value = m_minimum;
        value = std::clamp(value, m_minimum, m_maximum);
        // A value outside the range comes back to its nearest end before it moves.
        if (QString::number(value) == m_buddy->text().trimmed())
            value = std::clamp(value + delta, m_minimum, m_maximum);
        m_buddy->setText(QString::number(value));
    }

private:
    QLineEdit* m_buddy;
    int m_minimum;
    int m_maximum;
};

// The sound file dialog's filter: sound files, then every file. Built on first use and kept.
const std::string& SoundFilter()
{
    static const std::string filter = [] {
        std::string built;
        BuildFilterAudio(built, false);
        BuildFilterAllFiles(built, true);
        return built;
    }();
    return filter;
}

}  // namespace

// ---- CViewerPage ----

CViewerPage::CViewerPage(QWidget* parent) : CExchangePrefsPage(parent)
{
    // Both option groups are bound before Load so that the loaded values reach them, and the
    // controls are built before OnInitDialog because it uses them.
    m_display.Bind(m_settings);
    m_raw.Bind(m_settings);
    m_settings.Load();
    BuildControls();
    OnInitDialog();
}

// Gives a zoom in the one form the list lookup compares. Zero, negative and unreadable texts, and
// anything from kMovieZoomFit upwards, all become kMovieZoomFit, so the different spellings of
// "fit" are equal. The test is written as !(zoom > 0) so that a NaN, for which each comparison is
// false, ends up there too.
double CViewerPage::MovieZoomValue(const std::string& text)
{
    const double zoom = LeadingNumber(text);
    if (!(zoom > 0) || zoom >= kMovieZoomFit) return kMovieZoomFit;
    return zoom;
}

// Controls kept only in local variables are reached later through their ids in DoDataExchange, so
// an id set here must match the one used there. The movie list also carries the text to be stored
// as item data, which separates what is shown from what is saved.
void CViewerPage::BuildControls()
{
    m_quality = MakeList(this, IDC_QUALITY, kQualityTexts);
    m_fitWhatList = MakeList(this, IDC_FIT_WHAT, kFitWhatTexts);
    auto* endAction = MakeList(this, IDC_END_ACTION, kEndActionTexts);
    auto* rawBalance = MakeList(this, IDC_RAW_WHITE_BALANCE, kRawBalanceTexts);
    m_movieZoomList = MakeControl<QComboBox>(this, IDC_MOVIE_ZOOM);
    for (const MovieZoomItem& item : kMovieZoomItems)
        m_movieZoomList->addItem(ResText(item.text), QString::fromLatin1(item.value));
    m_zoomUnlocked = MakeControl<QRadioButton>(this, IDC_ZOOM_UNLOCKED);
    m_zoomLocked = MakeControl<QRadioButton>(this, IDC_ZOOM_LOCKED);
    QCheckBox* autoCenter = MakeCheckBox(this, IDC_AUTO_CENTER);
    QCheckBox* hideCursor = MakeCheckBox(this, IDC_HIDE_CURSOR);
    m_playMoviesBox = MakeCheckBox(this, IDC_PLAY_MOVIES);
    QCheckBox* halfSizeRaw = MakeCheckBox(this, IDC_HALF_SIZE_RAW);

    auto* pictures = new QGridLayout;
    pictures->addWidget(MakeLabel(this, IDC_QUALITY_LABEL, m_quality), 0, 0);
    pictures->addWidget(m_quality, 0, 1);
    pictures->addWidget(m_zoomUnlocked, 1, 0);
    pictures->addWidget(m_fitWhatList, 1, 1);
    pictures->addWidget(m_zoomLocked, 2, 0, 1, 2);
    pictures->addWidget(autoCenter, 3, 0, 1, 2);
    pictures->addWidget(hideCursor, 4, 0, 1, 2);
    pictures->addWidget(MakeLabel(this, IDC_END_ACTION_LABEL, endAction), 5, 0);
    pictures->addWidget(endAction, 5, 1);
    pictures->setColumnStretch(1, 1);

    auto* movies = new QGridLayout;
    auto* movieRow = new QHBoxLayout;
    movieRow->addWidget(m_playMoviesBox);
    movieRow->addSpacing(12);
    movieRow->addWidget(MakeLabel(this, IDC_MOVIE_ZOOM_LABEL, m_movieZoomList));
    movies->addLayout(movieRow, 0, 0);
    movies->addWidget(m_movieZoomList, 0, 1);
    movies->addWidget(halfSizeRaw, 1, 0, 1, 2);
    movies->addWidget(MakeLabel(this, IDC_RAW_BALANCE_LABEL, rawBalance), 2, 0);
    movies->addWidget(rawBalance, 2, 1);
    movies->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeSection(this, IDC_PICTURES_SECTION));
    layout->addLayout(pictures);
    layout->addSpacing(8);
    layout->addWidget(MakeSection(this, IDC_MOVIES_SECTION));
    layout->addLayout(movies);
    layout->addStretch(1);
    // Runs after all controls and section lines exist, since it is handed only the page and the
    // dialog id and cannot reach a control created later.
    ApplyDialogTexts(this, IDD);

    // The clicked signal comes from the user and not from setChecked, so filling the page through
    // UpdateData(false) does not start this handler. The exchange comes first because
    // UpdateControls reads m_display.playMovies and not the box.
    connect(m_playMoviesBox, &QCheckBox::clicked, this, [this] {
        UpdateData(true);
        UpdateControls();
    });
    connect(m_zoomUnlocked, &QRadioButton::clicked, this, [this] { SetZoomLock(false); });
    connect(m_zoomLocked, &QRadioButton::clicked, this, [this] { SetZoomLock(true); });
}

// The zoom lock is not part of DoDataExchange, so SetZoomLock shows it here, and it also sets the
// state of the fit list. A stored size such as "1.25" matches no item and leaves the list at -1;
// the first item is then selected and read back, so m_display.movieZoom becomes "1".
void CViewerPage::OnInitDialog()
{
    UpdateData(false);
    UpdateControls();
    SetZoomLock(m_display.zoomLock);
    // A stored size that is none of the list's takes the first item.
    if (m_movieZoomList->currentIndex() < 0) {
        m_movieZoomList->setCurrentIndex(0);
        UpdateData(true);
    }
}

// Shared by the three pages: true copies the controls into the option fields, false the other way
// round. DoDataExchange is the derived page's, and calling it from that page's constructor works
// because the object already has that type by then. A false result means an exchange step failed,
// and the OnOK methods then return without saving.
bool CExchangePrefsPage::UpdateData(bool save)
{
    CDataExchange dx(this, save);
    DoDataExchange(dx);
    return !dx.Failed();
}

// Covers the page's settings except the zoom lock, which SetZoomLock writes at once. The movie
// size is exchanged by hand because its setting is a text and not an index.
void CViewerPage::DoDataExchange(CDataExchange& dx)
{
    DDX_ListIndex(dx, IDC_QUALITY, m_display.viewerQuality, m_display.kViewerQuality.defaultValue);
    DDX_CheckBool(dx, IDC_AUTO_CENTER, m_display.autoCenter);
    DDX_ListIndex(dx, IDC_FIT_WHAT, m_display.fitWhat, m_display.kFitWhat.defaultValue);
    DDX_CheckBool(dx, IDC_HIDE_CURSOR, m_display.hideCursor);
    DDX_CheckBool(dx, IDC_PLAY_MOVIES, m_display.playMovies);
    DDX_CheckBool(dx, IDC_HALF_SIZE_RAW, m_raw.halfSizeRaw);
    DDX_ListIndex(dx, IDC_RAW_WHITE_BALANCE, m_raw.rawWhiteBalance,
                  m_raw.kRawWhiteBalance.defaultValue);
    DDX_ListIndex(dx, IDC_END_ACTION, m_display.endAction, m_display.kEndAction.defaultValue);
    if (dx.Failed()) return;
    // The movie size: the item that stands for the same zoom as the stored text.
    if (dx.SaveAndValidate()) {
        // Without a selection the stored text stays as it is; otherwise the item data is taken,
        // for example "0.5" for the 50 percent item and not its visible text.
        const int index = m_movieZoomList->currentIndex();
        if (index >= 0)
            m_display.movieZoom = m_movieZoomList->itemData(index).toString().toStdString();
    } else {
        // Both sides go through MovieZoomValue, so the comparison is between numbers made in the
        // same way and exact equality is enough. When nothing matches, the index is -1 and
        // OnInitDialog deals with it.
        const double zoom = MovieZoomValue(m_display.movieZoom);
        int match = -1;
        for (int i = 0; i < m_movieZoomList->count() && match < 0; ++i)
            if (MovieZoomValue(m_movieZoomList->itemData(i).toString().toStdString()) == zoom)
                match = i;
        m_movieZoomList->setCurrentIndex(match);
    }
}

void CViewerPage::UpdateControls() { m_movieZoomList->setEnabled(m_display.playMovies); }

// Puts the two radio buttons, the fit list and the field into one state, and serves both the first
// display and the clicks. What to fit can be chosen only while the zoom is unlocked. The field is
// written here directly, so no later exchange is needed for it.
void CViewerPage::SetZoomLock(bool locked)
{
    m_zoomLocked->setChecked(locked);
    m_zoomUnlocked->setChecked(!locked);
    m_fitWhatList->setEnabled(!locked);
    m_display.zoomLock = locked;
}

void CViewerPage::OnOK()
{
    // A failed exchange leaves both the stored settings and the raw decoding preference untouched.
    if (!UpdateData(true)) return;
    m_settings.Save();
    // Raw pictures decoded from now on follow the new choice.
    SetRawWhiteBalancePreference(m_raw.rawWhiteBalance);
}

// ---- CViewerOsdPage ----

CViewerOsdPage::CViewerOsdPage(QWidget* parent) : CExchangePrefsPage(parent)
{
    m_osd.Bind(m_settings);
    m_settings.Load();
    BuildControls();
    OnInitDialog();
}

void CViewerOsdPage::BuildControls()
{
    m_font = MakeControl<QFontComboBox>(this, IDC_FONT);
    auto* size = MakeControl<QLineEdit>(this, IDC_SIZE);
    // Five characters at most, so the text cannot exceed 99999 and converting it to an int cannot
    // overflow.
    size->setMaxLength(5);
    size->setFixedWidth(size->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    auto* spin = new CSpinArrows(size, kMinOsdSize, kMaxOsdSize, this);
    SetControlId(spin, IDC_SIZE_SPIN);
    spin->setToolTip(ResText(IDS_OSD_SIZE_STEPS));
    for (auto* arrow : spin->findChildren<QToolButton*>()) arrow->setToolTip(spin->toolTip());
    m_color = new CColorButton(this);
    SetControlId(m_color, IDC_COLOR);
    m_color->setToolTip(ResText(IDS_OSD_COLOR_TIP));
    auto* background = MakeList(this, IDC_BACKGROUND, kBackgroundTexts);

    m_fileInfoBox = MakeCheckBox(this, IDC_FILE_INFO);
    m_fileInfoLevel = MakeList(this, IDC_FILE_INFO_LEVEL, kFileInfoLevelTexts);
    m_fileInfoPosition = MakePosition(this, IDC_FILE_INFO_POSITION);
    m_commentBox = MakeCheckBox(this, IDC_COMMENT);
    m_commentLocation = MakeList(this, IDC_COMMENT_LOCATION, kCommentLocationTexts);
    m_commentPosition = MakePosition(this, IDC_COMMENT_POSITION);
    m_histogramBox = MakeCheckBox(this, IDC_HISTOGRAM);
    m_histogramType = MakeList(this, IDC_HISTOGRAM_TYPE, kHistogramTypeTexts);
    m_histogramPosition = MakePosition(this, IDC_HISTOGRAM_POSITION);
    m_pixelInfoBox = MakeCheckBox(this, IDC_PIXEL_INFO);
    m_pixelInfoPosition = MakePosition(this, IDC_PIXEL_INFO_POSITION);

    auto* text = new QGridLayout;
    text->addWidget(MakeLabel(this, IDC_FONT_LABEL, m_font), 0, 0);
    text->addWidget(m_font, 0, 1, 1, 5);
    text->addWidget(MakeLabel(this, IDC_SIZE_LABEL, size), 1, 0);
    text->addWidget(size, 1, 1);
    text->addWidget(spin, 1, 2);
    text->addWidget(MakeLabel(this, IDC_COLOR_LABEL, m_color), 1, 3, Qt::AlignRight);
    text->addWidget(m_color, 1, 4);
    text->addWidget(MakeLabel(this, IDC_BACKGROUND_LABEL, background), 2, 0);
    text->addWidget(background, 2, 1, 1, 5);
    text->setColumnStretch(5, 1);

    auto* shown = new QGridLayout;
    shown->addWidget(m_fileInfoBox, 0, 0);
    shown->addWidget(m_fileInfoLevel, 0, 1);
    shown->addWidget(m_fileInfoPosition, 0, 2);
    shown->addWidget(m_commentBox, 1, 0);
    shown->addWidget(m_commentLocation, 1, 1);
    shown->addWidget(m_commentPosition, 1, 2);
    shown->addWidget(m_histogramBox, 2, 0);
    shown->addWidget(m_histogramType, 2, 1);
    shown->addWidget(m_histogramPosition, 2, 2);
    shown->addWidget(m_pixelInfoBox, 3, 0, 1, 2);
    shown->addWidget(m_pixelInfoPosition, 3, 2);
    shown->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeSection(this, IDC_TEXT_SECTION));
    layout->addLayout(text);
    layout->addSpacing(8);
    layout->addWidget(MakeSection(this, IDC_SHOWN_SECTION));
    layout->addLayout(shown);
    layout->addStretch(1);
    ApplyDialogTexts(this, IDD);

    // The reference captured is to the field of m_osd passed in, not to anything local, so it
    // stays valid after BuildControls returns. Only the one flag is copied, which keeps a click on
    // a box from running the whole exchange with its check of the text size.
    const auto onBlockClicked = [this](QCheckBox* box, bool& shownFlag) {
        connect(box, &QCheckBox::clicked, this, [this, &shownFlag](bool checked) {
            shownFlag = checked;
            UpdateControls();
        });
    };
    onBlockClicked(m_fileInfoBox, m_osd.osdFileInfo);
    onBlockClicked(m_commentBox, m_osd.osdComment);
    onBlockClicked(m_histogramBox, m_osd.osdHistogram);
    onBlockClicked(m_pixelInfoBox, m_osd.osdPixelInfo);
    // Follows changes made by code as well as by the user, and ignores the -1 sent when the
    // selection is cleared.
    connect(m_fileInfoLevel, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) m_osd.osdFileInfoLevel = index;
    });
    // The activated signal is sent only for a choice by the user, so UpdateData(false) does not
    // come back here. The new location must be in its field before UpdateControls decides whether
    // the comment position can be set.
    connect(m_commentLocation, &QComboBox::activated, this, [this] {
        UpdateData(true);
        UpdateControls();
    });
}

// UpdateControls comes after the exchange because loading may still correct a field: an unknown
// comment location is first replaced by its default, and the enabling is then worked out from
// that.
void CViewerOsdPage::OnInitDialog()
{
    m_color->SetDefaultColor(kOsdDefaultEntryColor);
    m_color->SetDefaultText(ResText(IDS_COLOR_DEFAULT));
    m_color->SetCustomText(ResText(IDS_COLOR_CUSTOM));
    UpdateData(false);
    UpdateControls();
}

// Takes the first face that begins with the stored text, whatever the case, so "times" selects
// "Times New Roman" if that is the first such entry. The order of the font list decides between
// several faces with the same beginning.
void CViewerOsdPage::SelectFont()
{
    const QString stored = QString::fromStdString(m_osd.osdFont);
    for (int i = 0; i < m_font->count(); ++i) {
        if (m_font->itemText(i).startsWith(stored, Qt::CaseInsensitive)) {
            m_font->setCurrentIndex(i);
            return;
        }
    }
    // A face this computer lacks stays the setting (the viewer falls back on a face it has), so
    // that OK on an untouched page never swaps it for whichever face sorts first.
    m_font->setCurrentIndex(-1);
    // Must follow the clearing of the index, because setCurrentIndex(-1) also empties the edit
    // field. DoDataExchange reads this text back on saving, which is how the missing face is kept.
    m_font->setEditText(stored);
}

void CViewerOsdPage::DoDataExchange(CDataExchange& dx)
{
    if (dx.SaveAndValidate()) {
        // The visible text is read instead of the selected item, so a face that is not in the list
        // can be kept too. A blank field leaves the previous face in place.
        const std::string face = m_font->currentText().trimmed().toStdString();
        if (!face.empty()) m_osd.osdFont = face;
        m_osd.osdColor = m_color->GetColor();
    } else {
        SelectFont();
        m_color->SetColor(m_osd.osdColor);
    }
    DDX_TextInt(dx, IDC_SIZE, m_osd.osdSize);
    // Checks the number the line above has just read, so the two calls stay in this order.
    DDV_RangeInt(dx, m_osd.osdSize, kMinOsdSize, kMaxOsdSize);
    DDX_ListIndex(dx, IDC_BACKGROUND, m_osd.osdBackground, m_osd.kOsdBackground.defaultValue);
    DDX_CheckBool(dx, IDC_FILE_INFO, m_osd.osdFileInfo);
    DDX_ListIndex(dx, IDC_FILE_INFO_LEVEL, m_osd.osdFileInfoLevel,
                  m_osd.kOsdFileInfoLevel.defaultValue);
    DDX_ScreenPosition(dx, IDC_FILE_INFO_POSITION, m_osd.osdFileInfoPosition);
    DDX_CheckBool(dx, IDC_COMMENT, m_osd.osdComment);
    DDX_ListIndex(dx, IDC_COMMENT_LOCATION, m_osd.osdCommentLocation,
                  m_osd.kOsdCommentLocation.defaultValue);
    DDX_ScreenPosition(dx, IDC_COMMENT_POSITION, m_osd.osdCommentPosition);
    DDX_CheckBool(dx, IDC_HISTOGRAM, m_osd.osdHistogram);
    DDX_ScreenPosition(dx, IDC_HISTOGRAM_POSITION, m_osd.osdHistogramPosition);
    DDX_ListIndex(dx, IDC_HISTOGRAM_TYPE, m_osd.osdHistogramType,
                  m_osd.kOsdHistogramType.defaultValue);
    DDX_CheckBool(dx, IDC_PIXEL_INFO, m_osd.osdPixelInfo);
    DDX_ScreenPosition(dx, IDC_PIXEL_INFO_POSITION, m_osd.osdPixelInfoPosition);
}

// The comment's position depends on two settings: it can be set only when comments are shown and
// their location is 1, the own box. With location 0 the list beside it stays usable but the
// position does not.
void CViewerOsdPage::UpdateControls()
{
    m_fileInfoLevel->setEnabled(m_osd.osdFileInfo);
    m_fileInfoPosition->setEnabled(m_osd.osdFileInfo);
    m_commentLocation->setEnabled(m_osd.osdComment);
    m_commentPosition->setEnabled(m_osd.osdComment && m_osd.osdCommentLocation == 1);
    m_histogramType->setEnabled(m_osd.osdHistogram);
    m_histogramPosition->setEnabled(m_osd.osdHistogram);
    m_pixelInfoPosition->setEnabled(m_osd.osdPixelInfo);
}

void CViewerOsdPage::OnOK()
{
    // A size that fails the check stops here, before anything is written.
    if (!UpdateData(true)) return;
    m_settings.Save();
}

// ---- CSlideshowPage ----

CSlideshowPage::CSlideshowPage(QWidget* parent) : CExchangePrefsPage(parent)
{
    m_show.Bind(m_settings);
    m_screen.Bind(m_settings);
    m_settings.Load();

    // A value of any other size than one byte per effect is not ours: every effect is used.
    std::string usage;
    // The flags are read from the profile directly, not through m_settings. Without an app object,
    // without a stored value or with one of the wrong length, each flag starts as 1.
    const CqvApp* app = CqvApp::Current();
    if (app && app->GetProfileBinary(kSlideshowSection, kTransitionsUsageKey, usage) &&
        usage.size() == kTransitionsUsageSize)
        m_transitionsUsage.assign(usage.begin(), usage.end());
    else
        m_transitionsUsage.assign(kTransitionsUsageSize, 1);

    BuildControls();
    OnInitDialog();
}

// Accepts two whole numbers with an x or X between them and spaces around either. At most nine
// digits are allowed, so std::stoi stays within an int: 999999999 is below 2147483647. " 1024 X
// 768 " gives 1024 and 768, while "0x600" is refused because a side must be at least 1. Width and
// height are written only on success. The pattern is built once, on the first call.
bool CSlideshowPage::ParseResolution(const std::string& text, int& width, int& height)
{
    static const std::regex form(R"(^\s*(\d{1,9})\s*[xX]\s*(\d{1,9})\s*$)");
    std::smatch parts;
    if (!std::regex_match(text, parts, form)) return false;
    const int w = std::stoi(parts[1].str());
    const int h = std::stoi(parts[2].str());
    if (w < 1 || h < 1 || w > kMaxResolutionSide || h > kMaxResolutionSide) return false;
    width = w;
    height = h;
    return true;
}

void CSlideshowPage::BuildControls()
{
    auto* delay = MakeControl<QLineEdit>(this, IDC_DELAY);
    delay->setMaxLength(12);
    delay->setFixedWidth(delay->fontMetrics().horizontalAdvance(QStringLiteral("0000.000")) + 12);
    QCheckBox* loop = MakeCheckBox(this, IDC_LOOP);
    QCheckBox* random = MakeCheckBox(this, IDC_RANDOM);
    QCheckBox* displayIcon = MakeCheckBox(this, IDC_DISPLAY_ICON);
    m_useTransitionsBox = MakeCheckBox(this, IDC_USE_TRANSITIONS);
    m_transitionsButton = MakeButton(this, IDC_TRANSITIONS);
    m_reduceBox = MakeCheckBox(this, IDC_REDUCE_RESOLUTION);
    m_resolutionEdit = MakeControl<QLineEdit>(this, IDC_RESOLUTION);
    m_resolutionEdit->setMaxLength(40);
    m_playSoundBox = new CCheckBoxSeparator(this);
    SetControlId(m_playSoundBox, IDC_PLAY_SOUND);
    m_soundEdit = new CFilenameEdit(this);
    SetControlId(m_soundEdit, IDC_SOUND_FILE);
    m_browseButton = MakeButton(this, IDC_SOUND_BROWSE);
    m_browseButton->setIcon(ResIcon(kBrowseIcon));
    m_browseButton->setToolTip(ResText(IDS_CHOOSE_SOUND_FILE));
    QCheckBox* soundOverride = MakeCheckBox(this, IDC_SOUND_OVERRIDE);

    auto* delayRow = new QHBoxLayout;
    delayRow->addWidget(MakeLabel(this, IDC_DELAY_LABEL, delay));
    delayRow->addWidget(delay);
    delayRow->addStretch(1);
    auto* transitionsRow = new QHBoxLayout;
    transitionsRow->addWidget(m_useTransitionsBox, 1);
    transitionsRow->addWidget(m_transitionsButton);
    auto* resolutionRow = new QHBoxLayout;
    resolutionRow->addWidget(m_reduceBox);
    resolutionRow->addWidget(m_resolutionEdit);
    resolutionRow->addStretch(1);
    auto* soundRow = new QHBoxLayout;
    soundRow->addSpacing(16);
    soundRow->addWidget(m_soundEdit, 1);
    soundRow->addWidget(m_browseButton);
    auto* overrideRow = new QHBoxLayout;
    overrideRow->addSpacing(16);
    overrideRow->addWidget(soundOverride, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeSection(this, IDC_SLIDESHOW_SECTION));
    layout->addLayout(delayRow);
    layout->addWidget(loop);
    layout->addWidget(random);
    layout->addWidget(displayIcon);
    layout->addLayout(transitionsRow);
    layout->addLayout(resolutionRow);
    layout->addSpacing(8);
    layout->addWidget(m_playSoundBox);
    layout->addLayout(soundRow);
    layout->addLayout(overrideRow);
    layout->addStretch(1);
    ApplyDialogTexts(this, IDD);

    // As the captured reference leads to a field of the page's own options, it outlives this
    // function. Copying just that flag means a half-typed delay or resolution is not checked when
    // a box is clicked.
    const auto onSwitchClicked = [this](QCheckBox* box, bool& flag) {
        connect(box, &QCheckBox::clicked, this, [this, &flag](bool checked) {
            flag = checked;
            UpdateControls();
        });
    };
    onSwitchClicked(m_useTransitionsBox, m_show.useTransitions);
    onSwitchClicked(m_reduceBox, m_screen.reduceResolution);
    onSwitchClicked(m_playSoundBox, m_show.playSound);
    connect(m_browseButton, &QPushButton::clicked, this, [this] { OnBrowseSound(); });
    connect(m_transitionsButton, &QPushButton::clicked, this, [this] { OnTransitions(); });
}

void CSlideshowPage::OnInitDialog()
{
    UpdateData(false);
    UpdateControls();
}

// The resolution is left until last and handled by hand, because whether it is checked depends on
// reduceResolution, which has to be read from its box first.
void CSlideshowPage::DoDataExchange(CDataExchange& dx)
{
    DDX_CheckBool(dx, IDC_LOOP, m_show.loopAtEnd);
    DDX_CheckBool(dx, IDC_RANDOM, m_show.slideRandom);
    DDX_TextDouble(dx, IDC_DELAY, m_show.delayBetweenImages);
    DDV_RangeDouble(dx, m_show.delayBetweenImages, kMinDelay, kMaxDelay);
    DDX_CheckBool(dx, IDC_DISPLAY_ICON, m_show.displayIcon);
    DDX_CheckBool(dx, IDC_PLAY_SOUND, m_show.playSound);
    DDX_FilenameEdit(dx, IDC_SOUND_FILE, m_show.soundFile);
    DDX_CheckBool(dx, IDC_SOUND_OVERRIDE, m_show.soundOverridesTrack);
    DDX_CheckBool(dx, IDC_USE_TRANSITIONS, m_show.useTransitions);
    DDX_CheckBool(dx, IDC_REDUCE_RESOLUTION, m_screen.reduceResolution);
    // After an earlier failure the resolution is neither read nor checked, so its message is not
    // added to that failure.
    if (dx.Failed()) return;
    if (!dx.SaveAndValidate()) {
        m_resolutionEdit->setText(QString::fromStdString(m_screen.resolution));
        return;
    }
    // The viewer reads the resolution as WIDTHxHEIGHT and quietly uses the whole screen for
    // anything else, so while it is used only that form is taken, written the viewer's way.
    const std::string typed = m_resolutionEdit->text().toStdString();
    // While the option is off, the text is kept exactly as typed, so an unfinished resolution does
    // not stop the user from leaving the page with OK.
    if (!m_screen.reduceResolution) {
        m_screen.resolution = typed;
        return;
    }
    int width = 0, height = 0;
    // The field is named as the last control before Fail can be called, so that the failure is
    // tied to it and not to a control exchanged earlier.
    dx.SetLastControl(m_resolutionEdit);
    if (!ParseResolution(typed, width, height)) {
        ShowMessage(this, IDS_SLIDESHOW_BAD_RESOLUTION, MB_ICONEXCLAMATION, MB_OK);
        dx.Fail();
        return;
    }
    // Writes the numbers anew, without spaces, capital X or leading zeros: "1280 X 0720" becomes
    // "1280x720". The field is then given the same text, so page and setting agree.
    m_screen.resolution = std::to_string(width) + "x" + std::to_string(height);
    m_resolutionEdit->setText(QString::fromStdString(m_screen.resolution));
}

// Reads only the option fields, so callers update those first, through an exchange or a click
// handler.
void CSlideshowPage::UpdateControls()
{
    m_resolutionEdit->setEnabled(m_screen.reduceResolution);
    m_soundEdit->setEnabled(m_show.playSound);
    m_browseButton->setEnabled(m_show.playSound);
    m_transitionsButton->setEnabled(m_show.useTransitions);
}

// The controls are read first for two reasons: the dialog starts from the file name now in the
// field, and UpdateData(false) at the end rewrites the controls from the option fields, which
// would otherwise undo what was typed. Nothing is stored in the profile until OnOK.
void CSlideshowPage::OnBrowseSound()
{
    UpdateData(true);
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(QtNameFilters(SoundFilter()));
    if (!m_show.soundFile.empty()) {
        // The folder is set before the file is selected, because selectFile is given the bare
        // name. A name without a folder leaves the dialog's starting directory alone.
        const std::string folder = GetFileFolder(m_show.soundFile);
        if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
        dialog.selectFile(QString::fromStdString(GetFileName(m_show.soundFile)));
    }
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return;
    m_show.soundFile = chosen.front().toStdString();
    UpdateData(false);
    UpdateControls();
}

// Runs the dialog through a link that may be empty, in which case the user is told it is
// unavailable. An accepted answer stays in the page's fields until OnOK writes it.
void CSlideshowPage::OnTransitions()
{
    const auto& run = GetAppLinks().runTransitionsDialog;
    if (!run) {
        ShowUnavailable("The transitions dialog", this);
        return;
    }
    // The dialog works on copies, so cancelling it or getting an incomplete answer leaves both the
    // duration and the flags as they were.
    double duration = m_show.transitionDuration;
    std::vector<uint8_t> usage = m_transitionsUsage;
    if (!run(this, duration, usage)) return;
    // Only a complete answer is taken: one flag per effect and a real duration.
    if (usage.size() != kTransitionsUsageSize || !std::isfinite(duration) || duration < 0) return;
    // A duration of 0 gets this far, whereas -0.5, NaN and infinity have been turned away.
    m_show.transitionDuration = duration;
    m_transitionsUsage = std::move(usage);
}

void CSlideshowPage::OnOK()
{
    if (!UpdateData(true)) return;
    // This saves the bound options only; the transition flags are written separately below, and
    // only when there is an app object. They go out as one byte per effect, with the length the
    // constructor demands on the next read, which holds because both the constructor and
    // OnTransitions keep the vector at kTransitionsUsageSize.
    m_settings.Save();
    if (CqvApp* app = CqvApp::Current())
        (void)app->WriteProfileBinary(
            kSlideshowSection, kTransitionsUsageKey,
            std::string(m_transitionsUsage.begin(), m_transitionsUsage.end()));
}
