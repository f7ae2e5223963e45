// The compound-file reader on files of our test writer and of an independent one (gsf), broken
// files refused with their reason, and the old thumbnail archive on top of it.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>

#include "framework/CompoundFile.h"
#include "framework/QvArchiveFile.h"
#include "testsupport/CompoundFileWriter.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TestEnvironment.h"

using testsupport::ArchiveEntrySpec;
using testsupport::CompoundFileWriter;

namespace {

// An array rather than a pointer, so that sizeof kHeader - 1 gives the length of the text, 18,
// from which the tests below work out offsets in the index.
const char kHeader[] = "lumbra archive 1.0";

// mkpath also succeeds when the folder is there already, so each helper and test can ask for it
// without checking first.
std::string Folder()
{
    const std::string folder = testsupport::PrivateHome() + "/compound";
    QDir().mkpath(QString::fromStdString(folder));
    return folder;
}

// The name may contain a subfolder, but that must exist already. An existing file of the same name
// is overwritten, which lets the loops below reuse one name.
std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = Folder() + "/" + name;
    // The stream is a temporary that ends with this statement, so the bytes are flushed and the
    // file is closed before the path is handed to a reader.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// A file that cannot be opened gives an empty vector, not a failure, so the comparison in the
// caller has to notice it.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same size and seed give the same bytes each time, so the tests keep no copies: they call
// this again with the seed they wrote with to get the expected contents.
std::vector<uint8_t> Noise(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = uint8_t(random());
    return bytes;
}

// The expectations here do not stop the test: after a failed open the function goes on with
// whatever size the stream has, and the caller's comparison fails as well.
std::vector<uint8_t> ReadWhole(CCompoundFile& file, const std::string& name)
{
    CCompoundStream stream;
    EXPECT_EQ(file.OpenStream(name, stream), CompoundFileError::None) << name;
    std::vector<uint8_t> bytes(stream.size);
    EXPECT_TRUE(file.ReadStream(stream, 0, bytes)) << name;
    return bytes;
}

// Runs a program and gives its standard output; fails the test when it does not end well.
QByteArray RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // False after 30 seconds without an end, and also when the program could not be started, so a
    // missing tool shows up here.
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

}  // namespace

TEST(CompoundFileTest, StreamsComeBackByteForByte)
{
    // Mini streams (below 4096 bytes), regular ones, an empty one, in both sector sizes.
    const std::vector<std::pair<std::string, size_t>> streams = {
        {"Index", 100}, {"Edge", 4095}, {"Data", 4096}, {"Large", 70001}, {"Empty", 0}};
    for (const int version : {3, 4}) {
        CompoundFileWriter writer(version);
        unsigned seed = 1;
        // Seeds follow the order of the list: Index gets 1, Edge 2, Data 3, Large 4 and Empty 5.
        // Different seeds make a mix-up of two streams visible.
        for (const auto& [name, size] : streams) writer.AddStream(name, Noise(size, seed++));
        const std::string path = WriteFile("round.cfb", writer.Build());

        CCompoundFile file;
        ASSERT_EQ(file.Open(path), CompoundFileError::None) << version;
        std::vector<std::string> names = file.StreamNames();
        // Sorted so that the check does not depend on the order in which the reader lists the
        // streams.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Data", "Edge", "Empty", "Index", "Large"}));
        // Back to the first seed, so that the loop below produces the same noise for each stream
        // as the writing loop did.
        seed = 1;
        for (const auto& [name, size] : streams)
            EXPECT_EQ(ReadWhole(file, name), Noise(size, seed++)) << name << " v" << version;

        // Names are compared as the format compares them; a read crosses sector borders and
        // never passes the stream's end.
        CCompoundStream large;
        ASSERT_EQ(file.OpenStream("LARGE", large), CompoundFileError::None);
        // Seed 4 because Large is the fourth stream of the list; moving it there means changing
        // this number too.
        const std::vector<uint8_t> expected = Noise(70001, 4);
        std::vector<uint8_t> part(5000);
        // Bytes 4000 to 8999 lie across the borders at 4096 and 8192, so the read is put together
        // from several sectors even with the 4096-byte sectors of version 4.
        EXPECT_TRUE(file.ReadStream(large, 4000, part));
        EXPECT_TRUE(std::equal(part.begin(), part.end(), expected.begin() + 4000));
        std::vector<uint8_t> tail(2);
        // The last byte of the stream is number 70000. A read of two bytes from there would need
        // byte 70001 as well, and it is refused as a whole instead of being shortened.
        EXPECT_FALSE(file.ReadStream(large, 70000, tail));
        // Reading nothing exactly at the end is still within the stream and succeeds.
        EXPECT_TRUE(file.ReadStream(large, 70001, std::span<uint8_t>()));
        CCompoundStream missing;
        EXPECT_EQ(file.OpenStream("Nothing", missing), CompoundFileError::NoSuchStream);
    }
}

TEST(CompoundFileTest, TablesBeyondTheHeaderAreFollowed)
{
    // More than 109 table sectors: the rest are listed in extension sectors.
    CompoundFileWriter writer(3);
    // 7500000 bytes take 14649 sectors of 512 bytes. A table sector holds 128 entries, so at least
    // 115 of them are needed, more than the 109 the header has room for. Below about 7.1 million
    // bytes the test would lose its point.
    const std::vector<uint8_t> big = Noise(7500000, 9);
    writer.AddStream("Big", big);
    writer.AddStream("Small", Noise(300, 10));
    const std::string path = WriteFile("extended.cfb", writer.Build());
    // Makes sure of the premise: without an extension sector the reads below would pass without
    // touching the code this test is for.
    ASSERT_NE(writer.FirstExtensionSector(), CompoundFileWriter::kEndOfChain);
    CCompoundFile file;
    ASSERT_EQ(file.Open(path), CompoundFileError::None);
    EXPECT_EQ(ReadWhole(file, "Big"), big);
    EXPECT_EQ(ReadWhole(file, "Small"), Noise(300, 10));
    // Removed at once because it takes more than 7 MB, unlike the small files that the other tests
    // leave in the folder.
    std::remove(path.c_str());
}

TEST(CompoundFileTest, AgreesWithAnIndependentImplementation)
{
    REQUIRE_TOOL("gsf");
    // Ours, read by gsf.
    CompoundFileWriter writer(3);
    // 333 bytes go into the mini stream and 20000 into regular sectors, so the other reader has to
    // follow both kinds of chain.
    writer.AddStream("Index", Noise(333, 1));
    writer.AddStream("Data", Noise(20000, 2));
    const std::string ours = WriteFile("ours.cfb", writer.Build());
    const QString oursQ = QString::fromStdString(ours);
    const QByteArray listing = RunTool("gsf", {"list", oursQ});
    EXPECT_TRUE(listing.contains("333 Index")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("20000 Data")) << listing.toStdString();
    const QByteArray index = RunTool("gsf", {"cat", oursQ, "Index"});
    const QByteArray data = RunTool("gsf", {"cat", oursQ, "Data"});
    EXPECT_EQ(std::vector<uint8_t>(index.begin(), index.end()), Noise(333, 1));
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), Noise(20000, 2));

    // gsf's, read by us: a small stream in its mini stream and a large one.
    const std::string folder = Folder() + "/gsf-in";
    // WriteFile creates only the outer folder, so the subfolder has to be made before anything is
    // written into it.
    QDir().mkpath(QString::fromStdString(folder));
    WriteFile("gsf-in/Index", Noise(1000, 3));
    WriteFile("gsf-in/Data", Noise(123457, 4));
    const std::string theirs = Folder() + "/theirs.cfb";
    // Clears what an earlier run may have left, so that the file opened below can only be the one
    // gsf writes now.
    std::remove(theirs.c_str());
    RunTool("gsf",
            {"createole", QString::fromStdString(theirs), QString::fromStdString(folder + "/Index"),
             QString::fromStdString(folder + "/Data")});
    CCompoundFile file;
    ASSERT_EQ(file.Open(theirs), CompoundFileError::None);
    EXPECT_EQ(ReadWhole(file, "Index"), Noise(1000, 3));
    EXPECT_EQ(ReadWhole(file, "Data"), Noise(123457, 4));
}

TEST(CompoundFileTest, MalformedFilesAreRefusedWithTheirReason)
{
    CompoundFileWriter writer(3);
    writer.AddStream("Index", Noise(200, 1));
    writer.AddStream("Data", Noise(5000, 2));
    writer.AddStream("More", Noise(1500, 3));
    const std::vector<uint8_t> good = writer.Build();
    const auto put = CompoundFileWriter::Put32;
    // Data's 5000 bytes take ten sectors. The cycle case sends the fourth, data + 3, back to the
    // first, and so counts on the writer placing the chain in consecutive sectors.
    const uint32_t data = writer.StreamStart("Data");
    // The root and the three streams make four directory entries of 128 bytes, which just fill one
    // sector. The mini chain case relies on this when it takes directory + 1 for the mini table;
    // one more stream would need a second directory sector.
    const uint32_t directory = writer.FirstDirectorySector();

    // One kind of damage and where it must be noticed. Damage to the header, the tables or the
    // directory fails in Open; damage to a single stream's chain or size leaves Open successful
    // and fails in OpenStream.
    struct Case
    {
        const char* what;
        // Changes the copy of the intact file in place; it may also shorten it.
        std::function<void(std::vector<uint8_t>&)> breakIt;
        CompoundFileError open;
        // The stream that fails when opening succeeded, and its error.
        const char* stream = nullptr;
        CompoundFileError streamError = CompoundFileError::None;
    };
    // The small offsets below 80 used directly are header fields; those added to
    // DirectoryEntryOffset are fields of one directory entry, such as 66 for its type, 76 for its
    // child and 120 for its size.
    const Case cases[] = {
        {"empty file", [](auto& f) { f.clear(); }, CompoundFileError::NotCompoundFile},
        {"truncated header", [](auto& f) { f.resize(300); }, CompoundFileError::NotCompoundFile},
        {"header only", [](auto& f) { f.resize(512); }, CompoundFileError::BadAllocationTable},
        {"other signature", [](auto& f) { f[0] = 'P'; }, CompoundFileError::NotCompoundFile},
        {"sector size of no version", [](auto& f) { f[30] = 10; },
         CompoundFileError::NotCompoundFile},
        {"more table sectors than the file", [&](auto& f) { put(f, 44, 1000000); },
         CompoundFileError::BadAllocationTable},
        {"table sector outside the file", [&](auto& f) { put(f, 76, 999999); },
         CompoundFileError::BadAllocationTable},
        {"directory pointing out of the file", [&](auto& f) { put(f, 48, 123456); },
         CompoundFileError::BadDirectory},
        {"directory chain in a cycle",
         [&](auto& f) { put(f, writer.TableEntryOffset(directory), directory); },
         CompoundFileError::BadDirectory},
        {"root entry of another type", [&](auto& f) { f[writer.DirectoryEntryOffset(0) + 66] = 1; },
         CompoundFileError::BadDirectory},
        {"sibling tree in a loop",
         [&](auto& f) {
             const size_t entry = writer.DirectoryEntryOffset(writer.StreamId("Index"));
             // The left link now leads to entry 0, the root, and the right link back to the entry
             // itself. A walk through the tree that did not notice entries met before would never
             // end.
             put(f, entry + 68, 0);
             put(f, entry + 72, writer.StreamId("Index"));
         },
         CompoundFileError::BadDirectory},
        {"sibling outside the directory",
         [&](auto& f) { put(f, writer.DirectoryEntryOffset(0) + 76, 5000); },
         CompoundFileError::BadDirectory},
        {"mini stream larger than its chain",
         [&](auto& f) { put(f, writer.DirectoryEntryOffset(0) + 120, 0x7FFFFFFF); },
         CompoundFileError::BadStream},
        {"stream chain in a cycle",
         [&](auto& f) { put(f, writer.TableEntryOffset(data + 3), data); }, CompoundFileError::None,
         "Data", CompoundFileError::BadAllocationTable},
        {"stream chain out of the table",
         [&](auto& f) { put(f, writer.TableEntryOffset(data), 0x00FFFFFF); },
         CompoundFileError::None, "Data", CompoundFileError::BadAllocationTable},
        {"stream size beyond the file",
         [&](auto& f) {
             // Far more than the file holds, and above the range of a signed 32-bit number, so a
             // reader that kept sizes in an int would see a negative one.
             put(f, writer.DirectoryEntryOffset(writer.StreamId("Data")) + 120, 3000000000u);
         },
         CompoundFileError::None, "Data", CompoundFileError::BadStream},
        {"small stream size beyond its mini chain",
         [&](auto& f) {
             // Still below 4096, so the stream is looked up in the mini stream as before. 4000
             // bytes would need 63 mini sectors of 64 bytes, but the chain for the real 200 bytes
             // has only 4.
             put(f, writer.DirectoryEntryOffset(writer.StreamId("Index")) + 120, 4000);
         },
         CompoundFileError::None, "Index", CompoundFileError::BadStream},
        {"mini chain in a cycle",
         [&](auto& f) {
             // The mini table follows the directory; the first mini stream starts at 0.
             const uint32_t miniTable = directory + 1;
             const uint32_t first = writer.StreamStart("More");
             // More's 1500 bytes take 24 mini sectors. With the third one pointing back to the
             // first, the chain goes round before it has supplied them. Table entries are 4 bytes
             // wide, hence the factor.
             put(f, writer.Offset(miniTable) + 4 * (first + 2), first);
         },
         CompoundFileError::None, "More", CompoundFileError::BadAllocationTable},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that the damage does not add up.
        std::vector<uint8_t> bytes = good;
        c.breakIt(bytes);
        const std::string path = WriteFile("broken.cfb", bytes);
        CCompoundFile file;
        EXPECT_EQ(file.Open(path), c.open) << c.what;
        // The returned error, the stored one and the open state must agree, whether or not opening
        // succeeded.
        EXPECT_EQ(file.LastError(), c.open) << c.what;
        EXPECT_EQ(file.IsOpen(), c.open == CompoundFileError::None) << c.what;
        if (c.stream) {
            CCompoundStream stream;
            EXPECT_EQ(file.OpenStream(c.stream, stream), c.streamError) << c.what;
            // A stream that failed to open must report no bytes, so that a buffer sized from it,
            // as in ReadWhole, stays empty.
            EXPECT_EQ(stream.size, 0u) << c.what;
        }
    }

    // A file cut inside a stream: the stream's last sectors are gone from the file.
    std::vector<uint8_t> cut = good;
    // Everything after the first 1000 bytes of Data goes, so its second sector is already
    // incomplete. Opening must still work, which needs the table and the directory to lie before
    // this point.
    cut.resize(writer.Offset(data) + 1000);
    CCompoundFile file;
    ASSERT_EQ(file.Open(WriteFile("cut.cfb", cut)), CompoundFileError::None);
    CCompoundStream stream;
    // Which error it is stays open here; the test asks only that the stream is not handed out.
    EXPECT_NE(file.OpenStream("Data", stream), CompoundFileError::None);
    EXPECT_EQ(file.Open(Folder() + "/never-there.cfb"), CompoundFileError::CannotRead);
    // A folder counts as unreadable, not as a file of the wrong format. Some systems let a folder
    // be opened and fail only at the first read, so both steps matter.
    EXPECT_EQ(file.Open(Folder()), CompoundFileError::CannotRead);
}

TEST(CompoundFileTest, ArchiveEntriesAreFoundAndExtracted)
{
    const std::vector<uint8_t> thumbnail = Noise(5000, 7);
    const std::vector<uint8_t> record = Noise(304, 8);
    // With the key's start, a name of the longest length allowed.
    const std::string longName(CqvArchiveFile::kMaxNameLength - 17, 'n');
    const std::string path = WriteFile(
        "archive.db",
        testsupport::BuildArchive(
            kHeader, {
                         {"987:EOS_DIGITAL:\\DCIM\\IMG_0001.JPG", thumbnail, record, 123456},
                         {"C:\\Photos\\Only Data.jpg", {}, record, 42},
                         {"C:\\Photos\\only data.JPG", {}, {1, 2, 3}, 43},
                         {"987:EOS_DIGITAL:\\" + longName, {9}, {}, 7},
                         {"/nothing/at/all.jpg", {}, {}, 0},
                     }));
    // The text given here is what the archive's own header must match; the next test opens one
    // with a different text and gets WrongHeader.
    CqvArchiveFile archive(kHeader);
    ASSERT_TRUE(archive.Open(path));
    EXPECT_EQ(archive.LastError(), ArchiveError::None);

    std::set<std::string> names;
    archive.GetEntryNames(names);
    // A later record of the same key (here: the same name but for case) replaces an earlier.
    EXPECT_EQ(names, (std::set<std::string>{
                         "987:EOS_DIGITAL:\\DCIM\\IMG_0001.JPG", "C:\\Photos\\only data.JPG",
                         "987:EOS_DIGITAL:\\" + longName, "/nothing/at/all.jpg"}));
    // The result is the number stored with the entry, found whatever the case of the letters in
    // the name.
    EXPECT_EQ(archive.FindEntry("987:eos_digital:\\dcim\\img_0001.jpg"), 123456);
    // 43 comes from the later of the two records for this name; 42 would mean that the earlier one
    // was still in use.
    EXPECT_EQ(archive.FindEntry("C:\\PHOTOS\\ONLY DATA.JPG"), 43);
    // 0 stands for no entry. The last entry above is stored with 0 as well, so this call cannot
    // tell it from a missing one; only the list of names can.
    EXPECT_EQ(archive.FindEntry("987:EOS_DIGITAL:\\DCIM\\IMG_0002.JPG"), 0);

    // GetFile writes the entry's file block to a file and returns its path. The caller has to
    // remove that file, as the test does after comparing.
    const std::string extracted = archive.GetFile("987:EOS_DIGITAL:\\DCIM\\IMG_0001.JPG");
    ASSERT_FALSE(extracted.empty());
    EXPECT_EQ(ReadFile(extracted), thumbnail);
    std::remove(extracted.c_str());
    EXPECT_EQ(archive.GetData("987:EOS_DIGITAL:\\DCIM\\IMG_0001.JPG"), record);
    // Again the later record: three bytes, not the 304 of the record it replaced.
    EXPECT_EQ(archive.GetData("c:\\photos\\only data.jpg"), (std::vector<uint8_t>{1, 2, 3}));
    const std::string one = archive.GetFile("987:EOS_DIGITAL:\\" + longName);
    EXPECT_EQ(ReadFile(one), (std::vector<uint8_t>{9}));
    std::remove(one.c_str());

    // Nothing to read: no entry, or an empty block; the file is not even opened.
    const int opened = archive.OpenCount();
    EXPECT_EQ(archive.GetFile("C:\\Photos\\only data.JPG"), "");
    EXPECT_TRUE(archive.GetData("987:EOS_DIGITAL:\\" + longName).empty());
    EXPECT_EQ(archive.GetFile("C:\\missing.jpg"), "");
    EXPECT_TRUE(archive.GetData("C:\\missing.jpg").empty());
    EXPECT_EQ(archive.OpenCount(), opened);

    archive.Close();
    EXPECT_EQ(archive.FindEntry("C:\\Photos\\only data.JPG"), 0);
    // Emptied first, so that anything in the set afterwards can only come from the closed archive.
    names.clear();
    archive.GetEntryNames(names);
    EXPECT_TRUE(names.empty());
}

TEST(CompoundFileTest, ForceOpenHoldsTheFileForManyReads)
{
    // Each entry gets its own noise, so a block taken from the wrong entry is noticed, and numbers
    // from 1 to 10, since 0 would look like a missing entry.
    std::vector<ArchiveEntrySpec> entries;
    for (int i = 0; i < 10; ++i)
        entries.push_back(
            {"1:CARD:\\" + std::to_string(i) + ".jpg", Noise(700, unsigned(i)), {}, i + 1});
    const std::string path = WriteFile("forced.db", testsupport::BuildArchive(kHeader, entries));

    CqvArchiveFile archive(kHeader);
    ASSERT_TRUE(archive.Open(path));
    // Taken after Open, so that the opening needed to read the index is not counted.
    int before = archive.OpenCount();
    for (const ArchiveEntrySpec& e : entries) {
        const std::string file = archive.GetFile(e.name);
        EXPECT_EQ(ReadFile(file), e.file);
        std::remove(file.c_str());
    }
    // Without ForceOpen each extraction opens the file again: ten entries, ten openings.
    EXPECT_EQ(archive.OpenCount() - before, 10);

    // Taken before ForceOpen this time, so its own opening is the one counted below and the ten
    // reads must add none.
    before = archive.OpenCount();
    ASSERT_TRUE(archive.ForceOpen());
    for (const ArchiveEntrySpec& e : entries) {
        const std::string file = archive.GetFile(e.name);
        EXPECT_EQ(ReadFile(file), e.file);
        std::remove(file.c_str());
    }
    EXPECT_EQ(archive.OpenCount() - before, 1);
    archive.Close();
    EXPECT_EQ(archive.FindEntry(entries[0].name), 0);
}

TEST(CompoundFileTest, ArchiveIndexLimits)
{
    // Header texts up to 1024 bytes; a longer one is a programming error.
    EXPECT_NO_THROW(CqvArchiveFile(std::string(1024, 'h')));
    EXPECT_THROW(CqvArchiveFile(std::string(1025, 'h')), std::length_error);
    const std::string header1024(1024, 'h');
    CqvArchiveFile wide(header1024);
    // The full 1024 bytes must also be matched when read back from a file, not just accepted by
    // the constructor.
    EXPECT_TRUE(wide.Open(WriteFile("wide.db", testsupport::BuildArchive(header1024, {}))));

    // An empty archive opens with no entries, in either sector size.
    for (const int version : {3, 4}) {
        CqvArchiveFile archive(kHeader);
        EXPECT_TRUE(
            archive.Open(WriteFile("empty.db", testsupport::BuildArchive(kHeader, {}, version))));
        std::set<std::string> names;
        archive.GetEntryNames(names);
        EXPECT_TRUE(names.empty());
    }

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        ArchiveError error;
    };
    std::vector<uint8_t> index, data;
    // Captures data by reference, so it may be called only after BuildArchiveStreams has filled it
    // below. Each call pairs the changed index with the same intact data.
    const auto archiveOf = [&](const std::vector<uint8_t>& indexBytes) {
        CompoundFileWriter writer;
        writer.AddStream("Index", indexBytes);
        writer.AddStream("Data", data);
        return writer.Build();
    };
    testsupport::BuildArchiveStreams(
        kHeader, {{"C:\\a.jpg", {1}, {2}, 1}, {"C:\\b.jpg", {3}, {4}, 2}}, index, data);
    std::vector<uint8_t> wrongMarker = index;
    // Start of the second record: 4 bytes of header length, 18 of header text, 4 of entry count
    // and the first record's 42 make 68. Those 42 are 2 for the marker, 4 for the name length, 8
    // for the name and 28 for the remaining fields.
    const size_t second = 4 + (sizeof kHeader - 1) + 4 + 42;
    // Guards the sum above: if the record layout changes, the test stops here instead of damaging
    // some other byte.
    ASSERT_EQ(wrongMarker[second], 'q');
    wrongMarker[second] = 'Q';
    // Three bytes less leave the last 4-byte field of the second record incomplete.
    std::vector<uint8_t> shortIndex(index.begin(), index.end() - 3);
    std::vector<uint8_t> moreCounted = index;
    // Offset 22 is the low byte of the entry count. It goes from 2 to 3, so the reader looks for a
    // third record where the index has ended.
    moreCounted[4 + sizeof kHeader - 1] = 3;
    std::vector<uint8_t> longName, nameAtLimit;
    // These entries have no blocks, so their data stream is of no interest; archiveOf goes on
    // using the one built above.
    std::vector<uint8_t> unused;
    testsupport::BuildArchiveStreams(kHeader, {{std::string(260, 'x'), {}, {}, 1}}, longName,
                                     unused);
    testsupport::BuildArchiveStreams(kHeader, {{std::string(259, 'x'), {}, {}, 1}}, nameAtLimit,
                                     unused);
    CompoundFileWriter noIndex;
    noIndex.AddStream("Data", data);
    std::vector<uint8_t> negativeHeader = index;
    // Read as a signed number this is -1, and as an unsigned one about 4 GB; either way it must be
    // refused before it is used as a length.
    CompoundFileWriter::Put32(negativeHeader, 0, 0xFFFFFFFF);

    const Case cases[] = {
        {"a text file", {'h', 'e', 'l', 'l', 'o'}, ArchiveError::NotCompoundFile},
        {"another archive", testsupport::BuildArchive("other archive 1.0", {}),
         ArchiveError::WrongHeader},
        {"a negative header length", archiveOf(negativeHeader), ArchiveError::WrongHeader},
        {"no index", noIndex.Build(), ArchiveError::MissingStream},
        {"a wrong marker in the middle", archiveOf(wrongMarker), ArchiveError::BrokenIndex},
        {"an index cut short", archiveOf(shortIndex), ArchiveError::BrokenIndex},
        {"more entries counted than held", archiveOf(moreCounted), ArchiveError::BrokenIndex},
        {"a name of 260 bytes", archiveOf(longName), ArchiveError::BrokenIndex},
        {"a name of 259 bytes", archiveOf(nameAtLimit), ArchiveError::None},
        {"the index intact", archiveOf(index), ArchiveError::None},
    };
    for (const Case& c : cases) {
        CqvArchiveFile archive(kHeader);
        EXPECT_EQ(archive.Open(WriteFile("index.db", c.bytes)), c.error == ArchiveError::None)
            << c.what;
        EXPECT_EQ(archive.LastError(), c.error) << c.what;
        // Entries read before a break are forgotten.
        std::set<std::string> names;
        archive.GetEntryNames(names);
        // Works as an equivalence because both intact cases hold at least one entry. A valid but
        // empty archive added to the table would fail here.
        EXPECT_EQ(names.empty(), c.error != ArchiveError::None) << c.what;
    }
}

TEST(CompoundFileTest, ArchiveBlocksOutsideTheDataStreamAreNotRead)
{
    std::vector<uint8_t> index, data;
    // The two blocks, 100 and 50 bytes, make up the data that the changed offsets and lengths
    // below are measured against.
    testsupport::BuildArchiveStreams(kHeader, {{"C:\\a.jpg", Noise(100, 1), Noise(50, 2), 1}},
                                     index, data);
    // Offset of the first record's fields after its name: 4 + 18 + 4 + 2 + 4 + 8 = 40. The file
    // block's offset is at 40 and its length at 44; the data block's length is at 60 and its
    // offset at 64.
    const size_t fields = 4 + (sizeof kHeader - 1) + 4 + 2 + 4 + 8;
    struct Case
    {
        const char* what;
        size_t field;  // offset in the index record
        uint32_t value;
    };
    // Two values aim at 32-bit sums: 0xFFFFFFF0 is -16 when signed and wraps round when a length
    // is added, and 0x7FFFFFFF overflows a signed sum with any offset above 0. An offset of 149
    // lies inside the 150 bytes, but the 50 bytes from there do not.
    const Case cases[] = {
        {"file offset past the end", fields + 0, 100000},
        {"negative file offset", fields + 0, 0xFFFFFFF0},
        {"file length past the end", fields + 4, 1000},
        {"data length past the end", fields + 4 + 4 + 8 + 4, 0x7FFFFFFF},
        {"data offset past the end", fields + 4 + 4 + 8 + 4 + 4, 149},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> broken = index;
        CompoundFileWriter::Put32(broken, c.field, c.value);
        CompoundFileWriter writer;
        writer.AddStream("Index", broken);
        writer.AddStream("Data", data);
        CqvArchiveFile archive(kHeader);
        // Opening must succeed although a block lies outside: positions are judged when a block is
        // read, not when the index is.
        ASSERT_TRUE(archive.Open(WriteFile("blocks.db", writer.Build()))) << c.what;
        // The file block's two fields take the bytes from 40 to 47; a changed field after them
        // belongs to the data block.
        const bool fileBroken = c.field < fields + 8;
        const std::string file = archive.GetFile("C:\\a.jpg");
        EXPECT_EQ(file.empty(), fileBroken) << c.what;
        if (!file.empty()) std::remove(file.c_str());
        // Exactly one of the two blocks is unreadable in each case, so a bad position must not
        // cost the entry its other block.
        EXPECT_EQ(archive.GetData("C:\\a.jpg").empty(), !fileBroken) << c.what;
    }
}
