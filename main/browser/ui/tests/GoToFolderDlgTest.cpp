// The go-to-folder popup: its match rules, searching a real folder tree as the user types,
// going to a result with the keyboard, rolling up and down, the folding options section and
// its settings across a restart of the browser.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/browser/ui/GoToFolderDlg.h"
#include "main/browser/ui/ImageBrowser.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;

namespace {

using testsupport::SpinUntil;

TEST(GoToFolderMatchTest, MatchTypesFollowTheWordRules)
{
    struct Row
    {
        const char* key;
        const char* text;
        int type;
        bool matches;
    };
    const Row rows[] = {
        // All words, in any order, each beginning the name or following a blank.
        {"holiday beach", "  holiday   beach ", kMatchAllWords, true},
        {"beach summer holiday", "  holiday   beach ", kMatchAllWords, true},
        {"beachholiday", "  holiday   beach ", kMatchAllWords, false},
        {"holiday", "holiday beach", kMatchAllWords, false},
        // Any word.
        {"old holiday", "holi", kMatchAnyWord, true},
        {"oldholiday", "holi", kMatchAnyWord, false},
        {"oldholiday", "xyz old", kMatchAnyWord, true},
        // A later occurrence at a word start counts too.
        {"oldholiday holiday", "holiday", kMatchAnyWord, true},
        // A separator does not start a word.
        {"2019/holiday", "holiday", kMatchAnyWord, false},
        {"2019/holiday", "holiday", kMatchContains, true},
        // Contains and exact compare the whole text, lower-cased and trimmed.
        {"oldholiday", " DHOL ", kMatchContains, true},
        {"old holiday", "old  holiday", kMatchContains, false},
        {"old holiday", " Old Holiday ", kMatchExact, true},
        {"old holiday x", "old holiday", kMatchExact, false},
        {"2019/holiday", "holiday", kMatchExact, false},
        {"über", "ÜBER", kMatchExact, true},
        {"holiday", "holiday", 7, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FolderKeyMatches(row.key, PrepareSearchText(row.text), row.type), row.matches)
            << row.key << " / " << row.text << " / " << row.type;

    // The keys come back as stored, in the map's order; an empty text finds nothing.
    const std::map<std::string, std::string> folders = {
        {"Beach Summer Holiday", "/p/1"}, {"beachholiday", "/p/2"}, {"holiday beach", "/p/3"}};
    EXPECT_EQ(SearchFolderMap(folders, "HOLIDAY beach", kMatchAllWords),
              (std::vector<std::string>{"Beach Summer Holiday", "holiday beach"}));
    EXPECT_TRUE(SearchFolderMap(folders, "   ", kMatchContains).empty());
}

class GoToFolderDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        root =
            fs::temp_directory_path().string() + "/lumbra-goto-" + std::to_string(::getpid()) + "/";
        fs::remove_all(root);
        for (const char* name : {"2019/holiday", "holiday", "beach summer holiday", "other"})
            fs::create_directories(root + name);
        app.WriteProfileStdString("Goto Folder", "Root", root);
        MakeBrowser();
    }
    void TearDown() override
    {
        browser.reset();
        fs::remove_all(root);
    }

    void MakeBrowser()
    {
        browser.reset();
        browser = std::make_unique<CImageBrowser>();
        ASSERT_EQ(browser->OnSetup(), 0);
        popup = browser->GoToFolderDlg();
        ASSERT_NE(popup, nullptr);
    }

    void Show()
    {
        popup->ShowPopup();
        ASSERT_TRUE(SpinUntil([&] { return popup->isVisible(); }));
    }

    template <typename T>
    T* Control(int id)
    {
        T* control = FindControl<T>(popup, id);
        EXPECT_NE(control, nullptr) << id;
        return control;
    }

    std::vector<std::string> Results()
    {
        std::vector<std::string> texts;
        for (int i = 0; i < popup->ResultList()->count(); ++i)
            texts.push_back(popup->ResultList()->item(i)->text().toStdString());
        return texts;
    }

    int SelectedRow()
    {
        const auto selected = popup->ResultList()->selectedItems();
        return selected.isEmpty() ? -1 : popup->ResultList()->row(selected.first());
    }

    void Type(const QString& text)
    {
        popup->SearchBox()->clear();
        QTest::keyClicks(popup->SearchBox(), text);
    }

    void ClickOptionsHeader()
    {
        QWidget* header = Control<QWidget>(IDC_GOTO_OPTIONS);
        QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(4, header->height() / 2));
    }

    CqvApp app;
    testsupport::EnglishTexts english;
    std::string root;
    std::unique_ptr<CImageBrowser> browser;
    CGoToFolderDlg* popup = nullptr;
};

}  // namespace

TEST_F(GoToFolderDlgTest, LiveSearchAndRecursiveExactMatchOnTheRelativePath)
{
    Show();
    EXPECT_EQ(popup->FolderMap().size(), 4u);
    EXPECT_EQ(popup->FolderMap().at("other"), root + "other");

    // The options start folded away; the header brings them back and the popup grows.
    auto* recursive = Control<QCheckBox>(IDC_GOTO_RECURSIVE);
    EXPECT_FALSE(popup->IsOptionsShown());
    EXPECT_FALSE(recursive->isVisibleTo(popup));
    const int folded = popup->height();
    ClickOptionsHeader();
    EXPECT_TRUE(popup->IsOptionsShown());
    EXPECT_TRUE(recursive->isVisibleTo(popup));
    EXPECT_GT(popup->height(), folded);

    Control<QComboBox>(IDC_GOTO_MATCH_TYPE)->setCurrentIndex(kMatchExact);
    QTest::mouseClick(recursive, Qt::LeftButton);
    ASSERT_TRUE(recursive->isChecked());
    EXPECT_EQ(popup->FolderMap().at("2019/holiday"), root + "2019/holiday");

    Type("Holiday");
    EXPECT_EQ(Results(), std::vector<std::string>{"holiday"});
    EXPECT_EQ(SelectedRow(), 0);
    Type("2019/holiday");
    EXPECT_EQ(Results(), std::vector<std::string>{"2019/holiday"});

    // Without live search typing only empties the list; the search button fills it.
    QTest::mouseClick(Control<QCheckBox>(IDC_GOTO_INTERACTIVE), Qt::LeftButton);
    Type("holiday");
    EXPECT_TRUE(Results().empty());
    QTest::mouseClick(Control<QPushButton>(IDC_GOTO_SEARCH_BUTTON), Qt::LeftButton);
    EXPECT_EQ(Results(), std::vector<std::string>{"holiday"});

    // A root that is gone lists nothing, so nothing is found.
    ClickOptionsHeader();
    EXPECT_EQ(popup->height(), folded);
    fs::remove_all(root);
    QTest::mouseClick(Control<QPushButton>(IDC_GOTO_SEARCH_BUTTON), Qt::LeftButton);
    EXPECT_TRUE(popup->FolderMap().empty());
    EXPECT_TRUE(Results().empty());
}

TEST_F(GoToFolderDlgTest, KeysMoveTheSelectionAndEnterGoesToTheResult)
{
    Show();
    Control<QComboBox>(IDC_GOTO_MATCH_TYPE)->setCurrentIndex(kMatchAnyWord);
    Type("holiday");
    ASSERT_EQ(Results(), (std::vector<std::string>{"beach summer holiday", "holiday"}));
    EXPECT_EQ(SelectedRow(), 0);
    QTest::keyClick(popup->SearchBox(), Qt::Key_Down);
    EXPECT_EQ(SelectedRow(), 1);
    QTest::keyClick(popup->SearchBox(), Qt::Key_Down);
    EXPECT_EQ(SelectedRow(), 1);
    QTest::keyClick(popup->SearchBox(), Qt::Key_Up);
    QTest::keyClick(popup->SearchBox(), Qt::Key_Up);
    EXPECT_EQ(SelectedRow(), 0);
    // The keys stay with the list: the caret has not moved.
    EXPECT_EQ(popup->SearchBox()->cursorPosition(), 7);

    // Several entries and none selected: Enter does nothing.
    popup->ResultList()->clearSelection();
    QTest::keyClick(popup->SearchBox(), Qt::Key_Return);
    EXPECT_EQ(browser->GetCurrentFolder(), "");

    // One entry, not selected: Enter goes there and the popup stays open.
    Type("other");
    ASSERT_EQ(Results(), std::vector<std::string>{"other"});
    popup->ResultList()->clearSelection();
    QTest::keyClick(popup->SearchBox(), Qt::Key_Return);
    EXPECT_EQ(browser->GetCurrentFolder(), root + "other/");
    EXPECT_TRUE(popup->isVisible());

    // A double click on an entry goes there too; Escape hides the popup.
    Type("beach");
    QListWidget* list = popup->ResultList();
    ASSERT_EQ(list->count(), 1);
    const QPoint entry = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, entry);
    EXPECT_EQ(browser->GetCurrentFolder(), root + "beach summer holiday/");
    QTest::keyClick(popup->SearchBox(), Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(GoToFolderDlgTest, RollsUpToItsBarAndDownWithinTheWorkArea)
{
    Show();
    const QSize full = popup->size();
    ASSERT_GT(full.height(), popup->RolledUpHeight());

    QTest::mouseClick(popup->RollButton(), Qt::LeftButton);
    EXPECT_TRUE(popup->IsCollapsed());
    EXPECT_EQ(popup->height(), popup->RolledUpHeight());
    EXPECT_EQ(popup->width(), full.width());
    EXPECT_FALSE(popup->SearchBox()->isVisible());

    QTest::mouseDClick(popup->RollBar(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(popup->IsCollapsed());
    EXPECT_EQ(popup->size(), full);

    // Rolled up near the bottom of the work area, the popup moves up as it rolls down.
    const QRect work = popup->screen()->availableGeometry();
    QTest::mouseClick(popup->RollButton(), Qt::LeftButton);
    popup->move(popup->x(), work.bottom() - popup->RolledUpHeight() - 10);
    QTest::mouseClick(popup->RollButton(), Qt::LeftButton);
    EXPECT_EQ(popup->size(), full);
    EXPECT_LE(popup->frameGeometry().bottom(), work.bottom());
    EXPECT_GT(popup->frameGeometry().bottom(), work.bottom() - 5);
}

TEST_F(GoToFolderDlgTest, SettingsAndRolledStateSurviveARestart)
{
    Show();
    ClickOptionsHeader();
    const int fullHeight = popup->height();
    QTest::mouseClick(Control<QCheckBox>(IDC_GOTO_RECURSIVE), Qt::LeftButton);
    QTest::mouseClick(Control<QCheckBox>(IDC_GOTO_INTERACTIVE), Qt::LeftButton);
    Control<QComboBox>(IDC_GOTO_MATCH_TYPE)->setCurrentIndex(kMatchContains);
    QTest::mouseClick(popup->RollButton(), Qt::LeftButton);
    ASSERT_TRUE(popup->IsCollapsed());

    MakeBrowser();
    EXPECT_EQ(app.GetProfileStdString("Goto Folder", "Root", ""), root);
    EXPECT_TRUE(app.GetProfileBool("Goto Folder", "Options Shown", false));
    EXPECT_TRUE(app.GetProfileBool("Goto Folder", "Collapsed", false));
    EXPECT_TRUE(app.GetProfileBool("Goto Folder", "Recursive", false));
    EXPECT_FALSE(app.GetProfileBool("Goto Folder", "Interactive", true));
    EXPECT_EQ(app.GetProfileInt("Goto Folder", "Match Type", 9), 2u);

    EXPECT_TRUE(popup->IsCollapsed());
    EXPECT_EQ(popup->height(), popup->RolledUpHeight());
    EXPECT_TRUE(popup->IsOptionsShown());
    EXPECT_TRUE(Control<QCheckBox>(IDC_GOTO_RECURSIVE)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(IDC_GOTO_INTERACTIVE)->isChecked());
    EXPECT_EQ(Control<QComboBox>(IDC_GOTO_MATCH_TYPE)->currentIndex(), kMatchContains);
    EXPECT_EQ(popup->FolderMap().count("2019/holiday"), 1u);

    // Saved rolled up, it still rolls down to its whole height, not to the bar's.
    Show();
    EXPECT_FALSE(popup->IsCollapsed());
    EXPECT_EQ(popup->height(), fullHeight);
}
