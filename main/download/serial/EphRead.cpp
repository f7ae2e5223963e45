#include "main/download/serial/EphIob.h"

#include "platform/SerialLine.h"
#include "platform/UsbStillImage.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, never below 0.
long MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<long>(left) : 0;
}

}  // namespace

int eph_timeout_read(eph_iob* iob, uint8_t* buffer, size_t count, long timeout, bool* arrived)
{
    bool dummy;
    if (arrived == nullptr) arrived = &dummy;
    *arrived = false;
    if (count == 0) return 0;
    if (eph_cancelled(iob)) {
        errno = ECANCELED;
        return -1;
    }
    const long ms = eph::read_wait_ms(iob, timeout);
    // A long wait is read in pieces, so that a Cancel from the owner ends it soon.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    if (iob->usb) {
        // One transfer; a failed read is nothing arriving, which the caller sees as a time-out.
        long got = 0;
        for (;;) {
            const long piece = std::clamp(MillisecondsLeft(deadline), 1L, EPH_CANCEL_POLL_MS);
            const Clock::time_point start = Clock::now();
            got = iob->usb->BulkRead(buffer, count, static_cast<int>(piece));
            iob->usb->ResetPipes();
            if (got > 0) break;
            if (eph_cancelled(iob)) {
                errno = ECANCELED;
                return -1;
            }
            // A device that failed before its time was up will not answer by waiting longer.
            if (Clock::now() - start < std::chrono::milliseconds(piece) ||
                MillisecondsLeft(deadline) == 0)
                break;
        }
        if (got <= 0) return 0;
        *arrived = true;
        return static_cast<int>(got);
    }
    if (!iob->line) {
        errno = EBADF;
        return -1;
    }
    long got = 0;
    if (ms == 0) {
        got = iob->line->ReadAvailable(buffer, count);
        if (got > 0) iob->heard = true;
    } else {
        // A camera that has kept silent through the session's waits for long enough does not
        // answer: the next wait fails at once, and no wait runs past that limit.
        if (eph_silence_over(iob)) {
            errno = ETIMEDOUT;
            return -1;
        }
        const Clock::time_point start = Clock::now();
        const Clock::time_point silenceEnds =
            start + std::chrono::milliseconds(EPH_SILENCE_LIMIT_MS - iob->silentMs);
        const Clock::time_point end = std::min(deadline, silenceEnds);
        const auto heardOrNot = [iob, start, &got] {
            if (got > 0) {
                iob->heard = true;
                iob->silentMs = 0;
                return;
            }
            const auto waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            iob->silentMs = std::min(EPH_SILENCE_LIMIT_MS, iob->silentMs + waited.count());
        };
        while (static_cast<size_t>(got) < count) {
            const long left = MillisecondsLeft(end);
            if (left == 0) break;
            const long n = iob->line->ReadWithin(buffer + got, count - static_cast<size_t>(got),
                                                 std::min(left, EPH_CANCEL_POLL_MS));
            if (n < 0) {
                heardOrNot();
                if (got == 0) return -1;
                break;
            }
            got += n;
            if (eph_cancelled(iob) && static_cast<size_t>(got) < count) {
                // What came is handed over; the next read tells of the Cancel.
                if (got > 0) break;
                heardOrNot();
                errno = ECANCELED;
                return -1;
            }
        }
        heardOrNot();
        // A wait cut short by the silence limit counts as the whole limit.
        if (got == 0 && end == silenceEnds && MillisecondsLeft(end) == 0)
            iob->silentMs = EPH_SILENCE_LIMIT_MS;
    }
    // On a serial line an answer that did not come in time is a failed read, not a time-out.
    if (timeout != 0 && got <= 0) {
        if (got == 0) errno = ETIMEDOUT;
        return -1;
    }
    if (got < 0) return -1;
    errno = 0;
    *arrived = got > 0;
    return static_cast<int>(got);
}
