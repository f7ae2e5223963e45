// The dialog that picks the USB camera to eject: its lines, the preselected device, and what
// OK, Cancel and an empty selection hand back; the message of a failed ejection.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/download/ui/UsbEjectDlg.h"
#include "resources/TextIds.h"

namespace {

QStringList Lines(const QListWidget* list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
}

TEST(DevicesUSBDlg, ListsDevicesAndHandsBackTheChoice)
{
    const UsbDeviceList devices = {
        {"Canon EOS", "Canon-EOS-1"}, {"Canon EOS", "Canon-EOS-2"}, {"Card Reader", ""}};
    std::string description = "Canon EOS";
    std::string location = "Canon-EOS-2";
    CDevicesUSBDlg dialog(nullptr, devices, description, location);
    auto* list = FindControl<QListWidget>(&dialog, CDevicesUSBDlg::IDC_DEVICE_LIST);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Lines(list),
              (QStringList{"Canon EOS @ Canon-EOS-1", "Canon EOS @ Canon-EOS-2", "Card Reader"}));
    // The device given is preselected by both strings, not by its description alone.
    EXPECT_EQ(list->currentRow(), 1);

    list->setCurrentRow(2);
    QTimer::singleShot(0, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            FindControl<QPushButton>(modal, IDOK)->click();
    });
    EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_EQ(description, "Card Reader");
    EXPECT_EQ(location, "");
}

TEST(DevicesUSBDlg, NoSelectionEmptiesTheChoiceAndCancelKeepsIt)
{
    const UsbDeviceList devices = {{"Canon EOS", "Canon-EOS-1"}};
    std::string description = "Nikon DSC";
    std::string location = "nk-1";
    {
        CDevicesUSBDlg dialog(nullptr, devices, description, location);
        auto* list = FindControl<QListWidget>(&dialog, CDevicesUSBDlg::IDC_DEVICE_LIST);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->selectedItems().isEmpty());
        FindControl<QPushButton>(&dialog, IDCANCEL)->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(description, "Nikon DSC");
        EXPECT_EQ(location, "nk-1");
    }
    CDevicesUSBDlg dialog(nullptr, devices, description, location);
    FindControl<QPushButton>(&dialog, IDOK)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(description, "");
    EXPECT_EQ(location, "");
}

// The ejection thread tells of a failure from its own thread: an error the user may silence,
// after which the next failure shows nothing.
TEST(UsbEjectFailure, IsAnErrorTheUserMaySilence)
{
    CqvApp app;
    ASSERT_TRUE(app.InitApp(""));
    ClumMessageBox::ForgetAnswer(IDS_USB_EJECT_FAILED);
    std::vector<MessageBoxRequest> shown;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        shown.push_back(request);
        return MessageBoxResponse{IDOK, true};
    });
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::atomic<bool> done{false};
        std::thread ejection([&done] {
            ShowUsbEjectFailure();
            done = true;
        });
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ejection.join();
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, MB_ICONERROR);
    EXPECT_TRUE(shown[0].checkBox);
    ClumMessageBox::ForgetAnswer(IDS_USB_EJECT_FAILED);
}

}  // namespace
