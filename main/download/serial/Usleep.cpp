#include "main/download/serial/EphIob.h"

#include <chrono>
#include <thread>

namespace eph {

// The camera needs gaps between the pieces of a packet of at least the stated length; the
// steady clock gives that without calibrating a spin loop. Most of a short pause is slept,
// the last stretch spun, so that the scheduler's lateness never shortens it and rarely
// stretches it much.
void usleep(unsigned long microseconds)
{
    using Clock = std::chrono::steady_clock;
    if (microseconds > 1000000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(microseconds / 1000));
        return;
    }
    const Clock::time_point end = Clock::now() + std::chrono::microseconds(microseconds);
    constexpr unsigned long spinTail = 300;
    if (microseconds > spinTail)
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds - spinTail));
    while (Clock::now() < end) {
    }
}

}  // namespace eph
