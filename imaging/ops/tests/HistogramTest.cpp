// Display histograms: counting in every pixel format, sampling, scaling, the channels a display
// type needs, and the drawn bars, curves and axes read back from a picture.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "testsupport/ImageTestUtil.h"
#include "imaging/ops/QvHistogram.h"

namespace {

// Bins that are not zero, as (bin, count) pairs.
std::vector<std::pair<int, int>> Used(const CqvHistogram* histogram)
{
    std::vector<std::pair<int, int>> out;
    // A missing channel gives an empty list, the same as a channel whose bins are all zero. The
    // tables can therefore write {} for both, and a test that must tell them apart has to check
    // the pointer itself.
    if (!histogram) return out;
    // Bins are walked upward, so the pairs come out in rising bin order and expected lists must be
    // written in that order to compare equal.
    for (int i = 0; i < histogram->binCount; ++i)
        if (histogram->bins[size_t(i)] != 0) out.emplace_back(i, histogram->bins[size_t(i)]);
    return out;
}

using Bins = std::vector<std::pair<int, int>>;

}  // namespace

TEST(Histogram, CountsEveryChannelOfEveryFormat)
{
    // Pixel values are listed blue, green, red, then alpha, which is why {100, 120, 200, 9}
    // expects 200 in the red bins and 100 in the blue ones. Its luminance bin 141 fits 0.299 x 200
    // + 0.587 x 120 + 0.114 x 100 = 141.64, truncated. Each count is 6 because the pictures are 3
    // x 2 and uniform.
    const struct
    {
        int format;
        std::vector<int> pixel;
        int binCount;
        Bins luminance, red, green, blue, alpha;
        bool hasColour, hasAlpha;
    } rows[] = {
        {QV_PIXEL_GRAY8, {77}, 256, {{77, 6}}, {}, {}, {}, {}, false, false},
        {QV_PIXEL_GRAY16, {40000}, 65536, {{40000, 6}}, {}, {}, {}, {}, false, false},
        {QV_PIXEL_COLOR8,
         {255, 255, 255},
         256,
         {{255, 6}},
         {{255, 6}},
         {{255, 6}},
         {{255, 6}},
         {},
         true,
         false},
        // White in 16 bits sums to 65534.99999999999 and lands in bin 65534.
        {QV_PIXEL_COLOR16,
         {65535, 65535, 65535},
         65536,
         {{65534, 6}},
         {{65535, 6}},
         {{65535, 6}},
         {{65535, 6}},
         {},
         true,
         false},
        {QV_PIXEL_ALPHA8,
         {100, 120, 200, 9},
         256,
         {{141, 6}},
         {{200, 6}},
         {{120, 6}},
         {{100, 6}},
         {{9, 6}},
         true,
         true},
        {QV_PIXEL_ALPHA16,
         {1, 2, 3, 65535},
         65536,
         {{2, 6}},
         {{3, 6}},
         {{2, 6}},
         {{1, 6}},
         {{65535, 6}},
         true,
         true},
    };
    for (const auto& row : rows) {
        HistogramSet set;
        // With false as the second argument every pixel is counted; true would take only a sample,
        // and the counts of 6 would not hold.
        set.Compute(Filled(row.format, 3, 2, row.pixel).get(), false);
        const CqvHistogram* luminance = set.GetChannel(QV_HISTOGRAM_LUMINANCE);
        // This check must be fatal, because the next line reads through the pointer.
        ASSERT_TRUE(luminance) << row.format;
        EXPECT_EQ(luminance->binCount, row.binCount);
        EXPECT_EQ(Used(luminance), row.luminance) << row.format;
        // Presence is checked apart from the contents, since Used returns an empty list for a null
        // channel as well. One colour channel stands for the three here; the lists below cover the
        // others.
        EXPECT_EQ(set.GetChannel(QV_HISTOGRAM_RED) != nullptr, row.hasColour);
        EXPECT_EQ(set.GetChannel(QV_HISTOGRAM_ALPHA) != nullptr, row.hasAlpha);
        EXPECT_EQ(Used(set.GetChannel(QV_HISTOGRAM_RED)), row.red) << row.format;
        EXPECT_EQ(Used(set.GetChannel(QV_HISTOGRAM_GREEN)), row.green) << row.format;
        EXPECT_EQ(Used(set.GetChannel(QV_HISTOGRAM_BLUE)), row.blue) << row.format;
        EXPECT_EQ(Used(set.GetChannel(QV_HISTOGRAM_ALPHA)), row.alpha) << row.format;
    }
}

TEST(Histogram, FastSamplingTakesEverySecondPixelOfEverySecondRow)
{
    const struct
    {
        int w, h;
        Bins expected;
    } rows[] = {
        // Pixel (x, y) holds 10 y + x: (0,0), (2,0), (0,2), (2,2) are counted.
        {3, 3, {{0, 1}, {2, 1}, {20, 1}, {22, 1}}},
        {1, 1, {{0, 1}}},
        {1, 4, {{0, 1}, {20, 1}}},
        {4, 1, {{0, 1}, {2, 1}}},
    };
    // The value 10 y + x is different for every pixel at these sizes, so a bin number tells
    // exactly which pixel was counted.
    for (const auto& row : rows) {
        ImagePtr image(CreateImage(QV_PIXEL_GRAY8, row.w, row.h));
        for (int y = 0; y < row.h; ++y)
            for (int x = 0; x < row.w; ++x) SetChannel(*image, x, y, 0, 10 * y + x);
        HistogramSet set;
        set.Compute(image.get(), true);
        EXPECT_EQ(Used(set.GetChannel(0)), row.expected) << row.w << "x" << row.h;
        set.Compute(image.get(), false);
        // Without sampling each pixel fills its own bin, so the number of used bins equals the
        // number of pixels: 9 for 3 x 3, 4 for 1 x 4. The set is reused, so bins from the sampled
        // pass must not stand in for the full count.
        EXPECT_EQ(int(Used(set.GetChannel(0)).size()), row.w * row.h);
    }
}

TEST(Histogram, Normalize)
{
    // The argument is the number of bytes per channel: 1 gives 256 bins, 2 gives 65536, and 3
    // gives none, as the end of this test shows.
    CqvHistogram histogram(1);
    ASSERT_EQ(histogram.binCount, 256);
    histogram.bins[1] = 5;
    histogram.bins[2] = 10;
    // The copy is taken before scaling, so it still holds 5 and 10 afterwards only if the two
    // objects do not share their bins.
    CqvHistogram copy = histogram;
    // The highest bin is scaled to the given height and the others in proportion: 10 becomes 100
    // and 5 becomes 50.
    histogram.Normalize(100);
    EXPECT_EQ(Used(&histogram), (Bins{{1, 50}, {2, 100}}));
    EXPECT_EQ(Used(&copy), (Bins{{1, 5}, {2, 10}})) << "copies own their bins";
    // A height of -1 scales the highest bin to the number of bins, here 256, so 5 of 10 becomes
    // 128.
    copy.Normalize(-1);
    EXPECT_EQ(Used(&copy), (Bins{{1, 128}, {2, 256}}));
    copy.bins[1] = 5;
    copy.bins[2] = 7;
    copy.Normalize(3);
    EXPECT_EQ(Used(&copy), (Bins{{1, 2}, {2, 3}})) << "5 / 7 x 3 truncates to 2";

    CqvHistogram zero(2);
    EXPECT_EQ(zero.binCount, 65536);
    // With no count at all the highest bin is 0, so there is nothing to scale by; the bins must
    // stay zero. The histogram without bins below is the other degenerate case.
    zero.Normalize(128);
    EXPECT_TRUE(Used(&zero).empty());
    CqvHistogram none;
    none.Normalize(-1);
    EXPECT_EQ(none.binCount, 0);
    EXPECT_EQ(CqvHistogram(3).binCount, 0);
}

TEST(Histogram, ChannelsADisplayTypeNeeds)
{
    HistogramSet grey, colour, deep, empty;
    grey.Compute(Filled(QV_PIXEL_GRAY8, 2, 2, {5}).get(), false);
    colour.Compute(Filled(QV_PIXEL_COLOR8, 2, 2, {5, 6, 7}).get(), false);
    deep.Compute(Filled(QV_PIXEL_COLOR16, 2, 2, {5, 6, 7}).get(), false);
    // Acceptance depends on both the channels present and their depth: the grey set lacks what
    // types 1 and 3 need, while the 16-bit set is refused for types 0 and 4 although it was
    // computed from a colour picture. Types 7 and -1 are accepted even for the 16-bit and the
    // never computed set.
    const struct
    {
        const HistogramSet* set;
        int type;
        bool ok;
    } rows[] = {
        {&grey, 0, true},   {&grey, 1, false},  {&grey, 3, false},  {&grey, 4, true},
        {&grey, 5, true},   {&colour, 0, true}, {&colour, 2, true}, {&colour, 4, true},
        {&deep, 0, false},  {&deep, 4, false},  {&deep, 7, true},   {&empty, 4, false},
        {&empty, -1, true},
    };
    for (const auto& row : rows) {
        const CqvHistogram* luminance = nullptr;
        // Output pointers the caller does not want may be null, so a caller can ask for the
        // luminance alone.
        EXPECT_EQ(row.set->GetChannels(row.type, &luminance, nullptr, nullptr, nullptr), row.ok)
            << row.type;
        QImage canvas(300, 300, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        // Draw must accept and refuse exactly the same types as GetChannels.
        EXPECT_EQ(row.set->Draw(painter, row.type, 10, 200, 256, 150, false), row.ok);
        painter.end();
        // A refused display draws nothing, not even the axes.
        if (!row.ok) {
            // With x = 10 and y = 200 the axes meet at (9, 200), one column left of the first bin,
            // so this pixel would be lit if they had been drawn.
            EXPECT_EQ(canvas.pixel(9, 200), qRgb(0, 0, 0));
        }
    }
    const CqvHistogram *l, *r, *g, *b;
    EXPECT_TRUE(colour.GetChannels(1, &l, &r, &g, &b));
    EXPECT_TRUE(l && r && g && b);
    // The four pointers still hold the channels from the successful call above, so this shows that
    // a refused call resets them to null and leaves no stale pointer behind.
    EXPECT_FALSE(deep.GetChannels(0, &l, &r, &g, &b));
    EXPECT_TRUE(!l && !r && !g && !b);
    grey.Clear();
    EXPECT_EQ(grey.GetChannel(0), nullptr);
    grey.Compute(nullptr, false);
    EXPECT_EQ(grey.GetChannel(0), nullptr);
}

TEST(Histogram, BarsAndCurvesLeaveOutTheirEndPoint)
{
    CqvHistogram histogram(1);
    histogram.bins[4] = 10;
    histogram.bins[5] = 30;
    histogram.bins[6] = 50;
    // Pixels lit in column `column`, from the base line upward, as a height.
    auto drawnHeight = [](const QImage& canvas, int column, int base) {
        // Counting stops at the first black pixel, so a gap ends the height, and the bound on base
        // - h keeps the read inside the picture.
        int h = 0;
        while (base - h >= 0 && canvas.pixel(column, base - h) != qRgb(0, 0, 0)) ++h;
        return h;
    };
    const int x = 20, y = 100;
    {
        QImage canvas(64, 128, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        painter.setPen(Qt::white);
        histogram.DrawBar(painter, x, y, false, 5);
        histogram.DrawBar(painter, x, y, false, 3);  // empty bin: nothing
        painter.end();
        // A bar of 30 starts on the base line and leaves out its end point: rows 100 down to 71
        // are lit, which is 30 pixels, and row 70 stays black.
        EXPECT_EQ(drawnHeight(canvas, x + 5, y), 30);
        EXPECT_EQ(drawnHeight(canvas, x + 3, y), 0);
    }
    {
        // Half width: indices 4 and 5 share column 2, at (10 + 30) / 4 and (30 + 50) / 4.
        QImage canvas(64, 128, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        painter.setPen(Qt::white);
        histogram.DrawBar(painter, x, y, true, 4);
        painter.end();
        EXPECT_EQ(drawnHeight(canvas, x + 2, y), 10);
        painter.begin(&canvas);
        // QPainter::begin resets the pen to its default, black, which could not be seen on this
        // canvas, so white has to be set again.
        painter.setPen(Qt::white);
        histogram.DrawBar(painter, x, y, true, 5);
        histogram.DrawBar(painter, x, y, true, 255);  // no bin 256 to pair with
        histogram.DrawBar(painter, x, y, true, 300);  // out of range
        painter.end();
        // The canvas still holds the bar of 10 from index 4; the bar of 20 from index 5 covers it
        // in the same column, so the height read is the taller one.
        EXPECT_EQ(drawnHeight(canvas, x + 2, y), 20);
    }
    {
        // Curve piece at i: from y - bin[i - 1] up to, but not including, y - bin[i].
        QImage canvas(64, 128, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        painter.setPen(Qt::white);
        histogram.DrawCurve(painter, x, y, false, 5);
        histogram.DrawCurve(painter, x, y, false, 0);
        histogram.DrawCurve(painter, x, y, true, 255);
        painter.end();
        // Bins 4 and 5 hold 10 and 30, so the piece covers rows y - 10 to y - 29. The four reads
        // take both lit ends and the black pixel just past each.
        EXPECT_EQ(canvas.pixel(x + 5, y - 10), qRgb(255, 255, 255));
        EXPECT_EQ(canvas.pixel(x + 5, y - 29), qRgb(255, 255, 255));
        EXPECT_EQ(canvas.pixel(x + 5, y - 30), qRgb(0, 0, 0));
        EXPECT_EQ(canvas.pixel(x + 5, y - 9), qRgb(0, 0, 0));
        // Index 0 has no bin before it to start from, so nothing is drawn in the first column.
        EXPECT_EQ(canvas.pixel(x, y), qRgb(0, 0, 0));
    }
}

TEST(Histogram, DrawShowsAxesBarsAndCurves)
{
    // Three pixels: two dark red, one green; normalised to 40 high.
    ImagePtr image(CreateImage(QV_PIXEL_COLOR8, 3, 1));
    for (int x = 0; x < 3; ++x) {
        SetChannel(*image, x, 0, 2, x < 2 ? 100 : 0);
        SetChannel(*image, x, 0, 1, x < 2 ? 0 : 200);
    }
    HistogramSet set;
    set.Compute(image.get(), false);
    // In the red, green and luminance channels two pixels become 40 high and a single one 20.
    set.Normalize(40);
    const int x = 10, y = 60;
    auto draw = [&](int type) {
        QImage canvas(300, 80, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        // This colour is used by none of the drawing, so finding it on the painter afterwards
        // proves that Draw restored the pen.
        painter.setPen(QColor(1, 2, 3));
        EXPECT_TRUE(set.Draw(painter, type, x, y, 256, 50, false));
        EXPECT_EQ(painter.pen().color(), QColor(1, 2, 3)) << "the caller's pen comes back";
        painter.end();
        return canvas;
    };
    // Luminances: 29 twice, 117 once.
    QImage lum = draw(QV_HISTOGRAM_SHOW_LUMINANCE);
    EXPECT_EQ(lum.pixel(x - 1, y), qRgb(0xC0, 0xC0, 0xC0));
    // The vertical axis is 50 pixels high, from y to y - 49. The horizontal one starts in the same
    // column, x - 1, and covers 256 pixels, so it ends at x + 254.
    EXPECT_EQ(lum.pixel(x - 1, y - 49), qRgb(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(lum.pixel(x - 1, y - 50), qRgb(0, 0, 0));
    EXPECT_EQ(lum.pixel(x + 254, y), qRgb(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(lum.pixel(x + 255, y), qRgb(0, 0, 0));
    EXPECT_EQ(lum.pixel(x + 29, y - 1), qRgb(255, 255, 255));
    EXPECT_EQ(lum.pixel(x + 29, y - 39), qRgb(255, 255, 255));
    EXPECT_EQ(lum.pixel(x + 29, y - 40), qRgb(0, 0, 0));
    EXPECT_EQ(lum.pixel(x + 117, y - 19), qRgb(255, 255, 255));
    EXPECT_EQ(lum.pixel(x + 117, y - 20), qRgb(0, 0, 0));

    QImage red = draw(QV_HISTOGRAM_SHOW_RED);
    EXPECT_EQ(red.pixel(x + 100, y - 39), qRgb(255, 0, 0));
    // Column 29 holds a luminance bar in the previous picture; it must be black here, because the
    // red display draws no luminance.
    EXPECT_EQ(red.pixel(x + 29, y - 1), qRgb(0, 0, 0));

    // All: luminance bars under the curves; green rises at 200 and falls at 201.
    QImage all = draw(QV_HISTOGRAM_SHOW_ALL);
    EXPECT_EQ(all.pixel(x + 29, y - 10), qRgb(255, 255, 255));
    EXPECT_EQ(all.pixel(x + 200, y - 10), qRgb(0, 255, 0));
    // The falling piece at 201 runs from y - 20 down to y - 1, so y - 19 is green here too.
    EXPECT_EQ(all.pixel(x + 201, y - 19), qRgb(0, 255, 0));
    // The red curve climbs to 40 at 100 (end point left out) and falls back at 101.
    EXPECT_EQ(all.pixel(x + 100, y - 39), qRgb(255, 0, 0));
    EXPECT_EQ(all.pixel(x + 100, y - 40), qRgb(0, 0, 0));
    EXPECT_EQ(all.pixel(x + 101, y - 40), qRgb(255, 0, 0));
    // The falling piece stops one pixel above the base line, so the axis colour shows through at
    // y.
    EXPECT_EQ(all.pixel(x + 101, y), qRgb(0xC0, 0xC0, 0xC0));
}
