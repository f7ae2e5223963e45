// What the modules of the serial camera protocol share beyond the public header: the
// process-wide state of one camera at a time, the short delays and the rules for waits.
#pragma once

#include "main/download/serial/Eph.h"

namespace eph {

// Packet-write errors are not reported while USB devices are probed.
void set_quiet(bool quiet);
bool quiet();

// Pauses at least the given number of microseconds: longer pauses sleep, pauses below a
// second sleep most of the way and spin on the steady clock to the end.
void usleep(unsigned long microseconds);

// The wait of a timed read in milliseconds: 0 stays 0 (what is there now), any other time-out
// at least one second, cut to the session's wait cap when one is set.
long read_wait_ms(const eph_iob* iob, long timeout);

// Text of the current errno value.
std::string system_text();

// Closes the line or device without speaking to the camera; the serial line's settings are
// put back first.
void close_port(eph_iob* iob);

}  // namespace eph
