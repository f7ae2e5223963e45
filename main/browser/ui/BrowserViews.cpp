// The browser's two views and what goes with the selection: switching between the thumbnail
// grid and the details list, the preview switch, the shooting-data bar, and the routing of keys
// before the focused control sees them.
#include <QApplication>
#include <QKeyEvent>

#include "main/browser/BrowserOptions.h"
#include "framework/ResourceUi.h"
#include "framework/TiffTags.h"
#include "framework/VolumeKeys.h"
#include "main/browser/ui/BrowserCommandIds.h"
#include "main/browser/ui/ExifPropertyGrid.h"
#include "main/browser/ui/FolderTreeCtrl.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageBrowserBars.h"
#include "main/browser/ui/ImageListing.h"
#include "main/browser/ui/ImageStrip.h"
#include "main/core/ui/MessageBox.h"
#include "main/metadata/ExifInfo.h"
#include "framework/Worker.h"
#include "resources/TextIds.h"

namespace {

// The EXIF directory whose user comment the bar shows as text.
constexpr int kUserCommentDirectory = 1;

// Hands every key of the application to the browser's routing first.
class CBrowserKeyRouter : public QObject
{
public:
    explicit CBrowserKeyRouter(CImageBrowser* browser) : QObject(browser), m_browser(browser) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)
            m_browser->OnInputTo(watched);
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        return m_browser->PreTranslateMessage(watched, event);
    }

private:
    CImageBrowser* m_browser;
};

}  // namespace

// --- set-up ---

void CImageBrowser::SetUpDetailsView()
{
    if (m_pListing) return;
    m_pListing = new CImageListing(&m_thumbnails, this);
    m_pListing->SetBrowser(this);
    m_pListing->hide();
    qApp->installEventFilter(new CBrowserKeyRouter(this));
    if (m_nViewMode == 1) {
        // The browser shows nothing yet: the list takes the client area and fills later.
        m_pView = m_pListing;
        PlaceView(m_pListing);
        m_pListing->show();
    }
}

QWidget* CImageBrowser::CreateExifGrid(QWidget* parent)
{
    if (!m_exifGrid) {
        m_exifGrid = new CExifPropertyGrid(parent);
        if (m_nExifGutterWidth > 0) m_exifGrid->SetGutterWidth(m_nExifGutterWidth);
        // What the user opens, closes or widens is kept at once, so that it is saved with the
        // settings even when no other selection follows.
        connect(m_exifGrid, &CExifPropertyGrid::layoutChangedByUser, this,
                [this] { StoreExifBarState(); });
    }
    return m_exifGrid;
}

void CImageBrowser::PlaceView(CImageView* view)
{
    QWidget* window = view ? view->Window() : nullptr;
    if (!window || centralWidget() == window) return;
    if (QWidget* old = takeCentralWidget()) {
        // Both views share the client area; the one not shown stays a hidden child.
        old->setParent(this);
        old->hide();
    }
    setCentralWidget(window);
}

// --- commands ---

bool CImageBrowser::RunViewCommand(int command)
{
    switch (command) {
        case ID_BROWSER_DETAILS_VIEW:
            if (!m_pListing) return false;
            ShowDetailsView();
            return true;
        case ID_BROWSER_GRID_VIEW:
            ShowGridView();
            return true;
        case ID_BROWSER_SWITCH_VIEWS:
            if (!m_pListing) return false;
            if (m_pView == m_pStrip)
                ShowDetailsView();
            else
                ShowGridView();
            return true;
        case ID_BROWSER_PREVIEW_BAR:
            if (m_bAutoPreview &&
                ShowMessage(this, IDS_BROWSER_AUTO_PREVIEW_OFF, MB_ICONQUESTION, MB_YESNO,
                            int(IDS_BROWSER_AUTO_PREVIEW_OFF), true) == IDYES) {
                m_bAutoPreview = false;
                // For good: kept at once, not only when the browser closes.
                WriteOption(BrowserOptions::kAutomaticPreview, false);
            }
            if (m_previewBar && !m_previewBar->isHidden())
                HidePreviewBar();
            else
                ShowPreview();
            return true;
        default:
            return false;
    }
}

void CImageBrowser::ShowDetailsView()
{
    if (!m_pListing) return;
    EndCatalogueBatch();
    if (m_pStrip && m_pView == m_pStrip) m_pStrip->Hide();
    m_nViewMode = 1;
    m_pView = m_pListing;
    PlaceView(m_pListing);
    m_pListing->Show();
    if (m_bAutoPreview) ShowPreview();
    OnSelectionChanged();
    if (GetSelectedCount() == 0) {
        SelectFirstPicture();
        // The picture selected now is previewed and counted like any other selection.
        if (GetSelectedCount() > 0) OnSelectionChanged();
    }
    m_pListing->setFocus();
}

void CImageBrowser::ShowGridView()
{
    if (!m_pStrip) return;
    EndCatalogueBatch();
    {
        // What the details list read has no thumbnail: the grid's pass builds those.
        const CThumbnailList::Lock lock = m_thumbnails.Hold();
        for (const auto& item : m_thumbnails.ItemsLocked())
            if ((item->m_kind == CThumbnail::kImage || item->m_kind == CThumbnail::kVideo) &&
                item->m_picture.isNull())
                item->m_ready = false;
    }
    if (m_pListing && m_pView == m_pListing) m_pListing->Hide();
    m_nViewMode = 0;
    m_pView = m_pStrip;
    PlaceView(m_pStrip);
    m_pStrip->Show();
    if (m_bAutoPreview) HidePreviewBar();
    OnSelectionChanged();
    if (GetSelectedCount() == 0) {
        SelectFirstPicture();
        if (GetSelectedCount() > 0) OnSelectionChanged();
    }
    m_pStrip->setFocus();
}

// --- the shooting-data bar ---

void CImageBrowser::StoreExifBarState()
{
    if (!m_exifGrid) return;
    if (const int gutter = m_exifGrid->GutterWidth(); gutter > 0) m_nExifGutterWidth = gutter;
    bool* const collapsed[4] = {&m_bExifCameraCollapsed, &m_bExifExifCollapsed,
                                &m_bExifThumbCollapsed, &m_bExifMakerCollapsed};
    for (size_t i = 0; i < m_exifSections.size(); ++i)
        if (m_exifSections[i] >= 0 && m_exifGrid->HasSection(m_exifSections[i]))
            *collapsed[i] = m_exifGrid->IsCollapsed(m_exifSections[i]);
}

namespace {

// One line of the shooting-data bar: its section (the EXIF directory 0 to 3), name and value.
struct ExifBarLine
{
    int section = 0;
    std::string name;
    std::string value;
};

// Reads the EXIF of the bar's file on a worker of its own, so that a file on a slow disk never
// holds up the window. A child of the bar's grid: the results of a reading still under way when
// the grid goes are dropped with it.
class CExifBarReader : public QObject
{
public:
    explicit CExifBarReader(QObject* parent) : QObject(parent) { setObjectName(kName); }
    static constexpr const char* kName = "exifBarReader";

    // Reads path's lines and hands them to show on the UI thread; a reading asked earlier is
    // dropped. A file without readable EXIF shows nothing.
    void Read(const std::string& path, std::function<void(std::vector<ExifBarLine>)> show)
    {
        m_worker.Cancel();
        m_worker.Schedule(this, [path, show = std::move(show)](CWorker::CJobContext& context) {
            CExifInfo exif;
            if (!exif.Load(path) || context.IsCancelled()) return;
            std::vector<ExifBarLine> lines;
            for (const ExifTagInfo& line : exif.Lines()) {
                if (line.ifd < 0 || line.ifd > 3) continue;
                lines.push_back(
                    {line.ifd, line.name,
                     line.tag == tifftags::kTagUserComment && line.ifd == kUserCommentDirectory
                         ? exif.ExifFile().GetUserComment()
                         : line.value});
            }
            context.Post([show, lines = std::move(lines)] { show(lines); });
        });
    }
    // Drops the reading under way.
    void Cancel() { m_worker.Cancel(); }

private:
    CWorker m_worker;
};

}  // namespace

void CImageBrowser::FillExifBar()
{
    if (!m_exifGrid) return;
    StoreExifBarState();
    m_exifGrid->setUpdatesEnabled(false);
    m_exifGrid->ResetContents();
    m_exifSections.fill(-1);
    m_exifGrid->setUpdatesEnabled(true);

    auto* reader = dynamic_cast<CExifBarReader*>(
        m_exifGrid->findChild<QObject*>(CExifBarReader::kName, Qt::FindDirectChildrenOnly));
    if (!reader) reader = new CExifBarReader(m_exifGrid);
    std::string path;
    bool folder = true;
    if (GetSelectedCount() == 1) {
        path = GetFirstSelectedFile();
        if (const CThumbnailList::Item item = m_thumbnails.Find(path)) {
            const CThumbnailList::Lock lock = m_thumbnails.Hold();
            folder = item->IsFolder();
        }
    }
    // A folder, an offline file or a file without readable EXIF leaves the bar empty.
    if (folder || IsVolumeKey(path)) {
        reader->Cancel();
        return;
    }
    reader->Read(path, [this](const std::vector<ExifBarLine>& lines) {
        static const uint32_t titles[4] = {IDS_EXIF_BAR_CAMERA, IDS_EXIF_BAR_EXIF,
                                           IDS_EXIF_BAR_THUMBNAIL, IDS_EXIF_BAR_MAKER_NOTE};
        m_exifGrid->setUpdatesEnabled(false);
        for (size_t i = 0; i < m_exifSections.size(); ++i)
            m_exifSections[i] = m_exifGrid->AddSection(ResText(titles[i]));
        for (const ExifBarLine& line : lines)
            (void)m_exifGrid->AddTextItem(m_exifSections[size_t(line.section)],
                                          QString::fromStdString(line.name),
                                          QString::fromStdString(line.value));
        const bool collapsed[4] = {m_bExifCameraCollapsed, m_bExifExifCollapsed,
                                   m_bExifThumbCollapsed, m_bExifMakerCollapsed};
        for (size_t i = 0; i < m_exifSections.size(); ++i) {
            if (m_exifGrid->ItemCount(m_exifSections[i]) == 0) {
                m_exifGrid->RemoveSection(m_exifSections[i]);
                m_exifSections[i] = -1;
            } else if (collapsed[i]) {
                m_exifGrid->SetCollapsed(m_exifSections[i], true);
            }
        }
        m_exifGrid->setUpdatesEnabled(true);
    });
}

// --- key routing ---

bool CImageBrowser::PreTranslateMessage(QObject* target, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(target);
    // Keys of other windows (dialogs, the go-to-folder popup) are theirs; a disabled browser
    // translates nothing.
    if (!widget || widget->window() != this || !isEnabled() || !m_bSetUp) return false;
    // A name typed in place, in a view or in the tree, keeps all its keys.
    if ((m_pView && m_pView->IsEditing()) || (m_pFolderTree && m_pFolderTree->IsEditingLabel()))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool overrideAsk = event->type() == QEvent::ShortcutOverride;

    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
        if (overrideAsk) return false;
        RunCommand(ID_BROWSER_SWITCH_FOCUS);
        return true;
    }

    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        modifiers == Qt::NoModifier && m_pView) {
        // Return on one selected folder opens it, when the view (or nothing) has the focus.
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus != this && focus != m_pView->Window() &&
            !m_pView->Window()->isAncestorOf(focus))
            return false;
        if (GetSelectedCount() != 1) return false;
        const CThumbnailList::Item item = m_thumbnails.Find(GetFirstSelectedFile());
        bool isFolder = false;
        if (item) {
            const CThumbnailList::Lock lock = m_thumbnails.Hold();
            isFolder = item->IsFolder();
        }
        if (!isFolder) return false;
        if (overrideAsk) {
            event->accept();
            return true;
        }
        m_pView->OpenItem(item);
        return true;
    }
    return false;
}
