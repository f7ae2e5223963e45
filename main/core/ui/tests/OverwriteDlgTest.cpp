/*
 * Drives the question asked before a file is replaced, and checks its wording, its answer codes
 * and its texts. Ask() opens the modal dialog and runs an action inside its event loop; the action
 * clicks, types or closes, which ends the loop and hands back the code. Several tests put one
 * dialog through many answers, so they also show that an earlier answer does not leak into a later
 * one. The placeholder formatting is tested without a dialog, and the last test compares title and
 * buttons with the dialog resource.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OverwriteDlg.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"

namespace {

class OverwriteDlgTest : public ::testing::Test
{
protected:
    // Runs AskChoice while the action works on the open dialog.
    static int Ask(COverwriteDlg& dlg, std::function<void(COverwriteDlg&)> action)
    {
        // AskChoice blocks until the dialog is answered, so the action is queued first and runs
        // once the dialog's event loop turns. With dlg as the context object, the call is dropped
        // if the dialog is destroyed before then.
        QTimer::singleShot(0, &dlg, [&dlg, action] {
            ASSERT_EQ(QApplication::activeModalWidget(), &dlg);
            action(dlg);
        });
        return dlg.AskChoice();
    }

    // A mouse click on the button as the window system delivers one, with the keys held.
    static void ClickWith(QWidget* button, Qt::KeyboardModifiers modifiers)
    {
        ASSERT_NE(button, nullptr);
        const QPointF local(button->width() / 2.0, button->height() / 2.0);
        const QPointF global = button->mapToGlobal(local);
        // The last two button arguments differ in meaning: the button that caused the event, and
        // the buttons held after it. That is why the press has left in both places and the release
        // has NoButton in the second. The click takes effect on the release, and both events carry
        // the modifiers.
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        QApplication::sendEvent(button, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                            modifiers);
        QApplication::sendEvent(button, &release);
    }

    // The key test types Y, A, N and O, which belong to the English button texts.
    testsupport::EnglishTexts m_english;
};

}  // namespace

TEST_F(OverwriteDlgTest, QuestionNamesTheFileAndNotesReadOnly)
{
    const std::string exists = LoadResString(IDS_OVERWRITE_EXISTS);
    const std::string readOnly = LoadResString(IDS_OVERWRITE_READ_ONLY);
    const std::string question = LoadResString(IDS_OVERWRITE_QUESTION);
    // An empty text would spoil the searches below, because find("") matches at position 0 in any
    // string.
    ASSERT_FALSE(exists.empty());
    ASSERT_FALSE(readOnly.empty());
    ASSERT_FALSE(question.empty());

    COverwriteDlg dlg;
    dlg.SetFiles("/media/card/DCIM/100 pics/IMG_0001.JPG", false);
    // Only the last part of the path is shown: the folder "100 pics" does not appear in the
    // expected question.
    EXPECT_EQ(dlg.Question(), COverwriteDlg::FormatQuestion(exists + question, "IMG_0001.JPG"));
    EXPECT_EQ(dlg.Question().find(readOnly), std::string::npos);

    // The same dialog is given new files, so the question must be built again and not kept from
    // the first call.
    dlg.SetFiles("/media/card/DCIM/100 pics/IMG_0001.JPG", true);
    EXPECT_EQ(dlg.Question(),
              COverwriteDlg::FormatQuestion(exists + readOnly + question, "IMG_0001.JPG"));
    EXPECT_NE(dlg.Question().find("IMG_0001.JPG"), std::string::npos);
    EXPECT_NE(dlg.Question().find(readOnly), std::string::npos);
}

TEST(OverwriteQuestionFormatTest, FillsOnePlaceholderOnly)
{
    // The first %s takes the argument and %% becomes a single percent sign; everything else stays
    // as written. So "%d files, %s" with "a" gives "%d files, a", and a lone % at the end is kept.
    const struct
    {
        const char* format;
        const char* argument;
        const char* expected;
    } cases[] = {
        {"Replace %s?", "a.jpg", "Replace a.jpg?"},
        {"100%% sure about %s", "a.jpg", "100% sure about a.jpg"},
        // A name is inserted as it stands, even when it looks like a placeholder.
        {"Replace %s?", "50%s %d.jpg", "Replace 50%s %d.jpg?"},
        // Faulty texts never take a second argument.
        {"%s and %s", "a", "a and %s"},
        {"%d files, %s", "a", "%d files, a"},
        {"ends in %", "a", "ends in %"},
        {"no placeholder", "a", "no placeholder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(COverwriteDlg::FormatQuestion(c.format, c.argument), c.expected);
    }
}

TEST_F(OverwriteDlgTest, EachButtonGivesItsCode)
{
    // Shift turns No into the answer for all remaining files, the same code as the No to all
    // button. Ctrl does not change what No means.
    const struct
    {
        int control;
        Qt::KeyboardModifiers modifiers;
        int expected;
    } cases[] = {
        {IDOK, Qt::NoModifier, OVERWRITE_THIS},
        {IDC_OVERWRITE_YES_TO_ALL, Qt::NoModifier, OVERWRITE_ALL},
        {IDNO, Qt::NoModifier, OVERWRITE_SKIP},
        {IDNO, Qt::ShiftModifier, OVERWRITE_SKIP_ALL},
        {IDNO, Qt::ControlModifier, OVERWRITE_SKIP},
        {IDC_OVERWRITE_NO_TO_ALL, Qt::NoModifier, OVERWRITE_SKIP_ALL},
        {IDCANCEL, Qt::NoModifier, OVERWRITE_STOP_COPY},
    };
    // One dialog answers every question in turn, as in a transfer: no answer carries over.
    COverwriteDlg dlg;
    dlg.SetFiles("/home/me/Pictures/a.jpg", false);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.control << " modifiers " << int(c.modifiers));
        const int code = Ask(dlg, [&](COverwriteDlg& d) {
            auto* question = FindControl<QLabel>(&d, IDC_OVERWRITE_QUESTION);
            ASSERT_NE(question, nullptr);
            EXPECT_EQ(question->text().toStdString(), d.Question());
            ClickWith(FindControl(&d, c.control), c.modifiers);
        });
        EXPECT_EQ(code, c.expected);
        // The answer must also hide the dialog, since the next case opens the same object again.
        EXPECT_FALSE(dlg.isVisible());
    }
}

// A letter typed alone answers as its button's access key, as in the system's boxes; with Ctrl
// it answers nothing, and Escape then stops.
TEST_F(OverwriteDlgTest, ALetterTypedAloneAnswersAsItsButton)
{
    // Ctrl+N expects the stop code because the key itself gives no answer and the Escape sent
    // after it closes the dialog.
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expected;
    } cases[] = {
        {Qt::Key_Y, Qt::NoModifier, OVERWRITE_THIS},
        {Qt::Key_A, Qt::NoModifier, OVERWRITE_ALL},
        {Qt::Key_N, Qt::NoModifier, OVERWRITE_SKIP},
        {Qt::Key_O, Qt::NoModifier, OVERWRITE_SKIP_ALL},
        {Qt::Key_N, Qt::ControlModifier, OVERWRITE_STOP_COPY},
    };
    COverwriteDlg dlg;
    dlg.SetFiles("/home/me/Pictures/a.jpg", false);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << char(c.key) << " modifiers " << int(c.modifiers));
        const int code = Ask(dlg, [&](COverwriteDlg& d) {
            QWidget* focus = QApplication::focusWidget();
            // Keys go to the widget with the focus, as real typing does, and to the dialog itself
            // if nothing has it.
            QTest::keyClick(focus ? focus : &d, c.key, c.modifiers);
            // Without this, a key that answers nothing would leave AskChoice waiting forever.
            if (d.isVisible()) QTest::keyClick(&d, Qt::Key_Escape);
        });
        EXPECT_EQ(code, c.expected);
    }
}

TEST_F(OverwriteDlgTest, CloseBoxAndEscapeStopTheTransfer)
{
    COverwriteDlg dlg;
    dlg.SetFiles("/home/me/Pictures/a.jpg", true);
    // A first answer other than stop shows the close box is not read as the earlier answer.
    EXPECT_EQ(Ask(dlg, [](COverwriteDlg& d) { ClickWith(FindControl(&d, IDOK), {}); }),
              OVERWRITE_THIS);
    EXPECT_EQ(Ask(dlg, [](COverwriteDlg& d) { d.close(); }), OVERWRITE_STOP_COPY);
    EXPECT_EQ(Ask(dlg,
                  [](COverwriteDlg& d) {
                      // Sent straight to the dialog, so the result does not depend on which button
                      // has the focus.
                      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                      QApplication::sendEvent(&d, &escape);
                  }),
              OVERWRITE_STOP_COPY);
}

TEST_F(OverwriteDlgTest, TakesItsTextsFromTheLanguageLibrary)
{
    const auto dialog = platform::CurrentResources()->Dialog(IDD_OVERWRITE);
    ASSERT_TRUE(dialog.has_value());
    COverwriteDlg dlg;
    EXPECT_EQ(dlg.windowTitle().toStdString(), dialog->caption);
    for (const platform::ResDialogItem& item : dialog->items) {
        // Items that are not push buttons, such as the question label, give null here and are
        // skipped.
        if (auto* button = FindControl<QPushButton>(&dlg, int(item.id))) {
            EXPECT_EQ(button->text().toStdString(), item.text) << item.id;
        }
    }
}
