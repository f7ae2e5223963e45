/*
 * Keeps a movie's path, frame data and selected range, and leaves the file work to
 * CountVideoFrames and SaveVideoRange. Open fills these and Close resets them. Saving passes on
 * the path, not an open file, so the movie must still be there by then.
 */
#include "main/media/QuickTime.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "framework/FileUtils.h"

bool CQuickTime::Open(const std::string& path)
{
    Close();
    if (path.empty() || !CountVideoFrames(path, m_frames) || m_frames.count <= 0) {
        // Clears what a failed count may have left in m_frames, since GetFrameRate and GetDuration
        // read it without asking m_open.
        Close();
        return false;
    }
    m_path = path;
    m_open = true;
    // Needs m_open and the frame count set first, or it would select nothing.
    SelectAll();
    return true;
}

void CQuickTime::Close()
{
    m_open = false;
    m_path.clear();
    m_frames = VideoFrames{};
    m_first = m_last = 0;
}

std::string CQuickTime::GetFileName() const
{
    const size_t slash = m_path.rfind('/');
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

int CQuickTime::CountFramesInFile(const std::string& path)
{
    VideoFrames frames;
    return CountVideoFrames(path, frames) ? static_cast<int>(frames.count) : 0;
}

int64_t CQuickTime::LastFrameTime(const VideoFrames& frames)
{
    if (frames.count <= 0 || frames.frameRate <= 0.0) return 0;
    // The start of the last frame, not the movie's end: 250 frames at 25 per second give 249 *
    // 1000 / 25 = 9960.
    return static_cast<int64_t>(static_cast<double>(frames.count - 1) * 1000.0 / frames.frameRate);
}

int64_t CQuickTime::GetLastFrameTime() const { return m_open ? LastFrameTime(m_frames) : 0; }

int64_t CQuickTime::GetLastFrameTimeInFile(const std::string& path)
{
    VideoFrames frames;
    return CountVideoFrames(path, frames) ? LastFrameTime(frames) : 0;
}

void CQuickTime::SelectAll()
{
    m_first = 0;
    m_last = m_open ? m_frames.count : 0;
}

void CQuickTime::SetSelection(int64_t first, int64_t last)
{
    if (!m_open) return;
    NormalizeFrameRange(first, last, m_frames.count);
    m_first = first;
    m_last = last;
}

CopyOutcome CQuickTime::SaveSelection(const std::string& path,
                                      const std::function<bool(int permille)>& progress,
                                      std::string* reason) const
{
    if (!m_open || path.empty()) return CopyOutcome::Failed;
    return SaveVideoRange(m_path, path, m_first, m_last, progress, reason);
}
