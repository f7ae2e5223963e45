// The movie build module: composes the frames of a laid-out timeline in memory (pictures, movie
// clips, cross-fades and wipes), mixes its sound clips under their volume envelopes, and
// encodes and writes both into an AVI file.
#include "main/media/MovieBuildModule.h"
#include "main/media/TransitionList.h"
#include "showformat/WipePatterns.h"
#include "main/media/build/MovieSources.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/version.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace moviebuild {
namespace {

constexpr int64_t kUnits = 10'000'000;  // media time units a second

// Reads what the container states about the file, then decodes one picture to confirm it. The
// result is nonzero when pictures or sound remain, so a file with undecodable pictures still
// passes on its sound.
bool Probe(const char* path, moviebuildmodule::MediaInfo* info)
{
    if (path == nullptr || info == nullptr) return false;
    *info = {};
    FormatPtr format = OpenMedia(path);
    if (!format) return false;
    const media::StreamFacts facts = media::Probe(*format);
    info->hasVideo = facts.video >= 0 ? 1 : 0;
    info->hasAudio = facts.audio >= 0 ? 1 : 0;
    info->width = facts.width;
    info->height = facts.height;
    info->frameRate = facts.frameRate;
    info->length = facts.longestStream;
    // Used when no stream gave a length. The container's duration counts microseconds: 2,500,000
    // becomes 25,000,000 media units.
    if (info->length == 0 && facts.durationUs > 0)
        info->length = av_rescale(facts.durationUs, kUnits, AV_TIME_BASE);
    // A file whose pictures do not decode (a damaged picture the container reader takes for a
    // one-frame movie, a clip cut off after its header) has none to show: the builder leaves
    // it out and names it, where it would show black.
    if (info->hasVideo) {
        StreamReader reader;
        FramePtr frame(av_frame_alloc());
        if (!frame || !reader.Open(path, AVMEDIA_TYPE_VIDEO) || !reader.Next(*frame))
            info->hasVideo = 0;
    }
    return info->hasVideo || info->hasAudio;
}

// Reports through add the encoders of one kind that an AVI file can hold. The first text passed is
// the name by which OpenVideo and OpenAudio look an encoder up again.
void ListEncoders(int video, void* user, void (*add)(void*, const char*, const char*))
{
    const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
    if (avi == nullptr || add == nullptr) return;
    // The iteration keeps its place here and has to start from null.
    void* state = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&state)) {
        // Experimental encoders are left out because avcodec_open2 refuses them at the normal
        // compliance level.
        if (!av_codec_is_encoder(codec) || (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
            continue;
        if (codec->type != (video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO)) continue;
        // The query can also answer with a negative code for "not known", so only an explicit 1 is
        // accepted.
        if (avformat_query_codec(avi, codec->id, FF_COMPLIANCE_NORMAL) != 1) continue;
        add(user, codec->name, codec->long_name ? codec->long_name : codec->name);
    }
}

// One clip's pictures while it is on screen.
struct ActiveClip
{
    BgrFrame picture;  // a picture clip's frame
    std::unique_ptr<MovieFrames> movie;
    // Set at the first attempt, even if it fails, so a broken clip is not opened again for every
    // frame.
    bool ready = false;
};

// Renders one job. Run opens the output and encoders, then steps through the frames: Compose
// builds the picture, EncodeVideo sends it, and WriteSound brings the sound up to the same moment.
// The job is held by reference and must outlive the renderer. Helpers may return false without
// calling Fail; Run then supplies a general message.
class Renderer
{
public:
    explicit Renderer(const moviebuildmodule::RenderJob& job) : m_job(job) {}
    ~Renderer() { Close(); }

    bool Run(std::string& error);

private:
    bool OpenOutput();
    bool OpenVideo();
    bool OpenAudio();
    bool EncodeVideo(AVFrame* frame);
    bool EncodeAudio(AVFrame* frame);
    bool Drain(AVCodecContext* encoder, AVStream* stream);
    bool WriteSound(int64_t until);
    const BgrFrame& ClipFrame(int index, int64_t t);
    void Compose(int64_t t, BgrFrame& out, int& key);
    void Blend(const BgrFrame& a, const BgrFrame& b, int clip, double progress, BgrFrame& out);
    void Close();
    void Fail(const std::string& text)
    {
        // The first reason is kept, because it lies closest to the cause.
        if (m_failure.empty()) m_failure = text;
    }
    // A failed write of the movie file: the system's reason the library passed on (a full
    // disk, a file-size limit, a removed medium), as the caller names the file itself.
    void FailWith(int code)
    {
        char reason[AV_ERROR_MAX_STRING_SIZE] = "";
        av_strerror(code, reason, sizeof reason);
        Fail(reason);
    }

    const moviebuildmodule::RenderJob& m_job;
    std::string m_failure;
    AVFormatContext* m_output = nullptr;
    bool m_headerWritten = false;
    CodecPtr m_video;
    CodecPtr m_audio;
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
    FramePtr m_videoFrame;
    FramePtr m_audioFrame;
    PacketPtr m_packet;
    SwsPtr m_converter;
    SwrPtr m_sampleConverter;
    // Samples per channel in one chunk, used as it stands when the encoder sets no size of its
    // own.
    int m_audioChunk = 1024;
    bool m_fixedChunk = false;  // the encoder takes only whole chunks (the last one padded)
    // Counted per channel; it is also the timestamp of the next chunk.
    int64_t m_samplesWritten = 0;
    // Keyed by index in the job's clips. ClipFrame adds entries on first use, and Run erases them
    // once the clip has ended.
    std::map<int, ActiveClip> m_clips;
    // Keyed by index in the job's sounds, so two clips of the same file each keep their own
    // reading position.
    std::map<int, std::unique_ptr<SoundReader>> m_sounds;
    // Masks by wipe number, kept for the whole render because the frame size does not change.
    std::map<int, std::vector<uint16_t>> m_wipes;
    BgrFrame m_black;
};

// Prepares the AVI writer in memory only. Run opens the file itself after the encoders have
// accepted their settings.
bool Renderer::OpenOutput()
{
    if (avformat_alloc_output_context2(&m_output, nullptr, "avi", m_job.output) < 0 || !m_output) {
        Fail("the AVI writer is missing");
        return false;
    }
    m_packet.reset(av_packet_alloc());
    return m_packet != nullptr;
}

bool Renderer::OpenVideo()
{
    const bool raw = m_job.videoCodec == nullptr || *m_job.videoCodec == '\0';
    const AVCodec* codec = raw ? avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO)
                               : avcodec_find_encoder_by_name(m_job.videoCodec);
    if (codec == nullptr || codec->type != AVMEDIA_TYPE_VIDEO) {
        Fail(std::string("there is no video encoder \"") + (raw ? "rawvideo" : m_job.videoCodec) +
             "\"");
        return false;
    }
    m_video.reset(avcodec_alloc_context3(codec));
    if (!m_video) return false;
    // The rate becomes a fraction and the time base its inverse, so a frame's timestamp is simply
    // its number. A rate of 12.5 gives 25/2 and a time base of 2/25, which puts frame 25 at 2
    // seconds.
    const AVRational rate = av_d2q(m_job.frameRate, 100000);
    m_video->width = m_job.width;
    m_video->height = m_job.height;
    m_video->time_base = av_inv_q(rate);
    m_video->framerate = rate;
    m_video->pix_fmt = AV_PIX_FMT_BGR24;
    if (!raw) {
        // The encoder's own first choice, which every encoder accepts without further settings.
        m_video->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
        if (m_job.videoBitRate > 0) m_video->bit_rate = m_job.videoBitRate;
        // As many threads as the encoder finds useful on this machine.
        m_video->thread_count = 0;
    }
    // This has to be set before the encoder opens, since it decides where the encoder puts its
    // headers.
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
        m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(m_video.get(), codec, nullptr) < 0) {
        Fail(std::string("the video encoder \"") + codec->name +
             "\" refuses the frame size or rate");
        return false;
    }
    // The stream is described from the opened encoder, because opening may fill in header data the
    // container needs.
    m_videoStream = avformat_new_stream(m_output, nullptr);
    if (!m_videoStream ||
        avcodec_parameters_from_context(m_videoStream->codecpar, m_video.get()) < 0)
        return false;
    m_videoStream->time_base = m_video->time_base;
    m_videoStream->avg_frame_rate = rate;
    m_videoFrame.reset(av_frame_alloc());
    if (!m_videoFrame) return false;
    m_videoFrame->format = m_video->pix_fmt;
    m_videoFrame->width = m_job.width;
    m_videoFrame->height = m_job.height;
    // One buffer serves all video frames; Run asks for it to be writable before changing it.
    return av_frame_get_buffer(m_videoFrame.get(), 0) >= 0;
}

bool Renderer::OpenAudio()
{
    const bool pcm = m_job.audioCodec == nullptr || *m_job.audioCodec == '\0';
    const AVCodec* codec =
        pcm ? avcodec_find_encoder(m_job.bitsPerSample == 8 ? AV_CODEC_ID_PCM_U8
                                                            : AV_CODEC_ID_PCM_S16LE)
            : avcodec_find_encoder_by_name(m_job.audioCodec);
    if (codec == nullptr || codec->type != AVMEDIA_TYPE_AUDIO) {
        Fail(std::string("there is no sound encoder \"") + (pcm ? "pcm" : m_job.audioCodec) + "\"");
        return false;
    }
    m_audio.reset(avcodec_alloc_context3(codec));
    if (!m_audio) return false;
    m_audio->sample_rate = m_job.sampleRate;
    av_channel_layout_default(&m_audio->ch_layout, m_job.channels);
    m_audio->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    m_audio->time_base = AVRational{1, m_job.sampleRate};
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
        m_audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(m_audio.get(), codec, nullptr) < 0) {
        Fail(std::string("the sound encoder \"") + codec->name + "\" refuses the sound format");
        return false;
    }
    // An encoder with a frame size of 1152, for example, must get 1152 samples each time. An
    // encoder that takes any size keeps the default chunk.
    m_fixedChunk =
        m_audio->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    if (m_fixedChunk) m_audioChunk = m_audio->frame_size;
    m_audioStream = avformat_new_stream(m_output, nullptr);
    if (!m_audioStream ||
        avcodec_parameters_from_context(m_audioStream->codecpar, m_audio.get()) < 0)
        return false;
    m_audioStream->time_base = m_audio->time_base;
    SwrContext* converter = nullptr;
    // Rate and channels are the same on both sides and only the sample format changes, so each
    // chunk gives out as many samples as go in.
    if (swr_alloc_set_opts2(&converter, &m_audio->ch_layout, m_audio->sample_fmt, m_job.sampleRate,
                            &m_audio->ch_layout, AV_SAMPLE_FMT_FLT, m_job.sampleRate, 0,
                            nullptr) < 0)
        return false;
    m_sampleConverter.reset(converter);
    if (swr_init(m_sampleConverter.get()) < 0) return false;
    m_audioFrame.reset(av_frame_alloc());
    return m_audioFrame != nullptr;
}

// Moves the finished packets from an encoder to the file. It ends normally when the encoder wants
// more input or, after a flush, has nothing left.
bool Renderer::Drain(AVCodecContext* encoder, AVStream* stream)
{
    for (;;) {
        const int got = avcodec_receive_packet(encoder, m_packet.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) {
            Fail("the encoder failed");
            return false;
        }
        // Writing the header may have changed the stream's time base, so timestamps are converted
        // rather than passed through.
        av_packet_rescale_ts(m_packet.get(), encoder->time_base, stream->time_base);
        m_packet->stream_index = stream->index;
        // The call takes over the packet's data and leaves the packet blank, which is why it can
        // be reused without an unref.
        if (const int written = av_interleaved_write_frame(m_output, m_packet.get()); written < 0) {
            FailWith(written);
            return false;
        }
    }
}

bool Renderer::EncodeVideo(AVFrame* frame)
{
    // A null frame starts the flush. Since Drain empties the encoder after each send, the next
    // frame is not turned away for waiting output.
    if (avcodec_send_frame(m_video.get(), frame) < 0) {
        Fail("the video encoder failed");
        return false;
    }
    return Drain(m_video.get(), m_videoStream);
}

bool Renderer::EncodeAudio(AVFrame* frame)
{
    if (avcodec_send_frame(m_audio.get(), frame) < 0) {
        Fail("the sound encoder failed");
        return false;
    }
    return Drain(m_audio.get(), m_audioStream);
}

// Mixes and encodes the sound track up to sample until.
bool Renderer::WriteSound(int64_t until)
{
    const int channels = m_job.channels;
    std::vector<float> mix;
    while (m_samplesWritten < until) {
        // A fixed chunk may run past until. The next call then has less to do, or nothing, and the
        // end of the track is filled with silence.
        const int count = m_fixedChunk
                              ? m_audioChunk
                              : int(std::min<int64_t>(m_audioChunk, until - m_samplesWritten));
        const int64_t first = m_samplesWritten;
        // Starting from zeros makes stretches without a clip silent and lets overlapping clips add
        // up.
        mix.assign(size_t(count) * size_t(channels), 0.0f);
        for (int i = 0; i < m_job.soundCount; ++i) {
            const moviebuildmodule::AudioClip& clip = m_job.sounds[i];
            // Both ends are converted from timeline positions, not start plus a converted length,
            // so clips that touch in time also meet at the same sample.
            const int64_t begin = av_rescale(clip.start, m_job.sampleRate, kUnits);
            const int64_t end = av_rescale(clip.start + clip.length, m_job.sampleRate, kUnits);
            if (end <= first || begin >= first + count) continue;
            // The reader opens when its clip first reaches a chunk and then reads on from chunk to
            // chunk, so the chunks must be mixed in rising order.
            auto found = m_sounds.find(i);
            if (found == m_sounds.end()) {
                auto reader = std::make_unique<SoundReader>();
                if (!reader->Open(clip.path, m_job.sampleRate, channels, clip.mediaStart)) {
                    Fail(std::string("the sound of \"") + clip.path + "\" cannot be read");
                    return false;
                }
                found = m_sounds.emplace(i, std::move(reader)).first;
            }
            // The part of this chunk the clip covers. For a chunk at sample 1000 with 1024
            // samples, a clip from 1500 to 1800 gives from 500 and to 800.
            const int from = int(std::max<int64_t>(begin - first, 0));
            const int to = int(std::min<int64_t>(end - first, count));
            found->second->MixInto(
                mix.data() + size_t(from) * size_t(channels), to - from, [&](int k) {
                    // k counts from the first covered sample, so from has to be added back before
                    // converting to time within the clip.
                    const int64_t t =
                        av_rescale(first + from + k, kUnits, m_job.sampleRate) - clip.start;
                    const int64_t offset = std::clamp<int64_t>(t, 0, clip.length);
                    // The same envelope as AudioClip::VolumeAt. With a rise from 0.25 to 1.0 over
                    // 2 seconds, the level after 1 second is 0.625.
                    if (clip.fadeIn > 0 && offset < clip.fadeIn)
                        return clip.startVolume + (clip.mainVolume - clip.startVolume) *
                                                      double(offset) / double(clip.fadeIn);
                    const int64_t outStart = clip.length - clip.fadeOut;
                    if (clip.fadeOut > 0 && offset > outStart)
                        return clip.mainVolume + (clip.endVolume - clip.mainVolume) *
                                                     double(offset - outStart) /
                                                     double(clip.fadeOut);
                    return clip.mainVolume;
                });
            // The clip ends in this chunk, so its file can be closed. The iterator found is
            // invalid after this.
            if (end <= first + count) m_sounds.erase(i);
        }
        // The sum of overlapping clips can pass full level, so it is limited before conversion.
        for (float& sample : mix) sample = std::clamp(sample, -1.0f, 1.0f);

        // The encoder may still hold the previous chunk, so each one gets a fresh buffer.
        av_frame_unref(m_audioFrame.get());
        m_audioFrame->format = m_audio->sample_fmt;
        m_audioFrame->sample_rate = m_job.sampleRate;
        m_audioFrame->nb_samples = count;
        av_channel_layout_copy(&m_audioFrame->ch_layout, &m_audio->ch_layout);
        if (av_frame_get_buffer(m_audioFrame.get(), 0) < 0) return false;
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(mix.data())};
        if (swr_convert(m_sampleConverter.get(), m_audioFrame->data, count, in, count) < 0)
            return false;
        m_audioFrame->pts = first;
        if (!EncodeAudio(m_audioFrame.get())) return false;
        m_samplesWritten += count;
    }
    return true;
}

// Gives the clip's frame at timeline time t, loading the clip on first use. The reference points
// into the clip's own entry; a std::map does not move entries when others are added, so Compose
// can hold the frames of two clips at once.
const BgrFrame& Renderer::ClipFrame(int index, int64_t t)
{
    const moviebuildmodule::VideoClip& clip = m_job.clips[index];
    ActiveClip& active = m_clips[index];
    if (!active.ready) {
        active.ready = true;
        if (clip.picture) {
            active.picture.Reset(m_job.width, m_job.height);
            // The caller draws straight into the frame. If there is no callback or it fails, the
            // frame is set up anew, so a half-drawn picture is not kept.
            if (!m_job.loadPicture ||
                !m_job.loadPicture(m_job.user, index, active.picture.pixels.data(),
                                   active.picture.Stride()))
                active.picture.Reset(m_job.width, m_job.height);
        } else {
            active.movie = std::make_unique<MovieFrames>();
            // A movie that cannot be decoded shows black for its time.
            (void)active.movie->Open(clip.path, m_job.width, m_job.height, m_job.rotation);
        }
    }
    if (clip.picture) return active.picture;
    // A movie counts time from its own start, not from that of the timeline.
    return active.movie->At(t - clip.start);
}

// Mixes the lower clip's frame a with the upper clip's frame b; clip is the upper clip, whose
// effect and wipe number decide how.
void Renderer::Blend(const BgrFrame& a, const BgrFrame& b, int clip, double progress, BgrFrame& out)
{
    const moviebuildmodule::VideoClip& c = m_job.clips[clip];
    const size_t pixels = size_t(m_job.width) * size_t(m_job.height);
    const uint8_t* pa = a.pixels.data();
    const uint8_t* pb = b.pixels.data();
    uint8_t* po = out.pixels.data();
    if (c.effect && std::strcmp(c.effect, kSmpteWipeEffect) == 0) {
        auto found = m_wipes.find(c.wipe);
        if (found == m_wipes.end())
            found = m_wipes.emplace(c.wipe, MakeWipeMask(c.wipe, m_job.width, m_job.height)).first;
        const std::vector<uint16_t>& mask = found->second;
        // A mask of another size, including an empty one, cannot be applied, and the cross-fade
        // below is used instead.
        if (mask.size() == pixels) {
            // Progress 0.25 gives 16384, and pixels with a smaller mask value already show b. At
            // 1.0 the threshold is 65536, above any 16-bit value, so b fills the frame; at 0 no
            // pixel does.
            const uint32_t threshold = uint32_t(std::clamp(progress, 0.0, 1.0) * 65536.0);
            for (size_t i = 0; i < pixels; ++i) {
                const uint8_t* from = mask[i] < threshold ? pb : pa;
                std::memcpy(po + i * 3, from + i * 3, 3);
            }
            return;
        }
    }
    // A cross-fade (also for an effect that is not drawn).
    const int w = int(std::lround(std::clamp(progress, 0.0, 1.0) * 256.0));
    const size_t bytes = pixels * 3;
    // Adding 128 rounds to the nearest value. For a = 100, b = 200 and w = 64 the sum is 32128,
    // which shifts down to 125. With w at 256 the result is exactly b.
    for (size_t i = 0; i < bytes; ++i) po[i] = uint8_t((pa[i] * (256 - w) + pb[i] * w + 128) >> 8);
}

// Composes the frame at time t into out. key names what it shows when that is one unchanging
// picture (the clip's index), else -1, so that an unchanged frame is not composed again.
void Renderer::Compose(int64_t t, BgrFrame& out, int& key)
{
    // The last clip in job order that covers t is on top, and the one found before it lies below.
    // stop is exclusive, so a clip that starts where another ends does not overlap it.
    int top = -1, below = -1;
    for (int i = 0; i < m_job.clipCount; ++i) {
        if (m_job.clips[i].start <= t && t < m_job.clips[i].stop) {
            below = top;
            top = i;
        }
    }
    if (top < 0) {
        key = -2;
        std::fill(out.pixels.begin(), out.pixels.end(), 0);
        return;
    }
    const moviebuildmodule::VideoClip& clip = m_job.clips[top];
    // The last condition keeps the division for progress from having a zero divisor. Without a
    // clip below, the top one is shown plain.
    const bool inTransition = clip.effect != nullptr && below >= 0 && t >= clip.transitionStart &&
                              t < clip.transitionStop && clip.transitionStop > clip.transitionStart;
    if (!inTransition) {
        // out still holds this picture from the previous call, so the caller must pass the same
        // frame and key each time.
        if (clip.picture && key == top) return;
        out.pixels = ClipFrame(top, t).pixels;
        key = clip.picture ? top : -1;
        return;
    }
    // Runs from 0 up to just under 1: with a transition from 20,000,000 to 30,000,000, t =
    // 25,000,000 gives 0.5.
    const double progress =
        double(t - clip.transitionStart) / double(clip.transitionStop - clip.transitionStart);
    const BgrFrame& a = ClipFrame(below, t);
    const BgrFrame& b = ClipFrame(top, t);
    Blend(a, b, top, progress, out);
    key = -1;
}

// Writes the whole movie. A false result with an empty error means the progress callback
// cancelled; other failures carry a text.
bool Renderer::Run(std::string& error)
{
    const auto failed = [&] {
        error = m_failure.empty() ? "the movie could not be written" : m_failure;
        return false;
    };
    // Later steps divide by the frame rate and the length, so neither may be zero.
    if (m_job.width <= 0 || m_job.height <= 0 || m_job.frameRate <= 0 || m_job.length <= 0) {
        Fail("the movie has no frames");
        return failed();
    }
    const bool sound = m_job.soundCount > 0;
    if (sound && (m_job.channels < 1 || m_job.channels > 2 || m_job.sampleRate <= 0)) {
        Fail("the sound format is not supported");
        return failed();
    }
    // Both streams have to exist before the header is written. The sound stream is added only when
    // there are sound clips.
    if (!OpenOutput() || !OpenVideo() || (sound && !OpenAudio())) return failed();
    if (const int opened = avio_open(&m_output->pb, m_job.output, AVIO_FLAG_WRITE); opened < 0) {
        FailWith(opened);
        return failed();
    }
    if (const int written = avformat_write_header(m_output, nullptr); written < 0) {
        FailWith(written);
        return failed();
    }
    m_headerWritten = true;

    // Also true for a named encoder whose first format is BGR24, since its frames need no
    // conversion either.
    const bool raw = m_video->pix_fmt == AV_PIX_FMT_BGR24;
    // A started frame counts as a whole one: 10.05 seconds at 15 frames a second is 150.75, so 151
    // frames. The small subtraction stops a rounding error from adding a frame to an exact length.
    const int64_t frames = std::max<int64_t>(
        1, int64_t(std::ceil(double(m_job.length) * m_job.frameRate / kUnits - 1e-6)));
    BgrFrame composed;
    composed.Reset(m_job.width, m_job.height);
    // Differs from the clip indexes and from the values Compose sets, so the first frame is always
    // filled.
    int key = -3;
    int lastPercent = -1;
    int nextDone = 0;
    for (int64_t n = 0; n < frames; ++n) {
        // Computed from the frame number each time, so rounding does not add up. At 30 frames a
        // second, frame 1 is at 333,333 and frame 3 at exactly 1,000,000.
        const int64_t t = int64_t(std::llround(double(n) * kUnits / m_job.frameRate));
        const int previousKey = key;
        Compose(t, composed, key);
        // When the same picture stays on screen, the video frame already holds it and is sent
        // again with a new timestamp.
        if (key < 0 || key != previousKey) {
            // The encoder may still refer to the buffer of an earlier frame; in that case this
            // gives the frame its own copy to write to.
            if (av_frame_make_writable(m_videoFrame.get()) < 0) return failed();
            if (raw) {
                // The frame's rows may be padded to another stride, so the copy goes row by row.
                av_image_copy_plane(m_videoFrame->data[0], m_videoFrame->linesize[0],
                                    composed.pixels.data(), composed.Stride(), composed.Stride(),
                                    m_job.height);
            } else {
                // The call either reuses the old converter or frees it, so ownership is released
                // first and the result taken back.
                m_converter.reset(sws_getCachedContext(
                    m_converter.release(), m_job.width, m_job.height, AV_PIX_FMT_BGR24, m_job.width,
                    m_job.height, m_video->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr));
                if (!m_converter) return failed();
                const uint8_t* in[1] = {composed.pixels.data()};
                const int strides[1] = {composed.Stride()};
                sws_scale(m_converter.get(), in, strides, 0, m_job.height, m_videoFrame->data,
                          m_videoFrame->linesize);
            }
        }
        m_videoFrame->pts = n;
        if (!EncodeVideo(m_videoFrame.get())) return failed();
        if (sound) {
            // Sound is written up to the end of this frame, but not past the movie's length, so
            // the two streams grow together. At 25 frames a second and 44100 samples, frame 0
            // brings 1764 samples.
            const int64_t until =
                av_rescale(t + int64_t(kUnits / m_job.frameRate), m_job.sampleRate, kUnits);
            if (!WriteSound(std::min(until, av_rescale(m_job.length, m_job.sampleRate, kUnits))))
                return failed();
        }
        // Clips the render has passed free their pictures and decoders.
        for (auto it = m_clips.begin(); it != m_clips.end();) {
            if (m_job.clips[it->first].stop <= t)
                it = m_clips.erase(it);
            else
                ++it;
        }
        // Stops at the first clip still to end, so clips are reported in index order and no more
        // than once.
        while (nextDone < m_job.clipCount && m_job.clips[nextDone].stop <= t) {
            if (m_job.clipDone) m_job.clipDone(m_job.user, nextDone);
            ++nextDone;
        }
        const int percent = int(t * 100 / m_job.length);
        // Zero from the callback cancels. Both texts are cleared so that the caller can tell this
        // from a failure.
        if (m_job.progress && !m_job.progress(m_job.user, percent)) {
            m_failure.clear();
            error.clear();
            return false;
        }
        lastPercent = percent;
    }
    (void)lastPercent;
    // Encoders may hold frames back. The flush has to come before the trailer, after which no
    // packets can be written.
    if (!EncodeVideo(nullptr)) return failed();
    if (sound && !EncodeAudio(nullptr)) return failed();
    if (const int written = av_write_trailer(m_output); written < 0) {
        FailWith(written);
        return failed();
    }
    m_headerWritten = false;
    // Closing writes out the remaining buffer, so a full disk may show only here.
    if (const int closed = avio_closep(&m_output->pb); closed < 0) {
        FailWith(closed);
        return failed();
    }
    if (m_job.progress) (void)m_job.progress(m_job.user, 100);
    return true;
}

// Frees what Run left open after a failure. After a success pb is already null, so the file is not
// closed twice. The stream pointers belong to the output context and end with it.
void Renderer::Close()
{
    if (m_output) {
        if (m_output->pb) avio_closep(&m_output->pb);
        avformat_free_context(m_output);
        m_output = nullptr;
    }
}

// Runs a job for the module's caller. After any failure, a cancel included, the file at the output
// path is removed, so a false result leaves no partial movie.
bool Render(const moviebuildmodule::RenderJob* job, char* error, int errorSize)
{
    // Cleared first, so the text is readable even when the job is refused at once.
    if (error && errorSize > 0) error[0] = '\0';
    if (job == nullptr || job->output == nullptr) return false;
    std::string reason;
    bool ok = false;
    {
        // The inner scope destroys the renderer, and with it closes the file, before the file is
        // removed.
        Renderer renderer(*job);
        ok = renderer.Run(reason);
    }
    if (!ok) {
        std::remove(job->output);
        // A reason longer than the buffer is cut short, with its terminator kept.
        if (error && errorSize > 0) std::snprintf(error, size_t(errorSize), "%s", reason.c_str());
    }
    return ok;
}

// The version of the library loaded at run time, which can differ from the headers used to build
// the module.
unsigned LibraryVersion() { return avformat_version(); }

// The order of the entries has to follow the members of Api.
const moviebuildmodule::Api kApi = {moviebuildmodule::kApiVersion, Probe, Render, ListEncoders,
                                    LibraryVersion};

}  // namespace
}  // namespace moviebuild

// The one entry point of the module, exported under an unmangled name so that a loader can look it
// up. The table is static, so the caller does not free it.
extern "C" __attribute__((visibility("default"))) const moviebuildmodule::Api*
lumbra_moviebuild_api()
{
    return &moviebuild::kApi;
}
