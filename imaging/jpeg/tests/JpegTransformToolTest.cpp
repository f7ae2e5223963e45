// The coefficient transforms against Debian's jpegtran (libjpeg-turbo-progs): the same pixels
// for the same options, untouched coefficients for a half turn, the EXIF size kept in step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

#include "imaging/jpeg/QvJpegExif.h"
#include "imaging/jpeg/QvJpegLossless.h"
#include "imaging/jpeg/QvJpegTransform.h"
#include "testsupport/ExifDateSegment.h"
#include "testsupport/Fixtures.h"
#include "testsupport/JpegTransformSupport.h"

using namespace jpegtest;

namespace {

struct XformCase
{
    int transform;
    QStringList switches;
};

const std::vector<XformCase>& Xforms()
{
    static const std::vector<XformCase> cases = {
        {QV_JXFORM_FLIP_H, {"-flip", "horizontal"}}, {QV_JXFORM_FLIP_V, {"-flip", "vertical"}},
        {QV_JXFORM_TRANSPOSE, {"-transpose"}},       {QV_JXFORM_TRANSVERSE, {"-transverse"}},
        {QV_JXFORM_ROT_90, {"-rotate", "90"}},       {QV_JXFORM_ROT_180, {"-rotate", "180"}},
        {QV_JXFORM_ROT_270, {"-rotate", "270"}},
    };
    return cases;
}

struct Fixture
{
    int w, h;
    Sampling sampling;
};

// Odd sizes in every sampling, and sizes of whole MCUs.
const std::vector<Fixture> kFixtures = {
    {37, 23, Sampling::S420}, {37, 23, Sampling::S444}, {37, 23, Sampling::Grey},
    {41, 30, Sampling::S422}, {64, 48, Sampling::S420}, {48, 40, Sampling::S422},
};

Bytes Ours(const Bytes& source, int transform, bool trim)
{
    CqvJpegTransformRequest request;
    request.transform = transform;
    request.trim = trim;
    Bytes out;
    return TransformJpegData(source, request, out) ? out : Bytes{};
}

Bytes Exif(uint16_t widthType, uint32_t width, uint16_t heightType, uint32_t height)
{
    // Big-endian TIFF: IFD0 with one entry (the EXIF pointer), then the EXIF IFD with the two
    // dimensions.
    Bytes b = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
    auto put16 = [&](uint32_t v) { b.push_back(uint8_t(v >> 8)), b.push_back(uint8_t(v)); };
    auto put32 = [&](uint32_t v) { put16(v >> 16), put16(v & 0xFFFF); };
    put16(1);
    put16(0x8769), put16(4), put32(1), put32(26);
    put32(0);
    put16(2);
    for (auto [tag, type, value] :
         {std::tuple{0xA002u, widthType, width}, std::tuple{0xA003u, heightType, height}}) {
        put16(tag), put16(type), put32(1);
        if (type == 3)
            put16(value), put16(0);
        else
            put32(value);
    }
    put32(0);
    return b;
}

}  // namespace

TEST(JpegTransformTool, TransformsGiveJpegtransPixels)
{
    REQUIRE_TOOL("jpegtran");
    for (const Fixture& f : kFixtures) {
        const Bytes source = Encode(f.w, f.h, f.sampling, 85);
        for (const XformCase& x : Xforms()) {
            SCOPED_TRACE(std::to_string(f.w) + "x" + std::to_string(f.h) + " " +
                         SamplingName(f.sampling) + " " + x.switches.join(' ').toStdString());
            const Decoded trimmed = Decode(Ours(source, x.transform, true));
            ASSERT_TRUE(trimmed.ok());
            EXPECT_EQ(trimmed, Decode(Jpegtran(source, QStringList(x.switches) << "-trim")));

            // Without trim a transform either is perfect, exactly when jpegtran says so, or fails.
            const Bytes expected = Jpegtran(source, QStringList(x.switches) << "-perfect");
            const Bytes ours = Ours(source, x.transform, false);
            EXPECT_EQ(ours.empty(), expected.empty());
            if (!ours.empty()) {
                EXPECT_EQ(Decode(ours), Decode(expected));
            }
        }
    }
}

TEST(JpegTransformTool, CropGivesJpegtransPixels)
{
    REQUIRE_TOOL("jpegtran");
    struct Crop
    {
        int x, y, w, h;
    };
    // Offsets on and off the grid, a crop to the far corner, the whole picture.
    const std::vector<Crop> crops = {{0, 0, 16, 16},  {3, 5, 10, 10}, {17, 9, 5, 5},
                                     {16, 16, 21, 7}, {0, 0, 37, 23}, {8, 8, 1, 1}};
    for (Sampling sampling : {Sampling::S420, Sampling::S444, Sampling::Grey}) {
        const Bytes source = Encode(37, 23, sampling, 90);
        for (const Crop& c : crops) {
            const QString spec = QString("%1x%2+%3+%4").arg(c.w).arg(c.h).arg(c.x).arg(c.y);
            SCOPED_TRACE(std::string(SamplingName(sampling)) + " " + spec.toStdString());
            CqvJpegTransformRequest request;
            request.trim = true;
            request.crop = true;
            request.cropX = c.x, request.cropY = c.y, request.cropWidth = c.w,
            request.cropHeight = c.h;
            Bytes ours;
            ASSERT_TRUE(TransformJpegData(source, request, ours));
            const Decoded expected = Decode(Jpegtran(source, {"-crop", spec, "-trim"}));
            ASSERT_TRUE(expected.ok());
            EXPECT_EQ(Decode(ours), expected);
        }
    }
}

TEST(JpegTransformTool, DropRequantisesLikeJpegtran)
{
    REQUIRE_TOOL("jpegtran");
    struct DropCase
    {
        int w, h;
        Sampling sampling;
        int dropW, dropH, x, y;
    };
    const std::vector<DropCase> cases = {
        {64, 48, Sampling::S420, 16, 16, 16, 16},  // one MCU inside
        {64, 48, Sampling::S420, 32, 16, 32, 32},  // the bottom-right corner
        {37, 23, Sampling::S420, 5, 7, 32, 16},    // a partial MCU at the edge
        {40, 24, Sampling::Grey, 8, 16, 8, 8},    {48, 40, Sampling::S444, 16, 8, 24, 0},
    };
    for (const DropCase& d : cases) {
        SCOPED_TRACE(std::string(SamplingName(d.sampling)) + " at " + std::to_string(d.x) + "," +
                     std::to_string(d.y));
        const Bytes target = Encode(d.w, d.h, d.sampling, 90);
        // Another picture at another quality: its blocks must be requantised.
        const Bytes patch = Encode(d.dropW, d.dropH, d.sampling, 60, {}, 5);
        const std::string patchPath = TestPath("drop-patch.jpg");
        WriteFile(patchPath, patch);

        CqvJpegTransformRequest request;
        request.transform = QV_JXFORM_DROP;
        request.trim = true;
        request.crop = true;
        request.cropX = d.x, request.cropY = d.y;
        request.cropWidth = d.dropW, request.cropHeight = d.dropH;
        request.dropFile = &patch;
        Bytes ours;
        ASSERT_TRUE(TransformJpegData(target, request, ours));
        const QString where = QString("+%1+%2").arg(d.x).arg(d.y);
        const Decoded expected =
            Decode(Jpegtran(target, {"-drop", where, QString::fromStdString(patchPath), "-trim"}));
        ASSERT_TRUE(expected.ok());
        EXPECT_EQ(Decode(ours), expected);
        // The destination keeps its own tables.
        EXPECT_EQ(ReadCoefficients(ours).comps[0].quant, ReadCoefficients(target).comps[0].quant);
    }
}

TEST(JpegTransformTool, HalfTurnKeepsEveryCoefficient)
{
    for (Sampling sampling : {Sampling::S420, Sampling::S422, Sampling::Grey}) {
        SCOPED_TRACE(SamplingName(sampling));
        const Bytes source = Encode(64, 48, sampling, 85);
        const Bytes turned = Ours(source, QV_JXFORM_ROT_180, false);
        const Coefficients a = ReadCoefficients(source), b = ReadCoefficients(turned);
        ASSERT_EQ(a.comps.size(), b.comps.size());
        for (size_t c = 0; c < a.comps.size(); ++c) {
            const auto& in = a.comps[c];
            const auto& out = b.comps[c];
            ASSERT_EQ(in.cols, out.cols);
            ASSERT_EQ(in.rows, out.rows);
            EXPECT_EQ(in.quant, out.quant);
            EXPECT_EQ(in.h, out.h);
            for (int y = 0; y < in.rows; ++y)
                for (int x = 0; x < in.cols; ++x)
                    for (int k = 0; k < 64; ++k) {
                        const int sign = ((k / 8 + k % 8) & 1) ? -1 : 1;
                        ASSERT_EQ(out.Block(x, y)[k],
                                  sign * in.Block(in.cols - 1 - x, in.rows - 1 - y)[k]);
                    }
        }
        // Two half turns give back the very coefficients.
        const Coefficients back = ReadCoefficients(Ours(turned, QV_JXFORM_ROT_180, false));
        for (size_t c = 0; c < a.comps.size(); ++c)
            EXPECT_EQ(back.comps[c].blocks, a.comps[c].blocks);
    }
}

TEST(JpegTransformTool, ExifSizeFollowsTheCodedSize)
{
    const Bytes exif = Exif(3, 64, 4, 48);
    const Bytes comment = {'h', 'i'};
    const Bytes source =
        Encode(64, 48, Sampling::S420, 85, {{JPEG_APP0 + 1, exif}, {JPEG_COM, comment}});

    struct Case
    {
        int transform;
        bool crop;
        uint32_t w, h;
    };
    for (const Case& c :
         {Case{QV_JXFORM_ROT_90, false, 48, 64}, Case{QV_JXFORM_ROT_180, false, 64, 48},
          Case{QV_JXFORM_NONE, true, 20, 16}}) {
        CqvJpegTransformRequest request;
        request.transform = c.transform;
        request.crop = c.crop;
        request.cropWidth = 20, request.cropHeight = 16;
        Bytes out;
        ASSERT_TRUE(TransformJpegData(source, request, out));
        const auto markers = Markers(out);
        // The EXIF block stays first (no JFIF APP0 of the encoder's own), the comment follows.
        ASSERT_EQ(markers.size(), 2u);
        EXPECT_EQ(markers[0].first, JPEG_APP0 + 1);
        EXPECT_EQ(markers[1], (std::pair<int, Bytes>{JPEG_COM, comment}));
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(ReadExifPictureSize(markers[0].second.data(), markers[0].second.size(), w, h));
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        if (c.transform == QV_JXFORM_ROT_180) {
            EXPECT_EQ(markers[0].second, exif);
        }
    }

    // A SHORT that cannot hold the new value becomes a LONG; a damaged block stays as it was.
    Bytes block = Exif(3, 10, 3, 10);
    ASSERT_TRUE(UpdateExifPictureSize(block, 70000, 5));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(ReadExifPictureSize(block.data(), block.size(), w, h));
    EXPECT_EQ(w, 70000u);
    EXPECT_EQ(h, 5u);
    Bytes damaged = Exif(3, 10, 3, 10);
    damaged[25] = 0xF0;  // EXIF IFD pointer far past the block
    const Bytes before = damaged;
    EXPECT_FALSE(UpdateExifPictureSize(damaged, 1, 1));
    EXPECT_EQ(damaged, before);
    for (size_t cut = 0; cut < block.size(); ++cut) {
        Bytes part(block.begin(), block.begin() + long(cut));
        UpdateExifPictureSize(part, 1, 1);  // must stay inside the buffer
    }
}

TEST(JpegTransformTool, CanonFileMatchesJpegtranWithMarkers)
{
    const std::string path = testsupport::FixturePath("Canon.jpg");
    REQUIRE_FIXTURE(path);
    REQUIRE_TOOL("jpegtran");
    const Bytes source = ReadFile(path);
    // The picture is smaller than one 4:2:0 MCU: only the transposition and crops apply.
    Bytes ours = Ours(source, QV_JXFORM_TRANSPOSE, false);
    Bytes expected = Jpegtran(source, {"-transpose", "-copy", "all"});
    EXPECT_EQ(Decode(ours), Decode(expected));
    EXPECT_EQ(Markers(ours), Markers(expected));
    EXPECT_TRUE(Ours(source, QV_JXFORM_ROT_90, false).empty());

    CqvJpegTransformRequest request;
    request.crop = true;
    request.trim = true;
    request.cropX = 1, request.cropY = 1, request.cropWidth = 5, request.cropHeight = 6;
    ASSERT_TRUE(TransformJpegData(source, request, ours));
    expected = Jpegtran(source, {"-crop", "5x6+1+1", "-copy", "all"});
    EXPECT_EQ(Decode(ours), Decode(expected));
    // jpegtran writes the new size into the EXIF block too (always as LONG, where a SHORT that
    // holds the value stays a SHORT here): the same sizes and the same blocks otherwise.
    const auto a = Markers(ours), b = Markers(expected);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].first, b[i].first);
        EXPECT_EQ(a[i].second.size(), b[i].second.size());
    }
    uint32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    ASSERT_TRUE(ReadExifPictureSize(a[0].second.data(), a[0].second.size(), w1, h1));
    ASSERT_TRUE(ReadExifPictureSize(b[0].second.data(), b[0].second.size(), w2, h2));
    EXPECT_EQ(w1, 6u);
    EXPECT_EQ(h1, 7u);
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(h1, h2);
}

namespace {

// The decoded picture turned a quarter clockwise.
Decoded TurnedClockwise(const Decoded& in)
{
    Decoded out;
    out.width = in.height, out.height = in.width, out.components = in.components;
    out.pixels.resize(in.pixels.size());
    const size_t n = size_t(in.components);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (size_t c = 0; c < n; ++c)
                out.pixels[(size_t(y) * out.width + x) * n + c] =
                    in.pixels[(size_t(in.height - 1 - x) * in.width + y) * n + c];
    return out;
}

double MeanDifference(const Decoded& a, const Decoded& b)
{
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int(a.pixels[i]) - b.pixels[i]);
    return sum / double(a.pixels.size());
}

Bytes Thumbnail(const Bytes& exif)
{
    size_t offset = 0, length = 0;
    if (!FindExifThumbnail(exif.data(), exif.size(), offset, length)) return {};
    return Bytes(exif.begin() + long(offset), exif.begin() + long(offset + length));
}

}  // namespace

// A camera file turned in place: the coefficients are jpegtran's, every block but EXIF is copied
// byte for byte, and the EXIF block differs only in its thumbnail, which shows the turned
// picture (turned losslessly when its blocks allow, compressed again when they do not).
TEST(JpegTransformTool, TurnedCameraFileKeepsItsDataAndTurnsItsThumbnail)
{
    REQUIRE_TOOL("jpegtran");
    for (const int thumbnailHeight : {128, 120}) {
        SCOPED_TRACE("thumbnail 160x" + std::to_string(thumbnailHeight));
        const Bytes thumbnail = Encode(160, thumbnailHeight, Sampling::S420, 75);
        const std::string segment = testsupport::ExifDateSegment(
            "2024:05:01 10:00:00", std::string(thumbnail.begin(), thumbnail.end()));
        const Bytes exif(segment.begin() + 4, segment.end());
        const Bytes profile = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1, 7};
        const Bytes comment = {'s', 'h', 'o', 't'};
        const Bytes source =
            Encode(64, 48, Sampling::S420, 90, {{0xE1, exif}, {0xE2, profile}, {0xFE, comment}});
        const std::string path = TestPath("camera-turn.jpg");
        WriteFile(path, source);
        ASSERT_TRUE(TransformJpegFile(path, QV_JXFORM_ROT_90));
        const Bytes ours = ReadFile(path);

        EXPECT_EQ(ReadCoefficients(ours),
                  ReadCoefficients(Jpegtran(source, {"-rotate", "90", "-copy", "all"})));
        const auto before = Markers(source), after = Markers(ours);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after[1], before[1]);
        EXPECT_EQ(after[2], before[2]);

        // With the old thumbnail put back, the EXIF block is the source's byte for byte.
        Bytes block = after[0].second;
        const Bytes turned = Thumbnail(block);
        ASSERT_FALSE(turned.empty());
        ASSERT_TRUE(ReplaceExifThumbnail(block, thumbnail, 65533));
        EXPECT_EQ(block, before[0].second);

        const Decoded expected = TurnedClockwise(Decode(thumbnail));
        const Decoded shown = Decode(turned);
        ASSERT_EQ(shown.width, thumbnailHeight);
        ASSERT_EQ(shown.height, 160);
        if (thumbnailHeight % 16 == 0)
            EXPECT_EQ(ReadCoefficients(turned),
                      ReadCoefficients(Jpegtran(thumbnail, {"-rotate", "90"})));
        else  // compressed again: close to the turned picture, far from any other
            EXPECT_LT(MeanDifference(shown, expected) * 4,
                      MeanDifference(shown, TurnedClockwise(TurnedClockwise(expected))));
    }
}
