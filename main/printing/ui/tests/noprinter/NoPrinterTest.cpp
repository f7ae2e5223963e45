// A machine without printers: the print wizard does not open; the program says that no printer
// is installed (not a print-to-file dialog whose Print writes nothing) and the caller gets 0.
#include <QApplication>
#include <QLabel>
#include <QPrintDialog>
#include <QWizard>
#include <gtest/gtest.h>

#include "framework/ResourceUi.h"
#include "main/printing/ui/PrintWizard.h"
#include "resources/TextIds.h"
#include "testsupport/CupsServer.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/ModalDialogDriver.h"

namespace {

TEST(NoPrinter, TheProgramSaysNoPrinterIsInstalled)
{
    // A scheduler without any queue, asked before anything in this program asks CUPS.
    testsupport::CupsServer server;
    ASSERT_TRUE(server.Start("")) << server.Error();
    testsupport::EnglishTexts english;

    bool sawWizard = false;
    bool sawPrintDialog = false;
    QString message;
    ModalDialogDriver driver({[&](QWidget* window) {
        sawWizard = qobject_cast<QWizard*>(window) != nullptr;
        sawPrintDialog = qobject_cast<QPrintDialog*>(window) != nullptr;
        for (QLabel* label : window->findChildren<QLabel*>()) message += label->text();
        window->close();
        return true;
    }});
    EXPECT_EQ(RunPrintWizard(nullptr, {"/nonexistent.jpg"}, false), 0);
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_FALSE(sawPrintDialog);
    EXPECT_FALSE(sawWizard);
    EXPECT_TRUE(message.contains(ResText(IDS_PRINT_NO_PRINTER))) << message.toStdString();
}

}  // namespace
