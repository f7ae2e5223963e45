// Gallery styles: which ".iwg" files become styles, which are refused and why, and what a
// style, the built-in styles and the dialog's choices do to a gallery record.
#include "main/publishing/GalleryStyle.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "framework/QvApp.h"
#include "main/publishing/WebGalleryGenerator.h"
#include "main/publishing/tests/GalleryTestSupport.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"

using gallerytest::Contains;

namespace {

// Every test gets a fixture object of its own, so styles written by one test are not seen by the
// next. Tests write small style files into one styles folder, then load, list or apply them and
// compare the resulting record.
class GalleryStyleTest : public ::testing::Test
{
protected:
    // The application and its empty settings come first, then the folder. A failed assertion here
    // is fatal, so googletest skips the test body instead of running it half prepared.
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        std::filesystem::create_directories(Styles());
    }

    // Ends in a slash, so callers append a file name directly. The expected paths below are built
    // by the same joining, so dropping the slash would break them too.
    std::string Styles() const { return folder.Path("webgal") + "/"; }
    // Writes a style file and returns its full path, which lets a call stand directly as the
    // argument of Load.
    std::string Style(const std::string& name, const std::string& text)
    {
        gallerytest::WriteText(Styles() + name, text);
        return Styles() + name;
    }
    // Wraps attributes and child elements in a complete document. Both are pasted in unescaped, so
    // the caller supplies the quotes and any markup, and can also supply content that must be
    // refused.
    static std::string Layout(const std::string& attributes, const std::string& children = {})
    {
        return "<?xml version=\"1.0\"?>\n<VozodedUviduva><Layout " + attributes + ">" + children +
               "</Layout></VozodedUviduva>\n";
    }

    CqvApp m_app;
    testsupport::EnglishTexts english;
    gallerytest::Folder folder;
};

}  // namespace

TEST_F(GalleryStyleTest, ReadsAStyleWithItsPathsInsideTheStylesFolder)
{
    // Two things vary on purpose: the letter case of element names, which must not matter, and the
    // kind of slash in paths. The Layout element also comes three times, to show how repeated ones
    // combine.
    const std::string path = Style(
        "a.iwg",
        "<?xml version=\"1.0\"?>\n<vozodeduviduva>\n"
        "<LAYOUT Name=\"Dark\" File=\"dark\\dark.wgl\" Preview=\"dark/p.jpg\" CustomColors=\"2\">"
        "<templates Index=\"dark\\i.html\" Page=\"\"/>"
        "<Filecopy Target=\"props\">dark\\x.css</Filecopy>"
        "<Other/></LAYOUT>"
        "<Layout Name=\"Darker\"><FILECOPY Target=\"Root\">dark\\x.css</FILECOPY>"
        "<Filecopy Target=\"Images\">dark/y.gif</Filecopy></Layout>"
        "<Layout name=\"ignored: attribute names keep their case\"/>"
        "</vozodeduviduva>\n");
    GalleryStyle style;
    std::string error;
    ASSERT_TRUE(style.Load(path, Styles(), &error)) << error;
    EXPECT_EQ(error, "");
    // The second Layout replaces the name, while the layout file, preview and templates of the
    // first survive because the second doesn't mention them. The third writes "name" in lower
    // case, so it changes nothing.
    EXPECT_EQ(style.name, "Darker");
    EXPECT_EQ(style.layoutFile, Styles() + "dark/dark.wgl");
    EXPECT_EQ(style.previewPicture, Styles() + "dark/p.jpg");
    EXPECT_EQ(style.indexTemplate, Styles() + "dark/i.html");
    // An empty Page attribute means no template and is no reason to refuse the style, unlike the
    // empty File attribute in the listing test.
    EXPECT_EQ(style.pageTemplate, "");
    EXPECT_TRUE(style.customColors);
    // A source is copied once, to the first target named for it.
    const std::map<std::string, std::string> copies = {{Styles() + "dark/x.css", "props"},
                                                       {Styles() + "dark/y.gif", "Images"}};
    EXPECT_EQ(style.fileCopies, copies);
}

TEST_F(GalleryStyleTest, ListingKeepsUsableStylesAndTellsTheRefusedOnes)
{
    // The file good.wgl is never written, yet this style is listed: listing doesn't require the
    // layout file to exist.
    Style("b-good.iwg", Layout("Name=\"Good\" File=\"good.wgl\""));
    Style("a-noname.iwg", Layout("File=\"good.wgl\""));
    Style("c-root.iwg", "<Style><Layout Name=\"Other root\"/></Style>");
    Style("d-notxml.iwg", "<VozodedUviduva><Layout Name=\"cut");
    Style("e-notext.iwg", Layout("Name=\"No copy text\"", "<Filecopy Target=\"Root\"/>"));
    Style("f-element.iwg", Layout("Name=\"Element\"", "<Filecopy Target=\"Root\"><b/></Filecopy>"));
    Style("g-notarget.iwg", Layout("Name=\"No target\"", "<Filecopy>x.css</Filecopy>"));
    Style("other.txt", Layout("Name=\"Not a style file\""));
    // Refused with a reason: paths that are empty, climb, are absolute or lead out through a
    // link, targets outside the gallery, a file too large to be a style.
    const struct
    {
        const char* file;
        std::string text;
        // Text that the refusal message must contain, next to the file name: the offending value,
        // or the reason for the oversized file.
        const char* named;
    } hostile[] = {
        {"h1.iwg", Layout("Name=\"Up\" File=\"..\\..\\etc\\passwd\""), "..\\..\\etc\\passwd"},
        {"h2.iwg", Layout("Name=\"Abs\" Preview=\"/etc/passwd\""), "/etc/passwd"},
        {"h3.iwg", Layout("Name=\"Empty\" File=\"\""), "\"\""},
        {"h4.iwg", Layout("Name=\"Drive\" File=\"C:\\x.wgl\""), "C:\\x.wgl"},
        {"h5.iwg", Layout("Name=\"Copy\"", "<Filecopy Target=\"Root\">a/../../x</Filecopy>"),
         "a/../../x"},
        {"h6.iwg", Layout("Name=\"Link\"", "<Filecopy Target=\"Root\">out/passwd</Filecopy>"),
         "out/passwd"},
        {"h7.iwg", Layout("Name=\"Where\"", "<Filecopy Target=\"..\">x.css</Filecopy>"), "\"..\""},
        {"h8.iwg", Layout("Name=\"Big\"") + std::string(kMaxGalleryLayoutBytes, ' '), "too large"},
    };
    // The path out/passwd has no ".." and is not absolute, so it looks harmless as text. It leaves
    // the styles folder only once this link is followed, hence the link must exist before the
    // listing.
    std::filesystem::create_directory_symlink("/etc", Styles() + "out");
    for (const auto& each : hostile) Style(each.file, each.text);

    std::vector<std::string> refused;
    const std::vector<GalleryStyle> styles = ListGalleryStyles(Styles(), &refused);
    ASSERT_EQ(styles.size(), 1u);
    EXPECT_EQ(styles[0].name, "Good");
    // Just the h files give a message. The a and c to g files, which lack a name, the right root,
    // whole XML or a proper copy entry, are passed over silently, as is the .txt file.
    ASSERT_EQ(refused.size(), std::size(hostile));
    // Messages are matched by position, so they must come in the order of the table, which is also
    // the order of the file names h1 to h8.
    for (size_t i = 0; i < refused.size(); ++i) {
        EXPECT_TRUE(Contains(refused[i], hostile[i].file)) << refused[i];
        EXPECT_TRUE(Contains(refused[i], hostile[i].named)) << refused[i];
    }
}

TEST_F(GalleryStyleTest, InstalledStyleBringsItsLayoutButKeepsTitleAndFolder)
{
    WebGallerySettings layout;
    layout.title = "Layout title";
    layout.targetFolder = "/elsewhere/";
    layout.thumbnailSize = 77;
    // The $INSTDIR prefix stands for the styles folder, and the value after it uses a backslash.
    // The other image below has a fixed path, to show that such paths pass through unchanged.
    layout.pageNavigation.images[0] = "$INSTDIR\\home.gif";
    layout.indexNavigation.images[3] = "/fixed/first.gif";
    ASSERT_TRUE(layout.Save(Styles() + "s.wgl"));
    GalleryStyle style;
    ASSERT_TRUE(style.Load(
        Style("s.iwg", Layout("Name=\"S\" File=\"s.wgl\"", "<Templates Page=\"p.html\"/>")),
        Styles()));

    WebGallerySettings settings;
    settings.title = "Mine";
    settings.targetFolder = "/out/";
    // The record starts with an index template that the style doesn't name, so that applying the
    // style has something to clear.
    settings.useIndexTemplate = true;
    settings.indexTemplate = "/old.html";
    ASSERT_TRUE(ApplyInstalledGalleryStyle(settings, style, Styles()));
    EXPECT_EQ(settings.title, "Mine");
    EXPECT_EQ(settings.targetFolder, "/out/");
    EXPECT_EQ(settings.thumbnailSize, 77);
    EXPECT_FALSE(settings.useIndexTemplate);
    EXPECT_EQ(settings.indexTemplate, "");
    EXPECT_TRUE(settings.usePageTemplate);
    EXPECT_EQ(settings.pageTemplate, Styles() + "p.html");
    // The double slash is expected: the prefix becomes the styles folder with its closing slash,
    // and the slash that followed the prefix stays.
    EXPECT_EQ(settings.pageNavigation.images[0], Styles() + "/home.gif");
    EXPECT_EQ(settings.indexNavigation.images[3], "/fixed/first.gif");

    // A layout that cannot be read leaves the record as it was, and says so.
    std::filesystem::remove(Styles() + "s.wgl");
    // A value other than the layout's 77, so that a partly applied layout would show. The style
    // was loaded earlier and is still valid; the failure comes from reading its layout when it is
    // applied.
    settings.thumbnailSize = 150;
    std::string error;
    EXPECT_FALSE(ApplyInstalledGalleryStyle(settings, style, Styles(), &error));
    EXPECT_EQ(settings.thumbnailSize, 150);
    EXPECT_NE(error.find("s.wgl"), std::string::npos) << error;
}

TEST_F(GalleryStyleTest, BuiltInStylesAndChoicesSetTheirFieldsOnly)
{
    using Nav = NavigationBarSettings;
    WebGallerySettings settings;
    // No built-in style used here touches rows, so 9 must still be there after style 2.
    settings.rows = 9;
    ApplyBuiltInGalleryStyle(settings, 2);
    EXPECT_TRUE(settings.singlePage);
    EXPECT_EQ(settings.indexType, 5);
    EXPECT_EQ(settings.columns, 999);
    EXPECT_EQ(settings.indexAlignment, 0);
    EXPECT_FALSE(settings.showTitle);
    EXPECT_EQ(settings.border, 0);
    EXPECT_EQ(settings.frameBorderType, 2);
    EXPECT_FALSE(settings.indexNavigation.flags[Nav::Top]);
    EXPECT_FALSE(settings.pageNavigation.flags[Nav::Index]);
    EXPECT_FALSE(settings.pageNavigation.flags[Nav::List]);
    EXPECT_EQ(settings.rows, 9);
    ApplyBuiltInGalleryStyle(settings, 0);
    EXPECT_EQ(settings.indexType, 1);
    EXPECT_EQ(settings.columns, 999);  // style 0 leaves the rest as it was

    WebGalleryDlgOptions choices;
    // Several choices are positions in a list, not the values themselves: size 2 becomes 150,
    // quality 0 becomes 40 and caption 2 becomes type 5. Rollover and delay go over as they are.
    choices.thumbnailSize = 2;
    choices.thumbnailQuality = 0;
    choices.thumbnailCaption = 2;
    choices.thumbnailRollover = 3;
    choices.imageSize = 4;
    choices.imageQuality = 3;
    choices.slideshow = true;
    choices.slideshowDelay = 9;
    choices.homeUrl = "https://example.org/";
    // Image size 4 turns resizing off and must not write a size; the odd value 555 would reveal it
    // if it did.
    settings.pictureSize = 555;
    ApplyGalleryChoices(choices, settings);
    EXPECT_EQ(settings.thumbnailSize, 150);
    EXPECT_EQ(settings.thumbnailQuality, 40);
    EXPECT_EQ(settings.indexCaption.type, 5);
    EXPECT_EQ(settings.rollover, 3);
    EXPECT_FALSE(settings.resizePictures);
    EXPECT_EQ(settings.pictureSize, 555);
    EXPECT_EQ(settings.pictureQuality, 100);
    EXPECT_TRUE(settings.slideshow);
    EXPECT_EQ(settings.delay, 9);
    EXPECT_EQ(settings.homeUrl, "https://example.org/");

    // Going back to position 0 must turn resizing on again as well as set the size to 480.
    choices.imageSize = 0;
    choices.thumbnailSize = 7;  // outside: left alone
    ApplyGalleryChoices(choices, settings);
    EXPECT_TRUE(settings.resizePictures);
    EXPECT_EQ(settings.pictureSize, 480);
    EXPECT_EQ(settings.thumbnailSize, 150);
}

TEST_F(GalleryStyleTest, FileCopiesLandInTheirGalleryFolders)
{
    gallerytest::WriteText(Styles() + "x.css", "css");
    std::filesystem::create_directories(Styles() + "d");
    gallerytest::WriteText(Styles() + "d/y.gif", "gif");
    GalleryStyle style;
    // Four entries give two copies: the second x.css entry is dropped because a source keeps its
    // first target, and gone.txt doesn't exist, which is skipped without failing the whole copy.
    ASSERT_TRUE(style.Load(Style("c.iwg", Layout("Name=\"C\"",
                                                 "<Filecopy Target=\"props\">x.css</Filecopy>"
                                                 "<Filecopy Target=\"Root\">x.css</Filecopy>"
                                                 "<Filecopy Target=\"Pages\">d\\y.gif</Filecopy>"
                                                 "<Filecopy Target=\"Root\">gone.txt</Filecopy>")),
                           Styles()));
    WebGallerySettings settings = gallerytest::SettingsInto(folder.Path("out"));
    CUnattendedGalleryPrompts quiet;
    CWebGalleryGenerator generator(settings, {}, quiet);
    int copied = 0;
    EXPECT_TRUE(CopyGalleryStyleFiles(style, generator, &copied)) << generator.Error();
    EXPECT_EQ(copied, 2);
    EXPECT_EQ(gallerytest::ReadText(folder.Path("out/props/x.css")), "css");
    // The copy keeps the file name alone: d/y.gif lands as pages/y.gif, without its source folder
    // d.
    EXPECT_EQ(gallerytest::ReadText(folder.Path("out/pages/y.gif")), "gif");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("out/x.css")));
    // The copies are the gallery's own: they go with its upload.
    const std::vector<std::string> own = generator.ListOutputFiles();
    EXPECT_EQ(own, (std::vector<std::string>{folder.Path("out/pages/y.gif"),
                                             folder.Path("out/props/x.css")}));

    // A copy that cannot be written is told, with the file.
    std::filesystem::remove_all(folder.Path("out"));
    // A second generator starts with no error and no copied files from the first run, so the
    // message checked below can come only from the failed copy.
    CWebGalleryGenerator full(settings, {}, quiet);
    {
        // Both sources hold three bytes, one more than the limit allows. Copies run in the order
        // of their source paths, so d/y.gif fails first and is the file named. The limit ends with
        // this block.
        gallerytest::ScopedFileSizeLimit limit(2);
        EXPECT_FALSE(CopyGalleryStyleFiles(style, full));
    }
    EXPECT_NE(full.Error().find(folder.Path("out/pages/y.gif")), std::string::npos) << full.Error();
}
