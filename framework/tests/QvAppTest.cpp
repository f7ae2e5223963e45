/*
 * Checks how the application object reads and writes its settings, by looking at both sides of the
 * store. Some tests put a raw registry value of a chosen type in place with Store and read it
 * through the typed calls; others write through those calls and compare the raw form that Stored
 * returns. The last test does the same with the binary record of a window's place on the screen.
 */
#include "SettingsFixture.h"

#include <QWidget>

using platform::RegValue;

TEST_F(SettingsTest, SettingsRootIsBelowTheMakersKey)
{
    EXPECT_EQ(app.SettingsRoot(), "Software\\dravelux.\\lumbra");
    app.WriteProfileStdString("General", "Language", "English");
    EXPECT_TRUE(platform::RegKey::Open(platform::RegRoot::CurrentUser,
                                       "Software\\dravelux.\\lumbra\\General")
                    .IsValid());
}

// A value of the wrong type gives the caller's default and is not converted: the text "1" is not
// true, and a number is not a double. Within the right type the reads are lenient, so the number 5
// counts as true.
TEST_F(SettingsTest, TypedReadsRefuseOtherTypes)
{
    Store("S", "BoolAsString", RegValue::String("1"));
    Store("S", "BoolAsFive", RegValue::Dword(5));
    Store("S", "DoubleText", RegValue::String("1.500000"));
    Store("S", "DoubleAsDword", RegValue::Dword(3));
    Store("S", "DoubleNotANumber", RegValue::String("abc"));
    // This text gives the default 9.5 back, while other text that is no number, such as "abc",
    // reads as 0.0.
    Store("S", "DoubleDummy", RegValue::String("dummy"));
    Store("S", "StringAsDword", RegValue::Dword(7));
    Store("S", "IntAsQword", RegValue::Binary(std::string(8, '\1')));

    EXPECT_FALSE(app.GetProfileBool("S", "BoolAsString", false));
    EXPECT_TRUE(app.GetProfileBool("S", "BoolAsFive", false));
    EXPECT_TRUE(app.GetProfileBool("S", "Missing", true));
    EXPECT_DOUBLE_EQ(app.GetProfileDouble("S", "DoubleText", 0), 1.5);
    EXPECT_DOUBLE_EQ(app.GetProfileDouble("S", "DoubleAsDword", 9.5), 9.5);
    EXPECT_DOUBLE_EQ(app.GetProfileDouble("S", "DoubleNotANumber", 9.5), 0.0);
    EXPECT_DOUBLE_EQ(app.GetProfileDouble("S", "DoubleDummy", 9.5), 9.5);
    EXPECT_DOUBLE_EQ(app.GetProfileDouble("NoSection", "X", 2.25), 2.25);
    EXPECT_EQ(app.GetProfileStdString("S", "StringAsDword", "dflt"), "dflt");
    EXPECT_EQ(app.GetProfileInt("S", "IntAsQword", 42), 42u);
    // The type check objects only to a value that exists with another type. A missing value or
    // section passes.
    EXPECT_TRUE(app.CheckProfileValueType("NoSection", "X", platform::REG_SZ));
    EXPECT_TRUE(app.CheckProfileValueType("S", "Missing", platform::REG_SZ));
    EXPECT_FALSE(app.CheckProfileValueType("S", "BoolAsFive", platform::REG_SZ));
}

// A double is kept as text with six decimals. A password is kept as bytes, each combined with its
// index by exclusive or: 'b' is 0x62 and 0x62 ^ 1 is 0x63, 'c' is 0x63 and 0x63 ^ 2 is 0x61.
TEST_F(SettingsTest, WritesUseTheirStorageForms)
{
    app.WriteProfileBool("S", "Bool", true);
    app.WriteProfileDouble("S", "Double", 2.5);
    app.WriteProfilePassword("S", "Password", "abc");
    EXPECT_EQ(Stored("S", "Bool"), RegValue::Dword(1));
    EXPECT_EQ(Stored("S", "Double"), RegValue::String("2.500000"));
    EXPECT_EQ(Stored("S", "Password"), RegValue::Binary("\x61\x63\x61"));
    EXPECT_EQ(app.GetProfilePassword("S", "Password", "x"), "abc");

    app.DeleteProfileValue("S", "Bool");
    // Deleting from a section that does not exist must pass quietly.
    app.DeleteProfileValue("NoSection", "Bool");
    EXPECT_FALSE(Stored("S", "Bool").has_value());
}

TEST_F(SettingsTest, PasswordsRoundTripAndWrapTheScrambleIndex)
{
    app.WriteProfilePassword("S", "Empty", "");
    // An empty password is stored as a value of no bytes, which keeps it apart from a missing one:
    // the first reads as "", the second as the default.
    EXPECT_EQ(Stored("S", "Empty"), RegValue::Binary(""));
    EXPECT_EQ(app.GetProfilePassword("S", "Empty", "default"), "");
    EXPECT_EQ(app.GetProfilePassword("S", "Missing", "default"), "default");

    // The length must exceed 256, so that the index used for scrambling starts again within the
    // text.
    const std::string longText(300, 'q');
    app.WriteProfilePassword("S", "Long", longText);
    const auto stored = Stored("S", "Long");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->data.size(), 300u);
    EXPECT_EQ(stored->data[0], 'q');
    EXPECT_EQ(stored->data[256], 'q');  // index 256 combines with 0 again
    EXPECT_EQ(app.GetProfilePassword("S", "Long", ""), longText);
}

TEST_F(SettingsTest, WindowPlacementIsRestoredOnlyOnTheSameScreen)
{
    QWidget window;
    window.setGeometry(40, 50, 300, 200);
    app.SaveWindowPlacement("General", "Placement", &window);
    const auto record = Stored("General", "Placement");
    ASSERT_TRUE(record);
    ASSERT_EQ(record->type, platform::REG_BINARY);
    ASSERT_EQ(record->data.size(), kWindowPlacementSize);

    // The starting geometry differs from the saved one, so a match can only come from the record.
    // Restoring must not show the window either.
    QWidget restored;
    restored.setGeometry(0, 0, 100, 100);
    ASSERT_TRUE(app.RestoreWindowPlacement("General", "Placement", &restored, true));
    EXPECT_EQ(restored.geometry(), QRect(40, 50, 300, 200));
    EXPECT_TRUE(restored.isHidden());

    // Saved on another screen size: left alone.
    std::string other = record->data;
    // Only the first byte changes, so the record still has the right type and size and is refused
    // for its content alone.
    other[0] = static_cast<char>(other[0] + 1);
    Store("General", "Other", RegValue::Binary(other));
    QWidget untouched;
    untouched.setGeometry(1, 2, 100, 100);
    EXPECT_FALSE(app.RestoreWindowPlacement("General", "Other", &untouched, true));
    EXPECT_EQ(untouched.geometry(), QRect(1, 2, 100, 100));

    // Wrong size or type: ignored.
    Store("General", "Short", RegValue::Binary(record->data.substr(0, 51)));
    EXPECT_FALSE(app.RestoreWindowPlacement("General", "Short", &untouched, true));
    EXPECT_FALSE(app.RestoreWindowPlacement("General", "Missing", &untouched, true));
}
