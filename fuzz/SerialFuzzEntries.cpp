/*
 * Plays fuzz input back as a camera's answers, so that the protocol code runs without hardware.
 * The input is cut into a queue of transfers, and a scripted device behind the protocol's iob
 * hands out one per read. The commands run in a fixed sequence on that single queue, so where one
 * stops reading decides what the next one receives.
 */
#include "fuzz/SerialFuzzEntries.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "main/download/serial/Eph.h"
#include "platform/UsbStillImage.h"

namespace {

// A device that answers every read with the next transfer of the fuzz input.
class ScriptedDevice : public platform::IUsbStillImageDevice
{
public:
    explicit ScriptedDevice(std::deque<std::vector<uint8_t>>& transfers) : transfers_(transfers) {}

    long BulkWrite(const uint8_t*, size_t length, int) override
    {
        return static_cast<long>(length);
    }

    long BulkRead(uint8_t* buffer, size_t capacity, int) override
    {
        if (transfers_.empty()) {
            errno = ETIMEDOUT;
            return -1;
        }
        std::vector<uint8_t> transfer = std::move(transfers_.front());
        transfers_.pop_front();
        // The transfer has already left the queue, so a read after this failure gets the following
        // one.
        if (transfer.size() > capacity) {
            errno = EOVERFLOW;
            return -1;
        }
        if (!transfer.empty()) std::memcpy(buffer, transfer.data(), transfer.size());
        return static_cast<long>(transfer.size());
    }

    void ResetPipes() override {}

private:
    std::deque<std::vector<uint8_t>>& transfers_;
};

}  // namespace

int FuzzSerialAnswers(const uint8_t* data, size_t size)
{
    // Declared before iob because the device keeps only a reference to the queue.
    std::deque<std::vector<uint8_t>> transfers;
    size_t offset = 0;
    while (offset + 2 <= size) {
        // Low byte first: the bytes 5 and 1 give 5 + 256 = 261.
        size_t length = data[offset] | (data[offset + 1] << 8);
        offset += 2;
        // A length beyond the end is cut to what remains: 261 with 3 bytes left gives a 3-byte
        // transfer.
        if (length > size - offset) length = size - offset;
        transfers.emplace_back(data + offset, data + offset + length);
        offset += length;
    }
    auto iob = eph_iob_create([](int, const std::string&) {}, nullptr,
                              [](const uint8_t*, size_t) { return 0; }, 0);
    iob->usb = std::make_unique<ScriptedDevice>(transfers);
    long value = 0;
    (void)eph_getint(iob.get(), 12, &value);  // only crashes and overruns matter here
    std::vector<uint8_t> buffer;
    size_t got = 0;
    (void)eph_getvar(iob.get(), 14, &buffer, &got);
    (void)eph_getvar(iob.get(), 15, nullptr, &got);
    (void)eph_setint(iob.get(), 4, 1);
    const uint8_t args[] = {7};
    (void)eph_action(iob.get(), 4, args, sizeof args);
    eph_close(iob.get());
    return 0;
}
