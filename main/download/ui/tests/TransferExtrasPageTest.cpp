// The download extras page of the preferences: its settings from the hive to the controls and
// back, the list of file names never downloaded (added through the prompt, removed, stored
// with the empty entry that ends it, and used by the engine once the preferences close), and
// forgetting the downloaded files only after the user agrees.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/OptionsWatcher.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/core/ui/tests/PageTestSupport.h"
#include "main/download/DownloadOptions.h"
#include "main/download/FileTransferer.h"
#include "main/download/TransferHistory.h"
#include "main/download/tests/TransferTestSupport.h"
#include "main/download/ui/PromptDlg.h"
#include "main/download/ui/TransferExtrasPage.h"
#include "platform/Registry.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"

namespace fs = std::filesystem;

namespace {

using pagetest::Control;

// Gives each test empty settings, a scratch folder of its own and no history file. The history
// path is the same for all tests, and the engine from GetFileTransferer is shared, so tests that
// change its state have to set it up or put it back themselves.
class TransferExtrasPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on settings
        // left over from another.
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        // The folder takes the running test's name, which keeps the tests' files apart.
        root =
            transfertest::Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removed here as well as in TearDown, because a run that was broken off leaves its file
        // behind.
        fs::remove_all(CTransferHistory::DefaultPath());
    }
    void TearDown() override
    {
        // Registered pages outlive the test that added them, so they are cleared for the next one.
        ClearPreferencePages();
        fs::remove_all(CTransferHistory::DefaultPath());
    }

    // The exclusion keys 1 to n as stored ("<none>" for a missing value).
    std::vector<std::string> StoredExclusions(int n) const
    {
        std::vector<std::string> values;
        for (int i = 1; i <= n; ++i)
            values.push_back(
                app.GetProfileStdString("Transfer", "Exclusion " + std::to_string(i), "<none>"));
        return values;
    }

    testsupport::EnglishTexts m_english;
    CqvApp app;
    std::string root;
};

QTreeWidget* List(const CMiscDownloadPage& page)
{
    return Control<QTreeWidget>(page, CMiscDownloadPage::IDC_EXCLUSIONS);
}

// Looking for the common button base lets this press both push buttons and check boxes.
void Click(const QWidget& page, int id) { Control<QAbstractButton>(page, id)->click(); }

// Presses Add and answers the prompt with the text (OK), or cancels it.
void AddThroughPrompt(CMiscDownloadPage& page, const std::string& text, bool ok = true)
{
    std::string title;
    // The driver is set up before the click, because the click returns only when the prompt has
    // closed. The step returns false for a window that is not the prompt.
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* prompt = qobject_cast<CStringPromptDlg*>(window);
        if (!prompt) return false;
        // Copied while the prompt exists; the comparison comes after it has closed.
        title = prompt->windowTitle().toStdString();
        auto* edit = FindControl<QLineEdit>(prompt, IDC_STRING_PROMPT_TEXT);
        EXPECT_EQ(edit->text(), "");
        edit->setText(QString::fromStdString(text));
        // With ok false the text has been typed all the same, so the prompt is cancelled with
        // something in it.
        FindControl<QPushButton>(prompt, ok ? IDOK : IDCANCEL)->click();
        return true;
    }});
    Click(page, CMiscDownloadPage::IDC_ADD_EXCLUSION);
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_EQ(title, LoadResString(IDS_ADD_EXCLUSION_TITLE));
}

TEST_F(TransferExtrasPageTest, EverySettingGoesFromTheHiveToItsControlAndBackOnOk)
{
    {
        // With empty settings the switches are off, the text fields are locked and the list has no
        // rows. The braces end this page before the table below writes settings for the others.
        CMiscDownloadPage page;
        for (int id : {CMiscDownloadPage::IDC_FILL_ARTIST, CMiscDownloadPage::IDC_FILL_COPYRIGHT,
                       CMiscDownloadPage::IDC_SKIP_TRANSFERRED})
            EXPECT_FALSE(Control<QCheckBox>(page, id)->isChecked()) << id;
        // A text is typed only while it is to be written.
        EXPECT_FALSE(Control<QLineEdit>(page, CMiscDownloadPage::IDC_EXIF_ARTIST)->isEnabled());
        EXPECT_FALSE(Control<QLineEdit>(page, CMiscDownloadPage::IDC_EXIF_COPYRIGHT)->isEnabled());
        EXPECT_EQ(List(page)->topLevelItemCount(), 0);
        EXPECT_EQ(List(page)->headerItem()->text(0).toStdString(),
                  LoadResString(IDS_EXCLUSION_COLUMN));
    }
    // One setting per row: its key, its control, the value stored beforehand and the value
    // expected after OK. For a check box the stored and the entered value must be opposites,
    // because the loop clicks the box once.
    struct Case
    {
        const char* key;
        int control;
        bool text;
        std::string stored;
        std::string entered;
    };
    // Each switch runs in both directions, so neither result can come from a default alone. The
    // texts include UTF-8 beyond ASCII and one that is emptied. The keys must be spelled exactly
    // as the page spells them, "Transfered" included.
    const std::vector<Case> cases = {
        {"Fill Exif Artist", CMiscDownloadPage::IDC_FILL_ARTIST, false, "1", "0"},
        {"Fill Exif Artist", CMiscDownloadPage::IDC_FILL_ARTIST, false, "0", "1"},
        {"Fill Exif Copyright", CMiscDownloadPage::IDC_FILL_COPYRIGHT, false, "1", "0"},
        {"Fill Exif Copyright", CMiscDownloadPage::IDC_FILL_COPYRIGHT, false, "0", "1"},
        {"Exif Artist", CMiscDownloadPage::IDC_EXIF_ARTIST, true, "Ann Example",
         "Jos\xc3\xa9 M\xc3\xbcller"},
        {"Exif Copyright", CMiscDownloadPage::IDC_EXIF_COPYRIGHT, true, "(c) 2008 Ann",
         "\xc2\xa9 2026 Jos\xc3\xa9, all rights reserved"},
        {"Exif Copyright", CMiscDownloadPage::IDC_EXIF_COPYRIGHT, true, "(c) 2008 Ann", ""},
        {"Record Already Transfered", CMiscDownloadPage::IDC_SKIP_TRANSFERRED, false, "0", "1"},
        {"Record Already Transfered", CMiscDownloadPage::IDC_SKIP_TRANSFERRED, false, "1", "0"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.key) + " " + row.stored + " -> " + row.entered);
        // The tree is deleted for each row, so what one row saved cannot pass for the result of
        // the next.
        platform::RegKey::Create(platform::RegRoot::CurrentUser, "Software")
            .DeleteSubKeyTree("dravelux.");
        // The texts' switches are on, so their fields can be typed in.
        app.WriteProfileBool(kMaskSection, "Fill Exif Artist", true);
        app.WriteProfileBool(kMaskSection, "Fill Exif Copyright", true);
        // Must follow the two switches above: for "Fill Exif Artist" with a stored "0", this write
        // replaces the true set just before.
        if (row.text)
            app.WriteProfileStdString(kMaskSection, row.key, row.stored);
        else
            app.WriteProfileInt(kMaskSection, row.key,
                                static_cast<uint32_t>(std::stoi(row.stored)));

        // Built only after the settings are written, since the page fills its controls from them
        // when it is constructed.
        CMiscDownloadPage page;
        if (row.text) {
            auto* edit = Control<QLineEdit>(page, row.control);
            EXPECT_EQ(edit->text().toStdString(), row.stored);
            EXPECT_TRUE(edit->isEnabled());
            edit->setText(QString::fromStdString(row.entered));
        } else {
            auto* box = Control<QCheckBox>(page, row.control);
            EXPECT_EQ(box->isChecked(), row.stored == "1");
            box->click();
        }
        page.OnOK();
        // The defaults "?" and 99 match no expected value, so a missing key fails the row. Without
        // them, the row that empties its text could not tell a stored empty text from none.
        const std::string saved =
            row.text ? app.GetProfileStdString(kMaskSection, row.key, "?")
                     : std::to_string(app.GetProfileInt(kMaskSection, row.key, 99));
        EXPECT_EQ(saved, row.entered);
    }
}

TEST_F(TransferExtrasPageTest, TheTextFieldsFollowTheirSwitches)
{
    CMiscDownloadPage page;
    auto* artist = Control<QLineEdit>(page, CMiscDownloadPage::IDC_EXIF_ARTIST);
    auto* copyright = Control<QLineEdit>(page, CMiscDownloadPage::IDC_EXIF_COPYRIGHT);
    Click(page, CMiscDownloadPage::IDC_FILL_ARTIST);
    EXPECT_TRUE(artist->isEnabled());
    EXPECT_FALSE(copyright->isEnabled());
    Click(page, CMiscDownloadPage::IDC_FILL_COPYRIGHT);
    Click(page, CMiscDownloadPage::IDC_FILL_ARTIST);
    EXPECT_FALSE(artist->isEnabled());
    EXPECT_TRUE(copyright->isEnabled());
}

TEST_F(TransferExtrasPageTest, AddedPatternsAreStoredInOrderAndEndedByAnEmptyEntry)
{
    CMiscDownloadPage page;
    AddThroughPrompt(page, "*.THM");
    // An empty answer and a cancelled prompt add nothing.
    AddThroughPrompt(page, "");
    AddThroughPrompt(page, "*.WAV", false);
    AddThroughPrompt(page, "*.CTG");
    EXPECT_EQ(page.Exclusions(), (std::vector<std::string>{"*.THM", "*.CTG"}));
    page.OnOK();
    // Two patterns fill keys 1 and 2, and the empty text in key 3 ends the list. Key 4 was never
    // written.
    EXPECT_EQ(StoredExclusions(4), (std::vector<std::string>{"*.THM", "*.CTG", "", "<none>"}));

    // The next opening lists them again.
    CMiscDownloadPage again;
    EXPECT_EQ(again.Exclusions(), (std::vector<std::string>{"*.THM", "*.CTG"}));
}

// Starts from settings written directly to the hive, with an entry behind the end of the list, to
// show how far loading and saving reach.
TEST_F(TransferExtrasPageTest, RemovingTheFirstRowMovesTheOthersUpAndEndsTheListEarlier)
{
    for (int i = 1; i <= 3; ++i)
        app.WriteProfileStdString("Transfer", "Exclusion " + std::to_string(i),
                                  "*.X" + std::to_string(i));
    app.WriteProfileStdString("Transfer", "Exclusion 4", "");
    // Behind the end: never read.
    app.WriteProfileStdString("Transfer", "Exclusion 5", "*.STALE");
    CMiscDownloadPage page;
    EXPECT_EQ(page.Exclusions(), (std::vector<std::string>{"*.X1", "*.X2", "*.X3"}));

    // Without a selection Remove does nothing.
    List(page)->clearSelection();
    List(page)->setCurrentItem(nullptr);
    Click(page, CMiscDownloadPage::IDC_REMOVE_EXCLUSION);
    EXPECT_EQ(page.Exclusions().size(), 3u);

    List(page)->setCurrentItem(List(page)->topLevelItem(0));
    Click(page, CMiscDownloadPage::IDC_REMOVE_EXCLUSION);
    page.OnOK();
    // The two remaining patterns move to keys 1 and 2 and the new end goes into key 3. Keys 4 and
    // 5 keep their old content: saving does not clean up behind the end, and loading stops at the
    // first empty entry.
    EXPECT_EQ(StoredExclusions(5), (std::vector<std::string>{"*.X2", "*.X3", "", "", "*.STALE"}));
    EXPECT_EQ(CMiscDownloadPage::LoadExclusions(), (std::vector<std::string>{"*.X2", "*.X3"}));

    // Removing every row stores the empty list.
    CMiscDownloadPage emptied;
    // The first row is made current on each pass, because Remove needs a current row.
    while (emptied.Exclusions().size() > 0) {
        List(emptied)->setCurrentItem(List(emptied)->topLevelItem(0));
        Click(emptied, CMiscDownloadPage::IDC_REMOVE_EXCLUSION);
    }
    emptied.OnOK();
    // An empty list is stored as its end mark alone, in key 1.
    EXPECT_EQ(StoredExclusions(1), std::vector<std::string>{""});
    EXPECT_TRUE(CMiscDownloadPage::LoadExclusions().empty());
}

// Follows a pattern from the page to the engine: it is added through the prompt, saved when the
// preferences close with OK, and then applied to a list of files without a further ApplySettings
// call here.
TEST_F(TransferExtrasPageTest, TheEngineLeavesOutWhatThePageExcludesOnceThePreferencesClose)
{
    CFileTransferer& engine = GetFileTransferer();
    // Loads the still empty settings into the shared engine, so patterns from an earlier test play
    // no part.
    engine.ApplySettings();
    // Registers a function that makes the page, so the preferences can build it when it is
    // selected. BuiltPage is therefore asked for it only after SelectPage.
    RegisterPreferencePage(PrefsPage::MiscDownload, IDS_PREFS_MISC_PAGE,
                           [] { return std::make_unique<CMiscDownloadPage>(); });
    // The steps press their buttons from the event loop, since each opens a window of its own.
    CSAPrefsDialog* open = nullptr;
    // Two steps in the order in which the windows appear: the preferences, then the prompt opened
    // from them. The first step keeps the dialog's pointer so that the second can press its OK.
    ModalDialogDriver driver(
        {[&](QWidget* window) {
             open = qobject_cast<CSAPrefsDialog*>(window);
             if (!open) return false;
             EXPECT_TRUE(open->SelectPage(PrefsPage::MiscDownload));
             QTimer::singleShot(0, [&] {
                 Click(*open->BuiltPage(PrefsPage::MiscDownload),
                       CMiscDownloadPage::IDC_ADD_EXCLUSION);
             });
             return true;
         },
         [&](QWidget* window) {
             auto* prompt = qobject_cast<CStringPromptDlg*>(window);
             if (!prompt) return false;
             FindControl<QLineEdit>(prompt, IDC_STRING_PROMPT_TEXT)->setText("*.thm");
             FindControl<QPushButton>(prompt, IDOK)->click();
             // Queued so that this step and the prompt can finish first; only then are the
             // preferences closed from their own event loop.
             QTimer::singleShot(0, [&] { FindControl<QPushButton>(open, IDOK)->click(); });
             return true;
         }});
    EXPECT_TRUE(ShowPreferences(0, nullptr));
    EXPECT_EQ(driver.Done(), 2u);

    TransferItemList files(3);
    files[0].source = root + "/card/DCIM/100/IMG_0001.JPG";
    files[1].source = root + "/card/DCIM/100/IMG_0001.THM";
    files[2].source = root + "/card/DCIM/100/MVI_0002.AVI";
    // Takes the excluded files out of the list itself and keeps the others in order. The pattern
    // "*.thm" also matches IMG_0001.THM, so case does not matter, and it applies although the
    // source is a full path.
    engine.ExcludeFiles(files);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].source, root + "/card/DCIM/100/IMG_0001.JPG");
    EXPECT_EQ(files[1].source, root + "/card/DCIM/100/MVI_0002.AVI");
}

TEST_F(TransferExtrasPageTest, TheHistoryIsForgottenOnlyAfterYes)
{
    CFileTransferer& engine = GetFileTransferer();
    engine.ApplySettings();
    // Earlier downloads of this test program leave their files in the engine's memory.
    ASSERT_TRUE(engine.ClearHistory());
    // One entry goes into memory and, with the save below, into the file, so both can be checked
    // after each answer.
    engine.History().Append({"/card/DCIM/100/IMG_0001.JPG", OleDate::FromParts(2008, 3, 5), 500});
    ASSERT_TRUE(engine.SaveHistory(engine.GetHistoryPath()));
    const std::string before = transfertest::ReadText(engine.GetHistoryPath());

    std::vector<std::string> asked;
    // The responder captures this by reference, so changing it later changes the answer to the
    // next question.
    int answer = IDNO;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        asked.push_back(request.text);
        EXPECT_EQ(request.icon, static_cast<uint32_t>(MB_ICONQUESTION));
        return MessageBoxResponse{answer, false};
    });
    CMiscDownloadPage page;
    Click(page, CMiscDownloadPage::IDC_CLEAR_HISTORY);
    EXPECT_EQ(asked, std::vector<std::string>{LoadResString(IDS_ASK_CLEAR_HISTORY)});
    // After No, both the list in memory and the text of the file are as before.
    EXPECT_EQ(engine.History().Entries().size(), 1u);
    EXPECT_EQ(transfertest::ReadText(engine.GetHistoryPath()), before);

    answer = IDYES;
    Click(page, CMiscDownloadPage::IDC_CLEAR_HISTORY);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(engine.History().IsEmpty());
    // The file is emptied too, so the next start does not bring the list back.
    CTransferHistory reread;
    // A separate history object reads the file, so the result comes from the disk and not from the
    // engine's memory.
    ASSERT_TRUE(reread.LoadHistory(engine.GetHistoryPath()));
    EXPECT_TRUE(reread.IsEmpty());
    EXPECT_NE(transfertest::ReadText(engine.GetHistoryPath()), before);
}

TEST_F(TransferExtrasPageTest, AHistoryThatCannotBeEmptiedOnDiskIsReported)
{
    CFileTransferer& engine = GetFileTransferer();
    engine.ApplySettings();
    // The history's folder is a file, so nothing can be written there.
    const std::string blocked = root + "/blocked";
    // A plain file now stands where the path below needs a folder, so writing fails whatever
    // rights the user has.
    transfertest::WriteText(blocked, "a file");
    const std::string path = blocked + "/lumbra.transfered";
    engine.History().SetHistoryPath(path);

    std::vector<std::string> shown;
    // Answers Yes to each box, so the same responder confirms the question and closes the report
    // that follows.
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        shown.push_back(request.text);
        return MessageBoxResponse{IDYES, false};
    });
    CMiscDownloadPage page;
    Click(page, CMiscDownloadPage::IDC_CLEAR_HISTORY);
    // The question comes first and then the report, which names the path that could not be
    // written.
    EXPECT_EQ(shown, (std::vector<std::string>{LoadResString(IDS_ASK_CLEAR_HISTORY),
                                               FormatResString(IDS_HISTORY_NOT_CLEARED, path)}));
    // The engine is shared, so its path is put back; later tests would otherwise still point at
    // the blocked one.
    engine.History().SetHistoryPath(CTransferHistory::DefaultPath());
}

}  // namespace
