// A machine without printers: the print wizard still opens, offering the PDF file alone; its
// print asks where to save, replaces a file of the user's only after a question naming it, and
// writes a document pdfinfo reads. The contact sheet's printer button offers the PDF file's
// papers the same way.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPageLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWizard>
#include <gtest/gtest.h>

#include "framework/QvApp.h"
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
#include "testsupport/CupsServer.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FileBytes.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/ToolOutput.h"

namespace {

// A scheduler without any queue, started before anything in this program asks CUPS.
testsupport::CupsServer* g_emptyServer = nullptr;

class EmptySchedulerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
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
        ASSERT_TRUE(g_emptyServer) << EmptySchedulerEnvironment::s_error;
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

ModalDialogDriver::Step SaveAs(const std::string& path)
{
    return [path](QWidget* window) {
        auto* files = qobject_cast<QFileDialog*>(window);
        if (!files) return false;
        files->selectFile(QString::fromStdString(path));
        QTimer::singleShot(0, files, [files] { static_cast<QDialog*>(files)->accept(); });
        return true;
    };
}

TEST_F(NoPrinter, TheWizardPrintsToAPdfFileAfterAskingWhereAndBeforeReplacingTheUsersFile)
{
    const std::vector<std::string> pictures = {
        printtest::QuarterPicture(Scratch(), "a.png", 120, 80),
        printtest::QuarterPicture(Scratch(), "b.png", 80, 120)};
    const std::string target = Scratch() + "/print.pdf";
    const std::string usersBytes = "the user's own file";
    ASSERT_TRUE(platform::WriteFileAtomically(target, usersBytes));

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
         SaveAs(target),
         [&](QWidget* window) {
             // After No: the wizard is back, the user's file untouched.
             if (window != shown) return false;
             keptAfterNo = testsupport::ReadWholeFile(target) == usersBytes;
             openAfterNo = window->isVisible();
             ClickFinishLater(shown);
             return true;
         },
         SaveAs(target)});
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

}  // namespace
