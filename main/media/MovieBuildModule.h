// The bridge to the movie build module (liblumbra-moviebuild.so), loaded on first use: it
// measures movies and music, and renders a laid-out timeline (pictures, movie clips,
// transitions, sound clips under volume envelopes) into an AVI file through FFmpeg's libraries,
// which the program itself never links.
#pragma once

#include <cstdint>

namespace moviebuildmodule {

// One video clip of the timeline (times in 100 ns units). A picture's frame comes from the job's
// loadPicture; a movie is decoded from path. effect is null, or the identifier of the transition
// through which the clip comes in over the clips below it between transitionStart and
// transitionStop (wipe is the SMPTE wipe number).
struct VideoClip
{
    const char* path;
    int picture;
    int64_t start;
    int64_t stop;
    const char* effect;
    int wipe;
    int64_t transitionStart;
    int64_t transitionStop;
};

// One sound clip: path plays from mediaStart for length at start, its level rising from
// startVolume to mainVolume over fadeIn and going to endVolume over the last fadeOut.
struct AudioClip
{
    const char* path;
    int64_t start;
    int64_t mediaStart;
    int64_t length;
    int64_t fadeIn;
    int64_t fadeOut;
    double startVolume;
    double mainVolume;
    double endVolume;
};

struct RenderJob
{
    const char* output;  // the AVI file written (removed again when rendering fails)
    int width;
    int height;
    double frameRate;
    int64_t length;  // the movie's length
    const VideoClip* clips;
    int clipCount;
    const AudioClip* sounds;
    int soundCount;
    int channels;  // of the sound track; no sound track when soundCount is 0
    int sampleRate;
    int bitsPerSample;
    const char* videoCodec;  // encoder name, or empty for uncompressed pictures
    const char* audioCodec;  // encoder name, or empty for PCM
    int videoBitRate;        // 0: the encoder's default
    int rotation;            // turn or mirror of movie frames: the image library's rotation codes
    void* user;
    // Fills the frame (width x height, 8-bit blue, green, red, rows top first) with clip's
    // picture; false when it cannot be read (the clip then shows black).
    bool (*loadPicture)(void* user, int clip, unsigned char* pixels, int stride);
    // The render position as a percentage; false stops rendering.
    bool (*progress)(void* user, int percent);
    // Rendering has passed the end of clip (its scratch file may go).
    void (*clipDone)(void* user, int clip);
};

// What a file holds: a length (100 ns units) and its streams; false when it is no media file.
struct MediaInfo
{
    int64_t length;
    int hasVideo;
    int hasAudio;
    double frameRate;
    int width;
    int height;
};

struct Api
{
    int version;
    bool (*probe)(const char* path, MediaInfo* info);
    // false with the reason in error (at most errorSize bytes, terminated); an empty reason
    // means the progress callback stopped it.
    bool (*render)(const RenderJob* job, char* error, int errorSize);
    // Calls add for each encoder that can write into an AVI file, video or sound.
    void (*listEncoders)(int video, void* user,
                         void (*add)(void* user, const char* name, const char* description));
    // Version of libavformat, libavcodec and libavutil as major x 65536 + minor x 256 + micro.
    unsigned (*libraryVersion)();
};

inline constexpr int kApiVersion = 1;
inline constexpr const char* kModuleName = "liblumbra-moviebuild.so";
inline constexpr const char* kEntryName = "lumbra_moviebuild_api";

// The loaded module's table, or null when it cannot be loaded (reason on standard error).
const Api* Load();

}  // namespace moviebuildmodule
