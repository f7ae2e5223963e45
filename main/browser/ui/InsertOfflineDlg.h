// The window that asks for a removable medium (a memory card, a stick, a disc) when an offline
// picture is opened: it waits until the volume named by the picture's volume key is mounted,
// closes by itself, and tells the caller where the volume is mounted.
#pragma once

#include <QDialog>
#include <string>

#include "platform/Volumes.h"

class QLabel;
class QSocketNotifier;
class QTimer;

inline constexpr int IDD_INSERT_OFFLINE = 2079;
// The label of the awaited volume.
inline constexpr int IDC_INSERT_OFFLINE_LABEL = 1490;

class CInsertOfflineDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CInsertOfflineDlg(QWidget* parent = nullptr);
    ~CInsertOfflineDlg() override;

    // The key of the awaited volume ("serial:label:/path"); the label shown is the text between
    // the first and the second colon (to the end when there is no second colon).
    void SetVolume(const std::string& key);
    const std::string& GetVolumeKey() const { return m_key; }
    const std::string& GetLabel() const { return m_label; }

    // Shows the window modally. Returns Accepted at once, without ever showing it, when the
    // volume is mounted already; Accepted as soon as it appears; Rejected on Cancel.
    int exec() override;

    // The mount point of the volume found, with a trailing '/'; empty until it is found.
    std::string GetDrive() const { return m_drive; }

    // Looks at every mounted volume and stops at the first that CheckVolume accepts.
    virtual bool FindVolume();
    // True when volume is removable and the awaited key begins with its identity
    // "serial:label" (label as keys write it, letters compared without regard to case); then
    // its mount point becomes the drive found.
    virtual bool CheckVolume(const platform::Volume& volume);

    // How often the mounted volumes are looked at while waiting, besides the kernel's notice
    // of a change of the mount table (default 500 ms).
    void SetPollInterval(int milliseconds);

private:
    // OK: looks again and says so when the volume is still missing.
    void OnOk();
    // A timer tick or a mount-table change: closes the window once the volume is there.
    void OnPoll();

    std::string m_drive;
    std::string m_key;
    std::string m_label;
    QLabel* m_labelText = nullptr;
    QTimer* m_poll = nullptr;
    QSocketNotifier* m_mountChanges = nullptr;
    int m_mountInfo = -1;
};
