#include "main/media/build/MovieSources.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <mutex>

namespace moviebuild {

FormatPtr OpenMedia(const std::string& path)
{
    if (path.empty()) return nullptr;
    // The libraries' complaints about broken files would only reach the terminal.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    // Only the local file itself: the "file:" prefix keeps a name like "concat:a|b" from being
    // taken as another protocol, and the whitelist keeps a playlist from reaching out.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0 || raw == nullptr) return nullptr;
    FormatPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return nullptr;
    return format;
}

CodecPtr OpenDecoder(const AVFormatContext& format, int index)
{
    if (index < 0 || unsigned(index) >= format.nb_streams) return nullptr;
    const AVCodecParameters* parameters = format.streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr) return nullptr;
    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0) return nullptr;
    decoder->pkt_timebase = format.streams[index]->time_base;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
    return decoder;
}

namespace {

// The time of a decoded frame from the stream's start, in 100 ns units.
int64_t FrameTime(const AVFrame& frame, const AVStream& stream)
{
    int64_t pts = frame.best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = frame.pts;
    if (pts == AV_NOPTS_VALUE) return 0;
    if (stream.start_time != AV_NOPTS_VALUE) pts -= stream.start_time;
    return av_rescale_q(pts, stream.time_base, AVRational{1, 10'000'000});
}

// Reads packets of stream into decoder until it gives a frame; false at the end of the file.
bool Decode(AVFormatContext& format, AVCodecContext& decoder, int stream, AVPacket& packet,
            AVFrame& frame, bool& ended)
{
    for (;;) {
        const int got = avcodec_receive_frame(&decoder, &frame);
        if (got == 0) return true;
        if (got != AVERROR(EAGAIN) || ended) return false;
        const int read = av_read_frame(&format, &packet);
        if (read < 0) {
            ended = true;
            avcodec_send_packet(&decoder, nullptr);
            continue;
        }
        if (packet.stream_index == stream) avcodec_send_packet(&decoder, &packet);
        av_packet_unref(&packet);
    }
}

}  // namespace

bool MovieFrames::Open(const std::string& path, int width, int height)
{
    m_frame.Reset(width, height);
    m_format = OpenMedia(path);
    if (!m_format) return false;
    m_stream = av_find_best_stream(m_format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    m_decoder = OpenDecoder(*m_format, m_stream);
    if (!m_decoder) return false;
    m_packet.reset(av_packet_alloc());
    m_decoded.reset(av_frame_alloc());
    m_pending.reset(av_frame_alloc());
    if (!m_packet || !m_decoded || !m_pending) return false;
    return DecodeNext();
}

bool MovieFrames::DecodeNext()
{
    av_frame_unref(m_pending.get());
    if (!m_decoder || !Decode(*m_format, *m_decoder, m_stream, *m_packet, *m_pending, m_ended)) {
        av_frame_unref(m_pending.get());
        return false;
    }
    m_pendingTime = FrameTime(*m_pending, *m_format->streams[m_stream]);
    return true;
}

const BgrFrame& MovieFrames::At(int64_t t)
{
    while (m_pending && m_pending->data[0] != nullptr && m_pendingTime <= t) {
        Convert();
        DecodeNext();
    }
    return m_frame;
}

void MovieFrames::Convert()
{
    const AVFrame& source = *m_pending;
    if (source.width <= 0 || source.height <= 0) return;
    // Fitted into the frame keeping the aspect ratio, centred on black.
    const int W = m_frame.width, H = m_frame.height;
    int w = W, h = H;
    if (int64_t(W) * source.height > int64_t(H) * source.width)
        w = std::max(1, int(int64_t(H) * source.width / source.height));
    else
        h = std::max(1, int(int64_t(W) * source.height / source.width));
    m_scaler.reset(sws_getCachedContext(m_scaler.release(), source.width, source.height,
                                        AVPixelFormat(source.format), w, h, AV_PIX_FMT_BGR24,
                                        SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!m_scaler) return;
    uint8_t* target[4] = {m_frame.pixels.data() + size_t((H - h) / 2) * size_t(m_frame.Stride()) +
                              size_t((W - w) / 2) * 3,
                          nullptr, nullptr, nullptr};
    const int strides[4] = {m_frame.Stride(), 0, 0, 0};
    sws_scale(m_scaler.get(), source.data, source.linesize, 0, source.height, target, strides);
}

bool SoundReader::Open(const std::string& path, int sampleRate, int channels, int64_t start)
{
    m_rate = sampleRate;
    m_channels = channels;
    m_format = OpenMedia(path);
    if (!m_format) return false;
    m_stream = av_find_best_stream(m_format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    m_decoder = OpenDecoder(*m_format, m_stream);
    if (!m_decoder) return false;
    m_packet.reset(av_packet_alloc());
    m_decoded.reset(av_frame_alloc());
    if (!m_packet || !m_decoded) return false;

    AVChannelLayout in{};
    if (m_decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
        m_decoder->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&in, std::max(1, m_decoder->ch_layout.nb_channels));
    else
        av_channel_layout_copy(&in, &m_decoder->ch_layout);
    AVChannelLayout out{};
    av_channel_layout_default(&out, channels);
    SwrContext* resampler = nullptr;
    const int made = swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_FLT, sampleRate, &in,
                                         m_decoder->sample_fmt, m_decoder->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    m_resampler.reset(resampler);
    if (made < 0 || swr_init(m_resampler.get()) < 0) return false;

    if (start > 0) {
        const AVStream& stream = *m_format->streams[m_stream];
        int64_t target = av_rescale_q(start, AVRational{1, 10'000'000}, stream.time_base);
        if (stream.start_time != AV_NOPTS_VALUE) target += stream.start_time;
        if (av_seek_frame(m_format.get(), m_stream, target, AVSEEK_FLAG_BACKWARD) >= 0) {
            avcodec_flush_buffers(m_decoder.get());
            m_seeked = true;
        }
        // Without a seek the file is read from its start and everything before start dropped.
        m_skip = av_rescale(start, sampleRate, 10'000'000);
    }
    return true;
}

void SoundReader::Fill(int count)
{
    const size_t wanted = size_t(count) * size_t(m_channels);
    std::vector<float> converted;
    while (m_buffer.size() < wanted && !m_ended) {
        if (!Decode(*m_format, *m_decoder, m_stream, *m_packet, *m_decoded, m_ended)) break;
        if (m_seeked) {
            // The first frame after a seek starts at or before the wanted time: drop the
            // difference.
            const int64_t at = FrameTime(*m_decoded, *m_format->streams[m_stream]);
            m_skip = std::max<int64_t>(0, m_skip - av_rescale(at, m_rate, 10'000'000));
            m_seeked = false;
        }
        const int room = swr_get_out_samples(m_resampler.get(), m_decoded->nb_samples);
        if (room <= 0) continue;
        converted.resize(size_t(room) * size_t(m_channels));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(converted.data())};
        const int made = swr_convert(m_resampler.get(), out, room,
                                     const_cast<const uint8_t**>(m_decoded->extended_data),
                                     m_decoded->nb_samples);
        av_frame_unref(m_decoded.get());
        if (made <= 0) continue;
        int64_t first = 0;
        if (m_skip > 0) {
            first = std::min<int64_t>(m_skip, made);
            m_skip -= first;
        }
        m_buffer.insert(m_buffer.end(), converted.begin() + ptrdiff_t(first) * m_channels,
                        converted.begin() + ptrdiff_t(made) * m_channels);
    }
}

}  // namespace moviebuild
