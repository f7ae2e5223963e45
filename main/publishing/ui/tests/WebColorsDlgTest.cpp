// The web colour picker as the user meets it: lists and colour buttons kept in step both ways,
// the sample, and the texts handed back on OK and kept on Cancel.
#include "main/publishing/ui/WebColorsDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>

#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/ColorButton.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"

namespace {

// Colour references as the buttons hold them: red in the low byte.
constexpr uint32_t Bgr(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

class WebColorsDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        dialog.colors = {"LightYellow", "#000000", "navy", "no colour", "#FF0000"};
        dialog.show();
    }

    std::string ListText(int i) const { return dialog.List(i)->currentText().toStdString(); }

    // Opens and closes a button's palette without choosing, as a user who changes his mind.
    void CloseUnchosen(int i)
    {
        QMenu* menu = dialog.Button(i)->Menu();
        menu->popup(dialog.Button(i)->mapToGlobal(QPoint(0, 0)));
        menu->hide();
        QApplication::processEvents();
    }

    CqvApp m_app;
    testsupport::EnglishTexts english;
    CWebColorsDlg dialog{nullptr};
};

}  // namespace

TEST_F(WebColorsDlgTest, OpeningShowsTheTextsAndTheirColours)
{
    for (int i = 0; i < kWebColorCount; ++i)
        EXPECT_EQ(FindControl<QComboBox>(&dialog, kWebColorListIds[i]), dialog.List(i));
    EXPECT_EQ(ListText(0), "LightYellow");
    EXPECT_EQ(ListText(2), "navy");
    EXPECT_EQ(dialog.Button(0)->GetColor(), Bgr(0xFF, 0xFF, 0xE0));
    EXPECT_EQ(dialog.Button(1)->GetColor(), Bgr(0, 0, 0));
    // A name in any letter case shows its colour; the text stays as typed.
    EXPECT_EQ(dialog.Button(2)->GetColor(), Bgr(0, 0, 0x80));
    EXPECT_FALSE(dialog.IsAutomatic(2));
    EXPECT_TRUE(dialog.IsAutomatic(3));
    EXPECT_EQ(dialog.Button(4)->GetColor(), Bgr(0xFF, 0, 0));

    // The lists hold the names in byte order.
    const int violet = dialog.List(0)->findText("DarkViolet");
    ASSERT_GE(violet, 0);
    EXPECT_EQ(dialog.List(0)->itemText(violet + 1), "Darkorange");

    // The sample: background of the first colour, four lines in the other four.
    QTextEdit* sample = FindControl<QTextEdit>(&dialog, IDC_WEB_COLORS_SAMPLE);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xE0));
    const QString text = sample->toPlainText();
    EXPECT_TRUE(text.contains("   Standard Text")) << text.toStdString();
    const QTextBlock link = sample->document()->findBlockByNumber(3);
    EXPECT_EQ(link.text(), "   Hyperlink");
    EXPECT_EQ(link.begin().fragment().charFormat().foreground().color(), QColor(0, 0, 0x80));

    // Typing in a list moves its button along.
    dialog.List(3)->setEditText("darkorange");
    EXPECT_FALSE(dialog.IsAutomatic(3));
    EXPECT_EQ(dialog.Button(3)->GetColor(), Bgr(0xFF, 0x8C, 0));
    dialog.List(0)->setCurrentIndex(dialog.List(0)->findText("Black"));
    EXPECT_EQ(sample->palette().color(QPalette::Base), QColor(0, 0, 0));
}

TEST_F(WebColorsDlgTest, ClosingAPaletteWritesEveryTextFromItsButton)
{
    // Choosing the standard colour of the visited-link button.
    dialog.Button(4)->DefaultAction()->trigger();
    QApplication::processEvents();
    EXPECT_EQ(ListText(4), "Purple");
    EXPECT_EQ(ListText(1), "Black");  // a hexadecimal colour of the table shows its name
    EXPECT_EQ(ListText(2), "Navy");
    // The automatic button passes back the last colour it held.
    EXPECT_EQ(ListText(3), "Black");
    EXPECT_FALSE(dialog.IsAutomatic(3));

    // Closing without a choice rewrites the texts too; the first name of a colour wins.
    const struct
    {
        uint32_t color;
        const char* text;
    } cases[] = {{Bgr(0, 0xFF, 0xFF), "Aqua"},
                 {Bgr(0xFF, 0, 0xFF), "Fuchsia"},
                 {Bgr(0xCD, 0x5C, 0x5C), "IndianRed"},
                 {Bgr(0x12, 0xAB, 0x0C), "#12AB0C"}};
    for (const auto& each : cases) {
        dialog.Button(1)->SetColor(each.color);
        CloseUnchosen(1);
        EXPECT_EQ(ListText(1), each.text);
    }
}

TEST_F(WebColorsDlgTest, OkHandsBackTheTextsAsTypedAndCancelKeepsThem)
{
    dialog.List(1)->setEditText("#abc");
    FindControl<QPushButton>(&dialog, 2)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.colors[1], "#000000");

    dialog.show();
    dialog.List(1)->setEditText("#abc");
    FindControl<QPushButton>(&dialog, 1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const std::array<std::string, kWebColorCount> expected = {"LightYellow", "#abc", "navy",
                                                              "no colour", "#FF0000"};
    EXPECT_EQ(dialog.colors, expected);
}
