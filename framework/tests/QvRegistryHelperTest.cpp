/*
 * Tests the registry helper and the reading of a file's product version. The root names are parsed
 * on their own first. The long test then works on a single key from start to finish, so its order
 * matters: the key must be absent for the first checks, is created after them, and is opened again
 * read-only at the end.
 */
#include "framework/QvRegistryHelper.h"

#include "platform/Resources.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::RegRoot;
using platform::RegValue;

// ParseRegistryRoot changes the path it is given: a known root and the backslash after it are cut
// off. For an unknown root it returns nothing and leaves the path whole, as with "hklm\Software".
TEST(ParseRegistryRootTest, RootNamesAreCaseSensitive)
{
    const struct
    {
        std::string path;
        std::optional<RegRoot> root;
        std::string rest;
    } cases[] = {
        {"HKLM\\Software\\Test", RegRoot::LocalMachine, "Software\\Test"},
        {"HKCU\\Software", RegRoot::CurrentUser, "Software"},
        {"HKCR\\.jpg", RegRoot::ClassesRoot, ".jpg"},
        {"HKEY_CURRENT_USER\\Software", RegRoot::CurrentUser, "Software"},
        {"HKEY_LOCAL_MACHINE\\A", RegRoot::LocalMachine, "A"},
        {"HKEY_CLASSES_ROOT\\A", RegRoot::ClassesRoot, "A"},
        {"HKLM", RegRoot::LocalMachine, ""},
        {"hklm\\Software", std::nullopt, "hklm\\Software"},
        {"Software\\X", std::nullopt, "Software\\X"},
    };
    for (const auto& c : cases) {
        std::string path = c.path;
        EXPECT_EQ(ParseRegistryRoot(path), c.root) << c.path;
        EXPECT_EQ(path, c.rest) << c.path;
    }
}

TEST(RegistryHelperTest, OpensCreatesReadsAndEnumerates)
{
    // Opening read-only does not create the key. The helper can still be called when it is not
    // open: writes fail, and reads and lists come back empty.
    CqvRegistryHelper missing("HKLM\\Software\\RegistryHelperTest", CqvRegistryHelper::ReadOnly);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_FALSE(missing.SetString("a", "b"));
    EXPECT_EQ(missing.GetString("a"), "");
    EXPECT_TRUE(missing.EnumSubKeys().empty());
    EXPECT_FALSE(CqvRegistryHelper("hklm\\Software", CqvRegistryHelper::Create).IsOpen());

    CqvRegistryHelper key("HKLM\\Software\\RegistryHelperTest", CqvRegistryHelper::Create);
    ASSERT_TRUE(key.IsOpen());
    EXPECT_TRUE(key.EnumSubKeys().empty());
    EXPECT_TRUE(key.SetString("Name", "value"));
    EXPECT_EQ(key.GetString("Name"), "value");
    // The number is stored as the bytes 41 00 00 00, and the text ends at the first zero, which
    // leaves "A".
    key.Key().SetValue("Number", RegValue::Dword(0x41));
    EXPECT_EQ(key.GetString("Number"), "A");  // any type is read as bytes
    key.Key().SetValue("Long", RegValue::String(std::string(1100, 'x')));
    EXPECT_EQ(key.GetString("Long"), "");  // more than 1,024 bytes: not read

    char buffer[8];
    // The size goes in as the room in the buffer and comes back as the number of bytes read.
    uint32_t size = sizeof buffer;
    key.Key().SetValue("Bytes", RegValue::Binary("\x01\x02\x03"));
    ASSERT_TRUE(key.GetBinary("Bytes", buffer, size));
    EXPECT_EQ(size, 3u);
    // The buffer was never filled, so the zero in the fourth place comes from GetBinary.
    EXPECT_EQ(std::string(buffer, 4), std::string("\x01\x02\x03\x00", 4));
    // Room for two bytes is too little for three: the read fails instead of giving a part.
    size = 2;
    EXPECT_FALSE(key.GetBinary("Bytes", buffer, size));

    CqvRegistryHelper child(RegRoot::LocalMachine, "Software\\RegistryHelperTest\\Child",
                            CqvRegistryHelper::Create);
    EXPECT_EQ(key.EnumSubKeys(), std::vector<std::string>{"Child"});
    EXPECT_TRUE(key.DeleteValue("Name"));
    EXPECT_FALSE(key.DeleteValue("Name"));
    EXPECT_EQ(key.Close(), 0);
    EXPECT_FALSE(key.IsOpen());

    CqvRegistryHelper readOnly("HKEY_LOCAL_MACHINE\\Software\\RegistryHelperTest",
                               CqvRegistryHelper::ReadOnly);
    ASSERT_TRUE(readOnly.IsOpen());
    EXPECT_FALSE(readOnly.SetString("x", "y"));
}

TEST(FileVersionTest, ReadsTheProductVersion)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/versioned.res";
    platform::ResourceBuilder builder;
    platform::ResVersion version;
    version.product[0] = 4;
    version.product[1] = 6;
    version.product[2] = 12;
    // The file version is set to something else, so that reading it in place of the product
    // version would be noticed.
    version.file[0] = 9;
    builder.SetVersion(version);
    ASSERT_TRUE(builder.WriteFile(path));

    uint16_t major = 1, minor = 1, third = 1;
    EXPECT_TRUE(GetFileVersion(path, major, minor, third));
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 6);
    EXPECT_EQ(third, 12);

    // A failed read must leave the caller's numbers as they were.
    major = minor = third = 7;
    EXPECT_FALSE(GetFileVersion(dir.path().toStdString() + "/missing", major, minor, third));
    EXPECT_EQ(major, 7);
    EXPECT_EQ(third, 7);
}
