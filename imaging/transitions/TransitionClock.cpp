#include "imaging/transitions/TransitionClock.h"

#include <algorithm>
#include <cmath>

double ClampTransitionSeconds(double seconds)
{
    // An infinite duration would make every step 0 and the change never end, and a negative
    // one would end it before its first step.
    if (!std::isfinite(seconds)) return 2.0;
    return std::clamp(seconds, 0.0, 3600.0);
}

CTransitionClock::CTransitionClock(float seconds)
    : m_duration(float(ClampTransitionSeconds(seconds)) * 1000.0f)
{
}

void CTransitionClock::Start()
{
    m_watch.Reset();
    m_watch.Start();
}

void CTransitionClock::SubtractPreparation()
{
    if (m_duration != 0.0f) {
        m_duration -= m_watch.GetTotalMs();
        // A preparation that used up the whole duration leaves a transition that ends after its
        // first frame, not one that switches to the fixed step of a zero duration.
        if (m_duration == 0.0f) m_duration = -1.0f;
    }
    Start();
}

bool CTransitionClock::Advance()
{
    ++m_frames;
    if (m_duration != 0.0f) {
        const float elapsed = m_watch.GetTotalMs();
        if (elapsed >= m_duration) return false;
        // The remaining progress spread over the frames that still fit into the remaining time
        // at the rate seen so far. A clock too coarse to have moved keeps the last step.
        if (elapsed > 0.0f) {
            const double framesLeft = double(m_duration - elapsed) * m_frames / elapsed;
            const double step = (1.0 - m_t) / framesLeft;
            if (std::isfinite(step) && step >= 0.0) m_step = step;
        }
    }
    if (m_t >= 1.0) return false;
    // The fixed step lands exactly on n/30, so that thirty steps reach 1 and no rounding adds a
    // frame.
    m_t = m_duration == 0.0f ? m_frames / 30.0 : m_t + m_step;
    if (m_t > 1.0 - 1e-9) m_t = 1.0;
    return true;
}
