// The bridge to the movie encoder, a module of its own (liblumbra-movieencode.so) loaded on the
// first build of an MPEG-1 or QuickTime-format movie or the first look at the encoder lists:
// the movie libraries it needs would otherwise load with every start of the program.
#pragma once

#include <cstdint>

namespace movieencode {

// Called with a percentage and the caller's user value during long work; 0 stops the work.
using ProgressFunction = int (*)(int percent, void* user);

// Receives one name of a list.
using NameSink = void (*)(const char* name, void* user);

// What the encoder knows of a movie file.
struct MovieFacts
{
    int width = 0;
    int height = 0;
    double frameRate = 0;  // frames per second, 0 when unknown
    int64_t frameCount = 0;
    int64_t durationMs = 0;
    bool hasVideo = false;
    bool hasAudio = false;
    int sampleRate = 0;
    int channels = 0;
};

// How the QuickTime-format export compresses: codec names are the encoder library's; a frame
// rate of 0 follows the source; a data rate of 0 sets none.
struct MovSettings
{
    char videoCodec[64] = "mpeg4";
    int quality = 75;      // 0..100, used when no data rate is set
    double frameRate = 0;  // frames per second
    int keyFrameRate = 0;  // a key frame every that many frames; 0: the encoder's choice
    int dataRate = 0;      // bytes per second for the whole movie
    char audioCodec[64] = "aac";
    int sampleRate = 0;         // 0: the source's
    int channels = 0;           // 0: the source's
    int audioBitRate = 128000;  // bits per second, for compressing codecs
};

// Ends of EncodeMpeg1 (0: done); the other codes say where it stopped.
enum Mpeg1Code : int
{
    kMpeg1Done = 0,
    kMpeg1Stopped = 1,         // the progress function said stop, or memory ran out
    kMpeg1BadFrameRate = 2,    // the input's rate maps to no MPEG-1 rate
    kMpeg1CannotOpen = 7,      // the input cannot be opened
    kMpeg1NotAMovie = 8,       // its information cannot be read
    kMpeg1NoVideo = 31,        // no video stream
    kMpeg1NoFrame = 9,         // the first frame cannot be decoded
    kMpeg1TooLarge = 11,       // width or height 4096 or more
    kMpeg1NoAudio = 12,        // sound asked for but none there
    kMpeg1BadAudio = 15,       // sound not 8- or 16-bit PCM at 11025, 22050 or 44100 Hz
    kMpeg1WriteFailed = 20,    // an output or side file cannot be written
    kMpeg1EncoderMissing = 21  // the encoder library lacks MPEG-1 video or layer II audio
};

// The module's functions; each is safe on any thread (one encoding per call, no shared state)
// and never throws.
struct Api
{
    int version;
    // The names of the encoders offered for video (kind 0) or audio (kind 1) into container
    // "avi" or "mov".
    void (*listEncoders)(int kind, const char* container, NameSink sink, void* user);
    // The sample rates an audio encoder takes (0 once when it takes any).
    void (*listSampleRates)(const char* encoder, void (*sink)(int rate, void* user), void* user);
    bool (*probe)(const char* path, MovieFacts* facts);
    // Turns an AVI (any movie the library reads) into an MPEG-1 system stream: see
    // Mpeg1Encoder.h for the side files and the frame-rate rule.
    int (*encodeMpeg1)(const char* input, const char* output, bool withAudio,
                       ProgressFunction progress, void* user);
    // Recompresses source into a QuickTime-format movie at output; false with a reason in
    // error (size errorSize) when it could not, or when progress said stop.
    bool (*exportMov)(const char* source, const char* output, const MovSettings* settings,
                      ProgressFunction progress, void* user, char* error, int errorSize);
    // Joins an MPEG-1 video stream and a layer II stream (audio null or empty: none) into an
    // MPEG-1 system stream at output; a Mpeg1Code.
    int (*multiplexMpeg1)(const char* video, const char* audio, const char* output);
};

inline constexpr int kApiVersion = 2;
inline constexpr const char* kModuleName = "liblumbra-movieencode.so";
inline constexpr const char* kEntryName = "lumbra_movieencode_api";

// The loaded module's table, or null when it is missing or of another build.
const Api* LoadModule();

}  // namespace movieencode
