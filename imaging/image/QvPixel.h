// The pixel types of the six image formats: grey, colour (blue, green, red) and colour with
// alpha, each with 8- or 16-bit channels, laid out exactly as they lie in an image row.
#pragma once

#include <cstdint>

template <class T>
struct CqvGrayT
{
    using ChannelType = T;
    static constexpr int channels = 1;

    T gray = 0;
};

template <class T>
struct CqvColorT
{
    using ChannelType = T;
    static constexpr int channels = 3;

    T blue = 0;
    T green = 0;
    T red = 0;

    // An integer 0xRRGGBB, the form in which callers name 8-bit colours.
    static constexpr CqvColorT FromRgb(uint32_t rgb)
    {
        return {T(rgb & 0xFF), T((rgb >> 8) & 0xFF), T((rgb >> 16) & 0xFF)};
    }
    // The grey value shared by the pixel-processing operations; the constants and the order of
    // the additions are fixed because results are compared exactly.
    int Luminance() const { return int((0.587 * green + 0.299 * red) + 0.114 * blue); }
    bool operator==(const CqvColorT&) const = default;
};

template <class T>
struct CqvAlphaT
{
    using ChannelType = T;
    static constexpr int channels = 4;

    T blue = 0;
    T green = 0;
    T red = 0;
    T alpha = 0;

    // Alpha never takes part in the grey value.
    int Luminance() const { return int((0.587 * green + 0.299 * red) + 0.114 * blue); }
    bool operator==(const CqvAlphaT&) const = default;
};

template <class T>
constexpr bool operator==(const CqvGrayT<T>& a, const CqvGrayT<T>& b)
{
    return a.gray == b.gray;
}

static_assert(sizeof(CqvColorT<unsigned char>) == 3 && sizeof(CqvColorT<unsigned short>) == 6);
static_assert(sizeof(CqvAlphaT<unsigned char>) == 4 && sizeof(CqvAlphaT<unsigned short>) == 8);
static_assert(sizeof(CqvGrayT<unsigned char>) == 1 && sizeof(CqvGrayT<unsigned short>) == 2);
