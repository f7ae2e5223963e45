/*
 * Offers the devices in a list and hands the choice back through two strings of the caller, which
 * also name the line selected at the start. The free functions at the end are separate from the
 * dialog: they start the eject thread and give it the function that reports a failure.
 */
#include "main/download/ui/UsbEjectDlg.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"

// The two strings are kept as references, so the caller's variables must outlive the dialog. The
// device list is held as a member of its own.
CDevicesUSBDlg::CDevicesUSBDlg(QWidget* parent, const UsbDeviceList& devices,
                               std::string& description, std::string& location)
    : QDialog(parent), m_devices(devices), m_description(description), m_location(location)
{
    m_list = new QListWidget(this);
    SetControlId(m_list, IDC_DEVICE_LIST);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), IDOK);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), IDCANCEL);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDevicesUSBDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDevicesUSBDlg::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &CDevicesUSBDlg::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    ApplyDialogTexts(this, IDD);
    OnInitDialog();
}

void CDevicesUSBDlg::OnInitDialog()
{
    for (size_t i = 0; i < m_devices.size(); ++i) {
        const UsbDevice& device = m_devices[i];
        auto* item = new QListWidgetItem(QString::fromStdString(UsbDeviceLineText(device)));
        // The line carries its index in m_devices, which accept uses to find the device again.
        // m_devices must therefore keep its order while the dialog is open.
        item->setData(Qt::UserRole, static_cast<qulonglong>(i));
        m_list->addItem(item);
        // Both parts must match, which tells apart two devices with the same description at
        // different locations. Without a match no line is preselected.
        if (device.description == m_description && device.location == m_location)
            m_list->setCurrentItem(item);
    }
}

int CDevicesUSBDlg::DoModal() { return exec(); }

// Reached by the OK button and by a double click on a line. The caller's strings are written here
// only, before the base class closes the dialog, so Cancel leaves them as they were.
void CDevicesUSBDlg::accept()
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        m_description.clear();
        m_location.clear();
    } else {
        const UsbDevice& device = m_devices.at(selected.front()->data(Qt::UserRole).toULongLong());
        m_description = device.description;
        m_location = device.location;
    }
    QDialog::accept();
}

void ShowUsbEjectFailure()
{
    ShowMessage(nullptr, IDS_USB_EJECT_FAILED, MB_ICONERROR, MB_OK, IDS_USB_EJECT_FAILED);
}

void StartDisconnectUsbThread() { CDisconnectUSBThread::Start(&ShowUsbEjectFailure); }
