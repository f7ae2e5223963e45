// The clock and progress rule every effect family shares: no sleeping, frames follow each other
// as fast as they can be made, and the progress step adapts to the frame rate seen so far so
// that the progress reaches 1 near the end of the duration.
#pragma once

#include "framework/Stopwatch.h"

// A transition's duration as it may come from the settings, held in range: one that is not
// finite gives the default of 2 seconds, a negative one 0, one longer than an hour 3600.
double ClampTransitionSeconds(double seconds);

class CTransitionClock
{
public:
    // The duration in seconds; 0 keeps a fixed step of 1/30. Held in range by
    // ClampTransitionSeconds, so that any value ends.
    explicit CTransitionClock(float seconds);

    // Resets and starts the stopwatch (after the family's preparation).
    void Start();
    // For the OpenGL family, which starts the clock before it uploads its textures: takes the
    // milliseconds spent since Start from the duration (when it is not 0) and starts again.
    void SubtractPreparation();

    double T() const { return m_t; }
    int Frames() const { return m_frames; }

    // Called after each frame was shown and the callback was asked: counts the frame and takes
    // the next step. False when the transition has ended (time is up, or t had reached 1).
    bool Advance();

private:
    float m_duration;  // milliseconds
    double m_t = 0.0;
    double m_step = 1.0 / 30.0;
    int m_frames = 0;
    CStopwatch m_watch;
};
