// The movie decoder module: frame sizes, streams and single frames read with libavformat and
// libavcodec, behind the plain table of playback/VideoModule.h.
#include "playback/VideoModule.h"
#include "playback/video/MovieLibraries.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace {

using media::FindStream;
using media::InputPtr;
using media::OpenLocalMediaFile;
using media::PacketPtr;
using media::StreamFrameRate;

bool IsVideo(const AVStream* stream)
{
    return stream != nullptr && stream->codecpar != nullptr &&
           stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

bool IsAudio(const AVStream* stream)
{
    return stream != nullptr && stream->codecpar != nullptr &&
           stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}

// The first real video stream: cover pictures stored as a video stream of a sound file do not
// count. -1 when there is none.
int FindVideoStream(const AVFormatContext& context)
{
    return FindStream(context, AVMEDIA_TYPE_VIDEO);
}

bool HasSize(const AVFormatContext& context, int index)
{
    return index >= 0 && context.streams[index]->codecpar->width > 0 &&
           context.streams[index]->codecpar->height > 0;
}

bool GetVideoSize(const std::string& path, int& width, int& height)
{
    InputPtr context = OpenLocalMediaFile(path);
    if (!context) return false;

    int index = FindVideoStream(*context);
    // Most containers state the size in their header; for the others the first packets tell.
    if (!HasSize(*context, index)) {
        if (avformat_find_stream_info(context.get(), nullptr) < 0) return false;
        index = FindVideoStream(*context);
        if (!HasSize(*context, index)) return false;
    }
    width = context->streams[index]->codecpar->width;
    height = context->streams[index]->codecpar->height;
    return true;
}

bool GetMediaStreams(const std::string& path, bool& hasVideo, bool& hasAudio, int64_t& durationMs)
{
    InputPtr context = OpenLocalMediaFile(path);
    if (!context) return false;
    // Raw streams (an MPEG elementary stream, an MP3 without tags) name their streams only
    // after reading a little.
    if (context->nb_streams == 0 || context->duration == AV_NOPTS_VALUE)
        (void)avformat_find_stream_info(context.get(),
                                        nullptr);  // best effort: what is known stays
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        hasVideo = hasVideo || IsVideo(context->streams[i]);
        hasAudio = hasAudio || IsAudio(context->streams[i]);
    }
    if (!hasVideo && !hasAudio) return false;
    if (context->duration != AV_NOPTS_VALUE && context->duration >= 0)
        durationMs = context->duration / (AV_TIME_BASE / 1000);
    return true;
}

// A broken or endless stream must not keep a thumbnail worker reading forever.
constexpr int kMaxPacketsRead = 2000;
constexpr int kMaxFrameSide = 16384;

uint8_t Clamp8(double value) { return static_cast<uint8_t>(std::clamp(value + 0.5, 0.0, 255.0)); }

// Y'CbCr to B, G, R by the frame's matrix (BT.709 when it says so, else BT.601) and range.
struct YuvToRgb
{
    double yScale, yOffset, rv, gu, gv, bu;

    static YuvToRgb For(const AVFrame& frame)
    {
        // Grey frames are full range unless they say otherwise, as the decoders write them.
        const bool grey = frame.format == AV_PIX_FMT_GRAY8 || frame.format == AV_PIX_FMT_YA8;
        const bool full =
            frame.color_range == AVCOL_RANGE_JPEG || frame.format == AV_PIX_FMT_YUVJ420P ||
            frame.format == AV_PIX_FMT_YUVJ422P || frame.format == AV_PIX_FMT_YUVJ444P ||
            frame.format == AV_PIX_FMT_YUVJ440P || frame.format == AV_PIX_FMT_YUVJ411P ||
            (grey && frame.color_range != AVCOL_RANGE_MPEG);
        const bool bt709 = frame.colorspace == AVCOL_SPC_BT709;
        // Chroma factors for full-range chroma; limited range stretches 224 steps to 255.
        const double c = full ? 1.0 : 255.0 / 224.0;
        YuvToRgb m{};
        m.yScale = full ? 1.0 : 255.0 / 219.0;
        m.yOffset = full ? 0.0 : 16.0;
        m.rv = c * (bt709 ? 1.5748 : 1.402);
        m.gu = c * (bt709 ? 0.1873 : 0.344136);
        m.gv = c * (bt709 ? 0.4681 : 0.714136);
        m.bu = c * (bt709 ? 1.8556 : 1.772);
        return m;
    }

    // Writes blue, green, red.
    void operator()(int y, int u, int v, unsigned char* out) const
    {
        const double luma = (y - yOffset) * yScale;
        const double cb = u - 128.0, cr = v - 128.0;
        out[0] = Clamp8(luma + bu * cb);
        out[1] = Clamp8(luma - gu * cb - gv * cr);
        out[2] = Clamp8(luma + rv * cr);
    }
};

// The pixel layouts FrameToImage reads. In each, every component is one byte found in its
// plane's row at the pixel's x (chroma: x and y shifted by the layout's subsampling) times the
// component's step plus its offset, exactly as the layout's descriptor states it. Others (a
// packed layout whose lumas do not sit at one step apart, such as uyyvyy411, more than 8 bits,
// palettes, bit streams, frames in video memory) would be misread or read past the frame, so
// they are listed here one by one rather than told by their descriptor.
bool IsReadableLayout(AVPixelFormat format)
{
    switch (format) {
        // Planar Y'CbCr with subsampled chroma, their full-range forms and their alpha forms.
        case AV_PIX_FMT_YUV420P:
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUV422P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUV444P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUV440P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUV411P:
        case AV_PIX_FMT_YUVJ411P:
        case AV_PIX_FMT_YUV410P:
        case AV_PIX_FMT_YUVA420P:
        case AV_PIX_FMT_YUVA422P:
        case AV_PIX_FMT_YUVA444P:
        // Luma plane and one plane of interleaved chroma pairs.
        case AV_PIX_FMT_NV12:
        case AV_PIX_FMT_NV21:
        // Packed 4:2:2: two lumas share one chroma pair.
        case AV_PIX_FMT_YUYV422:
        case AV_PIX_FMT_UYVY422:
        case AV_PIX_FMT_YVYU422:
        // Grey, with or without alpha.
        case AV_PIX_FMT_GRAY8:
        case AV_PIX_FMT_YA8:
        // Packed and planar RGB, with alpha or a padding byte in any place.
        case AV_PIX_FMT_RGB24:
        case AV_PIX_FMT_BGR24:
        case AV_PIX_FMT_RGBA:
        case AV_PIX_FMT_BGRA:
        case AV_PIX_FMT_ARGB:
        case AV_PIX_FMT_ABGR:
        case AV_PIX_FMT_0RGB:
        case AV_PIX_FMT_RGB0:
        case AV_PIX_FMT_0BGR:
        case AV_PIX_FMT_BGR0:
        case AV_PIX_FMT_GBRP:
        case AV_PIX_FMT_GBRAP:
            return true;
        default:
            return false;
    }
}

// The decoded frame as 8-bit colour into the sink; false for a pixel layout not handled here.
bool FrameToImage(const AVFrame& frame, videomodule::FrameSink& sink)
{
    if (!IsReadableLayout(AVPixelFormat(frame.format))) return false;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    if (!desc || frame.width <= 0 || frame.height <= 0 || frame.width > kMaxFrameSide ||
        frame.height > kMaxFrameSide)
        return false;
    for (int i = 0; i < desc->nb_components; ++i) {
        const AVComponentDescriptor& comp = desc->comp[i];
        if (comp.depth != 8 || comp.shift != 0 || comp.step < 1 || comp.plane < 0 ||
            comp.plane >= AV_NUM_DATA_POINTERS || frame.data[comp.plane] == nullptr)
            return false;
    }

    if (!sink.Start(frame.width, frame.height)) return false;  // no memory for a frame this large
    const bool rgb = desc->flags & AV_PIX_FMT_FLAG_RGB;
    const YuvToRgb convert = YuvToRgb::For(frame);
    for (int y = 0; y < frame.height; ++y) {
        unsigned char* out = sink.Row(y);
        for (int x = 0; x < frame.width; ++x) {
            // Each component: its plane, its byte within a pixel step, the subsampled position.
            int value[3] = {0, 128, 128};
            const int components = std::min<int>(desc->nb_components, 3);
            for (int c = 0; c < components; ++c) {
                const AVComponentDescriptor& comp = desc->comp[c];
                const bool chroma = !rgb && c > 0;
                const int cx = chroma ? x >> desc->log2_chroma_w : x;
                const int cy = chroma ? y >> desc->log2_chroma_h : y;
                const uint8_t* row =
                    frame.data[comp.plane] + int64_t(cy) * frame.linesize[comp.plane];
                value[c] = row[int64_t(cx) * comp.step + comp.offset];
            }
            unsigned char* pixel = out + int64_t(x) * 3;
            if (rgb) {
                pixel[0] = uint8_t(value[2]);
                pixel[1] = uint8_t(value[1]);
                pixel[2] = uint8_t(value[0]);
            } else if (desc->nb_components < 3) {
                // Grey (with or without alpha): luma only.
                convert(value[0], 128, 128, pixel);
            } else {
                convert(value[0], value[1], value[2], pixel);
            }
        }
    }
    return true;
}

bool GrabVideoFrame(const std::string& path, int position, videomodule::FrameSink& sink)
{
    InputPtr context = OpenLocalMediaFile(path);
    if (!context) return false;
    if (avformat_find_stream_info(context.get(), nullptr) < 0) return false;
    const int index = FindVideoStream(*context);
    if (index < 0) return false;
    AVStream* stream = context->streams[index];
    const media::CodecPtr decoder = media::OpenDecoder(*stream, 1);
    if (!decoder) return false;

    int64_t wanted = AV_NOPTS_VALUE;
    if (position >= 0) {
        wanted = av_rescale_q(position, AVRational{1, 1000}, stream->time_base);
        // A file that cannot seek is read from its start.
        if (av_seek_frame(context.get(), index, wanted, AVSEEK_FLAG_BACKWARD) < 0)
            (void)avformat_seek_file(context.get(), index, INT64_MIN, 0, 0, 0);
    }

    PacketPtr packet(av_packet_alloc());
    media::FramePtr frame(av_frame_alloc());
    if (!packet || !frame) return false;
    // The first frame that qualifies decides: a layout we cannot convert ends the search.
    bool decided = false;
    const auto takeFrame = [&]() {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const int64_t at = frame->best_effort_timestamp;
            if (wanted == AV_NOPTS_VALUE || at == AV_NOPTS_VALUE || at >= wanted) {
                decided = true;
                return FrameToImage(*frame, sink);
            }
            av_frame_unref(frame.get());
        }
        return false;
    };
    for (int read = 0; read < kMaxPacketsRead; ++read) {
        if (av_read_frame(context.get(), packet.get()) < 0) break;
        if (packet->stream_index == index) {
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) continue;  // a damaged packet: try on
            const bool taken = takeFrame();
            if (decided) return taken;
        } else {
            av_packet_unref(packet.get());
        }
    }
    // The frames the decoder still holds at the end of the file.
    (void)avcodec_send_packet(decoder.get(), nullptr);
    return takeFrame();
}

// --- counting frames and copying a range of them ---

int64_t PacketTime(const AVPacket& packet)
{
    return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
}

// A broken file must not keep the walk over its packets going for ever.
constexpr int64_t kMaxPacketsWalked = 20000000;

bool CountFrames(const std::string& path, int64_t& frames, double& frameRate, int64_t& durationMs)
{
    InputPtr context = OpenLocalMediaFile(path);
    if (!context) return false;
    if (avformat_find_stream_info(context.get(), nullptr) < 0) return false;
    const int index = FindVideoStream(*context);
    if (index < 0) return false;
    const AVStream& stream = *context->streams[index];
    durationMs = -1;
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
        durationMs = av_rescale_q(stream.duration, stream.time_base, AVRational{1, 1000});
    else if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        durationMs = context->duration / (AV_TIME_BASE / 1000);

    frames = stream.nb_frames;
    if (frames <= 0) {
        // The container does not say: every packet of the stream is one frame.
        frames = 0;
        PacketPtr packet(av_packet_alloc());
        if (!packet) return false;
        for (int64_t read = 0; read < kMaxPacketsWalked; ++read) {
            if (av_read_frame(context.get(), packet.get()) < 0) break;
            if (packet->stream_index == index) ++frames;
            av_packet_unref(packet.get());
        }
    }
    frameRate = StreamFrameRate(stream);
    if (frameRate <= 0.0 && durationMs > 0 && frames > 0)
        frameRate = static_cast<double>(frames) * 1000.0 / static_cast<double>(durationMs);
    return true;
}

class RangeCopy
{
public:
    RangeCopy(bool (*progress)(void*, int), void* user) : m_progress(progress), m_user(user) {}

    int Run(const std::string& source, const std::string& target, int64_t first, int64_t last)
    {
        m_input = OpenLocalMediaFile(source);
        if (!m_input || avformat_find_stream_info(m_input.get(), nullptr) < 0)
            return videomodule::kCopyFailed;
        m_video = FindVideoStream(*m_input);
        if (m_video < 0) return videomodule::kCopyFailed;
        m_audio = av_find_best_stream(m_input.get(), AVMEDIA_TYPE_AUDIO, -1, m_video, nullptr, 0);
        const AVStream& video = *m_input->streams[m_video];
        const double fps = StreamFrameRate(video);
        if (fps <= 0.0 || first < 0 || last <= first) return videomodule::kCopyFailed;

        // The selected frames as times of the video stream, from its first frame on.
        const int64_t start = video.start_time != AV_NOPTS_VALUE ? video.start_time : 0;
        const AVRational frameTime = av_inv_q(av_d2q(fps, 100000));
        const int64_t wantedFirst = start + av_rescale_q(first, frameTime, video.time_base);
        const int64_t wantedLast = start + av_rescale_q(last, frameTime, video.time_base);
        const int found = FindKeyFrames(wantedFirst, wantedLast);
        if (found != videomodule::kCopyDone) return found;
        return Copy(target);
    }

private:
    bool Report(int permille)
    {
        return m_progress == nullptr || m_progress(m_user, std::clamp(permille, 0, 1000));
    }

    // The key frame at or before the first wanted time (m_from) and the first key frame at or
    // after the last one (m_to; none when the range runs to the end). Reading stops there.
    int FindKeyFrames(int64_t wantedFirst, int64_t wantedLast)
    {
        PacketPtr packet(av_packet_alloc());
        if (!packet) return videomodule::kCopyFailed;
        const int64_t length = wantedLast - std::min(wantedFirst, wantedLast);
        for (int64_t read = 0; read < kMaxPacketsWalked; ++read) {
            if (av_read_frame(m_input.get(), packet.get()) < 0) break;
            const bool key = packet->stream_index == m_video && (packet->flags & AV_PKT_FLAG_KEY);
            const int64_t at = PacketTime(*packet);
            av_packet_unref(packet.get());
            if (!key || at == AV_NOPTS_VALUE) continue;
            if (at <= wantedFirst || m_from == AV_NOPTS_VALUE) m_from = std::max(m_from, at);
            if (at >= wantedLast && at > m_from) {
                m_to = at;
                break;
            }
            if ((read & 255) == 0 && length > 0 &&
                !Report(static_cast<int>(300 * std::max<int64_t>(0, at - wantedFirst) / length)))
                return videomodule::kCopyCancelled;
        }
        // A stream without key frames marked is copied from its first packet.
        if (m_from == AV_NOPTS_VALUE) m_from = INT64_MIN;
        return Report(300) ? videomodule::kCopyDone : videomodule::kCopyCancelled;
    }

    int Copy(const std::string& target)
    {
        media::OutputPtr output = media::NewOutput(target);
        if (!output) return videomodule::kCopyFailed;
        int map[2] = {m_video, m_audio};
        for (int i = 0; i < 2; ++i) {
            if (map[i] < 0) continue;
            const AVStream* in = m_input->streams[map[i]];
            // A sound format the target container cannot hold leaves the sound out.
            if (i == 1 && avformat_query_codec(output->oformat, in->codecpar->codec_id,
                                               FF_COMPLIANCE_NORMAL) != 1) {
                m_audio = -1;
                continue;
            }
            AVStream* out = avformat_new_stream(output.get(), nullptr);
            if (!out || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0)
                return videomodule::kCopyFailed;
            out->codecpar->codec_tag = 0;
            out->time_base = in->time_base;
            out->avg_frame_rate = in->avg_frame_rate;
            m_outIndex[i] = out->index;
        }
        if (!media::OpenOutputFile(*output, target)) return videomodule::kCopyFailed;
        if (avformat_write_header(output.get(), nullptr) < 0) return Fail(target, output);

        // Back to the first key frame: a file that cannot seek is read again from its start.
        const int64_t seekTo = m_from == INT64_MIN ? 0 : m_from;
        if (av_seek_frame(m_input.get(), m_video, seekTo, AVSEEK_FLAG_BACKWARD) < 0 &&
            avformat_seek_file(m_input.get(), -1, INT64_MIN, 0, 0, 0) < 0)
            return Fail(target, output);

        const AVRational videoBase = m_input->streams[m_video]->time_base;
        const int64_t from = m_from == INT64_MIN ? 0 : m_from;
        PacketPtr packet(av_packet_alloc());
        if (!packet) return Fail(target, output);
        bool videoDone = false;
        bool audioDone = m_audio < 0;
        for (int64_t read = 0; read < kMaxPacketsWalked && !(videoDone && audioDone); ++read) {
            if (av_read_frame(m_input.get(), packet.get()) < 0) break;
            const int stream = packet->stream_index;
            const int slot = stream == m_video ? 0 : stream == m_audio ? 1 : -1;
            const int64_t at = PacketTime(*packet);
            if (slot < 0 || at == AV_NOPTS_VALUE || (slot == 0 && videoDone) ||
                (slot == 1 && audioDone)) {
                av_packet_unref(packet.get());
                continue;
            }
            const AVRational base = m_input->streams[stream]->time_base;
            const int64_t inVideo = av_rescale_q(at, base, videoBase);
            if (m_to != AV_NOPTS_VALUE && inVideo >= m_to &&
                (slot == 1 || (packet->flags & AV_PKT_FLAG_KEY))) {
                (slot == 0 ? videoDone : audioDone) = true;
                av_packet_unref(packet.get());
                continue;
            }
            if (m_from != INT64_MIN && inVideo < m_from) {
                av_packet_unref(packet.get());
                continue;
            }
            // The copy starts at time 0 in every stream.
            const int64_t shift = av_rescale_q(from, videoBase, base);
            if (packet->pts != AV_NOPTS_VALUE) packet->pts -= shift;
            if (packet->dts != AV_NOPTS_VALUE) packet->dts -= shift;
            AVStream* out = output->streams[m_outIndex[slot]];
            av_packet_rescale_ts(packet.get(), base, out->time_base);
            packet->stream_index = out->index;
            packet->pos = -1;
            const int written = av_interleaved_write_frame(output.get(), packet.get());
            av_packet_unref(packet.get());
            if (written < 0) return Fail(target, output);
            if (slot == 0 && (read & 63) == 0) {
                const int64_t span = m_to != AV_NOPTS_VALUE ? m_to - from : 0;
                const int permille =
                    span > 0 ? 300 + static_cast<int>(700 * (inVideo - from) / span) : 300;
                if (!Report(permille)) {
                    (void)Fail(target, output);
                    return videomodule::kCopyCancelled;
                }
            }
        }
        if (av_write_trailer(output.get()) < 0) return Fail(target, output);
        if (avio_closep(&output->pb) < 0) return Fail(target, output);
        if (!Report(1000)) {
            std::remove(target.c_str());
            return videomodule::kCopyCancelled;
        }
        return videomodule::kCopyDone;
    }

    int Fail(const std::string& target, media::OutputPtr& output)
    {
        output.reset();
        std::remove(target.c_str());
        return videomodule::kCopyFailed;
    }

    bool (*m_progress)(void*, int);
    void* m_user;
    InputPtr m_input;
    int m_video = -1;
    int m_audio = -1;
    int m_outIndex[2] = {-1, -1};
    int64_t m_from = AV_NOPTS_VALUE;
    int64_t m_to = AV_NOPTS_VALUE;
};

const videomodule::Api kApi = {
    videomodule::kApiVersion,
    [](const char* path, int* width, int* height) { return GetVideoSize(path, *width, *height); },
    [](const char* path, bool* hasVideo, bool* hasAudio, int64_t* durationMs) {
        return GetMediaStreams(path, *hasVideo, *hasAudio, *durationMs);
    },
    [](const char* path, int position, videomodule::FrameSink* sink) {
        return GrabVideoFrame(path, position, *sink);
    },
    [](const char* path, int64_t* frames, double* frameRate, int64_t* durationMs) {
        return CountFrames(path, *frames, *frameRate, *durationMs);
    },
    [](const char* source, const char* target, int64_t first, int64_t last,
       bool (*progress)(void*, int),
       void* user) { return RangeCopy(progress, user).Run(source, target, first, last); },
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const videomodule::Api* lumbra_video_api()
{
    return &kApi;
}
