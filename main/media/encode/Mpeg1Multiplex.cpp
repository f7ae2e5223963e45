// The container writer of the MPEG-1 output: the elementary streams the passes wrote, joined
// into one system stream.
#include <algorithm>

#include "main/media/encode/EncodeStreams.h"
#include "main/media/encode/Mpeg1Writer.h"

namespace movieencode {
namespace {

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

}  // namespace

int Multiplex(const std::string& videoPath, const std::string& audioPath, const std::string& output)
{
    // The video, and the sound when there is a sound stream.
    ElementaryInput parts[2];
    const size_t count = audioPath.empty() ? 1 : 2;
    parts[0].input = media::OpenLocalMediaFile(videoPath, av_find_input_format("mpegvideo"));
    if (count == 2)
        parts[1].input = media::OpenLocalMediaFile(audioPath, av_find_input_format("mp3"));
    parts[1].done = count == 1;
    for (size_t i = 0; i < count; ++i)
        if (!parts[i].input || avformat_find_stream_info(parts[i].input.get(), nullptr) < 0 ||
            parts[i].input->nb_streams < 1)
            return movieencode::kMpeg1WriteFailed;

    OutputPtr muxer = media::OpenOutput(output, "mpeg");
    if (!muxer) return movieencode::kMpeg1WriteFailed;
    for (size_t i = 0; i < count; ++i) {
        const AVStream& in = *parts[i].input->streams[0];
        parts[i].out = avformat_new_stream(muxer.get(), nullptr);
        if (!parts[i].out || avcodec_parameters_copy(parts[i].out->codecpar, in.codecpar) < 0)
            return movieencode::kMpeg1WriteFailed;
        parts[i].out->codecpar->codec_tag = 0;
    }
    const AVStream& videoIn = *parts[0].input->streams[0];
    AVRational frameRate =
        videoIn.avg_frame_rate.num > 0 ? videoIn.avg_frame_rate : videoIn.r_frame_rate;
    if (frameRate.num <= 0) frameRate = {30, 1};
    parts[0].out->time_base = av_inv_q(frameRate);
    const int sampleRate =
        count == 2 ? std::max(1, parts[1].input->streams[0]->codecpar->sample_rate) : 1;
    if (count == 2) parts[1].out->time_base = {1, sampleRate};
    if (avformat_write_header(muxer.get(), nullptr) < 0) return movieencode::kMpeg1WriteFailed;
    // The muxer may change the time bases; the steps follow them.
    parts[0].step = av_rescale_q(1, av_inv_q(frameRate), parts[0].out->time_base);
    if (count == 2) parts[1].step = av_rescale_q(1152, {1, sampleRate}, parts[1].out->time_base);

    PacketPtr packet(av_packet_alloc());
    for (;;) {
        // The stream behind in time goes next, so the muxer's buffers stay small.
        ElementaryInput* part = nullptr;
        for (ElementaryInput& each : parts) {
            if (each.done) continue;
            if (!part ||
                av_compare_ts(each.next, each.out->time_base, part->next, part->out->time_base) < 0)
                part = &each;
        }
        if (!part) break;
        if (av_read_frame(part->input.get(), packet.get()) < 0) {
            part->done = true;
            continue;
        }
        packet->stream_index = part->out->index;
        packet->pts = packet->dts = part->next;
        packet->duration = part->step;
        packet->pos = -1;
        part->next += part->step;
        if (av_interleaved_write_frame(muxer.get(), packet.get()) < 0)
            return movieencode::kMpeg1WriteFailed;
    }
    if (av_write_trailer(muxer.get()) < 0) return movieencode::kMpeg1WriteFailed;
    if (avio_closep(&muxer->pb) < 0) return movieencode::kMpeg1WriteFailed;
    return movieencode::kMpeg1Done;
}

int MultiplexMpeg1(const char* video, const char* audio, const char* output)
{
    if (!video || !output) return movieencode::kMpeg1CannotOpen;
    return Multiplex(video, audio ? audio : "", output);
}

}  // namespace movieencode
