// PNG decoding through libpng: libpng composes transparency, expands small depths and
// delivers blue-green-red order; rows are read straight into the picture.
#include "imaging/formats/QvLoaderPNG.h"

#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <utility>

#include "imaging/image/QvImage.h"
#include "platform/FileContents.h"

namespace {

// libpng reports errors by a jump back into the decoding function; everything that must
// survive the jump or be released after it lives in this record, not in that function's
// locals. The destructor releases whatever is still held.
struct PngSession
{
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::unique_ptr<CqvImage> image;

    ~PngSession()
    {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file) std::fclose(file);
    }
};

[[noreturn]] void PngReadError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings (damaged ancillary chunks, odd profiles) do not concern the caller.
void PngReadWarning(png_structp, png_const_charp) {}

bool OpenPng(PngSession& s, const std::string& path)
{
    s.file = platform::OpenRegularFile(path);
    if (!s.file) return false;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, PngReadError, PngReadWarning);
    if (!s.png) return false;
    s.info = png_create_info_struct(s.png);
    return s.info != nullptr;
}

int HeaderPixelFormat(int colourType, int depth)
{
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return depth == 8 ? QV_PIXEL_GRAY8 : depth == 16 ? QV_PIXEL_GRAY16 : 0;
        case PNG_COLOR_TYPE_PALETTE:
            return QV_PIXEL_COLOR8;
        case PNG_COLOR_TYPE_RGB:
            return depth == 16 ? QV_PIXEL_COLOR16 : QV_PIXEL_COLOR8;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return depth == 16 ? QV_PIXEL_ALPHA16 : QV_PIXEL_ALPHA8;
        default:
            return 0;
    }
}

// The header fields of an opened file; false on a library error.
bool ReadPngHeader(PngSession& s, CqvImageHeader& header)
{
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_init_io(s.png, s.file);
    png_read_info(s.png, s.info);
    header.width = int32_t(png_get_image_width(s.png, s.info));
    header.height = int32_t(png_get_image_height(s.png, s.info));
    header.pixelFormat =
        HeaderPixelFormat(png_get_color_type(s.png, s.info), png_get_bit_depth(s.png, s.info));
    return true;
}

struct PngOptions
{
    bool keepAlpha;
    const unsigned char* matte;  // blue, green, red
};

// Decodes the opened file into s.image; false on a library error or a layout that does not
// map onto a pixel format.
bool DecodePng(PngSession& s, const PngOptions& o)
{
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_structp png = s.png;
    png_infop info = s.info;
    png_init_io(png, s.file);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int colourType = png_get_color_type(png, info);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
        uint64_t(width) * height > kMaxLoadPixels)
        return false;

    if (!o.keepAlpha) {
        png_color_16p fileBackground = nullptr;
        if (png_get_bKGD(png, info, &fileBackground)) {
            png_set_background(png, fileBackground, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
        } else {
            // The matte is given in the output's depth: a 16-bit picture needs it widened,
            // or a white matte would come out nearly black.
            const int scale = depth == 16 ? 257 : 1;
            const CqvColorT<unsigned char> m{o.matte[0], o.matte[1], o.matte[2]};
            png_color_16 c{};
            c.red = png_uint_16(m.red * scale);
            c.green = png_uint_16(m.green * scale);
            c.blue = png_uint_16(m.blue * scale);
            c.gray = png_uint_16(m.Luminance() * scale);
            png_set_background(png, &c, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
        }
    }
    if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_strip_alpha(png);
    const bool colour = (colourType & PNG_COLOR_MASK_COLOR) != 0;
    if (depth < 8) {
        // Without keepAlpha a transparent key must become alpha to be composed; with it the
        // key is dropped, as grey pictures carry no alpha.
        if (colourType == PNG_COLOR_TYPE_PALETTE || !o.keepAlpha)
            png_set_expand(png);
        else
            png_set_expand_gray_1_2_4_to_8(png);
    }
    if ((colour && colourType != PNG_COLOR_TYPE_PALETTE) ||
        (colourType == PNG_COLOR_TYPE_PALETTE && depth < 8))
        png_set_bgr(png);
    if (depth == 16) png_set_swap(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int outType = png_get_color_type(png, info);
    const int outDepth = png_get_bit_depth(png, info);
    const int channels = png_get_channels(png, info);
    const bool wide = outDepth == 16;
    int format = 0;
    int expectedChannels = 0;
    if (outDepth == 8 || outDepth == 16) {
        if (outType == PNG_COLOR_TYPE_GRAY || outType == PNG_COLOR_TYPE_PALETTE) {
            format = wide ? QV_PIXEL_GRAY16 : QV_PIXEL_GRAY8;
            expectedChannels = 1;
        } else if (outType == PNG_COLOR_TYPE_RGB) {
            format = wide ? QV_PIXEL_COLOR16 : QV_PIXEL_COLOR8;
            expectedChannels = 3;
        } else if (outType == PNG_COLOR_TYPE_RGB_ALPHA) {
            format = wide ? QV_PIXEL_ALPHA16 : QV_PIXEL_ALPHA8;
            expectedChannels = 4;
        }
    }
    // A layout whose rows would not fit the picture's rows is refused, never read.
    if (format == 0 || channels != expectedChannels) return false;
    s.image = CreateImage(format, int(width), int(height), false);
    if (!s.image || !s.image->IsValid()) return false;
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != size_t(width) * size_t(s.image->BytesPerPixel()) ||
        rowBytes > size_t(s.image->GetStride()))
        return false;
    png_read_image(png, s.image->GetRows());

    if (outType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int entries = 0;
        if (png_get_PLTE(png, info, &palette, &entries) && entries > 0) {
            // No libpng call runs while this is held, so no jump can pass over it.
            std::unique_ptr<CqvImageColor8> rgb(new (std::nothrow)
                                                    CqvImageColor8(int(width), int(height), true));
            if (!rgb || !rgb->IsValid()) return false;
            for (int y = 0; y < rgb->height; ++y) {
                const unsigned char* index = s.image->Row(y);
                CqvColorT<unsigned char>* d = rgb->Pixels(y);
                for (int x = 0; x < rgb->width; ++x) {
                    // Indices past the palette's end stay black.
                    if (index[x] < entries) {
                        const png_color& e = palette[index[x]];
                        d[x] = {e.blue, e.green, e.red};
                    }
                }
            }
            s.image = std::move(rgb);
        }
    }
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

bool CqvLoaderPNG::CanRead(const std::string& path)
{
    FILE* f = platform::OpenRegularFile(path);
    if (!f) return false;
    static constexpr unsigned char kSignature[4] = {0x89, 'P', 'N', 'G'};
    unsigned char sig[4];
    const bool ok = std::fread(sig, 1, 4, f) == 4 && std::memcmp(sig, kSignature, 4) == 0;
    std::fclose(f);
    return ok;
}

CqvImageHeader& CqvLoaderPNG::ReadHeader(CqvImageHeader& header, const std::string& path)
{
    header = CqvImageHeader();
    PngSession s;
    CqvImageHeader read;
    if (!OpenPng(s, path) || !ReadPngHeader(s, read) || read.pixelFormat == 0) return header;
    header = read;
    header.fileFormat = QV_FILE_PNG;
    return header;
}

std::unique_ptr<CqvImage> CqvLoaderPNG::Load(const std::string& path, bool /*fast*/,
                                             int /*sizeHint*/)
{
    PngSession s;
    if (!OpenPng(s, path) || !DecodePng(s, PngOptions{keepAlpha, matte})) return nullptr;
    std::unique_ptr<CqvImage> image = std::move(s.image);
    image->fileFormat = QV_FILE_PNG;
    return image;
}
