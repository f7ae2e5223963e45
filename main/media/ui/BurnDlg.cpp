/*
 * Runs a window that burns a set of files to a disc or an image file, or erases a disc. Showing it
 * starts a drive scan on the worker, and its results join any image files already in the list. A
 * burn or an erase then runs as a worker job whose listener posts phases, progress and questions
 * back to the UI thread. EnterBusy must come before a job is scheduled, and OnJobEnded undoes it
 * through LeaveBusy before it tells the outcome. Both threads share m_stop: the window sets it and
 * the job polls it.
 */
#include "main/media/ui/BurnDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>
#include <iterator>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Separator.h"
#include "main/core/ui/WaitCdDlg.h"
#include "resources/TextIds.h"

namespace {

// The dialog's small icon: a disc, as the waiting window's.
constexpr int kBurnIcon = IDI_WAIT_CD;

// Image files named by the environment as drives, for tests and for users who burn images.
std::string ImageFilesFromEnvironment()
{
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    const char* value = std::getenv("LUMBRA_BURN_IMAGE");
    return value ? value : "";
}

}  // namespace

// Carries the writer's reports from the worker to the dialog and its questions back.
class CBurnDlg::CJobListener final : public discmodule::Listener
{
public:
    // Keeps a reference to the job's context, so a listener must not outlive its job; both jobs
    // create it on their own stack.
    CJobListener(CWorker::CJobContext& context, CBurnDlg* dialog)
        : m_context(context), m_dialog(dialog)
    {
    }

    void Phase(int phase) override
    {
        // The pointer is copied to a local so that the posted closure does not capture the
        // listener, which may be gone by the time the UI thread runs it.
        CBurnDlg* dialog = m_dialog;
        m_context.Post([dialog, phase] { dialog->ShowPhase(phase); });
    }
    // The total of 100 matches the bar's range of 0 to 100, so OnBurn's progress handler can use
    // the position as it comes.
    void Percent(int percent) override { m_context.ReportProgress(percent, 100); }
    void WaitingForDisc(bool waiting) override
    {
        CBurnDlg* dialog = m_dialog;
        m_context.Post([dialog, waiting] { dialog->ShowWaitWindow(waiting); });
    }
    // Polled from the worker. A stop can come from the window through m_stop or from the worker's
    // own cancelling, and either one is enough.
    bool Stopped() override { return m_dialog->m_stop.load() || m_context.IsCancelled(); }
    bool AskEraseFirst() override
    {
        // Starts as false, so a question that was never answered erases nothing. No and Cancel
        // give false too.
        bool erase = false;
        CBurnDlg* dialog = m_dialog;
        (void)m_context.Call([dialog, &erase] {
            erase = ShowMessage(dialog, IDS_BURN_ASK_ERASE, MB_ICONEXCLAMATION, MB_YESNOCANCEL) ==
                    IDYES;
        });
        return erase;
    }
    int AskReplace(const char* name) override
    {
        // Starts as Cancel, so an unanswered question stops the burn and does not replace or skip
        // a file unasked.
        int answer = IDCANCEL;
        CBurnDlg* dialog = m_dialog;
        const std::string question = FormatResString(IDS_BURN_ASK_REPLACE, name);
        (void)m_context.Call([dialog, &answer, &question] {
            answer = ShowMessageText(dialog, question, MB_ICONQUESTION, MB_YESNOCANCEL);
        });
        // Yes replaces the file, No keeps the one on the disc, and anything else stops the burn.
        if (answer == IDYES) return discmodule::kReplaceFile;
        return answer == IDNO ? discmodule::kReplaceKeep : discmodule::kReplaceStop;
    }

private:
    CWorker::CJobContext& m_context;
    CBurnDlg* m_dialog;
};

CBurnDlg::CBurnDlg(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    // The window follows its layout's size, so it grows and shrinks as the image note is shown or
    // hidden, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* recorderSeparator = new CStaticSeparator(this);
    SetControlId(recorderSeparator, IDC_BURN_RECORDER_SEPARATOR);
    recorderSeparator->setMinimumWidth(420);
    layout->addWidget(recorderSeparator);
    m_recorders = new QComboBox(this);
    SetControlId(m_recorders, IDC_BURN_RECORDER);
    layout->addWidget(m_recorders);

    auto* discSeparator = new CStaticSeparator(this);
    SetControlId(discSeparator, IDC_BURN_DISC_SEPARATOR);
    layout->addWidget(discSeparator);
    auto* labelRow = new QHBoxLayout;
    layout->addLayout(labelRow);
    auto* labelText = new QLabel(this);
    SetControlId(labelText, IDC_BURN_LABEL_TEXT);
    labelRow->addWidget(labelText);
    m_label = new QLineEdit(this);
    SetControlId(m_label, IDC_BURN_LABEL);
    labelText->setBuddy(m_label);
    labelRow->addWidget(m_label, 1);
    m_finalize = new QCheckBox(this);
    SetControlId(m_finalize, IDC_BURN_FINALIZE);
    layout->addWidget(m_finalize);
    m_imageNote = new QLabel(this);
    SetControlId(m_imageNote, IDC_BURN_IMAGE_STAYS_OPEN);
    m_imageNote->setWordWrap(true);
    m_imageNote->setContentsMargins(20, 0, 0, 0);
    m_imageNote->setVisible(false);
    layout->addWidget(m_imageNote);
    m_append = new QCheckBox(this);
    SetControlId(m_append, IDC_BURN_APPEND);
    layout->addWidget(m_append);

    auto* progressSeparator = new CStaticSeparator(this);
    SetControlId(progressSeparator, IDC_BURN_PROGRESS_SEPARATOR);
    layout->addWidget(progressSeparator);
    m_progress = new QProgressBar(this);
    SetControlId(m_progress, IDC_BURN_PROGRESS);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    layout->addWidget(m_progress);
    m_phase = new QLabel(this);
    SetControlId(m_phase, IDC_BURN_PHASE);
    layout->addWidget(m_phase);
    auto* line = new CSeparator(this);
    SetControlId(line, IDC_BURN_BUTTON_SEPARATOR);
    layout->addWidget(line);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    m_burn = new QPushButton(this);
    SetControlId(m_burn, IDC_BURN_BURN);
    m_burn->setDefault(true);
    buttons->addWidget(m_burn);
    m_erase = new QPushButton(this);
    SetControlId(m_erase, IDC_BURN_ERASE);
    buttons->addWidget(m_erase);
    m_close = new QPushButton(this);
    SetControlId(m_close, IDCANCEL);
    buttons->addWidget(m_close);
    connect(m_burn, &QPushButton::clicked, this, &CBurnDlg::OnBurn);
    connect(m_erase, &QPushButton::clicked, this, &CBurnDlg::OnErase);
    connect(m_close, &QPushButton::clicked, this, &CBurnDlg::reject);

    // The caption and every control's text come with the dialog template.
    ApplyDialogTexts(this, IDD_BURN);
    setWindowIcon(ResIcon(kBurnIcon));
    // Taken after the template texts are in place, because LeaveBusy needs this caption to replace
    // the Stop text after a burn.
    m_burnText = m_burn->text();

    // Binding comes before loading, so the loaded values are in m_options when the controls are
    // filled below.
    m_options.Bind(m_settings);
    m_settings.Load();
    m_label->setText(QString::fromStdString(m_options.label));
    // Holds the user's choice for real discs apart from the check box, which is forced off while
    // an image file is selected.
    m_discFinalize = m_options.finalize;
    m_finalize->setChecked(m_discFinalize);
    m_append->setChecked(m_options.append);
    m_imageNote->setText(QString::fromStdString(LoadResString(IDS_BURN_IMAGE_STAYS_OPEN)));
    // Changes made while an image file is the target are not the user's choice, so they must not
    // overwrite m_discFinalize.
    connect(m_finalize, &QCheckBox::toggled, this, [this](bool checked) {
        if (!m_imageTarget) m_discFinalize = checked;
    });
    connect(m_recorders, &QComboBox::currentIndexChanged, this,
            [this] { ShowFinalizeForTarget(); });

    // Image files named by a setting or the environment are offered at once; the scan adds the
    // machine's recorders when it has run.
    for (const std::string& value : {m_options.imageFiles, ImageFilesFromEnvironment()})
        for (const disc::DiscDrive& drive : disc::ImageFileDrives(value)) AddDrive(drive);
    // With no image file on offer both buttons stay disabled until the scan brings a recorder.
    m_burn->setEnabled(m_recorders->count() > 0);
    m_erase->setEnabled(m_recorders->count() > 0);
    ShowFinalizeForTarget();
}

CBurnDlg::~CBurnDlg()
{
    // Setting the flag as well as cancelling the worker lets a running job see the stop by either
    // route that Stopped() checks.
    m_stop = true;
    m_worker.Cancel();
}

int CBurnDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void CBurnDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can get several show events, for instance when hidden and shown again; the drives
    // are scanned on the first.
    if (m_scanStarted) return;
    m_scanStarted = true;
    // The message and the closing wait until the window is up, so they happen in its own loop.
    QTimer::singleShot(0, this, [this] { StartDriveScan(); });
}

void CBurnDlg::StartDriveScan()
{
    if (!disc::DiscWriterAvailable()) {
        ShowMessage(parentWidget(), IDS_BURN_NO_LIBRARY, MB_ICONHAND, MB_OK);
        QDialog::reject();
        return;
    }
    m_phase->setText(QString::fromStdString(LoadResString(IDS_BURN_PHASE_SCANNING)));
    // The scan stays off the UI thread. Its result is copied into the posted closure because the
    // locals end with the job, and the error text is dropped: the flag alone picks the message.
    m_worker.Schedule(this, [this](CWorker::CJobContext& context) {
        std::vector<disc::DiscDrive> drives;
        std::string error;
        const bool scanned = disc::ScanDrives(drives, error);
        context.Post([this, drives, scanned] { OnDrivesScanned(drives, scanned); });
    });
}

// May arrive while a burn to an image file is already running, since those targets are usable
// before the scan ends. The phase text and the buttons then belong to that job and are left alone.
void CBurnDlg::OnDrivesScanned(const std::vector<disc::DiscDrive>& drives, bool scanned)
{
    if (!m_busy) m_phase->clear();
    for (const disc::DiscDrive& drive : drives) AddDrive(drive);
    if (m_recorders->count() == 0) {
        // An empty list after a completed scan means no recorder; after a failed scan the library
        // message is shown instead.
        ShowMessage(parentWidget(), scanned ? IDS_BURN_NO_RECORDER : IDS_BURN_NO_LIBRARY,
                    MB_ICONHAND, MB_OK);
        QDialog::reject();
        return;
    }
    if (!m_busy) {
        m_burn->setEnabled(true);
        m_erase->setEnabled(true);
    }
}

void CBurnDlg::AddDrive(const disc::DiscDrive& drive)
{
    // The address identifies a drive, so one named by both the setting and the environment, or
    // found again by the scan, is listed once under its first name.
    if (m_recorders->findData(QString::fromStdString(drive.address)) >= 0) return;
    m_recorders->addItem(QString::fromStdString(drive.name), QString::fromStdString(drive.address));
    // An existing selection is kept, so drives added by the scan do not move the user's choice.
    if (m_recorders->currentIndex() < 0) m_recorders->setCurrentIndex(0);
}

std::string CBurnDlg::SelectedDrive() const
{
    // Gives the address stored with the row, not the name shown; with no row selected it is empty.
    return m_recorders->currentData().toString().toStdString();
}

// Sets m_imageTarget before touching the box, because the box's toggled handler reads it to tell
// this change from the user's. Example: with the box ticked, choosing an image file clears it but
// m_discFinalize stays true, so going back to a disc ticks it again.
void CBurnDlg::ShowFinalizeForTarget()
{
    // libburn adds each session to an image file at an address of its own, as on a rewritable
    // medium that has no closed state: nothing can close it, so the box shows what a burn does.
    m_imageTarget = disc::IsImageFileDrive(SelectedDrive());
    m_finalize->setChecked(!m_imageTarget && m_discFinalize);
    // LeaveBusy enables all the controls and then relies on this line to disable the box again for
    // an image file.
    m_finalize->setEnabled(!m_imageTarget && !m_busy);
    m_finalize->setToolTip(m_imageTarget ? m_imageNote->text() : QString());
    m_imageNote->setVisible(m_imageTarget);
}

bool CBurnDlg::ReadControls()
{
    const std::string label = m_label->text().toStdString();
    // The length comes from LabelLength, not from the string's byte count. A label of exactly
    // kMaxLabelLength passes; a longer one is refused before m_options changes.
    if (disc::LabelLength(label) > disc::kMaxLabelLength) {
        ShowMessage(this, IDS_BURN_LABEL_TOO_LONG, MB_ICONHAND, MB_OK);
        m_label->setFocus(Qt::OtherFocusReason);
        m_label->selectAll();
        return false;
    }
    m_options.label = label;
    // Taken from m_discFinalize, not from the box, so burning to an image file does not store the
    // forced "off" as the user's preference.
    m_options.finalize = m_discFinalize;
    m_options.append = m_append->isChecked();
    return true;
}

void CBurnDlg::OnBurn()
{
    // While a job runs this same button means Stop. An erase cannot be stopped, so a click then
    // does nothing.
    if (m_busy) {
        if (!m_burning) return;
        if (ShowMessage(this, IDS_BURN_ASK_STOP, MB_ICONEXCLAMATION, MB_YESNO) == IDYES) {
            // Disabled so the question is not asked again; the burn goes on until the writer next
            // polls Stopped().
            m_burn->setEnabled(false);
            m_stop = true;
        }
        return;
    }
    if (!ReadControls()) return;
    disc::BurnRequest request;
    request.driveAddress = SelectedDrive();
    request.files = m_files;
    request.label = m_options.label;
    request.append = m_options.append;
    // The stored preference may be true while the target is an image file, so it is masked here
    // for this request and stays true in m_options.
    request.finalize = m_options.finalize && !disc::IsImageFileDrive(request.driveAddress);
    // A text id of 0 means the request is acceptable; otherwise the text names the fault's subject
    // and nothing is saved or started.
    const disc::RequestFault fault = disc::CheckBurnRequest(request);
    if (fault.textId != 0) {
        ShowMessageText(this, FormatResString(fault.textId, fault.subject.c_str()), MB_ICONHAND,
                        MB_OK);
        return;
    }
    // Saved before the job starts, so the choices are remembered even if the burn fails or is
    // stopped.
    m_settings.Save();
    // Must come before Schedule: it clears m_stop, and doing so later could wipe out a stop meant
    // for the new job.
    EnterBusy(true);
    m_worker.Schedule(
        this,
        [this, request](CWorker::CJobContext& context) {
            CJobListener listener(context, this);
            std::string error;
            const int result = disc::Burn(request, listener, error);
            context.Post([this, result, error] { OnJobEnded(true, result, error); });
        },
        [this](int position, int) { m_progress->setValue(position); });
}

void CBurnDlg::OnErase()
{
    if (m_busy) return;
    if (ShowMessage(this, IDS_BURN_ERASE_QUESTION, MB_ICONQUESTION, MB_YESNO) != IDYES) return;
    EnterBusy(false);
    // Read here because the combo box belongs to the UI thread; the job works on its own copy.
    const std::string drive = SelectedDrive();
    m_worker.Schedule(this, [this, drive](CWorker::CJobContext& context) {
        CJobListener listener(context, this);
        std::string error;
        const int result = disc::EraseDisc(drive, listener, error);
        context.Post([this, result, error] { OnJobEnded(false, result, error); });
    });
}

void CBurnDlg::EnterBusy(bool burning)
{
    m_busy = true;
    m_burning = burning;
    // Cleared for each job along with m_stop; a flag left from a stopped burn would end the next
    // one at once.
    m_discTouched = false;
    m_stop = false;
    // The burn button is left out because its state depends on the kind of job. The title bar can
    // still ask to close, which reject() handles.
    for (QWidget* control : std::initializer_list<QWidget*>{m_recorders, m_label, m_finalize,
                                                            m_append, m_erase, m_close})
        control->setEnabled(false);
    // A blanking cannot be interrupted; a burn can, through the same button.
    m_burn->setEnabled(burning);
    if (burning) m_burn->setText(QString::fromStdString(LoadResString(IDS_BURN_STOP)));
}

void CBurnDlg::LeaveBusy()
{
    // Both flags are cleared first: ShowWaitWindow and ShowFinalizeForTarget read them and would
    // otherwise treat the job as still running.
    m_busy = false;
    m_burning = false;
    ShowWaitWindow(false);
    m_progress->setValue(0);
    m_phase->clear();
    for (QWidget* control : std::initializer_list<QWidget*>{m_recorders, m_label, m_finalize,
                                                            m_append, m_burn, m_erase, m_close})
        control->setEnabled(true);
    ShowFinalizeForTarget();
    m_burn->setText(m_burnText);
}

void CBurnDlg::OnJobEnded(bool burning, int result, const std::string& error)
{
    // Comes before the messages, so they appear over a window that is already idle again.
    LeaveBusy();
    if (burning) {
        // A lack of space brings a complete message in error, shown as it is; other failures wrap
        // the reason in a text, or use a general one when it is empty. A stopped burn's message
        // depends on whether the disc was touched.
        if (result == discmodule::kResultDone)
            ShowMessage(this, IDS_BURN_DONE, MB_ICONINFORMATION, MB_OK);
        else if (result == discmodule::kResultStopped)
            ShowMessage(this, m_discTouched ? IDS_BURN_STOPPED : IDS_BURN_NOTHING_WRITTEN,
                        MB_ICONINFORMATION, MB_OK);
        else if (result == discmodule::kResultNoSpace)
            ShowMessageText(this, error, MB_ICONHAND, MB_OK);
        else if (error.empty())
            ShowMessage(this, IDS_BURN_FAILED, MB_ICONHAND, MB_OK);
        else
            ShowMessageText(this, FormatResString(IDS_BURN_FAILED_REASON, error.c_str()),
                            MB_ICONHAND, MB_OK);
    } else if (result == discmodule::kResultDone) {
        ShowMessage(this, IDS_BURN_ERASE_DONE, MB_ICONINFORMATION, MB_OK);
    } else if (result == discmodule::kResultFailed) {
        ShowMessageText(this, FormatResString(IDS_BURN_ERASE_FAILED, error.c_str()), MB_ICONHAND,
                        MB_OK);
    }
    // Carries out a close asked for during the job, after the user has seen the result.
    if (m_closeWhenIdle) QDialog::reject();
}

void CBurnDlg::ShowPhase(int phase)
{
    // Indexed by the phase number, so the order must match the writer's phase constants; phase 1,
    // for example, shows the reading text. Numbers outside the table are ignored.
    static constexpr uint32_t kTexts[] = {IDS_BURN_PHASE_OPENING, IDS_BURN_PHASE_READING,
                                          IDS_BURN_PHASE_WRITING, IDS_BURN_PHASE_CLOSING,
                                          IDS_BURN_PHASE_ERASING};
    if (phase < 0 || phase >= static_cast<int>(std::size(kTexts))) return;
    // From these phases on the disc may have changed, so a stop is no longer reported as nothing
    // written. A burn that erases first counts too.
    if (phase == discmodule::kPhaseWriting || phase == discmodule::kPhaseClosing ||
        phase == discmodule::kPhaseErasing)
        m_discTouched = true;
    m_phase->setText(QString::fromStdString(LoadResString(kTexts[phase])));
}

void CBurnDlg::ShowWaitWindow(bool waiting)
{
    if (!waiting) {
        m_waitWindow.reset();
        // The button comes back for a running burn unless a stop was already requested, for
        // instance in the waiting window.
        if (m_burning) m_burn->setEnabled(!m_stop);
        return;
    }
    if (m_waitWindow) return;
    // While it waits, the waiting window's Cancel is the way to stop.
    m_burn->setEnabled(false);
    // The window gets the address of m_stop, the flag the job polls, so it must not outlive the
    // dialog that owns both.
    m_waitWindow = std::make_unique<CWaitCdDlg>(this, &m_stop);
    m_waitWindow->show();
}

// Also reached by Escape and the title bar's close button, which stay active during a job although
// the Close button is disabled. Closing is put off until OnJobEnded, because the job still uses
// this dialog; an erase runs to its end first.
void CBurnDlg::reject()
{
    if (m_busy) {
        // The job is told to stop; the window goes when it has.
        m_stop = true;
        m_closeWhenIdle = true;
        return;
    }
    QDialog::reject();
}
