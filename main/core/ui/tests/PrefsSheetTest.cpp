// The preferences sheet: which page opens first, that only pages the user opened write and
// only on OK, the option watchers' save before and reload after, a page that refuses OK (read
// over that page, nothing written), the wizard button, Escape and Enter, the header picture,
// and one sheet at a time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/ResourceUi.h"
#include "main/core/AppLinks.h"
#include "main/core/OptionsWatcher.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PrefsSheet.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/ModalDialogDriver.h"

namespace {

// Everything that happened, in order: "built 1", "ok 2", "cancel 1", "save", "changed" ...
std::vector<std::string> g_events;

// A page with a field of each kind: an ordinary one, one that takes Enter, a multi-line one.
// A page that refuses says so in a message and puts the focus on its first field, as a failed
// data exchange does.
class FakePage : public CSAPrefsSubDlg
{
public:
    // Each page logs its number as it is built, so g_events shows which pages came into being and
    // when, compared with the save, the checks and the writes. The valid flag fixes the answer
    // Validate gives for the page's whole life.
    FakePage(int number, bool valid) : m_number(number), m_valid(valid)
    {
        g_events.push_back("built " + std::to_string(m_number));
        auto* layout = new QVBoxLayout(this);
        m_field = new QLineEdit(this);
        m_field->setObjectName("field");
        m_wantReturn = new QLineEdit(this);
        m_wantReturn->setObjectName("wantReturn");
        // Only this field is marked as keeping Enter. m_field stays unmarked, so the Escape and
        // Enter test can compare the two: Enter leaves the sheet open here and closes it there.
        SetWantReturn(m_wantReturn);
        m_lines = new QPlainTextEdit(this);
        m_lines->setObjectName("lines");
        layout->addWidget(m_field);
        layout->addWidget(m_wantReturn);
        layout->addWidget(m_lines);
    }
    bool Validate() override
    {
        // Logged before the verdict, so a refusing page leaves its check entry first and its
        // refusal text after it.
        g_events.push_back("check " + std::to_string(m_number));
        if (!m_valid) {
            ShowMessageText(this, "refused " + std::to_string(m_number), MB_ICONEXCLAMATION, MB_OK);
            // The focus moves only once the message box has been answered, and it is still on this
            // field when the click on OK returns.
            m_field->setFocus(Qt::OtherFocusReason);
        }
        return m_valid;
    }
    void OnOK() override { g_events.push_back("ok " + std::to_string(m_number)); }
    void OnCancel() override { g_events.push_back("cancel " + std::to_string(m_number)); }

    QLineEdit* m_field = nullptr;
    QLineEdit* m_wantReturn = nullptr;
    QPlainTextEdit* m_lines = nullptr;

private:
    int m_number;
    bool m_valid;
};

// Logs into the same list as the pages, so one comparison covers the order between watchers and
// pages. No test registers it by hand; the fixture's member is enough for its entries to appear.
class Watcher : public COptionsWatcher
{
public:
    void OnOptionsChanged() override { g_events.push_back("changed"); }
    void OnSaveOptions() override { g_events.push_back("save"); }
};

// Titles of the fake pages; any numbers do.
constexpr uint32_t kFirst = 900001, kChild = 900002, kOther = 900003;

class PrefsSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The event list and the page registry are shared by the whole process, so what an earlier
        // test left in them must go before this one starts.
        g_events.clear();
        ClearPreferencePages();
        // Three pages cover the cases: a first page with start code 0, a child below it, and a
        // top-level page that start code 7 asks for.
        RegisterPage(kFirst, 0, 0);
        RegisterPage(kChild, 0, kFirst);
        RegisterPage(kOther, 7, 0);
    }
    void TearDown() override
    {
        ClearPreferencePages();
        // The wizard test stores a lambda that refers to its own local variables, so the link must
        // not outlive that test.
        GetAppLinks().runCameraWizard = nullptr;
    }

    void RegisterPage(uint32_t title, int startPage, uint32_t parent, bool valid = true)
    {
        // Title 900002 gives number 2, which is the number seen in entries such as "built 2" and
        // "ok 2".
        const int number = static_cast<int>(title - 900000);
        // The page is made when the sheet calls the factory, not here. Number and verdict are
        // captured by value because the factory is kept after this call returns.
        RegisterPreferencePage(
            title, [number, valid] { return std::make_unique<FakePage>(number, valid); }, startPage,
            parent);
    }

    testsupport::EnglishTexts m_english;
    Watcher m_watcher;
};

// Gives null for any window that is not the preferences sheet. The driver steps then return false
// without touching that window.
CSAPrefsDialog* Sheet(QWidget* window) { return qobject_cast<CSAPrefsDialog*>(window); }

// Shows the page of that title as a click on its line in the list does.
void ClickPage(CSAPrefsDialog* sheet, uint32_t title)
{
    auto* tree = FindControl<QTreeWidget>(sheet, CSAPrefsDialog::IDC_PAGE_TREE);
    // A failed ASSERT leaves only this helper, not the test that called it, and it needs a
    // function that returns void.
    ASSERT_NE(tree, nullptr);
    // The iterator goes through child lines as well as top-level ones, so kChild is found too.
    // Lines are matched by the title stored as their data, not by the text they show.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toUInt() == title) {
            tree->setCurrentItem(*it);
            return;
        }
    ADD_FAILURE() << "no line for page " << title;
}

// Sheet pages of those keys, each a fake page, for a sheet built directly.
std::vector<CSAPrefsDialog::Page> FakePages(std::initializer_list<uint32_t> keys)
{
    std::vector<CSAPrefsDialog::Page> pages;
    // Apart from key and factory the entries are all alike, so nothing else in them can steer
    // which page a start code opens. The remainder turns 900001 into page number 1 and leaves keys
    // below 900000 unchanged.
    for (uint32_t key : keys)
        pages.push_back({key, IDS_PREFS_MISC_PAGE,
                         [key] { return std::make_unique<FakePage>(int(key % 900000), true); }, 0,
                         0});
    return pages;
}

void ClickButton(QWidget* window, int id)
{
    auto* button = FindControl<QPushButton>(window, id);
    ASSERT_NE(button, nullptr) << id;
    // Qt ignores click() on a disabled button, so a button that is found but disabled would do
    // nothing here.
    button->click();
}

TEST_F(PrefsSheetTest, OkWritesThePagesTheUserOpenedThenTheWatchersReload)
{
    std::vector<std::string> lines;
    // ShowPreferences returns only after the sheet has closed. Whatever concerns the open sheet is
    // therefore checked inside this step, which must end with a click that closes it.
    ModalDialogDriver driver({[&](QWidget* window) {
        CSAPrefsDialog* sheet = Sheet(window);
        if (!sheet) return false;
        auto* tree = FindControl<QTreeWidget>(sheet, CSAPrefsDialog::IDC_PAGE_TREE);
        // The child page sits below its parent, opened out.
        EXPECT_EQ(tree->topLevelItemCount(), 2);
        EXPECT_EQ(tree->topLevelItem(0)->childCount(), 1);
        EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
        // Marks the moment the step gets control: page 1 is already built by then, while page 3 is
        // built only by the click that follows.
        g_events.push_back("shown");
        ClickPage(sheet, kOther);
        EXPECT_EQ(IsPreferencesOpen(), true);
        // Only a page that has been built is handed out: kOther was just clicked, while kChild has
        // a line in the list but was never opened.
        EXPECT_NE(OpenPreferencePage(kOther), nullptr);
        EXPECT_EQ(OpenPreferencePage(kChild), nullptr);
        ClickButton(sheet, IDOK);
        return true;
    }});
    EXPECT_TRUE(ShowPreferences(0, nullptr));
    // Without this count, a sheet that never appeared would leave the expectations inside the step
    // unrun and unnoticed.
    EXPECT_EQ(driver.Done(), 1u);
    // The page never opened is never built and writes nothing.
    EXPECT_EQ(g_events, (std::vector<std::string>{"save", "built 1", "shown", "built 3", "check 1",
                                                  "check 3", "ok 1", "ok 3", "changed"}));
    EXPECT_FALSE(IsPreferencesOpen());
    // Once the sheet has closed, its pages can no longer be reached, not even one that had been
    // built.
    EXPECT_EQ(OpenPreferencePage(kOther), nullptr);
}

// The watchers are asked to save before the sheet opens, so "save" appears even when the user
// cancels. The pages that were built hear of the cancel in the order they were built, with no
// check and no "changed" entry.
TEST_F(PrefsSheetTest, CancelWritesNothingAndNothingIsReloaded)
{
    ModalDialogDriver driver({[&](QWidget* window) {
        CSAPrefsDialog* sheet = Sheet(window);
        if (!sheet) return false;
        ClickPage(sheet, kChild);
        ClickButton(sheet, IDCANCEL);
        return true;
    }});
    EXPECT_FALSE(ShowPreferences(0, nullptr));
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"save", "built 1", "built 2", "cancel 1", "cancel 2"}));
}

TEST_F(PrefsSheetTest, TheStartCodeChoosesThePageShownFirst)
{
    struct Case
    {
        int startPage;
        uint32_t shown;
    };
    // Code 7 belongs to kOther and 0 to the first page. No page has code 8, so the first page is
    // shown for it.
    for (const Case& row : {Case{7, kOther}, Case{0, kFirst}, Case{8, kFirst}}) {
        SCOPED_TRACE(row.startPage);
        uint32_t shown = 0;
        ModalDialogDriver driver({[&](QWidget* window) {
            CSAPrefsDialog* sheet = Sheet(window);
            if (!sheet) return false;
            // The current page does not tell its title, so it is compared with the page built for
            // each title. A title whose page is not built gives null and does not match the page
            // on show.
            for (uint32_t title : {kFirst, kChild, kOther})
                if (sheet->BuiltPage(title) == sheet->CurrentPage()) shown = title;
            ClickButton(sheet, IDCANCEL);
            return true;
        }});
        EXPECT_FALSE(ShowPreferences(row.startPage, nullptr));
        EXPECT_EQ(shown, row.shown);
    }
}

TEST_F(PrefsSheetTest, APageThatRefusesIsShownBeforeItSpeaksAndNoPageWrites)
{
    // Takes the place of the page SetUp registered under the same title: the expected events hold
    // a single "built 2", and it is the refusing page.
    RegisterPage(kChild, 0, kFirst, false);
    int okClicks = 0;
    // What the user saw behind the refusal: the refusing page, shown and chosen in the list.
    bool refusingPageShown = false;
    CSAPrefsDialog* open = nullptr;
    // Runs in the middle of the click on OK, while the refusing page waits for its message to be
    // answered. The sheet pointer is captured by reference because the driver step fills it in
    // only later.
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        g_events.push_back(request.text);
        CSAPrefsSubDlg* refusing = open ? open->BuiltPage(kChild) : nullptr;
        auto* tree = open ? FindControl<QTreeWidget>(open, CSAPrefsDialog::IDC_PAGE_TREE) : nullptr;
        // The test for a built page comes first because it also covers the case where no sheet is
        // known yet, and the rest of the condition uses the sheet pointer.
        refusingPageShown = refusing && open->CurrentPage() == refusing && refusing->isVisible() &&
                            tree->currentItem() &&
                            tree->currentItem()->data(0, Qt::UserRole).toUInt() == kChild;
        return MessageBoxResponse{IDOK, false};
    });
    ModalDialogDriver driver({[&](QWidget* window) {
        CSAPrefsDialog* sheet = Sheet(window);
        if (!sheet) return false;
        open = sheet;
        ClickPage(sheet, kChild);
        // Leaves kOther in front when OK is clicked, so the sheet has to go back to kChild by
        // itself before the refusal is shown.
        ClickPage(sheet, kOther);
        // The checks run in order and stop at the first refusal: page 1 passes, page 2 refuses and
        // page 3 is not asked.
        ClickButton(sheet, IDOK);
        ++okClicks;
        // Still open, on the page that refused, with the focus on its refused field.
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->CurrentPage(), sheet->BuiltPage(kChild));
        // QWidget::focusWidget gives the child that last took the focus inside the sheet, even
        // when the sheet is not the active window. The cast holds because all pages registered
        // here are FakePage objects.
        EXPECT_EQ(sheet->focusWidget(), static_cast<FakePage*>(sheet->BuiltPage(kChild))->m_field);
        ClickButton(sheet, IDCANCEL);
        return true;
    }});
    EXPECT_FALSE(ShowPreferences(0, nullptr));
    EXPECT_EQ(okClicks, 1);
    EXPECT_TRUE(refusingPageShown);
    // The first page passed its check before the refusal, and still wrote nothing.
    EXPECT_EQ(g_events, (std::vector<std::string>{"save", "built 1", "built 2", "built 3",
                                                  "check 1", "check 2", "refused 2", "cancel 1",
                                                  "cancel 2", "cancel 3"}));
}

// The sheet closes first, cancelling its pages, and only then does the wizard run, with the
// sheet's owner as its parent.
TEST_F(PrefsSheetTest, TheWizardButtonLeavesWithoutWritingAndReturnsTheWizardsAnswer)
{
    QWidget owner;
    QWidget* wizardParent = nullptr;
    GetAppLinks().runCameraWizard = [&](QWidget* parent) {
        wizardParent = parent;
        g_events.push_back("wizard");
        // A cancelled sheet returns false, so true can be told apart as the wizard's own answer.
        return true;
    };
    ModalDialogDriver driver({[&](QWidget* window) {
        CSAPrefsDialog* sheet = Sheet(window);
        if (!sheet) return false;
        EXPECT_EQ(sheet->parentWidget(), &owner);
        ClickButton(sheet, CSAPrefsDialog::IDC_WIZARD);
        return true;
    }});
    EXPECT_TRUE(ShowPreferences(0, &owner));
    EXPECT_EQ(wizardParent, &owner);
    EXPECT_EQ(g_events, (std::vector<std::string>{"save", "built 1", "cancel 1", "wizard"}));
}

TEST_F(PrefsSheetTest, ASecondRequestWhileTheSheetIsOpenIsRefused)
{
    // Starts as true so that the test also fails if the nested request is never made.
    bool second = true;
    ModalDialogDriver driver({[&](QWidget* window) {
        CSAPrefsDialog* sheet = Sheet(window);
        if (!sheet) return false;
        // Made while the outer call is still waiting for its sheet to close. It has to return at
        // once, or the click on OK below would never be reached.
        second = ShowPreferences(0, nullptr);
        ClickButton(sheet, IDOK);
        return true;
    }});
    EXPECT_TRUE(ShowPreferences(0, nullptr));
    EXPECT_FALSE(second);
    // One sheet: one save, one page built.
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "save"), 1);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "built 1"), 1);
}

TEST_F(PrefsSheetTest, WithoutPagesThePreferencesSayTheyAreNotAvailable)
{
    ClearPreferencePages();
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    // No driver is needed, since no sheet opens; the responder above answers the one message box.
    EXPECT_FALSE(ShowPreferences(0, nullptr));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("preferences"), std::string::npos);
    // The watchers save before the lack of pages is noticed, and there is no "changed" because
    // nothing was written.
    EXPECT_EQ(g_events, std::vector<std::string>{"save"});
}

TEST_F(PrefsSheetTest, EachStartCodeOpensItsPageAndAnyOtherCodeTheFirst)
{
    const auto key = [](PrefsPage page) { return static_cast<uint32_t>(page); };
    // Every page but the mail page, in the sheet's order.
    const auto pages =
        FakePages({key(PrefsPage::Camera), key(PrefsPage::Mask), key(PrefsPage::Browser),
                   key(PrefsPage::Editors), key(PrefsPage::Viewer), key(PrefsPage::ViewerOsd),
                   key(PrefsPage::Slideshow), key(PrefsPage::Ftp), key(PrefsPage::ShellIntegration),
                   key(PrefsPage::Misc)});
    struct Case
    {
        int startPage;
        PrefsPage shown;
    };
    for (const Case& row : {Case{1, PrefsPage::Browser}, Case{2, PrefsPage::Editors},
                            Case{3, PrefsPage::Viewer}, Case{4, PrefsPage::Slideshow},
                            Case{5, PrefsPage::ShellIntegration}, Case{7, PrefsPage::Ftp},
                            // The mail page is missing: the first page stands in.
                            Case{6, PrefsPage::Camera}, Case{0, PrefsPage::Camera},
                            Case{8, PrefsPage::Camera}, Case{-1, PrefsPage::Camera}}) {
        SCOPED_TRACE(row.startPage);
        // Built straight from the page list, past the registry. The entries carry no differing
        // start codes, so the match of code 1 with the browser page and the others comes from the
        // sheet itself.
        CSAPrefsDialog sheet(nullptr, pages);
        sheet.SetStartPage(row.startPage);
        // Must come before the comparison: if neither page existed, two null pointers would count
        // as equal.
        ASSERT_NE(sheet.BuiltPage(row.shown), nullptr);
        EXPECT_EQ(sheet.CurrentPage(), sheet.BuiltPage(row.shown));
    }
}

TEST_F(PrefsSheetTest, EscapeClosesAsCancelAnywhereAndEnterStaysInFieldsThatTakeIt)
{
    struct Case
    {
        const char* where;  // a field of the page, "tree", or a button's id
        int key;
        bool closes;
        // For a row that stays open this is not compared with the dialog's result; it only selects
        // the log entry that must be absent.
        QDialog::DialogCode result;
    };
    const Case cases[] = {
        {"field", Qt::Key_Escape, true, QDialog::Rejected},
        {"lines", Qt::Key_Escape, true, QDialog::Rejected},
        {"tree", Qt::Key_Escape, true, QDialog::Rejected},
        {"1", Qt::Key_Escape, true, QDialog::Rejected},
        {"2", Qt::Key_Escape, true, QDialog::Rejected},
        {"10008", Qt::Key_Escape, true, QDialog::Rejected},
        {"wantReturn", Qt::Key_Return, false, QDialog::Rejected},
        {"wantReturn", Qt::Key_Enter, false, QDialog::Rejected},
        {"lines", Qt::Key_Return, false, QDialog::Rejected},
        {"field", Qt::Key_Return, true, QDialog::Accepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.where) + " " + std::to_string(c.key));
        // The counts below are meant for one row, so entries of the row before must not add to
        // them.
        g_events.clear();
        CSAPrefsDialog sheet(nullptr, FakePages({kFirst}));
        sheet.SetStartPage(0);
        sheet.show();
        auto* page = static_cast<FakePage*>(sheet.CurrentPage());
        ASSERT_NE(page, nullptr);
        QWidget* control = std::string(c.where) == "tree"
                               ? FindControl(&sheet, CSAPrefsDialog::IDC_PAGE_TREE)
                               : page->findChild<QWidget*>(c.where);
        // Reached when the name is neither the tree nor a field of the page, so it must be a
        // number: "1" is looked up as the button with id 1.
        if (!control) control = FindControl(&sheet, std::stoi(c.where));
        ASSERT_NE(control, nullptr);
        int returns = 0;
        QObject::connect(page->m_wantReturn, &QLineEdit::returnPressed, [&] { ++returns; });
        control->setFocus(Qt::OtherFocusReason);
        // The key goes straight to the control, so the test does not depend on the window system
        // making the sheet active.
        QTest::keyClick(control, Qt::Key(c.key));
        EXPECT_EQ(sheet.isVisible(), !c.closes);
        if (c.closes) {
            // Compared only for closed sheets, because a QDialog that has not finished already
            // reports 0, the value of Rejected.
            EXPECT_EQ(sheet.result(), c.result);
        }
        // A closing sheet has its pages write (OK) or not (Escape: Cancel).
        const char* const closing = c.result == QDialog::Accepted ? "ok 1" : "cancel 1";
        EXPECT_EQ(std::count(g_events.begin(), g_events.end(), closing), c.closes ? 1 : 0);
        if (control == page->m_wantReturn) {
            // The field must receive the key itself: a sheet that merely swallowed Enter would
            // stay open too, but would give no returnPressed.
            EXPECT_EQ(returns, 1);
        }
        if (control == page->m_lines && c.key == Qt::Key_Return) {
            // In the multi-line field Enter must do its normal work, so the empty text becomes a
            // single line break.
            EXPECT_EQ(page->m_lines->toPlainText(), "\n");
        }
    }
}

TEST_F(PrefsSheetTest, TheSheetShowsItsHeaderPictureCaptionAndWizardButton)
{
    CSAPrefsDialog sheet(nullptr, FakePages({kFirst}));
    sheet.SetStartPage(0);
    sheet.show();
    EXPECT_EQ(sheet.windowTitle(), "Preferences");

    // A wide, low picture of the language library across the top.
    auto* header = FindControl<QLabel>(&sheet, CSAPrefsDialog::IDC_HEADER);
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->isVisible());
    const QPixmap picture = ResBitmap(CSAPrefsDialog::IDB_HEADER);
    ASSERT_FALSE(picture.isNull());
    // At a height of 50 pixels, for example, the picture must be more than 300 wide.
    EXPECT_GT(picture.width(), 6 * picture.height());
    // Equal sizes show that the label holds the picture unscaled.
    EXPECT_EQ(header->pixmap().size(), picture.size());

    auto* wizard = FindControl<QPushButton>(&sheet, CSAPrefsDialog::IDC_WIZARD);
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->isVisible());
    // The ampersand marks the shortcut letter and stays in what text() returns.
    EXPECT_EQ(wizard->text(), "Camera Set-up &Wizard...");

    // The page fills the frame, 2 pixels in from each side.
    auto* frame = FindControl<QStackedWidget>(&sheet, CSAPrefsDialog::IDC_PAGE_FRAME);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(sheet.CurrentPage()->parentWidget(), frame);
    // Geometry is relative to the parent, hence the parent check first. In a frame of 300 by 200
    // the page sits at (2, 2) and measures 296 by 196.
    EXPECT_EQ(sheet.CurrentPage()->geometry(), frame->rect().adjusted(2, 2, -2, -2));
}

}  // namespace
