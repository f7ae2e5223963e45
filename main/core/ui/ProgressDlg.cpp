/*
 * Keeps a progress window on screen while its owner works, and turns elapsed time and bar position
 * into a remaining time. The constructor builds every control as a child of one window, and each
 * method looks its control up there by id. Callers push positions, texts and pictures in, while
 * two timers draw postponed bar steps and refresh the time-left line. Cancelling goes the other
 * way: button, Escape and close box meet in one handler that sets a flag for the work to poll.
 * SetRange comes first, then StartTimeLeft, then ShowWindow; Close or the destructor ends it.
 */
#include "main/core/ui/ProgressDlg.h"

#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSize>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"

namespace {

// Shorter than kEstimateEveryMs, so a due estimate waits for about one tick at most.
constexpr int kTimeLeftTickMs = 250;
constexpr qint64 kBarPaceMs = 40;
constexpr int kEstimateEveryMs = 1000;
// Positions below this give no estimate.
constexpr int kMinEstimatePosition = 5;
// Preview and placeholder share this size, so swapping them does not resize the window.
constexpr int kPreviewWidth = 128;
constexpr int kPreviewHeight = 96;

// The dialog window: Escape and the close box act as the Cancel button and never close it.
class ProgressWindow : public QDialog
{
public:
    using QDialog::QDialog;
    std::function<void()> onShow;
    std::function<void()> onCancel;

    void reject() override
    {
        // QDialog sends Escape and the close box here. Without a call to the base the dialog stays
        // visible, and QDialog then refuses the close event.
        if (onCancel) onCancel();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // Spontaneous show events come from the window system, such as a restore after minimising,
        // and must not start the clock again.
        if (!event->spontaneous() && onShow) onShow();
        QDialog::showEvent(event);
    }
};

}  // namespace

void CTimeLeftEstimator::Reset(int lower, int upper)
{
    m_upper = upper;
    // Widened before subtracting, so extreme bounds cannot overflow an int.
    m_range = static_cast<int64_t>(upper) - lower;
    m_total.reset();
}

std::optional<CTimeLeftEstimator::TimeLeft> CTimeLeftEstimator::Update(int64_t elapsedMs,
                                                                       int position)
{
    // Also keeps the division below away from zero. A bar whose range ends under 5 never gets an
    // estimate.
    if (position < kMinEstimatePosition) return std::nullopt;
    const auto estimate = static_cast<int64_t>(
        std::floor(static_cast<double>(elapsedMs) * static_cast<double>(m_range) / position));
    if (!m_total) m_total = estimate;
    // With range 100, 10000 ms at position 25 gives a total of 40000. At 11000 ms and position 26
    // the new estimate is 42307; the difference of 2307 is under 3300, so 40000 stays and 29
    // seconds are left.
    if (std::abs(static_cast<double>(*m_total - estimate)) >= 0.3 * static_cast<double>(elapsedMs))
        m_total = estimate;
    TimeLeft left;
    if (position >= m_upper) return left;
    // A kept total can fall behind the clock: 40000 kept at 41000 ms would give -1 second, shown
    // as 0.
    const int64_t secondsLeft = std::max<int64_t>(0, (*m_total - elapsedMs) / 1000);
    left.minutes = static_cast<int>(secondsLeft / 60);
    left.seconds = static_cast<int>(secondsLeft % 60);
    return left;
}

CProgressDlg::CProgressDlg(QWidget* parent) : m_parent(parent)
{
    auto* window = new ProgressWindow(parent);
    m_window = window;
    window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setWindowTitle(ResText(IDS_PRODUCT_NAME));
    window->onShow = [this] { OnShow(); };
    window->onCancel = [this] { OnCancel(); };

    auto* layout = new QHBoxLayout(window);
    // The window follows its layout's size hint, so it shrinks and grows as the time-left line is
    // hidden or shown.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* pictures = new QVBoxLayout;
    layout->addLayout(pictures);
    auto* preview = new QLabel(window);
    SetControlId(preview, IDC_PROGRESS_PREVIEW);
    preview->setFixedSize(kPreviewWidth, kPreviewHeight);
    preview->setAlignment(Qt::AlignCenter);
    pictures->addWidget(preview);
    auto* placeholder = new QLabel(window);
    SetControlId(placeholder, IDC_PROGRESS_PLACEHOLDER);
    placeholder->setFixedSize(kPreviewWidth, kPreviewHeight);
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setPixmap(ResIconPixmap(500, 48));
    pictures->addWidget(placeholder);

    auto* column = new QVBoxLayout;
    layout->addLayout(column, 1);
    auto* text = new QLabel(window);
    SetControlId(text, IDC_PROGRESS_TEXT);
    text->setTextFormat(Qt::PlainText);
    text->setMinimumWidth(320);
    column->addWidget(text);
    auto* bar = new QProgressBar(window);
    SetControlId(bar, IDC_PROGRESS_BAR);
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    column->addWidget(bar);
    auto* timeLeft = new QLabel(QStringLiteral("Time left:"), window);
    SetControlId(timeLeft, IDC_PROGRESS_TIME_LEFT);
    column->addWidget(timeLeft);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), window);
    SetControlId(cancel, IDCANCEL);
    // Keeps Enter from pressing Cancel by accident.
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, window, [this] { OnCancel(); });
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    column->addStretch(1);

    ApplyDialogTexts(window, IDD_PROGRESS);

    m_barTimer = new QTimer(window);
    m_barTimer->setSingleShot(true);
    // The window is the context object, so the connection ends with it and cannot call into a
    // dialog object that is gone.
    QObject::connect(m_barTimer, &QTimer::timeout, window, [this] { ShowPos(); });

    m_timeLeftTimer = new QTimer(window);
    m_timeLeftTimer->setInterval(kTimeLeftTickMs);
    QObject::connect(m_timeLeftTimer, &QTimer::timeout, window, [this] { UpdateTimeLeft(); });

    // Initialisation: the parent waits while the work runs, the dialog stays above it.
    if (parent && parent->isEnabled()) parent->setEnabled(false);
    // Disabling the parent reaches its children too, but a child that is a window may be enabled
    // on its own.
    window->setEnabled(true);
    window->raise();
    window->activateWindow();
    preview->hide();
    // The label of the time-left line is its text up to the first colon.
    const std::string label = timeLeft->text().toStdString();
    // "Time left:" gives "Time left"; UpdateTimeLeft puts the colon back. A text without a colon
    // gives an empty label.
    const size_t colon = label.find(':');
    m_timeLeftLabel = colon == std::string::npos ? std::string() : label.substr(0, colon);
    timeLeft->hide();
}

CProgressDlg::~CProgressDlg()
{
    if (m_window) Close();
}

QWidget* CProgressDlg::GetWindow() const { return m_window.data(); }

void CProgressDlg::ShowWindow()
{
    if (!m_window) return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void CProgressDlg::SetRange(int n)
{
    if (auto* bar = FindControl<QProgressBar>(m_window, IDC_PROGRESS_BAR)) {
        // A negative n counts as 0, and Qt draws a 0..0 range as a busy indicator.
        bar->setRange(0, std::max(0, n));
        bar->setValue(0);
    }
    m_position = 0;
    // The first step after a new range shows at once.
    m_barDrawn.invalidate();
}

// If the bar was drawn at 0 ms, a step at 10 ms starts the timer for 30 ms; steps at 20 and 30 ms
// only change m_position, and the timer then draws the latest one.
void CProgressDlg::SetPos(int position)
{
    auto* bar = FindControl<QProgressBar>(m_window, IDC_PROGRESS_BAR);
    if (!bar) return;
    // The bar keeps positions inside its range, as a system progress bar does.
    m_position = std::clamp(position, bar->minimum(), bar->maximum());
    // A quick loop moves the bar far more often than anyone can see, and drawing every step
    // would cost more than the work itself: the bar follows the position at this pace.
    if (!m_barDrawn.isValid() || m_barDrawn.hasExpired(kBarPaceMs))
        ShowPos();
    else if (m_barTimer && !m_barTimer->isActive())
        m_barTimer->start(static_cast<int>(kBarPaceMs - m_barDrawn.elapsed()));
}

void CProgressDlg::ShowPos()
{
    if (auto* bar = FindControl<QProgressBar>(m_window, IDC_PROGRESS_BAR)) {
        bar->setValue(m_position);
        m_barDrawn.start();
    }
}

// This may be ahead of the drawn bar, so OffsetPos and the estimate lose no postponed steps.
int CProgressDlg::GetPos() const { return m_window ? m_position : 0; }

// The sum is clamped: 95 plus 10 in a range of 100 gives 100, and taking 10 off again gives 90.
void CProgressDlg::OffsetPos(int delta) { SetPos(GetPos() + delta); }

void CProgressDlg::Repaint()
{
    if (m_window && m_window->isVisible()) m_window->repaint();
}

void CProgressDlg::SetText(const std::string& text)
{
    if (auto* label = FindControl<QLabel>(m_window, IDC_PROGRESS_TEXT))
        label->setText(QString::fromStdString(text));
    Repaint();
}

void CProgressDlg::SetTextId(uint32_t textId) { SetText(LoadResString(textId)); }

void CProgressDlg::SetPreviewImage(const QImage& image)
{
    ShowPreviewImage(image);
    Repaint();
}

void CProgressDlg::ShowPreviewImage(const QImage& image)
{
    auto* preview = FindControl<QLabel>(m_window, IDC_PROGRESS_PREVIEW);
    auto* placeholder = FindControl<QLabel>(m_window, IDC_PROGRESS_PLACEHOLDER);
    if (!preview || !placeholder) return;
    // Scaling keeps the proportions and also enlarges: 640x320 becomes 128x64, and 64x48 becomes
    // 128x96.
    if (!image.isNull()) {
        placeholder->hide();
        // A picture already fitted into the box keeps its pixels: Qt scales nothing then.
        preview->setPixmap(QPixmap::fromImage(
            image.scaled(preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        preview->show();
    } else {
        preview->clear();
        preview->hide();
        placeholder->show();
    }
}

QSize CProgressDlg::PreviewSize() { return {kPreviewWidth, kPreviewHeight}; }

void CProgressDlg::EnableCancel(bool enable)
{
    // The button's state also governs Escape and the close box, because OnCancel checks it.
    if (auto* cancel = FindControl<QPushButton>(m_window, IDCANCEL)) cancel->setEnabled(enable);
}

void CProgressDlg::ResetCancel()
{
    m_cancelled = false;
    EnableCancel(true);
}

void CProgressDlg::OnCancel()
{
    auto* cancel = FindControl<QPushButton>(m_window, IDCANCEL);
    // Escape after Cancel was pressed (or disabled by the caller) changes nothing.
    if (cancel && !cancel->isEnabled()) return;
    m_cancelled = true;
    if (cancel) cancel->setEnabled(false);
}

void CProgressDlg::StartTimeLeft()
{
    m_stop = false;
    m_stopwatch.Reset();
    // Taken from the time source in use, so the first estimate waits a full second from here;
    // SetTimeSource therefore belongs before this call.
    m_lastEstimateMs = static_cast<int64_t>(ElapsedMs());
    if (const auto* bar = FindControl<QProgressBar>(m_window, IDC_PROGRESS_BAR))
        m_estimator.Reset(bar->minimum(), bar->maximum());
    if (auto* timeLeft = FindControl<QWidget>(m_window, IDC_PROGRESS_TIME_LEFT)) timeLeft->show();
    m_timeLeftStarted = true;
    // A dialog already on screen gets no show event, so the clock starts now.
    if (m_window && m_window->isVisible()) m_stopwatch.Start();
    if (m_timeLeftTimer) m_timeLeftTimer->start();
}

void CProgressDlg::RestartTimer()
{
    m_stopwatch.Stop();
    m_stopwatch.Reset();
    m_stopwatch.Start();
    // The estimator keeps its old total, which Update replaces once a new estimate differs enough.
    m_lastEstimateMs = 0;
}

void CProgressDlg::OnShow()
{
    if (m_timeLeftStarted) m_stopwatch.Start();
    // Without an estimate the time-left line stays hidden, and the layout leaves no room for it.
}

void CProgressDlg::SetTimeSource(std::function<double()> elapsedMs)
{
    m_timeSource = std::move(elapsedMs);
}

double CProgressDlg::ElapsedMs() const
{
    return m_timeSource ? m_timeSource() : static_cast<double>(m_stopwatch.GetTotalMs());
}

void CProgressDlg::UpdateTimeLeft()
{
    if (!m_window || m_stop) {
        if (m_timeLeftTimer) m_timeLeftTimer->stop();
        return;
    }
    const auto now = static_cast<int64_t>(ElapsedMs());
    if (now < m_lastEstimateMs + kEstimateEveryMs) return;
    // Moved on even when no estimate follows, so the next try comes a second later.
    m_lastEstimateMs = now;
    const auto left = m_estimator.Update(now, GetPos());
    if (!left) return;
    if (auto* timeLeft = FindControl<QLabel>(m_window, IDC_PROGRESS_TIME_LEFT))
        // The label is put in front of the numbers rather than used as a format, so a '%' in a
        // translated label cannot upset the formatting.
        timeLeft->setText(QString::fromStdString(m_timeLeftLabel) +
                          QString::asprintf(": %02d:%02d", left->minutes, left->seconds));
}

void CProgressDlg::Close()
{
    m_stop = true;
    if (m_timeLeftTimer) m_timeLeftTimer->stop();
    m_timeLeftTimer = nullptr;
    // Enabled before the dialog hides, so that the window system can hand activation back to the
    // parent.
    if (m_parent && !m_parent->isEnabled()) m_parent->setEnabled(true);
    if (QDialog* window = m_window.data()) {
        // Cleared before hiding and deleting, so anything called meanwhile already finds the
        // dialog closed, and a second Close destroys nothing. Deleting the window takes its
        // controls and both timers along.
        m_window = nullptr;
        window->hide();
        delete window;
    }
}
