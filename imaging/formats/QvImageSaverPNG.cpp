// PNG writing through libpng 1.6: the image's rows handed over as they are, with libpng
// reordering blue-green-red and swapping 16-bit samples to the file's big-endian order.
#include "imaging/formats/QvImageSaverPNG.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "imaging/image/QvImage.h"

namespace {

// libpng reports errors by a jump back into WritePng; what must be released after it lives
// here, not in that function's locals.
struct PngWriteSession
{
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~PngWriteSession()
    {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// A warning while writing means the file may not be what was asked for: fail as well.
[[noreturn]] void PngWarning(png_structp png, png_const_charp) { png_longjmp(png, 1); }

int ColourType(int channels)
{
    switch (channels) {
        case 1:
            return PNG_COLOR_TYPE_GRAY;
        case 3:
            return PNG_COLOR_TYPE_RGB;
        default:
            return PNG_COLOR_TYPE_RGB_ALPHA;
    }
}

bool WritePng(PngWriteSession& s, FILE* file, const CqvImage& image, int level, bool interlace,
              png_bytepp rows, std::vector<png_text>& texts)
{
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_init_io(s.png, file);
    const int channels = image.ChannelCount();
    const bool wide = image.BytesPerChannel() == 2;
    png_set_IHDR(s.png, s.info, png_uint_32(image.width), png_uint_32(image.height), wide ? 16 : 8,
                 ColourType(channels), interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(s.png, level);
    if (!texts.empty()) png_set_text(s.png, s.info, texts.data(), int(texts.size()));
    png_write_info(s.png, s.info);
    if (channels >= 3) png_set_bgr(s.png);
    if (wide && std::endian::native == std::endian::little) png_set_swap(s.png);
    png_write_image(s.png, rows);
    png_write_end(s.png, s.info);
    return true;
}

}  // namespace

bool CqvSaverPNG::Save(const CqvImage* image, const std::string& path)
{
    if (!image || !image->IsValid()) return false;
    const int format = image->PixelFormat();
    if (format < QV_PIXEL_GRAY8 || format > QV_PIXEL_ALPHA16) return false;

    compressionLevel = std::clamp(compressionLevel, int32_t(0), int32_t(9));

    CqvSaveTarget target(path, platform::Links::Replace, Into());
    FILE* file = target.Open() ? target.File() : nullptr;
    if (!file) return false;

    std::unique_ptr<png_bytep[]> rows(new (std::nothrow) png_bytep[size_t(image->height)]);
    if (!rows) return false;
    for (int y = 0; y < image->height; ++y) rows[size_t(y)] = const_cast<png_bytep>(image->Row(y));

    {
        PngWriteSession session;
        session.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
        if (!session.png) return false;
        session.info = png_create_info_struct(session.png);
        if (!session.info) return false;
        // libpng keeps its own copies of the texts; these point into the option's strings.
        std::vector<png_text> chunks;
        for (const auto& [keyword, text] : texts) {
            png_text chunk{};
            chunk.compression = PNG_TEXT_COMPRESSION_NONE;
            chunk.key = const_cast<png_charp>(keyword.c_str());
            chunk.text = const_cast<png_charp>(text.c_str());
            chunk.text_length = text.size();
            chunks.push_back(chunk);
        }
        if (!WritePng(session, file, *image, compressionLevel, interlaced != 0, rows.get(), chunks))
            return false;
    }
    return target.Commit();
}
