// File URLs and trash paths made from the bytes of a path and read back to the same bytes.
#include <gtest/gtest.h>

#include "platform/FileUrls.h"

using platform::FileUrlFromPath;
using platform::PathFromFileUrl;

TEST(FileUrls, PathsBecomeAddressesAndComeBackByteForByte)
{
    struct Case
    {
        std::string path;
        std::string url;
    };
    const Case cases[] = {
        {"/home/me/a.jpg", "file:///home/me/a.jpg"},
        // A Latin-1 byte that is no UTF-8, and UTF-8 itself, are encoded byte by byte.
        {"/tmp/caf\xe9.jpg", "file:///tmp/caf%E9.jpg"},
        {"/tmp/caf\xc3\xa9.jpg", "file:///tmp/caf%C3%A9.jpg"},
        {"/a b/#1?%.jpg", "file:///a%20b/%231%3F%25.jpg"},
        {"/a\\b.jpg", "file:///a%5Cb.jpg"},
        {"/", "file:///"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileUrlFromPath(c.path), c.url);
        EXPECT_EQ(PathFromFileUrl(c.url), c.path) << c.url;
    }
}

TEST(FileUrls, OnlyLocalWellFormedAddressesNameAFile)
{
    struct Case
    {
        const char* url;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"file://localhost/a%e9", std::string("/a\xe9")},
        {"FILE:///a", std::string("/a")},
        {"file:/a/b", std::string("/a/b")},
        {"file:///a.jpg?query#part", std::string("/a.jpg")},
        {"file://server/a.jpg", std::nullopt},
        {"file://localhostx/a.jpg", std::nullopt},
        {"http://localhost/a.jpg", std::nullopt},
        {"file:a.jpg", std::nullopt},
        {"file://", std::nullopt},
        {"file:///a%2", std::nullopt},
        {"file:///a%zz", std::nullopt},
        {"file:///a%00b", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PathFromFileUrl(c.url), c.path) << c.url;
}
