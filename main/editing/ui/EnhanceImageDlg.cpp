/*
 * Runs a modal editor on a 24-bit copy of one picture, shown unedited, edited or both at once. The
 * constructor loads the settings and builds the controls; DoModal then decodes the file and fills
 * the views and the history before the window opens. A finished edit goes through PushHistory,
 * after which the edited view is drawn from the history's working picture and the buttons and zoom
 * are brought up to date. Undo and redo do the same and also bring back the tool of the step.
 * Closing passes through done, which saves the settings once.
 */
#include "main/editing/ui/EnhanceImageDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageConvert.h"
#include "imaging/image/QvImageQt.h"
#include "imaging/jpeg/QvJpegTransform.h"
#include "main/core/EditorList.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/WaitCursor.h"
#include "main/editing/EnhanceSave.h"
#include "main/editing/ui/CropTracker.h"
#include "main/editing/ui/EnhanceSavePrompts.h"
#include "main/editing/ui/ImageEditView.h"
#include "main/editing/ui/ToolPageBuilder.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"
#include "main/editing/ui/DialogControls.h"

namespace {

constexpr char kEnhanceImageDlgSection[] = "Enhance Image";
constexpr int kEnhanceImageDlgWindowIcon = 500;
constexpr int kNoEditorIcon = 542;
// The discard question's remembered answer.
constexpr int kDiscardEditsAnswer = 5207;
// The tools in order: button, icon, page template.
struct ToolInfo
{
    int button;
    int icon;
    uint32_t page;
};
// The position in this table is the tool number less one: a click on button i selects tool i + 1,
// and BuildPage reads entry tool - 1. The order must therefore match the kEnhanceTool numbers.
constexpr std::array<ToolInfo, 5> kTools = {{
    {IDC_ENHANCE_TOOL_AUTO, 538, 2039},
    {IDC_ENHANCE_TOOL_BRIGHTNESS, 537, 2040},
    {IDC_ENHANCE_TOOL_COLOR, 541, 2052},
    {IDC_ENHANCE_TOOL_REDEYE, 540, 2053},
    {IDC_ENHANCE_TOOL_CROP, 539, 2054},
}};
// The page sliders run from -127 to 127 and start at 0, with a tick every 32 steps.
constexpr int kSliderRange = 127;
constexpr int kSliderTick = 32;
// Pixels left free between the two views in the compare layout.
constexpr int kCompareGap = 7;
// The transparent colour of the bitmap buttons.
constexpr QRgb kBitmapTransparent = qRgb(255, 0, 128);

// The tool that shows an entry of that kind when it is undone or redone; 0 for none.
int ToolOfKind(EditKind kind)
{
    // Rotation and external edits have no page of their own, so their 0 leaves the current page
    // open on undo and redo. There is no default case, so a compiler that warns about unhandled
    // enumerators points at a kind added without one.
    switch (kind) {
        case EditKind::ColorBalance:
        case EditKind::ShadowsHighlights:
        case EditKind::AutoLevels:
        case EditKind::AutoContrast:
        case EditKind::Sharpen:
            return kEnhanceToolAuto;
        case EditKind::BrightnessContrast:
            return kEnhanceToolBrightness;
        case EditKind::Saturation:
        case EditKind::BlackWhiteOrSepia:
            return kEnhanceToolColor;
        case EditKind::RedEye:
            return kEnhanceToolRedEye;
        case EditKind::Crop:
        case EditKind::Borders:
            return kEnhanceToolCrop;
        case EditKind::Rotate:
        case EditKind::ExternalEditor:
            break;
    }
    return 0;
}

// The one-step buttons of tool 1 that apply once until undone, with their kinds.
constexpr std::array<std::pair<int, EditKind>, 4> kOnceButtons = {{
    {IDC_ENHANCE_COLOR_BALANCE, EditKind::ColorBalance},
    {IDC_ENHANCE_SHADOWS_HIGHLIGHTS, EditKind::ShadowsHighlights},
    {IDC_ENHANCE_AUTO_LEVELS, EditKind::AutoLevels},
    {IDC_ENHANCE_AUTO_CONTRAST, EditKind::AutoContrast},
}};

// Pixels of the key colour become transparent through the mask. A bitmap that cannot be loaded
// gives an empty icon, and the button still works.
QIcon BitmapIcon(uint32_t id)
{
    QPixmap pixmap = ResBitmap(id);
    if (pixmap.isNull()) return {};
    pixmap.setMask(pixmap.createMaskFromColor(QColor(kBitmapTransparent)));
    return QIcon(pixmap);
}

QFrame* Separator(QWidget* parent, int id, bool vertical)
{
    auto* line = WithId(id, new QFrame(parent));
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The picture decoded from a file in 24-bit colour, or null.
std::unique_ptr<CqvImage> LoadWorkingPicture(const std::string& path, CqvImageHeader* header)
{
    CqvImageLoader loader;
    std::unique_ptr<CqvImage> picture = loader.Load(path);
    if (!picture || !picture->IsValid()) return nullptr;
    // Filled before the conversion below, so it describes the picture as the loader delivered it
    // and not the 24-bit copy that is returned. If only the conversion fails, the header has been
    // written although the result is null.
    if (header) {
        header->width = picture->width;
        header->height = picture->height;
        header->fileFormat = picture->fileFormat;
        header->pixelFormat = picture->PixelFormat();
    }
    // A picture that is already 24-bit skips the conversion and is returned as loaded.
    if (picture->PixelFormat() != QV_PIXEL_COLOR8 && !ConvertPixelFormat(&picture, QV_PIXEL_COLOR8))
        return nullptr;
    return picture;
}

}  // namespace

// The settings are bound first because Load fills the bound members; the checks and the controls
// then work with the loaded values. The picture is not read here but in OnInitDialog, so a file
// that cannot be opened is reported by DoModal and not during construction.
CEnhanceImageDlg::CEnhanceImageDlg(QWidget* parent, const std::string& sourcePath)
    : CResizableDlg(IDD_ENHANCE_IMAGE, parent), m_sourcePath(sourcePath)
{
    m_settings.BindInt(kEnhanceImageDlgSection, "Last Used Tool", &m_lastUsedTool,
                       kEnhanceToolAuto);
    m_settings.BindBool(kEnhanceImageDlgSection, "Keep Exif", &m_keepExif, true);
    m_settings.BindBool(kEnhanceImageDlgSection, "Avoid Overwrite", &m_avoidOverwrite, true);
    m_settings.BindInt(kEnhanceImageDlgSection, "Tab Mode", &m_tabMode, kEnhanceTabEdited);
    m_settings.BindInt(kEnhanceImageDlgSection, "Crop Ratio", &m_cropRatio, 0);
    m_settings.BindBool(kEnhanceImageDlgSection, "Reverse Crop Ratio", &m_reverseCropRatio, false);
    m_settings.BindBool(kEnhanceImageDlgSection, "Lossless Crop", &m_losslessCrop, false);
    m_settings.BindBool(kEnhanceImageDlgSection, "Show Histogram", &m_showHistogram, false);
    m_settings.Load();
    // Values from a settings file edited by hand that name no tool or tab take the defaults.
    if (m_lastUsedTool < kEnhanceToolAuto || m_lastUsedTool > kEnhanceToolCrop)
        m_lastUsedTool = kEnhanceToolAuto;
    if (m_tabMode < kEnhanceTabUnedited || m_tabMode > kEnhanceTabEdited)
        m_tabMode = kEnhanceTabEdited;
    // The index becomes the current row of the ratio list in StartPage, so one outside the list
    // falls back to row 0.
    if (m_cropRatio < 0 || m_cropRatio >= kCropRatioEntries) m_cropRatio = 0;

    setWindowIcon(ResIcon(kEnhanceImageDlgWindowIcon));
    SetPlacementKey("General", "Enhance View Placement");
    CreateControls();
}

// A dialog destroyed while still shown, for example together with its owner, no longer gets this
// class's hideEvent, so the event filter is taken off here.
CEnhanceImageDlg::~CEnhanceImageDlg()
{
    if (m_filterInstalled) qApp->removeEventFilter(this);
    ClearToolPage();
}

// Gives the path the save wrote, or an empty string after a cancel, a picture that could not be
// opened, or an editor that went away with its owner.
std::string RunEnhanceEditor(const std::string& path, QWidget* owner)
{
    // On the heap: when the owner goes away while the editor is open, it takes the editor with
    // it, and the editor must not be destroyed a second time here.
    const QPointer<CEnhanceImageDlg> dialog = new CEnhanceImageDlg(owner, path);
    const int result = dialog->DoModal();
    if (!dialog) return {};
    // Copied before the delete, since SavedPath is a member of the dialog.
    std::string saved = result == IDOK ? dialog->SavedPath : std::string();
    delete dialog.data();
    return saved;
}

// A source that cannot be decoded ends here without the window ever showing; OnInitDialog has put
// up the message by then.
int CEnhanceImageDlg::DoModal()
{
    if (!OnInitDialog()) return IDCANCEL;
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// ---- Building the window ----

void CEnhanceImageDlg::CreateControls()
{
    m_tabs = WithId(IDC_ENHANCE_TABS, new QTabBar(this));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    m_histogram = WithId(IDC_ENHANCE_HISTOGRAM, new QCheckBox(this));
    m_unedited = WithId(IDC_ENHANCE_UNEDITED_VIEW, new CImageEditView(this));
    m_edited = WithId(IDC_ENHANCE_EDITED_VIEW, new CImageEditView(this));

    WithId(IDC_ENHANCE_TOOLS_LABEL, new QLabel(this));
    for (size_t i = 0; i < kTools.size(); ++i) {
        auto* button = WithId(kTools[i].button, new QToolButton(this));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        m_toolButtons[i] = button;
    }
    WithId(IDC_ENHANCE_HISTORY_LABEL, new QLabel(this));
    m_undo = WithId(IDC_ENHANCE_UNDO, new QPushButton(this));
    m_redo = WithId(IDC_ENHANCE_REDO, new QPushButton(this));
    m_revert = WithId(IDC_ENHANCE_REVERT, new QPushButton(this));
    Separator(this, IDC_ENHANCE_TOOLS_SEPARATOR, false);
    m_pageIcon = WithId(IDC_ENHANCE_PAGE_ICON, new QLabel(this));
    m_pageTitle = WithId(IDC_ENHANCE_PAGE_TITLE, new QLabel(this));
    m_placeholder = WithId(IDC_ENHANCE_PAGE_PLACEHOLDER, new QWidget(this));

    WithId(IDC_ENHANCE_ZOOM_LABEL, new QLabel(this));
    m_zoomIn = WithId(IDC_ENHANCE_ZOOM_IN, new QToolButton(this));
    m_zoomOut = WithId(IDC_ENHANCE_ZOOM_OUT, new QToolButton(this));
    m_zoomList = WithId(IDC_ENHANCE_ZOOM_LIST, new QComboBox(this));
    Separator(this, IDC_ENHANCE_BAR_SEPARATOR1, true);
    m_rotateCw = WithId(IDC_ENHANCE_ROTATE_CW, new QToolButton(this));
    m_rotateCcw = WithId(IDC_ENHANCE_ROTATE_CCW, new QToolButton(this));
    Separator(this, IDC_ENHANCE_BAR_SEPARATOR2, true);
    m_externalEditor = WithId(IDC_ENHANCE_EXTERNAL_EDITOR, new QToolButton(this));
    Separator(this, IDC_ENHANCE_BAR_SEPARATOR3, true);
    m_keepExifBox = WithId(IDC_ENHANCE_KEEP_EXIF, new QCheckBox(this));
    m_avoidOverwriteBox = WithId(IDC_ENHANCE_AVOID_OVERWRITE, new QCheckBox(this));
    m_ok = WithId(IDOK, new QPushButton(this));
    m_ok->setDefault(true);
    m_cancel = WithId(IDCANCEL, new QPushButton(this));

    // Texts and rectangles are both matched to the controls by id, so the controls above must
    // exist and carry their numbers before these two calls.
    ApplyDialogTexts(this, IDD_ENHANCE_IMAGE);
    PlaceFromTemplate();

    // The zoom list's entries come with the window's texts, one a line.
    if (const auto module = platform::CurrentResources()) {
        if (const auto dialog = module->Dialog(IDD_ENHANCE_IMAGE)) {
            // Row 0 of this list means fit to window throughout the class; each later row stands
            // for the percentage its text begins with, which ZoomPercent reads.
            const QString entries =
                QString::fromStdString(dialog->ControlText(IDC_ENHANCE_ZOOM_LIST));
            for (const QString& entry : entries.split('\n', Qt::SkipEmptyParts))
                m_zoomList->addItem(entry);
        }
    }
    // Without any texts the list still has its row 0, so fitting works and the zoom buttons find
    // no further row to go to.
    if (m_zoomList->count() == 0) m_zoomList->addItem(QStringLiteral("Fit"));

    connect(m_tabs, &QTabBar::currentChanged, this, [this] { OnTabChange(); });
    // clicked comes from the user and not from setChecked, so the setChecked inside
    // OnToggleHistogram does not call the handler a second time.
    connect(m_histogram, &QCheckBox::clicked, this, [this] { OnToggleHistogram(); });
    for (size_t i = 0; i < kTools.size(); ++i)
        connect(m_toolButtons[i], &QToolButton::clicked, this,
                [this, i] { SelectTool(static_cast<int>(i) + 1); });
    connect(m_undo, &QPushButton::clicked, this, [this] { OnUndo(); });
    connect(m_redo, &QPushButton::clicked, this, [this] { OnRedo(); });
    connect(m_revert, &QPushButton::clicked, this, [this] { OnRevert(); });
    connect(m_zoomIn, &QToolButton::clicked, this, [this] { OnZoomIn(); });
    connect(m_zoomOut, &QToolButton::clicked, this, [this] { OnZoomOut(); });
    // activated is sent when the user picks a row, not when code calls setCurrentIndex. Code that
    // sets the row must therefore apply the zoom itself, as SelectZoomEntry does.
    connect(m_zoomList, &QComboBox::activated, this, [this] { OnZoomSelect(); });
    connect(m_rotateCw, &QToolButton::clicked, this, [this] { OnRotateClockwise(); });
    connect(m_rotateCcw, &QToolButton::clicked, this, [this] { OnRotateCounterClockwise(); });
    connect(m_externalEditor, &QToolButton::clicked, this, [this] { OnExternalEditor(); });
    // The members follow the two check boxes at once, so a tool change, which writes the
    // members to the controls, never takes back what the user ticked.
    connect(m_keepExifBox, &QCheckBox::toggled, this, [this](bool on) { m_keepExif = on; });
    connect(m_avoidOverwriteBox, &QCheckBox::toggled, this,
            [this](bool on) { m_avoidOverwrite = on; });
    connect(m_ok, &QPushButton::clicked, this, &CEnhanceImageDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CEnhanceImageDlg::reject);
    connect(m_unedited, &CImageEditView::viewScrolled, this, &CEnhanceImageDlg::OnViewScrolled);
    connect(m_edited, &CImageEditView::viewScrolled, this, &CEnhanceImageDlg::OnViewScrolled);
    connect(m_unedited, &CImageEditView::viewScrollEnded, this,
            &CEnhanceImageDlg::OnViewScrollEnded);
    connect(m_edited, &CImageEditView::viewScrollEnded, this, &CEnhanceImageDlg::OnViewScrollEnded);
    connect(m_edited, &CImageEditView::selectionChanged, this, [this] { OnRedEye(); });
}

// Positions and sizes of the window and its controls from the window's template, in dialog
// units of the window's font.
void CEnhanceImageDlg::PlaceFromTemplate()
{
    // Four horizontal units make one average character width and eight vertical units one line
    // height. With a font 7 wide and 16 high, an item at (8, 16) of 50 by 14 units lands at (14,
    // 32) and measures 87 by 28 pixels, the fraction of 87.5 being dropped.
    const auto module = platform::CurrentResources();
    const auto dialog = module ? module->Dialog(IDD_ENHANCE_IMAGE) : std::nullopt;
    const QFontMetrics metrics(font());
    const int baseX = std::max(1, metrics.averageCharWidth());
    const int baseY = std::max(1, metrics.height());
    // Sizes are kept to at least one pixel, because a separator one unit high would round to 0
    // with a font 7 pixels high and disappear.
    auto toPixels = [&](int x, int y, int w, int h) {
        return QRect(x * baseX / 4, y * baseY / 8, std::max(1, w * baseX / 4),
                     std::max(1, h * baseY / 8));
    };
    if (!dialog) {
        resize(900, 640);
        return;
    }
    resize(toPixels(0, 0, dialog->width, dialog->height).size());
    for (const platform::ResDialogItem& item : dialog->items) {
        QWidget* control = FindControl(this, static_cast<int>(item.id));
        if (!control) continue;
        QRect rect = toPixels(item.x, item.y, item.width, item.height);
        // The height of a combo box in a dialog template includes its dropped list, so the closed
        // box takes the height it asks for itself.
        if (control == m_zoomList) rect.setHeight(m_zoomList->sizeHint().height());
        control->setGeometry(rect);
    }
    // The histogram box sits at the right end of the tab strip, level with its top.
    const QSize boxSize = m_histogram->sizeHint();
    // QRect's right() is the last column inside, hence the + 1: a strip at 10 that is 500 wide
    // ends at column 509, and a box 80 wide is put at 430 and ends at 509 too.
    m_histogram->setGeometry(m_tabs->geometry().right() + 1 - boxSize.width(),
                             m_tabs->geometry().top(), boxSize.width(), boxSize.height());
    // m_area is the room the views share: each fills it outside the compare layout, and the
    // compare layout divides it. The placeholder only marks the place of the tool pages for
    // BuildPage, so it stays hidden.
    m_area = m_unedited->geometry();
    m_edited->setGeometry(m_area);
    m_placeholder->hide();
}

void CEnhanceImageDlg::SetUpButtons()
{
    for (size_t i = 0; i < kTools.size(); ++i) {
        // The icons are kept in m_toolIcons because SelectToolImpl shows the current one again, at
        // 32 pixels, beside the page title.
        m_toolIcons[i] = ResIcon(kTools[i].icon);
        m_toolButtons[i]->setIcon(m_toolIcons[i]);
        m_toolButtons[i]->setIconSize(QSize(16, 16));
        // The buttons show only their icons, so the text from the template serves as the tip.
        m_toolButtons[i]->setToolTip(m_toolButtons[i]->text());
    }
    const std::array<std::pair<QToolButton*, std::pair<int, uint32_t>>, 4> bitmapButtons = {{
        {m_zoomIn, {3014, IDS_ENHANCE_ZOOM_IN_TIP}},
        {m_zoomOut, {3015, IDS_ENHANCE_ZOOM_OUT_TIP}},
        {m_rotateCw, {3089, IDS_ENHANCE_ROTATE_CW_TIP}},
        {m_rotateCcw, {3090, IDS_ENHANCE_ROTATE_CCW_TIP}},
    }};
    for (const auto& [button, info] : bitmapButtons) {
        button->setIcon(BitmapIcon(info.first));
        button->setToolTip(ResText(info.second));
    }

    // Only the first entry of the list is used. Its icon is looked up in the desktop theme by the
    // program's base name, so "/usr/bin/draw" asks for "draw", with the stock icon when the theme
    // has none. With an empty list m_editorPath is not set, and UpdateEnables keeps the button off
    // while that path is empty.
    const std::vector<EditorEntry> editors = LoadEditorList();
    if (!editors.empty()) {
        m_editorPath = editors.front().program;
        m_externalEditor->setIcon(
            QIcon::fromTheme(QFileInfo(QString::fromStdString(m_editorPath)).completeBaseName(),
                             ResIcon(kNoEditorIcon)));
        m_externalEditor->setToolTip(
            QString::fromStdString(FormatResString(IDS_ENHANCE_EDITOR_TIP, editors.front().name)));
    } else {
        m_externalEditor->setIcon(ResIcon(kNoEditorIcon));
        m_externalEditor->setToolTip(ResText(IDS_ENHANCE_NO_EDITOR_TIP));
    }
}

bool CEnhanceImageDlg::OnInitDialog()
{
    // The set-up runs once, however often it is asked for; a second run would add the three tabs
    // again.
    if (m_initialised) return true;
    // The title: the template's caption and the file's name.
    const QString caption = ResDialogCaption(IDD_ENHANCE_IMAGE);
    const QString name = QFileInfo(QString::fromStdString(m_sourcePath)).fileName();
    setWindowTitle(
        QString::fromStdString(FormatString("%s - %s", caption.toStdString(), name.toStdString())));

    // The order must be that of the kEnhanceTab numbers, as CurrentTab returns the bare index.
    // Adding the first tab makes it current, so OnTabChange already runs here, before there is a
    // history.
    m_tabs->addTab(ResText(IDS_ENHANCE_TAB_ORIGINAL));
    m_tabs->addTab(ResText(IDS_ENHANCE_TAB_COMPARE));
    m_tabs->addTab(ResText(IDS_ENHANCE_TAB_EDITED));

    std::unique_ptr<CqvImage> picture = LoadWorkingPicture(m_sourcePath, &m_sourceHeader);
    if (!picture) {
        // Shown over the parent, because this window is not visible yet.
        ShowMessageText(parentWidget(), EnhanceCannotOpenText(m_sourcePath), MB_ICONSTOP, MB_OK);
        return false;
    }
    // Lossless cropping needs the JPEG's block size, and a block width above 0 is what enables its
    // box. A JPEG whose size cannot be read gets -1, which keeps the box off.
    if (m_sourceHeader.fileFormat == QV_FILE_JPEG &&
        !GetJpegBlockSize(m_sourcePath, m_blockWidth, m_blockHeight)) {
        m_blockWidth = -1;
        m_blockHeight = -1;
    }
    // The history takes over the decoded picture; later code reaches it through Working().
    m_history = std::make_unique<CEditHistory>(std::move(picture));

    SetUpButtons();
    SetUpEditor();
    // Set last, so that resize events and filtered keys arriving during the set-up are ignored.
    m_initialised = true;
    return true;
}

void CEnhanceImageDlg::SetUpEditor()
{
    // Both views start with the same picture. ShowWorking later replaces only that of m_edited, so
    // m_unedited goes on showing the picture as it was opened.
    const QImage shown = ToQImage(m_history->Working());
    for (CImageEditView* view : {m_unedited, m_edited}) {
        view->SetImage(shown);
        view->ShowScrollBars(true);
        view->FitToWindow();
        view->ShowHistogram(m_showHistogram);
    }
    m_histogram->setChecked(m_showHistogram);

    // Anchors: the tab strip stretches, the tool column keeps to the top right, the bottom
    // bar to the bottom left and OK and Cancel to the bottom right. The views are placed by
    // LayoutViews.
    AddAnchor(m_tabs, kAnchorTopLeft, kAnchorTopRight);
    AddAnchor(m_histogram, kAnchorTopRight);
    for (int id : {IDC_ENHANCE_TOOLS_LABEL, IDC_ENHANCE_HISTORY_LABEL, IDC_ENHANCE_UNDO,
                   IDC_ENHANCE_REDO, IDC_ENHANCE_REVERT, IDC_ENHANCE_TOOLS_SEPARATOR,
                   IDC_ENHANCE_PAGE_ICON, IDC_ENHANCE_PAGE_TITLE, IDC_ENHANCE_PAGE_PLACEHOLDER})
        AddAnchor(FindControl(this, id), kAnchorTopRight);
    for (QToolButton* button : m_toolButtons) AddAnchor(button, kAnchorTopRight);
    for (int id : {IDC_ENHANCE_ZOOM_LABEL, IDC_ENHANCE_ZOOM_IN, IDC_ENHANCE_ZOOM_OUT,
                   IDC_ENHANCE_ZOOM_LIST, IDC_ENHANCE_BAR_SEPARATOR1, IDC_ENHANCE_ROTATE_CW,
                   IDC_ENHANCE_ROTATE_CCW, IDC_ENHANCE_BAR_SEPARATOR2, IDC_ENHANCE_EXTERNAL_EDITOR,
                   IDC_ENHANCE_BAR_SEPARATOR3, IDC_ENHANCE_KEEP_EXIF, IDC_ENHANCE_AVOID_OVERWRITE})
        AddAnchor(FindControl(this, id), kAnchorBottomLeft);
    AddAnchor(m_ok, kAnchorBottomRight);
    AddAnchor(m_cancel, kAnchorBottomRight);
    // The size from which the next resizeEvent works out how far to move the edges of the views.
    m_previousClient = size();

    m_normalFont = m_pageTitle->font();
    m_boldFont = m_normalFont;
    m_boldFont.setWeight(QFont::Bold);
    m_pageTitle->setFont(m_boldFont);
    FindControl(this, IDC_ENHANCE_TOOLS_LABEL)->setFont(m_boldFont);
    m_pageIcon->setAlignment(Qt::AlignCenter);

    WriteControls();
    // The stored tab is set quietly and OnTabChange called by hand, so the layout is done exactly
    // once, even when that tab is already current and the bar would send no signal.
    const QSignalBlocker block(m_tabs);
    m_tabs->setCurrentIndex(m_tabMode);
    OnTabChange();
    // 0 is no tool, so SelectTool cannot take its shortcut for an unchanged tool and does build
    // the first page.
    m_tool = 0;
    SelectTool(m_lastUsedTool);
}

// ---- Tabs and view layout ----

int CEnhanceImageDlg::CurrentTab() const { return m_tabs->currentIndex(); }

void CEnhanceImageDlg::OnTabChange()
{
    const int tab = CurrentTab();
    if (m_compareLayout && tab == kEnhanceTabCompare) return;
    // The union of the two views also covers the gap between them, so it gives back the whole
    // undivided area.
    if (m_compareLayout) {
        m_area = m_unedited->geometry().united(m_edited->geometry());
        m_compareLayout = false;
    }
    // The views need their new sizes first, because the fit zoom is worked out from them.
    LayoutViews();
    UpdateZoomControls();
    ApplyFitZoom();
    UpdateEnables();
    m_ok->setFocus();
}

void CEnhanceImageDlg::LayoutViews()
{
    const int tab = CurrentTab();
    if (tab == kEnhanceTabCompare) {
        // Coming from a single-view tab, the unedited view still fills the whole area. Once the
        // layout is split it covers only its half, and m_area has to be used instead.
        const QRect area = m_compareLayout ? m_area : m_unedited->geometry();
        const QImage& picture = m_unedited->GetImage();
        // A portrait picture puts the views side by side, a landscape or square one puts them one
        // above the other: 3000 by 2000 is stacked. The unedited picture decides, so a rotation of
        // the edited one does not turn the layout.
        m_sideBySide = picture.width() < picture.height();
        if (m_sideBySide) {
            // For an area 800 wide from 0, split is (800 - 7) / 2 = 396: the unedited view takes
            // columns 0 to 395, the gap 396 to 402 and the edited view 403 to 799.
            const int split = area.left() + (area.width() - kCompareGap) / 2;
            // The split is the unedited view's right edge, outside it as window rectangles
            // count; the gap lies between it and the edited view.
            m_unedited->setGeometry(QRect(area.topLeft(), QPoint(split - 1, area.bottom())));
            m_edited->setGeometry(
                QRect(QPoint(split + kCompareGap, area.top()), area.bottomRight()));
        } else {
            // The same split along the height: 600 rows give 0 to 295 for the unedited view and
            // 303 to 599 for the edited one.
            const int split = area.top() + (area.height() - kCompareGap) / 2;
            m_unedited->setGeometry(QRect(area.topLeft(), QPoint(area.right(), split - 1)));
            m_edited->setGeometry(
                QRect(QPoint(area.left(), split + kCompareGap), area.bottomRight()));
        }
        m_compareLayout = true;
        m_unedited->show();
        m_edited->show();
        m_unedited->raise();
        m_edited->raise();
        return;
    }
    // The hidden view gets the full area as well, since a later change to the compare tab starts
    // from the geometry of the unedited view.
    m_unedited->setGeometry(m_area);
    m_edited->setGeometry(m_area);
    CImageEditView* shown = tab == kEnhanceTabUnedited ? m_unedited : m_edited;
    CImageEditView* hidden = tab == kEnhanceTabUnedited ? m_edited : m_unedited;
    hidden->hide();
    shown->show();
    shown->raise();
}

// The views have no anchors, so this moves their edges by the change in size since the last event.
// The base class runs first and handles the anchored controls.
void CEnhanceImageDlg::resizeEvent(QResizeEvent* event)
{
    CResizableDlg::resizeEvent(event);
    if (!m_initialised) return;
    const QSize client = size();
    if (m_previousClient.isValid()) {
        const int dx = client.width() - m_previousClient.width();
        const int dy = client.height() - m_previousClient.height();
        if (m_compareLayout) {
            QRect unedited = m_unedited->geometry();
            QRect edited = m_edited->geometry();
            edited.setRight(edited.right() + dx);
            edited.setBottom(edited.bottom() + dy);
            // The outer edges take the whole change and the two edges at the gap half of it each.
            // With dx = 10 both views grow by 5; with dx = 5 the unedited one grows by 2 and the
            // edited one by 3. Both inner edges move by the same amount, so the gap keeps its 7
            // pixels.
            if (m_sideBySide) {
                unedited.setBottom(unedited.bottom() + dy);
                unedited.setRight(unedited.right() + dx / 2);
                edited.setLeft(edited.left() + dx / 2);
            } else {
                unedited.setRight(unedited.right() + dx);
                unedited.setBottom(unedited.bottom() + dy / 2);
                edited.setTop(edited.top() + dy / 2);
            }
            m_unedited->setGeometry(unedited);
            m_edited->setGeometry(edited);
            m_area = unedited.united(edited);
        } else {
            // m_area itself is moved here and given to both views, so the hidden one also has the
            // right size when its tab is chosen.
            m_area.setRight(m_area.right() + dx);
            m_area.setBottom(m_area.bottom() + dy);
            m_unedited->setGeometry(m_area);
            m_edited->setGeometry(m_area);
        }
    }
    // Runs after the views have their new sizes; a chosen percentage is left alone.
    ApplyFitZoom();
    m_previousClient = client;
}

// ---- Zoom ----

int CEnhanceImageDlg::ZoomPercent(int entry) const
{
    // Takes the digits the row begins with: "150%" gives 150. A row that begins with none gives 0,
    // as toInt does for an empty text, and OnZoomSelect ignores that as a zoom.
    const QString text = m_zoomList->itemText(entry);
    int digits = 0;
    while (digits < text.size() && text[digits].isDigit()) ++digits;
    return text.left(digits).toInt();
}

void CEnhanceImageDlg::OnZoomSelect()
{
    // Brings m_zoomIndex up to date with the list before it is used. Row 0, or no row, fits the
    // picture; a row "50%" sets both views to 0.5.
    ReadControls();
    if (m_zoomIndex <= 0) {
        ApplyFitZoom();
        return;
    }
    const double zoom = ZoomPercent(m_zoomIndex) / 100.0;
    if (zoom <= 0) return;
    m_unedited->SetZoom(zoom);
    m_edited->SetZoom(zoom);
}

void CEnhanceImageDlg::ApplyFitZoom()
{
    // A percentage row stays in force, so this may be called after any change of size, picture or
    // tab and acts only while fitting is chosen.
    if (m_zoomList->currentIndex() > 0) return;
    if (CurrentTab() == kEnhanceTabCompare) {
        // Both views take the smaller fit zoom, so the pictures stay at one scale and both fit:
        // with 0.4 and 0.25, each is shown at 0.25.
        const double zoom = std::min(m_unedited->GetFitZoom(), m_edited->GetFitZoom());
        m_unedited->SetZoom(zoom);
        m_edited->SetZoom(zoom);
    } else {
        m_unedited->FitToWindow();
        m_edited->FitToWindow();
    }
}

// Finds where a fit zoom lies among the percentage rows, which must be in ascending order for
// this. With Fit, 25%, 50% and 100% and a zoom of 0.6, the result is row 2; a zoom below each
// percentage gives 0.
int CEnhanceImageDlg::HighestEntryBelowZoom() const
{
    const double percent = m_edited->GetZoom() * 100.0;
    int highest = 0;
    for (int entry = 1; entry < m_zoomList->count(); ++entry)
        if (ZoomPercent(entry) < percent) highest = entry;
    return highest;
}

void CEnhanceImageDlg::SelectZoomEntry(int entry)
{
    m_zoomList->setCurrentIndex(entry);
    OnZoomSelect();
}

void CEnhanceImageDlg::OnZoomIn()
{
    const int current = m_zoomList->currentIndex();
    const int last = m_zoomList->count() - 1;
    // From a fit zoom of 0.6 between rows 2 (50%) and 3 (100%), this goes to row 3; from a
    // percentage row it takes the next. Past the last row nothing happens.
    const int next = current <= 0 ? HighestEntryBelowZoom() + 1 : current + 1;
    if (next > last) return;
    SelectZoomEntry(next);
}

void CEnhanceImageDlg::OnZoomOut()
{
    const int current = m_zoomList->currentIndex();
    // From fit, the next smaller percentage is chosen; when there is none, the picture stays
    // fitted.
    if (current <= 0) {
        const int entry = HighestEntryBelowZoom();
        if (entry >= 1) SelectZoomEntry(entry);
        return;
    }
    // Stops at row 1, so zooming out from a percentage never changes over to fitting.
    SelectZoomEntry(std::max(1, current - 1));
}

void CEnhanceImageDlg::UpdateZoomControls()
{
    // A crop or a quarter turn can give the edited picture another size, as 3000 by 2000 becomes
    // 2000 by 3000. One percentage would then not show matching parts in both views, so the
    // compare tab falls back to fitting and locks the zoom controls; they are released once the
    // sizes agree or another tab is shown.
    const bool differ = m_unedited->GetImage().size() != m_edited->GetImage().size();
    const bool disable = CurrentTab() == kEnhanceTabCompare && differ;
    if (disable) {
        m_zoomList->setCurrentIndex(0);
        m_zoomIndex = 0;
        ApplyFitZoom();
    }
    m_zoomList->setEnabled(!disable);
    m_zoomIn->setEnabled(!disable);
    m_zoomOut->setEnabled(!disable);
}

void CEnhanceImageDlg::OnToggleHistogram()
{
    // The member leads and the box follows: after a click the box already shows the new state,
    // after the H key it has to be set.
    m_showHistogram = !m_showHistogram;
    m_histogram->setChecked(m_showHistogram);
    m_unedited->ShowHistogram(m_showHistogram);
    m_edited->ShowHistogram(m_showHistogram);
}

// Makes the other view follow by the same distance. Its overlay is erased only at the first step
// of a scroll; m_scrollLink marks the scroll as running until OnViewScrollEnded clears it.
void CEnhanceImageDlg::OnViewScrolled(CImageEditView* view, int dx, int dy)
{
    CImageEditView* other = view == m_unedited ? m_edited : m_unedited;
    if (!m_scrollLink) {
        other->EraseOverlay();
        m_scrollLink = true;
    }
    other->ScrollLinked(dx, dy);
}

void CEnhanceImageDlg::OnViewScrollEnded(CImageEditView* view, double ox, double oy)
{
    m_scrollLink = false;
    CImageEditView* other = view == m_unedited ? m_edited : m_unedited;
    // The final offsets are copied over, so the views end at the same place even if the single
    // steps left them apart.
    other->SetOffsets(ox, oy);
}

// ---- Controls and settings ----

void CEnhanceImageDlg::ReadControls()
{
    m_keepExif = m_keepExifBox->isChecked();
    m_avoidOverwrite = m_avoidOverwriteBox->isChecked();
    // A list without a current row reports -1, which counts as row 0, fit.
    m_zoomIndex = std::max(0, m_zoomList->currentIndex());
}

void CEnhanceImageDlg::WriteControls()
{
    m_keepExifBox->setChecked(m_keepExif);
    m_avoidOverwriteBox->setChecked(m_avoidOverwrite);
    // OnZoomSelect and UpdateZoomControls keep m_zoomIndex in step with the list, so writing it
    // back on a tool change leaves the zoom choice as it was.
    if (m_zoomIndex < m_zoomList->count()) m_zoomList->setCurrentIndex(m_zoomIndex);
}

void CEnhanceImageDlg::UpdateEnables()
{
    // The first tab added in OnInitDialog brings OnTabChange here before the history exists.
    if (!m_history) return;
    // While only the unedited picture is shown, nothing that edits is enabled, undo and redo
    // included. HandleKey tests these buttons, so the shortcuts obey the same rule.
    const bool editing = CurrentTab() != kEnhanceTabUnedited;
    for (QToolButton* button : m_toolButtons) button->setEnabled(editing);
    m_rotateCw->setEnabled(editing);
    m_rotateCcw->setEnabled(editing);
    m_pageIcon->setEnabled(editing);
    m_pageTitle->setEnabled(editing);
    m_undo->setEnabled(editing && m_history->CanUndo());
    m_revert->setEnabled(editing && m_history->CanUndo());
    m_redo->setEnabled(editing && m_history->CanRedo());
    m_externalEditor->setEnabled(editing && !m_editorPath.empty());
    // Each page control starts from the common state, and the conditions below can only switch it
    // off.
    for (QWidget* control : m_pageControls) {
        bool enabled = editing;
        const int id = ControlId(control);
        if (id == IDC_ENHANCE_LOSSLESS_CROP) enabled = enabled && m_blockWidth > 0;
        if (id == IDC_ENHANCE_REVERSE_RATIO)
            enabled = enabled && CropRatioReversible(CropRatioFor(
                                     m_cropRatio, QSize(Working().width, Working().height),
                                     m_reverseCropRatio));
        // A one-step correction stays off while an undoable entry of its kind exists, so it cannot
        // be applied on top of itself. Undoing that entry brings the button back.
        if (m_tool == kEnhanceToolAuto)
            for (const auto& [button, kind] : kOnceButtons)
                if (id == button && m_history->HasUndoOfKind(kind)) enabled = false;
        control->setEnabled(enabled);
    }
}

void CEnhanceImageDlg::OnDestroy()
{
    // Lets the closing work run only once, even if done is called again.
    if (m_destroyed) return;
    m_destroyed = true;
    if (m_initialised) {
        ReadControls();
        const int tab = CurrentTab();
        // The unedited tab is not remembered: closing on it stores the edited tab, while the
        // compare tab is stored as it is. The controls must be read before Save, which writes the
        // bound members.
        m_tabMode = tab == kEnhanceTabUnedited || tab < 0 ? kEnhanceTabEdited : tab;
        if (m_tool >= kEnhanceToolAuto) m_lastUsedTool = m_tool;
    }
    m_settings.Save();
    ClearToolPage();
}

// Saving and cancelling both end here, so the settings are stored before the base class ends the
// modal loop.
void CEnhanceImageDlg::done(int result)
{
    OnDestroy();
    CResizableDlg::done(result);
}

// ---- Keys and the wheel ----

void CEnhanceImageDlg::showEvent(QShowEvent* event)
{
    CResizableDlg::showEvent(event);
    // Keys go to the control with the focus, so the dialog sees them first only through a filter
    // on the application. It is installed while the window is shown, and the flag keeps installing
    // and removing in pairs.
    if (!m_filterInstalled) {
        qApp->installEventFilter(this);
        m_filterInstalled = true;
    }
}

void CEnhanceImageDlg::hideEvent(QHideEvent* event)
{
    if (m_filterInstalled) {
        qApp->removeEventFilter(this);
        m_filterInstalled = false;
    }
    CResizableDlg::hideEvent(event);
}

bool CEnhanceImageDlg::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Every event of the application passes here, so the rest is dropped at once.
    if (type != QEvent::KeyPress && type != QEvent::Wheel) return false;
    // The filter also sees input addressed to window objects that are no widgets. The cast leaves
    // those out, so a key is not handled once for the window and again for the control.
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only input meant for this window while it is the active one; a box or dialog opened
    // from here gets its keys as usual.
    if (!widget || !m_initialised || widget->window() != this || !isActiveWindow()) return false;
    if (type == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // Over a slider of the tool page the wheel moves that slider, which adjusts the picture
        // as a key does; at the end of its range the slider lets the wheel go on to the window,
        // where it does nothing.
        QWidget* under = widget->childAt(wheel->position().toPoint());
        // childAt returns null where the pointer is over the widget itself and not over one of its
        // children.
        if (!under) under = widget;
        for (QWidget* control : m_pageControls) {
            if (!qobject_cast<QSlider*>(control)) continue;
            if (under != control && !control->isAncestorOf(under)) continue;
            // Input addressed to the slider or a part of it goes on, since false lets an event
            // through. Input that was passed up to a parent because the slider did not use it is
            // consumed.
            const bool toTheSlider = widget == control || control->isAncestorOf(widget);
            return !toTheSlider;
        }
        // Anywhere else it zooms, consumed where it first arrives, so it acts once and never
        // scrolls a view or list.
        if (wheel->angleDelta().y() > 0)
            OnZoomOut();
        else
            OnZoomIn();
        return true;
    }
    return HandleKey(static_cast<QKeyEvent*>(event));
}

// True consumes the key before the focused control sees it; false lets it take its normal way.
bool CEnhanceImageDlg::HandleKey(QKeyEvent* key)
{
    const int code = key->key();
    const bool keypad = key->modifiers() & Qt::KeypadModifier;
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    // Tab moves the focus through the controls, the tool page's sliders among them, as in
    // every window; Ctrl+Tab (with Shift, backwards) steps through the view tabs.
    if ((code == Qt::Key_Tab || code == Qt::Key_Backtab) && ctrl) {
        const int count = m_tabs->count();
        if (count > 0) {
            // Shift with Tab may come as Key_Backtab or as Key_Tab with the Shift modifier; both
            // mean backwards. Adding count - 1 avoids a negative index: with three tabs, back from
            // 0 is (0 + 2) % 3 = 2, and forward from 2 is 0.
            const bool back = code == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            m_tabs->setCurrentIndex((CurrentTab() + (back ? count - 1 : 1)) % count);
        }
        return true;
    }
    // Consumed even when there is nothing to undo. The button's state decides, so the key does no
    // more than a click could.
    if (ctrl && code == Qt::Key_Z) {
        if (m_undo->isEnabled()) OnUndo();
        return true;
    }
    if (ctrl && code == Qt::Key_Y) {
        if (m_redo->isEnabled()) OnRedo();
        return true;
    }
    if (ctrl || (key->modifiers() & Qt::AltModifier)) return false;
    const QString text = key->text();
    // The typed text is tested beside the key code, so the sign is also found on keyboards where
    // another key produces it.
    if (code == Qt::Key_Plus || text == "+") {
        if (m_zoomIn->isEnabled()) OnZoomIn();
        return true;
    }
    if (code == Qt::Key_Minus || text == "-") {
        if (m_zoomOut->isEnabled()) OnZoomOut();
        return true;
    }
    // Digits typed into a text field or list belong to it.
    const bool digitsForZoom = keypad || !qobject_cast<QComboBox*>(QApplication::focusWidget());
    if ((code == Qt::Key_0 && digitsForZoom) || text == "=") {
        if (m_zoomList->isEnabled()) SelectZoomEntry(0);
        return true;
    }
    // Pairs of digit key and row in the zoom list, not percentages: 1, 2 and 3 pick rows 3, 4 and
    // 6. Changing the rows of the list means changing these numbers. If the row is missing, the
    // key is consumed without effect.
    static constexpr std::array<std::pair<int, int>, 3> kDigitEntries = {
        {{Qt::Key_1, 3}, {Qt::Key_2, 4}, {Qt::Key_3, 6}}};
    for (const auto& [digit, entry] : kDigitEntries) {
        if (code == digit && digitsForZoom) {
            if (m_zoomList->isEnabled() && entry < m_zoomList->count()) SelectZoomEntry(entry);
            return true;
        }
    }
    if (code == Qt::Key_H) {
        OnToggleHistogram();
        return true;
    }
    return false;
}

// ---- Tools and pages ----

void CEnhanceImageDlg::SelectTool(int tool) { SelectToolImpl(tool, false); }

// keepSliderEdit leaves an open slider edit running, which RestoreToolState needs for a redone
// slider entry; SelectTool passes false and so ends it.
void CEnhanceImageDlg::SelectToolImpl(int tool, bool keepSliderEdit)
{
    if (tool < kEnhanceToolAuto || tool > kEnhanceToolCrop) return;
    // A click on the current tool's button has just unchecked it, so the checked states are set
    // again although the page stays.
    if (tool == m_tool) {
        RefreshToolButtons();
        WriteControls();
        return;
    }
    m_tool = tool;
    RefreshToolButtons();
    WriteControls();
    // The old page must go before BuildPage puts the new controls into the same list.
    ClearToolPage();
    if (!keepSliderEdit && m_history && m_history->SliderEditOpen()) m_history->CloseSliderEdit();
    // Marking is switched off for each new page; StartPage turns it on again for the red-eye and
    // crop tools.
    m_edited->SetTrackerMode(false, false, false);
    m_pageTitle->setText(m_toolButtons[static_cast<size_t>(tool - 1)]->text());
    m_pageIcon->setPixmap(m_toolIcons[static_cast<size_t>(tool - 1)].pixmap(32, 32));
    BuildPage(tool);
    StartPage(tool);
    // Comes last because it goes through the controls of the page just built.
    UpdateEnables();
}

void CEnhanceImageDlg::RefreshToolButtons()
{
    for (size_t i = 0; i < m_toolButtons.size(); ++i) {
        const bool current = static_cast<int>(i) + 1 == m_tool;
        m_toolButtons[i]->setChecked(current);
        m_toolButtons[i]->setFont(current ? m_boldFont : m_normalFont);
    }
}

void CEnhanceImageDlg::BuildPage(int tool)
{
    const ToolInfo& info = kTools[static_cast<size_t>(tool - 1)];
    m_pageControls = BuildToolPage(this, info.page, m_placeholder, font());
    // Made last, the page's controls would come last in the focus order, after OK and Cancel:
    // Tab reaches them after the history buttons, in the page's own order.
    QWidget* before = m_revert;
    for (QWidget* control : m_pageControls) {
        if (!(control->focusPolicy() & Qt::TabFocus)) continue;
        QWidget::setTabOrder(before, control);
        before = control;
    }
    for (QWidget* control : m_pageControls) {
        AddAnchor(control, kAnchorTopRight);
        const int id = ControlId(control);
        // Notes on a page run over as many lines as their height holds.
        if (auto* label = qobject_cast<QLabel*>(control)) label->setWordWrap(true);
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            // An id without a case, such as that of the lossless crop box, leaves this null, and
            // the button gets no connection here.
            void (CEnhanceImageDlg::*handler)() = nullptr;
            switch (id) {
                case IDC_ENHANCE_COLOR_BALANCE:
                    handler = &CEnhanceImageDlg::OnAutoColorBalance;
                    break;
                case IDC_ENHANCE_SHADOWS_HIGHLIGHTS:
                    handler = &CEnhanceImageDlg::OnShadowsHighlights;
                    break;
                case IDC_ENHANCE_AUTO_LEVELS:
                    handler = &CEnhanceImageDlg::OnAutoLevels;
                    break;
                case IDC_ENHANCE_AUTO_CONTRAST:
                    handler = &CEnhanceImageDlg::OnAutoContrast;
                    break;
                case IDC_ENHANCE_SHARPEN:
                    handler = &CEnhanceImageDlg::OnSharpen;
                    break;
                case IDC_ENHANCE_RESET_SLIDERS:
                    handler = &CEnhanceImageDlg::OnResetSliders;
                    break;
                case IDC_ENHANCE_BLACK_WHITE:
                    handler = &CEnhanceImageDlg::OnBlackAndWhite;
                    break;
                case IDC_ENHANCE_SEPIA:
                    handler = &CEnhanceImageDlg::OnSepia;
                    break;
                case IDC_ENHANCE_REDEYE:
                    handler = &CEnhanceImageDlg::OnRedEye;
                    break;
                case IDC_ENHANCE_CROP:
                    handler = &CEnhanceImageDlg::OnCrop;
                    break;
                case IDC_ENHANCE_REVERSE_RATIO:
                    handler = &CEnhanceImageDlg::OnReverseRatio;
                    break;
                case IDC_ENHANCE_CUSTOM_RATIO:
                    handler = &CEnhanceImageDlg::OnCustomRatio;
                    break;
                case IDC_ENHANCE_RESET_SELECTION:
                    handler = &CEnhanceImageDlg::OnResetSelection;
                    break;
                case IDC_ENHANCE_BORDERS:
                    handler = &CEnhanceImageDlg::OnBorders;
                    break;
                default:
                    break;
            }
            if (handler)
                connect(button, &QAbstractButton::clicked, this,
                        [this, handler] { (this->*handler)(); });
        } else if (auto* slider = qobject_cast<QSlider*>(control)) {
            // The range and value are set before the signals are connected, so preparing a slider
            // never adjusts the picture.
            slider->setRange(-kSliderRange, kSliderRange);
            slider->setTickInterval(kSliderTick);
            slider->setTickPosition(QSlider::TicksBelow);
            slider->setValue(0);
            // A drag adjusts once, when the handle is let go; a step by key (arrows, Page Up
            // and Down, Home, End) or by the wheel adjusts at once, as the release does.
            void (CEnhanceImageDlg::*apply)() = nullptr;
            if (id == IDC_ENHANCE_BRIGHTNESS || id == IDC_ENHANCE_CONTRAST)
                apply = &CEnhanceImageDlg::ApplyBrightnessContrast;
            else if (id == IDC_ENHANCE_SATURATION)
                apply = &CEnhanceImageDlg::ApplySaturation;
            if (apply) {
                connect(slider, &QSlider::sliderReleased, this,
                        [this, apply] { (this->*apply)(); });
                connect(slider, &QSlider::valueChanged, this, [this, slider, apply] {
                    if (!slider->isSliderDown()) (this->*apply)();
                });
            }
        } else if (auto* list = qobject_cast<QComboBox*>(control)) {
            // Sent only for a choice by the user, so StartPage and RestoreToolState call
            // OnCropRatioChange themselves after setting the row.
            if (id == IDC_ENHANCE_CROP_RATIO)
                connect(list, &QComboBox::activated, this, [this] { OnCropRatioChange(); });
        }
    }
}

void CEnhanceImageDlg::StartPage(int tool)
{
    if (tool == kEnhanceToolRedEye) {
        m_edited->SetAspectRatio(0.0);
        m_edited->SetTrackerMode(true, false, false);
        // An empty selection drops whatever was marked under the previous tool.
        m_edited->SetSelection(CropSelection{});
    } else if (tool == kEnhanceToolCrop) {
        m_edited->SetTrackerMode(true, true, true);
        if (auto* list = qobject_cast<QComboBox*>(PageControl(IDC_ENHANCE_CROP_RATIO))) {
            const QSignalBlocker block(list);
            list->clear();
            for (const std::string& text : CropRatioTexts())
                list->addItem(QString::fromStdString(text));
            list->setCurrentIndex(m_cropRatio);
        }
        if (auto* reverse = qobject_cast<QCheckBox*>(PageControl(IDC_ENHANCE_REVERSE_RATIO)))
            reverse->setChecked(m_reverseCropRatio);
        OnCropRatioChange();
        if (auto* lossless = qobject_cast<QCheckBox*>(PageControl(IDC_ENHANCE_LOSSLESS_CROP))) {
            // The stored choice is shown only where the source has blocks. m_losslessCrop is not
            // changed here, so a picture that cannot use it does not by itself clear the setting.
            lossless->setEnabled(m_blockWidth > 0);
            lossless->setChecked(m_blockWidth > 0 && m_losslessCrop);
        }
    }
}

void CEnhanceImageDlg::ClearToolPage()
{
    // The controls are deleted at once, so this must not run from a signal of one of them. The
    // emptied list makes a second call do nothing, as when the destructor follows OnDestroy.
    for (QWidget* control : m_pageControls) delete control;
    m_pageControls.clear();
}

QWidget* CEnhanceImageDlg::PageControl(int id) const
{
    // Only the current page is searched, so the result is null for controls of other tools, and
    // callers have to test it.
    for (QWidget* control : m_pageControls)
        if (ControlId(control) == id) return control;
    return nullptr;
}

QSlider* CEnhanceImageDlg::PageSlider(int id) const
{
    return qobject_cast<QSlider*>(PageControl(id));
}

void CEnhanceImageDlg::SetSliders(int value1, int value2)
{
    // Showing values is no adjustment: the sliders' own change signals stay quiet.
    const auto show = [](QSlider* slider, int value) {
        if (!slider) return;
        const QSignalBlocker quiet(slider);
        slider->setValue(value);
    };
    // The meaning of the values depends on the page: brightness and contrast on one, saturation
    // alone on the other, where value2 is not used. On pages without sliders the call does
    // nothing.
    if (m_tool == kEnhanceToolBrightness) {
        show(PageSlider(IDC_ENHANCE_BRIGHTNESS), value1);
        show(PageSlider(IDC_ENHANCE_CONTRAST), value2);
    } else if (m_tool == kEnhanceToolColor) {
        show(PageSlider(IDC_ENHANCE_SATURATION), value1);
    }
}

// ---- History ----

void CEnhanceImageDlg::ShowWorking() { m_edited->SetImage(ToQImage(Working())); }

void CEnhanceImageDlg::AfterHistoryChange(bool keepFocus)
{
    UpdateEnables();
    // The button just used may have been disabled by UpdateEnables, so the focus moves to OK
    // unless the caller asks to keep it.
    if (!keepFocus) m_ok->setFocus();
    // This may set the zoom list back to row 0, which ApplyFitZoom tests, so it has to come first.
    UpdateZoomControls();
    ApplyFitZoom();
}

void CEnhanceImageDlg::PushHistory(const EditStep& step, std::unique_ptr<CqvImage> result)
{
    // A null result means the operation gave no picture; the history, an open slider edit and the
    // view all stay as they are.
    if (!result) return;
    // Another operation ends an open slider edit: its entry stays, and the sliders start
    // again from the new picture, so a later release never adjusts the picture from before
    // this operation.
    if (m_history->SliderEditOpen()) {
        m_history->CloseSliderEdit();
        SetSliders(0, 0);
    }
    // When the history does not take the step, the view and the buttons are left alone.
    if (!m_history->Push(step, std::move(result))) return;
    ShowWorking();
    AfterHistoryChange();
}

void CEnhanceImageDlg::OnUndo()
{
    if (!m_history->CanUndo()) return;
    const size_t count = m_history->UndoCount();
    const EditStep step = m_history->Undo();
    // Out of memory the history stays as it was, and so do the picture and the tool.
    if (m_history->UndoCount() == count) return;
    // The new picture must be in the view before RestoreToolState, which ends by comparing the
    // sizes of the two views for the zoom.
    ShowWorking();
    RestoreToolState(step, true);
}

void CEnhanceImageDlg::OnRedo()
{
    if (!m_history->CanRedo()) return;
    const size_t count = m_history->RedoCount();
    const EditStep step = m_history->Redo();
    // An unchanged count means the redo did not take place, as in OnUndo.
    if (m_history->RedoCount() == count) return;
    ShowWorking();
    RestoreToolState(step, false);
}

void CEnhanceImageDlg::RestoreToolState(const EditStep& step, bool undone)
{
    const bool sliderKind =
        step.kind == EditKind::BrightnessContrast || step.kind == EditKind::Saturation;
    const int tool = ToolOfKind(step.kind);
    // A redone slider entry continues its slider edit, which the tool change must not end.
    if (tool != 0) SelectToolImpl(tool, sliderKind && !undone);
    if (sliderKind) {
        if (undone) {
            const size_t count = m_history->UndoCount();
            // After the undo, the last remaining entry decides what the sliders show. With two
            // brightness entries of 20 and 50, undoing the second puts the slider at 20; undoing
            // the first as well puts it at 0, if no brightness entry comes before it.
            const bool previousSame = count > 0 && m_history->UndoStep(count - 1).kind == step.kind;
            if (previousSame) {
                SetSliders(m_history->UndoStep(count - 1).value1,
                           m_history->UndoStep(count - 1).value2);
                // The sliders show that entry's values: moving them again adjusts its picture
                // before, never the adjusted one a second time.
                (void)m_history->ReopenSliderEdit();
            } else {
                SetSliders(0, 0);
            }
        } else {
            SetSliders(step.value1, step.value2);
        }
    }
    if (step.kind == EditKind::RedEye)
        m_edited->SetSelection({step.left, step.top, step.right, step.bottom});
    if (step.kind == EditKind::Crop) {
        // Undone, the crop's rectangle is waiting again; redone, nothing is, as after the crop.
        if (undone)
            m_edited->SetSelection({step.left, step.top, step.right, step.bottom});
        else
            m_edited->SetSelection(CropSelection{});
        if (auto* list = qobject_cast<QComboBox*>(PageControl(IDC_ENHANCE_CROP_RATIO))) {
            // For a crop, value1 is the row in the ratio list it was made with. A number outside
            // the list leaves the row as it is.
            if (step.value1 >= 0 && step.value1 < list->count()) list->setCurrentIndex(step.value1);
            OnCropRatioChange();
        }
    }
    AfterHistoryChange();
}

void CEnhanceImageDlg::OnRevert()
{
    CWaitCursor wait;
    // No header is asked for: the one filled on opening still describes the source.
    std::unique_ptr<CqvImage> picture = LoadWorkingPicture(m_sourcePath, nullptr);
    if (!picture) {
        // The source went away or was damaged meanwhile: the edits stay, so nothing is lost.
        ShowMessageText(this, FormatResString(IDS_ENHANCE_REVERT_FAILED, m_sourcePath),
                        MB_ICONEXCLAMATION, MB_OK);
        return;
    }
    m_history->Reset(std::move(picture));
    SelectTool(kEnhanceToolAuto);
    SetSliders(0, 0);
    ShowWorking();
    AfterHistoryChange();
}

// ---- Save, cancel, external editor ----

void CEnhanceImageDlg::accept() { OnSave(); }

// Escape and the window's close button also reach a QDialog through reject, so they put the same
// question as Cancel.
void CEnhanceImageDlg::reject() { OnCancel(); }

void CEnhanceImageDlg::OnSave()
{
    if (!m_initialised) return;
    // Only a selection that waits to be applied is worth the question: after a crop there is
    // none, and a Yes (the default, taken by Enter) would crop the picture a second time.
    if (m_tool == kEnhanceToolCrop && !m_edited->GetSelection().IsEmpty()) {
        const int answer =
            ShowMessage(this, IDS_ENHANCE_APPLY_CROP, MB_ICONQUESTION, MB_YESNOCANCEL);
        // A message box that gives no answer counts as Cancel and returns to the editor. No goes
        // on to save the picture without the crop.
        if (answer == IDCANCEL || answer == 0) return;
        if (answer == IDYES) OnCrop();
    }
    ReadControls();
    EnhanceSaveInput input;
    input.sourcePath = m_sourcePath;
    input.sourceFormat = m_sourceHeader.fileFormat;
    // The save works on the dialog's own picture through this pointer. It is taken after a
    // possible OnCrop, which changes the working picture.
    input.working = &Working();
    input.history = m_history.get();
    input.keepMetadata = m_keepExif;
    input.avoidOverwrite = m_avoidOverwrite;
    CEnhanceSaveDialogPrompts prompts(this);
    std::string saved;
    // A failed write was reported by the save; the dialog stays open with every edit.
    if (SaveEnhancedPicture(input, prompts, saved) != EnhanceSaveOutcome::Saved) return;
    SavedPath = saved;
    // done is called directly, because accept would lead back into OnSave. SavedPath is set before
    // it, for RunEnhanceEditor to read once the loop has ended.
    done(QDialog::Accepted);
}

void CEnhanceImageDlg::OnCancel()
{
    const QPointer<CEnhanceImageDlg> self(this);
    // The question comes only when there is an edit to lose and the quit has not asked already.
    // Any answer but Yes keeps the editor open.
    if (!m_discardForQuit && m_history && m_history->CanUndo() &&
        ShowMessage(this, IDS_ENHANCE_DISCARD_EDITS, MB_ICONEXCLAMATION, MB_YESNO,
                    kDiscardEditsAnswer, true) != IDYES)
        return;
    // The editor may have been closed while the question was open.
    if (self) done(QDialog::Rejected);
}

bool CEnhanceImageDlg::HasUnsavedWork()
{
    // An entry that can be undone is what counts as unsaved work, so a picture with every step
    // undone asks nothing. An editor that is already closing does not count.
    return m_initialised && !m_destroyed && isVisible() && m_history && m_history->CanUndo();
}

bool CEnhanceImageDlg::ConfirmDiscardForQuit()
{
    // A remembered No would refuse every quit without a word: the quit puts the question
    // anyway, without offering to remember its answer.
    const bool rememberedNo = ClumMessageBox::GetRememberedAnswer(kDiscardEditsAnswer) == IDNO;
    if (ShowMessage(this, IDS_ENHANCE_DISCARD_EDITS, MB_ICONEXCLAMATION, MB_YESNO,
                    rememberedNo ? 0 : kDiscardEditsAnswer, true) != IDYES)
        return false;
    // Lets OnCancel close the editor afterwards without putting the same question again.
    m_discardForQuit = true;
    return true;
}

void CEnhanceImageDlg::OnExternalEditor()
{
    if (m_editorPath.empty()) return;
    CExternalEditorDialogPrompts prompts(this);
    std::unique_ptr<CqvImage> edited = RunExternalEditor(m_editorPath, Working(), prompts);
    // No picture came back, so the history stays as it is. Otherwise the whole result becomes a
    // single step, and one undo takes back everything done in the external program.
    if (!edited) return;
    EditStep step;
    step.kind = EditKind::ExternalEditor;
    PushHistory(step, std::move(edited));
}
