// The window that asks for a blank disc while the burner waits for one. It stands modeless over
// the burn dialog; its Cancel button aborts the burning.
#pragma once

#include <QDialog>
#include <atomic>
#include <functional>

inline constexpr int IDD_WAIT_CD = 2090;
// Its small window icon: a disc.
inline constexpr int IDI_WAIT_CD = 572;
// The request to insert a disc.
inline constexpr int IDC_WAIT_CD_TEXT = 1494;

class CWaitCdDlg : public QDialog
{
    Q_OBJECT
public:
    // onAbort runs when the user cancels (Cancel, Escape, or closing the window); the burn
    // engine learns through it that it is to stop.
    CWaitCdDlg(QWidget* parent, std::function<void()> onAbort);
    // The same with the abort flag that the burn engine polls: cancelling sets it.
    CWaitCdDlg(QWidget* parent, std::atomic<bool>* abortFlag);

public slots:
    void reject() override;

private:
    std::function<void()> m_onAbort;
};
