// The JPEG decoder: libjpeg straight into the image rows, with DCT scaling to 1/2, 1/4 or 1/8
// for previews and thumbnails, and decoding from an open file or from the caller's own data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "imaging/formats/QvLoader.h"

// JPEG data supplied by the caller (the thumbnail cache keeps JPEG data in memory). The
// decoder pulls blocks through FillInputBuffer and skips over unwanted bytes itself. None of
// these may throw; an exception counts as the end of the data.
class CqvJpegSource
{
public:
    virtual ~CqvJpegSource() = default;
    virtual void InitSource() {}
    // Points data at the next block of bytes, which must stay valid until the next call or
    // the end of the decode. False (or an empty block) when the data has ended.
    virtual bool FillInputBuffer(const unsigned char*& data, size_t& size) = 0;
    virtual void TermSource() {}
};

// A whole JPEG held in memory, handed over in one block.
class CqvJpegMemorySource : public CqvJpegSource
{
public:
    CqvJpegMemorySource(const void* data, size_t size)
        : m_data(static_cast<const unsigned char*>(data)), m_size(size)
    {
    }
    void InitSource() override { m_given = false; }
    bool FillInputBuffer(const unsigned char*& data, size_t& size) override;

private:
    const unsigned char* m_data;
    size_t m_size;
    bool m_given = false;
};

class CqvLoaderJPEG : public CqvLoader
{
public:
    // True when the file starts with FF D8 FF.
    bool CanRead(const std::string& path) override;
    // Size from the frame header; pixel format 1 for grey, 3 for RGB, YCbCr, CMYK and YCCK.
    CqvImageHeader& ReadHeader(CqvImageHeader& header, const std::string& path) override;
    // Four-component files go to LoadWithGdiPlus. A full-size decode (sizeHint 0) always gives
    // 8-bit colour, grey files included; a decode with a size hint gives grey for grey files.
    [[nodiscard]] std::unique_ptr<CqvImage> Load(const std::string& path, bool fast,
                                                 int sizeHint) override;

    // Decodes the caller's data; the source is used only during the call.
    [[nodiscard]] virtual std::unique_ptr<CqvImage> LoadFromSource(CqvJpegSource& source, bool fast,
                                                                   int sizeHint);
    // Decodes from the file's current position (a JPEG embedded in a larger file), or from
    // the source of a running LoadFromSource when file is null. The file is neither rewound
    // nor closed; its position afterwards lies somewhere after the JPEG's start.
    [[nodiscard]] virtual std::unique_ptr<CqvImage> LoadFromFILE(FILE* file, bool fast,
                                                                 int sizeHint);

    // The scale denominator (1, 2, 4 or 8) for a wanted width: the power of two nearest to
    // width / sizeHint, ties to the smaller; 1 when sizeHint is 0 or not below the width, or
    // when either side is not a multiple of 8.
    static int ChooseScale(int width, int height, int sizeHint);

private:
    std::unique_ptr<CqvImage> Decode(FILE* file, bool fast, int sizeHint, bool greyAsColour,
                                     bool* fourComponent);

    CqvJpegSource* m_source = nullptr;
};
