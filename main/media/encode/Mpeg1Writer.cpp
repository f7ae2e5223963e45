/*
 * Re-encodes the video of a movie, and on request its sound, as MPEG-1. EncodeMpeg1 checks the
 * input, then has one pass write the pictures to a .m1v file; with sound, a second pass writes an
 * .mp2 file and Multiplex joins the two. Both passes read the same input context through a shared
 * Mpeg1Job, so the input must be rewound before each. Results travel as kMpeg1 codes, and the
 * first one other than kMpeg1Done ends the run. Progress counts from 0 to 100 per pass, so with
 * sound it starts over.
 */
#include "main/media/encode/Mpeg1Writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "main/media/Mpeg1Rates.h"
#include "main/media/encode/PictureConverter.h"
#include "main/media/encode/SoundConverter.h"

namespace movieencode {
namespace {

constexpr int kStreamBitsPerSecond = 150 * 8192;
// Used just to reckon the video's share of the stream; the sound encoder takes its rate from
// mpeg1rates::kAudioBitsPerSecond, so changing one does not change the other.
constexpr int kAudioBudget = 128 * 1024;
constexpr int kMuxReserve = 32768;
constexpr char kUserData[] = "encoded by dravelux";

// The folder and name of path without its extension (the name part's last ".").
std::string WithoutExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/clip" comes back whole, while
    // "a.b/clip.avi" gives "a.b/clip".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

// A trailing dot counts as an extension: "clip." differs from "clip", so no default extension is
// added to it.
bool HasExtension(const std::string& path) { return WithoutExtension(path) != path; }

// Puts the user-data block in front of the first group-of-pictures header, so that it follows
// the sequence header as MPEG-1 places user data.
std::vector<uint8_t> WithUserData(const uint8_t* data, int size)
{
    std::vector<uint8_t> bytes(data, data + size);
    static const uint8_t gop[] = {0, 0, 1, 0xB8};
    // Without a group header the search yields end(), and the block lands behind the data.
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(gop), std::end(gop));
    std::vector<uint8_t> block = {0, 0, 1, 0xB2};
    // The -1 leaves out the string's terminating zero.
    block.insert(block.end(), kUserData, kUserData + sizeof(kUserData) - 1);
    bytes.insert(at, block.begin(), block.end());
    return bytes;
}

// Owns one output file. The constructor may fail silently, so IsOpen must be checked before Write
// or Close, which use the handle unchecked. The destructor covers early returns, which leave a
// partly written file on disk.
class FileWriter
{
public:
    explicit FileWriter(const std::string& path) : m_file(std::fopen(path.c_str(), "wb")) {}
    ~FileWriter()
    {
        if (m_file) std::fclose(m_file);
    }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    bool IsOpen() const { return m_file != nullptr; }
    bool Write(const uint8_t* data, size_t size)
    {
        return std::fwrite(data, 1, size, m_file) == size;
    }
    bool Close()
    {
        // Buffered bytes may reach the disk only here, so a full disk can show up as a failed
        // close. The handle is cleared even then, or the destructor would close it a second time.
        const bool ok = std::fclose(m_file) == 0;
        m_file = nullptr;
        return ok;
    }

private:
    FILE* m_file;
};

// What the passes share. The input is borrowed from EncodeMpeg1, the stream indexes stay -1 until
// found, and rate must be set before the video pass, which dereferences it.
struct Mpeg1Job
{
    AVFormatContext* input = nullptr;
    int video = -1;
    int audio = -1;
    const mpeg1rates::Row* rate = nullptr;
    ProgressFunction progress = nullptr;
    void* user = nullptr;
};

// Decodes each picture, converts it to the encoder's format and encodes it job.rate->repeat times,
// so that a slow input fills the output rate. The decoder must be fresh and the input rewound.
int EncodeVideoPass(Mpeg1Job& job, AVCodecContext& decoder, bool withAudio, const std::string& path)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    if (!codec) return movieencode::kMpeg1EncoderMissing;
    CodecPtr encoder(avcodec_alloc_context3(codec));
    if (!encoder) return movieencode::kMpeg1Stopped;
    encoder->width = decoder.width;
    encoder->height = decoder.height;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = av_inv_q(AVRational{job.rate->num, job.rate->den});
    encoder->framerate = AVRational{job.rate->num, job.rate->den};
    // With sound: 1228800 - 131072 - 32768 = 1064960, of which 0.9 is 958464 bits per second.
    // Without sound the video gets the full 1228800.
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
    // The container's duration counts in AV_TIME_BASE units, millionths of a second: 10 s at 15
    // frames per second gives 150 frames.
    if (inputFrames <= 0 && job.input->duration > 0)
        inputFrames = std::llround(job.input->duration * StreamFrameRate(stream) / AV_TIME_BASE);
    // At least 1, since the percentage below divides by it.
    const int64_t total = std::max<int64_t>(1, inputFrames * job.rate->repeat);

    PacketPtr packet(av_packet_alloc());
    bool first = true;
    bool writeFailed = false;
    // Only the first packet gets the user data. writeFailed lets the code after Encode tell a
    // failed write from a failed encoder.
    const auto write = [&](AVPacket& out) {
        const bool ok = first ? [&] {
            const std::vector<uint8_t> bytes = WithUserData(out.data, out.size);
            return file.Write(bytes.data(), bytes.size());
        }()
                              : file.Write(out.data, static_cast<size_t>(out.size));
        first = false;
        writeFailed = !ok;
        return ok;
    };
    int64_t written = 0;
    StreamDecoder frames(*job.input, job.video, decoder);
    while (AVFrame* in = frames.Next()) {
        AVFrame* picture = converter.Convert(*in);
        if (!picture) return movieencode::kMpeg1Stopped;
        for (int i = 0; i < job.rate->repeat; ++i) {
            // Timestamps count output pictures, not input ones: with a repeat of 2, the first
            // input picture gets 0 and 1, the second 2 and 3.
            picture->pts = written++;
            if (!Encode(*encoder, picture, *packet, write))
                return writeFailed ? movieencode::kMpeg1WriteFailed : movieencode::kMpeg1Stopped;
            // The total may be an estimate that falls short, hence the cap at 100.
            const int percent = static_cast<int>(std::min<int64_t>(100, written * 100 / total));
            if (!Continue(job.progress, job.user, percent)) return movieencode::kMpeg1Stopped;
        }
    }
    // A null picture flushes the packets the encoder still holds; they must be in the file before
    // the sequence end code.
    if (!Encode(*encoder, nullptr, *packet, write))
        return writeFailed ? movieencode::kMpeg1WriteFailed : movieencode::kMpeg1Stopped;
    static const uint8_t sequenceEnd[] = {0, 0, 1, 0xB7};
    if (!file.Write(sequenceEnd, sizeof(sequenceEnd)) || !file.Close())
        return movieencode::kMpeg1WriteFailed;
    return movieencode::kMpeg1Done;
}

// Decodes the sound, converts it to the encoder's format and writes Layer II packets. It opens its
// own decoder, but expects the input to be rewound.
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
    // Mono stays mono; anything above two channels is reduced to two.
    const int channels = std::min(2, decoder->ch_layout.nb_channels);
    av_channel_layout_default(&encoder->ch_layout, channels);
    encoder->bit_rate = mpeg1rates::kAudioBitsPerSecond;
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
    const auto send = [&](AVFrame* frame) { return Encode(*encoder, frame, *packet, write); };
    // Both branches give milliseconds, the unit of the position below.
    const int64_t duration = stream.duration != AV_NOPTS_VALUE
                                 ? av_rescale_q(stream.duration, stream.time_base, {1, 1000})
                                 : job.input->duration / 1000;
    const auto fail = [&] {
        return writeFailed ? movieencode::kMpeg1WriteFailed : movieencode::kMpeg1Stopped;
    };
    StreamDecoder frames(*job.input, job.audio, *decoder);
    while (AVFrame* in = frames.Next()) {
        if (!sound.Push(in) || !sound.Drain(false, send)) return fail();
        const int64_t at =
            in->pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(in->pts, stream.time_base, {1, 1000});
        // A block at 2500 ms of 10000 reports 25; with no known duration the pass reports 0 until
        // its end.
        const int percent =
            duration > 0 ? static_cast<int>(std::clamp<int64_t>(at * 100 / duration, 0, 100)) : 0;
        if (!Continue(job.progress, job.user, percent)) return movieencode::kMpeg1Stopped;
    }
    // The order matters: the converter takes its end mark, hands over its remaining samples, and
    // only then is the encoder flushed, as it accepts no frames afterwards.
    if (!sound.Push(nullptr) || !sound.Drain(true, send) || !send(nullptr)) return fail();
    if (!file.Close()) return movieencode::kMpeg1WriteFailed;
    if (!Continue(job.progress, job.user, 100)) return movieencode::kMpeg1Stopped;
    return movieencode::kMpeg1Done;
}

// Accepts 8-bit unsigned or 16-bit little-endian PCM at three rates; 48000 Hz, for example, is
// refused.
bool IsMpeg1Pcm(const AVCodecParameters& audio)
{
    const bool pcm =
        audio.codec_id == AV_CODEC_ID_PCM_U8 || audio.codec_id == AV_CODEC_ID_PCM_S16LE;
    const bool rate =
        audio.sample_rate == 11025 || audio.sample_rate == 22050 || audio.sample_rate == 44100;
    return pcm && rate;
}

}  // namespace

// The checks run before any output is opened, so a refused input leaves existing files untouched.
// Without sound the result is the .m1v file itself, whatever extension outputPath has.
int EncodeMpeg1(const char* inputPath, const char* outputPath, bool withAudio,
                ProgressFunction progress, void* user)
{
    if (!inputPath || !outputPath) return movieencode::kMpeg1CannotOpen;
    std::string inputName = inputPath;
    if (!HasExtension(inputName)) inputName += ".avi";
    InputPtr input = media::OpenLocalMediaFile(inputName);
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
        // MPEG-1 stores width and height in 12 bits each, so 4095 is the largest that fits.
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
    // Seeking does not empty a decoder; a new one holds nothing left from the probe.
    decoder = OpenDecoder(*input->streams[job.video]);
    if (!decoder) return movieencode::kMpeg1NoFrame;

    // "out/clip.mpg" gives "out/clip.m1v" and "out/clip.mp2"; existing files of those names are
    // overwritten.
    const std::string base = WithoutExtension(outputPath);
    const std::string videoPath = base + ".m1v";
    const std::string audioPath = base + ".mp2";
    int code = EncodeVideoPass(job, *decoder, withAudio, videoPath);
    if (code != movieencode::kMpeg1Done) return code;
    if (!withAudio) return movieencode::kMpeg1Done;
    // The video pass read the input to its end.
    if (av_seek_frame(input.get(), -1, 0, AVSEEK_FLAG_BACKWARD) < 0)
        return movieencode::kMpeg1CannotOpen;
    code = EncodeAudioPass(job, audioPath);
    if (code != movieencode::kMpeg1Done) return code;
    // job.input dangles from here on, so job must not be used below.
    input.reset();

    std::string output = outputPath;
    if (!HasExtension(output)) output += ".mpg";
    code = Multiplex(videoPath, audioPath, output);
    if (code != movieencode::kMpeg1Done) return code;
    // Reached only after a successful join; a failure earlier leaves the elementary files in
    // place.
    std::remove(videoPath.c_str());
    std::remove(audioPath.c_str());
    return movieencode::kMpeg1Done;
}

}  // namespace movieencode
