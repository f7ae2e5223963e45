// Value texts of EXIF tags by type, with the enumerations and units of the standard
// directories.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "main/metadata/exif/ExifData.h"
#include "main/metadata/exif/ExifValueFormat.h"
#include "main/metadata/exif/tests/ExifValueTestSupport.h"

namespace {

using namespace exifvalues;

// Checks how ExifValueFormat turns a tag's bytes into the text shown to the user. Most cases build
// a record from tag, directory, type, count and bytes and compare the text of FormatValue; the
// list formatter is called directly with an element kind and a printf format. Directory numbers
// matter throughout, since names and units apply only where a tag belongs: 0 is the main
// directory, 1 EXIF, 2 the thumbnail's and 3 stands for maker notes. The cases share no state, so
// rows can be added or moved freely.
std::string Short(int tag, int ifd, int value)
{
    // The count is 1, so the second packed value is mere padding to the four bytes that a
    // directory entry holds inline; it must not show in the text.
    return Format(tag, ifd, EXIF_TYPE_SHORT, 1, Pack({value, 0}, 2));
}

std::vector<uint8_t> Text(const std::string& text)
{
    // Copying by iterators keeps zero bytes inside the string, which the cases with an explicit
    // length depend on. No terminator is added.
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

struct EnumCase
{
    int tag;
    // The same tag number in another directory is a different tag and gets the plain number.
    int ifd;
    int value;
    const char* text;
};

TEST(ExifValueFormat, ShortEnumerationsSpellOutEveryValue)
{
    // Flash values are matched as whole numbers and not put together from bits: 77 names red-eye
    // reduction before the return light, 93 names it after, and 2 is "Unknown". What an unlisted
    // value gives depends on the tag: 37383 with 7 reads "Unknown", while 531 with 3 falls back to
    // "3".
    const EnumCase cases[] = {
        {296, 0, 1, "None"},
        {296, 0, 2, "Pixels/Inch"},
        {296, 2, 3, "Pixels/Centimeter"},
        {41488, 1, 3, "Pixels/Centimeter"},
        {296, 0, 5, "Unknown"},
        // Outside its directories the enumeration does not apply.
        {296, 1, 2, "2"},
        {41488, 0, 2, "2"},
        {37385, 1, 0, "Flash did not fire"},
        {37385, 1, 1, "Flash fired"},
        {37385, 1, 5, "Strobe return light not detected"},
        {37385, 1, 7, "Strobe return light detected"},
        {37385, 1, 9, "Flash fired, compulsory flash mode"},
        {37385, 1, 13, "Flash fired, compulsory flash mode, return light not detected"},
        {37385, 1, 15, "Flash fired, compulsory flash mode, return light detected"},
        {37385, 1, 16, "Flash did not fire, compulsory flash mode"},
        {37385, 1, 24, "Flash did not fire, auto mode"},
        {37385, 1, 25, "Flash fired, auto mode"},
        {37385, 1, 29, "Flash fired, auto mode, return light not detected"},
        {37385, 1, 31, "Flash fired, auto mode, return light detected"},
        {37385, 1, 32, "No flash function"},
        {37385, 1, 65, "Flash fired, red-eye reduction mode"},
        {37385, 1, 69, "Flash fired, red-eye reduction mode, return light not detected"},
        {37385, 1, 71, "Flash fired, red-eye reduction mode, return light detected"},
        {37385, 1, 73, "Flash fired, compulsory flash mode, red-eye reduction mode"},
        {37385, 1, 77,
         "Flash fired, compulsory flash mode, red-eye reduction mode, return light not detected"},
        {37385, 1, 79,
         "Flash fired, compulsory flash mode, red-eye reduction mode, return light detected"},
        {37385, 1, 89, "Flash fired, auto mode, red-eye reduction mode"},
        {37385, 1, 93, "Flash fired, auto mode, return light not detected, red-eye reduction mode"},
        {37385, 1, 95, "Flash fired, auto mode, return light detected, red-eye reduction mode"},
        {37385, 1, 2, "Unknown"},
        {37385, 3, 1, "1"},
        {531, 2, 1, "Center of Pixel Array"},
        {531, 2, 2, "Datum Point"},
        {531, 2, 3, "3"},
        {531, 0, 1, "1"},
        {37383, 1, 1, "Average"},
        {37383, 1, 2, "Center Weighted Average"},
        {37383, 1, 3, "Spot"},
        {37383, 1, 4, "Multi-spot"},
        {37383, 1, 5, "Multi-segment"},
        {37383, 1, 6, "Partial"},
        {37383, 1, 255, "Other"},
        {37383, 1, 7, "Unknown"},
        {34850, 1, 0, "Not defined"},
        {34850, 1, 1, "Manual"},
        {34850, 1, 2, "Normal Program"},
        {34850, 1, 3, "Aperture Priority"},
        {34850, 1, 4, "Shutter Priority"},
        {34850, 1, 5, "Creative Program"},
        {34850, 1, 6, "Action Program"},
        {34850, 1, 7, "Portrait Mode"},
        {34850, 1, 8, "Landscape Mode"},
        {37384, 1, 0, "Not defined"},
        {37384, 1, 1, "Daylight"},
        {37384, 1, 2, "Fluorescent"},
        {37384, 1, 3, "Tungsten"},
        {37384, 1, 4, "Flash"},
        {37384, 1, 9, "Fine Weather"},
        {37384, 1, 10, "Cloudy Weather"},
        {37384, 1, 11, "Shade"},
        {37384, 1, 12, "Daylight Fluorescent (D 5700 - 7100K)"},
        {37384, 1, 13, "Day White Fluorescent (N 4600 \u2013 5400K)"},
        {37384, 1, 14, "Cool White Fluorescent (W 3900 \u2013 4500K)"},
        {37384, 1, 15, "White fluorescent (WW 3200 \u2013 3700K)"},
        {37384, 1, 17, "Standard light A"},
        {37384, 1, 18, "Standard light B"},
        {37384, 1, 19, "Standard light C"},
        {37384, 1, 20, "D55"},
        {37384, 1, 21, "D65"},
        {37384, 1, 22, "D75"},
        {37384, 1, 23, "D50"},
        {37384, 1, 24, "ISO Studio Tungsten"},
        {37384, 1, 255, "Other Light Source"},
        {37384, 1, 16, "Unknown"},
        {41495, 1, 1, "Not defined"},
        {41495, 1, 2, "One-chip color area sensor"},
        {41495, 1, 3, "Two-chip color area sensor"},
        {41495, 1, 4, "Three-chip color area sensor"},
        {41495, 1, 5, "Color sequential area sensor"},
        {41495, 1, 7, "Trilinear sensor"},
        {41495, 1, 8, "Color sequential linear sensor"},
        {41985, 1, 0, "Normal process"},
        {41985, 1, 1, "Custom process"},
        {41986, 1, 0, "Auto exposure"},
        {41986, 1, 1, "Manual exposure"},
        {41986, 1, 2, "Auto bracket"},
        {41987, 1, 0, "Auto white balance"},
        {41987, 1, 1, "Manual white balance"},
        {41990, 1, 0, "Standard"},
        {41990, 1, 1, "Landscape"},
        {41990, 1, 2, "Portrait"},
        {41990, 1, 3, "Night scene"},
        {41991, 1, 0, "None"},
        {41991, 1, 1, "Low gain up"},
        {41991, 1, 2, "High gain up"},
        {41991, 1, 3, "Low gain down"},
        {41992, 1, 0, "Normal"},
        {41992, 1, 1, "Soft"},
        {41992, 1, 2, "Hard"},
        {41994, 1, 0, "Normal"},
        {41994, 1, 1, "Soft"},
        {41994, 1, 2, "Hard"},
        {41993, 1, 0, "Normal"},
        {41993, 1, 1, "Low saturation"},
        {41993, 1, 2, "High saturation"},
        {41996, 1, 1, "Macro"},
        {41996, 1, 2, "Close view"},
        {41996, 1, 3, "Distant view"},
        {41996, 1, 0, "Unknown"},
    };
    // The failure message names tag, directory and value, as all rows go through this one
    // assertion.
    for (const EnumCase& c : cases)
        EXPECT_EQ(Short(c.tag, c.ifd, c.value), c.text) << c.tag << "/" << c.ifd << "=" << c.value;
}

TEST(ExifValueFormat, ValuesByType)
{
    struct Case
    {
        // Filled by the call in the row itself, so the formatting is done while the table is built
        // and the loop only compares.
        std::string got;
        std::string expected;
    };
    // The count decides how many elements show, so the fourth byte of the first row is left out as
    // padding. The pixel unit needs a LONG with count 1: as a SHORT 1600 stays bare, and with two
    // elements the text is "Unknown". Rationals are not reduced, but a denominator of 1 is
    // dropped. A signed byte 0xFB is 251 - 256 = -5. In the component list 1, 9, 3 the unknown 9
    // ends the text after "Y" instead of being skipped. Floating-point types and the unlisted type
    // 13 give an empty text.
    const Case cases[] = {
        {Format(1, 3, EXIF_TYPE_BYTE, 3, {1, 200, 3, 0}), "1 / 200 / 3"},
        {Format(271, 0, EXIF_TYPE_ASCII, 8, Text(std::string("Canon\0\0\0", 8))), "Canon"},
        {Format(271, 0, EXIF_TYPE_ASCII, 4, {0, 0, 0, 0}), ""},
        {Format(271, 0, EXIF_TYPE_ASCII, 5, Text(std::string("a\0b\0\0", 5))), "a"},
        {Format(274, 0, EXIF_TYPE_SHORT, 2, Pack({1, 65535}, 2)), "1 / 65535"},
        {Format(40962, 1, EXIF_TYPE_LONG, 1, Pack({1600}, 4)), "1600 Pixels"},
        {Format(40963, 1, EXIF_TYPE_LONG, 2, Pack({1600, 1200}, 4)), "Unknown"},
        {Format(40962, 1, EXIF_TYPE_SHORT, 1, Pack({1600, 0}, 2)), "1600"},
        {Format(513, 2, EXIF_TYPE_LONG, 1, Pack({4000000000}, 4)), "4000000000"},
        {Rational(33434, 10, 1250), "10/1250"},
        {Rational(33434, 1, 1), "1"},
        {Format(282, 0, EXIF_TYPE_RATIONAL, 2, Pack({72, 1, 3000000000, 7}, 4)),
         "72 / 3000000000/7"},
        {Format(1, 3, EXIF_TYPE_SBYTE, 2, {0xFB, 5, 0, 0}), "-5 / 5"},
        {Format(1, 3, EXIF_TYPE_SSHORT, 2, Pack({-3, 4}, 2)), "-3 / 4"},
        {Format(1, 3, EXIF_TYPE_SLONG, 1, Pack({-5}, 4)), "-5"},
        {Format(1, 3, EXIF_TYPE_SRATIONAL, 2, Pack({-1, 3, 4, 1}, 4)), "-1/3 / 4"},
        {Format(1, 3, EXIF_TYPE_FLOAT, 1, Pack({0x3f800000}, 4)), ""},
        {Format(1, 3, EXIF_TYPE_DOUBLE, 1, Pack({0, 0}, 4)), ""},
        {Format(1, 3, 13, 1, Pack({0}, 4)), ""},
        {Format(36864, 1, EXIF_TYPE_UNDEFINED, 4, Text("0220")), "0220"},
        {Format(1, 3, EXIF_TYPE_UNDEFINED, 2, Text("abcd")), "ab"},
        {Format(37121, 1, EXIF_TYPE_UNDEFINED, 4, {1, 2, 3, 0}), "YCbCr"},
        {Format(37121, 1, EXIF_TYPE_UNDEFINED, 4, {4, 5, 6, 0}), "RGB"},
        {Format(37121, 1, EXIF_TYPE_UNDEFINED, 4, {1, 9, 3, 0}), "Y"},
        {Format(41728, 1, EXIF_TYPE_UNDEFINED, 1, {3, 0, 0, 0}), "DSC"},
        {Format(41728, 1, EXIF_TYPE_UNDEFINED, 1, {2, 0, 0, 0}), ""},
        {Format(41729, 1, EXIF_TYPE_UNDEFINED, 1, {1, 0, 0, 0}), "Directly photographed"},
        {Format(41729, 1, EXIF_TYPE_UNDEFINED, 2, {1, 1, 0, 0}), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(ExifValueFormat, RationalsWithUnits)
{
    EXPECT_EQ(Rational(33437, 28, 10), "f2.8");
    EXPECT_EQ(Rational(33437, 56, 10), "f5.6");
    EXPECT_EQ(Rational(37386, 63, 10), "6.3mm");
    EXPECT_EQ(Rational(37386, 35, 1), "35mm");
    // Quotients are rounded to two decimals, 5/3 = 1.667 to 1.67, and trailing zeros are dropped,
    // so the next line reads "2000" and not "2000.00".
    EXPECT_EQ(Rational(37122, 5, 3), "1.67");
    EXPECT_EQ(Rational(41486, 2000000, 1000), "2000");
    EXPECT_EQ(Rational(41487, 1, 3), "0.33");
    // Tags 37378 and 37381 hold APEX values, where the f-number is 2 to the power of half the
    // value: 2^(3/2) = 2.83 gives f2.8, and 3.6 gives 2^1.8 = 3.48, shown as f3.5.
    EXPECT_EQ(Rational(37378, 3, 1), "f2.8");
    EXPECT_EQ(Rational(37381, 36, 10), "f3.5");
    EXPECT_EQ(Rational(37380, -1, 3, EXIF_TYPE_SRATIONAL), "-0.33 EV");
    EXPECT_EQ(Rational(37380, 0, 1, EXIF_TYPE_SRATIONAL), "0 EV");
    EXPECT_EQ(Rational(37382, 25, 10, EXIF_TYPE_SRATIONAL), "2.5m");
    // The shutter speed stays an APEX number and is not turned into seconds; 6.64 would be about
    // 1/100 s.
    EXPECT_EQ(Rational(37377, 6643856, 1000000, EXIF_TYPE_SRATIONAL), "6.64");
    EXPECT_EQ(Rational(37379, -7, 4, EXIF_TYPE_SRATIONAL), "-1.75");
    // Outside the EXIF directory the plain rule applies.
    EXPECT_EQ(Format(33437, 0, EXIF_TYPE_RATIONAL, 1, Pack({28, 10}, 4)), "28/10");
    // A zero denominator has no quotient: the plain n/0 text stays.
    EXPECT_EQ(Rational(33437, 28, 0), "28/0");
    // The exponent formula must not be reached here either, as 0/0 has no value to feed it.
    EXPECT_EQ(Rational(37378, 0, 0), "0/0");
    EXPECT_EQ(Rational(37380, 1, 0, EXIF_TYPE_SRATIONAL), "1/0");
    // With no element the plain rule gives an empty text.
    EXPECT_EQ(Format(33437, 1, EXIF_TYPE_RATIONAL, 0, {}), "");
}

// Values that mark "no value" (Canon writes -2^31 for a shutter speed it does not have) or that
// no lens or exposure reaches read "Unknown", never a number in exponent form.
TEST(ExifValueFormat, RationalsOutOfRangeReadUnknown)
{
    // The limit applies to the number that would be shown, not to the one stored: an APEX aperture
    // of 1000 looks harmless but means 2^500. An unsigned numerator of 0xFFFFFFFF reads as
    // 4294967295, far beyond any focal length, while 8000 mm and -999.99 are still printed.
    const struct
    {
        std::string got;
        const char* expected;
    } cases[] = {
        {Rational(37377, INT32_MIN, 1, EXIF_TYPE_SRATIONAL), "Unknown"},
        {Rational(37379, INT32_MIN, 1, EXIF_TYPE_SRATIONAL), "Unknown"},
        {Rational(37380, INT32_MIN, 1, EXIF_TYPE_SRATIONAL), "Unknown"},
        {Rational(37382, INT32_MAX, 1, EXIF_TYPE_SRATIONAL), "Unknown"},
        // -1 packs as the unsigned numerator 0xFFFFFFFF.
        {Rational(33437, -1, 1), "Unknown"},
        {Rational(37386, -1, 1), "Unknown"},
        {Rational(41486, -1, 1), "Unknown"},
        {Rational(37378, 1000, 1), "Unknown"},
        // Large values that still print as numbers keep them.
        {Rational(37386, 8000, 1), "8000mm"},
        {Rational(37377, -99999, 100, EXIF_TYPE_SRATIONAL), "-999.99"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Texts are shown as the user can read them and bytes that are no text as hexadecimal: a Latin-1
// copyright reads with its sign, control bytes show as dots, binary maker-note data as its bytes.
TEST(ExifValueFormat, TextsAndBytesReadable)
{
    // A lone A9 is not valid UTF-8 and is taken as Latin-1, whereas C2 A9 already is UTF-8 and
    // must not be converted a second time; both give the same sign. Among the control bytes the
    // tab is kept and the others become dots. UNDEFINED data reads as text when it is text padded
    // with zeros, as in "Canon", and is empty when it is all zeros. Otherwise it is shown in
    // hexadecimal with its zeros, cut after 32 bytes with the full length added.
    const struct
    {
        std::string got;
        const char* expected;
    } cases[] = {
        {Format(33432, 0, EXIF_TYPE_ASCII, 6, Text(std::string("\xA9 Ann", 6))), "\u00A9 Ann"},
        {Format(33432, 0, EXIF_TYPE_ASCII, 7, Text(std::string("\xC2\xA9 Ann", 7))), "\u00A9 Ann"},
        {Format(315, 0, EXIF_TYPE_ASCII, 6, Text(std::string("a\x01\x1b\x7f\tb", 6))), "a...\tb"},
        {Format(0x0d00, 3, EXIF_TYPE_UNDEFINED, 8, Text(std::string("\xfd\xe8p0p0p\0", 8))),
         "FD E8 70 30 70 30 70 00"},
        {Format(1, 3, EXIF_TYPE_UNDEFINED, 4, {0x01, 0x02, 0x00, 0x00}), "01 02 00 00"},
        {Format(1, 3, EXIF_TYPE_UNDEFINED, 4, {0, 0, 0, 0}), ""},
        {Format(1, 3, EXIF_TYPE_UNDEFINED, 8, Text(std::string("Canon\0\0\0", 8))), "Canon"},
        {Format(1, 3, EXIF_TYPE_UNDEFINED, 40, Text(std::string(40, '\x80'))),
         "80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 "
         "80 80 80 ... (40 bytes)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(ExifValueFormat, ElementsNeverReadPastTheBytes)
{
    // A count larger than the bytes (a damaged entry) lists only the elements present.
    EXPECT_EQ(Format(1, 3, EXIF_TYPE_SHORT, 1000, Pack({7, 8}, 2)), "7 / 8");
    // Twelve bytes hold one whole rational of eight; the four left over are a numerator without a
    // denominator and are dropped.
    EXPECT_EQ(Format(1, 3, EXIF_TYPE_RATIONAL, 50, Pack({1, 2, 3}, 4)), "1/2");
    EXPECT_EQ(Format(1, 3, EXIF_TYPE_UNDEFINED, 99, Text("ab")), "ab");
    // One byte is less than a SHORT, so there is no value to look up, and the text is empty rather
    // than "Unknown".
    EXPECT_EQ(Format(37385, 1, EXIF_TYPE_SHORT, 1, {1}), "");
    EXPECT_EQ(Format(33437, 1, EXIF_TYPE_RATIONAL, 1, Pack({28}, 4)), "");
    // Here the pixel tag differs from the others: a value that is too short reads "Unknown".
    EXPECT_EQ(Format(40962, 1, EXIF_TYPE_LONG, 1, {1, 2}), "Unknown");
    // A count stored with its top bit set arrives as a negative number and must act as no
    // elements.
    EXPECT_EQ(Format(1, 3, EXIF_TYPE_LONG, -4, Pack({1}, 4)), "");
}

TEST(ExifValueFormat, BigEndianValues)
{
    // 258 is 0x0102, so the bytes 01 02 would read as 513 in the wrong order. Pack and Format each
    // take the byte order and have to be given the same one.
    EXPECT_EQ(Format(1, 3, EXIF_TYPE_SHORT, 2, Pack({258, 3}, 2, false), false), "258 / 3");
    EXPECT_EQ(Format(33437, 1, EXIF_TYPE_RATIONAL, 1, Pack({28, 10}, 4, false), false), "f2.8");
    // In big-endian data the SHORT still fills the first two of the four inline bytes, 00 18 00
    // 00. Reading all four as one number would not give 24.
    EXPECT_EQ(Format(37385, 1, EXIF_TYPE_SHORT, 1, Pack({24, 0}, 2, false), false),
              "Flash did not fire, auto mode");
}

TEST(ExifValueFormat, FormatValueListJoinsElements)
{
    // A count of zero gives an empty text without a separator.
    ExifTagRecord empty(1, EXIF_TYPE_SHORT, 3, 0, {});
    EXPECT_EQ(ExifValueFormat::FormatValueList(ExifValueView::Of(empty), true, ExifElementKind::U16,
                                               "%d"),
              "");
    // Three pairs show the three forms of a rational: 5/1 as "5", 10/1250 unreduced, and 7/0 kept
    // as it stands without dividing.
    ExifTagRecord rationals(1, EXIF_TYPE_RATIONAL, 3, 3, Pack({5, 1, 10, 1250, 7, 0}, 4));
    EXPECT_EQ(ExifValueFormat::FormatValueList(ExifValueView::Of(rationals), true,
                                               ExifElementKind::URational, "%d"),
              "5 / 10/1250 / 7/0");
    // The element kind passed in decides how the bytes are read, not the type in the record: 200
    // in a BYTE record read as S8 is 200 - 256 = -56.
    ExifTagRecord bytes(1, EXIF_TYPE_BYTE, 3, 2, {200, 7, 0, 0});
    EXPECT_EQ(
        ExifValueFormat::FormatValueList(ExifValueView::Of(bytes), true, ExifElementKind::S8, "%d"),
        "-56 / 7");

    // Numbers at the ends of 32 bits read as printf reads them: "%d" as a signed 32-bit number
    // whatever the element, "%u" as an unsigned one; other formats go to printf itself.
    struct Case
    {
        int type;
        ExifElementKind kind;
        // 64 bits hold both 0xFFFFFFFF and negative numbers; Pack then keeps only the low bytes of
        // each.
        std::vector<int64_t> values;
        const char* format;
        const char* text;
    };
    // The same four bytes FF FF FF FF read 4294967295 under "%u" and -1 under "%d". For S16 the
    // value 65535 is packed as FF FF and so reads -1. The width in "%04d" pads 7 to 0007 and
    // leaves the longer 65535 whole.
    const Case cases[] = {
        {EXIF_TYPE_LONG,
         ExifElementKind::U32,
         {0xFFFFFFFF, 0x80000000, 0},
         "%u",
         "4294967295 / 2147483648 / 0"},
        {EXIF_TYPE_LONG, ExifElementKind::U32, {0xFFFFFFFF, 0x80000000}, "%d", "-1 / -2147483648"},
        {EXIF_TYPE_SLONG,
         ExifElementKind::S32,
         {INT32_MIN, INT32_MAX},
         "%d",
         "-2147483648 / 2147483647"},
        {EXIF_TYPE_SSHORT, ExifElementKind::S16, {-32768, 65535}, "%d", "-32768 / -1"},
        // An unsigned rational stays unsigned under "%d".
        {EXIF_TYPE_RATIONAL,
         ExifElementKind::URational,
         {3000000000, 1, 1, 3000000000},
         "%d",
         "3000000000 / 1/3000000000"},
        {EXIF_TYPE_SHORT, ExifElementKind::U16, {7, 65535}, "%04d", "0007 / 65535"},
    };
    for (const Case& c : cases) {
        // Rationals are packed as 4-byte numbers too, two for each element. Rows with an 8-bit
        // kind would need a size of 1 here.
        const int size = c.kind == ExifElementKind::S16 || c.kind == ExifElementKind::U16 ? 2 : 4;
        // Two packed numbers make one rational, so the four values of that row are a count of 2.
        const int count =
            static_cast<int>(c.values.size()) / (c.kind == ExifElementKind::URational ? 2 : 1);
        ExifTagRecord record(1, c.type, 3, count, Pack(c.values, size));
        EXPECT_EQ(
            ExifValueFormat::FormatValueList(ExifValueView::Of(record), true, c.kind, c.format),
            c.text)
            << c.text;
    }
}
