// The preferences sheet: which page opens first, that only pages the user opened write and
// only on OK, the option watchers' save before and reload after, a page that refuses OK, the
// wizard button, and one sheet at a time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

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
#include "testsupport/EnglishTexts.h"
#include "testsupport/ModalDialogDriver.h"

namespace {

// Everything that happened, in order: "built 1", "ok 2", "cancel 1", "save", "changed" ...
std::vector<std::string> g_events;

class FakePage : public CSAPrefsSubDlg
{
public:
    FakePage(int number, bool valid) : m_number(number), m_valid(valid)
    {
        g_events.push_back("built " + std::to_string(m_number));
    }
    bool Validate() override
    {
        g_events.push_back("check " + std::to_string(m_number));
        return m_valid;
    }
    void OnOK() override { g_events.push_back("ok " + std::to_string(m_number)); }
    void OnCancel() override { g_events.push_back("cancel " + std::to_string(m_number)); }

private:
    int m_number;
    bool m_valid;
};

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
        g_events.clear();
        ClearPreferencePages();
        RegisterPage(kFirst, 0, 0);
        RegisterPage(kChild, 0, kFirst);
        RegisterPage(kOther, 7, 0);
    }
    void TearDown() override
    {
        ClearPreferencePages();
        GetAppLinks().runCameraWizard = nullptr;
    }

    void RegisterPage(uint32_t title, int startPage, uint32_t parent, bool valid = true)
    {
        const int number = static_cast<int>(title - 900000);
        RegisterPreferencePage(
            title, [number, valid] { return std::make_unique<FakePage>(number, valid); }, startPage,
            parent);
    }

    testsupport::EnglishTexts m_english;
    Watcher m_watcher;
};

CSAPrefsDialog* Sheet(QWidget* window) { return qobject_cast<CSAPrefsDialog*>(window); }

// Shows the page of that title as a click on its line in the list does.
void ClickPage(CSAPrefsDialog* sheet, uint32_t title)
{
    auto* tree = FindControl<QTreeWidget>(sheet, CSAPrefsDialog::IDC_PAGE_TREE);
    ASSERT_NE(tree, nullptr);
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toUInt() == title) {
            tree->setCurrentItem(*it);
            return;
        }
    ADD_FAILURE() << "no line for page " << title;
}

void ClickButton(QWidget* window, int id)
{
    auto* button = FindControl<QPushButton>(window, id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

TEST_F(PrefsSheetTest, OkWritesThePagesTheUserOpenedThenTheWatchersReload)
{
    std::vector<std::string> lines;
    ModalDialogDriver driver({[&](QWidget* window) {
        CSAPrefsDialog* sheet = Sheet(window);
        if (!sheet) return false;
        auto* tree = FindControl<QTreeWidget>(sheet, CSAPrefsDialog::IDC_PAGE_TREE);
        // The child page sits below its parent, opened out.
        EXPECT_EQ(tree->topLevelItemCount(), 2);
        EXPECT_EQ(tree->topLevelItem(0)->childCount(), 1);
        EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
        g_events.push_back("shown");
        ClickPage(sheet, kOther);
        EXPECT_EQ(IsPreferencesOpen(), true);
        EXPECT_NE(OpenPreferencePage(kOther), nullptr);
        EXPECT_EQ(OpenPreferencePage(kChild), nullptr);
        ClickButton(sheet, IDOK);
        return true;
    }});
    EXPECT_TRUE(ShowPreferences(0, nullptr));
    EXPECT_EQ(driver.Done(), 1u);
    // The page never opened is never built and writes nothing.
    EXPECT_EQ(g_events, (std::vector<std::string>{"save", "built 1", "shown", "built 3", "check 1",
                                                  "check 3", "ok 1", "ok 3", "changed"}));
    EXPECT_FALSE(IsPreferencesOpen());
    EXPECT_EQ(OpenPreferencePage(kOther), nullptr);
}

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
    for (const Case& row : {Case{7, kOther}, Case{0, kFirst}, Case{8, kFirst}}) {
        SCOPED_TRACE(row.startPage);
        uint32_t shown = 0;
        ModalDialogDriver driver({[&](QWidget* window) {
            CSAPrefsDialog* sheet = Sheet(window);
            if (!sheet) return false;
            for (uint32_t title : {kFirst, kChild, kOther})
                if (sheet->BuiltPage(title) == sheet->CurrentPage()) shown = title;
            ClickButton(sheet, IDCANCEL);
            return true;
        }});
        EXPECT_FALSE(ShowPreferences(row.startPage, nullptr));
        EXPECT_EQ(shown, row.shown);
    }
}

TEST_F(PrefsSheetTest, APageThatRefusesKeepsTheSheetOpenOnIt)
{
    RegisterPage(kChild, 0, kFirst, false);
    int okClicks = 0;
    ModalDialogDriver driver({[&](QWidget* window) {
        CSAPrefsDialog* sheet = Sheet(window);
        if (!sheet) return false;
        ClickPage(sheet, kChild);
        ClickPage(sheet, kOther);
        ClickButton(sheet, IDOK);
        ++okClicks;
        // Still open, now on the page that refused, and nobody wrote.
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->CurrentPage(), sheet->BuiltPage(kChild));
        ClickButton(sheet, IDCANCEL);
        return true;
    }});
    EXPECT_FALSE(ShowPreferences(0, nullptr));
    EXPECT_EQ(okClicks, 1);
    for (const std::string& event : g_events) EXPECT_NE(event.rfind("ok ", 0), 0u) << event;
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "changed"), 0);
}

TEST_F(PrefsSheetTest, TheWizardButtonLeavesWithoutWritingAndReturnsTheWizardsAnswer)
{
    QWidget owner;
    QWidget* wizardParent = nullptr;
    GetAppLinks().runCameraWizard = [&](QWidget* parent) {
        wizardParent = parent;
        g_events.push_back("wizard");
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
    bool second = true;
    ModalDialogDriver driver({[&](QWidget* window) {
        CSAPrefsDialog* sheet = Sheet(window);
        if (!sheet) return false;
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
    EXPECT_FALSE(ShowPreferences(0, nullptr));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("preferences"), std::string::npos);
    EXPECT_EQ(g_events, std::vector<std::string>{"save"});
}

}  // namespace
