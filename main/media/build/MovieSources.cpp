/*
 * Decodes the pictures and sound of media files with FFmpeg and hands them out by time.
 * StreamReader feeds packets to a decoder and returns the frames of one stream; MovieFrames and
 * SoundReader each own one, so their read positions are independent. MovieFrames keeps one decoded
 * picture ahead and scales and turns it into its output frame once it is due, while SoundReader
 * resamples into a buffer that MixInto drains. Open comes first on each reader, and after that
 * reading only moves forwards.
 */
#include "main/media/build/MovieSources.h"
#include "playback/LocalMediaFile.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>

namespace moviebuild {

FormatPtr OpenMedia(const std::string& path)
{
    FormatPtr format(media::OpenLocalMediaFile(path));
    if (!format) return nullptr;
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return nullptr;
    return format;
}

// Returns null for an index outside the file's streams, so a negative error code from a stream
// search can be passed straight in.
CodecPtr OpenDecoder(const AVFormatContext& format, int index)
{
    if (index < 0 || unsigned(index) >= format.nb_streams) return nullptr;
    const AVCodecParameters* parameters = format.streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr) return nullptr;
    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0) return nullptr;
    // The decoder needs the unit of the packet time stamps to work out frame times, so this is set
    // before it is opened.
    decoder->pkt_timebase = format.streams[index]->time_base;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
    return decoder;
}

bool StreamReader::Open(const std::string& path, AVMediaType type)
{
    format = OpenMedia(path);
    if (!format) return false;
    // A negative result means no such stream; OpenDecoder turns it into a null decoder, which
    // makes Open return false.
    stream = av_find_best_stream(format.get(), type, -1, -1, nullptr, 0);
    decoder = OpenDecoder(*format, stream);
    packet.reset(av_packet_alloc());
    return decoder && packet;
}

// Asks the decoder for a frame first and reads a packet only when it answers EAGAIN, because one
// packet may yield several frames or none.
bool StreamReader::Next(AVFrame& frame)
{
    if (!decoder) return false;
    for (;;) {
        const int got = avcodec_receive_frame(decoder.get(), &frame);
        if (got == 0) return true;
        // Once ended is set no more input can come, so EAGAIN is final too.
        if (got != AVERROR(EAGAIN) || ended) return false;
        if (av_read_frame(format.get(), packet.get()) < 0) {
            // A read error is handled like the end of the file. The null packet puts the decoder
            // into draining mode, and the loop goes on to collect the frames it still holds back.
            ended = true;
            avcodec_send_packet(decoder.get(), nullptr);
            continue;
        }
        // The result is not checked, so a packet the decoder rejects is passed over and reading
        // continues with the next one.
        if (packet->stream_index == stream) avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
    }
}

// With a time base of 1/90000, a start time of 9000 and a time stamp of 99000, the result is 90000
// ticks, or 10,000,000 units: one second. A frame without any time stamp counts as time 0.
int64_t StreamReader::TimeOf(const AVFrame& frame) const
{
    const AVStream& s = *format->streams[stream];
    int64_t pts = frame.best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = frame.pts;
    if (pts == AV_NOPTS_VALUE) return 0;
    if (s.start_time != AV_NOPTS_VALUE) pts -= s.start_time;
    return av_rescale_q(pts, s.time_base, AVRational{1, 10'000'000});
}

bool MovieFrames::Open(const std::string& path, int width, int height, int rotation)
{
    m_frame.Reset(width, height);
    m_rotation = rotation >= 0 && rotation <= 5 ? rotation : 0;
    m_pending.reset(av_frame_alloc());
    // Decoding the first picture here makes Open fail when the stream opens but yields no frame,
    // and gives At its first pending picture.
    return m_pending && m_input.Open(path, AVMEDIA_TYPE_VIDEO) && DecodeNext();
}

bool MovieFrames::DecodeNext()
{
    av_frame_unref(m_pending.get());
    if (!m_input.Next(*m_pending)) {
        // An empty frame, with data[0] null, is the mark by which At sees that no picture is left.
        av_frame_unref(m_pending.get());
        return false;
    }
    m_pendingTime = m_input.TimeOf(*m_pending);
    return true;
}

// Converts each pending picture that is due, so the latest one stays in m_frame. With pictures at
// 0, 400000 and 800000, At(500000) converts the first two and leaves the third pending. The
// returned reference is to m_frame, which later calls overwrite.
const BgrFrame& MovieFrames::At(int64_t t)
{
    // The first picture shows from the clip's start even when its time stamp is a little later.
    while (m_pending && m_pending->data[0] != nullptr && (m_pendingTime <= t || !m_shown)) {
        Convert();
        m_shown = true;
        DecodeNext();
    }
    return m_frame;
}

void MovieFrames::Convert()
{
    const AVFrame& source = *m_pending;
    if (source.width <= 0 || source.height <= 0) return;
    // Fitted into the frame keeping the aspect ratio (of the turned picture), centred on black.
    const bool turned = m_rotation == 1 || m_rotation == 2;
    const int sw = turned ? source.height : source.width;
    const int sh = turned ? source.width : source.height;
    const int W = m_frame.width, H = m_frame.height;
    int w = W, h = H;
    // Compares the two aspect ratios by cross-multiplying in 64 bits. A 640x480 picture in a
    // 1920x1080 frame gives 921600 > 691200, so the height is filled and w becomes 1080 * 640 /
    // 480 = 1440, with 240 black columns on each side.
    if (int64_t(W) * sh > int64_t(H) * sw)
        w = std::max(1, int(int64_t(H) * sw / sh));
    else
        h = std::max(1, int(int64_t(W) * sh / sw));
    // The source is scaled to the fitted size as it lies, then turned into place.
    const int scaledWidth = turned ? h : w, scaledHeight = turned ? w : h;
    BgrFrame& scaled = m_rotation == 0 ? m_frame : m_scaled;
    if (m_rotation != 0 && (m_scaled.width != scaledWidth || m_scaled.height != scaledHeight))
        m_scaled.Reset(scaledWidth, scaledHeight);
    // sws_getCachedContext reuses the old context or frees it when the sizes or format differ, so
    // ownership must be released to it first.
    m_scaler.reset(sws_getCachedContext(m_scaler.release(), source.width, source.height,
                                        AVPixelFormat(source.format), scaledWidth, scaledHeight,
                                        AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!m_scaler) return;
    const int left = (W - w) / 2, top = (H - h) / 2;
    uint8_t* target[4] = {scaled.pixels.data(), nullptr, nullptr, nullptr};
    // Without a turn the scaler writes straight into the output frame; the offset skips the black
    // bars, and the full frame stride keeps each row in its place.
    if (m_rotation == 0) target[0] += size_t(top) * size_t(m_frame.Stride()) + size_t(left) * 3;
    const int strides[4] = {scaled.Stride(), 0, 0, 0};
    sws_scale(m_scaler.get(), source.data, source.linesize, 0, source.height, target, strides);
    if (m_rotation == 0) return;
    for (int y = 0; y < h; ++y) {
        uint8_t* row =
            m_frame.pixels.data() + size_t(top + y) * size_t(m_frame.Stride()) + size_t(left) * 3;
        for (int x = 0; x < w; ++x) {
            // Each output pixel looks up its source pixel. For a clockwise turn, output (0, 0)
            // comes from (0, scaledHeight - 1), the bottom left corner. Here scaledHeight equals
            // w, so fromY stays in range for every x.
            int fromX = x, fromY = y;
            switch (m_rotation) {
                case 1:
                    fromX = y, fromY = scaledHeight - 1 - x;
                    break;
                case 2:
                    fromX = scaledWidth - 1 - y, fromY = x;
                    break;
                case 3:
                    fromX = scaledWidth - 1 - x, fromY = scaledHeight - 1 - y;
                    break;
                case 4:
                    fromX = scaledWidth - 1 - x;
                    break;
                // Only 5 gets here: Open limits the rotation to 0 to 5, and 0 has already
                // returned.
                default:
                    fromY = scaledHeight - 1 - y;
                    break;
            }
            std::memcpy(row + size_t(x) * 3,
                        m_scaled.pixels.data() + size_t(fromY) * size_t(m_scaled.Stride()) +
                            size_t(fromX) * 3,
                        3);
        }
    }
}

bool SoundReader::Open(const std::string& path, int sampleRate, int channels, int64_t start)
{
    m_rate = sampleRate;
    m_channels = channels;
    m_decoded.reset(av_frame_alloc());
    if (!m_decoded || !m_input.Open(path, AVMEDIA_TYPE_AUDIO)) return false;
    const AVCodecContext& decoder = *m_input.decoder;

    // The resampler needs a definite input layout, so a stream that gives only a channel count
    // gets the default layout for that count.
    AVChannelLayout in{};
    if (decoder.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || decoder.ch_layout.nb_channels <= 0)
        av_channel_layout_default(&in, std::max(1, decoder.ch_layout.nb_channels));
    else
        av_channel_layout_copy(&in, &decoder.ch_layout);
    AVChannelLayout out{};
    av_channel_layout_default(&out, channels);
    SwrContext* resampler = nullptr;
    const int made = swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_FLT, sampleRate, &in,
                                         decoder.sample_fmt, decoder.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    m_resampler.reset(resampler);
    if (made < 0 || swr_init(m_resampler.get()) < 0) return false;

    if (start > 0) {
        const AVStream& stream = *m_input.format->streams[m_input.stream];
        int64_t target = av_rescale_q(start, AVRational{1, 10'000'000}, stream.time_base);
        // TimeOf subtracts the stream's start time, so it is added back here to get a time stamp
        // as the file counts them.
        if (stream.start_time != AV_NOPTS_VALUE) target += stream.start_time;
        if (av_seek_frame(m_input.format.get(), m_input.stream, target, AVSEEK_FLAG_BACKWARD) >=
            0) {
            // Drops what the decoder kept from before the jump, so that the next frame belongs to
            // the new position.
            avcodec_flush_buffers(m_input.decoder.get());
            m_seeked = true;
        }
        // Without a seek the file is read from its start and everything before start dropped.
        m_skip = av_rescale(start, sampleRate, 10'000'000);
    }
    return true;
}

// Tops m_buffer up to count samples per channel. Whole frames are added, so a surplus may stay for
// the next call; at the end of the stream the buffer is left short.
void SoundReader::Fill(int count)
{
    const size_t wanted = size_t(count) * size_t(m_channels);
    std::vector<float> converted;
    while (m_buffer.size() < wanted) {
        if (!m_input.Next(*m_decoded)) break;
        if (m_seeked) {
            // The first frame after a seek starts at or before the wanted time: drop the
            // difference.
            const int64_t at = m_input.TimeOf(*m_decoded);
            // With start at 2 s and 48000 Hz, m_skip is 96000; if the first frame is at 1.99 s,
            // 95520 is taken off and 480 samples remain to drop.
            m_skip = std::max<int64_t>(0, m_skip - av_rescale(at, m_rate, 10'000'000));
            m_seeked = false;
        }
        // An upper bound that includes samples the resampler still holds; made is the number
        // really written.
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
            // A skip longer than this block carries over: with 1500 to drop and 1024 made, the
            // whole block goes and 476 are left for the next.
            first = std::min<int64_t>(m_skip, made);
            m_skip -= first;
        }
        m_buffer.insert(m_buffer.end(), converted.begin() + ptrdiff_t(first) * m_channels,
                        converted.begin() + ptrdiff_t(made) * m_channels);
    }
}

}  // namespace moviebuild
