/*
 * Names contact sheet pages, writes them as picture files and recognises such files again later. A
 * rendering draws into an in-memory page between BeginPage and EndPage; EndPage hands the finished
 * image to PageDone, which writes it to disk in the file writer and keeps it in memory in the
 * preview sink. WriteContactSheetPage puts a mark into each format, and IsContactSheetFile looks
 * for that mark before an existing file is listed as an earlier sheet or replaced. Writer and
 * reader therefore have to change together.
 */
#include "main/printing/ContactSheetFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/QvRegistryHelper.h"
#include "framework/TiffTags.h"
#include "imaging/formats/QvImageSaver.h"
#include "imaging/formats/QvImageSaverBMP.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/formats/QvImageSaverPNG.h"
#include "imaging/formats/QvImageSaverTIFF.h"
#include "imaging/image/QvImageQt.h"
#include "main/metadata/exif/ExifFile.h"
#include "platform/AtomicFile.h"
#include "platform/ByteReader.h"
#include "platform/FileOps.h"
#include "resources/TextIds.h"
#include "platform/FileContents.h"

// The first run of '#' in the naming is replaced by the page number, padded with zeros to the
// length of the run; later runs stay as they are. "sheet-###" gives "sheet-007" for page 7 and
// "sheet-1234" for page 1234, as a longer number is not cut. Without a '#' the number is appended,
// so that pages still get different names.
std::string ContactSheetFileName(const ContactSheetOutput& output, int page)
{
    static const char* const extensions[] = {".bmp", ".jpg", ".png", ".tif"};
    const std::string number = std::to_string(page);
    std::string name = output.naming;
    const size_t first = name.find('#');
    if (first == std::string::npos) {
        name += number;
    } else {
        // A run that reaches the end of the name makes find_first_not_of return npos; the minimum
        // turns that into the name's length.
        const size_t end = std::min(name.find_first_not_of('#', first), name.size());
        const size_t run = end - first;
        const std::string padded =
            number.size() < run ? std::string(run - number.size(), '0') + number : number;
        name.replace(first, run, padded);
    }
    std::string folder = output.folder;
    if (folder.empty() || folder.back() != '/') folder += '/';
    // Clamped because it indexes the extensions; WriteContactSheetPage clamps in the same way, so
    // extension and content agree even for a format out of range.
    const int format = std::clamp(output.format, int(kSheetBmp), int(kSheetTiff));
    return folder + name + extensions[format];
}

namespace {

// The mark every page carries; with it "Delete Previous" tells the sheets it wrote from
// pictures that only share their names.
constexpr char kSheetMark[] = "lumbra contact sheet";
// The same in the reserved words of a BMP file header ("lmcs" in the file).
constexpr uint32_t kBmpSheetMark = 'l' | ('m' << 8) | ('c' << 16) | (uint32_t('s') << 24);
// Shared by the writer and PngHasSheetMark. With another keyword, PNG sheets already on disk would
// no longer be recognised.
constexpr char kPngMarkKeyword[] = "Description";

// IsContactSheetFile checks JPEG and TIFF files for the leading "lumbra " with its space, and
// leaves the version open so that sheets of other versions still match.
std::string SoftwareName()
{
    uint16_t major = 0, minor = 0, build = 0;
    (void)GetAppVersion(major, minor, build);  // a program without a version writes 0.0.0
    return "lumbra " + std::to_string(major) + "." + std::to_string(minor) + "." +
           std::to_string(build);
}

// unique_ptr does not call its deleter for a null pointer, so a failed open never reaches fclose.
struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};

// The text of an ASCII tag without its closing zeros; empty when absent.
std::string TagText(const CExifFile& exif, int ifd, uint16_t tag)
{
    const ExifTagRecord* record = exif.FindTag(ifd, tag).second;
    if (!record) return {};
    // The record holds raw bytes including the closing zero of an EXIF string; left in, it would
    // make the comparison with the mark fail.
    std::string text(record->data.begin(), record->data.end());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// Whether a PNG file (read past its signature) has the mark among the text chunks before its
// pixels. Only a few chunks are looked at: the writer puts the mark right after the header.
bool PngHasSheetMark(FILE* file)
{
    // A tEXt chunk holds keyword, zero byte and text: here 11 + 1 + 20 = 32 bytes. Only a chunk of
    // exactly that length is read, so a huge length in a damaged file causes no allocation.
    const std::string wanted = std::string(kPngMarkKeyword) + '\0' + kSheetMark;
    for (int chunk = 0; chunk < 16; ++chunk) {
        uint8_t head[8];
        if (std::fread(head, 1, sizeof head, file) != sizeof head) return false;
        // PNG stores lengths with the high byte first, hence false here, where the BMP mark is
        // loaded with true.
        const uint32_t length = platform::Load32(head, false);
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        if (type == "IDAT" || type == "IEND") return false;
        if (type == "tEXt" && length == wanted.size()) {
            std::string text(length, '\0');
            if (std::fread(text.data(), 1, length, file) != length) return false;
            if (text == wanted) return true;
            // Skips the chunk's four checksum bytes, so that the next read starts at a chunk
            // header.
            if (std::fseek(file, 4, SEEK_CUR) != 0) return false;
        } else if (fseeko(file, off_t(length) + 4, SEEK_CUR) != 0) {
            return false;
        }
    }
    return false;
}

}  // namespace

// Device and inode of the name itself: lstat does not follow a link, so a link has its own
// identity and a dangling one still counts as present. An empty path or a failing lstat gives no
// identity.
std::optional<SheetFileIdentity> SheetFileIdentityOf(const std::string& path)
{
    struct stat info = {};
    if (path.empty() || lstat(path.c_str(), &info) != 0) return std::nullopt;
    return SheetFileIdentity{uint64_t(info.st_dev), uint64_t(info.st_ino)};
}

// The first bytes choose the format, then the mark is looked for where that format keeps it.
// Links, directories, unreadable files and files shorter than ten bytes are not sheets.
bool IsContactSheetFile(const std::string& path)
{
    struct stat info = {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const std::unique_ptr<FILE, FileCloser> file(platform::OpenRegularFile(path));
    // Ten bytes reach just to the end of the BMP header's reserved words at offsets 6 to 9; the
    // other signatures are shorter.
    uint8_t head[10] = {};
    if (!file || std::fread(head, 1, sizeof head, file.get()) != sizeof head) return false;
    if (head[0] == 'B' && head[1] == 'M') return platform::Load32(head + 6, true) == kBmpSheetMark;
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::memcmp(head, kPngSignature, sizeof kPngSignature) == 0) {
        // Ten bytes have been read but the signature has eight, so the position goes back to the
        // first chunk.
        return std::fseek(file.get(), sizeof kPngSignature, SEEK_SET) == 0 &&
               PngHasSheetMark(file.get());
    }
    const bool jpeg = head[0] == 0xFF && head[1] == 0xD8;
    const bool tiff = (head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                      (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42);
    if (!jpeg && !tiff) return false;
    CExifFile exif;
    return exif.Load(path) &&
           TagText(exif, EXIF_IFD0, tifftags::kTagImageDescription) == kSheetMark &&
           TagText(exif, EXIF_IFD0, tifftags::kTagSoftware).rfind("lumbra ", 0) == 0;
}

// Counts up from page 1 and stops at the first name that does not exist: with pages 1, 2 and 4 on
// disk, 4 is not found. A foreign file under a page's name is passed over without ending the
// search.
std::vector<std::string> FindPreviousSheets(const ContactSheetOutput& output)
{
    std::vector<std::string> found;
    for (int page = 1;; ++page) {
        std::string path = ContactSheetFileName(output, page);
        if (!FileExists(path)) break;
        // A picture of the user's that is named like a page is neither deleted nor left out.
        if (IsContactSheetFile(path)) found.push_back(std::move(path));
    }
    return found;
}

std::vector<std::string> WithoutPreviousSheets(const std::vector<std::string>& paths,
                                               const std::vector<std::string>& previous)
{
    std::vector<std::string> input;
    for (const std::string& path : paths) {
        // Compared as files rather than as strings, because the same sheet may be listed under a
        // differently spelled path. The order of the remaining paths is kept.
        if (std::none_of(previous.begin(), previous.end(), [&](const std::string& sheet) {
                return platform::IsSameFile(sheet, path);
            }))
            input.push_back(path);
    }
    return input;
}

// Looks at each of the expected pages, so unlike FindPreviousSheets a gap does not end it. Links
// and directories under a page's name are reported too, as IsContactSheetFile accepts regular
// files only.
std::vector<std::string> FindForeignPageFiles(const ContactSheetOutput& output, int pages)
{
    std::vector<std::string> found;
    for (int page = 1; page <= pages; ++page) {
        std::string path = ContactSheetFileName(output, page);
        if (SheetFileIdentityOf(path) && !IsContactSheetFile(path))
            found.push_back(std::move(path));
    }
    return found;
}

std::string ForeignPageReason() { return LoadResString(IDS_CONTACT_SHEET_NOT_A_SHEET); }

QPainter* CContactSheetPictureSink::BeginPage(int width, int height, int /*page*/)
{
    // The painter goes before the image it paints on, and the old image before the new one is
    // allocated, so that two pages are not held at once.
    m_painter.reset();
    m_page = QImage();
    // A page larger than this would take the memory of the whole machine; it is refused.
    constexpr int64_t kMaxPageBytes = int64_t(1) << 30;
    // Three bytes per pixel, multiplied in 64 bits because the product can exceed an int: 10000 x
    // 10000 needs 300 million bytes and passes, 20000 x 20000 needs 1.2 billion and is refused.
    if (int64_t(std::max(width, 1)) * std::max(height, 1) * 3 > kMaxPageBytes) return nullptr;
    m_page = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB888);
    if (m_page.isNull()) return nullptr;
    // A new QImage has uninitialised pixels, so the paper has to be painted first.
    m_page.fill(Qt::white);
    m_painter = std::make_unique<QPainter>(&m_page);
    m_painter->setRenderHint(QPainter::TextAntialiasing);
    return m_painter.get();
}

// Painting has to end before the image is handed on. The painter is the one BeginPage returned, so
// the caller's reference is dead once m_painter is reset. An aborted page is dropped without
// reaching PageDone.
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
    // A null painter means the page was over the size limit or could not be allocated; both are
    // reported as out of memory, under the name the page would have had.
    if (!painter) m_error = ContactSheetFileName(m_output, page) + ": " + std::strerror(ENOMEM);
    return painter;
}

// Uses the same callback as ContinuePage, so a picture can be reported twice: when its header is
// read and when it is placed. Without a callback the rendering goes on.
bool CContactSheetFileWriter::FileRead(const std::string& path)
{
    return !m_progress || m_progress(path);
}

bool CContactSheetFileWriter::ContinuePage(const std::string& path)
{
    return !m_progress || m_progress(path);
}

void CContactSheetFileWriter::LeftOut(const std::string& path)
{
    // A picture that occurs several times in the job is listed once, in the order of the first
    // report.
    if (std::find(m_leftOut.begin(), m_leftOut.end(), path) == m_leftOut.end())
        m_leftOut.push_back(path);
}

bool CContactSheetFileWriter::PageDone(QImage& page, int number)
{
    const std::string path = ContactSheetFileName(m_output, number);
    // Only a sheet of an earlier run is replaced, never a picture (or a link) that has a page's
    // name, unless the user agreed to replace that very file.
    const std::optional<SheetFileIdentity> there = SheetFileIdentityOf(path);
    // m_replaceable holds identities, not names: if another file has taken the name since the user
    // agreed, its identity differs and it is kept.
    if (there && !IsContactSheetFile(path) &&
        std::find(m_replaceable.begin(), m_replaceable.end(), *there) == m_replaceable.end()) {
        m_error = path + ": " + ForeignPageReason();
        // Returning false ends the rendering without counting as cancelled, so m_error is what
        // tells this from a normal end.
        return false;
    }
    m_error = WriteContactSheetPage(page, path, m_output);
    if (!m_error.empty()) return false;
    m_written.push_back(path);
    return true;
}

// Returns an empty string on success, otherwise a message that starts with the path. BMP and PNG
// take the mark from their saver; JPEG and TIFF get it through the EXIF block afterwards.
std::string WriteContactSheetPage(const QImage& page, const std::string& path,
                                  const ContactSheetOutput& output)
{
    std::unique_ptr<CqvImage> picture = Color8FromQImage(
        page.format() == QImage::Format_RGB888 ? page
                                               : page.convertToFormat(QImage::Format_RGB888));
    if (!picture) return path + ": " + std::strerror(ENOMEM);

    // The format ContactSheetFileName gave the file's extension by.
    const int format = std::clamp(output.format, int(kSheetBmp), int(kSheetTiff));
    std::unique_ptr<CqvImageSaver> saver;
    if (format == kSheetJpeg) {
        auto jpeg = std::make_unique<CqvSaverJPEG>();
        jpeg->quality = std::clamp(output.jpegQuality, 1, 100);
        saver = std::move(jpeg);
    } else if (format == kSheetPng) {
        auto png = std::make_unique<CqvSaverPNG>();
        png->texts = {{"Software", SoftwareName()}, {kPngMarkKeyword, kSheetMark}};
        saver = std::move(png);
    } else if (format == kSheetBmp) {
        auto bmp = std::make_unique<CqvSaverBMP>();
        bmp->reserved = kBmpSheetMark;
        saver = std::move(bmp);
    } else {
        saver = std::make_unique<CqvSaverTIFF>();
    }
    // The page replaces its file once, whole: the pixels go into a temporary file beside it,
    // and for JPEG and TIFF the EXIF block is added on the way into a second one, so that a
    // process killed at any moment leaves no half-written page under the page's name.
    auto failed = [&path](const char* what) {
        // Read first, because building the message may itself change errno. A failure that set no
        // errno is reported as an I/O error.
        const int error = errno;
        return path + what + std::strerror(error ? error : EIO);
    };
    // Cleared so that a value left by an earlier call is not reported as the cause.
    errno = 0;
    platform::AtomicFile pixels(path, platform::Links::Replace);
    if (!saver || !pixels.Open() || !saver->SaveInto(picture.get(), pixels)) return failed(": ");
    // These two already carry their mark, so the first temporary file is the finished page.
    if (format != kSheetJpeg && format != kSheetTiff) {
        return pixels.Commit() ? std::string() : failed(": ");
    }

    CExifFile exif;
    exif.SetTextTag(EXIF_IFD0, tifftags::kTagSoftware, SoftwareName());
    exif.SetTextTag(EXIF_IFD0, tifftags::kTagImageDescription, kSheetMark);
    exif.SetIntegerTag(EXIF_IFD_EXIF, tifftags::kTagPixelXDimension, 4, uint32_t(page.width()));
    exif.SetIntegerTag(EXIF_IFD_EXIF, tifftags::kTagPixelYDimension, 4, uint32_t(page.height()));
    exif.SetThumbnail(picture.get());
    errno = 0;
    platform::AtomicFile whole(path, platform::Links::Replace);
    // The pixel file is only the source here and is never committed itself; the copy with the EXIF
    // block takes the page's name, and only after WriteTo has succeeded.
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
    // Without a cell source the default of the base class supplies the thumbnail.
    return m_cells ? m_cells(path) : IContactSheetPageSink::LoadCellImage(path);
}

bool CContactSheetPreviewSink::FileRead(const std::string& path) { return ContinuePage(path); }

bool CContactSheetPreviewSink::ContinuePage(const std::string& /*path*/)
{
    // The result is inverted: the callback says true for cancelled, while the renderer expects
    // false to stop. FileRead comes through here too, so a preview can also be cancelled while
    // headers are read.
    return !m_cancelled || !m_cancelled();
}

bool CContactSheetPreviewSink::PageDone(QImage& page, int /*number*/)
{
    m_kept = std::move(page);
    // False on purpose: one page is all a preview keeps, and a page end that stops the rendering
    // still counts as success in RenderPages.
    return false;
}
