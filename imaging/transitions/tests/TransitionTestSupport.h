// Pictures and a recording sink for the transition engine's tests.
#pragma once

#include <QImage>
#include <QRect>
#include <memory>
#include <vector>

#include "imaging/image/QvImage.h"
#include "imaging/transitions/TransitionEngine.h"

namespace transition_test {

struct Bgr
{
    int b = 0, g = 0, r = 0;
    bool operator==(const Bgr&) const = default;
};

inline std::unique_ptr<CqvImage> Solid(int w, int h, Bgr c)
{
    auto image = std::make_unique<CqvImageColor8>(w, h);
    image->Fill({(unsigned char)c.b, (unsigned char)c.g, (unsigned char)c.r});
    return image;
}

// A picture whose pixels name themselves: blue the column, green the row, red the tag that
// tells the old picture from the new one.
inline std::unique_ptr<CqvImage> Coded(int w, int h, int tag)
{
    auto image = std::make_unique<CqvImageColor8>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->At(x, y) = {(unsigned char)x, (unsigned char)y, (unsigned char)tag};
    return image;
}

inline Bgr PixelOf(const QImage& canvas, int x, int y)
{
    const uchar* p = canvas.constScanLine(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

inline Bgr PixelOf(const CqvImage& picture, int x, int y)
{
    const unsigned char* p = picture.Row(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// Keeps a copy of every frame with its place in the transition.
class RecordingSink : public ITransitionSink
{
public:
    struct Shown
    {
        QImage image;
        QRect rect;
        TransitionFrame info;
    };

    void ShowFrame(const QImage& frame, const QRect& rect, const TransitionFrame& info) override
    {
        shown.push_back({frame.copy(), rect, info});
    }

    // The frames of the loop, without the closing draw.
    int LoopFrames() const
    {
        int n = 0;
        for (const Shown& s : shown) n += s.info.final ? 0 : 1;
        return n;
    }
    bool EndsWithFinal() const { return !shown.empty() && shown.back().info.final; }

    std::vector<Shown> shown;
};

}  // namespace transition_test
