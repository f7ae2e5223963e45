// Internal to the image library: runs a kernel templated on <channel type, channel count> for
// an image's pixel format, so inner loops are written once and compiled for all six formats.
#pragma once

#include <cstdint>

#include "imaging/image/QvImageHeader.h"

namespace qvimaging {

// Calls f.template operator()<T, N>() for the format; returns false for an unknown code.
template <class F>
bool DispatchPixelFormat(int pixelFormat, F&& f)
{
    switch (pixelFormat) {
        case QV_PIXEL_GRAY8:
            f.template operator()<uint8_t, 1>();
            return true;
        case QV_PIXEL_GRAY16:
            f.template operator()<uint16_t, 1>();
            return true;
        case QV_PIXEL_COLOR8:
            f.template operator()<uint8_t, 3>();
            return true;
        case QV_PIXEL_COLOR16:
            f.template operator()<uint16_t, 3>();
            return true;
        case QV_PIXEL_ALPHA8:
            f.template operator()<uint8_t, 4>();
            return true;
        case QV_PIXEL_ALPHA16:
            f.template operator()<uint16_t, 4>();
            return true;
        default:
            return false;
    }
}

template <class T>
constexpr int ChannelMax()
{
    return T(~T(0));
}

// Limits to 0 ... channel maximum and truncates toward zero.
template <class T, class F>
inline T ClampTruncate(F v)
{
    if (!(v > F(0))) return T(0);
    if (v >= F(ChannelMax<T>())) return T(ChannelMax<T>());
    return T(v);
}

}  // namespace qvimaging
