// The modeless status dialog of work of open length: a bold text line over an endlessly moving
// bar, and a Cancel button when the work can be stopped. It disables its parent while it exists
// and repaints at once whenever its text changes; the work it waits for runs on a worker.
#pragma once

#include <QDialog>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <string>

class QWidget;

// Dialog template and controls of the status dialog.
enum : int
{
    IDD_STATUS = 2019,
    IDC_STATUS_BAR = 1013,
    IDC_STATUS_TEXT = 1014,
};

class CStatusDlg
{
public:
    // Creates the dialog at once, hidden, with the parent disabled.
    explicit CStatusDlg(QWidget* parent);
    ~CStatusDlg();
    CStatusDlg(const CStatusDlg&) = delete;
    CStatusDlg& operator=(const CStatusDlg&) = delete;

    // The dialog window; null once it is closed (or destroyed with its parent).
    QWidget* GetWindow() const;
    void ShowWindow();

    // Sets the text line when the window exists and repaints it.
    void SetText(const std::string& text);
    // Text of that number; 0 sets an empty text.
    void SetTextId(uint32_t textId);

    // Offers Cancel (before the window is shown): a button, and Escape and the close box act as
    // it. Cancel only raises a flag the work polls, and cannot be pressed twice. Without it the
    // work alone decides when the window goes, and Escape and the close box do nothing.
    void OfferCancel();
    bool IsCancelled() const { return m_cancelled; }

    // Enables the parent again and destroys the window.
    void Close();

private:
    void OnCancel();

    QPointer<QDialog> m_window;
    QPointer<QWidget> m_parent;
    std::atomic<bool> m_cancelled{false};
};
