// The bridge to the media back-end, a module of its own (liblumbra-media.so) that the media
// player loads when it opens its first clip: Qt Multimedia and the libraries under it add more
// than a dozen shared libraries that no start of the program should load and relocate before
// its first window.
//
// The interface is made of virtual functions, inline code and Qt value types only, so that the
// module needs no symbol of the program that loads it.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>

namespace mediamodule {

// What a back-end reports, always on the UI thread.
struct Events
{
    std::function<void()> ended;  // the clip played to its end
    // The clip cannot be read or played; the back-end's reason (empty when it gives none).
    std::function<void(const QString&)> failed;
    std::function<void(bool)> playingChanged;  // started (true) or stopped/paused (false)
    std::function<void(const QImage&)> frame;  // the latest picture (null when none)
};

// One clip playing: a back-end is made for one clip and dropped with Release.
class BackEnd
{
public:
    // Stops playing, reports nothing more and frees the back-end once control is back in the
    // event loop (Release may run inside one of the back-end's own reports).
    virtual void Release() = 0;

    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool IsSeekable() const = 0;
    // Length and position in milliseconds; the length is 0 or less while not known.
    virtual int64_t Duration() const = 0;
    virtual int64_t Position() const = 0;
    virtual void SetPosition(int64_t ms) = 0;
    virtual void SetMuted(bool muted) = 0;
    virtual bool IsMuted() const = 0;

protected:
    ~BackEnd() = default;
};

// The module's functions, for the UI thread.
struct Api
{
    int version;
    // Starts playing the local file path. withVideo hands its pictures to events.frame;
    // withAudio plays its sound (a clip without sound gets no sound output: the back-end would
    // look for a sound device for nothing). Null when no back-end can be made.
    BackEnd* (*open)(const QString& path, bool withVideo, bool withAudio, bool muted,
                     Events events);
};

// Raised whenever Api, BackEnd or Events change, so that a module of another build is refused.
inline constexpr int kApiVersion = 2;

// The module's file name and the one symbol it exports: a function returning its Api.
inline constexpr const char* kModuleName = "liblumbra-media.so";
inline constexpr const char* kEntryName = "lumbra_media_api";
using EntryFunction = const Api* (*)();

}  // namespace mediamodule
