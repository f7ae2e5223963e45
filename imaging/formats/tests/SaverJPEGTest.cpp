// The JPEG saver: accepted formats, channel order, quality and coding options, the critical
// parameters and marker copy from a source file, the caller's destination, and djpeg's view.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/formats/JpegErrorTrap.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/formats/QvLoaderJPEG.h"
#include "platform/ByteReader.h"
#include "testsupport/SaverTestUtil.h"
#include "testsupport/Fixtures.h"

namespace {

using Bytes = std::vector<unsigned char>;
using savertest::FreshDir;
using savertest::ReadBytes;

// A decompressor on a file with every comment and application marker saved whole, header
// read; what the saver's critical and marker sources are in the program. A file that does not
// open fails the test with the library's message.
struct SourceDecoder
{
    JpegErrorTrap trap{};
    jpeg_decompress_struct cinfo{};
    FILE* file = nullptr;
    // Set just before the decompressor is created, so the destructor also cleans up after an error
    // in the middle of Open. If the file never opened, there is nothing to destroy.
    bool created = false;

    // A failure is recorded but does not stop the test: the object still exists, with cinfo zeroed
    // or only partly filled. Tests that follow a pointer in cinfo have to check it first.
    explicit SourceDecoder(const std::string& path)
    {
        file = std::fopen(path.c_str(), "rb");
        if (!file)
            ADD_FAILURE() << "cannot open " << path;
        else if (!Open())
            ADD_FAILURE() << path << ": " << JpegErrorText(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    ~SourceDecoder()
    {
        // The decompressor goes before the file it reads from.
        if (created) jpeg_destroy_decompress(&cinfo);
        if (file) std::fclose(file);
    }

private:
    // The trap's jump lands here only while the header is read.
    bool Open()
    {
        // Must come before the first libjpeg call that can fail. A fatal error in the calls below
        // jumps back here and makes Open return false, where libjpeg's default handler would end
        // the process.
        if (setjmp(trap.jump)) return false;
        cinfo.err = InstallJpegErrorTrap(trap);
        created = true;
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, file);
        // Markers are kept only if this is requested before the header is read. 0xFFFF is more
        // than a segment can carry, so none is cut short.
        jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
        for (int m = 0; m < 16; ++m) jpeg_save_markers(&cinfo, JPEG_APP0 + m, 0xFFFF);
        // TRUE makes a file with tables but no image an error. Reading the header is enough to
        // fill the quantisation tables, sampling factors and progressive flag that the tests look
        // at; no pixels are decoded.
        jpeg_read_header(&cinfo, TRUE);
        return true;
    }
};

// A JPEG segment, with data used in two ways. Markers given to WriteSourceJpeg hold only the
// payload, as jpeg_write_marker adds the code and length itself. Those from Segments hold the
// whole run, so their payload starts at offset 4.
struct Marker
{
    int code;
    Bytes data;
};

// Owns the compressor outside EncodeSource, so that after an error has jumped out of the encoding,
// the caller can still read the message from cinfo before the destructor frees it.
struct SourceEncoder
{
    JpegErrorTrap trap{};
    jpeg_compress_struct cinfo{};
    bool created = false;
    ~SourceEncoder()
    {
        if (created) jpeg_destroy_compress(&cinfo);
    }
};

// Encodes a 32 x 16 picture into an open file and returns false if libjpeg reports a fatal error.
// The caller keeps both the encoder and the file and has to close the file itself. The markers
// hold payloads only.
bool EncodeSource(SourceEncoder& s, FILE* file, int hSampling, int vSampling,
                  const std::vector<Marker>& markers, bool jfif)
{
    if (setjmp(s.trap.jump)) return false;
    s.cinfo.err = InstallJpegErrorTrap(s.trap);
    s.created = true;
    jpeg_create_compress(&s.cinfo);
    jpeg_stdio_dest(&s.cinfo, file);
    s.cinfo.image_width = 32;
    s.cinfo.image_height = 16;
    s.cinfo.input_components = 3;
    s.cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. They also reset the
    // JFIF flag and the sampling factors, so the overrides have to follow.
    jpeg_set_defaults(&s.cinfo);
    s.cinfo.write_JFIF_header = jfif ? TRUE : FALSE;
    // Component 0 is luminance, and chrominance stays at 1 x 1. Factors of 2, 2 therefore halve
    // the chrominance in both directions, while 1, 1 keeps it at full resolution.
    s.cinfo.comp_info[0].h_samp_factor = hSampling;
    s.cinfo.comp_info[0].v_samp_factor = vSampling;
    jpeg_start_compress(&s.cinfo, TRUE);
    // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline.
    // Without a JFIF header, the first marker here directly follows SOI, which is how the EXIF
    // source gets its block in front.
    for (const Marker& m : markers)
        jpeg_write_marker(&s.cinfo, m.code, m.data.data(), unsigned(m.data.size()));
    unsigned char row[32 * 3];
    for (int y = 0; y < 16; ++y) {
        for (int i = 0; i < 32 * 3; ++i) row[i] = (unsigned char)(i * 2 + y * 5);
        JSAMPROW rows[] = {row};
        jpeg_write_scanlines(&s.cinfo, rows, 1);
    }
    jpeg_finish_compress(&s.cinfo);
    return true;
}

// A grey-gradient colour JPEG written by libjpeg itself, with the given luminance sampling
// and extra markers, so that the saver meets a file it did not make.
void WriteSourceJpeg(const std::string& path, int hSampling, int vSampling,
                     const std::vector<Marker>& markers, bool jfif)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    SourceEncoder encoder;
    const bool written = EncodeSource(encoder, file, hSampling, vSampling, markers, jfif);
    // Closed before the result is looked at, so the file is released whether or not the encoding
    // worked.
    std::fclose(file);
    EXPECT_TRUE(written) << path << ": "
                         << JpegErrorText(reinterpret_cast<j_common_ptr>(&encoder.cinfo));
}

// The segments between SOI and SOS as whole byte runs (FF, code, length, data).
std::vector<Marker> Segments(const Bytes& file)
{
    std::vector<Marker> out;
    // Skips the two bytes of SOI, which has no length field.
    size_t at = 2;
    // Four bytes must remain for FF, the code and the length. The walk ends at SOS (0xDA), because
    // the coded data after its header has no segment lengths to follow.
    while (at + 4 <= file.size() && file[at] == 0xFF && file[at + 1] != 0xDA) {
        // The length is big-endian and counts its own two bytes but not FF and the code. A comment
        // "hello" has length 7 and takes 9 bytes in the file, so the next segment starts at + 2 +
        // 7.
        const size_t length = platform::Load16(&file[at + 2], false);
        // A segment that claims more bytes than the file has ends the list.
        if (at + 2 + length > file.size()) break;
        out.push_back(
            {file[at + 1], Bytes(file.begin() + long(at), file.begin() + long(at + 2 + length))});
        at += 2 + length;
    }
    return out;
}

// Counts the segments with this code whose payload begins with tag. It expects the whole runs that
// Segments returns, hence the offset of 4 past FF, code and length, and a segment with that code
// must hold at least as many payload bytes as tag has.
int CountSegments(const std::vector<Marker>& segments, int code, const char* tag)
{
    int n = 0;
    for (const Marker& s : segments)
        if (s.code == code && std::memcmp(s.data.data() + 4, tag, std::strlen(tag)) == 0) ++n;
    return n;
}

// An EXIF payload: the six-byte identifier, a little-endian TIFF header ("II", 42, first directory
// at offset 8) and 700 filler bytes. At 714 bytes its length field is 716, or 02 CC in hex, so
// both length bytes matter. The filler passes through every byte value, including 0xFF, which has
// to be copied unchanged.
Bytes ExifBlock()
{
    Bytes data = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
    for (int i = 0; i < 700; ++i) data.push_back((unsigned char)(i * 37 + 11));
    return data;
}

// A picture whose quarters are pure red, green, blue and white.
ImagePtr Quarters()
{
    // Each quarter is 16 x 16, the size of one coding unit when chrominance is halved both ways,
    // so no unit mixes two colours.
    auto* image = new CqvImageColor8(32, 32);
    image->FillRect(0, 0, 16, 16, CqvColorT<unsigned char>::FromRgb(0xFF0000));
    image->FillRect(16, 0, 16, 16, CqvColorT<unsigned char>::FromRgb(0x00FF00));
    image->FillRect(0, 16, 16, 16, CqvColorT<unsigned char>::FromRgb(0x0000FF));
    image->FillRect(16, 16, 16, 16, CqvColorT<unsigned char>::FromRgb(0xFFFFFF));
    return ImagePtr(image);
}

// A smooth picture with some texture, where quality shows in size and error.
ImagePtr Smooth(int w, int h)
{
    // Red rises from left to right and green from top to bottom. Blue wraps at 256 and so gives
    // the sharp detail that coarse quantisation loses first.
    auto* image = new CqvImageColor8(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->At(x, y) = {(unsigned char)(x * 255 / w), (unsigned char)(y * 255 / h),
                               (unsigned char)((x * y + (x ^ y) * 7) & 0xFF)};
    return ImagePtr(image);
}

// Mean absolute difference per channel value, 0 for equal pictures. The loops use the size of a,
// so b must be at least as large, and both need three channels.
double MeanError(const CqvImage& a, const CqvImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int k = 0; k < 3; ++k) sum += std::abs(Channel(a, x, y, k) - Channel(b, x, y, k));
    return sum / (a.width * a.height * 3.0);
}

TEST(SaverJPEG, RefusesFormatsWithAlphaOrWideChannelsBeforeMakingAFile)
{
    const std::string dir = FreshDir("jpeg-refuse");
    for (int format : {QV_PIXEL_GRAY16, QV_PIXEL_COLOR16, QV_PIXEL_ALPHA8, QV_PIXEL_ALPHA16}) {
        SCOPED_TRACE(format);
        const ImagePtr image = savertest::PatternImage(format, 4, 4);
        EXPECT_FALSE(CqvSaverJPEG().Save(image.get(), dir + "/x.jpg"));
    }
    // A saver that opened the file before checking the format would leave an empty one here.
    EXPECT_TRUE(savertest::FileNames(dir).empty());
}

TEST(SaverJPEG, ColourAndGreyReadBackInPlace)
{
    const std::string dir = FreshDir("jpeg-roundtrip");
    CqvImageLoader loader;
    const ImagePtr colour = Quarters();
    CqvSaverJPEG saver;
    // High quality keeps the flat quarters within the tolerance of 6 used below.
    saver.quality = 95;
    ASSERT_TRUE(saver.Save(colour.get(), dir + "/colour.jpg"));
    const ImagePtr back(loader.Load(dir + "/colour.jpg"));
    ASSERT_TRUE(back);
    // Has to hold before the cast that follows.
    ASSERT_EQ(back->PixelFormat(), QV_PIXEL_COLOR8);
    // Centres of the quarters, away from chroma bleeding at the edges.
    const auto& c = static_cast<const CqvImageColor8&>(*back);
    const struct
    {
        int x, y, red, green, blue;
    } expected[] = {
        {8, 8, 255, 0, 0}, {24, 8, 0, 255, 0}, {8, 24, 0, 0, 255}, {24, 24, 255, 255, 255}};
    for (const auto& e : expected) {
        SCOPED_TRACE(::testing::Message() << e.x << "," << e.y);
        EXPECT_NEAR(c.At(e.x, e.y).red, e.red, 6);
        EXPECT_NEAR(c.At(e.x, e.y).green, e.green, 6);
        EXPECT_NEAR(c.At(e.x, e.y).blue, e.blue, 6);
    }

    // Smaller than one 8 x 8 block, so the encoder has to fill up the block and the size in the
    // header has to cut it back to 3 x 2.
    const ImagePtr grey = GreyImage(3, 2, {0, 128, 255, 30, 60, 90});
    ASSERT_TRUE(saver.Save(grey.get(), dir + "/grey.jpg"));
    const CqvImageHeader header = loader.ReadHeader(dir + "/grey.jpg");
    // A grey picture must be stored with one component, not as colour with equal channels.
    EXPECT_EQ(header.pixelFormat, QV_PIXEL_GRAY8);
    EXPECT_EQ(header.width, 3);
    const ImagePtr greyBack(loader.Load(dir + "/grey.jpg"));
    ASSERT_TRUE(greyBack);
    // The tolerance is wider than for the flat quarters, because 0, 128 and 255 sit side by side
    // within one block.
    for (int x = 0; x < 3; ++x)
        EXPECT_NEAR(Channel(*greyBack, x, 0, 0), Channel(*grey, x, 0, 0), 8);
}

TEST(SaverJPEG, QualityScalesTheTablesWithinOneToHundred)
{
    const std::string dir = FreshDir("jpeg-quality");
    // The first luminance table entry is 16 at quality 50; libjpeg scales it by
    // 5000 / quality below 50 and by 200 - 2 quality above, keeping baseline values.
    const struct
    {
        int quality;
        int firstEntry;
    } cases[] = {{0, 255}, {1, 255}, {25, 32}, {50, 16}, {75, 8}, {100, 1}, {150, 1}};
    // Quality 25 scales by 5000 / 25 = 200 percent, so 16 becomes 32; 75 scales by 200 - 150 = 50
    // percent, which gives 8. Quality 1 would give 800 and is capped at the baseline limit of 255,
    // and 100 would give 0 and is raised to 1. The rows for 0 and 150 show that they act as 1 and
    // 100.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        CqvSaverJPEG saver;
        saver.quality = c.quality;
        const ImagePtr image = Smooth(16, 16);
        ASSERT_TRUE(saver.Save(image.get(), dir + "/q.jpg"));
        SourceDecoder decoder(dir + "/q.jpg");
        // Also stops the test if the decoder failed to read the file, since the table pointers are
        // then still null.
        ASSERT_NE(decoder.cinfo.quant_tbl_ptrs[0], nullptr);
        EXPECT_EQ(decoder.cinfo.quant_tbl_ptrs[0]->quantval[0], c.firstEntry);
    }

    // Higher quality: a larger file closer to the picture.
    CqvImageLoader loader;
    const ImagePtr image = Smooth(96, 64);
    // Start values that the first quality is bound to beat. The qualities must be listed in rising
    // order, as each is compared with the one before.
    double lastError = 1e9;
    uintmax_t lastSize = 0;
    for (int quality : {10, 50, 95}) {
        CqvSaverJPEG saver;
        saver.quality = quality;
        const std::string path = dir + "/" + std::to_string(quality) + ".jpg";
        ASSERT_TRUE(saver.Save(image.get(), path));
        const ImagePtr back(loader.Load(path));
        ASSERT_TRUE(back);
        const double error = MeanError(*image, *back);
        EXPECT_LT(error, lastError) << quality;
        EXPECT_GT(std::filesystem::file_size(path), lastSize) << quality;
        lastError = error;
        lastSize = std::filesystem::file_size(path);
    }
}

TEST(SaverJPEG, ProgressiveAndOptimisedCoding)
{
    const std::string dir = FreshDir("jpeg-coding");
    const ImagePtr image = Smooth(64, 48);
    CqvSaverJPEG plain;
    ASSERT_TRUE(plain.Save(image.get(), dir + "/plain.jpg"));
    CqvSaverJPEG optimised;
    // Optimised coding fits the Huffman tables to this picture instead of using the standard ones,
    // so the file shrinks while the coefficients stay the same.
    optimised.optimizeCoding = true;
    ASSERT_TRUE(optimised.Save(image.get(), dir + "/optimised.jpg"));
    EXPECT_LT(std::filesystem::file_size(dir + "/optimised.jpg"),
              std::filesystem::file_size(dir + "/plain.jpg"));
    CqvSaverJPEG progressive;
    progressive.progressive = true;
    ASSERT_TRUE(progressive.Save(image.get(), dir + "/progressive.jpg"));
    {
        SourceDecoder decoder(dir + "/progressive.jpg");
        EXPECT_TRUE(decoder.cinfo.progressive_mode);
    }
    {
        SourceDecoder decoder(dir + "/plain.jpg");
        EXPECT_FALSE(decoder.cinfo.progressive_mode);
    }
    CqvImageLoader loader;
    // The same coefficients in another order: the same pixels.
    const ImagePtr back(loader.Load(dir + "/progressive.jpg"));
    const ImagePtr baseline(loader.Load(dir + "/plain.jpg"));
    ASSERT_TRUE(back && baseline);
    EXPECT_TRUE(savertest::SameImage(*baseline, *back));

    // Smoothing is capped at 100, and it does change the coding.
    CqvSaverJPEG smoothed;
    smoothed.smoothing = 500;
    ASSERT_TRUE(smoothed.Save(image.get(), dir + "/s500.jpg"));
    smoothed.smoothing = 100;
    ASSERT_TRUE(smoothed.Save(image.get(), dir + "/s100.jpg"));
    EXPECT_EQ(ReadBytes(dir + "/s500.jpg"), ReadBytes(dir + "/s100.jpg"));
    // Without this check, a saver that ignored smoothing altogether would pass the comparison
    // above.
    EXPECT_NE(ReadBytes(dir + "/s100.jpg"), ReadBytes(dir + "/plain.jpg"));
}

TEST(SaverJPEG, CriticalSourceKeepsSamplingForOneSave)
{
    const std::string dir = FreshDir("jpeg-critical");
    // Sampling of 1 x 1 differs from the 2 x 2 default, so a saver that ignored the source would
    // be noticed.
    WriteSourceJpeg(dir + "/source.jpg", 1, 1, {}, true);
    const ImagePtr image = Smooth(32, 16);
    SourceDecoder source(dir + "/source.jpg");
    CqvSaverJPEG saver;
    saver.criticalSource = &source.cinfo;
    ASSERT_TRUE(saver.Save(image.get(), dir + "/kept.jpg"));
    // The saver drops the pointer after one save, so it does not hold on to a decoder that may be
    // gone by the next. The second save then has to fall back to 2 x 2.
    EXPECT_EQ(saver.criticalSource, nullptr);
    ASSERT_TRUE(saver.Save(image.get(), dir + "/default.jpg"));

    SourceDecoder kept(dir + "/kept.jpg");
    EXPECT_EQ(kept.cinfo.comp_info[0].h_samp_factor, 1);
    EXPECT_EQ(kept.cinfo.comp_info[0].v_samp_factor, 1);
    SourceDecoder defaults(dir + "/default.jpg");
    EXPECT_EQ(defaults.cinfo.comp_info[0].h_samp_factor, 2);
    EXPECT_EQ(defaults.cinfo.comp_info[0].v_samp_factor, 2);
}

// Markers of the source travel byte for byte; JFIF is not doubled, and an EXIF block stays
// the first segment of the file.
TEST(SaverJPEG, MarkerSourceCopiesExifAndOtherBlocksExactly)
{
    const std::string dir = FreshDir("jpeg-markers");
    const Bytes comment = {'h', 'e', 'l', 'l', 'o'};
    // An ICC segment: the identifier with its closing zero, then chunk 1 of 1 and two bytes of
    // data.
    const Bytes icc = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1, 9, 9};
    // No JFIF header here, so the EXIF block becomes the first segment of the source. The second
    // source has JFIF first and covers the other path.
    WriteSourceJpeg(dir + "/exif.jpg", 2, 2,
                    {{JPEG_APP0 + 1, ExifBlock()}, {JPEG_COM, comment}, {JPEG_APP0 + 2, icc}},
                    false);
    WriteSourceJpeg(dir + "/jfif.jpg", 2, 2, {{JPEG_COM, comment}}, true);

    std::vector<std::pair<std::string, std::string>> cases = {
        {"synthetic EXIF", dir + "/exif.jpg"}, {"JFIF and comment", dir + "/jfif.jpg"}};
    for (const char* camera : {"Canon.jpg", "Nikon.jpg"}) {
        const std::string path = testsupport::FixturePath(camera);
        REQUIRE_FIXTURE(path);
        cases.emplace_back(camera, path);
    }

    // The same set that SourceDecoder asks libjpeg to save: APP0 to APP15 and comments. Tables and
    // frame headers belong to the new picture and are left out of the comparison.
    const auto isCopied = [](const Marker& s) {
        return (s.code >= JPEG_APP0 && s.code <= JPEG_APP0 + 15) || s.code == JPEG_COM;
    };
    const auto isJfif = [](const Marker& s) {
        return s.code == JPEG_APP0 && std::memcmp(s.data.data() + 4, "JFIF", 4) == 0;
    };
    const ImagePtr image = Smooth(40, 24);
    for (const auto& [name, path] : cases) {
        SCOPED_TRACE(name);
        std::vector<Marker> sourceSegments;
        for (const Marker& s : Segments(ReadBytes(path)))
            if (isCopied(s)) sourceSegments.push_back(s);
        // Guards the access to element 0 below.
        ASSERT_FALSE(sourceSegments.empty());
        const bool exifFirst = sourceSegments[0].code == JPEG_APP0 + 1 &&
                               std::memcmp(sourceSegments[0].data.data() + 4, "Exif", 4) == 0;
        // Makes sure both paths are really exercised: the synthetic EXIF file and the camera files
        // must begin with EXIF, and only the JFIF file must not.
        EXPECT_EQ(exifFirst, name != "JFIF and comment");
        // Without EXIF first the saver writes its own JFIF block in place of the source's.
        std::vector<Bytes> expected;
        // With EXIF first, every application and comment segment is expected, even a JFIF one.
        // Otherwise the source's JFIF blocks are dropped from the list, and from the written one
        // below.
        for (const Marker& s : sourceSegments)
            if (exifFirst || !isJfif(s)) expected.push_back(s.data);

        CqvSaverJPEG saver;
        {
            // The decoder must live until Save returns, because markerSource points into it. It
            // ends with this block, before the saver is used again.
            SourceDecoder source(path);
            saver.markerSource = &source.cinfo;
            ASSERT_TRUE(saver.Save(image.get(), dir + "/out.jpg"));
        }
        EXPECT_EQ(saver.markerSource, nullptr);
        const std::vector<Marker> written = Segments(ReadBytes(dir + "/out.jpg"));
        ASSERT_FALSE(written.empty());
        std::vector<Bytes> copied;
        for (const Marker& s : written)
            if (isCopied(s) && (exifFirst || !isJfif(s))) copied.push_back(s.data);
        // Compares whole segments in order, so a changed length, a lost block or a swapped pair
        // all fail.
        EXPECT_EQ(copied, expected);
        if (exifFirst) {
            // Uses the unfiltered list, so not even a table may stand before the EXIF block.
            EXPECT_EQ(written[0].data, sourceSegments[0].data);
        } else {
            // The saver's own block and a copied one together would count as 2.
            EXPECT_EQ(CountSegments(written, JPEG_APP0, "JFIF"), 1);
        }

        // The next save starts clean: no markers of the earlier source.
        ASSERT_TRUE(saver.Save(image.get(), dir + "/clean.jpg"));
        const std::vector<Marker> clean = Segments(ReadBytes(dir + "/clean.jpg"));
        EXPECT_EQ(CountSegments(clean, JPEG_APP0 + 1, "Exif"), 0);
        EXPECT_EQ(CountSegments(clean, JPEG_APP0, "JFIF"), 1);
    }
}

// Collects a compressed stream in memory through libjpeg's destination callbacks. The library
// fills buffer, and the callbacks move its contents to bytes. At only 64 bytes the buffer
// overflows many times during one picture, so EmptyMemory is really put to use.
struct MemoryDestination
{
    Bytes bytes;
    unsigned char buffer[64];
    int initCalls = 0;
    int termCalls = 0;
};

// Gets the test's object back from the integer context given to SaveToDestination. The cast from
// cinfo->dest needs libjpeg's destination manager to sit at the start of CqvJpegDestination.
MemoryDestination* ContextOf(j_compress_ptr cinfo)
{
    return reinterpret_cast<MemoryDestination*>(
        reinterpret_cast<CqvJpegDestination*>(cinfo->dest)->context);
}

// Called by libjpeg when compression starts; it must offer an empty buffer before the first byte
// is written.
void InitMemory(j_compress_ptr cinfo)
{
    MemoryDestination* m = ContextOf(cinfo);
    ++m->initCalls;
    cinfo->dest->next_output_byte = m->buffer;
    cinfo->dest->free_in_buffer = sizeof(m->buffer);
}

// Called when the buffer is full. The whole buffer has to be taken, whatever next_output_byte and
// free_in_buffer say at that moment, and then offered again. Returning FALSE would suspend the
// compressor instead of letting it go on.
boolean EmptyMemory(j_compress_ptr cinfo)
{
    MemoryDestination* m = ContextOf(cinfo);
    m->bytes.insert(m->bytes.end(), m->buffer, m->buffer + sizeof(m->buffer));
    cinfo->dest->next_output_byte = m->buffer;
    cinfo->dest->free_in_buffer = sizeof(m->buffer);
    return TRUE;
}

// Called when compression finishes, to save the part of the buffer not yet moved: with 24 bytes
// free, the first 64 - 24 = 40 are appended. Without it the end of the file, including its EOI
// marker, would be lost.
void TermMemory(j_compress_ptr cinfo)
{
    MemoryDestination* m = ContextOf(cinfo);
    ++m->termCalls;
    m->bytes.insert(m->bytes.end(), m->buffer,
                    m->buffer + (sizeof(m->buffer) - cinfo->dest->free_in_buffer));
}

TEST(SaverJPEG, SaveToDestinationWritesThroughCallbacksAndClearsThem)
{
    const ImagePtr image = Quarters();
    MemoryDestination memory;
    CqvSaverJPEG saver;
    ASSERT_TRUE(saver.SaveToDestination(image.get(), InitMemory, EmptyMemory, TermMemory,
                                        reinterpret_cast<uintptr_t>(&memory)));
    // The callbacks and context serve one call only. The last check of this test depends on that:
    // a kept destination would let a save with an empty path go through.
    EXPECT_EQ(saver.initDestination, nullptr);
    EXPECT_EQ(saver.emptyOutputBuffer, nullptr);
    EXPECT_EQ(saver.termDestination, nullptr);
    EXPECT_EQ(saver.destinationContext, 0u);
    EXPECT_EQ(memory.initCalls, 1);
    EXPECT_EQ(memory.termCalls, 1);
    // Keeps the two reads below in range; FF D8 is the SOI marker that opens a JPEG stream.
    ASSERT_GT(memory.bytes.size(), 2u);
    EXPECT_EQ(memory.bytes[0], 0xFF);
    EXPECT_EQ(memory.bytes[1], 0xD8);

    // Decodes straight from the collected bytes, so a block lost or repeated between callbacks
    // would show up here.
    CqvJpegMemorySource source(memory.bytes.data(), memory.bytes.size());
    CqvLoaderJPEG loader;
    const ImagePtr back(loader.LoadFromSource(source, false, 0));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 32);
    EXPECT_NEAR(static_cast<const CqvImageColor8&>(*back).At(8, 8).red, 255, 6);

    // An empty path without a destination writes nothing anywhere.
    EXPECT_FALSE(saver.Save(image.get(), std::string()));
}

// djpeg (libjpeg-turbo-progs) decodes our file independently of our loader.
TEST(SaverJPEG, DjpegReadsTheFile)
{
    REQUIRE_TOOL("djpeg");
    const std::string dir = FreshDir("jpeg-djpeg");
    const ImagePtr image = Quarters();
    CqvSaverJPEG saver;
    saver.quality = 95;
    ASSERT_TRUE(saver.Save(image.get(), dir + "/q.jpg"));
    QByteArray ppm;
    // With -pnm djpeg writes a colour picture as binary PPM to its output, which is collected in
    // ppm.
    ASSERT_TRUE(
        savertest::RunTool("djpeg", {"-pnm", QString::fromStdString(dir + "/q.jpg")}, &ppm));
    const QByteArray header = "P6\n32 32\n255\n";
    ASSERT_TRUE(ppm.startsWith(header));
    // The exact size, 13 header bytes and 3072 samples, also keeps the lookups below in range.
    ASSERT_EQ(ppm.size(), header.size() + 32 * 32 * 3);
    // Pixel (8, 8) is red and (8, 24) blue in RGB order.
    const auto at = [&](int x, int y, int k) {
        // PPM rows have no padding, so pixel (8, 24) starts at 13 + (24 * 32 + 8) * 3 = 2341.
        return (unsigned char)ppm[header.size() + (y * 32 + x) * 3 + k];
    };
    // Red and blue are both checked at each point, so swapped channels fail even though the
    // picture would still decode.
    EXPECT_NEAR(at(8, 8, 0), 255, 6);
    EXPECT_NEAR(at(8, 8, 2), 0, 6);
    EXPECT_NEAR(at(8, 24, 0), 0, 6);
    EXPECT_NEAR(at(8, 24, 2), 255, 6);
}

}  // namespace
