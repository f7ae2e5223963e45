#include "main/catalogue/BinaryCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int v : values) bytes.push_back(uint8_t(v));
    return bytes;
}

std::string Text(std::initializer_list<int> values)
{
    std::string text;
    for (int v : values) text.push_back(char(v));
    return text;
}

}  // namespace

// The encoding rule: the offset byte, the three escapes and the empty input.
TEST(BinaryCodec, EncodesByTheRule)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> input;
        std::string encoded;
    };
    const std::vector<Case> cases = {
        {"empty data is a single x", {}, "x"},
        // Offset 1 is free (no byte 1, 2 or 40): every byte minus 1.
        {"plain bytes", Bytes({10, 20, 30}), Text({1, 9, 19, 29})},
        // Bytes 1, 2, 40 make offset 1 costly; offset 3 holds none of 3, 4, 42.
        {"first offset avoided", Bytes({1, 2, 40}), Text({3, 254, 255, 37})},
        // With every value from 0 to 255 present each offset costs 3: the first (1) wins and
        // its differences 0, 1 and 39 take the escapes 1 1, 1 2 and 1 3.
        {"escapes",
         [] {
             std::vector<uint8_t> all;
             for (int i = 0; i < 256; ++i) all.push_back(uint8_t(i));
             return all;
         }(),
         [] {
             std::string t(1, char(1));
             for (int i = 0; i < 256; ++i) {
                 const uint8_t d = uint8_t(i - 1);
                 if (d == 0)
                     t += Text({1, 1});
                 else if (d == 1)
                     t += Text({1, 2});
                 else if (d == 39)
                     t += Text({1, 3});
                 else
                     t.push_back(char(d));
             }
             return t;
         }()},
    };
    for (const Case& c : cases) {
        const std::string encoded = sqlite_encode_binary(c.input.data(), c.input.size());
        EXPECT_EQ(encoded, c.encoded) << c.what;
        EXPECT_EQ(encoded.find('\0'), std::string::npos) << c.what;
        EXPECT_EQ(encoded.find('\''), std::string::npos) << c.what;
        std::vector<uint8_t> decoded;
        ASSERT_TRUE(sqlite_decode_binary(encoded, decoded)) << c.what;
        EXPECT_EQ(decoded, c.input) << c.what;
    }
}

TEST(BinaryCodec, RoundTripsRandomBlobs)
{
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> input(random() % 3000);
        // Half the blobs are skewed towards few values so that escapes are frequent.
        const int spread = round % 2 ? 256 : 4;
        for (uint8_t& b : input) b = uint8_t(random() % spread + (round % 2 ? 0 : 38));
        const std::string encoded = sqlite_encode_binary(input.data(), input.size());
        ASSERT_EQ(encoded.find('\0'), std::string::npos);
        ASSERT_EQ(encoded.find('\''), std::string::npos);
        std::vector<uint8_t> decoded;
        ASSERT_TRUE(sqlite_decode_binary(encoded, decoded));
        ASSERT_EQ(decoded, input);
    }
}

// A damaged text is refused (never read beyond its end); a zero byte ends the text.
TEST(BinaryCodec, RefusesDamagedText)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool ok;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"empty text", "", false, {}},
        {"escape at the end", Text({5, 7, 1}), false, {}},
        {"unknown escape", Text({5, 1, 4, 9}), false, {}},
        {"escape then zero", std::string("\x05\x01\0\x01", 4), false, {}},
        {"zero ends the text", std::string("\x05\x07\0\x09", 4), true, Bytes({12})},
        {"offset only", Text({9}), true, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out = {42};
        EXPECT_EQ(sqlite_decode_binary(c.text, out), c.ok) << c.what;
        EXPECT_EQ(out, c.bytes) << c.what;
    }
    // The text's length bounds the decoding even where more bytes follow in memory.
    const char buffer[] = {5, 7, 1, 2, 9, 0};
    std::vector<uint8_t> out;
    EXPECT_TRUE(sqlite_decode_binary(std::string_view(buffer, 2), out));
    EXPECT_EQ(out, Bytes({12}));
    EXPECT_FALSE(sqlite_decode_binary(std::string_view(buffer, 3), out));
    EXPECT_TRUE(out.empty());
}
