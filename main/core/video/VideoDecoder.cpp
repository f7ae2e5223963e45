// The movie decoder module: frame sizes, streams and single frames read with libavformat and
// libavcodec, behind the plain table of main/core/VideoModule.h.
#include "main/core/VideoModule.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace {

struct FormatContextCloser
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;

// Opens path as a local media file; null when it is not one we can read.
FormatContextPtr OpenContainer(const std::string& path)
{
    if (path.empty()) return nullptr;
    // The library's own complaints about broken files would only reach the terminal.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    // The path is a local file and nothing else: the "file:" prefix keeps a name like
    // "concat:a|b" or "http://x" from being taken as another protocol, and the whitelist keeps
    // a playlist inside the file from reaching out.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0 || raw == nullptr) return nullptr;
    return FormatContextPtr(raw);
}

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
    for (unsigned i = 0; i < context.nb_streams; ++i)
        if (IsVideo(context.streams[i])) return static_cast<int>(i);
    return -1;
}

bool HasSize(const AVFormatContext& context, int index)
{
    return index >= 0 && context.streams[index]->codecpar->width > 0 &&
           context.streams[index]->codecpar->height > 0;
}

bool GetVideoSize(const std::string& path, int& width, int& height)
{
    FormatContextPtr context = OpenContainer(path);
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
    FormatContextPtr context = OpenContainer(path);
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

struct CodecContextFreer
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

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
    FormatContextPtr context = OpenContainer(path);
    if (!context) return false;
    if (avformat_find_stream_info(context.get(), nullptr) < 0) return false;
    const int index = FindVideoStream(*context);
    if (index < 0) return false;
    AVStream* stream = context->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return false;
    std::unique_ptr<AVCodecContext, CodecContextFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return false;
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return false;

    int64_t wanted = AV_NOPTS_VALUE;
    if (position >= 0) {
        wanted = av_rescale_q(position, AVRational{1, 1000}, stream->time_base);
        // A file that cannot seek is read from its start.
        if (av_seek_frame(context.get(), index, wanted, AVSEEK_FLAG_BACKWARD) < 0)
            (void)avformat_seek_file(context.get(), index, INT64_MIN, 0, 0, 0);
    }

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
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

const videomodule::Api kApi = {
    videomodule::kApiVersion,
    [](const char* path, int* width, int* height) { return GetVideoSize(path, *width, *height); },
    [](const char* path, bool* hasVideo, bool* hasAudio, int64_t* durationMs) {
        return GetMediaStreams(path, *hasVideo, *hasAudio, *durationMs);
    },
    [](const char* path, int position, videomodule::FrameSink* sink) {
        return GrabVideoFrame(path, position, *sink);
    },
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const videomodule::Api* lumbra_video_api()
{
    return &kApi;
}
