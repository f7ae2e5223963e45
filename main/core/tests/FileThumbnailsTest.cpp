// Thumbnails of real camera files, of pictures and movies made here, and pictures drawn into
// cells of a page, checked pixel by pixel.
#include "main/core/FileThumbnails.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvRawPreview.h"
#include "imaging/image/QvImageQt.h"
#include "playback/VideoInfo.h"
#include "main/metadata/exif/ExifFile.h"
#include "testsupport/Fixtures.h"
#include "testsupport/SampleClips.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/ToolOutput.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kBlack = 0x000000;

std::string Folder(const std::string& name)
{
    const std::string dir = testsupport::PrivateHome() + "/" + name;
    fs::create_directories(dir);
    return dir;
}

QImage Solid(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

std::string Save(const QImage& image, const std::string& path, const char* format = nullptr)
{
    EXPECT_TRUE(image.save(QString::fromStdString(path), format)) << path;
    return path;
}

// Near enough for colours that went through JPEG or resampling.
bool Near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor CentreOf(const CqvImage& image)
{
    return ToQImage(image).pixelColor(image.width / 2, image.height / 2);
}

// A JPEG of the picture with an EXIF block holding thumbnail as its thumbnail.
std::string JpegWithExifThumbnail(const std::string& path, const QImage& picture,
                                  const QImage& thumbnail)
{
    Save(picture, path);
    CExifFile exif;
    (void)exif.Load(path);  // the picture has no block yet
    const std::unique_ptr<CqvImage> small = Color8FromQImage(thumbnail);
    exif.SetThumbnail(small.get());
    EXPECT_TRUE(exif.SaveTo(path));
    return path;
}

TEST(FileThumbnailsTest, QuickSourcesAreJpegTiffAndCompanionsOfRawFilesAndMovies)
{
    const std::string dir = Folder("quick");
    std::ofstream(dir + "/clip.avi") << "x";
    std::ofstream(dir + "/clip.THM") << "x";
    std::ofstream(dir + "/lonely.mov") << "x";
    std::ofstream(dir + "/shot.crw") << "x";
    std::ofstream(dir + "/shot.thm") << "x";
    const struct
    {
        std::string path;
        bool quick;
        bool extract;
    } cases[] = {
        {dir + "/a.JPG", true, true},        {dir + "/b.jpeg", true, true},
        {dir + "/c.tif", true, true},        {dir + "/d.nef", false, true},
        {dir + "/shot.crw", true, true},     {dir + "/clip.avi", true, true},
        {dir + "/lonely.mov", false, false}, {dir + "/f.png", false, false},
        {dir + "/g.gif", false, false},      {dir + "/noextension", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasQuickThumbnail(c.path), c.quick) << c.path;
        EXPECT_EQ(CanExtractThumbnail(c.path), c.extract) << c.path;
    }
    EXPECT_EQ(FindThumbnailCompanion(dir + "/clip.avi"), dir + "/clip.THM");
}

TEST(FileThumbnailsTest, SourcesAndShapesOfThumbnails)
{
    for (const char* name : {"ExifTool.jpg", "FujiFilm.raf", "CanonRaw.crw"})
        REQUIRE_FIXTURE(testsupport::FixturePath(name));
    const std::string dir = Folder("sources");

    // A raw file with a ".thm" companion: the companion's picture.
    fs::copy_file(testsupport::FixturePath("CanonRaw.crw"), dir + "/IMG_0001.CRW");
    Save(Solid(160, 120, Qt::green), dir + "/IMG_0001.THM", "JPG");
    // Portrait pictures with a portrait and with a landscape EXIF thumbnail: only the first
    // one stands for its picture.
    JpegWithExifThumbnail(dir + "/upright.jpg", Solid(64, 96, Qt::blue), Solid(40, 60, Qt::red));
    JpegWithExifThumbnail(dir + "/turned.jpg", Solid(64, 96, Qt::blue), Solid(60, 40, Qt::red));
    // Panoramas in PNG (whose decoder takes no size hint): thirds of red, green and blue.
    QImage wide(6000, 1500, QImage::Format_RGB32);
    wide.fill(Qt::green);
    QPainter(&wide).fillRect(0, 0, 1500, 1500, Qt::red);
    QPainter(&wide).fillRect(4500, 0, 1500, 1500, Qt::blue);
    Save(wide, dir + "/wide.png");
    QImage tall(600, 1800, QImage::Format_RGB32);
    tall.fill(Qt::green);
    QPainter(&tall).fillRect(0, 0, 600, 300, Qt::red);
    QPainter(&tall).fillRect(0, 1500, 600, 300, Qt::blue);
    Save(tall, dir + "/tall.png");
    // A small grey picture: kept at its size, made colour.
    QImage grey(40, 30, QImage::Format_Grayscale8);
    grey.fill(128);
    Save(grey, dir + "/small.png");

    // The Fuji file's preview, the source its thumbnail must come from.
    const std::unique_ptr<CqvImage> fujiPreview =
        LoadRawPreview(testsupport::FixturePath("FujiFilm.raf"));
    ASSERT_TRUE(fujiPreview);

    const struct
    {
        std::string path;
        int width, height;
        QColor colour;  // invalid: not checked
    } cases[] = {
        {dir + "/IMG_0001.CRW", 160, 120, Qt::green},
        {dir + "/upright.jpg", 40, 60, Qt::red},
        {dir + "/turned.jpg", 64, 96, Qt::blue},
        {dir + "/wide.png", 160, 80, Qt::green},
        {dir + "/tall.png", 80, 160, Qt::green},
        {dir + "/small.png", 40, 30, QColor(128, 128, 128)},
        // A square picture whose EXIF thumbnail is 45 x 60: decoded from the picture (8 x 8).
        {testsupport::FixturePath("ExifTool.jpg"), 8, 8, QColor()},
        // Fuji: never the EXIF thumbnail (160 x 120 there), always the preview.
        {testsupport::FixturePath("FujiFilm.raf"), fujiPreview->width, fujiPreview->height,
         QColor()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::unique_ptr<CqvImage> thumbnail = LoadThumbnail(c.path, 160, true, kBlack);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->PixelFormat(), QV_PIXEL_COLOR8);
        EXPECT_EQ(thumbnail->width, c.width);
        EXPECT_EQ(thumbnail->height, c.height);
        if (c.colour.isValid()) {
            const QImage shown = ToQImage(*thumbnail);
            // Corners too: a panorama's cut-off thirds must not show.
            for (const QPoint at : {QPoint(0, 0), QPoint(shown.width() - 1, shown.height() - 1),
                                    QPoint(shown.width() / 2, shown.height() / 2)})
                EXPECT_TRUE(Near(shown.pixelColor(at), c.colour))
                    << at.x() << "," << at.y() << " " << shown.pixelColor(at).name().toStdString();
        }
    }

    // Without the EXIF flag the upright picture is decoded from its pixels too.
    const std::unique_ptr<CqvImage> decoded =
        LoadThumbnail(dir + "/upright.jpg", 160, false, kBlack);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(Near(CentreOf(*decoded), Qt::blue));
}

TEST(FileThumbnailsTest, TransparencyLiesOnTheBackgroundAndBrokenFilesGiveNothing)
{
    const std::string dir = Folder("background");
    QImage clear(20, 20, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    Save(clear, dir + "/clear.png");
    const std::unique_ptr<CqvImage> onYellow =
        LoadThumbnail(dir + "/clear.png", 160, true, 0xFFFF00);
    ASSERT_TRUE(onYellow);
    EXPECT_EQ(CentreOf(*onYellow), QColor(Qt::yellow));

    std::ofstream(dir + "/broken.jpg") << "\xFF\xD8\xFF garbage";
    std::ofstream(dir + "/broken.avi") << "RIFF";
    std::ofstream(dir + "/broken.nef") << "II*";
    for (const std::string name : {"broken.jpg", "broken.avi", "broken.nef", "missing.jpg"})
        EXPECT_EQ(LoadThumbnail(dir + "/" + name, 160, true, kBlack), nullptr) << name;
}

class FileThumbnailsMovieTest : public testsupport::SampleClipSuite<FileThumbnailsMovieTest>
{
protected:
    static void SetUpTestSuite()
    {
        MakeFolder();
        if (!testsupport::HasTool("ffmpeg")) return;
        // Motion JPEG (full-range YUV) as cameras write it, and H.264 in QuickTime (limited-range
        // YUV).
        s_made = Make("red.avi", {"-f", "lavfi", "-i", "color=c=red:size=320x240:rate=10", "-t",
                                  "1", "-c:v", "mjpeg"}) &&
                 Make("blue.mov", {"-f", "lavfi", "-i", "color=c=blue:size=640x360:rate=10", "-t",
                                   "1", "-c:v", "libx264", "-pix_fmt", "yuv420p"}) &&
                 Make("white.mov", {"-f", "lavfi", "-i", "color=c=white:size=64x48:rate=10", "-t",
                                    "1", "-c:v", "mjpeg"});
    }
};

TEST_F(FileThumbnailsMovieTest, MoviesGiveAFrameOrTheirCompanion)
{
    const struct
    {
        const char* name;
        int width, height;
        QColor colour;
    } cases[] = {
        // FitInto takes the ratio in single precision: 4 : 3 into 160 gives 119 rows.
        {"red.avi", 160, 119, Qt::red},
        {"blue.mov", 160, 89, Qt::blue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CqvImage> thumbnail = LoadThumbnail(Path(c.name), 160, true, kBlack);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->width, c.width);
        EXPECT_EQ(thumbnail->height, c.height);
        EXPECT_TRUE(Near(CentreOf(*thumbnail), c.colour))
            << CentreOf(*thumbnail).name().toStdString();
    }

    // A companion beside the movie wins over its frames.
    Save(Solid(32, 24, Qt::green), Path("white.thm"), "JPG");
    const std::unique_ptr<CqvImage> companion = LoadThumbnail(Path("white.mov"), 160, true, kBlack);
    ASSERT_TRUE(companion);
    EXPECT_EQ(companion->width, 32);
    EXPECT_TRUE(Near(CentreOf(*companion), Qt::green));
}

// Frames in every pixel layout a decoder may hand us: each one we read gives the picture at
// its full odd size with its colours in place; any other gives no frame and reads nothing
// beyond the decoder's buffer.
class VideoFrameLayoutTest : public testsupport::SampleClipSuite<VideoFrameLayoutTest>
{
protected:
    // 321 x 241, so that the last column and row have chroma of their own in every
    // subsampling; quadrants of four colours whose edges fall between chroma samples.
    static constexpr char kPattern[] =
        "color=c=0x3366CC:size=321x241,format=rgb24,"
        "drawbox=x=160:y=0:w=161:h=120:color=0xCC3333:t=fill,"
        "drawbox=x=0:y=120:w=160:h=121:color=0x33CC66:t=fill,"
        "drawbox=x=160:y=120:w=161:h=121:color=0x202020:t=fill";

    struct Layout
    {
        const char* name;  // the clip's name: the layout and how it was stored
        std::vector<std::string> encoding;
    };

    // Planar and packed layouts stored as they are; the full-range ones as cameras write
    // them, in Motion JPEG.
    static std::vector<Layout> Readable()
    {
        std::vector<Layout> layouts;
        for (const char* format :
             {"yuv420p",  "yuv422p",  "yuv444p", "yuv440p", "yuv411p", "yuv410p", "yuva420p",
              "yuva422p", "yuva444p", "nv12",    "nv21",    "yuyv422", "uyvy422", "yvyu422",
              "gray",     "ya8",      "rgb24",   "bgr24",   "rgba",    "bgra",    "argb",
              "abgr",     "0rgb",     "rgb0",    "0bgr",    "bgr0",    "gbrp",    "gbrap"})
            layouts.push_back({format, {"-pix_fmt", format, "-c:v", "rawvideo", "-f", "nut"}});
        // The odd-sized clip again, in a container the thumbnails take for a movie.
        layouts.push_back({"yuv420p.avi", {"-pix_fmt", "yuv420p", "-c:v", "rawvideo"}});
        for (const char* format : {"yuvj420p", "yuvj422p", "yuvj444p"})
            layouts.push_back(
                {format, {"-pix_fmt", format, "-c:v", "mjpeg", "-q:v", "2", "-f", "avi"}});
        return layouts;
    }

    static void SetUpTestSuite()
    {
        MakeFolder();
        if (!testsupport::HasTool("ffmpeg") || !testsupport::HasTool("cjpeg")) return;
        // Every layout from one run of ffmpeg (one output file each), as its start costs more
        // than these small frames. Full-range 4:4:0 and 4:1:1 come only from JPEG pictures
        // sampled so: Motion JPEG clips of one such picture each, made from pattern.ppm.
        std::vector<std::string> outputs = {"-f", "lavfi", "-i", kPattern};
        for (const Layout& layout : Readable()) {
            outputs.insert(outputs.end(), {"-frames:v", "1"});
            outputs.insert(outputs.end(), layout.encoding.begin(), layout.encoding.end());
            outputs.push_back(Path(layout.name));
        }
        outputs.insert(outputs.end(), {"-frames:v", "1"});
        bool made = Make("pattern.ppm", outputs);
        for (const auto& [name, sampling] :
             {std::pair{"yuvj440p", "1x2,1x1,1x1"}, std::pair{"yuvj411p", "4x1,1x1,1x1"}}) {
            int exit = -1;
            (void)testsupport::RunTool("cjpeg",
                                       {"-quality", "95", "-sample", sampling, "-outfile",
                                        QString::fromStdString(Path(name) + ".jpg"),
                                        QString::fromStdString(Path("pattern.ppm"))},
                                       &exit);
            made = made && exit == 0 &&
                   Make(name, {"-i", Path(name) + ".jpg", "-c:v", "copy", "-f", "avi"});
        }
        // Packed 4:1:1, whose four lumas do not sit one step apart, as a raw AVI holds it.
        made = made && Make("uyyvyy411.avi",
                            {"-f", "lavfi", "-i", "color=c=red:size=640x480", "-frames:v", "2",
                             "-pix_fmt", "yuv411p", "-c:v", "rawvideo", "-vtag", "Y411"});
        s_made = made;
    }

    void SetUp() override
    {
        REQUIRE_TOOL("cjpeg");
        SampleClipSuite::SetUp();
    }
};

TEST_F(VideoFrameLayoutTest, EveryReadLayoutGivesThePictureAndOthersNone)
{
    // Points inside each quadrant, away from chroma shared across its edges, show its colour;
    // the corners of the frame, which have chroma of their own, show what ffmpeg itself makes
    // of the clip.
    const struct
    {
        int x, y;
        QColor colour;  // invalid: the corner, compared with ffmpeg's reading
    } points[] = {
        {150, 110, QColor(0x33, 0x66, 0xCC)},
        {170, 110, QColor(0xCC, 0x33, 0x33)},
        {150, 130, QColor(0x33, 0xCC, 0x66)},
        {170, 130, QColor(0x20, 0x20, 0x20)},
        {0, 0, {}},
        {320, 0, {}},
        {0, 240, {}},
        {320, 240, {}},
    };
    std::vector<std::string> names;
    for (const Layout& layout : Readable()) names.push_back(layout.name);
    names.insert(names.end(), {"yuvj440p", "yuvj411p"});
    // ffmpeg's own reading of every clip's first frame, all in one run.
    QStringList reading = {"-v", "error", "-y"};
    for (const std::string& name : names) reading << "-i" << QString::fromStdString(Path(name));
    for (size_t i = 0; i < names.size(); ++i)
        reading << "-map" << QString("%1:v").arg(i) << "-frames:v"
                << "1"
                << "-f"
                << "rawvideo"
                << "-pix_fmt"
                << "rgb24" << QString::fromStdString(Path(names[i]) + ".rgb");
    int exit = -1;
    (void)testsupport::RunTool("ffmpeg", reading, &exit);
    ASSERT_EQ(exit, 0);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::unique_ptr<CqvImage> frame = GrabVideoFrame(Path(name));
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->width, 321);
        ASSERT_EQ(frame->height, 241);
        const QImage shown = ToQImage(*frame);
        const std::string decoded = testsupport::ReadWholeFile(Path(name) + ".rgb");
        ASSERT_EQ(decoded.size(), 321u * 241u * 3u);
        const bool grey = name == "gray" || name == "ya8";
        for (const auto& point : points) {
            QColor expected = point.colour;
            if (!expected.isValid()) {
                const auto* rgb = reinterpret_cast<const unsigned char*>(decoded.data()) +
                                  (point.y * 321 + point.x) * 3;
                expected = QColor(rgb[0], rgb[1], rgb[2]);
            } else if (grey) {
                // Luma by the BT.601 weights, full range as grey frames are.
                const int luma = qRound(0.299 * expected.red() + 0.587 * expected.green() +
                                        0.114 * expected.blue());
                expected = QColor(luma, luma, luma);
            }
            const QColor got = shown.pixelColor(point.x, point.y);
            EXPECT_TRUE(Near(got, expected, grey ? 3 : 10))
                << point.x << "," << point.y << " " << got.name().toStdString() << " for "
                << expected.name().toStdString();
        }
    }

    // A layout we do not read gives neither a frame nor a thumbnail.
    EXPECT_EQ(GrabVideoFrame(Path("uyyvyy411.avi")), nullptr);
    EXPECT_EQ(LoadThumbnail(Path("uyyvyy411.avi"), 160, true, kBlack), nullptr);
    // The odd-sized clip makes a thumbnail of its own shape.
    const std::unique_ptr<CqvImage> thumbnail =
        LoadThumbnail(Path("yuv420p.avi"), 160, true, kBlack);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width, 160);
    EXPECT_EQ(thumbnail->height, 120);
    // Upright: the first rows of the frame are the top of the thumbnail.
    const QImage small = ToQImage(*thumbnail);
    EXPECT_TRUE(Near(small.pixelColor(40, 30), QColor(0x33, 0x66, 0xCC), 10));
    EXPECT_TRUE(Near(small.pixelColor(120, 90), QColor(0x20, 0x20, 0x20), 10));
}

// --- drawing into a cell ---

// A picture of width x height, its top half red and its bottom half blue (left half red and
// right half blue with leftRight).
std::unique_ptr<CqvImage> TwoColours(int width, int height, bool leftRight = false)
{
    QImage image = Solid(width, height, Qt::red);
    QPainter painter(&image);
    if (leftRight)
        painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    else
        painter.fillRect(0, height / 2, width, height - height / 2, Qt::blue);
    painter.end();
    return Color8FromQImage(image);
}

CqvImageHeader HeaderOf(int width, int height)
{
    CqvImageHeader header;
    header.width = width;
    header.height = height;
    return header;
}

QImage Page(int width, int height)
{
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(Qt::white);
    return page;
}

TEST(FileThumbnailsTest, PortraitPictureInALandscapeCellIsTurnedClockwise)
{
    // 30 x 60: red above blue. Turned clockwise the top goes right: blue left, red right.
    const std::unique_ptr<CqvImage> picture = TwoColours(30, 60);
    for (const bool turn : {false, true}) {
        SCOPED_TRACE(turn);
        QImage page = Page(100, 50);
        {
            QPainter painter(&page);
            DrawImageInRect(painter, picture.get(), HeaderOf(30, 60), QRect(0, 0, 100, 50),
                            kDrawFit, turn, false, 1.0);
        }
        if (turn) {
            EXPECT_TRUE(Near(page.pixelColor(10, 25), Qt::blue));
            EXPECT_TRUE(Near(page.pixelColor(90, 25), Qt::red));
        } else {
            // 25 x 50 in the middle: margins stay white, red above blue.
            EXPECT_EQ(page.pixelColor(10, 25), QColor(Qt::white));
            EXPECT_TRUE(Near(page.pixelColor(50, 10), Qt::red));
            EXPECT_TRUE(Near(page.pixelColor(50, 40), Qt::blue));
        }
    }
    // A square cell never turns the picture.
    QImage page = Page(50, 50);
    {
        QPainter painter(&page);
        DrawImageInRect(painter, picture.get(), HeaderOf(30, 60), QRect(0, 0, 50, 50), kDrawFit,
                        true, false, 1.0);
    }
    EXPECT_TRUE(Near(page.pixelColor(25, 5), Qt::red));
    EXPECT_TRUE(Near(page.pixelColor(25, 45), Qt::blue));
}

TEST(FileThumbnailsTest, FillCropsToTheCellAndNaturalSizeCentresOrCrops)
{
    // Fill: a 100 x 50 picture, red | green | blue in quarters, in a 40 x 40 cell keeps its
    // middle half: green over the whole cell.
    QImage source = Solid(100, 50, Qt::green);
    QPainter(&source).fillRect(0, 0, 25, 50, Qt::red);
    QPainter(&source).fillRect(75, 0, 25, 50, Qt::blue);
    const std::unique_ptr<CqvImage> quarters = Color8FromQImage(source);
    QImage page = Page(60, 60);
    {
        QPainter painter(&page);
        DrawImageInRect(painter, quarters.get(), HeaderOf(100, 50), QRect(10, 10, 40, 40),
                        kDrawFill, false, false, 1.0);
    }
    for (const QPoint at : {QPoint(11, 11), QPoint(48, 48), QPoint(11, 48), QPoint(30, 30)})
        EXPECT_TRUE(Near(page.pixelColor(at), Qt::green)) << at.x() << "," << at.y();
    EXPECT_EQ(page.pixelColor(9, 30), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(50, 30), QColor(Qt::white));

    // Natural size: a 200 x 100 picture at scale 2 is 100 x 50 device pixels. In a 60 x 60
    // cell it is cropped to its middle 60 columns and centred vertically (rows 5 to 54).
    page = Page(60, 60);
    {
        QPainter painter(&page);
        DrawImageInRect(painter, quarters.get(), HeaderOf(200, 100), QRect(0, 0, 60, 60),
                        kDrawNaturalSize, false, false, 2.0);
    }
    EXPECT_EQ(page.pixelColor(30, 3), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(30, 57), QColor(Qt::white));
    EXPECT_TRUE(Near(page.pixelColor(30, 30), Qt::green));
    // 60 of 100 columns shown: picture columns 20 to 79, so red at the left edge (20..24).
    EXPECT_TRUE(Near(page.pixelColor(1, 30), Qt::red));
    EXPECT_TRUE(Near(page.pixelColor(58, 30), Qt::blue));

    // A smaller picture at its natural size is centred and not enlarged.
    page = Page(60, 60);
    {
        QPainter painter(&page);
        DrawImageInRect(painter, quarters.get(), HeaderOf(20, 10), QRect(0, 0, 60, 60),
                        kDrawNaturalSize, false, false, 1.0);
    }
    EXPECT_EQ(page.pixelColor(19, 30), QColor(Qt::white));
    EXPECT_FALSE(page.pixelColor(21, 30) == QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(41, 30), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(30, 24), QColor(Qt::white));

    // No picture: nothing drawn, not even the frame.
    page = Page(20, 20);
    {
        QPainter painter(&page);
        DrawImageInRect(painter, nullptr, HeaderOf(20, 10), QRect(0, 0, 10, 10), kDrawFit, false,
                        true, 1.0);
    }
    EXPECT_EQ(page.pixelColor(0, 0), QColor(Qt::white));
}

int BlackPixelsInRow(const QImage& page, int y, int from, int to)
{
    int count = 0;
    for (int x = from; x <= to; ++x) count += page.pixelColor(x, y) == QColor(Qt::black);
    return count;
}

int BlackPixelsInColumn(const QImage& page, int x, int from, int to)
{
    int count = 0;
    for (int y = from; y <= to; ++y) count += page.pixelColor(x, y) == QColor(Qt::black);
    return count;
}

TEST(FileThumbnailsTest, FrameIsDashedAroundTheCellAndNeverBeforeZero)
{
    const std::unique_ptr<CqvImage> picture = TwoColours(40, 20, true);
    // A cell at (0, 0): the frame's top and left lines lie on row and column 0.
    QImage page = Page(60, 40);
    {
        QPainter painter(&page);
        DrawImageInRect(painter, picture.get(), HeaderOf(40, 20), QRect(0, 0, 40, 20), kDrawFit,
                        false, true, 1.0);
    }
    EXPECT_EQ(page.pixelColor(0, 0), QColor(Qt::black));
    // Dashed: some pixels of each line are black, not all.
    const int top = BlackPixelsInRow(page, 0, 0, 40);
    EXPECT_GT(top, 5);
    EXPECT_LT(top, 41);
    EXPECT_GT(BlackPixelsInColumn(page, 0, 0, 20), 3);
    // Right and bottom lines just outside the cell.
    EXPECT_GT(BlackPixelsInColumn(page, 40, 0, 20), 3);
    EXPECT_GT(BlackPixelsInRow(page, 20, 0, 40), 5);
    EXPECT_EQ(BlackPixelsInColumn(page, 41, 0, 39), 0);

    // A cell further in: the frame lies one pixel outside it.
    page = Page(60, 40);
    {
        QPainter painter(&page);
        DrawImageInRect(painter, picture.get(), HeaderOf(40, 20), QRect(5, 5, 40, 20), kDrawFit,
                        false, true, 1.0);
    }
    EXPECT_GT(BlackPixelsInRow(page, 4, 4, 45), 5);
    EXPECT_EQ(BlackPixelsInRow(page, 3, 0, 59), 0);
    EXPECT_TRUE(Near(page.pixelColor(6, 15), Qt::red));
}

}  // namespace
