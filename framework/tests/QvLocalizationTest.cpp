/*
 * Tests how a language library is found, loaded and switched, using small libraries built in a
 * temporary folder. Load takes the language from the settings, tries the candidates for it and
 * then those for English, and makes the accepted library the current resources, from which
 * LoadResString reads. TestLocalization narrows the search to the test folder and notes each
 * candidate it is asked about. The current resources and the working folder belong to the whole
 * process, so the tests have to put both back.
 */
#include "SettingsFixture.h"

#include "framework/QvLocalization.h"
#include "framework/QvRegistryHelper.h"
#include "platform/Paths.h"
#include "platform/Resources.h"

#include <QDir>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// A localisation that looks for bare library names in one test folder, accepts version 4.6.x
// as the program does, and records every candidate it tests.
class TestLocalization : public CqvLocalization
{
public:
    // The three texts are the start of the library's file name, the fallback language and the
    // development folder. Together they form candidates such as
    // "../resourcedll/release/lumbra.English.res".
    explicit TestLocalization(std::string folder)
        : CqvLocalization("lumbra.", "English", "../resourcedll/release/"),
          m_folder(std::move(folder))
    {
    }
    bool IsCompatible(const std::string& path) override
    {
        // Noted before the version is read, so that refused candidates appear in the list too.
        tested.push_back(path);
        uint16_t major = 0, minor = 0, third = 0;
        // The third number is read but plays no part: 4.6.3 passes and 4.5.3 does not.
        return GetFileVersion(path, major, minor, third) && major == 4 && minor == 6;
    }
    std::vector<std::string> tested;

protected:
    std::vector<std::string> LibraryFolders() const override { return {m_folder}; }

private:
    std::string m_folder;
};

// Writes a library with product version 4.minor.3, so a minor of 6 passes the test of
// TestLocalization and 5 fails it. The part of the path before the last '/' is created as a folder
// first. The function returns void because ASSERT_TRUE needs that; a failure here marks the test
// as failed but does not stop the caller.
void MakeLibrary(const std::string& path, uint16_t minor, const std::string& text129)
{
    QDir().mkpath(QString::fromStdString(path.substr(0, path.rfind('/'))));
    platform::ResourceBuilder builder;
    platform::ResVersion version;
    version.product[0] = 4;
    version.product[1] = minor;
    version.product[2] = 3;
    builder.SetVersion(version);
    builder.AddString(129, text129);
    builder.AddString(200, "%d pictures in %s");
    ASSERT_TRUE(builder.WriteFile(path));
}

}  // namespace

class LocalizationTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    // A library left current would go on supplying texts to the tests that follow.
    void TearDown() override { platform::SetCurrentResources(nullptr); }

    // The tests compare this path as text with the candidates, so it has to be put together just
    // as the class under test does it.
    std::string Lib(const std::string& language) const
    {
        return dir.path().toStdString() + "/lumbra." + language + ".res";
    }

    QTemporaryDir dir;
};

// Only English exists, so Load succeeds with the fallback and rewrites the setting to the language
// really in use.
TEST_F(LocalizationTest, MissingLanguageFallsBackToEnglishAndCorrectsTheSetting)
{
    MakeLibrary(Lib("English"), 6, "English text");
    app.WriteProfileStdString("General", "Language", "Deutsch");
    TestLocalization loc(dir.path().toStdString());
    ASSERT_TRUE(loc.Load("General", "Language"));
    EXPECT_EQ(loc.GetLanguage(), "English");
    EXPECT_EQ(loc.LoadedPath(), Lib("English"));
    EXPECT_EQ(app.GetProfileStdString("General", "Language", ""), "English");
    EXPECT_EQ(LoadResString(129), "English text");
}

// Nothing is stored, so English is the language asked for as well as the fallback. It is tested
// only once, and as no correction is needed, no setting is written.
TEST_F(LocalizationTest, ChosenLanguageLoadsWithoutWritingTheSetting)
{
    MakeLibrary(Lib("English"), 6, "English text");
    TestLocalization loc(dir.path().toStdString());
    ASSERT_TRUE(loc.Load("General", "Language"));
    EXPECT_EQ(loc.tested, std::vector<std::string>{Lib("English")});
    EXPECT_FALSE(Stored("General", "Language").has_value());
}

// The German library exists but has version 4.5.3. It must be tested first and then passed over,
// rather than loaded because it was the one chosen.
TEST_F(LocalizationTest, IncompatibleLibraryIsSkipped)
{
    MakeLibrary(Lib("Deutsch"), 5, "alt");
    MakeLibrary(Lib("English"), 6, "English text");
    app.WriteProfileStdString("General", "Language", "Deutsch");
    TestLocalization loc(dir.path().toStdString());
    ASSERT_TRUE(loc.Load("General", "Language"));
    EXPECT_EQ(loc.tested.front(), Lib("Deutsch"));
    EXPECT_EQ(LoadResString(129), "English text");
}

TEST_F(LocalizationTest, CandidatesAreTriedInOrderAndNoneLoads)
{
    // Test programs run from the build tree, where the development folders count too.
    ASSERT_TRUE(platform::IsBuildTree());
    // All five libraries exist with a version that is refused, so the search runs to its end and
    // the full order shows.
    const std::string root = dir.path().toStdString();
    MakeLibrary(Lib("Deutsch"), 5, "old");
    MakeLibrary(Lib("English"), 5, "old");
    MakeLibrary(root + "/work/resourcedll/release/lumbra.Deutsch.res", 5, "old");
    MakeLibrary(root + "/work/resourcedll/release/lumbra.English.res", 5, "old");
    MakeLibrary(root + "/resourcedll/release/lumbra.English.res", 5, "old");
    QDir().mkpath(QString::fromStdString(root + "/work/cwd"));
    const std::string previous = QDir::currentPath().toStdString();
    // The development candidates are relative to the current folder. From root/work/cwd,
    // "../resourcedll" is root/work/resourcedll and "../../resourcedll" is root/resourcedll.
    ASSERT_EQ(chdir((root + "/work/cwd").c_str()), 0);

    app.WriteProfileStdString("General", "Language", "Deutsch");
    TestLocalization loc(root);
    // The result is kept and checked only after the folder is restored, because a failed ASSERT
    // returns at once and would leave the process in the temporary folder.
    const bool loaded = loc.Load("General", "Language");
    ASSERT_EQ(chdir(previous.c_str()), 0);

    EXPECT_FALSE(loaded);
    const std::vector<std::string> expected = {
        Lib("Deutsch"),
        "../resourcedll/release/lumbra.Deutsch.res",
        Lib("English"),
        "../resourcedll/release/lumbra.English.res",
        "../../resourcedll/release/lumbra.English.res",
    };
    EXPECT_EQ(loc.tested, expected);
    // No library loaded: texts still come from the program's own resources, and the setting
    // was not touched since no fallback passed the test.
    EXPECT_EQ(platform::CurrentResources(), platform::OwnResources());
    EXPECT_EQ(app.GetProfileStdString("General", "Language", ""), "Deutsch");
}

TEST_F(LocalizationTest, TextsAndFormatting)
{
    MakeLibrary(Lib("English"), 6, "English text");
    TestLocalization loc(dir.path().toStdString());
    ASSERT_TRUE(loc.Load("General", "Language"));
    EXPECT_EQ(LoadResString(9999), "");
    // An unknown number gives an empty text even when arguments are passed with it.
    EXPECT_EQ(FormatResString(9999, 1), "");
    EXPECT_EQ(FormatResString(200, 3, std::string("Rome")), "3 pictures in Rome");
    EXPECT_EQ(FormatString("%d", 3), "3");
    EXPECT_EQ(FormatStringStd(std::string("%s-%s"), "a", std::string("b")), "a-b");

    // Output is bounded per call and cut at a character boundary.
    const std::string big(40000, 'x');
    EXPECT_EQ(FormatString("%s", big).size(), kMaxFormattedText);
    std::string accents;
    // Each of these characters takes two bytes, 40,000 in all, so the text must be cut. An odd
    // size would mean that the last character was split.
    for (int i = 0; i < 20000; ++i) accents += "\xC3\xA9";
    const std::string cut = FormatString("%s", accents);
    EXPECT_LE(cut.size(), kMaxFormattedText);
    EXPECT_EQ(cut.size() % 2, 0u);
}

TEST_F(LocalizationTest, SwitchingLoadsTheLanguageAtOnceOrKeepsTheOneInUse)
{
    MakeLibrary(Lib("English"), 6, "English text");
    MakeLibrary(Lib("Deutsch"), 6, "Deutscher Text");
    MakeLibrary(Lib("Alt"), 5, "old");
    // The name "/evil" would make the file name "lumbra./evil.res", which exists below this folder
    // with an accepted version. Only a check of the name itself can therefore keep it from
    // loading.
    const std::string outside = dir.path().toStdString() + "/outside";
    // A name with a folder in it would be read relative to the current folder.
    MakeLibrary(outside + "/lumbra./evil.res", 6, "outside text");
    const std::string previous = QDir::currentPath().toStdString();
    ASSERT_EQ(chdir(outside.c_str()), 0);
    TestLocalization loc(dir.path().toStdString());
    ASSERT_TRUE(loc.Load("General", "Language"));
    EXPECT_EQ(CqvLocalization::Current(), &loc);

    // No setting is written here beforehand: a successful switch stores the new language itself.
    ASSERT_TRUE(loc.SwitchLanguage("Deutsch"));
    EXPECT_EQ(loc.GetLanguage(), "Deutsch");
    EXPECT_EQ(LoadResString(129), "Deutscher Text");
    EXPECT_EQ(app.GetProfileStdString("General", "Language", ""), "Deutsch");

    // An incompatible, a missing and a name that leaves the folder: the language in use stays,
    // and the setting names it again. No fallback to English either.
    for (const std::string name : {"Alt", "Missing", "/evil"}) {
        SCOPED_TRACE(name);
        // The setting is changed to the refused name first, so that finding "Deutsch" there
        // afterwards proves that the failed switch wrote it back.
        app.WriteProfileStdString("General", "Language", name);
        EXPECT_FALSE(loc.SwitchLanguage(name));
        EXPECT_EQ(loc.GetLanguage(), "Deutsch");
        EXPECT_EQ(LoadResString(129), "Deutscher Text");
        EXPECT_EQ(app.GetProfileStdString("General", "Language", ""), "Deutsch");
    }

    // At start a stored name with a folder in it is not looked for at all.
    app.WriteProfileStdString("General", "Language", "/evil");
    TestLocalization next(dir.path().toStdString());
    const bool loaded = next.Load("General", "Language");
    ASSERT_EQ(chdir(previous.c_str()), 0);
    ASSERT_TRUE(loaded);
    // Had the stored name been turned into a path, its candidates would stand before the English
    // one.
    EXPECT_EQ(next.tested, std::vector<std::string>{Lib("English")});
    EXPECT_EQ(CqvLocalization::Current(), &next);
}
