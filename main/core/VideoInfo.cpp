#include "main/core/VideoInfo.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <memory>
#include <mutex>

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

}  // namespace

bool GetVideoSize(const std::string& path, int& width, int& height)
{
    width = 0;
    height = 0;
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

bool GetMediaStreams(const std::string& path, MediaStreams& streams)
{
    streams = MediaStreams{};
    FormatContextPtr context = OpenContainer(path);
    if (!context) return false;
    // Raw streams (an MPEG elementary stream, an MP3 without tags) name their streams only
    // after reading a little.
    if (context->nb_streams == 0 || context->duration == AV_NOPTS_VALUE)
        (void)avformat_find_stream_info(context.get(),
                                        nullptr);  // best effort: what is known stays
    MediaStreams found;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        found.hasVideo = found.hasVideo || IsVideo(context->streams[i]);
        found.hasAudio = found.hasAudio || IsAudio(context->streams[i]);
    }
    if (!found.hasVideo && !found.hasAudio) return false;
    if (context->duration != AV_NOPTS_VALUE && context->duration >= 0)
        found.durationMs = context->duration / (AV_TIME_BASE / 1000);
    streams = found;
    return true;
}
