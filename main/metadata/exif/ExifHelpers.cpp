// Fast EXIF paths (Orientation in place, capture date from the first bytes) and the parsers of
// EXIF rational and date texts.
#include "main/metadata/exif/ExifHelpers.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/StringUtils.h"
#include "framework/TiffTags.h"
#include "imaging/formats/QvLoaderRAW.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/ExifFileIo.h"
#include "platform/ByteReader.h"
#include "platform/FileContents.h"

using namespace exifio;

namespace {

// FindOrientationEntry accepts only directory offsets below 65536, so for a plain TIFF file a read
// of this size reaches the start of any directory it would accept.
constexpr size_t kOrientationBuffer = 65536;
constexpr size_t kDateBuffer = 2048;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be 1 to 12, since it indexes the table unchecked; Make tests the month
// before it calls this.
int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day at the end of the year. 1970-01-01
    // becomes year 1969 with era 4, yoe 369 and doy 306, so doe is 135080 and 4 * 146097 + 135080
    // - 719468 gives 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 first to round down;
    // yoe then stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The TIFF header position and bytes of the file's block for the orientation path.
bool ReadOrientationBlock(FILE* file, std::vector<uint8_t>& buffer, int64_t& headerPos)
{
    uint8_t start[4];
    if (!ReadExact(file, start, 4)) return false;
    if ((start[0] == 'I' && start[1] == 'I') || (start[0] == 'M' && start[1] == 'M')) {
        const int64_t size = FileSize(file);
        if (size < 0 || !Seek(file, 0)) return false;
        buffer.resize(static_cast<size_t>(std::min<int64_t>(size, kOrientationBuffer)));
        headerPos = 0;
        return ReadExact(file, buffer.data(), buffer.size());
    }
    if (start[0] != 0xFF || start[1] != 0xD8) return false;
    // In a JPEG, bytes 0 to 3 hold the start marker and the first segment's marker, so the length
    // is at 4, the identifier at 6 and the TIFF header at 12.
    uint8_t segment[8];  // length and six bytes
    if (!Seek(file, 4) || !ReadExact(file, segment, 8)) return false;
    headerPos = 12;
    // A JFIF segment of the usual 16 bytes ends at 20. The next marker takes two bytes, which puts
    // the second segment's length at 22 and its TIFF header at 30. With a JFIF segment of another
    // size the Exif test below fails and the file is refused.
    if (std::memcmp(segment + 2, "JFIF\0", 5) == 0) {
        if (!Seek(file, 22) || !ReadExact(file, segment, 8)) return false;
        headerPos = 30;
    }
    // JPEG lengths are big-endian whatever the byte order of the TIFF block, and count their own
    // two bytes plus the six of the identifier, hence the 8 taken off. Testing for less than 8
    // first keeps the unsigned subtraction from wrapping.
    const uint32_t length = platform::Load16(segment, false);
    if (std::memcmp(segment + 2, "Exif\0\0", 6) != 0 || length < 8 || length - 8 < 12) return false;
    buffer.resize(length - 8);
    return ReadExact(file, buffer.data(), buffer.size());
}

// Finds IFD0's Orientation entry in a TIFF block: entry receives its offset in the block (0
// when the block has none) and value its value. False when the block is not a TIFF block whose
// first directory lies whole within it.
bool FindOrientationEntry(const uint8_t* block, size_t size, bool& little, size_t& entry,
                          uint16_t& value)
{
    entry = 0;
    if (size < 8) return false;
    // Besides the byte order mark and the number 42, the upper two bytes of the directory offset
    // must be zero: bytes 6 and 7 in little-endian order, 4 and 5 in big-endian.
    if (block[0] == 'I' && block[1] == 'I' && block[2] == 0x2A && block[3] == 0 && block[6] == 0 &&
        block[7] == 0)
        little = true;
    else if (block[0] == 'M' && block[1] == 'M' && block[2] == 0 && block[3] == 0x2A &&
             block[4] == 0 && block[5] == 0)
        little = false;
    else
        return false;
    platform::ByteReader reader(block, size, little);
    reader.Seek(4);
    reader.Seek(reader.U32());
    const size_t count = reader.U16();
    if (!reader.ok() || count == 0) return false;
    for (size_t i = 0; i < count; ++i) {
        // An entry is 12 bytes: tag, type, count and a four-byte value field. A SHORT sits in the
        // first two bytes of that field in either byte order, so two bytes are read and two
        // skipped. The directory's own count comes before the entries, so no entry starts at 0 and
        // that offset is free to mean "none".
        const size_t position = reader.Position();
        const uint16_t tag = reader.U16();
        reader.Skip(6);  // type and count
        const uint16_t found = reader.U16();
        reader.Skip(2);
        if (!reader.ok()) return false;
        if (tag == tifftags::kTagOrientation) {
            entry = position;
            value = found;
            return true;
        }
    }
    return true;
}

}  // namespace

ExifDateTime ExifDateTime::Make(int year, int month, int day, int hour, int minute, int second)
{
    // The fields are kept even when the check fails; only the flag tells. The month test must come
    // before DaysInMonth, which relies on it.
    ExifDateTime value{year, month, day, hour, minute, second, false};
    value.valid = year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
                  day <= DaysInMonth(year, month) && hour >= 0 && hour < 24 && minute >= 0 &&
                  minute < 60 && second >= 0 && second < 60;
    return value;
}

double ExifDateTime::ToOleDate() const
{
    // The valid flag is not consulted, so a caller has to check it first. 1900-01-01 06:00 gives
    // 2.25, and 1899-12-29 06:00 gives -1.25.
    const int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
        DaysFromCivil(1899, 12, 30);
    const double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
    // Before the epoch the fraction counts away from zero, as the OLE date type has it.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

std::string ExifDateTime::ToExifText() const
{
    if (!valid) return {};
    char text[32];
    snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", year, month, day, hour, minute,
             second);
    return text;
}

bool OrientationInPlace(const std::string& path, int& orientation)
{
    if (orientation < 0 || orientation > 8) return false;
    FilePtr file(platform::OpenRegularFile(path, orientation == 0 ? "rb" : "r+b"));
    if (!file) return false;
    std::vector<uint8_t> buffer;
    int64_t headerPos = 0;
    if (!ReadOrientationBlock(file.get(), buffer, headerPos) || buffer.size() < 8) return false;

    bool little = false;
    size_t entry = 0;
    uint16_t value = 0;
    // A block without the tag is a success for the finder but a failure here, because there is
    // nothing to read and no room to add an entry in place.
    if (!FindOrientationEntry(buffer.data(), buffer.size(), little, entry, value) || entry == 0)
        return false;
    if (orientation == 0) {
        if (value > 8) return false;
        orientation = value;
        return true;
    }
    // Everything in the entry after its tag is rewritten: type, count 1, the value and two zero
    // bytes of padding. With the TIFF header at 12 and the entry at 10, the write covers file
    // bytes 24 to 33.
    uint8_t bytes[10] = {};
    EncodeInteger(bytes, 2, little, 3);  // SHORT
    EncodeInteger(bytes + 2, 4, little, 1);
    EncodeInteger(bytes + 6, 2, little, static_cast<uint32_t>(orientation));
    FILE* f = file.get();
    if (!Seek(f, headerPos + static_cast<int64_t>(entry) + 2) ||
        !WriteFileBytes(f, sizeof bytes, bytes))
        return false;
    // Buffered bytes may reach the file only at the close, so its result decides success.
    // Releasing the pointer first prevents a second close.
    return fclose(file.release()) == 0;
}

bool OrientationFromHead(const uint8_t* data, size_t size, int& orientation)
{
    orientation = 0;
    if (size < 4) return false;
    size_t headerPos = 0;
    size_t length = std::min(size, kOrientationBuffer);
    if (data[0] == 0xFF && data[1] == 0xD8) {
        if (size < 12) return false;
        headerPos = 12;
        const uint8_t* segment = data + 4;
        if (std::memcmp(segment + 2, "JFIF\0", 5) == 0) {
            if (size < 30) return false;
            segment = data + 22;
            headerPos = 30;
        }
        const uint32_t segmentLength = platform::Load16(segment, false);
        if (std::memcmp(segment + 2, "Exif\0\0", 6) != 0 || segmentLength < 8 ||
            segmentLength - 8 < 12)
            return false;
        length = segmentLength - 8;
        // The whole block must be in hand: a tag beyond the bytes read is not "no tag".
        if (headerPos + length > size) return false;
    } else if (!((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'))) {
        return false;
    }
    bool little = false;
    size_t entry = 0;
    uint16_t value = 0;
    if (!FindOrientationEntry(data + headerPos, length, little, entry, value)) return false;
    // A missing entry and a value above 8 both come out as 0 with a true result, so the caller can
    // tell "no orientation" from "not enough bytes".
    orientation = entry != 0 && value <= 8 ? value : 0;
    return true;
}

bool QuickCaptureDate(const std::string& path, std::string& date)
{
    std::vector<uint8_t> buffer(kDateBuffer);
    {
        FilePtr file(platform::OpenRegularFile(path));
        if (!file) return false;
        buffer.resize(fread(buffer.data(), 1, buffer.size(), file.get()));
    }
    // This minimum also covers the fixed offsets read below, up to byte 10 for the JFIF test.
    if (buffer.size() <= 31) return false;

    const uint8_t* data = buffer.data();
    const size_t size = buffer.size();
    bool fast = true;
    size_t headerPos = 0;
    if ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'))
        headerPos = 0;
    else if (data[0] == 0xFF && data[1] == 0xD8)
        headerPos = std::memcmp(data + 6, "JFIF\0", 5) == 0 ? 30 : 12;
    else
        fast = false;

    if (fast) {
        const uint8_t* mm = FindBytes(data, size, reinterpret_cast<const uint8_t*>("MM"), 2);
        const uint8_t* ii = FindBytes(data, size, reinterpret_cast<const uint8_t*>("II"), 2);
        if (mm == nullptr && ii == nullptr) return false;
        // Whichever mark comes first in the buffer sets the byte order for the search and for the
        // offset.
        const bool little = mm == nullptr || (ii != nullptr && ii < mm);
        // The start of a directory entry in each byte order: tag 0x9003, type 2 (ASCII), count 20,
        // which is 19 characters and a terminator. An entry with another count is left to the full
        // reader.
        static const uint8_t kBig[8] = {0x90, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x14};
        static const uint8_t kLittle[8] = {0x03, 0x90, 0x02, 0x00, 0x14, 0x00, 0x00, 0x00};
        const uint8_t* entry = FindBytes(data, size, little ? kLittle : kBig, 8);
        platform::ByteReader reader(data, size, little);
        if (entry != nullptr && reader.Seek(static_cast<size_t>(entry - data) + 8)) {
            const size_t offset = reader.U32();
            // The stored offset counts from the TIFF header, so with the header at 12 an offset of
            // 500 means byte 512. If the text lies beyond the bytes read, control falls through to
            // the full reader.
            const size_t at = headerPos + offset;
            if (reader.ok() && offset <= size && at + 22 <= size) {
                const char* text = reinterpret_cast<const char*>(data + at);
                date.assign(text, strnlen(text, 20));
                return true;
            }
        }
    }

    // The full reader, also for a raw file's ".thm" companion.
    CExifFile exif;
    bool loaded = exif.Load(path);
    if (!loaded && IsRawFileName(path)) {
        std::string companion = path;
        ChangeFileExt(companion, ".thm");
        loaded = exif.Load(companion);
    }
    if (!loaded) return false;
    const ExifTagRecord* record =
        exif.FindTag(EXIF_IFD_EXIF, tifftags::kTagDateTimeOriginal).second;
    if (record == nullptr || record->type != EXIF_TYPE_ASCII || record->data.empty()) return false;
    const char* text = reinterpret_cast<const char*>(record->data.data());
    // The length is bounded by the record, so a text stored without a terminator is not read past
    // its end.
    date.assign(text, strnlen(text, record->data.size()));
    return true;
}

float ParseRational(const std::string& text)
{
    // Locale-free: the decimal point is always '.'.
    const size_t slash = text.find('/');
    // "1/200" gives 0.005. A zero denominator or a side that is no number falls through to the
    // plain parse below, where "f/2.8" gives 0 because it starts with a letter.
    if (slash != std::string::npos) {
        const std::string first = text.substr(0, slash);
        const std::string second = text.substr(slash + 1);
        const bool firstIsNumber = first.find_first_of("0123456789") != std::string::npos;
        const bool secondIsNumber =
            second.find_first_not_of(" \t") != std::string::npos &&
            std::string("0123456789.-+").find(second[second.find_first_not_of(" \t")]) !=
                std::string::npos;
        if (firstIsNumber && secondIsNumber) {
            const float denominator = StringToFloat(second);
            if (denominator != 0.0f) return StringToFloat(first) / denominator;
        }
    }
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos ||
        std::string("0123456789.-+").find(text[begin]) == std::string::npos)
        return 0.0f;
    return StringToFloat(text.substr(begin));
}

bool NextDateNumber(const std::string& text, size_t& position, int& number)
{
    if (position > text.size()) position = text.size();
    const size_t separator = text.find_first_of(":/ ", position);
    const size_t end = separator == std::string::npos ? text.size() : separator;
    long long value = 0;
    // Digits stop at the first other character, but position still moves past the next separator:
    // "15T08:30" yields 15 and continues at "30". An empty field yields 0. The cap keeps the value
    // within int however many digits there are.
    for (size_t i = position; i < end && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1000000000LL);
    number = static_cast<int>(value);
    position = separator == std::string::npos ? text.size() : separator + 1;
    return true;
}

bool ParseExifDate(const std::string& text, ExifDateTime& dateTime)
{
    dateTime = ExifDateTime();
    if (text.empty()) return false;
    int x[6] = {};
    size_t position = 0;
    // Fields the text does not reach stay 0, so a date alone means midnight.
    for (int& value : x) {
        if (position >= text.size()) break;
        NextDateNumber(text, position, value);
    }
    if (x[1] == 0 || x[2] == 0) return false;
    const int orders[4][3] = {
        {x[0], x[1], x[2]}, {x[2], x[1], x[0]}, {x[2], x[0], x[1]}, {x[0], x[2], x[1]}};
    // The first valid order wins. "13/05/2021" fails as y-m-d and is taken as 13 May; "05/13/2021"
    // fails as d-m-y too and becomes 13 May as m-d-y; the ambiguous "05/04/2021" is read as 5
    // April. An hour, minute or second out of range fails in all four.
    for (const auto& order : orders) {
        dateTime = ExifDateTime::Make(order[0], order[1], order[2], x[3], x[4], x[5]);
        if (dateTime.valid) return true;
    }
    return false;
}

const uint8_t* FindBytes(const uint8_t* data, size_t size, const uint8_t* pattern, size_t n)
{
    // An empty pattern counts as not found, whereas std::search would report a match at the start.
    if (data == nullptr || pattern == nullptr || n == 0 || n > size) return nullptr;
    const uint8_t* end = data + size;
    const uint8_t* found = std::search(data, end, pattern, pattern + n);
    return found == end ? nullptr : found;
}

int ReadByteOrThrow(FILE* file)
{
    const int c = fgetc(file);
    // fgetc returns EOF for a read error as well, so that throws the same exception.
    if (c == EOF) throw std::runtime_error("unexpected end of file");
    return c;
}

int ReadBigEndian16(FILE* file)
{
    // The high byte is read in its own statement because C++ does not fix the order in which the
    // operands of | are evaluated. Bytes 0x12 and 0x34 give 0x1234.
    const int high = ReadByteOrThrow(file);
    return (high << 8) | ReadByteOrThrow(file);
}
