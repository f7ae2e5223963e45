// Saving real camera files keeps their maker notes: every value exiftool reads from a maker
// note is the same after an unchanged save and after a save that adds the texts a download
// writes, and the saved files draw no warning from exiftool that the originals did not.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"
#include "testsupport/ToolOutput.h"

using namespace exiftest;

namespace {

// The camera pictures with a maker note, and those without one whose block is rewritten too.
const char* const kCameraJpegs[] = {"Apple.jpg",   "Canon.jpg",  "Casio.jpg",    "FujiFilm.jpg",
                                    "GE.jpg",      "JVC.jpg",    "Motorola.jpg", "Nikon.jpg",
                                    "Olympus.jpg", "Ricoh2.jpg", "Sigma.jpg",    "GPS.jpg",
                                    "ExifTool.jpg"};

struct ExiftoolReading
{
    // Every maker-note value by group and name (binary values as base64).
    std::map<std::string, std::string> makerNotes;
    std::set<std::string> warnings;
};

// exiftool's reading of each file, in order: maker-note values and validation warnings.
std::vector<ExiftoolReading> ReadWithExiftool(const std::vector<std::string>& paths)
{
    QStringList args = {"-j",        "-b",      "-a", "-u", "-n", "-G0:1:4", "-MakerNotes:all",
                        "-validate", "-warning"};
    for (const std::string& path : paths) args << QString::fromStdString(path);
    const QJsonArray files =
        QJsonDocument::fromJson(QByteArray::fromStdString(testsupport::RunTool("exiftool", args)))
            .array();
    std::vector<ExiftoolReading> readings;
    for (const QJsonValue& file : files) {
        ExiftoolReading reading;
        const QJsonObject object = file.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::string key = it.key().toStdString();
            const std::string value =
                it.value().isString()
                    ? it.value().toString().toStdString()
                    : QJsonDocument(QJsonArray{it.value()}).toJson().toStdString();
            if (key.rfind("MakerNotes:", 0) == 0) reading.makerNotes[key] = value;
            if (key.size() > 8 && key.compare(key.size() - 8, 8, ":Warning") == 0)
                reading.warnings.insert(value);
        }
        readings.push_back(std::move(reading));
    }
    return readings;
}

TEST(MakerNoteSave, EveryMakerNoteValueSurvivesSavingCameraFiles)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("makernote-save");
    for (const char* name : kCameraJpegs) {
        for (const bool withTexts : {false, true}) {
            SCOPED_TRACE(std::string(name) + (withTexts ? " with artist" : " unchanged"));
            const std::string original = FixturePath(name);
            const std::string path = folder + "/" + (withTexts ? "texts-" : "same-") + name;
            ASSERT_TRUE(std::filesystem::exists(original));
            std::filesystem::copy_file(original, path,
                                       std::filesystem::copy_options::overwrite_existing);
            std::filesystem::permissions(
                path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
            CExifFile exif;
            ASSERT_TRUE(exif.Load(path));
            if (withTexts) {
                exif.SetTextTag(0, 315, "A. Photographer");
                exif.SetTextTag(0, 33432, "Copyright 2024 A. Photographer, all rights reserved");
                exif.SetUserComment("A comment long enough to move the values behind it");
            }
            ASSERT_TRUE(exif.Save());
            const Bytes before = ReadBytes(original);
            const Bytes after = ReadBytes(path);
            EXPECT_EQ(ScanData(after), ScanData(before));

            const auto readings = ReadWithExiftool({original, path});
            ASSERT_EQ(readings.size(), 2u);
            EXPECT_EQ(readings[1].makerNotes.size(), readings[0].makerNotes.size());
            for (const auto& [key, value] : readings[0].makerNotes) {
                const auto found = readings[1].makerNotes.find(key);
                if (found == readings[1].makerNotes.end())
                    ADD_FAILURE() << "lost " << key;
                else
                    EXPECT_EQ(found->second, value) << key;
            }
            for (const std::string& warning : readings[1].warnings)
                EXPECT_EQ(readings[0].warnings.count(warning), 1u) << "new warning: " << warning;
        }
    }
}

// Maker notes built as cameras write them, each pointing outside itself or at absolute
// offsets: a JPEG whose IFD0 holds the make and a description, whose EXIF directory holds a
// date and the note (the last value of the block), and `after` right behind the note, which
// only the note points at. note(noteOffset, afterOffset, fileEnd) makes the note for the
// offsets it will stand at (from the block's base; fileEnd is where bytes appended to the
// file begin).
struct NoteFile
{
    Bytes jpeg;
    uint32_t noteOffset = 0;
};

using NoteMaker = std::function<Bytes(uint32_t noteOffset, uint32_t afterOffset, uint32_t fileEnd)>;

NoteFile JpegWithNote(const std::string& make, size_t descriptionLength, size_t noteLength,
                      const NoteMaker& note, const Bytes& after, const Bytes& trailer = {})
{
    auto build = [&](const Bytes& noteBytes) {
        BlockBuilder b(true);
        b.AddDirectory({b.Ascii(271, make), b.Ascii(270, std::string(descriptionLength, 'd')),
                        b.Pointer(34665, 1)});
        b.AddDirectory({b.Ascii(36867, "2008:06:15 14:30:00"),
                        {37500, 7, static_cast<uint32_t>(noteBytes.size()), noteBytes}});
        Bytes block = b.Build();
        block.insert(block.end(), after.begin(), after.end());
        return block;
    };
    const Bytes placeholder(noteLength, 0xEE);
    const Bytes probe = build(placeholder);
    NoteFile file;
    file.noteOffset = static_cast<uint32_t>(
        std::search(probe.begin(), probe.end(), placeholder.begin(), placeholder.end()) -
        probe.begin());
    const uint32_t afterOffset = file.noteOffset + static_cast<uint32_t>(noteLength);
    const auto fileEnd = static_cast<uint32_t>(JpegWithBlock(probe).size());
    const Bytes bytes = note(file.noteOffset, afterOffset, fileEnd);
    EXPECT_EQ(bytes.size(), noteLength);
    file.jpeg = JpegWithBlock(build(bytes));
    file.jpeg.insert(file.jpeg.end(), trailer.begin(), trailer.end());
    return file;
}

void Put16(Bytes& b, size_t at, uint32_t v, bool little = true)
{
    EncodeInteger(b.data() + at, 2, little, v);
}
void Put32(Bytes& b, size_t at, uint32_t v, bool little = true)
{
    EncodeInteger(b.data() + at, 4, little, v);
}
// A directory entry at `at`.
void Entry(Bytes& b, size_t at, int tag, int type, uint32_t count, uint32_t value,
           bool little = true)
{
    Put16(b, at, static_cast<uint32_t>(tag), little);
    Put16(b, at + 2, static_cast<uint32_t>(type), little);
    Put32(b, at + 4, count, little);
    Put32(b, at + 8, value, little);
}

// An Olympus note of the older kind, whose offsets count from the block's base, with its
// equipment sub-directory (0x2010) inside the note.
Bytes OlympusNote(uint32_t at, uint32_t, uint32_t)
{
    Bytes n(112, 0);
    std::memcpy(n.data(), "OLYMP\0\1\0", 8);
    Put16(n, 8, 2);
    Entry(n, 10, 0x0200, EXIF_TYPE_LONG, 3, at + 38);  // SpecialMode
    Entry(n, 22, 0x2010, EXIF_TYPE_LONG, 1, at + 50);  // Equipment
    Put32(n, 38, 0);
    Put32(n, 42, 1);
    Put32(n, 46, 2);
    Put16(n, 50, 2);
    Entry(n, 52, 0x0000, EXIF_TYPE_UNDEFINED, 4, 0);  // EquipmentVersion
    std::memcpy(n.data() + 60, "0100", 4);
    Entry(n, 64, 0x0101, EXIF_TYPE_ASCII, 32, at + 80);  // SerialNumber
    std::memcpy(n.data() + 80, "SERIAL-4711", 11);
    return n;
}

// A Nikon note with its own TIFF header, whose preview picture is stored behind the note.
Bytes NikonNote(uint32_t at, uint32_t after, uint32_t, size_t previewLength)
{
    const bool big = false;
    Bytes n(90, 0);
    std::memcpy(n.data(), "Nikon\0\2\x10\0\0MM\0\x2A\0\0\0\x08", 18);
    Put16(n, 18, 2, big);
    Entry(n, 20, 0x0001, EXIF_TYPE_UNDEFINED, 4, 0, big);  // MakerNoteVersion
    std::memcpy(n.data() + 28, "0210", 4);
    Entry(n, 32, 0x0011, EXIF_TYPE_LONG, 1, 38, big);  // PreviewIFD, from the note's header
    Put16(n, 48, 3, big);
    Entry(n, 50, 0x0103, EXIF_TYPE_SHORT, 1, 6u << 16, big);
    Entry(n, 62, 0x0201, EXIF_TYPE_LONG, 1, after - (at + 10), big);
    Entry(n, 74, 0x0202, EXIF_TYPE_LONG, 1, static_cast<uint32_t>(previewLength), big);
    return n;
}

// A Canon note whose tag 0x83 points at decision data behind the end of the picture.
Bytes CanonNote(uint32_t at, uint32_t, uint32_t fileEnd)
{
    Bytes n(42, 0);
    Put16(n, 0, 2);
    Entry(n, 2, 0x0006, EXIF_TYPE_ASCII, 11, at + 30);  // CanonImageType
    Entry(n, 14, 0x0083, EXIF_TYPE_LONG, 1, fileEnd);   // OriginalDecisionDataOffset
    std::memcpy(n.data() + 30, "Canon TEST", 10);
    return n;
}

// A Sigma note: a header, then a directory whose offsets count from the block's base.
Bytes SigmaNote(uint32_t at, uint32_t, uint32_t)
{
    Bytes n(48, 0);
    std::memcpy(n.data(), "SIGMA\0\0\0\1\0", 10);
    Put16(n, 10, 2);
    Entry(n, 12, 0x0002, EXIF_TYPE_ASCII, 9, at + 40);  // SerialNumber
    Entry(n, 24, 0x0003, EXIF_TYPE_ASCII, 4, 0);        // DriveMode
    std::memcpy(n.data() + 32, "AF", 2);
    std::memcpy(n.data() + 40, "0123456", 7);
    return n;
}

struct SyntheticNote
{
    const char* make;
    size_t length;
    NoteMaker note;
};

std::vector<SyntheticNote> SyntheticNotes(const Bytes& preview)
{
    using namespace std::placeholders;
    return {
        {"OLYMPUS IMAGING CORP.", 112, OlympusNote},
        {"NIKON CORPORATION", 90, std::bind(NikonNote, _1, _2, _3, preview.size())},
        {"Canon", 42, CanonNote},
        {"SIGMA", 48, SigmaNote},
    };
}

const Bytes kDecisionData = {'O', 'D', 'D', 0, 1, 2, 3, 4, 5, 6, 7, 8};

// The decision data a Canon note points at must be where the pointer says.
void ExpectDecisionData(const std::string& path)
{
    const std::string value = ExiftoolValue(path, "OriginalDecisionDataOffset", true);
    ASSERT_FALSE(value.empty());
    const Bytes file = ReadBytes(path);
    const size_t at = std::stoul(value);
    ASSERT_LE(at + kDecisionData.size(), file.size());
    EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                    file.begin() + static_cast<std::ptrdiff_t>(at + kDecisionData.size())),
              kDecisionData);
}

TEST(MakerNoteSave, NotesPointingOutsideThemselvesKeepTheirData)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("makernote-outside");
    const Bytes preview = MakeJpeg(16, 8, true);
    for (const SyntheticNote& maker : SyntheticNotes(preview)) {
        const NoteFile file =
            JpegWithNote(maker.make, 40, maker.length, maker.note, preview, kDecisionData);
        const std::string original = folder + "/original.jpg";
        WriteBytes(original, file.jpeg);
        const ExiftoolReading before = ReadWithExiftool({original})[0];
        ASSERT_GE(before.makerNotes.size(), 2u) << maker.make;
        for (const bool withTexts : {false, true}) {
            SCOPED_TRACE(std::string(maker.make) + (withTexts ? " with artist" : " unchanged"));
            const std::string path = folder + "/saved.jpg";
            WriteBytes(path, file.jpeg);
            CExifFile exif;
            ASSERT_TRUE(exif.Load(path));
            if (withTexts) {
                exif.SetTextTag(0, 315, "A. Photographer");
                exif.SetUserComment("Seen from the bridge, early in the morning");
            }
            ASSERT_TRUE(exif.Save());
            ExiftoolReading after = ReadWithExiftool({path})[0];
            // The decision data moves with the end of the EXIF segment; the pointer follows.
            if (std::string(maker.make) == "Canon") {
                ExpectDecisionData(path);
                after.makerNotes.erase("MakerNotes:Canon:OriginalDecisionDataOffset");
                // A second save of the same block starts from where the first left the data.
                exif.SetUserComment("Shorter");
                ASSERT_TRUE(exif.Save());
                ExpectDecisionData(path);
            }
            for (const auto& [key, value] : before.makerNotes) {
                if (key == "MakerNotes:Canon:OriginalDecisionDataOffset") continue;
                const auto found = after.makerNotes.find(key);
                if (found == after.makerNotes.end())
                    ADD_FAILURE() << "lost " << key;
                else
                    EXPECT_EQ(found->second, value) << key;
            }
            for (const std::string& warning : after.warnings)
                EXPECT_EQ(before.warnings.count(warning), 1u) << "new warning: " << warning;
        }
    }
}

TEST(MakerNoteSave, NotesThatMustMoveKeepOnlyWhatStaysRight)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("makernote-moved");
    const Bytes preview = MakeJpeg(16, 8, true);
    // What survives a move: everything of a note whose offsets count from itself (Nikon) or
    // whose directories are rebuilt with their offsets (Olympus, Canon); a note with offsets
    // into the old block that cannot be parsed (Sigma) goes.
    const std::map<std::string, std::set<std::string>> gone = {
        {"OLYMPUS IMAGING CORP.", {}},
        {"NIKON CORPORATION", {}},
        {"Canon", {}},
        {"SIGMA", {"MakerNotes:Sigma:DriveMode", "MakerNotes:Sigma:SerialNumber"}},
    };
    // Positions in the file, which change with the note; what they point at must not.
    const std::set<std::string> positions = {"MakerNotes:PreviewIFD:PreviewImageStart",
                                             "MakerNotes:Canon:OriginalDecisionDataOffset"};
    for (const SyntheticNote& maker : SyntheticNotes(preview)) {
        SCOPED_TRACE(maker.make);
        // The note stands behind a description; the one written in its place no longer fits
        // in front of the note, and behind it the block would outgrow its segment.
        const NoteFile file =
            JpegWithNote(maker.make, 6000, maker.length, maker.note, preview, kDecisionData);
        const std::string path = folder + "/p.jpg";
        WriteBytes(path, file.jpeg);
        const ExiftoolReading before = ReadWithExiftool({path})[0];
        CExifFile exif;
        ASSERT_TRUE(exif.Load(path));
        const std::string description(60000, 'n');
        exif.SetTextTag(0, 270, description);
        ASSERT_TRUE(exif.Save());
        EXPECT_EQ(ScanData(ReadBytes(path)), ScanData(file.jpeg));
        EXPECT_EQ(ExiftoolValue(path, "ImageDescription"), description);
        const ExiftoolReading after = ReadWithExiftool({path})[0];
        for (const auto& [key, value] : before.makerNotes) {
            const auto found = after.makerNotes.find(key);
            if (gone.at(maker.make).count(key) != 0) {
                EXPECT_EQ(found, after.makerNotes.end()) << key << " kept";
            } else if (found == after.makerNotes.end()) {
                ADD_FAILURE() << "lost " << key;
            } else if (positions.count(key) == 0) {
                EXPECT_EQ(found->second, value) << key;
            }
        }
        if (std::string(maker.make) == "Canon") ExpectDecisionData(path);
        // The note did move (or go).
        CExifFile again;
        ASSERT_TRUE(again.Load(path));
        if (again.FindTag(1, 37500).second != nullptr)
            EXPECT_NE(again.makerNoteOrigin.offset, file.noteOffset);
        else
            EXPECT_EQ(std::string(maker.make), "SIGMA");
        for (const std::string& warning : after.warnings)
            EXPECT_EQ(before.warnings.count(warning), 1u) << "new warning: " << warning;
    }
}

}  // namespace
