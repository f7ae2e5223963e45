// The viewer's end of the transition engine: the transition thread hands every composed frame
// here, and the window paints the latest one on the user-interface thread. The thread never
// waits for the window, so a window that is itself waiting for the transition cannot lock up.
#pragma once

#include <QImage>
#include <QRect>
#include <mutex>

#include "imaging/transitions/TransitionEngine.h"

class QWidget;

class CViewerFrameSink : public ITransitionSink
{
public:
    // The window asked to repaint when a frame arrives (may be null: frames are only kept).
    explicit CViewerFrameSink(QWidget* window);

    // Engine thread: keeps a copy of the frame and queues a repaint of the window.
    void ShowFrame(const QImage& frame, const QRect& rect, const TransitionFrame& info) override;

    // The latest frame and its rectangle (canvas co-ordinates); false when there is none.
    bool LatestFrame(QImage& frame, QRect& rect) const;
    // The place of the latest frame in its transition (index -1 when there is none).
    TransitionFrame LatestInfo() const;
    // Frames received since the last Clear.
    int FrameCount() const;
    // Forgets the latest frame (a new transition starts, or the window shows a picture again).
    void Clear();

private:
    QWidget* const m_window;  // outlives the sink: the viewer ends every transition first
    mutable std::mutex m_mutex;
    QImage m_frame;
    QRect m_rect;
    TransitionFrame m_info;
    bool m_hasFrame = false;
    int m_count = 0;
};
