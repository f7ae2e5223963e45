// What both writers of the movie encoder module (MPEG-1 and QuickTime format) share: a stream's
// frames decoded in order, frames handed to an encoder, and the progress callback's answer.
#pragma once

#include "playback/video/MovieLibraries.h"
#include "main/media/MovieEncodeModule.h"

namespace movieencode {

using media::CodecPtr;
using media::FifoPtr;
using media::FindStream;
using media::FramePtr;
using media::InputPtr;
using media::OpenDecoder;
using media::OutputPtr;
using media::PacketPtr;
using media::StreamFrameRate;

// Reads the decoded frames of one stream in order: Next gives the next frame, or null at the
// end of the stream or on a read error.
class StreamDecoder
{
public:
    StreamDecoder(AVFormatContext& input, int index, AVCodecContext& decoder)
        : m_input(input), m_index(index), m_decoder(decoder)
    {
    }

    AVFrame* Next()
    {
        for (;;) {
            const int received = avcodec_receive_frame(&m_decoder, m_frame.get());
            if (received == 0) return m_frame.get();
            if (received == AVERROR_EOF) return nullptr;
            if (received != AVERROR(EAGAIN)) return nullptr;
            if (m_flushed) return nullptr;
            const int read = av_read_frame(&m_input, m_packet.get());
            if (read < 0) {
                m_flushed = true;
                (void)avcodec_send_packet(&m_decoder, nullptr);
                continue;
            }
            if (m_packet->stream_index == m_index)
                (void)avcodec_send_packet(&m_decoder, m_packet.get());  // a bad packet is skipped
            av_packet_unref(m_packet.get());
        }
    }

private:
    AVFormatContext& m_input;
    int m_index;
    AVCodecContext& m_decoder;
    FramePtr m_frame{av_frame_alloc()};
    PacketPtr m_packet{av_packet_alloc()};
    bool m_flushed = false;
};

// Sends frame (null: the end) to the encoder and hands every packet it gives to write, which
// returns false to stop. False on an encoder or write failure.
template <typename Write>
bool Encode(AVCodecContext& encoder, const AVFrame* frame, AVPacket& packet, Write&& write)
{
    if (avcodec_send_frame(&encoder, frame) < 0) return false;
    for (;;) {
        const int got = avcodec_receive_packet(&encoder, &packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return false;
        const bool written = write(packet);
        av_packet_unref(&packet);
        if (!written) return false;
    }
}

// False when progress says stop.
inline bool Continue(ProgressFunction progress, void* user, int percent)
{
    return progress == nullptr || progress(percent, user) != 0;
}

}  // namespace movieencode
