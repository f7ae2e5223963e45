// Path rules: separators, roots, parents, joining, comparing and file-name characters.
#include <gtest/gtest.h>

#include "framework/PathRules.h"

// The root is its own parent, so climbing by repeated calls ends at "/" for an absolute path, and
// at "" for a relative one. A trailing separator does not count as a level ("/a/b/" gives "/a"),
// and a doubled one leaves none behind ("/a//b" gives "/a").
TEST(PathRules, ParentOf)
{
    struct Case
    {
        const char* path;
        const char* parent;
    };
    const Case cases[] = {
        {"/a/b", "/a"}, {"/a/b/", "/a"}, {"/a", "/"},
        {"/", "/"},     {"a/b", "a"},    {"a", ""},
        {"", ""},       {"/a//b", "/a"}, {"/a\\b/c\\d", "/a\\b"},
        {"//a", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(ParentOf(c.path), c.parent) << c.path;
}

// The two separator tests differ only in the backslash, so code that splits real paths must use
// IsSeparator, or a name such as "c\d" would fall apart.
TEST(PathRules, RootsAndSeparators)
{
    EXPECT_TRUE(IsSeparator('/'));
    // A backslash separates only in a typed mask; in a path it is part of a name.
    EXPECT_FALSE(IsSeparator('\\'));
    EXPECT_TRUE(IsMaskSeparator('\\'));
    EXPECT_TRUE(IsMaskSeparator('/'));
    EXPECT_FALSE(IsSeparator(':'));
    EXPECT_TRUE(IsRoot("/"));
    EXPECT_FALSE(IsRoot(""));
    EXPECT_FALSE(IsRoot("/a"));
    // The root keeps its separator, since without it the path would be empty and no longer the
    // root.
    EXPECT_EQ(WithoutTrailingSeparator("/"), "/");
    EXPECT_EQ(WithoutTrailingSeparator("/tmp/"), "/tmp");
    EXPECT_EQ(WithoutTrailingSeparator("a\\"), "a\\");
}

TEST(PathRules, JoinPath)
{
    struct Case
    {
        const char* folder;
        const char* name;
        const char* joined;
    };
    // Exactly one separator ends up between the parts, whichever side brings one. An empty part
    // adds none: "" and "b" give "b", not "/b", which would turn a relative name into an absolute
    // one.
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
    // The name with a zero byte is built with an explicit length, because a plain literal would
    // end at the zero and test "a" instead. Three dots are an ordinary name, unlike one or two.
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

// Names the user types for a file or folder stay one name inside the folder they are typed in.
TEST(PathRules, TypedNames)
{
    // The rule for typed names is stricter than IsValidFileName: a tab passes there by default but
    // is refused here, as are a line break and the delete character.
    const struct
    {
        std::string name;
        bool valid;
    } cases[] = {
        {"IMG_0001.JPG", true},
        {"Holiday 2024", true},
        {"...", true},
        {".hidden", true},
        {"Ünïcode €.jpg", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b.jpg", false},
        {"../escape.jpg", false},
        {"/etc", false},
        {"name/", false},
        {"..\\stays.jpg", true},
        {"back\\slash", true},
        {std::string("a\0b", 3), false},
        {"line\nbreak", false},
        {"tab\there", false},
        {"del\x7f", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidTypedName(c.name), c.valid) << c.name;
}
