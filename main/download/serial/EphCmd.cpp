#include "main/download/serial/EphIob.h"

#include <cstdio>
#include <new>

#include "platform/ByteReader.h"

namespace {

constexpr long ackWait = 60000000;
constexpr long getintWait = 1500000;
constexpr long getvarWait = 1000000;
constexpr int maxResends = 3;
// Value bytes in the first packet of a setvar (behind the command byte and the register) and
// in each further packet; the blocks getvar's buffer grows by.
constexpr size_t firstSetvarBytes = 2046;
constexpr size_t setvarBytes = 2048;
constexpr size_t getvarBlock = 2048;

enum Command : uint8_t
{
    CmdSetInt = 0x00,
    CmdGetInt = 0x01,
    CmdAction = 0x02,
    CmdSetVar = 0x03,
    CmdGetVar = 0x04,
};

// The register of the speed switch, sent with the set-integer command.
constexpr uint8_t speedRegister = 0x11;

bool ResendsOn(int rc) { return rc == -2 || rc == EPH_NAK || rc == EPH_CAN; }

void PutLong(std::vector<uint8_t>& data, long value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// Sends a command packet and waits for its acknowledgement, resending while resend(answer)
// allows, at most maxResends times. The last answer; *resends tells how many were made.
template <typename Resend>
int SendAcknowledged(eph_iob* iob, int second, const std::vector<uint8_t>& data, Resend resend,
                     int* resends)
{
    int rc;
    for (;;) {
        rc = eph_writepkt(iob, EPH_PKT_COMMAND, second, data.data(), data.size());
        if (rc != 0) return rc;
        rc = eph_waitack(iob, ackWait);
        if (rc == 0 || !resend(rc) || *resends == maxResends) break;
        ++*resends;
    }
    return rc;
}

int SimpleCommand(eph_iob* iob, int second, const std::vector<uint8_t>& data, bool anyResend,
                  const char* retriesText)
{
    int resends = 0;
    const int rc = SendAcknowledged(
        iob, second, data, [anyResend](int answer) { return anyResend || ResendsOn(answer); },
        &resends);
    if (resends == maxResends) eph_error(iob, EPH_ERR_EXCESSIVE_RETRIES, "%s", retriesText);
    return rc;
}

uint32_t GetLong(const uint8_t* data) { return platform::Load32(data, true); }

}  // namespace

int eph_setispeed(eph_iob* iob, long code)
{
    std::vector<uint8_t> data{CmdSetInt, speedRegister};
    PutLong(data, code);
    const int rc = SimpleCommand(iob, EPH_CMD_SPEED, data, true, "excessive retries on setispeed");
    if (iob->debug > 0) std::printf("setispeed(%ld) rc=%d\n", code, rc);
    return rc;
}

int eph_setint(eph_iob* iob, int reg, long value)
{
    std::vector<uint8_t> data{CmdSetInt, static_cast<uint8_t>(reg)};
    PutLong(data, value);
    const int rc = SimpleCommand(iob, EPH_CMD_C, data, false, "excessive retries on setint");
    if (iob->debug > 0) std::printf("setint(%d,%ld) rc=%d\n", reg, value, rc);
    return rc;
}

int eph_setnullint(eph_iob* iob, int reg)
{
    const std::vector<uint8_t> data{CmdSetInt, static_cast<uint8_t>(reg)};
    const int rc = SimpleCommand(iob, EPH_CMD_C, data, false, "excessive retries on setnullint");
    if (iob->debug > 0) std::printf("setnullint(%d) rc=%d\n", reg, rc);
    return rc;
}

int eph_getint(eph_iob* iob, int reg, long* value)
{
    long dummy;
    if (value == nullptr) value = &dummy;
    *value = 0;
    const std::vector<uint8_t> data{CmdGetInt, static_cast<uint8_t>(reg)};
    int rc = eph_writepkt(iob, EPH_PKT_COMMAND, EPH_CMD_C, data.data(), data.size());
    if (rc != 0) return rc;

    uint8_t answer[4];
    int type = 0, seq = 0;
    if (iob->usb) {
        // One transfer holds the whole answer; anything but a sound value packet is refused.
        size_t length = sizeof answer;
        rc = eph_readpkt(iob, &type, &seq, answer, &length, getintWait);
        if (rc == 0 && type == EPH_PKT_LAST_DATA && seq == 0 && length == 4) {
            *value = static_cast<int32_t>(GetLong(answer));
            (void)eph_writeack(iob);  // the value is in; a lost ACK only makes the camera repeat
            rc = 0;
        } else {
            (void)eph_writenak(iob);  // the result below already tells of the failure
            rc = EPH_DC1;
        }
        if (iob->debug > 0) std::printf("getint(%d)=%ld, rc=%d\n", reg, *value, rc);
        return rc;
    }

    int resends = 0;
    for (;;) {
        size_t length = sizeof answer;
        rc = eph_readpkt(iob, &type, &seq, answer, &length, getintWait);
        if (rc == 0) {
            if (type == EPH_PKT_LAST_DATA && seq == 0 && length == 4) {
                *value = static_cast<int32_t>(GetLong(answer));
                rc = eph_writeack(iob);
                break;
            }
            if (type != EPH_PKT_LAST_DATA || seq != 0) {
                // A sound packet of another kind: the register has no integer to give.
                rc = 0;
                break;
            }
            // A value packet of the wrong size is as bad as a broken one.
            rc = -1;
        }
        if (resends == maxResends) break;
        if (ResendsOn(rc)) {
            ++resends;
            rc = eph_writepkt(iob, EPH_PKT_COMMAND, EPH_CMD_C, data.data(), data.size());
            if (rc != 0) break;
            continue;
        }
        if (rc == -1) {
            ++resends;
            if (eph_writenak(iob) != 0) break;
            continue;
        }
        break;
    }
    if (resends == maxResends && rc != 0)
        eph_error(iob, EPH_ERR_EXCESSIVE_RETRIES, "excessive retries on getint");
    if (iob->debug > 0) std::printf("getint(%d)=%ld, rc=%d\n", reg, *value, rc);
    return rc;
}

int eph_action(eph_iob* iob, int reg, const uint8_t* args, size_t length)
{
    if (length > EPH_MAX_ACTION_ARGS) {
        eph_error(iob, EPH_ERR_DATA_TOO_LONG, "arg action length %ld", static_cast<long>(length));
        return -1;
    }
    std::vector<uint8_t> data{CmdAction, static_cast<uint8_t>(reg)};
    if (length > 0) data.insert(data.end(), args, args + length);
    int resends = 0;
    int rc = SendAcknowledged(iob, EPH_CMD_C, data, ResendsOn, &resends);
    if (rc == 0) rc = eph_waitcomplete(iob);
    if (resends == maxResends)
        eph_error(iob, EPH_ERR_EXCESSIVE_RETRIES, "excessive retries on action");
    if (iob->debug > 0)
        std::printf("action(%d,%p(0x%02x),%u) rc=%d\n", reg, static_cast<const void*>(args),
                    length == 1 ? args[0] : 0, static_cast<unsigned>(length), rc);
    return rc;
}

int eph_setvar(eph_iob* iob, int reg, const uint8_t* value, size_t length)
{
    if (length == 0) return 0;
    int resends = 0;
    // The first packet is the command with the first value bytes; the rest follow as data
    // packets, each sent only after the one before was acknowledged.
    size_t sent = length < firstSetvarBytes ? length : firstSetvarBytes;
    std::vector<uint8_t> data{CmdSetVar, static_cast<uint8_t>(reg)};
    data.insert(data.end(), value, value + sent);
    int rc = SendAcknowledged(iob, EPH_CMD_C, data, ResendsOn, &resends);
    for (int seq = 0; rc == 0 && sent < length; ++seq) {
        iob->runcb(static_cast<int>(sent));
        const size_t piece = length - sent < setvarBytes ? length - sent : setvarBytes;
        const int type = sent + piece == length ? EPH_PKT_LAST_DATA : EPH_PKT_DATA;
        for (;;) {
            rc = eph_writepkt(iob, type, seq & 0xff, value + sent, piece);
            if (rc != 0) break;
            rc = eph_waitack(iob, ackWait);
            if (rc == 0 || !ResendsOn(rc) || resends == maxResends) break;
            ++resends;
        }
        if (rc == 0) sent += piece;
    }
    if (resends == maxResends)
        eph_error(iob, EPH_ERR_EXCESSIVE_RETRIES, "excessive retries on setvar");
    if (iob->debug > 0)
        std::printf("setvar(%d,\"%.*s\",%lu) rc=%d\n", reg,
                    static_cast<int>(length < 60 ? length : 60),
                    reinterpret_cast<const char*>(value), static_cast<unsigned long>(length), rc);
    // A USB camera takes the value only when told that it is complete.
    if (iob->usb) (void)eph_setint(iob, 32, 0);  // the value's own result is what counts
    return rc;
}

int eph_getvar(eph_iob* iob, int reg, std::vector<uint8_t>* buffer, size_t* size, size_t limit)
{
    if (buffer == nullptr && !iob->storecb) {
        eph_error(iob, EPH_ERR_BAD_ARGUMENTS, "NULL buffer and no store callback for getvar");
        return -1;
    }
    std::vector<uint8_t> work;
    try {
        work.resize(getvarBlock);
    } catch (const std::bad_alloc&) {
        eph_error(iob, EPH_ERR_NO_MEMORY, "could not alloc %lu for tmpbuf in getvar",
                  static_cast<unsigned long>(getvarBlock));
        return -1;
    }
    const std::vector<uint8_t> data{CmdGetVar, static_cast<uint8_t>(reg)};
    int rc = eph_writepkt(iob, EPH_PKT_COMMAND, EPH_CMD_C, data.data(), data.size());
    if (rc != 0) return rc;

    size_t count = 0;
    int expected = 0;
    int retries = 0;
    bool accepted = false;
    bool done = false;
    for (;;) {
        uint8_t* target = work.data();
        size_t room = work.size();
        if (buffer != nullptr) {
            size_t allocated = buffer->size();
            if (allocated < count) allocated = count;
            if (allocated - count < getvarBlock) {
                // Doubles, in whole blocks, so that a block always fits behind the data.
                const size_t grown = allocated == 0
                                         ? getvarBlock
                                         : ((2 * allocated - 1) / getvarBlock + 1) * getvarBlock;
                if (iob->debug > 0)
                    std::printf("reallocing %lu", static_cast<unsigned long>(allocated));
                try {
                    buffer->resize(grown);
                } catch (const std::bad_alloc&) {
                    eph_error(iob, EPH_ERR_NO_MEMORY, "could not realloc %lu for getvar",
                              static_cast<unsigned long>(grown));
                    rc = -1;
                    break;
                }
                if (iob->debug > 0) std::printf(" -> %lu\n", static_cast<unsigned long>(grown));
            }
            target = buffer->data() + count;
            room = buffer->size() - count;
        }
        size_t length = room;
        int type = 0, seq = 0;
        rc = eph_readpkt(iob, &type, &seq, target, &length, getvarWait);
        if (rc == 0) {
            if (seq == (expected & 0xff)) {
                if (buffer != nullptr && count + length > limit) {
                    // A value that long is no register value: the camera is broken, or it would
                    // stream for ever and fill the memory. The packet is not acknowledged, so
                    // the camera sends no more of it.
                    eph_error(iob, EPH_ERR_DATA_TOO_LONG, "getvar(%d) longer than %lu bytes", reg,
                              static_cast<unsigned long>(limit));
                    rc = -1;
                    break;
                }
                retries = 0;
                count += length;
                ++expected;
                accepted = true;
                iob->runcb(static_cast<int>(count));
                if (buffer == nullptr) {
                    if (iob->debug > 0)
                        std::printf("storing %lu at %08lx\n", static_cast<unsigned long>(length),
                                    static_cast<unsigned long>(count - length));
                    if (iob->storecb(target, length) != 0) {
                        rc = -1;
                        break;
                    }
                }
                rc = eph_writeack(iob);
                if (rc != 0) break;
                if (type == EPH_PKT_LAST_DATA) {
                    done = true;
                    break;
                }
                continue;
            }
            if (expected > 0 && seq == ((expected - 1) & 0xff)) {
                // The camera missed our ACK and sent the packet again: acknowledged, not counted.
                // Each repeat is a retry, so that a camera repeating for ever is given up.
                if (retries == maxResends) {
                    rc = -1;
                    break;
                }
                ++retries;
                rc = eph_writeack(iob);
                if (rc != 0) break;
                continue;
            }
            rc = -1;  // a sequence number out of order is a bad packet
        }
        if (!accepted && (rc == -2 || rc == EPH_NAK || rc == EPH_CAN)) {
            if (retries == maxResends) break;
            ++retries;
            if (eph_writenak(iob) != 0) break;
            if (rc != -2) {
                // The camera refused the command: ask again from the start.
                count = 0;
                rc = eph_writepkt(iob, EPH_PKT_COMMAND, EPH_CMD_C, data.data(), data.size());
                if (rc != 0) break;
            }
            continue;
        }
        if (accepted && (rc == EPH_NAK || rc == EPH_CAN)) break;
        if (rc == -1 || rc == -2) {
            if (retries == maxResends) break;
            ++retries;
            if (eph_writenak(iob) != 0) break;
            continue;
        }
        break;
    }
    if (retries == maxResends && !done)
        eph_error(iob, EPH_ERR_EXCESSIVE_RETRIES, "excessive retries on getvar");
    if (done) {
        if (buffer != nullptr) buffer->resize(count);
        if (size != nullptr) *size = count;
        rc = 0;
    }
    if (iob->debug > 0)
        std::printf("getvar(%d) got %lu, rc=%d\n", reg, static_cast<unsigned long>(count), rc);
    return rc;
}
