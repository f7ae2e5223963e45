// The frame rates of MPEG-1 video and how a movie's rate maps onto them: the rate times 100,
// cut to an integer, picks a row; slower movies write each frame several times. Shared by the
// encoder module, which encodes by it, and the dialogs, which check a rate before a build.
#pragma once

namespace mpeg1rates {

struct Row
{
    int low, high;  // input rate times 100, cut to an integer
    int num, den;   // the stream's rate as a fraction
    int repeat;     // each input frame is written that many times
};

inline constexpr Row kRows[] = {
    {951, 1009, 30, 1, 3},  {1151, 1224, 24, 1, 2},       {1225, 1274, 25, 1, 2},
    {1451, 1549, 30, 1, 2}, {2351, 2399, 24000, 1001, 1}, {2400, 2449, 24, 1, 1},
    {2451, 2549, 25, 1, 1}, {2951, 2999, 30000, 1001, 1}, {3000, 3049, 30, 1, 1},
};

// The layer II sound of the encoder's movies, at a constant rate whatever it carries (which
// makes it the one part of a movie whose size is known before it is encoded).
inline constexpr int kAudioBitsPerSecond = 128 * 1000;

// The row for frameRate frames per second, or null when MPEG-1 has no rate for it.
inline const Row* Find(double frameRate)
{
    const int r = static_cast<int>(frameRate * 100);
    for (const Row& row : kRows)
        if (r >= row.low && r <= row.high) return &row;
    return nullptr;
}

}  // namespace mpeg1rates
