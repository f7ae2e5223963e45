/*
 * Converts a show's settings to a block of bytes at the end of a program file, and back. Writing
 * measures the file, encodes the fields in memory with that size among them, and appends the
 * result. Reading runs from the end: the last eight bytes give the offset and the magic, the two
 * bound the block, and its fields are parsed in the order in which the encoder put them. Fields
 * carry no tags, so encoder and parser have to change together.
 */
#include "showformat/ShowPayload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "showformat/ShowFileIo.h"
#include "platform/ByteReader.h"
#include "platform/FileContents.h"

namespace media {

namespace {

using showio::SetError;

// Stored low byte first whatever the host's byte order: 300 (0x12C) becomes 2C 01 00 00. Negative
// values go through uint32_t and keep their bit pattern.
void PutI32(std::string& out, int32_t v)
{
    uint8_t b[4];
    platform::Store32(b, uint32_t(v), true);
    out.append(reinterpret_cast<const char*>(b), 4);
}

void PutU8(std::string& out, bool v) { out += char(v ? 1 : 0); }

// The double's bit pattern is stored as a 64-bit integer, so the value comes back exactly, without
// rounding through text.
void PutDouble(std::string& out, double v)
{
    uint64_t bits;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof v);
    uint8_t b[8];
    platform::Store64(b, bits, true);
    out.append(reinterpret_cast<const char*>(b), 8);
}

// The value means nothing if the bytes ran out; callers test r.ok() after a group of reads.
double GetDouble(platform::ByteReader& r)
{
    const uint64_t bits = r.U64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Builds a fresh result with a default payload, so a parse that fails halfway hands none of the
// fields it had already read to the caller.
PayloadReadResult Fail(PayloadReadResult::Status status, std::string reason)
{
    PayloadReadResult result;
    result.status = status;
    result.error = std::move(reason);
    return result;
}

PayloadReadResult Damaged(const char* field)
{
    return Fail(PayloadReadResult::Status::Damaged,
                std::string("damaged show settings: ") + field + " runs past the end of the file");
}

// An extension of the file list or the music: a length and that many bytes. A length of 256
// or more cannot come from a show builder, so the bytes are not a payload at all.
enum class Extension
{
    Ok,
    TooLong,
    Truncated
};

Extension ReadExtension(platform::ByteReader& r, std::string& out)
{
    const int32_t length = r.I32();
    // This test comes before the length is judged, because a length that could not be read must
    // count as truncation and not as TooLong.
    if (!r.ok()) return Extension::Truncated;
    if (length < 0 || size_t(length) > kMaxPayloadExtension) return Extension::TooLong;
    const std::string_view text = r.Text(size_t(length));
    if (!r.ok()) return Extension::Truncated;
    // The view owns no bytes, so the text is copied and outlives the buffer being parsed.
    out.assign(text);
    return Extension::Ok;
}

}  // namespace

std::vector<PayloadMask> CollectPayloadMasks(const std::vector<PayloadMaskSource>& sources)
{
    std::vector<PayloadMask> masks;
    for (const PayloadMaskSource& source : sources) {
        // A FIFO at a mask's name is left out, not waited on.
        std::optional<std::string> bytes = platform::ReadFileContents(source.path);
        if (!bytes) continue;
        masks.push_back({std::move(*bytes), source.resize});
    }
    return masks;
}

// An empty string can stand for failure because even a show without files, transitions or music
// encodes to 30 bytes: 22 of fields, then the offset and the magic.
std::string EncodeSlideshowPayload(const SlideshowPayload& p)
{
    constexpr auto kMax = uint64_t(std::numeric_limits<int32_t>::max());
    // Counts and the offset are stored as signed 32-bit numbers, so they are limited to 2147483647
    // before the casts below. The mask count and the music extension are checked even when their
    // switches are off.
    if (p.payloadOffset < 0 || uint64_t(p.payloadOffset) > kMax || p.extensions.size() > kMax ||
        p.masks.size() > kMax || p.musicExtension.size() > kMaxPayloadExtension) {
        return {};
    }
    std::string out;
    PutI32(out, int32_t(p.extensions.size()));
    for (const std::string& extension : p.extensions) {
        if (extension.size() > kMaxPayloadExtension) return {};
        PutI32(out, int32_t(extension.size()));
        out += extension;
    }
    PutI32(out, p.reserved);
    PutU8(out, p.loop);
    PutDouble(out, p.delay);
    PutU8(out, p.useTransitions);
    if (p.useTransitions) {
        PutDouble(out, p.transitionDuration);
        // The flags are written without a count; the reader takes exactly kBuiltInEffectCount
        // bytes, so another value of that constant shifts every later field.
        out.append(reinterpret_cast<const char*>(p.effectFlags.data()), p.effectFlags.size());
        PutI32(out, int32_t(p.masks.size()));
        for (const PayloadMask& mask : p.masks) {
            if (mask.bitmap.size() > kMax) return {};
            PutI32(out, int32_t(mask.bitmap.size()));
            out += mask.bitmap;
            PutI32(out, mask.resize);
        }
    }
    // Both music flags take four bytes, unlike loop and useTransitions, which take one.
    PutI32(out, p.playMusic ? 1 : 0);
    if (p.playMusic) {
        PutI32(out, int32_t(p.musicExtension.size()));
        out += p.musicExtension;
        PutI32(out, p.musicOverMovies ? 1 : 0);
    }
    PutI32(out, int32_t(p.payloadOffset));
    PutI32(out, kPayloadMagic);
    return out;
}

bool AppendSlideshowPayload(const std::string& path, SlideshowPayload& payload, std::string* error)
{
    // Without O_CREAT a missing file is an error, and O_APPEND puts each write at the end of the
    // file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "cannot open " + path + ": " + std::strerror(errno));
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    std::string bytes;
    if (ok) {
        // The size has to be known before encoding, since it is part of the bytes. A 1000-byte
        // program with the smallest payload stores 1000 and grows to 1030.
        payload.payloadOffset = st.st_size;
        bytes = EncodeSlideshowPayload(payload);
        if (bytes.empty()) {
            ::close(fd);
            SetError(error,
                     "the show's settings cannot be written: a file extension is longer "
                     "than 255 bytes or the program is larger than 2 GB");
            return false;
        }
    }
    // A write may take only part of the bytes, so the loop goes on from done. An interrupted call
    // is repeated; a result of zero ends the loop as a failure.
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    // Kept now because close() may change errno.
    const int writeErrno = errno;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        // A half-written payload would read as damaged: cut the file back to the program.
        if (truncate(path.c_str(), off_t(payload.payloadOffset)) != 0) {
            // Nothing more to do: the reader refuses the broken tail.
        }
        SetError(error, "cannot write " + path + ": " + std::strerror(writeErrno));
    }
    return ok;
}

PayloadReadResult ReadSlideshowPayload(std::span<const uint8_t> tail, uint64_t tailStart)
{
    using Status = PayloadReadResult::Status;
    const uint64_t fileSize = tailStart + tail.size();
    if (tail.size() < 8) return Fail(Status::NoShow, "the file carries no show");
    platform::ByteReader end(tail.subspan(tail.size() - 8));
    const int32_t offset = end.I32();
    if (end.I32() != kPayloadMagic) return Fail(Status::NoShow, "the file carries no show");
    // This range keeps the subtractions below from wrapping. For a 1030-byte file with offset 1000
    // the fields fill bytes 1000 to 1021, and the trailer starts at 1022.
    if (offset < 0 || uint64_t(offset) < tailStart || uint64_t(offset) > fileSize - 8) {
        return Fail(Status::Damaged, "damaged show settings: their offset lies outside the file");
    }
    platform::ByteReader r(tail.subspan(size_t(uint64_t(offset) - tailStart),
                                        size_t(fileSize - 8 - uint64_t(offset))));
    PayloadReadResult result;
    SlideshowPayload& p = result.payload;
    p.payloadOffset = offset;

    const int32_t count = r.I32();
    if (!r.ok()) return Damaged("the file count");
    // Every extension takes at least its four-byte length.
    if (count < 0 || size_t(count) > r.Remaining() / 4) {
        return Fail(Status::Damaged, "damaged show settings: the file count exceeds the file");
    }
    p.extensions.resize(size_t(count));
    for (std::string& extension : p.extensions) {
        switch (ReadExtension(r, extension)) {
            case Extension::Ok:
                break;
            case Extension::TooLong:
                return Fail(Status::NoShow, "the file carries no show (an extension is too long)");
            case Extension::Truncated:
                return Damaged("the extension list");
        }
    }
    p.reserved = r.I32();
    p.loop = r.U8() != 0;
    p.delay = GetDouble(r);
    p.useTransitions = r.U8() != 0;
    // One test covers the four reads above, which relies on a failure staying set in the reader.
    if (!r.ok()) return Damaged("the timing");
    if (p.useTransitions) {
        p.transitionDuration = GetDouble(r);
        const std::span<const uint8_t> flags = r.Bytes(kBuiltInEffectCount);
        const int32_t masks = r.I32();
        if (!r.ok()) return Damaged("the transitions");
        // Copied only after the check, so a cut-off flag table never reaches the payload.
        std::copy(flags.begin(), flags.end(), p.effectFlags.begin());
        // A mask record is at least its size and its resize flag.
        if (masks < 0 || size_t(masks) > r.Remaining() / 8) {
            return Fail(Status::Damaged, "damaged show settings: the mask count exceeds the file");
        }
        p.masks.resize(size_t(masks));
        for (PayloadMask& mask : p.masks) {
            const int32_t size = r.I32();
            // A negative size marks the reader as failed, and the clamp below stops it from
            // turning into an enormous length. The check after the resize flag then reports the
            // mask as damaged.
            if (size < 0) r.Fail();
            const std::string_view bitmap = r.Text(size_t(std::max(size, 0)));
            mask.resize = r.I32();
            if (!r.ok()) return Damaged("a mask");
            mask.bitmap.assign(bitmap);
        }
    }
    p.playMusic = r.I32() != 0;
    if (!r.ok()) return Damaged("the music flag");
    if (p.playMusic) {
        switch (ReadExtension(r, p.musicExtension)) {
            case Extension::Ok:
                break;
            case Extension::TooLong:
                return Fail(Status::NoShow,
                            "the file carries no show (the music extension is too long)");
            case Extension::Truncated:
                return Damaged("the music extension");
        }
        p.musicOverMovies = r.I32() != 0;
        if (!r.ok()) return Damaged("the music");
    }
    // The fields must use up everything before the trailer. A field added to the encoder alone
    // would end up here.
    if (!r.AtEnd()) {
        return Fail(Status::Damaged, "damaged show settings: bytes left before their offset");
    }
    result.status = Status::Ok;
    return result;
}

PayloadReadResult ReadSlideshowPayloadFile(const std::string& path)
{
    using Status = PayloadReadResult::Status;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail(Status::Unreadable, "cannot open " + path + ": " + std::strerror(errno));
    struct stat st;
    // Starts out as the failure, so every path that does not replace it reaches the single close()
    // with the right answer.
    PayloadReadResult result = Fail(Status::Unreadable, "cannot read " + path);
    uint8_t last[8];
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const uint64_t size = uint64_t(st.st_size);
        if (size < 8) {
            result = Fail(Status::NoShow, "the file carries no show");
        } else if (showio::ReadAt(fd, size - 8, last, 8)) {
            // Only the payload is read: from its offset, checked against the file, to the end.
            const int32_t offset = int32_t(platform::Load32(last, true));
            // An offset that is negative or past the trailer leaves start at the trailer. The
            // parser then gets just eight bytes and refuses them itself, as NoShow without the
            // magic or as Damaged with it.
            uint64_t start = size - 8;
            if (offset >= 0 && uint64_t(offset) < start) start = uint64_t(offset);
            std::vector<uint8_t> tail(size_t(size - start));
            if (showio::ReadAt(fd, start, tail.data(), tail.size())) {
                result = ReadSlideshowPayload(tail, start);
            }
        }
    }
    ::close(fd);
    return result;
}

}  // namespace media
