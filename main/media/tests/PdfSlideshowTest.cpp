// The PDF slideshow: a file that qpdf accepts, whose pages poppler renders as the pictures
// centred on black, with the objects, JavaScript and cross-references the readers rely on.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "main/media/PdfSlideshow.h"
#include "showformat/tests/ShowFileTestSupport.h"
#include "testsupport/FileBytes.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ReadOnlyFolder.h"
#include "testsupport/ToolOutput.h"

using namespace media;
using namespace showtest;
namespace fs = std::filesystem;

namespace {

// A picture of four coloured quarters, saved as a prepared JPEG.
const QRgb kQuarters[4] = {qRgb(230, 30, 30), qRgb(30, 200, 40), qRgb(40, 60, 220),
                           qRgb(240, 230, 40)};

std::string PreparedJpeg(const std::string& name, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, kQuarters[(y * 2 / height) * 2 + x * 2 / width]);
        }
    }
    const std::string path = TempPath(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "JPEG", 95));
    return path;
}

bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

std::string Write(PdfSlideshowRequest request)
{
    std::string error;
    EXPECT_TRUE(WritePdfSlideshow(request, &error)) << error;
    return testsupport::ReadWholeFile(request.path);
}

}  // namespace

TEST(PdfSlideshowTest, PagesRenderAsTheirPicturesCentredOnBlack)
{
    ASSERT_TRUE(testsupport::HasTool("qpdf"));
    ASSERT_TRUE(testsupport::HasTool("pdftoppm"));
    struct Picture
    {
        int width, height;
        int x, y, w, h;  // where it must appear on the 320 x 240 page
    };
    // Full page; smaller and centred; as tall as the page; larger than the page, fitted by its
    // limiting side (400 x 240 is limited by its width: 320 x 192).
    const Picture pictures[] = {{320, 240, 0, 0, 320, 240},
                                {160, 100, 80, 70, 160, 100},
                                {120, 240, 100, 0, 120, 240},
                                {400, 240, 0, 24, 320, 192}};
    PdfSlideshowRequest request;
    request.path = TempPath("show.pdf");
    request.screenWidth = 320;
    request.screenHeight = 240;
    for (size_t i = 0; i < std::size(pictures); ++i) {
        request.pictures.push_back(PreparedJpeg("picture" + std::to_string(i) + ".jpg",
                                                pictures[i].width, pictures[i].height));
    }
    Write(request);
    for (const std::string& prepared : request.pictures) EXPECT_FALSE(fs::exists(prepared));

    int exitCode = -1;
    const std::string check =
        testsupport::RunTool("qpdf", {"--check", QString::fromStdString(request.path)}, &exitCode);
    EXPECT_EQ(exitCode, 0) << check;
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;

    const std::string prefix = TempPath("page");
    testsupport::RunTool(
        "pdftoppm",
        {"-r", "72", "-png", QString::fromStdString(request.path), QString::fromStdString(prefix)},
        &exitCode);
    ASSERT_EQ(exitCode, 0);
    for (size_t i = 0; i < std::size(pictures); ++i) {
        SCOPED_TRACE(i);
        const Picture& p = pictures[i];
        const QImage page(QString::fromStdString(prefix + "-" + std::to_string(i + 1) + ".png"));
        ASSERT_EQ(page.size(), QSize(320, 240));
        // The middle of each quarter shows its colour; PDF pages count y from the bottom, so the
        // picture's top row is at page row 240 - (y + h).
        const int top = 240 - (p.y + p.h);
        for (int q = 0; q < 4; ++q) {
            const int px = p.x + p.w / 4 + (q % 2) * p.w / 2;
            const int py = top + p.h / 4 + (q / 2) * p.h / 2;
            EXPECT_TRUE(Near(page.pixel(px, py), kQuarters[q], 40))
                << "quarter " << q << " at " << px << "," << py << ": " << std::hex
                << page.pixel(px, py);
        }
        // Around the picture the page is black.
        for (QPoint outside : {QPoint(p.x - 3, 120), QPoint(p.x + p.w + 2, 120),
                               QPoint(160, top - 3), QPoint(160, top + p.h + 2)}) {
            if (!page.rect().contains(outside)) continue;
            EXPECT_TRUE(Near(page.pixel(outside), qRgb(0, 0, 0), 8))
                << outside.x() << "," << outside.y();
        }
    }
}

TEST(PdfSlideshowTest, ObjectsScriptAndCrossReferences)
{
    PdfSlideshowRequest request;
    request.path = TempPath("two.pdf");
    request.screenWidth = 200;
    request.screenHeight = 100;
    request.pictures = {PreparedJpeg("a.jpg", 200, 50), PreparedJpeg("b.jpg", 50, 40)};
    request.delay = 2.5;
    request.useTransition = true;
    const std::string pdf = Write(request);

    EXPECT_EQ(pdf.substr(0, 15), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    EXPECT_NE(pdf.find("/Kids [ 5 0 R 8 0 R]\n/Count 2"), std::string::npos);
    EXPECT_NE(pdf.find("/Names 11 0 R"), std::string::npos);
    EXPECT_NE(pdf.find("/AA << /WC 14 0 R >>"), std::string::npos);
    EXPECT_NE(pdf.find("/MediaBox [0 0 200 100]"), std::string::npos);
    // As wide as the page: X = 0; smaller: centred.
    EXPECT_NE(pdf.find("0 0 200 100 re B 1 0 0 1 0 25 cm 200 0 0 50 0 0 cm /Im1 Do Q\n"),
              std::string::npos);
    EXPECT_NE(pdf.find("0 0 200 100 re B 1 0 0 1 75 30 cm 50 0 0 40 0 0 cm /Im1 Do Q\n"),
              std::string::npos);
    // The reader goes full screen on a timer and gets its settings back on closing.
    for (const char* line :
         {"app.fs.isFullScreen = true;\n", "app.fs.useTimer = true;\n", "app.fs.loop = true;\n",
          "app.fs.timeDelay = 2.5;\n", "app.fs.defaultTransition = \"Random\";\n",
          "function Restore()\n{\n    app.fs.isFullScreen = false;\n",
          "/Names [ (lumbra_slideshow )<< /S /JavaScript /JS 12 0 R >> ]",
          "/S /JavaScript\n/JS (Restore();)"}) {
        EXPECT_NE(pdf.find(line), std::string::npos) << line;
    }

    // The cross-reference table: 3N + 9 entries of 20 bytes, each pointing at its object.
    const size_t startxref = pdf.rfind("startxref\n");
    ASSERT_NE(startxref, std::string::npos);
    const size_t xref = std::stoul(pdf.substr(startxref + 10));
    ASSERT_EQ(pdf.substr(xref, 10), "xref\n0 15\n");
    EXPECT_EQ(pdf.substr(xref + 10, 20), "0000000000 65535 f\r\n");
    for (int object = 1; object < 15; ++object) {
        const std::string entry = pdf.substr(xref + 10 + 20 * size_t(object), 20);
        EXPECT_EQ(entry.substr(10), " 00000 n\r\n");
        const size_t offset = std::stoul(entry.substr(0, 10));
        const std::string header = std::to_string(object) + " 0 obj\n";
        EXPECT_EQ(pdf.substr(offset, header.size()), header) << object;
    }
    EXPECT_NE(pdf.find("trailer\n<< /Size 15\n/Root 1 0 R\n/Info 2 0 R\n>>\n"), std::string::npos);
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");

    // Whole seconds are written without a point; no transition is the empty string.
    request.pictures = {PreparedJpeg("c.jpg", 10, 10)};
    request.delay = 3;
    request.useTransition = false;
    const std::string other = Write(request);
    EXPECT_NE(other.find("app.fs.timeDelay = 3;\n"), std::string::npos);
    EXPECT_NE(other.find("app.fs.defaultTransition = \"\";\n"), std::string::npos);
    // Every stream's length is exact: the JavaScript ends just before "endstream".
    const size_t js = other.find("// save\n");
    const size_t lengthAt = other.rfind("/Length ", js);
    const size_t length = std::stoul(other.substr(lengthAt + 8));
    EXPECT_EQ(other.substr(js + length, 9), "endstream");
}

TEST(PdfSlideshowTest, FailuresLeaveNoFileAndDeleteThePreparedPictures)
{
    PdfSlideshowRequest request;
    request.path = TempPath("failed.pdf");
    request.screenWidth = 100;
    request.screenHeight = 100;
    fs::remove(request.path);
    std::string error;
    EXPECT_FALSE(WritePdfSlideshow(request, &error));  // no picture
    EXPECT_FALSE(error.empty());

    const std::string notJpeg = TempPath("broken.jpg");
    WriteFile(notJpeg, "not a picture");
    request.pictures = {PreparedJpeg("good.jpg", 20, 20), notJpeg, TempPath("missing.jpg")};
    EXPECT_FALSE(WritePdfSlideshow(request, &error));
    EXPECT_NE(error.find(notJpeg), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(request.path));
    for (const std::string& prepared : request.pictures) EXPECT_FALSE(fs::exists(prepared));

    const std::string folder = TempPath("locked");
    testsupport::ReadOnlyFolder locked(folder);
    ASSERT_TRUE(locked.Holds());
    request.path = folder + "/show.pdf";
    request.pictures = {PreparedJpeg("good.jpg", 20, 20)};
    EXPECT_FALSE(WritePdfSlideshow(request, &error));
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(PdfSlideshowTest, PicturesFitThePageByTheirLimitingSide)
{
    struct Case
    {
        int width, height, pageWidth, pageHeight, fitWidth, fitHeight;
    };
    const Case cases[] = {
        {4000, 3000, 1440, 900, 1200, 900},  // limited by its height
        {3000, 1000, 1440, 900, 1440, 480},  // limited by its width
        {1000, 500, 1440, 900, 1000, 500},   // smaller: never enlarged
        {1440, 900, 1440, 900, 1440, 900},
        {5000, 2, 100, 100, 100, 1},  // never thinner than one pixel
        {0, 10, 100, 100, 0, 10},
    };
    for (const Case& c : cases) {
        int w = -1, h = -1;
        FitPictureToPage(c.width, c.height, c.pageWidth, c.pageHeight, w, h);
        EXPECT_EQ(w, c.fitWidth) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.fitHeight) << c.width << "x" << c.height;
    }
}
