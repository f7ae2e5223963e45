// The movie encoder module: MPEG-1 system streams (MPEG-1 video and layer II audio) and
// QuickTime-format movies written with libavcodec and libavformat, behind the plain table of
// main/media/MovieEncodeModule.h. The writers live in Mpeg1Writer.cpp (with the multiplexer in
// Mpeg1Multiplex.cpp) and MovExport.cpp; the video and sound paths they share in
// PictureConverter.h and SoundConverter.h; this file holds the lists, the probe and the table.
#include <cmath>
#include <set>
#include <string>

#include "main/media/MovieEncodeModule.h"
#include "main/media/encode/EncodeStreams.h"
#include "main/media/encode/MovExport.h"
#include "main/media/encode/Mpeg1Writer.h"

namespace movieencode {
namespace {

void ListEncoders(int kind, const char* container, movieencode::NameSink sink, void* user)
{
    media::QuietMediaLibraries();
    const AVOutputFormat* format = av_guess_format(container, nullptr, nullptr);
    if (!format || !sink) return;
    const AVMediaType type = kind == 0 ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    std::set<std::string> seen;
    void* state = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&state)) {
        if (!av_codec_is_encoder(codec) || codec->type != type) continue;
        // Hardware and experimental encoders fail on most machines or write odd files.
        if (codec->capabilities & (AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_EXPERIMENTAL)) continue;
        if (avformat_query_codec(format, codec->id, FF_COMPLIANCE_NORMAL) != 1) continue;
        if (seen.insert(codec->name).second) sink(codec->name, user);
    }
}

void ListSampleRates(const char* name, void (*sink)(int rate, void* user), void* user)
{
    const AVCodec* codec = name ? avcodec_find_encoder_by_name(name) : nullptr;
    if (!codec || !sink) return;
    if (!codec->supported_samplerates) {
        sink(0, user);
        return;
    }
    for (const int* rate = codec->supported_samplerates; *rate != 0; ++rate) sink(*rate, user);
}

bool Probe(const char* path, MovieFacts* facts)
{
    if (!path || !facts) return false;
    InputPtr input = media::OpenMedia(path);
    if (!input) return false;
    *facts = MovieFacts{};
    const media::StreamFacts found = media::Probe(*input);
    facts->hasVideo = found.video >= 0;
    facts->width = found.width;
    facts->height = found.height;
    facts->frameRate = found.frameRate;
    facts->frameCount = found.frameCount;
    facts->hasAudio = found.audio >= 0;
    facts->sampleRate = found.sampleRate;
    facts->channels = found.channels;
    facts->durationMs = found.durationUs / 1000;
    if (facts->frameCount <= 0 && facts->frameRate > 0)
        facts->frameCount = std::llround(facts->durationMs * facts->frameRate / 1000.0);
    return facts->hasVideo || facts->hasAudio;
}

constexpr Api kApi = {
    kApiVersion, ListEncoders, ListSampleRates, Probe, EncodeMpeg1, ExportMov, MultiplexMpeg1,
};

}  // namespace
}  // namespace movieencode

extern "C" __attribute__((visibility("default"))) const movieencode::Api* lumbra_movieencode_api()
{
    return &movieencode::kApi;
}
