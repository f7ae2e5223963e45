#include "main/download/serial/EphIob.h"

#include "platform/SerialLine.h"
#include "platform/UsbStillImage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The line speed the camera wakes up at.
constexpr long startSpeed = 19200;
// Attempts to wake the camera.
constexpr int initAttempts = 4;
// Still-image device numbers tried by open_usb.
constexpr int usbNumbers = 100;
// The register and value that initialise a USB camera.
constexpr int usbInitRegister = 77;
constexpr long usbInitValue = 32762;
// While devices are probed a device that does not answer is passed over after this wait per
// try, instead of the minutes the acknowledgement wait would otherwise allow.
constexpr unsigned long usbProbeWait = 2000000;
// The wait per try for the acknowledgement of the speed reset when the line is closed.
constexpr unsigned long closeWait = 500000;

// Why the speed switch failed, for the report.
std::string AnswerText(int rc)
{
    if (rc == -1) return eph::system_text();
    if (rc == -2) return "Timeout";
    char text[32];
    std::snprintf(text, sizeof text, "answer 0x%02x", rc & 0xff);
    return text;
}

}  // namespace

int eph_speed_code(long speed)
{
    switch (speed) {
        case 0:
            return 5;
        case 9600:
            return 1;
        case 19200:
            return 2;
        case 38400:
            return 3;
        case 57600:
            return 4;
        case 115200:
            return 5;
        default:
            return -1;
    }
}

int eph_open(eph_iob* iob, const std::string& portPath, long speed, long workingSpeed)
{
    const int code = eph_speed_code(speed);
    if (code < 0) {
        eph_error(iob, EPH_ERR_BAD_SPEED, "specified speed %ld invalid", speed);
        return -1;
    }
    if (speed == 0) speed = 115200;
    if (workingSpeed == 0) workingSpeed = speed;
    eph::close_port(iob);
    iob->heard = false;
    iob->silentMs = 0;
    iob->hungUp = false;

    iob->timeout = (2048000000UL / static_cast<unsigned long>(speed) + 100000UL) * 10UL;
    if (iob->debug == 1) std::printf("set timeout to %lu\n", iob->timeout);

    iob->line = platform::SerialLine::Open(portPath);
    if (!iob->line) {
        eph_error(iob, errno, "open %.399s error %s", portPath.c_str(), eph::system_text().c_str());
        return -1;
    }
    if (!iob->line->SetRaw(startSpeed)) {
        eph_error(iob, errno, "SetCommState error %s", eph::system_text().c_str());
        eph::close_port(iob);
        return -1;
    }

    for (int attempt = 0; attempt < initAttempts; ++attempt) {
        if (eph_flushinput(iob) != 0) {
            eph_error(iob, errno, "error flushing input: %s", eph::system_text().c_str());
            eph::close_port(iob);
            return -1;
        }
        if (eph_writeinit(iob) != 0) {
            eph::close_port(iob);
            return -1;
        }
        if (eph_waitsig(iob) == 0) {
            const int rc = eph_setispeed(iob, code);
            if (rc != 0) {
                eph_error(iob, rc < 0 ? errno : EPH_ERR_UNEXPECTED_AMOUNT,
                          "could not switch camera speed %d: %s", code, AnswerText(rc).c_str());
                eph::close_port(iob);
                return -1;
            }
            if (!iob->line->SetRaw(workingSpeed)) {
                eph_error(iob, errno, "SetCommState working attr error %s",
                          eph::system_text().c_str());
                eph::close_port(iob);
                return -1;
            }
            eph::usleep(100000);
            return 0;
        }
        eph::usleep(250000);
    }
    eph::close_port(iob);
    return -1;
}

int open_usb(eph_iob* iob)
{
    eph::close_port(iob);
    const unsigned long waitcap = iob->waitcap;
    for (int number = 0; number < usbNumbers && !eph_cancelled(iob); ++number) {
        if (iob->debug == 1) std::printf("Trying to open still-image device %d\n", number);
        iob->usb = platform::OpenUsbStillImageDevice(number);
        if (!iob->usb) continue;
        eph::set_quiet(iob->debug == 0);
        iob->waitcap = waitcap != 0 && waitcap < usbProbeWait ? waitcap : usbProbeWait;
        const int rc = eph_setint(iob, usbInitRegister, usbInitValue);
        iob->waitcap = waitcap;
        eph::set_quiet(false);
        if (rc == 0) return 0;
        if (iob->debug == 1)
            std::printf("Initialization of still-image device %d failed\n", number);
        iob->usb.reset();
    }
    std::fprintf(stderr, "open_usb failed\n");
    return -1;
}

void eph_close(eph_iob* iob)
{
    if (iob->usb) {
        iob->usb.reset();
        return;
    }
    if (!iob->line) return;
    // The camera goes back to the speed it wakes up at. A camera that is there acknowledges
    // at once; one that was switched off must not hold the closing for minutes.
    const unsigned long waitcap = iob->waitcap;
    iob->waitcap = waitcap != 0 && waitcap < closeWait ? waitcap : closeWait;
    if (eph_cancelled(iob)) {
        // The user gave up on the camera: it is asked once, without the resends, so that the
        // closing ends within the Cancel's second.
        const std::atomic<bool>* cancel = iob->cancel;
        iob->cancel = nullptr;
        const uint8_t reset[] = {0x00, 0x11, 0x00, 0x00, 0x00, 0x00};
        if (eph_writepkt(iob, EPH_PKT_COMMAND, EPH_CMD_SPEED, reset, sizeof reset) == 0)
            (void)eph_waitack(iob, static_cast<long>(closeWait));  // no answer changes anything
        iob->cancel = cancel;
    } else {
        (void)eph_setispeed(iob, 0);  // nothing is left to do about a camera that did not hear it
    }
    iob->waitcap = waitcap;
    if (!iob->line->RestoreSettings())
        eph_error(iob, errno, "SetCommState reset attr error %s", eph::system_text().c_str());
    eph::close_port(iob);
}
