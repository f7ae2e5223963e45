// The EXIF tag-list container and its byte-order codec.
#include <gtest/gtest.h>

#include "main/metadata/exif/ExifData.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ExifData, CodecReadsAndWritesBothByteOrders)
{
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04};
    // Little-endian 01 02 is 1 + 2 * 256 = 513, big-endian 1 * 256 + 2 = 258. Widths need not be
    // powers of two, as the three-byte read shows.
    EXPECT_EQ(DecodeInteger(bytes, 2, true), 513u);
    EXPECT_EQ(DecodeInteger(bytes, 2, false), 258u);
    EXPECT_EQ(DecodeInteger(bytes, 4, true), 0x04030201u);
    EXPECT_EQ(DecodeInteger(bytes, 3, false), 0x010203u);
    uint8_t out[4] = {};
    EncodeInteger(out, 4, false, 0xA1B2C3D4);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0xA1, 0xB2, 0xC3, 0xD4}));
    // A width smaller than the value keeps the low bytes: of A1B2C3D4 only C3D4 is written, D4
    // first.
    EncodeInteger(out, 2, true, 0xA1B2C3D4);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{0xD4, 0xC3}));
    const uint8_t ones[] = {0xFF, 0xFF, 0xFF, 0xFF};
    // The result is unsigned, so all ones must not turn into a negative number.
    EXPECT_EQ(DecodeInteger(ones, 4, true), 0xFFFFFFFFu);
}

TEST(ExifData, TypeSizes)
{
    // The index is the type code. Codes 0 and 13 lie just outside the known types and have size 0,
    // which is how a caller can tell an unknown type.
    const int sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 0};
    for (int type = 0; type <= 13; ++type) EXPECT_EQ(TiffTypeSize(type), sizes[type]) << type;
}

TEST(ExifData, SettersMakeTheDescribedRecords)
{
    CExifData data;
    // Empty text still makes a record of one byte, because the closing zero is stored and counted.
    data.SetTextTag(0, 270, "");
    const ExifTagRecord* text = data.FindTag(0, 270).second;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->type, EXIF_TYPE_ASCII);
    EXPECT_EQ(text->count, 1);
    EXPECT_EQ(text->data, Bytes{0});

    // Three bytes fit no integer type, so the record becomes UNDEFINED with count 1 although it
    // holds three bytes. Do not take the count for the data length here.
    data.SetIntegerTag(1, 1000, 3, 0x010203);
    const ExifTagRecord* odd = data.FindTag(1, 1000).second;
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->type, EXIF_TYPE_UNDEFINED);
    EXPECT_EQ(odd->count, 1);
    EXPECT_EQ(odd->data, (Bytes{0x03, 0x02, 0x01}));

    // Five bytes of a two-byte type give count 5 / 2 = 2, rounded down, while the odd byte stays
    // in the data.
    const uint8_t five[] = {1, 2, 3, 4, 5};
    data.SetTag(0, 282, EXIF_TYPE_SHORT, five, 5);
    const ExifTagRecord* rounded = data.FindTag(0, 282).second;
    EXPECT_EQ(rounded->count, 2);
    EXPECT_EQ(rounded->data.size(), 5u);
    EXPECT_EQ(rounded->ifd, 0);
}

TEST(ExifData, ExistingTagIsReplacedInPlaceAndNewOnesAppended)
{
    CExifData data;
    data.SetTextTag(0, 271, "Make");
    data.SetTextTag(0, 272, "Model");
    // The tag changes from text to SHORT but keeps position 0; the orientation is new and goes to
    // the end.
    data.SetIntegerTag(0, 271, 2, 7);
    data.SetOrientation(6);
    ASSERT_EQ(data.ifd0.size(), 3u);
    EXPECT_EQ(data.ifd0[0]->tag, 271);
    EXPECT_EQ(data.ifd0[0]->type, EXIF_TYPE_SHORT);
    EXPECT_EQ(data.ifd0[0]->data, (Bytes{7, 0}));
    EXPECT_EQ(data.ifd0[2]->tag, 274);

    data.RemoveTag(0, 272);
    ASSERT_EQ(data.ifd0.size(), 2u);
    EXPECT_EQ(data.ifd0[1]->tag, 274);
    // Removing a missing tag, or one from a directory that does not exist, changes nothing.
    data.RemoveTag(0, 9999);
    data.RemoveTag(7, 271);
    EXPECT_EQ(data.ifd0.size(), 2u);
}

TEST(ExifData, MakerNoteIntegersUseTheMakerNoteByteOrder)
{
    CExifData data;
    data.littleEndian = true;
    data.makerNoteLittleEndian = false;
    // The same value is stored as 01 02 in directory 3 and as 02 01 in directory 0: the directory
    // number picks which of the two byte-order flags applies.
    data.SetIntegerTag(3, 1, 2, 0x0102);
    data.SetIntegerTag(0, 1, 2, 0x0102);
    EXPECT_EQ(data.FindTag(3, 1).second->data, (Bytes{0x01, 0x02}));
    EXPECT_EQ(data.FindTag(0, 1).second->data, (Bytes{0x02, 0x01}));
}

TEST(ExifData, UnknownDirectorySelectsNothing)
{
    CExifData data;
    // -1 and 4 are the neighbours of the valid numbers 0 to 3. The setters must drop the value
    // quietly rather than put it into some other list.
    for (int ifd : {-1, 4, 5, 99}) {
        auto found = data.FindTag(ifd, 271);
        EXPECT_EQ(found.first, nullptr);
        data.SetTextTag(ifd, 271, "x");
        data.SetIntegerTag(ifd, 271, 2, 1);
    }
    EXPECT_TRUE(data.ifd0.empty() && data.exif.empty() && data.ifd1.empty() &&
                data.makerNote.empty());
}

TEST(ExifData, FindTagCanDropTheData)
{
    CExifData data;
    data.SetTextTag(1, 36867, "2008:06:15 14:30:00");
    // With the third argument set, the record stays in its list and only its bytes are emptied.
    auto [list, record] = data.FindTag(1, 36867, true);
    EXPECT_EQ(list, &data.exif);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->data.empty());
}

TEST(ExifData, ClearEmptiesEverythingAndResetsTheMakerNoteOrder)
{
    CExifData data;
    data.littleEndian = false;
    data.makerNoteLittleEndian = true;
    data.makerNoteKind = MAKERNOTE_OLYMPUS;
    data.makerNoteHeaderSize = 8;
    data.SetTextTag(0, 271, "a");
    data.SetTextTag(3, 1, "b");
    data.extraIfds[0].push_back(
        std::make_unique<ExifTagRecord>(254, EXIF_TYPE_LONG, 4, 1, Bytes(4)));
    // The count is kept apart from the lists, so a caller that fills one has to set it too.
    data.extraIfdCount = 1;
    data.Clear();
    EXPECT_TRUE(data.ifd0.empty());
    EXPECT_TRUE(data.makerNote.empty());
    EXPECT_EQ(data.extraIfdCount, 0);
    EXPECT_TRUE(data.extraIfds[0].empty());
    EXPECT_EQ(data.makerNoteKind, 0);
    EXPECT_FALSE(data.makerNoteLittleEndian);
    // Clear leaves the block's byte order and the maker-note header size as they were, so code
    // that runs after it cannot count on a header size of zero.
    EXPECT_FALSE(data.littleEndian);
    EXPECT_EQ(data.makerNoteHeaderSize, 8);
}

}  // namespace
