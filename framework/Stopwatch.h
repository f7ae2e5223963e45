// A stopwatch in milliseconds over the monotonic high-resolution clock, for timing work
// (progress estimates, transfer rates, transitions). Not shared between threads without a lock.
#pragma once

#include <cstdint>

class CStopwatch
{
public:
    CStopwatch();

    void Start();
    void Stop();
    void Reset();
    // Milliseconds since Start while running; 0 when stopped.
    float GetElapsedMs() const;
    // The running period plus every stopped period since the last Reset.
    float GetTotalMs() const;

private:
    static int64_t Counter();

    int64_t m_frequency = 0;  // counts per second
    int64_t m_start = 0;
    bool m_running = false;
    float m_total = 0.0f;
};
