/*
 * Checks a reader that walks a byte buffer in either byte order, and the free functions that load
 * and store integers. Most reads run from one table over a shared ten-byte buffer, each with a
 * fresh reader, because a failed reader stays failed and would spoil the next case. The other
 * tests follow a single reader through a sequence of calls, where each result depends on the
 * position left by the one before. They also cover sub-ranges, sizes near SIZE_MAX, and null or
 * empty data.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ByteReader.h"

using platform::ByteReader;

namespace {

// The ascending bytes make the order of a read visible in its value. The last two have their top
// bit set, so signed reads that end there come out negative.
const std::vector<uint8_t> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF, 0xFE};

struct ReadCase
{
    const char* name;
    bool little;
    size_t start;
    // Each callable widens its result to 64 bits, so that reads of every width and sign fit one
    // table.
    std::function<uint64_t(ByteReader&)> read;
    uint64_t expected;
    bool ok;
    size_t positionAfter;
};

// Every read in both byte orders, at the end of the data and past it: a read that does not fit
// gives 0, fails the reader and leaves the position where it was.
TEST(ByteReader, ReadsInBothOrdersAndFailsPastTheEnd)
{
    const auto u8 = [](ByteReader& r) { return uint64_t(r.U8()); };
    const auto u16 = [](ByteReader& r) { return uint64_t(r.U16()); };
    const auto u32 = [](ByteReader& r) { return uint64_t(r.U32()); };
    const auto u64 = [](ByteReader& r) { return r.U64(); };
    // Going through int64_t extends the sign: the big-endian bytes FF FE are -2 and become
    // 0xFFFFFFFFFFFFFFFE, not 0xFFFE.
    const auto i16 = [](ByteReader& r) { return uint64_t(int64_t(r.I16())); };
    const auto i32 = [](ByteReader& r) { return uint64_t(int64_t(r.I32())); };
    const ReadCase cases[] = {
        {"u8", true, 0, u8, 0x01, true, 1},
        {"u16 little", true, 0, u16, 0x0201, true, 2},
        {"u16 big", false, 0, u16, 0x0102, true, 2},
        {"u32 little", true, 0, u32, 0x04030201, true, 4},
        {"u32 big", false, 0, u32, 0x01020304, true, 4},
        {"u64 little", true, 0, u64, 0x0807060504030201ull, true, 8},
        {"u64 big", false, 0, u64, 0x0102030405060708ull, true, 8},
        {"i16 negative", false, 8, i16, uint64_t(int64_t(int16_t(0xFFFE))), true, 10},
        {"i32 little", true, 6, i32, uint64_t(int64_t(int32_t(0xFEFF0807))), true, 10},
        {"u16 last two bytes", true, 8, u16, 0xFEFF, true, 10},
        {"u8 at end", true, 10, u8, 0, false, 10},
        {"u16 one byte short", true, 9, u16, 0, false, 9},
        {"u32 three bytes short", false, 9, u32, 0, false, 9},
        {"u64 two bytes short", true, 4, u64, 0, false, 4},
        {"i32 past end", true, 7, i32, 0, false, 7},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ByteReader r(kBytes, c.little);
        ASSERT_TRUE(r.Seek(c.start));
        EXPECT_EQ(c.read(r), c.expected);
        EXPECT_EQ(r.ok(), c.ok);
        EXPECT_EQ(r.Position(), c.positionAfter);
        // A failed reader reports nothing remaining even where its position is short of the end,
        // as with position 9 of 10 after a two-byte read.
        EXPECT_EQ(r.Remaining(), c.ok ? kBytes.size() - c.positionAfter : 0u);
    }
}

TEST(ByteReader, FailureIsStickyAndOrderSwitches)
{
    ByteReader r(kBytes, true);
    EXPECT_EQ(r.U16(), 0x0201);
    // The switch applies to later reads only and does not move the position: bytes 03 04 now give
    // 0x0304.
    r.SetLittleEndian(false);
    EXPECT_EQ(r.U16(), 0x0304);
    // Four bytes are consumed and six remain, so seven is one too many.
    EXPECT_FALSE(r.Skip(7));
    EXPECT_FALSE(r.ok());
    // Bytes that would fit are not read once the reader has failed.
    EXPECT_EQ(r.U8(), 0);
    EXPECT_TRUE(r.Bytes(1).empty());
    EXPECT_FALSE(r.Seek(0));
    EXPECT_FALSE(r.AtEnd());
}

TEST(ByteReader, BytesSkipSeekAndSubReaders)
{
    ByteReader r(kBytes.data(), kBytes.size(), false);
    const auto first = r.Bytes(3);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[2], 0x03);
    EXPECT_TRUE(r.Skip(2));
    EXPECT_EQ(r.U8(), 0x06);
    EXPECT_TRUE(r.Seek(kBytes.size()));
    EXPECT_TRUE(r.AtEnd());
    EXPECT_TRUE(r.Bytes(0).empty());
    EXPECT_TRUE(r.ok());

    // A sub-reader sees its range only, keeps the byte order and leaves its parent in place.
    ByteReader sub = r.Sub(2, 4);
    EXPECT_EQ(sub.Size(), 4u);
    EXPECT_EQ(sub.U16(), 0x0304);
    EXPECT_EQ(sub.U16(), 0x0506);
    // The range holds bytes 03 to 06 and two 16-bit reads used them up. The parent's data goes on
    // with 07, which must not be reached.
    EXPECT_EQ(sub.U8(), 0);
    EXPECT_FALSE(sub.ok());
    EXPECT_TRUE(r.AtEnd());

    // The first two ranges end or begin at 11, one past the data. In the last two, offset plus
    // length wraps to 1, so a check on the plain sum would let them through.
    for (const auto& [offset, length] :
         {std::pair<size_t, size_t>{11, 0}, {8, 3}, {SIZE_MAX, 2}, {2, SIZE_MAX}}) {
        ByteReader outside = r.Sub(offset, length);
        EXPECT_FALSE(outside.ok()) << offset << "+" << length;
        EXPECT_EQ(outside.U8(), 0);
    }
    // An empty range starting exactly at the end is still inside the data, unlike offset 11 above.
    EXPECT_TRUE(r.Sub(10, 0).ok());

    ByteReader seeker(kBytes);
    EXPECT_FALSE(seeker.Seek(11));
    EXPECT_FALSE(seeker.ok());

    // Huge counts must not wrap around the end check.
    ByteReader huge(kBytes);
    // With the position at 4, adding SIZE_MAX wraps to 3, which would look like a place within the
    // ten bytes.
    huge.Skip(4);
    EXPECT_TRUE(huge.Bytes(SIZE_MAX).empty());
    EXPECT_FALSE(huge.ok());
}

TEST(ByteReader, EmptyAndNullDataReadNothing)
{
    // A null pointer makes the size 0, whatever length is passed with it.
    ByteReader none(nullptr, 16);
    EXPECT_EQ(none.Size(), 0u);
    EXPECT_EQ(none.U32(), 0u);
    EXPECT_FALSE(none.ok());
    ByteReader empty{std::string_view()};
    EXPECT_TRUE(empty.AtEnd());
    EXPECT_EQ(empty.Text(1), std::string_view());
    EXPECT_FALSE(empty.ok());
}

TEST(ByteReader, LoadAndStoreHelpersRoundTrip)
{
    uint8_t buffer[8] = {};
    for (bool little : {true, false}) {
        platform::Store16(buffer, 0xA1B2, little);
        // The first byte tells the orders apart, which a round trip alone cannot: the same mistake
        // in store and load would cancel out.
        EXPECT_EQ(buffer[0], little ? 0xB2 : 0xA1);
        EXPECT_EQ(platform::Load16(buffer, little), 0xA1B2);
        platform::Store32(buffer, 0xA1B2C3D4u, little);
        EXPECT_EQ(buffer[0], little ? 0xD4 : 0xA1);
        EXPECT_EQ(platform::Load32(buffer, little), 0xA1B2C3D4u);
        platform::Store64(buffer, 0x0102030405060708ull, little);
        // Here the last byte is checked: little-endian order puts the most significant byte, 01,
        // there.
        EXPECT_EQ(buffer[7], little ? 0x01 : 0x08);
        EXPECT_EQ(platform::Load64(buffer, little), 0x0102030405060708ull);
    }
}

}  // namespace
