// The album store: its case-blind lookups, its byte-wise equality, and the album file it writes
// and reads (layout, a true ISO-8859-1 encoding checked by xmllint, round trips of names that
// are no UTF-8, why a file could not be read, and the atomic replace).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "framework/QvRegistryHelper.h"
#include "main/catalogue/AlbumStore.h"
#include "main/catalogue/tests/CatalogueTestSupport.h"
#include "main/core/FileHelpers.h"
#include "platform/AtomicFile.h"
#include "testsupport/DeadWriterTemporary.h"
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

    // AddExact and RemoveExact take only the album of exactly that title.
    ASSERT_TRUE(store.Add(Images({"/w.jpg"}), "__Workspace__"));
    ASSERT_TRUE(store.AddExact(Images({"/x.jpg"}), "__workspace__"));
    EXPECT_FALSE(store.AddExact(Images({"/y.jpg"}), "__workspace__"));
    ASSERT_TRUE(store.Load(folder / "a.albums"));
    EXPECT_TRUE(store.RemoveExact("__workspace__"));
    EXPECT_FALSE(store.RemoveExact("__workspace__"));
    EXPECT_FALSE(store.RemoveExact("TRIP"));
    EXPECT_TRUE(store.RemoveExact("trip"));
    EXPECT_FALSE(store.RemoveExact("trip"));
    EXPECT_EQ(Contents(store),
              (decltype(Contents(store)){{"Trip", {"/u.jpg"}}, {"__Workspace__", {"/w.jpg"}}}));
    EXPECT_TRUE(store.RemoveExact("__Workspace__"));
    EXPECT_TRUE(store.RemoveExact("Trip"));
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

TEST(AlbumStoreTest, EqualityComparesTitlesAndPathsByteForByte)
{
    const auto store = [](const std::string& title, const std::vector<std::string>& paths) {
        CAlbumStore s;
        EXPECT_TRUE(s.Add(Images(paths), title));
        return s;
    };
    const CAlbumStore base = store("Trip", {"/a/IMG.jpg", "/b.jpg"});
    EXPECT_EQ(base, store("Trip", {"/a/IMG.jpg", "/b.jpg"}));
    // File names are case-sensitive: another case is another file.
    EXPECT_NE(base, store("Trip", {"/A/img.JPG", "/b.jpg"}));
    EXPECT_NE(base, store("Trip", {"/a/IMG.jpg", "/B.jpg"}));
    EXPECT_FALSE((AlbumImage{"/x/A.jpg"} == AlbumImage{"/x/a.jpg"}));
    EXPECT_TRUE((AlbumImage{"/x/A.jpg", true} == AlbumImage{"/x/A.jpg", false}));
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
        // Linux names are bytes: bytes that are no UTF-8 in a UTF-8 file stay as they are.
        {"raw bytes under UTF-8",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Albums><Album Title=\"\u00e9\xE9\"/></Albums>",
         "\u00e9\xE9"},
        {"private-use characters stand for raw bytes",
         kDeclaration + "<Albums><Album Title=\"&#xF7E9;&#63487;\xE9\"/></Albums>",
         "\xE9\xFF\u00e9"},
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

TEST(AlbumStoreTest, LoadFileTellsWhyNothingWasReadAndLeavesTheStoreAsItWas)
{
    std::string junk;
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919 + 13) % 256);
    std::string deep = "<Albums><Album Title=\"T\">";
    for (int i = 0; i < 100000; ++i) deep += "<Image>";
    const std::string good = "<Albums><Album Title=\"T\"><Image>/new.jpg</Image></Album></Albums>";

    TempFolder folder;
    const std::string bad = folder / "bad.albums";
    // Each case makes what lies at the path it gives.
    const auto file = [&](std::string bytes) {
        return [&, bytes] {
            WriteFile(bad, bytes);
            return bad;
        };
    };
    struct Case
    {
        const char* what;
        std::function<std::string()> make;
        AlbumLoadResult expected;
    };
    const Case cases[] = {
        {"no file", [&] { return folder / "missing.albums"; }, AlbumLoadResult::Missing},
        {"no folder on the way", [&] { return folder / "gone/lumbra.albums"; },
         AlbumLoadResult::Missing},
        {"a folder", [&] { return folder.path(); }, AlbumLoadResult::ReadError},
        {"a path through a file",
         [&] {
             WriteFile(folder / "plain", good);
             return folder / "plain/lumbra.albums";
         },
         AlbumLoadResult::ReadError},
        // Nothing will ever write into it: reading must neither wait nor take it as empty.
        {"a FIFO without a writer",
         [&] {
             const std::string fifo = folder / "fifo.albums";
             EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             return fifo;
         },
         AlbumLoadResult::ReadError},
        // Opens as a regular file but reading its start fails with EIO, even for root.
        {"a read error after opening", [] { return std::string("/proc/self/mem"); },
         AlbumLoadResult::ReadError},
        {"empty file", file(""), AlbumLoadResult::Malformed},
        {"blanks only", file("  \n"), AlbumLoadResult::Malformed},
        {"truncated", file(good.substr(0, good.size() - 12)), AlbumLoadResult::Malformed},
        {"truncated in a name", file(kDeclaration + "<Albums><Alb"), AlbumLoadResult::Malformed},
        {"binary junk", file(junk), AlbumLoadResult::Malformed},
        {"junk after the declaration", file(kDeclaration + junk), AlbumLoadResult::Malformed},
        {"nesting too deep", file(deep), AlbumLoadResult::Malformed},
        {"root is an album", file("<Album Title=\"T\"><Image>/new.jpg</Image></Album>"),
         AlbumLoadResult::Malformed},
        {"another root", file("<Pictures>" + good + "</Pictures>"), AlbumLoadResult::Malformed},
        {"no root", file(kDeclaration), AlbumLoadResult::Malformed},
        {"two roots", file(good + good), AlbumLoadResult::Malformed},
        {"an encoding that cannot be read",
         file("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>" + good), AlbumLoadResult::Malformed},
        {"UTF-16 with its byte-order mark",
         file(std::string("\xFF\xFE<\0A\0l\0b\0u\0m\0s\0/\0>\0", 20)), AlbumLoadResult::Malformed},
    };
    CAlbumStore store;
    ASSERT_TRUE(store.Add(Images({"/old.jpg"}), "T"));
    const CAlbumStore before = store;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string path = test.make();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(store.LoadFile(path), test.expected);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_FALSE(store.Load(path));
        EXPECT_EQ(Contents(store), Contents(before));
    }

    WriteFile(bad, good);
    EXPECT_EQ(store.LoadFile(bad), AlbumLoadResult::Loaded);
    EXPECT_EQ(Contents(store), (decltype(Contents(store)){{"T", {"/new.jpg"}}}));
}

TEST(AlbumStoreTest, NamesThatAreNoUtf8ComeBackByteForByte)
{
    // Raw bytes of other encodings, a C1 byte, a lone lead byte, an overlong "/", an encoded
    // surrogate, a truncated sequence at the end, all beside valid UTF-8; and a name that
    // really holds a character of the private-use range that stands for raw bytes.
    const std::vector<std::string> paths = {
        "/p/caf\xE9.jpg",
        "x\x85y",
        "\xC3",
        "/over\xC0\xAFlong.jpg",
        "/s\xED\xA0\x80.jpg",
        "/caf\u00e9/\xE9\u65e5\xFF/\u65e5.jpg",
        "/end\xE6\x97",
        "/real\uF7E9\uF780.jpg",
        "/\xEF\x9F\xA9\xEF\x9E.jpg",
    };
    CAlbumStore written;
    ASSERT_TRUE(written.Add(Images(paths), "Caf\xE9 \u00e9"));
    ASSERT_TRUE(written.Add(Images({"/a.jpg"}), "\xFF"));
    TempFolder folder;
    const std::string file = folder / "lumbra.albums";
    ASSERT_TRUE(written.Save(file));

    // The raw byte is written as the private-use character that stands for it; é is one byte.
    const std::string bytes = ReadAll(file);
    EXPECT_NE(bytes.find("<Image>/p/caf&#xF7E9;.jpg</Image>"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("Title=\"Caf&#xF7E9; \xE9\""), std::string::npos) << bytes;

    CAlbumStore read;
    ASSERT_EQ(read.LoadFile(file), AlbumLoadResult::Loaded);
    EXPECT_EQ(Contents(read), Contents(written));
    EXPECT_EQ(read, written);
    ASSERT_TRUE(read.Save(folder / "again.albums"));
    EXPECT_EQ(ReadAll(folder / "again.albums"), bytes);

    // Any bytes at all: runs drawn mostly from the bytes that make and break UTF-8 sequences
    // and spell the private-use range.
    const std::string alphabet =
        "a/ .\x80\x85\x9E\x9F\xA9\xAF\xBF\xC0\xC3\xE6\xE9\xED\xEF\xF0\xF7\xFF";
    uint32_t seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    AlbumImageList random;
    for (int i = 0; i < 500; ++i) {
        std::string path;
        for (uint32_t length = 1 + next() % 12; length > 0; --length)
            path += next() % 4 == 0 ? static_cast<char>(0x20 + next() % 0xE0)
                                    : alphabet[next() % alphabet.size()];
        random.push_back(AlbumImage{path, true});
    }
    CAlbumStore anyBytes;
    ASSERT_TRUE(anyBytes.Add(random, "random"));
    ASSERT_TRUE(anyBytes.Save(folder / "random.albums"));
    CAlbumStore readBack;
    ASSERT_EQ(readBack.LoadFile(folder / "random.albums"), AlbumLoadResult::Loaded);
    EXPECT_EQ(Contents(readBack), Contents(anyBytes));

    // Still well-formed for a strict reader, which sees the private-use characters.
    REQUIRE_TOOL("xmllint");
    Xmllint({"--noout", QString::fromStdString(file)});
    Xmllint({"--noout", QString::fromStdString(folder / "random.albums")});
    EXPECT_EQ(
        Xmllint({"--xpath", "string(/Albums/Album[1]/Image[1])", QString::fromStdString(file)}),
        "/p/caf\uF7E9.jpg\n");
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

// An album list kept as a link (a dotfile) stays one: the first save makes the file the link
// names, private to the user, and later saves change it there.
TEST(AlbumStoreTest, AnAlbumListKeptAsALinkStaysALink)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "data");
    std::filesystem::create_directories(folder / "dotfiles");
    const std::string file = folder / "data/lumbra.albums";
    std::filesystem::create_symlink("../dotfiles/albums.xml", file);
    for (const char* title : {"First", "Second"}) {
        SCOPED_TRACE(title);
        CAlbumStore store;
        ASSERT_TRUE(store.Add(Images({"/a.jpg"}), title));
        ASSERT_TRUE(store.Save(file));
        EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(file)));
        struct stat st = {};
        ASSERT_EQ(::stat((folder / "dotfiles/albums.xml").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        CAlbumStore read;
        ASSERT_TRUE(read.Load(folder / "dotfiles/albums.xml"));
        EXPECT_EQ(read, store);
    }
}

// A save killed before its rename leaves its temporary beside the albums file; the next save
// removes it, but never one a live save of another process still holds, nor a user's file.
TEST(AlbumStoreTest, SavingRemovesTheTemporariesOfKilledSavesOnly)
{
    TempFolder folder;
    const std::string file = folder / "lumbra.albums";
    const std::string stale = testsupport::DeadWriterTemporary(file);
    ASSERT_FALSE(stale.empty());
    std::string held;
    const int heldFd = platform::CreateTemporaryBeside(file, 0600, held);
    ASSERT_GE(heldFd, 0);
    const std::string user = folder / ".lumbra.albums.~lumbra1234567.tmp";
    {
        std::FILE* out = std::fopen(user.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fclose(out);
    }

    CAlbumStore store;
    ASSERT_TRUE(store.Add(Images({"/a.jpg"}), "Trip"));
    ASSERT_TRUE(store.Save(file));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(held));
    EXPECT_TRUE(std::filesystem::exists(user));
    ::close(heldFd);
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
