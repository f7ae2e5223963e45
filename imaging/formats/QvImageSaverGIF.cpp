// GIF writing through giflib from the ditherer's output and palette.
#include "imaging/formats/QvImageSaverGIF.h"

#include <gif_lib.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageDitherer.h"

namespace {

// Closes the giflib handle (and with it the descriptor it owns) on every path; the close
// result is what tells whether the trailer reached the file.
struct GifWriter
{
    GifFileType* gif = nullptr;

    bool Close()
    {
        if (!gif) return false;
        int error = 0;
        const bool ok = EGifCloseFile(gif, &error) == GIF_OK;
        gif = nullptr;
        return ok;
    }
    ~GifWriter()
    {
        if (gif) Close();
    }
};

struct ColorMap
{
    ColorMapObject* map = nullptr;
    ~ColorMap() { GifFreeMapObject(map); }
};

}  // namespace

bool CqvSaverGIF::Save(const CqvImage* image, const std::string& path)
{
    if (!image || !image->IsValid()) return false;
    // The screen and image sizes are 16-bit fields.
    if (image->width > 0xFFFF || image->height > 0xFFFF) return false;

    CqvImageDitherer ditherer;
    std::unique_ptr<CqvImage> dithered(ditherer.Dither(image));
    if (!dithered || !ditherer.palette) return false;
    const auto& reduced = static_cast<const CqvImageColor8&>(*dithered);

    ColorMap colours;
    colours.map = GifMakeMapObject(CqvImageDitherer::kPaletteSize, nullptr);
    if (!colours.map) return false;
    for (int i = 0; i < CqvImageDitherer::kPaletteSize; ++i) {
        const CqvPaletteEntry& entry = ditherer.palette[size_t(i)];
        colours.map->Colors[i] = GifColorType{entry.red, entry.green, entry.blue};
    }

    // Every dithered pixel is a palette colour, for which the nearest-colour search returns
    // the first entry of exactly that colour: a lookup gives the same index at once.
    std::unordered_map<uint32_t, GifPixelType> indexOf;
    std::vector<GifPixelType> indices;
    try {
        for (int i = CqvImageDitherer::kPaletteSize - 1; i >= 0; --i) {
            const CqvPaletteEntry& e = ditherer.palette[size_t(i)];
            indexOf[uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue] = GifPixelType(i);
        }
        indices.resize(size_t(image->width));
    } catch (const std::bad_alloc&) {
        return false;
    }

    CqvSaveTarget target(path);
    if (!target.Open()) return false;
    const int fd = target.DuplicateDescriptor();
    if (fd < 0) return false;

    GifWriter writer;
    int error = 0;
    writer.gif = EGifOpenFileHandle(fd, &error);
    if (!writer.gif) {
        ::close(fd);
        return false;
    }
    if (EGifPutScreenDesc(writer.gif, image->width, image->height, 8, 0, colours.map) != GIF_OK)
        return false;
    if (EGifPutImageDesc(writer.gif, 0, 0, image->width, image->height, false, nullptr) != GIF_OK)
        return false;
    for (int y = 0; y < reduced.height; ++y) {
        const CqvColorT<unsigned char>* row = reduced.Pixels(y);
        for (int x = 0; x < reduced.width; ++x) {
            const CqvColorT<unsigned char> p = row[x];
            const auto found =
                indexOf.find(uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue);
            indices[size_t(x)] = found != indexOf.end()
                                     ? found->second
                                     : GifPixelType(ditherer.NearestColorIndex(p));
        }
        if (EGifPutLine(writer.gif, indices.data(), reduced.width) != GIF_OK) return false;
    }
    if (!writer.Close()) return false;
    return target.Commit();
}
