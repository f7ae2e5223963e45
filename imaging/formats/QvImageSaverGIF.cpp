// GIF writing through giflib from the ditherer's palette and the palette indices it maps the
// rows to.
#include "imaging/formats/QvImageSaverGIF.h"

#include <gif_lib.h>
#include <unistd.h>

#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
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

// From this many pixels on, giflib codes the rows on a second thread while the diffusion maps
// the next ones: the two halves of the save then overlap instead of following each other.
constexpr int64_t kOverlapPixels = int64_t(1) << 20;

// Rows of palette indices on their way from the diffusion to the coding thread, through a few
// row buffers.
class CRowPipe
{
public:
    explicit CRowPipe(int width)
        : m_slots(kSlots, std::vector<GifPixelType>(static_cast<size_t>(width)))
    {
    }

    // Waits for room; false when the coder has given up.
    bool Put(const uint8_t* indices, int width)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_count < kSlots || m_failed; });
        if (m_failed) return false;
        std::copy_n(indices, width, m_slots[(m_first + m_count) % kSlots].begin());
        ++m_count;
        m_changed.notify_all();
        return true;
    }

    // Waits for the next row (swapped with row, a buffer of the same width); false once the
    // mapping has ended and every row was taken.
    bool Take(std::vector<GifPixelType>& row)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_count > 0 || m_closed; });
        if (m_count == 0) return false;
        row.swap(m_slots[m_first]);
        m_first = (m_first + 1) % kSlots;
        --m_count;
        m_changed.notify_all();
        return true;
    }

    // The mapping has ended (completely or not).
    void Close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }

    // The coder has failed: nothing more is taken.
    void Fail()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failed = true;
        m_changed.notify_all();
    }

private:
    static constexpr size_t kSlots = 32;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::vector<GifPixelType>> m_slots;
    size_t m_first = 0;
    size_t m_count = 0;
    bool m_closed = false;
    bool m_failed = false;
};

// Maps the picture's rows and codes them into the open GIF, on two threads for a large
// picture; false when either side fails.
bool WriteRows(const CqvImageDitherer& ditherer, const CqvImage& picture, GifFileType* gif)
{
    if (int64_t(picture.width) * picture.height < kOverlapPixels) {
        return ditherer.MapToIndices(&picture, [&](int, uint8_t* indices, int width) {
            return EGifPutLine(gif, indices, width) == GIF_OK;
        });
    }
    std::unique_ptr<CRowPipe> pipe;
    try {
        pipe = std::make_unique<CRowPipe>(picture.width);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Written by the coder, read only after it has finished.
    bool coded = true;
    std::unique_ptr<QThread> coder(QThread::create([&] {
        try {
            std::vector<GifPixelType> row(static_cast<size_t>(picture.width));
            while (pipe->Take(row)) {
                if (EGifPutLine(gif, row.data(), picture.width) != GIF_OK) {
                    coded = false;
                    break;
                }
            }
        } catch (const std::bad_alloc&) {
            coded = false;
        }
        if (!coded) pipe->Fail();
    }));
    coder->start();
    const bool mapped = ditherer.MapToIndices(
        &picture, [&](int, uint8_t* indices, int width) { return pipe->Put(indices, width); });
    pipe->Close();
    coder->wait();
    return mapped && coded;
}

}  // namespace

bool CqvSaverGIF::Save(const CqvImage* image, const std::string& path)
{
    if (!image || !image->IsValid()) return false;
    // The screen and image sizes are 16-bit fields.
    if (image->width > 0xFFFF || image->height > 0xFFFF) return false;

    // The picture is brought to 8-bit colour once, for the palette and for the mapping.
    std::unique_ptr<CqvImage> converted;
    const CqvImage* picture = image;
    if (image->PixelFormat() != QV_PIXEL_COLOR8) {
        try {
            converted = std::make_unique<CqvImageColor8>(*image);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (!converted->IsValid()) return false;
        picture = converted.get();
    }

    CqvImageDitherer ditherer;
    if (!ditherer.ChoosePalette(picture) || !ditherer.palette) return false;

    ColorMap colours;
    colours.map = GifMakeMapObject(CqvImageDitherer::kPaletteSize, nullptr);
    if (!colours.map) return false;
    for (int i = 0; i < CqvImageDitherer::kPaletteSize; ++i) {
        const CqvPaletteEntry& entry = ditherer.palette[size_t(i)];
        colours.map->Colors[i] = GifColorType{entry.red, entry.green, entry.blue};
    }

    CqvSaveTarget target(path, platform::Links::Replace, Into());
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
    // Each row goes to the file as the diffusion finishes it: the index of every pixel is the
    // one whose colour the dithered picture would hold there, the first palette entry of that
    // colour.
    if (!WriteRows(ditherer, *picture, writer.gif) || !writer.Close()) return false;
    return target.Commit();
}
