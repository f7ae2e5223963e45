// A print server that accepts connections and never answers (a hung scheduler, a firewall that
// swallows the replies): File > Print keeps the window answering, says within about ten
// seconds that the server does not answer and offers the PDF file instead, and its Cancel ends
// the wait at once; asking again while the first lookup is still stuck starts no second one.
// CUPS_SERVER points at the silent server before anything in this program asks CUPS.
#include <QApplication>
#include <QComboBox>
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
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/printing/ui/ContactSheetDlg.h"
#include "main/printing/ui/PageSetupDlg.h"
#include "main/printing/ui/PrintWizStartPage.h"
#include "main/printing/ui/PrintWizard.h"
#include "main/printing/ui/PrinterLookup.h"
#include "main/printing/ui/tests/PrintTestSupport.h"
#include "resources/TextIds.h"
#include "testsupport/Ceilings.h"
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
            events.push_back("returned");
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

    // What happened on the window's thread, in order.
    std::vector<std::string> events;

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
    // The question whether to print to a PDF file instead is answered No.
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDNO, false};
    });
    bool sawWizard = false;
    ModalDialogDriver driver({[&](QWidget* box) {
        sawWizard = qobject_cast<QWizard*>(box) != nullptr;
        box->close();
        return true;
    }});
    window.ClickPrint();
    EXPECT_EQ(window.Result(), 0);
    EXPECT_EQ(driver.Done(), 0u);
    EXPECT_FALSE(sawWizard);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], LoadResString(IDS_PRINT_SERVER_NO_ANSWER_PDF));
    // About ten seconds, not the minutes libcups would wait.
    EXPECT_GE(window.Elapsed(), 9000);
    EXPECT_LT(window.Elapsed(), 15000);
    EXPECT_LT(window.LongestGap(), testsupport::kAtOnceCeilingMs);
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
    EXPECT_LT(sinceCancel.elapsed(), testsupport::kAtOnceCeilingMs);
    EXPECT_EQ(window.Result(), 0);
    EXPECT_EQ(boxes, 0);
    EXPECT_LT(window.LongestGap(), testsupport::kAtOnceCeilingMs);
    EXPECT_TRUE(window.Window()->isEnabled());
}

// The contact-sheet dialog's button that takes the page size from a printer: the same wait, a
// message that says so, the PDF file's papers offered, and the dialog answering throughout.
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
    int listed = 0;
    ModalDialogDriver driver(
        {printtest::KeepTextsAndClose(message), [&](QWidget* window) {
             auto* setup = qobject_cast<CPageSetupDlg*>(window);
             if (!setup) return false;
             listed = FindControl<QComboBox>(setup, CPageSetupDlg::IDC_SETUP_PRINTER)->count();
             setup->reject();
             return true;
         }});
    QElapsedTimer clock;
    clock.start();
    watch.Start();
    QTest::mouseClick(FindControl<QPushButton>(&dialog, CContactSheetDlg::IDC_FROM_PRINTER),
                      Qt::LeftButton);
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(driver.Done(), 2u);
    EXPECT_EQ(listed, 1);
    EXPECT_TRUE(message.contains(ResText(IDS_PRINT_SERVER_NO_ANSWER_PAPERS)))
        << message.toStdString();
    EXPECT_GE(elapsed, 9000);
    EXPECT_LT(elapsed, 15000);
    EXPECT_LT(watch.LongestGap(), testsupport::kAtOnceCeilingMs);
    EXPECT_EQ(FindControl<QLineEdit>(&dialog, CContactSheetDlg::IDC_WIDTH)->text(), width);
    EXPECT_TRUE(dialog.isEnabled());
}

// Print clicked again while the first lookup is still stuck in libcups: no second lookup
// starts, the window's events go on while it waits, and after the wait the user may print to a
// PDF file, the wizard then offering that alone.
TEST_F(NoAnswerTest, ARetryWaitsForTheStuckLookupAndOffersThePdfFile)
{
    PrintingWindow window;
    // The first try is cancelled as soon as its wait shows.
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        if (QWidget* progress = ProgressWindow()) {
            canceller.stop();
            QTest::mouseClick(FindControl<QPushButton>(progress, IDCANCEL), Qt::LeftButton);
        }
    });
    canceller.start(20);
    const int before = PrinterLookupsStarted();
    window.ClickPrint();
    ASSERT_EQ(window.Result(), 0);
    const int afterFirst = PrinterLookupsStarted();
    EXPECT_LE(afterFirst - before, 1);
    EXPECT_GE(afterFirst, 1);

    // The retry: a timer set before the click runs while the lookup is waited for, and the
    // question comes only after it.
    window.events.clear();
    QTimer::singleShot(0, [&] {
        window.events.push_back("timer");
        EXPECT_EQ(PrinterLookupsStarted(), afterFirst);
    });
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        window.events.push_back(request.text == LoadResString(IDS_PRINT_SERVER_NO_ANSWER_PDF)
                                    ? "question"
                                    : request.text);
        return MessageBoxResponse{IDYES, false};
    });
    QStringList printers;
    ModalDialogDriver driver({[&](QWidget* box) {
        auto* wizard = qobject_cast<CPrintWizard*>(box);
        if (!wizard) return false;
        window.events.push_back("wizard");
        printers = wizard->StartPage()->Printers();
        wizard->reject();
        return true;
    }});
    window.ClickPrint();
    EXPECT_EQ(PrinterLookupsStarted(), afterFirst);
    EXPECT_EQ(window.events, (std::vector<std::string>{"timer", "question", "wizard", "returned"}));
    EXPECT_EQ(printers, QStringList{PdfFilePrinterName()});
    EXPECT_TRUE(window.Window()->isEnabled());
}

}  // namespace
