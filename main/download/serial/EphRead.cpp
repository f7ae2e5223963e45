#include "main/download/serial/EphIob.h"

#include "platform/SerialLine.h"
#include "platform/UsbStillImage.h"

#include <cerrno>

int eph_timeout_read(eph_iob* iob, uint8_t* buffer, size_t count, long timeout, bool* arrived)
{
    bool dummy;
    if (arrived == nullptr) arrived = &dummy;
    *arrived = false;
    if (count == 0) return 0;
    const long ms = eph::read_wait_ms(iob, timeout);
    if (iob->usb) {
        // One transfer; a failed read is nothing arriving, which the caller sees as a time-out.
        const long got = iob->usb->BulkRead(buffer, count, ms > 0 ? static_cast<int>(ms) : 1);
        iob->usb->ResetPipes();
        if (got <= 0) return 0;
        *arrived = true;
        return static_cast<int>(got);
    }
    if (!iob->line) {
        errno = EBADF;
        return -1;
    }
    const long got = ms == 0 ? iob->line->ReadAvailable(buffer, count)
                             : iob->line->ReadWithin(buffer, count, ms);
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
