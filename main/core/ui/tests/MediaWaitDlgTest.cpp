// The window that waits for a blank disc: its texts and icon, that it does not block its owner,
// and that every way of cancelling it aborts the burning before it closes.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <atomic>

#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/WaitCdDlg.h"
#include "testsupport/EnglishTexts.h"

TEST(MediaWaitDlgTest, WaitForDiscShowsItsTextsModelessOverItsOwner)
{
    // The English texts are put in place before the dialog is built, because the checks below look
    // for the literal words "blank" and "Cancel".
    testsupport::EnglishTexts english;
    QDialog burn;
    burn.show();
    std::atomic<bool> abort{false};
    CWaitCdDlg wait(&burn, &abort);
    wait.show();
    // The checks wait until the window is really on screen, so they see it as the user would.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wait));
    EXPECT_FALSE(wait.isModal());
    EXPECT_EQ(wait.parentWidget(), &burn);
    EXPECT_FALSE(wait.windowTitle().isEmpty());
    EXPECT_EQ(wait.windowTitle(), ResDialogCaption(IDD_WAIT_CD));
    auto* text = FindControl<QLabel>(&wait, IDC_WAIT_CD_TEXT);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains("blank")) << text->text().toStdString();
    EXPECT_FALSE(wait.windowIcon().isNull());
    EXPECT_EQ(FindControl<QPushButton>(&wait, IDCANCEL)->text(), "Cancel");
    // Merely showing the window must leave the flag alone. A flag set here would stop the burning
    // before anyone cancelled.
    EXPECT_FALSE(abort.load());
}

TEST(MediaWaitDlgTest, EveryCancelAbortsTheBurningAndCloses)
{
    testsupport::EnglishTexts english;
    enum How
    {
        kButton,
        kEscape,
        kCloseWindow,
    };
    // Each way of cancelling gets its own owner, flag and window, so a flag set by one pass cannot
    // satisfy the next.
    for (const How how : {kButton, kEscape, kCloseWindow}) {
        SCOPED_TRACE(how);
        QDialog burn;
        std::atomic<bool> abort{false};
        CWaitCdDlg wait(&burn, &abort);
        wait.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wait));
        switch (how) {
            case kButton:
                QTest::mouseClick(FindControl<QPushButton>(&wait, IDCANCEL), Qt::LeftButton);
                break;
            case kEscape:
                QTest::keyClick(&wait, Qt::Key_Escape);
                break;
            case kCloseWindow:
                wait.close();
                break;
        }
        EXPECT_TRUE(abort.load());
        EXPECT_FALSE(wait.isVisible());
        EXPECT_EQ(wait.result(), QDialog::Rejected);
    }

    // The callback form: told once per cancel.
    int aborted = 0;
    // This form needs neither an owner nor a flag. The counter tells one call from two: a cancel
    // that reported both the button click and the closing that follows it would give 2.
    CWaitCdDlg wait(nullptr, [&] { ++aborted; });
    wait.show();
    QTest::mouseClick(FindControl<QPushButton>(&wait, IDCANCEL), Qt::LeftButton);
    EXPECT_EQ(aborted, 1);
}
