// Small builders for image tests: grey pictures from value lists and pixel read-back.
#pragma once

#include <memory>
#include <random>
#include <vector>

#include "imaging/image/QvImage.h"

using ImagePtr = std::unique_ptr<CqvImage>;

// A grey 8-bit picture of w x h from row-major values.
inline ImagePtr GreyImage(int w, int h, const std::vector<int>& values)
{
    auto* image = new CqvImageGray8(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image->At(x, y).gray = (unsigned char)values[size_t(y * w + x)];
    return ImagePtr(image);
}

// Every grey value, row-major.
inline std::vector<int> GreyValues(const CqvImage& image)
{
    std::vector<int> out;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) out.push_back(image.Row(y)[x]);
    return out;
}

// Channel k of pixel (x, y), whatever the format.
inline int Channel(const CqvImage& image, int x, int y, int k)
{
    const int n = image.ChannelCount();
    if (image.BytesPerChannel() == 1) return image.Row(y)[x * n + k];
    return reinterpret_cast<const unsigned short*>(image.Row(y))[x * n + k];
}

inline void SetChannel(CqvImage& image, int x, int y, int k, int v)
{
    const int n = image.ChannelCount();
    if (image.BytesPerChannel() == 1)
        image.Row(y)[x * n + k] = (unsigned char)v;
    else
        reinterpret_cast<unsigned short*>(image.Row(y))[x * n + k] = (unsigned short)v;
}

// A w x h picture whose every pixel holds the given channel values, one a channel.
inline ImagePtr Filled(int format, int w, int h, const std::vector<int>& channels)
{
    ImagePtr image(CreateImage(format, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < image->ChannelCount(); ++k)
                SetChannel(*image, x, y, k, channels[size_t(k)]);
    return image;
}

// Every channel of every pixel, row-major.
inline std::vector<int> AllChannels(const CqvImage& image)
{
    std::vector<int> out;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int k = 0; k < image.ChannelCount(); ++k) out.push_back(Channel(image, x, y, k));
    return out;
}

using Color8 = CqvColorT<unsigned char>;

// An 8-bit colour from its red, green and blue (stored blue first).
inline Color8 Rgb(int r, int g, int b)
{
    return {(unsigned char)b, (unsigned char)g, (unsigned char)r};
}

// A w x h 24-bit picture of one colour.
inline std::unique_ptr<CqvImageColor8> Flat(int w, int h, Color8 colour)
{
    auto image = std::make_unique<CqvImageColor8>(w, h);
    image->Fill(colour);
    return image;
}

// The six pixel formats, in code order; the 16-bit ones have even codes.
inline constexpr int kFormats[] = {QV_PIXEL_GRAY8,   QV_PIXEL_GRAY16, QV_PIXEL_COLOR8,
                                   QV_PIXEL_COLOR16, QV_PIXEL_ALPHA8, QV_PIXEL_ALPHA16};
inline bool Is16(int format) { return format % 2 == 0; }

// A picture of random channel values (repeatable by seed).
inline ImagePtr Random(int format, int w, int h, unsigned seed)
{
    ImagePtr image(CreateImage(format, w, h));
    std::mt19937 rng(seed);
    const int top = Is16(format) ? 65535 : 255;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < image->ChannelCount(); ++k)
                SetChannel(*image, x, y, k, int(rng() % unsigned(top + 1)));
    return image;
}
