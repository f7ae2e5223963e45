/*
 * Checks how a gallery layout record gets its defaults, survives a save and reload, reads
 * hand-written XML, and reacts to files or paths it can't use. The loading tests write XML text
 * into a temporary folder, load it, and compare fields. The save test also looks at the raw bytes,
 * because a reload alone would not show how characters were encoded.
 */
#include "main/publishing/WebGallerySettings.h"

#include <gtest/gtest.h>

#include "main/publishing/tests/GalleryTestSupport.h"
#include "testsupport/EnglishTexts.h"

using gallerytest::Contains;

namespace {

// GoogleTest builds a new fixture for each test, and members are constructed before the test body
// runs, so the English texts exist before any record is made.
class WebGallerySettingsTest : public ::testing::Test
{
protected:
    testsupport::EnglishTexts english;
    gallerytest::Folder folder;

    // Loads a layout file of that text into a fresh record.
    bool LoadText(const std::string& text, WebGallerySettings& settings,
                  std::string* error = nullptr)
    {
        // The name is fixed: a second call overwrites the first file, and the refusal test looks
        // for this name in the error message.
        const std::string path = folder.Path("layout.wgl");
        gallerytest::WriteText(path, text);
        return settings.Load(path, error);
    }
};

// The declared encoding governs how the body's bytes are read, so a body with raw UTF-8 beyond
// ASCII would come out as Latin-1 characters. The bodies used here are plain ASCII.
const char kLayoutHead[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n";

}  // namespace

TEST_F(WebGallerySettingsTest, DefaultsComeFromTheLanguageLibrary)
{
    const WebGallerySettings settings;
    EXPECT_EQ(settings.title, "lumbra Image Gallery");
    EXPECT_EQ(settings.indexNavigation.labels[NavigationBarSettings::NextLabel], "Next");
    EXPECT_TRUE(Contains(settings.countdownText, "%%"));
    EXPECT_TRUE(Contains(settings.pageNavigation.images[0], "/share/lumbra/webgal/home.gif"));
    // Index and page captions start with different sizes, so the two can't share one set of
    // defaults.
    EXPECT_TRUE(settings.indexCaption.small);
    EXPECT_FALSE(settings.pageCaption.small);
    EXPECT_FALSE(settings.emptyFolders);
}

TEST_F(WebGallerySettingsTest, SavedLayoutLoadsBackEqual)
{
    WebGallerySettings saved;
    // Mixes a character that Latin-1 has, two that it lacks, and the quotes, ampersand and angle
    // brackets that XML needs escaped in an attribute.
    saved.title = "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \"quoted\" & <b>";
    saved.homeUrl = "https://example.org/?a=1&b=2";
    saved.backgroundColor = "#102030";
    saved.thumbnailPrefix = "  two blanks ";
    // XML turns a literal line break or tab inside an attribute into a blank, so these come back
    // only if they are written as character references.
    saved.countdownText = "line\none\ttab %% s";
    saved.indexType = 4;
    saved.rollover = 1;
    saved.indexAlignment = 2;
    saved.singlePage = true;
    saved.useIndexTemplate = true;
    saved.indexTemplate = "/home/me/t\xC3\xA9mplate.html";
    saved.pictureLink = 3;
    saved.endAction = 1;
    saved.thumbnailBorders.unit = 1;
    // Three different bytes, so that swapped colour channels would show up as a different value.
    saved.thumbnailBorders.innerColor = 0x00ABCDEF;
    saved.thumbnailBorders.dropShadow = true;
    saved.pictureBorders.outer2Size = 17;
    saved.pageCaption.type = 6;
    saved.pageCaption.position = 3;
    saved.pageCaption.items[CaptionSettings::Flash] = false;
    saved.indexNavigation.flags[NavigationBarSettings::Bottom] = true;
    // An emptied image has to stay empty after loading and not fall back to its default picture.
    saved.pageNavigation.images[3].clear();
    saved.pageNavigation.labels[NavigationBarSettings::PosLabel] = "von";
    saved.emptyFolders = true;
    const std::string path = folder.Path("saved.wgl");
    ASSERT_TRUE(saved.Save(path));
    EXPECT_EQ(saved.layoutPath, path);

    const std::string bytes = gallerytest::ReadText(path);
    EXPECT_TRUE(Contains(bytes, "encoding=\"ISO-8859-1\""));
    // U+00E9 becomes the single byte E9, while U+65E5 and U+672C become the decimal references
    // 26085 and 26412.
    EXPECT_TRUE(Contains(bytes, "Caf\xE9 &#26085;&#26412;"))
        << "one byte for Latin-1, references beyond";
    EXPECT_TRUE(Contains(bytes, "Type=\"FrameBottom\""));
    EXPECT_TRUE(Contains(bytes, "Rollover=\"B&amp;W\""));

    WebGallerySettings loaded;
    ASSERT_TRUE(loaded.Load(path));
    EXPECT_TRUE(loaded.SameLayout(saved));
    // SameLayout gives just yes or no; the single fields show which value was lost.
    EXPECT_EQ(loaded.title, saved.title);
    EXPECT_EQ(loaded.countdownText, saved.countdownText);
    EXPECT_EQ(loaded.indexType, 4);
    EXPECT_EQ(loaded.layoutPath, path);
}

TEST_F(WebGallerySettingsTest, HandWrittenLayoutsReadAsTheFormatSays)
{
    const WebGallerySettings defaults;
    struct Case
    {
        const char* body;
        // A std::function, because some checks capture the defaults and others capture nothing,
        // which makes their types differ.
        std::function<void(const WebGallerySettings&)> check;
    };
    const Case cases[] = {
        {"<WebGalleryLayout/>",
         [&](const WebGallerySettings& s) { EXPECT_TRUE(s.SameLayout(defaults)); }},
        {"<webgallerylayout><GENERAL Title=\"T\"/></webgallerylayout>",
         [](const WebGallerySettings& s) { EXPECT_EQ(s.title, "T"); }},
        // Borders count only as the first child; Caption and Navigation anywhere.
        {"<WebGalleryLayout><Thumbnails Size=\"80\"><X/><Borders Unit=\"Percent\"/></Thumbnails>"
         "<Index Type=\"framebottom\"><Navigation Home=\"0\" Slide=\"1\"/><Caption Type=\"Exif\"/>"
         "</Index></WebGalleryLayout>",
         [](const WebGallerySettings& s) {
             EXPECT_EQ(s.thumbnailSize, 80);
             // X is the first child here, so the Borders element behind it is passed over and the
             // unit stays 0.
             EXPECT_EQ(s.thumbnailBorders.unit, 0);
             // The lower-case "framebottom" still gives 4, the number that the save test sees
             // written as "FrameBottom".
             EXPECT_EQ(s.indexType, 4);
             EXPECT_EQ(s.indexCaption.type, 6);
             EXPECT_FALSE(s.indexNavigation.flags[NavigationBarSettings::Home]);
             EXPECT_TRUE(s.indexNavigation.flags[NavigationBarSettings::Slide]);
         }},
        // "Unit" is compared exactly; an unknown name keeps the default; numbers as atoi reads.
        {"<WebGalleryLayout><Images Size=\"12px\" Quality=\"x\"><Borders Unit=\"percent\">"
         "<Inner Red=\"300\"/></Borders></Images><Slideshow EndAction=\"Sometimes\"/>"
         "</WebGalleryLayout>",
         [&](const WebGallerySettings& s) {
             EXPECT_EQ(s.pictureSize, 12);
             // Text without leading digits gives 0, and that 0 is kept; neither the default nor a
             // lower limit replaces it.
             EXPECT_EQ(s.pictureQuality, 0);
             EXPECT_EQ(s.pictureBorders.unit, 0);
             // Red sits in the lowest byte. 300 doesn't fit in it, so 300 - 256 = 44 is what
             // remains there; the other bytes are not checked.
             EXPECT_EQ(s.pictureBorders.innerColor & 0xFF, 300u & 0xFF);
             EXPECT_EQ(s.endAction, 2);
         }},
        // No Template attribute: no template, whatever the record had.
        {"<WebGalleryLayout><Index Type=\"None\"/><Pages Template=\"\"/></WebGalleryLayout>",
         [](const WebGallerySettings& s) {
             EXPECT_EQ(s.indexType, 0);
             EXPECT_FALSE(s.useIndexTemplate);
             // An empty Template attribute counts the same as a missing one.
             EXPECT_FALSE(s.usePageTemplate);
         }},
        // Only "&lt;"-style entities and character references are expanded: a document type
        // that declares an outside entity fetches nothing.
        {"<!DOCTYPE WebGalleryLayout [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>"
         "<WebGalleryLayout><General Title=\"&secret;&#65;&amp;\"/></WebGalleryLayout>",
         [](const WebGallerySettings& s) {
             EXPECT_FALSE(Contains(s.title, "root:"));
             EXPECT_TRUE(Contains(s.title, "A&"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        WebGallerySettings settings;
        // Gives the record a template beforehand so that leftovers would show: the bare root
        // element must still compare equal to the defaults, which means loading doesn't build on
        // the old values.
        settings.useIndexTemplate = true;
        settings.indexTemplate = "old.html";
        std::string error;
        // An assertion, because the check would otherwise judge a record that was not loaded.
        ASSERT_TRUE(LoadText(std::string(kLayoutHead) + c.body, settings, &error)) << error;
        c.check(settings);
    }
}

TEST_F(WebGallerySettingsTest, RefusedFilesLeaveTheRecordAndSayWhy)
{
    // The title alone is as long as the limit, so the markup around it pushes the file over. The
    // XML is otherwise well-formed, which leaves size as the reason for refusal.
    const std::string huge = std::string(kLayoutHead) + "<WebGalleryLayout><General Title=\"" +
                             std::string(kMaxGalleryLayoutBytes, 'x') + "\"/></WebGalleryLayout>";
    // Well-formed, but nested deeper than the reader allows.
    std::string deep = std::string(kLayoutHead) + "<WebGalleryLayout>";
    for (int i = 0; i < 1000; ++i) deep += "<Index>";
    for (int i = 0; i < 1000; ++i) deep += "</Index>";
    deep += "</WebGalleryLayout>";
    struct Case
    {
        std::string text;
        const char* expected;
    };
    // The first text is sound XML with the wrong root element, so it gets a message of its own;
    // the unclosed quote, the deep nesting and the empty file all count as damaged.
    const Case cases[] = {
        {std::string(kLayoutHead) + "<Albums/>", "no gallery layout"},
        {std::string(kLayoutHead) + "<WebGalleryLayout><General Title=\"x></WebGalleryLayout>",
         "damaged"},
        {deep, "damaged"},
        {huge, "too large"},
        {"", "damaged"},
    };
    for (const Case& c : cases) {
        WebGallerySettings settings;
        // Neither value is a default, so a reset of the record would be noticed as well as a
        // half-finished load.
        settings.title = "kept";
        settings.layoutPath = "before.wgl";
        std::string error;
        EXPECT_FALSE(LoadText(c.text, settings, &error)) << c.expected;
        EXPECT_TRUE(Contains(error, c.expected)) << error;
        EXPECT_TRUE(Contains(error, "layout.wgl")) << error;
        EXPECT_EQ(settings.title, "kept");
        EXPECT_EQ(settings.layoutPath, "before.wgl");
    }
    WebGallerySettings settings;
    std::string error;
    EXPECT_FALSE(settings.Load(folder.Path("missing.wgl"), &error));
    EXPECT_TRUE(Contains(error, "No such file")) << error;
}

TEST_F(WebGallerySettingsTest, SaveNeedsAPath)
{
    WebGallerySettings settings;
    // An empty path means the remembered layoutPath, and with that empty too there is nowhere to
    // write.
    EXPECT_FALSE(settings.Save(""));
    EXPECT_TRUE(settings.layoutPath.empty());
    EXPECT_FALSE(settings.Save(folder.Path("no/such/folder/x.wgl")));
    // A failed save must not remember its path, or a later save without a path would aim at the
    // same unusable place.
    EXPECT_TRUE(settings.layoutPath.empty());
    settings.layoutPath = folder.Path("remembered.wgl");
    EXPECT_TRUE(settings.Save(""));
    EXPECT_TRUE(std::filesystem::exists(folder.Path("remembered.wgl")));
}
