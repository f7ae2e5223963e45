// GIF decoding through giflib's record interface: only the records up to the first image are
// read, so an animation costs no more than its first frame.
#include "imaging/formats/QvLoaderGIF.h"

#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "imaging/image/QvImage.h"
#include "platform/ByteReader.h"
#include "platform/FileContents.h"

namespace {

struct GifCloser
{
    void operator()(GifFileType* g) const
    {
        int error = 0;
        DGifCloseFile(g, &error);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

// Reads the records before the first image, keeping the transparent index of its graphic
// control block; false when the file ends or breaks before an image.
bool SeekFirstImage(GifFileType* gif, int& transparent)
{
    transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
        if (type == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) != GIF_ERROR;
        if (type != EXTENSION_RECORD_TYPE) return false;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
            GraphicsControlBlock gcb{};
            if (DGifExtensionToGCB(block[0], block + 1, &gcb) != GIF_ERROR)
                transparent = gcb.TransparentColor;
        }
        while (block)
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
}

}  // namespace

bool CqvLoaderGIF::CanRead(const std::string& path)
{
    FILE* f = platform::OpenRegularFile(path);
    if (!f) return false;
    char sig[6];
    const bool ok = std::fread(sig, 1, 6, f) == 6 &&
                    (std::memcmp(sig, "GIF87a", 6) == 0 || std::memcmp(sig, "GIF89a", 6) == 0);
    std::fclose(f);
    return ok;
}

CqvImageHeader& CqvLoaderGIF::ReadHeader(CqvImageHeader& header, const std::string& path)
{
    header = CqvImageHeader();
    FILE* f = platform::OpenRegularFile(path);
    if (!f) return header;
    // A short file leaves the missing bytes 0.
    unsigned char h[10] = {};
    (void)std::fread(h, 1, sizeof h, f);
    std::fclose(f);
    platform::ByteReader r(h, sizeof h, true);
    r.Seek(6);
    header.width = r.U16();
    header.height = r.U16();
    header.pixelFormat = QV_PIXEL_COLOR8;
    header.fileFormat = QV_FILE_GIF;
    // Some writers put a 1 x 1 logical screen around a picture of any size.
    if (header.width == 1 && header.height == 1) {
        std::unique_ptr<CqvImage> image(Load(path, false, 0));
        if (image) {
            header.width = image->width;
            header.height = image->height;
        }
    }
    return header;
}

std::unique_ptr<CqvImage> CqvLoaderGIF::Load(const std::string& path, bool /*fast*/,
                                             int /*sizeHint*/)
{
    int error = 0;
    GifPtr gif(DGifOpenFileName(path.c_str(), &error));
    if (!gif) return nullptr;
    int transparent = NO_TRANSPARENT_COLOR;
    if (!SeekFirstImage(gif.get(), transparent)) return nullptr;

    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || frame.Left < 0 || frame.Top < 0 || frame.Width < 0 ||
        frame.Height < 0)
        return nullptr;
    // The picture is the logical screen, grown to hold the first frame where the screen is
    // smaller (a 1 x 1 placeholder screen, for instance).
    const int64_t canvasWidth = std::max<int64_t>(gif->SWidth, int64_t(frame.Left) + frame.Width);
    const int64_t canvasHeight = std::max<int64_t>(gif->SHeight, int64_t(frame.Top) + frame.Height);
    if (canvasWidth <= 0 || canvasHeight <= 0 ||
        uint64_t(canvasWidth) * uint64_t(canvasHeight) > kMaxLoadPixels)
        return nullptr;

    std::unique_ptr<CqvImageColor8> image(
        new CqvImageColor8(int(canvasWidth), int(canvasHeight), false));
    if (!image->IsValid()) return nullptr;
    image->Fill({matte[0], matte[1], matte[2]});

    std::vector<GifPixelType> line(size_t(std::max(frame.Width, 1)));
    const int colours = map->ColorCount;
    // An interlaced frame arrives as four passes over the rows.
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = frame.Interlace ? kStart[pass] : 0;
        const int step = frame.Interlace ? kStep[pass] : 1;
        for (int y = start; y < frame.Height; y += step) {
            if (frame.Width > 0 && DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
                return nullptr;
            if (cancelRequested) return nullptr;
            CqvColorT<unsigned char>* d = image->Pixels(frame.Top + y) + frame.Left;
            for (int x = 0; x < frame.Width; ++x) {
                const int i = line[size_t(x)];
                if (i == transparent) continue;
                if (i < colours) {
                    const GifColorType& c = map->Colors[i];
                    d[x] = {c.Blue, c.Green, c.Red};
                } else {
                    d[x] = {0, 0, 0};
                }
            }
        }
    }
    image->fileFormat = QV_FILE_GIF;
    return image;
}
