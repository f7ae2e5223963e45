// The character codes of the EXIF user comment: comments beyond ASCII go out with the standard
// "UNICODE" code in the block's byte order, and comments written by other programs read back.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"
#include "testsupport/ToolOutput.h"

using namespace exiftest;

namespace {

Bytes Code(const char* code, const Bytes& text)
{
    Bytes b(8, 0);
    std::memcpy(b.data(), code, std::strlen(code));
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

// UTF-16 code units of the text in the given byte order.
Bytes Utf16(const std::u16string& text, bool little)
{
    Bytes b;
    for (char16_t unit : text) {
        const auto high = static_cast<uint8_t>(unit >> 8);
        const auto low = static_cast<uint8_t>(unit & 0xFF);
        b.push_back(little ? low : high);
        b.push_back(little ? high : low);
    }
    return b;
}

std::string ReadComment(bool little, const Bytes& value)
{
    CExifFile exif;
    exif.littleEndian = little;
    exif.SetTag(1, 37510, EXIF_TYPE_UNDEFINED, value.data(), value.size());
    return exif.GetUserComment();
}

// Everything exiftool reads from the file, binary values included, without the file system's
// facts and without the given tags.
QJsonObject ExiftoolEverything(const std::string& path, const QStringList& without)
{
    QStringList args = {"-j",         "-a", "-G1",      "-n", "-b",          "-x",
                        "System:all", "-x", "File:all", "-x", "ExifTool:all"};
    for (const QString& tag : without) args << "-x" << tag;
    args << QString::fromStdString(path);
    const QJsonArray all =
        QJsonDocument::fromJson(QByteArray::fromStdString(testsupport::RunTool("exiftool", args)))
            .array();
    return all.isEmpty() ? QJsonObject() : all.first().toObject();
}

// The names of the values that differ between two exiftool readings, one per line.
std::string Differences(const QJsonObject& before, const QJsonObject& after)
{
    std::string out;
    QStringList keys = before.keys() + after.keys();
    keys.removeDuplicates();
    for (const QString& key : keys)
        if (before.value(key) != after.value(key)) out += key.toStdString() + "\n";
    return out;
}

// Non-ASCII text of every plane: Latin-1, a dash, the euro sign and a character beyond 16 bits.
const std::string kWideText = "Caf\xC3\xA9 \xE2\x80\x93 \xC3\xB1 \xE2\x82\xAC \xF0\x9F\x98\x80";

TEST(ExifCommentCode, ReadsTheStandardCodeInEitherByteOrder)
{
    const std::u16string he = u"H\u00E9";
    struct Case
    {
        const char* name;
        bool little;
        Bytes value;
        std::string text;
    };
    Bytes bomSwapped = Utf16(u"\uFEFF", true);  // a little-endian mark in a big-endian block
    const Bytes heLittle = Utf16(he, true);
    bomSwapped.insert(bomSwapped.end(), heLittle.begin(), heLittle.end());
    const Case cases[] = {
        {"standard code, little-endian block", true, Code("UNICODE", Utf16(he, true)), "H\xC3\xA9"},
        {"standard code, big-endian block", false, Code("UNICODE", Utf16(he, false)), "H\xC3\xA9"},
        {"ends at a zero unit", false, Code("UNICODE", Utf16(std::u16string(u"A\0B", 3), false)),
         "A"},
        {"beyond 16 bits", true, Code("UNICODE", Utf16(u"\U0001F600", true)), "\xF0\x9F\x98\x80"},
        {"byte-order mark", false, Code("UNICODE", bomSwapped), "H\xC3\xA9"},
        {"mixed-case code of older writers", true, Code("Unicode", Utf16(he, true)), "H\xC3\xA9"},
        {"odd byte left over", true, Code("UNICODE", {'A', 0, 'B'}), "A"},
        {"code alone", true, Code("UNICODE", {}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadComment(c.little, c.value), c.text);
    }
}

TEST(ExifCommentCode, SingleByteCommentsEndAtTheirFirstNul)
{
    struct Case
    {
        const char* name;
        Bytes value;
        std::string text;
    };
    const Case cases[] = {
        {"ascii", Code("ASCII", {'H', 'i', 0, 'j', 'u', 'n', 'k', 0}), "Hi"},
        {"ascii keeps blanks", Code("ASCII", {' ', ' ', 0, 'x'}), "  "},
        {"undefined code", Code("", {'a', 'b', 0, 'c'}), "ab"},
        {"unknown code", Bytes{'X', 'Y', 'Z', 'W', 'V', 'U', 'T', 'S', 'a', 0, 'b', 0},
         "XYZWVUTSa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadComment(true, c.value), c.text);
    }
}

TEST(ExifCommentCode, WritesTheStandardCodeInTheBlockOrder)
{
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        CExifFile exif;
        exif.littleEndian = little;
        exif.SetUserComment(kWideText);
        const ExifTagRecord* record = exif.FindTag(1, 37510).second;
        ASSERT_NE(record, nullptr);
        const Bytes expected =
            Code("UNICODE", Utf16(u"Caf\u00E9 \u2013 \u00F1 \u20AC \U0001F600", little));
        EXPECT_EQ(record->data, expected);
        EXPECT_EQ(record->count, static_cast<int32_t>(expected.size()));
        EXPECT_EQ(record->type, EXIF_TYPE_UNDEFINED);
        EXPECT_EQ(exif.GetUserComment(), kWideText);
    }
}

// Canon.jpg has a little-endian block with an empty comment, Casio.jpg a big-endian one
// without a comment.
const char* const kExchangeFixtures[] = {"Canon.jpg", "Casio.jpg"};

TEST(ExifCommentCode, ExiftoolReadsTheCommentsWeWrite)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("comment-code-out");
    for (const char* name : kExchangeFixtures) {
        SCOPED_TRACE(name);
        REQUIRE_FIXTURE(FixturePath(name));
        const std::string path = CopyFixture(name, folder);
        const Bytes before = ReadBytes(path);
        // The thumbnail's position moves with the block; its bytes are compared.
        const QStringList changing = {"ExifIFD:UserComment", "IFD1:ThumbnailOffset"};
        const QJsonObject tagsBefore = ExiftoolEverything(path, changing);
        ASSERT_FALSE(tagsBefore.isEmpty());

        CExifFile exif;
        ASSERT_TRUE(exif.Load(path));
        // Only the comment changes: the pixel size stays as the camera wrote it.
        exif.SetUpdatePixelSize(false);
        exif.SetUserComment(kWideText);
        ASSERT_TRUE(exif.Save());

        EXPECT_EQ(ExiftoolValue(path, "UserComment"), kWideText);
        EXPECT_EQ(ExiftoolProblems(path), "");
        // Nothing else changed: every other value exiftool reads, and the picture data.
        EXPECT_EQ(Differences(tagsBefore, ExiftoolEverything(path, changing)), "");
        EXPECT_EQ(ScanData(ReadBytes(path)), ScanData(before));

        ASSERT_TRUE(exif.Load(path));
        EXPECT_EQ(exif.GetUserComment(), kWideText);
    }
}

}  // namespace
