#include "main/download/MaskLanguage.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "framework/StringUtils.h"

namespace {

// ---- the text being expanded ----

std::string CleanValueChars(std::string value)
{
    for (char& c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsMaskSeparator(c) || IsForbiddenNameChar(c) || byte < 0x20 || byte == 0x7f) c = '_';
    }
    return value;
}

// The mask text with, for every byte, whether a token's value put it there, so that the last
// pass can tell path parts the user typed from those the values made.
struct Expansion
{
    std::string text;
    std::vector<bool> fromValue;

    explicit Expansion(const std::string& mask) : text(mask), fromValue(mask.size(), false) {}

    // Replaces count bytes at position by the value (made harmless first); returns the position
    // behind the inserted text.
    size_t Replace(size_t position, size_t count, std::string value)
    {
        value = CleanValueChars(std::move(value));
        text.replace(position, count, value);
        fromValue.erase(fromValue.begin() + static_cast<std::ptrdiff_t>(position),
                        fromValue.begin() + static_cast<std::ptrdiff_t>(position + count));
        fromValue.insert(fromValue.begin() + static_cast<std::ptrdiff_t>(position), value.size(),
                         true);
        return position + value.size();
    }

    void Erase(size_t position, size_t count)
    {
        text.erase(position, count);
        fromValue.erase(fromValue.begin() + static_cast<std::ptrdiff_t>(position),
                        fromValue.begin() + static_cast<std::ptrdiff_t>(position + count));
    }
};

void ReplaceMaskToken(Expansion& mask, std::string_view token, const std::string& value)
{
    size_t position = mask.text.find(token);
    while (position != std::string::npos) {
        position = mask.Replace(position, token.size(), value);
        position = mask.text.find(token, position);
    }
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The integer at the start of text as the C runtime's atoi reads it (leading blanks, a sign,
// digits), saturated to 32 bits; 0 when there is none. readAny tells whether digits were read.
int32_t LeadingInt(std::string_view text, bool* readAny = nullptr, size_t* used = nullptr)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t digitsStart = i;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value <= std::numeric_limits<int32_t>::max()) value = value * 10 + (text[i] - '0');
    }
    if (readAny) *readAny = i > digitsStart;
    if (used) *used = i;
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// The real number at the start of text as atof reads it, always with '.' as the decimal point
// whatever the locale; 0 when there is none.
double LeadingReal(std::string_view text, size_t* used = nullptr)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    const bool plus = i < text.size() && text[i] == '+';
    if (plus) ++i;
    double value = 0.0;
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (result.ec != std::errc()) {
        if (used) *used = 0;
        return 0.0;
    }
    // A leading '+' followed by another sign is no number.
    if (plus && (text[i] == '-')) {
        if (used) *used = 0;
        return 0.0;
    }
    if (used) *used = static_cast<size_t>(result.ptr - text.data());
    return value;
}

// "a/b" as a quotient when b is not 0, else the number the text begins with; single precision.
float ParseExposureTime(std::string_view text)
{
    size_t used = 0;
    const float numerator = static_cast<float>(LeadingReal(text, &used));
    if (used > 0 && used < text.size() && text[used] == '/') {
        size_t usedDivisor = 0;
        const float divisor = static_cast<float>(LeadingReal(text.substr(used + 1), &usedDivisor));
        if (usedDivisor > 0 && divisor != 0.0f) return numerator / divisor;
    }
    return numerator;
}

// Widths beyond any 32-bit number's digits only make the result long.
constexpr int kMaxNumberWidth = 32;

int ParseNumberWidth(std::string_view text)
{
    const int32_t width = LeadingInt(text);
    if (width < 1) return 1;
    return width > kMaxNumberWidth ? kMaxNumberWidth : width;
}

std::string FormatNumber(int32_t value, int width)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

void ReplaceNumberToken(Expansion& mask, std::string_view prefix, int32_t value)
{
    size_t position = mask.text.find(prefix);
    while (position != std::string::npos) {
        const size_t closing = mask.text.find('}', position);
        const size_t colon = mask.text.find(':', position);
        size_t consumed = 0;
        int width = 1;
        if (closing == std::string::npos || colon == std::string::npos || closing < colon) {
            const size_t behind = position + prefix.size();
            consumed = prefix.size() + (behind < mask.text.size() ? 1 : 0);
        } else {
            width = ParseNumberWidth(
                std::string_view(mask.text).substr(colon + 1, closing - colon - 1));
            consumed = closing + 1 - position;
        }
        position = mask.Replace(position, consumed, FormatNumber(value, width));
        position = mask.text.find(prefix, position);
    }
}

// "%g" with six significant digits, always holding a point: 100 gives 100.0.
std::string FormatReal(double value)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

void ReplaceRealToken(Expansion& mask, std::string_view token, double value)
{
    ReplaceMaskToken(mask, token, FormatReal(value));
}

// Reads "S:L" (or "S" alone, L = 0) behind a sub-string prefix; false when S is no number.
bool ParseSubstringRange(std::string_view text, int64_t& start, int64_t& length)
{
    bool readAny = false;
    size_t used = 0;
    start = LeadingInt(text, &readAny, &used);
    if (!readAny) return false;
    length = 0;
    if (used < text.size() && text[used] == ':') {
        bool readLength = false;
        const int32_t value = LeadingInt(text.substr(used + 1), &readLength);
        if (readLength) length = value;
    }
    return true;
}

void ReplaceSubstringTokens(Expansion& mask, const std::string& fileName)
{
    const std::string_view prefix = "%{substr:";
    size_t position = mask.text.find(prefix);
    while (position != std::string::npos) {
        int64_t start = 0, length = 0;
        if (!ParseSubstringRange(std::string_view(mask.text).substr(position + prefix.size()),
                                 start, length))
            return;
        // Compared as unsigned 32-bit numbers, so a negative start or length counts as too
        // large; the sum is taken in 64 bits so that it cannot wrap.
        const uint64_t size = fileName.size();
        uint64_t s = static_cast<uint32_t>(start);
        uint64_t l = static_cast<uint32_t>(length);
        if (s > size) s = 0;
        if (l == 0) l = size;
        if (s + l > size) l = size - s;
        const size_t closing = mask.text.find('}', position);
        const size_t count =
            closing == std::string::npos ? mask.text.size() - position : closing + 1 - position;
        position = mask.Replace(position, count, fileName.substr(s, l));
        position = mask.text.find(prefix, position);
    }
}

// Path parts a value turned into "." or "..", and a leading separator that is only there
// because a value at the start of the mask was empty, would lead out of the folder the result
// is placed in.
void NeutraliseResult(Expansion& mask, bool maskWasAbsolute)
{
    std::string& text = mask.text;
    for (size_t begin = 0; begin <= text.size();) {
        size_t end = begin;
        while (end < text.size() && !IsMaskSeparator(text[end])) ++end;
        const std::string_view part = std::string_view(text).substr(begin, end - begin);
        if (part == "." || part == "..") {
            bool madeByValue = false;
            for (size_t i = begin; i < end; ++i) madeByValue = madeByValue || mask.fromValue[i];
            if (madeByValue) std::fill(text.begin() + begin, text.begin() + end, '_');
        }
        begin = end + 1;
    }
    if (!maskWasAbsolute) {
        size_t separators = 0;
        while (separators < text.size() && IsMaskSeparator(text[separators])) ++separators;
        mask.Erase(0, separators);
    }
    // A zero byte typed into the mask would cut the name short at the system's interface.
    for (char& c : text) {
        if (c == '\0') c = '_';
    }
}

void TrimSpaces(Expansion& mask)
{
    size_t end = mask.text.size();
    while (end > 0 && mask.text[end - 1] == ' ') --end;
    mask.Erase(end, mask.text.size() - end);
    size_t start = 0;
    while (start < mask.text.size() && mask.text[start] == ' ') ++start;
    mask.Erase(0, start);
}

bool ContainsAny(const std::string& text, std::initializer_list<std::string_view> parts)
{
    for (const std::string_view part : parts) {
        if (text.find(part) != std::string::npos) return true;
    }
    return false;
}

std::string TwoDigits(int value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

std::mutex g_readerMutex;
MaskPictureSizeReader g_sizeReader;
MaskShootingDataReader g_shootingDataReader;

}  // namespace

// ---- the mask language ----

void SetMaskPictureReaders(MaskPictureSizeReader sizeReader,
                           MaskShootingDataReader shootingDataReader)
{
    std::lock_guard lock(g_readerMutex);
    g_sizeReader = std::move(sizeReader);
    g_shootingDataReader = std::move(shootingDataReader);
}

std::string MaskSafeValue(std::string value)
{
    value = CleanValueChars(std::move(value));
    if (value == "." || value == "..") value.assign(value.size(), '_');
    return value;
}

int MaskFlashValue(const MaskShootingData& data)
{
    // The older wording of the flash line, then the summary's own.
    if (ContainsNoCase(data.flash, "Red-Eye Reduction Supported;")) return 2;
    const bool fired = data.flashFired || StartsWith(ToLowerCopy(data.flash), "flash fired") ||
                       ContainsNoCase(data.flash, "Flash Fired;");
    if (!fired) return 0;
    return ContainsNoCase(data.flash, "red-eye") ? 2 : 1;
}

bool ExpandFileNameMask(std::string& mask, OleDate date, std::string description,
                        std::string sourcePath, int32_t number)
{
    Expansion text(mask);
    size_t firstNonSpace = 0;
    while (firstNonSpace < mask.size() && mask[firstNonSpace] == ' ') ++firstNonSpace;
    const bool maskWasAbsolute =
        firstNonSpace < mask.size() && IsMaskSeparator(mask[firstNonSpace]);

    // 1. Name parts.
    std::string drive, folder, baseName, ext;
    SplitPath(sourcePath, drive, folder, baseName, ext);
    const std::string fileName = baseName + ext;
    const std::string extension = ext.empty() ? std::string() : ext.substr(1);

    // 2. and 3. The picture's own values, read only when a token needs them.
    int32_t width = 0, height = 0;
    if (ContainsAny(mask, {"%{width", "%{height"})) {
        MaskPictureSizeReader reader;
        {
            std::lock_guard lock(g_readerMutex);
            reader = g_sizeReader;
        }
        if (!reader || !reader(sourcePath, width, height)) width = height = 0;
    }
    double focal = 0.0, aperture = 0.0, exposureTime = 0.0, exposureBias = 0.0;
    int32_t iso = 0, flash = 0;
    if (ContainsAny(
            mask, {"%{focal}", "%{iso", "%{expotime}", "%{expobias}", "%{aperture}", "%{flash"})) {
        MaskShootingDataReader reader;
        {
            std::lock_guard lock(g_readerMutex);
            reader = g_shootingDataReader;
        }
        MaskShootingData data;
        if (reader && reader(sourcePath, data)) {
            const size_t parenthesis = data.isoSpeed.find('(');
            iso = LeadingInt(parenthesis == std::string::npos
                                 ? std::string_view(data.isoSpeed)
                                 : std::string_view(data.isoSpeed).substr(parenthesis + 1));
            flash = MaskFlashValue(data);
            exposureTime = ParseExposureTime(data.exposureTime);
            exposureBias = LeadingReal(data.exposureBias);
            focal = LeadingReal(data.focalLength);
            aperture = !data.aperture.empty() && data.aperture.front() == 'f'
                           ? LeadingReal(std::string_view(data.aperture).substr(1))
                           : LeadingReal(data.aperture);
        }
    }

    // 4. Description.
    ReplaceMaskToken(text, "%P", description);

    // 5. and 6. Date and time.
    std::tm parts{};
    bool haveDate = false;
    if (date.status != OleDate::Null) {
        haveDate = date.ToParts(parts) || OleDate::CurrentLocalTime().ToParts(parts);
    }
    static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
    auto part = [&](auto format) { return haveDate ? format() : std::string(); };
    ReplaceMaskToken(text, "%d", part([&] { return TwoDigits(parts.tm_mday); }));
    ReplaceMaskToken(text, "%m", part([&] { return TwoDigits(parts.tm_mon + 1); }));
    ReplaceMaskToken(text, "%a",
                     part([&] { return std::string(kMonths[parts.tm_mon]).substr(0, 3); }));
    ReplaceMaskToken(text, "%M", part([&] { return std::string(kMonths[parts.tm_mon]); }));
    ReplaceMaskToken(text, "%y", part([&] { return TwoDigits((parts.tm_year + 1900) % 100); }));
    ReplaceMaskToken(text, "%Y", part([&] { return std::to_string(parts.tm_year + 1900); }));
    ReplaceMaskToken(text, "%h", part([&] { return TwoDigits(parts.tm_hour); }));
    ReplaceMaskToken(text, "%u", part([&] { return TwoDigits(parts.tm_min); }));
    ReplaceMaskToken(text, "%s", part([&] { return TwoDigits(parts.tm_sec); }));

    // 7. Name parts.
    ReplaceMaskToken(text, "%f", baseName);
    ReplaceMaskToken(text, "%{NAME}", ToUpperCopy(baseName));
    ReplaceMaskToken(text, "%{name}", ToLowerCopy(baseName));
    ReplaceMaskToken(text, "%F", fileName);
    ReplaceMaskToken(text, "%e", extension);
    ReplaceMaskToken(text, "%{EXT}", ToUpperCopy(extension));
    ReplaceMaskToken(text, "%{ext}", ToLowerCopy(extension));

    // 8. Integers.
    ReplaceNumberToken(text, "%{num", number);
    ReplaceNumberToken(text, "%{width", width);
    ReplaceNumberToken(text, "%{height", height);
    ReplaceNumberToken(text, "%{iso", iso);
    ReplaceNumberToken(text, "%{flash", flash);

    // 9. Reals.
    ReplaceRealToken(text, "%{focal}", focal);
    ReplaceRealToken(text, "%{aperture}", aperture);
    ReplaceRealToken(text, "%{expotime}", exposureTime);
    ReplaceRealToken(text, "%{expobias}", exposureBias);

    // 10. Sub-strings of the file name.
    ReplaceSubstringTokens(text, fileName);

    // 11. Trim, then keep the result inside the folder it is placed in.
    TrimSpaces(text);
    NeutraliseResult(text, maskWasAbsolute);
    mask = std::move(text.text);
    return true;
}

void ResolveAutoNumberWidth(std::string& mask, int32_t first, int32_t count)
{
    // 32-bit arithmetic as the counters themselves wrap.
    const auto last =
        static_cast<int32_t>(static_cast<uint32_t>(first) + static_cast<uint32_t>(count) - 1u);
    int width = 1;
    for (int32_t rest = last; rest >= 10; rest /= 10) ++width;
    ReplaceAll(mask, "%{num:a}", "%{num:" + std::to_string(width) + "}");
}

bool MaskNeedsPictureData(const std::string& mask)
{
    return ContainsAny(mask, {"%{width", "%{height", "%{iso", "%{flash", "%{focal}", "%{aperture}",
                              "%{expotime}", "%{expobias}"});
}
