/*
 * Runs the wizard as one sheet whose pages share a single settings record by pointer. The record
 * reaches the controls when a page is shown or all pages are refreshed, and the controls reach the
 * record when a page is left or all pages are collected, which has to happen before anything saves
 * or generates from another page. Generation goes from the last page's button or from F9 to
 * RunWebGallery, with the upload and the opening of the start page called through replaceable
 * functions on the sheet. The filters and the last start page are globals of the process, so they
 * outlive a single wizard.
 */
#include "main/publishing/ui/WebWizard.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/DialogHeader.h"
#include "main/core/ui/ImageFileDialog.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PageControls.h"
#include "main/publishing/WebGalleryGenerator.h"
#include "main/publishing/ui/FtpFolderUpload.h"
#include "main/publishing/ui/WebWizPages.h"
#include "resources/TextIds.h"

namespace {

constexpr uint32_t kWizardCaption = 5231;
constexpr int kWizardIcon = 500;
constexpr int kWizardHeaderIcon = 549;
constexpr uint32_t kGeneralDescription = 5232;
constexpr uint32_t kGenerateDescription = 5238;
constexpr uint32_t kLayoutNotLoaded = 5223;
constexpr uint32_t kLayoutNotSaved = 5224;
constexpr uint32_t kNextText = 5225;
constexpr uint32_t kCloseText = 5226;
constexpr uint32_t kBackText = 5227;
constexpr uint32_t kLayoutText = 5345;
constexpr uint32_t kNewText = 5346;
constexpr uint32_t kOpenText = 5254;
constexpr uint32_t kSaveAsText = 5255;
// Profile section and key under which UpdateCaption stores the layout path and OnInitDialog finds
// it again. Changing either one loses the layout remembered from earlier runs.
constexpr char kWizardSection[] = "Web Gallery";
constexpr char kRememberedLayout[] = "Template";

// The filters are rebuilt by each wizard's constructor; the start page stays from one wizard to
// the next.
std::string g_layoutFilter;
std::string g_htmlFilter;
std::string g_lastStartPage;

}  // namespace

// Both filter getters return a reference to the shared string. It is empty until a first wizard
// has been constructed, and the next wizard's constructor rewrites it in place.
const std::string& WebWizLayoutFilter() { return g_layoutFilter; }
const std::string& WebWizHtmlFilter() { return g_htmlFilter; }

// On every false return, whether cancelled or without a usable name, path is left untouched, so
// callers may test the result alone.
bool AskWebWizFile(QWidget* owner, bool save, const std::string& filter,
                   const std::string& defaultExtension, const std::string& proposed,
                   std::string& path)
{
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Opening accepts only a file that exists, while saving also takes a new name. In save mode Qt
    // itself asks before an existing file is chosen for replacement.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(QtNameFilters(filter));
    if (!defaultExtension.empty())
        dialog.setDefaultSuffix(QString::fromStdString(defaultExtension).remove(0, 1));
    // The folder and the name are proposed separately: "/g/Trip.wgl" starts the dialog in "/g"
    // with "Trip.wgl" selected. A bare name without a folder leaves the dialog's starting
    // directory alone.
    if (!proposed.empty()) {
        const std::string folder = GetFileFolder(proposed);
        if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
        dialog.selectFile(QString::fromStdString(GetFileName(proposed)));
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return false;
    path = chosen.front().toStdString();
    return true;
}

// ---------------------------------------------------------------------------------------------

CWebWizPage::CWebWizPage(uint32_t templateId, uint32_t descriptionId, WebGallerySettings* settings)
    : CPropertyPage(templateId), m_settings(settings), m_descriptionId(descriptionId)
{
}

// Passing false copies from the record to the controls. Another page, a loaded layout or a
// generation may have changed the record since this page was last shown.
void CWebWizPage::OnSetActive() { (void)UpdateData(false); }

// ---------------------------------------------------------------------------------------------

CWebWizGeneratePage::CWebWizGeneratePage(WebGallerySettings* settings, CWebWizard* sheet)
    : CWebWizPage(IDD_WEBWIZ_GENERATE, kGenerateDescription, settings), m_sheet(sheet)
{
}

bool CWebWizGeneratePage::OnInitDialog()
{
    auto* layout = new QVBoxLayout(this);
    for (const int id : {IDC_WEBWIZ_REGEN_PAGES, IDC_WEBWIZ_REGEN_THUMBS, IDC_WEBWIZ_REGEN_PICTURES,
                         IDC_WEBWIZ_OPEN_START, IDC_WEBWIZ_SAVE_LAYOUT, IDC_WEBWIZ_UPLOAD})
        layout->addWidget(MakeCheckBox(this, id));
    layout->addStretch(1);
    auto* generate = MakeButton(this, IDC_WEBWIZ_GENERATE);
    QFont bold = generate->font();
    bold.setBold(true);
    generate->setFont(bold);
    // Half as high again as its natural height, measured after the bold font is set; a hint of 25
    // gives 75 / 2 = 37 in whole numbers.
    generate->setMinimumHeight(generate->sizeHint().height() * 3 / 2);
    layout->addWidget(generate);
    layout->addStretch(1);
    ApplyDialogTexts(this, IDD_WEBWIZ_GENERATE);
    connect(generate, &QPushButton::clicked, this, [this] { OnGenerate(); });
    return CWebWizPage::OnInitDialog();
}

// One list serves both directions, chosen by the argument of UpdateData. The targets are members
// of the page, not of the record, so choosing or resetting a layout does not change them.
void CWebWizGeneratePage::DoDataExchange(CDataExchange& dx)
{
    DDX_CheckBool(dx, IDC_WEBWIZ_REGEN_PAGES, regeneratePages);
    DDX_CheckBool(dx, IDC_WEBWIZ_REGEN_THUMBS, regenerateThumbnails);
    DDX_CheckBool(dx, IDC_WEBWIZ_REGEN_PICTURES, regeneratePictures);
    DDX_CheckBool(dx, IDC_WEBWIZ_OPEN_START, openStartPage);
    DDX_CheckBool(dx, IDC_WEBWIZ_SAVE_LAYOUT, saveLayout);
    DDX_CheckBool(dx, IDC_WEBWIZ_UPLOAD, uploadAfterwards);
}

// The index type is edited on another page, so the state of the thumbnails check is worked out
// again each time this page is shown.
void CWebWizGeneratePage::OnSetActive()
{
    CWebWizPage::OnSetActive();
    // Without an index there are no thumbnails to make; the check keeps its value.
    EnableControl(this, IDC_WEBWIZ_REGEN_THUMBS, m_settings->indexType != 0);
}

void CWebWizGeneratePage::OnGenerate()
{
    (void)UpdateData(true);
    // Only these three choices travel as arguments. Generate reads saveLayout, uploadAfterwards
    // and openStartPage from the page itself.
    Generate(regeneratePages, regenerateThumbnails, regeneratePictures);
}

// Saves the layout, runs the gallery, then opens the start page. The arguments replace the three
// regenerate checks, which lets the F9 combinations force them; the checks for the layout, the
// upload and the start page still apply to every call. The caller must have brought the record up
// to date, because no controls are read here.
void CWebWizGeneratePage::Generate(bool pages, bool thumbnails, bool pictures)
{
    WebGallerySettings& settings = *m_settings;
    std::vector<std::string> keptLayout;
    if (saveLayout) {
        // A path is made up only when the layout has none yet. Without a title there is no name to
        // build, so the path stays empty and the save below is skipped.
        if (settings.layoutPath.empty() && !settings.title.empty()) {
            std::string path = settings.targetFolder;
            AppendBackslash(path);
            // The gallery's folder may not exist before its first generation.
            (void)CreateFolderTree(path);
            // With the folder "/g/" and the title "Trip" this gives "/g/Trip.wgl".
            std::string fresh = path + settings.title + ".wgl";
            // A file of that name was not saved by this wizard: it is replaced only after a
            // question naming it, whatever the "replace without asking" box says (that box
            // covers the gallery's own files); No keeps it and it is named with the files the
            // gallery kept. A folder there is told as a layout that cannot be saved.
            struct stat existing
            {
            };
            // lstat looks at the entry itself, so a symbolic link counts as an existing file even
            // when its target is missing. The question is reached only when something other than a
            // folder has that name.
            if (::lstat(fresh.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode) &&
                ShowMessageText(m_sheet, FormatResString(IDS_GALLERY_CONFIRM_OVERWRITE, fresh),
                                MB_ICONQUESTION, MB_YESNO) != IDYES) {
                // Clearing the name leaves layoutPath empty, so nothing is saved in this run and
                // the next generation works the name out and asks again.
                keptLayout.push_back(fresh);
                fresh.clear();
            }
            settings.layoutPath = fresh;
        }
        // A layout that cannot be written does not stop the gallery, but the user hears of it.
        errno = 0;
        if (!settings.layoutPath.empty() && !settings.Save(settings.layoutPath)) {
            // errno was cleared before the save, so an older error cannot be reported as the
            // reason; a failure that sets none is told as EIO. The value is copied before building
            // the message can change it.
            const int reason = errno != 0 ? errno : EIO;
            (void)ShowMessageText(m_sheet,
                                  FormatResString(IDS_GALLERY_LAYOUT_NOT_SAVED, settings.layoutPath,
                                                  std::string(std::strerror(reason))),
                                  MB_ICONEXCLAMATION, MB_OK);
        }
    }

    WebGalleryRunRequest request;
    // One choice covers both kinds of page: the index pages and the picture pages are made
    // together or not at all.
    request.indexPages = pages;
    request.picturePages = pages;
    request.thumbnails = thumbnails;
    request.pictures = pictures;
    // The upload follows a complete generation only, and sends the gallery's own files: the
    // layout saved beside them and anything else of the user's in the folder stay here.
    request.upload = uploadAfterwards;
    request.kept = keptLayout;
    // The sheet's upload function is looked up when the run calls this, not when the request is
    // built. With none set, the call returns false.
    const GalleryFolderUpload send = [this](QWidget* owner, const std::vector<std::string>& list,
                                            const std::string& localBase, const std::string& remote,
                                            const std::string& page) {
        return m_sheet->upload && m_sheet->upload(owner, list, localBase, remote, page);
    };
    std::string startPage;
    const WebGalleryRunResult run =
        RunWebGallery(m_sheet, settings, m_sheet->files, request, send, &startPage);
    // A failed upload still counts here, because the gallery was generated locally and its start
    // page can be shown.
    if (run == WebGalleryRunResult::Done || run == WebGalleryRunResult::UploadFailed) {
        if (!startPage.empty()) CWebWizard::SetLastStartPage(startPage);
        // This is a reference to the global, so it already shows the page stored just above. When
        // the run named no start page, the one from an earlier run in this process is opened
        // instead.
        const std::string& last = CWebWizard::LastStartPage();
        if (openStartPage && !last.empty() && m_sheet->openPage) m_sheet->openPage(last, m_sheet);
    }
}

// ---------------------------------------------------------------------------------------------

CWebWizard::CWebWizard(QWidget* parent)
    : CPropertySheet(kWizardCaption, parent, 0),
      openPage([](const std::string& page, QWidget* owner) { OpenInHtmlBrowser(page, owner); }),
      upload(UploadFolderToFtp)
{
    // The filters may still hold the text of an earlier wizard, so each is emptied before its two
    // parts are built into it.
    g_layoutFilter.clear();
    BuildFilterWgl(g_layoutFilter, false);
    BuildFilterAllFiles(g_layoutFilter, true);
    g_htmlFilter.clear();
    BuildFilterHtml(g_htmlFilter, false);
    BuildFilterAllFiles(g_htmlFilter, true);

    m_settings.SetDefaults();
    // The order of these calls is the order of the tabs and of Back and Next. OnInitDialog
    // describes the first page with the general text, so a different first page needs a change
    // there as well. All pages point at m_settings inside this sheet and must not outlive it.
    AddPage(new CWebWizGeneralPage(&m_settings));
    AddPage(new CWebWizFoldersPage(&m_settings));
    AddPage(new CWebWizImagesPage(&m_settings));
    AddPage(new CWebWizIndex1Page(&m_settings));
    AddPage(new CWebWizIndex2Page(&m_settings));
    AddPage(new CWebWizPagesPage(&m_settings));
    AddPage(new CWebWizSlideshowPage(&m_settings));
    // Kept in a member because F9 starts a generation through it while any other page is shown.
    m_generate = new CWebWizGeneratePage(&m_settings, this);
    AddPage(m_generate);

    // Every page's tab in sight at once.
    TabControl()->setMinimumWidth(TabControl()->tabBar()->sizeHint().width() + 16);

    // The sheet's OK and Cancel make room for the wizard's own row.
    OkButton()->hide();
    CancelButton()->hide();
    // The hidden OK button gives up its role as the default, which passes to Next further down, so
    // Enter acts on a button the user can see.
    OkButton()->setDefault(false);
    QHBoxLayout* row = ButtonRow();
    m_layout = MakeButton(this, IDC_WEBWIZ_LAYOUT);
    m_back = MakeButton(this, IDC_WEBWIZ_BACK);
    m_next = MakeButton(this, IDC_WEBWIZ_NEXT);
    m_close = MakeButton(this, IDC_WEBWIZ_CLOSE);
    m_layout->setText(ResText(kLayoutText));
    m_back->setText(ResText(kBackText));
    m_next->setText(ResText(kNextText));
    m_close->setText(ResText(kCloseText));
    m_next->setDefault(true);
    // Index 0 puts the layout button at the front of the row; the other three are added at its
    // end, after whatever it already holds.
    row->insertWidget(0, m_layout);
    row->addWidget(m_back);
    row->addWidget(m_next);
    row->addWidget(m_close);
    m_back->setEnabled(false);

    connect(m_layout, &QPushButton::clicked, this, [this] { ShowLayoutMenu(); });
    // No range check is needed for the index, since OnPageActivated disables Back on the first
    // page and Next on the last.
    connect(m_back, &QPushButton::clicked, this,
            [this] { TabControl()->setCurrentIndex(GetActiveIndex() - 1); });
    connect(m_next, &QPushButton::clicked, this,
            [this] { TabControl()->setCurrentIndex(GetActiveIndex() + 1); });
    connect(m_close, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    // Connected after the pages are added, so tab changes during construction do not reach
    // OnTabChanged before the sheet is ready.
    connect(TabControl(), &QTabWidget::currentChanged, this,
            [this](int index) { OnTabChanged(index); });

    // F9 generates from any page, whichever control has the focus.
    qApp->installEventFilter(this);
}

// The application object outlives the sheet, so the filter is taken off it here.
CWebWizard::~CWebWizard() { qApp->removeEventFilter(this); }

// Installed on the application, this sees the events of every object in the process. The widget
// test makes the cast valid, and the window test limits F9 to controls of this sheet: a message
// box or file dialog is a window of its own and keeps its keys. Returning true stops F9 from
// reaching the focused control.
bool CWebWizard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F9) {
            GenerateFromKey(key->modifiers());
            return true;
        }
    }
    return CPropertySheet::eventFilter(watched, event);
}

const std::string& CWebWizard::LastStartPage() { return g_lastStartPage; }

void CWebWizard::SetLastStartPage(const std::string& page) { g_lastStartPage = page; }

// The cast holds only because the constructor adds nothing but CWebWizPage classes; a page of
// another base would break it.
CWebWizPage* CWebWizard::PageAt(int index) const
{
    return static_cast<CWebWizPage*>(GetPage(index));
}

bool CWebWizard::OnInitDialog()
{
    if (!CPropertySheet::OnInitDialog()) return false;
    // The plain caption is kept before UpdateCaption first changes the title. Building from the
    // current title instead would add another file name with each layout opened.
    m_baseCaption = windowTitle();
    setWindowIcon(ResIcon(kWizardIcon));
    m_header = new CDialogHeader(this);
    if (!AddDialogHeader(this, m_header, kWizardHeaderIcon, static_cast<int>(kWizardCaption), -1)) {
        // A screen too small for the band: the header stays, unseen, for its description.
        m_header->hide();
    }

    // Without an application object there is no profile, and the empty string skips the loading.
    const std::string remembered = CqvApp::Current() ? CqvApp::Current()->GetProfileString(
                                                           kWizardSection, kRememberedLayout, "")
                                                     : std::string();
    // A layout that went missing or cannot be read leaves the record as the opener set it.
    if (!remembered.empty() && FileExists(remembered) && m_settings.Load(remembered)) {
        RefreshAllPages(*this);
        UpdateCaption();
    }
    // OnTabChanged needs to know which page is being left, so the index is recorded before the
    // user can switch. The page shown at the start raises no tab change to the handler, so its
    // activation is done by hand here.
    m_active = GetActiveIndex();
    if (CWebWizPage* page = PageAt(m_active)) page->OnSetActive();
    OnPageActivated(kGeneralDescription);
    return true;
}

// The tab control has already switched when this runs, so m_active still names the page being
// left. That page stores its controls first; only then does the new page read the record, which
// lets it see what was just entered.
void CWebWizard::OnTabChanged(int index)
{
    if (m_switching || index == m_active) return;
    CWebWizPage* left = PageAt(m_active);
    // A page that was never created has no controls to collect and cannot hold the user back.
    if (left && left->IsCreated() && !left->OnKillActive()) {
        // The page at fault stays until the user corrects it.
        m_switching = true;
        // Setting the index emits currentChanged at once and enters this method again; the flag
        // makes that inner call return without checking or activating a page.
        TabControl()->setCurrentIndex(m_active);
        m_switching = false;
        return;
    }
    m_active = index;
    if (CWebWizPage* page = PageAt(index)) {
        page->OnSetActive();
        OnPageActivated(page->DescriptionId());
    }
}

void CWebWizard::OnPageActivated(uint32_t descriptionId)
{
    const int index = GetActiveIndex();
    m_back->setEnabled(index != 0);
    m_next->setEnabled(index != PageCount() - 1);
    // The header exists only from OnInitDialog on, hence the test.
    if (m_header) m_header->SetDescription(ResText(descriptionId).toStdString());
}

// Both the title and the profile follow m_settings.layoutPath. For "/g/Trip.wgl" the title ends in
// " - Trip.wgl". An empty path is written too, which clears the remembered layout, so the next
// wizard loads none.
void CWebWizard::UpdateCaption()
{
    const std::string& path = m_settings.layoutPath;
    // Both parts go into one arg call, so a file name that contains "%1" or "%2" is shown as it is
    // and not filled in again.
    setWindowTitle(QStringLiteral("%1 - %2").arg(
        m_baseCaption, QString::fromStdString(path.empty() ? std::string() : GetFileName(path))));
    if (CqvApp* app = CqvApp::Current())
        (void)app->WriteProfileString(kWizardSection, kRememberedLayout, path);
}

void CWebWizard::NewLayout()
{
    m_settings.SetDefaults();
    RefreshAllPages(*this);
    UpdateCaption();
}

// The controls are not collected first, because a successful load replaces the record and the
// refresh then overwrites what they show. After a failed load neither the pages nor the caption is
// refreshed.
void CWebWizard::OpenLayout()
{
    std::string path;
    if (!AskWebWizFile(this, false, g_layoutFilter, ".wgl", m_settings.layoutPath, path)) return;
    if (!m_settings.Load(path)) {
        (void)ShowMessage(this, kLayoutNotLoaded, MB_ICONHAND, MB_OK);
        return;
    }
    RefreshAllPages(*this);
    UpdateCaption();
}

void CWebWizard::SaveLayoutAs()
{
    // Edits on the shown page reach the record only when it is left, so without this they would be
    // missing from the saved file.
    UpdateAllPages(*this, true);
    std::string path;
    if (!AskWebWizFile(this, true, g_layoutFilter, ".wgl", m_settings.layoutPath, path)) return;
    if (!m_settings.Save(path)) {
        (void)ShowMessage(this, kLayoutNotSaved, MB_ICONHAND, MB_OK);
        return;
    }
    // The caption takes its name from m_settings.layoutPath, not from the path chosen above.
    UpdateCaption();
}

void CWebWizard::ShowLayoutMenu()
{
    QMenu menu(this);
    QAction* newLayout = menu.addAction(ResText(kNewText));
    newLayout->setData(ID_WEBWIZ_LAYOUT_NEW);
    menu.addSeparator();
    QAction* open = menu.addAction(ResText(kOpenText));
    open->setData(ID_WEBWIZ_LAYOUT_OPEN);
    QAction* saveAs = menu.addAction(ResText(kSaveAsText));
    saveAs->setData(ID_WEBWIZ_LAYOUT_SAVE_AS);
    // The call waits until the menu closes. Dismissing it returns null, which matches none of the
    // actions, so nothing happens.
    QAction* chosen = menu.exec(m_layout->mapToGlobal(m_layout->rect().topRight()));
    if (chosen == newLayout)
        NewLayout();
    else if (chosen == open)
        OpenLayout();
    else if (chosen == saveAs)
        SaveLayoutAs();
}

void CWebWizard::GenerateFromKey(Qt::KeyboardModifiers modifiers)
{
    // A page whose check fails does not stop the generation. Shift wins over Ctrl; Alt
    // changes nothing.
    UpdateAllPages(*this, true);
    if (modifiers & Qt::ShiftModifier)
        m_generate->Generate(true, true, true);
    else if (modifiers & Qt::ControlModifier)
        m_generate->Generate(true, false, false);
    else
        m_generate->OnGenerate();
    // The pages show the record again after the run. A page whose check failed thus returns to the
    // values the record holds.
    RefreshAllPages(*this);
}

void RunWebWizard(QWidget* owner, const std::vector<std::string>& files,
                  const std::string& galleryName)
{
    CWebWizard wizard(owner);
    wizard.files = files;
    // The name is added below the default output folder, with a separator before and after it:
    // "/g" and "Trip" give "/g/Trip/". This has to happen before DoModal, where the pages first
    // show the record.
    if (!galleryName.empty()) {
        WebGallerySettings& settings = wizard.Settings();
        settings.title = galleryName;
        AppendBackslash(settings.targetFolder);
        settings.targetFolder += galleryName;
        AppendBackslash(settings.targetFolder);
    }
    (void)wizard.DoModal();
}
