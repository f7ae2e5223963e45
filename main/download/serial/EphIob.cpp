/*
 * Holds the session's life cycle and the small rules the protocol code shares: creation with its
 * callbacks, the questions about Cancel and silence, the length of a wait, and closing. The USB
 * mode and the quiet flag are shared by the whole process; the rest lives in the session.
 */
#include "main/download/serial/EphIob.h"

#include "platform/SerialLine.h"
#include "platform/UsbStillImage.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// One camera at a time: the transport of the next opening and the probing silence are
// process-wide, as the back-end sets them before it opens.
std::atomic<bool> usbMode{false};
std::atomic<bool> quietWrites{false};

}  // namespace

eph_iob::eph_iob() = default;

eph_iob::~eph_iob() { eph::close_port(this); }

std::unique_ptr<eph_iob> eph_iob_create(eph_error_callback errorcb, eph_progress_callback runcb,
                                        eph_store_callback storecb, int debug)
{
    std::unique_ptr<eph_iob> iob;
    try {
        iob = std::make_unique<eph_iob>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (errorcb)
        iob->errorcb = std::move(errorcb);
    else
        iob->errorcb = [](int code, const std::string& text) {
            std::fprintf(stderr, "Error %d: %s\n", code, text.c_str());
        };
    if (runcb)
        iob->runcb = std::move(runcb);
    else
        iob->runcb = [](int) {};
    // Unlike the other two callbacks this one gets no default, so it can stay empty.
    iob->storecb = std::move(storecb);
    iob->debug = debug;
    return iob;
}

void eph_set_usb_mode(bool usb) { usbMode = usb; }

bool eph_usb_mode() { return usbMode; }

bool eph_cancelled(const eph_iob* iob)
{
    return iob != nullptr && iob->cancel != nullptr && iob->cancel->load();
}

bool eph_is_open(const eph_iob* iob)
{
    return iob != nullptr && (iob->line != nullptr || iob->usb != nullptr);
}

bool eph_silence_over(const eph_iob* iob)
{
    return iob != nullptr && iob->silentMs >= EPH_SILENCE_LIMIT_MS;
}

namespace eph {

void set_quiet(bool quiet) { quietWrites = quiet; }

bool quiet() { return quietWrites; }

// A time-out of 3000000 gives 3000 ms and one of 20000 is raised to 1000, but a cap of 500000 cuts
// both to 500. A cap below 1000 gives 1 ms, because 0 would mean not waiting at all.
long read_wait_ms(const eph_iob* iob, long timeout)
{
    if (timeout <= 0) return 0;
    long ms = timeout / 1000;
    if (ms < 1000) ms = 1000;
    if (iob->waitcap != 0) {
        const long cap = static_cast<long>(iob->waitcap / 1000);
        if (ms > cap) ms = cap > 0 ? cap : 1;
    }
    return ms;
}

std::string system_text() { return std::strerror(errno); }

// The hang-up is noted before the line is destroyed, since it cannot be asked afterwards.
void close_port(eph_iob* iob)
{
    // Destroying the line puts its settings back and ends the exclusive hold.
    if (iob->line && iob->line->HungUp()) iob->hungUp = true;
    iob->line.reset();
    iob->usb.reset();
}

}  // namespace eph
