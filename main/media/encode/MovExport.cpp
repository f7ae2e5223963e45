/*
 * Re-encodes a local movie into QuickTime format with the encoders, rates and quality that the
 * settings name. One run opens the source, creates the output, prepares the encoders, and then
 * goes through the source twice: first for the pictures, then, after a seek back to the start, for
 * the sound. Decoded frames pass through a converter into an encoder, whose packets go straight to
 * the muxer. The order of the steps matters, because later ones read what earlier ones have set
 * up. The progress callback can stop the work in either pass, and a stop travels back as a failure
 * with its own text.
 */
#include "main/media/encode/MovExport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "main/media/encode/PictureConverter.h"
#include "main/media/encode/SoundConverter.h"

namespace movieencode {
namespace {

// A text longer than the buffer is cut but still ends in a null, as snprintf counts the terminator
// in size.
void SetError(char* error, int size, const std::string& text)
{
    if (!error || size <= 0) return;
    std::snprintf(error, static_cast<size_t>(size), "%s", text.c_str());
}

// An encoder that lists no formats gets the wanted one unchecked. If the list lacks it, the
// encoder's first entry is used, and the picture converter is then set up for that format.
AVPixelFormat ChoosePixelFormat(const AVCodec& codec, AVPixelFormat wanted)
{
    if (!codec.pix_fmts) return wanted;
    for (const AVPixelFormat* format = codec.pix_fmts; *format != AV_PIX_FMT_NONE; ++format)
        if (*format == wanted) return wanted;
    return codec.pix_fmts[0];
}

// The encoder's own order decides between the two accepted formats: a list of S32, FLTP, S16 gives
// FLTP. With neither in the list, its first entry is taken.
AVSampleFormat ChooseSampleFormat(const AVCodec& codec)
{
    if (!codec.sample_fmts) return AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* format = codec.sample_fmts; *format != AV_SAMPLE_FMT_NONE; ++format)
        if (*format == AV_SAMPLE_FMT_S16 || *format == AV_SAMPLE_FMT_FLTP) return *format;
    return codec.sample_fmts[0];
}

// Picks the listed rate nearest to the wanted one; the list ends with 0. Wanting 22050 from 48000,
// 44100 and 32000 gives 32000, which is 9950 away. On a tie the earlier entry stays, as only a
// smaller distance replaces it.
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
    // Without a bit rate the sound is counted as plain samples: 44100 Hz, two channels and 2 bytes
    // each make 176400 bytes per second.
    if (audio.bit_rate > 0) return audio.bit_rate / 8;
    const int bytes = av_get_bytes_per_sample(audio.sample_fmt);
    return static_cast<int64_t>(audio.sample_rate) * audio.ch_layout.nb_channels * bytes;
}

// Serves a single export: the encoders are flushed at the end of their passes and take no more
// frames after that. The settings are held by reference and must outlive the object.
class MovExport
{
public:
    MovExport(const MovSettings& settings, ProgressFunction progress, void* user)
        : m_settings(settings), m_progress(progress), m_user(user)
    {
    }

    bool Run(const std::string& source, const std::string& output, std::string& error)
    {
        m_input = media::OpenLocalMediaFile(source);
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
        // The muxer has to exist before the encoders are opened, since both look at its format
        // flags to decide where their codec headers go.
        m_muxer = media::OpenOutput(output, "mov");
        if (!m_muxer) {
            error = "the output cannot be written";
            return false;
        }
        // Sound is opened first because OpenVideo takes the sound's share off the data rate. Its
        // stream is added only after OpenVideo has added the picture stream, and the header needs
        // both streams in place.
        if (!OpenAudio(error) || !OpenVideo(error)) return false;
        if (!AddAudioStream()) return Failed(error);
        if (avformat_write_header(m_muxer.get(), nullptr) < 0) {
            error = "the movie header cannot be written";
            return false;
        }
        if (!VideoPass(error)) return false;
        if (m_audioEncoder && !AudioPass(error)) return false;
        // Closing the file here, and not just on destruction, lets an error in the last buffered
        // bytes count as a failed export.
        if (av_write_trailer(m_muxer.get()) < 0 || avio_closep(&m_muxer->pb) < 0) {
            error = "the movie cannot be completed";
            return false;
        }
        return true;
    }

private:
    bool OpenAudio(std::string& error)
    {
        // A source without sound is no error: m_audioEncoder stays null, and the later steps take
        // that as the sign to leave the sound out.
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
        // At most two channels are written, so a source with six becomes stereo unless the
        // settings ask for mono.
        av_channel_layout_default(&encoder.ch_layout, std::clamp(channels, 1, 2));
        encoder.bit_rate = m_settings.audioBitRate;
        // Timestamps of the sound count samples.
        encoder.time_base = {1, encoder.sample_rate};
        // Such a format keeps the codec headers in the stream's description instead of in the
        // packets. The flag works only if it is set before avcodec_open2.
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
        // The parameters are copied from the opened encoder, as opening it is what fills in its
        // header data.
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
        // A chosen frame rate makes one tick last one frame: 29.97 becomes 2997/100, so the time
        // base is 100/2997. Otherwise the source's time base is kept, so that its frames can keep
        // uneven spacing.
        const double sourceRate = StreamFrameRate(stream);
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
            // With a data rate of 200000 bytes and sound at 128000 bits (16000 bytes) per second,
            // the pictures get 184000 * 8 = 1472000 bits. The floor of 8000 bits holds when the
            // sound alone uses up the whole rate.
            encoder.bit_rate = std::max<int64_t>(8000, (m_settings.dataRate - sound) * 8);
        } else {
            // Quality 100 is the finest quantiser, 0 the coarsest.
            const int q = 2 + (100 - std::clamp(m_settings.quality, 0, 100)) * 29 / 100;
            // The quantiser is fixed instead of the bit rate: quality 100 gives 2, 50 gives 16 and
            // 0 gives 31. The encoder expects it in lambda units, hence the factor.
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

    // Used as the write callback of Encode, which releases the packet afterwards. The rescale is
    // needed because the muxer may change a stream's time base when it writes the header: tick 3
    // at 1/25 becomes 1536 at 1/12800. Packets are not interleaved here, so the sound follows the
    // pictures.
    bool Write(AVPacket& packet, const AVCodecContext& encoder, AVStream& out)
    {
        av_packet_rescale_ts(&packet, encoder.time_base, out.time_base);
        packet.stream_index = out.index;
        return av_write_frame(m_muxer.get(), &packet) >= 0;
    }

    // Two ways of timing share this pass: without a chosen frame rate the source's frames set the
    // times, and with one the output's clock does. Packets of other streams are read and dropped,
    // which is why the sound needs a pass of its own.
    bool VideoPass(std::string& error)
    {
        AVCodecContext& encoder = *m_videoEncoder;
        const AVStream& stream = *m_input->streams[m_video];
        PictureConverter converter;
        if (!converter.Init(encoder.width, encoder.height, encoder.pix_fmt)) return false;
        PacketPtr packet(av_packet_alloc());
        const auto write = [&](AVPacket& out) { return Write(out, encoder, *m_videoOut); };
        // Only progress and a fallback for the length rest on this estimate. A source of 10
        // seconds at 25 frames per second without a stored count gives 250; the minimum of 1 keeps
        // the division below valid.
        const int64_t sourceFrames = std::max<int64_t>(
            1, stream.nb_frames > 0
                   ? stream.nb_frames
                   : std::llround(m_input->duration * StreamFrameRate(stream) / AV_TIME_BASE));
        StreamDecoder frames(*m_input, m_video, *m_videoDecoder);
        if (m_settings.frameRate <= 0) {
            // Each source frame once, at its own time.
            int64_t done = 0;
            while (AVFrame* in = frames.Next()) {
                // The estimate may be too low, so progress is held at 99 until the encoder has
                // been flushed.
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
            // The fraction of a frame is dropped: 10 seconds at 29.97 give 299 frames. Going
            // through float first rounds a product such as 249.9999999 up to 250, so that no frame
            // is lost to rounding.
            const int64_t n = std::max<int64_t>(
                1, static_cast<int64_t>(static_cast<float>(seconds * m_settings.frameRate)));
            // held is the frame on show, pending the one read ahead whose time may not have come
            // yet.
            FramePtr held(av_frame_alloc());
            bool haveHeld = false;
            bool ended = false;
            FramePtr pending(av_frame_alloc());
            bool havePending = false;
            for (int64_t i = 0; i < n; ++i) {
                if (!Continue(m_progress, m_user, static_cast<int>(i * 100 / n)))
                    return Stopped(error);
                const double t = i / m_settings.frameRate;
                // Moves on to the newest source frame that is due at t. From 25 to 10 frames per
                // second, t = 0.1 passes 0.04, takes 0.08 and leaves 0.12 pending. When the chosen
                // rate is higher, or the source has ended, nothing moves and held is shown again.
                for (;;) {
                    if (!havePending && !ended) {
                        AVFrame* in = frames.Next();
                        if (!in) {
                            ended = true;
                        } else {
                            av_frame_unref(pending.get());
                            // The decoder reuses its frame on the next call, so a reference of our
                            // own keeps the picture alive.
                            av_frame_ref(pending.get(), in);
                            havePending = true;
                        }
                    }
                    if (!havePending) break;
                    const int64_t ts = pending->best_effort_timestamp;
                    const double at =
                        ts == AV_NOPTS_VALUE ? 0 : ts * av_q2d(stream.time_base) - StartSeconds();
                    // The first frame is taken even if it begins after t, so that there is
                    // something to show. The small tolerance lets a frame due exactly at t through
                    // despite floating-point error.
                    if (haveHeld && at > t + 1e-6) break;
                    av_frame_unref(held.get());
                    av_frame_move_ref(held.get(), pending.get());
                    haveHeld = true;
                    havePending = false;
                }
                // Not a single frame could be decoded.
                if (!haveHeld) return Failed(error);
                AVFrame* picture = converter.Convert(*held);
                if (!picture) return false;
                // One tick of the encoder's time base is one output frame in this mode, so the
                // index is the timestamp.
                picture->pts = i;
                if (!Encode(encoder, picture, *packet, write)) return Failed(error);
            }
        }
        // A null frame brings out the pictures the encoder still holds back; they must be written
        // before the trailer.
        if (!Encode(encoder, nullptr, *packet, write)) return Failed(error);
        return Continue(m_progress, m_user, 100) || Stopped(error);
    }

    // Progress starts again at 0 here, so a movie with sound runs through the percentages twice.
    bool AudioPass(std::string& error)
    {
        // The picture pass has read the input to its end, so it is wound back. The StreamDecoder
        // below is a new one because the old one has its end mark set.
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
            // Rounded to the nearest percent: 2.996 of 4 seconds gives 75. With no usable duration
            // it stays at 0, but the callback is still asked, so a stop gets through.
            const int percent =
                duration > 0 ? static_cast<int>(std::clamp(at / duration * 100 + 0.5, 0.0, 100.0))
                             : 0;
            if (!Continue(m_progress, m_user, percent)) return Stopped(error);
        }
        // The order is fixed: the converter learns that no input follows, its remaining samples go
        // to the encoder, and only then is the encoder flushed, as it accepts no frames after the
        // null one.
        if (!sound.Push(nullptr) || !sound.Drain(true, send) || !send(nullptr))
            return Failed(error);
        return true;
    }

    // Taken off the frame times so that the output's clock starts at 0 with the source's first
    // picture: a start of 126000 at 1/90000 is 1.4 seconds.
    double StartSeconds() const
    {
        const AVStream& stream = *m_input->streams[m_video];
        return stream.start_time == AV_NOPTS_VALUE ? 0
                                                   : stream.start_time * av_q2d(stream.time_base);
    }

    // Returns false so that a caller can leave with the text set in one statement.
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

    const MovSettings& m_settings;
    ProgressFunction m_progress;
    void* m_user;
    InputPtr m_input;
    OutputPtr m_muxer;
    int m_video = -1;
    int m_audio = -1;
    CodecPtr m_videoDecoder, m_audioDecoder, m_videoEncoder, m_audioEncoder;
    // Both streams belong to m_muxer and are freed with it.
    AVStream* m_videoOut = nullptr;
    AVStream* m_audioOut = nullptr;
};

}  // namespace

// A stop and a failure both return false; only the text "stopped" tells them apart. On success
// error is left untouched.
bool ExportMov(const char* source, const char* output, const MovSettings* settings,
               ProgressFunction progress, void* user, char* error, int errorSize)
{
    if (!source || !output || !settings) return false;
    std::string reason;
    bool ok = false;
    {
        // The inner scope destroys the run, and with it the muxer, before the unfinished output is
        // removed below.
        MovExport run(*settings, progress, user);
        ok = run.Run(source, output, reason);
    }
    if (!ok) {
        std::remove(output);
        SetError(error, errorSize, reason);
    }
    return ok;
}

}  // namespace movieencode
