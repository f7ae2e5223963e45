#include "main/printing/PrintRender.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImageConvert.h"
#include "main/core/FileThumbnails.h"
#include "main/core/UprightPicture.h"

namespace {

constexpr uint32_t kPrintWhite = 0xFFFFFF;
constexpr int kPreviewThumbnailSize = 256;

QImage BlankPage(const QSize& size)
{
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    return page;
}

// The notice is wrapped into lines narrower than the page less 20 pixels, from (10, 10).
void DrawNotice(QImage& page, const std::string& notice)
{
    QPainter painter(&page);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(painter.font());
    const int limit = page.width() - 20;
    int y = 10;
    QString line;
    const auto flush = [&] {
        painter.drawText(10, y + metrics.ascent(), line);
        y += metrics.height();
        line.clear();
    };
    for (const QString& word : QString::fromStdString(notice).split(' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + ' ' + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) >= limit) flush();
        line = line.isEmpty() ? word : line + ' ' + word;
    }
    if (!line.isEmpty()) flush();
}

// One page per readable picture. A file whose header cannot be read makes no page and is
// named in the report; so is one whose pixels fail to decode when printing. A preview counts
// the readable files for the report and draws the one of the page asked for.
bool RenderSinglePictures(const PrintPagesRequest& request, const PrintPageReceiver& receive,
                          const std::function<bool()>& stop, PrintRenderReport* report)
{
    if (request.pictureRect.width() < 1 || request.pictureRect.height() < 1) return false;
    CqvImageLoader loader(CqvColorT<unsigned char>{255, 255, 255});
    const auto leaveOut = [report](const std::string& path) {
        if (report) report->leftOut.push_back(path);
    };
    int readable = 0;
    int printed = 0;
    for (const std::string& path : request.files) {
        const CqvImageHeader stored = loader.ReadHeader(path);
        if (stored.width <= 0 || stored.height <= 0) {
            leaveOut(path);
            if (stop && stop()) return false;
            continue;
        }
        ++readable;
        if (request.Preview() && readable != request.page) {
            if (stop && stop()) return false;
            continue;
        }
        QImage page = BlankPage(request.canvas);
        const CqvImageHeader header = UprightHeader(stored, path);
        // A picture left as it lies takes the size the way it lies.
        QRect rect = request.pictureRect;
        if (!request.rotate && !request.turnedPictureRect.isEmpty() && header.width > 0 &&
            header.height > 0 && header.width != header.height &&
            (header.width > header.height) != (rect.width() > rect.height()))
            rect = request.turnedPictureRect;
        std::unique_ptr<CqvImage> picture;
        if (request.Preview())
            picture = LoadThumbnail(path, kPreviewThumbnailSize, true, kPrintWhite);
        else
            picture = loader.Load(
                path, false,
                StoredWidthHint(DecodeWidthFor(header.width, header.height, rect, request.fitting,
                                               request.rotate, request.zoom),
                                stored, header));
        if (!TurnUpright(picture, path)) picture.reset();
        const bool decoded = picture && ConvertPixelFormat(&picture, 3) && picture;
        if (decoded) {
            QPainter painter(&page);
            DrawImageInRect(painter, picture.get(), header, rect, request.fitting, request.rotate,
                            request.frame, request.zoom);
        } else if (!request.Preview()) {
            // A printed page stays empty for no picture: the file is named instead.
            --readable;
            leaveOut(path);
            if (stop && stop()) return false;
            continue;
        }
        if (!receive(std::move(page), request.Preview() ? readable : ++printed)) return false;
        if (stop && stop()) return false;
    }
    if (report) report->pages = readable;
    return true;
}

// The contact-sheet renderer's pages become pictures of the request's canvas; each finished
// page is handed on, and a refused one stops the rendering as cancelled.
class CImagePageSink : public IContactSheetPageSink
{
public:
    CImagePageSink(const PrintPagesRequest& request, const PrintPageReceiver& receive,
                   const std::function<bool()>& stop, PrintRenderReport* report)
        : m_request(request), m_receive(receive), m_stop(stop), m_report(report)
    {
    }

    void PagesCounted(int total) override
    {
        if (m_report) m_report->pages = total;
    }
    void LeftOut(const std::string& path) override
    {
        if (m_report) m_report->leftOut.push_back(path);
    }

    QPainter* BeginPage(int, int, int) override
    {
        m_page = BlankPage(m_request.canvas);
        m_painter.emplace(&m_page);
        return &*m_painter;
    }
    bool FileRead(const std::string&) override { return ContinuePage({}); }
    bool ContinuePage(const std::string&) override
    {
        if (m_stop && m_stop()) m_cancelled = true;
        return !m_cancelled;
    }
    bool EndPage(QPainter&, int page, bool abort) override
    {
        m_painter.reset();
        if (abort || m_cancelled) return false;
        if (!m_receive(std::move(m_page), page)) m_cancelled = true;
        // A preview is one page: the renderer stops after it.
        return !m_cancelled && !m_request.Preview();
    }
    bool Cancelled() const { return m_cancelled; }

private:
    const PrintPagesRequest& m_request;
    const PrintPageReceiver& m_receive;
    const std::function<bool()>& m_stop;
    PrintRenderReport* m_report;
    QImage m_page;
    std::optional<QPainter> m_painter;
    bool m_cancelled = false;
};

}  // namespace

int DecodeWidthFor(int width, int height, const QRect& cell, int mode, bool turn, double zoom)
{
    if (width <= 0 || height <= 0 || cell.isEmpty()) return 0;
    double cellWidth = cell.width();
    double cellHeight = cell.height();
    if (turn && (width > height) != (cellWidth > cellHeight)) std::swap(cellWidth, cellHeight);
    double scale = 1 / (zoom > 0 ? zoom : 1);
    if (mode == kDrawFit)
        scale = std::min(cellWidth / width, cellHeight / height);
    else if (mode == kDrawFill)
        scale = std::max(cellWidth / width, cellHeight / height);
    // Asking for half as much again keeps the decoder's nearest power of two at or above the
    // drawn width.
    const double wanted = std::ceil(width * scale * 1.5);
    return wanted >= width ? 0 : static_cast<int>(wanted);
}

bool RenderPrintPages(const PrintPagesRequest& request, const PrintPageReceiver& receive,
                      const std::function<bool()>& stop, PrintRenderReport* report)
{
    if (request.canvas.isEmpty()) return false;
    if (!request.notice.empty()) {
        QImage page = BlankPage(request.canvas);
        DrawNotice(page, request.notice);
        return receive(std::move(page), std::max(request.page, 1));
    }
    if (request.kind == PrintPagesRequest::Kind::SinglePicture)
        return RenderSinglePictures(request, receive, stop, report);

    ContactSheetJob job = request.job;
    job.paths = request.files;
    job.page = request.page;
    if (job.pageWidth <= 0 || job.pageHeight <= 0 || job.columns < 1 || job.rows < 1) return false;
    CImagePageSink sink(request, receive, stop, report);
    const bool finished = request.options.RenderPages(job, sink);
    return finished && !sink.Cancelled();
}
