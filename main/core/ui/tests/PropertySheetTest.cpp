// The tabbed property sheet: pages built only when their tab is opened (and only those take
// part in the exchanges), OK with a page that refuses, Cancel, Escape and the close box, and a
// set-up that ends the sheet at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <string>
#include <vector>

#include "framework/DialogHelpers.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PropertySheet.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/ModalDialogDriver.h"

namespace {

// Everything the pages did, in order: "init 1", "load 2", "save 1" ...
std::vector<std::string> g_sheetEvents;

// A page with one edit field bound to a text; it refuses to save while refuse is set.
class FakeSheetPage : public CPropertyPage
{
public:
    FakeSheetPage(int number, uint32_t templateId = 0) : CPropertyPage(templateId), m_number(number)
    {
    }

    bool refuse = false;
    std::string value;
    QLineEdit* edit = nullptr;

protected:
    bool OnInitDialog() override
    {
        g_sheetEvents.push_back("init " + std::to_string(m_number));
        edit = new QLineEdit(this);
        SetControlId(edit, 100);
        return CPropertyPage::OnInitDialog();
    }
    void DoDataExchange(CDataExchange& dx) override
    {
        g_sheetEvents.push_back((dx.SaveAndValidate() ? "save " : "load ") +
                                std::to_string(m_number));
        DDX_EditString(dx, 100, value);
        if (dx.SaveAndValidate() && refuse) {
            dx.SetLastControl(edit);
            dx.Fail();
        }
    }

private:
    int m_number;
};

class TestSheet : public CPropertySheet
{
public:
    explicit TestSheet(int selectPage = 0, bool initOk = true)
        : CPropertySheet(IDS_PROPERTY_SHEET_OK, nullptr, selectPage), m_initOk(initOk)
    {
        for (int i = 0; i < 3; ++i) {
            pages[i] = new FakeSheetPage(i + 1);
            AddPage(pages[i]);
        }
    }

    FakeSheetPage* pages[3] = {};
    int initRuns = 0;

protected:
    bool OnInitDialog() override
    {
        ++initRuns;
        g_sheetEvents.push_back("sheet init");
        return CPropertySheet::OnInitDialog() && m_initOk;
    }

private:
    bool m_initOk;
};

class PropertySheetTest : public ::testing::Test
{
protected:
    void SetUp() override { g_sheetEvents.clear(); }

    testsupport::EnglishTexts m_english;
};

TestSheet* ShownSheet(QWidget* window) { return dynamic_cast<TestSheet*>(window); }

// Opens the tab as a click on it does.
void ClickTab(CPropertySheet* sheet, int index)
{
    QTabBar* bar = sheet->TabControl()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
}

void ClickSheetButton(QWidget* window, int id)
{
    auto* button = FindControl<QPushButton>(window, id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

TEST_F(PropertySheetTest, PagesAreBuiltWhenTheirTabIsOpenedAndOnlyThoseExchange)
{
    TestSheet sheet(1);
    ModalDialogDriver driver({[&](QWidget* window) {
        TestSheet* shown = ShownSheet(window);
        if (!shown) return false;
        // The start page was built and loaded before the sheet showed; the others not at all.
        EXPECT_EQ(g_sheetEvents, (std::vector<std::string>{"sheet init", "init 2", "load 2"}));
        EXPECT_EQ(shown->GetActiveIndex(), 1);
        EXPECT_FALSE(shown->pages[0]->IsCreated());
        ClickTab(shown, 2);
        EXPECT_TRUE(shown->pages[2]->IsCreated());
        EXPECT_EQ(shown->GetActivePage(), shown->pages[2]);
        // Coming back to a built page builds nothing again.
        ClickTab(shown, 1);
        ClickTab(shown, 2);
        g_sheetEvents.push_back("refresh");
        RefreshAllPages(*shown);
        QTest::keyClicks(shown->pages[2]->edit, "typed");
        ClickSheetButton(shown, IDOK);
        return true;
    }});
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_EQ(sheet.initRuns, 1);
    EXPECT_EQ(g_sheetEvents,
              (std::vector<std::string>{"sheet init", "init 2", "load 2", "init 3", "load 3",
                                        "refresh", "load 2", "load 3", "save 2", "save 3"}));
    EXPECT_EQ(sheet.pages[2]->value, "typed");
    // The page never opened has no controls and still nothing to exchange.
    g_sheetEvents.clear();
    UpdateAllPages(sheet, true);
    EXPECT_EQ(g_sheetEvents, (std::vector<std::string>{"save 2", "save 3"}));
    EXPECT_FALSE(sheet.pages[0]->IsCreated());
}

TEST_F(PropertySheetTest, TheSheetShowsItsCaptionTabsAndButtons)
{
    CPropertySheet sheet(IDS_PROPERTY_SHEET_CANCEL, nullptr);
    // A page takes the caption of its dialog template; without one, the template's number.
    auto* titled = new FakeSheetPage(1, 2086);
    auto* untitled = new FakeSheetPage(2, 987654);
    sheet.AddPage(titled);
    sheet.AddPage(untitled);
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Cancel"));
    EXPECT_EQ(sheet.TabControl()->tabText(0), ResDialogCaption(2086));
    EXPECT_FALSE(sheet.TabControl()->tabText(0).isEmpty());
    EXPECT_EQ(sheet.TabControl()->tabText(1), QStringLiteral("987654"));
    EXPECT_EQ(sheet.OkButton(), FindControl<QPushButton>(&sheet, IDOK));
    EXPECT_EQ(sheet.CancelButton(), FindControl<QPushButton>(&sheet, IDCANCEL));
    EXPECT_EQ(sheet.OkButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(sheet.CancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(sheet.OkButton()->isDefault());
    // The tabs stretch in the body row, the buttons sit at the right of theirs.
    EXPECT_EQ(sheet.BodyRow()->indexOf(sheet.TabControl()), 0);
    EXPECT_EQ(sheet.ButtonRow()->indexOf(sheet.CancelButton()), sheet.ButtonRow()->count() - 1);
    EXPECT_EQ(sheet.GetPage(2), nullptr);
    EXPECT_EQ(sheet.GetPage(-1), nullptr);
}

TEST_F(PropertySheetTest, OkWithARefusingPageStaysOpenOnThatPage)
{
    TestSheet sheet;
    sheet.pages[1]->refuse = true;
    int okClicks = 0;
    ModalDialogDriver driver({[&](QWidget* window) {
        TestSheet* shown = ShownSheet(window);
        if (!shown) return false;
        ClickTab(shown, 1);
        ClickTab(shown, 2);
        ClickSheetButton(shown, IDOK);
        ++okClicks;
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->GetActiveIndex(), 1);
        // Once the page takes its value, OK ends the sheet.
        shown->pages[1]->refuse = false;
        ClickSheetButton(shown, IDOK);
        return true;
    }});
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(okClicks, 1);
}

TEST_F(PropertySheetTest, CancelEscapeAndTheCloseBoxEndWithCancelAndSaveNothing)
{
    const std::vector<std::function<void(TestSheet*)>> ways = {
        [](TestSheet* sheet) { ClickSheetButton(sheet, IDCANCEL); },
        [](TestSheet* sheet) { QTest::keyClick(sheet->pages[0]->edit, Qt::Key_Escape); },
        [](TestSheet* sheet) { sheet->close(); },
    };
    for (size_t way = 0; way < ways.size(); ++way) {
        SCOPED_TRACE(way);
        g_sheetEvents.clear();
        TestSheet sheet;
        ModalDialogDriver driver({[&](QWidget* window) {
            TestSheet* shown = ShownSheet(window);
            if (!shown) return false;
            QTest::keyClicks(shown->pages[0]->edit, "dropped");
            ways[way](shown);
            return true;
        }});
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
        EXPECT_EQ(driver.Done(), 1u);
        EXPECT_EQ(sheet.pages[0]->value, "");
        for (const std::string& event : g_sheetEvents)
            EXPECT_NE(event.rfind("save", 0), 0u) << event;
    }
}

TEST_F(PropertySheetTest, ASetUpThatFailsEndsTheSheetAtOnce)
{
    // Through DoModal the sheet never shows.
    {
        TestSheet sheet(0, false);
        int shown = 0;
        ModalDialogDriver driver({[&](QWidget* window) {
            if (!ShownSheet(window)) return false;
            ++shown;
            ShownSheet(window)->accept();
            return true;
        }});
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
        EXPECT_EQ(shown, 0);
        EXPECT_EQ(sheet.initRuns, 1);
    }
    // Run as a plain dialog the set-up runs from its first showing and the dialog ends.
    {
        TestSheet sheet(0, false);
        EXPECT_EQ(sheet.exec(), QDialog::Rejected);
        EXPECT_EQ(sheet.initRuns, 1);
        EXPECT_FALSE(sheet.isVisible());
    }
}

}  // namespace
