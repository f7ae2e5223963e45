/*
 * Tests the serializer that ties an object's members to settings, from the scrambling of passwords
 * up to the settings file on disk. Owner binds each member to a section, a name and a default;
 * Load fills the members from the store or the defaults, and Save writes them back. The later
 * tests look at the file itself: its text after a save, its reading after a change by hand, and
 * the moment at which a batch writes it.
 */
#include "SettingsFixture.h"

#include "framework/QvSerializer.h"

#include <sys/stat.h>

#include <QFile>

using platform::RegValue;

namespace {

// The number, the flag, the texts, the ratio and the colour start with values other than their
// defaults, so a test can tell that Load has set them. The serializer is given the addresses of
// these members, so an Owner must stay where it is: a copy would still load into the first one.
struct Owner
{
    int32_t count = -1;
    bool flag = false;
    std::string name;
    std::string password;
    double ratio = 0;
    uint32_t colour = 0;
    CqvSerializer serializer;

    Owner()
    {
        serializer.BindInt("Owner", "Count", &count, 7);
        serializer.BindBool("Owner", "Flag", &flag, true);
        serializer.BindString("Owner Two", "Name", &name, "default name");
        serializer.BindPassword("Owner Two", "Password", &password, "secret");
        serializer.BindDouble("Owner", "Ratio", &ratio, 0.75);
        serializer.BindColor("Owner", "Colour", &colour, 0x00FF0000);
    }
};

}  // namespace

// Scrambling twice gives the first text back, so one function serves for both writing and reading.
// Index 0 changes nothing and 256 acts as 0 again, while at index 1 'z' (0x7A) becomes 0x7B.
TEST(ScrambleBytesTest, IsItsOwnInverseAndWrapsAt256)
{
    char abc[] = "abc";
    ScrambleBytes(abc, 3);
    EXPECT_EQ(std::string(abc, 3), "\x61\x63\x61");
    ScrambleBytes(abc, 3);
    EXPECT_EQ(std::string(abc, 3), "abc");

    std::string bytes(257, 'z');
    ScrambleBytes(bytes.data(), bytes.size());
    EXPECT_EQ(bytes[0], 'z');
    EXPECT_EQ(bytes[256], 'z');
    EXPECT_NE(bytes[1], 'z');
}

TEST_F(SettingsTest, FreshUserGetsDefaultsAndFirstSaveCreatesEverything)
{
    Owner owner;
    owner.serializer.Load();
    EXPECT_EQ(owner.count, 7);
    EXPECT_TRUE(owner.flag);
    EXPECT_EQ(owner.name, "default name");
    EXPECT_EQ(owner.password, "secret");
    EXPECT_DOUBLE_EQ(owner.ratio, 0.75);
    EXPECT_EQ(owner.colour, 0x00FF0000u);

    owner.serializer.Save();
    EXPECT_EQ(Stored("Owner", "Count"), RegValue::Dword(7));
    EXPECT_EQ(Stored("Owner", "Flag"), RegValue::Dword(1));
    EXPECT_EQ(Stored("Owner Two", "Name"), RegValue::String("default name"));
    EXPECT_EQ(Stored("Owner", "Ratio"), RegValue::String("0.750000"));
    EXPECT_EQ(Stored("Owner", "Colour"), RegValue::Dword(0x00FF0000));
}

// Three stored values have the wrong type and give their defaults. The ratio has the right type,
// text, but no number in it, so it becomes 0.0 and not the default 0.75.
TEST_F(SettingsTest, RefusedTypesGiveDefaults)
{
    Store("Owner", "Flag", RegValue::String("1"));
    Store("Owner Two", "Name", RegValue::Dword(3));
    Store("Owner", "Count", RegValue::Binary(std::string(8, '\0')));
    Store("Owner", "Ratio", RegValue::String("abc"));
    Owner owner;
    owner.flag = false;
    owner.serializer.Load();
    EXPECT_TRUE(owner.flag);
    EXPECT_EQ(owner.name, "default name");
    EXPECT_EQ(owner.count, 7);
    EXPECT_DOUBLE_EQ(owner.ratio, 0.0);
}

TEST_F(SettingsTest, SavedSettingsLandInTheHiveFileWithTheirTypes)
{
    Owner owner;
    // A negative count is stored as its 32 bits, so -2 appears in the file as fffffffe and has to
    // come back as -2.
    owner.count = -2;
    owner.flag = false;
    // Backslashes and quotes have a meaning of their own in the file's text, so this name shows
    // whether they survive the way there and back.
    owner.name = "C:\\Pictures \"best\"";
    owner.password = "abc";
    owner.ratio = 2.5;
    owner.colour = 0x000000FF;
    owner.serializer.Save();

    const std::string text = HiveText();
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\dravelux.\\lumbra\\Owner]"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"Colour\"=dword:000000ff"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Count\"=dword:fffffffe"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Password\"=hex:61,63,61"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Ratio\"=\"2.500000\""), std::string::npos) << text;

    Owner reader;
    reader.serializer.Load();
    EXPECT_EQ(reader.count, -2);
    EXPECT_FALSE(reader.flag);
    EXPECT_EQ(reader.name, owner.name);
    EXPECT_EQ(reader.password, "abc");
    EXPECT_DOUBLE_EQ(reader.ratio, 2.5);
    EXPECT_EQ(reader.colour, 0x000000FFu);
}

TEST_F(SettingsTest, HiveFileEditedByHandIsReadBack)
{
    Owner owner;
    // This save creates the file that is then overwritten. The values saved here must not come
    // back: the reader has to take what the edited file says.
    owner.serializer.Save();
    // A user edits the file in a text editor, with Windows line ends and a comment.
    const std::string file = platform::RegHiveFile(platform::RegRoot::CurrentUser);
    // The numbers are hexadecimal, so 00000010 is 16. The name "flag" is in lower case and must
    // still be found as "Flag". No password is given, so that member gets its default.
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "; edited by hand\r\n"
        "[HKEY_CURRENT_USER\\Software\\dravelux.\\lumbra\\Owner]\r\n"
        "\"Count\"=dword:00000010\r\n"
        "\"flag\"=dword:00000000\r\n"
        "\"Ratio\"=\"0.125\"\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\dravelux.\\lumbra\\Owner Two]\r\n"
        "\"Name\"=\"/home/me/Pictures\"\r\n";
    QFile out(QString::fromStdString(file));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text.data(), static_cast<qint64>(text.size()));
    out.close();

    Owner reader;
    reader.serializer.Load();
    EXPECT_EQ(reader.count, 16);
    EXPECT_FALSE(reader.flag);
    EXPECT_DOUBLE_EQ(reader.ratio, 0.125);
    EXPECT_EQ(reader.name, "/home/me/Pictures");
    EXPECT_EQ(reader.password, "secret");
}

// A batch gathers the writes of its thread (a serializer's save among them): the settings
// file is not touched until the outermost batch ends, and then every value lands.
TEST_F(SettingsTest, ABatchWritesItsSettingsTogetherWhenItEnds)
{
    // This write comes before the batch so that the file exists and can be compared later.
    app.WriteProfileInt("Batch", "Before", 1);
    const std::string hive = platform::RegHiveFile(platform::RegRoot::CurrentUser);
    struct stat before
    {
    };
    ASSERT_EQ(::stat(hive.c_str(), &before), 0);
    {
        const CqvApp::SettingsBatch outer;
        app.WriteProfileInt("Batch", "One", 1);
        {
            // The end of the inner batch must write nothing, because the outer one is still open.
            const CqvApp::SettingsBatch inner;
            app.WriteProfileStdString("Batch Two", "Two", "two");
        }
        Owner owner;
        owner.count = 5;
        owner.serializer.Save();
        // Reads inside a batch do not see its pending writes; they give what was stored before,
        // here the defaults. Code that needs a new value within the batch must keep it itself.
        EXPECT_EQ(app.GetProfileInt("Batch", "One", 0), 0u);
        EXPECT_EQ(app.GetProfileString("Batch Two", "Two", ""), "");
        struct stat during
        {
        };
        ASSERT_EQ(::stat(hive.c_str(), &during), 0);
        // A save that replaces the file would give it another inode, so the same number shows that
        // none has taken place.
        EXPECT_EQ(during.st_ino, before.st_ino);
    }
    EXPECT_EQ(app.GetProfileInt("Batch", "One", 0), 1u);
    EXPECT_EQ(app.GetProfileString("Batch Two", "Two", ""), "two");
    EXPECT_EQ(app.GetProfileInt("Owner", "Count", 0), 5u);
    // Writing the batch must keep the values that were in the file already.
    EXPECT_EQ(app.GetProfileInt("Batch", "Before", 0), 1u);
}
