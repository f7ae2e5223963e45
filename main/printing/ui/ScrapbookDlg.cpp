/*
 * Lets the user fill a page template with photos and then save or print the composed page. The
 * first show lists the templates and starts a timer, whose first tick with the dialog visible
 * starts the photo decoder and loads the first template. The decoder posts its results back, and
 * these fill m_pictures and the thumbnail list; m_itemNumbers leads from a list row to its
 * picture. The view borrows pictures from that store, so the store must outlive the view's
 * composing. Saving and printing both go through ComposeAndWrite, which composes and writes in
 * m_job and reports one error number.
 */
#include "main/printing/ui/ScrapbookDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/FileUtils.h"
#include "framework/HyperLink.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaver.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageQt.h"
#include "main/core/AppLinks.h"
#include "main/core/DefaultSettings.h"
#include "main/core/FileHelpers.h"
#include "main/core/JpegOptions.h"
#include "main/core/UprightPicture.h"
#include "main/core/ui/ButtonST.h"
#include "main/core/ui/ImageListCtrl.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OptionsJpeg.h"
#include "main/core/ui/OutputFiles.h"
#include "main/core/ui/Separator.h"
#include "main/core/ui/Unavailable.h"
#include "main/core/ui/WaitCursor.h"
#include "main/printing/ScrapbookPage.h"
#include "resources/TextIds.h"

namespace {

constexpr int kScrapbookWindowIcon = 500;
constexpr int kLoadTimerMs = 100;
constexpr int kPlaceIcon = 571;
constexpr int kMoveIcon = 570;
constexpr int kZoomInBitmap = 3014;
constexpr int kZoomOutBitmap = 3015;
constexpr int kTurnBitmap = 3102;
constexpr int kProgressRange = 100;

// Returns the control with its own type, so that making it, numbering it and storing or adding it
// fit in one expression.
template <class T>
T* Numbered(int id, T* control)
{
    SetControlId(control, id);
    return control;
}

// A bitmap that cannot be had gives an empty icon, which leaves the button blank but usable.
QIcon BitmapIcon(int bitmap)
{
    QPixmap pixmap = ResBitmap(uint32_t(bitmap));
    if (pixmap.isNull()) return {};
    // The bitmaps keep their transparent parts in this colour.
    pixmap.setMask(pixmap.createMaskFromColor(QColor(255, 0, 128)));
    return QIcon(pixmap);
}

// The photo list: a drag that begins on an item hands its photo to the view instead of
// starting a drag of files.
class CScrapbookPhotoList : public CImageListCtrl
{
public:
    CScrapbookPhotoList(QWidget* parent, std::function<void(int row)> dragBegins)
        : CImageListCtrl(true, parent), m_dragBegins(std::move(dragBegins))
    {
        // Qt calls startDrag only on a view with dragging enabled, so these settings are needed
        // although no file drag ever begins. Single selection keeps the current row and the
        // selected photo from meaning several pictures.
        setDragEnabled(true);
        setDragDropMode(QAbstractItemView::DragOnly);
        setSelectionMode(QAbstractItemView::SingleSelection);
    }

protected:
    // The base class is deliberately not called: it would run Qt's own drag and take the mouse
    // away from the view. Without a current row nothing begins.
    void startDrag(Qt::DropActions) override
    {
        if (currentRow() >= 0) m_dragBegins(currentRow());
    }

private:
    std::function<void(int row)> m_dragBegins;
};

// Whether new files can be made in folder: it must have a write bit at all (a folder the user
// marked read-only stays so, even for the superuser) and be writable by this process.
bool FolderIsWritable(const std::string& folder)
{
    struct stat info
    {
    };
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    // A folder of mode 0555 has none of the three write bits and is refused here, although access
    // would let the superuser through. Mode 0755 passes this test, and access then decides for
    // this process.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        errno = EROFS;
        return false;
    }
    return ::access(folder.c_str(), W_OK) == 0;
}

}  // namespace

// Builds the controls, then their texts, then the connections. Nothing is read from disk here: the
// templates wait for the first show and the photos for the load timer, so that SetFiles and
// SetTemplateFolder can still be called in between.
CScrapbookDlg::CScrapbookDlg(QWidget* parent) : CResizableDlg(IDD_SCRAPBOOK, parent)
{
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    layout->addLayout(left);
    left->addWidget(Numbered(IDC_SCRAPBOOK_PHOTOS_SEPARATOR, new CStaticSeparator(this)));
    // The callback reaches m_view through this, which is made further down; that works because a
    // drag cannot begin before the constructor is over. A row whose photo could not be decoded has
    // a null picture and begins no drag. The tool changes to placing first, so the view is in the
    // right mode when the drag reaches it.
    m_list = Numbered(IDC_SCRAPBOOK_PHOTOS, new CScrapbookPhotoList(this, [this](int row) {
                          if (row < 0 || row >= int(m_itemNumbers.size())) return;
                          const auto it = m_pictures.find(m_itemNumbers[size_t(row)]);
                          if (it == m_pictures.end() || !it->second) return;
                          SetTool(CScrapbookView::kToolPlace);
                          m_view->BeginDrag(it->second.get());
                      }));
    m_list->setFixedWidth(m_list->ThumbnailSize() + 60);
    left->addWidget(m_list, 1);
    m_link = Numbered(IDC_SCRAPBOOK_LINK, new CqvHyperLink(this));
    left->addWidget(m_link);

    auto* right = new QVBoxLayout;
    layout->addLayout(right, 1);
    auto* top = new QHBoxLayout;
    right->addLayout(top);
    top->addWidget(Numbered(IDC_SCRAPBOOK_TEMPLATE_SEPARATOR, new CStaticSeparator(this)));
    m_templateList = Numbered(IDC_SCRAPBOOK_TEMPLATES, new QComboBox(this));
    top->addWidget(m_templateList, 1);
    const std::pair<int, uint32_t> tools[] = {
        {IDC_SCRAPBOOK_PLACE, IDS_SCRAPBOOK_TOOL_PLACE},
        {IDC_SCRAPBOOK_MOVE, IDS_SCRAPBOOK_TOOL_MOVE},
        {IDC_SCRAPBOOK_ZOOM_IN, IDS_SCRAPBOOK_TOOL_ZOOM_IN},
        {IDC_SCRAPBOOK_ZOOM_OUT, IDS_SCRAPBOOK_TOOL_ZOOM_OUT},
        {IDC_SCRAPBOOK_TURN, IDS_SCRAPBOOK_TOOL_TURN},
    };
    for (const auto& [id, tip] : tools) {
        auto* button = Numbered(id, new CButtonST(this));
        button->setCheckable(true);
        // Buttons in a Qt dialog are auto-default unless told otherwise, and Enter would then
        // press the focused one. Turning that off here and on Print and Cancel leaves Enter to OK.
        button->setAutoDefault(false);
        button->setToolTip(QString::fromStdString(LoadResString(tip)));
        top->addWidget(button);
        m_toolButtons[id] = button;
    }
    m_toolButtons[IDC_SCRAPBOOK_PLACE]->setIcon(ResIcon(kPlaceIcon));
    m_toolButtons[IDC_SCRAPBOOK_MOVE]->setIcon(ResIcon(kMoveIcon));
    m_toolButtons[IDC_SCRAPBOOK_ZOOM_IN]->setIcon(BitmapIcon(kZoomInBitmap));
    m_toolButtons[IDC_SCRAPBOOK_ZOOM_OUT]->setIcon(BitmapIcon(kZoomOutBitmap));
    m_toolButtons[IDC_SCRAPBOOK_TURN]->setIcon(BitmapIcon(kTurnBitmap));

    right->addWidget(Numbered(IDC_SCRAPBOOK_PAGE_SEPARATOR, new CStaticSeparator(this)));
    m_view = Numbered(IDC_SCRAPBOOK_VIEW, new CScrapbookView(this));
    m_view->setMinimumSize(480, 360);
    // The view asks this dialog for the selected photo through GetSelectedPicture.
    m_view->SetProvider(this);
    right->addWidget(m_view, 1);
    right->addWidget(Numbered(IDC_SCRAPBOOK_LINE, new CSeparator(this)));
    auto* bottom = new QHBoxLayout;
    right->addLayout(bottom);
    bottom->addStretch(1);
    auto* ok = Numbered(IDOK, new QPushButton(this));
    ok->setDefault(true);
    bottom->addWidget(ok);
    auto* print = Numbered(IDC_SCRAPBOOK_PRINT, new QPushButton(this));
    print->setAutoDefault(false);
    bottom->addWidget(print);
    auto* cancel = Numbered(IDCANCEL, new QPushButton(this));
    cancel->setAutoDefault(false);
    bottom->addWidget(cancel);
    bottom->addStretch(1);

    ApplyDialogTexts(this, IDD_SCRAPBOOK);
    setWindowIcon(ResIcon(kScrapbookWindowIcon));
    SetPlacementKey("General", "Scrapbook Placement");

    connect(ok, &QPushButton::clicked, this, &CScrapbookDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CScrapbookDlg::reject);
    connect(print, &QPushButton::clicked, this, &CScrapbookDlg::OnPrint);
    // The tool is worked out now and captured by value, so a click needs no lookup. The last
    // branch takes whatever id is left, which is the turn button; a sixth button would need a
    // branch of its own or it would turn photos too.
    for (const auto& [id, button] : m_toolButtons) {
        const int tool = id == IDC_SCRAPBOOK_PLACE      ? CScrapbookView::kToolPlace
                         : id == IDC_SCRAPBOOK_MOVE     ? CScrapbookView::kToolMove
                         : id == IDC_SCRAPBOOK_ZOOM_IN  ? CScrapbookView::kToolZoomIn
                         : id == IDC_SCRAPBOOK_ZOOM_OUT ? CScrapbookView::kToolZoomOut
                                                        : CScrapbookView::kToolTurn;
        connect(button, &QPushButton::clicked, this, [this, tool] { SetTool(tool); });
    }
    connect(m_list, &QListWidget::itemClicked, this,
            [this] { SetTool(CScrapbookView::kToolPlace); });
    connect(m_templateList, &QComboBox::activated, this, &CScrapbookDlg::OnTemplateChosen);

    m_loadTimer.setInterval(kLoadTimerMs);
    connect(&m_loadTimer, &QTimer::timeout, this, &CScrapbookDlg::OnLoadTimer);
}

CScrapbookDlg::~CScrapbookDlg()
{
    // The decoder posts into the store, and the view composes from its photos; both stop
    // before the store goes.
    m_decoder.reset();
    m_view->StopComposing();
}

// Numbers the files by position: the second file becomes number 1. The decoder copies this map
// when it starts, so files set after that are not decoded.
void CScrapbookDlg::SetFiles(const std::vector<std::string>& files)
{
    m_paths.clear();
    for (size_t number = 0; number < files.size(); ++number) m_paths[int(number)] = files[number];
}

// The map is ordered by number, so the files come back in the order SetFiles got them.
std::vector<std::string> CScrapbookDlg::Files() const
{
    std::vector<std::string> files;
    for (const auto& [number, path] : m_paths) files.push_back(path);
    return files;
}

int CScrapbookDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// Goes from the list row to the picture number and from there to the store. Null means no
// selection or a photo that could not be decoded. The store keeps ownership of the picture; the
// caller only borrows it.
const CqvImage* CScrapbookDlg::GetSelectedPicture()
{
    const int row = m_list->GetFirstSelected();
    if (row < 0 || row >= int(m_itemNumbers.size())) return nullptr;
    const auto it = m_pictures.find(m_itemNumbers[size_t(row)]);
    return it == m_pictures.end() ? nullptr : it->second.get();
}

// Initialises once, before the window first appears. The flag is set before the call, so a show
// that happens during the initialisation does not start it again, and hiding and showing later
// keeps the page.
void CScrapbookDlg::setVisible(bool visible)
{
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    CResizableDlg::setVisible(visible);
}

void CScrapbookDlg::OnInitDialog()
{
    SetTool(CScrapbookView::kToolPlace);
    uint32_t link = 0, active = 0, visited = 0, hover = 0;
    m_link->GetColours(link, active, visited, hover);
    // Visited and hovered links take the plain link colour; only the active colour stays its own.
    m_link->SetColours(link, active, link, link);
    m_link->SetURL(std::string(kProductWebPage) + "/scrapbook");
    m_link->hide();

    if (m_templateFolder.empty()) m_templateFolder = GetInstallFolder() + "scrapbook/";
    AppendBackslash(m_templateFolder);
    // Listed in name order, so that the same templates always come in the same order.
    std::vector<std::string> names;
    std::error_code error;
    // With the error code given, a folder that is missing or cannot be opened yields an empty list
    // instead of an exception; OnLoadTimer then tells the user.
    for (const auto& entry : std::filesystem::directory_iterator(m_templateFolder, error)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() == ".png" && entry.is_regular_file(error))
            names.push_back(path.stem().string());
    }
    std::sort(names.begin(), names.end());
    CqvImageLoader loader;
    int largest = 0;
    for (const std::string& name : names) {
        const CqvImageHeader header = loader.ReadHeader(m_templateFolder + name + ".png");
        // A template with an unreadable header is left out of both m_templates and the combo box.
        // The two must stay in step, because OnTemplateChosen uses the combo box row as an index
        // into m_templates.
        if (header.width <= 0 || header.height <= 0) continue;
        largest = std::max({largest, int(header.width), int(header.height)});
        m_templates.push_back(name);
        m_templateList->addItem(QString::fromStdString(name));
    }
    // Templates of 1200 x 1800 and 2400 x 1600 give a side of 2400; with no usable template the
    // default stays. This must be settled before StartDecoding, which passes the value to the
    // decoder.
    if (largest > 0) m_photoSide = largest;
    m_loadTimer.start();
}

// Ticks before the dialog is visible are let pass, and the timer goes on. The first one after that
// stops it, so the work below happens once even if a message box lets events through. The repaint
// draws the window before the template load occupies this thread.
void CScrapbookDlg::OnLoadTimer()
{
    if (!isVisible()) return;
    m_loadTimer.stop();
    repaint();
    StartDecoding();
    if (m_templates.empty()) {
        ShowMessageText(this, FormatResString(IDS_SCRAPBOOK_NO_TEMPLATES, m_templateFolder),
                        MB_ICONEXCLAMATION, MB_OK);
        return;
    }
    // Setting the index from code does not emit activated, so the first template has to be loaded
    // by an explicit call.
    m_templateList->setCurrentIndex(0);
    OnTemplateChosen(0);
}

// Decodes the photos one after the other in number order, so the list fills in the order of the
// files. The paths and sizes are copied first, so the worker does not read members that this
// thread may change.
void CScrapbookDlg::StartDecoding()
{
    const std::map<int, std::string> paths = m_paths;
    const int side = m_photoSide;
    const int thumbnailSide = m_list->ThumbnailSize();
    m_decoder->Schedule(this, [this, paths, side, thumbnailSide](CWorker::CJobContext& context) {
        CqvImageLoader loader;
        for (const auto& [number, path] : paths) {
            // Cancelling is noticed between photos; a load already under way runs to its end
            // first.
            if (context.IsCancelled()) return;
            // The JPEG decoder scales down to about the size the largest page can show.
            std::unique_ptr<CqvImage> loaded = loader.Load(path, false, side);
            // A photo that cannot be turned upright counts as not decoded. It is still posted,
            // with a null picture, so that it gets its place in the list.
            if (!TurnUpright(loaded, path)) loaded.reset();
            std::shared_ptr<CqvImage> picture;
            QImage thumbnail;
            if (loaded && loaded->IsValid()) {
                // Converted here to the one colour type that the posted call below casts to;
                // changing the type in one place requires changing it in the other.
                picture = std::make_shared<CqvImageColor8>(*loaded);
                if (!picture->IsValid()) picture.reset();
            }
            if (picture)
                thumbnail = ToQImage(*picture).scaled(
                    thumbnailSide, thumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // The closure holds the picture in a shared pointer, which can be copied, whereas the
            // store wants sole ownership; hence the second copy inside. The store and the list are
            // changed only in posted calls, not in the loop itself.
            context.Post([this, number, picture, thumbnail]() mutable {
                std::unique_ptr<CqvImage> owned;
                if (picture)
                    owned = std::make_unique<CqvImageColor8>(
                        static_cast<const CqvImageColor8&>(*picture));
                OnPhotoDecoded(number, std::move(owned), thumbnail);
            });
        }
        // Posted after the photos, so the flag turns true once they have been handed over. A
        // cancelled run returns earlier and leaves it false.
        context.Post([this] {
            m_photosLoaded = true;
            m_list->scrollToTop();
        });
    });
}

// Stores the picture, null included, before its list item appears. A row number is added only when
// SetThumbnail reports a new item: for files a, b, a the rows lead to numbers 0 and 1, and picture
// 2 is stored without a row. The scrolling keeps the newest thumbnail in sight.
void CScrapbookDlg::OnPhotoDecoded(int number, std::unique_ptr<CqvImage> picture,
                                   const QImage& thumbnail)
{
    const bool decoded = picture != nullptr;
    m_pictures[number] = std::move(picture);
    const std::string& path = m_paths[number];
    if (m_list->SetThumbnail(path, decoded ? &thumbnail : nullptr, -1))
        m_itemNumbers.push_back(number);
    m_list->scrollToItem(m_list->item(m_list->count() - 1));
}

void CScrapbookDlg::OnTemplateChosen(int index)
{
    if (index < 0 || index >= int(m_templates.size())) return;
    const std::string path = m_templateFolder + m_templates[size_t(index)] + ".png";
    if (!m_view->LoadTemplate(path))
        ShowMessageText(this, FormatResString(IDS_SCRAPBOOK_TEMPLATE_UNREADABLE, path),
                        MB_ICONEXCLAMATION, MB_OK);
}

// The view holds the current tool and the buttons merely show it, so a tool change made here goes
// to the view first.
void CScrapbookDlg::SetTool(int tool)
{
    m_view->SetTool(tool);
    UpdateToolButtons();
}

// Sets all five buttons, not just the new one: a click on a checkable button toggles it, so
// clicking the tool already in use would otherwise leave it unchecked.
void CScrapbookDlg::UpdateToolButtons()
{
    const int tool = m_view->GetTool();
    m_toolButtons[IDC_SCRAPBOOK_PLACE]->setChecked(tool == CScrapbookView::kToolPlace);
    m_toolButtons[IDC_SCRAPBOOK_MOVE]->setChecked(tool == CScrapbookView::kToolMove);
    m_toolButtons[IDC_SCRAPBOOK_ZOOM_IN]->setChecked(tool == CScrapbookView::kToolZoomIn);
    m_toolButtons[IDC_SCRAPBOOK_ZOOM_OUT]->setChecked(tool == CScrapbookView::kToolZoomOut);
    m_toolButtons[IDC_SCRAPBOOK_TURN]->setChecked(tool == CScrapbookView::kToolTurn);
}

// Without a template, or with a job still running, done is called with -1 before this returns;
// otherwise it is called when the job ends. Callers must therefore cope with both, and can rely on
// done for their cleanup.
void CScrapbookDlg::ComposeAndWrite(std::function<int(const CqvImage& page)> write,
                                    std::function<void(int error)> done)
{
    const CqvImage* pageTemplate = m_view->Template();
    if (!pageTemplate || m_job.IsRunning()) {
        done(-1);
        return;
    }
    // The job works on copies, so the view may go on while it runs.
    auto copy = std::shared_ptr<CqvImage>(pageTemplate->Clone());
    const ScrapbookSlots areas = m_view->Slots();
    // Shared by the job and its closing call. It starts at -1, so a cancelled job, which returns
    // without setting it, reports exactly that.
    auto error = std::make_shared<int>(-1);
    (void)m_job.Start(
        this, kProgressRange,
        [this, copy, areas, write, error](CWorker::CJobContext& context) {
            if (!copy) {
                *error = ENOMEM;
                return;
            }
            m_job.ShowText(context, LoadResString(IDS_SCRAPBOOK_COMPOSING));
            std::atomic<bool> cancel{false};
            int shown = -1;
            std::unique_ptr<CqvImage> page =
                ComposePage(*copy, areas, &cancel, [&](int doneRows, int total) {
                    // ComposePage watches its own flag, so the job's cancel is carried over to it
                    // at each progress call.
                    if (context.IsCancelled()) cancel = true;
                    // With 250 of 1000 rows done this gives 25. The position is sent only when the
                    // percentage changes, and shown starts at -1 so that 0 is sent too.
                    const int percent = total > 0 ? doneRows * kProgressRange / total : 0;
                    if (percent != shown) m_job.SetPosition(context, shown = percent);
                });
            // The last point at which a cancel prevents writing; once write has begun, its result
            // is what done gets.
            if (context.IsCancelled()) return;
            *error = page ? write(*page) : ENOMEM;
        },
        [error, done] { done(*error); });
}

// Asks for everything before composing: name and format, then the JPEG quality. Leaving any of
// these questions, or a failed save, keeps the dialog open with its page; the base class's accept,
// which closes it, is called only after error 0.
void CScrapbookDlg::accept()
{
    const CqvImage* page = m_view->GetPage();
    if (!page || m_job.IsRunning()) return;
    std::string path;
    const int format = SaveImageWithDialog(*page, QV_FILE_JPEG, path, IDS_SAVE_AS, this, true);
    if (format == 0) return;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare file name has an empty parent path, which stands for the current folder, so "." is
    // tested instead.
    if (!FolderIsWritable(folder.empty() ? "." : folder)) {
        ShowMessageText(this, FormatResString(IDS_SCRAPBOOK_FOLDER_READ_ONLY, folder),
                        MB_ICONEXCLAMATION, MB_OK);
        return;
    }
    // Shared rather than unique because std::function needs a closure that can be copied.
    std::shared_ptr<CqvImageSaver> saver(CreateImageSaver(format));
    if (!saver) return;
    if (auto* jpeg = dynamic_cast<CqvSaverJPEG*>(saver.get())) {
        // A cancelled quality is a cancelled save: nothing is written and the page stays.
        const std::optional<int32_t> quality = AskJpegQuality(this);
        if (!quality) return;
        jpeg->quality = *quality;
    }
    ComposeAndWrite(
        [saver, path](const CqvImage& composed) {
            // Cleared first so that an older error is not reported for this save. A failure that
            // sets no errno becomes EIO, since 0 would mean success. errno belongs to the thread,
            // so it must be read here, where the save ran, and not in the closing call.
            errno = 0;
            if (saver->Save(&composed, path)) return 0;
            return errno != 0 ? errno : EIO;
        },
        [this, path](int error) {
            if (error < 0) return;
            if (error == 0) {
                CResizableDlg::accept();
                return;
            }
            ShowMessageText(this,
                            FormatResString(IDS_SCRAPBOOK_SAVE_FAILED, path, std::strerror(error)),
                            MB_ICONEXCLAMATION, MB_OK);
        });
}

// Prints by way of a temporary TIFF file that the print wizard opens like any other picture. The
// checks come before the file is made, so that leaving early leaves no file behind.
void CScrapbookDlg::OnPrint()
{
    const AppLinks& links = GetAppLinks();
    if (!links.runPrintWizard) {
        ShowUnavailable(LoadResString(IDS_SCRAPBOOK_FEATURE_PRINT), this);
        return;
    }
    if (!m_view->GetPage()) return;
    const std::string temporary = CreateTempFileWithExt(".tif");
    if (temporary.empty()) {
        ShowMessageText(this, FormatResString(IDS_SCRAPBOOK_PRINT_FAILED, std::strerror(errno)),
                        MB_ICONEXCLAMATION, MB_OK);
        return;
    }
    ComposeAndWrite(
        [temporary](const CqvImage& composed) {
            std::unique_ptr<CqvImageSaver> tiff = CreateImageSaver(QV_FILE_TIFF);
            errno = 0;
            if (tiff && tiff->Save(&composed, temporary)) return 0;
            return errno != 0 ? errno : EIO;
        },
        [this, temporary](int error) {
            if (error == 0)
                GetAppLinks().runPrintWizard({temporary}, this);
            else if (error > 0)
                ShowMessageText(this,
                                FormatResString(IDS_SCRAPBOOK_PRINT_FAILED, std::strerror(error)),
                                MB_ICONEXCLAMATION, MB_OK);
            // Reached after success, failure and cancelling alike, so the temporary file goes in
            // each case. It goes as soon as runPrintWizard returns, so the wizard must have
            // finished reading it by then.
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
        });
}

// One filled photo area is enough. A hidden dialog has nothing to lose: it was either saved, which
// closes it, or dismissed.
bool CScrapbookDlg::HasUnsavedWork()
{
    if (!isVisible() || !m_view) return false;
    const ScrapbookSlots& areas = m_view->Slots();
    return std::any_of(areas.begin(), areas.end(),
                       [](const auto& area) { return area.second.picture != nullptr; });
}

bool CScrapbookDlg::ConfirmDiscardForQuit()
{
    return ShowMessage(this, IDS_SCRAPBOOK_DISCARD_FOR_QUIT, MB_ICONEXCLAMATION, MB_YESNO) == IDYES;
}
