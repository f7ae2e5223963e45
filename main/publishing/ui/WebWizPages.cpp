/*
 * Builds the pages of the web gallery wizard and moves their values between the controls and the
 * WebGallerySettings record behind them. A page's OnInitDialog creates and wires the controls,
 * applies the dialog texts and then hands over to CWebWizPage::OnInitDialog; DoDataExchange loads
 * or saves in one routine, the direction given by SaveAndValidate. UpdateControls works from the
 * record, not from the widgets, so a handler must put a change in the record before calling it.
 * Choices cross pages through that record: the index type set on one page decides what the folder,
 * image and index detail pages enable, and the background colour reaches the border settings.
 */
#include "main/publishing/ui/WebWizPages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextEdit>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/ResourceUi.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/ChoiceWindowBtn.h"
#include "main/core/ui/ColorButton.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PageControls.h"
#include "main/core/ui/Separator.h"
#include "main/publishing/WebColor.h"
#include "main/publishing/ui/WebWizNavigationDlg.h"
#include "resources/TextIds.h"

namespace {

constexpr int kWizBrowseIcon = 503;
// Passed to ShowMessage twice: as the text to show and, cast to int, as its last argument.
constexpr uint32_t kFrameLayoutQuestion = 5229;
constexpr uint32_t kTemplateMissing = 5230;
// The caption type at which UpdateControls enables the button with the caption items. Types are
// combo box positions, so this number depends on the order of the lines in
// IDS_WEBWIZ_CAPTION_TYPES.
constexpr int kExifCaption = 6;
// Labels of the fields; each page's template names its own.
constexpr int IDC_WEBWIZ_LABEL = 21970;

// One text holds all the entries, separated by line feeds. The record stores an entry's position,
// so reordering the lines changes what stored numbers mean, and a trailing line feed would add an
// empty entry.
void FillWizCombo(QComboBox* box, uint32_t linesId)
{
    box->addItems(ResText(linesId).split(QLatin1Char('\n')));
}

// The grid a page lays its controls out in: headings across, labels left of their fields.
class CPageGrid
{
public:
    // Constructing the layout with the page installs it as the page's layout, so a page can have
    // just one such grid.
    explicit CPageGrid(QWidget* page) : m_page(page), m_grid(new QGridLayout(page))
    {
        // Column 1 holds the fields and takes the spare width; labels and trailing controls keep
        // their natural size.
        m_grid->setColumnStretch(1, 1);
    }
    // Spans all four columns that FieldWithLabel can fill: label, field and two trailing controls.
    void Across(QWidget* control) { m_grid->addWidget(control, m_row++, 0, 1, 4); }
    // A labelled field with up to two controls after it; the label's id counts up per page.
    void Field(QWidget* field, QWidget* after = nullptr, QWidget* last = nullptr)
    {
        // The first call on a page gives its label id 21970, the second 21971, and so on. The
        // page's texts go by these ids, so inserting or moving a field shifts the labels of those
        // after it.
        FieldWithLabel(MakeLabel(m_page, IDC_WEBWIZ_LABEL + m_labels++, field), field, after, last);
    }
    // A labelled field that sits in a row of its own (with its spin arrows).
    void FieldInRow(QWidget* field, QWidget* row)
    {
        // The label is made for the field itself, while the grid receives the row that contains
        // it. It draws on the same label count as Field.
        FieldWithLabel(MakeLabel(m_page, IDC_WEBWIZ_LABEL + m_labels++, field), row);
    }
    // For labels with an id of their own, or a check box standing in as the label. The label count
    // stays as it is, so these rows do not shift the ids that Field hands out.
    void FieldWithLabel(QWidget* label, QWidget* field, QWidget* after = nullptr,
                        QWidget* last = nullptr)
    {
        m_grid->addWidget(label, m_row, 0);
        m_grid->addWidget(field, m_row, 1);
        if (after) m_grid->addWidget(after, m_row, 2);
        if (last) m_grid->addWidget(last, m_row, 3);
        ++m_row;
    }
    // To be called after the last control: m_row is then the first free row, and giving it the
    // stretch packs the rows above it at the top of the page.
    void End() { m_grid->setRowStretch(m_row, 1); }

private:
    QWidget* m_page;
    QGridLayout* m_grid;
    // The next free row; Across and FieldWithLabel move it on by one.
    int m_row = 0;
    int m_labels = 0;
};

QComboBox* MakeWizCombo(QWidget* page, int id, uint32_t linesId)
{
    // Filled as soon as it is made, since a stored index can be selected only once its entry
    // exists.
    auto* box = MakeControl<QComboBox>(page, id);
    FillWizCombo(box, linesId);
    return box;
}

QPushButton* MakeWizBrowseButton(QWidget* page)
{
    // The folders page and the two template pages share this id. Lookups start from a page, so the
    // buttons do not get mixed up.
    auto* browse = MakeButton(page, IDC_WEBWIZ_BROWSE);
    browse->setIcon(ResIcon(kWizBrowseIcon));
    return browse;
}

// The use-template switch and the template's file of the Index details and Pages pages.
void AddTemplateRows(CPageGrid& grid, QWidget* page)
{
    grid.Across(MakeControl<CCheckBoxSeparator>(page, IDC_WEBWIZ_USE_TEMPLATE));
    grid.Field(MakeControl<QLineEdit>(page, IDC_WEBWIZ_TEMPLATE), MakeWizBrowseButton(page));
}

// A whole number in a field, checked against its range when saved.
bool DDX_Number(CDataExchange& dx, int id, int& value, int minimum, int maximum)
{
    // The range check runs only if DDX_TextInt succeeds, so text that was not taken as a number is
    // not judged by its range as well.
    return DDX_TextInt(dx, id, value) && DDV_RangeInt(dx, value, minimum, maximum);
}

void EnableWizControls(const QWidget* page, std::initializer_list<int> ids, bool enabled)
{
    for (const int id : ids) EnableControl(page, id, enabled);
}

// Ids without a control on the page are skipped. Hiding only affects the display: DoDataExchange
// names the same controls whether they are shown or not. The grid gives hidden rows no space.
void ShowWizControls(const QWidget* page, std::initializer_list<int> ids, bool shown)
{
    for (const int id : ids)
        if (QWidget* control = FindControl(page, id)) control->setVisible(shown);
}

// A box that is not on the page counts as unchecked.
bool IsWizBoxChecked(const QWidget* page, int id)
{
    const auto* box = FindControl<QAbstractButton>(page, id);
    return box && box->isChecked();
}

// A number field with up and down arrows right beside it, as a spin control beside its buddy;
// the row that holds both.
QWidget* MakeSpinRow(QWidget* page, QLineEdit* buddy, int spinId)
{
    auto* row = new QWidget(page);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* spin = MakeControl<QSpinBox>(page, spinId);
    spin->setParent(row);
    // The same limits as the range check of the columns and rows in DDX_Number. Set before the
    // signals are connected: raising the spin box's initial 0 to 1 emits valueChanged, which would
    // otherwise write 1 into the field.
    spin->setRange(1, 999);
    // Only the arrows show: the number is the field's.
    spin->setFixedWidth(spin->sizeHint().height());
    QPalette palette = spin->palette();
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::HighlightedText})
        palette.setColor(role, Qt::transparent);
    palette.setColor(QPalette::Highlight, Qt::transparent);
    spin->setPalette(palette);
    // Clicking the arrows leaves the keyboard focus in the field.
    spin->setFocusPolicy(Qt::NoFocus);
    buddy->setParent(row);
    layout->addWidget(buddy);
    layout->addWidget(spin);
    // The stretch takes the spare width, so the arrows stay right beside the field.
    layout->addStretch(1);
    // An arrow click writes the new number into the field. The field's textChanged then sets the
    // spin box to the value it already has, and the round ends there.
    QObject::connect(spin, &QSpinBox::valueChanged, buddy,
                     [buddy](int value) { buddy->setText(QString::number(value)); });
    QObject::connect(buddy, &QLineEdit::textChanged, spin, [spin](const QString& text) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        // Text that is no whole number, such as an empty field during typing, leaves the spin box
        // at its last value, from which the arrows go on.
        if (!ok) return;
        // Without the blocker, the spin box would rewrite the field while the user types. With
        // 1000 typed it stops at 999, but the field keeps 1000 for the range check at saving.
        const QSignalBlocker quiet(spin);
        spin->setValue(value);
    });
    return row;
}

// Edits a bar in the navigation-bar editor; the record changes only after OK.
void EditNavigation(QWidget* page, NavigationBarSettings& navigation, bool indexMode)
{
    CWebWizNavigationDlg dialog(page, indexMode);
    dialog.bar = navigation;
    if (dialog.DoModal() == QDialog::Accepted) navigation = dialog.bar;
}

// The use-template check box, its path and its browse button of the Index details and Pages
// pages.
void ConnectTemplate(CWebWizPage* page, bool& useTemplate, std::string& path,
                     const std::function<void()>& update)
{
    // Used by both connections below. It keeps a reference to the path, so the string must outlive
    // the page's connections; callers pass members of the settings record. Cancelling the file
    // dialog leaves the path untouched.
    auto browse = [page, &path] {
        std::string chosen;
        if (!AskWebWizFile(page, false, WebWizHtmlFilter(), std::string(), std::string(), chosen))
            return;
        path = chosen;
        (void)page->UpdateData(false);
    };
    // Connected to clicked, which Qt emits for a user's click but not for setChecked. Loading the
    // page therefore does not flip the switch in the record.
    QObject::connect(FindControl<QAbstractButton>(page, IDC_WEBWIZ_USE_TEMPLATE),
                     &QAbstractButton::clicked, page, [&useTemplate, &path, update, browse] {
                         // The flag is flipped in the record directly, with no exchange, so that
                         // update sees the new state at once. This relies on box and record
                         // agreeing before the click.
                         useTemplate = !useTemplate;
                         update();
                         // Switching a template on with no path yet asks for the file straight
                         // away. If that is cancelled, the switch stays on with an empty path, and
                         // DDX_Template refuses the next save.
                         if (useTemplate && path.empty()) browse();
                     });
    QObject::connect(FindControl<QPushButton>(page, IDC_WEBWIZ_BROWSE), &QPushButton::clicked, page,
                     browse);
}

// Saving a page with a template switched on but not named fails, so the page stays.
bool DDX_Template(CDataExchange& dx, bool& useTemplate, std::string& path)
{
    DDX_CheckBool(dx, IDC_WEBWIZ_USE_TEMPLATE, useTemplate);
    DDX_EditString(dx, IDC_WEBWIZ_TEMPLATE, path);
    // Checked only when saving, and only if nothing earlier in the same exchange has failed, so
    // the user does not get this message on top of another field's. The record already holds both
    // values at this point.
    if (dx.SaveAndValidate() && !dx.Failed() && useTemplate && path.empty()) {
        (void)ShowMessage(dx.Dialog(), kTemplateMissing, MB_ICONHAND, MB_OK);
        // Set before Fail, which is not told itself which control is at fault.
        dx.SetLastControl(FindControl(dx.Dialog(), IDC_WEBWIZ_TEMPLATE));
        dx.Fail();
    }
    // Also false when an earlier field of the same exchange failed, not just for a missing
    // template.
    return !dx.Failed();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void CWebWizCaptionChoices::Fill(CChoiceWindowBtn* button, const CaptionSettings& caption) const
{
    // Position i links a text here, a choice of the button and caption.items[i], so the ids must
    // keep the order of the items. If ItemCount grows without a new id, the last entries become 0.
    static constexpr uint32_t kTexts[CaptionSettings::ItemCount] = {
        5122, 5123, 5127, 5124, 5147, 5128, 5129, 5133, 5130, 5170, 5132, 5131};
    // Fill runs on every load, so the old choices have to go first or the list would grow by
    // ItemCount each time.
    button->RemoveAllChoices();
    for (int i = 0; i < CaptionSettings::ItemCount; ++i)
        button->AddChoice(ResText(kTexts[i]).toStdString(),
                          caption.items[static_cast<size_t>(i)] ? 1 : 0);
}

// Serves the captions of both the index and the picture pages, which use the same combo box ids;
// the caller picks the record. The type is exchanged here, so callers run UpdateControls
// afterwards to enable the button by the new type.
void CWebWizCaptionChoices::Exchange(CDataExchange& dx, CChoiceWindowBtn* button,
                                     CaptionSettings& caption) const
{
    DDX_CBIndex(dx, IDC_WEBWIZ_CAPTION_TYPE, caption.type);
    DDX_CBIndex(dx, IDC_WEBWIZ_CAPTION_POSITION, caption.position);
    // Loading rebuilds the button's choices from the record; saving reads them back by position.
    // The save loop also stops at the button's own count, so with no choices filled in yet the
    // record's items stay as they are.
    if (!dx.SaveAndValidate()) {
        Fill(button, caption);
        return;
    }
    // Written back on every save, whether or not the button is enabled.
    for (int i = 0; i < CaptionSettings::ItemCount && i < button->GetChoiceCount(); ++i)
        caption.items[static_cast<size_t>(i)] = button->GetChoiceValue(i) == 1;
}

// ---------------------------------------------------------------------------------------------

CWebWizGeneralPage::CWebWizGeneralPage(WebGallerySettings* settings)
    : CWebWizPage(IDD_WEBWIZ_GENERAL, 5232, settings)
{
}

bool CWebWizGeneralPage::OnInitDialog()
{
    CPageGrid grid(this);
    grid.Across(MakeControl<CStaticSeparator>(this, 1416));
    grid.Field(MakeControl<QLineEdit>(this, IDC_WEBWIZ_TITLE));
    grid.Field(MakeControl<QLineEdit>(this, IDC_WEBWIZ_HOME_URL));
    grid.Across(MakeControl<CStaticSeparator>(this, 1417));
    const QStringList labels = ResText(IDS_WEB_COLORS_LABELS).split(QLatin1Char('\n'));
    // A default-constructed record supplies the standard colours. Their order (background, text,
    // link, active link, visited link) is repeated in DoDataExchange and ButtonsToTexts and must
    // match the field ids, which count up from IDC_WEBWIZ_BACKGROUND.
    const WebGallerySettings fresh;
    const std::string defaults[5] = {fresh.backgroundColor, fresh.textColor, fresh.linkColor,
                                     fresh.activeLinkColor, fresh.visitedLinkColor};
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        auto* edit = MakeControl<QLineEdit>(this, IDC_WEBWIZ_BACKGROUND + static_cast<int>(i));
        m_buttons[i] = MakeControl<CColorButton>(this, kWebWizColorButtons[i]);
        m_buttons[i]->SetDefaultText(ResText(IDS_COLOR_DEFAULT));
        m_buttons[i]->SetCustomText(ResText(IDS_COLOR_CUSTOM));
        uint32_t standard = 0;
        // A default that does not parse as a colour leaves the button without a standard colour
        // set here.
        if (WebColorToRGB(defaults[i], standard)) m_buttons[i]->SetDefaultColor(standard);
        // The labels come from the lines of one text. If it has fewer lines than there are
        // colours, the remaining labels are empty rather than read past the end.
        auto* label =
            new QLabel(static_cast<int>(i) < labels.size() ? labels[int(i)] : QString(), this);
        label->setBuddy(edit);
        grid.FieldWithLabel(label, edit, m_buttons[i]);
        // While a load fills the five fields, m_loading holds these calls back. Otherwise the
        // buttons would be set from a mix of new and old texts; DoDataExchange updates them once
        // at the end.
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!m_loading) TextsToButtons();
        });
        connect(m_buttons[i], &CColorButton::colorChosen, this, [this] { ButtonsToTexts(); });
        // A pop-up closed without a choice rewrites the texts as well; queued, so that a
        // choice from the menu has reached the button first.
        connect(
            m_buttons[i]->Menu(), &QMenu::aboutToHide, this, [this] { ButtonsToTexts(); },
            Qt::QueuedConnection);
    }
    m_preview = MakeControl<QTextEdit>(this, IDC_WEBWIZ_PREVIEW);
    m_preview->setReadOnly(true);
    m_preview->setMinimumHeight(110);
    grid.Across(m_preview);
    grid.End();
    // Applied after the last control is made, because it looks to the controls on the page, and
    // before the base class takes over.
    ApplyDialogTexts(this, IDD_WEBWIZ_GENERAL);
    return CWebWizPage::OnInitDialog();
}

void CWebWizGeneralPage::DoDataExchange(CDataExchange& dx)
{
    WebGallerySettings& s = *m_settings;
    // True only during a load, to keep the textChanged handlers quiet. A save leaves it false.
    m_loading = !dx.SaveAndValidate();
    DDX_EditString(dx, IDC_WEBWIZ_TITLE, s.title);
    DDX_EditString(dx, IDC_WEBWIZ_HOME_URL, s.homeUrl);
    std::string* colors[5] = {&s.backgroundColor, &s.textColor, &s.linkColor, &s.activeLinkColor,
                              &s.visitedLinkColor};
    // Colours are exchanged as text, so a typed colour name stays a name in the record.
    for (int i = 0; i < 5; ++i) DDX_EditString(dx, IDC_WEBWIZ_BACKGROUND + i, *colors[i]);
    if (m_loading) {
        // Cleared first, then one TextsToButtons call brings all buttons and the preview in line
        // with the loaded texts.
        m_loading = false;
        TextsToButtons();
    }
}

void CWebWizGeneralPage::OnSetActive()
{
    (void)UpdateData(false);
    DrawPreview();
}

// Runs from text to button; ButtonsToTexts goes the other way. When a text does not parse, the
// button loses its icon but keeps its last colour, and the preview goes on drawing with that one
// until the text parses again.
void CWebWizGeneralPage::TextsToButtons()
{
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const auto* edit = FindControl<QLineEdit>(this, IDC_WEBWIZ_BACKGROUND + int(i));
        uint32_t color = 0;
        m_hasColor[i] = edit && WebColorToRGB(edit->text().toStdString(), color);
        if (m_hasColor[i])
            m_buttons[i]->SetColor(color);
        else
            m_buttons[i]->setIcon(QIcon());  // no colour, the last one kept underneath
    }
    DrawPreview();
}

// Takes all five colours from the buttons, not just the one chosen, so each text ends up in the
// form ColorToWebName gives. The reload that follows passes through DoDataExchange, whose
// m_loading guard keeps the changed fields from calling back one by one.
void CWebWizGeneralPage::ButtonsToTexts()
{
    WebGallerySettings& s = *m_settings;
    std::string* colors[5] = {&s.backgroundColor, &s.textColor, &s.linkColor, &s.activeLinkColor,
                              &s.visitedLinkColor};
    for (size_t i = 0; i < m_buttons.size(); ++i)
        *colors[i] = ColorToWebName(m_buttons[i]->GetColor(), "#", false);
    // The framed thumbnails and pictures stand on the page's background.
    s.thumbnailBorders.shadowBackColor = m_buttons[0]->GetColor();
    s.pictureBorders.shadowBackColor = m_buttons[0]->GetColor();
    (void)UpdateData(false);
    DrawPreview();
}

void CWebWizGeneralPage::DrawPreview()
{
    // The buttons exist before the preview does, so a draw asked for in between has to be
    // harmless.
    if (!m_preview) return;
    const auto color = [this](size_t i) {
        return CColorButton::ToQColor(m_buttons[i]->GetColor());
    };
    QPalette palette = m_preview->palette();
    // Base is the colour role behind the text of an edit control; the background is colour 0.
    palette.setColor(QPalette::Base, color(0));
    m_preview->setPalette(palette);
    m_preview->clear();
    QTextCursor cursor(m_preview->document());
    const QStringList lines = ResText(IDS_WEB_COLORS_SAMPLE).split(QLatin1Char('\n'));
    for (int line = 0; line < 4; ++line) {
        // The extra block leaves an empty line between samples, and the first insertBlock one at
        // the top. Counting the document's blocks from 0, the four samples land in blocks 1, 3, 5
        // and 7.
        if (line > 0) cursor.insertBlock();
        cursor.insertBlock();
        QTextCharFormat format;
        format.setForeground(color(static_cast<size_t>(line) + 1));
        cursor.insertText(QStringLiteral("   ") + (line < lines.size() ? lines[line] : QString()),
                          format);
    }
}

// ---------------------------------------------------------------------------------------------

CWebWizFoldersPage::CWebWizFoldersPage(WebGallerySettings* settings)
    : CWebWizPage(IDD_WEBWIZ_FOLDERS, 5233, settings)
{
}

bool CWebWizFoldersPage::OnInitDialog()
{
    CPageGrid grid(this);
    grid.Across(MakeControl<CStaticSeparator>(this, 1022));
    auto* browse = MakeWizBrowseButton(this);
    grid.Field(MakeControl<QLineEdit>(this, IDC_WEBWIZ_TARGET), browse);
    grid.Field(MakeControl<QLineEdit>(this, IDC_WEBWIZ_START_PAGE));
    grid.Across(MakeCheckBox(this, IDC_WEBWIZ_OVERWRITE));
    grid.Across(MakeCheckBox(this, IDC_WEBWIZ_EMPTY));
    auto* advanced = MakeControl<CCheckBoxSeparator>(this, IDC_WEBWIZ_FOLDERS_ADVANCED);
    grid.Across(advanced);
    // The sub-folders, labels 1406 to 1409 beside fields 1410 to 1413.
    for (int i = 0; i < 4; ++i) {
        auto* field = MakeControl<QLineEdit>(this, IDC_WEBWIZ_PAGES_FOLDER + i);
        grid.FieldWithLabel(MakeLabel(this, 1406 + i, field), field);
    }
    grid.End();
    ApplyDialogTexts(this, IDD_WEBWIZ_FOLDERS);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(advanced, &QCheckBox::clicked, this, [this] { ShowAdvanced(); });
    // A new box is unchecked, so the sub-folder rows start hidden. The box is not part of the
    // exchange and only controls the display.
    ShowAdvanced();
    return CWebWizPage::OnInitDialog();
}

void CWebWizFoldersPage::DoDataExchange(CDataExchange& dx)
{
    WebGallerySettings& s = *m_settings;
    DDX_EditString(dx, IDC_WEBWIZ_TARGET, s.targetFolder);
    DDX_EditString(dx, IDC_WEBWIZ_START_PAGE, s.startPage);
    DDX_EditString(dx, IDC_WEBWIZ_PAGES_FOLDER, s.pagesFolder);
    DDX_EditString(dx, IDC_WEBWIZ_THUMBS_FOLDER, s.thumbsFolder);
    DDX_EditString(dx, IDC_WEBWIZ_IMAGES_FOLDER, s.imagesFolder);
    DDX_EditString(dx, IDC_WEBWIZ_PROPS_FOLDER, s.propsFolder);
    DDX_CheckBool(dx, IDC_WEBWIZ_OVERWRITE, s.overwrite);
    DDX_CheckBool(dx, IDC_WEBWIZ_EMPTY, s.emptyFolders);
    // Runs after loads and saves alike, since the index type may have been changed by another page
    // in the meantime.
    UpdateControls();
}

void CWebWizFoldersPage::UpdateControls()
{
    // Index type 0 means there is no index, and so no thumbnails to store.
    EnableControl(this, IDC_WEBWIZ_THUMBS_FOLDER, m_settings->indexType != 0);
}

void CWebWizFoldersPage::ShowAdvanced()
{
    ShowWizControls(this, {1406, 1407, 1408, 1409, 1410, 1411, 1412, 1413},
                    IsWizBoxChecked(this, IDC_WEBWIZ_FOLDERS_ADVANCED));
}

void CWebWizFoldersPage::OnBrowse()
{
    (void)UpdateData(true);
    // Saving first makes the search start at the folder now in the field and keeps the other edits
    // through the reload below. Cancelling the search leaves the record with what was saved.
    std::string folder = m_settings->targetFolder;
    if (!BrowseForFolder(folder, this)) return;
    // Applied to a folder picked in the dialog; a typed one is stored as it was entered.
    AppendBackslash(folder);
    m_settings->targetFolder = folder;
    (void)UpdateData(false);
}

// ---------------------------------------------------------------------------------------------

CWebWizImagesPage::CWebWizImagesPage(WebGallerySettings* settings)
    : CWebWizPage(IDD_WEBWIZ_IMAGES, 5234, settings)
{
}

bool CWebWizImagesPage::OnInitDialog()
{
    CPageGrid grid(this);
    grid.Across(MakeControl<CStaticSeparator>(this, 1442));
    grid.Field(MakeNumberField(this, IDC_WEBWIZ_THUMB_SIZE));
    grid.Field(MakeControl<QLineEdit>(this, IDC_WEBWIZ_THUMB_PREFIX));
    m_thumbQuality = MakeControl<QSlider>(this, IDC_WEBWIZ_THUMB_QUALITY_SLIDER);
    grid.Field(MakeNumberField(this, IDC_WEBWIZ_THUMB_QUALITY), m_thumbQuality);
    grid.Across(MakeCheckBox(this, IDC_WEBWIZ_SHARPEN));
    grid.Across(MakeButton(this, IDC_WEBWIZ_THUMB_BORDERS));
    grid.Across(MakeControl<CStaticSeparator>(this, 1443));
    auto* resize = MakeCheckBox(this, IDC_WEBWIZ_RESIZE);
    // The check box takes the label's place beside the size field, so no label id is used up.
    grid.FieldWithLabel(resize, MakeNumberField(this, IDC_WEBWIZ_IMAGE_SIZE));
    m_imageQuality = MakeControl<QSlider>(this, IDC_WEBWIZ_IMAGE_QUALITY_SLIDER);
    grid.Field(MakeNumberField(this, IDC_WEBWIZ_IMAGE_QUALITY), m_imageQuality);
    grid.Across(MakeButton(this, IDC_WEBWIZ_IMAGE_BORDERS));
    grid.End();
    ApplyDialogTexts(this, IDD_WEBWIZ_IMAGES);

    const std::pair<QSlider*, int> sliders[] = {{m_thumbQuality, IDC_WEBWIZ_THUMB_QUALITY},
                                                {m_imageQuality, IDC_WEBWIZ_IMAGE_QUALITY}};
    for (const auto& [slider, fieldId] : sliders) {
        slider->setOrientation(Qt::Horizontal);
        slider->setRange(0, 100);
        auto* field = FindControl<QLineEdit>(this, fieldId);
        // Typing moves the slider without its valueChanged reaching the record. Text that is no
        // number counts as 0 and larger numbers stop at the end: 85 puts the slider at 85, 150 at
        // 100, while the field keeps what was typed.
        connect(field, &QLineEdit::textChanged, slider, [slider](const QString& text) {
            const QSignalBlocker quiet(slider);
            slider->setValue(text.trimmed().toInt());
        });
        // Refers to the record's own number, not to a variable of the loop, so the handlers can
        // keep using it after the loop as long as the record lives.
        int& quality =
            slider == m_thumbQuality ? m_settings->thumbnailQuality : m_settings->pictureQuality;
        // The slider writes to the record and a reload shows the number in the field. The field
        // then sets the slider to the value it already has, under the blocker above.
        const auto take = [this, slider, &quality] {
            quality = slider->value();
            (void)UpdateData(false);
        };
        connect(slider, &QSlider::valueChanged, this, take);
        // Releasing the slider without moving it counts as well: with 150 typed and the slider at
        // 100, the release replaces the text with 100.
        connect(slider, &QSlider::sliderReleased, this, take);
    }
    connect(resize, &QCheckBox::clicked, this, [this] { Recheck(); });
    connect(FindControl<QPushButton>(this, IDC_WEBWIZ_THUMB_BORDERS), &QPushButton::clicked, this,
            [this] { EditBorders(m_settings->thumbnailBorders); });
    connect(FindControl<QPushButton>(this, IDC_WEBWIZ_IMAGE_BORDERS), &QPushButton::clicked, this,
            [this] { EditBorders(m_settings->pictureBorders); });
    const bool loaded = CWebWizPage::OnInitDialog();
    {
        // Blocked so that placing the sliders does not run their handlers, which would write the
        // record and reload the page.
        const QSignalBlocker quietThumb(m_thumbQuality), quietImage(m_imageQuality);
        m_thumbQuality->setValue(m_settings->thumbnailQuality);
        m_imageQuality->setValue(m_settings->pictureQuality);
    }
    UpdateControls();
    return loaded;
}

void CWebWizImagesPage::DoDataExchange(CDataExchange& dx)
{
    WebGallerySettings& s = *m_settings;
    DDX_Number(dx, IDC_WEBWIZ_THUMB_SIZE, s.thumbnailSize, 10, 1000);
    DDX_EditString(dx, IDC_WEBWIZ_THUMB_PREFIX, s.thumbnailPrefix);
    DDX_CheckBool(dx, IDC_WEBWIZ_SHARPEN, s.sharpen);
    // The qualities have the same range as their sliders, 0 to 100.
    DDX_Number(dx, IDC_WEBWIZ_THUMB_QUALITY, s.thumbnailQuality, 0, 100);
    DDX_CheckBool(dx, IDC_WEBWIZ_RESIZE, s.resizePictures);
    DDX_Number(dx, IDC_WEBWIZ_IMAGE_SIZE, s.pictureSize, 10, 10000);
    DDX_Number(dx, IDC_WEBWIZ_IMAGE_QUALITY, s.pictureQuality, 0, 100);
    UpdateControls();
}

void CWebWizImagesPage::UpdateControls()
{
    // Everything about thumbnails depends on there being an index; the picture settings stay
    // available without one.
    EnableWizControls(
        this,
        {IDC_WEBWIZ_THUMB_SIZE, IDC_WEBWIZ_SHARPEN, IDC_WEBWIZ_THUMB_QUALITY,
         IDC_WEBWIZ_THUMB_QUALITY_SLIDER, IDC_WEBWIZ_THUMB_PREFIX, IDC_WEBWIZ_THUMB_BORDERS},
        m_settings->indexType != 0);
    EnableControl(this, IDC_WEBWIZ_IMAGE_SIZE, m_settings->resizePictures);
}

void CWebWizImagesPage::EditBorders(BorderOptions& borders)
{
    // The shadow's backdrop follows the page's background before the editor opens. A background
    // that does not parse as a colour leaves the previous backdrop.
    uint32_t background = 0;
    if (WebColorToRGB(m_settings->backgroundColor, background))
        borders.shadowBackColor = background;
    // The dialog works on a copy: Cancel leaves the record as it was.
    BorderOptions edited = borders;
    // The border editor is reached through a function that the application supplies. Without one,
    // the button does nothing further.
    const AppLinks& links = GetAppLinks();
    if (links.editBorderOptions && links.editBorderOptions(this, edited)) borders = edited;
}

// ---------------------------------------------------------------------------------------------

CWebWizIndex1Page::CWebWizIndex1Page(WebGallerySettings* settings)
    : CWebWizPage(IDD_WEBWIZ_INDEX1, 5235, settings)
{
}

bool CWebWizIndex1Page::OnInitDialog()
{
    CPageGrid grid(this);
    grid.Across(MakeControl<CStaticSeparator>(this, 1457));
    auto* type = MakeWizCombo(this, IDC_WEBWIZ_INDEX_TYPE, IDS_WEBWIZ_INDEX_TYPES);
    grid.Field(type);
    auto* columns = MakeNumberField(this, IDC_WEBWIZ_COLUMNS);
    // The row takes over the number field as its child, which is why FieldInRow gets both: the
    // field for the label, the row for the grid.
    grid.FieldInRow(columns, MakeSpinRow(this, columns, IDC_WEBWIZ_COLUMNS_SPIN));
    auto* rows = MakeNumberField(this, IDC_WEBWIZ_ROWS);
    grid.FieldInRow(rows, MakeSpinRow(this, rows, IDC_WEBWIZ_ROWS_SPIN));
    auto* single = MakeCheckBox(this, IDC_WEBWIZ_SINGLE);
    grid.Across(single);
    grid.Across(MakeCheckBox(this, IDC_WEBWIZ_SHOW_TITLE));
    grid.Field(MakeWizCombo(this, IDC_WEBWIZ_ALIGNMENT, IDS_WEBWIZ_ALIGNMENTS));
    grid.Across(MakeControl<CStaticSeparator>(this, 1483));
    auto* captionType = MakeWizCombo(this, IDC_WEBWIZ_CAPTION_TYPE, IDS_WEBWIZ_CAPTION_TYPES);
    m_exif = MakeControl<CChoiceWindowBtn>(this, IDC_WEBWIZ_EXIF_ITEMS);
    // Leaves the button's enabled state to UpdateControls, which sets it by the caption type.
    m_exif->SetAutoEnable(false);
    grid.Field(captionType, m_exif);
    grid.Field(MakeWizCombo(this, IDC_WEBWIZ_CAPTION_POSITION, IDS_WEBWIZ_CAPTION_POSITIONS));
    grid.Across(MakeCheckBox(this, IDC_WEBWIZ_SMALL_CAPTION));
    grid.Field(MakeWizCombo(this, IDC_WEBWIZ_ROLLOVER, IDS_WEBWIZ_ROLLOVERS));
    auto* navigation = MakeButton(this, IDC_WEBWIZ_NAVIGATION);
    grid.Across(navigation);
    grid.End();
    ApplyDialogTexts(this, IDD_WEBWIZ_INDEX1);

    // Activated is emitted for a user's choice, not when a load sets the index, so the question
    // about frames does not come up merely by showing the page.
    connect(type, &QComboBox::activated, this, [this] { OnTypeChanged(); });
    connect(single, &QCheckBox::clicked, this, [this] { Recheck(); });
    connect(captionType, &QComboBox::activated, this, [this] { Recheck(); });
    connect(navigation, &QPushButton::clicked, this,
            [this] { EditNavigation(this, m_settings->indexNavigation, true); });
    return CWebWizPage::OnInitDialog();
}

void CWebWizIndex1Page::DoDataExchange(CDataExchange& dx)
{
    WebGallerySettings& s = *m_settings;
    DDX_CBIndex(dx, IDC_WEBWIZ_INDEX_TYPE, s.indexType);
    // The limits match the arrows' range. 999 is also the column count that OnTypeChanged sets for
    // some frame layouts, so lowering the maximum would make that setting fail the check.
    DDX_Number(dx, IDC_WEBWIZ_COLUMNS, s.columns, 1, 999);
    DDX_Number(dx, IDC_WEBWIZ_ROWS, s.rows, 1, 999);
    DDX_CheckBool(dx, IDC_WEBWIZ_SINGLE, s.singlePage);
    DDX_CheckBool(dx, IDC_WEBWIZ_SHOW_TITLE, s.showTitle);
    DDX_CBIndex(dx, IDC_WEBWIZ_ALIGNMENT, s.indexAlignment);
    DDX_CheckBool(dx, IDC_WEBWIZ_SMALL_CAPTION, s.indexCaption.small);
    DDX_CBIndex(dx, IDC_WEBWIZ_ROLLOVER, s.rollover);
    m_choices.Exchange(dx, m_exif, s.indexCaption);
    // Comes last, since it reads the index type, the single-page switch and the caption type just
    // exchanged.
    UpdateControls();
}

void CWebWizIndex1Page::UpdateControls()
{
    const WebGallerySettings& s = *m_settings;
    const bool index = s.indexType != 0;
    EnableWizControls(
        this,
        {IDC_WEBWIZ_SHOW_TITLE, IDC_WEBWIZ_ALIGNMENT, IDC_WEBWIZ_NAVIGATION, IDC_WEBWIZ_COLUMNS,
         IDC_WEBWIZ_COLUMNS_SPIN, IDC_WEBWIZ_SINGLE, IDC_WEBWIZ_CAPTION_TYPE,
         IDC_WEBWIZ_CAPTION_POSITION, IDC_WEBWIZ_SMALL_CAPTION},
        index);
    // On a single page the number of rows follows from the pictures, so it can be set only when
    // the index is split over pages.
    EnableWizControls(this, {IDC_WEBWIZ_ROWS, IDC_WEBWIZ_ROWS_SPIN}, index && !s.singlePage);
    EnableControl(this, IDC_WEBWIZ_EXIF_ITEMS, index && s.indexCaption.type == kExifCaption);
}

void CWebWizIndex1Page::OnTypeChanged()
{
    (void)UpdateData(true);
    WebGallerySettings& s = *m_settings;
    // The save above has put the new type in the record, so UsesFrames judges the new choice. The
    // question is asked only for types with frames; answering No keeps the type and leaves the
    // other settings alone.
    if (s.UsesFrames() && ShowMessage(this, kFrameLayoutQuestion, MB_ICONQUESTION, MB_YESNO,
                                      static_cast<int>(kFrameLayoutQuestion)) == IDYES) {
        // Yes sets up an index that sits in a frame: one page without title, caption, border or
        // navigation bars. The picture pages lose their Index button.
        s.singlePage = true;
        s.showTitle = false;
        s.indexCaption.type = 0;
        s.border = 0;
        s.indexNavigation.flags[NavigationBarSettings::Top] = false;
        s.indexNavigation.flags[NavigationBarSettings::Bottom] = false;
        s.pageNavigation.flags[NavigationBarSettings::Index] = false;
        // Types 2 and 3 get a single column. The other frame types get 999 columns, the most the
        // field accepts, so that 40 pictures, for instance, all stand in one row.
        if (s.indexType == 2 || s.indexType == 3) {
            s.columns = 1;
        } else {
            s.columns = 999;
            s.indexAlignment = 0;
        }
        (void)UpdateData(false);
    }
    // Needed for both answers, as the new type alone changes which controls apply.
    UpdateControls();
}

// ---------------------------------------------------------------------------------------------

CWebWizIndex2Page::CWebWizIndex2Page(WebGallerySettings* settings)
    : CWebWizPage(IDD_WEBWIZ_INDEX2, 5236, settings)
{
}

bool CWebWizIndex2Page::OnInitDialog()
{
    CPageGrid grid(this);
    AddTemplateRows(grid, this);
    auto* advanced = MakeControl<CCheckBoxSeparator>(this, IDC_WEBWIZ_INDEX_ADVANCED);
    grid.Across(advanced);
    // Labels 1467, 1468, 1469 and 1475 beside their fields.
    const std::pair<int, QWidget*> fields[] = {
        {1467, MakeNumberField(this, IDC_WEBWIZ_SPACING)},
        {1468, MakeNumberField(this, IDC_WEBWIZ_PADDING)},
        {1469, MakeNumberField(this, IDC_WEBWIZ_BORDER)},
        {1475, MakeWizCombo(this, IDC_WEBWIZ_FRAME_BORDER, IDS_WEBWIZ_FRAME_BORDERS)},
    };
    // These labels have fixed ids, so they stay clear of the count that the template row has
    // begun.
    for (const auto& [labelId, field] : fields)
        grid.FieldWithLabel(MakeLabel(this, labelId, field), field);
    grid.End();
    ApplyDialogTexts(this, IDD_WEBWIZ_INDEX2);
    // Passes the record's own flag and path by reference; the click handlers change them directly
    // and then call UpdateControls.
    ConnectTemplate(this, m_settings->useIndexTemplate, m_settings->indexTemplate,
                    [this] { UpdateControls(); });
    connect(advanced, &QCheckBox::clicked, this, [this] { ShowAdvanced(); });
    ShowAdvanced();
    return CWebWizPage::OnInitDialog();
}

void CWebWizIndex2Page::DoDataExchange(CDataExchange& dx)
{
    WebGallerySettings& s = *m_settings;
    DDX_Number(dx, IDC_WEBWIZ_SPACING, s.spacing, 0, 99);
    DDX_Number(dx, IDC_WEBWIZ_PADDING, s.padding, 0, 99);
    DDX_Number(dx, IDC_WEBWIZ_BORDER, s.border, 0, 99);
    DDX_CBIndex(dx, IDC_WEBWIZ_FRAME_BORDER, s.frameBorderType);
    // Only an index needs its template.
    if (s.indexType != 0) {
        DDX_Template(dx, s.useIndexTemplate, s.indexTemplate);
    } else {
        // Without an index the values are still exchanged, but a template switched on with no path
        // does not stop the save.
        DDX_CheckBool(dx, IDC_WEBWIZ_USE_TEMPLATE, s.useIndexTemplate);
        DDX_EditString(dx, IDC_WEBWIZ_TEMPLATE, s.indexTemplate);
    }
    UpdateControls();
}

void CWebWizIndex2Page::UpdateControls()
{
    const WebGallerySettings& s = *m_settings;
    const bool index = s.indexType != 0;
    EnableWizControls(this,
                      {IDC_WEBWIZ_USE_TEMPLATE, IDC_WEBWIZ_INDEX_ADVANCED, IDC_WEBWIZ_PADDING,
                       IDC_WEBWIZ_SPACING, IDC_WEBWIZ_BORDER},
                      index);
    // The frame border matters only to index types that use frames, so it takes more than having
    // an index.
    EnableControl(this, IDC_WEBWIZ_FRAME_BORDER, index && s.UsesFrames());
    EnableWizControls(this, {IDC_WEBWIZ_TEMPLATE, IDC_WEBWIZ_BROWSE}, index && s.useIndexTemplate);
}

void CWebWizIndex2Page::ShowAdvanced()
{
    ShowWizControls(this,
                    {1468, 1467, 1469, 1475, IDC_WEBWIZ_PADDING, IDC_WEBWIZ_SPACING,
                     IDC_WEBWIZ_BORDER, IDC_WEBWIZ_FRAME_BORDER},
                    IsWizBoxChecked(this, IDC_WEBWIZ_INDEX_ADVANCED));
}

// ---------------------------------------------------------------------------------------------

CWebWizPagesPage::CWebWizPagesPage(WebGallerySettings* settings)
    : CWebWizPage(IDD_WEBWIZ_PAGES, 5237, settings)
{
}

bool CWebWizPagesPage::OnInitDialog()
{
    // Several ids are shared with the two index pages, such as the template, the alignment and the
    // caption type. The lookups are given the page, which keeps them apart.
    CPageGrid grid(this);
    AddTemplateRows(grid, this);
    grid.Across(MakeControl<CStaticSeparator>(this, 1457));
    grid.Field(MakeWizCombo(this, IDC_WEBWIZ_PICTURE_LINK, IDS_WEBWIZ_PICTURE_LINKS));
    grid.Field(MakeWizCombo(this, IDC_WEBWIZ_ALIGNMENT, IDS_WEBWIZ_ALIGNMENTS));
    auto* navigation = MakeButton(this, IDC_WEBWIZ_NAVIGATION);
    grid.Across(navigation);
    grid.Across(MakeControl<CStaticSeparator>(this, 1483));
    auto* captionType = MakeWizCombo(this, IDC_WEBWIZ_CAPTION_TYPE, IDS_WEBWIZ_CAPTION_TYPES);
    m_exif = MakeControl<CChoiceWindowBtn>(this, IDC_WEBWIZ_EXIF_ITEMS);
    m_exif->SetAutoEnable(false);
    grid.Field(captionType, m_exif);
    grid.Field(MakeWizCombo(this, IDC_WEBWIZ_CAPTION_POSITION, IDS_WEBWIZ_CAPTION_POSITIONS));
    grid.End();
    ApplyDialogTexts(this, IDD_WEBWIZ_PAGES);
    ConnectTemplate(this, m_settings->usePageTemplate, m_settings->pageTemplate,
                    [this] { UpdateControls(); });
    connect(captionType, &QComboBox::activated, this, [this] { Recheck(); });
    connect(navigation, &QPushButton::clicked, this,
            [this] { EditNavigation(this, m_settings->pageNavigation, false); });
    return CWebWizPage::OnInitDialog();
}

void CWebWizPagesPage::DoDataExchange(CDataExchange& dx)
{
    WebGallerySettings& s = *m_settings;
    m_choices.Exchange(dx, m_exif, s.pageCaption);
    DDX_CBIndex(dx, IDC_WEBWIZ_PICTURE_LINK, s.pictureLink);
    DDX_CBIndex(dx, IDC_WEBWIZ_ALIGNMENT, s.pageAlignment);
    // The template is required here whatever the index type, unlike on the Index details page. It
    // comes after the other fields, so an earlier failure suppresses its message.
    DDX_Template(dx, s.usePageTemplate, s.pageTemplate);
    UpdateControls();
}

void CWebWizPagesPage::UpdateControls()
{
    const WebGallerySettings& s = *m_settings;
    // The path can be edited only while the template is switched on. Switching it off keeps the
    // path in the record.
    EnableWizControls(this, {IDC_WEBWIZ_TEMPLATE, IDC_WEBWIZ_BROWSE}, s.usePageTemplate);
    EnableControl(this, IDC_WEBWIZ_EXIF_ITEMS, s.pageCaption.type == kExifCaption);
}

// ---------------------------------------------------------------------------------------------

CWebWizSlideshowPage::CWebWizSlideshowPage(WebGallerySettings* settings)
    : CWebWizPage(IDD_WEBWIZ_SLIDESHOW, 5264, settings)
{
}

bool CWebWizSlideshowPage::OnInitDialog()
{
    CPageGrid grid(this);
    auto* slideshow = MakeControl<CCheckBoxSeparator>(this, IDC_WEBWIZ_SLIDESHOW);
    grid.Across(slideshow);
    grid.Field(MakeNumberField(this, IDC_WEBWIZ_DELAY));
    grid.Field(MakeWizCombo(this, IDC_WEBWIZ_END_ACTION, IDS_WEBWIZ_END_ACTIONS));
    auto* status = MakeControl<CCheckBoxSeparator>(this, IDC_WEBWIZ_STATUS);
    grid.Across(status);
    grid.Field(MakeControl<QLineEdit>(this, IDC_WEBWIZ_COUNTDOWN));
    grid.Field(MakeControl<QLineEdit>(this, IDC_WEBWIZ_STOPPED));
    grid.End();
    ApplyDialogTexts(this, IDD_WEBWIZ_SLIDESHOW);
    // Flips the record directly instead of saving the page, so the switch takes effect even while
    // the delay field holds something that would not pass its check.
    connect(slideshow, &QCheckBox::clicked, this, [this] {
        m_settings->slideshow = !m_settings->slideshow;
        UpdateControls();
    });
    connect(status, &QCheckBox::clicked, this, [this] {
        m_settings->statusLine = !m_settings->statusLine;
        UpdateControls();
    });
    return CWebWizPage::OnInitDialog();
}

void CWebWizSlideshowPage::DoDataExchange(CDataExchange& dx)
{
    WebGallerySettings& s = *m_settings;
    DDX_CheckBool(dx, IDC_WEBWIZ_SLIDESHOW, s.slideshow);
    // Accepts 1 to 60, so a delay of 0 fails the save.
    DDX_Number(dx, IDC_WEBWIZ_DELAY, s.delay, 1, 60);
    DDX_CBIndex(dx, IDC_WEBWIZ_END_ACTION, s.endAction);
    DDX_CheckBool(dx, IDC_WEBWIZ_STATUS, s.statusLine);
    DDX_EditString(dx, IDC_WEBWIZ_COUNTDOWN, s.countdownText);
    DDX_EditString(dx, IDC_WEBWIZ_STOPPED, s.stoppedText);
    UpdateControls();
}

void CWebWizSlideshowPage::UpdateControls()
{
    const WebGallerySettings& s = *m_settings;
    // The switches are nested: the status box needs the slideshow, and its two texts need both.
    // With the slideshow off and the status line on, the texts are disabled but statusLine stays
    // true, so they come back when the slideshow is switched on again.
    EnableWizControls(this, {IDC_WEBWIZ_DELAY, IDC_WEBWIZ_END_ACTION, IDC_WEBWIZ_STATUS},
                      s.slideshow);
    EnableWizControls(this, {IDC_WEBWIZ_COUNTDOWN, IDC_WEBWIZ_STOPPED},
                      s.slideshow && s.statusLine);
    if (QWidget* status = FindControl(this, IDC_WEBWIZ_STATUS)) status->update();
}
