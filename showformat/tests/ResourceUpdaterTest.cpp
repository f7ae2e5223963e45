// The resource updater on small generated PE32 images (the section's bytes and the header
// fields it patches, growing, refusing to grow, shrinking, the size repair) and on programs of
// our own kind (pack and trailer at the end, found again by the players' reader).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "showformat/ResourcePack.h"
#include "showformat/ResourceUpdater.h"
#include "showformat/ShowPayload.h"
#include "platform/Resources.h"
#include "showformat/tests/ShowFileTestSupport.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/ReadOnlyFolder.h"

using namespace media;
using namespace showtest;
namespace fs = std::filesystem;

namespace {

// A PE32 image: headers in the first 0x200 bytes, ".text" (VA 0x1000, 0x200 bytes at 0x200),
// ".rsrc" (VA 0x2000, rsrcRaw bytes at 0x400), and optionally ".reloc" after it. Section
// alignment 0x1000, file alignment 0x200.
constexpr uint32_t kPeAt = 0x80;
constexpr uint32_t kOptional = kPeAt + 4 + 20;
constexpr uint32_t kSections = kOptional + 224;
constexpr uint32_t kRsrcHeader = kSections + 40;
constexpr uint32_t kRsrcAt = 0x400;
constexpr uint32_t kRsrcVa = 0x2000;

std::string MakePe(const std::string& rsrc, uint32_t rsrcRaw, bool relocAfter,
                   uint32_t rsrcVirtualSize = 0x10)
{
    const uint16_t count = relocAfter ? 3 : 2;
    std::string pe(0x400, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    Put32(pe, 60, kPeAt);
    pe.replace(kPeAt, 4, std::string("PE\0\0", 4));
    Put16(pe, kPeAt + 4, 0x14C);
    Put16(pe, kPeAt + 6, count);
    Put16(pe, kPeAt + 20, 224);
    Put16(pe, kOptional, 0x10B);
    Put32(pe, kOptional + 32, 0x1000);
    Put32(pe, kOptional + 36, 0x200);
    Put32(pe, kOptional + 56, relocAfter ? 0x4000 : 0x3000);
    Put32(pe, kOptional + 60, 0x200);
    Put32(pe, kOptional + 92, 16);
    Put32(pe, kOptional + 112, kRsrcVa);
    Put32(pe, kOptional + 116, rsrcVirtualSize);
    auto section = [&](int i, const char* name, uint32_t vs, uint32_t va, uint32_t raw,
                       uint32_t at) {
        const size_t h = kSections + 40 * size_t(i);
        pe.replace(h, std::strlen(name), name);
        Put32(pe, h + 8, vs);
        Put32(pe, h + 12, va);
        Put32(pe, h + 16, raw);
        Put32(pe, h + 20, at);
    };
    section(0, ".text", 0x100, 0x1000, 0x200, 0x200);
    section(1, ".rsrc", rsrcVirtualSize, kRsrcVa, rsrcRaw, kRsrcAt);
    pe.replace(0x200, 4, "code");
    std::string body = rsrc;
    body.resize(rsrcRaw, '\0');
    pe += body;
    if (relocAfter) {
        section(2, ".reloc", 0x20, 0x3000, 0x200, uint32_t(pe.size()));
        pe += std::string(0x200, 'R');
    }
    return pe;
}

std::string Section(const std::string& file, uint32_t size) { return file.substr(kRsrcAt, size); }

// The directory headers' time stamps of a tree made from nothing are the time of the commit;
// the rest of each header is checked byte by byte.
void ExpectStamp(const std::string& section, size_t directory, time_t before, time_t after)
{
    const uint32_t stamp = Get32(section, directory + 4);
    EXPECT_GE(stamp, uint32_t(before)) << "directory at " << directory;
    EXPECT_LE(stamp, uint32_t(after)) << "directory at " << directory;
}

std::unique_ptr<CResourceUpdater> OpenOk(const std::string& path, bool startEmpty)
{
    auto handle = CResourceUpdater::Open(path, startEmpty);
    EXPECT_TRUE(handle) << "last error " << ResourceLastError();
    return handle;
}

}  // namespace

// Two resources, one with a named type, checked against the section layout: root, each type's
// directory of names, each name's directory of languages with its data entry right after, the
// name area at D, the data at D + S.
TEST(ResourceUpdaterTest, CommitWritesTheSectionLayoutAndShrinksInPlace)
{
    const std::string path = TempPath("shrink.exe");
    // An old section of 0x400 bytes: an empty root, then filler that must survive.
    std::string old(0x400, '\xEE');
    old.replace(0, 16, std::string(16, '\0'));
    Put32(old, 4, 0x12345678);  // the root's stamp is kept from the old tree
    WriteFile(path, MakePe(old, 0x400, false, 0x400));

    const time_t before = std::time(nullptr);
    auto handle = OpenOk(path, false);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(CResourceUpdater::Update(handle.get(), ResourceKey(10), ResourceKey(129), 1033,
                                         "hello", 5));
    ASSERT_TRUE(CResourceUpdater::Update(handle.get(), ResourceKey::Named("JPEG"), ResourceKey(5),
                                         1033, "abc", 3));
    ASSERT_TRUE(CResourceUpdater::Commit(std::move(handle), false))
        << "last error " << ResourceLastError();
    const time_t after = std::time(nullptr);

    const std::string file = testsupport::ReadWholeFile(path);
    ASSERT_EQ(file.size(), 0x800u);
    // D = 16 + 3 x 2 x 24 = 160; S = 10 rounded to 12; data "abc" (4) and "hello" (8): T = 184.
    std::string expected(0x200, '\0');
    auto directory = [&](size_t at, uint16_t named, uint16_t ids) {
        Put16(expected, at + 12, named);
        Put16(expected, at + 14, ids);
    };
    auto entry = [&](size_t at, uint32_t name, uint32_t target) {
        Put32(expected, at, name);
        Put32(expected, at + 4, target);
    };
    directory(0, 1, 1);
    Put32(expected, 4, 0x12345678);
    entry(16, 0x80000000 | 160, 0x80000000 | 32);  // "JPEG" first: names before ids
    entry(24, 10, 0x80000000 | 96);
    directory(32, 0, 1);
    entry(48, 5, 0x80000000 | 56);
    directory(56, 0, 1);
    entry(72, 1033, 80);
    Put32(expected, 80, kRsrcVa + 172);
    Put32(expected, 84, 3);
    directory(96, 0, 1);
    entry(112, 129, 0x80000000 | 120);
    directory(120, 0, 1);
    entry(136, 1033, 144);
    Put32(expected, 144, kRsrcVa + 176);
    Put32(expected, 148, 5);
    expected.replace(160, 10, std::string("\4\0J\0P\0E\0G\0", 10));
    expected.replace(172, 3, "abc");
    expected.replace(176, 5, "hello");

    std::string written = Section(file, 0x200);
    for (size_t at : {32, 56, 96, 120}) {
        ExpectStamp(written, at, before, after);
        Put32(written, at + 4, 0);
    }
    EXPECT_EQ(written, expected);
    // Only R bytes were written: the old section's tail is still there.
    EXPECT_EQ(file.substr(kRsrcAt + 0x200, 0x200), std::string(0x200, '\xEE'));
    // The header: VirtualSize T, SizeOfRawData R, the resource directory's size T, SizeOfImage
    // kept (rounded down to the section alignment).
    EXPECT_EQ(Get32(file, kRsrcHeader + 8), 184u);
    EXPECT_EQ(Get32(file, kRsrcHeader + 16), 0x200u);
    EXPECT_EQ(Get32(file, kOptional + 116), 184u);
    EXPECT_EQ(Get32(file, kOptional + 112), kRsrcVa);
    EXPECT_EQ(Get32(file, kOptional + 56), 0x3000u);

    // Reading the section back gives the two resources with their keys.
    auto again = OpenOk(path, false);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->Records().size(), 2u);
    EXPECT_EQ(again->Records()[0].type.NameUtf8(), "JPEG");
    EXPECT_EQ(again->Records()[0].data, "abc");
    EXPECT_EQ(again->Records()[1].type.id, 10);
    EXPECT_EQ(again->Records()[1].name.id, 129);
    EXPECT_EQ(again->Records()[1].language, 1033);
    EXPECT_TRUE(CResourceUpdater::Commit(std::move(again), true));
    EXPECT_EQ(testsupport::ReadWholeFile(path), file);
}

TEST(ResourceUpdaterTest, TheLastSectionGrowsAndOneBeforeAnotherCannot)
{
    const std::string picture(600, 'p');
    std::string emptyRoot(16, '\0');
    for (bool relocAfter : {false, true}) {
        SCOPED_TRACE(relocAfter ? "followed by .reloc" : "last section");
        const std::string path = TempPath("grow.exe");
        WriteFile(path, MakePe(emptyRoot, 0x200, relocAfter));
        const std::string before = testsupport::ReadWholeFile(path);
        auto handle = OpenOk(path, false);
        ASSERT_TRUE(handle);
        ASSERT_TRUE(CResourceUpdater::Update(handle.get(), ResourceKey(10), ResourceKey(129), 1033,
                                             picture.data(), uint32_t(picture.size())));
        const bool ok = CResourceUpdater::Commit(std::move(handle), false);
        const std::string file = testsupport::ReadWholeFile(path);
        if (relocAfter) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(ResourceLastError(), uint32_t(kErrorSectionCannotGrow));
            EXPECT_EQ(file, before);
            continue;
        }
        ASSERT_TRUE(ok) << ResourceLastError();
        // T = 16 + 72 + 600 = 688, R = 0x400; SizeOfImage = 0x3000 + 688 - 0x10 rounded up.
        EXPECT_EQ(Get32(file, kRsrcHeader + 8), 688u);
        EXPECT_EQ(Get32(file, kRsrcHeader + 16), 0x400u);
        EXPECT_EQ(Get32(file, kOptional + 56), 0x4000u);
        EXPECT_EQ(file.size(), size_t(kRsrcAt + 0x400));
        EXPECT_EQ(file.substr(kRsrcAt + 88, 600), picture);

        // Repairing the sizes after more bytes were added at the end: the last section
        // reaches exactly to the end of the file, every other one up to the next.
        WriteFile(path, file + std::string(0x123, 'x'));
        ASSERT_TRUE(FixPeImageSizes(path));
        const std::string fixed = testsupport::ReadWholeFile(path);
        EXPECT_EQ(Get32(fixed, kRsrcHeader + 20) + Get32(fixed, kRsrcHeader + 16), fixed.size());
        EXPECT_EQ(Get32(fixed, kSections + 8), 0x1000u);          // .text up to .rsrc
        EXPECT_EQ(Get32(fixed, kOptional + 60), 0x200u);          // SizeOfHeaders
        EXPECT_EQ(Get32(fixed, kOptional + 56), kRsrcVa + 688u);  // VA + VirtualSize
    }
}

TEST(ResourceUpdaterTest, ReplaceDeleteStartEmptyAndNameOrder)
{
    const std::string path = TempPath("records.exe");
    WriteFile(path, MakePe(std::string(16, '\0'), 0x200, false));
    auto handle = OpenOk(path, true);
    ASSERT_TRUE(handle);
    auto update = [&](const ResourceKey& type, const ResourceKey& name, const char* data) {
        EXPECT_TRUE(CResourceUpdater::Update(handle.get(), type, name, 1033, data,
                                             data ? uint32_t(std::strlen(data)) : 0));
    };
    update(ResourceKey::Named("Jpeg"), 1, "first");
    // The same type spelled otherwise is the same resource: replaced, not added.
    update(ResourceKey::Named("JPEG"), 1, "second");
    update(10, 129, "gone");
    update(10, 129, nullptr);
    // Deleting what is not there changes nothing.
    update(10, 130, nullptr);
    update(10, 5, "id");
    update(ResourceKey::Named("b"), ResourceKey::Named("Zed"), "b");
    update(ResourceKey::Named("A"), 7, "a");
    ASSERT_EQ(handle->Records().size(), 4u);
    ASSERT_TRUE(CResourceUpdater::Commit(std::move(handle), false));

    auto again = OpenOk(path, false);
    ASSERT_TRUE(again);
    const auto& records = again->Records();
    ASSERT_EQ(records.size(), 4u);
    // Names before ids, names without regard to case: A, b, Jpeg, then 10.
    EXPECT_EQ(records[0].type.NameUtf8(), "A");
    EXPECT_EQ(records[1].type.NameUtf8(), "b");
    EXPECT_EQ(records[1].name.NameUtf8(), "Zed");
    EXPECT_EQ(records[2].type.NameUtf8(), "Jpeg");
    EXPECT_EQ(records[2].data, "second");
    EXPECT_EQ(records[3].type.id, 10);
    EXPECT_EQ(records[3].name.id, 5);
    ASSERT_TRUE(CResourceUpdater::Commit(std::move(again), true));

    // Starting empty keeps only what is given afterwards.
    auto fresh = OpenOk(path, true);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->Records().empty());
    EXPECT_TRUE(CResourceUpdater::Update(fresh.get(), 10, 128, 1033, "music", 5));
    ASSERT_TRUE(CResourceUpdater::Commit(std::move(fresh), false));
    auto last = OpenOk(path, false);
    ASSERT_TRUE(last);
    ASSERT_EQ(last->Records().size(), 1u);
    EXPECT_EQ(last->Records()[0].data, "music");
}

TEST(ResourceUpdaterTest, FailuresSetTheLastError)
{
    struct Case
    {
        const char* name;
        std::string file;  // empty: no file at all
        uint32_t error;
    };
    std::string noSignature = MakePe(std::string(16, '\0'), 0x200, false);
    noSignature[kPeAt] = 'X';
    std::string noRsrc = MakePe(std::string(16, '\0'), 0x200, false);
    noRsrc[kRsrcHeader + 1] = 'x';
    std::string emptyRsrc = MakePe(std::string(16, '\0'), 0x200, false);
    Put32(emptyRsrc, kRsrcHeader + 16, 0);
    std::string badTree = MakePe(std::string(16, '\0'), 0x200, false);
    Put16(badTree, kRsrcAt + 14, 0xFFFF);  // more entries than the section holds
    const Case cases[] = {
        {"missing file", "", kErrorOpenFailed},
        {"no PE signature", noSignature, kErrorResourceDataNotFound},
        {"no .rsrc section", noRsrc, kErrorResourceDataNotFound},
        {".rsrc of raw size 0", emptyRsrc, kErrorResourceDataNotFound},
        {"damaged tree", badTree, kErrorResourceDataNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempPath("failing.exe");
        fs::remove(path);
        if (!c.file.empty()) WriteFile(path, c.file);
        EXPECT_FALSE(CResourceUpdater::Open(path, false));
        EXPECT_EQ(ResourceLastError(), c.error);
    }
    EXPECT_FALSE(CResourceUpdater::Update(nullptr, 10, 1, 1033, "x", 1));
    EXPECT_EQ(ResourceLastError(), uint32_t(kErrorInvalidHandle));
    EXPECT_FALSE(CResourceUpdater::Commit(nullptr, false));
    EXPECT_EQ(ResourceLastError(), uint32_t(kErrorInvalidHandle));
    EXPECT_FALSE(FixPeImageSizes(TempPath("missing.exe")));
    const std::string broken = TempPath("broken.exe");
    WriteFile(broken, noSignature);
    EXPECT_FALSE(FixPeImageSizes(broken));
}

// A player program of our own kind: the pack and its trailer go after the program (and its
// own container), replace an older pack, and are found again with a payload after them.
TEST(ResourceUpdaterTest, ProgramsOfOurKindCarryAPackAtTheirEnd)
{
    const std::string path = TempPath("slideshow");
    platform::ResourceBuilder own;
    own.AddString(1, "the player's own text");
    const std::string program =
        "\x7f"
        "ELF player code" +
        own.Serialize();
    WriteFile(path, program);
    ::chmod(path.c_str(), 0755);

    auto handle = OpenOk(path, false);
    ASSERT_TRUE(handle);
    EXPECT_FALSE(handle->IsPeImage());
    EXPECT_TRUE(handle->Records().empty());
    std::array<std::string, 16> texts;
    texts[102 % 16] = "Holiday show";
    const std::string block = EncodeStringBlock(texts);
    CResourceUpdater::Update(handle.get(), 6, StringBlockOf(102), 1033, block.data(),
                             uint32_t(block.size()));
    CResourceUpdater::Update(handle.get(), 10, 129, 1033, "old picture", 11);
    ASSERT_TRUE(CResourceUpdater::Commit(std::move(handle), false));
    const size_t firstSize = testsupport::ReadWholeFile(path).size();

    // A second commit replaces the pack rather than adding another.
    handle = OpenOk(path, false);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->Records().size(), 2u);
    CResourceUpdater::Update(handle.get(), 10, 129, 1033, "new picture", 11);
    ASSERT_TRUE(CResourceUpdater::Commit(std::move(handle), false));
    EXPECT_EQ(testsupport::ReadWholeFile(path).size(), firstSize);
    EXPECT_TRUE(FixPeImageSizes(path));
    const std::string built = testsupport::ReadWholeFile(path);
    EXPECT_EQ(built.substr(0, program.size()), program);
    EXPECT_EQ(built.substr(built.size() - 8), "LumbrPak");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    SlideshowPayload payload;
    payload.extensions = {".jpg"};
    ASSERT_TRUE(AppendSlideshowPayload(path, payload));

    auto parts = LocateShowParts(path);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->programEnd, program.size());
    EXPECT_TRUE(parts->hasPack);
    EXPECT_EQ(parts->packOffset, program.size());
    EXPECT_EQ(parts->packOffset + parts->packSize + kPackTrailerSize, built.size());
    EXPECT_TRUE(parts->hasPayload);
    EXPECT_EQ(parts->payloadOffset, built.size());

    auto pack = ResourcePack::Read(path);
    ASSERT_TRUE(pack);
    ASSERT_TRUE(pack->Find(10, 129));
    EXPECT_EQ(*pack->Find(10, 129), "new picture");
    EXPECT_FALSE(pack->Find(10, 130));
    EXPECT_EQ(pack->String(102), "Holiday show");
    EXPECT_EQ(pack->String(101), "");
    EXPECT_FALSE(pack->String(200));
    // The index holds no picture in memory and reads each one from the file when asked.
    auto index = ResourcePack::ReadIndex(path);
    ASSERT_TRUE(index);
    EXPECT_FALSE(index->Find(10, 129));
    EXPECT_TRUE(index->Records()[0].data.empty() && index->Records()[1].data.empty());
    EXPECT_EQ(index->Load(10, 129), "new picture");
    EXPECT_EQ(pack->Load(10, 129), "new picture");
    EXPECT_FALSE(index->Load(10, 130));
    EXPECT_EQ(index->String(102), "Holiday show");
    // The player's own container is found where the program ends.
    auto own2 = platform::ResourceModule::LoadEndingAt(path, parts->programEnd);
    ASSERT_TRUE(own2);
    EXPECT_EQ(own2->String(1), "the player's own text");
    EXPECT_TRUE(ReadSlideshowPayloadFile(path).ok());
}

TEST(ResourceUpdaterTest, DamagedPacksAreRefused)
{
    const std::string path = TempPath("damaged");
    std::string trailer(kPackTrailerSize, '\0');
    Put32(trailer, 0, 2);
    Put32(trailer, 8, 1000);  // larger than the file
    trailer.replace(16, 8, "LumbrPak");
    WriteFile(path, "program" + trailer);
    std::string error;
    EXPECT_FALSE(LocateShowParts(path, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ResourcePack::Read(path));
    EXPECT_FALSE(CResourceUpdater::Open(path, false));
    EXPECT_EQ(ResourceLastError(), uint32_t(kErrorResourceDataNotFound));

    // A pack whose tree is damaged: reading it fails, starting empty does not read it.
    std::string pack(16, '\0');
    Put16(pack, 14, 50);
    trailer = std::string(kPackTrailerSize, '\0');
    Put32(trailer, 0, 7);
    Put32(trailer, 8, 16);
    trailer.replace(16, 8, "LumbrPak");
    WriteFile(path, "program" + pack + trailer);
    EXPECT_FALSE(ResourcePack::Read(path));
    EXPECT_FALSE(ResourcePack::ReadIndex(path));
    EXPECT_FALSE(CResourceUpdater::Open(path, false));
    EXPECT_TRUE(CResourceUpdater::Open(path, true));
}

TEST(ResourceUpdaterTest, StringBlocksHoldSixteenCountedEntries)
{
    std::array<std::string, 16> texts;
    texts[0] = "A";
    texts[6] = "Ünïcode ✓";
    const std::string block = EncodeStringBlock(texts);
    std::string expected;
    expected += std::string("\1\0A\0", 4);
    for (int i = 1; i < 6; ++i) expected += std::string(2, '\0');
    expected += std::string("\x09\0", 2);
    expected += std::string(
        "\xDC\0n\0\xEF\0"
        "c\0o\0d\0e\0 \0\x13\x27",
        18);
    for (int i = 7; i < 16; ++i) expected += std::string(2, '\0');
    EXPECT_EQ(block, expected);
    auto decoded = DecodeStringBlock(block);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, texts);
    EXPECT_FALSE(DecodeStringBlock(block.substr(0, block.size() - 1)));
    EXPECT_FALSE(DecodeStringBlock(std::string("\xFF\xFF", 2)));
    EXPECT_EQ(StringBlockOf(102), 7);
    EXPECT_EQ(StringBlockOf(57344), 3585);
}

// A pack that cannot be written (no room for the new file beside the program, or a disk that
// fills up while it is written) leaves the program as it was, and nothing beside it.
TEST(ResourceUpdaterTest, AFailedPackCommitLeavesTheProgram)
{
    const std::string folder = TempPath("locked-programs");
    fs::create_directories(folder);
    const std::string path = folder + "/slideshow";
    WriteFile(path,
              "\x7f"
              "ELF program");
    auto handle = OpenOk(path, false);
    ASSERT_TRUE(handle);
    CResourceUpdater::Update(handle.get(), 10, 129, 1033, "picture", 7);
    testsupport::ReadOnlyFolder locked(folder);
    ASSERT_TRUE(locked.Holds());
    EXPECT_FALSE(CResourceUpdater::Commit(std::move(handle), false));
    EXPECT_EQ(ResourceLastError(), uint32_t(kErrorOpenFailed));
    EXPECT_EQ(testsupport::ReadWholeFile(path),
              "\x7f"
              "ELF program");

    handle = OpenOk(path, false);
    ASSERT_TRUE(handle);
    const std::string large(64 * 1024, 'p');
    CResourceUpdater::Update(handle.get(), 10, 129, 1033, large.data(), uint32_t(large.size()));
    {
        testsupport::FileSizeLimit full(4096);
        EXPECT_FALSE(CResourceUpdater::Commit(std::move(handle), false));
    }
    EXPECT_EQ(testsupport::ReadWholeFile(path),
              "\x7f"
              "ELF program");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}
