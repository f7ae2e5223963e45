/*
 * Measures time on std::chrono::steady_clock, which changes to the system time do not disturb.
 * Start marks a counter value, Stop adds the span since then to the total, and both getters can be
 * read while it runs.
 */
#include "framework/Stopwatch.h"

#include <chrono>

namespace {
using Clock = std::chrono::steady_clock;
}

CStopwatch::CStopwatch()
    : m_frequency(static_cast<int64_t>(Clock::period::den / Clock::period::num))
{
}

int64_t CStopwatch::Counter()
{
    return static_cast<int64_t>(Clock::now().time_since_epoch().count());
}

// Starting again while running drops the open span: Start at 0 ms, Start at 50 and Stop at 80 add
// only 30.
void CStopwatch::Start()
{
    m_running = true;
    m_start = Counter();
}

void CStopwatch::Stop()
{
    if (m_running) {
        // The span is added before the flag is cleared, because GetElapsedMs gives 0 once stopped.
        m_total += GetElapsedMs();
        m_running = false;
    }
}

void CStopwatch::Reset()
{
    Stop();
    m_total = 0.0f;
    m_running = false;
}

float CStopwatch::GetElapsedMs() const
{
    if (!m_running) return 0.0f;
    const double counts = static_cast<double>(Counter() - m_start);
    return static_cast<float>(counts / (static_cast<double>(m_frequency) / 1000.0));
}

float CStopwatch::GetTotalMs() const { return GetElapsedMs() + m_total; }
