#include "main/printing/ContactSheetFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "framework/FileUtils.h"
#include "framework/QvRegistryHelper.h"
#include "framework/TiffTags.h"
#include "imaging/formats/QvImageSaver.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/image/QvImageQt.h"
#include "main/metadata/exif/ExifFile.h"
#include "platform/AtomicFile.h"

std::string ContactSheetFileName(const ContactSheetOutput& output, int page)
{
    static const char* const extensions[] = {".bmp", ".jpg", ".png", ".tif"};
    const std::string number = std::to_string(page);
    std::string name = output.naming;
    const size_t first = name.find('#');
    if (first == std::string::npos) {
        name += number;
    } else {
        const size_t end = std::min(name.find_first_not_of('#', first), name.size());
        const size_t run = end - first;
        const std::string padded =
            number.size() < run ? std::string(run - number.size(), '0') + number : number;
        name.replace(first, run, padded);
    }
    std::string folder = output.folder;
    if (folder.empty() || folder.back() != '/') folder += '/';
    const int format = std::clamp(output.format, int(kSheetBmp), int(kSheetTiff));
    return folder + name + extensions[format];
}

std::vector<std::string> FindPreviousSheets(const ContactSheetOutput& output)
{
    std::vector<std::string> found;
    for (int page = 1;; ++page) {
        std::string path = ContactSheetFileName(output, page);
        if (!FileExists(path)) break;
        found.push_back(std::move(path));
    }
    return found;
}

std::vector<std::string> WithoutPreviousSheets(const std::vector<std::string>& paths,
                                               const std::vector<std::string>& previous)
{
    std::vector<std::string> input;
    for (const std::string& path : paths) {
        if (std::find(previous.begin(), previous.end(), path) == previous.end())
            input.push_back(path);
    }
    return input;
}

QPainter* CContactSheetPictureSink::BeginPage(int width, int height, int /*page*/)
{
    m_painter.reset();
    m_page = QImage();
    // A page larger than this would take the memory of the whole machine; it is refused.
    constexpr int64_t kMaxPageBytes = int64_t(1) << 30;
    if (int64_t(std::max(width, 1)) * std::max(height, 1) * 3 > kMaxPageBytes) return nullptr;
    m_page = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB888);
    if (m_page.isNull()) return nullptr;
    m_page.fill(Qt::white);
    m_painter = std::make_unique<QPainter>(&m_page);
    m_painter->setRenderHint(QPainter::TextAntialiasing);
    return m_painter.get();
}

bool CContactSheetPictureSink::EndPage(QPainter& painter, int page, bool abort)
{
    painter.end();
    m_painter.reset();
    QImage finished = std::move(m_page);
    m_page = QImage();
    if (abort) return true;
    return PageDone(finished, page);
}

CContactSheetFileWriter::CContactSheetFileWriter(ContactSheetOutput output, Progress progress)
    : m_output(std::move(output)), m_progress(std::move(progress))
{
}

QPainter* CContactSheetFileWriter::BeginPage(int width, int height, int page)
{
    QPainter* painter = CContactSheetPictureSink::BeginPage(width, height, page);
    if (!painter) m_error = ContactSheetFileName(m_output, page) + ": " + std::strerror(ENOMEM);
    return painter;
}

bool CContactSheetFileWriter::ContinuePage(const std::string& path)
{
    return !m_progress || m_progress(path);
}

bool CContactSheetFileWriter::PageDone(QImage& page, int number)
{
    const std::string path = ContactSheetFileName(m_output, number);
    m_error = WriteContactSheetPage(page, path, m_output);
    if (!m_error.empty()) return false;
    m_written.push_back(path);
    return true;
}

std::string WriteContactSheetPage(const QImage& page, const std::string& path,
                                  const ContactSheetOutput& output)
{
    std::unique_ptr<CqvImage> picture = Color8FromQImage(
        page.format() == QImage::Format_RGB888 ? page
                                               : page.convertToFormat(QImage::Format_RGB888));
    if (!picture) return path + ": " + std::strerror(ENOMEM);

    std::unique_ptr<CqvImageSaver> saver;
    if (output.format == kSheetJpeg) {
        auto jpeg = std::make_unique<CqvSaverJPEG>();
        jpeg->quality = std::clamp(output.jpegQuality, 1, 100);
        saver = std::move(jpeg);
    } else {
        saver = CreateImageSaver(std::clamp(output.format, int(kSheetBmp), int(kSheetTiff)) + 1);
    }
    // The page replaces its file once, whole: the pixels go into a temporary file beside it,
    // and for JPEG and TIFF the EXIF block is added on the way into a second one, so that a
    // process killed at any moment leaves no half-written page under the page's name.
    auto failed = [&path](const char* what) {
        const int error = errno;
        return path + what + std::strerror(error ? error : EIO);
    };
    errno = 0;
    platform::AtomicFile pixels(path);
    if (!saver || !pixels.Open() || !saver->SaveInto(picture.get(), pixels)) return failed(": ");
    if (output.format != kSheetJpeg && output.format != kSheetTiff) {
        return pixels.Commit() ? std::string() : failed(": ");
    }

    uint16_t major = 0, minor = 0, build = 0;
    (void)GetAppVersion(major, minor, build);  // a program without a version writes 0.0.0
    CExifFile exif;
    exif.SetTextTag(EXIF_IFD0, tifftags::kTagSoftware,
                    "lumbra " + std::to_string(major) + "." + std::to_string(minor) + "." +
                        std::to_string(build));
    exif.SetIntegerTag(EXIF_IFD_EXIF, tifftags::kTagPixelXDimension, 4, uint32_t(page.width()));
    exif.SetIntegerTag(EXIF_IFD_EXIF, tifftags::kTagPixelYDimension, 4, uint32_t(page.height()));
    exif.SetThumbnail(picture.get());
    errno = 0;
    platform::AtomicFile whole(path);
    if (!whole.Open() || !exif.WriteTo(whole.TemporaryPath(), pixels.TemporaryPath()) ||
        !whole.Commit()) {
        return failed(" (EXIF): ");
    }
    return {};
}

CContactSheetPreviewSink::CContactSheetPreviewSink(CellSource cells,
                                                   std::function<bool()> cancelled)
    : m_cells(std::move(cells)), m_cancelled(std::move(cancelled))
{
}

std::unique_ptr<CqvImage> CContactSheetPreviewSink::LoadCellImage(const std::string& path)
{
    return m_cells ? m_cells(path) : IContactSheetPageSink::LoadCellImage(path);
}

bool CContactSheetPreviewSink::ContinuePage(const std::string& /*path*/)
{
    return !m_cancelled || !m_cancelled();
}

bool CContactSheetPreviewSink::PageDone(QImage& page, int /*number*/)
{
    m_kept = std::move(page);
    return false;
}
