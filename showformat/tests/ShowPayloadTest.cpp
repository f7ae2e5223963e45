// The show payload: the bytes written for each shape of show, appending to a program, and the
// reader's answers to truncated, hostile and foreign files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "showformat/ShowPayload.h"
#include "showformat/tests/ShowFileTestSupport.h"
#include "testsupport/FileBytes.h"

using namespace media;
using namespace showtest;
namespace fs = std::filesystem;

namespace {

// Copies the bits of the double into an integer and emits them lowest byte first by shifting, so
// the result does not depend on the byte order of the machine. For 2.5 the bits are
// 0x4004000000000000, which gives six zero bytes, then 04 and 40.
std::string F64(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[size_t(i)] = char(bits >> (8 * i));
    return s;
}

// Switches on every optional part, so a test gets another shape by turning one thing off. The
// payloadOffset of 16 has to match the 16 filler bytes that tests put before the encoded payload;
// with another prefix length the recorded offset would miss its start.
SlideshowPayload FullShow()
{
    SlideshowPayload p;
    // The repeated .jpg matters: there is one entry per file, and duplicates must survive in
    // order.
    p.extensions = {".jpg", ".avi", ".jpg"};
    p.loop = true;
    p.delay = 2.5;
    p.useTransitions = true;
    p.transitionDuration = 1.25;
    // The first and last of the 101 flags are set, so a block that is shifted or one byte short
    // shows up in the comparison.
    p.effectFlags[0] = 1;
    p.effectFlags[100] = 1;
    p.masks = {{"BMmask-one", 0}, {"BMmask-two", 1}};
    p.playMusic = true;
    p.musicExtension = ".mp3";
    p.musicOverMovies = true;
    p.payloadOffset = 16;
    return p;
}

}  // namespace

// Each shape of show is checked byte by byte against the field layout.
TEST(ShowPayloadTest, FieldsAreWrittenInOrderAndOnlyWhenPresent)
{
    const std::string flags = [] {
        std::string f(101, '\0');
        f[0] = f[100] = 1;
        return f;
    }();
    struct Case
    {
        const char* name;
        SlideshowPayload payload;
        std::string expected;
    };
    // Only the switch changes in the first two variants: the music extension and the masks stay
    // filled in. The expected bytes therefore prove that the switch, not the presence of data,
    // decides what is written.
    SlideshowPayload noMusic = FullShow();
    noMusic.playMusic = false;
    SlideshowPayload noTransitions = FullShow();
    noTransitions.useTransitions = false;
    SlideshowPayload noMasks = FullShow();
    noMasks.masks.clear();
    SlideshowPayload empty;
    empty.delay = 3;
    empty.payloadOffset = 7;

    // Count, then a length before each extension, the reserved word, the loop byte and the delay:
    // 4 + 3 * 8 + 4 + 1 + 8 = 41 bytes.
    const std::string head =
        I32(3) + I32(4) + ".jpg" + I32(4) + ".avi" + I32(4) + ".jpg" + I32(0) + '\1' + F64(2.5);
    const std::string transitions = std::string(1, '\1') + F64(1.25) + flags;
    // The length before each bitmap counts only its own bytes, 10 here, and not the resize number
    // that follows it.
    const std::string masks =
        I32(2) + I32(10) + "BMmask-one" + I32(0) + I32(10) + "BMmask-two" + I32(1);
    const std::string music = I32(1) + I32(4) + ".mp3" + I32(1);
    // The explicit length keeps the two zero bytes; built from the literal alone, the string would
    // end after the second byte.
    const std::string magic("\xED\x16\x00\x00", 4);
    const Case cases[] = {
        {"full", FullShow(), head + transitions + masks + music + I32(16) + magic},
        // Without music, field 11 is 0 and field 14 follows at once.
        {"no music", noMusic, head + transitions + masks + I32(0) + I32(16) + magic},
        // Without transitions, no fields 7 to 10.
        {"no transitions", noTransitions, head + '\0' + music + I32(16) + magic},
        // With transitions but no mask, M = 0 and field 11 follows.
        {"no masks", noMasks, head + transitions + I32(0) + music + I32(16) + magic},
        // Every picture failed: N = 0.
        {"no files", empty, I32(0) + I32(0) + '\0' + F64(3) + '\0' + I32(0) + I32(7) + magic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = EncodeSlideshowPayload(c.payload);
        EXPECT_EQ(bytes, c.expected);
        // The reader gives back what was written.
        const std::string file = std::string(size_t(c.payload.payloadOffset), 'P') + bytes;
        // The filler before the payload is as long as the recorded offset, so the reader must
        // follow the trailer to find the first field.
        PayloadReadResult read = ReadSlideshowPayload(Span(file));
        ASSERT_TRUE(read.ok()) << read.error;
        // Encoding again compares exactly what the file carries. Comparing with the original
        // payload would not work for every case, since masks behind a cleared transition switch
        // are never written.
        EXPECT_EQ(EncodeSlideshowPayload(read.payload), bytes);
    }
}

TEST(ShowPayloadTest, AppendingRecordsTheProgramSizeAndLeavesItUntouched)
{
    const std::string path = TempPath("show");
    // The literal is split because E is a hexadecimal digit and would otherwise be taken into the
    // \x7f escape. The program is 4 + 5000 = 5004 bytes long.
    const std::string program =
        "\x7f"
        "ELF" +
        std::string(5000, 'x');
    WriteFile(path, program);
    SlideshowPayload payload = FullShow();
    payload.loop = true;  // a screensaver always loops
    std::string error;
    ASSERT_TRUE(AppendSlideshowPayload(path, payload, &error)) << error;
    // FullShow set the offset to 16, so finding 5004 here shows that appending replaces the
    // caller's value with the real program size.
    EXPECT_EQ(payload.payloadOffset, int64_t(program.size()));
    const std::string file = testsupport::ReadWholeFile(path);
    EXPECT_EQ(file.substr(0, program.size()), program);
    // The last 8 bytes are the trailer: the offset in four bytes, then the four magic bytes.
    EXPECT_EQ(file.substr(file.size() - 8),
              I32(int32_t(program.size())) + "\xED\x16" + std::string(2, '\0'));
    PayloadReadResult read = ReadSlideshowPayloadFile(path);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.payload.payloadOffset, int64_t(program.size()));
    EXPECT_TRUE(read.payload.loop);
    EXPECT_EQ(read.payload.extensions, FullShow().extensions);
    ASSERT_EQ(read.payload.masks.size(), 2u);
    EXPECT_EQ(read.payload.masks[1].bitmap, "BMmask-two");
    EXPECT_EQ(read.payload.masks[1].resize, 1);
    EXPECT_EQ(read.payload.musicExtension, ".mp3");

    // A file that cannot be opened, and an extension too long to write, fail with a reason and
    // leave the file as it was.
    EXPECT_FALSE(AppendSlideshowPayload(TempPath("missing"), payload, &error));
    // 256 is the first length above 255, and the reader test below treats the same length as no
    // show at all. The comparison after the call covers both failed appends.
    SlideshowPayload tooLong;
    tooLong.extensions = {std::string(256, 'e')};
    EXPECT_FALSE(AppendSlideshowPayload(path, tooLong, &error));
    EXPECT_EQ(testsupport::ReadWholeFile(path), file);
    fs::remove(path);
}

TEST(ShowPayloadTest, UnreadableMasksAreLeftOutOfCountAndRecords)
{
    const std::string good = TempPath("good.bmp");
    WriteFile(good, "BMgood");
    // The readable mask stands between two missing ones and has a resize of 1, while the first
    // entry has 0. Pairing bitmaps with resize values by position in the result would give 0 and
    // fail.
    const auto masks =
        CollectPayloadMasks({{TempPath("gone.bmp"), 0}, {good, 1}, {TempPath("also-gone.bmp"), 1}});
    ASSERT_EQ(masks.size(), 1u);
    EXPECT_EQ(masks[0].bitmap, "BMgood");
    EXPECT_EQ(masks[0].resize, 1);
}

TEST(ShowPayloadTest, NonZeroFlagsReadAsSet)
{
    SlideshowPayload p = FullShow();
    std::string bytes = EncodeSlideshowPayload(p);
    const std::string file = std::string(16, 'P') + bytes;
    std::string changed = file;
    // loop (field 4) sits after the three extensions and the reserved word.
    const size_t loopAt = 16 + 4 + 3 * 8 + 4;
    // The loop byte is at 16 + 4 + 24 + 4 = 48, and the transition switch follows it and the
    // 8-byte delay, at 57. The value 0x80 is negative where char is signed, so neither a test for
    // 1 nor one for a positive number would pass.
    changed[loopAt] = char(7);
    changed[loopAt + 1 + 8] = char(0x80);  // use transitions
    PayloadReadResult read = ReadSlideshowPayload(Span(changed));
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_TRUE(read.payload.loop);
    EXPECT_TRUE(read.payload.useTransitions);
}

// Hostile files: every answer is a status and a reason, never a crash or a huge allocation.
TEST(ShowPayloadTest, HostileAndForeignFilesGiveClearResults)
{
    using Status = PayloadReadResult::Status;
    const std::string program(16, 'P');
    const std::string good = program + EncodeSlideshowPayload(FullShow());
    const std::string magic("\xED\x16\x00\x00", 4);

    // Truncated at every field: the payload is cut short, its trailer kept.
    const std::string body = good.substr(16, good.size() - 16 - 8);
    // Cuts after every possible byte, not just between fields. The whole body is left out of the
    // loop because it is a valid show. With the trailer intact, the reader gets as far as the
    // missing data.
    for (size_t cut = 0; cut < body.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::string file = program + body.substr(0, cut) + I32(16) + magic;
        PayloadReadResult read = ReadSlideshowPayload(Span(file));
        EXPECT_EQ(read.status, Status::Damaged);
        EXPECT_FALSE(read.error.empty());
    }

    struct Case
    {
        const char* name;
        std::string file;
        Status status;
    };
    // The expected status separates two answers. Counts, sizes and offsets that do not fit the
    // file mean a damaged show, while an extension length above 255 means the file holds no show,
    // even when all 300 bytes are present.
    const Case cases[] = {
        {"empty file", "", Status::NoShow},
        {"no magic", program + "just a program", Status::NoShow},
        {"huge file count", program + I32(0x7FFFFFFF) + I32(16) + magic, Status::Damaged},
        {"negative file count", program + I32(-1) + I32(16) + magic, Status::Damaged},
        {"extension length 300",
         program + I32(1) + I32(300) + std::string(300, 'e') + I32(0) + I32(16) + magic,
         Status::NoShow},
        {"extension length 256", program + I32(1) + I32(256) + I32(16) + magic, Status::NoShow},
        {"offset past the end", program + I32(1000) + magic, Status::Damaged},
        {"negative offset", program + I32(-5) + magic, Status::Damaged},
        {"huge mask count",
         program + I32(0) + I32(0) + '\0' + F64(1) + '\1' + F64(1) + std::string(101, '\0') +
             I32(0x7FFFFFF0) + I32(0) + I32(16) + magic,
         Status::Damaged},
        {"huge mask size",
         program + I32(0) + I32(0) + '\0' + F64(1) + '\1' + F64(1) + std::string(101, '\0') +
             I32(1) + I32(0x7FFFFFF0) + I32(0) + I32(0) + I32(16) + magic,
         Status::Damaged},
        {"music extension 300",
         program + I32(0) + I32(0) + '\0' + F64(1) + '\0' + I32(1) + I32(300) + I32(16) + magic,
         Status::NoShow},
        {"bytes left over", good.substr(0, good.size() - 8) + "xx" + I32(16) + magic,
         Status::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PayloadReadResult read = ReadSlideshowPayload(Span(c.file));
        EXPECT_EQ(read.status, c.status) << read.error;
        // A reason is required for NoShow as well as for Damaged.
        EXPECT_FALSE(read.error.empty());
    }

    // The file reader reads only the payload and agrees with the span reader.
    const std::string path = TempPath("hostile");
    WriteFile(path, program + I32(0x7FFFFFFF) + I32(16) + magic);
    EXPECT_EQ(ReadSlideshowPayloadFile(path).status, Status::Damaged);
    WriteFile(path, good);
    EXPECT_TRUE(ReadSlideshowPayloadFile(path).ok());
    // A file that cannot be opened has its own status, distinct from the NoShow that an empty one
    // gets.
    EXPECT_EQ(ReadSlideshowPayloadFile(TempPath("missing")).status, Status::Unreadable);
    fs::remove(path);
}
