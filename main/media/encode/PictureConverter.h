// The video path of the movie encoder module: decoded pictures scaled and converted to the
// encoder's size and pixel layout.
#pragma once

#include "main/media/encode/EncodeStreams.h"

namespace movieencode {

// Converts decoded pictures to the encoder's size and pixel layout.
class PictureConverter
{
public:
    bool Init(int width, int height, AVPixelFormat format)
    {
        m_out.reset(av_frame_alloc());
        if (!m_out) return false;
        m_out->width = width;
        m_out->height = height;
        m_out->format = format;
        return av_frame_get_buffer(m_out.get(), 0) >= 0;
    }

    AVFrame* Convert(const AVFrame& in)
    {
        m_scale.reset(sws_getCachedContext(
            m_scale.release(), in.width, in.height, AVPixelFormat(in.format), m_out->width,
            m_out->height, AVPixelFormat(m_out->format), SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!m_scale || av_frame_make_writable(m_out.get()) < 0) return nullptr;
        sws_scale(m_scale.get(), in.data, in.linesize, 0, in.height, m_out->data, m_out->linesize);
        return m_out.get();
    }

private:
    media::SwsPtr m_scale;
    FramePtr m_out;
};

}  // namespace movieencode
