/*
 * Shifts binary data by one chosen offset so that few bytes land on the values a quoted SQL text
 * can't hold or that start an escape, and undoes the shift on reading. The encoder counts byte
 * values, picks the offset, then writes it ahead of the shifted bytes. The decoder needs only that
 * first byte to reverse everything, modulo 256.
 */
#include "main/catalogue/BinaryCodec.h"

#include <array>

namespace {

constexpr uint8_t kQuote = 39;

}  // namespace

std::string sqlite_encode_binary(const uint8_t* data, size_t size)
{
    if (size == 0 || data == nullptr) return "x";

    std::array<size_t, 256> counts{};
    for (size_t i = 0; i < size; ++i) ++counts[data[i]];

    // The offset that leaves the fewest bytes needing two output bytes; the first without
    // any wins at once.
    int offset = 1;
    size_t best = size + 1;
    // Offset 0 is left out, and 39 below, because the offset itself is written unescaped as the
    // first byte. For the bytes 0, 1, 39, offset 1 costs one escape and offset 2 none, giving 2,
    // 254, 255, 37.
    for (int e = 1; e < 256; ++e) {
        if (e == kQuote) continue;
        const size_t cost =
            counts[uint8_t(e)] + counts[uint8_t(e + 1)] + counts[uint8_t(e + kQuote)];
        if (cost < best) {
            best = cost;
            offset = e;
            if (cost == 0) break;
        }
    }

    std::string out;
    // Exact length: the offset, one byte per input byte and one more per escape.
    out.reserve(size + best + 1);
    out.push_back(char(offset));
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = uint8_t(data[i] - offset);
        if (c == 0) {
            out.push_back('\1');
            out.push_back('\1');
        } else if (c == 1) {
            out.push_back('\1');
            out.push_back('\2');
        } else if (c == kQuote) {
            out.push_back('\1');
            out.push_back('\3');
        } else {
            out.push_back(char(c));
        }
    }
    return out;
}

bool sqlite_decode_binary(std::string_view text, std::vector<uint8_t>& out)
{
    out.clear();
    const size_t end = text.find('\0');
    if (end != std::string_view::npos) text = text.substr(0, end);
    // The text "x" passes this test and decodes to no bytes, with true returned.
    if (text.empty()) return false;

    const uint8_t offset = uint8_t(text[0]);
    out.reserve(text.size() - 1);
    for (size_t i = 1; i < text.size(); ++i) {
        uint8_t c = uint8_t(text[i]);
        if (c == 1) {
            if (++i >= text.size()) {
                out.clear();
                return false;
            }
            switch (uint8_t(text[i])) {
                case 1:
                    c = 0;
                    break;
                case 2:
                    c = 1;
                    break;
                case 3:
                    c = kQuote;
                    break;
                default:
                    out.clear();
                    return false;
            }
        }
        out.push_back(uint8_t(c + offset));
    }
    return true;
}
