// The resource container: round trip of every type, attaching to files, damaged containers,
// the program's own and current modules, and the built English language library.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/AtomicFile.h"
#include "platform/Resources.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/BuildPaths.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Encodes a solid-coloured square as PNG bytes in memory. Expectations build the image again and
// compare bytes, so two calls with the same arguments have to give identical output.
std::string Png(int size, QColor colour)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Binary mode keeps the bytes unchanged. The open is not checked, so a file that cannot be read
// comes back as an empty string.
std::string ReadResourceBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteResourceBytes(const std::string& path, const std::string& bytes)
{
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the caller reads it back. A failed write is not reported here.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Creates the directory but not the file. Names are fixed, so a file left by an earlier call under
// the same name is still there, and callers must truncate or remove it themselves.
std::string TempPath(const std::string& name)
{
    fs::path dir = fs::path(testsupport::PrivateHome()) / "resources-test";
    fs::create_directories(dir);
    return (dir / name).string();
}

// Overwrites four bytes in place, lowest byte first: 0x01020304 is stored as 04 03 02 01. The
// string must already reach at + 4, because indexing neither grows it nor checks the range.
void PutU32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}
void PutU64(std::string& s, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}

// ExpectSample reads this tree by position: item 0 is the File popup, whose children are Recent,
// the separator and Exit in that order. Recent nests one level further, so popups inside popups
// are covered too. Reordering anything here means changing those indexes.
ResMenu SampleMenu()
{
    ResMenuItem exit{ResMenuItem::Command, 32771, "E&xit\tAlt+F4", 0, {}};
    ResMenuItem grayed{ResMenuItem::Command, 32772, "&Print", ResMenuGrayed | ResMenuChecked, {}};
    ResMenuItem separator{ResMenuItem::Separator, 0, "", 0, {}};
    ResMenuItem recent{ResMenuItem::Popup, 0, "&Recent", 0, {grayed}};
    ResMenuItem file{ResMenuItem::Popup, 0, "&File", 0, {recent, separator, exit}};
    return ResMenu{{file, ResMenuItem{ResMenuItem::Command, 7, "Top", 0, {}}}};
}

// The values sit at the edges a format can lose: a negative position and height, an id with all 32
// bits set, an empty caption, a tab inside a text and a non-ASCII title.
ResDialog SampleDialog()
{
    ResDialog d;
    d.caption = "Réglages";
    d.style = 0x80C80000;
    d.x = -5;
    d.y = 10;
    d.width = 200;
    d.height = 120;
    d.items = {{"BUTTON", 1, "OK", 0x50010001, 10, 100, 50, 14},
               {"STATIC", 0xFFFFFFFF, "", 0, 0, 0, 0, 0},
               {"EDIT", 1001, "a\tb", 0x50810080, 10, 10, 180, -12}};
    return d;
}

ResVersion SampleVersion()
{
    ResVersion v;
    // The two versions differ only in the last part. 345 needs more than one byte, so a reader
    // that kept just the low byte would return 89 and be caught.
    const uint16_t product[4] = {4, 6, 12, 0}, file[4] = {4, 6, 12, 345};
    std::copy(product, product + 4, v.product);
    std::copy(file, file + 4, v.file);
    v.strings = {{"ProductName", "lumbra"}, {"CompanyName", "dravelux"}, {"Empty", ""}};
    return v;
}

// One entry of every kind, named types and identifiers included.
ResourceBuilder SampleBuilder()
{
    ResourceBuilder b;
    b.AddString(129, "Unable to find \"it\".\nÜber 日本");
    // An empty string is still an entry: ExpectSample wants "" for 130 but no value for 131. Id
    // 130 is used again for the dialog below, which works because ids are separate per type.
    b.AddString(130, "");
    b.AddMenu(200, SampleMenu());
    b.AddDialog(130, SampleDialog());
    b.SetVersion(SampleVersion());
    b.AddIcon(500, {Png(32, Qt::red), Png(16, Qt::blue)});
    b.Add(RT_BITMAP, 4006, Png(8, Qt::green));
    // The length is given explicitly because the literal starts with a zero byte; without it the
    // string would end up empty.
    b.Add(RT_RCDATA, 3, std::string("\0\1\2\xff", 4));
    b.Add("EXE", 1, "ELF...");
    b.Add("EXE", "SETUP", "named id");
    return b;
}

// Checks a module against SampleBuilder, wherever it was loaded from. A failing ASSERT leaves only
// this helper, not the calling test, which goes on with its next statement.
void ExpectSample(const ResourceModule& m)
{
    EXPECT_EQ(m.String(129), "Unable to find \"it\".\nÜber 日本");
    EXPECT_EQ(m.String(130), "");
    EXPECT_FALSE(m.String(131));

    auto menu = m.Menu(200);
    ASSERT_TRUE(menu);
    ResMenu expected = SampleMenu();
    ASSERT_EQ(menu->items.size(), 2u);
    // Indexing is allowed only because the size was asserted just before; the same order is kept
    // for the nested lists below.
    const ResMenuItem& file = menu->items[0];
    EXPECT_EQ(file.kind, ResMenuItem::Popup);
    EXPECT_EQ(file.text, "&File");
    ASSERT_EQ(file.children.size(), 3u);
    EXPECT_EQ(file.children[1].kind, ResMenuItem::Separator);
    EXPECT_EQ(file.children[2].id, 32771u);
    EXPECT_EQ(file.children[2].text, "E&xit\tAlt+F4");
    ASSERT_EQ(file.children[0].children.size(), 1u);
    EXPECT_EQ(file.children[0].children[0].flags, uint32_t(ResMenuGrayed | ResMenuChecked));
    EXPECT_EQ(menu->items[1].id, 7u);

    auto d = m.Dialog(130);
    ASSERT_TRUE(d);
    ResDialog sd = SampleDialog();
    EXPECT_EQ(d->caption, sd.caption);
    EXPECT_EQ(d->style, sd.style);
    EXPECT_EQ(std::tie(d->x, d->y, d->width, d->height), std::tie(sd.x, sd.y, sd.width, sd.height));
    ASSERT_EQ(d->items.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const auto &a = d->items[i], &b = sd.items[i];
        EXPECT_EQ(std::tie(a.className, a.id, a.text, a.style, a.x, a.y, a.width, a.height),
                  std::tie(b.className, b.id, b.text, b.style, b.x, b.y, b.width, b.height));
    }
    EXPECT_EQ(d->ControlText(1001), "a\tb");
    // A control id the dialog does not have gives an empty text, the same answer as a control
    // whose text is empty.
    EXPECT_EQ(d->ControlText(999), "");

    auto v = m.Version();
    ASSERT_TRUE(v);
    EXPECT_EQ(std::vector<uint16_t>(v->product, v->product + 4),
              (std::vector<uint16_t>{4, 6, 12, 0}));
    EXPECT_EQ(std::vector<uint16_t>(v->file, v->file + 4), (std::vector<uint16_t>{4, 6, 12, 345}));
    EXPECT_EQ(v->strings, SampleVersion().strings);

    auto icon = m.Icon(500);
    ASSERT_EQ(icon.size(), 2u);
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(icon[1])).width(), 16);
    // The raw entry read as one image gives the largest.
    QImage whole = QImage::fromData(QByteArray::fromStdString(*m.Find(RT_ICON, 500)));
    EXPECT_EQ(whole.width(), 32);
    EXPECT_EQ(whole.pixelColor(0, 0), QColor(Qt::red));

    EXPECT_EQ(m.Find(RT_BITMAP, 4006), Png(8, Qt::green));
    EXPECT_EQ(m.Find(RT_RCDATA, 3), std::string("\0\1\2\xff", 4));
    EXPECT_EQ(m.Find("EXE", 1), "ELF...");
    EXPECT_EQ(m.Find("EXE", "SETUP"), "named id");
    EXPECT_FALSE(m.Find("EXE", 2));
    // Type names are case-sensitive, so "exe" does not find entries stored under "EXE".
    EXPECT_FALSE(m.Find("exe", 1));
    // Named ids are listed before numbers, although SETUP was added after 1.
    EXPECT_EQ(m.Ids("EXE"), (std::vector<ResId>{ResId("SETUP"), ResId(1)}));
    EXPECT_EQ(m.Ids(RT_STRING), (std::vector<ResId>{ResId(129), ResId(130)}));
    EXPECT_TRUE(m.Ids(RT_MENU + 100).empty());
}

}  // namespace

TEST(ResourcesTest, EveryTypeSurvivesTheRoundTrip)
{
    ResourceBuilder b = SampleBuilder();
    std::string error;
    auto fromBytes = ResourceModule::FromBytes(b.Serialize(), &error);
    ASSERT_TRUE(fromBytes) << error;
    ExpectSample(*fromBytes);

    // The same through a file, and a builder made from a module keeps every entry.
    std::string path = TempPath("sample.res");
    ASSERT_TRUE(b.WriteFile(path, &error)) << error;
    auto loaded = ResourceModule::Load(path, &error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->Path(), path);
    ExpectSample(*loaded);
    // Compares whole containers, so serializing must give the same bytes for the same entries,
    // also when they come from a loaded module.
    EXPECT_EQ(ResourceBuilder(*loaded).Serialize(), b.Serialize());

    // A container without entries is valid: it loads, and asking for ids gives an empty list
    // instead of a failure.
    ResourceBuilder empty;
    auto none = ResourceModule::FromBytes(empty.Serialize(), &error);
    ASSERT_TRUE(none) << error;
    EXPECT_TRUE(none->Ids(RT_STRING).empty());
}

TEST(ResourcesTest, AttachReplacesTheContainerAndKeepsPrefixAndMode)
{
    std::string prefix;
    // Adding i / 256 shifts the pattern by one per 256 bytes, so neighbouring blocks differ: byte
    // 0 is 0 and byte 256 is 1. A block copied to the wrong neighbour would show in the
    // comparison.
    for (int i = 0; i < 300000; ++i) prefix += char(i * 7 + i / 256);
    std::string path = TempPath("program");
    WriteResourceBytes(path, prefix);
    // An uncommon mode, so that a file recreated with default permissions cannot match by chance.
    ASSERT_EQ(::chmod(path.c_str(), 0751), 0);

    std::string error;
    ASSERT_TRUE(SampleBuilder().AttachTo(path, &error)) << error;
    std::string once = ReadResourceBytes(path);
    EXPECT_EQ(once.substr(0, prefix.size()), prefix);
    auto first = ResourceModule::Load(path, &error);
    ASSERT_TRUE(first) << error;
    ExpectSample(*first);

    ResourceBuilder second;
    second.AddString(128, "lumbra");
    ASSERT_TRUE(second.AttachTo(path, &error)) << error;
    std::string twice = ReadResourceBytes(path);
    // Exact equality shows that the first container was cut off before the second was written. Had
    // it only been appended, the file would be longer, though loading from the end might look the
    // same.
    EXPECT_EQ(twice, prefix + second.Serialize());
    auto reloaded = ResourceModule::Load(path);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->Ids(RT_STRING), std::vector<ResId>{ResId(128)});
    EXPECT_FALSE(reloaded->Menu(200));

    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions together with the set-id and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    // No temporary file is left beside it.
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path())) {
        // The directory is shared with the other tests, so extra files are expected and only names
        // that look like leftovers of this write count.
        const std::string name = e.path().filename().string();
        EXPECT_FALSE(name.starts_with("program.") || IsTemporaryBesideName(name)) << name;
    }

    // A symbolic link gives way to the new program; the file it named stays as it was.
    std::string link = TempPath("program-link");
    // An earlier run leaves a regular file under this name, and create_symlink throws if the name
    // exists. Removing a name that is not there does no harm.
    fs::remove(link);
    fs::create_symlink(path, link);
    const std::string named = ReadResourceBytes(path);
    ASSERT_TRUE(SampleBuilder().AttachTo(link, &error)) << error;
    EXPECT_FALSE(fs::is_symlink(link));
    // The content was read through the link, so the prefix is carried over, and the container that
    // came with it is replaced by the sample one.
    EXPECT_EQ(ReadResourceBytes(link), prefix + SampleBuilder().Serialize());
    EXPECT_EQ(ReadResourceBytes(path), named);
}

TEST(ResourcesTest, AttachLeavesAFileWithADamagedContainerAlone)
{
    std::string path = TempPath("damaged");
    // The trailer is the last 32 bytes and starts with the 8-byte size, so the directory offset
    // sits 24 bytes before the end. The value written there is the whole file's length, 6 more
    // than the container's because of "prefix".
    std::string bytes = "prefix" + SampleBuilder().Serialize();
    // A directory offset past the directory's end.
    PutU64(bytes, bytes.size() - 24, bytes.size());
    WriteResourceBytes(path, bytes);
    std::string error;
    EXPECT_FALSE(SampleBuilder().AttachTo(path, &error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    // A damaged container is not treated as absent: nothing is appended after it and nothing is
    // cut off.
    EXPECT_EQ(ReadResourceBytes(path), bytes);

    // Attaching needs an existing file; it reports failure and does not create one.
    EXPECT_FALSE(SampleBuilder().AttachTo(TempPath("missing-file"), &error));
    EXPECT_FALSE(fs::exists(TempPath("missing-file")));
}

// Starts from a small valid container and breaks one field at a time, then goes through
// truncations and flipped bytes of the full sample. Offsets are computed from the trailer and
// directory layout, so a format change has to be followed here.
TEST(ResourcesTest, DamagedContainersFailCleanly)
{
    ResourceBuilder simple;
    for (uint32_t id : {1, 2, 3}) simple.Add(RT_RCDATA, id, "data " + std::to_string(id));
    const std::string good = simple.Serialize();
    const size_t n = good.size();
    // Layout of the end: ... directory, then size(8) directoryOffset(8) count(4) version(2)
    // reserved(2) magic(8).
    const size_t trailer = n - 32;
    // Works on a fresh copy each time, so a case carries its own change and none from the cases
    // before it.
    auto with = [&](auto change) {
        std::string s = good;
        change(s);
        return s;
    };
    // Reads the offset back lowest byte first, the reverse of PutU64. The cast to uint8_t stops
    // bytes from 0x80 up from being sign-extended into the higher bits.
    uint64_t directoryOffset = 0;
    for (int i = 0; i < 8; ++i)
        directoryOffset |= uint64_t(uint8_t(good[trailer + 8 + size_t(i)])) << (8 * i);
    // Offsets count from the container's start. The string holds nothing but the container, so the
    // offset can index it directly.
    const size_t dir = size_t(directoryOffset);

    // The good container has three entries, hence the counts 4 and 2. A size of 5 is smaller than
    // the 32-byte trailer itself. The duplicate case writes at dir + 6, just past the id's kind
    // byte, turning the first entry's id into 2, which another entry already has.
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"no container", "just some file bytes that are long enough to hold a trailer"},
        {"container size too small", with([&](std::string& s) { PutU64(s, trailer, 5); })},
        {"container size beyond the data",
         with([&](std::string& s) { PutU64(s, trailer, n + 1); })},
        {"huge container size", with([&](std::string& s) { PutU64(s, trailer, ~uint64_t(0)); })},
        {"directory offset beyond", with([&](std::string& s) { PutU64(s, trailer + 8, n); })},
        {"huge count", with([&](std::string& s) { PutU32(s, trailer + 16, 0xFFFFFFFF); })},
        {"count one too many", with([&](std::string& s) { PutU32(s, trailer + 16, 4); })},
        {"count one too few", with([&](std::string& s) { PutU32(s, trailer + 16, 2); })},
        {"unknown version", with([&](std::string& s) { s[trailer + 20] = 2; })},
        {"bad id kind", with([&](std::string& s) { s[dir] = 7; })},
        // The first entry: type (kind, number) at dir, id at dir + 5, offset at dir + 10, size
        // at dir + 18.
        {"entry offset beyond", with([&](std::string& s) { PutU64(s, dir + 10, dir); })},
        {"entry size beyond", with([&](std::string& s) { PutU64(s, dir + 18, dir + 1); })},
        {"huge entry size", with([&](std::string& s) { PutU64(s, dir + 18, ~uint64_t(0)); })},
        {"duplicate entry", with([&](std::string& s) { PutU32(s, dir + 6, 2); })},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so a message from one case cannot satisfy the check of the
        // next.
        std::string error;
        EXPECT_FALSE(ResourceModule::FromBytes(c.bytes, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        std::string path = TempPath("case.res");
        WriteResourceBytes(path, c.bytes);
        EXPECT_FALSE(ResourceModule::Load(path)) << c.what;
    }

    // Every truncation fails, and no single garbled byte crashes a reader.
    const std::string sample = SampleBuilder().Serialize();
    // Stops one short of the full length, which would load. Each cut removes the end of the
    // trailer.
    for (size_t len = 0; len < sample.size(); ++len) {
        EXPECT_FALSE(ResourceModule::FromBytes(sample.substr(0, len))) << len;
    }
    for (size_t at = 0; at < sample.size(); ++at) {
        // Flips the lowest bit, the highest bit and all bits. None of the masks is zero, so the
        // byte really changes.
        for (uint8_t x : {0x01, 0x80, 0xFF}) {
            std::string s = sample;
            s[at] = char(s[at] ^ x);
            // Loading may succeed, for instance when the byte lies in an entry's data, so neither
            // outcome is a failure. The readers are then called because loading does not decode
            // the entries; their results are ignored, and getting through the loop is the check.
            if (auto m = ResourceModule::FromBytes(s)) {
                m->Menu(200);
                m->Dialog(130);
                m->Version();
                m->Icon(500);
            }
        }
    }
}

// The container itself is sound and loads; only the contents of entries are bad. Each reader must
// then answer as if its entry were absent.
TEST(ResourcesTest, DamagedEntriesReadAsMissing)
{
    ResourceBuilder b;
    b.Add(RT_MENU, 1, "\x01");
    b.Add(RT_DIALOG, 1, std::string("\x01\x00\xff\xff\xff\xff", 6));
    b.Add(RT_VERSION, 1, std::string("\x02\x00", 2));
    b.Add(RT_ICON, 1, "not a png");
    // A valid image followed by extra bytes is rejected as well, not cut down to the part that
    // decodes.
    b.Add(RT_ICON, 2, Png(4, Qt::red) + "trailing");
    // A menu nested far deeper than any real one.
    std::string deep("\x01\x00", 2);
    // Each round adds 5 + 12 = 17 bytes that open one more level, so 100 levels take only 1702
    // bytes with the start. A reader that recurses needs a depth limit of its own, as the entry's
    // size does not hold it back.
    for (int i = 0; i < 100; ++i) {
        deep.append("\x01\x00\x00\x00\x02", 5);
        deep.append(12, '\0');
    }
    b.Add(RT_MENU, 2, deep);
    ResMenu ok{{ResMenuItem{ResMenuItem::Command, 1, "x", 0, {}}}};
    b.AddMenu(3, ok);
    auto m = ResourceModule::FromBytes(b.Serialize());
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->Menu(1));
    EXPECT_FALSE(m->Menu(2));
    // An intact menu beside the broken ones still reads, so damage stays within its entry.
    EXPECT_TRUE(m->Menu(3));
    EXPECT_FALSE(m->Dialog(1));
    EXPECT_FALSE(m->Version());
    EXPECT_TRUE(m->Icon(1).empty());
    EXPECT_TRUE(m->Icon(2).empty());
}

TEST(ResourcesTest, LoadReadsOnlyTheContainerAtTheEnd)
{
    // A sparse file of 4 GiB with a container at its end: loading must not read the rest.
    std::string path = TempPath("big");
    const std::string container = SampleBuilder().Serialize();
    // The cast comes before the shift because 4 << 30 does not fit an int. The result, 4294967296,
    // is also one more than 32 bits can hold, so narrow offset arithmetic would fail here.
    const off_t size = off_t(4) << 30;
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Writing only the last bytes leaves a hole in front, which reads as zeros and takes no disk
    // space where the file system supports sparse files.
    ASSERT_EQ(::pwrite(fd, container.data(), container.size(), size - off_t(container.size())),
              ssize_t(container.size()));
    ::close(fd);
    std::string error;
    auto m = ResourceModule::Load(path, &error);
    ASSERT_TRUE(m) << error;
    ExpectSample(*m);
    fs::remove(path);
}

TEST(ResourcesTest, LoadEndingAtFindsTheContainerBeforeAppendedData)
{
    // A program followed by more data (a built show): the container is found where the
    // program ends; the file's own end carries none.
    std::string path = TempPath("followed");
    const std::string container = SampleBuilder().Serialize();
    // The literal is split after \x7f because a hex escape takes as many hex digits as follow, and
    // the E of ELF would be read as one.
    const std::string program =
        "\x7f"
        "ELF program" +
        container;
    WriteResourceBytes(path, program + "appended show data");
    std::string error;
    // Load looks for the trailer at the very end of the file, where the appended data now is.
    EXPECT_FALSE(ResourceModule::Load(path, &error));
    auto m = ResourceModule::LoadEndingAt(path, program.size(), &error);
    ASSERT_TRUE(m) << error;
    ExpectSample(*m);
    // An end inside the container finds none; an end past the file means the file's end.
    EXPECT_FALSE(ResourceModule::LoadEndingAt(path, program.size() - 1));
    // Written again without the appended data, so that the file's end is the container's end when
    // the limit beyond it is cut back.
    WriteResourceBytes(path, program);
    EXPECT_TRUE(ResourceModule::LoadEndingAt(path, program.size() + 1000));
    fs::remove(path);
}

TEST(ResourcesTest, OwnAndCurrentResources)
{
    auto own = OwnResources();
    ASSERT_TRUE(own);
    EXPECT_EQ(fs::path(own->Path()).filename(), "lumbra_platform_tests");
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes its own element and the vector never moves.
    // The index is captured by value because the loop goes on changing it.
    std::vector<std::shared_ptr<const ResourceModule>> seen(4);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = OwnResources(); });
    for (auto& t : threads) t.join();
    // Compares pointers, not contents: callers on all threads must share the one module.
    for (const auto& s : seen) EXPECT_EQ(s, own);

    EXPECT_EQ(CurrentResources(), own);
    auto library = ResourceModule::FromBytes(SampleBuilder().Serialize());
    SetCurrentResources(library);
    EXPECT_EQ(CurrentResources(), library);
    // Null switches back to the program's own module, which also keeps the sample library from
    // reaching tests that run later in this process.
    SetCurrentResources(nullptr);
    EXPECT_EQ(CurrentResources(), own);
}

// Reads the library from the build directory, so it has to be built before this test runs. The ids
// and texts are those of the real resource source and must change together with it.
TEST(ResourcesTest, EnglishLanguageLibrary)
{
    std::string error;
    auto m =
        ResourceModule::Load(testsupport::BinaryDir() + "/share/lumbra/lumbra.English.res", &error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->String(128), "lumbra");
    EXPECT_EQ(m->String(129),
              "Unable to find a valid language resource file. Please reinstall software.");
    for (uint32_t id : {5037u, 5153u, 5154u, 5184u, 5436u}) {
        // value_or makes an absent string count as empty, so both fail the same check.
        EXPECT_FALSE(m->String(id).value_or("").empty()) << id;
    }
    EXPECT_EQ(m->String(5153), "Do not show this message again");
    auto v = m->Version();
    ASSERT_TRUE(v);
    // Only the first two parts are fixed here; the other two can change without touching this
    // test.
    EXPECT_EQ(v->product[0], 4);
    EXPECT_EQ(v->product[1], 6);
    EXPECT_EQ(v->strings["ProductName"], "lumbra");
    auto icon = m->Icon(500);
    // The order matters as well as the count: the 32-pixel image comes first, then the 16-pixel
    // one.
    ASSERT_EQ(icon.size(), 2u);
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(icon[0])).size(), QSize(32, 32));
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(icon[1])).size(), QSize(16, 16));
}
