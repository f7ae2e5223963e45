/*
 * Builds the PDF by hand, object by object, and writes it through an atomic file that is committed
 * at the very end. Object numbers are fixed before the first one is written, so early objects can
 * refer to later ones. PdfText gathers the bytes and notes where each object starts, and a Flush
 * per picture keeps the whole show from piling up in memory. Finish turns the noted offsets into
 * the cross-reference table, so it has to follow the last object.
 */
#include "main/media/PdfSlideshow.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "imaging/formats/QvImageLoader.h"
#include "platform/AtomicFile.h"

namespace media {

namespace {

// The fixed identity of the document information.
constexpr const char* kCompanyId = "dravelux";
constexpr const char* kTemplateId = "lumbra-pdf-slideshow-1";

// The text must stay under 256 characters: snprintf returns the length the whole text would need,
// and that length is what is read from the buffer. A negative result, an error, becomes an empty
// string.
std::string Format(const char* format, auto... values)
{
    char buffer[256];
    const int n = std::snprintf(buffer, sizeof buffer, format, values...);
    return std::string(buffer, size_t(std::max(n, 0)));
}

// %g in the C locale whatever the process's locale: a delay of 2.5 is "2.5" for the reader.
std::string Decimal(double value)
{
    char buffer[64];
    // Precision 6 rounds as %g does: 0.1234567 becomes "0.123457" and 5.0 becomes "5". Such text
    // is far shorter than the buffer, so the conversion cannot run out of room.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

// The script copies the reader's settings into variables before it changes them, and Restore puts
// them back from there. A setting added to the second block needs a line in the other two as well,
// or the reader keeps the show's value.
std::string JavaScript(double delay, bool useTransition)
{
    std::string js;
    js += "// save\n";
    js += "var backgroundColor = app.fs.backgroundColor;\n";
    js += "var clickAdvances = app.fs.clickAdvances;\n";
    js += "var fs_cursor = app.fs.cursor;\n";
    js += "var defaultTransition = app.fs.defaultTransition;\n";
    js += "var escapeExits = app.fs.escapeExits;\n";
    js += "var fs_loop = app.fs.loop;\n";
    js += "var timeDelay = app.fs.timeDelay;\n";
    js += "var useTimer = app.fs.useTimer;\n";
    js += "// set full screen params\n";
    js += "app.fs.backgroundColor = color.black;\n";
    js += "app.fs.clickAdvances = true;\n";
    js += "app.fs.cursor = cursor.hidden;\n";
    // Set in both cases, so that the reader's own default transition does not show up in a
    // slideshow built without transitions.
    js += useTransition ? "app.fs.defaultTransition = \"Random\";\n"
                        : "app.fs.defaultTransition = \"\";\n";
    js += "app.fs.escapeExits = true;\n";
    js += "app.fs.isFullScreen = true;\n";
    js += "app.fs.loop = true;\n";
    js += "app.fs.timeDelay = " + Decimal(delay) + ";\n";
    js += "app.fs.useTimer = true;\n";
    js += "function Restore()\n";
    js += "{\n";
    js += "    app.fs.isFullScreen = false;\n";
    js += "    app.fs.backgroundColor = backgroundColor;\n";
    js += "    app.fs.clickAdvances = clickAdvances;\n";
    js += "    app.fs.cursor = fs_cursor;\n";
    js += "    app.fs.defaultTransition = defaultTransition;\n";
    js += "    app.fs.escapeExits = escapeExits;\n";
    js += "    app.fs.loop = fs_loop;\n";
    js += "    app.fs.timeDelay = timeDelay;\n";
    js += "    app.fs.useTimer = useTimer;\n";
    js += "}\n";
    return js;
}

// The document as it is written into its replacement file, object by object, with the
// offset where each object starts.
class PdfText
{
public:
    explicit PdfText(platform::AtomicFile& file) : m_file(file) {}
    void Add(std::string_view text) { m_bytes.append(text); }
    // The newline goes in before the offset is taken, because the cross-reference entry must point
    // at the first digit of the object number.
    void BeginObject(int number)
    {
        m_bytes += "\n";
        if (m_offsets.size() < size_t(number) + 1) m_offsets.resize(size_t(number) + 1, 0);
        m_offsets[size_t(number)] = m_written + m_bytes.size();
        m_bytes += std::to_string(number) + " 0 obj\n";
    }
    // Hands the bytes so far to the file; false once a write has failed.
    bool Flush()
    {
        // Counted before the buffer is cleared, so that m_written plus the buffer's size stays the
        // position in the whole file.
        m_written += m_bytes.size();
        const bool ok = m_file.Write(m_bytes);
        m_bytes.clear();
        return ok;
    }
    void Object(int number, const std::string& dictionary)
    {
        BeginObject(number);
        m_bytes += dictionary;
        m_bytes += "endobj\n";
    }
    // The dictionary must give data.size() as /Length. end carries the endstream keyword, with a
    // newline in front when the data has none of its own, as with a JPEG; that newline is not part
    // of the length.
    void Stream(int number, const std::string& dictionary, std::string_view data,
                std::string_view end)
    {
        BeginObject(number);
        m_bytes += dictionary;
        m_bytes += "stream\n";
        m_bytes.append(data);
        m_bytes.append(end);
        m_bytes += "endobj\n";
    }
    // The cross-reference section and the trailer: every entry 20 bytes, offsets in ten digits.
    void Finish(int objectCount)
    {
        // objectCount includes the free entry 0, so it is the highest object number plus one. Each
        // number from 1 up to it must have been begun, since the offsets are read without a check.
        m_bytes += "\n";
        const size_t xref = m_written + m_bytes.size();
        m_bytes += "xref\n0 " + std::to_string(objectCount) + "\n";
        m_bytes += "0000000000 65535 f\r\n";
        for (int i = 1; i < objectCount; ++i) {
            // An object that starts at byte 1234 gets "0000001234 00000 n".
            m_bytes += Format("%010zu 00000 n\r\n", m_offsets[size_t(i)]);
        }
        m_bytes += "\ntrailer\n<< /Size " + std::to_string(objectCount) + "\n";
        // Ties the trailer to the numbers WritePdfSlideshow gives the catalog (1) and the document
        // information (2).
        m_bytes += "/Root 1 0 R\n/Info 2 0 R\n>>\n";
        m_bytes += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    }

private:
    platform::AtomicFile& m_file;
    // Bytes already handed to the file; m_bytes holds those still waiting.
    size_t m_written = 0;
    std::string m_bytes;
    // Indexed by object number; slot 0 stays unused.
    std::vector<size_t> m_offsets;
};

std::string LocalTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0. 5 March 2024, 14:07:09 gives "20240305140709".
    return Format("%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
}

bool Fail(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
    return false;
}

// The prepared pictures are the writer's to delete, whatever the outcome.
struct DeletePictures
{
    // A reference, so the request's list must outlive this object.
    const std::vector<std::string>& pictures;
    ~DeletePictures()
    {
        // The error_code form does not throw, which matters in a destructor, and a picture that is
        // already gone is no problem.
        std::error_code ignored;
        for (const std::string& path : pictures) std::filesystem::remove(path, ignored);
    }
};

}  // namespace

void FitPictureToPage(int width, int height, int pageWidth, int pageHeight, int& fitWidth,
                      int& fitHeight)
{
    // The early returns below rely on these values: a size that is not positive, or a picture that
    // already fits, comes back unchanged.
    fitWidth = width;
    fitHeight = height;
    if (width <= 0 || height <= 0 || pageWidth <= 0 || pageHeight <= 0) return;
    if (width <= pageWidth && height <= pageHeight) return;
    // The side that meets the page first decides the scale, so that the other side stays
    // inside too: scaling by the width alone let a 4:3 picture overflow a 16:10 page.
    if (int64_t(width) * pageHeight >= int64_t(height) * pageWidth) {
        fitWidth = pageWidth;
        // Half the divisor is added to round to the nearest pixel. 5000 x 1 on 1000 x 800 gives
        // (1000 + 2500) / 5000 = 0, which max raises to 1 so that the picture keeps a height.
        fitHeight = std::max(1, int((int64_t(height) * pageWidth + width / 2) / width));
    } else {
        fitHeight = pageHeight;
        // 4000 x 3000 on 1440 x 900 comes here, as 4000 * 900 = 3600000 is less than 3000 * 1440 =
        // 4320000. The width is (3600000 + 1500) / 3000 = 1200.
        fitWidth = std::max(1, int((int64_t(width) * pageHeight + height / 2) / height));
    }
}

bool WritePdfSlideshow(const PdfSlideshowRequest& request, std::string* error)
{
    const int n = int(request.pictures.size());
    if (n == 0) return Fail(error, "a PDF slideshow needs at least one picture");
    if (request.screenWidth <= 0 || request.screenHeight <= 0) {
        return Fail(error, "the page size is not set");
    }
    const int sw = request.screenWidth, sh = request.screenHeight;
    // From here on each return deletes the pictures, including those the loop did not reach.
    DeletePictures deleteAtEnd{request.pictures};

    platform::AtomicFile file(request.path, platform::Links::Replace);
    if (!file.Open()) {
        return Fail(error, "cannot write " + request.path + ": " + std::strerror(errno));
    }
    PdfText pdf(file);
    pdf.Add("%PDF-1.4\n");
    // A comment line with bytes above 127, the usual sign to other programs that the file is
    // binary.
    pdf.Add("%\xE2\xE3\xCF\xD3\n");
    const std::string date = "(D:" + LocalTimeStamp() + ")";
    // With two pictures the pages are 5 and 8, their images 6 and 9, their contents 7 and 10, and
    // these four are 11 to 14.
    const int namesObject = 3 * n + 5, scriptObject = 3 * n + 6, nameTreeObject = 3 * n + 7,
              closeObject = 3 * n + 8;
    // /Names leads to the script the reader runs on opening, /WC to the action it runs just before
    // closing.
    pdf.Object(1, "<< /Type /Catalog\n/Outlines 3 0 R\n/Pages 4 0 R\n/Names " +
                      std::to_string(namesObject) + " 0 R\n/AA << /WC " +
                      std::to_string(closeObject) + " 0 R >>\n>>\n");
    pdf.Object(2, "<< /ModDate " + date + "\n/CreationDate " + date +
                      "\n/Creator (lumbra)\n/Producer (lumbra)\n/companyID (" + kCompanyId +
                      ")\n/templateID (" + kTemplateId +
                      ")\n/version (1)\n/templateType (slideshow)\n/sharing (1)\n>>\n");
    pdf.Object(3, "<< /Type /Outlines\n/Count 0\n>>\n");
    std::string kids = "/Kids [";
    // Must agree with the page number worked out in the picture loop.
    for (int i = 0; i < n; ++i) kids += " " + std::to_string(5 + 3 * i) + " 0 R";
    kids += "]\n";
    pdf.Object(4, "<< /Type /Pages\n" + kids + "/Count " + std::to_string(n) + "\n>>\n");

    CqvImageLoader loader;
    for (int i = 0; i < n; ++i) {
        const std::string& path = request.pictures[size_t(i)];
        std::ifstream in(path, std::ios::binary);
        std::ostringstream read;
        read << in.rdbuf();
        const std::string jpeg = read.str();
        const CqvImageHeader header = loader.ReadHeader(path);
        // The stream reports only a failed open here, since the copy reads its buffer directly; an
        // empty file and a header without a size are tested separately.
        if (!in || jpeg.empty() || header.width <= 0 || header.height <= 0) {
            return Fail(error, "cannot read the picture " + path);
        }
        std::error_code ignored;
        // The bytes are in memory and the header is read, so the file can go now. A path listed
        // twice would therefore fail on its second turn.
        std::filesystem::remove(path, ignored);
        // Writes out the previous picture before this one is added. The break leaves the message
        // to the Flush after the loop, which counts on a failed write being reported again.
        if (!pdf.Flush()) break;

        int w = 0, h = 0;
        FitPictureToPage(header.width, header.height, sw, sh, w, h);
        // 1200 x 900 on 1440 x 900 gives x = 120 and y = 0.
        const int x = sw > w ? (sw - w) / 2 : 0;
        const int y = sh > h ? (sh - h) / 2 : 0;
        const int page = 5 + 3 * i, image = 6 + 3 * i, content = 7 + 3 * i;
        pdf.Object(page, "<< /Type /Page\n/Parent 4 0 R\n/MediaBox [0 0 " + std::to_string(sw) +
                             " " + std::to_string(sh) + "]\n/Contents " + std::to_string(content) +
                             " 0 R\n/Resources << /ProcSet [/PDF] /XObject << /Im1 " +
                             std::to_string(image) + " 0 R >> >>\n>>\n");
        pdf.Stream(image,
                   "<< /Type /XObject\n/Subtype /Image\n/Width " + std::to_string(header.width) +
                       "\n/Height " + std::to_string(header.height) +
                       "\n/ColorSpace /DeviceRGB\n/BitsPerComponent 8\n/Filter /DCTDecode\n"
                       "/Interpolate true\n/Length " +
                       std::to_string(jpeg.size()) + "\n>>\n",
                   jpeg, "\nendstream\n");
        // Paints the page black, then moves the origin to the picture's corner and scales. PDF
        // draws an image into a unit square, so the scale is the picture's size, and the move must
        // come first or it would be scaled too.
        const std::string line = Format(
            "q 0 0 0 RG 0 0 0 rg 0 0 %d %d re B 1 0 0 1 %d %d cm %d 0 0 %d 0 0 cm /Im1 Do Q\n", sw,
            sh, x, y, w, h);
        pdf.Stream(content, "<< /Length " + std::to_string(line.size()) + " >>\n", line,
                   "endstream\n");
    }
    if (!pdf.Flush()) {
        return Fail(error, "cannot write " + request.path + ": " + std::strerror(errno));
    }

    pdf.Object(namesObject, "<< /JavaScript " + std::to_string(nameTreeObject) + " 0 R >>\n");
    const std::string js = JavaScript(request.delay, request.useTransition);
    pdf.Stream(scriptObject, "<< /Length " + std::to_string(js.size()) + " >>\n", js,
               "endstream\n");
    pdf.Object(nameTreeObject, "<< /Names [ (lumbra_slideshow )<< /S /JavaScript /JS " +
                                   std::to_string(scriptObject) + " 0 R >> ] >>\n");
    // Restore is defined by the script run on opening, so this action depends on it.
    pdf.Object(closeObject, "<< /S /JavaScript\n/JS (Restore();)\n>>\n");
    pdf.Finish(3 * n + 9);
    // Commit runs only when the last bytes were accepted.
    if (!pdf.Flush() || !file.Commit()) {
        return Fail(error, "cannot write " + request.path + ": " + std::strerror(errno));
    }
    return true;
}

}  // namespace media
