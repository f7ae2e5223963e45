// A machine without printers: the print wizard does not open; the desktop's print dialog
// appears instead and the caller gets 0.
#include <QApplication>
#include <QPrintDialog>
#include <QWizard>
#include <gtest/gtest.h>

#include "main/printing/ui/PrintWizard.h"
#include "testsupport/CupsServer.h"
#include "testsupport/ModalDialogDriver.h"

namespace {

TEST(NoPrinter, PrintDialogInsteadOfTheWizard)
{
    // A scheduler without any queue, asked before anything in this program asks CUPS.
    testsupport::CupsServer server;
    ASSERT_TRUE(server.Start("")) << server.Error();

    bool sawWizard = false;
    bool sawPrintDialog = false;
    ModalDialogDriver driver({[&](QWidget* window) {
        sawWizard = qobject_cast<QWizard*>(window) != nullptr;
        sawPrintDialog = qobject_cast<QPrintDialog*>(window) != nullptr;
        window->close();
        return true;
    }});
    EXPECT_EQ(RunPrintWizard(nullptr, {"/nonexistent.jpg"}, false), 0);
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_TRUE(sawPrintDialog);
    EXPECT_FALSE(sawWizard);
}

}  // namespace
