/*
 * Passes a chosen source on to the shared transfer engine; running the dialog or ejecting the
 * camera only reports the function as unavailable.
 */
#include "main/download/DownloadDlg.h"

#include "main/core/Unavailable.h"
#include "main/download/FileTransferer.h"

CDownloadDlg::CDownloadDlg(QWidget* parent) : m_parent(parent) {}

void CDownloadDlg::SetSource(const std::string& source)
{
    GetFileTransferer().SetSource(source);
}

int CDownloadDlg::DoModal()
{
    ShowUnavailable("The download dialog");
    return 0;
}

void StartDisconnectUsbThread()
{
    ShowUnavailable("Ejecting the USB camera");
}
