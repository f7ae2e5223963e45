/*
 * Turns a list of fields into one tab-separated line and back. Escaping '%' as well as the
 * separators lets a field that already contains "%09" survive the round trip.
 */
#include "platform/SystemHelperWire.h"

namespace platform {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string EncodeHelperLine(const std::vector<std::string>& fields)
{
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += '\t';
        for (const char c : fields[i]) {
            switch (c) {
                case '%':
                    line += "%25";
                    break;
                case '\t':
                    line += "%09";
                    break;
                case '\n':
                    line += "%0A";
                    break;
                case '\r':
                    line += "%0D";
                    break;
                default:
                    line += c;
            }
        }
    }
    return line;
}

std::vector<std::string> DecodeHelperLine(std::string_view line)
{
    // Starts with one field, so an empty line decodes to a single empty field, never to none.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            // Both hex digits must be present: "%0A" gives 0 * 16 + 10 = 10, a newline, while "%4"
            // at the end keeps its '%' as text.
            fields.emplace_back();
        } else if (c == '%' && i + 2 < line.size() && HexDigit(line[i + 1]) >= 0 &&
                   HexDigit(line[i + 2]) >= 0) {
            fields.back() += static_cast<char>(HexDigit(line[i + 1]) * 16 + HexDigit(line[i + 2]));
            i += 2;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

}  // namespace platform
