/*
 * Gathers the choices for a web gallery and runs its generator for a preview, an upload or a
 * folder of the user's. m_options holds most of the dialog's fields and is stored through
 * m_serializer, while m_settings is what the run is given; ReadControls and WriteControls carry
 * values between them and the controls. A style is known by its position in the list, built-in
 * ones first, and m_styles holds the installed ones under those positions. OK and Preview both end
 * in Generate, which checks the input, picks the folder, applies style and choices and starts the
 * run. Preview folders live until the dialog is destroyed.
 */
#include "main/publishing/ui/WebGalleryDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <filesystem>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/HyperLink.h"
#include "framework/PathRules.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImageConvert.h"
#include "imaging/image/QvImageQt.h"
#include "imaging/ops/QvEffects.h"
#include "main/core/AppLinks.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/DialogHeader.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PageControls.h"
#include "main/core/ui/Separator.h"
#include "main/publishing/WebGalleryGenerator.h"
#include "main/publishing/ui/FtpFolderUpload.h"
#include "main/publishing/ui/WebColorsDlg.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"

namespace {

constexpr int kHeaderIcon = 549;
constexpr int kWindowIcon = 500;
constexpr int kBrowseIcon = 503;
constexpr int kFtpPreferencesPage = 7;
// The program's own preview pictures of the built-in styles, by style.
constexpr uint32_t kBuiltInPreviews[kBuiltInGalleryStyles] = {404, 402, 403};
constexpr int kPreviewShadowMargin = 6;
constexpr uint32_t kPreviewShadowColor = 0x606060;
// The section headings and the line above the buttons.
constexpr int kHeadingIds[] = {1552, 1204, 1531, 1414, 1442, 1443};
constexpr int IDC_GALLERY_LINE = 1191;
// Labels of the fields, in the order of the fields they name.
constexpr int IDC_GALLERY_TITLE_LABEL = 21800;
constexpr int IDC_GALLERY_TARGET_LABEL = 21801;
constexpr int IDC_GALLERY_SUBFOLDER_LABEL = 21802;
constexpr int IDC_GALLERY_THUMB_SIZE_LABEL = 21803;
constexpr int IDC_GALLERY_CAPTION_LABEL = 21804;
constexpr int IDC_GALLERY_ROLLOVER_LABEL = 21805;
constexpr int IDC_GALLERY_IMAGE_SIZE_LABEL = 21806;
constexpr int IDC_GALLERY_DELAY_LABEL = 21807;
constexpr int IDC_GALLERY_HOME_URL_LABEL = 21808;

// Callers store the index of the chosen entry, so the order of the lines in the text is part of
// the meaning of saved options.
void FillList(QComboBox* list, uint32_t linesId)
{
    list->addItems(ResText(linesId).split(QLatin1Char('\n')));
}

// The sub-folder names one folder (or a path of folders) below the chosen folder.
bool IsPlainSubfolder(const std::string& name)
{
    // "trips/rome" passes, while "/trips" and "trips/../../rome" are refused. An empty name has no
    // parts and passes; Generate turns it down earlier where a name is needed.
    const std::filesystem::path path(name);
    if (path.is_absolute()) return false;
    for (const auto& part : path)
        if (part == ".." || part == ".") return false;
    return true;
}

// Turns a loaded picture into the label's pixmap with a drop shadow. No picture, a failed
// conversion or a failed shadow gives an empty pixmap, which leaves the preview blank.
QPixmap StylePreview(std::unique_ptr<CqvImage> picture)
{
    if (!picture || !ConvertPixelFormat(&picture, QV_PIXEL_COLOR8)) return {};
    const QColor face = QApplication::palette().color(QPalette::Button);
    // The shadow is blended against the dialog's own face colour, packed as 0xRRGGBB: red 240,
    // green 200 and blue 16 give 0xF0C810.
    const uint32_t background =
        (uint32_t(face.red()) << 16) | (uint32_t(face.green()) << 8) | uint32_t(face.blue());
    const auto shadowed =
        AddDropShadow(picture.get(), kPreviewShadowMargin, kPreviewShadowColor, background);
    return shadowed ? QPixmap::fromImage(ToQImage(*shadowed)) : QPixmap();
}

}  // namespace

CWebGalleryDlg::CWebGalleryDlg(QWidget* parent, const std::string& stylesFolder)
    : QDialog(parent), upload(UploadFolderToFtp), m_stylesFolder(stylesFolder)
{
    // Styles that could not be taken are collected here and reported in showEvent, once the dialog
    // is on screen to own the message.
    std::vector<GalleryStyle> styles = ListGalleryStyles(m_stylesFolder, &m_refusedStyles);
    // The keys continue after the built-in styles and so equal the list positions: with three
    // built-in styles the first installed one is 3.
    for (size_t i = 0; i < styles.size(); ++i)
        m_styles.emplace(kBuiltInGalleryStyles + static_cast<int>(i), std::move(styles[i]));

    // The title is stored along with the options although it lives in m_settings.
    m_options.Bind(m_serializer, m_settings.title);
    m_serializer.Load();
    // The fallbacks come after loading, so they fill just what the stored options left empty.
    if (m_options.targetFolder.empty()) m_options.targetFolder = GetDesktopFolder();
    if (m_options.homeUrl.empty()) m_options.homeUrl = m_settings.homeUrl;
    // Installed styles can disappear between two runs. With three built-in and two installed
    // styles the valid range is 0 to 4, and a stored 6 falls back to 0.
    if (m_options.style < 0 || m_options.style >= kBuiltInGalleryStyles + int(m_styles.size()))
        m_options.style = 0;

    BuildControls();
    ApplyDialogTexts(this, IDD_WEB_GALLERY);
    setWindowIcon(ResIcon(kWindowIcon));
    AddDialogHeader(this, new CDialogHeader(this), kHeaderIcon, -1, IDS_GALLERY_DLG_DESCRIPTION);
    // The values go in after BuildControls has filled the lists, since an index can be selected
    // only once its entry exists. UpdateEnabling then works from m_options, not from the controls.
    WriteControls();
    UpdateEnabling();
}

CWebGalleryDlg::~CWebGalleryDlg()
{
    // By now the browser has had the whole life of the dialog to read the preview pages; a folder
    // that cannot be deleted is passed over.
    for (const std::string& folder : m_previewFolders) (void)DeleteFolderTree(folder);
}

void CWebGalleryDlg::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    const auto heading = [&](int index) {
        layout->addWidget(MakeControl<CStaticSeparator>(this, kHeadingIds[index]));
    };
    // A warning sign that starts hidden. Generate shows it beside a field it turns down, and
    // typing in that field hides it again.
    const auto marker = [this](int id) {
        auto* label = MakeControl<QLabel>(this, id);
        label->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
        label->hide();
        return label;
    };

    heading(0);
    auto* styleRow = new QHBoxLayout;
    layout->addLayout(styleRow);
    m_style = MakeControl<QComboBox>(this, IDC_GALLERY_STYLE);
    FillList(m_style, IDS_GALLERY_BUILTIN_STYLES);
    // The map is walked in key order, so the entries land at the positions used as keys, provided
    // the built-in text has one line for each built-in style.
    for (const auto& [position, style] : m_styles)
        m_style->addItem(QString::fromStdString(style.name));
    styleRow->addWidget(m_style, 1, Qt::AlignTop);
    m_preview = MakeControl<QLabel>(this, IDC_GALLERY_STYLE_PREVIEW);
    m_preview->setMinimumSize(120, 90);
    m_preview->setAlignment(Qt::AlignCenter);
    styleRow->addWidget(m_preview);

    heading(1);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;
    m_title = MakeControl<QLineEdit>(this, IDC_GALLERY_TITLE);
    m_titleMarker = marker(IDC_GALLERY_TITLE_MARKER);
    grid->addWidget(MakeLabel(this, IDC_GALLERY_TITLE_LABEL, m_title), row, 0);
    grid->addWidget(m_title, row, 1);
    // The marker sits in column 3, past the column of the browse button, and its placement moves
    // on to the next row.
    grid->addWidget(m_titleMarker, row++, 3);
    m_target = MakeControl<CFilenameEdit>(this, IDC_GALLERY_TARGET);
    m_browse = MakeButton(this, IDC_GALLERY_BROWSE);
    m_browse->setIcon(ResIcon(kBrowseIcon));
    grid->addWidget(MakeLabel(this, IDC_GALLERY_TARGET_LABEL, m_target), row, 0);
    grid->addWidget(m_target, row, 1);
    grid->addWidget(m_browse, row++, 2);
    m_subfolder = MakeControl<QLineEdit>(this, IDC_GALLERY_SUBFOLDER);
    m_subfolderMarker = marker(IDC_GALLERY_SUBFOLDER_MARKER);
    grid->addWidget(MakeLabel(this, IDC_GALLERY_SUBFOLDER_LABEL, m_subfolder), row, 0);
    grid->addWidget(m_subfolder, row, 1);
    grid->addWidget(m_subfolderMarker, row++, 3);

    // Makes a labelled list in the next grid row and stores it in the member passed by reference.
    const auto choice = [&](QComboBox*& list, int id, int labelId, uint32_t lines) {
        list = MakeControl<QComboBox>(this, id);
        FillList(list, lines);
        grid->addWidget(MakeLabel(this, labelId, list), row, 0);
        grid->addWidget(list, row++, 1);
    };
    // This heading lies in the grid, across its four columns, instead of going through heading:
    // the fields below it then line up with those above.
    grid->addWidget(MakeControl<CStaticSeparator>(this, kHeadingIds[2]), row++, 0, 1, 4);
    choice(m_thumbSize, IDC_GALLERY_THUMB_SIZE, IDC_GALLERY_THUMB_SIZE_LABEL,
           IDS_GALLERY_DLG_THUMB_SIZES);
    choice(m_caption, IDC_GALLERY_CAPTION, IDC_GALLERY_CAPTION_LABEL, IDS_GALLERY_DLG_CAPTIONS);
    choice(m_rollover, IDC_GALLERY_ROLLOVER, IDC_GALLERY_ROLLOVER_LABEL, IDS_GALLERY_DLG_ROLLOVERS);
    grid->addWidget(MakeControl<CStaticSeparator>(this, kHeadingIds[3]), row++, 0, 1, 4);
    choice(m_imageSize, IDC_GALLERY_IMAGE_SIZE, IDC_GALLERY_IMAGE_SIZE_LABEL,
           IDS_GALLERY_DLG_IMAGE_SIZES);
    m_slideshow = MakeControl<CCheckBoxSeparator>(this, IDC_GALLERY_SLIDESHOW);
    grid->addWidget(m_slideshow, row++, 0, 1, 4);
    m_delay = MakeControl<QSpinBox>(this, IDC_GALLERY_DELAY);
    // The spin box also limits a stored delay: a value outside the range is moved to the nearest
    // end by WriteControls, and ReadControls takes it over from there.
    m_delay->setRange(WebGalleryDlgOptions::kSlideshowDelay.minimum,
                      WebGalleryDlgOptions::kSlideshowDelay.maximum);
    grid->addWidget(MakeLabel(this, IDC_GALLERY_DELAY_LABEL, m_delay), row, 0);
    grid->addWidget(m_delay, row++, 1);

    grid->addWidget(MakeControl<CStaticSeparator>(this, kHeadingIds[4]), row++, 0, 1, 4);
    m_upload = MakeCheckBox(this, IDC_GALLERY_UPLOAD);
    m_ftpSettings = MakeButton(this, IDC_GALLERY_FTP_SETTINGS);
    grid->addWidget(m_upload, row, 0, 1, 2);
    grid->addWidget(m_ftpSettings, row++, 2, 1, 2);
    m_homeUrl = MakeControl<QLineEdit>(this, IDC_GALLERY_HOME_URL);
    grid->addWidget(MakeLabel(this, IDC_GALLERY_HOME_URL_LABEL, m_homeUrl), row, 0);
    grid->addWidget(m_homeUrl, row++, 1);

    heading(5);
    auto* extras = new QHBoxLayout;
    layout->addLayout(extras);
    m_colors = MakeButton(this, IDC_GALLERY_COLORS);
    extras->addWidget(m_colors);
    auto* captions = MakeButton(this, IDC_GALLERY_CAPTIONS);
    extras->addWidget(captions);
    extras->addStretch(1);
    auto* more = MakeControl<CqvHyperLink>(this, IDC_GALLERY_MORE_STYLES);
    more->SetURL(std::string(kProductWebPage) + "/iwg.php");
    // One colour in every state: the link leads to a page, not to a place the user has been.
    more->SetColours(CqvHyperLink::kDefaultLinkColour, CqvHyperLink::kDefaultLinkColour,
                     CqvHyperLink::kDefaultLinkColour, CqvHyperLink::kDefaultLinkColour);
    extras->addWidget(more);

    layout->addWidget(MakeControl<CSeparator>(this, IDC_GALLERY_LINE));
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    auto* preview = MakeButton(this, IDC_GALLERY_PREVIEW);
    auto* ok = MakeControl<QPushButton>(this, 1);
    ok->setDefault(true);
    auto* cancel = MakeButton(this, 2);
    buttons->addWidget(preview);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    // accept is virtual, so OK arrives in this class's own accept, which writes the gallery before
    // closing.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(preview, &QPushButton::clicked, this, [this] { OnPreview(); });
    // activated is raised by the user's choice and not by setCurrentIndex, so WriteControls does
    // not set off OnStyleChanged.
    connect(m_style, &QComboBox::activated, this, [this] { OnStyleChanged(); });
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    // clicked, too, stays silent when WriteControls sets the box. The fields are read first
    // because UpdateEnabling looks at m_options.
    connect(m_slideshow, &QCheckBox::clicked, this, [this] {
        ReadControls();
        UpdateEnabling();
    });
    connect(m_upload, &QCheckBox::clicked, this, [this] {
        ReadControls();
        UpdateEnabling();
    });
    connect(m_ftpSettings, &QPushButton::clicked, this,
            [this] { (void)ShowPreferences(kFtpPreferencesPage, this); });
    connect(m_colors, &QPushButton::clicked, this, [this] { OnColors(); });
    connect(captions, &QPushButton::clicked, this, [this] { OnCaptions(); });
    // textEdited reports typing but not setText, so a marker stays until the user works on the
    // field.
    connect(m_title, &QLineEdit::textEdited, m_titleMarker, &QWidget::hide);
    connect(m_subfolder, &QLineEdit::textEdited, m_subfolderMarker, &QWidget::hide);
}

void CWebGalleryDlg::WriteControls()
{
    // This overwrites the dialog's fields, so a handler that calls it after the user may have
    // typed something must call ReadControls first, as OnBrowse does.
    m_style->setCurrentIndex(m_options.style);
    m_title->setText(QString::fromStdString(m_settings.title));
    m_target->SetPath(m_options.targetFolder);
    m_subfolder->setText(QString::fromStdString(m_options.subfolder));
    m_thumbSize->setCurrentIndex(m_options.thumbnailSize);
    m_imageSize->setCurrentIndex(m_options.imageSize);
    m_caption->setCurrentIndex(m_options.thumbnailCaption);
    m_rollover->setCurrentIndex(m_options.thumbnailRollover);
    m_slideshow->setChecked(m_options.slideshow);
    m_delay->setValue(m_options.slideshowDelay);
    m_upload->setChecked(m_options.upload);
    m_homeUrl->setText(QString::fromStdString(m_options.homeUrl));
}

void CWebGalleryDlg::ReadControls()
{
    // A list without a selection reports -1, which would be no style position; it becomes the
    // first style.
    m_options.style = std::max(0, m_style->currentIndex());
    m_settings.title = m_title->text().toStdString();
    m_options.targetFolder = m_target->GetPath();
    // Surrounding spaces are dropped, so a name made of blanks counts as empty in Generate.
    m_options.subfolder = m_subfolder->text().trimmed().toStdString();
    m_options.thumbnailSize = m_thumbSize->currentIndex();
    m_options.imageSize = m_imageSize->currentIndex();
    m_options.thumbnailCaption = m_caption->currentIndex();
    m_options.thumbnailRollover = m_rollover->currentIndex();
    m_options.slideshow = m_slideshow->isChecked();
    m_options.slideshowDelay = m_delay->value();
    m_options.upload = m_upload->isChecked();
    m_options.homeUrl = m_homeUrl->text().toStdString();
}

void CWebGalleryDlg::UpdateEnabling()
{
    // An upload is made in a temporary folder, so the target field and its browse button have no
    // use then. The sub-folder stays open to input because it is still part of the path.
    m_delay->setEnabled(m_options.slideshow);
    m_ftpSettings->setEnabled(m_options.upload);
    m_target->setEnabled(!m_options.upload);
    m_browse->setEnabled(!m_options.upload);
}

void CWebGalleryDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown) return;
    // Set before anything else is done, so that a further show event, even one arriving while the
    // message below is open, does not repeat the work.
    m_shown = true;
    // Brings the caption list, the colours button and the preview picture in line with the stored
    // style, which the constructor only selected.
    OnStyleChanged();
    if (!m_refusedStyles.empty()) {
        std::string list;
        for (const std::string& refusal : m_refusedStyles) list += refusal + "\n";
        (void)ShowMessageText(this, FormatResString(IDS_GALLERY_STYLES_REFUSED, list),
                              MB_ICONEXCLAMATION, MB_OK);
    }
}

void CWebGalleryDlg::OnStyleChanged()
{
    ReadControls();
    // A position missing from the map belongs to a built-in style.
    const auto installed = m_styles.find(m_options.style);
    const bool isInstalled = installed != m_styles.end();
    m_caption->setEnabled(isInstalled);
    // Built-in styles show no captions under their thumbnails.
    if (!isInstalled) {
        // Option and list are reset together, so the next ReadControls does not bring the old
        // caption back. Returning to an installed style does not restore the earlier choice.
        m_options.thumbnailCaption = 0;
        m_caption->setCurrentIndex(0);
    }
    // Built-in styles take the user's colours; an installed one says for itself whether it does.
    // The order of the test keeps the end iterator from being read.
    m_colors->setEnabled(!isInstalled || installed->second.customColors);
    ShowStylePreview();
}

// Looks for the picture in the style's file or in the program's resources, depending on the kind
// of style. Where none is found, picture stays null and the label is emptied, so the former
// style's picture does not linger.
void CWebGalleryDlg::ShowStylePreview()
{
    CqvImageLoader loader;
    std::unique_ptr<CqvImage> picture;
    const auto installed = m_styles.find(m_options.style);
    if (installed != m_styles.end()) {
        if (!installed->second.previewPicture.empty())
            picture = loader.Load(installed->second.previewPicture);
    } else if (m_options.style >= 0 && m_options.style < kBuiltInGalleryStyles) {
        const auto module = platform::OwnResources();
        const uint32_t id = kBuiltInPreviews[m_options.style];
        if (module && module->Find(platform::ResId("JPEG"), id))
            picture = loader.LoadFromResource(id, platform::ResId("JPEG"), *module);
    }
    m_preview->setPixmap(StylePreview(std::move(picture)));
}

void CWebGalleryDlg::OnBrowse()
{
    // WriteControls at the end rewrites the fields, so what they hold now is taken over first.
    ReadControls();
    std::string folder = m_options.targetFolder;
    if (!BrowseForFolder(folder, this)) return;
    m_options.targetFolder = WithTrailingSeparator(folder);
    WriteControls();
}

void CWebGalleryDlg::OnColors()
{
    CWebColorsDlg dialog(this);
    // The positions follow the dialog's order of background, text, link, active link and visited
    // link; the lines after exec must use the same one.
    dialog.colors = {m_settings.backgroundColor, m_settings.textColor, m_settings.linkColor,
                     m_settings.activeLinkColor, m_settings.visitedLinkColor};
    if (dialog.exec() != QDialog::Accepted) return;
    m_settings.backgroundColor = dialog.colors[0];
    m_settings.textColor = dialog.colors[1];
    m_settings.linkColor = dialog.colors[2];
    m_settings.activeLinkColor = dialog.colors[3];
    m_settings.visitedLinkColor = dialog.colors[4];
}

void CWebGalleryDlg::OnCaptions()
{
    const AppLinks& links = GetAppLinks();
    // Without a registered comment editor the button does nothing. The test for an empty list is
    // needed because front() must not be called on one.
    if (links.editComments) links.editComments(this, files, files.empty() ? "" : files.front());
}

void CWebGalleryDlg::OnPreview()
{
    (void)Generate(true, false);
    // The choices are saved whether or not the preview worked; accept, in contrast, saves after a
    // successful run.
    ReadControls();
    m_serializer.Save();
}

void CWebGalleryDlg::accept()
{
    // The fields are read here because m_options.upload is passed on before Generate reads them
    // itself.
    ReadControls();
    // On failure the dialog stays open with its entries, so the user can correct them and press OK
    // again.
    if (!Generate(false, m_options.upload)) return;
    m_serializer.Save();
    QDialog::accept();
}

// Makes the gallery and returns true if the run was completed. The input checks come before a
// folder is created, so a refused field leaves nothing to tidy up. On return m_settings keeps the
// applied style and target, but gets back its own emptyFolders.
bool CWebGalleryDlg::Generate(bool preview, bool uploadGallery)
{
    ReadControls();
    // The name is required just for a gallery that stays in the user's folder, so that it gets a
    // folder of its own there; previews and uploads have a fresh temporary one.
    if (!preview && !uploadGallery && m_options.subfolder.empty()) {
        (void)ShowMessage(this, IDS_GALLERY_NEEDS_FOLDER, MB_ICONHAND, MB_OK);
        m_subfolderMarker->show();
        m_subfolder->setFocus();
        return false;
    }
    if (m_settings.title.empty()) {
        (void)ShowMessage(this, IDS_GALLERY_DLG_NO_TITLE, MB_ICONHAND, MB_OK);
        m_titleMarker->show();
        m_title->setFocus();
        return false;
    }
    // Title and required name are present, so signs left from an earlier try go before the last
    // check, which may show one again.
    m_titleMarker->hide();
    m_subfolderMarker->hide();
    // The gallery's folder stays inside the folder chosen for it.
    if (!IsPlainSubfolder(m_options.subfolder)) {
        (void)ShowMessageText(this, FormatResString(IDS_GALLERY_BAD_FOLDER, m_options.subfolder),
                              MB_ICONHAND, MB_OK);
        m_subfolderMarker->show();
        m_subfolder->setFocus();
        return false;
    }

    // Both kinds work in a folder made for this run, and each way out below has to delete it or,
    // for a preview, remember it.
    const bool temporary = preview || uploadGallery;
    std::string folder = temporary ? CreateTempFolder() : m_options.targetFolder;
    if (folder.empty()) {
        (void)ShowMessageText(this, FormatResString(IDS_GALLERY_NO_TARGET), MB_ICONHAND, MB_OK);
        return false;
    }
    // The target "/home/me" and the sub-folder "rome" make "/home/me/rome", to which the next line
    // adds the closing separator.
    m_settings.targetFolder = WithTrailingSeparator(folder) + m_options.subfolder;
    AppendBackslash(m_settings.targetFolder);

    const auto installed = m_styles.find(m_options.style);
    std::string styleError;
    bool styled = true;
    if (installed != m_styles.end())
        styled =
            ApplyInstalledGalleryStyle(m_settings, installed->second, m_stylesFolder, &styleError);
    else
        ApplyBuiltInGalleryStyle(m_settings, m_options.style);
    if (!styled) {
        (void)ShowMessageText(this, styleError, MB_ICONHAND, MB_OK);
        // A target folder of the user's is left alone; just one made for this run is deleted.
        if (temporary) (void)DeleteFolderTree(folder);
        return false;
    }
    // Applied after the style, so that where both set a value the user's choice stands.
    ApplyGalleryChoices(m_options, m_settings);

    // Every run starts from empty gallery folders, whatever the layout says: what earlier runs
    // wrote goes, the user's own files in those folders stay.
    const bool emptyFolders = m_settings.emptyFolders;
    m_settings.emptyFolders = true;
    WebGalleryRunRequest request;
    request.upload = uploadGallery;
    // The style's own files belong to the gallery, and go with its upload.
    if (installed != m_styles.end()) {
        // The callback holds its own copy of the style and does not depend on the iterator into
        // m_styles.
        const GalleryStyle style = installed->second;
        request.completed = [style](CWebGalleryGenerator& gallery) {
            return CopyGalleryStyleFiles(style, gallery);
        };
    }
    // upload is looked at when the sending starts; if it is not set, the result is false, where
    // calling an empty std::function would throw.
    const GalleryFolderUpload send =
        [this](QWidget* owner, const std::vector<std::string>& list, const std::string& localBase,
               const std::string& remoteFolder, const std::string& page) {
            return upload && upload(owner, list, localBase, remoteFolder, page);
        };
    std::string startPage;
    const WebGalleryRunResult run =
        RunWebGallery(this, m_settings, files, request, send, &startPage);
    // Put back whatever the outcome, so that the forced value does not stay in m_settings.
    m_settings.emptyFolders = emptyFolders;
    const bool result = run == WebGalleryRunResult::Done;
    // An uploaded gallery is not opened here, as its local copy is deleted below.
    if (result && !uploadGallery && !startPage.empty()) {
        OpenInHtmlBrowser(startPage, this);
        // After OK the dialog closes, which is answer enough; after a preview it stays, and the
        // message points to the browser.
        if (preview) (void)ShowMessage(this, IDS_GALLERY_IN_BROWSER, MB_ICONASTERISK, MB_OK);
    }
    // A preview stays while the dialog is open, since the browser reads it after the opener
    // has returned; an upload's copy goes at once.
    if (preview)
        m_previewFolders.push_back(folder);
    else if (temporary)
        (void)DeleteFolderTree(folder);
    // A run that was not completed has been through the same folder handling above, so callers
    // have nothing left to delete.
    return result;
}
