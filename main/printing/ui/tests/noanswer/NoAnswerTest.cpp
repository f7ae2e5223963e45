// A print server that accepts connections and never answers (a hung scheduler, a firewall that
// swallows the replies): File > Print keeps the window answering, says within about ten
// seconds that the server does not answer, and its Cancel ends the wait at once. CUPS_SERVER
// points at the silent server before anything in this program asks CUPS.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWizard>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>

#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/printing/ui/ContactSheetDlg.h"
#include "main/printing/ui/PrintWizard.h"
#include "main/printing/ui/tests/PrintTestSupport.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/UserInput.h"

namespace {

// A window with a Print button that opens the wizard as File > Print does, and a clock that
// ticks on the window's thread: the longest gap between its ticks is how long the window was
// deaf.
class PrintingWindow
{
public:
    PrintingWindow()
    {
        auto* layout = new QVBoxLayout(&m_window);
        m_print = new QPushButton("Print", &m_window);
        layout->addWidget(m_print);
        QObject::connect(m_print, &QPushButton::clicked, [this] {
            m_clock.start();
            m_result = RunPrintWizard(&m_window, {"/nonexistent.jpg"}, false);
            m_elapsed = m_clock.elapsed();
        });
        m_watch.Start();
        m_window.show();
    }

    // Clicks Print; returns once the wizard's command has ended.
    void ClickPrint()
    {
        m_watch.Start();
        QTest::mouseClick(m_print, Qt::LeftButton);
    }
    int Result() const { return m_result; }
    qint64 Elapsed() const { return m_elapsed; }
    qint64 LongestGap() const { return m_watch.LongestGap(); }
    QWidget* Window() { return &m_window; }

private:
    QWidget m_window;
    QPushButton* m_print;
    printtest::EventLoopWatch m_watch;
    QElapsedTimer m_clock;
    qint64 m_elapsed = 0;
    int m_result = -1;
};

// The visible progress window of the lookup, or null (it is made hidden, as a child of the
// window that asked, and shows only when the answer is slow).
QWidget* ProgressWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QWidget* bar = FindControl<QWidget>(window, IDC_PROGRESS_BAR);
        if (bar && bar->window() == window && window->isVisible()) return window;
    }
    return nullptr;
}

class NoAnswerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(s_server->Address().empty());
        setenv("CUPS_SERVER", s_server->Address().c_str(), 1);
    }
    // Never closed: lookups given up on still wait on its connections, and must go on waiting
    // until the program has ended.
    static printtest::SilentServer* const s_server;
    testsupport::EnglishTexts m_english;
};
printtest::SilentServer* const NoAnswerTest::s_server = new printtest::SilentServer;

TEST_F(NoAnswerTest, PrintSaysTheServerDoesNotAnswerWhileTheWindowAnswers)
{
    PrintingWindow window;
    bool sawProgress = false;
    bool ownerDisabled = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (ProgressWindow()) {
            sawProgress = true;
            ownerDisabled = ownerDisabled || !window.Window()->isEnabled();
        }
    });
    watch.start(50);
    QString message;
    bool sawWizard = false;
    ModalDialogDriver driver({[&](QWidget* box) {
        sawWizard = qobject_cast<QWizard*>(box) != nullptr;
        for (QLabel* label : box->findChildren<QLabel*>()) message += label->text();
        box->close();
        return true;
    }});
    window.ClickPrint();
    EXPECT_EQ(window.Result(), 0);
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_FALSE(sawWizard);
    EXPECT_TRUE(message.contains(ResText(IDS_PRINT_SERVER_NO_ANSWER))) << message.toStdString();
    // About ten seconds, not the minutes libcups would wait.
    EXPECT_GE(window.Elapsed(), 9000);
    EXPECT_LT(window.Elapsed(), 15000);
    EXPECT_LT(window.LongestGap(), 1000);
    // The wait showed itself, over the disabled window that asked.
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(window.Window()->isEnabled());
}

TEST_F(NoAnswerTest, CancelEndsTheWaitAtOnce)
{
    PrintingWindow window;
    QElapsedTimer sinceCancel;
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        QWidget* progress = ProgressWindow();
        if (!progress || sinceCancel.isValid()) return;
        auto* cancel = FindControl<QPushButton>(progress, IDCANCEL);
        if (!cancel) return;
        sinceCancel.start();
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    canceller.start(50);
    int boxes = 0;
    ModalDialogDriver driver({[&](QWidget* box) {
        ++boxes;
        box->close();
        return true;
    }});
    window.ClickPrint();
    ASSERT_TRUE(sinceCancel.isValid());
    EXPECT_LT(sinceCancel.elapsed(), 1000);
    EXPECT_EQ(window.Result(), 0);
    EXPECT_EQ(boxes, 0);
    EXPECT_LT(window.LongestGap(), 1000);
    EXPECT_TRUE(window.Window()->isEnabled());
}

// The contact-sheet dialog's button that takes the page size from a printer: the same wait,
// the same message, and the dialog answering throughout.
TEST_F(NoAnswerTest, ThePrinterButtonOfTheContactSheetSaysTheServerDoesNotAnswer)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    CContactSheetDlg dialog(nullptr);
    dialog.outputFolder = "/tmp";
    dialog.show();
    const QString width = FindControl<QLineEdit>(&dialog, CContactSheetDlg::IDC_WIDTH)->text();
    printtest::EventLoopWatch watch;
    QString message;
    ModalDialogDriver driver({printtest::KeepTextsAndClose(message)});
    QElapsedTimer clock;
    clock.start();
    watch.Start();
    QTest::mouseClick(FindControl<QPushButton>(&dialog, CContactSheetDlg::IDC_FROM_PRINTER),
                      Qt::LeftButton);
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_TRUE(message.contains(ResText(IDS_PRINT_SERVER_NO_ANSWER))) << message.toStdString();
    EXPECT_GE(elapsed, 9000);
    EXPECT_LT(elapsed, 15000);
    EXPECT_LT(watch.LongestGap(), 1000);
    EXPECT_EQ(FindControl<QLineEdit>(&dialog, CContactSheetDlg::IDC_WIDTH)->text(), width);
    EXPECT_TRUE(dialog.isEnabled());
}

}  // namespace
