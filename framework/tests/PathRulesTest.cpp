// Path rules: separators, roots, parents, joining, comparing and file-name characters.
#include <gtest/gtest.h>

#include "framework/PathRules.h"

TEST(PathRules, ParentOf)
{
    struct Case
    {
        const char* path;
        const char* parent;
    };
    const Case cases[] = {
        {"/a/b", "/a"},        {"/a/b/", "/a"}, {"/a", "/"}, {"/", "/"},
        {"a/b", "a"},          {"a", ""},       {"", ""},    {"/a//b", "/a"},
        {"C:\\x\\y", "C:\\x"}, {"//a", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(ParentOf(c.path), c.parent) << c.path;
}

TEST(PathRules, RootsAndSeparators)
{
    EXPECT_TRUE(IsSeparator('/'));
    EXPECT_TRUE(IsSeparator('\\'));
    EXPECT_FALSE(IsSeparator(':'));
    EXPECT_TRUE(IsRoot("/"));
    EXPECT_FALSE(IsRoot(""));
    EXPECT_FALSE(IsRoot("/a"));
    EXPECT_EQ(WithoutTrailingSeparator("/"), "/");
    EXPECT_EQ(WithoutTrailingSeparator("/tmp/"), "/tmp");
    EXPECT_EQ(WithoutTrailingSeparator("a\\"), "a");
}

TEST(PathRules, JoinPath)
{
    struct Case
    {
        const char* folder;
        const char* name;
        const char* joined;
    };
    const Case cases[] = {
        {"/a", "b", "/a/b"},  {"/a/", "b", "/a/b"}, {"/", "b", "/b"},
        {"/a", "/b", "/a/b"}, {"", "b", "b"},       {"/a", "", "/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

TEST(PathRules, SamePathIgnoresOneTrailingSeparatorButNotCase)
{
    EXPECT_TRUE(SamePath("/home/me/Temp", "/home/me/Temp/"));
    EXPECT_TRUE(SamePath("/", "/"));
    EXPECT_FALSE(SamePath("/home/me/Temp", "/home/me/temp/"));
    EXPECT_FALSE(SamePath("/a/b", "/a/c"));
}

TEST(PathRules, FileNameCharacters)
{
    struct Case
    {
        std::string name;
        bool valid;
        bool portable;
    };
    const Case cases[] = {
        {"photo.jpg", true, true},
        {"a:b?.jpg", true, false},
        {"back\\slash", true, false},
        {"a/b", false, false},
        {std::string("a\0b", 3), false, false},
        {"tab\there", true, false},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"...", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidFileName(c.name), c.valid) << c.name;
        EXPECT_EQ(IsValidFileName(c.name, true), c.portable) << c.name;
    }
    for (char c : kPortableForbiddenNameChars) EXPECT_TRUE(IsForbiddenNameChar(c, true)) << c;
}
