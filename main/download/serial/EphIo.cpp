/*
 * Builds, sends, receives and checks the packets and single control bytes exchanged with the
 * camera. An open USB device takes precedence and moves a packet as one transfer, while a serial
 * line gets it in pieces and is read stage by stage. Input comes through eph_timeout_read, which
 * applies the session's wait cap, silence limit and Cancel. Writers return 0 or -1; the packet and
 * wait functions use -1 for a failure, -2 for nothing arriving, and hand back an unexpected byte
 * as a positive answer for the caller to judge.
 */
#include "main/download/serial/EphIob.h"

#include "platform/ByteReader.h"
#include "platform/SerialLine.h"
#include "platform/UsbStillImage.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Pauses the camera needs before each piece of an outgoing packet and before a single byte.
constexpr unsigned long typePause = 1250;
constexpr unsigned long headerPause = 1250;
constexpr unsigned long dataPause = 1500;
// In microseconds like the others, as eph::usleep takes them. WriteByte pauses on either
// transport, whereas eph_writepkt pauses only on a serial line.
constexpr unsigned long bytePause = 2000;

// USB writes have no time-out of their own on the camera's side; a device that takes nothing
// for this long is gone.
constexpr int usbWriteMs = 5000;

void TraceData(const eph_iob* iob, const uint8_t* data, size_t length)
{
    if (iob->debug < 3) {
        std::printf(" ...");
        return;
    }
    for (size_t i = 0; i < length; ++i) std::printf(" %02x", data[i]);
    for (size_t i = 0; i < length; ++i) std::printf(" %c ", std::isprint(data[i]) ? data[i] : '.');
}

// Shared by the INIT, ACK and NAK writers. The errorFormat must hold exactly one %s, which is
// filled with the errno text.
int WriteByte(eph_iob* iob, uint8_t byte, const char* errorFormat, const char* trace)
{
    if (eph_cancelled(iob)) {
        errno = ECANCELED;
        eph_error(iob, errno, errorFormat, eph::system_text().c_str());
        return -1;
    }
    eph::usleep(bytePause);
    if (iob->debug > 0) std::printf("%s", trace);
    // Starting at -1 lets a session without any transport fall into the error branch below with
    // EBADF kept.
    long written = -1;
    if (iob->usb) {
        written = iob->usb->BulkWrite(&byte, 1, usbWriteMs);
        iob->usb->ResetPipes();
    } else if (iob->line) {
        written = iob->line->Write(&byte, 1);
    } else {
        errno = EBADF;
    }
    if (written != 1) {
        // A write that took nothing but signalled no error leaves no errno of its own, so EIO is
        // supplied; a negative result keeps the errno already set.
        if (written >= 0) errno = EIO;
        eph_error(iob, errno, errorFormat, eph::system_text().c_str());
        return -1;
    }
    return 0;
}

// Reads exactly count bytes as far as they come, each read allowed timeout microseconds. The
// count got; *last is the result of the read that ended it short (0 nothing, -1 error).
size_t ReadAccumulating(eph_iob* iob, uint8_t* buffer, size_t count, long timeout, int* last)
{
    // With count 0 nothing is read and 0 is returned with *last at 0, so a packet without data
    // passes the caller's check for a short read.
    size_t got = 0;
    *last = 0;
    // The time-out starts anew with each read, so bytes that trickle in can stretch the whole
    // beyond one time-out.
    while (got < count) {
        bool arrived = false;
        const int n = eph_timeout_read(iob, buffer + got, count - got, timeout, &arrived);
        if (n <= 0) {
            *last = n;
            break;
        }
        got += static_cast<size_t>(n);
    }
    return got;
}

// A packet that arrived as one USB transfer: its header must hold a length that both the
// caller's buffer and the transfer hold, and its checksum must agree.
int ReadPacketUsb(eph_iob* iob, int* type, int* seq, uint8_t* buffer, size_t* length, long timeout)
{
    // The transfer lands in a buffer of its own, and the caller's buffer, type, sequence and
    // length stay untouched until the checks have passed.
    std::vector<uint8_t> transfer(EPH_USB_READ_SIZE);
    bool arrived = false;
    const int got = eph_timeout_read(iob, transfer.data(), transfer.size(), timeout, &arrived);
    // Four bytes could hold at most the header. A fifth byte gets past this test but not past the
    // length comparison below, which needs at least 6. Silence gives -1 here, not the -2 of the
    // serial path.
    if (got <= 4) {
        if (got <= 0)
            eph_error(iob, EPH_ERR_TIMEOUT, "pkt start read timeout (%ld)", timeout);
        else
            eph_error(iob, EPH_ERR_UNEXPECTED_AMOUNT, "pkt read return %d, rc %d", got, -1);
        return -1;
    }
    const uint8_t first = transfer[0];
    if (first != EPH_PKT_DATA && first != EPH_PKT_LAST_DATA) {
        eph_error(iob, EPH_ERR_BAD_HEADER, "pkt start got 0x%02x", first);
        // A return of 0 means a good packet, so a zero type byte has to become -1.
        return first == 0 ? -1 : first;
    }
    // On entry *length is the room in the caller's buffer; on success it becomes the number of
    // data bytes. Testing it here keeps the copy further down within that room.
    const size_t declared = platform::Load16(transfer.data() + 2, true);
    if (declared > *length) {
        eph_error(iob, EPH_ERR_DATA_TOO_LONG,
                  "length in pkt header %lu bigger than buffer size %lu",
                  static_cast<unsigned long>(declared), static_cast<unsigned long>(*length));
        return -1;
    }
    // Four header bytes and two checksum bytes surround the data, so a declared length of 10 needs
    // a transfer of exactly 16 bytes. The match also keeps the checksum's offset within what was
    // received.
    if (declared + 6 != static_cast<size_t>(got)) {
        eph_error(iob, EPH_ERR_UNEXPECTED_AMOUNT, "pkt read return %d, rc %d", got,
                  static_cast<int>(declared + 6));
        return -1;
    }
    const uint16_t received = platform::Load16(transfer.data() + 4 + declared, true);
    const uint16_t counted = eph_checksum(transfer.data() + 4, declared);
    if (received != counted) {
        if (iob->debug >= 2) std::printf("crc %04x != %04x\n", received, counted);
        eph_error(iob, EPH_ERR_BAD_CRC, "crc received=0x%04x counted=0x%04x", received, counted);
        return -1;
    }
    if (declared > 0) std::memcpy(buffer, transfer.data() + 4, declared);
    *type = first;
    *seq = transfer[1];
    *length = declared;
    if (iob->debug >= 2) {
        std::printf("< %d,%d (%d)", *type, *seq, static_cast<int>(declared));
        TraceData(iob, buffer, declared);
        std::printf("\n");
    }
    return 0;
}

}  // namespace

uint16_t eph_checksum(const uint8_t* data, size_t length)
{
    // The sum wraps at 16 bits: 258 bytes of 0xff add up to 65790, which is kept as 254. With
    // length 0 the data pointer is not touched and the result is 0.
    uint16_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum = static_cast<uint16_t>(sum + data[i]);
    return sum;
}

int eph_writepkt(eph_iob* iob, int type, int seq, const uint8_t* data, size_t length)
{
    // The limit is tested before the length is narrowed to the 16 bits of its header field.
    if (length > EPH_MAX_PKT_DATA) {
        eph_error(iob, EPH_ERR_DATA_TOO_LONG, "trying to write %ld in one pkt",
                  static_cast<long>(length));
        return -1;
    }
    if (eph_cancelled(iob)) {
        // Nothing more goes to the camera once the owner gave up on it.
        errno = ECANCELED;
        eph_error(iob, errno, "pkt write error %s", eph::system_text().c_str());
        return -1;
    }
    // The layout is type, sequence, two length bytes, the data, then two checksum bytes. Three
    // data bytes make a packet of 9 with the checksum at offset 7; the sum covers the data only,
    // not the header.
    std::vector<uint8_t> packet(length + 6);
    packet[0] = static_cast<uint8_t>(type);
    packet[1] = static_cast<uint8_t>(seq);
    platform::Store16(packet.data() + 2, static_cast<uint16_t>(length), true);
    // The guard allows a null data pointer for a packet without data.
    if (length > 0) std::memcpy(packet.data() + 4, data, length);
    const uint16_t sum = eph_checksum(data, length);
    platform::Store16(packet.data() + 4 + length, sum, true);
    if (iob->debug >= 2) {
        std::printf("> (%d)", static_cast<int>(packet.size()));
        for (uint8_t byte : packet) std::printf(" %02x", byte);
        std::printf("\n");
    }
    if (iob->usb) {
        const long written = iob->usb->BulkWrite(packet.data(), packet.size(), usbWriteMs);
        iob->usb->ResetPipes();
        if (written != static_cast<long>(packet.size())) {
            if (written >= 0) errno = EIO;
            // Only the report is held back while open_usb probes devices; the -1 still tells it
            // that this device did not take the packet.
            if (!eph::quiet())
                eph_error(iob, errno, "pkt write error %s", eph::system_text().c_str());
            return -1;
        }
        return 0;
    }
    if (!iob->line) {
        errno = EBADF;
        eph_error(iob, errno, "pkt write chunk %d(%d) error %s", 0, 1, eph::system_text().c_str());
        return -1;
    }
    // The type byte, the rest of the header and the data with the checksum go out separately,
    // each after its pause, as the camera reads them.
    struct Piece
    {
        size_t offset;
        size_t size;
        unsigned long pause;
    };
    // The sizes add up to the whole packet: with 6 data bytes they are 1, 3 and 8, which makes 12.
    const Piece pieces[] = {{0, 1, typePause}, {1, 3, headerPause}, {4, length + 2, dataPause}};
    for (int i = 0; i < 3; ++i) {
        eph::usleep(pieces[i].pause);
        const long written = iob->line->Write(packet.data() + pieces[i].offset, pieces[i].size);
        // A short write abandons the packet with its later pieces unsent; nothing is resent at
        // this level.
        if (written != static_cast<long>(pieces[i].size)) {
            if (written >= 0) errno = EIO;
            eph_error(iob, errno, "pkt write chunk %d(%d) error %s", i,
                      static_cast<int>(pieces[i].size), eph::system_text().c_str());
            return -1;
        }
    }
    return 0;
}

// On a serial line the type byte, three more header bytes, the data and the checksum are read in
// turn, and a stage that falls short ends the call. The data goes straight into the caller's
// buffer, so after a checksum failure that buffer holds refused bytes, while *type, *seq and
// *length change only on success.
int eph_readpkt(eph_iob* iob, int* type, int* seq, uint8_t* buffer, size_t* length, long timeout)
{
    if (iob->usb) return ReadPacketUsb(iob, type, seq, buffer, length, timeout);

    uint8_t first = 0;
    bool arrived = false;
    const int n = eph_timeout_read(iob, &first, 1, timeout, &arrived);
    if (iob->debug >= 2) std::printf("pktstart: i=%d rc=%d char=0x%02x\n", 0, n, first);
    // With a non-zero time-out, eph_timeout_read gives -1 and ETIMEDOUT for a silent serial line,
    // so silence is normally reported here and not as a 0 below.
    if (n < 0) {
        eph_error(iob, errno, "pkt start read error %s", eph::system_text().c_str());
        return -1;
    }
    if (n == 0) {
        eph_error(iob, EPH_ERR_TIMEOUT, "pkt start read timeout (%ld)", timeout);
        return -2;
    }
    if (n != 1) {
        eph_error(iob, EPH_ERR_UNEXPECTED_AMOUNT, "pkt start read %d, expected 1", n);
        return -1;
    }
    // These two are complete answers of one byte with no header behind them, so they go back
    // unreported and nothing more is read.
    if (first == EPH_DC1 || first == EPH_NAK) return first;
    if (first != EPH_PKT_DATA && first != EPH_PKT_LAST_DATA) {
        eph_error(iob, EPH_ERR_BAD_HEADER, "pkt start got 0x%02x", first);
        // A zero byte would read as success: it is a bad packet like any other.
        return first == 0 ? -1 : first;
    }

    uint8_t header[3];
    int last = 0;
    size_t got = ReadAccumulating(iob, header, 3, 1000000, &last);
    if (iob->debug >= 2 && got == 3)
        std::printf("header: %02x %02x %02x %02x\n", first, header[0], header[1], header[2]);
    if (got < 3) {
        if (last < 0)
            eph_error(iob, errno, "pkt hdr read error %s (got %d)", eph::system_text().c_str(),
                      static_cast<int>(got));
        else if (got == 0)
            eph_error(iob, EPH_ERR_TIMEOUT, "pkt hdr read timeout (%ld)", 1000000L);
        else
            eph_error(iob, EPH_ERR_UNEXPECTED_AMOUNT, "pkt hdr read return %d rc %d",
                      static_cast<int>(got), last);
        // The -2 is kept for a stage in which nothing came and no error occurred; a header broken
        // off part way is -1.
        return last == 0 && got == 0 ? -2 : -1;
    }
    // The type byte was read separately, so header[0] is the sequence number and the length starts
    // at header[1].
    const size_t declared = platform::Load16(header + 1, true);
    if (declared > *length) {
        eph_error(iob, EPH_ERR_DATA_TOO_LONG,
                  "length in pkt header %lu bigger than buffer size %lu",
                  static_cast<unsigned long>(declared), static_cast<unsigned long>(*length));
        // The rest of the packet is read and dropped, so that the camera's next answer is not
        // taken from the middle of this one.
        std::vector<uint8_t> rest(declared + 2);
        (void)ReadAccumulating(iob, rest.data(), rest.size(), static_cast<long>(iob->timeout),
                               &last);  // whatever came is dropped; the packet is refused
        return -1;
    }

    // eph_open derives this time-out from the requested speed: 115200 gives (17777 + 100000) * 10
    // = 1177770 microseconds, about 1.2 seconds for each read.
    got = ReadAccumulating(iob, buffer, declared, static_cast<long>(iob->timeout), &last);
    if (got < declared) {
        // A silent line is a failed read here; it is reported at every debug level, so that
        // a camera that breaks off a packet is always named.
        if (last < 0)
            eph_error(iob, errno, "pkt data read error %s", eph::system_text().c_str());
        else if (got == 0)
            eph_error(iob, EPH_ERR_TIMEOUT, "pkt data read timeout (%ld)",
                      static_cast<long>(iob->timeout));
        else
            eph_error(iob, EPH_ERR_UNEXPECTED_AMOUNT, "pkt read return %d, rc %d",
                      static_cast<int>(got), last);
        return last == 0 && got == 0 ? -2 : -1;
    }

    uint8_t crc[2];
    got = ReadAccumulating(iob, crc, 2, 1000000, &last);
    if (iob->debug >= 2)
        std::printf("crc: %02x %02x i=%d rc=%d\n", got > 0 ? crc[0] : 0, got > 1 ? crc[1] : 0,
                    static_cast<int>(got), last);
    if (got < 2) {
        if (last < 0)
            eph_error(iob, errno, "pkt crc read error %s", eph::system_text().c_str());
        else if (got == 0)
            eph_error(iob, EPH_ERR_TIMEOUT, "pkt crc read timeout (%ld)", 1000000L);
        else
            eph_error(iob, EPH_ERR_UNEXPECTED_AMOUNT, "pkt crc read return %d rc %d",
                      static_cast<int>(got), last);
        return last == 0 && got == 0 ? -2 : -1;
    }
    // The sum is counted over the bytes as they lie in the caller's buffer, so it must run before
    // anything else changes them.
    const uint16_t received = platform::Load16(crc, true);
    const uint16_t counted = eph_checksum(buffer, declared);
    if (received != counted) {
        if (iob->debug >= 2) std::printf("crc %04x != %04x\n", received, counted);
        eph_error(iob, EPH_ERR_BAD_CRC, "crc received=0x%04x counted=0x%04x", received, counted);
        return -1;
    }
    *type = first;
    *seq = header[0];
    *length = declared;
    if (iob->debug >= 2) {
        std::printf("< %d,%d (%d)", *type, *seq, static_cast<int>(declared));
        TraceData(iob, buffer, declared);
        std::printf("\n");
    }
    return 0;
}

int eph_writeinit(eph_iob* iob)
{
    return WriteByte(iob, EPH_INIT, "init write error %s", "> INIT 00\n");
}

int eph_writeack(eph_iob* iob)
{
    return WriteByte(iob, EPH_ACK, "ack write error %s", "> ACK 06\n");
}

int eph_writenak(eph_iob* iob)
{
    return WriteByte(iob, EPH_NAK, "nak write error %s", "> NAK 11\n");
}

// The byte comes back as 0 to 255, which cannot be confused with the negative failure codes.
int eph_waitchar(eph_iob* iob, long timeout)
{
    uint8_t byte = 0;
    bool arrived = false;
    const int n = eph_timeout_read(iob, &byte, 1, timeout, &arrived);
    if (iob->debug >= 2) std::printf("< %02x amount=%d rc=%d\n", byte, n, n < 0 ? -1 : 0);
    if (n < 0) {
        // Reported at every debug level: on a serial line this is also a camera that did not
        // answer, and the caller must be able to say so.
        eph_error(iob, errno, "waitchar read error %s", eph::system_text().c_str());
        return -1;
    }
    if (n == 0) {
        eph_error(iob, EPH_ERR_TIMEOUT, "waitchar read timeout (%ld)", timeout);
        return -2;
    }
    if (n != 1) {
        eph_error(iob, EPH_ERR_UNEXPECTED_AMOUNT, "waitchar read %d expected 1", n);
        return -1;
    }
    return byte;
}

// DC1, NAK and CAN are answers the caller has to act on, so they are returned without a report,
// while other unexpected bytes are reported first. Negative results were already reported by
// eph_waitchar.
int eph_waitack(eph_iob* iob, long timeout)
{
    const int c = eph_waitchar(iob, timeout);
    if (c < 0) return c;
    if (c == EPH_ACK) return 0;
    if (c == EPH_DC1 || c == EPH_NAK || c == EPH_CAN) return c;
    eph_error(iob, EPH_ERR_UNEXPECTED_AMOUNT, "eph_waitack got %d", c);
    return c;
}

int eph_waitcomplete(eph_iob* iob)
{
    // Sixty seconds in microseconds; the session's wait cap or the silence limit can end the wait
    // sooner.
    const int c = eph_waitchar(iob, 60000000);
    if (c < 0) return c;
    if (c == EPH_COMPLETE) return 0;
    if (c == EPH_DC1 || c == EPH_NAK) return c;
    eph_error(iob, EPH_ERR_UNEXPECTED_AMOUNT, "eph_waitcomplete got %d", c);
    return c;
}

int eph_waitsig(eph_iob* iob)
{
    // Line noise (0x00, 0xFF) before the answer to INIT is skipped, but never for ever.
    int c = -1;
    // Only the noise bytes lead to another read, each with a fresh wait of 3 seconds; any other
    // byte, an error or silence ends the loop at once.
    for (int reads = 0; reads < 201; ++reads) {
        uint8_t byte = 0;
        bool arrived = false;
        const int n = eph_timeout_read(iob, &byte, 1, 3000000, &arrived);
        if (n < 0) {
            c = -1;
            break;
        }
        if (n == 0) {
            c = -2;
            break;
        }
        c = byte;
        if (c != 0x00 && c != 0xff) break;
    }
    // NAK is the wanted answer here, unlike in eph_waitack. After 0, eph_open goes on to switch
    // the speed; after other results it pauses and sends INIT again while attempts remain.
    if (c == EPH_NAK) return 0;
    if (iob->debug >= 1) eph_error(iob, EPH_ERR_UNEXPECTED_AMOUNT, "eph_waitsig got %d", c);
    return c;
}

int eph_flushinput(eph_iob* iob)
{
    uint8_t byte = 0;
    bool arrived = false;
    // A time-out of 0 makes a serial line hand over only what has already arrived, without
    // waiting.
    const int n = eph_timeout_read(iob, &byte, 1, 0, &arrived);
    if (iob->debug >= 2) std::printf("flushed: read %d amount=%d rc=%d\n", byte, n, n < 0 ? -1 : 0);
    if (n < 0) {
        eph_error(iob, errno, "flushinput read error %s", eph::system_text().c_str());
        return -1;
    }
    if (n == 0) return 0;
    eph_error(iob, EPH_ERR_UNEXPECTED_AMOUNT, "flushinput read %d expected 0", n);
    return -1;
}
