// IPTC in picture files: reading real JPEG and TIFF files, writing datasets that exiftool reads
// back without complaint while every other byte of the picture stays, and removal.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/iptc/IptcData.h"
#include "main/metadata/iptc/tests/IptcStreams.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/ToolOutput.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Texts = std::vector<std::string>;

using testsupport::FixturePath;
using testsupport::ReadWholeFile;
using testsupport::RunTool;

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A writable copy of a camera fixture in a fresh folder; "" when the fixture is missing.
std::string CopyIptcFixture(const std::string& name, const std::string& as = "")
{
    const std::string source = FixturePath(name);
    if (!fs::exists(source)) return {};
    static int counter = 0;
    const fs::path folder =
        fs::path(testsupport::PrivateHome()) / ("iptc" + std::to_string(++counter));
    fs::create_directories(folder);
    const std::string target = (folder / (as.empty() ? name : as)).string();
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    return target;
}

struct Segment
{
    uint8_t marker;
    Bytes payload;
    bool operator==(const Segment&) const = default;
};

// The segments in front of the scan, and the offset of the start-of-scan marker.
std::vector<Segment> Segments(const Bytes& jpeg, size_t* sos = nullptr)
{
    std::vector<Segment> out;
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
        const size_t length = (size_t{jpeg[pos + 2]} << 8) | jpeg[pos + 3];
        out.push_back({jpeg[pos + 1], Bytes(jpeg.begin() + static_cast<long>(pos) + 4,
                                            jpeg.begin() + static_cast<long>(pos + 2 + length))});
        pos += 2 + length;
    }
    if (sos) *sos = pos;
    return out;
}

std::vector<Segment> WithoutApp13(std::vector<Segment> segments)
{
    std::erase_if(segments, [](const Segment& s) { return s.marker == 0xED; });
    return segments;
}

Bytes ScanData(const Bytes& jpeg)
{
    size_t sos = 0;
    Segments(jpeg, &sos);
    return Bytes(jpeg.begin() + static_cast<long>(sos), jpeg.end());
}

// The Photoshop resources of a resource sequence: id and data, in order.
std::vector<std::pair<int, Bytes>> Resources(const Bytes& payload)
{
    std::vector<std::pair<int, Bytes>> out;
    size_t pos = 14;  // "Photoshop 3.0\0"
    while (pos + 12 <= payload.size() &&
           std::equal(payload.begin() + static_cast<long>(pos),
                      payload.begin() + static_cast<long>(pos) + 4, "8BIM")) {
        const int id = (payload[pos + 4] << 8) | payload[pos + 5];
        size_t name = 1 + payload[pos + 6];
        name += name & 1;
        const size_t at = pos + 6 + name;
        const size_t n = (size_t{payload[at]} << 24) | (size_t{payload[at + 1]} << 16) |
                         (size_t{payload[at + 2]} << 8) | payload[at + 3];
        out.emplace_back(id, Bytes(payload.begin() + static_cast<long>(at) + 4,
                                   payload.begin() + static_cast<long>(at + 4 + n)));
        pos = at + 4 + n + (n & 1);
    }
    return out;
}

// exiftool's reading of the IPTC of a file (raw values), keyed by tag name; lists joined by
// "|". Warnings and errors come back under "Warning" and "Error".
std::map<std::string, std::string> ExiftoolIptcOfFile(const std::string& path)
{
    const std::string json = RunTool("exiftool", {"-j", "-n", "-a", "-IPTC:all", "-Warning",
                                                  "-Error", QString::fromStdString(path)});
    const QJsonArray array = QJsonDocument::fromJson(QByteArray::fromStdString(json)).array();
    std::map<std::string, std::string> out;
    if (array.isEmpty()) return out;
    const QJsonObject object = array.first().toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == "SourceFile") continue;
        QString value;
        if (it.value().isArray()) {
            QStringList parts;
            for (const QJsonValue& v : it.value().toArray()) parts << v.toVariant().toString();
            value = parts.join('|');
        } else {
            value = it.value().toVariant().toString();
        }
        out[it.key().toStdString()] = value.toStdString();
    }
    return out;
}

// Every message exiftool has about the file, all groups; empty when it has none.
std::string ExiftoolWarnings(const std::string& path)
{
    return RunTool("exiftool",
                   {"-a", "-s", "-G1", "-Warning", "-Error", QString::fromStdString(path)});
}

// The camera fixtures already carry a stale Photoshop IPTC digest, which exiftool reports; a
// written file may have the messages of its source and no others.
void ExpectNoNewWarnings(const std::string& written, const std::string& source)
{
    EXPECT_EQ(ExiftoolWarnings(written), ExiftoolWarnings(source)) << written;
}

// The values exiftool 12.57 reads from IPTC.jpg (`exiftool -j -n -IPTC:all`), by dataset.
const std::vector<std::pair<int, Texts>> kIptcJpegValues = {
    {120, {"A witty caption"}},
    {122, {"I wrote it"}},
    {105, {"No headline"}},
    {40, {"What instructions"}},
    {80, {"Phil Harvey"}},
    {85, {"My Position"}},
    {110, {"My Credit"}},
    {5, {"Test IPTC picture"}},
    {55, {"20040226"}},
    {90, {"Kingston"}},
    {95, {"Ont"}},
    {101, {"Canada"}},
    {103, {"What is a transmission reference"}},
    {15, {"1"}},
    {20, {"amazing", "image", "utilities"}},
    {25, {"ExifTool", "Test", "IPTC"}},
    {116, {"Copyright 2004 Phil Harvey"}},
    {10, {"8"}},
    {115, {"I'm the source"}},
};

// The values exiftool 12.57 reads from ExifTool.tif's IPTC-NAA tag.
const std::vector<std::pair<int, Texts>> kExifToolTifValues = {
    {120, {"The picture caption"}},
    {122, {"I wrote it"}},
    {40, {"no instructions"}},
    {80, {"I'm the author"}},
    {85, {"On top"}},
    {110, {"Phil Harvey"}},
    {115, {"My camera"}},
    {5, {"This is the title"}},
    {55, {"20040220"}},
    {90, {"Kingston"}},
    {95, {"Ontario"}},
    {101, {"Canada"}},
    {103, {"no reference"}},
    {25, {"exiftool", "test", "picture"}},
    {116, {"Copyright notice"}},
    {105, {"headline"}},
};

void ExpectValues(const CIptcData& iptc, const std::vector<std::pair<int, Texts>>& values)
{
    size_t count = 0;
    for (const auto& [dataset, texts] : values) {
        EXPECT_EQ(iptc.GetAll(dataset), texts) << "dataset " << dataset;
        count += texts.size();
    }
    // Plus the binary record version 2:00 (value 2).
    ASSERT_EQ(iptc.datasets.size(), count + 1);
    const IptcTag* version = iptc.Find(0);
    ASSERT_NE(version, nullptr);
    ASSERT_EQ(version->length, 2);
    EXPECT_EQ(version->data[0], 0);
    EXPECT_EQ(version->data[1], 2);
}

// The fields the write tests set, and how exiftool names them.
void SetNewFields(CIptcData& iptc)
{
    iptc.SetText(120, "A new caption");
    iptc.SetAll(25, {"one", "two"});
    iptc.SetText(90, "Ottawa");
}

void ExpectNewFieldsByExiftool(const std::string& path, const std::string& source)
{
    const auto tags = ExiftoolIptcOfFile(path);
    ASSERT_TRUE(tags.count("Caption-Abstract"));
    EXPECT_EQ(tags.at("Caption-Abstract"), "A new caption");
    EXPECT_EQ(tags.at("Keywords"), "one|two");
    EXPECT_EQ(tags.at("City"), "Ottawa");
    ExpectNoNewWarnings(path, source);
}

}  // namespace

TEST(IptcFile, ReadsRealFilesAsExiftoolDoes)
{
    const std::string jpeg = FixturePath("IPTC.jpg");
    const std::string tiff = FixturePath("ExifTool.tif");
    REQUIRE_FIXTURE(jpeg);
    REQUIRE_FIXTURE(tiff);
    CIptcData iptc;
    ASSERT_TRUE(iptc.Load(jpeg));
    EXPECT_EQ(iptc.fileName, jpeg);
    ExpectValues(iptc, kIptcJpegValues);

    ASSERT_TRUE(iptc.Load(tiff));
    ExpectValues(iptc, kExifToolTifValues);

    // A JPEG whose scan comes before any APP13 holds no IPTC: readable, no datasets. Files of
    // other kinds and missing files fail with no datasets.
    ASSERT_TRUE(iptc.Load(FixturePath("Canon.jpg")));
    EXPECT_TRUE(iptc.datasets.empty());
    iptc.SetText(120, "stale");
    EXPECT_FALSE(iptc.Load(FixturePath("PNG.png")));
    EXPECT_TRUE(iptc.datasets.empty());
    EXPECT_FALSE(iptc.Load(FixturePath("no such file.jpg")));
    EXPECT_EQ(iptc.fileName, FixturePath("no such file.jpg"));
}

TEST(IptcFile, JpegWriteKeepsEverythingElse)
{
    REQUIRE_TOOL("exiftool");
    // IPTC.jpg: one Photoshop APP13 among other resources. ExifTool.jpg: two APP13 segments,
    // the second an Adobe colour-management one that is not a resource block.
    for (const char* name : {"IPTC.jpg", "ExifTool.jpg"}) {
        REQUIRE_FIXTURE(FixturePath(name));
        const std::string path = CopyIptcFixture(name);
        const Bytes before = ReadWholeFile<Bytes>(path);

        CIptcData iptc;
        ASSERT_TRUE(iptc.Load(path)) << name;
        SetNewFields(iptc);
        ASSERT_TRUE(iptc.Save()) << name;
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read);
        EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()),
                                fs::directory_iterator()),
                  1)
            << "no temporary file left";

        const Bytes after = ReadWholeFile<Bytes>(path);
        EXPECT_EQ(ScanData(after), ScanData(before)) << name;
        EXPECT_EQ(WithoutApp13(Segments(after)), WithoutApp13(Segments(before))) << name;

        // The same segments in the same places; only the first Photoshop APP13 changed, and in
        // it only the IPTC resource.
        const auto oldSegments = Segments(before);
        const auto newSegments = Segments(after);
        ASSERT_EQ(newSegments.size(), oldSegments.size());
        bool first = true;
        for (size_t i = 0; i < oldSegments.size(); ++i) {
            ASSERT_EQ(newSegments[i].marker, oldSegments[i].marker);
            if (oldSegments[i].marker != 0xED) continue;
            if (!first) {
                EXPECT_EQ(newSegments[i], oldSegments[i]);
                continue;
            }
            first = false;
            auto oldResources = Resources(oldSegments[i].payload);
            auto newResources = Resources(newSegments[i].payload);
            ASSERT_EQ(newResources.size(), oldResources.size());
            for (size_t r = 0; r < oldResources.size(); ++r) {
                EXPECT_EQ(newResources[r].first, oldResources[r].first);
                if (oldResources[r].first != 0x0404) {
                    EXPECT_EQ(newResources[r].second, oldResources[r].second);
                }
            }
        }

        ExpectNewFieldsByExiftool(path, FixturePath(name));
        CIptcData back;
        ASSERT_TRUE(back.Load(path));
        EXPECT_EQ(back.GetText(120), "A new caption");
        EXPECT_EQ(back.GetAll(25), (Texts{"one", "two"}));
        // Untouched datasets stay, in their places.
        EXPECT_EQ(back.datasets.size(), iptc.datasets.size());
        EXPECT_EQ(back.GetText(80), "Phil Harvey");
    }
}

TEST(IptcFile, JpegWithoutApp13GetsOneSegmentInFrontOfTheScan)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_FIXTURE(FixturePath("Canon.jpg"));
    const std::string path = CopyIptcFixture("Canon.jpg");
    const Bytes before = ReadWholeFile<Bytes>(path);
    CIptcData iptc;
    ASSERT_TRUE(iptc.Load(path));
    iptc.SetText(120, "Sunset");
    const std::string output = path + ".out.jpg";
    ASSERT_TRUE(iptc.WriteTo(output));

    size_t sos = 0;
    Segments(before, &sos);
    Bytes expected(before.begin(), before.begin() + static_cast<long>(sos));
    const Bytes segment = {0xFF, 0xED, 0x00, 0x28, 'P', 'h', 'o', 't',  'o',  's', 'h',
                           'o',  'p',  ' ',  '3',  '.', '0', 0,   '8',  'B',  'I', 'M',
                           4,    4,    0,    0,    0,   0,   0,   0x0C, 0x1C, 2,   0x78,
                           0,    6,    'S',  'u',  'n', 's', 'e', 't',  0};
    expected.insert(expected.end(), segment.begin(), segment.end());
    expected.insert(expected.end(), before.begin() + static_cast<long>(sos), before.end());
    EXPECT_EQ(ReadWholeFile<Bytes>(output), expected);

    EXPECT_EQ(ExiftoolIptcOfFile(output)["Caption-Abstract"], "Sunset");
    EXPECT_EQ(ExiftoolWarnings(output), "");
}

// Non-ASCII text goes out as UTF-8 with its announcement; what exiftool writes in Latin-1 or
// in announced UTF-8 reads back as the same text.
TEST(IptcFile, TextEncodingsAgreeWithExiftool)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_FIXTURE(FixturePath("IPTC.jpg"));
    const std::string path = CopyIptcFixture("IPTC.jpg");
    const std::string cafe = "Caf\xC3\xA9 \xE2\x82\xAC 5";  // "Café € 5"

    CIptcData iptc;
    ASSERT_TRUE(iptc.Load(path));
    iptc.SetText(120, cafe);
    iptc.SetAll(25, {"\xC3\xBC"
                     "ber",
                     "plain"});
    ASSERT_TRUE(iptc.Save());
    auto tags = ExiftoolIptcOfFile(path);
    EXPECT_EQ(tags["Caption-Abstract"], cafe);
    EXPECT_EQ(tags["Keywords"],
              "\xC3\xBC"
              "ber|plain");
    EXPECT_EQ(tags["CodedCharacterSet"], "\x1B%G");
    ExpectNoNewWarnings(path, FixturePath("IPTC.jpg"));

    // exiftool writing Latin-1 (no announcement) and UTF-8 (announced in 1:90).
    struct Case
    {
        const char* name;
        QStringList args;
    };
    const Case cases[] = {
        {"Latin-1", {"-charset", "iptc=Latin", "-IPTC:CodedCharacterSet="}},
        {"UTF-8", {"-IPTC:CodedCharacterSet=UTF8"}},
    };
    for (const Case& c : cases) {
        const std::string copy = CopyIptcFixture("IPTC.jpg");
        QStringList args = c.args;
        args << "-overwrite_original"
             << "-IPTC:Caption-Abstract=" + QString::fromUtf8(cafe.c_str())
             << QString::fromStdString(copy);
        RunTool("exiftool", args);
        CIptcData read;
        ASSERT_TRUE(read.Load(copy)) << c.name;
        EXPECT_EQ(read.GetText(120), cafe) << c.name;
        EXPECT_EQ(read.GetAll(25), (Texts{"ExifTool", "Test", "IPTC"})) << c.name;
        // Written back unchanged, exiftool still reads the same text.
        ASSERT_TRUE(read.Save()) << c.name;
        EXPECT_EQ(ExiftoolIptcOfFile(copy)["Caption-Abstract"], cafe) << c.name;
        ExpectNoNewWarnings(copy, FixturePath("IPTC.jpg"));
    }
}

TEST(IptcFile, TiffWriteAddsBothTags)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_FIXTURE(FixturePath("ExifTool.tif"));
    const std::string path = CopyIptcFixture("ExifTool.tif");
    CIptcData iptc;
    ASSERT_TRUE(iptc.Load(path));
    SetNewFields(iptc);
    ASSERT_TRUE(iptc.Save());
    ExpectNewFieldsByExiftool(path, FixturePath("ExifTool.tif"));

    // The file had no 34377: it now holds the one IPTC resource, 33723 the dataset block; both
    // BYTE. A second save replaces the resource inside 34377.
    for (int round = 0; round < 2; ++round) {
        CExifFile exif;
        ASSERT_TRUE(exif.Load(path));
        const auto [list1, naa] = exif.FindTag(0, 33723);
        const auto [list2, photoshop] = exif.FindTag(0, 34377);
        ASSERT_TRUE(naa && photoshop);
        EXPECT_EQ(naa->type, EXIF_TYPE_BYTE);
        EXPECT_EQ(photoshop->type, EXIF_TYPE_BYTE);
        EXPECT_EQ(naa->data, BuildIptcRecords(iptc));
        EXPECT_EQ(photoshop->data, BuildIptcResource(iptc));
        iptc.SetText(120, "Second caption");
        ASSERT_TRUE(iptc.Save());
    }
    EXPECT_EQ(ExiftoolIptcOfFile(path)["Caption-Abstract"], "Second caption");
    ExpectNoNewWarnings(path, FixturePath("ExifTool.tif"));

    CIptcData back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.GetText(120), "Second caption");
    EXPECT_EQ(back.GetAll(25), (Texts{"one", "two"}));
    EXPECT_EQ(back.GetText(80), "I'm the author");
}

TEST(IptcFile, RemoveDropsEveryApp13AndKeepsThePicture)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_FIXTURE(FixturePath("ExifTool.jpg"));
    const std::string path = CopyIptcFixture("ExifTool.jpg");
    const Bytes before = ReadWholeFile<Bytes>(path);
    ASSERT_TRUE(RemoveIptc(path));
    const Bytes after = ReadWholeFile<Bytes>(path);
    EXPECT_EQ(Segments(after), WithoutApp13(Segments(before)));
    EXPECT_EQ(ScanData(after), ScanData(before));
    EXPECT_FALSE(fs::exists(fs::path(path).parent_path() / "ExifTool_tmp.jpg"));
    CIptcData iptc;
    EXPECT_TRUE(iptc.Load(path));
    EXPECT_TRUE(iptc.datasets.empty());

    // A "_tmp" name already taken beside the picture is left alone.
    const std::string other = CopyIptcFixture("IPTC.jpg");
    const std::string taken = (fs::path(other).parent_path() / "IPTC_tmp.jpg").string();
    WriteBytes(taken, {1, 2, 3});
    ASSERT_TRUE(RemoveIptc(other));
    EXPECT_EQ(ReadWholeFile<Bytes>(taken), (Bytes{1, 2, 3}));
    EXPECT_FALSE(fs::exists(fs::path(other).parent_path() / "IPTC_tmp_tmp.jpg"));
    EXPECT_TRUE(iptc.Load(other));
    EXPECT_TRUE(iptc.datasets.empty());

    // Without the Photoshop resources the stale digest goes too: no messages at all.
    EXPECT_EQ(ExiftoolWarnings(path), "");
    const std::string tiff = CopyIptcFixture("ExifTool.tif");
    ASSERT_TRUE(RemoveIptc(tiff));
    EXPECT_FALSE(iptc.Load(tiff));
    const auto tags = ExiftoolIptcOfFile(tiff);
    EXPECT_EQ(tags.count("Caption-Abstract"), 0u);
    EXPECT_EQ(tags.count("Warning"), 0u);
}

// Failures leave the picture as it was and no temporary file behind.
TEST(IptcFile, FailuresLeaveThePictureUntouched)
{
    REQUIRE_FIXTURE(FixturePath("IPTC.jpg"));
    const std::string path = CopyIptcFixture("IPTC.jpg");
    const fs::path folder = fs::path(path).parent_path();
    const Bytes before = ReadWholeFile<Bytes>(path);
    auto onlyThePicture = [&] {
        return std::distance(fs::directory_iterator(folder), fs::directory_iterator()) == 1;
    };

    CIptcData iptc;
    ASSERT_TRUE(iptc.Load(path));
    iptc.SetText(120, "changed");

    // A write-protected picture (refused even where the user could write it anyway).
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_FALSE(iptc.Save());
    EXPECT_FALSE(RemoveIptc(path));
    EXPECT_EQ(ReadWholeFile<Bytes>(path), before);
    EXPECT_TRUE(onlyThePicture());
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);

    // An IPTC block that does not fit one APP13 segment.
    CIptcData huge;
    ASSERT_TRUE(huge.Load(path));
    huge.SetText(202, std::string(70000, 'x'));
    EXPECT_FALSE(huge.Save());
    EXPECT_EQ(ReadWholeFile<Bytes>(path), before);
    EXPECT_TRUE(onlyThePicture());

    // A picture cut inside its segments, and one cut before its scan.
    const std::string cut = (folder / "cut.jpg").string();
    for (size_t length : {size_t{30}, size_t{200}, before.size() / 2}) {
        Bytes damaged(before.begin(), before.begin() + static_cast<long>(length));
        size_t sos = 0;
        Segments(before, &sos);
        if (length > sos) damaged.resize(sos);
        WriteBytes(cut, damaged);
        EXPECT_FALSE(iptc.SaveTo(cut)) << length;
        EXPECT_FALSE(RemoveIptc(cut)) << length;
        EXPECT_EQ(ReadWholeFile<Bytes>(cut), damaged);
        EXPECT_FALSE(fs::exists(folder / "cut_tmp.jpg"));
        RunIptcJpegStreams(damaged.data(), damaged.size());
    }
    fs::remove(cut);

    // No file name, no source, an unsupported format.
    CIptcData fresh;
    fresh.SetText(120, "x");
    EXPECT_FALSE(fresh.Save());
    EXPECT_FALSE(fresh.WriteTo((folder / "out.jpg").string()));
    const std::string png = CopyIptcFixture("PNG.png");
    if (!png.empty()) {
        EXPECT_FALSE(fresh.SaveTo(png));
        EXPECT_FALSE(RemoveIptc(png));
        EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(png).parent_path()),
                                fs::directory_iterator()),
                  1);
    }
    EXPECT_EQ(ReadWholeFile<Bytes>(path), before);
    EXPECT_TRUE(onlyThePicture());
}

// The JPEG stream steps over damaged segment chains.
TEST(IptcFile, DamagedJpegStreams)
{
    const Bytes app13 = {0xFF, 0xED, 0x00, 0x1C, 'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ',
                         '3',  '.',  '0',  0,    '8', 'B', 'I', 'M', 4,   4,   0,   0,   0,   0};
    const std::vector<Bytes> streams = {
        {},
        {0xFF},
        {0xFF, 0xD8},
        {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00},
        {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xDA},
        {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xFF, 0x00},
        {0xFF, 0xD8, 0x00, 0xE0, 0x00, 0x02},
        [&] {
            Bytes b = {0xFF, 0xD8};
            b.insert(b.end(), app13.begin(), app13.end());
            b.insert(b.end(), {0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xDA, 0, 2});
            return b;
        }(),
    };
    for (const Bytes& s : streams) RunIptcJpegStreams(s.data(), s.size());
}
