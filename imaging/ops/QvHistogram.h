// Display histograms of a picture: one bin counter per channel value for luminance, red, green,
// blue and alpha, scaled to a drawing height and drawn as bars or curves.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "imaging/image/QvImage.h"

class QPainter;

// One channel's counters: 256 bins for 8-bit, 65536 for 16-bit channels.
class CqvHistogram
{
public:
    CqvHistogram() = default;
    // Bins for channels of bytesPerChannel bytes (1 or 2; any other depth gives no bins).
    explicit CqvHistogram(int bytesPerChannel);
    CqvHistogram(const CqvHistogram&) = default;
    CqvHistogram& operator=(const CqvHistogram&) = default;
    virtual ~CqvHistogram();

    // Scales the bins so that the largest becomes height (-1: the number of bins); all-zero
    // histograms stay zero.
    void Normalize(int height);
    // Bin i as a vertical bar or as the curve piece from bin i - 1, growing upward from base
    // line y at column x + i; half squeezes 256 bins into 128 columns at half height.
    void DrawBar(QPainter& dc, int x, int y, bool half, int i) const;
    void DrawCurve(QPainter& dc, int x, int y, bool half, int i) const;

    std::vector<int32_t> bins;
    int32_t binCount = 0;
};

// Channel keys of a HistogramSet.
enum QvHistogramChannel : int
{
    QV_HISTOGRAM_LUMINANCE = 0,  // the grey value of grey pictures
    QV_HISTOGRAM_RED = 1,
    QV_HISTOGRAM_GREEN = 2,
    QV_HISTOGRAM_BLUE = 3,
    QV_HISTOGRAM_ALPHA = 4,
};

// Display types of HistogramSet::Draw.
enum QvHistogramDisplay : int
{
    QV_HISTOGRAM_SHOW_LUMINANCE = 0,
    QV_HISTOGRAM_SHOW_RED = 1,
    QV_HISTOGRAM_SHOW_GREEN = 2,
    QV_HISTOGRAM_SHOW_BLUE = 3,
    // Luminance bars with red, green and blue curves over them.
    QV_HISTOGRAM_SHOW_ALL = 4,
};

class HistogramSet
{
public:
    // Counts the picture's histograms, every pixel or (fast) every second pixel of every
    // second row. A null image leaves the set as it was.
    void Compute(const CqvImage* image, bool fast);
    void Normalize(int height);
    void Clear();
    CqvHistogram* GetChannel(int key);
    const CqvHistogram* GetChannel(int key) const;
    // Fetches the 256-bin luminance, red, green and blue histograms (null where missing or of
    // another size; any place may be null) and tells whether the display type can be drawn.
    bool GetChannels(int type, const CqvHistogram** luminance, const CqvHistogram** red,
                     const CqvHistogram** green, const CqvHistogram** blue) const;
    // Draws the axes and the display type with base line y; false, drawing nothing, when the
    // channels it needs are missing (16-bit pictures' histograms are never drawn).
    bool Draw(QPainter& dc, int type, int x, int y, int width, int height, bool half) const;

private:
    std::map<int, CqvHistogram> m_channels;
};
