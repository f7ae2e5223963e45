#include "main/core/ui/ImagePreview.h"

#include <algorithm>

#include <QColorDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <sys/stat.h>

#include <atomic>

#include "framework/FileTypes.h"
#include "framework/ResourceUi.h"
#include "framework/Worker.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImageQt.h"
#include "imaging/ops/QvHistogram.h"
#include "main/core/FileHelpers.h"
#include "playback/VideoInfo.h"
#include "main/core/ui/CommandHelpers.h"
#include "playback/MediaPlayer.h"
#include "resources/TextIds.h"

namespace {

constexpr int kImageMargin = 3;
constexpr int kResumeDelayMs = 50;
constexpr int kScaleDelayMs = 100;
constexpr int kWatchPeriodMs = 500;
constexpr int kMovieDelayMs = 50;
constexpr int kHiddenPeriodMs = 500;
// The least size a picture is decoded at, whatever the pane's size.
constexpr int kMinDecodeSide = 1024;
// Panes up to this width show the small histogram box.
constexpr int kSmallHistogramWidth = 400;

QColor FromColorRef(uint32_t value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

uint32_t ToColorRef(const QColor& colour)
{
    return uint32_t(colour.red()) | (uint32_t(colour.green()) << 8) |
           (uint32_t(colour.blue()) << 16);
}

}  // namespace

// What a load shares with its job: the decoder, so that cancelling can stop it mid-file. The
// job and the pane each hold it, so neither outlives the other's use of it.
struct CImagePreview::LoadState
{
    explicit LoadState(CqvColorT<unsigned char> background) : loader(background) {}
    CqvImageLoader loader;
    std::atomic<bool> cancelled{false};
};

bool CImagePreview::FileStatus::operator==(const FileStatus& other) const
{
    return modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           size == other.size;
}

bool CImagePreview::ReadFileStatus(const std::string& path, FileStatus& status)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0) return false;
    status.modified = info.st_mtim;
    status.size = int64_t(info.st_size);
    return true;
}

CImagePreview::CImagePreview(QWidget* parent)
    : QWidget(parent), m_histogram(std::make_unique<HistogramSet>())
{
    // Painting covers every pixel, so the background is never erased apart (no flicker).
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBackgroundRole(QPalette::Window);
    Bind(m_settings, PreviewOptions::kBackground, &m_background);

    m_resumeTimer.setSingleShot(true);
    m_resumeTimer.setInterval(kResumeDelayMs);
    connect(&m_resumeTimer, &QTimer::timeout, this, [this] { StartLoad(); });
    m_scaleTimer.setSingleShot(true);
    m_scaleTimer.setInterval(kScaleDelayMs);
    connect(&m_scaleTimer, &QTimer::timeout, this, [this] {
        MakeScaled();
        update();
    });
    m_watchTimer.setInterval(kWatchPeriodMs);
    connect(&m_watchTimer, &QTimer::timeout, this, [this] { CheckFileChanged(); });
    m_movieTimer.setSingleShot(true);
    m_movieTimer.setInterval(kMovieDelayMs);
    connect(&m_movieTimer, &QTimer::timeout, this, [this] { PlayMovie(); });
    m_hiddenTimer.setInterval(kHiddenPeriodMs);
    connect(&m_hiddenTimer, &QTimer::timeout, this, [this] { CheckHidden(); });
}

CImagePreview::~CImagePreview()
{
    // Stop a running decoder first so that destroying the worker (which joins it) is quick.
    CancelLoad();
    m_worker.reset();
}

void CImagePreview::CancelLoad()
{
    m_resumeTimer.stop();
    m_movieTimer.stop();
    ++m_loadGeneration;
    m_loadPending = false;
    m_loadPath.clear();
    if (m_loadState) {
        m_loadState->cancelled = true;
        m_loadState->loader.Cancel();
        m_loadState.reset();
    }
    // Drops a queued job and everything the running one would still post.
    if (m_worker) m_worker->Cancel();
}

void CImagePreview::DeleteImages()
{
    m_image = QImage();
    m_scaled = QImage();
    m_currentPath.clear();
    m_fileStatus = FileStatus();
    m_histogram->Clear();
    m_histogramValid = false;
    m_watchTimer.stop();
    m_hiddenTimer.stop();
    if (m_player) m_player->Close();
}

void CImagePreview::SetFile(const std::string& path)
{
    if (path == m_currentPath) return;
    // The same file already on its way: let that load go on.
    if (m_loadPending && path == m_loadPath) return;
    DeleteImages();
    // Emptied when the event loop next turns: a selection runs this among other work.
    update();
    CancelLoad();
    if (path.empty()) return;
    if (IsVideoFile(path)) {
        if (!isVisible()) return;
        m_currentPath = path;
        m_movieTimer.start();
        return;
    }
    if (!IsImageFile(path)) return;
    m_loadPath = path;
    m_loadPending = true;
    // A hidden pane starts the load when it is next shown.
    if (isVisible()) m_resumeTimer.start();
}

void CImagePreview::StartLoad()
{
    if (!m_loadPending || m_loadState) return;
    const uint64_t generation = m_loadGeneration;
    const std::string path = m_loadPath;
    // Transparent areas of PNG and GIF pictures blend with the pane.
    const QColor background = BackgroundColour();
    auto state = std::make_shared<LoadState>(
        CqvColorT<unsigned char>{static_cast<unsigned char>(background.blue()),
                                 static_cast<unsigned char>(background.green()),
                                 static_cast<unsigned char>(background.red())});
    m_loadState = state;
    // Pictures are decoded at about the pane's size (the JPEG decoder scales while decoding):
    // a 12-megapixel decode would only be shrunk again, and its size is what keeps the other
    // threads' painting waiting. Raw files are developed at half size (any hint asks for it).
    const int sizeHint = std::max({width(), height(), kMinDecodeSide}) * 2;
    // The copy at the pane's present size is made by the job too, so that showing the picture
    // costs the window's thread no resampling; a pane resized meanwhile makes its own.
    const QSize area = GetImageRect().size();
    const bool enlarge = m_enlarge;
    // Made on the first file: panes of dialogs, which are only handed pictures, need no thread.
    if (!m_worker) m_worker = std::make_unique<CWorker>(1);
    m_worker->Schedule(this, [this, state, path, generation, sizeHint, area,
                              enlarge](CWorker::CJobContext& context) {
        if (state->cancelled || context.IsCancelled()) return;
        state->loader.SetRawSettings(RawDevelopSettings());
        std::unique_ptr<CqvImage> picture = state->loader.Load(path, false, sizeHint);
        QImage image;
        if (picture) image = ToQImage(*picture).convertToFormat(QImage::Format_RGB32);
        picture.reset();
        if (state->cancelled || context.IsCancelled()) return;
        const QImage scaled = ScaledToFit(image, area, enlarge);
        // Runs on the UI thread; dropped when the pane is gone or the load was cancelled.
        context.Post([this, generation, path, image, scaled] {
            OnImageReady(generation, path, image, scaled);
        });
    });
}

QImage CImagePreview::ScaledToFit(const QImage& image, const QSize& area, bool enlarge)
{
    const QSize target = FitRect(image.size(), area, enlarge).size();
    if (image.isNull() || target.isEmpty() || target == image.size()) return {};
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void CImagePreview::OnImageReady(uint64_t generation, const std::string& path, const QImage& image,
                                 const QImage& scaled)
{
    // A replaced load: its picture is not the one asked for any more.
    if (generation != m_loadGeneration) return;
    m_loadState.reset();
    m_loadPending = false;
    m_loadPath.clear();
    if (path == m_currentPath) return;
    if (image.isNull()) {
        // A file that cannot be decoded leaves the pane empty; nothing is reported.
        Clear();
        return;
    }
    m_currentPath = path;
    // A status that cannot be read is ignored: the watch then sees the first readable one as
    // a change and reloads.
    (void)ReadFileStatus(path, m_fileStatus);
    m_image = image;
    // The job's copy serves while the pane kept its size.
    if (!scaled.isNull() && scaled.size() == ImageRect().size())
        m_scaled = scaled;
    else
        MakeScaled();
    m_histogram->Clear();
    m_histogramValid = false;
    if (m_showHistogram) ComputeHistogram();
    update();
    m_watchTimer.start();
    m_hiddenTimer.start();
}

void CImagePreview::SetImage(const QImage& image)
{
    // A handed picture wins over a file still loading.
    CancelLoad();
    DeleteImages();
    ShowImage(image);
}

void CImagePreview::ShowImage(const QImage& image)
{
    m_image = image;
    MakeScaled();
    m_histogram->Clear();
    m_histogramValid = false;
    if (m_showHistogram) ComputeHistogram();
    // Shown at once: callers change pictures inside long work on the UI thread.
    if (isVisible()) repaint();
}

void CImagePreview::Clear()
{
    CancelLoad();
    DeleteImages();
    if (isVisible()) repaint();
}

void CImagePreview::Show() { show(); }

void CImagePreview::Hide()
{
    hide();
    Clear();
}

void CImagePreview::SetEnlarge(bool enlarge)
{
    if (m_enlarge == enlarge) return;
    m_enlarge = enlarge;
    m_scaled = QImage();
    update();
}

void CImagePreview::SetShowHistogram(bool show)
{
    if (m_showHistogram == show) return;
    m_showHistogram = show;
    // The histogram is counted only while it is shown.
    if (show && !m_histogramValid) ComputeHistogram();
    update();
}

void CImagePreview::ComputeHistogram()
{
    m_histogram->Clear();
    m_histogramValid = false;
    if (m_image.isNull()) return;
    const std::unique_ptr<CqvImage> picture = Color8FromQImage(m_image);
    if (!picture) return;
    m_histogram->Compute(picture.get(), true);
    m_histogram->Normalize(128);
    m_histogramValid = true;
}

void CImagePreview::EnableSettings(bool enable)
{
    m_settingsEnabled = enable;
    if (!enable) return;
    m_settings.Load();
    update();
}

QColor CImagePreview::BackgroundColour() const
{
    return m_settingsEnabled ? FromColorRef(m_background) : palette().color(QPalette::Window);
}

void CImagePreview::SetViewFileHandler(std::function<void(const std::string&)> handler)
{
    m_viewFile = std::move(handler);
}

QRect CImagePreview::FitRect(const QSize& imageSize, const QSize& area, bool enlarge)
{
    if (imageSize.isEmpty() || area.isEmpty()) return {};
    QSize fitted = imageSize;
    if (enlarge || imageSize.width() > area.width() || imageSize.height() > area.height())
        fitted = imageSize.scaled(area, Qt::KeepAspectRatio);
    // A very thin picture still shows as one line of pixels.
    fitted = fitted.expandedTo(QSize(1, 1));
    return QRect(QPoint((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2),
                 fitted);
}

QRect CImagePreview::GetImageRect() const
{
    return contentsRect().adjusted(kImageMargin, kImageMargin, -kImageMargin, -kImageMargin);
}

QRect CImagePreview::ImageRect() const
{
    const QRect area = GetImageRect();
    if (area.isEmpty()) return {};
    return FitRect(m_image.size(), area.size(), m_enlarge).translated(area.topLeft());
}

QRect CImagePreview::HistogramRect() const
{
    if (!m_showHistogram || !m_histogramValid) return {};
    const CqvHistogram* luminance = nullptr;
    if (!m_histogram->GetChannels(QV_HISTOGRAM_SHOW_LUMINANCE, &luminance, nullptr, nullptr,
                                  nullptr))
        return {};
    const QSize box = width() <= kSmallHistogramWidth ? QSize(143, 80) : QSize(271, 144);
    return QRect(QPoint(width() - box.width(), height() - box.height()), box);
}

void CImagePreview::MakeScaled()
{
    m_scaled = ScaledToFit(m_image, GetImageRect().size(), m_enlarge);
}

QSize CImagePreview::sizeHint() const { return {160, 120}; }

void CImagePreview::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), BackgroundColour());
    const QRect target = ImageRect();
    if (!target.isEmpty()) {
        // The scaled copy is a plain copy; until it is made again after a resize, the full
        // picture is stretched.
        if (m_scaled.size() == target.size()) {
            painter.drawImage(target.topLeft(), m_scaled);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, m_image);
        }
    }
    const QRect box = HistogramRect();
    if (box.isEmpty()) return;
    const bool small = box.width() < 271;
    painter.fillRect(box, Qt::black);
    painter.setPen(Qt::white);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    (void)m_histogram->Draw(painter, QV_HISTOGRAM_SHOW_LUMINANCE, box.left() + 8, box.bottom() - 8,
                            small ? 127 : 255, small ? 64 : 128, small);
}

void CImagePreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!isVisible()) {
        m_scaled = QImage();
        return;
    }
    if (IsPlayingMovie()) {
        m_player->MoveTo(
            CMediaPlayer::GetDisplayRect(m_movieWidth, m_movieHeight, GetImageRect(), true));
        return;
    }
    // Resampling waits until the size settles; painting stretches the full picture meanwhile.
    m_scaleTimer.stop();
    m_scaled = QImage();
    m_scaleTimer.start();
}

void CImagePreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_loadPending && !m_loadState) m_resumeTimer.start();
    if (m_scaled.isNull() && !m_image.isNull()) MakeScaled();
}

void CImagePreview::PlayMovie()
{
    const std::string path = m_currentPath;
    DeleteImages();
    m_currentPath = path;
    int width = 0, height = 0;
    if (!GetVideoSize(path, width, height)) width = height = 0;
    m_movieWidth = width;
    m_movieHeight = height;
    // A movie whose frame size cannot be read leaves the pane empty.
    const QRect rect = CMediaPlayer::GetDisplayRect(width, height, GetImageRect(), true);
    if (rect.isEmpty()) {
        m_currentPath.clear();
        update();
        return;
    }
    if (!m_player) m_player = std::make_unique<CMediaPlayer>();
    m_player->SetShowControls(true);
    m_player->SetFullScreenAllowed(true);
    m_player->Open(path, this, rect);
    if (!m_player->IsOpen()) {
        m_currentPath.clear();
        update();
        return;
    }
    m_player->HideStepButtons();
    m_hiddenTimer.start();
}

bool CImagePreview::IsPlayingMovie() const { return m_player && m_player->IsOpen(); }

void CImagePreview::CheckFileChanged()
{
    if (m_currentPath.empty()) return;
    FileStatus now;
    // A file that cannot be read any more (deleted, card pulled) stays shown.
    if (!ReadFileStatus(m_currentPath, now) || now == m_fileStatus) return;
    const std::string path = m_currentPath;
    DeleteImages();
    SetFile(path);
}

void CImagePreview::CheckHidden()
{
    if (isVisible()) return;
    m_hiddenTimer.stop();
    Clear();
}

void CImagePreview::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (m_currentPath.empty()) return;
    if (m_viewFile && !m_image.isNull()) {
        m_viewFile(m_currentPath);
        return;
    }
    if (IsPlayingMovie()) m_player->ToggleFullScreen();
}

std::unique_ptr<QMenu> CImagePreview::CreateContextMenu()
{
    if (!m_settingsEnabled) return nullptr;
    std::unique_ptr<QMenu> bar(ResMenu(kContextMenuId));
    if (!bar || bar->actions().isEmpty() || !bar->actions().first()->menu()) return nullptr;
    // The first submenu is the pane's menu; it is taken out of the resource's bar.
    QMenu* popup = bar->actions().first()->menu();
    auto menu = std::make_unique<QMenu>(this);
    for (QAction* action : popup->actions()) {
        popup->removeAction(action);
        action->setParent(menu.get());
        menu->addAction(action);
        if (MenuItemCommand(action) == ID_PREVIEW_SHOW_HISTOGRAM) {
            action->setCheckable(true);
            action->setChecked(m_showHistogram);
        }
    }
    ConnectMenuCommands(menu.get(), this, [this](int command) { (void)RunCommand(command); });
    return menu;
}

void CImagePreview::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton || !m_settingsEnabled) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    const std::unique_ptr<QMenu> menu = CreateContextMenu();
    if (menu) menu->exec(event->globalPosition().toPoint());
}

bool CImagePreview::RunCommand(int command)
{
    switch (command) {
        case ID_PREVIEW_SHOW_HISTOGRAM:
            m_showHistogram = !m_showHistogram;
            if (m_showHistogram && !m_histogramValid) ComputeHistogram();
            repaint();
            return true;
        case ID_PREVIEW_BACKGROUND_COLOUR:
            ChooseBackgroundColour();
            return true;
        default:
            return false;
    }
}

void CImagePreview::ChooseBackgroundColour()
{
    QWidget* owner = window();
    const QColor chosen = QColorDialog::getColor(FromColorRef(m_background), owner, QString(),
                                                 QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid()) return;
    m_background = ToColorRef(chosen);
    m_settings.Save();
    repaint();
}
