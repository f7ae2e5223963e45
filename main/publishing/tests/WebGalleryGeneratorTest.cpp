/*
 * Runs whole galleries through CWebGalleryGenerator in a test folder and checks what is left on
 * disk: page texts, picture sizes, file names, and files that must not be there. A test typically
 * gets a settings record from SettingsInto, hands it with source files and the recording prompts
 * to a generator, calls Generate and reads the result back. The generator goes on using the
 * caller's record: a change made after construction takes effect, and an overwrite answer for all
 * is written back into it. Generators built one after another in a test meet the same folder and
 * the same prompts.
 */
#include "main/publishing/WebGalleryGenerator.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "framework/StringUtils.h"
#include "imaging/formats/QvImageLoader.h"
#include "main/publishing/tests/GalleryTestSupport.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/SampleClips.h"

using gallerytest::Contains;
using gallerytest::ReadText;

namespace {

// Prompts that count what the run asked and answer as told.
class RecordingGalleryPrompts : public IWebGalleryPrompts
{
public:
    void StartProgress(int r) override { range = r; }
    void SetProgressText(const std::string& text) override { texts.push_back(text); }
    void AdvanceProgress() override
    {
        ++steps;
        // With cancelAfter at -1 the run is left alone; with 2 the second AdvanceProgress call
        // raises the flag, and the run learns of it when it next asks IsCancelled. Nothing here
        // lowers the flag again, so a later generator in the same test would start cancelled.
        if (cancelAfter >= 0 && steps >= cancelAfter) cancelled = true;
    }
    void EndProgress() override { ended = true; }
    bool IsCancelled() override { return cancelled; }
    GalleryOverwriteAnswer ConfirmOverwrite(const std::string& name) override
    {
        asked.push_back(name);
        return answer;
    }

    // The range starts at -1 so that a run which never called StartProgress can be told from one
    // that announced 0 steps.
    int range = -1, steps = 0, cancelAfter = -1;
    // Being atomic, the flag may be read on one thread while AdvanceProgress sets it on another.
    // The counters and lists around it have no such protection and need calls that do not overlap.
    std::atomic<bool> cancelled{false};
    bool ended = false;
    std::vector<std::string> texts, asked;
    // No is the answer unless a test sets another one, and each question is also noted in asked,
    // so a test can check both the outcome and how often the run had to ask.
    GalleryOverwriteAnswer answer = GalleryOverwriteAnswer::No;
};

class WebGalleryGeneratorTest : public ::testing::Test
{
protected:
    testsupport::EnglishTexts english;
    gallerytest::Folder folder;
    // GoogleTest builds a new fixture object for each test, so counters and lists start fresh
    // there. Within one test they add up over all generators, which is why a test that counts
    // questions twice must clear the list in between.
    RecordingGalleryPrompts prompts;

    // Only names the folder and does not create it, so a test can check that a refused run left
    // nothing behind, not even the folder itself.
    std::string Target() const { return folder.Path("out"); }

    // n small pictures named p00.jpg ...
    std::vector<std::string> Pictures(int n, int w = 40, int h = 30)
    {
        std::vector<std::string> files;
        for (int i = 0; i < n; ++i) {
            char name[32];
            // The leading zero keeps the names in the order of creation up to p99. Tests rely on
            // this fixed pattern when they look for p00.jpg, tn_p00.jpg or p00.html in the output.
            std::snprintf(name, sizeof name, "src/p%02d.jpg", i);
            files.push_back(gallerytest::WriteJpeg(folder.Path(name), w, h, i * 20 % 256));
        }
        return files;
    }

    // The camera fixtures that are pictures, plus one readable picture of a useful size.
    std::vector<std::string> CameraFiles()
    {
        std::vector<std::string> files;
        for (const char* name : {"Canon.jpg", "Nikon.jpg", "GPS.jpg", "ExifTool.jpg", "IPTC.jpg",
                                 "PNG.png", "GIF.gif", "BMP.bmp"})
            files.push_back(testsupport::FixturePath(name));
        // At 1600 x 1200 this picture exceeds the sizes that the default settings give thumbnails
        // (100) and pictures (640), so it has to be scaled down. The blank in its name also makes
        // its output name, big_picture, differ from its own.
        files.push_back(gallerytest::WriteJpeg(folder.Path("src/big picture.jpg"), 1600, 1200));
        return files;
    }

    // Every generated page passes tidy without errors.
    void ExpectPagesPassTidy()
    {
        const auto pages = gallerytest::FilesEndingIn(Target(), ".html");
        // Without this check a run that wrote no pages would pass, as the loop below would have
        // nothing to look at.
        EXPECT_FALSE(pages.empty());
        for (const std::string& page : pages) EXPECT_EQ(gallerytest::TidyErrors(page), "") << page;
    }
};

}  // namespace

TEST_F(WebGalleryGeneratorTest, OutputNamesNeverCollide)
{
    WebGallerySettings settings = gallerytest::SettingsInto(Target());
    // Names are put in lower case, blanks become underscores, and a number is added until the stem
    // is free, whatever the extension. In the second case photo_1 goes to the first file, the
    // second gets photo_1_1, and the third finds both taken and becomes photo_1_2. The stem must
    // be unique and not just the whole name, because a.jpg and a.png would both want the page
    // a.html.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{"/x/a.jpg", "/x/a.png", "/x/a_1.jpg"}, {"a.jpg", "a_1.png", "a_1_1.jpg"}},
        {{"/x/photo 1.JPG", "/y/Photo 1.tif", "/x/photo_1.png"},
         {"photo_1.jpg", "photo_1_1.tif", "photo_1_2.png"}},
        // A name that an index page or an inactive thumbnail would have.
        {{"/x/IDX00001.jpg", "/x/b.jpg", "/x/b_inactive.jpg"},
         {"idx00001_1.jpg", "b.jpg", "b_inactive_1.jpg"}},
    };
    for (const auto& [files, names] : cases) {
        CWebGalleryGenerator generator(settings, files, prompts);
        std::vector<std::string> got;
        // The names are available without a call to Generate, and the paths in the cases are mere
        // texts with no files made for them.
        for (size_t i = 0; i < files.size(); ++i) got.push_back(generator.GetOutputName(int(i)));
        EXPECT_EQ(got, names);
    }
}

TEST_F(WebGalleryGeneratorTest, CameraFilesMakeAGalleryOfValidPages)
{
    for (const char* name : {"Canon.jpg", "PNG.png", "GIF.gif"})
        REQUIRE_FIXTURE(testsupport::FixturePath(name));
    REQUIRE_TOOL("tidy");
    std::vector<std::string> files = CameraFiles();
    // The file has a picture's extension but holds plain text, so the extension alone does not
    // give it away and the run must drop it when it fails to read it.
    files.push_back(folder.Path("src/unreadable.jpg"));
    gallerytest::WriteText(files.back(), "not a picture");
    WebGallerySettings settings = gallerytest::SettingsInto(Target());
    CWebGalleryGenerator generator(settings, files, prompts);
    ASSERT_TRUE(generator.Generate(true, true, true, true)) << generator.Error();
    EXPECT_TRUE(prompts.ended);
    // The unreadable file left the run; every other file has a thumbnail, picture and page.
    for (const std::string& file : generator.Files()) EXPECT_FALSE(Contains(file, "unreadable"));
    // The list handed in has ten entries: eight fixtures, the big picture and the unreadable file.
    // At least eight must be left, so besides the unreadable one a single further file may drop
    // out.
    EXPECT_GE(generator.Files().size(), files.size() - 2);
    EXPECT_EQ(prompts.steps, prompts.range - 1) << "the start page's step is counted, not taken";
    EXPECT_EQ(generator.StartPagePath(), Target() + "/index.html");
    EXPECT_TRUE(Contains(ReadText(generator.StartPagePath()), "url=pages/idx00001.html"));
    // Sizes with the default frame (a one-pixel border) around them.
    const int frame = settings.thumbnailBorders.GetAddedSize();
    // The expected widths below use one frame value for thumbnails and pictures alike, which holds
    // only while the default borders of both add the same size. Hence the assertion before the
    // value is used.
    ASSERT_EQ(frame, settings.pictureBorders.GetAddedSize());
    CqvImageLoader loader;
    EXPECT_EQ(loader.ReadHeader(Target() + "/thumbs/tn_big_picture.jpg").width, 100 + frame);
    // The header is read from the written file, so the page below is compared with the true size
    // on disk, frame included, and not with a figure worked out from the settings.
    const CqvImageHeader picture = loader.ReadHeader(Target() + "/images/big_picture.jpg");
    EXPECT_EQ(picture.width, 640 + frame);
    EXPECT_EQ(loader.ReadHeader(Target() + "/images/canon.jpg").width, 8 + frame)
        << "never enlarged";
    EXPECT_TRUE(std::filesystem::exists(Target() + "/props/next.gif"));
    EXPECT_TRUE(std::filesystem::exists(Target() + "/props/spacer.gif"));
    const std::string page = ReadText(Target() + "/pages/big_picture.html");
    EXPECT_TRUE(Contains(page, "\r\n"));
    // The address uses the output name big_picture.jpg, while the alternative text keeps the
    // source file's own name with its blank. Width and height must match the written file, or the
    // browser would stretch the picture.
    EXPECT_TRUE(Contains(page, "<img src=\"../images/big_picture.jpg\" width=\"" +
                                   std::to_string(picture.width) + "\" height=\"" +
                                   std::to_string(picture.height) +
                                   "\" alt=\"big picture.jpg\" border=\"0\">"));
    ExpectPagesPassTidy();
}

TEST_F(WebGalleryGeneratorTest, FramesSlideshowRolloversAndCaptionsMakeValidPages)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    REQUIRE_TOOL("tidy");
    using N = NavigationBarSettings;
    WebGallerySettings settings = gallerytest::SettingsInto(Target());
    // Type 2 puts the index in a left-hand frame, so the start page becomes a frameset with the
    // index column first. Thumbnail links then have to name the picture frame, frmimg, as their
    // target.
    settings.indexType = 2;
    settings.slideshow = true;
    settings.rollover = 2;
    // Two rows of two give four thumbnails to an index page, so the nine camera files spread over
    // several index pages and the bars there have somewhere to lead.
    settings.rows = 2;
    settings.columns = 2;
    settings.indexCaption.type = 6;
    settings.indexCaption.position = 2;
    settings.pageCaption.type = 6;
    settings.pageCaption.position = 3;
    // With the second outer border off, the first one alone counts: 3 pixels on each side add 6,
    // which gives the frame column of 100 + 72 + 6 = 178 checked below.
    settings.thumbnailBorders.outer1Border = true;
    settings.thumbnailBorders.outer1Size = 3;
    settings.thumbnailBorders.outer2Border = false;
    settings.pictureBorders.outer2Border = false;
    // Here the shadow is the only change in size left in play: 4 pixels add 8 in each direction,
    // so the 8 x 8 Canon picture is written as 16 x 16. The caption states the size of the written
    // picture and not that of the source.
    settings.pictureBorders.dropShadow = true;
    settings.pictureBorders.shadowSize = 4;
    for (NavigationBarSettings* nav : {&settings.indexNavigation, &settings.pageNavigation})
        for (int flag = 0; flag < N::FlagCount; ++flag) nav->flags[flag] = true;
    // One image entry of the page bar is emptied while all flags are on, so the pages must still
    // pass tidy when a button has no image set.
    settings.pageNavigation.images[N::NextLabel - 0].clear();
    CWebGalleryGenerator generator(settings, CameraFiles(), prompts);
    ASSERT_TRUE(generator.Generate(true, true, true, true)) << generator.Error();
    ExpectPagesPassTidy();

    const std::string start = ReadText(Target() + "/index.html");
    EXPECT_TRUE(Contains(start, "<frameset cols=\"178,*\">")) << "100 + 72 + twice the frame";
    EXPECT_TRUE(Contains(
        start, "<frame name=\"frmidx\" src=\"pages/idx00001.html\" frameborder=\"1\" noresize>"));
    // Rollover setting 2 calls for a second, inactive copy of each thumbnail, and the index page
    // has a script that loads images for the exchange. This is the same name that
    // OutputNamesNeverCollide keeps free.
    EXPECT_TRUE(std::filesystem::exists(Target() + "/thumbs/tn_canon_inactive.jpg"));
    const std::string index = ReadText(Target() + "/pages/idx00001.html");
    EXPECT_TRUE(Contains(index, "thumb_1 = new Image();"));
    EXPECT_TRUE(Contains(index, "target=\"frmimg\""));
    EXPECT_TRUE(Contains(index, "name=\"indexlist2\""));
    EXPECT_TRUE(Contains(index, "<table border=\"0\"><tr><td align=\"right\">"));
    EXPECT_TRUE(Contains(index, "File: Canon.jpg<br>\r\n\tFile Size: "));
    EXPECT_TRUE(Contains(index, "Dimensions: 16x16")) << "8 x 8 and the shadow";
    const std::string page = ReadText(Target() + "/pages/canon.html");
    EXPECT_TRUE(Contains(page, "onclick=\"qv_onstartstop();\""));
    EXPECT_TRUE(Contains(page, "?slide=on"));
    EXPECT_TRUE(Contains(page, "SafeAddOnload(qv_start);"));
    EXPECT_TRUE(Contains(page, "<td align=\"left\">"));
    // The last picture of a framed gallery ending at the index stops there.
    const std::string last =
        ReadText(generator.GetPicturePagePath(int(generator.Files().size()) - 1, false));
    EXPECT_TRUE(Contains(last, "var qv_isRunning = false;"));
}

TEST_F(WebGalleryGeneratorTest, IndexPagesSplitIntoRowsAndColumns)
{
    WebGallerySettings settings = gallerytest::SettingsInto(Target());
    // Three columns and two rows hold six thumbnails, so ten pictures need two pages. The second
    // page has four: a full row, then one thumbnail and two blank cells that keep the table
    // rectangular.
    settings.columns = 3;
    settings.rows = 2;
    settings.indexCaption.type = 0;
    CWebGalleryGenerator generator(settings, Pictures(10), prompts);
    ASSERT_TRUE(generator.Generate(true, false, false, false));
    const std::string first = ReadText(Target() + "/pages/idx00001.html");
    const std::string second = ReadText(Target() + "/pages/idx00002.html");
    EXPECT_FALSE(std::filesystem::exists(Target() + "/pages/idx00003.html"));
    // The first page is full, so it must have no blank cells at all. The caption is switched off
    // above to keep the cells down to their thumbnails.
    EXPECT_FALSE(Contains(first, "&nbsp;</td>"));
    EXPECT_TRUE(Contains(second, "</td>\r\n<td>&nbsp;</td><td>&nbsp;</td></tr>\r\n</table>"));
    EXPECT_EQ(generator.GetPageCount(10), 2);
    // Index pages only: no start page.
    EXPECT_TRUE(generator.StartPagePath().empty());

    // The generator was built before this change and still answers with one page, since it reads
    // the caller's record anew and keeps no copy of the page settings.
    settings.singlePage = true;
    EXPECT_EQ(generator.GetPageCount(10), 1);
    WebGallerySettings empty = gallerytest::SettingsInto(folder.Path("empty"));
    CWebGalleryGenerator none(empty, {}, prompts);
    // An empty list is no error: the run reports success but writes no index page and has no start
    // page. A caller must therefore look at StartPagePath before opening anything.
    ASSERT_TRUE(none.Generate(true, true, true, true));
    EXPECT_FALSE(std::filesystem::exists(folder.Path("empty/pages/idx00001.html")));
    EXPECT_TRUE(none.StartPagePath().empty());
}

TEST_F(WebGalleryGeneratorTest, TextsFromPicturesAndSettingsAreEscapedForTheirPlace)
{
    REQUIRE_TOOL("tidy");
    // The name holds the characters that matter in page text, in attributes, in script strings and
    // in addresses. A slash is left out because a file name cannot contain one.
    const std::string hostile = folder.Path("src/<script>alert(1) \"q\" 'a'&b.jpg");
    gallerytest::WriteJpeg(hostile, 30, 20);
    WebGallerySettings settings = gallerytest::SettingsInto(Target());
    settings.title = "<script>bad()</script>";
    settings.slideshow = true;
    // The text closes a script element and has both kinds of quotes around the %% mark. It ends up
    // inside a script string, where the HTML forms of these characters would not be decoded, so it
    // needs escapes of its own.
    settings.countdownText = "it's \"%%\" </script>";
    // The leading backslash matters: if only the quote were escaped with a backslash, the two
    // backslashes would cancel out and the quote would end the string after all.
    settings.stoppedText = "\\'); evil(); ('";
    settings.homeUrl = "https://example.org/\"><script>x()</script>";
    settings.backgroundColor = "red\" onload=\"x()";
    settings.pageCaption.type = 1;
    // The list puts the file names of all pictures into each picture page, so the awkward name
    // also shows up on the page of the plain b.jpg.
    settings.pageNavigation.flags[NavigationBarSettings::List] = true;
    CWebGalleryGenerator generator(
        settings, {hostile, gallerytest::WriteJpeg(folder.Path("src/b.jpg"), 30, 20)}, prompts);
    ASSERT_TRUE(generator.Generate(true, true, true, true)) << generator.Error();
    for (const std::string& path : gallerytest::FilesEndingIn(Target(), ".html")) {
        const std::string page = ReadText(path);
        // No bare script tag may appear at all. This works as a test only as long as the generator
        // writes its own script elements with attributes in the opening tag.
        EXPECT_FALSE(Contains(page, "<script>")) << path;
        EXPECT_FALSE(Contains(page, "onload=\"x()")) << path;
        EXPECT_FALSE(Contains(page, "</script> ")) << path;
        EXPECT_EQ(gallerytest::TidyErrors(path), "") << path;
    }
    const std::string page = ReadText(generator.GetPicturePagePath(0, false));
    // Three places, three ways of escaping. Plain text replaces angle brackets and ampersands but
    // leaves quotes as they are, the alt attribute replaces both kinds of quotes too, and script
    // strings use \x codes for quotes, backslashes and angle brackets.
    EXPECT_TRUE(Contains(page, "<h3>&lt;script&gt;bad()&lt;/script&gt;</h3>"));
    EXPECT_TRUE(Contains(page, "&lt;script&gt;alert(1) \"q\" 'a'&amp;b.jpg</p>"));
    EXPECT_TRUE(
        Contains(page, "alt=\"&lt;script&gt;alert(1) &quot;q&quot; &#39;a&#39;&amp;b.jpg\""));
    EXPECT_TRUE(
        Contains(page, "qv_setstatus('it\\x27s \\x22' + left + '\\x22 \\x3C/script\\x3E')"));
    // The backslash becomes \x5C and the quote \x27, so the whole text stays inside one string and
    // is shown in the status line instead of being run.
    EXPECT_TRUE(Contains(page, "qv_setstatus('\\x5C\\x27); evil(); (\\x27')"));
    // The file's name reaches the addresses percent-encoded.
    EXPECT_TRUE(Contains(ReadText(generator.GetPicturePagePath(1, false)),
                         "href=\"../pages/%3Cscript%3Ealert%281%29_%22q%22_%27a%27%26b.html"));
}

TEST_F(WebGalleryGeneratorTest, HostileFoldersAreRefusedAndNothingLeavesTheGallery)
{
    const std::vector<std::string> files = Pictures(2);
    struct Case
    {
        // A pointer to member lets one loop spoil a different setting in each case while all
        // others stay valid, so a refusal can only come from that setting.
        std::string WebGallerySettings::*field;
        std::string value;
    };
    // The values cover an empty name, a step up, an absolute path, a step up hidden behind a valid
    // start, and a backslash as separator. The start page must stay in the gallery as well, and
    // the target folder may not be empty.
    const Case cases[] = {
        {&WebGallerySettings::pagesFolder, ""},
        {&WebGallerySettings::thumbsFolder, ".."},
        {&WebGallerySettings::imagesFolder, "/tmp/elsewhere"},
        {&WebGallerySettings::propsFolder, "props/../../up"},
        {&WebGallerySettings::pagesFolder, "..\\up"},
        {&WebGallerySettings::startPage, "../index.html"},
        {&WebGallerySettings::targetFolder, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        WebGallerySettings settings = gallerytest::SettingsInto(Target());
        settings.*c.field = c.value;
        CWebGalleryGenerator generator(settings, files, prompts);
        EXPECT_FALSE(generator.Generate(true, true, true, true));
        EXPECT_FALSE(generator.Error().empty());
        std::string error;
        // EmptyFolder is asked for the thumbnails even where another folder is the bad one, and
        // still refuses with the same message. So the settings are judged as a whole before a
        // single folder is touched.
        EXPECT_FALSE(generator.EmptyFolder(GALLERY_THUMBS, &error));
        EXPECT_EQ(error, generator.Error());
        // The source pictures lie in src, outside the target, so the target could exist only if
        // the run had made it. Refusal must therefore come before the first folder is created.
        EXPECT_FALSE(std::filesystem::exists(Target()));
        EXPECT_FALSE(std::filesystem::exists(folder.Path("up")));
    }
    // A layout file that names such a folder loads, and its run is refused the same way.
    WebGallerySettings loaded = gallerytest::SettingsInto(Target());
    gallerytest::WriteText(folder.Path("hostile.wgl"),
                           "<WebGalleryLayout><Folders Thumbs=\"../..\"/></WebGalleryLayout>");
    // Loading takes the folder name as it stands; the check belongs to the generator. Code that
    // uses loaded settings without a generator cannot count on valid folders.
    ASSERT_TRUE(loaded.Load(folder.Path("hostile.wgl")));
    CWebGalleryGenerator refused(loaded, files, prompts);
    EXPECT_FALSE(refused.Generate(true, true, true, true));
    EXPECT_TRUE(Contains(refused.Error(), "\"../..\""));
}

TEST_F(WebGalleryGeneratorTest, EmptyingRemovesOnlyWhatTheGalleryWrote)
{
    namespace fs = std::filesystem;
    // The user's own files in the gallery's folders: the originals being published kept in
    // images/, notes among the pages, a folder of their own.
    const std::string original = gallerytest::WriteJpeg(Target() + "/images/Harbour.JPG", 64, 48);
    const std::string notes = Target() + "/pages/diary.txt";
    fs::create_directories(Target() + "/pages");
    gallerytest::WriteText(notes, "my notes\n");
    const std::string nested = gallerytest::WriteJpeg(Target() + "/images/sub/nested.jpg", 8, 8);
    const std::string outside = gallerytest::WriteJpeg(folder.Path("outside/keep.jpg"), 8, 8);
    const std::string originalBytes = ReadText(original);

    WebGallerySettings settings = gallerytest::SettingsInto(Target());
    std::vector<std::string> files = Pictures(2);
    files.push_back(original);
    {
        // The first generator is gone before the user's changes and the emptying below. What the
        // second one knows of the gallery's files can then only come from the list on disk.
        CWebGalleryGenerator first(settings, files, prompts);
        ASSERT_TRUE(first.Generate(true, true, true, true)) << first.Error();
    }
    ASSERT_TRUE(fs::exists(Target() + "/images/harbour.jpg"));
    ASSERT_TRUE(fs::exists(Target() + "/props/spacer.gif"));
    // The user puts a picture of their own over one the gallery wrote: it is theirs now.
    gallerytest::WriteJpeg(Target() + "/images/p01.jpg", 20, 20, 99);
    // The bytes are read after the replacement, since it is the user's version that has to
    // survive. The path is still in the gallery's list, so a comparison by name alone would delete
    // it.
    const std::string replacedBytes = ReadText(Target() + "/images/p01.jpg");
    // A list edited to name a file outside the gallery, with that file's true identity, names
    // nothing the gallery may delete.
    {
        // The entry gets the file's real device, inode, size and modification time, so the
        // identity check would accept it. Only the path, which leads out of the gallery, is left
        // as a ground for keeping the file.
        struct stat info
        {
        };
        ASSERT_EQ(::lstat(outside.c_str(), &info), 0);
        // The line is appended, so the entries the first run wrote stay valid and the gallery's
        // own files are still recognised.
        std::ofstream list(Target() + "/" + CGalleryManifest::kFileName, std::ios::app);
        list << info.st_dev << " " << info.st_ino << " " << info.st_size << " "
             << info.st_mtim.tv_sec << " " << info.st_mtim.tv_nsec << " 1 ../outside/keep.jpg\n";
    }

    // This generator gets no source files at all, which shows that emptying does not depend on the
    // pictures of the current run.
    CWebGalleryGenerator second(settings, {}, prompts);
    // Each call must return true although files of the user remain in some of the folders: leaving
    // a foreign file in place counts as success and not as a failure to empty.
    for (const int type : {GALLERY_PAGES, GALLERY_PAGES2, GALLERY_PROPS, GALLERY_THUMBS,
                           GALLERY_IMAGES, GALLERY_TARGET}) {
        std::string error;
        EXPECT_TRUE(second.EmptyFolder(type, &error)) << type << ": " << error;
    }
    // What the gallery wrote went ...
    for (const char* gone : {"images/p00.jpg", "images/harbour.jpg", "thumbs/tn_p00.jpg",
                             "pages/p00.html", "pages/idx00001.html", "props/spacer.gif"})
        EXPECT_FALSE(fs::exists(Target() + "/" + gone)) << gone;
    // ... the start page in the output folder itself stays, as emptying leaves that folder be ...
    EXPECT_TRUE(fs::exists(Target() + "/index.html"));
    // ... and everything of the user's is there, byte for byte.
    EXPECT_EQ(ReadText(original), originalBytes);
    EXPECT_EQ(ReadText(Target() + "/images/p01.jpg"), replacedBytes);
    EXPECT_EQ(ReadText(notes), "my notes\n");
    EXPECT_TRUE(fs::exists(nested));
    EXPECT_TRUE(fs::exists(outside));

    // A gallery folder that a link leads out of the gallery is refused.
    fs::remove_all(Target() + "/thumbs");
    fs::create_directory_symlink(folder.Path("outside"), Target() + "/thumbs");
    std::string error;
    EXPECT_FALSE(second.EmptyFolder(GALLERY_THUMBS, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::exists(outside));
    settings.propsFolder = "not/made/yet";
    CWebGalleryGenerator third(settings, {}, prompts);
    // A folder that does not exist has nothing to remove, so the call succeeds. The error text is
    // optional and left out here.
    EXPECT_TRUE(third.EmptyFolder(GALLERY_PROPS)) << "a folder not made yet";
}

TEST_F(WebGalleryGeneratorTest, APictureBeingPublishedIsNeverWrittenOver)
{
    // The originals lie where the gallery puts its pictures, under the very names it gives
    // them; neither the overwrite flag nor a Yes to all replaces them.
    const std::string quay = gallerytest::WriteJpeg(Target() + "/images/quay.jpg", 300, 200, 10);
    const std::string bytes = ReadText(quay);
    WebGallerySettings settings = gallerytest::SettingsInto(Target());
    prompts.answer = GalleryOverwriteAnswer::YesToAll;
    for (const bool overwrite : {false, true}) {
        // Set again in each round, as an answer of Yes to all is written back into the settings
        // record and would otherwise turn the first case into the second.
        settings.overwrite = overwrite;
        CWebGalleryGenerator generator(settings, {quay}, prompts);
        // The run fails as a whole instead of skipping the picture, so the pages cannot end up
        // showing an unframed original of the wrong size. The message has to name the file.
        EXPECT_FALSE(generator.Generate(true, true, true, true));
        EXPECT_TRUE(Contains(generator.Error(), quay)) << generator.Error();
        EXPECT_TRUE(Contains(generator.Error(), "one of the pictures it publishes"));
        EXPECT_TRUE(generator.StartPagePath().empty());
        EXPECT_EQ(ReadText(quay), bytes);
        EXPECT_FALSE(std::filesystem::exists(Target() + "/index.html"));
    }
}

TEST_F(WebGalleryGeneratorTest, AFileThatCannotBeWrittenEndsTheRunNamingItAndItsReason)
{
    namespace fs = std::filesystem;
    // The disk fills (no file may grow beyond the limit) while a picture, or later a page, is
    // written: the run stops there, says which file and why, and writes no start page.
    const struct
    {
        const char* name;
        int side;
        // The limit is in bytes and chosen so that only the wanted file exceeds it. In the first
        // case the thumbnails fit into 8000 bytes but the 1600 x 1600 picture does not; in the
        // second the tiny pictures stay below 1000 and the index page is the first file to go
        // over.
        rlim_t limit;
        const char* failing;
    } cases[] = {
        {"picture", 1600, 8000, "images/big.jpg"},
        {"page", 8, 1000, "pages/idx00001.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Files left from the case before would make the checks for missing files meaningless, so
        // each case starts with an empty place.
        fs::remove_all(Target());
        std::vector<std::string> files = Pictures(3, 8, 8);
        files.push_back(gallerytest::WriteJpeg(folder.Path("src/big.jpg"), c.side, c.side));
        WebGallerySettings settings = gallerytest::SettingsInto(Target());
        // Without resizing, the big picture keeps its 1600 pixels a side in the output and so
        // grows beyond the limit.
        settings.resizePictures = false;
        CWebGalleryGenerator generator(settings, files, prompts);
        bool made = true;
        {
            // The limit applies to the whole process, so it is held only around Generate. The
            // source pictures are written before it, and the result is kept in a variable declared
            // outside the block.
            gallerytest::ScopedFileSizeLimit full(c.limit);
            made = generator.Generate(true, true, true, true);
        }
        EXPECT_FALSE(made);
        const std::string failing = Target() + "/" + c.failing;
        EXPECT_TRUE(Contains(generator.Error(), failing)) << generator.Error();
        // EFBIG is what a write beyond the file size limit reports. Finding its text in the
        // message shows that the reason was kept from the failed write up to Error and not
        // replaced by a later one.
        EXPECT_TRUE(Contains(generator.Error(), std::strerror(EFBIG))) << generator.Error();
        // Neither the final name nor a temporary file may remain. A half-written file under the
        // final name would look like a finished one to the next run.
        EXPECT_FALSE(fs::exists(failing)) << "no file cut short";
        EXPECT_TRUE(gallerytest::TemporaryFilesBelow(Target()).empty());
        EXPECT_TRUE(generator.StartPagePath().empty());
        EXPECT_FALSE(fs::exists(Target() + "/index.html"));
    }
}

TEST_F(WebGalleryGeneratorTest, AHomeAddressIsAlwaysALinkAndNeverAScript)
{
    using N = NavigationBarSettings;
    // Addresses a user or a layout file may give; none of them may put a script into a page.
    const struct
    {
        std::string address;
        // Browsers ignore case, leading blanks and tabs in the scheme of an address, so the fourth
        // case is a script address just like the third. Both must yield no link, while odd but
        // harmless texts become an escaped address.
        std::string link;  // the escaped href expected; empty when no Home link is made
    } cases[] = {
        {"onclick=x><script>alert(1)</script>",
         "href=\"onclick=x&gt;&lt;script&gt;alert(1)&lt;/script&gt;\""},
        {"onclick=\"alert(1)\"", "href=\"onclick=&quot;alert(1)&quot;\""},
        {"javascript:alert(1)", ""},
        {" JavaScript\t:alert(1)", ""},
        {"https://example.org/?a=1&b=2", "href=\"https://example.org/?a=1&amp;b=2\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        std::filesystem::remove_all(Target());
        WebGallerySettings settings = gallerytest::SettingsInto(Target());
        settings.homeUrl = c.address;
        settings.slideshow = true;
        settings.pictureLink = 3;
        for (NavigationBarSettings* nav : {&settings.indexNavigation, &settings.pageNavigation})
            nav->flags[N::Home] = true;
        settings.pageNavigation.flags[N::Slide] = true;
        CWebGalleryGenerator generator(settings, Pictures(2), prompts);
        ASSERT_TRUE(generator.Generate(true, true, true, true)) << generator.Error();
        // All pages are searched, index pages and start page included, because the home address is
        // used by both navigation bars. The text is put in lower case for the scheme checks so
        // that no spelling slips through.
        for (const std::string& page : gallerytest::FilesEndingIn(Target(), ".html")) {
            const std::string text = ReadText(page);
            EXPECT_FALSE(Contains(text, "<script>alert")) << page;
            EXPECT_FALSE(Contains(text, " onclick=x")) << page;
            EXPECT_FALSE(Contains(text, "onclick=\"alert")) << page;
            EXPECT_FALSE(Contains(ToLowerCopy(text), "script:alert")) << page;
            EXPECT_FALSE(Contains(ToLowerCopy(text), "script\t:alert")) << page;
        }
        const std::string page = ReadText(Target() + "/pages/p00.html");
        // For the script addresses there is no link to look for, and the checks in the loop above
        // are what counts.
        if (!c.link.empty()) {
            EXPECT_TRUE(Contains(page, c.link)) << page;
        }
        // The generator's own slideshow button still starts and stops the show.
        EXPECT_TRUE(Contains(page, "<a href=\"#\" onclick=\"qv_onstartstop();\">"));
    }
}

TEST_F(WebGalleryGeneratorTest, OverwriteIsAskedUntilAnAnswerForAll)
{
    const std::vector<std::string> files = Pictures(3);
    WebGallerySettings settings = gallerytest::SettingsInto(Target());
    {
        CWebGalleryGenerator first(settings, files, prompts);
        ASSERT_TRUE(first.Generate(true, true, true, true));
    }
    // Nothing existed before the first run, so it had no reason to ask.
    EXPECT_TRUE(prompts.asked.empty());
    settings.overwrite = false;
    // The time stamp is taken before the second run, as a file written again with the same content
    // would show no difference in its bytes.
    const auto before = std::filesystem::last_write_time(Target() + "/images/p01.jpg");
    prompts.answer = GalleryOverwriteAnswer::NoToAll;
    {
        CWebGalleryGenerator keep(settings, files, prompts);
        // Keeping all existing files is a success: Generate still returns true, though it has
        // replaced none of the files it asked about.
        ASSERT_TRUE(keep.Generate(true, true, true, true));
    }
    // One question for three pictures with their thumbnails and pages shows that the answer for
    // all holds for the rest of the run and across the different kinds of files.
    EXPECT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(std::filesystem::last_write_time(Target() + "/images/p01.jpg"), before);
    // No to all counts for that run only and leaves the setting as it was, unlike Yes to all
    // further down, which switches it on.
    EXPECT_FALSE(settings.overwrite);
    prompts.asked.clear();
    prompts.answer = GalleryOverwriteAnswer::YesToAll;
    {
        CWebGalleryGenerator replace(settings, files, prompts);
        ASSERT_TRUE(replace.Generate(true, true, true, true));
        EXPECT_FALSE(replace.StartPagePath().empty());
    }
    // The thumbnail of the first picture is the first existing file the run meets, so it is the
    // one asked about, and the answer covers all that follow.
    EXPECT_EQ(prompts.asked, std::vector<std::string>{"tn_p00.jpg"});
    EXPECT_TRUE(settings.overwrite) << "the answer for all stays in the record";
}

TEST_F(WebGalleryGeneratorTest, CancelEndsTheRunWithoutAStartPage)
{
    WebGallerySettings settings = gallerytest::SettingsInto(Target());
    // The second completed step raises the cancel flag while thumbnails are still being made,
    // since five pictures give five of them.
    prompts.cancelAfter = 2;
    CWebGalleryGenerator generator(settings, Pictures(5), prompts);
    EXPECT_FALSE(generator.Generate(true, true, true, true));
    // An ended run with an empty error text is how a caller tells a cancel by the user from a
    // failure; Generate returns false for both.
    EXPECT_TRUE(generator.Error().empty());
    EXPECT_TRUE(generator.StartPagePath().empty());
    EXPECT_FALSE(std::filesystem::exists(Target() + "/index.html"));
    // The thumbnails in hand are finished; no later step starts.
    EXPECT_GE(gallerytest::FilesEndingIn(Target() + "/thumbs", ".jpg").size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(Target() + "/images"));
    EXPECT_FALSE(std::filesystem::exists(Target() + "/pages"));
    EXPECT_TRUE(prompts.ended);
}

TEST_F(WebGalleryGeneratorTest, SlideshowScriptFollowsTheCountdownText)
{
    WebGallerySettings settings = gallerytest::SettingsInto(Target());
    settings.slideshow = true;
    settings.delay = 7;
    // No pictures are needed, as WriteSlideshowScript is called directly. The settings changed in
    // the loop below reach the script without a new generator.
    CWebGalleryGenerator generator(settings, {}, prompts);
    // The text is cut at the %% mark and the script variable is put in its place. Empty pieces are
    // dropped: a lone %% gives just the variable, not the variable between two empty strings, and
    // a text without a mark stays one plain string.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Next in %% s", "qv_setstatus('Next in ' + left + ' s');"},
        {"%%", "qv_setstatus(left);"},
        {"%% left", "qv_setstatus(left + ' left');"},
        {"no count", "qv_setstatus('no count');"},
    };
    for (const auto& [text, call] : cases) {
        settings.countdownText = text;
        std::string script;
        generator.WriteSlideshowScript(script, "next page.html");
        EXPECT_TRUE(Contains(script, "function qv_countdown(left) { " + call + " }")) << script;
        EXPECT_TRUE(Contains(script, "var qv_timeLeft = 7;"));
        EXPECT_TRUE(Contains(script, "document.location = 'next%20page.html'"));
    }
    // With the status line off, the function remains but does nothing, so the calls to it
    // elsewhere in the script still work.
    settings.statusLine = false;
    std::string stopped;
    // An empty address means there is no next page: the start and stop function is kept as an
    // empty shell for the button, and the timer function is left out.
    generator.WriteSlideshowScript(stopped, "");
    EXPECT_TRUE(Contains(stopped, "function qv_setstatus(text) { }"));
    EXPECT_TRUE(Contains(stopped, "function qv_onstartstop() { }"));
    EXPECT_FALSE(Contains(stopped, "qv_ontimer"));
}

TEST_F(WebGalleryGeneratorTest, TemplatesFrameTheGeneratedContent)
{
    // The template's extension is passed on: its index pages are named idx00001.php, and the start
    // page must point to that name.
    const std::string index = folder.Path("gallery.php");
    gallerytest::WriteText(
        index,
        "<html><head><meta charset=\"ISO-8859-1\"><title><lumbraTitle></title>"
        "</head>\r\n<body><td><lumbraIndex></td>\n<p><lumbraIndex></p></body></html>\n");
    // The extension is not that of a web page, although the content has a valid image mark. The
    // run then succeeds without this template, and the picture pages keep the plain .html
    // extension.
    const std::string notPage = folder.Path("secret.key");
    gallerytest::WriteText(notPage, "PRIVATE <lumbraImage>");
    WebGallerySettings settings = gallerytest::SettingsInto(Target());
    settings.title = "A&B";
    settings.useIndexTemplate = true;
    settings.indexTemplate = index;
    settings.usePageTemplate = true;
    settings.pageTemplate = notPage;
    CWebGalleryGenerator generator(settings, Pictures(2), prompts);
    ASSERT_TRUE(generator.Generate(true, true, true, true));
    const std::string page = ReadText(Target() + "/pages/idx00001.php");
    // The character set declared by the template is replaced by the generator's own, because the
    // generated text is written in that one. The title goes in escaped.
    EXPECT_TRUE(
        Contains(page, "<meta charset=\"" + generator.Charset() + "\"><title>A&amp;B</title>"));
    EXPECT_TRUE(Contains(page, "<body><td><table border"));
    // Only the first index mark is replaced; the second stays in the page as it was. The single
    // line feed of the template has become a carriage return with line feed, like the rest of the
    // page.
    EXPECT_TRUE(Contains(page, "</table>\r\n</td>\r\n<p><lumbraIndex></p>"));
    EXPECT_TRUE(Contains(ReadText(Target() + "/index.html"), "url=pages/idx00001.php"));
    // A file that is no web page is never read into the gallery.
    EXPECT_FALSE(Contains(ReadText(Target() + "/pages/p00.html"), "PRIVATE"));
}

TEST_F(WebGalleryGeneratorTest, MoviesGetAPlayerPageAndAStillAsThumbnail)
{
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("tidy");
    const std::string avi = folder.Path("src/clip.avi");
    const std::string mov = folder.Path("src/film.mov");
    // The clips are made before Pictures is called, so the source folder has to be created by hand
    // here.
    std::filesystem::create_directories(folder.Path("src"));
    ASSERT_TRUE(testsupport::MakeTestPatternClip(avi, 320, 240, 1.0));
    ASSERT_TRUE(testsupport::MakeTestPatternClip(mov, 320, 240, 1.0));
    WebGallerySettings settings = gallerytest::SettingsInto(Target());
    settings.slideshow = true;
    // The picture comes first so that its next page is a movie, which is the step in the slideshow
    // checked at the end.
    const std::vector<std::string> files = {Pictures(1)[0], avi, mov};
    CWebGalleryGenerator generator(settings, files, prompts);
    ASSERT_TRUE(generator.Generate(true, true, true, true)) << generator.Error();
    // The ".mov" goes beside the pictures, any other movie beside its page; both keep their
    // extension and get a still as thumbnail.
    EXPECT_TRUE(std::filesystem::exists(Target() + "/pages/clip.avi"));
    EXPECT_TRUE(std::filesystem::exists(Target() + "/images/film.mov"));
    EXPECT_TRUE(std::filesystem::exists(Target() + "/thumbs/tn_clip.jpg"));
    EXPECT_TRUE(std::filesystem::exists(Target() + "/thumbs/tn_film.jpg"));
    const std::string aviPage = ReadText(Target() + "/pages/clip.html");
    // The clip is 240 high and the player elements are taller, by 69 here (309) and by 16 for the
    // .mov below (256), while the width stays that of the clip.
    EXPECT_TRUE(Contains(aviPage, "<object id=\"MediaPlayer\" width=320 height=309"));
    EXPECT_TRUE(Contains(aviPage, "<PARAM NAME=\"filename\" VALUE=\"clip.avi\">"));
    const std::string movPage = ReadText(Target() + "/pages/film.html");
    EXPECT_TRUE(Contains(movPage, "width=\"320\" height=\"256\""));
    EXPECT_TRUE(Contains(movPage, "<param name=\"src\" value=\"../images/film.mov\"/>"));
    // Movies take no part in the slideshow: a show reaching one stops there.
    for (const std::string* page : {&aviPage, &movPage}) {
        // The picture page still moves on to the movie page, but that page has neither the button
        // nor the start call, so nothing there would lead the show further.
        EXPECT_FALSE(Contains(*page, "qv_onstartstop"));
        EXPECT_FALSE(Contains(*page, "SafeAddOnload"));
    }
    EXPECT_TRUE(Contains(ReadText(Target() + "/pages/p00.html"),
                         "document.location = '../pages/clip.html'"));
    ExpectPagesPassTidy();
}

TEST_F(WebGalleryGeneratorTest, StartPageFollowsTheIndexTypeAndSlideshow)
{
    const std::vector<std::string> files = Pictures(2);
    struct Case
    {
        int indexType;
        bool slideshow;
        const char* expected;
    };
    // Type 1 opens the index, or the first picture if a slideshow is to run, and type 0 has no
    // index and opens the first picture. Types 3, 4 and 5 are framesets with the index at the
    // right, the top and the bottom; the order of the frames follows the order of the sizes.
    const Case cases[] = {
        {1, false, "<meta http-equiv=\"refresh\" content=\"0; url=pages/idx00001.html\">"},
        {1, true, "<meta http-equiv=\"refresh\" content=\"0; url=pages/p00.html\">"},
        {0, false, "<meta http-equiv=\"refresh\" content=\"0; url=pages/p00.html\">"},
        {4, false,
         "<frameset rows=\"172,*\">\r\n<frame name=\"frmidx\" src=\"pages/idx00001.html\" "
         "frameborder=\"1\" noresize>\r\n<frame name=\"frmimg\""},
        {5, false, "<frameset rows=\"*,172\">\r\n<frame name=\"frmimg\""},
        {3, false, "<frameset cols=\"*,172\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::filesystem::remove_all(Target());
        WebGallerySettings settings = gallerytest::SettingsInto(Target());
        settings.indexType = c.indexType;
        settings.slideshow = c.slideshow;
        // Without its border a thumbnail adds nothing to the frame, so the index frame is 100 + 72
        // = 172.
        settings.thumbnailBorders.outer2Border = false;
        CWebGalleryGenerator generator(settings, files, prompts);
        ASSERT_TRUE(generator.Generate(true, true, true, true));
        EXPECT_TRUE(Contains(ReadText(generator.StartPagePath()), c.expected));
        // Without an index, neither thumbnails nor index pages are made, even when asked for.
        EXPECT_EQ(std::filesystem::exists(Target() + "/pages/idx00001.html"), c.indexType != 0);
        EXPECT_EQ(std::filesystem::exists(Target() + "/thumbs"), c.indexType != 0);
    }
}

TEST_F(WebGalleryGeneratorTest, BarsAndCellsHoldWhatTheirSettingsAsk)
{
    using N = NavigationBarSettings;
    const std::vector<std::string> files = Pictures(3);
    struct Case
    {
        std::vector<int> flags;
        bool placeholder;
        int picture;
        std::vector<std::string> present, absent;
    };
    // The fields are flags, placeholder, picture, then the texts that must and must not be there.
    // On picture 0 neither First nor Prev has a goal: with placeholders a spacer image fills the
    // gap, without them the row is empty. The picture index counts from 0 but the page counts from
    // 1, so index 2 shows as 3 of 3.
    const Case cases[] = {
        // Nothing to show: no bar at all, not even an empty table.
        {{N::Top}, true, 0, {}, {"<table border=\"0\"><tr>"}},
        {{N::Top, N::Home}, true, 0, {"<a href=\"https://www.dravelux.com/lumbra\">"}, {}},
        // First and Prev on the first picture without placeholders: a table with an empty row.
        {{N::Top, N::First, N::Prev}, false, 0, {"<table border=\"0\"><tr>\r\n</tr></table>"}, {}},
        {{N::Top, N::First, N::Prev}, true, 0, {"alt=\"spacer\" width=\"24\" height=\"24\""}, {}},
        {{N::Top, N::Pos},
         true,
         2,
         {"<table border=\"0\"><tr>\r\n<td>3 of 3</td>\r\n</tr></table>"},
         {}},
        {{N::Top, N::Home, N::List},
         true,
         1,
         {"</tr>\r\n<tr>\r\n<td align=\"center\" colspan=\"10\"><select name=\"imagelist1\"",
          "<option value=\"../pages/p01.html\" selected>p01.jpg</option>"},
         {}},
        {{N::Bottom, N::List}, true, 0, {"name=\"imagelist2\""}, {"name=\"imagelist1\""}},
    };
    for (const Case& c : cases) {
        // Every case needs at least one text in present or absent, as front() on an empty vector
        // is undefined.
        SCOPED_TRACE(c.present.empty() ? c.absent.front() : c.present.front());
        std::filesystem::remove_all(Target());
        WebGallerySettings settings = gallerytest::SettingsInto(Target());
        // All flags are cleared first, so that only those of the case decide what the bar contains
        // and the defaults do not add to it.
        settings.pageNavigation.flags.fill(false);
        for (const int flag : c.flags) settings.pageNavigation.flags[flag] = true;
        settings.pageNavigation.placeholder = c.placeholder;
        // Captions are off so that they add no text or table of their own to the page; one case
        // requires that no such table is there.
        settings.pageCaption.type = 0;
        CWebGalleryGenerator generator(settings, files, prompts);
        ASSERT_TRUE(generator.Generate(false, true, false, true));
        const std::string page = ReadText(generator.GetPicturePagePath(c.picture, false));
        for (const std::string& part : c.present) EXPECT_TRUE(Contains(page, part)) << page;
        for (const std::string& part : c.absent) EXPECT_FALSE(Contains(page, part)) << page;
    }

    // The last picture leads on to the first; an index cell without caption or rollover is a
    // paragraph with the linked thumbnail; an EXIF caption of a file without EXIF holds its
    // name, size and dimensions only.
    std::filesystem::remove_all(Target());
    WebGallerySettings settings = gallerytest::SettingsInto(Target());
    settings.indexCaption.type = 0;
    settings.pageCaption.type = 6;
    CWebGalleryGenerator generator(settings, files, prompts);
    ASSERT_TRUE(generator.Generate(true, true, true, true));
    const std::string last = ReadText(generator.GetPicturePagePath(2, false));
    EXPECT_TRUE(
        Contains(last, "<p><a href=\"../pages/p00.html?slide=on\"><img src=\"../images/p02.jpg\""));
    EXPECT_TRUE(Contains(last, "</a></p><p>File: p02.jpg<br>\r\n\tFile Size: "));
    // The sources are 40 x 30 and the default border adds one pixel on each side, hence 42 x 32.
    // The same size appears for the thumbnail, which is below the limit and is not enlarged.
    EXPECT_TRUE(Contains(last, " KB<br>\r\n\tDimensions: 42x32</p>"));
    EXPECT_TRUE(
        Contains(ReadText(Target() + "/pages/idx00001.html"),
                 "<td align=\"center\" valign=\"middle\"><p><a href=\"../pages/p00.html\"><img "
                 "src=\"../thumbs/tn_p00.jpg\" width=\"42\" height=\"32\" alt=\"p00.jpg\" "
                 "name=\"thumb_1\" border=\"0\"></a><br></p></td>"));
}

TEST_F(WebGalleryGeneratorTest, ExtremeNumbersFromALayoutDoNoHarm)
{
    WebGallerySettings settings = gallerytest::SettingsInto(Target());
    gallerytest::WriteText(
        folder.Path("extreme.wgl"),
        "<WebGalleryLayout><Thumbnails Size=\"2147483647\" Quality=\"-9\"><Borders Unit=\"Pixels\">"
        "<Outer1 Active=\"1\" Size=\"2147483647\"/><DropShadow Active=\"1\" Size=\"-2147483648\"/>"
        "</Borders></Thumbnails><Images Size=\"-1\" Quality=\"1000\"><Borders Unit=\"Percent\">"
        "<Inner Active=\"1\" Size=\"99999\"/></Borders></Images>"
        "<Index Type=\"FrameLeft\" Rows=\"2147483647\" Cols=\"2147483647\" Spacing=\"-1\"/>"
        "<Slideshow Enabled=\"1\" Delay=\"-2147483648\"/></WebGalleryLayout>");
    ASSERT_TRUE(settings.Load(folder.Path("extreme.wgl")));
    // Set after loading, so that the output goes to the test's folder whatever the layout
    // contains. The trailing slash must make no difference to the paths found below.
    settings.targetFolder = Target() + "/";
    CWebGalleryGenerator generator(settings, Pictures(3), prompts);
    ASSERT_TRUE(generator.Generate(true, true, true, true));
    // Rows times columns goes far beyond 32 bits here, and three pictures must still make one
    // page. The frame width checked next also exceeds a signed 32-bit number: 2147483647 for the
    // thumbnail, 72 as in the other frame tests, and 2002 for borders, so the border drawn is far
    // smaller than the size asked for.
    EXPECT_EQ(generator.GetPageCount(3), 1);
    // The frame is as wide as the thumbnails with the widest frame drawn.
    EXPECT_TRUE(Contains(ReadText(generator.StartPagePath()), "cols=\"2147485721,*\""));
    EXPECT_EQ(gallerytest::FilesEndingIn(Target() + "/thumbs", ".jpg").size(), 3u);
    EXPECT_EQ(gallerytest::FilesEndingIn(Target() + "/images", ".jpg").size(), 3u);
}

TEST_F(WebGalleryGeneratorTest, TextsBeyondAsciiReadTheSameInAnyCharacterSet)
{
    REQUIRE_TOOL("tidy");
    const std::string named =
        gallerytest::WriteJpeg(folder.Path("src/Caf\xC3\xA9 \xE6\x97\xA5.jpg"), 30, 20);
    // The single byte E9 is no valid UTF-8. In addresses it stays this one byte, %E9, since the
    // link has to match the file name on disk; in text it is shown as the character 233.
    const std::string raw = gallerytest::WriteJpeg(folder.Path("src/raw\xE9.jpg"), 30, 20);
    WebGallerySettings settings = gallerytest::SettingsInto(Target());
    settings.slideshow = true;
    // The last character is U+1F4F7, beyond the 16 bits of one script escape, so the script has to
    // write it as the pair D83D and DCF7.
    settings.countdownText = "\xC3\xA9 %% \xF0\x9F\x93\xB7";
    settings.pageCaption.type = 1;
    CWebGalleryGenerator generator(settings, {named, raw}, prompts);
    ASSERT_TRUE(generator.Generate(true, true, true, true));
    const std::string page = ReadText(generator.GetPicturePagePath(0, false));
    EXPECT_TRUE(Contains(page, "<title>Caf&#233; &#26085;.jpg</title>"));
    EXPECT_TRUE(Contains(page, "qv_setstatus('\\u00E9 ' + left + ' \\uD83D\\uDCF7')"));
    EXPECT_TRUE(Contains(page, "href=\"../pages/raw%E9.html?slide=on\""));
    // A name that is no UTF-8 shows its bytes as ISO-8859-1 characters.
    EXPECT_TRUE(Contains(ReadText(generator.GetPicturePagePath(1, false)), "<p>raw&#233;.jpg</p>"));
    for (const std::string& path : gallerytest::FilesEndingIn(Target(), ".html")) {
        const std::string text = ReadText(path);
        // Everything outside ASCII must be written as a numeric reference, a script escape or a
        // percent code, so no byte may have its top bit set.
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; }))
            << path;
        EXPECT_EQ(gallerytest::TidyErrors(path), "") << path;
    }
}

TEST_F(WebGalleryGeneratorTest, AGalleryFolderTurnedIntoALinkIsNeitherOwnedNorWrittenThrough)
{
    namespace fs = std::filesystem;
    const std::vector<std::string> files = Pictures(2);
    WebGallerySettings settings = gallerytest::SettingsInto(Target());
    {
        CWebGalleryGenerator first(settings, files, prompts);
        ASSERT_TRUE(first.Generate(true, true, true, true)) << first.Error();
    }
    // The thumbnails are moved elsewhere and a link put in their folder's place: the names in
    // the gallery's list now lead out of the gallery.
    const std::string moved = folder.Path("elsewhere");
    // A rename keeps the inode, size and time of the files inside, so their entries in the list
    // still match. If ownership is denied below, that is due to the link on the path and not to a
    // changed file.
    fs::rename(Target() + "/thumbs", moved);
    fs::create_directory_symlink(moved, Target() + "/thumbs");
    const std::string before = ReadText(moved + "/tn_p00.jpg");
    CGalleryManifest list(Target());
    ASSERT_TRUE(list.Load());
    EXPECT_FALSE(list.Owns(Target() + "/thumbs/tn_p00.jpg"));
    // The counterpart in a folder that is still a real one shows that the list was loaded and
    // works, so the refusal above is not simply an empty list.
    EXPECT_TRUE(list.Owns(Target() + "/images/p00.jpg"));

    CWebGalleryGenerator second(settings, files, prompts);
    EXPECT_FALSE(second.Generate(true, true, true, true));
    EXPECT_TRUE(Contains(second.Error(), Target() + "/thumbs")) << second.Error();
    EXPECT_TRUE(Contains(second.Error(), "symbolic link")) << second.Error();
    std::string error;
    EXPECT_FALSE(second.EmptyFolder(GALLERY_THUMBS, &error));
    EXPECT_TRUE(Contains(error, "symbolic link")) << error;
    EXPECT_EQ(ReadText(moved + "/tn_p00.jpg"), before);
    // The thumbnails are all there behind the link, yet no question about overwriting was asked:
    // the folder is refused before any file in it is considered.
    EXPECT_TRUE(prompts.asked.empty());
}
