// Turning a JPEG that cannot be turned losslessly, by decoding and encoding it again: the file
// keeps everything it carries besides its picture, as exiftool reads it, with only the size and
// the orientation changed to tell the truth about the new pixels.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "imaging/jpeg/QvJpegExif.h"
#include "imaging/jpeg/QvJpegTransform.h"
#include "platform/ByteReader.h"
#include "testsupport/SaverTestUtil.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ToolOutput.h"

namespace {

int AnswerReencode(int, std::string, int stage, void*, intptr_t)
{
    return stage == QV_ROTATE_STAGE_NOT_LOSSLESS ? QV_ROTATE_ANSWER_REENCODE : 0;
}

QByteArray Exiftool(const QStringList& arguments)
{
    int exitCode = -1;
    const std::string output = testsupport::RunTool("exiftool", arguments, &exitCode);
    EXPECT_NE(exitCode, -1) << "exiftool (libimage-exiftool-perl) did not run";
    return QByteArray::fromStdString(output);
}

// A value as JSON text, for comparing and printing.
std::string Text(const QJsonValue& value)
{
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

// Every tag exiftool reads, duplicates numbered, values as numbers, binary data included; the
// file system's and exiftool's own entries and the values it derives are left out.
std::map<QString, QJsonValue> Tags(const std::string& path)
{
    const QJsonDocument json = QJsonDocument::fromJson(
        Exiftool({"-j", "-a", "-G1:4", "-n", "-b", QString::fromStdString(path)}));
    std::map<QString, QJsonValue> tags;
    const QJsonObject object = json.array().at(0).toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        if (key == "SourceFile" || key.startsWith("ExifTool:") || key.startsWith("System:") ||
            key.startsWith("Composite:"))
            continue;
        tags[key] = it.value();
    }
    return tags;
}

std::string Copy(const std::string& fixture, const std::string& dir)
{
    const std::string to = dir + "/" + fixture;
    std::filesystem::copy_file(testsupport::FixturePath(fixture), to,
                               std::filesystem::copy_options::overwrite_existing);
    ::chmod(to.c_str(), 0644);
    return to;
}

// Real camera files: one with every kind of block (EXIF with a thumbnail, XMP, IPTC and
// Photoshop, an ICC profile in APP2, JFIF, Adobe and many others), one that is not square, one
// with a maker note. They are smaller than one 4:2:0 block, so no lossless turn is possible.
TEST(JpegReencode, TurnedFileKeepsEveryBlockWithSizeAndOrientationUpdated)
{
    REQUIRE_TOOL("exiftool");
    const std::string dir = savertest::FreshDir("reencode");
    const struct
    {
        const char* fixture;
        QStringList prepare;  // exiftool settings written into the copy first
        int width, height;    // of the turned picture
    } cases[] = {
        {"ExifTool.jpg", {"-IFD0:Orientation=6"}, 8, 8},
        {"GPS.jpg",
         {"-IFD0:Orientation=8", "-IFD0:ImageWidth=120", "-IFD0:ImageHeight=80"},
         80,
         120},
        {"Canon.jpg", {}, 8, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        REQUIRE_FIXTURE(testsupport::FixturePath(c.fixture));
        const std::string path = Copy(c.fixture, dir);
        if (!c.prepare.isEmpty())
            Exiftool(QStringList{"-overwrite_original", "-n"} + c.prepare +
                     QStringList{QString::fromStdString(path)});
        const std::map<QString, QJsonValue> before = Tags(path);
        ASSERT_GT(before.size(), 20u) << "exiftool (libimage-exiftool-perl) must be installed";
        const QByteArray icc = Exiftool({"-b", "-ICC_Profile", QString::fromStdString(path)});

        ASSERT_TRUE(RotateImageFiles({path}, QV_ROTATE_90, AnswerReencode, 0));

        const std::map<QString, QJsonValue> after = Tags(path);
        // What the turn changes on purpose, where the file records it. Keys carry a copy
        // number when another group has a tag of that name first ("IFD0:Copy1:ImageWidth"
        // after "File:ImageWidth").
        const std::map<QString, QJsonValue> changed = {
            {"File:ImageWidth", c.width},
            {"File:ImageHeight", c.height},
            {"IFD0:Orientation", 1},
            {"IFD0:ImageWidth", c.width},
            {"IFD0:ImageHeight", c.height},
            {"ExifIFD:ExifImageWidth", c.width},
            {"ExifIFD:ExifImageHeight", c.height},
        };
        const QRegularExpression copy(":Copy[0-9]+");
        for (const auto& [key, value] : before) {
            SCOPED_TRACE(key.toStdString());
            ASSERT_TRUE(after.count(key)) << "lost";
            const auto change = changed.find(QString(key).remove(copy));
            const QJsonValue expected = change != changed.end() ? change->second : value;
            EXPECT_EQ(Text(after.at(key)), Text(expected));
        }
        for (const auto& [key, value] : after)
            EXPECT_TRUE(before.count(key)) << "new tag " << key.toStdString();
        EXPECT_EQ(Exiftool({"-b", "-ICC_Profile", QString::fromStdString(path)}), icc);
    }
}

// The EXIF record of the new picture is written in place, and a damaged block is never read or
// written outside itself.
TEST(JpegReencode, ExifRecordIsUpdatedInPlaceAndStaysInsideTheBlock)
{
    // "Exif\0\0", little-endian TIFF header, IFD0 with ImageWidth (SHORT), ImageLength (LONG),
    // Orientation (SHORT) and the EXIF IFD pointer; the EXIF IFD with both dimensions.
    const auto entry = [](std::vector<uint8_t>& b, uint16_t tag, uint16_t type, uint32_t value) {
        const uint8_t e[12] = {uint8_t(tag),
                               uint8_t(tag >> 8),
                               uint8_t(type),
                               uint8_t(type >> 8),
                               1,
                               0,
                               0,
                               0,
                               uint8_t(value),
                               uint8_t(value >> 8),
                               uint8_t(value >> 16),
                               uint8_t(value >> 24)};
        b.insert(b.end(), e, e + 12);
    };
    std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 4, 0};
    entry(block, 0x0100, 3, 640);
    entry(block, 0x0101, 4, 480);
    entry(block, 0x0112, 3, 6);
    entry(block, 0x8769, 4, 8 + 2 + 4 * 12 + 4);
    block.insert(block.end(), {0, 0, 0, 0, 2, 0});
    entry(block, 0xA002, 3, 640);
    entry(block, 0xA003, 3, 480);
    block.insert(block.end(), {0, 0, 0, 0});

    std::vector<uint8_t> updated = block;
    ASSERT_TRUE(UpdateExifForReencodedPicture(updated.data(), updated.size(), 480, 70000));
    ASSERT_EQ(updated.size(), block.size());
    const auto value = [&](size_t at) {
        return platform::ByteReader(updated.data(), updated.size()).Sub(at, 4).U32();
    };
    const size_t ifd0 = 6 + 8 + 2, exif = 6 + 8 + 2 + 4 * 12 + 4 + 2;
    EXPECT_EQ(value(ifd0 + 8), 480u);         // ImageWidth, still a SHORT
    EXPECT_EQ(value(ifd0 + 12 + 8), 70000u);  // ImageLength, a LONG
    EXPECT_EQ(value(ifd0 + 24 + 8), 1u);      // Orientation
    EXPECT_EQ(value(exif + 8), 480u);         // PixelXDimension
    EXPECT_EQ(updated[exif + 12 + 2], 4);     // a SHORT too small became a LONG
    EXPECT_EQ(value(exif + 12 + 8), 70000u);  // PixelYDimension
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(ReadExifPictureSize(updated.data(), updated.size(), w, h));
    EXPECT_EQ(w, 480u);
    EXPECT_EQ(h, 70000u);

    for (size_t cut = 0; cut < block.size(); ++cut) {
        std::vector<uint8_t> part(block.begin(), block.begin() + long(cut));
        UpdateExifForReencodedPicture(part.data(), part.size(), 1, 1);  // must stay inside
    }
    std::vector<uint8_t> damaged = block;
    damaged[10] = 0xF0;  // IFD0 far past the block
    const std::vector<uint8_t> copy = damaged;
    EXPECT_FALSE(UpdateExifForReencodedPicture(damaged.data(), damaged.size(), 1, 1));
    EXPECT_EQ(damaged, copy);
}

}  // namespace
