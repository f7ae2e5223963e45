// Small builders for image tests: grey pictures from value lists and pixel read-back.
#pragma once

#include <memory>
#include <vector>

#include "imaging/QvImage.h"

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
