// The general page (every setting from the hive to its control and back, the themed and the
// unthemed desktop, the character set check, forgetting remembered answers) and the language
// page (the libraries beside the program, exactly one checked, the choice written, and the
// chosen language taking over the windows opened after OK).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/DialogHelpers.h"
#include "framework/HyperLink.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/QvRegistryHelper.h"
#include "framework/ResourceUi.h"
#include "main/core/AppLinks.h"
#include "playback/UxThemeLoader.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/app/GeneralPages.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/core/ui/tests/PageTestSupport.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"
#include "testsupport/ClassicStyle.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

using pagetest::Answers;
using pagetest::Control;

// A localisation like the program's (it accepts libraries of version 4.6) that finds bare
// library names in one folder.
class FolderLocalization : public CqvLocalization
{
public:
    explicit FolderLocalization(std::string folder)
        : CqvLocalization("lumbra.", "English", "../resourcedll/release/"),
          m_folder(std::move(folder))
    {
    }
    // A file whose version cannot be read is refused. The third number does not count: 4.6.0 and
    // 4.6.2 pass, 4.5.1 does not.
    bool IsCompatible(const std::string& path) override
    {
        uint16_t major = 0, minor = 0, third = 0;
        return GetFileVersion(path, major, minor, third) && major == 4 && minor == 6;
    }

protected:
    std::vector<std::string> LibraryFolders() const override { return {m_folder}; }

private:
    std::string m_folder;
};

// Gives each test empty settings and an empty folder for language libraries, and records what the
// pages pass to the flat look link instead of changing the application's look.
class GeneralPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        // The recorder captures this test object, so TearDown has to take it out again before the
        // object is destroyed.
        GetAppLinks().setFlatLook = [this](bool on) { flatLookSet.push_back(on); };
        // The slash at the end lets file names be appended directly.
        folder = testsupport::PrivateHome() + "/languages/";
        // Libraries written by an earlier test would otherwise turn up in this test's language
        // list.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    // These settings outlive the test object: the link, the remembered answers, the check box
    // texts, the folder picker's title and the registered pages. They are put back so that the
    // next test does not start with them.
    void TearDown() override
    {
        GetAppLinks().setFlatLook = nullptr;
        ClumMessageBox::ForgetAllAnswers();
        ClumMessageBox::ResetCheckBoxTexts();
        SetFolderPickerTitle("Choose a directory");
        ClearPreferencePages();
    }

    // Removes the whole settings tree, so that the next page shows its defaults. Tests that loop
    // over cases call it for each case to keep one case's saved values out of the next.
    void ClearSettings()
    {
        platform::RegKey::Create(platform::RegRoot::CurrentUser, "Software")
            .DeleteSubKeyTree("dravelux.");
    }

    // A language library of that version in the test's folder: the English library with the
    // given texts changed.
    void MakeLibrary(const std::string& language, uint16_t minor, uint16_t build,
                     const std::vector<std::pair<uint32_t, std::string>>& texts = {},
                     const std::vector<std::pair<uint32_t, std::string>>& miscPageTexts = {})
    {
        const auto english = platform::ResourceModule::Load(testsupport::EnglishLibraryPath());
        ASSERT_TRUE(english);
        // Starts from the complete English library, so each text that is not replaced stays
        // English.
        platform::ResourceBuilder builder(*english);
        platform::ResVersion version;
        // The list shows these three numbers behind the name: MakeLibrary("Testish", 6, 1) appears
        // as "Testish (4.6.1)".
        version.product[0] = 4;
        version.product[1] = minor;
        version.product[2] = build;
        version.strings["Language"] = language;
        builder.SetVersion(version);
        for (const auto& [id, text] : texts) builder.AddString(id, text);
        if (!miscPageTexts.empty()) {
            // Dialog texts are not in the string table, so the page's template is taken out, the
            // items with matching control ids get their new text, and the template is put back
            // under the same id.
            auto dialog = english->Dialog(CMiscPage::IDD);
            ASSERT_TRUE(dialog);
            for (auto& item : dialog->items)
                for (const auto& [id, text] : miscPageTexts)
                    if (item.id == id) item.text = text;
            builder.AddDialog(CMiscPage::IDD, *dialog);
        }
        // The language is the middle part of the file name, as in lumbra.Testish.res. A failed
        // ASSERT here ends just this helper, not the calling test.
        ASSERT_TRUE(builder.WriteFile(folder + "lumbra." + language + ".res"));
    }

    // The language libraries the list tests use: two compatible ones, an English in other
    // letter case, one of an older version and a damaged file.
    void MakeLibraries()
    {
        MakeLibrary("English", 6, 0);
        // Differs from the library above in letter case alone, so the two are separate files only
        // on a case-sensitive file system.
        MakeLibrary("english", 6, 2);
        MakeLibrary("Testish", 6, 1);
        MakeLibrary("Deutsch", 5, 1);
        // Has the right name but no readable version, so the list shows it as "Broken (0.0.0)" and
        // switched off.
        std::ofstream(folder + "lumbra.Broken.res") << "not a language library";
        // Neither this file, whose own name does not fit, nor the directory below, whose name
        // does, may appear in the list.
        std::ofstream(folder + "readme.txt") << "lumbra.Readme.res is not here";
        fs::create_directories(folder + "lumbra.Folder.res");
    }

    // Turns each row into one string that a test can compare at once: the text, then [off] if the
    // row is disabled, then [x] if it is checked. A row can have both, as in "English (4.5.0)
    // [off] [x]".
    static std::vector<std::string> Entries(QListWidget* list)
    {
        std::vector<std::string> entries;
        for (int row = 0; row < list->count(); ++row) {
            const QListWidgetItem* item = list->item(row);
            entries.push_back(item->text().toStdString() +
                              (item->flags() & Qt::ItemIsEnabled ? "" : " [off]") +
                              (item->checkState() == Qt::Checked ? " [x]" : ""));
        }
        return entries;
    }

    testsupport::EnglishTexts m_english;
    CqvApp app;
    std::string folder;
    // The values passed to the flat look link, in order, so that comparing the vector checks both
    // the number of calls and their values.
    std::vector<bool> flatLookSet;
};

// One setting of the general page: what the hive holds before ("" for nothing), what its
// control shows, what the user puts in and what OK stores.
struct SettingCase
{
    // The value's name in the "General" section. The four strings further down hold each value as
    // text, whatever its kind; numbers are converted when they are written and read.
    const char* key;
    using Kind = pagetest::ValueControl;
    // These short names let a table row say SettingCase::Combo without naming the type it comes
    // from.
    static constexpr Kind Check = Kind::Check;
    static constexpr Kind Combo = Kind::Combo;
    static constexpr Kind Edit = Kind::Edit;
    Kind kind;
    int control;
    std::string stored;
    std::string shown;
    std::string entered;
    std::string saved;
};

std::string Shown(const CMiscPage& page, const SettingCase& row)
{
    return pagetest::ShownValue(page, row.kind, row.control);
}

void Enter(CMiscPage& page, const SettingCase& row)
{
    pagetest::EnterValue(page, row.kind, row.control, row.entered);
}

TEST_F(GeneralPagesTest, EveryGeneralSettingGoesFromTheHiveToItsControlAndBackOnOk)
{
    // Holds for the whole test. On a themed desktop the menu style and flat look boxes are
    // disabled and do not show the stored values, so their rows could not pass.
    const testsupport::ClassicStyle unthemed;
    // The columns are key, kind, control, stored, shown, entered and saved. In the first row
    // nothing is stored, the list shows entry 1 as the default, the user picks 0 and OK stores 0.
    // The second row goes the other way, so neither direction can pass by the default alone.
    const std::vector<SettingCase> cases = {
        {"Double Click on Tray Icon Runs", SettingCase::Combo, 1073, "", "1", "0", "0"},
        {"Double Click on Tray Icon Runs", SettingCase::Combo, 1073, "0", "0", "1", "1"},
        // Any value but 1 opens the download window, and the list says so.
        {"Double Click on Tray Icon Runs", SettingCase::Combo, 1073, "7", "0", "0", "0"},
        {"Windows XP Menus", SettingCase::Check, 1245, "", "1", "0", "0"},
        {"Windows XP Menus", SettingCase::Check, 1245, "0", "0", "1", "1"},
        {"Flat Look", SettingCase::Check, 1246, "", "1", "0", "0"},
        {"Flat Look", SettingCase::Check, 1246, "0", "0", "1", "1"},
        {"Clean Exposure Time", SettingCase::Check, 1564, "", "1", "0", "0"},
        {"Clean Exposure Time", SettingCase::Check, 1564, "0", "0", "1", "1"},
        {"Auto Update", SettingCase::Check, 1009, "", "1", "0", "0"},
        {"Auto Update", SettingCase::Check, 1009, "0", "0", "1", "1"},
        {"Show Splash Screen", SettingCase::Check, 1642, "", "1", "0", "0"},
        {"Show Splash Screen", SettingCase::Check, 1642, "0", "0", "1", "1"},
        {"HTML Charset", SettingCase::Edit, 1762, "", "iso-8859-1", "UTF-8", "UTF-8"},
        {"HTML Charset", SettingCase::Edit, 1762, "utf-8", "utf-8", " windows-1252 ",
         "windows-1252"},
    };
    for (const SettingCase& row : cases) {
        SCOPED_TRACE(std::string(row.key) + " " + row.stored + " -> " + row.entered);
        ClearSettings();
        if (!row.stored.empty()) {
            // The character set is stored as a string and the other settings as numbers, so each
            // must be written and later read with the matching call.
            if (row.kind == SettingCase::Edit)
                app.WriteProfileStdString("General", row.key, row.stored);
            else
                app.WriteProfileInt("General", row.key, std::stoi(row.stored));
        }
        Answers answers;
        CMiscPage page;
        EXPECT_EQ(Shown(page, row), row.shown);
        Enter(page, row);
        // Validate comes before OnOK, which writes the values. In the last row the user types
        // blanks around windows-1252; the page accepts it and stores the name without them.
        ASSERT_TRUE(page.Validate());
        page.OnOK();
        // The fallbacks "?" and 99 are no row's expected value, so a setting that OK did not write
        // fails the comparison.
        const std::string saved = row.kind == SettingCase::Edit
                                      ? app.GetProfileStdString("General", row.key, "?")
                                      : std::to_string(app.GetProfileInt("General", row.key, 99));
        EXPECT_EQ(saved, row.saved);
        // Only a new menu style has something to say.
        const bool menusChanged = std::string(row.key) == "Windows XP Menus";
        ASSERT_EQ(answers.messages.size(), menusChanged ? 1u : 0u);
        if (menusChanged) {
            EXPECT_EQ(answers.messages[0].text, LoadResString(IDS_MENU_STYLE_AT_NEXT_START));
            EXPECT_EQ(answers.messages[0].icon, static_cast<uint32_t>(MB_ICONEXCLAMATION));
            EXPECT_EQ(answers.messages[0].style, static_cast<uint32_t>(MB_OK));
        }
    }
}

TEST_F(GeneralPagesTest, OnAThemedDesktopTheLookIsTheDesktopsAndStaysAsStored)
{
    // The rest of the test depends on this: without a ClassicStyle object the tests run on a
    // themed desktop.
    ASSERT_TRUE(CUxThemeLoader::IsAppThemed());
    // Both stored values are the opposite of what the page shows below, checked menus and no flat
    // look. If OK wrote the state of the boxes, both values would change.
    app.WriteProfileBool("General", "Windows XP Menus", false);
    app.WriteProfileBool("General", "Flat Look", true);
    Answers answers;
    CMiscPage page;
    auto* menus = Control<QCheckBox>(page, CMiscPage::IDC_XP_MENUS);
    auto* flat = Control<QCheckBox>(page, CMiscPage::IDC_FLAT_LOOK);
    EXPECT_TRUE(menus->isChecked());
    EXPECT_FALSE(menus->isEnabled());
    EXPECT_FALSE(flat->isChecked());
    EXPECT_FALSE(flat->isEnabled());
    ASSERT_TRUE(page.Validate());
    page.OnOK();
    // Each fallback is the opposite of the expected value, so a value that was deleted fails here
    // too.
    EXPECT_FALSE(app.GetProfileBool("General", "Windows XP Menus", true));
    EXPECT_TRUE(app.GetProfileBool("General", "Flat Look", false));
    EXPECT_TRUE(answers.messages.empty());
    // The flat look link must not be called at all here, not even with the old value.
    EXPECT_TRUE(flatLookSet.empty());
}

TEST_F(GeneralPagesTest, OnAnUnthemedDesktopANewMenuStyleIsToldOnceAndTheFlatLookFollows)
{
    const testsupport::ClassicStyle unthemed;
    struct Case
    {
        // Clicks on the menu style box, whether the flat look box is clicked once, and then the
        // expected number of messages and the flat look after OK.
        int menuClicks;
        bool flatClick;
        size_t messages;
        bool flatLook;
    };
    // Ticking the box twice leaves the style as it started: nothing to tell.
    const Case cases[] = {{1, false, 1, true}, {2, true, 0, false}, {0, true, 0, false}};
    // Both boxes start checked when nothing is stored. One menu click therefore changes the style
    // and brings 1 message, while a single flat look click turns that look off without any
    // message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menuClicks);
        ClearSettings();
        Answers answers;
        CMiscPage page;
        for (int i = 0; i < c.menuClicks; ++i)
            Control<QCheckBox>(page, CMiscPage::IDC_XP_MENUS)->click();
        if (c.flatClick) Control<QCheckBox>(page, CMiscPage::IDC_FLAT_LOOK)->click();
        // The clicks themselves say nothing; the message belongs to OK.
        EXPECT_TRUE(answers.messages.empty());
        // Drops whatever building the page or clicking may have recorded, so that just the calls
        // from Validate and OnOK are compared.
        flatLookSet.clear();
        ASSERT_TRUE(page.Validate());
        page.OnOK();
        EXPECT_EQ(answers.messages.size(), c.messages);
        // Exactly one call is expected, even in the first case, where the flat look stays on as it
        // was.
        EXPECT_EQ(flatLookSet, std::vector<bool>{c.flatLook});
        // The fallback is the opposite of the expected value, so this passes only if the value was
        // really stored.
        EXPECT_EQ(app.GetProfileBool("General", "Flat Look", !c.flatLook), c.flatLook);
    }
}

TEST_F(GeneralPagesTest, ACharacterSetNoConverterKnowsIsRefusedOnThePage)
{
    EXPECT_TRUE(IsKnownCharset("iso-8859-1"));
    EXPECT_TRUE(IsKnownCharset("UTF-8"));
    EXPECT_TRUE(IsKnownCharset("windows-1252"));
    EXPECT_TRUE(IsKnownCharset("latin1"));
    // Besides unknown names, the list has a real name with something added, one with a quotation
    // mark and attribute text, and one with spaces in place of hyphens. A name must be known as a
    // whole; a good beginning is not enough.
    for (const char* name :
         {"", "klingon-7", "utf-8//TRANSLIT", "utf-8\" onload=\"x", "iso 8859 1", "x"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsKnownCharset(name));
        ClearSettings();
        app.WriteProfileStdString("General", "HTML Charset", "utf-8");
        Answers answers;
        CMiscPage page;
        // Qt gives a widget the keyboard focus only in an active window, so without these two
        // calls the focus check below could not succeed.
        page.show();
        QApplication::setActiveWindow(&page);
        auto* edit = Control<QLineEdit>(page, CMiscPage::IDC_HTML_CHARSET);
        edit->setText(QString::fromUtf8(name));
        // Changes a second, valid setting, to show that one bad field keeps the entire page from
        // being written.
        Control<QCheckBox>(page, CMiscPage::IDC_AUTO_UPDATE)->click();
        EXPECT_FALSE(page.Validate());
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0].text, FormatResString(IDS_UNKNOWN_HTML_CHARSET, name));
        EXPECT_EQ(answers.messages[0].icon, static_cast<uint32_t>(MB_ICONEXCLAMATION));
        // The user is put back into the field that has to be corrected.
        EXPECT_TRUE(edit->hasFocus());
        // Nothing is written, not even what the user changed besides.
        EXPECT_EQ(app.GetProfileStdString("General", "HTML Charset", "?"), "utf-8");
        // The click above unticked this box, so a stored value would be false. The fallback true
        // stands for nothing written.
        EXPECT_TRUE(app.GetProfileBool("General", "Auto Update", true));
    }
}

TEST_F(GeneralPagesTest, TheForgetButtonAsksFirstAndThenForgetsEveryAnswer)
{
    // No comes first and must keep both answers; Yes must remove them. The remembered answers are
    // set again in each round, so neither round depends on the other.
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        ClumMessageBox::SetRememberedAnswer(4242, IDYES);
        ClumMessageBox::SetRememberedAnswer(4243, IDNO);
        Answers answers(answer);
        CMiscPage page;
        Control<QPushButton>(page, CMiscPage::IDC_FORGET_ANSWERS)->click();
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0].text, LoadResString(IDS_FORGET_ANSWERS_QUESTION));
        EXPECT_EQ(answers.messages[0].icon, static_cast<uint32_t>(MB_ICONQUESTION));
        EXPECT_EQ(answers.messages[0].style, static_cast<uint32_t>(MB_YESNO));
        const bool forgotten = answer == IDYES;
        // Compared with the flag, so the same line checks both rounds: empty after Yes, not empty
        // after No.
        EXPECT_EQ(ClumMessageBox::RememberedAnswers().empty(), forgotten);
        // The answers are stored under "Prompts" with the message's number as the name. IDYES is
        // not 0, so reading 0 means that the entry is gone from the settings too.
        EXPECT_EQ(app.GetProfileInt("Prompts", "4242", 0) == 0, forgotten);
    }
}

TEST_F(GeneralPagesTest, TheLanguageListShowsEveryLibraryAndChecksTheStoredLanguageExactly)
{
    MakeLibraries();
    // The marks expected below follow this object's version rule: Broken with 0.0.0 and Deutsch
    // with 4.5.1 are off, the three libraries with 4.6 are on.
    FolderLocalization localization(folder);
    struct Case
    {
        // The language in the settings, or nullptr for none, and the one the page should check for
        // it.
        const char* stored;
        const char* checked;
    };
    const Case cases[] = {
        {nullptr, "English"},
        {"Testish", "Testish"},
        {"english", "english"},
        // Another letter case names no library; an incompatible one cannot be checked.
        {"testish", "English"},
        {"Deutsch", "English"},
        {"Missing", "English"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        ClearSettings();
        if (c.stored) app.WriteProfileStdString("General", "Language", c.stored);
        CLanguagePage page(nullptr, folder);
        auto* list = Control<QListWidget>(page, CLanguagePage::IDC_LANGUAGES);
        // The order is by character code, in which capital letters come before small ones, so
        // "english" stands last, behind "Testish".
        std::vector<std::string> expected = {"Broken (0.0.0) [off]", "Deutsch (4.5.1) [off]",
                                             "English (4.6.0)", "Testish (4.6.1)",
                                             "english (4.6.2)"};
        // The blank and bracket make this match a whole name, and the comparison respects letter
        // case: for "English" the row "english (4.6.2)" gets no mark.
        for (std::string& entry : expected)
            if (entry.rfind(std::string(c.checked) + " (", 0) == 0) entry += " [x]";
        EXPECT_EQ(Entries(list), expected);
        EXPECT_EQ(page.ChosenLanguage(), c.checked);
        // OK writes the checked language.
        page.OnOK();
        // A stored name that cannot be checked is thus replaced: with "Deutsch" in the settings,
        // OK writes "English".
        EXPECT_EQ(app.GetProfileStdString("General", "Language", ""), c.checked);
    }

    // The link leads to the maker's download page and never changes colour.
    CLanguagePage page(nullptr, folder);
    auto* link = Control<CqvHyperLink>(page, CLanguagePage::IDC_DOWNLOAD_LINK);
    EXPECT_EQ(link->GetURL(), std::string(kProductWebPage) + "/download.php");
    EXPECT_FALSE(link->text().isEmpty());
    uint32_t colour = 0, active = 0, visited = 0, hover = 0;
    link->GetColours(colour, active, visited, hover);
    // The active and visited colours equal the normal one. The hover colour is read because the
    // call returns it, but nothing is required of it.
    EXPECT_EQ(active, colour);
    EXPECT_EQ(visited, colour);
}

TEST_F(GeneralPagesTest, AnIncompatibleEnglishIsStillCheckedWhenNothingElseIs)
{
    // English is the wrong version here and Testish the right one, yet the tick goes to English:
    // the page falls back to that name and not to the first library that could be used.
    MakeLibrary("English", 5, 0);
    MakeLibrary("Testish", 6, 1);
    FolderLocalization localization(folder);
    app.WriteProfileStdString("General", "Language", "Klingon");
    CLanguagePage page(nullptr, folder);
    EXPECT_EQ(Entries(Control<QListWidget>(page, CLanguagePage::IDC_LANGUAGES)),
              (std::vector<std::string>{"English (4.5.0) [off] [x]", "Testish (4.6.1)"}));

    // Without any library nothing is checked and OK writes nothing.
    fs::remove_all(folder);
    CLanguagePage empty(nullptr, folder);
    // The position -1 means that no row is checked, which happens here because the list is empty.
    EXPECT_EQ(empty.CheckedPosition(), -1);
    // "Klingon" is still stored from above. It has to go first, so that reading back "(none)"
    // proves that OK wrote nothing.
    ClearSettings();
    empty.OnOK();
    EXPECT_EQ(app.GetProfileStdString("General", "Language", "(none)"), "(none)");
}

TEST_F(GeneralPagesTest, ExactlyOneLanguageStaysChecked)
{
    MakeLibraries();
    FolderLocalization localization(folder);
    CLanguagePage page(nullptr, folder);
    page.show();
    auto* list = Control<QListWidget>(page, CLanguagePage::IDC_LANGUAGES);
    // Adds up comparisons, each worth 0 or 1, to count the checked rows.
    const auto checkedCount = [list] {
        int count = 0;
        for (int row = 0; row < list->count(); ++row)
            count += list->item(row)->checkState() == Qt::Checked;
        return count;
    };
    ASSERT_EQ(page.ChosenLanguage(), "English");
    // The rows are Broken, Deutsch, English, Testish and english, numbered from 0. English is row
    // 2, so Testish is english + 1 = 3 and the small-letter english is english + 2 = 4; row 1 used
    // below is Deutsch.
    const int english = page.CheckedPosition();
    const int testish = english + 1;

    // Ticking another language moves the tick there.
    list->item(testish)->setCheckState(Qt::Checked);
    EXPECT_EQ(page.ChosenLanguage(), "Testish");
    // The old tick has to be removed by the page, since list items with check boxes do not exclude
    // each other by themselves.
    EXPECT_EQ(list->item(english)->checkState(), Qt::Unchecked);
    EXPECT_EQ(checkedCount(), 1);
    // Unticking the checked one ticks it again.
    list->item(testish)->setCheckState(Qt::Unchecked);
    // Without this rule the user could leave the page with no language chosen.
    EXPECT_EQ(page.ChosenLanguage(), "Testish");
    EXPECT_EQ(list->item(testish)->checkState(), Qt::Checked);
    // Selecting an entry chooses nothing; a double click chooses it.
    list->setCurrentRow(english + 2);
    EXPECT_EQ(page.ChosenLanguage(), "Testish");
    // The signal is sent directly, so no mouse position or visible row is needed.
    emit list->itemDoubleClicked(list->item(english + 2));
    EXPECT_EQ(page.ChosenLanguage(), "english");
    EXPECT_EQ(checkedCount(), 1);
    // A library that fails the test can be neither ticked nor double-clicked.
    EXPECT_FALSE(list->item(1)->flags() & Qt::ItemIsUserCheckable);
    // A signal sent by hand is not held back by the item's flags, so this shows that the page's
    // own handler turns the incompatible row away.
    emit list->itemDoubleClicked(list->item(1));
    EXPECT_EQ(page.ChosenLanguage(), "english");
    EXPECT_EQ(checkedCount(), 1);

    page.OnOK();
    EXPECT_EQ(app.GetProfileStdString("General", "Language", ""), "english");
}

// The language chosen in the sheet takes over the windows opened after OK.
class LanguageSwitchTest : public GeneralPagesTest
{
protected:
    // The base class goes first, because it creates the folder that the libraries are written to.
    void SetUp() override
    {
        GeneralPagesTest::SetUp();
        MakeLibrary("English", 6, 0);
        // Changes two strings and one control text. The tests can thus tell whether string
        // lookups, the message box's check box and newly built dialogs each changed their
        // language.
        MakeLibrary("Testish", 6, 1,
                    {{IDS_PREFS_MISC_PAGE, "Testish Miscellany"},
                     {IDS_DONT_SHOW_AGAIN, "Testish: never again"}},
                    {{CMiscPage::IDC_SPLASH, "Testish splash box"}});
        localization = std::make_unique<FolderLocalization>(folder);
        // The settings are empty at this point, so loading ends with English, the language each
        // test starts from.
        ASSERT_TRUE(localization->Load("General", "Language"));
        ASSERT_EQ(localization->GetLanguage(), "English");
        // The page factory runs later, when the sheet builds the page, and so keeps its own copy
        // of the path.
        const std::string libraries = folder;
        RegisterPreferencePage(PrefsPage::Language, IDS_PREFS_LANGUAGE_PAGE, [libraries] {
            return std::make_unique<CLanguagePage>(nullptr, libraries);
        });
        RegisterPreferencePage(PrefsPage::Misc, IDS_PREFS_MISC_PAGE,
                               [] { return std::make_unique<CMiscPage>(); });
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the localisation goes before the base class clears
        // the rest.
        localization.reset();
        GeneralPagesTest::TearDown();
    }

    // Opens the sheet, ticks the language on the language page and closes with OK.
    void ChooseInSheet(const std::string& language, const std::function<void()>& beforeOk = {})
    {
        // ShowPreferences does not return until the sheet is closed, so the driver that will close
        // it is set up beforehand.
        ModalDialogDriver driver({[&](QWidget* window) {
            auto* sheet = qobject_cast<CSAPrefsDialog*>(window);
            if (!sheet) return false;
            EXPECT_TRUE(sheet->SelectPage(PrefsPage::Language));
            auto* list = FindControl<QListWidget>(sheet->BuiltPage(PrefsPage::Language),
                                                  CLanguagePage::IDC_LANGUAGES);
            // The checks here are EXPECT, because ASSERT returns no value and cannot be used in a
            // lambda that returns bool. The test also goes on to click OK, which ends the sheet's
            // loop.
            EXPECT_NE(list, nullptr);
            if (list) {
                // The blank and bracket after the name and the match of letter case pick one row:
                // "English (" does not find "english (4.6.2)".
                const auto found = list->findItems(QString::fromStdString(language + " ("),
                                                   Qt::MatchStartsWith | Qt::MatchCaseSensitive);
                EXPECT_EQ(found.size(), 1);
                if (!found.isEmpty()) found.front()->setCheckState(Qt::Checked);
            }
            // Runs when the page has already listed the libraries but OK has not been clicked, the
            // moment at which a test can change a file behind the page's back.
            if (beforeOk) beforeOk();
            FindControl<QPushButton>(sheet, IDOK)->click();
            return true;
        }});
        EXPECT_TRUE(ShowPreferences(0, nullptr));
        EXPECT_EQ(driver.Done(), 1u);
    }

    // Held by pointer because it is created after the libraries are written and has to go before
    // the base class cleans up.
    std::unique_ptr<FolderLocalization> localization;
};

TEST_F(LanguageSwitchTest, WindowsOpenedAfterOkSpeakTheNewLanguage)
{
    // Built before the language changes, to show at the end that an open window is left alone.
    CMiscPage before;
    ASSERT_EQ(Control<QCheckBox>(before, CMiscPage::IDC_SPLASH)->text().toStdString(),
              "Show the &splash screen when lumbra starts");

    Answers answers;
    ChooseInSheet("Testish");
    EXPECT_TRUE(answers.messages.empty());
    EXPECT_EQ(localization->GetLanguage(), "Testish");
    EXPECT_EQ(app.GetProfileStdString("General", "Language", ""), "Testish");
    EXPECT_EQ(LoadResString(IDS_PREFS_MISC_PAGE), "Testish Miscellany");
    // The message box class keeps this text itself, so it has to be renewed along with the
    // language. The base class's TearDown resets it for later tests.
    EXPECT_EQ(ClumMessageBox::CheckBoxText(true), "Testish: never again");

    // A window made now takes the new texts; the one open before keeps its own.
    CMiscPage after;
    EXPECT_EQ(Control<QCheckBox>(after, CMiscPage::IDC_SPLASH)->text().toStdString(),
              "Testish splash box");
    EXPECT_EQ(Control<QCheckBox>(before, CMiscPage::IDC_SPLASH)->text().toStdString(),
              "Show the &splash screen when lumbra starts");

    // The next start loads the same library.
    FolderLocalization nextStart(folder);
    ASSERT_TRUE(nextStart.Load("General", "Language"));
    EXPECT_EQ(nextStart.GetLanguage(), "Testish");
}

TEST_F(LanguageSwitchTest, ALibraryThatCannotBeLoadedKeepsTheLanguageInUseAndSaysSo)
{
    Answers answers;
    // The library is damaged after the page listed it.
    ChooseInSheet("Testish", [this] {
        // The temporary stream empties the file, writes to it and closes at the end of the
        // statement, so the damage is complete before OK is clicked.
        std::ofstream(folder + "lumbra.Testish.res", std::ios::trunc) << "damaged";
    });
    ASSERT_EQ(answers.messages.size(), 1u);
    // The message names the language that failed first and the one that stays in use second.
    EXPECT_EQ(
        answers.messages[0].text,
        FormatResString(IDS_LANGUAGE_NOT_LOADED, std::string("Testish"), std::string("English")));
    // The failed load must leave the old library working: both the language's name and a text
    // looked up through it are still English.
    EXPECT_EQ(localization->GetLanguage(), "English");
    EXPECT_EQ(LoadResString(IDS_PREFS_MISC_PAGE), "Miscellaneous");
    // The setting names the language in use again.
    EXPECT_EQ(app.GetProfileStdString("General", "Language", ""), "English");
}

TEST_F(LanguageSwitchTest, OkWithTheLanguageInUseLoadsNothing)
{
    // Kept to compare with the library in use after OK. Loading English anew would put another one
    // in its place, even though the texts would be the same.
    const auto before = platform::CurrentResources();
    Answers answers;
    ChooseInSheet("English");
    EXPECT_EQ(platform::CurrentResources(), before);
    EXPECT_TRUE(answers.messages.empty());
}

}  // namespace
