// The pure rules of the OpenGL effects that need no context.
#include <gtest/gtest.h>

#include "imaging/transitions/GlTransitions.h"

// The textures are square, the largest power of two below the longer side, from 2 to 2048.
TEST(GlMath, TextureSideIsTheLargestPowerOfTwoBelowTheLongerSide)
{
    struct Case
    {
        int w, h, side;
    };
    for (const Case& c : {Case{1024, 768, 512}, Case{1025, 768, 1024}, Case{4000, 3000, 2048},
                          Case{768, 1024, 512}, Case{512, 512, 256}, Case{513, 10, 512},
                          Case{1920, 1080, 1024}, Case{5, 3, 4}, Case{4, 4, 2}, Case{1, 1, 2},
                          Case{0, 0, 2}, Case{2049, 1, 2048}, Case{4097, 4097, 2048}}) {
        EXPECT_EQ(GlTextureSide(c.w, c.h), c.side) << c.w << " x " << c.h;
    }
}
