// The metadata keeper on real camera files, checked with exiftool: every EXIF, maker-note and
// IPTC value of the source reaches the processed copy, the image size tags take the copy's size,
// the thumbnail is renewed from the processed picture only where the source had one, and the
// picture data the encoder wrote is never touched.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/formats/QvImageSaverTIFF.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageQt.h"
#include "main/editing/MetadataKeeper.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"
#include "testsupport/ToolOutput.h"

using namespace exiftest;

namespace {

using TagMap = std::map<std::string, std::string>;

// Every tag exiftool reads in each file, by group and name (a repeated name numbered "#2",
// "#3" in file order), with numeric values and binary data as base64, so that values we never
// decode are compared as well; exiftool's warnings about a file are tags of its own. The file's
// own description (name, size, the JPEG frame) is left out: it is the encoder's. exiftool's
// JSON keeps repeated names, one tag a line, which a JSON object would fold into one.
std::vector<TagMap> ReadTags(const std::vector<std::string>& paths)
{
    QStringList arguments = {"-j",
                             "-a",
                             "-G1",
                             "-n",
                             "-b",
                             "-x",
                             "System:all",
                             "-x",
                             "File:all",
                             "-x",
                             "ExifTool:ExifToolVersion",
                             "-x",
                             "Composite:all"};
    for (const std::string& path : paths) arguments << QString::fromStdString(path);
    const QByteArray output =
        QByteArray::fromStdString(testsupport::RunTool("exiftool", arguments));
    std::vector<TagMap> files;
    std::map<std::string, int> seen;
    for (const QByteArray& raw : output.split('\n')) {
        const QByteArray line = raw.trimmed();
        const int colon = line.indexOf("\": ");
        if (!line.startsWith('"') || colon < 0) continue;
        const std::string name = line.mid(1, colon - 1).toStdString();
        if (name == "SourceFile") {
            files.emplace_back();
            seen.clear();
            continue;
        }
        if (files.empty()) continue;
        QByteArray value = line.mid(colon + 3);
        if (value.endsWith(',')) value.chop(1);
        const int copy = ++seen[name];
        files.back()[copy == 1 ? name : name + "#" + std::to_string(copy)] = value.toStdString();
    }
    files.resize(paths.size());
    return files;
}

TagMap ReadTags(const std::string& path) { return ReadTags(std::vector<std::string>{path})[0]; }

std::set<std::string> Groups(const TagMap& tags)
{
    std::set<std::string> groups;
    for (const auto& [key, value] : tags) groups.insert(key.substr(0, key.find(':')));
    return groups;
}

// The processing a batch tool does: the source decoded and halved, written as a new JPEG (or
// TIFF) that carries no metadata of its own.
std::unique_ptr<CqvImage> WriteProcessedCopy(const std::string& source, const std::string& output,
                                             bool tiff = false)
{
    std::unique_ptr<CqvImage> decoded = CqvImageLoader().Load(source);
    if (!decoded) return nullptr;
    std::unique_ptr<CqvImage> result = decoded->Resize(
        std::max(1, decoded->width / 2), std::max(1, decoded->height / 2), QV_RESIZE_BILINEAR);
    if (!result) return nullptr;
    const bool saved = tiff ? CqvSaverTIFF().Save(result.get(), output)
                            : CqvSaverJPEG().Save(result.get(), output);
    return saved ? std::move(result) : nullptr;
}

// The EXIF thumbnail of path, as exiftool extracts it, shows the picture: the same size (the
// pictures here are below 160 pixels) and the same colours within JPEG's loss.
void ExpectThumbnailShows(const std::string& path, const CqvImage& picture,
                          const std::string& folder)
{
    const std::string thumbnailPath = folder + "/thumbnail.jpg";
    const QByteArray bytes = QByteArray::fromStdString(
        testsupport::RunTool("exiftool", {"-b", "-ThumbnailImage", QString::fromStdString(path)}));
    WriteBytes(thumbnailPath, Bytes(bytes.begin(), bytes.end()));
    std::unique_ptr<CqvImage> thumbnail = CqvImageLoader().Load(thumbnailPath);
    ASSERT_TRUE(thumbnail) << "no decodable thumbnail";
    ASSERT_EQ(thumbnail->width, picture.width);
    ASSERT_EQ(thumbnail->height, picture.height);
    const QImage a = ToQImage(*thumbnail);
    const QImage b = ToQImage(picture);
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                     std::abs(qBlue(p) - qBlue(q));
        }
    EXPECT_LT(total / (3.0 * a.width() * a.height()), 12.0);
}

// The calling order of every batch caller, for one file.
bool KeepMetadata(CMetadataKeeper& keeper, const CqvImage& result, const std::string& output)
{
    if (keeper.HasExif()) keeper.UpdateFromImage(result);
    return keeper.WriteTo(output);
}

// Tags that must differ between source and copy: the copy's size (checked on their own below)
// and, where the thumbnail was renewed, the second directory, which describes the new thumbnail
// (its resolution, offset and length are the new JPEG's).
bool ExpectedToChange(const std::string& key, bool thumbnailRenewed)
{
    if (key == "ExifIFD:ExifImageWidth" || key == "ExifIFD:ExifImageHeight") return true;
    return thumbnailRenewed && key.rfind("IFD1:", 0) == 0;
}

// What the keeper carries: the EXIF block (its directories and maker note) and the IPTC
// datasets. The other segments of a JPEG (JFIF, XMP, ICC profiles, the other Photoshop
// resources, makers' own segments) are the encoder's or are not kept.
bool KeptGroup(const std::string& group)
{
    static const std::set<std::string> notKept = {"JFIF",      "JFXX",  "ICC_Profile", "ICC-header",
                                                  "Photoshop", "APP14", "Adobe",       "RMETA",
                                                  "MPF0",      "AVI1",  "FlashPix"};
    return group.rfind("XMP", 0) != 0 && group.rfind("MPImage", 0) != 0 &&
           notKept.count(group) == 0;
}

struct KeptCase
{
    const char* fixture;
    bool hasThumbnail;
    bool hasIptc;
};

TEST(MetadataKeeper, RealCameraFilesKeepEveryTagInTheProcessedCopy)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("keeper-real");
    const KeptCase cases[] = {
        {"Nikon.jpg", true, false},    {"Olympus.jpg", true, false},  {"Canon.jpg", false, false},
        {"GPS.jpg", true, true},       {"Apple.jpg", true, false},    {"Ricoh2.jpg", true, false},
        {"FujiFilm.jpg", true, false}, {"Casio.jpg", true, false},    {"Sigma.jpg", true, false},
        {"JVC.jpg", true, false},      {"Motorola.jpg", true, false}, {"GE.jpg", true, false},
    };
    for (const KeptCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string source = CopyFixture(c.fixture, folder);
        REQUIRE_FIXTURE(source);
        const std::string output = folder + "/out-" + c.fixture;

        CMetadataKeeper keeper(source);
        EXPECT_EQ(keeper.HasExif(), c.hasThumbnail);
        EXPECT_EQ(keeper.KeepsIptc(), c.hasIptc);
        const std::unique_ptr<CqvImage> result = WriteProcessedCopy(source, output);
        ASSERT_TRUE(result);
        const Bytes encoded = ReadBytes(output);
        ASSERT_TRUE(KeepMetadata(keeper, *result, output));

        // A source without IPTC gives the copy no Photoshop segment at all.
        std::vector<Segment> segments;
        Bytes scan;
        ASSERT_TRUE(SplitJpeg(ReadBytes(output), segments, scan));
        const bool hasApp13 = std::any_of(segments.begin(), segments.end(),
                                          [](const Segment& s) { return s.marker == 0xED; });
        EXPECT_EQ(hasApp13, c.hasIptc);
        // The encoder's picture data is untouched.
        EXPECT_EQ(ScanData(ReadBytes(output)), ScanData(encoded));
        // Warnings are compared with the rest: GE's maker note is odd in the source already,
        // and nothing new may appear.
        const std::vector<TagMap> tags = ReadTags({source, output});
        const TagMap& before = tags[0];
        const TagMap& after = tags[1];
        ASSERT_GT(before.size(), 20u);
        for (const auto& [key, value] : before) {
            if (!KeptGroup(key.substr(0, key.find(':')))) continue;
            if (ExpectedToChange(key, c.hasThumbnail)) continue;
            const auto found = after.find(key);
            if (found == after.end()) {
                ADD_FAILURE() << key << " lost (was " << value.substr(0, 80) << ")";
                continue;
            }
            EXPECT_EQ(found->second, value) << key;
        }
        // Nothing of the source's kinds was added but the copy's own size tags.
        for (const auto& [key, value] : after) {
            const std::string group = key.substr(0, key.find(':'));
            if (Groups(before).count(group) == 0 && KeptGroup(group))
                ADD_FAILURE() << key << " added";
        }

        // The size tags give the copy's size.
        if (before.count("ExifIFD:ExifImageWidth")) {
            EXPECT_EQ(after.at("ExifIFD:ExifImageWidth"), std::to_string(result->width));
            EXPECT_EQ(after.at("ExifIFD:ExifImageHeight"), std::to_string(result->height));
        }
        // The thumbnail is renewed from the processed picture where there was one, and none is
        // added where there was none.
        if (c.hasThumbnail) {
            EXPECT_EQ(after.at("IFD1:Compression"), "6");
            EXPECT_NE(after.at("IFD1:ThumbnailImage"), before.at("IFD1:ThumbnailImage"));
            ExpectThumbnailShows(output, *result, folder);
        } else {
            EXPECT_EQ(after.count("IFD1:ThumbnailImage"), 0u);
        }
    }
}

// The tags of path in the groups the keeper carries.
TagMap KeptTags(const std::string& path)
{
    TagMap kept;
    for (const auto& [key, value] : ReadTags(path))
        if (KeptGroup(key.substr(0, key.find(':')))) kept[key] = value;
    return kept;
}

TagMap TagsOfGroup(const TagMap& tags, const std::string& group)
{
    TagMap found;
    for (const auto& [key, value] : tags)
        if (key.rfind(group + ":", 0) == 0) found[key] = value;
    return found;
}

TEST(MetadataKeeper, WhatASourceHoldsIsWhatTheCopyGets)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("keeper-edges");

    {
        SCOPED_TRACE("IPTC without EXIF: only the datasets are written");
        const std::string source = CopyFixture("IPTC.jpg", folder);
        REQUIRE_FIXTURE(source);
        const std::string output = folder + "/iptc-out.jpg";
        CMetadataKeeper keeper(source);
        EXPECT_FALSE(keeper.KeepsExif());
        EXPECT_TRUE(keeper.KeepsIptc());
        const auto result = WriteProcessedCopy(source, output);
        ASSERT_TRUE(result);
        ASSERT_TRUE(KeepMetadata(keeper, *result, output));
        const TagMap after = KeptTags(output);
        EXPECT_EQ(TagsOfGroup(after, "IPTC"), TagsOfGroup(KeptTags(source), "IPTC"));
        EXPECT_FALSE(TagsOfGroup(after, "IPTC").empty());
        EXPECT_TRUE(TagsOfGroup(after, "IFD0").empty());
    }
    {
        SCOPED_TRACE("no thumbnail: none is added, even when asked");
        const std::string source = CopyFixture("Canon.jpg", folder);
        const std::string output = folder + "/canon-out.jpg";
        CMetadataKeeper keeper(source);
        EXPECT_TRUE(keeper.KeepsExif());
        EXPECT_FALSE(keeper.HasExif());
        const auto result = WriteProcessedCopy(source, output);
        ASSERT_TRUE(result);
        keeper.UpdateFromImage(*result);
        ASSERT_TRUE(keeper.WriteTo(output));
        EXPECT_EQ(ExiftoolValue(output, "ThumbnailLength"), "");
        EXPECT_EQ(ExiftoolValue(output, "Make"), "Canon");
    }
    {
        SCOPED_TRACE("the output replaces its source: the blocks are those read before");
        const std::string source = CopyFixture("GPS.jpg", folder);
        const TagMap before = KeptTags(source);
        CMetadataKeeper keeper(source);
        const auto result = WriteProcessedCopy(source, source);
        ASSERT_TRUE(result);
        ASSERT_TRUE(TagsOfGroup(KeptTags(source), "GPS").empty());
        ASSERT_TRUE(KeepMetadata(keeper, *result, source));
        TagMap after = KeptTags(source);
        for (const auto& [key, value] : before)
            if (!ExpectedToChange(key, true)) {
                EXPECT_EQ(after[key], value) << key;
            }
    }
    {
        SCOPED_TRACE("an empty source path: nothing is read or written");
        const std::string source = CopyFixture("Nikon.jpg", folder);
        const std::string output = folder + "/empty-out.jpg";
        CMetadataKeeper keeper("");
        EXPECT_FALSE(keeper.KeepsExif() || keeper.KeepsIptc() || keeper.HasExif());
        const auto result = WriteProcessedCopy(source, output);
        ASSERT_TRUE(result);
        const Bytes encoded = ReadBytes(output);
        keeper.UpdateFromImage(*result);
        ASSERT_TRUE(keeper.WriteTo(output));
        EXPECT_EQ(ReadBytes(output), encoded);
    }
    {
        SCOPED_TRACE("a source without metadata leaves the encoder's file as it is");
        const std::string source = CopyFixture("PNG.png", folder);
        const std::string output = folder + "/png-out.jpg";
        CMetadataKeeper keeper(source);
        EXPECT_FALSE(keeper.KeepsExif() || keeper.KeepsIptc());
        const auto result = WriteProcessedCopy(source, output);
        ASSERT_TRUE(result);
        const Bytes encoded = ReadBytes(output);
        ASSERT_TRUE(KeepMetadata(keeper, *result, output));
        EXPECT_EQ(ReadBytes(output), encoded);
    }
}

TEST(MetadataKeeper, TiffCopiesAndRawSourcesKeepTheirBlocks)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("keeper-tiff-raw");
    {
        SCOPED_TRACE("JPEG source, TIFF copy: EXIF and IPTC go into the TIFF");
        const std::string source = CopyFixture("GPS.jpg", folder);
        REQUIRE_FIXTURE(source);
        const std::string output = folder + "/gps-out.tif";
        CMetadataKeeper keeper(source);
        const auto result = WriteProcessedCopy(source, output, true);
        ASSERT_TRUE(result);
        ASSERT_TRUE(KeepMetadata(keeper, *result, output));
        const TagMap before = KeptTags(source);
        const TagMap after = KeptTags(output);
        for (const char* group : {"ExifIFD", "GPS", "IPTC"}) {
            SCOPED_TRACE(group);
            TagMap expected = TagsOfGroup(before, group);
            TagMap got = TagsOfGroup(after, group);
            expected.erase("ExifIFD:ExifImageWidth");
            expected.erase("ExifIFD:ExifImageHeight");
            got.erase("ExifIFD:ExifImageWidth");
            got.erase("ExifIFD:ExifImageHeight");
            EXPECT_FALSE(expected.empty());
            EXPECT_EQ(got, expected);
        }
        EXPECT_EQ(after.at("IFD0:Make"), before.at("IFD0:Make"));
        // The TIFF's own structure describes the new picture.
        EXPECT_EQ(ExiftoolValue(output, "IFD0:ImageWidth"), std::to_string(result->width));
        EXPECT_EQ(ExiftoolValue(output, "ExifImageWidth"), std::to_string(result->width));
        std::unique_ptr<CqvImage> reread = CqvImageLoader().Load(output);
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->height, result->height);
    }
    {
        SCOPED_TRACE("a raw source's EXIF reaches its JPEG copy");
        const std::string source = CopyFixture("Nikon.nef", folder);
        REQUIRE_FIXTURE(source);
        const std::string output = folder + "/nef-out.jpg";
        CMetadataKeeper keeper(source);
        ASSERT_TRUE(keeper.KeepsExif());
        std::unique_ptr<CqvImage> picture = CreateImage(QV_PIXEL_COLOR8, 64, 48);
        ASSERT_TRUE(picture);
        ASSERT_TRUE(CqvSaverJPEG().Save(picture.get(), output));
        ASSERT_TRUE(KeepMetadata(keeper, *picture, output));
        EXPECT_EQ(ExiftoolValue(output, "Make"), ExiftoolValue(source, "Make"));
        EXPECT_EQ(ExiftoolValue(output, "DateTimeOriginal"),
                  ExiftoolValue(source, "DateTimeOriginal"));
        EXPECT_EQ(ExiftoolValue(output, "ExifImageWidth"), "64");
        EXPECT_EQ(ExiftoolProblems(output), "");
    }
}

TEST(MetadataKeeper, BrokenSourcesAreReadAsFarAsTheyGoAndNeverBreakTheCopy)
{
    const std::string folder = TempFolder("keeper-broken");
    const std::string nikon = FixturePath("Nikon.jpg");
    REQUIRE_FIXTURE(nikon);
    const Bytes whole = ReadBytes(nikon);
    std::unique_ptr<CqvImage> picture = CreateImage(QV_PIXEL_COLOR8, 32, 32);
    ASSERT_TRUE(picture);
    // Cut inside the EXIF block, inside the maker note, and just after the markers.
    for (const size_t length : {size_t{40}, size_t{400}, size_t{900}, whole.size() - 100}) {
        SCOPED_TRACE(length);
        const std::string source = folder + "/cut.jpg";
        WriteBytes(source, Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        const std::string output = folder + "/cut-out.jpg";
        ASSERT_TRUE(CqvSaverJPEG().Save(picture.get(), output));
        CMetadataKeeper keeper(source);
        if (keeper.HasExif()) keeper.UpdateFromImage(*picture);
        (void)keeper.WriteTo(output);  // may fail; the copy must stay a whole picture
        std::unique_ptr<CqvImage> reread = CqvImageLoader().Load(output);
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->width, 32);
    }
}

}  // namespace
