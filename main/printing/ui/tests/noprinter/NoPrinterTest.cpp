// A machine without printers: the print wizard still opens, offering the PDF file alone; its
// print asks where to save, replaces a file of the user's only after a question naming it, and
// writes a document pdfinfo reads. The contact sheet's printer button offers the PDF file's
// papers the same way.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWizard>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/printing/PrinterDevModes.h"
#include "main/printing/ui/ContactSheetDlg.h"
#include "main/printing/ui/PageSetupDlg.h"
#include "main/printing/ui/PrintWizStartPage.h"
#include "main/printing/ui/PrintWizard.h"
#include "main/printing/ui/PrinterLookup.h"
#include "main/printing/ui/tests/PrintTestSupport.h"
#include "platform/AtomicFile.h"
#include "resources/TextIds.h"
#include "testsupport/ChooseFile.h"
#include "testsupport/CupsServer.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/SmallDisk.h"
#include "testsupport/ToolOutput.h"

namespace {

// A scheduler without any queue, started before anything in this program asks CUPS.
testsupport::CupsServer* g_emptyServer = nullptr;

class EmptySchedulerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The run on a small disk is a child of this program and asks the parent's scheduler;
        // the run without any print server has none.
        if (std::getenv("LUMBRA_TEST_SMALL_DISK") || std::getenv("LUMBRA_TEST_NO_SERVER")) return;
        m_server = std::make_unique<testsupport::CupsServer>();
        if (m_server->Start(""))
            g_emptyServer = m_server.get();
        else
            s_error = m_server->Error();
    }
    void TearDown() override
    {
        g_emptyServer = nullptr;
        m_server.reset();
    }
    static std::string s_error;

private:
    std::unique_ptr<testsupport::CupsServer> m_server;
};
std::string EmptySchedulerEnvironment::s_error;
[[maybe_unused]] auto* const g_emptyEnvironment =
    ::testing::AddGlobalTestEnvironment(new EmptySchedulerEnvironment);

// The paper the PDF file starts with: that of the user's region.
QPageSize RegionPaper()
{
    return QPageSize(QLocale::system().measurementSystem() == QLocale::ImperialUSSystem
                         ? QPageSize::Letter
                         : QPageSize::A4);
}

class NoPrinter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_emptyServer || std::getenv("LUMBRA_TEST_SMALL_DISK") ||
                    std::getenv("LUMBRA_TEST_NO_SERVER"))
            << EmptySchedulerEnvironment::s_error;
        ASSERT_TRUE(m_scratch.isValid());
        REQUIRE_TOOL("pdfinfo");
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
    }
    std::string Scratch() const { return m_scratch.path().toStdString(); }

    CqvApp m_app;
    testsupport::EnglishTexts m_english;
    QTemporaryDir m_scratch{QDir::tempPath() + "/lumbra-noprinter-XXXXXX"};
};

// The wizard's Finish, clicked once the driver's step has returned (it opens nested windows).
void ClickFinishLater(QWizard* wizard)
{
    QTimer::singleShot(0, wizard, [wizard] {
        QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
    });
}

TEST_F(NoPrinter, TheWizardPrintsToAPdfFileAfterAskingWhereAndBeforeReplacingTheUsersFile)
{
    const std::vector<std::string> pictures = {
        printtest::QuarterPicture(Scratch(), "a.png", 120, 80),
        printtest::QuarterPicture(Scratch(), "b.png", 80, 120)};
    const std::string target = Scratch() + "/print.pdf";
    const std::string usersBytes = "the user's own file";
    ASSERT_TRUE(platform::WriteFileAtomically(target, usersBytes, platform::Links::Replace));

    // The first answer keeps the user's file; the second lets the print replace it.
    std::vector<std::string> questions;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        questions.push_back(request.text);
        return MessageBoxResponse{questions.size() == 1 ? IDNO : IDYES, false};
    });
    QStringList printers;
    bool keptAfterNo = false;
    bool openAfterNo = false;
    QWizard* shown = nullptr;
    bool draft = false;
    ModalDialogDriver driver(
        {[&](QWidget* window) {
             auto* wizard = qobject_cast<CPrintWizard*>(window);
             if (!wizard) return false;
             shown = wizard;
             printers = wizard->StartPage()->Printers();
             // Draft quality: pages of 100 dots per inch, quick to make.
             auto* quality = FindControl<QComboBox>(wizard->StartPage(), IDC_PRINT_QUALITY);
             quality->setFocus();
             QTest::keyClick(quality, Qt::Key_Down);
             QTest::keyClick(quality, Qt::Key_Down);
             draft = wizard->GetPrinterGeometry().dpiY == 100;
             QTest::mouseClick(wizard->button(QWizard::NextButton), Qt::LeftButton);
             ClickFinishLater(wizard);
             return true;
         },
         testsupport::ChooseFile(target),
         [&](QWidget* window) {
             // After No: the wizard is back, the user's file untouched.
             if (window != shown) return false;
             keptAfterNo = testsupport::ReadWholeFile(target) == usersBytes;
             openAfterNo = window->isVisible();
             ClickFinishLater(shown);
             return true;
         },
         testsupport::ChooseFile(target)});
    EXPECT_EQ(RunPrintWizard(nullptr, pictures, false), QDialog::Accepted);
    EXPECT_EQ(driver.Done(), 4u);
    EXPECT_EQ(printers, QStringList{PdfFilePrinterName()});
    EXPECT_TRUE(draft);
    ASSERT_EQ(questions.size(), 2u);
    for (const std::string& question : questions)
        EXPECT_NE(question.find(target), std::string::npos) << question;
    EXPECT_TRUE(keptAfterNo);
    EXPECT_TRUE(openAfterNo);

    const printtest::PdfInfo info = printtest::ReadPdfInfo(target);
    EXPECT_EQ(info.pages, 2);
    const QSizeF paper = RegionPaper().size(QPageSize::Point);
    EXPECT_NEAR(info.widthPt, paper.width(), 1);
    EXPECT_NEAR(info.heightPt, paper.height(), 1);
    // Nothing of the writing is left beside it.
    EXPECT_EQ(QDir(m_scratch.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(NoPrinter, TheContactSheetTakesItsPageFromThePdfFilesPaper)
{
    // As the PDF file's driver proposes it, whatever an earlier wizard chose.
    FreePrinterDevModes();
    CContactSheetDlg dialog(nullptr);
    dialog.outputFolder = Scratch();
    dialog.show();
    int listed = 0;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* setup = qobject_cast<CPageSetupDlg*>(window);
        if (!setup) return false;
        listed = FindControl<QComboBox>(setup, CPageSetupDlg::IDC_SETUP_PRINTER)->count();
        QTimer::singleShot(0, setup, [setup] {
            QTest::mouseClick(FindControl<QPushButton>(setup, 1), Qt::LeftButton);
        });
        return true;
    }});
    QTest::mouseClick(FindControl<QPushButton>(&dialog, CContactSheetDlg::IDC_FROM_PRINTER),
                      Qt::LeftButton);
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_EQ(listed, 1);
    // The whole paper (a PDF page has no unprintable edge) at the printing resolution.
    const QRect whole =
        QPageLayout(RegionPaper(), QPageLayout::Portrait, QMarginsF()).fullRectPixels(300);
    EXPECT_EQ(FindControl<QLineEdit>(&dialog, CContactSheetDlg::IDC_WIDTH)->text().toInt(),
              whole.width());
    EXPECT_EQ(FindControl<QLineEdit>(&dialog, CContactSheetDlg::IDC_HEIGHT)->text().toInt(),
              whole.height());
}

// The user prints to a PDF file over a PDF of their own, in a folder where the document cannot
// be written whole (a full disk, a file-size limit): the user is told, naming the file and the
// system's reason; the user's PDF stays byte for byte (cmp) and still reads as a PDF (pdfinfo);
// nothing of the writing is left beside it. fileSizeLimit, when not 0, is the process's file-size
// limit while the wizard runs.
void PrintOverTheUsersPdfWhereItCannotBeWritten(const std::string& folder,
                                                const std::string& scratch,
                                                const std::string& reason, rlim_t fileSizeLimit = 0)
{
    const std::string target = folder + "/print.pdf";
    {
        QPdfWriter usersPdf(QString::fromStdString(target));
        QPainter painter(&usersPdf);
        painter.drawText(QPointF(100, 100), "The user's own document");
    }
    const std::string kept = scratch + "/kept.pdf";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(target), QString::fromStdString(kept)));
    ASSERT_EQ(printtest::ReadPdfInfo(target).pages, 1);
    const std::string picture = printtest::NoisePicture(scratch, "noise.png", 900, 600);
    printtest::PdfPrintRun run;
    {
        std::optional<testsupport::FileSizeLimit> limit;
        if (fileSizeLimit != 0) limit.emplace(fileSizeLimit);
        run = printtest::PrintToPdfFile(target, {picture});
    }
    EXPECT_EQ(run.result, QDialog::Rejected);
    EXPECT_EQ(run.windows, 3u);
    // The question whether to replace the user's file, then what went wrong.
    ASSERT_EQ(run.messages.size(), 2u);
    EXPECT_NE(run.messages[0].find(target), std::string::npos) << run.messages[0];
    EXPECT_EQ(run.messages[1], FormatResString(IDS_PRINT_PDF_WRITE_FAILED, target, reason));

    int same = -1;
    testsupport::RunTool("cmp", {QString::fromStdString(kept), QString::fromStdString(target)},
                         &same);
    EXPECT_EQ(same, 0) << "the user's PDF changed";
    std::string complaints;
    testsupport::RunTool("pdfinfo", {QString::fromStdString(target)}, nullptr, &complaints);
    EXPECT_EQ(complaints, "");
    EXPECT_EQ(printtest::ReadPdfInfo(target).pages, 1);
    EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden),
              QStringList{"print.pdf"});
}

// Run by the next test on a disk of 300 KB.
TEST_F(NoPrinter, DISABLED_APdfFileThatCannotBeWrittenIsReportedAndTheUsersFileStays)
{
    const char* disk = std::getenv("LUMBRA_TEST_SMALL_DISK");
    ASSERT_TRUE(disk);
    PrintOverTheUsersPdfWhereItCannotBeWritten(disk, Scratch(), std::strerror(ENOSPC));
}

TEST_F(NoPrinter, APdfFileThatCannotBeWrittenIsReportedOnAFullDisk)
{
    REQUIRE_TOOL("unshare");
    REQUIRE_TOOL("cmp");
    EXPECT_TRUE(testsupport::PassesOnASmallDisk(
        "NoPrinter.DISABLED_APdfFileThatCannotBeWrittenIsReportedAndTheUsersFileStays", 120000,
        "300k"));
}

// The same under a file-size limit of 200 KB (ulimit -f): the write fails with EFBIG.
TEST_F(NoPrinter, APdfFileThatCannotBeWrittenIsReportedUnderAFileSizeLimit)
{
    REQUIRE_TOOL("cmp");
    const std::string folder = Scratch() + "/limited";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    PrintOverTheUsersPdfWhereItCannotBeWritten(folder, Scratch(), std::strerror(EFBIG), 200 * 1024);
}

// Run by the next test with CUPS_SERVER at a port where nothing listens: the wizard offers the
// PDF file alone and writes it.
TEST_F(NoPrinter, DISABLED_WithoutAPrintServerTheWizardWritesAPdfFile)
{
    ASSERT_TRUE(std::getenv("LUMBRA_TEST_NO_SERVER"));
    const std::string target = Scratch() + "/alone.pdf";
    QStringList printers;
    ModalDialogDriver driver({[&](QWidget* window) {
                                  auto* wizard = qobject_cast<CPrintWizard*>(window);
                                  if (!wizard) return false;
                                  printers = wizard->StartPage()->Printers();
                                  QTest::mouseClick(wizard->button(QWizard::NextButton),
                                                    Qt::LeftButton);
                                  ClickFinishLater(wizard);
                                  return true;
                              },
                              testsupport::ChooseFile(target)});
    EXPECT_EQ(
        RunPrintWizard(nullptr, {printtest::QuarterPicture(Scratch(), "a.png", 60, 40)}, false),
        QDialog::Accepted);
    EXPECT_EQ(printers, QStringList{PdfFilePrinterName()});
    EXPECT_EQ(printtest::ReadPdfInfo(target).pages, 1);
}

TEST_F(NoPrinter, WithoutAPrintServerTheWizardWritesAPdfFile)
{
    // A loopback port that was free a moment ago: connections to it are refused.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof bound;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&bound), length), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    close(probe);
    const QString address = "127.0.0.1:" + QString::number(ntohs(bound.sin_port));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CUPS_SERVER", address);
    environment.insert("LUMBRA_TEST_NO_SERVER", "1");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests",
                 "--gtest_filter=NoPrinter.DISABLED_WithoutAPrintServerTheWizardWritesAPdfFile"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
