/*
 * Runs the SimpleViewer export on pictures made in a scratch folder and checks what it leaves on
 * disk against the result it returns. Most tests go through Export, which supplies the installed
 * viewer files and an empty run; the cancel test calls the exporter directly because it needs
 * callbacks, and the page test fills a template in memory. The output folder lies beside the
 * sources, except where a source is put into the gallery's own picture folder on purpose. Gallery
 * names are checked as the export derives them from the source names, so the source names matter
 * as much as the pixels.
 */
#include "main/publishing/SimpleViewerGallery.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "framework/FileUtils.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverPNG.h"
#include "main/publishing/ExportPictures.h"
#include "main/publishing/tests/GalleryTestSupport.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/ToolOutput.h"

using namespace gallerytest;

namespace {

// A picture of w x h, green in its centred square and red (left or top) and blue (right or
// bottom) outside it, so that a thumbnail shows which part it was drawn from.
std::string WriteBanded(const std::string& path, int w, int h)
{
    // Starts all green and paints only the two ends of the longer side. For 300 x 200 the side is
    // 200 and the offset 50: columns 0 to 49 turn red, 50 to 249 stay green, 250 to 299 turn blue.
    // A square picture has offset 0 and stays green all over.
    auto image = Flat(w, h, Rgb(0, 255, 0));
    const int side = std::min(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int along = w > h ? x : y;
            const int offset = (std::max(w, h) - side) / 2;
            // Channel 2 is red and channel 0 blue. Green is cleared along with it, so a band
            // cannot pass the green check in the thumbnail test.
            if (along < offset) SetChannel(*image, x, y, 2, 255), SetChannel(*image, x, y, 1, 0);
            if (along >= offset + side)
                SetChannel(*image, x, y, 0, 255), SetChannel(*image, x, y, 1, 0);
        }
    CqvSaverPNG saver;
    // An EXPECT, as a function that returns a value cannot use ASSERT; the path is returned even
    // when saving failed.
    EXPECT_TRUE(saver.Save(image.get(), path));
    return path;
}

SimpleViewerResult Export(const SimpleViewerOptions& options,
                          const std::vector<std::string>& pictures, const std::string& folder)
{
    return WriteSimpleViewerGallery(options, pictures, folder, SimpleViewerFolder(), {});
}

}  // namespace

TEST(SimpleViewerGallery, WritesPicturesThumbnailsDescriptionAndStartPage)
{
    REQUIRE_TOOL("xmllint");
    REQUIRE_TOOL("identify");
    REQUIRE_TOOL("exiftool");
    Folder folder;
    // The name holds a blank, an ampersand and angle brackets, which must survive as a file name
    // and come back unchanged from the parsed XML.
    const std::string commented = WriteJpeg(folder.Path("in/Big & <bold>.jpg"), 1600, 1200);
    (void)testsupport::RunTool("exiftool",
                               {"-q", "-overwrite_original", "-UserComment=Ann & \"Bob\" <at> sea",
                                QString::fromStdString(commented)});
    const std::string small = WriteJpeg(folder.Path("in/small.jpg"), 300, 200);
    const std::string broken = folder.Path("in/broken.jpg");
    // Named like a JPEG but holding text: the export has to leave it out and still finish the
    // gallery.
    WriteText(broken, "not a picture");
    SimpleViewerOptions options;
    options.title = "Trip <to> \"sea\" & back";
    const std::string out = folder.Path("out");
    // Four inputs make two gallery entries: the broken file is left out and the second small.jpg
    // adds nothing.
    const SimpleViewerResult result = Export(options, {commented, broken, small, small}, out);
    ASSERT_TRUE(result.xmlWritten);
    EXPECT_FALSE(result.cancelled);

    // The picture is fitted into the size asked for (the image library rounds 1600 x 1200 down
    // to 640 x 479), a small one keeps its own; every thumbnail is a 45 x 45 JPEG without an
    // EXIF block.
    EXPECT_EQ(testsupport::RunTool("identify",
                                   {"-format", "%m %wx%h",
                                    QString::fromStdString(out + "/images/Big & <bold>.jpg")}),
              "JPEG 640x479");
    EXPECT_EQ(testsupport::RunTool("identify", {"-format", "%m %wx%h",
                                                QString::fromStdString(out + "/images/small.jpg")}),
              "JPEG 300x200");
    for (const char* name : {"Big & <bold>.jpg", "small.jpg"}) {
        const QString thumb = QString::fromStdString(out + "/thumbs/" + name);
        EXPECT_EQ(testsupport::RunTool("identify", {"-format", "%m %wx%h", thumb}), "JPEG 45x45");
        EXPECT_EQ(testsupport::RunTool("exiftool", {"-q", "-EXIF:all", thumb}), "");
    }

    // The description is well-formed and says what it should, in order.
    const std::string xmlPath = out + "/gallery.xml";
    // Starts at a failing value, so that a tool run that sets no exit code is not taken for a
    // well-formed file.
    int code = -1;
    std::string errors;
    (void)testsupport::RunTool("xmllint", {"--noout", QString::fromStdString(xmlPath)}, &code,
                               &errors);
    EXPECT_EQ(code, 0) << errors;
    // Evaluates one XPath expression on the gallery's description. The tool ends its output with a
    // line break, which is taken off so that values compare exactly.
    const auto query = [&](const char* path) {
        std::string value =
            testsupport::RunTool("xmllint", {"--xpath", path, QString::fromStdString(xmlPath)});
        if (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    };
    // The parser undoes the escaping, so this equals the original title only if the title was
    // escaped exactly once.
    EXPECT_EQ(query("string(/simpleviewer_data/@title)"), options.title);
    EXPECT_EQ(query("string(/simpleviewer_data/@textColor)"), "0xffffff");
    EXPECT_EQ(query("string(/simpleviewer_data/@frameColor)"), "0x555555");
    EXPECT_EQ(query("string(/simpleviewer_data/@bgColor)"), "0x191919");
    EXPECT_EQ(query("string(/simpleviewer_data/@navPosition)"), "left");
    EXPECT_EQ(query("string(/simpleviewer_data/@navDirection)"), "LTR");
    EXPECT_EQ(query("string(/simpleviewer_data/@maxImageDimension)"), "640");
    EXPECT_EQ(query("count(//image)"), "2");
    EXPECT_EQ(query("string(//image[1]/filename)"), "Big & <bold>.jpg");
    EXPECT_EQ(query("string(//image[1]/caption)"), "Ann & \"Bob\" <at> sea");
    EXPECT_EQ(query("string(//image[2]/filename)"), "small.jpg");
    EXPECT_EQ(query("string(//image[2]/caption)"), "");
    EXPECT_TRUE(Contains(ReadText(xmlPath), "<?xml version=\"1.0\"?>"));

    // The start page names the title as text, takes the colours, carries the description, and
    // is valid HTML; every file is listed once for an upload, the page last.
    const std::string page = ReadText(out + "/index.html");
    // Quotes need no escaping in element text, so only the angle brackets and the ampersand
    // change.
    EXPECT_TRUE(Contains(page, "<title>Trip &lt;to&gt; \"sea\" &amp; back</title>")) << page;
    EXPECT_TRUE(Contains(page, "background: #191919; color: #FFFFFF;")) << page;
    EXPECT_TRUE(Contains(page, "<simpleviewer_data")) << page;
    EXPECT_FALSE(Contains(page, "$GALLERY"));
    EXPECT_TRUE(Contains(page, "\r\n"));
    EXPECT_EQ(TidyErrors(out + "/index.html"), "");
    std::vector<std::string> expected = {
        out + "/images/Big & <bold>.jpg", out + "/thumbs/Big & <bold>.jpg",
        out + "/images/small.jpg", out + "/thumbs/small.jpg", out + "/gallery.xml"};
    for (const std::string& name : SimpleViewerFiles()) {
        expected.push_back(out + "/" + name);
        EXPECT_TRUE(std::filesystem::exists(out + "/" + name)) << name;
    }
    expected.push_back(out + "/index.html");
    // Compares whole lists, so order counts and a repeated entry fails: each picture is followed
    // by its thumbnail, then come the description, the viewer's files and the page.
    EXPECT_EQ(result.files, expected);
}

TEST(SimpleViewerGallery, PicturesOfOneBaseNameKeepTheirOwnFiles)
{
    Folder folder;
    const std::string a = WriteJpeg(folder.Path("in/a.jpg"), 40, 30, 10);
    const std::string png = folder.Path("in/a.png");
    CqvSaverPNG saver;
    ASSERT_TRUE(saver.Save(Flat(40, 30, Rgb(1, 2, 3)).get(), png));
    const std::string a1 = WriteJpeg(folder.Path("in/a_1.jpg"), 40, 30, 200);
    const std::string upper = WriteJpeg(folder.Path("other/A.JPG"), 40, 30, 90);
    const std::string out = folder.Path("out");
    // Names are given in input order and clash regardless of case. a.jpg keeps its name and a.png
    // becomes a_1.jpg; the real a_1.jpg then finds its name taken and becomes a_1_1.jpg. A.JPG
    // clashes with a.jpg, A_1 with a_1.jpg, so it ends as A_2.jpg.
    const SimpleViewerResult result = Export({}, {a, png, a1, upper}, out);
    ASSERT_TRUE(result.xmlWritten);
    const std::string xml = ReadText(out + "/gallery.xml");
    for (const char* name : {"a.jpg", "a_1.jpg", "a_1_1.jpg", "A_2.jpg"}) {
        EXPECT_TRUE(Contains(xml, std::string("<filename>") + name + "</filename>")) << name;
        EXPECT_TRUE(std::filesystem::exists(out + "/images/" + name)) << name;
    }
    // Exactly four files: none overwrote another and none was written besides.
    EXPECT_EQ(FilesEndingIn(out + "/images", ".jpg").size(), 4u);
}

TEST(SimpleViewerGallery, ThumbnailsComeFromTheCentredSquare)
{
    Folder folder;
    // WriteBanded creates no folder, so it has to exist before the first picture is saved.
    std::filesystem::create_directories(folder.Path("in"));
    const std::string wide = WriteBanded(folder.Path("in/wide.png"), 300, 200);
    // An odd difference: (301 - 200) / 2 gives 50, so the green square covers rows 50 to 249 and
    // the blue band is one row thicker than the red.
    const std::string tall = WriteBanded(folder.Path("in/tall.png"), 200, 301);
    const std::string out = folder.Path("out");
    ASSERT_TRUE(Export({}, {wide, tall}, out).xmlWritten);
    CqvImageLoader loader;
    for (const char* name : {"wide.jpg", "tall.jpg"}) {
        auto thumb = loader.Load(out + "/thumbs/" + name);
        ASSERT_TRUE(thumb) << name;
        // Only green inside: no red or blue band was drawn, near any edge.
        for (const auto& [x, y] : {std::pair{2, 2}, {42, 2}, {2, 42}, {42, 42}, {22, 22}}) {
            // The thumbnail is 45 pixels wide, so 2 and 42 lie two pixels inside its edges. Had
            // the whole 300 x 200 picture been squeezed in, each band would cover about 7 pixels
            // and these points would hit it. The limits leave room for JPEG losses.
            EXPECT_GT(Channel(*thumb, x, y, 1), 200) << name << " " << x << "," << y;
            EXPECT_LT(Channel(*thumb, x, y, 0), 60) << name << " " << x << "," << y;
            EXPECT_LT(Channel(*thumb, x, y, 2), 60) << name << " " << x << "," << y;
        }
    }
}

TEST(SimpleViewerGallery, StartPageReplacesColoursCaseSensitivelyAndInOrder)
{
    SimpleViewerOptions options;
    options.backgroundColor = 0xFFFFFF;
    // The lowest byte is red, so 0x0000FF has to appear as #FF0000 on the page.
    options.textColor = 0x0000FF;  // red
    options.title = "$GALLERY #ffffff";
    const std::string page = FillSimpleViewerPage(
        "<p>#000000 #ffffff #FFFFFF $TITLE</p>\n<x>$GALLERY</x>\n", options, "<a>$TITLE</a>");
    // White background turns "#000000" into "#FFFFFF", which the text colour's replacement
    // leaves alone; the title's own marks and the description's stay as they are.
    EXPECT_EQ(page,
              "<p>#FFFFFF #FF0000 #FFFFFF $GALLERY #FF0000</p>\r\n<x><a>$TITLE<\\/a></x>\r\n");
}

TEST(SimpleViewerGallery, CancelWritesNothingButThePicturesDone)
{
    Folder folder;
    const std::string a = WriteJpeg(folder.Path("in/a.jpg"), 40, 30);
    const std::string b = WriteJpeg(folder.Path("in/b.jpg"), 40, 30);
    int steps = 0;
    SimpleViewerRun run;
    run.step = [&] { ++steps; };
    // Turns true once the first step is counted, so a.jpg is finished and b.jpg is never written.
    // Both callbacks hold a reference to steps, which has to outlive the run.
    run.cancelled = [&] { return steps >= 1; };
    const std::string out = folder.Path("out");
    const SimpleViewerResult result =
        WriteSimpleViewerGallery({}, {a, b}, out, SimpleViewerFolder(), run);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.xmlWritten);
    EXPECT_TRUE(std::filesystem::exists(out + "/images/a.jpg"));
    EXPECT_FALSE(std::filesystem::exists(out + "/images/b.jpg"));
    EXPECT_FALSE(std::filesystem::exists(out + "/gallery.xml"));
    EXPECT_FALSE(std::filesystem::exists(out + "/index.html"));
}

TEST(SimpleViewerGallery, ViewerFilesAreInstalled)
{
    // The export copies these files next to the start page, so the full gallery test depends on
    // them too.
    EXPECT_TRUE(HasSimpleViewerFiles(SimpleViewerFolder()));
    EXPECT_FALSE(HasSimpleViewerFiles(SimpleViewerFolder() + "missing/"));
}

TEST(SimpleViewerGallery, AFullDiskOrAPublishedPictureInTheWayEndsTheRunNamingTheFile)
{
    testsupport::EnglishTexts english;
    Folder folder;
    const std::string big = WriteJpeg(folder.Path("in/big.jpg"), 1600, 1200);
    const std::string out = folder.Path("out");
    SimpleViewerResult result;
    {
        // The limit makes writing the 640-pixel picture fail with EFBIG, much as a full disk stops
        // a write midway. It ends with this block, since the second half of the test has to write
        // a picture again.
        ScopedFileSizeLimit full(1000);
        result = Export({}, {big}, out);
    }
    EXPECT_TRUE(result.error.find(out + "/images/big.jpg") != std::string::npos) << result.error;
    EXPECT_TRUE(result.error.find(std::strerror(EFBIG)) != std::string::npos) << result.error;
    EXPECT_TRUE(result.failed);
    EXPECT_FALSE(result.xmlWritten);
    // A failed run offers nothing for upload, and neither a partial picture nor a temporary file
    // may stay behind.
    EXPECT_TRUE(result.files.empty());
    EXPECT_FALSE(std::filesystem::exists(out + "/images/big.jpg"));
    EXPECT_FALSE(std::filesystem::exists(out + "/gallery.xml"));
    EXPECT_FALSE(std::filesystem::exists(out + "/index.html"));
    EXPECT_TRUE(TemporaryFilesBelow(out).empty());

    // Originals kept where the gallery puts its pictures, under the names it gives them.
    const std::string kept = WriteJpeg(out + "/images/quay.jpg", 300, 200);
    // Read before the run, to prove afterwards that the original was not touched.
    const std::string bytes = ReadText(kept);
    // Source and target are the same path here, out/images/quay.jpg. Writing the gallery's picture
    // would replace the user's original, so the run has to fail and name that file.
    result = Export({}, {kept}, out);
    EXPECT_TRUE(result.failed);
    EXPECT_TRUE(result.error.find(kept) != std::string::npos) << result.error;
    EXPECT_EQ(ReadText(kept), bytes);
    EXPECT_FALSE(std::filesystem::exists(out + "/index.html"));
}
