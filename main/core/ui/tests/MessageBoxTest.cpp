/*
 * Checks the message box functions at two levels: a scripted responder takes the place of the
 * window and records each request, while zero-delay timers operate the real modal box from inside
 * its own event loop. Ticked answers are kept under the box's number, both in a shared object and
 * as values of the Prompts registry key. Dropping the shared object and then showing a box or
 * calling Shared() stands for a restart, as the answers are then read back from the registry. All
 * of this state is process-wide, so the fixture resets it before and after each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"

using platform::RegKey;
using platform::RegRoot;
using platform::RegValue;

namespace {

class MessageBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application object comes first, because the remembered answers live in the Prompts
        // key below its settings root.
        m_app.InitApp("");
        ClumMessageBox::ForgetAllAnswers();
        ClumMessageBox::DestroyShared();
        ClumMessageBox::ResetCheckBoxTexts();
        g_bMessageBoxForeground = true;
    }
    void TearDown() override
    {
        // The same reset runs again after the test, so that answers, replaced captions or a
        // cleared foreground flag do not reach the next test in the process.
        ClumMessageBox::ForgetAllAnswers();
        ClumMessageBox::DestroyShared();
        ClumMessageBox::ResetCheckBoxTexts();
        g_bMessageBoxForeground = true;
    }

    std::string PromptsPath() const { return m_app.SettingsRoot() + "\\Prompts"; }
    // Opens the key afresh on each call, so a test sees what is stored in the registry and not
    // what the shared object holds in memory. The result is empty when the value does not exist.
    std::optional<RegValue> PromptValue(const std::string& name) const
    {
        return RegKey::Open(RegRoot::CurrentUser, PromptsPath()).QueryValue(name);
    }

    CqvApp m_app;
    testsupport::EnglishTexts m_english;
};

// Answers every box with a fixed button and check state, counting the boxes and keeping the
// last request.
struct Answerer
{
    Answerer(int button, bool checked) : response{button, checked} {}
    MessageBoxResponse response;
    int calls = 0;
    MessageBoxRequest last;
    MessageBoxResponder Responder()
    {
        // The function keeps a pointer to this Answerer, which must therefore outlive the scope
        // that installs it. The tests declare the Answerer first for that reason.
        return [this](const MessageBoxRequest& request) {
            ++calls;
            last = request;
            return response;
        };
    }
};

}  // namespace

TEST_F(MessageBoxTest, TickedAnswerIsWrittenAtOnceAndSurvivesARestart)
{
    // Both calls below use number 5008: the first shows a box and stores the ticked Yes, the
    // second is answered from the store.
    Answerer yes(IDYES, true);
    {
        ScopedMessageBoxResponder scope(yes.Responder());
        EXPECT_EQ(ShowMessageBox(nullptr, "Go on?", MB_ICONQUESTION, MB_YESNO, 5008), IDYES);
        EXPECT_EQ(ShowMessageBox(nullptr, "Go on?", MB_ICONQUESTION, MB_YESNO, 5008), IDYES);
    }
    EXPECT_EQ(yes.calls, 1);
    // On disk before any exit handler ran: a process ended early keeps the answer.
    ASSERT_TRUE(PromptValue("5008"));
    EXPECT_EQ(PromptValue("5008")->ToDword(), std::optional<uint32_t>(IDYES));

    // Drops the answers held in memory but leaves the registry value, as a restart would. Looking
    // an answer up does not load the stored ones; the next box does.
    ClumMessageBox::DestroyShared();
    EXPECT_EQ(ClumMessageBox::GetRememberedAnswer(5008), 0);  // nothing before the first box
    // Reaching this responder is already a failure. The Cancel it returns would also fail the
    // comparison with IDYES below.
    ScopedMessageBoxResponder never([](const MessageBoxRequest&) -> MessageBoxResponse {
        ADD_FAILURE() << "a remembered answer showed a box";
        return {IDCANCEL, false};
    });
    // No window, even for a text number that does not exist.
    EXPECT_EQ(ShowMessage(nullptr, 999999, MB_ICONQUESTION, MB_YESNO, 5008), IDYES);
}

TEST_F(MessageBoxTest, NoIsRememberedOnlyWithTheRememberNoFlag)
{
    for (const bool rememberNo : {false, true}) {
        SCOPED_TRACE(rememberNo);
        // Clears what the previous pass may have stored, so the count below depends on this pass's
        // flag alone.
        ClumMessageBox::ForgetAllAnswers();
        Answerer no(IDNO, true);
        ScopedMessageBoxResponder scope(no.Responder());
        EXPECT_EQ(ShowMessageBox(nullptr, "Replace?", MB_ICONQUESTION, MB_YESNO, 77, rememberNo),
                  IDNO);
        EXPECT_EQ(ShowMessageBox(nullptr, "Replace?", MB_ICONQUESTION, MB_YESNO, 77, rememberNo),
                  IDNO);
        // Without the flag the ticked No is dropped and the second call asks again, giving two
        // boxes. With it the second call finds the stored answer, giving one.
        EXPECT_EQ(no.calls, rememberNo ? 1 : 2);
        EXPECT_EQ(ClumMessageBox::GetRememberedAnswer(77), rememberNo ? IDNO : 0);
    }
}

TEST_F(MessageBoxTest, UntickedOrUnnumberedBoxesRememberNothing)
{
    // The two boxes each lack one condition for remembering: number 40 comes without a tick, and
    // the ticked one has number 0.
    Answerer unticked(IDOK, false);
    Answerer unnumbered(IDOK, true);
    {
        ScopedMessageBoxResponder scope(unticked.Responder());
        ShowMessageBox(nullptr, "Done", 0, MB_OK, 40);
    }
    {
        ScopedMessageBoxResponder scope(unnumbered.Responder());
        ShowMessageBox(nullptr, "Done", 0, MB_OK, 0);
    }
    // Number 0 means the box does not even offer the check box, so the tick in the response has no
    // number to be stored under.
    EXPECT_FALSE(unnumbered.last.checkBox);
    EXPECT_TRUE(ClumMessageBox::RememberedAnswers().empty());
}

TEST_F(MessageBoxTest, CheckBoxCaptionDependsOnTheButtonsAndCanBeReplaced)
{
    Answerer box(IDOK, false);
    ScopedMessageBoxResponder scope(box.Responder());
    // The box needs a number to get a check box, and its answer must stay unticked: a remembered
    // 5008 would skip the responder, and box.last would still hold the previous request.
    const auto captionFor = [&](uint32_t style) {
        ShowMessageBox(nullptr, "text", 0, style, 5008);
        EXPECT_TRUE(box.last.checkBox);
        return box.last.checkBoxCaption;
    };
    ClumMessageBox::SetCheckBoxTexts(999998, 999999);  // unknown numbers keep the captions
    EXPECT_EQ(captionFor(MB_OK), "Do not show again");
    EXPECT_EQ(captionFor(MB_YESNO), "Do not ask again");
    // The default-button flag shares the style value with the button set and must not disturb the
    // choice: only the lone OK says "show", the other sets say "ask".
    EXPECT_EQ(captionFor(MB_OKCANCEL | MB_DEFBUTTON2), "Do not ask again");
    ClumMessageBox::SetCheckBoxTexts(IDS_DONT_SHOW_AGAIN, IDS_DONT_ASK_AGAIN);
    EXPECT_EQ(captionFor(MB_OK), LoadResString(IDS_DONT_SHOW_AGAIN));
    EXPECT_EQ(captionFor(MB_YESNOCANCEL), LoadResString(IDS_DONT_ASK_AGAIN));
    // Makes sure the resource text differs from the built-in caption. Were they equal, the
    // comparison for MB_OK above would pass even if the replacement had no effect.
    EXPECT_NE(LoadResString(IDS_DONT_SHOW_AGAIN), "Do not show again");
}

TEST_F(MessageBoxTest, LoadingSkipsNumberZeroDataZeroAndWrongTypes)
{
    // The values are written straight to the registry, before a shared object exists, so that
    // loading alone decides which are taken.
    RegKey prompts = RegKey::Create(RegRoot::CurrentUser, PromptsPath());
    ASSERT_TRUE(prompts.IsValid());
    prompts.SetValue("0", RegValue::Dword(IDYES));
    prompts.SetValue("abc", RegValue::Dword(IDYES));  // reads as number 0
    prompts.SetValue("12", RegValue::Dword(0));
    // The digit is the value of IDYES, but a string is not converted: only a DWORD counts.
    prompts.SetValue("13", RegValue::String("6"));
    // These are the same four bytes as a DWORD of 6 in little-endian order, so only the value's
    // type can rule it out.
    prompts.SetValue("15", RegValue::Binary(std::string("\x06\0\0\0", 4)));
    prompts.SetValue("16", RegValue::Qword(IDYES));
    prompts.SetValue("14th", RegValue::Dword(IDNO));                   // leading digits count
    prompts.SetValue(std::string(1100, '1'), RegValue::Dword(IDYES));  // name too long
    prompts.SetValue("-3", RegValue::Dword(IDOK));

    // Nothing has been loaded yet, so even the valid entry for 14 is not found until Shared()
    // runs.
    EXPECT_EQ(ClumMessageBox::GetRememberedAnswer(14), 0);
    ClumMessageBox::Shared();
    // Of the nine values two remain: "14th" read as 14, and -3, since a negative number is as good
    // as a positive one.
    const std::map<int, int> expected{{-3, IDOK}, {14, IDNO}};
    EXPECT_EQ(ClumMessageBox::RememberedAnswers(), expected);
}

TEST_F(MessageBoxTest, ForgetAnswerAndForgetAllAnswers)
{
    ClumMessageBox::SetRememberedAnswer(100, IDYES);
    ClumMessageBox::SetRememberedAnswer(101, IDOK);
    ClumMessageBox::SetRememberedAnswer(102, 0);  // never stored
    // Setting an answer writes it through to the registry at once, with no box involved.
    ASSERT_TRUE(PromptValue("100") && PromptValue("101"));
    EXPECT_FALSE(PromptValue("102"));

    ClumMessageBox::ForgetAnswer(100);
    ClumMessageBox::ForgetAnswer(999);  // unknown: nothing changes
    EXPECT_EQ(ClumMessageBox::GetRememberedAnswer(100), 0);
    EXPECT_EQ(ClumMessageBox::GetRememberedAnswer(101), IDOK);
    EXPECT_FALSE(PromptValue("100"));
    EXPECT_TRUE(PromptValue("101"));

    ClumMessageBox::ForgetAllAnswers();
    EXPECT_TRUE(ClumMessageBox::RememberedAnswers().empty());
    // The whole key is gone, not just its values.
    EXPECT_FALSE(RegKey::Open(RegRoot::CurrentUser, PromptsPath()).IsValid());
    // Loading again shows that no answer comes back from the registry.
    ClumMessageBox::DestroyShared();
    ClumMessageBox::Shared();
    EXPECT_TRUE(ClumMessageBox::RememberedAnswers().empty());
}

TEST_F(MessageBoxTest, StyleCaptionOwnerAndForeground)
{
    Answerer box(IDOK, false);
    ScopedMessageBoxResponder scope(box.Responder());

    ShowMessage(nullptr, IDS_DONT_ASK_AGAIN, MB_ICONEXCLAMATION, MB_OKCANCEL);
    EXPECT_EQ(box.last.caption, "lumbra");
    EXPECT_EQ(box.last.text, LoadResString(IDS_DONT_ASK_AGAIN));
    EXPECT_EQ(box.last.icon, MB_ICONEXCLAMATION);
    EXPECT_EQ(box.last.owner, nullptr);
    // No owner and no active window: task-modal; system icon; foreground flags.
    EXPECT_EQ(box.last.style,
              MB_OKCANCEL | MB_TASKMODAL | MB_ICONEXCLAMATION | MB_SETFOREGROUND | MB_TOPMOST);

    // The box is asked for by a child widget, but its owner must be the top-level window that
    // holds it.
    QWidget owner;
    QWidget child(&owner);
    g_bMessageBoxForeground = false;
    ShowMessageText(&child, "text", 0, MB_OK);
    EXPECT_EQ(box.last.owner, &owner);
    // With an owner there is no task-modal flag, with icon 0 no icon flag, and with the foreground
    // switch off neither MB_SETFOREGROUND nor MB_TOPMOST, which leaves the bare button set.
    EXPECT_EQ(box.last.style, uint32_t(MB_OK));
}

TEST_F(MessageBoxTest, TheBoxShowsTheCheckBoxUnderASeparatorAndAnswersByButton)
{
    ClumMessageBox::SetCheckBoxTexts(IDS_DONT_SHOW_AGAIN, IDS_DONT_ASK_AGAIN);
    bool inspected = false;
    // ShowMessageBox blocks until the box is answered, so the timer is queued first and fires
    // within the box's event loop. A failed ASSERT leaves only this function, which is why the
    // test checks the inspected flag afterwards.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "lumbra");
        auto* text = FindControl<QLabel>(box, IDC_MESSAGEBOX_TEXT);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), "Keep going?");
        EXPECT_NE(FindControl(box, IDC_MESSAGEBOX_ICON), nullptr);
        EXPECT_NE(FindControl(box, IDC_MESSAGEBOX_SEPARATOR), nullptr);
        EXPECT_EQ(FindControl<QPushButton>(box, IDOK), nullptr);
        auto* check = FindControl<QCheckBox>(box, IDC_MESSAGEBOX_CHECK);
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->text().toStdString(), LoadResString(IDS_DONT_ASK_AGAIN));
        EXPECT_FALSE(check->isChecked());
        EXPECT_TRUE(FindControl<QPushButton>(box, IDYES)->isDefault());
        // Escape declines the question; the check box's answer is kept with it.
        check->click();
        QTest::keyClick(FindControl<QPushButton>(box, IDYES), Qt::Key_Escape);
        EXPECT_FALSE(box->isVisible());
        // If Escape did not close the box, Yes does, so the test fails instead of hanging.
        if (box->isVisible()) FindControl<QPushButton>(box, IDYES)->click();
        inspected = true;
    });
    // The last argument lets a No be remembered; without it the tick made above would store
    // nothing for 321.
    EXPECT_EQ(ShowMessageBox(nullptr, "Keep going?", MB_ICONQUESTION, MB_YESNO, 321, true), IDNO);
    EXPECT_TRUE(inspected);
    EXPECT_EQ(ClumMessageBox::GetRememberedAnswer(321), IDNO);

    // A plain box has no check box; Escape answers OK.
    QTimer::singleShot(0, [] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(FindControl(box, IDC_MESSAGEBOX_CHECK), nullptr);
        EXPECT_EQ(FindControl(box, IDC_MESSAGEBOX_ICON), nullptr);
        // The box is known here only as a QWidget, so reject, the slot that Escape leads to in a
        // QDialog, is called by name.
        QMetaObject::invokeMethod(box, "reject");
    });
    EXPECT_EQ(ShowMessageBox(nullptr, "Done.", 0, MB_OK), IDOK);
}

// The real box answers a letter typed alone as the access key of its button ("y" Yes, "n" No),
// whatever button has the focus; with Ctrl, or a letter that marks no button, it stays open.
TEST_F(MessageBoxTest, ALetterTypedAloneAnswersAsItsButtonsAccessKey)
{
    // The less obvious rows: Y answers Yes even when the second button is the default, Shift still
    // counts as typing the letter alone, and C picks Continue although Cancel begins with the same
    // letter.
    const struct
    {
        uint32_t style;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expected;  // 0: the box stays open
    } cases[] = {
        {MB_YESNO, Qt::Key_N, Qt::NoModifier, IDNO},
        {MB_YESNO, Qt::Key_Y, Qt::NoModifier, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, Qt::Key_Y, Qt::NoModifier, IDYES},
        {MB_YESNOCANCEL, Qt::Key_N, Qt::NoModifier, IDNO},
        {MB_YESNOCANCEL, Qt::Key_Y, Qt::ShiftModifier, IDYES},
        {MB_ABORTRETRYIGNORE, Qt::Key_R, Qt::NoModifier, IDRETRY},
        {MB_CANCELTRYCONTINUE, Qt::Key_C, Qt::NoModifier, IDCONTINUE},
        {MB_YESNOCANCEL, Qt::Key_N, Qt::ControlModifier, 0},
        {MB_YESNOCANCEL, Qt::Key_Q, Qt::NoModifier, 0},
    };
    for (const auto& c : cases) {
        // Qt's codes for letter keys equal the ASCII capitals, so the key can be printed as a
        // character.
        SCOPED_TRACE(testing::Message() << std::hex << c.style << " " << char(c.key));
        bool stayed = false;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            QWidget* focus = QApplication::focusWidget();
            // The key goes to the widget with the focus, where real typing would arrive, and to
            // the box itself only when nothing has the focus.
            QTest::keyClick(focus ? focus : box, c.key, c.modifiers);
            // A hidden box has taken the key as its answer. What follows is for a box that stayed
            // open, which would otherwise block the test.
            if (!box->isVisible()) return;
            stayed = true;
            // Closed by No, or else Cancel, or else its last button, so that no box is left.
            auto* close = FindControl<QPushButton>(box, IDNO);
            if (!close) close = FindControl<QPushButton>(box, IDCANCEL);
            if (!close && !box->findChildren<QPushButton*>().isEmpty())
                close = box->findChildren<QPushButton*>().back();
            ASSERT_NE(close, nullptr);
            close->click();
        });
        const int answer = ShowMessageBox(nullptr, "Go on?", MB_ICONQUESTION, c.style);
        if (c.expected == 0) {
            EXPECT_TRUE(stayed);
            // The box was closed by hand with No where it has one, so a Yes here could only have
            // come from the key.
            EXPECT_NE(answer, IDYES);
        } else {
            EXPECT_FALSE(stayed);
            EXPECT_EQ(answer, c.expected);
        }
    }
}

// Backing out of a box with Escape or its close button answers its refusal: Cancel where there
// is one, No for a Yes/No question, OK for a lone OK. A box of Abort, Retry and Ignore has no
// refusal and waits for a button.
TEST_F(MessageBoxTest, EscapeAndTheCloseButtonAnswerTheBoxsRefusal)
{
    const struct
    {
        uint32_t style;
        int expected;  // 0: the box stays open
    } cases[] = {
        {MB_YESNO, IDNO},         {MB_YESNO | MB_DEFBUTTON2, IDNO}, {MB_YESNOCANCEL, IDCANCEL},
        {MB_OKCANCEL, IDCANCEL},  {MB_RETRYCANCEL, IDCANCEL},       {MB_OK, IDOK},
        {MB_ABORTRETRYIGNORE, 0},
    };
    // Every button set is tried twice, first with Escape and then with the close button, and must
    // give the same answer.
    for (const bool closeButton : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << c.style << " close " << closeButton);
            bool stayed = false;
            QTimer::singleShot(0, [&] {
                QWidget* box = QApplication::activeModalWidget();
                ASSERT_NE(box, nullptr);
                if (closeButton) {
                    box->close();
                } else {
                    QWidget* focus = QApplication::focusWidget();
                    QTest::keyClick(focus ? focus : box, Qt::Key_Escape);
                }
                if (!box->isVisible()) return;
                stayed = true;
                // Any button will do to end a box that ignored the attempt, since its answer is
                // not compared when 0 is expected.
                box->findChildren<QPushButton*>().back()->click();
            });
            const int answer = ShowMessageBox(nullptr, "Go on?", MB_ICONQUESTION, c.style);
            EXPECT_EQ(stayed, c.expected == 0);
            if (c.expected != 0) {
                EXPECT_EQ(answer, c.expected);
            }
        }
    }
}

TEST_F(MessageBoxTest, AWorkerThreadsMessageIsShownOnTheUiThread)
{
    QThread* answeredOn = nullptr;
    // Records the thread on which the request is answered and returns Retry, which has to travel
    // back to the worker as its result.
    ScopedMessageBoxResponder scope([&](const MessageBoxRequest&) {
        answeredOn = QThread::currentThread();
        return MessageBoxResponse{IDRETRY, false};
    });
    // The value -1 is no button's number, so it can mark that the worker has no answer yet.
    std::atomic<int> result{-1};
    // The worker waits in ShowMessageBox until the UI thread handles its request, so this thread
    // has to keep processing events. Joining before the result arrives would leave both threads
    // waiting for each other.
    std::thread worker([&] { result = ShowMessageBox(nullptr, "x", 0, MB_RETRYCANCEL); });
    while (result == -1) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(result, IDRETRY);
    // The answer must have been given on the application's thread, although the call came from the
    // worker.
    EXPECT_EQ(answeredOn, qApp->thread());
}
