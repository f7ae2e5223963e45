#include "main/viewer/ui/ViewerFrameSink.h"

#include <QMetaObject>
#include <QWidget>

CViewerFrameSink::CViewerFrameSink(QWidget* window) : m_window(window) {}

void CViewerFrameSink::ShowFrame(const QImage& frame, const QRect& rect,
                                 const TransitionFrame& info)
{
    {
        // The engine's image is valid only during this call: keep a deep copy.
        QImage copy = frame.copy();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frame = std::move(copy);
        m_rect = rect;
        m_info = info;
        m_hasFrame = true;
        ++m_count;
    }
    // A queued call: the window repaints on its own thread when its loop runs (the viewer's
    // wait for the transition keeps that loop running).
    if (m_window) QMetaObject::invokeMethod(m_window, "update", Qt::QueuedConnection);
}

bool CViewerFrameSink::LatestFrame(QImage& frame, QRect& rect) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_hasFrame) return false;
    frame = m_frame;
    rect = m_rect;
    return true;
}

TransitionFrame CViewerFrameSink::LatestInfo() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_hasFrame) {
        TransitionFrame none;
        none.index = -1;
        return none;
    }
    return m_info;
}

int CViewerFrameSink::FrameCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

void CViewerFrameSink::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frame = QImage();
    m_rect = QRect();
    m_hasFrame = false;
    m_count = 0;
}
