// The movie libraries (libavformat, libavcodec, libswscale, libswresample) as every module over
// them uses them: their objects held by unique_ptr, a file opened as a local file only, a
// stream's decoder, its frame rate and the facts a probe reads. The program itself never
// includes this: it would pull the libraries in. Everything here is inline, so that a module
// (and the players, which compile the movie decoder into themselves) needs no other source.
//
// A path is read as a local file and nothing else: the "file:" prefix keeps a name like
// "concat:a|b" or "http://x" from being taken as another protocol, and the protocol whitelist
// keeps a playlist inside the file from reaching out. The libraries' own complaints about
// broken files are silenced once per process; they would only reach the terminal.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace media {

inline void QuietMediaLibraries()
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
}

// --- owners ---

struct InputCloser
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// An output container: its file is closed (when it has one of its own) and the context freed.
struct OutputCloser
{
    void operator()(AVFormatContext* context) const
    {
        if (context->pb != nullptr && !(context->oformat->flags & AVFMT_NOFILE))
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct CodecCloser
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct SwsFree
{
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct SwrFree
{
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct FifoFree
{
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoFree>;

// --- opening files ---

// The opened container, or null when path is empty or not a file the libraries can read.
// format forces a container type when not null.
inline InputPtr OpenLocalMediaFile(const std::string& path, const AVInputFormat* format = nullptr)
{
    QuietMediaLibraries();
    if (path.empty()) return nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&raw, url.c_str(), format, &options);
    av_dict_free(&options);
    return InputPtr(opened < 0 ? nullptr : raw);
}

// path opened as a local media file with its stream information read; null when it is none.
inline InputPtr OpenMedia(const std::string& path)
{
    InputPtr format = OpenLocalMediaFile(path);
    if (!format || avformat_find_stream_info(format.get(), nullptr) < 0) return nullptr;
    return format;
}

// An output container of the named format (null: the one path's extension names), with no
// file opened yet; null when there is no such format.
inline OutputPtr NewOutput(const std::string& path, const char* format = nullptr)
{
    QuietMediaLibraries();
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, format, format ? nullptr : path.c_str()) <
            0 ||
        raw == nullptr)
        return nullptr;
    return OutputPtr(raw);
}

// Opens the output's file at path, as a local file only; false when it cannot be written.
inline bool OpenOutputFile(AVFormatContext& output, const std::string& path)
{
    const std::string url = "file:" + path;
    return avio_open(&output.pb, url.c_str(), AVIO_FLAG_WRITE) >= 0;
}

// An output container of the named format with its file at path open for writing; null when
// either fails.
inline OutputPtr OpenOutput(const std::string& path, const char* format)
{
    OutputPtr output = NewOutput(path, format);
    if (!output || !OpenOutputFile(*output, path)) return nullptr;
    return output;
}

// --- streams ---

// The first stream of that type, -1 when there is none. Cover pictures stored as a video
// stream of a sound file are no video.
inline int FindStream(const AVFormatContext& context, AVMediaType type)
{
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream* stream = context.streams[i];
        if (stream == nullptr || stream->codecpar == nullptr ||
            stream->codecpar->codec_type != type)
            continue;
        if (type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        return static_cast<int>(i);
    }
    return -1;
}

// A decoder for the stream, on threads decoding threads (0: as many as the library picks);
// null when the stream's codec is unknown or the decoder does not open.
inline CodecPtr OpenDecoder(const AVStream& stream, int threads = 0)
{
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (codec == nullptr) return nullptr;
    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0)
        return nullptr;
    decoder->pkt_timebase = stream.time_base;
    if (threads > 0) decoder->thread_count = threads;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
    return decoder;
}

// A decoder for stream index of the file; null when there is no such stream or its codec is
// unknown.
inline CodecPtr OpenDecoder(const AVFormatContext& format, int index)
{
    if (index < 0 || unsigned(index) >= format.nb_streams) return nullptr;
    return OpenDecoder(*format.streams[index]);
}

// The stream's frames per second, 0 when it states none. Containers that know no rate state
// absurd ones (1000 for a millisecond clock): those count as none.
inline double StreamFrameRate(const AVStream& stream)
{
    for (const AVRational rate : {stream.avg_frame_rate, stream.r_frame_rate})
        if (rate.num > 0 && rate.den > 0) {
            const double fps = av_q2d(rate);
            if (fps > 0.0 && fps <= 1000.0) return fps;
        }
    return 0.0;
}

// What a movie or sound file holds, as its header and stream information tell it.
struct StreamFacts
{
    int video = -1;  // the first video stream (no cover picture), -1 when none
    int audio = -1;  // the first sound stream, -1 when none
    int width = 0;
    int height = 0;
    double frameRate = 0;    // StreamFrameRate of the video
    int64_t frameCount = 0;  // as the video stream states it, 0 when it does not
    int sampleRate = 0;
    int channels = 0;
    int64_t durationUs = 0;  // the container's length, 0 when unknown
    // The longest of the video's and the sound streams' own lengths in 100 ns units, 0 when
    // none states one.
    int64_t longestStream = 0;
};

inline StreamFacts Probe(const AVFormatContext& format)
{
    StreamFacts facts;
    facts.video = FindStream(format, AVMEDIA_TYPE_VIDEO);
    facts.audio = FindStream(format, AVMEDIA_TYPE_AUDIO);
    if (facts.video >= 0) {
        const AVStream& stream = *format.streams[facts.video];
        facts.width = stream.codecpar->width;
        facts.height = stream.codecpar->height;
        facts.frameRate = StreamFrameRate(stream);
        facts.frameCount = stream.nb_frames > 0 ? stream.nb_frames : 0;
    }
    if (facts.audio >= 0) {
        facts.sampleRate = format.streams[facts.audio]->codecpar->sample_rate;
        facts.channels = format.streams[facts.audio]->codecpar->ch_layout.nb_channels;
    }
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVStream& stream = *format.streams[i];
        const bool counts =
            int(i) == facts.video ||
            (stream.codecpar != nullptr && stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO);
        if (counts && stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
            facts.longestStream = std::max(
                facts.longestStream,
                av_rescale_q(stream.duration, stream.time_base, AVRational{1, 10'000'000}));
    }
    if (format.duration != AV_NOPTS_VALUE && format.duration > 0)
        facts.durationUs = format.duration;
    return facts;
}

}  // namespace media
