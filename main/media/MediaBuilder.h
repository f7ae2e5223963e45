// The media builder: turns an ordered list of pictures and movie clips, music files and the
// movies' own sound into one AVI movie. The timeline (clips, random transitions, sound under
// volume envelopes) is laid out here; the frames are composed, encoded and written by the movie
// build module (liblumbra-moviebuild.so), loaded on first use.
#pragma once

#include "main/media/TransitionList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CqvImage;

// A rectangle given by its edges, right and bottom exclusive.
struct MediaRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const MediaRect&) const = default;
};

// Places a rectangle of source's size inside target keeping its aspect ratio, centred; a source
// smaller than the target in both directions keeps its size unless enlarge is set.
void FitRectKeepAspect(const MediaRect& source, MediaRect& target, bool enlarge);

// The picture as a movie frame: rotated by the image library's rotation code (0 none), fitted
// into width x height without enlarging and centred on black, in 8-bit colour; null when it
// cannot be made.
std::unique_ptr<CqvImage> PrepareMoviePicture(std::unique_ptr<CqvImage> picture, int width,
                                              int height, int rotation);

// Progress of a build: a percentage with the caller's user value (0 as a keep-alive, -1 once
// when rendering begins); false asks the build to stop.
using MediaProgressFn = bool (*)(int percent, void* user);

// An encoder the movie writer can use: its short name (what a request names) and its
// description.
struct MediaEncoder
{
    std::string name;
    std::string description;
};

// Encoders that can write into an AVI movie, video or sound; empty when the movie build module
// cannot be loaded.
std::vector<MediaEncoder> ListMovieEncoders(bool video);

// The sound format the movie's sound track is written in; a zero field takes its default
// (2 channels, 44100 samples a second, 16 bits).
struct MediaAudioFormat
{
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
};

// What one build makes.
struct MovieBuildRequest
{
    std::vector<std::string> sources;  // pictures and movies, in order
    std::vector<std::string> sounds;   // music files, in order
    std::string output;                // the AVI file to write
    bool convert = false;              // the request converts one movie
    std::string videoCodec;            // encoder name (ListMovieEncoders); empty: uncompressed
    std::string audioCodec;            // encoder name; empty: uncompressed PCM
    MediaAudioFormat audioFormat;      // format of the sound track
    int videoBitRate = 0;              // bits a second for a chosen video encoder; 0: its default
    // When output is an intermediate movie in a work folder that is converted afterwards: the
    // movie the user chose, which errors name, and the least bytes a second it can take with a
    // sound track (pictures alone can shrink to almost nothing): a folder without room for that
    // is refused before anything is rendered.
    std::string finalOutput;
    uint64_t finalSoundBytesPerSecond = 0;
};

class CMediaBuilder
{
public:
    CMediaBuilder();
    virtual ~CMediaBuilder();
    CMediaBuilder(const CMediaBuilder&) = delete;
    CMediaBuilder& operator=(const CMediaBuilder&) = delete;

    void SetFrameSize(int width, int height);
    // 0 no sound; 1 only the movies' own sound; 2 music that pauses while a movie's sound
    // plays; 3 music going on under a movie's sound (levels by the mix level); 4 only music.
    void SetSoundMode(int mode);
    void SetFrameRate(double rate);
    void SetUseTransitions(bool use);
    void SetPictureDuration(double seconds);
    void SetTransitionDuration(double seconds);
    // The movies' share of the sound in mode 3, clamped to 0..1.
    void SetMixLevel(double level);
    // Kept for callers that ask for scratch files to go as soon as rendering has passed their
    // clip; the builder makes none (frames are composed in memory and movies decoded where
    // they lie), and a clip's decoded pictures are always freed once rendering has passed it.
    void SetDeleteDuringRender(bool on);
    // Rotation code of the image library applied to every picture and movie frame; 0 none.
    void SetRotation(int code);
    void SetTransitions(const std::vector<DirectShowTransition>& transitions);
    void SetProgressCallback(MediaProgressFn callback, void* user);

    int FrameWidth() const { return m_width; }
    int FrameHeight() const { return m_height; }
    int SoundMode() const { return m_soundMode; }
    double FrameRate() const { return m_frameRate; }
    bool UseTransitions() const { return m_useTransitions; }
    double PictureDuration() const { return m_pictureDuration; }
    double TransitionDuration() const { return m_transitionDuration; }
    double MixLevel() const { return m_mixLevel; }
    int Rotation() const { return m_rotation; }
    const std::vector<DirectShowTransition>& Transitions() const { return m_transitions; }

    // Writes the movie; true when the output file was written. On false nothing the build made
    // is left at the output path and a file that was there before is untouched. Runs on the
    // caller's thread (a worker); the progress callback can stop it.
    [[nodiscard]] bool Build(MovieBuildRequest request);

    // Why the last Build failed, for the user (empty after success or a stop): the file and
    // the system's reason where a file failed.
    const std::string& LastError() const { return m_lastError; }
    // After Build: the pictures and movies that could not be read, in their order; they are
    // missing from the movie (a picture that fails while rendering shows black for its time).
    const std::vector<std::string>& LeftOut() const { return m_leftOut; }

private:
    bool Report(int percent);

    int m_width = 320;
    int m_height = 240;
    int m_soundMode = 3;
    double m_frameRate = 15.0;
    bool m_useTransitions = false;
    double m_pictureDuration = 3.0;
    double m_transitionDuration = 1.5;
    double m_mixLevel = 0.5;
    bool m_deleteDuringRender = false;
    int m_rotation = 0;
    std::vector<DirectShowTransition> m_transitions;
    MediaProgressFn m_callback = nullptr;
    void* m_user = nullptr;
    std::string m_lastError;
    std::vector<std::string> m_leftOut;
};

// The bytes a movie of seconds length is expected to take on disk: uncompressed pictures and
// PCM sound by their size, compressed ones by their bit rate; an encoder without a bit rate
// counts as none (0 for its stream).
uint64_t EstimateMovieBytes(double seconds, int width, int height, double fps,
                            const std::string& videoCodec, int videoBitRate, bool sound,
                            const MediaAudioFormat& format, const std::string& audioCodec);

// A size on disk in words that stay true at every scale: bytes under 1 KB, whole KB under 1 MB,
// MB with one decimal under 10 MB and whole MB above ("512 bytes", "124 KB", "1.5 MB", "37 MB").
// roundUp rounds up, for what something needs; else down, for what is free, so that a free
// space never shows larger than it is (124 KB is never "0 MB", nor 1.99 MB "2 MB").
std::string DiskSizeText(uint64_t bytes, bool roundUp);

// Empty when the folder holding path has room for bytes, else the message that says how much
// is needed and free (the check is skipped when the free space cannot be read).
std::string CheckFreeSpace(const std::string& path, uint64_t bytes);
// The same for the movie the user chose, whose name the message gives.
std::string CheckFreeSpaceForMovie(const std::string& movie, uint64_t bytes);
