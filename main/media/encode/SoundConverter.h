// The sound path of the movie encoder module: decoded sound resampled into the encoder's sample
// layout and cut into its frames.
#pragma once

#include <algorithm>

#include "main/media/encode/EncodeStreams.h"

namespace movieencode {

// Converts decoded sound into the encoder's sample layout and cuts it into the encoder's frame
// size; Drain hands the frames ready so far (at the end, the rest as a shorter last frame).
class SoundConverter
{
public:
    // The encoder must already be open, since its sample layout and frame size are read here. Its
    // address is kept for Push and Drain, so it has to outlive this converter.
    bool Init(AVCodecContext& decoder, AVCodecContext& encoder)
    {
        SwrContext* raw = nullptr;
        if (swr_alloc_set_opts2(&raw, &encoder.ch_layout, encoder.sample_fmt, encoder.sample_rate,
                                &decoder.ch_layout, decoder.sample_fmt, decoder.sample_rate, 0,
                                nullptr) < 0)
            return false;
        // Owned before swr_init, so a failed start still releases it.
        m_resample.reset(raw);
        if (swr_init(raw) < 0) return false;
        // 4096 is only the starting room; a write that needs more makes the fifo grow.
        m_fifo.reset(av_audio_fifo_alloc(encoder.sample_fmt, encoder.ch_layout.nb_channels, 4096));
        m_encoder = &encoder;
        // An encoder that takes any number of samples reports a frame size of 0; it gets 1024 at a
        // time.
        m_frameSize = encoder.frame_size > 0 ? encoder.frame_size : 1024;
        return m_fifo != nullptr;
    }

    // A null frame flushes the samples the resampler still holds back; do that once after the last
    // frame, before Drain(true).
    bool Push(const AVFrame* in)
    {
        // An upper bound that includes samples held from earlier calls; made below may be smaller.
        const int room = swr_get_out_samples(m_resample.get(), in ? in->nb_samples : 0);
        if (room <= 0) return true;
        uint8_t** data = nullptr;
        if (av_samples_alloc_array_and_samples(&data, nullptr, m_encoder->ch_layout.nb_channels,
                                               room, m_encoder->sample_fmt, 0) < 0)
            return false;
        const int made = swr_convert(m_resample.get(), data, room,
                                     in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                     in ? in->nb_samples : 0);
        // A negative result from the resampler is an error code and must not reach the fifo as a
        // count.
        const bool ok =
            made >= 0 &&
            av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(data), made) == made;
        // The first pointer owns the sample block of all channels, the array only points into it,
        // so both are freed, in this order.
        av_freep(&data[0]);
        av_freep(&data);
        return ok;
    }

    // With a frame size of 1152 and 2500 samples waiting, two full frames go out with pts 0 and
    // 1152; the remaining 196 stay for later, or leave with pts 2304 when last is set.
    template <typename Send>
    bool Drain(bool last, Send&& send)
    {
        while (av_audio_fifo_size(m_fifo.get()) >= m_frameSize ||
               (last && av_audio_fifo_size(m_fifo.get()) > 0)) {
            const int count = std::min(m_frameSize, av_audio_fifo_size(m_fifo.get()));
            FramePtr frame(av_frame_alloc());
            if (!frame) return false;
            frame->nb_samples = count;
            frame->format = m_encoder->sample_fmt;
            frame->sample_rate = m_encoder->sample_rate;
            if (av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout) < 0 ||
                av_frame_get_buffer(frame.get(), 0) < 0)
                return false;
            if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->data), count) !=
                count)
                return false;
            // Counted in samples over all calls, so the unit is 1 / sample_rate.
            frame->pts = m_samples;
            m_samples += count;
            if (!send(frame.get())) return false;
        }
        return true;
    }

private:
    media::SwrPtr m_resample;
    FifoPtr m_fifo;
    AVCodecContext* m_encoder = nullptr;
    int m_frameSize = 1024;
    int64_t m_samples = 0;
};

}  // namespace movieencode
