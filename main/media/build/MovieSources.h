// The inputs of a render: media files opened as local files only, movies decoded into frames of
// the output size and sound decoded into the output's sample format, read strictly forwards.
#pragma once

#include "playback/video/MovieLibraries.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace moviebuild {

using FormatPtr = media::InputPtr;
using media::CodecPtr;
using media::FramePtr;
using media::OpenDecoder;
using media::OpenMedia;
using media::PacketPtr;
using media::SwrPtr;
using media::SwsPtr;

// A frame of width x height, 8-bit blue, green, red, rows top first.
struct BgrFrame
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    int Stride() const { return width * 3; }
    void Reset(int w, int h)
    {
        width = w;
        height = h;
        pixels.assign(size_t(w) * size_t(h) * 3, 0);
    }
};

// One stream of a media file, decoded frame after frame.
struct StreamReader
{
    // Opens the file's main stream of that type; false when it has none that can be decoded.
    bool Open(const std::string& path, AVMediaType type);
    // The next decoded frame into frame; false at the end of the stream.
    bool Next(AVFrame& frame);
    // The time of a decoded frame from the stream's start, in 100 ns units.
    int64_t TimeOf(const AVFrame& frame) const;

    FormatPtr format;
    CodecPtr decoder;
    int stream = -1;
    PacketPtr packet;
    bool ended = false;
};

// A movie's pictures in order, each fitted into the output frame keeping its aspect ratio on
// black.
class MovieFrames
{
public:
    // rotation: 0 none, 1 a quarter turn clockwise, 2 counter-clockwise, 3 a half turn, 4 mirrored
    // left to right, 5 upside down.
    bool Open(const std::string& path, int width, int height, int rotation);
    // The picture shown at media time t (100 ns units); the last one after the end, black when
    // nothing could be decoded. Times only go forwards.
    const BgrFrame& At(int64_t t);

private:
    bool DecodeNext();
    void Convert();

    StreamReader m_input;
    FramePtr m_pending;  // decoded, not yet shown
    int64_t m_pendingTime = 0;
    bool m_shown = false;  // a picture has been converted
    SwsPtr m_scaler;
    int m_rotation = 0;
    BgrFrame m_scaled;  // the picture at its fitted size before it is turned
    BgrFrame m_frame;
};

// A file's sound, resampled to the output's rate and channels as interleaved floats.
class SoundReader
{
public:
    // Starts reading at media time start (100 ns units); false when the file has no sound that
    // can be decoded.
    bool Open(const std::string& path, int sampleRate, int channels, int64_t start);
    // Adds count samples (per channel) times the gain of each into mix; silence past the end.
    // gain(i) gives the level of sample i.
    template <typename Gain>
    void MixInto(float* mix, int count, Gain gain)
    {
        Fill(count);
        const int n = std::min<int>(count, int(m_buffer.size() / size_t(m_channels)));
        for (int i = 0; i < n; ++i) {
            const float g = float(gain(i));
            for (int c = 0; c < m_channels; ++c)
                mix[i * m_channels + c] += g * m_buffer[size_t(i * m_channels + c)];
        }
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + ptrdiff_t(n) * m_channels);
    }

private:
    void Fill(int count);

    StreamReader m_input;
    FramePtr m_decoded;
    SwrPtr m_resampler;
    int m_rate = 0;
    int m_channels = 0;
    int64_t m_skip = 0;  // samples to drop before the start
    bool m_seeked = false;
    std::vector<float> m_buffer;
};

}  // namespace moviebuild
