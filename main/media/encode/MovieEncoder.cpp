// The movie encoder module: MPEG-1 system streams (MPEG-1 video and layer II audio) and
// QuickTime-format movies written with libavcodec and libavformat, behind the plain table of
// main/media/MovieEncodeModule.h.
#include "main/media/MovieEncodeModule.h"
#include "main/media/Mpeg1Rates.h"
#include "playback/LocalMediaFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using movieencode::MovieFacts;
using movieencode::MovSettings;
using movieencode::ProgressFunction;

// Wraps libavformat and libavcodec to list encoders, probe movies and re-encode a source as an
// MPEG-1 system stream or a QuickTime-format movie, handed out as one function table. Both
// encoding routes pull frames from StreamDecoder, pass them through PictureConverter or
// SoundConverter, and give them to Encode, whose packets go to a callback. Pictures and sound are
// encoded in separate passes over one shared input, with a seek back to the start between them.
// The MPEG-1 route writes elementary files and then multiplexes them; the movie route writes
// straight into one muxer. The progress callback can stop the encoding passes of either route.
struct FormatInputCloser
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputPtr = std::unique_ptr<AVFormatContext, FormatInputCloser>;

struct FormatOutputCloser
{
    void operator()(AVFormatContext* context) const
    {
        // avformat_free_context does not close the file, so it is closed here while the context
        // still holds the handle. After an explicit avio_closep the handle is null and this step
        // is skipped.
        if (context->pb) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
using OutputPtr = std::unique_ptr<AVFormatContext, FormatOutputCloser>;

struct CodecCloser
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;

struct FrameCloser
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;

struct PacketCloser
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;

struct ScaleCloser
{
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using ScalePtr = std::unique_ptr<SwsContext, ScaleCloser>;

struct ResampleCloser
{
    void operator()(SwrContext* context) const { swr_free(&context); }
};
using ResamplePtr = std::unique_ptr<SwrContext, ResampleCloser>;

struct FifoCloser
{
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoCloser>;

// Opens path as a local file and nothing else (no other protocol, no playlist reaching out).
InputPtr OpenInput(const std::string& path, const AVInputFormat* format = nullptr)
{
    return InputPtr(media::OpenLocalMediaFile(path, format));
}

// Gives a muxer context with its file already open for writing, or null. The context is owned from
// the moment it exists, so a failed avio_open frees it on return.
OutputPtr OpenOutput(const std::string& path, const char* format)
{
    media::QuietMediaLibraries();
    AVFormatContext* raw = nullptr;
    // The container is picked by its short format name, so the extension of the output path plays
    // no part in the choice.
    if (avformat_alloc_output_context2(&raw, nullptr, format, nullptr) < 0 || !raw) return nullptr;
    OutputPtr output(raw);
    // The prefix keeps a path such as "a:b.mpg" from being read as a protocol name followed by an
    // address.
    const std::string url = "file:" + path;
    if (avio_open(&output->pb, url.c_str(), AVIO_FLAG_WRITE) < 0) return nullptr;
    return output;
}

// Returns the index of the first stream of the wanted type, or -1 when there is none. Callers use
// the sign of the result as the "has video" or "has audio" test.
int FindStream(const AVFormatContext& context, AVMediaType type)
{
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream* stream = context.streams[i];
        if (stream->codecpar->codec_type != type) continue;
        // Cover art is stored as a video stream holding a still picture; without this test a sound
        // file with a cover would count as a movie.
        if (type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        return static_cast<int>(i);
    }
    return -1;
}

// Returns an opened decoder for the stream, or null when no decoder is known for it, its
// parameters are refused or opening fails. The decoder starts with no history, which EncodeMpeg1
// relies on when it opens a second one after its check.
CodecPtr OpenDecoder(const AVStream& stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec) return nullptr;
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream.codecpar) < 0)
        return nullptr;
    // Tells the decoder the unit of the packets' timestamps, which it needs when it has to work
    // with times itself.
    context->pkt_timebase = stream.time_base;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
    return context;
}

// Frames per second, from the average rate if that is usable and otherwise from the base rate
// libavformat guessed. Zero means that neither is known, so a caller has to test for it before
// dividing.
double StreamFrameRate(const AVStream& stream)
{
    AVRational rate = stream.avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = stream.r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) return 0;
    return av_q2d(rate);
}

// Reads the decoded frames of one stream in order: Next gives the next frame, or null at the
// end of the stream or on a read error.
class StreamDecoder
{
public:
    // Keeps references to the input and the decoder, so both must outlive this object. It moves
    // the input's shared read position and drops packets of other streams; a second stream can
    // therefore be read only after seeking back.
    StreamDecoder(AVFormatContext& input, int index, AVCodecContext& decoder)
        : m_input(input), m_index(index), m_decoder(decoder)
    {
    }

    // The returned frame belongs to this object and is overwritten by the next call. A caller that
    // needs it longer must take its own reference, as the movie export does for its pending frame.
    AVFrame* Next()
    {
        for (;;) {
            // Asks for output before feeding more input. One packet may yield several frames or
            // none, and a decoder that has just answered EAGAIN is ready to accept the next
            // packet.
            const int received = avcodec_receive_frame(&m_decoder, m_frame.get());
            if (received == 0) return m_frame.get();
            if (received == AVERROR_EOF) return nullptr;
            if (received != AVERROR(EAGAIN)) return nullptr;
            // Once the end was signalled no more input can come, so a decoder still asking for
            // some ends the stream instead of looping for ever.
            if (m_flushed) return nullptr;
            const int read = av_read_frame(&m_input, m_packet.get());
            if (read < 0) {
                // The null packet sent next switches the decoder to draining: frames it held back
                // for reordering still come out through the receive call above before it reports
                // the end.
                m_flushed = true;
                (void)avcodec_send_packet(&m_decoder, nullptr);
                continue;
            }
            if (m_packet->stream_index == m_index)
                (void)avcodec_send_packet(&m_decoder, m_packet.get());  // a bad packet is skipped
            // The packet object is reused for each read, so its data is released here whether or
            // not it belonged to the wanted stream.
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
    // A null frame puts the encoder into draining, after which it takes no more frames; the loop
    // below then runs until AVERROR_EOF. With a real frame it ends at EAGAIN, which means that
    // more input is needed and is no failure.
    if (avcodec_send_frame(&encoder, frame) < 0) return false;
    for (;;) {
        const int got = avcodec_receive_packet(&encoder, &packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return false;
        // The packet is released right after the callback, so the callback must write or copy the
        // data and not keep a pointer to it.
        const bool written = write(packet);
        av_packet_unref(&packet);
        if (!written) return false;
    }
}

// Converts decoded pictures to the encoder's size and pixel layout.
class PictureConverter
{
public:
    // Allocates the one output picture that Convert refills. It has to succeed before Convert is
    // called, as Convert reads the target size and format from that picture.
    bool Init(int width, int height, AVPixelFormat format)
    {
        m_out.reset(av_frame_alloc());
        if (!m_out) return false;
        m_out->width = width;
        m_out->height = height;
        m_out->format = format;
        return av_frame_get_buffer(m_out.get(), 0) >= 0;
    }

    // Returns the shared output picture, or null on failure. The next call replaces its contents,
    // and no timestamp is carried over from the input, so the caller sets pts before encoding.
    AVFrame* Convert(const AVFrame& in)
    {
        // sws_getCachedContext keeps the old context when the parameters match and otherwise frees
        // it and makes a new one. Ownership therefore has to be released into the call and taken
        // back from its result. Passing the input's size and format each time also copes with a
        // stream that changes them midway.
        m_scale.reset(sws_getCachedContext(
            m_scale.release(), in.width, in.height, AVPixelFormat(in.format), m_out->width,
            m_out->height, AVPixelFormat(m_out->format), SWS_BICUBIC, nullptr, nullptr, nullptr));
        // The encoder may still hold a reference to the previous picture. Making the frame
        // writable gives it a fresh buffer in that case, so that the picture being encoded is not
        // painted over.
        if (!m_scale || av_frame_make_writable(m_out.get()) < 0) return nullptr;
        sws_scale(m_scale.get(), in.data, in.linesize, 0, in.height, m_out->data, m_out->linesize);
        return m_out.get();
    }

private:
    ScalePtr m_scale;
    FramePtr m_out;
};

// Converts decoded sound into the encoder's sample layout and cuts it into the encoder's frame
// size; Drain hands the frames ready so far (at the end, the rest as a shorter last frame).
class SoundConverter
{
public:
    // Both codecs must already be open, since their sample formats, rates and the encoder's frame
    // size are read here. The encoder's address is kept, so it must outlive the converter.
    bool Init(AVCodecContext& decoder, AVCodecContext& encoder)
    {
        SwrContext* raw = nullptr;
        if (swr_alloc_set_opts2(&raw, &encoder.ch_layout, encoder.sample_fmt, encoder.sample_rate,
                                &decoder.ch_layout, decoder.sample_fmt, decoder.sample_rate, 0,
                                nullptr) < 0)
            return false;
        m_resample.reset(raw);
        if (swr_init(raw) < 0) return false;
        // 4096 samples per channel is just the starting capacity; av_audio_fifo_write enlarges the
        // queue when a push needs more.
        m_fifo.reset(av_audio_fifo_alloc(encoder.sample_fmt, encoder.ch_layout.nb_channels, 4096));
        m_encoder = &encoder;
        // Encoders that accept any number of samples, such as PCM, report a frame size of 0. They
        // get blocks of 1024, since a size of 0 would keep the loop in Drain from ever ending.
        m_frameSize = encoder.frame_size > 0 ? encoder.frame_size : 1024;
        return m_fifo != nullptr;
    }

    // Resamples one decoded frame into the queue. A null frame stands for the end of the sound and
    // pulls out the samples the resampler still holds back, so it has to come after the last real
    // frame and before the final Drain.
    bool Push(const AVFrame* in)
    {
        // This is an upper bound that counts samples delayed inside the resampler, so the actual
        // number in made may be smaller. It can be zero when flushing, and then there is nothing
        // to queue.
        const int room = swr_get_out_samples(m_resample.get(), in ? in->nb_samples : 0);
        if (room <= 0) return true;
        uint8_t** data = nullptr;
        if (av_samples_alloc_array_and_samples(&data, nullptr, m_encoder->ch_layout.nb_channels,
                                               room, m_encoder->sample_fmt, 0) < 0)
            return false;
        const int made = swr_convert(m_resample.get(), data, room,
                                     in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                     in ? in->nb_samples : 0);
        const bool ok =
            made >= 0 &&
            av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(data), made) == made;
        // The sample data of the planes is one allocation that starts at data[0], and the array of
        // plane pointers is another. The data must go first, while the array can still be read.
        av_freep(&data[0]);
        av_freep(&data);
        return ok;
    }

    // Sends full frames while the queue holds enough. With a frame size of 1152 and 3000 samples
    // queued, two frames go out and 696 samples stay for the next push; if last is set, those 696
    // follow as a short frame. Returns false as soon as send does.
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
            // Timestamps count samples from zero, which matches the encoders' time base of one
            // over the sample rate. Frames of 1152 thus get 0, 1152, 2304 and so on, whatever
            // times the source carried.
            frame->pts = m_samples;
            m_samples += count;
            if (!send(frame.get())) return false;
        }
        return true;
    }

private:
    ResamplePtr m_resample;
    FifoPtr m_fifo;
    AVCodecContext* m_encoder = nullptr;
    int m_frameSize = 1024;
    int64_t m_samples = 0;
};

// True means carry on. Without a callback the work cannot be stopped; with one, a return value of
// 0 asks for the stop.
bool Continue(ProgressFunction progress, void* user, int percent)
{
    return progress == nullptr || progress(percent, user) != 0;
}

// --- lists and facts ---

void ListEncoders(int kind, const char* container, movieencode::NameSink sink, void* user)
{
    media::QuietMediaLibraries();
    // The container is looked up by short name, and an unknown name gives an empty list.
    const AVOutputFormat* format = av_guess_format(container, nullptr, nullptr);
    if (!format || !sink) return;
    const AVMediaType type = kind == 0 ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    std::set<std::string> seen;
    void* state = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&state)) {
        if (!av_codec_is_encoder(codec) || codec->type != type) continue;
        // Hardware and experimental encoders fail on most machines or write odd files.
        if (codec->capabilities & (AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_EXPERIMENTAL)) continue;
        // The query answers 1 for a codec the container can store, 0 for one it cannot and a
        // negative value when it does not know. Unknown counts as unsuitable here.
        if (avformat_query_codec(format, codec->id, FF_COMPLIANCE_NORMAL) != 1) continue;
        if (seen.insert(codec->name).second) sink(codec->name, user);
    }
}

// Calls sink once per rate in the encoder's own order. A single 0 means that the encoder names no
// fixed list; an unknown encoder gives no call at all, so the two cases can be told apart.
void ListSampleRates(const char* name, void (*sink)(int rate, void* user), void* user)
{
    const AVCodec* codec = name ? avcodec_find_encoder_by_name(name) : nullptr;
    if (!codec || !sink) return;
    if (!codec->supported_samplerates) {
        sink(0, user);
        return;
    }
    // The list ends with a 0 entry.
    for (const int* rate = codec->supported_samplerates; *rate != 0; ++rate) sink(*rate, user);
}

// Fills facts from the first video and first audio stream. The facts are reset once the file has
// been read, so a file that cannot be opened leaves the caller's structure as it was, while one
// with neither stream returns false with cleared facts.
bool Probe(const char* path, MovieFacts* facts)
{
    if (!path || !facts) return false;
    InputPtr input = OpenInput(path);
    if (!input || avformat_find_stream_info(input.get(), nullptr) < 0) return false;
    *facts = MovieFacts{};
    const int video = FindStream(*input, AVMEDIA_TYPE_VIDEO);
    const int audio = FindStream(*input, AVMEDIA_TYPE_AUDIO);
    if (video >= 0) {
        const AVStream& stream = *input->streams[video];
        facts->hasVideo = true;
        facts->width = stream.codecpar->width;
        facts->height = stream.codecpar->height;
        facts->frameRate = StreamFrameRate(stream);
        // Many containers do not store a count and leave 0 here, in which case the estimate at the
        // end takes over.
        facts->frameCount = stream.nb_frames;
    }
    if (audio >= 0) {
        facts->hasAudio = true;
        facts->sampleRate = input->streams[audio]->codecpar->sample_rate;
        facts->channels = input->streams[audio]->codecpar->ch_layout.nb_channels;
    }
    // The length is in microseconds: 2,500,000 becomes 2500 ms. An unknown length leaves the
    // default from the reset above.
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        facts->durationMs = input->duration / (AV_TIME_BASE / 1000);
    // Estimates the count from length and rate: 2500 ms at 25 frames per second gives 62.5, which
    // llround turns into 63.
    if (facts->frameCount <= 0 && facts->frameRate > 0)
        facts->frameCount = std::llround(facts->durationMs * facts->frameRate / 1000.0);
    return facts->hasVideo || facts->hasAudio;
}

// --- MPEG-1 ---

constexpr int kStreamBitsPerSecond = 150 * 8192;
// The rate the layer II encoder is actually set to. It is a little lower than kAudioBudget, the
// amount taken off the picture rate for it (128,000 against 131,072).
constexpr int kAudioBitsPerSecond = 128 * 1000;
constexpr int kAudioBudget = 128 * 1024;
constexpr int kMuxReserve = 32768;
constexpr char kUserData[] = "encoded by dravelux";

// The folder and name of path without its extension (the name part's last ".").
std::string WithoutExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot in front of the last slash belongs to a folder: "/a.b/clip" is returned whole, while
    // "/a.b/clip.avi" gives "/a.b/clip".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

// A name that ends in a bare dot counts as having an extension, since cutting that dot changes the
// path.
bool HasExtension(const std::string& path) { return WithoutExtension(path) != path; }

// Puts the user-data block in front of the first group-of-pictures header, so that it follows
// the sequence header as MPEG-1 places user data.
std::vector<uint8_t> WithUserData(const uint8_t* data, int size)
{
    std::vector<uint8_t> bytes(data, data + size);
    static const uint8_t gop[] = {0, 0, 1, 0xB8};
    // If the data holds no such header, the search returns the end and the block is appended
    // there.
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(gop), std::end(gop));
    std::vector<uint8_t> block = {0, 0, 1, 0xB2};
    // The length is one less than the array so that the terminating zero of the string stays out
    // of the stream.
    block.insert(block.end(), kUserData, kUserData + sizeof(kUserData) - 1);
    bytes.insert(at, block.begin(), block.end());
    return bytes;
}

// Owns one binary output file. IsOpen has to be checked after construction, because Write and
// Close pass the handle on without testing it.
class FileWriter
{
public:
    explicit FileWriter(const std::string& path) : m_file(std::fopen(path.c_str(), "wb")) {}
    ~FileWriter()
    {
        if (m_file) std::fclose(m_file);
    }
    // A copy would share the handle, and both destructors would then close it.
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    bool IsOpen() const { return m_file != nullptr; }
    bool Write(const uint8_t* data, size_t size)
    {
        return std::fwrite(data, 1, size, m_file) == size;
    }
    // Closing flushes buffered data, so a full disk may show up only here; the destructor would
    // drop that result. The handle is cleared to keep the destructor from closing it again, and
    // nothing may be written afterwards.
    bool Close()
    {
        const bool ok = std::fclose(m_file) == 0;
        m_file = nullptr;
        return ok;
    }

private:
    FILE* m_file;
};

// What the two encoding passes share for one run. The pointers are borrowed: EncodeMpeg1 owns the
// input and keeps it open until both passes are done. The audio index stays -1 when no sound was
// asked for.
struct Mpeg1Job
{
    AVFormatContext* input = nullptr;
    int video = -1;
    int audio = -1;
    const mpeg1rates::Row* rate = nullptr;
    ProgressFunction progress = nullptr;
    void* user = nullptr;
};

// Writes the pictures as an MPEG-1 elementary stream at path. The input must stand at its start
// and the decoder must be fresh. Returns kMpeg1Done or the code of the step that failed; a stop by
// the callback gives kMpeg1Stopped.
int EncodeVideoPass(Mpeg1Job& job, AVCodecContext& decoder, bool withAudio, const std::string& path)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    if (!codec) return movieencode::kMpeg1EncoderMissing;
    CodecPtr encoder(avcodec_alloc_context3(codec));
    if (!encoder) return movieencode::kMpeg1Stopped;
    encoder->width = decoder.width;
    encoder->height = decoder.height;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one output picture, so a plain picture counter serves as the timestamp further
    // down.
    encoder->time_base = av_inv_q(AVRational{job.rate->num, job.rate->den});
    encoder->framerate = AVRational{job.rate->num, job.rate->den};
    // With sound, the budgets come off the stream rate first: 1,228,800 - 131,072 - 32,768 =
    // 1,064,960, and 0.9 of that is 958,464 bits per second. Without sound the pictures get the
    // full 1,228,800.
    encoder->bit_rate =
        withAudio ? static_cast<int64_t>(0.9 * (kStreamBitsPerSecond - kAudioBudget - kMuxReserve))
                  : kStreamBitsPerSecond;
    encoder->rc_max_rate = 0;
    // Pictures in their stored order keep the elementary stream's timestamps plain.
    encoder->max_b_frames = 0;
    encoder->gop_size = 15;
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0) return movieencode::kMpeg1EncoderMissing;

    FileWriter file(path);
    if (!file.IsOpen()) return movieencode::kMpeg1WriteFailed;
    PictureConverter converter;
    if (!converter.Init(encoder->width, encoder->height, encoder->pix_fmt))
        return movieencode::kMpeg1Stopped;

    const AVStream& stream = *job.input->streams[job.video];
    int64_t inputFrames = stream.nb_frames;
    // For containers without a frame count, the length in microseconds is turned into frames:
    // 10,000,000 at 25 frames per second gives 250. The figure feeds the progress display and does
    // not limit the encoding.
    if (inputFrames <= 0 && job.input->duration > 0)
        inputFrames = std::llround(job.input->duration * StreamFrameRate(stream) / AV_TIME_BASE);
    // The lower limit of 1 keeps the percent calculation from dividing by zero when neither count
    // nor length is known.
    const int64_t total = std::max<int64_t>(1, inputFrames * job.rate->repeat);

    PacketPtr packet(av_packet_alloc());
    bool first = true;
    bool writeFailed = false;
    const auto write = [&](AVPacket& out) {
        // Just the first packet gets the user-data block, since it carries the start of the
        // stream; later packets go out unchanged.
        const bool ok = first ? [&] {
            const std::vector<uint8_t> bytes = WithUserData(out.data, out.size);
            return file.Write(bytes.data(), bytes.size());
        }()
                              : file.Write(out.data, static_cast<size_t>(out.size));
        first = false;
        // Encode returns the same false for an encoder failure and a file failure. This flag lets
        // the caller pick the right result code.
        writeFailed = !ok;
        return ok;
    };
    int64_t written = 0;
    StreamDecoder frames(*job.input, job.video, decoder);
    while (AVFrame* in = frames.Next()) {
        AVFrame* picture = converter.Convert(*in);
        if (!picture) return movieencode::kMpeg1Stopped;
        // Each source picture is encoded repeat times under consecutive timestamps. With a repeat
        // of 2, source pictures 0 and 1 become output pictures 0, 1 and 2, 3, which doubles the
        // frame rate and keeps the playing time.
        for (int i = 0; i < job.rate->repeat; ++i) {
            picture->pts = written++;
            if (!Encode(*encoder, picture, *packet, write))
                return writeFailed ? movieencode::kMpeg1WriteFailed : movieencode::kMpeg1Stopped;
            // Capped at 100 because the total may be an estimate that the real number of pictures
            // exceeds.
            const int percent = static_cast<int>(std::min<int64_t>(100, written * 100 / total));
            if (!Continue(job.progress, job.user, percent)) return movieencode::kMpeg1Stopped;
        }
    }
    // Flushes pictures still inside the encoder. This has to happen before the end code is
    // written, as nothing of the sequence may follow that code.
    if (!Encode(*encoder, nullptr, *packet, write))
        return writeFailed ? movieencode::kMpeg1WriteFailed : movieencode::kMpeg1Stopped;
    static const uint8_t sequenceEnd[] = {0, 0, 1, 0xB7};
    if (!file.Write(sequenceEnd, sizeof(sequenceEnd)) || !file.Close())
        return movieencode::kMpeg1WriteFailed;
    return movieencode::kMpeg1Done;
}

// Writes the sound as a layer II elementary stream at path. It opens its own decoder, but reads
// from the shared input, so the caller must have sought back to the start after the picture pass.
int EncodeAudioPass(Mpeg1Job& job, const std::string& path)
{
    const AVStream& stream = *job.input->streams[job.audio];
    CodecPtr decoder = OpenDecoder(stream);
    if (!decoder) return movieencode::kMpeg1BadAudio;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    if (!codec) return movieencode::kMpeg1EncoderMissing;
    CodecPtr encoder(avcodec_alloc_context3(codec));
    if (!encoder) return movieencode::kMpeg1Stopped;
    // Layer II of MPEG-1 takes 32, 44.1 and 48 kHz; the slower rates of the input are carried
    // at 44.1 kHz.
    encoder->sample_rate = 44100;
    encoder->sample_fmt = AV_SAMPLE_FMT_S16;
    // Mono stays mono, and sources with more than two channels are mixed down to stereo by the
    // resampler.
    const int channels = std::min(2, decoder->ch_layout.nb_channels);
    av_channel_layout_default(&encoder->ch_layout, channels);
    encoder->bit_rate = kAudioBitsPerSecond;
    encoder->time_base = AVRational{1, encoder->sample_rate};
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0) return movieencode::kMpeg1EncoderMissing;

    SoundConverter sound;
    if (!sound.Init(*decoder, *encoder)) return movieencode::kMpeg1Stopped;
    FileWriter file(path);
    if (!file.IsOpen()) return movieencode::kMpeg1WriteFailed;
    PacketPtr packet(av_packet_alloc());
    bool writeFailed = false;
    const auto write = [&](AVPacket& out) {
        writeFailed = !file.Write(out.data, static_cast<size_t>(out.size));
        return !writeFailed;
    };
    // Drain calls this with real frames; a direct call with null flushes the encoder.
    const auto send = [&](AVFrame* frame) { return Encode(*encoder, frame, *packet, write); };
    // The length in milliseconds, from the sound stream if it states one and otherwise from the
    // whole file, whose microseconds are divided by 1000. A result of zero or less keeps the
    // percentage at 0 during the loop.
    const int64_t duration = stream.duration != AV_NOPTS_VALUE
                                 ? av_rescale_q(stream.duration, stream.time_base, {1, 1000})
                                 : job.input->duration / 1000;
    const auto fail = [&] {
        return writeFailed ? movieencode::kMpeg1WriteFailed : movieencode::kMpeg1Stopped;
    };
    StreamDecoder frames(*job.input, job.audio, *decoder);
    while (AVFrame* in = frames.Next()) {
        if (!sound.Push(in) || !sound.Drain(false, send)) return fail();
        // The time of the decoded frame in milliseconds. In a time base of 1/44100, a pts of 88200
        // is 2000 ms, which is 25 percent of an 8000 ms stream.
        const int64_t at =
            in->pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(in->pts, stream.time_base, {1, 1000});
        const int percent =
            duration > 0 ? static_cast<int>(std::clamp<int64_t>(at * 100 / duration, 0, 100)) : 0;
        if (!Continue(job.progress, job.user, percent)) return movieencode::kMpeg1Stopped;
    }
    // The order matters: the resampler's tail goes into the queue, the queue is emptied with its
    // short last frame, and then the encoder is flushed. Short-circuiting stops at the first
    // failure.
    if (!sound.Push(nullptr) || !sound.Drain(true, send) || !send(nullptr)) return fail();
    if (!file.Close()) return movieencode::kMpeg1WriteFailed;
    if (!Continue(job.progress, job.user, 100)) return movieencode::kMpeg1Stopped;
    return movieencode::kMpeg1Done;
}

// Copies the packets of one elementary stream into the system stream, stamping each with its
// place (the streams hold no timestamps of their own).
struct ElementaryInput
{
    InputPtr input;
    AVStream* out = nullptr;
    int64_t step = 1;  // in the output stream's time base units per packet
    int64_t next = 0;
    bool done = false;
};

// Combines finished elementary files into a system stream without re-encoding. An empty audioPath
// means pictures only. Any failure gives kMpeg1WriteFailed, including an elementary file that
// cannot be read.
int Multiplex(const std::string& videoPath, const std::string& audioPath, const std::string& output)
{
    // The video, and the sound when there is a sound stream.
    ElementaryInput parts[2];
    const size_t count = audioPath.empty() ? 1 : 2;
    // The demuxers are named outright, so neither the file extension nor content guessing decides.
    // The mp3 demuxer reads MPEG audio of layer II as well.
    parts[0].input = OpenInput(videoPath, av_find_input_format("mpegvideo"));
    if (count == 2) parts[1].input = OpenInput(audioPath, av_find_input_format("mp3"));
    // An absent sound part counts as finished from the start, so the loop below never touches its
    // null pointers.
    parts[1].done = count == 1;
    for (size_t i = 0; i < count; ++i)
        if (!parts[i].input || avformat_find_stream_info(parts[i].input.get(), nullptr) < 0 ||
            parts[i].input->nb_streams < 1)
            return movieencode::kMpeg1WriteFailed;

    OutputPtr muxer = OpenOutput(output, "mpeg");
    if (!muxer) return movieencode::kMpeg1WriteFailed;
    for (size_t i = 0; i < count; ++i) {
        const AVStream& in = *parts[i].input->streams[0];
        parts[i].out = avformat_new_stream(muxer.get(), nullptr);
        if (!parts[i].out || avcodec_parameters_copy(parts[i].out->codecpar, in.codecpar) < 0)
            return movieencode::kMpeg1WriteFailed;
        // A tag taken over from the source container may mean nothing in this one; zero lets the
        // muxer choose its own.
        parts[i].out->codecpar->codec_tag = 0;
    }
    const AVStream& videoIn = *parts[0].input->streams[0];
    AVRational frameRate =
        videoIn.avg_frame_rate.num > 0 ? videoIn.avg_frame_rate : videoIn.r_frame_rate;
    // Last resort when the demuxer reports no usable rate; it also keeps av_inv_q from producing a
    // time base with a zero denominator.
    if (frameRate.num <= 0) frameRate = {30, 1};
    parts[0].out->time_base = av_inv_q(frameRate);
    const int sampleRate =
        count == 2 ? std::max(1, parts[1].input->streams[0]->codecpar->sample_rate) : 1;
    if (count == 2) parts[1].out->time_base = {1, sampleRate};
    if (avformat_write_header(muxer.get(), nullptr) < 0) return movieencode::kMpeg1WriteFailed;
    // The muxer may change the time bases; the steps follow them.
    parts[0].step = av_rescale_q(1, av_inv_q(frameRate), parts[0].out->time_base);
    // A layer II frame always holds 1152 samples. In a time base of 1/90000, one frame at 44,100
    // Hz lasts 2351 units, and a picture at 25 per second lasts 3600.
    if (count == 2) parts[1].step = av_rescale_q(1152, {1, sampleRate}, parts[1].out->time_base);

    PacketPtr packet(av_packet_alloc());
    for (;;) {
        // The stream behind in time goes next, so the muxer's buffers stay small.
        ElementaryInput* part = nullptr;
        // Compares the next timestamps in their own time bases and keeps the earlier. On a tie the
        // pictures win, as they come first in the array and the comparison is strict.
        for (ElementaryInput& each : parts) {
            if (each.done) continue;
            if (!part ||
                av_compare_ts(each.next, each.out->time_base, part->next, part->out->time_base) < 0)
                part = &each;
        }
        if (!part) break;
        // A read error is treated like the end of that part; the other one goes on until it is
        // finished too.
        if (av_read_frame(part->input.get(), packet.get()) < 0) {
            part->done = true;
            continue;
        }
        packet->stream_index = part->out->index;
        // Decoding and presentation time may be equal because EncodeVideoPass turns B pictures
        // off, which makes the stored order the display order.
        packet->pts = packet->dts = part->next;
        packet->duration = part->step;
        packet->pos = -1;
        part->next += part->step;
        // The muxer takes over the packet's data and leaves the packet blank, so there is no unref
        // in this loop.
        if (av_interleaved_write_frame(muxer.get(), packet.get()) < 0)
            return movieencode::kMpeg1WriteFailed;
    }
    if (av_write_trailer(muxer.get()) < 0) return movieencode::kMpeg1WriteFailed;
    // Closed by hand so that an error while flushing is reported; the deleter of OutputPtr would
    // ignore it. The handle becomes null, and the deleter then just frees the context.
    if (avio_closep(&muxer->pb) < 0) return movieencode::kMpeg1WriteFailed;
    return movieencode::kMpeg1Done;
}

// Accepts unsigned 8-bit or little-endian signed 16-bit PCM at 11,025, 22,050 or 44,100 Hz.
// Anything else, 48,000 Hz included, makes EncodeMpeg1 return kMpeg1BadAudio.
bool IsMpeg1Pcm(const AVCodecParameters& audio)
{
    const bool pcm =
        audio.codec_id == AV_CODEC_ID_PCM_U8 || audio.codec_id == AV_CODEC_ID_PCM_S16LE;
    const bool rate =
        audio.sample_rate == 11025 || audio.sample_rate == 22050 || audio.sample_rate == 44100;
    return pcm && rate;
}

// Runs the checks first, so that no file is created for a source that is refused, then the picture
// pass, the sound pass and the multiplexing. With several problems at once, the order of the
// checks decides which code comes back.
int EncodeMpeg1(const char* inputPath, const char* outputPath, bool withAudio,
                ProgressFunction progress, void* user)
{
    if (!inputPath || !outputPath) return movieencode::kMpeg1CannotOpen;
    std::string inputName = inputPath;
    if (!HasExtension(inputName)) inputName += ".avi";
    InputPtr input = OpenInput(inputName);
    if (!input) return movieencode::kMpeg1CannotOpen;
    if (avformat_find_stream_info(input.get(), nullptr) < 0) return movieencode::kMpeg1NotAMovie;
    Mpeg1Job job;
    job.input = input.get();
    job.progress = progress;
    job.user = user;
    job.video = FindStream(*input, AVMEDIA_TYPE_VIDEO);
    if (job.video < 0) return movieencode::kMpeg1NoVideo;
    CodecPtr decoder = OpenDecoder(*input->streams[job.video]);
    if (!decoder) return movieencode::kMpeg1NoFrame;
    {
        // The first frame proves that the stream can be decoded; reading starts over after it.
        StreamDecoder probe(*input, job.video, *decoder);
        const AVFrame* first = probe.Next();
        if (!first) return movieencode::kMpeg1NoFrame;
        // The limit is exclusive: a side of 4095 passes and 4096 is refused. The size is taken
        // from the decoded frame, not from the container's header.
        if (first->width >= 4096 || first->height >= 4096) return movieencode::kMpeg1TooLarge;
    }
    bool usable = true;
    if (withAudio) {
        job.audio = FindStream(*input, AVMEDIA_TYPE_AUDIO);
        if (job.audio < 0) return movieencode::kMpeg1NoAudio;
        usable = IsMpeg1Pcm(*input->streams[job.audio]->codecpar);
    }
    if (!usable) return movieencode::kMpeg1BadAudio;
    job.rate = mpeg1rates::Find(StreamFrameRate(*input->streams[job.video]));
    if (!job.rate) return movieencode::kMpeg1BadFrameRate;

    // Start over: the first frame was read for the checks.
    if (av_seek_frame(input.get(), -1, 0, AVSEEK_FLAG_BACKWARD) < 0)
        return movieencode::kMpeg1CannotOpen;
    // The decoder used for the check has already taken in packets and may hold frames, so a new
    // one is opened to match the rewound input.
    decoder = OpenDecoder(*input->streams[job.video]);
    if (!decoder) return movieencode::kMpeg1NoFrame;

    const std::string base = WithoutExtension(outputPath);
    const std::string videoPath = base + ".m1v";
    const std::string audioPath = base + ".mp2";
    int code = EncodeVideoPass(job, *decoder, withAudio, videoPath);
    if (code != movieencode::kMpeg1Done) return code;
    // Without sound there is no multiplexing: the result is the elementary stream, so for
    // "out.mpg" the file produced is "out.m1v".
    if (!withAudio) return movieencode::kMpeg1Done;
    // The picture pass has read the input to its end, dropping the sound packets on the way, so
    // the sound needs a second read from the start.
    if (av_seek_frame(input.get(), -1, 0, AVSEEK_FLAG_BACKWARD) < 0)
        return movieencode::kMpeg1CannotOpen;
    code = EncodeAudioPass(job, audioPath);
    if (code != movieencode::kMpeg1Done) return code;
    input.reset();

    std::string output = outputPath;
    if (!HasExtension(output)) output += ".mpg";
    code = Multiplex(videoPath, audioPath, output);
    if (code != movieencode::kMpeg1Done) return code;
    // The elementary files are needed until the multiplexing has succeeded, which is why they are
    // removed last.
    std::remove(videoPath.c_str());
    std::remove(audioPath.c_str());
    return movieencode::kMpeg1Done;
}

// --- QuickTime-format export ---

void SetError(char* error, int size, const std::string& text)
{
    if (!error || size <= 0) return;
    std::snprintf(error, static_cast<size_t>(size), "%s", text.c_str());
}

// Keeps the wanted format if the encoder lists it or publishes no list. Otherwise it takes the
// encoder's first entry, and PictureConverter converts to whatever was chosen.
AVPixelFormat ChoosePixelFormat(const AVCodec& codec, AVPixelFormat wanted)
{
    if (!codec.pix_fmts) return wanted;
    for (const AVPixelFormat* format = codec.pix_fmts; *format != AV_PIX_FMT_NONE; ++format)
        if (*format == wanted) return wanted;
    return codec.pix_fmts[0];
}

// Takes the first entry of the encoder's list that is interleaved 16-bit or planar float. Failing
// both, the first entry is used, and an encoder without a list gets 16-bit.
AVSampleFormat ChooseSampleFormat(const AVCodec& codec)
{
    if (!codec.sample_fmts) return AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* format = codec.sample_fmts; *format != AV_SAMPLE_FMT_NONE; ++format)
        if (*format == AV_SAMPLE_FMT_S16 || *format == AV_SAMPLE_FMT_FLTP) return *format;
    return codec.sample_fmts[0];
}

// Picks the supported rate nearest to the wanted one. For 22,050 out of 44,100, 48,000 and 32,000
// that is 32,000. On equal distance the rate listed earlier stays, because the comparison is
// strict.
int ChooseSampleRate(const AVCodec& codec, int wanted)
{
    if (!codec.supported_samplerates) return wanted;
    int best = codec.supported_samplerates[0];
    for (const int* rate = codec.supported_samplerates; *rate != 0; ++rate)
        if (std::abs(*rate - wanted) < std::abs(best - wanted)) best = *rate;
    return best;
}

// The bytes per second the sound takes of a movie's data rate.
int64_t SoundBytesPerSecond(const AVCodecContext& audio)
{
    // A coded stream of 128,000 bits per second takes 16,000 bytes. Without a bit rate the sound
    // is counted as raw samples: 44,100 Hz, stereo, 16-bit makes 176,400 bytes.
    if (audio.bit_rate > 0) return audio.bit_rate / 8;
    const int bytes = av_get_bytes_per_sample(audio.sample_fmt);
    return static_cast<int64_t>(audio.sample_rate) * audio.ch_layout.nb_channels * bytes;
}

// Holds the state of a single export. Run is meant to be called once; the streams, encoders and
// muxer it sets up are then used by both passes. A null m_audioEncoder means that the movie has no
// sound.
class MovExport
{
public:
    MovExport(const MovSettings& settings, ProgressFunction progress, void* user)
        : m_settings(settings), m_progress(progress), m_user(user)
    {
    }

    bool Run(const std::string& source, const std::string& output, std::string& error)
    {
        m_input = OpenInput(source);
        if (!m_input || avformat_find_stream_info(m_input.get(), nullptr) < 0) {
            error = "the source cannot be read";
            return false;
        }
        m_video = FindStream(*m_input, AVMEDIA_TYPE_VIDEO);
        m_audio = FindStream(*m_input, AVMEDIA_TYPE_AUDIO);
        if (m_video < 0) {
            error = "the source has no video";
            return false;
        }
        m_muxer = OpenOutput(output, "mov");
        if (!m_muxer) {
            error = "the output cannot be written";
            return false;
        }
        // The sound encoder is opened first because OpenVideo subtracts its data rate from the
        // movie's. Its stream is still added after the video's, and both streams must exist before
        // the header is written.
        if (!OpenAudio(error) || !OpenVideo(error)) return false;
        if (!AddAudioStream()) return Failed(error);
        if (avformat_write_header(m_muxer.get(), nullptr) < 0) {
            error = "the movie header cannot be written";
            return false;
        }
        if (!VideoPass(error)) return false;
        if (m_audioEncoder && !AudioPass(error)) return false;
        if (av_write_trailer(m_muxer.get()) < 0 || avio_closep(&m_muxer->pb) < 0) {
            error = "the movie cannot be completed";
            return false;
        }
        return true;
    }

private:
    bool OpenAudio(std::string& error)
    {
        // A silent source is no error: the encoder stays null, and the later steps skip the sound.
        if (m_audio < 0) return true;
        const AVStream& stream = *m_input->streams[m_audio];
        m_audioDecoder = OpenDecoder(stream);
        const AVCodec* codec = avcodec_find_encoder_by_name(m_settings.audioCodec);
        if (!m_audioDecoder || !codec) {
            error = std::string("no sound encoder ") + m_settings.audioCodec;
            return false;
        }
        m_audioEncoder.reset(avcodec_alloc_context3(codec));
        AVCodecContext& encoder = *m_audioEncoder;
        const int wantedRate =
            m_settings.sampleRate > 0 ? m_settings.sampleRate : m_audioDecoder->sample_rate;
        encoder.sample_rate = ChooseSampleRate(*codec, wantedRate);
        encoder.sample_fmt = ChooseSampleFormat(*codec);
        const int channels =
            m_settings.channels > 0 ? m_settings.channels : m_audioDecoder->ch_layout.nb_channels;
        // The output is mono or stereo; six source channels are brought down to two.
        av_channel_layout_default(&encoder.ch_layout, std::clamp(channels, 1, 2));
        encoder.bit_rate = m_settings.audioBitRate;
        encoder.time_base = {1, encoder.sample_rate};
        // Containers with this flag keep codec headers in the file header and not in the packets.
        // The encoder has to know that before avcodec_open2.
        if (m_muxer->oformat->flags & AVFMT_GLOBALHEADER)
            encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(&encoder, codec, nullptr) < 0) {
            error = std::string("the sound encoder ") + m_settings.audioCodec + " refused";
            return false;
        }
        return true;
    }

    // The sound's stream, after the video's: players expect the pictures first.
    bool AddAudioStream()
    {
        if (!m_audioEncoder) return true;
        m_audioOut = avformat_new_stream(m_muxer.get(), nullptr);
        if (!m_audioOut ||
            avcodec_parameters_from_context(m_audioOut->codecpar, m_audioEncoder.get()) < 0)
            return false;
        m_audioOut->time_base = m_audioEncoder->time_base;
        return true;
    }

    bool OpenVideo(std::string& error)
    {
        const AVStream& stream = *m_input->streams[m_video];
        m_videoDecoder = OpenDecoder(stream);
        const AVCodec* codec = avcodec_find_encoder_by_name(m_settings.videoCodec);
        if (!m_videoDecoder || !codec) {
            error = std::string("no video encoder ") + m_settings.videoCodec;
            return false;
        }
        m_videoEncoder.reset(avcodec_alloc_context3(codec));
        AVCodecContext& encoder = *m_videoEncoder;
        encoder.width = m_videoDecoder->width;
        encoder.height = m_videoDecoder->height;
        encoder.pix_fmt = ChoosePixelFormat(*codec, AV_PIX_FMT_YUV420P);
        const double sourceRate = StreamFrameRate(stream);
        // With a chosen rate, one tick is one output frame, 1/15 second for 15. Otherwise the
        // source stream's own time base is kept, so that source timestamps carry over without
        // rounding.
        if (m_settings.frameRate > 0)
            encoder.time_base = av_inv_q(av_d2q(m_settings.frameRate, 100000));
        else
            encoder.time_base = stream.time_base;
        if (sourceRate > 0 || m_settings.frameRate > 0)
            encoder.framerate =
                av_d2q(m_settings.frameRate > 0 ? m_settings.frameRate : sourceRate, 100000);
        if (m_settings.keyFrameRate > 0) encoder.gop_size = m_settings.keyFrameRate;
        if (m_settings.dataRate > 0) {
            // The data rate is the whole movie's: the sound's share is taken off (bytes per
            // second of the sound, not its sample rate), and the rest goes to the pictures.
            const int64_t sound = m_audioEncoder ? SoundBytesPerSecond(*m_audioEncoder) : 0;
            // Data rates are in bytes per second, the encoder's in bits. A movie rate of 200,000
            // with 176,400 of sound leaves 23,600 bytes, or 188,800 bits. If the sound takes more
            // than the whole rate, the floor of 8000 bits applies.
            encoder.bit_rate = std::max<int64_t>(8000, (m_settings.dataRate - sound) * 8);
        } else {
            // Quality 100 is the finest quantiser, 0 the coarsest.
            const int q = 2 + (100 - std::clamp(m_settings.quality, 0, 100)) * 29 / 100;
            // Switches to constant quality instead of a bit rate. Quality 100 gives a quantiser of
            // 2, 50 gives 16 and 0 gives 31; libavcodec expects the value scaled by FF_QP2LAMBDA.
            encoder.flags |= AV_CODEC_FLAG_QSCALE;
            encoder.global_quality = FF_QP2LAMBDA * q;
        }
        if (m_muxer->oformat->flags & AVFMT_GLOBALHEADER)
            encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(&encoder, codec, nullptr) < 0) {
            error = std::string("the video encoder ") + m_settings.videoCodec + " refused";
            return false;
        }
        m_videoOut = avformat_new_stream(m_muxer.get(), nullptr);
        if (!m_videoOut || avcodec_parameters_from_context(m_videoOut->codecpar, &encoder) < 0)
            return false;
        m_videoOut->time_base = encoder.time_base;
        m_videoOut->avg_frame_rate = encoder.framerate;
        return true;
    }

    // Shared by both passes. The muxer may have changed the stream's time base while writing the
    // header, so times are converted from the encoder's units each time. av_write_frame leaves the
    // packet with the caller, and Encode releases it.
    bool Write(AVPacket& packet, const AVCodecContext& encoder, AVStream& out)
    {
        av_packet_rescale_ts(&packet, encoder.time_base, out.time_base);
        packet.stream_index = out.index;
        return av_write_frame(m_muxer.get(), &packet) >= 0;
    }

    // Encodes the pictures in one of two ways: each source frame at its own time, or, when a frame
    // rate is set, a fixed grid of frames filled from the source.
    bool VideoPass(std::string& error)
    {
        AVCodecContext& encoder = *m_videoEncoder;
        const AVStream& stream = *m_input->streams[m_video];
        PictureConverter converter;
        if (!converter.Init(encoder.width, encoder.height, encoder.pix_fmt)) return false;
        PacketPtr packet(av_packet_alloc());
        const auto write = [&](AVPacket& out) { return Write(out, encoder, *m_videoOut); };
        const int64_t sourceFrames = std::max<int64_t>(
            1, stream.nb_frames > 0
                   ? stream.nb_frames
                   : std::llround(m_input->duration * StreamFrameRate(stream) / AV_TIME_BASE));
        StreamDecoder frames(*m_input, m_video, *m_videoDecoder);
        if (m_settings.frameRate <= 0) {
            // Each source frame once, at its own time.
            int64_t done = 0;
            while (AVFrame* in = frames.Next()) {
                if (!Continue(m_progress, m_user,
                              static_cast<int>(std::min<int64_t>(99, done * 100 / sourceFrames))))
                    return Stopped(error);
                AVFrame* picture = converter.Convert(*in);
                if (!picture) return false;
                picture->pts = in->best_effort_timestamp != AV_NOPTS_VALUE
                                   ? av_rescale_q(in->best_effort_timestamp, stream.time_base,
                                                  encoder.time_base)
                                   : done;
                if (!Encode(encoder, picture, *packet, write)) return Failed(error);
                ++done;
            }
        } else {
            // n frames at the chosen rate over the source's length: each shows the last source
            // frame that began by its time.
            const double seconds = m_input->duration > 0
                                       ? static_cast<double>(m_input->duration) / AV_TIME_BASE
                                       : sourceFrames / std::max(1.0, StreamFrameRate(stream));
            // The count is rounded to float before it is cut to an integer, so a product like
            // 149.99999999 still gives 150 frames. A very short source yields at least one.
            const int64_t n = std::max<int64_t>(
                1, static_cast<int64_t>(static_cast<float>(seconds * m_settings.frameRate)));
            FramePtr held(av_frame_alloc());
            bool haveHeld = false;
            bool ended = false;
            FramePtr pending(av_frame_alloc());
            bool havePending = false;
            for (int64_t i = 0; i < n; ++i) {
                if (!Continue(m_progress, m_user, static_cast<int>(i * 100 / n)))
                    return Stopped(error);
                // The start time of output frame i: at 15 frames per second, frame 30 begins at
                // 2.0 seconds.
                const double t = i / m_settings.frameRate;
                // Advances until the next source frame lies after t. From 30 to 10 frames per
                // second, the step to t = 0.1 passes the frames at 0.033 and 0.067 and holds the
                // one at 0.1. From 10 to 30, the held frame is shown three times.
                for (;;) {
                    if (!havePending && !ended) {
                        AVFrame* in = frames.Next();
                        if (!in) {
                            ended = true;
                        } else {
                            av_frame_unref(pending.get());
                            // A reference of its own is needed because the decoder's frame is
                            // overwritten by the next call to Next.
                            av_frame_ref(pending.get(), in);
                            havePending = true;
                        }
                    }
                    // The source has run out; the frame held last fills the remaining output
                    // frames.
                    if (!havePending) break;
                    const int64_t ts = pending->best_effort_timestamp;
                    const double at =
                        ts == AV_NOPTS_VALUE ? 0 : ts * av_q2d(stream.time_base) - StartSeconds();
                    // The first source frame is taken whatever its time, so there is always
                    // something to show. The tolerance keeps a frame due exactly at t from being
                    // put off by floating-point rounding.
                    if (haveHeld && at > t + 1e-6) break;
                    av_frame_unref(held.get());
                    // Moving hands over the reference and leaves pending empty for the next frame.
                    // The held frame must be released first, as the move does not free what it
                    // replaces.
                    av_frame_move_ref(held.get(), pending.get());
                    haveHeld = true;
                    havePending = false;
                }
                // Reached when the source did not yield a single decodable picture.
                if (!haveHeld) return Failed(error);
                AVFrame* picture = converter.Convert(*held);
                if (!picture) return false;
                picture->pts = i;
                if (!Encode(encoder, picture, *packet, write)) return Failed(error);
            }
        }
        if (!Encode(encoder, nullptr, *packet, write)) return Failed(error);
        return Continue(m_progress, m_user, 100) || Stopped(error);
    }

    // Appends the sound after the pictures have been written. Progress starts again at 0, so a
    // callback sees a second run up to 100.
    bool AudioPass(std::string& error)
    {
        // The picture pass moved the shared input forward and dropped the sound packets, so
        // reading starts over. The decoder is flushed to match the new position.
        if (av_seek_frame(m_input.get(), -1, 0, AVSEEK_FLAG_BACKWARD) < 0) return Failed(error);
        avcodec_flush_buffers(m_audioDecoder.get());
        AVCodecContext& encoder = *m_audioEncoder;
        const AVStream& stream = *m_input->streams[m_audio];
        SoundConverter sound;
        if (!sound.Init(*m_audioDecoder, encoder)) return Failed(error);
        PacketPtr packet(av_packet_alloc());
        const auto write = [&](AVPacket& out) { return Write(out, encoder, *m_audioOut); };
        const auto send = [&](AVFrame* frame) { return Encode(encoder, frame, *packet, write); };
        const double duration = stream.duration != AV_NOPTS_VALUE
                                    ? stream.duration * av_q2d(stream.time_base)
                                    : static_cast<double>(m_input->duration) / AV_TIME_BASE;
        if (!Continue(m_progress, m_user, 0)) return Stopped(error);
        StreamDecoder frames(*m_input, m_audio, *m_audioDecoder);
        while (AVFrame* in = frames.Next()) {
            if (!sound.Push(in) || !sound.Drain(false, send)) return Failed(error);
            const double at = in->pts == AV_NOPTS_VALUE ? 0 : in->pts * av_q2d(stream.time_base);
            const int percent =
                duration > 0 ? static_cast<int>(std::clamp(at / duration * 100 + 0.5, 0.0, 100.0))
                             : 0;
            if (!Continue(m_progress, m_user, percent)) return Stopped(error);
        }
        if (!sound.Push(nullptr) || !sound.Drain(true, send) || !send(nullptr))
            return Failed(error);
        return true;
    }

    // The time of the video's first frame in seconds, or 0 if unknown. It is subtracted so that a
    // source starting at, say, 1.5 seconds lines up with output frame 0.
    double StartSeconds() const
    {
        const AVStream& stream = *m_input->streams[m_video];
        return stream.start_time == AV_NOPTS_VALUE ? 0
                                                   : stream.start_time * av_q2d(stream.time_base);
    }

    // Always returns false, like Failed, so that a caller can set the reason and leave in one
    // return statement.
    static bool Stopped(std::string& error)
    {
        error = "stopped";
        return false;
    }
    static bool Failed(std::string& error)
    {
        error = "the movie cannot be encoded";
        return false;
    }

    // A reference and not a copy: the caller's settings must stay valid until Run has returned.
    const MovSettings& m_settings;
    ProgressFunction m_progress;
    void* m_user;
    InputPtr m_input;
    OutputPtr m_muxer;
    int m_video = -1;
    int m_audio = -1;
    CodecPtr m_videoDecoder, m_audioDecoder, m_videoEncoder, m_audioEncoder;
    // Both stream pointers belong to m_muxer and are freed with it.
    AVStream* m_videoOut = nullptr;
    AVStream* m_audioOut = nullptr;
};

bool ExportMov(const char* source, const char* output, const MovSettings* settings,
               ProgressFunction progress, void* user, char* error, int errorSize)
{
    if (!source || !output || !settings) return false;
    std::string reason;
    bool ok = false;
    {
        // The inner scope destroys the export, and with it closes an output file still open after
        // a failure, before that file is removed below.
        MovExport run(*settings, progress, user);
        ok = run.Run(source, output, reason);
    }
    if (!ok) {
        std::remove(output);
        SetError(error, errorSize, reason);
    }
    return ok;
}

// Multiplexes elementary files that already exist and leaves them in place. A null audio path
// becomes an empty one, which Multiplex takes as pictures only.
int MultiplexMpeg1(const char* video, const char* audio, const char* output)
{
    if (!video || !output) return movieencode::kMpeg1CannotOpen;
    return Multiplex(video, audio ? audio : "", output);
}

// The entries are matched to the fields of Api by position, so a change of order there has to be
// repeated here.
constexpr movieencode::Api kApi = {
    movieencode::kApiVersion, ListEncoders, ListSampleRates, Probe, EncodeMpeg1, ExportMov,
    MultiplexMpeg1,
};

}  // namespace

// The plain C name and default visibility let a host find this function by name in the built
// library. The table is static: it stays valid while the module is loaded and must not be freed.
extern "C" __attribute__((visibility("default"))) const movieencode::Api* lumbra_movieencode_api()
{
    return &kApi;
}
