// The modeless progress dialog of long work (a worker's job, whose reports reach it on the UI
// thread): a bar, a text line, an optional preview, a Cancel button that only raises a flag the
// work polls, and an optional time-left line estimated from elapsed time and bar position.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "framework/Stopwatch.h"

class QImage;
class QSize;
class QWidget;

// Dialog template and controls of the progress dialog.
enum : int
{
    IDD_PROGRESS = 2003,
    IDC_PROGRESS_BAR = 1013,
    IDC_PROGRESS_TEXT = 1014,
    IDC_PROGRESS_PREVIEW = 1062,
    IDC_PROGRESS_PLACEHOLDER = 1155,
    IDC_PROGRESS_TIME_LEFT = 1785,
};

// The time-left arithmetic: from the elapsed time and the bar position, a total-time estimate
// that only moves when it changes by at least 30 % of the elapsed time, so the display does
// not jump.
class CTimeLeftEstimator
{
public:
    struct TimeLeft
    {
        int minutes = 0;  // not limited to 59
        int seconds = 0;
    };

    explicit CTimeLeftEstimator(int lower = 0, int upper = 100) { Reset(lower, upper); }
    // Forgets the estimate and takes the bar range to estimate against.
    void Reset(int lower, int upper);
    // One estimate at elapsedMs with the bar at position; nothing below position 5.
    std::optional<TimeLeft> Update(int64_t elapsedMs, int position);
    std::optional<int64_t> TotalEstimateMs() const { return m_total; }

private:
    int m_upper = 100;
    int64_t m_range = 100;
    std::optional<int64_t> m_total;
};

class CProgressDlg
{
public:
    // Creates the dialog at once, hidden, with the parent disabled; bar range 0..100.
    explicit CProgressDlg(QWidget* parent);
    ~CProgressDlg();
    CProgressDlg(const CProgressDlg&) = delete;
    CProgressDlg& operator=(const CProgressDlg&) = delete;

    // The dialog window; null once it is closed (or destroyed with its parent).
    QWidget* GetWindow() const;
    void ShowWindow();

    void SetRange(int n);
    // The position counts at once; the bar is drawn at most every 40 ms, so a loop of quick
    // steps does not spend its time drawing it.
    void SetPos(int position);
    int GetPos() const;
    void OffsetPos(int delta);

    // Sets the text line and repaints the window at once. Nothing else runs meanwhile: the work
    // behind the dialog runs on a worker, or its caller's loop returns to the event loop soon.
    void SetText(const std::string& text);
    void SetTextId(uint32_t textId);
    // Shows the picture in the preview (a null image clears it and shows the placeholder),
    // then repaints the window at once.
    void SetPreviewImage(const QImage& image);
    // The same without repainting at once, for a picture that the event loop itself delivers
    // (made on a worker thread).
    void ShowPreviewImage(const QImage& image);
    // The box the preview shows its picture in; larger pictures are scaled down into it.
    static QSize PreviewSize();

    bool IsCancelled() const { return m_cancelled; }
    void EnableCancel(bool enable);
    void ResetCancel();

    // Shows the time-left line and starts the estimate (against the range in force now);
    // call it before the dialog is shown, after SetRange.
    void StartTimeLeft();
    void RestartTimer();
    // Stops the estimate, enables the parent again and destroys the window.
    void Close();

    // One step of the estimate, run every 250 ms on the UI thread while it is on; public so
    // that tests can step it.
    void UpdateTimeLeft();
    // Where the estimate reads the elapsed milliseconds (the stopwatch unless set; for tests).
    void SetTimeSource(std::function<double()> elapsedMs);
    // The time-left format's label (the text of control 1785 before its first colon).
    const std::string& TimeLeftLabel() const { return m_timeLeftLabel; }

private:
    void OnShow();
    void OnCancel();
    void Repaint();
    // Draws the bar at the current position.
    void ShowPos();
    double ElapsedMs() const;

    std::atomic<bool> m_cancelled{false};
    QPointer<QDialog> m_window;
    QPointer<QWidget> m_parent;
    QPointer<QTimer> m_timeLeftTimer;  // owned by the window
    QPointer<QTimer> m_barTimer;       // owned by the window
    int m_position = 0;
    // When the bar was last drawn at a new position.
    QElapsedTimer m_barDrawn;
    CStopwatch m_stopwatch;
    std::function<double()> m_timeSource;
    CTimeLeftEstimator m_estimator;
    bool m_timeLeftStarted = false;
    bool m_stop = true;
    // Stopwatch time of the last estimate, whole milliseconds.
    int64_t m_lastEstimateMs = 0;
    std::string m_timeLeftLabel;
};
