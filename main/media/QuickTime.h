// One movie opened for what the movie tools do with it: counting its frames, selecting a range
// of them and writing that range to a file of its own as a stream copy (no frame is encoded
// again). Every container the movie reader knows opens here (QuickTime, AVI, MPEG-4...), not
// only ".mov". Editing a movie in place (cut, copy and paste through a clipboard) is not
// offered.
//
// Threads: an object is used by one thread at a time; the file work may run on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "playback/VideoInfo.h"

class CQuickTime
{
public:
    CQuickTime() = default;
    virtual ~CQuickTime() = default;
    CQuickTime(const CQuickTime&) = delete;
    CQuickTime& operator=(const CQuickTime&) = delete;

    // Opens the movie at path (closing any open one): false for an empty path or a file that
    // holds no video stream; the object is then closed.
    virtual bool Open(const std::string& path);
    virtual void Close();
    bool IsOpen() const { return m_open; }
    const std::string& Path() const { return m_path; }
    // The file name after the last '/'; empty when closed.
    std::string GetFileName() const;

    // Frames of the open movie (0 when closed) and of a movie file (0 when it cannot be read).
    int CountFrames() const { return m_open ? static_cast<int>(m_frames.count) : 0; }
    static int CountFramesInFile(const std::string& path);
    // The time of the last frame in milliseconds, of the open movie and of a movie file; 0 when
    // closed, unreadable or without frames.
    int64_t GetLastFrameTime() const;
    static int64_t GetLastFrameTimeInFile(const std::string& path);
    // Frames per second (0 when the file does not tell) and length in milliseconds (-1 when
    // not known) of the open movie.
    double GetFrameRate() const { return m_frames.frameRate; }
    int64_t GetDuration() const { return m_frames.durationMs; }

    // The selection, in frames: first inclusive, last exclusive. Opening selects everything.
    void SelectAll();
    // Orders and bounds the pair as the media player does: a negative first becomes 0, a last
    // beyond the movie its frame count, a reversed pair is swapped, an empty one made one frame.
    void SetSelection(int64_t first, int64_t last);
    int64_t SelectionFirst() const { return m_first; }
    int64_t SelectionLast() const { return m_last; }

    // Writes the selection (widened to the key frames around it) to path, in the container of
    // path's extension, through a hidden file beside it that replaces path only once complete
    // (SaveVideoRange): a failed, cancelled or killed save leaves path as it was and no file of
    // its own behind. progress gets 0 to 1000 and returns false to stop; reason gets the cause
    // of a failed write.
    CopyOutcome SaveSelection(const std::string& path,
                              const std::function<bool(int permille)>& progress = {},
                              std::string* reason = nullptr) const;

private:
    static int64_t LastFrameTime(const VideoFrames& frames);

    std::string m_path;
    VideoFrames m_frames;
    int64_t m_first = 0;
    int64_t m_last = 0;
    bool m_open = false;
};
