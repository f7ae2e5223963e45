// The viewer's Print command (Ctrl+P) reaches the print wizard through the application's links
// with the shown picture; on a machine without printers the wizard offers the PDF file alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWizard>
#include <algorithm>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "main/app/AppCommands.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/MessageBox.h"
#include "main/printing/ui/PrintWizStartPage.h"
#include "main/printing/ui/PrintWizard.h"
#include "main/printing/ui/PrinterLookup.h"
#include "main/viewer/ui/ImageViewer.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "testsupport/CupsServer.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "main/printing/ui/tests/PrintTestSupport.h"

namespace {

TEST(PrintLink, ViewerPrintKeyOpensThePrintPath)
{
    // No printer: a scheduler without queues, asked before anything here asks CUPS.
    testsupport::CupsServer server;
    ASSERT_TRUE(server.Start("")) << server.Error();
    testsupport::EnglishTexts english;
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    RegisterAppLinks();
    ASSERT_TRUE(GetAppLinks().runPrintWizard);
    ASSERT_TRUE(GetAppLinks().runPrintWizardOnePerPage);
    const std::string file =
        printtest::QuarterPicture(server.Folder().toStdString(), "shown.png", 64, 48);

    // The viewer's first-run hint is answered as the program's boxes are in tests.
    std::vector<std::string> messages;
    ScopedMessageBoxResponder boxes{[&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    }};
    std::vector<std::string> files;
    QStringList printers;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* wizard = qobject_cast<CPrintWizard*>(window);
        if (wizard) {
            files = wizard->Files();
            printers = wizard->StartPage()->Printers();
        }
        window->close();
        return true;
    }});
    QTimer::singleShot(0, [&] {
        CImageViewer* viewer = GetImageViewer();
        ASSERT_TRUE(viewer && viewer->isVisible());
        QApplication::setActiveWindow(viewer);
        QTest::keyClick(viewer, Qt::Key_P, Qt::ControlModifier);
        viewer->RunCommand(ID_CLOSE);
    });
    ShowImageViewer(nullptr, {file}, false, false, file);
    CloseImageViewer();
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_EQ(files, std::vector<std::string>{file});
    EXPECT_EQ(printers, QStringList{PdfFilePrinterName()});
}

}  // namespace
