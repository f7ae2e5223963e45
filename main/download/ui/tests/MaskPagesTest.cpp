// The folder-mask and file-name pages of the preferences: every setting from the hive to its
// control and back, the masks they refuse (and that nothing is written then), the counter
// boxes, the comment switch that follows "%P", the token menus, the folder picker, and that
// the transfer engine downloads with what the pages saved.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/DialogHelpers.h"
#include "framework/PathRules.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/FileHelpers.h"
#include "main/core/OptionsWatcher.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/core/ui/tests/PageTestSupport.h"
#include "main/download/FileTransferer.h"
#include "main/download/TransferHistory.h"
#include "main/download/tests/TransferTestSupport.h"
#include "main/download/ui/MaskPages.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"

namespace fs = std::filesystem;

namespace {

using pagetest::Control;
using pagetest::Messages;

constexpr const char* kSection = "Mask and Renaming";

// Each test starts with empty settings and a scratch folder named after itself, so neither stored
// values nor files pass from one test to another.
class MaskPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        root =
            transfertest::Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // Registered pages outlast the test that registered them. Without this, a later sheet would
    // also hold the pages of an earlier test.
    void TearDown() override { ClearPreferencePages(); }

    testsupport::EnglishTexts m_english;
    CqvApp app;
    std::string root;
};

std::string Text(const QWidget& page, int id)
{
    return Control<QLineEdit>(page, id)->text().toStdString();
}

void SetText(const QWidget& page, int id, const std::string& text)
{
    Control<QLineEdit>(page, id)->setText(QString::fromStdString(text));
}

// Reads through QAbstractButton, so the same helper serves check boxes and radio buttons.
bool Checked(const QWidget& page, int id)
{
    return Control<QAbstractButton>(page, id)->isChecked();
}

bool Enabled(const QWidget& page, int id) { return Control<QWidget>(page, id)->isEnabled(); }

// Sets a check box as a click does (a click on a box already in that state does nothing).
void Tick(const QWidget& page, int id, bool on)
{
    // click() is used and not setChecked() because it sends the clicked signal, as a user's click
    // does. It does nothing on a disabled button, so a test must first switch on whatever enables
    // the box.
    auto* box = Control<QAbstractButton>(page, id);
    if (box->isChecked() != on) box->click();
}

// Runs the preferences with that page alone and presses OK; the step then sees the sheet
// after OK (still open when a page refused, closed otherwise).
void RunSheetAndPressOk(PrefsPage key, uint32_t title, PreferencePageFactory factory,
                        const std::function<void(CSAPrefsSubDlg&)>& enter,
                        const std::function<void(CSAPrefsDialog&)>& afterOk)
{
    RegisterPreferencePage(key, title, std::move(factory));
    // The step returns false for a window that is not the preferences sheet, and true once it has
    // dealt with the sheet.
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* sheet = qobject_cast<CSAPrefsDialog*>(window);
        if (!sheet) return false;
        // The page is selected before BuiltPage is dereferenced, so that it has been built by
        // then.
        EXPECT_TRUE(sheet->SelectPage(key));
        enter(*sheet->BuiltPage(key));
        // The click runs its handlers before it returns, so afterOk sees at once whether the sheet
        // closed or a page refused.
        FindControl<QPushButton>(sheet, IDOK)->click();
        afterOk(*sheet);
        // A sheet that a page kept open would hold ShowPreferences below for good, so it is
        // cancelled here.
        if (sheet->isVisible()) FindControl<QPushButton>(sheet, IDCANCEL)->click();
        return true;
    }});
    ShowPreferences(0, nullptr);
    // The checks of both callbacks run inside the step. If the step never ran they would be
    // skipped without a word, so its completion is checked too.
    EXPECT_EQ(driver.Done(), 1u);
}

// ---------------------------------------------------------------------------------------------
// The checks behind the pages

TEST_F(MaskPagesTest, AFolderMaskIsRefusedForEachReasonWithoutCreatingAnything)
{
    const std::string file = root + "/notes.txt";
    transfertest::WriteText(file, "not a folder");
    struct Case
    {
        std::string mask;
        FolderMaskProblem problem;
        // The path the check names as being in the way. It is empty for every problem except
        // NotCreatable.
        std::string blocking;
    };
    // In the three NotCreatable rows the path named is the file itself, also for "/sub/deeper"
    // below it: the check reports what stands in the way, not the missing folders under it.
    // "/Photos/%Y/%m" passes although Photos does not exist, because it could be made.
    const std::vector<Case> cases = {
        {"", FolderMaskProblem::Empty, ""},
        // Folders nest with '/', and tokens and brackets are fine.
        {root + "/Photos/%Y/%m", FolderMaskProblem::None, ""},
        {root + "/[%Y-%m-%d] %P", FolderMaskProblem::None, ""},
        {root + "/Fixed/Folder", FolderMaskProblem::None, ""},
        {root + "/", FolderMaskProblem::None, ""},
        // What cards and shares refuse in a folder name, a backslash and control characters.
        {root + "/a:b/%Y", FolderMaskProblem::ForbiddenCharacter, ""},
        {root + "/%Y*", FolderMaskProblem::ForbiddenCharacter, ""},
        {root + "/what?", FolderMaskProblem::ForbiddenCharacter, ""},
        {root + "/\"quoted\"", FolderMaskProblem::ForbiddenCharacter, ""},
        {root + "/<%Y>", FolderMaskProblem::ForbiddenCharacter, ""},
        {root + "/a|b", FolderMaskProblem::ForbiddenCharacter, ""},
        {root + "\\%Y\\%m", FolderMaskProblem::ForbiddenCharacter, ""},
        {root + "/tab\there", FolderMaskProblem::ForbiddenCharacter, ""},
        {"C:\\Photos\\%Y", FolderMaskProblem::ForbiddenCharacter, ""},
        // Not a whole path: the folders would land wherever the program runs.
        {"Photos/%Y", FolderMaskProblem::NotFullPath, ""},
        {"~/Pictures/%Y", FolderMaskProblem::NotFullPath, ""},
        {"%Y", FolderMaskProblem::NotFullPath, ""},
        // The fixed part below a file: as the folder itself, above the first token, or deeper.
        {file, FolderMaskProblem::NotCreatable, file},
        {file + "/%Y", FolderMaskProblem::NotCreatable, file},
        {file + "/sub/deeper/[%Y] %P", FolderMaskProblem::NotCreatable, file},
        // Only the part before the first token counts: the token's own folder is made later.
        {file + "%Y", FolderMaskProblem::None, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.mask);
        // Every row runs against the same root, so a folder made by one row would still be there
        // for the comparison after the loop.
        const FolderMaskCheck check = CheckFolderMask(row.mask);
        EXPECT_EQ(check.problem, row.problem);
        EXPECT_EQ(check.blockingPath, row.blocking);
    }
    // Nothing was made on the way.
    EXPECT_EQ(transfertest::Names(root), std::vector<std::string>{"notes.txt"});
}

TEST_F(MaskPagesTest, AStoredMaskWhoseFolderCannotBeMadeNowStillLetsThePageClose)
{
    const std::string file = root + "/notes.txt";
    transfertest::WriteText(file, "not a folder");
    // The folder lay on a disk that is not there now: the user changes something else.
    app.WriteProfileStdString(kSection, "Mask", file + "/%Y");
    app.WriteProfileBool(kSection, "Use Mask", true);
    Messages messages;
    {
        // The page shows the stored mask unchanged. CheckFolderMask would answer NotCreatable for
        // it, as the table above shows, yet Validate accepts it because the user did not touch it.
        CMaskPage page;
        EXPECT_TRUE(page.Validate());
        page.OnOK();
        EXPECT_TRUE(messages.texts.empty());
    }
    // Typed again (another folder below the file), it is refused and nothing is written.
    CMaskPage page;
    // Differs from the stored mask only in its token, "%m" for "%Y". That is enough to count as a
    // change, so the mask is now checked and refused with one message.
    SetText(page, CMaskPage::IDC_MASK, file + "/%m");
    EXPECT_FALSE(page.Validate());
    EXPECT_EQ(messages.texts.size(), 1u);
    // OnOK is called in spite of the refusal, to show that the page itself writes nothing then and
    // does not rely on the caller leaving it out.
    page.OnOK();
    EXPECT_EQ(app.GetProfileStdString(kSection, "Mask", ""), file + "/%Y");
}

TEST_F(MaskPagesTest, AFolderMaskBelowAFolderWithoutWriteRightsIsRefused)
{
    // Root may write anywhere, so the check runs in a child process as an ordinary user.
    char pattern[] = "/tmp/lumbra-mask-rights-XXXXXX";
    // mkdtemp makes the folder with mode 0700, which another user cannot enter. It is opened to
    // 0755 below; otherwise the mask under "open" would be refused as well, and for the wrong
    // reason.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string top = pattern;
    const std::string closed = top + "/closed";
    const std::string open = top + "/open";
    fs::create_directories(closed);
    fs::create_directories(open);
    ::chmod(top.c_str(), 0755);
    ::chmod(closed.c_str(), 0755);
    ::chmod(open.c_str(), 0777);
    // Photos exists in neither folder, so the right to create something in the parent decides the
    // answer.
    const std::string closedMask = closed + "/Photos/%Y";
    const std::string openMask = open + "/Photos/%Y";

    // Runs CheckFolderMask in a forked child under the given user and hands the problem back as
    // the child's exit status. The parent keeps its own rights, which it needs afterwards to
    // remove the folders.
    auto checkAs = [](uid_t user, const std::string& mask) {
        const pid_t child = ::fork();
        if (child == 0) {
            // The group is changed before the user, since a process that has given up user 0 may
            // no longer change its group. Exit status 90 reports that the change failed. A test
            // not run as root skips this and keeps its user.
            if (::getuid() == 0 &&
                (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(user, user, user) != 0))
                ::_exit(90);
            // The child leaves through _exit, which runs no destructors or exit handlers. It holds
            // copies of the test's and the application's objects, and their clean-up belongs to
            // the parent.
            const FolderMaskCheck check = CheckFolderMask(mask);
            ::_exit(static_cast<int>(check.problem));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // An exit status lies between 0 and 255, so -1 for a child ended by a signal cannot be
        // taken for a problem value.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const uid_t user = ::getuid() == 0 ? 65534 : ::getuid();
    // Without root the test's user owns the folder, and 0755 would let the owner write. Taking the
    // write bit away gives the same refusal that another user meets in a folder owned by root.
    if (::getuid() != 0) ::chmod(closed.c_str(), 0555);
    EXPECT_EQ(checkAs(user, closedMask), static_cast<int>(FolderMaskProblem::NotCreatable));
    EXPECT_EQ(checkAs(user, openMask), static_cast<int>(FolderMaskProblem::None));
    ::chmod(closed.c_str(), 0755);
    fs::remove_all(top);
}

TEST_F(MaskPagesTest, ARenamingMaskMustGiveOneFileNameOnTheSample)
{
    struct Case
    {
        const char* mask;
        // The id of the message to show, or 0 when the mask is accepted.
        uint32_t text;
    };
    // Both token styles are accepted, the short "%f" and the long "%{num:4}". Spaces around the
    // result do not count: three spaces are treated as an empty mask, and " .. " as "..".
    const std::vector<Case> cases = {
        {"", IDS_MASK_EMPTY},
        {"DSCN%{num:4}.%{ext}", 0},
        {"IMG_%{num:4}", 0},
        {"%{substr:0:4}_%{num:3}.%{ext}", 0},
        {"%P %Y-%m-%d %h.%u.%s.%e", 0},
        {"%p_%f", 0},
        // The sample's name holds a separator or a character cards refuse.
        {"%Y\\%f", IDS_PROMPT_INVALID_DESCRIPTION},
        {"%Y/%f", IDS_PROMPT_INVALID_DESCRIPTION},
        {"a:b", IDS_PROMPT_INVALID_DESCRIPTION},
        {"%f*", IDS_PROMPT_INVALID_DESCRIPTION},
        {"why?", IDS_PROMPT_INVALID_DESCRIPTION},
        {"\"%f\"", IDS_PROMPT_INVALID_DESCRIPTION},
        {"<%f>", IDS_PROMPT_INVALID_DESCRIPTION},
        {"a|b", IDS_PROMPT_INVALID_DESCRIPTION},
        {"tab\t%f", IDS_PROMPT_INVALID_DESCRIPTION},
        // Spaces only give no name; "." and ".." name no file.
        {"   ", IDS_MASK_EMPTY},
        {".", IDS_RENAMING_MASK_NO_NAME},
        {" .. ", IDS_RENAMING_MASK_NO_NAME},
    };
    for (const Case& row : cases) {
        // Names the mask in a failure message, since all rows share the same expectation.
        SCOPED_TRACE(row.mask);
        EXPECT_EQ(CheckRenamingMask(row.mask), row.text);
    }
}

TEST_F(MaskPagesTest, BrowsingKeepsTheLastComponentOnlyWhenItHoldsAToken)
{
    // The last component "[%Y-%m-%d] %P" holds tokens and moves to the new folder. The next line
    // gives the folder without its closing slash and gets the same result, so exactly one
    // separator is put between them.
    EXPECT_EQ(FolderMaskAfterBrowse("/old/[%Y-%m-%d] %P", "/pics/"), "/pics/[%Y-%m-%d] %P");
    EXPECT_EQ(FolderMaskAfterBrowse("/old/[%Y-%m-%d] %P", "/pics"), "/pics/[%Y-%m-%d] %P");
    // "Fixed" holds no token, so it counts as part of the old folder and is dropped with it.
    EXPECT_EQ(FolderMaskAfterBrowse("/old/Fixed", "/pics/"), "/pics/");
    // Behind the closing slash the last component is empty and holds no token, so "%Y" goes with
    // the old folder.
    EXPECT_EQ(FolderMaskAfterBrowse("/old/%Y/", "/pics/"), "/pics/");
    EXPECT_EQ(FolderMaskAfterBrowse("", "/pics/"), "/pics/");
}

// ---------------------------------------------------------------------------------------------
// The folder page

TEST_F(MaskPagesTest, TheFolderPageTakesEverySettingFromTheHiveAndWritesItBackOnOk)
{
    const std::string mask = root + "/Photos/[%Y-%m-%d] %P";
    // Nothing stored: the engine's defaults.
    {
        CMaskPage page;
        EXPECT_EQ(Text(page, CMaskPage::IDC_MASK), "");
        EXPECT_FALSE(Checked(page, CMaskPage::IDC_USE_MASK));
        // The button that stands for the stored value 2, as the rows below show, so this is the
        // choice when the hive holds none.
        EXPECT_TRUE(Checked(page, CMaskPage::IDC_DATE_EACH_DAY));
    }
    struct Case
    {
        bool useMask;
        int date;
        int dateButton;
        // The user's new choice and, in newDate, the number OK has to store for it. It differs
        // from the stored one in each row, so a page that saved nothing would fail.
        int newDateButton;
        int newDate;
    };
    // Together the rows read each of the values 0, 1 and 2 once and write each of them once, with
    // the mask stored both on and off.
    for (const Case& row :
         {Case{true, 0, CMaskPage::IDC_DATE_NOW, CMaskPage::IDC_DATE_EACH_DAY, 2},
          Case{false, 1, CMaskPage::IDC_DATE_FIRST_PICTURE, CMaskPage::IDC_DATE_NOW, 0},
          Case{true, 2, CMaskPage::IDC_DATE_EACH_DAY, CMaskPage::IDC_DATE_FIRST_PICTURE, 1}}) {
        SCOPED_TRACE(row.date);
        app.WriteProfileStdString(kSection, "Mask", "/stored/%Y");
        app.WriteProfileBool(kSection, "Use Mask", row.useMask);
        app.WriteProfileInt(kSection, "Date Initialization", row.date);
        // Built after the hive is written, because the page takes its values when it is
        // constructed.
        CMaskPage page;
        EXPECT_EQ(Text(page, CMaskPage::IDC_MASK), "/stored/%Y");
        EXPECT_EQ(Checked(page, CMaskPage::IDC_USE_MASK), row.useMask);
        EXPECT_TRUE(Checked(page, row.dateButton));
        // The mask and its options can be changed only while the mask is on.
        for (int id : {CMaskPage::IDC_MASK, CMaskPage::IDC_BROWSE, CMaskPage::IDC_TOKENS,
                       CMaskPage::IDC_DATE_NOW, CMaskPage::IDC_DATE_FIRST_PICTURE,
                       CMaskPage::IDC_DATE_EACH_DAY})
            EXPECT_EQ(Enabled(page, id), row.useMask) << id;
        // The choices are made while the mask is on, then the switch is set as the row says.
        Tick(page, CMaskPage::IDC_USE_MASK, true);
        SetText(page, CMaskPage::IDC_MASK, mask);
        // The radio buttons are disabled while the mask is off, and a click on a disabled button
        // does nothing. In the second row, stored with the mask off, the choice would be lost
        // without the tick above.
        Control<QRadioButton>(page, row.newDateButton)->click();
        // The switch ends opposite to the stored value, so the check after OK can tell a written
        // value from the old one.
        Tick(page, CMaskPage::IDC_USE_MASK, !row.useMask);
        EXPECT_EQ(Enabled(page, CMaskPage::IDC_MASK), !row.useMask);
        ASSERT_TRUE(page.Validate());
        page.OnOK();
        EXPECT_EQ(app.GetProfileStdString(kSection, "Mask", "?"), mask);
        // The fallback passed here is the opposite of the expected value, so a missing entry fails
        // too. The 9 in the next line does the same, as no row stores it.
        EXPECT_EQ(app.GetProfileBool(kSection, "Use Mask", row.useMask), !row.useMask);
        EXPECT_EQ(app.GetProfileInt(kSection, "Date Initialization", 9), uint32_t(row.newDate));
    }
    // A stored date choice without a button is kept as it is.
    app.WriteProfileInt(kSection, "Date Initialization", 7);
    CMaskPage page;
    // No button stands for 7, so none is set and the page has no choice to write. OK must leave
    // the 7 and not replace it with a default.
    page.OnOK();
    EXPECT_EQ(app.GetProfileInt(kSection, "Date Initialization", 9), 7u);
}

TEST_F(MaskPagesTest, TheSheetStaysOpenOnARefusedFolderMaskAndWritesNothing)
{
    // Lies where the last row's mask wants a folder. That row's message has to name this file and
    // not the mask.
    const std::string file = root + "/taken";
    transfertest::WriteText(file, "a file where a folder should go");
    struct Case
    {
        std::string mask;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"", LoadResString(IDS_MASK_EMPTY)},
        {root + "/a:b/%Y", LoadResString(IDS_FOLDER_MASK_FORBIDDEN_CHAR)},
        {"Pictures/%Y", LoadResString(IDS_FOLDER_MASK_NOT_FULL_PATH)},
        {file + "/[%Y-%m-%d] %P", FormatResString(IDS_FOLDER_MASK_NOT_CREATABLE, file)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.mask);
        // The three stored values all differ from what the step enters: another mask, the switch
        // on and the date choice 0 in place of 2. A write of any one of them would show in the
        // checks below. They are set again for each row.
        app.WriteProfileStdString(kSection, "Mask", "/kept/%Y");
        app.WriteProfileBool(kSection, "Use Mask", false);
        app.WriteProfileInt(kSection, "Date Initialization", 2);
        Messages messages;
        RunSheetAndPressOk(
            PrefsPage::Mask, IDS_PREFS_MASK_PAGE, [] { return std::make_unique<CMaskPage>(); },
            [&](CSAPrefsSubDlg& page) {
                Tick(page, CMaskPage::IDC_USE_MASK, true);
                Control<QRadioButton>(page, CMaskPage::IDC_DATE_NOW)->click();
                SetText(page, CMaskPage::IDC_MASK, row.mask);
            },
            [&](CSAPrefsDialog& sheet) {
                // The refusal is visible in two ways: the sheet stays open, and the focus is in
                // the mask's edit, ready for the correction.
                EXPECT_TRUE(sheet.isVisible());
                EXPECT_EQ(sheet.focusWidget(),
                          FindControl(sheet.BuiltPage(PrefsPage::Mask), CMaskPage::IDC_MASK));
            });
        EXPECT_EQ(messages.texts, std::vector<std::string>{row.message});
        // Not even the switch or the date choice was written.
        EXPECT_EQ(app.GetProfileStdString(kSection, "Mask", "?"), "/kept/%Y");
        // The fallback is true, so the check passes only if the false stored above is still there.
        EXPECT_FALSE(app.GetProfileBool(kSection, "Use Mask", true));
        EXPECT_EQ(app.GetProfileInt(kSection, "Date Initialization", 9), 2u);
    }
    // Switched off, any mask is kept as the user left it. (An empty one the engine fills in
    // with its default when it reloads.)
    Messages messages;
    // "Pictures/%Y" was refused in the loop for not being a full path. Here the stored switch is
    // still off, so the same text is accepted, the sheet closes and the mask is saved as typed.
    RunSheetAndPressOk(
        PrefsPage::Mask, IDS_PREFS_MASK_PAGE, [] { return std::make_unique<CMaskPage>(); },
        [&](CSAPrefsSubDlg& page) { SetText(page, CMaskPage::IDC_MASK, "Pictures/%Y"); },
        [](CSAPrefsDialog& sheet) { EXPECT_FALSE(sheet.isVisible()); });
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(app.GetProfileStdString(kSection, "Mask", "?"), "Pictures/%Y");
}

TEST_F(MaskPagesTest, TheFolderPagesMenuInsertsTheDescriptionAndDateTokensAtTheCaret)
{
    // The token button is enabled only while the mask is on. With it off the click below would do
    // nothing and no menu would open.
    app.WriteProfileBool(kSection, "Use Mask", true);
    CMaskPage page;
    page.show();
    QLineEdit* edit = page.GetMaskEdit();
    edit->setText("/p/-");
    // Between the second slash and the "-". The two characters of "%Y" go in there without
    // replacing anything, which gives "/p/%Y-" and moves the caret from 3 to 5.
    edit->setCursorPosition(3);
    std::vector<int> offered;
    // Set before the click, which does not return until the menu has closed.
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) offered.push_back(MenuItemCommand(action));
        FindMenuCommand(menu, 32777)->trigger();
        menu->close();
    });
    Control<QPushButton>(page, CMaskPage::IDC_TOKENS)->click();
    EXPECT_EQ(offered, (std::vector<int>{32778, 32772, 32775, 32773, 32774, 32777, 32776}));
    EXPECT_EQ(edit->text(), "/p/%Y-");
    EXPECT_EQ(edit->cursorPosition(), 5);
}

TEST_F(MaskPagesTest, BrowseReplacesTheFolderAndKeepsATokenComponent)
{
    const std::string chosen = root + "/Pics";
    fs::create_directories(chosen);
    fs::create_directories(root + "/Old");
    struct Case
    {
        std::string mask;
        // True picks the folder "Pics" in the dialog; false cancels it.
        bool pick;
        // The folder the picker has to show first, before anything is chosen.
        std::string opensAt;
        std::string result;
    };
    const std::string pictures = GetMyPicturesFolder();
    // The last row expects the picker to open here. If the folder were missing it would open at
    // the nearest one that exists, as in the row for "/Gone/Deeper".
    fs::create_directories(pictures);
    // In the first row "/Old" gives way to the chosen folder while the component with tokens
    // stays. "Fixed" has none and is dropped, which leaves the chosen folder with a closing slash.
    // A cancelled picker leaves a mask as it was.
    const std::vector<Case> cases = {
        {root + "/Old/[%Y-%m-%d] %P", true, root + "/Old", chosen + "/[%Y-%m-%d] %P"},
        {root + "/Old/Fixed", true, root + "/Old", chosen + "/"},
        // A mask below folders that do not exist opens at the nearest one that does.
        {root + "/Gone/Deeper/%Y", true, root, chosen + "/%Y"},
        {root + "/Old/[%Y-%m-%d] %P", false, root + "/Old", root + "/Old/[%Y-%m-%d] %P"},
        // An empty mask starts at the pictures folder, which stays when the picker is
        // cancelled.
        {"", false, WithoutTrailingSeparator(pictures), pictures},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.mask);
        app.WriteProfileStdString(kSection, "Mask", row.mask);
        app.WriteProfileBool(kSection, "Use Mask", true);
        CMaskPage page;
        page.show();
        std::string openedAt;
        ModalDialogDriver driver({[&](QWidget* window) {
            auto* picker = qobject_cast<QFileDialog*>(window);
            if (!picker) return false;
            // Read before the directory is changed below. absolutePath() gives no closing slash,
            // so the expected folders are written without one.
            openedAt = picker->directory().absolutePath().toStdString();
            if (row.pick) {
                picker->setDirectory(QString::fromStdString(chosen));
                // Called by name because QFileDialog declares accept() as protected. It accepts
                // the folder set in the line above.
                QMetaObject::invokeMethod(picker, "accept");
            } else {
                picker->reject();
            }
            return true;
        }});
        Control<QPushButton>(page, CMaskPage::IDC_BROWSE)->click();
        // Shows that the picker did open; otherwise a cancelled row would pass although nothing
        // had happened.
        EXPECT_EQ(driver.Done(), 1u);
        EXPECT_EQ(openedAt, row.opensAt);
        EXPECT_EQ(Text(page, CMaskPage::IDC_MASK), row.result);
    }
}

// ---------------------------------------------------------------------------------------------
// The file-name page

TEST_F(MaskPagesTest, TheFileNamePageTakesEverySettingFromTheHiveAndWritesItBackOnOk)
{
    {
        // Built on an empty hive, so these are the values a new user sees. The number is "0", and
        // both "Auto Rename" and the comment switch are on.
        CFilesPage page;
        EXPECT_EQ(Text(page, CFilesPage::IDC_MASK), "DSCN%{num:4}.%{ext}");
        EXPECT_FALSE(Checked(page, CFilesPage::IDC_RENAME_FILES));
        EXPECT_FALSE(Checked(page, CFilesPage::IDC_FOLDER_COUNTER));
        EXPECT_FALSE(Checked(page, CFilesPage::IDC_GLOBAL_COUNTER));
        EXPECT_EQ(Text(page, CFilesPage::IDC_NEXT_ID), "0");
        EXPECT_TRUE(Checked(page, CFilesPage::IDC_AUTO_RENAME));
        EXPECT_TRUE(Checked(page, CFilesPage::IDC_DESC_AS_COMMENT));
    }
    // Each row: what the hive holds, then what the user changes and what OK stores. Renaming
    // is on and the mask holds "%P" unless a row says otherwise, so every control can be used.
    struct Case
    {
        const char* key;
        int control;
        std::string stored;
        // What the control must show for the stored value. For a box it is "0" or "1", which need
        // not equal the stored number: "Avoid Duplicates" at 2 shows as "1" in the global
        // counter's box.
        std::string shown;
        std::string entered;
        std::string saved;
    };
    // "Avoid Duplicates" is one number behind two boxes: 0 for neither, 1 for the folder counter
    // and 2 for the global one. Ticking the global box from 0 therefore stores "2". Spaces around
    // the typed number are ignored, so " 1234 " is saved as 1234.
    const std::vector<Case> cases = {
        {"Renaming Mask", CFilesPage::IDC_MASK, "%P_%{num:3}.%{ext}", "%P_%{num:3}.%{ext}",
         "IMG_%{num:4}.%{EXT}", "IMG_%{num:4}.%{EXT}"},
        {"Rename Files", CFilesPage::IDC_RENAME_FILES, "1", "1", "0", "0"},
        {"Avoid Duplicates", CFilesPage::IDC_FOLDER_COUNTER, "1", "1", "0", "0"},
        {"Avoid Duplicates", CFilesPage::IDC_FOLDER_COUNTER, "0", "0", "1", "1"},
        {"Avoid Duplicates", CFilesPage::IDC_GLOBAL_COUNTER, "2", "1", "0", "0"},
        {"Avoid Duplicates", CFilesPage::IDC_GLOBAL_COUNTER, "0", "0", "1", "2"},
        {"Next ID", CFilesPage::IDC_NEXT_ID, "41", "41", " 1234 ", "1234"},
        {"Auto Rename", CFilesPage::IDC_AUTO_RENAME, "0", "0", "1", "1"},
        {"Auto Rename", CFilesPage::IDC_AUTO_RENAME, "1", "1", "0", "0"},
        {"Use desc as Exif comment", CFilesPage::IDC_DESC_AS_COMMENT, "0", "0", "1", "1"},
        {"Use desc as Exif comment", CFilesPage::IDC_DESC_AS_COMMENT, "1", "1", "0", "0"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.key) + " " + row.stored + " -> " + row.entered);
        // Several rows use the same key with other values, so the stored settings are deleted
        // before each row writes its own.
        platform::RegKey::Create(platform::RegRoot::CurrentUser, "Software")
            .DeleteSubKeyTree("dravelux.");
        // These two values come before the row's own, so a row about one of them overwrites it.
        app.WriteProfileBool(kSection, "Rename Files", true);
        app.WriteProfileStdString(kSection, "Renaming Mask", "%P_%{num:3}.%{ext}");
        // The number can be typed only while the global counter is on.
        if (row.control == CFilesPage::IDC_NEXT_ID)
            app.WriteProfileInt(kSection, "Avoid Duplicates", 2);
        // Tells the two edits from the check boxes. An edit is compared and filled as text, a box
        // as "0" or "1".
        const bool text =
            row.control == CFilesPage::IDC_MASK || row.control == CFilesPage::IDC_NEXT_ID;
        if (row.control == CFilesPage::IDC_MASK)
            app.WriteProfileStdString(kSection, row.key, row.stored);
        else
            app.WriteProfileInt(kSection, row.key, std::stoi(row.stored));

        CFilesPage page;
        // to_string turns the bool into "0" or "1", the form in which the rows give the state of a
        // box.
        EXPECT_EQ(text ? Text(page, row.control) : std::to_string(Checked(page, row.control)),
                  row.shown);
        // A click on a disabled box does nothing, so this makes sure that the change below can
        // take effect.
        EXPECT_TRUE(Enabled(page, row.control));
        if (text)
            SetText(page, row.control, row.entered);
        else
            Tick(page, row.control, row.entered == "1");
        ASSERT_TRUE(page.Validate());
        page.OnOK();
        // Only the mask is stored as text; the other settings are read as numbers. The fallbacks
        // "?" and 99 occur in no row, so a value that was not written fails.
        const std::string saved = row.control == CFilesPage::IDC_MASK
                                      ? app.GetProfileStdString(kSection, row.key, "?")
                                      : std::to_string(app.GetProfileInt(kSection, row.key, 99));
        EXPECT_EQ(saved, row.saved);
    }
}

TEST_F(MaskPagesTest, OnlyOneCounterBoxIsSetAndTheNumberFollowsTheGlobalOne)
{
    app.WriteProfileBool(kSection, "Rename Files", true);
    app.WriteProfileInt(kSection, "Next ID", 5);
    CFilesPage page;
    // No counter is stored, so both boxes start clear and the number cannot be typed although
    // renaming is on.
    EXPECT_FALSE(Enabled(page, CFilesPage::IDC_NEXT_ID));
    // The folder counter alone does not make the number available; the line after this one checks
    // that.
    Control<QCheckBox>(page, CFilesPage::IDC_FOLDER_COUNTER)->click();
    EXPECT_FALSE(Enabled(page, CFilesPage::IDC_NEXT_ID));
    // Setting the global box clears the folder box, although these are check boxes and not radio
    // buttons. From here the number can be typed.
    Control<QCheckBox>(page, CFilesPage::IDC_GLOBAL_COUNTER)->click();
    EXPECT_FALSE(Checked(page, CFilesPage::IDC_FOLDER_COUNTER));
    EXPECT_TRUE(Checked(page, CFilesPage::IDC_GLOBAL_COUNTER));
    EXPECT_TRUE(Enabled(page, CFilesPage::IDC_NEXT_ID));
    ASSERT_TRUE(page.Validate());
    page.OnOK();
    EXPECT_EQ(app.GetProfileInt(kSection, "Avoid Duplicates", 9), 2u);

    // The same page is used on after OnOK, which saves but leaves the page working. The folder box
    // now clears the global one, and the number becomes unavailable again.
    Control<QCheckBox>(page, CFilesPage::IDC_FOLDER_COUNTER)->click();
    EXPECT_FALSE(Checked(page, CFilesPage::IDC_GLOBAL_COUNTER));
    EXPECT_FALSE(Enabled(page, CFilesPage::IDC_NEXT_ID));
    page.OnOK();
    EXPECT_EQ(app.GetProfileInt(kSection, "Avoid Duplicates", 9), 1u);

    // A click on the box that is set clears it and sets no other, so neither counter is on and 0
    // is stored. Radio buttons would not allow that.
    Control<QCheckBox>(page, CFilesPage::IDC_FOLDER_COUNTER)->click();
    page.OnOK();
    EXPECT_EQ(app.GetProfileInt(kSection, "Avoid Duplicates", 9), 0u);

    // Renaming off leaves every option of it unavailable.
    Tick(page, CFilesPage::IDC_RENAME_FILES, false);
    for (int id : {CFilesPage::IDC_MASK, CFilesPage::IDC_TOKENS, CFilesPage::IDC_FOLDER_COUNTER,
                   CFilesPage::IDC_GLOBAL_COUNTER, CFilesPage::IDC_NEXT_ID,
                   CFilesPage::IDC_AUTO_RENAME, CFilesPage::IDC_DESC_AS_COMMENT})
        EXPECT_FALSE(Enabled(page, id)) << id;
}

TEST_F(MaskPagesTest, TheNextNumberMustBeAWholeNumberNotBelowZero)
{
    std::vector<std::string> warnings;
    // The warnings about a wrong number come through this handler. It refers to the local vector,
    // so it is taken out again at the end of the test, before the vector is gone.
    SetExchangeWarningHandler([&](QWidget*, const std::string& text) { warnings.push_back(text); });
    struct Case
    {
        const char* entered;
        bool accepted;
    };
    // A sign, a letter behind the digits and an empty edit are refused. 0 and 2147483647, the
    // largest signed 32-bit number, are the ends of the accepted range.
    for (const Case& row : {Case{"-1", false}, Case{"12x", false}, Case{"", false}, Case{"0", true},
                            Case{"2147483647", true}}) {
        SCOPED_TRACE(row.entered);
        warnings.clear();
        app.WriteProfileBool(kSection, "Rename Files", true);
        // 2 switches the global counter on. The number is checked only then, as the last part of
        // this test shows.
        app.WriteProfileInt(kSection, "Avoid Duplicates", 2);
        app.WriteProfileInt(kSection, "Next ID", 7);
        CFilesPage page;
        SetText(page, CFilesPage::IDC_NEXT_ID, row.entered);
        EXPECT_EQ(page.Validate(), row.accepted);
        EXPECT_EQ(warnings.size(), row.accepted ? 0u : 1u);
        // Called after a refusal too: the hive must then still hold the 7 written above, while an
        // accepted number replaces it.
        page.OnOK();
        EXPECT_EQ(app.GetProfileInt(kSection, "Next ID", 99),
                  row.accepted ? uint32_t(std::stoul(row.entered)) : 7u);
    }
    // A number the user cannot reach (the global counter is off) never holds the page.
    warnings.clear();
    app.WriteProfileInt(kSection, "Avoid Duplicates", 0);
    // Stored as the unsigned value 4294967293. The counter is off, so Validate passes without a
    // warning and the user is not stopped by a number in a disabled edit.
    app.WriteProfileInt(kSection, "Next ID", static_cast<uint32_t>(-3));
    CFilesPage page;
    EXPECT_TRUE(page.Validate());
    EXPECT_TRUE(warnings.empty());
    SetExchangeWarningHandler(nullptr);
}

TEST_F(MaskPagesTest, TheNextNumberIsWrittenOnlyWhenTheUserTypedAnother)
{
    app.WriteProfileBool(kSection, "Rename Files", true);
    app.WriteProfileInt(kSection, "Avoid Duplicates", 2);
    app.WriteProfileInt(kSection, "Next ID", 7);
    {
        // The page reads 7 here and the hive moves on to 50 behind it. The edit still shows 7, but
        // as nobody typed there, OK leaves the 50 alone.
        CFilesPage page;
        // A download numbers files while the sheet is open: the page never puts back the
        // number it showed.
        app.WriteProfileInt(kSection, "Next ID", 50);
        ASSERT_TRUE(page.Validate());
        page.OnOK();
        EXPECT_EQ(app.GetProfileInt(kSection, "Next ID", 0), 50u);
    }
    // Reads the 50 left by the first page. The hive then goes on to 60, but 1000 was typed and
    // differs from what the page showed, so it is written over the 60.
    CFilesPage page;
    app.WriteProfileInt(kSection, "Next ID", 60);
    SetText(page, CFilesPage::IDC_NEXT_ID, "1000");
    ASSERT_TRUE(page.Validate());
    page.OnOK();
    EXPECT_EQ(app.GetProfileInt(kSection, "Next ID", 0), 1000u);
}

TEST_F(MaskPagesTest, TheCommentSwitchIsAvailableExactlyWhileTheMaskAsksForADescription)
{
    app.WriteProfileBool(kSection, "Rename Files", true);
    // A mask without "%P", so the comment switch starts unavailable even though renaming is on.
    app.WriteProfileStdString(kSection, "Renaming Mask", "IMG_%{num:4}");
    CFilesPage page;
    page.show();
    QLineEdit* edit = page.GetMaskEdit();
    EXPECT_FALSE(Enabled(page, CFilesPage::IDC_DESC_AS_COMMENT));
    edit->setFocus();
    // Moves the caret to the end without selecting, so the keys below add to the mask and replace
    // nothing.
    edit->end(false);
    // Typed as key events and not set as a whole, so the switch has to follow the text while the
    // user writes.
    QTest::keyClicks(edit, "_%P");
    EXPECT_TRUE(Enabled(page, CFilesPage::IDC_DESC_AS_COMMENT));
    // Removes the "P" and leaves "IMG_%{num:4}_%". The lone percent sign is no token, so the
    // switch goes off again.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_FALSE(Enabled(page, CFilesPage::IDC_DESC_AS_COMMENT));
    // The lower-case token is the folder's description, not the picture's.
    QTest::keyClicks(edit, "p");
    EXPECT_FALSE(Enabled(page, CFilesPage::IDC_DESC_AS_COMMENT));

    // The full menu offers every token, the folder description too.
    std::vector<int> offered;
    // Waits for the menu that the click further down opens; the click returns only once the menu
    // is closed.
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // A std::function, because the lambda calls itself for submenus and a lambda held by auto
        // could not name itself.
        std::function<void(QMenu*)> collect = [&](QMenu* inner) {
            for (QAction* action : inner->actions()) {
                if (action->menu())
                    collect(action->menu());
                else if (!action->isSeparator())
                    offered.push_back(MenuItemCommand(action));
            }
        };
        collect(menu);
        FindMenuCommand(menu, 32778)->trigger();
        menu->close();
    });
    // Selects "IMG_", the first four characters. The token chosen in the menu replaces them, so
    // "IMG_%{num:4}_%p" becomes "%P%{num:4}_%p" and the comment switch is available once more.
    edit->setSelection(0, 4);
    Control<QPushButton>(page, CFilesPage::IDC_TOKENS)->click();
    // Both lists are sorted, as only the set of commands matters here and not their order in the
    // menu. A missing command or one offered twice still makes them differ.
    std::sort(offered.begin(), offered.end());
    std::vector<int> all(kMaskTokenCommands.begin(), kMaskTokenCommands.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(offered, all);
    EXPECT_EQ(edit->text(), "%P%{num:4}_%p");
    EXPECT_TRUE(Enabled(page, CFilesPage::IDC_DESC_AS_COMMENT));
}

TEST_F(MaskPagesTest, TheSheetStaysOpenOnARefusedRenamingMaskAndWritesNothing)
{
    // One mask for each kind of refusal: a separator in the name, an empty mask, and a name that
    // stands for no file.
    for (const char* mask : {"%Y\\%f", "", "."}) {
        SCOPED_TRACE(mask);
        // Each stored value is the opposite of what the step enters, so a write of any single
        // setting would be seen after the refusal.
        app.WriteProfileBool(kSection, "Rename Files", false);
        app.WriteProfileStdString(kSection, "Renaming Mask", "KEPT%{num:2}");
        app.WriteProfileBool(kSection, "Auto Rename", true);
        Messages messages;
        RunSheetAndPressOk(
            PrefsPage::Files, IDS_PREFS_FILES_PAGE, [] { return std::make_unique<CFilesPage>(); },
            [&](CSAPrefsSubDlg& page) {
                // Renaming is switched on first. The other options are disabled until then, and
                // the click on "Auto Rename" would have no effect.
                Tick(page, CFilesPage::IDC_RENAME_FILES, true);
                Tick(page, CFilesPage::IDC_AUTO_RENAME, false);
                SetText(page, CFilesPage::IDC_MASK, mask);
            },
            [&](CSAPrefsDialog& sheet) {
                EXPECT_TRUE(sheet.isVisible());
                EXPECT_EQ(sheet.focusWidget(),
                          FindControl(sheet.BuiltPage(PrefsPage::Files), CFilesPage::IDC_MASK));
            });
        ASSERT_EQ(messages.texts.size(), 1u);
        // CheckRenamingMask returns the id of its message, so the box must show the reason that
        // belongs to this mask. The three masks do not share one text.
        EXPECT_EQ(messages.texts[0], LoadResString(CheckRenamingMask(mask)));
        // The fallbacks are the opposite of the values stored above, so an entry that had been
        // deleted would fail as well.
        EXPECT_FALSE(app.GetProfileBool(kSection, "Rename Files", true));
        EXPECT_EQ(app.GetProfileStdString(kSection, "Renaming Mask", "?"), "KEPT%{num:2}");
        EXPECT_TRUE(app.GetProfileBool(kSection, "Auto Rename", false));
    }
}

// ---------------------------------------------------------------------------------------------
// What the engine does with it

TEST_F(MaskPagesTest, TheEngineDownloadsWithTheMasksThePagesSaved)
{
    const std::string card = root + "/card";
    const std::string out = root + "/out";
    transfertest::WriteText(card + "/IMG_0001.JPG",
                            transfertest::JpegWithCaptureDate("2008:03:05 10:00:00"));
    fs::create_directories(out);
    // Starts the download with an empty transfer history, so an earlier run cannot influence it.
    // The last line removes what this test recorded.
    fs::remove_all(CTransferHistory::DefaultPath());
    app.WriteProfileStdString("Transfer", "Destination", out + "/");
    CFileTransferer& engine = GetFileTransferer();
    transfertest::FixedPrompts prompts;
    // The engine is an object shared with other code and keeps the pointer, while prompts lives
    // only in this test. It is set back to null at the end, before prompts is destroyed.
    engine.SetPrompts(&prompts);
    // Makes the engine take the destination written above. It is not called again after the sheet
    // closes, so the masks checked later can have reached the engine only through saving the
    // pages.
    engine.ApplySettings();

    // RunSheetAndPressOk registers only the page it is given. The file-name page is added here, so
    // the sheet offers both and one OK saves both.
    RegisterPreferencePage(PrefsPage::Files, IDS_PREFS_FILES_PAGE,
                           [] { return std::make_unique<CFilesPage>(); });
    RunSheetAndPressOk(
        PrefsPage::Mask, IDS_PREFS_MASK_PAGE, [] { return std::make_unique<CMaskPage>(); },
        [&](CSAPrefsSubDlg& page) {
            Tick(page, CMaskPage::IDC_USE_MASK, true);
            SetText(page, CMaskPage::IDC_MASK, out + "/%Y/%m-%d");
            Control<QRadioButton>(page, CMaskPage::IDC_DATE_EACH_DAY)->click();
            // The file-name page, opened in the same sheet.
            auto* sheet = qobject_cast<CSAPrefsDialog*>(page.window());
            // Selecting the page builds it, which has to happen before BuiltPage is dereferenced
            // in the next line.
            ASSERT_TRUE(sheet->SelectPage(PrefsPage::Files));
            CSAPrefsSubDlg& files = *sheet->BuiltPage(PrefsPage::Files);
            Tick(files, CFilesPage::IDC_RENAME_FILES, true);
            SetText(files, CFilesPage::IDC_MASK, "PIC%{num:2}-%{name}.%{ext}");
        },
        [](CSAPrefsDialog& sheet) { EXPECT_FALSE(sheet.isVisible()); });

    // The watchers reloaded: the engine holds the new folder mask ...
    EXPECT_TRUE(engine.GetUseMask());
    EXPECT_EQ(engine.GetMask(), out + "/%Y/%m-%d");
    // 2 is the number stored for the choice of a folder for each day, the button clicked above.
    EXPECT_EQ(engine.GetDateInitialization(), 2);
    // ... and a download names and places the file with both masks.
    ASSERT_TRUE(engine.ImportFolder({card + "/IMG_0001.JPG"}, false));
    // The capture date 2008:03:05 fills "%Y/%m-%d" as "2008/03-05". "PIC%{num:2}" gives "PIC01",
    // the first number in two digits, and "%{name}" and "%{ext}" give the original name and
    // extension in lower case.
    EXPECT_TRUE(fs::exists(out + "/2008/03-05/PIC01-img_0001.jpg"))
        << testing::PrintToString(transfertest::Tree(out));
    engine.SetPrompts(nullptr);
    fs::remove_all(CTransferHistory::DefaultPath());
}

}  // namespace
