// A cursor over bytes from outside (files, containers, settings) that never reads out of
// bounds: every parser of such data reads its numbers through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// Numbers at a place the caller has already checked holds enough bytes, in either byte order.
inline uint16_t Load16(const uint8_t* p, bool littleEndian)
{
    return littleEndian ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
}

inline uint32_t Load32(const uint8_t* p, bool littleEndian)
{
    const uint32_t a = p[0], b = p[1], c = p[2], d = p[3];
    return littleEndian ? (a | b << 8 | c << 16 | d << 24) : (a << 24 | b << 16 | c << 8 | d);
}

inline uint64_t Load64(const uint8_t* p, bool littleEndian)
{
    const uint64_t first = Load32(p, littleEndian), second = Load32(p + 4, littleEndian);
    return littleEndian ? (first | second << 32) : (first << 32 | second);
}

inline void Store16(uint8_t* p, uint16_t v, bool littleEndian)
{
    p[0] = uint8_t(littleEndian ? v : v >> 8);
    p[1] = uint8_t(littleEndian ? v >> 8 : v);
}

inline void Store32(uint8_t* p, uint32_t v, bool littleEndian)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (littleEndian ? 8 * i : 24 - 8 * i));
}

inline void Store64(uint8_t* p, uint64_t v, bool littleEndian)
{
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (littleEndian ? 8 * i : 56 - 8 * i));
}

// Reads numbers of the chosen byte order from a span, front to back. The first read, skip or
// seek past the end fails the reader for good: that read and every later one give 0 (an empty
// span for Bytes), so a parser may read a whole record and check ok() once at its end.
class ByteReader
{
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> data, bool littleEndian = true)
        : m_data(data), m_little(littleEndian)
    {
    }
    ByteReader(const void* data, size_t size, bool littleEndian = true)
        : m_data(static_cast<const uint8_t*>(data), data ? size : 0), m_little(littleEndian)
    {
    }
    explicit ByteReader(std::string_view data, bool littleEndian = true)
        : ByteReader(data.data(), data.size(), littleEndian)
    {
    }

    bool ok() const { return m_ok; }
    void Fail() { m_ok = false; }

    bool LittleEndian() const { return m_little; }
    void SetLittleEndian(bool little) { m_little = little; }

    size_t Size() const { return m_data.size(); }
    size_t Position() const { return m_pos; }
    // The bytes still to read; none once the reader has failed.
    size_t Remaining() const { return m_ok ? m_data.size() - m_pos : 0; }
    bool AtEnd() const { return m_ok && m_pos == m_data.size(); }
    std::span<const uint8_t> Data() const { return m_data; }

    uint8_t U8()
    {
        const uint8_t* p = Take(1);
        return p ? p[0] : 0;
    }
    uint16_t U16()
    {
        const uint8_t* p = Take(2);
        return p ? Load16(p, m_little) : 0;
    }
    uint32_t U32()
    {
        const uint8_t* p = Take(4);
        return p ? Load32(p, m_little) : 0;
    }
    uint64_t U64()
    {
        const uint8_t* p = Take(8);
        return p ? Load64(p, m_little) : 0;
    }
    int16_t I16() { return int16_t(U16()); }
    int32_t I32() { return int32_t(U32()); }

    std::span<const uint8_t> Bytes(size_t n)
    {
        const uint8_t* p = Take(n);
        return p ? m_data.subspan(m_pos - n, n) : std::span<const uint8_t>();
    }
    // The next n bytes as characters, for signatures and names.
    std::string_view Text(size_t n)
    {
        const std::span<const uint8_t> bytes = Bytes(n);
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }

    bool Skip(size_t n)
    {
        Take(n);
        return m_ok;
    }
    // Moves to an offset from the start; the end itself is a valid place.
    bool Seek(size_t offset)
    {
        if (!m_ok || offset > m_data.size()) return m_ok = false;
        m_pos = offset;
        return true;
    }

    // A reader over length bytes at offset, in the same byte order; a failed, empty reader
    // when the range does not lie inside these bytes. This reader is not moved.
    ByteReader Sub(size_t offset, size_t length) const
    {
        ByteReader sub;
        sub.m_little = m_little;
        if (offset > m_data.size() || length > m_data.size() - offset)
            sub.m_ok = false;
        else
            sub.m_data = m_data.subspan(offset, length);
        return sub;
    }

private:
    // The next n bytes, or null (and the reader failed) when fewer are left.
    const uint8_t* Take(size_t n)
    {
        if (!m_ok || n > m_data.size() - m_pos) {
            m_ok = false;
            return nullptr;
        }
        const uint8_t* p = m_data.data() + m_pos;
        m_pos += n;
        return p;
    }

    std::span<const uint8_t> m_data;
    size_t m_pos = 0;
    bool m_little = true;
    bool m_ok = true;
};

}  // namespace platform
