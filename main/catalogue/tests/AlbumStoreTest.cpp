// The album store: its case-blind lookups and equality, and the album file it writes and reads
// (layout, a true ISO-8859-1 encoding checked by xmllint, round trips, tolerance of broken
// files, and the atomic replace).
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "framework/QvRegistryHelper.h"
#include "main/catalogue/AlbumStore.h"
#include "main/catalogue/tests/CatalogueTestSupport.h"
#include "main/core/FileHelpers.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Fixtures.h"

using namespace catalogue_test;

namespace {

AlbumImageList Images(const std::vector<std::string>& paths)
{
    AlbumImageList list;
    for (const std::string& path : paths) list.push_back(AlbumImage{path, true});
    return list;
}

std::vector<std::string> Paths(const AlbumImageList& list)
{
    std::vector<std::string> paths;
    for (const AlbumImage& image : list) paths.push_back(image.path);
    return paths;
}

// Every album as its title and its paths, byte for byte.
std::vector<std::pair<std::string, std::vector<std::string>>> Contents(const CAlbumStore& store)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> contents;
    for (const auto& [title, list] : store.Albums()) contents.emplace_back(title, Paths(list));
    return contents;
}

const std::string kDeclaration =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>";

// A store whose titles and paths hold what the file must carry exactly: runs of blanks, markup
// characters, ISO-8859-1 letters, characters beyond it (including one outside the BMP), a C1
// control, a tab and a line feed.
CAlbumStore DifficultStore()
{
    CAlbumStore store;
    EXPECT_TRUE(store.Add(Images({"/home/u/Pictures/IMG_0001.JPG", "  /two  blanks/ x.jpg  ",
                                  "/a&b/<c>/\"d\"/'e'.jpg", "/Caf\u00e9/\u00c5ngstr\u00f6m.jpg",
                                  "/\u65e5\u672c/\u0141\u00f3d\u017a/\U0001F600.jpg",
                                  "/c1/\u0085/tab\there/line\nfeed.jpg", "   "}),
                          "Trip & \"Friends\" <2024>"));
    EXPECT_TRUE(store.Add(Images({"/x/\u20ac.jpg"}), "  Caf\u00e9 \u65e5\u672c  "));
    EXPECT_TRUE(store.Add({}, "Empty"));
    EXPECT_TRUE(store.Add(Images({"/w/1.jpg", "/w/1.jpg"}), "__workspace__"));
    return store;
}

// Runs xmllint and gives what it printed; fails the test when it does not end well.
std::string Xmllint(const QStringList& arguments)
{
    QProcess process;
    process.start(QString::fromStdString(testsupport::ToolPath("xmllint")), arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().toStdString();
}

}  // namespace

TEST(AlbumStoreTest, LookupsIgnoreCaseAndTakeTheFirstAlbumInByteOrder)
{
    TempFolder folder;
    WriteFile(folder / "a.albums",
              kDeclaration +
                  "<Albums><Album Title=\"trip\"><Image>/l.jpg</Image></Album>"
                  "<Album Title=\"Trip\"><Image>/u.jpg</Image></Album></Albums>");
    CAlbumStore store;
    ASSERT_TRUE(store.Load(folder / "a.albums"));
    EXPECT_EQ(store.GetTitles(), (std::vector<std::string>{"Trip", "trip"}));

    AlbumImageList* list = nullptr;
    ASSERT_TRUE(store.Lookup("TRIP", list));
    EXPECT_EQ(Paths(*list), std::vector<std::string>{"/u.jpg"});
    // The caller changes the album in place through the pointer.
    list->push_back(AlbumImage{"/added.jpg", false});
    const CAlbumStore& constant = store;
    const AlbumImageList* seen = nullptr;
    ASSERT_TRUE(constant.Lookup("trip", seen));
    EXPECT_EQ(Paths(*seen), (std::vector<std::string>{"/u.jpg", "/added.jpg"}));

    EXPECT_TRUE(store.Contains("tRiP"));
    EXPECT_FALSE(store.Add(Images({"/n.jpg"}), "TRIP"));
    AlbumImageList* untouched = list;
    EXPECT_FALSE(store.Lookup("Trips", untouched));
    EXPECT_EQ(untouched, list);

    ASSERT_TRUE(store.Remove("TRIP"));
    EXPECT_EQ(Contents(store), (decltype(Contents(store)){{"trip", {"/l.jpg"}}}));
    EXPECT_TRUE(store.Remove("TRIP"));
    EXPECT_FALSE(store.Remove("TRIP"));
    EXPECT_TRUE(store.Empty());

    // GetTitles appends; Add copies the list, even another album's own.
    std::vector<std::string> titles{"kept"};
    ASSERT_TRUE(store.Add(Images({"/1.jpg"}), "b"));
    AlbumImageList* b = nullptr;
    ASSERT_TRUE(store.Lookup("b", b));
    ASSERT_TRUE(store.Add(*b, "a"));
    store.GetTitles(titles);
    EXPECT_EQ(titles, (std::vector<std::string>{"kept", "a", "b"}));
    ASSERT_TRUE(store.Lookup("b", b));
    b->clear();
    const AlbumImageList* a = nullptr;
    ASSERT_TRUE(constant.Lookup("a", a));
    EXPECT_EQ(Paths(*a), std::vector<std::string>{"/1.jpg"});
}

TEST(AlbumStoreTest, EqualityComparesTitlesExactlyAndPathsWithoutCase)
{
    const auto store = [](const std::string& title, const std::vector<std::string>& paths) {
        CAlbumStore s;
        EXPECT_TRUE(s.Add(Images(paths), title));
        return s;
    };
    const CAlbumStore base = store("Trip", {"/a/IMG.jpg", "/b.jpg"});
    EXPECT_EQ(base, store("Trip", {"/A/img.JPG", "/b.jpg"}));
    EXPECT_NE(base, store("trip", {"/a/IMG.jpg", "/b.jpg"}));
    EXPECT_NE(base, store("Trip", {"/b.jpg", "/a/IMG.jpg"}));
    EXPECT_NE(base, store("Trip", {"/a/IMG.jpg"}));
    EXPECT_NE(base, CAlbumStore());
    CAlbumStore two = base;
    ASSERT_TRUE(two.Add({}, "Other"));
    EXPECT_NE(base, two);
    // The refreshed flag takes no part.
    CAlbumStore flags = base;
    AlbumImageList* list = nullptr;
    ASSERT_TRUE(flags.Lookup("Trip", list));
    (*list)[0].refreshed = false;
    EXPECT_EQ(base, flags);
}

TEST(AlbumStoreTest, RoundTripKeepsEveryTitleAndPathByteForByte)
{
    TempFolder folder;
    const CAlbumStore written = DifficultStore();
    ASSERT_TRUE(written.Save(folder / "lumbra.albums"));

    CAlbumStore read;
    ASSERT_TRUE(read.Load(folder / "lumbra.albums"));
    EXPECT_EQ(read, written);
    EXPECT_EQ(Contents(read), Contents(written));
    for (const auto& album : read.Albums())
        for (const AlbumImage& image : album.second) EXPECT_TRUE(image.refreshed) << image.path;

    // Writing what was read gives the same file.
    ASSERT_TRUE(read.Save(folder / "again.albums"));
    EXPECT_EQ(ReadAll(folder / "again.albums"), ReadAll(folder / "lumbra.albums"));
}

TEST(AlbumStoreTest, FileHasTheDeclaredLayoutInIso88591)
{
    TempFolder folder;
    CAlbumStore store;
    ASSERT_TRUE(store.Add(Images({"/p/caf\u00e9.jpg", "/p/\u65e5.jpg"}), "B"));
    ASSERT_TRUE(store.Add(Images({"/q/1.jpg"}), "A"));
    ASSERT_TRUE(store.Save(folder / "lumbra.albums"));
    const std::string bytes = ReadAll(folder / "lumbra.albums");

    uint16_t major = 0, minor = 0, build = 0;
    (void)GetAppVersion(major, minor, build);
    char app[64];
    std::snprintf(app, sizeof app, "lumbra %d.%d.%d", major, minor, build);
    // No byte-order mark; the albums in store order, the entries in list order; é as the one
    // byte 0xE9 and the character beyond ISO-8859-1 as a reference.
    const std::string expected = kDeclaration + "\n<Albums v=\"1.0\" app=\"" + app +
                                 "\">\n"
                                 "    <Album Title=\"A\">\n"
                                 "        <Image>/q/1.jpg</Image>\n"
                                 "    </Album>\n"
                                 "    <Album Title=\"B\">\n"
                                 "        <Image>/p/caf\xe9.jpg</Image>\n"
                                 "        <Image>/p/&#26085;.jpg</Image>\n"
                                 "    </Album>\n"
                                 "</Albums>\n";
    EXPECT_EQ(bytes, expected);
    EXPECT_TRUE(std::regex_search(bytes, std::regex("app=\"lumbra [0-9]+\\.[0-9]+\\.[0-9]+\"")));

    // An empty store: the declaration and an empty root, which reads back as an empty store.
    ASSERT_TRUE(CAlbumStore().Save(folder / "empty.albums"));
    const std::string empty = ReadAll(folder / "empty.albums");
    EXPECT_EQ(empty.rfind(kDeclaration, 0), 0u) << empty;
    EXPECT_NE(empty.find("<Albums v=\"1.0\" app=\"lumbra "), std::string::npos);
    EXPECT_EQ(empty.find("<Album "), std::string::npos);
    CAlbumStore none;
    EXPECT_TRUE(none.Load(folder / "empty.albums"));
    EXPECT_TRUE(none.Empty());
}

TEST(AlbumStoreTest, StrictXmlReaderReadsTheSameTexts)
{
    REQUIRE_TOOL("xmllint");
    TempFolder folder;
    const CAlbumStore store = DifficultStore();
    const std::string file = folder / "lumbra.albums";
    ASSERT_TRUE(store.Save(file));
    // Well-formed for a validating reader that honours the declared encoding.
    Xmllint({"--noout", QString::fromStdString(file)});

    int albumNumber = 0;
    for (const auto& [title, list] : store.Albums()) {
        ++albumNumber;
        const QString album = QString("/Albums/Album[%1]").arg(albumNumber);
        // xmllint prints the string in UTF-8 and ends it with a line feed.
        EXPECT_EQ(
            Xmllint({"--xpath", "string(" + album + "/@Title)", QString::fromStdString(file)}),
            title + "\n");
        EXPECT_EQ(Xmllint({"--xpath", "count(" + album + "/Image)", QString::fromStdString(file)}),
                  std::to_string(list.size()) + "\n");
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(Xmllint({"--xpath", QString("string(%1/Image[%2])").arg(album).arg(i + 1),
                               QString::fromStdString(file)}),
                      list[i].path + "\n");
    }
    EXPECT_EQ(albumNumber, 4);
}

TEST(AlbumStoreTest, LoadFollowsTheRulesOfTheFile)
{
    struct Case
    {
        const char* what;
        std::string xml;
        std::vector<std::pair<std::string, std::vector<std::string>>> albums;
    };
    const Case cases[] = {
        {"root in lower case, names of any case",
         "<albums><ALBUM tItLe=\"T\"><image>/a.jpg</image><IMAGE>/b.jpg</IMAGE></ALBUM></albums>",
         {{"T", {"/a.jpg", "/b.jpg"}}}},
        {"album without a title",
         "<Albums><Album><Image>/a.jpg</Image></Album></Albums>",
         {{"", {"/a.jpg"}}}},
        {"empty images and images starting with an element are skipped",
         "<Albums><Album Title=\"T\"><Image/><Image></Image><Image><b/>/x.jpg</Image>"
         "<Image>/ok.jpg<b/></Image></Album></Albums>",
         {{"T", {"/ok.jpg"}}}},
        {"blanks are kept exactly",
         "<Albums><Album Title=\"  two  \"><Image>  /a  b/ c.jpg </Image></Album></Albums>",
         {{"  two  ", {"  /a  b/ c.jpg "}}}},
        {"other nodes and elements are skipped",
         "<Albums v=\"9\"><!-- note --><Other><Image>/no.jpg</Image></Other>text"
         "<Album Title=\"T\"><Note>/no.jpg</Note><Image>/a.jpg</Image></Album></Albums>",
         {{"T", {"/a.jpg"}}}},
        {"an album twice keeps its last entries",
         "<Albums><Album Title=\"T\"><Image>/1.jpg</Image></Album><Album Title=\"U\"/>"
         "<Album Title=\"T\"><Image>/2.jpg</Image></Album></Albums>",
         {{"T", {"/2.jpg"}}, {"U", {}}}},
        {"character data and references",
         "<Albums><Album Title=\"&#233;&amp;\"><Image><![CDATA[/<x>&.jpg]]></Image>"
         "<Image>/&#x65E5;&lt;.jpg</Image></Album></Albums>",
         {{"\u00e9&", {"/<x>&.jpg", "/\u65e5<.jpg"}}}},
    };
    TempFolder folder;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        WriteFile(folder / "a.albums", test.xml);
        CAlbumStore store;
        ASSERT_TRUE(store.Load(folder / "a.albums"));
        EXPECT_EQ(Contents(store), test.albums);
    }

    // The file adds to the store: an album of the same title gets the file's entries, the
    // others stay.
    WriteFile(folder / "a.albums",
              "<Albums><Album Title=\"T\"><Image>/new.jpg</Image></Album></Albums>");
    CAlbumStore store;
    ASSERT_TRUE(store.Add(Images({"/old.jpg"}), "T"));
    ASSERT_TRUE(store.Add(Images({"/other.jpg"}), "Other"));
    ASSERT_TRUE(store.Load(folder / "a.albums"));
    EXPECT_EQ(Contents(store),
              (decltype(Contents(store)){{"Other", {"/other.jpg"}}, {"T", {"/new.jpg"}}}));
}

TEST(AlbumStoreTest, LoadHonoursTheDeclaredEncoding)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string title;
    };
    const Case cases[] = {
        {"ISO-8859-1 bytes", kDeclaration + "<Albums><Album Title=\"caf\xe9\"/></Albums>",
         "caf\u00e9"},
        // Files of the program on Windows hold code page bytes under the same declaration.
        {"Windows code page bytes under ISO-8859-1",
         kDeclaration + "<Albums><Album Title=\"\x80 \x93q\x94\"/></Albums>",
         "\u20ac \u201cq\u201d"},
        {"latin1 named in single quotes",
         "<?xml version='1.0' encoding='latin1'?><Albums><Album Title=\"\xe9\"/></Albums>",
         "\u00e9"},
        {"UTF-8 declared",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Albums><Album Title=\"caf\u00e9\"/></Albums>",
         "caf\u00e9"},
        {"no declaration", "<Albums><Album Title=\"\u65e5\"/></Albums>", "\u65e5"},
        {"byte-order mark", "\xef\xbb\xbf<Albums><Album Title=\"\u00e9\"/></Albums>", "\u00e9"},
    };
    TempFolder folder;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        WriteFile(folder / "a.albums", test.bytes);
        CAlbumStore store;
        ASSERT_TRUE(store.Load(folder / "a.albums"));
        EXPECT_EQ(store.GetTitles(), std::vector<std::string>{test.title});
    }
}

TEST(AlbumStoreTest, BrokenFilesLeaveTheStoreAsItWas)
{
    std::string junk;
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919 + 13) % 256);
    std::string deep = "<Albums><Album Title=\"T\">";
    for (int i = 0; i < 100000; ++i) deep += "<Image>";
    const std::string good = "<Albums><Album Title=\"T\"><Image>/new.jpg</Image></Album></Albums>";
    const std::pair<const char*, std::string> cases[] = {
        {"empty file", ""},
        {"blanks only", "  \n"},
        {"truncated", good.substr(0, good.size() - 12)},
        {"truncated in a name", kDeclaration + "<Albums><Alb"},
        {"binary junk", junk},
        {"junk after the declaration", kDeclaration + junk},
        {"nesting too deep", deep},
        {"root is an album", "<Album Title=\"T\"><Image>/new.jpg</Image></Album>"},
        {"no root", kDeclaration},
        {"two roots", good + good},
    };
    TempFolder folder;
    CAlbumStore store;
    ASSERT_TRUE(store.Add(Images({"/old.jpg"}), "T"));
    const CAlbumStore before = store;
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        WriteFile(folder / "bad.albums", bytes);
        EXPECT_FALSE(store.Load(folder / "bad.albums"));
        EXPECT_EQ(Contents(store), Contents(before));
    }
    EXPECT_FALSE(store.Load(folder / "missing.albums"));
    EXPECT_FALSE(store.Load(folder.path()));
    EXPECT_EQ(Contents(store), Contents(before));
}

TEST(AlbumStoreTest, FailedWriteKeepsTheOldFile)
{
    TempFolder folder;
    const std::string file = folder / "lumbra.albums";
    CAlbumStore small;
    ASSERT_TRUE(small.Add(Images({"/a.jpg"}), "Old"));
    ASSERT_TRUE(small.Save(file));
    const std::string old = ReadAll(file);

    CAlbumStore large;
    AlbumImageList many;
    for (int i = 0; i < 2000; ++i)
        many.push_back(AlbumImage{"/pictures/IMG_" + std::to_string(i) + ".JPG", true});
    ASSERT_TRUE(large.Add(many, "New"));
    {
        // A full disk after the first few kilobytes.
        testsupport::FileSizeLimit limit(4096);
        EXPECT_FALSE(large.Save(file));
    }
    EXPECT_EQ(ReadAll(file), old);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"lumbra.albums"});

    EXPECT_FALSE(large.Save(folder / "no/such/folder/lumbra.albums"));
    ASSERT_TRUE(large.Save(file));
    CAlbumStore read;
    ASSERT_TRUE(read.Load(file));
    EXPECT_EQ(read, large);
}

TEST(AlbumStoreTest, FilesThatMayGoIntoAnAlbumAndTheFilePath)
{
    const std::pair<const char*, bool> cases[] = {
        {"/p/IMG_0001.JPG", true}, {"/p/a.jpeg", true},       {"/p/b.tif", true},
        {"/p/c.png", true},        {"/p/MVI_0001.AVI", true}, {"/p/clip.mov", true},
        {"/p/notes.txt", false},   {"/p/noextension", false}, {"/p/archive.zip", false},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(IsImageOrVideoFile(path), expected) << path;

    EXPECT_EQ(GetAlbumsFilePath(), GetAppDataFolder(true) + "lumbra.albums");
}
