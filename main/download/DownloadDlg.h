// The camera download dialog, run modally for a source or the configured camera. The dialog
// itself is not built yet: running it says so.
#pragma once

#include <string>

class QWidget;

class CDownloadDlg
{
public:
    explicit CDownloadDlg(QWidget* parent);
    // Downloads from this source (a folder, a volume, or "sti:") instead of the camera.
    void SetSource(const std::string& source);
    int DoModal();

private:
    QWidget* m_parent;
};

// Ejects the configured USB camera on a thread of its own.
void StartDisconnectUsbThread();
