// The compact record of one edit between two pictures, an older and a newer one: enough to
// turn either into the other exactly, holding far less than a copy of either.
//
// Pictures of one size and pixel format keep their byte-wise difference (older - newer,
// modulo 256), which is zero wherever the edit left the picture alone and small where a tone
// curve moved it. A picture that holds the other one at some offset (a crop, added borders)
// keeps the larger one with the smaller subtracted where it sits; a quarter turn keeps the
// difference against the turned picture. Anything else keeps both pictures. Every form is
// cut into bands of rows, all-zero bands are dropped and the others compressed with zstd in
// parallel; the same record serves both directions, so an entry moves between the undo and
// the redo list without being made again.
//
// Threads: any one thread at a time; the work is spread over worker threads internally.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/image/QvImage.h"

class CPictureChange
{
public:
    // The record of the edit that turned older into newer. hint: where the smaller picture
    // lies in the larger one when the edit knows it (a crop's corner); other places are tried
    // too. Null when the memory for the record could not be had.
    [[nodiscard]] static std::unique_ptr<CPictureChange> Make(const CqvImage& older,
                                                              const CqvImage& newer, int hintX = -1,
                                                              int hintY = -1);
    ~CPictureChange();
    CPictureChange(const CPictureChange&) = delete;
    CPictureChange& operator=(const CPictureChange&) = delete;

    // Turns the newer picture into the older one (undo), in place when the sizes agree.
    // False, with the picture untouched, when memory for a new picture could not be had.
    [[nodiscard]] bool ToOlder(std::unique_ptr<CqvImage>& picture) const;
    // Turns the older picture into the newer one (redo); false as above.
    [[nodiscard]] bool ToNewer(std::unique_ptr<CqvImage>& picture) const;

    // Bytes the record holds.
    [[nodiscard]] size_t BytesHeld() const;

    // How the record keeps the change (for tests and the benchmark's report).
    enum class Form
    {
        Difference,
        Embedded,
        Turned,
        Whole,
    };
    [[nodiscard]] Form GetForm() const { return m_form; }

private:
    CPictureChange() = default;

    struct Band;
    // Bands of rows of one picture layout, compressed.
    struct Packed
    {
        std::vector<Band> bands;
        // The layout's row length and pixel size: each row is kept as the difference of
        // every byte from the same byte of the pixel to its left.
        size_t stride = 0;
        size_t pixelBytes = 1;
        size_t Bytes() const;
    };
    // Fills out with the raw bytes of a band (offset and size in bytes of the layout).
    using Producer = std::function<void(size_t offset, size_t size, uint8_t* out)>;
    // Takes a band's raw bytes; raw is null for a band of zeros.
    using Consumer = std::function<void(size_t offset, size_t size, const uint8_t* raw)>;
    // Whether a band is needed at all.
    using Wanted = std::function<bool(size_t offset, size_t size)>;
    // Cuts total bytes (whole rows of stride bytes) into bands; each band whose bytes are not
    // all zero is compressed.
    static bool PackBands(Packed& packed, size_t total, size_t stride, size_t pixelBytes,
                          const Producer& produce);
    static bool UnpackBands(const Packed& packed, const Consumer& consume, const Wanted& wanted);
    // Whole: a picture's bytes.
    static bool UnpackInto(const Packed& packed, CqvImage& picture);
    // Embedded: the smaller picture from the larger one, and the larger from the smaller.
    bool ExtractSmall(const CqvImage& large, CqvImage& small) const;
    bool RebuildLarge(const CqvImage& small, CqvImage& large) const;

    struct Shape
    {
        int32_t width = 0, height = 0, fileFormat = 0, pixelFormat = 0;
    };

    Form m_form = Form::Whole;
    Shape m_older, m_newer;
    // Embedded: the smaller picture's corner in the larger one, and which is larger.
    int m_x = 0, m_y = 0;
    bool m_olderIsLarger = false;
    // Turned: the code that turns the older picture into the newer one's shape.
    unsigned m_turn = 0;
    // Difference, Embedded, Turned: the one record; Whole: the older picture.
    std::unique_ptr<Packed> m_packed;
    // Whole: the newer picture.
    std::unique_ptr<Packed> m_packedNewer;
};
