// What a keyboard user meets in the download's questions: which answer Enter gives, and that
// the field labels show their access keys rather than a literal '&'.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <memory>

#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/HistoryCombo.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OverwriteDlg.h"
#include "main/download/ui/PromptDlg.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"

namespace {

class DialogKeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.SetAppName("lumbra");
        ASSERT_TRUE(app.InitApp(""));
    }

    // Presses a key as a user does: the event goes to the widget that has the keyboard focus.
    static void Press(QWidget* window, int key)
    {
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != window) target = window->focusWidget();
        if (!target) target = window;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }

    testsupport::EnglishTexts m_english;
    CqvApp app;
};

// The width the label's text takes when it is drawn as the user sees it: with access-key
// processing the '&' is not drawn, without it the '&' is drawn like any other character.
int DrawnWidth(const QLabel& label) { return label.sizeHint().width(); }

int PlainWidth(const QLabel& label, const QString& text)
{
    QLabel plain;
    plain.setFont(label.font());
    plain.setText(text);
    return plain.sizeHint().width();
}

// Each label names its field by an access key: its text has one, the key leads to the field,
// and what is drawn is the text without the '&'.
void ExpectAccessKeyLabel(QWidget* dialog, int labelId, QWidget* field)
{
    SCOPED_TRACE(labelId);
    auto* label = FindControl<QLabel>(dialog, labelId);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(field, nullptr);
    const QString text = label->text();
    ASSERT_TRUE(text.contains(QLatin1Char('&'))) << text.toStdString();
    EXPECT_EQ(label->buddy(), field);
    QString shown = text;
    shown.remove(QLatin1Char('&'));
    EXPECT_EQ(DrawnWidth(*label), PlainWidth(*label, shown)) << text.toStdString();
    EXPECT_NE(DrawnWidth(*label), PlainWidth(*label, text)) << text.toStdString();
}

}  // namespace

// Enter must never replace a file: it answers No, as the highlighted button says.
TEST_F(DialogKeyboardTest, EnterInTheOverwriteQuestionSkipsTheFile)
{
    COverwriteDlg dlg;
    dlg.SetFiles("/home/me/Pictures/IMG_0001.JPG", false);
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        QPushButton* shownDefault = nullptr;
        QTimer::singleShot(0, &dlg, [&] {
            ASSERT_EQ(QApplication::activeModalWidget(), &dlg);
            for (QPushButton* button : dlg.findChildren<QPushButton*>())
                if (button->isDefault()) shownDefault = button;
            Press(&dlg, key);
        });
        EXPECT_EQ(dlg.AskChoice(), OVERWRITE_SKIP);
        EXPECT_EQ(shownDefault, FindControl<QPushButton>(&dlg, IDNO));
    }
}

TEST_F(DialogKeyboardTest, PromptLabelsLeadToTheirFields)
{
    CPromptDlg prompt(IDS_PRODUCT_NAME, nullptr);
    ExpectAccessKeyLabel(&prompt, IDC_PROMPT_DESCRIPTION_LABEL,
                         FindControl<CHistoryCombo>(&prompt, IDC_PROMPT_DESCRIPTION));
    ExpectAccessKeyLabel(&prompt, IDC_PROMPT_DATE_LABEL,
                         FindControl<QDateTimeEdit>(&prompt, IDC_PROMPT_DATE));

    CSelectDateTimeDlg dateTime(nullptr);
    ExpectAccessKeyLabel(&dateTime, IDC_SELECT_DATE_LABEL,
                         FindControl<QDateEdit>(&dateTime, IDC_SELECT_DATE));
    ExpectAccessKeyLabel(&dateTime, IDC_SELECT_TIME_LABEL,
                         FindControl<QTimeEdit>(&dateTime, IDC_SELECT_TIME));

    // The one-line prompt has no label of its own: its title says what to type.
    CStringPromptDlg text(IDS_PRODUCT_NAME, "name.jpg", true, nullptr);
    for (QLabel* label : text.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QLatin1Char('&'))) << label->text().toStdString();
}
