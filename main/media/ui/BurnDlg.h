// The burn dialog: writes the files chosen in the browser to a disc (or to an image file named as
// a drive). The user picks a recorder, a label, whether the files are added to the disc's last
// session and whether the disc is closed; the dialog can also blank a rewritable disc. The scan
// for recorders, the burn and the blanking run on the dialog's worker, so the window never waits
// on the drive; Burn turns into Stop while a burn runs.
#pragma once

#include <QDialog>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "framework/Worker.h"
#include "main/media/BurnOptions.h"
#include "main/media/DiscBurning.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class CWaitCdDlg;

// Dialog template and controls.
enum : int
{
    IDD_BURN = 2089,
    IDC_BURN_RECORDER = 1752,
    IDC_BURN_LABEL = 1559,
    IDC_BURN_LABEL_TEXT = 1757,
    IDC_BURN_FINALIZE = 1758,
    IDC_BURN_APPEND = 1759,
    // Shown under the Finalize box while an image file is the target.
    IDC_BURN_IMAGE_STAYS_OPEN = 1761,
    IDC_BURN_BURN = 1755,
    IDC_BURN_ERASE = 1756,
    IDC_BURN_PROGRESS = 1013,
    IDC_BURN_PHASE = 1014,
    IDC_BURN_RECORDER_SEPARATOR = 1414,
    IDC_BURN_DISC_SEPARATOR = 1754,
    IDC_BURN_PROGRESS_SEPARATOR = 1192,
    IDC_BURN_BUTTON_SEPARATOR = 1191,
};

class CBurnDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CBurnDlg(QWidget* parent);
    ~CBurnDlg() override;

    void SetFiles(const std::vector<std::string>& files) { m_files = files; }
    const std::vector<std::string>& Files() const { return m_files; }

    // Runs the dialog modally; the result is not used.
    int DoModal();

    // Closing while a burn runs stops it and closes when it has ended.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    class CJobListener;

    void OnBurn();
    void OnErase();
    void StartDriveScan();
    void OnDrivesScanned(const std::vector<disc::DiscDrive>& drives, bool scanned);
    void AddDrive(const disc::DiscDrive& drive);
    // Controls to the settings; false (after message 6021) for a label that is too long.
    bool ReadControls();
    // Disables every control but those that stay live during the job (Stop during a burn).
    void EnterBusy(bool burning);
    void LeaveBusy();
    void OnJobEnded(bool burning, int result, const std::string& error);
    void ShowPhase(int phase);
    void ShowWaitWindow(bool waiting);
    std::string SelectedDrive() const;
    // The Finalize box for the chosen target: the choice for real discs, or off and fixed for an
    // image file, which always stays open.
    void ShowFinalizeForTarget();

    std::vector<std::string> m_files;
    BurnOptions m_options;
    CqvSerializer m_settings;
    std::atomic<bool> m_stop{false};
    bool m_busy = false;
    bool m_burning = false;
    // The running job has begun to change the disc (writing, or blanking it first): only then
    // can a stop have left a write-once disc unusable.
    bool m_discTouched = false;
    bool m_closeWhenIdle = false;
    bool m_scanStarted = false;
    // The Finalize choice for real discs; the box shows it whenever a real drive is chosen, and
    // it alone goes to the settings, whatever an image file target showed meanwhile.
    bool m_discFinalize = true;
    bool m_imageTarget = false;
    QString m_burnText;

    QComboBox* m_recorders = nullptr;
    QLineEdit* m_label = nullptr;
    QCheckBox* m_finalize = nullptr;
    QCheckBox* m_append = nullptr;
    QLabel* m_imageNote = nullptr;
    QPushButton* m_burn = nullptr;
    QPushButton* m_erase = nullptr;
    QPushButton* m_close = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_phase = nullptr;
    std::unique_ptr<CWaitCdDlg> m_waitWindow;

    // Last: destroyed first, so that a job still running ends before the members it reports to.
    CWorker m_worker;
};
