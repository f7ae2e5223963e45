// The cross-fade's two blends against their formulas, and its frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "imaging/transitions/CpuInfo.h"
#include "imaging/transitions/SoftwareTransitions.h"
#include "imaging/transitions/tests/TransitionTestSupport.h"

using namespace transition_test;

namespace {

std::unique_ptr<CqvImage> Noise(int w, int h, unsigned seed)
{
    std::mt19937 random(seed);
    auto image = std::make_unique<CqvImageColor8>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) image->Row(y)[x] = (unsigned char)(random() & 0xFF);
    return image;
}

// Both blends give the formula at every byte, the packed one for its 8-byte groups and the
// bytes left after them alike (a width of 37 leaves 7 bytes a row), and never differ by more
// than one step.
TEST(CrossFade, PackedAndTablePathsFollowTheirFormulas)
{
    for (int w : {37, 8, 1, 64}) {
        const int h = 3;
        auto from = Noise(w, h, 1), to = Noise(w, h, 2);
        // The extremes make every group hit the largest products.
        from->Row(0)[0] = 255, to->Row(0)[0] = 255;
        for (int alpha : {0, 1, 64, 128, 200, 255, 256}) {
            SCOPED_TRACE(testing::Message() << "width " << w << " alpha " << alpha);
            QImage packed = transitions::MakeCanvas(QRect(0, 0, w, h));
            QImage table = transitions::MakeCanvas(QRect(0, 0, w, h));
            transitions::BlendFrame(packed, {0, 0}, *from, *to, alpha,
                                    transitions::BlendPath::Packed);
            transitions::BlendFrame(table, {0, 0}, *from, *to, alpha,
                                    transitions::BlendPath::Table);
            const int a = std::min(alpha, 255);
            int wrong = 0;
            for (int y = 0; y < h; ++y) {
                for (int i = 0; i < 3 * w; ++i) {
                    const int o = from->Row(y)[i], n = to->Row(y)[i];
                    const int p = packed.constScanLine(y)[i], t = table.constScanLine(y)[i];
                    wrong += p != ((a * n + (256 - a) * o) >> 8);
                    wrong += t != ((n * alpha) >> 8) + ((o * (256 - alpha)) >> 8);
                    wrong += std::abs(p - t) > 1;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(CrossFade, EndsOfTheBlend)
{
    auto from = Noise(9, 2, 3), to = Noise(9, 2, 4);
    for (auto path : {transitions::BlendPath::Packed, transitions::BlendPath::Table}) {
        QImage canvas = transitions::MakeCanvas(QRect(0, 0, 9, 2));
        transitions::BlendFrame(canvas, {0, 0}, *from, *to, 0, path);
        EXPECT_EQ(PixelOf(canvas, 4, 1), PixelOf(*from, 4, 1));
        // The table path shows the new picture exactly at 256; the packed one takes 256 as 255.
        transitions::BlendFrame(canvas, {0, 0}, *from, *to, 256, path);
        const Bgr got = PixelOf(canvas, 4, 1), want = PixelOf(*to, 4, 1);
        if (path == transitions::BlendPath::Table) {
            EXPECT_EQ(got, want);
        } else {
            EXPECT_NEAR(got.b, want.b, 1);
            EXPECT_NEAR(got.r, want.r, 1);
        }
    }
}

// A processor without MMX takes the table path; one with it (every x86-64) the packed one.
TEST(CrossFade, PathFollowsTheProcessor)
{
    auto answer = [](uint32_t edx) {
        return [edx](uint32_t leaf, CpuidRegisters* out) {
            if (leaf == 0) *out = {1, 0x756e6547, 0x6c65746e, 0x49656e69};  // GenuineIntel
            if (leaf == 1) *out = {0x0633, 0, 0, edx};
            return true;
        };
    };
    CCpuInfo withMmx(answer(1u << 23)), withoutMmx(answer(1u << 25));
    EXPECT_EQ(transitions::BlendPathFor(withMmx.Identify()), transitions::BlendPath::Packed);
    EXPECT_EQ(transitions::BlendPathFor(withoutMmx.Identify()), transitions::BlendPath::Table);
#if defined(__x86_64__)
    EXPECT_EQ(transitions::ProcessorBlendPath(), transitions::BlendPath::Packed);
#endif
}

// Frame k of a cross-fade at duration 0 blends with alpha trunc(256 k / 30 + 0.5).
TEST(CrossFade, FramesBlendWithTheirProgress)
{
    const int w = 12, h = 5;
    auto from = Noise(w, h, 5), to = Noise(w, h, 6);
    RecordingSink sink;
    ASSERT_TRUE(PlayTransition(&sink, 0, 0, w, h, from.get(), to.get(), 0, 0.0f, nullptr, nullptr));
    ASSERT_EQ(sink.LoopFrames(), 30);
    const auto path = transitions::ProcessorBlendPath();
    for (int k = 0; k < 30; ++k) {
        SCOPED_TRACE(k);
        QImage expected = transitions::MakeCanvas(QRect(0, 0, w, h));
        transitions::BlendFrame(expected, {0, 0}, *from, *to, int(256.0 * k / 30 + 0.5), path);
        EXPECT_EQ(sink.shown[size_t(k)].image, expected);
    }
    QImage last = transitions::MakeCanvas(QRect(0, 0, w, h));
    transitions::CopyPicture(last, {0, 0}, *to);
    EXPECT_EQ(sink.shown.back().image, last);
}

}  // namespace
