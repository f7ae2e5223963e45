/*
 * Lets the user shift or set the dates of a list of files and runs the change as a cancellable
 * job. ChangeShootingDates must call SetFiles before exec, because the first showing starts a
 * timer that loads the thumbnails from m_files once. Selecting a thumbnail only fills the date
 * editors from that picture; OnOK applies the change to the whole list. The job works on copies
 * and reports through a shared Outcome, which the closing step turns into messages, the
 * m_changedSomething flag and, after a complete run, the closing of the dialog.
 */
#include "main/metadata/ui/DateChangerDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "framework/FileTimeKeeper.h"
#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/ImageListCtrl.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/metadata/ui/OwnerFocus.h"
#include "main/metadata/ui/WriteQuestions.h"
#include "resources/TextIds.h"

namespace {

constexpr int kThumbnailSize = 256;

// The result has whole seconds; milliseconds held by a time editor are dropped.
ExifDateTime FromQt(const QDate& date, const QTime& time)
{
    return ExifDateTime::Make(date.year(), date.month(), date.day(), time.hour(), time.minute(),
                              time.second());
}

QLabel* Heading(QWidget* parent, int id)
{
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    SetControlId(label, id);
    return label;
}

// Boxes start checked, so a date is changed unless the user opts out; BuildLayout switches the
// creation time off again.
QCheckBox* Flag(QWidget* parent, int id)
{
    auto* box = new QCheckBox(parent);
    box->setChecked(true);
    SetControlId(box, id);
    return box;
}

std::string JoinLines(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        // The break goes in front of each further name, so "a" and "b" give two lines without an
        // empty one at the end.
        if (!text.empty()) text += '\n';
        text += name;
    }
    return text;
}

}  // namespace

CChangeDateDlg::CChangeDateDlg(QWidget* parent, QWidget* owner)
    : QDialog(parent), m_owner(owner), m_job(std::make_unique<CJobProgressWindow>())
{
    BuildLayout();
    ReturnFocusToOwnerOnClose(this);
}

CChangeDateDlg::~CChangeDateDlg() = default;

bool CChangeDateDlg::IsChanging() const { return m_job->IsRunning(); }

void CChangeDateDlg::BuildLayout()
{
    setWindowIcon(ResIcon(500));
    auto* layout = new QVBoxLayout(this);

    layout->addWidget(Heading(this, IDC_CHANGE_DATE_HEAD_LIST));
    m_thumbnailList = new CImageListCtrl(true, this);
    // Half of 256, so the list shows thumbnails of 128 pixels.
    m_thumbnailList->SetThumbnailSize(kThumbnailSize / 2);
    m_thumbnailList->CreateImageList();
    m_thumbnailList->setSelectionMode(QAbstractItemView::SingleSelection);
    SetControlId(m_thumbnailList, IDC_CHANGE_DATE_LIST);
    layout->addWidget(m_thumbnailList, 1);
    connect(m_thumbnailList, &QListWidget::itemSelectionChanged, this,
            [this] { OnClickThumbnail(); });

    layout->addWidget(Heading(this, IDC_CHANGE_DATE_HEAD_DATE));
    m_mode = new QComboBox(this);
    SetControlId(m_mode, IDC_CHANGE_DATE_MODE);
    // The order of the items must match the values of the DateChangeOptions modes, since the index
    // is set from and compared with them directly.
    m_mode->addItem(ResText(IDS_DATE_CHANGE_SHIFT));
    m_mode->addItem(ResText(IDS_DATE_CHANGE_SET));
    m_mode->setCurrentIndex(DateChangeOptions::ShiftByDifference);
    layout->addWidget(m_mode);

    // Read once, so that both pairs of editors start from the same moment even if a second passes
    // while they are built.
    const QDateTime now = QDateTime::currentDateTime();
    auto* grid = new QGridLayout;
    auto* refLabel = new QLabel(this);
    SetControlId(refLabel, IDC_CHANGE_DATE_REF_LABEL);
    auto* newLabel = new QLabel(this);
    SetControlId(newLabel, IDC_CHANGE_DATE_NEW_LABEL);
    m_refDate = new QDateEdit(now.date(), this);
    m_refTime = new QTimeEdit(now.time(), this);
    m_newDate = new QDateEdit(now.date(), this);
    m_newTime = new QTimeEdit(now.time(), this);
    SetControlId(m_refDate, IDC_CHANGE_DATE_REF_DATE);
    SetControlId(m_refTime, IDC_CHANGE_DATE_REF_TIME);
    SetControlId(m_newDate, IDC_CHANGE_DATE_NEW_DATE);
    SetControlId(m_newTime, IDC_CHANGE_DATE_NEW_TIME);
    for (QDateEdit* edit : {m_refDate, m_newDate}) {
        edit->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
        edit->setCalendarPopup(true);
    }
    // The seconds are shown so that the user can see and set them; they are part of the date
    // handed to the change.
    for (QTimeEdit* edit : {m_refTime, m_newTime}) edit->setDisplayFormat("HH:mm:ss");
    grid->addWidget(refLabel, 0, 0);
    grid->addWidget(m_refDate, 0, 1);
    grid->addWidget(m_refTime, 0, 2);
    grid->addWidget(newLabel, 1, 0);
    grid->addWidget(m_newDate, 1, 1);
    grid->addWidget(m_newTime, 1, 2);
    layout->addLayout(grid);

    layout->addWidget(Heading(this, IDC_CHANGE_DATE_HEAD_CHANGE));
    auto* flags = new QGridLayout;
    m_setDateTimeOriginal = Flag(this, IDC_CHANGE_DATE_ORIGINAL);
    m_setDateTimeDigitized = Flag(this, IDC_CHANGE_DATE_DIGITIZED);
    m_setDateTime = Flag(this, IDC_CHANGE_DATE_DATETIME);
    m_setCreationTime = Flag(this, IDC_CHANGE_DATE_CREATION);
    m_setModificationTime = Flag(this, IDC_CHANGE_DATE_MODIFICATION);
    flags->addWidget(m_setDateTimeOriginal, 0, 0);
    flags->addWidget(m_setDateTimeDigitized, 1, 0);
    flags->addWidget(m_setDateTime, 2, 0);
    flags->addWidget(m_setCreationTime, 0, 1);
    flags->addWidget(m_setModificationTime, 1, 1);
    layout->addLayout(flags);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    SetControlId(m_ok, IDOK);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), IDCANCEL);
    // Only the button's click is connected, not the box's accepted signal, so OK starts the job
    // without closing the dialog. The window closes when the job has run to its end.
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    ApplyDialogTexts(this, IDD_CHANGE_DATE);
    // Linux file systems keep a birth time that no call can set: the box stays off and says why.
    m_setCreationTime->setChecked(false);
    m_setCreationTime->setEnabled(false);
    m_setCreationTime->setToolTip(ResText(IDS_DATE_CHANGE_NO_CREATION_TIME));
    // Until a picture is selected there is no date to start from.
    m_newDate->setEnabled(false);
    m_newTime->setEnabled(false);
    m_ok->setEnabled(false);
}

void CChangeDateDlg::SetFiles(const std::vector<std::string>& paths)
{
    m_files.clear();
    // The position in paths is the key, and OnTimer files the loaded picture in m_thumbnails under
    // the same key.
    for (size_t i = 0; i < paths.size(); ++i) m_files[static_cast<int>(i)] = paths[i];
}

void CChangeDateDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The delay lets the window appear before the thumbnails are loaded, which holds up the UI
    // thread. Showing the dialog again does not load them a second time.
    if (!m_timerDone) QTimer::singleShot(100, this, [this] { OnTimer(); });
}

void CChangeDateDlg::OnTimer()
{
    // Two showings within the 100 milliseconds would queue two calls; the second one ends here.
    if (m_timerDone) return;
    m_timerDone = true;
    repaint();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    for (const auto& [index, path] : m_files) {
        // An unreadable picture still gets its place in the list: SetThumbnail is then called with
        // a null pointer instead of an image.
        QImage picture = m_thumbnailList->LoadThumbnail(path);
        m_thumbnails[index] = picture;
        m_thumbnailList->SetThumbnail(path, picture.isNull() ? nullptr : &picture, -1);
        if (QListWidgetItem* item = m_thumbnailList->item(m_thumbnailList->count() - 1))
            m_thumbnailList->scrollToItem(item);
        // No events are handled during this loop, so the list is painted directly to show each
        // thumbnail as it arrives.
        m_thumbnailList->repaint();
    }
    QGuiApplication::restoreOverrideCursor();
    m_thumbnailList->scrollToTop();
    if (m_thumbnailList->count() > 0) m_thumbnailList->SelectItem(0);
    // Called directly as well, so that the editors and OK get their state even when the list is
    // empty and no selection signal comes.
    OnClickThumbnail();
}

// Runs on each change of the selection and overwrites the dates in the editors, including any the
// user has typed.
void CChangeDateDlg::OnClickThumbnail()
{
    const int selected = m_thumbnailList->GetFirstSelected();
    const bool any = selected >= 0;
    m_newDate->setEnabled(any);
    m_newTime->setEnabled(any);
    m_ok->setEnabled(any);
    if (!any) return;
    ExifDateTime date;
    // A picture without a readable shooting date starts from the present time, so the editors do
    // not keep the date of the picture selected before.
    if (!ReadShootingDate(m_thumbnailList->ItemPath(selected), date)) {
        const QDateTime now = QDateTime::currentDateTime();
        date = ExifDateTime::Make(now.date().year(), now.date().month(), now.date().day(),
                                  now.time().hour(), now.time().minute(), now.time().second());
    }
    const QDate day(date.year, date.month, date.day);
    const QTime time(date.hour, date.minute, date.second);
    // Reference and new date start out equal, so the difference between them is zero until the
    // user edits one. With a reference of 10:00:00, a new time of 11:30:00 makes it one hour and a
    // half.
    m_refDate->setDate(day);
    m_refTime->setTime(time);
    m_newDate->setDate(day);
    m_newTime->setTime(time);
}

DateChangeOptions CChangeDateDlg::ReadOptions() const
{
    DateChangeOptions options;
    // An index other than SetToNewDate, also the -1 of a combo box without a selection, is taken
    // as a shift.
    options.mode = m_mode->currentIndex() == DateChangeOptions::SetToNewDate
                       ? DateChangeOptions::SetToNewDate
                       : DateChangeOptions::ShiftByDifference;
    options.setCreationTime = m_setCreationTime->isChecked();
    options.setModificationTime = m_setModificationTime->isChecked();
    options.setDateTimeOriginal = m_setDateTimeOriginal->isChecked();
    options.setDateTimeDigitized = m_setDateTimeDigitized->isChecked();
    options.setDateTime = m_setDateTime->isChecked();
    return options;
}

void CChangeDateDlg::OnOK()
{
    // The second test keeps a further click from starting another job while one is running.
    if (!m_ok->isEnabled() || m_job->IsRunning()) return;
    const ExifDateTime reference = FromQt(m_refDate->date(), m_refTime->time());
    const ExifDateTime newDate = FromQt(m_newDate->date(), m_newTime->time());
    // The widgets are read here, before the job starts; the job gets the finished values and has
    // no need to touch the controls.
    const CShootingDateChange change(ReadOptions(), reference, newDate);
    std::vector<std::string> paths;
    for (const auto& [index, path] : m_files) paths.push_back(path);

    // Written by the job alone, read here once it has ended.
    struct Outcome
    {
        struct Failed
        {
            std::string name;
            bool reasonKnown = false;  // the reason in error is told (the EXIF write, or a
                                       // file that could not be examined)
            int error = 0;
        };
        std::vector<Failed> failed;
        std::vector<std::string> timesFailed;
        bool changed = false;
        bool complete = false;
    };
    // Shared by the job and the closing step, so it lives until the last of the two has let go of
    // it.
    auto outcome = std::make_shared<Outcome>();
    (void)m_job->Start(
        this, static_cast<int>(paths.size()),
        [change, paths, outcome, job = m_job.get()](CWorker::CJobContext& context) {
            int done = 0;
            for (const std::string& path : paths) {
                // Tested between files, so a file once begun is finished. Files changed before a
                // cancel stay changed, and complete stays false.
                if (context.IsCancelled()) return;
                job->ShowText(context, GetFileName(path));
                const DateChangeFileResult result = change.ChangeFile(path);
                // TimesFailed is not among these outcomes: such a file counts as changed and is
                // listed separately below.
                if (result.outcome == DateChangeFileResult::Skipped ||
                    result.outcome == DateChangeFileResult::ExifFailed)
                    outcome->failed.push_back(
                        {GetFileName(path),
                         result.outcome == DateChangeFileResult::ExifFailed || result.error != 0,
                         result.error});
                else
                    outcome->changed = true;
                if (result.outcome == DateChangeFileResult::TimesFailed)
                    outcome->timesFailed.push_back(GetFileName(path));
                // Failed files count too, so three files report 1, 2 and 3 of 3 whatever their
                // outcome.
                context.ReportProgress(++done, static_cast<int>(paths.size()));
            }
            // A cancel that arrives during the last file also counts, although the loop has
            // reached its end.
            outcome->complete = !context.IsCancelled();
        },
        [this, outcome] {
            // Only set, not cleared, so changes made by a cancelled run are still reported after a
            // later run or when the dialog is closed by Cancel.
            if (outcome->changed) m_changedSomething = true;
            // Name every picture that was not changed, so that none is taken for done; one
            // whose EXIF could not be written with the cause.
            if (!outcome->failed.empty()) {
                std::vector<std::string> lines;
                for (const auto& each : outcome->failed)
                    lines.push_back(each.reasonKnown
                                        ? each.name + ": " + WriteFailureReason(each.error)
                                        : each.name);
                ShowMessageText(this, FormatResString(IDS_DATE_CHANGE_FAILED, JoinLines(lines)),
                                MB_ICONEXCLAMATION, MB_OK);
            }
            // A second message of its own, because these files did get their change and only their
            // file times are at fault.
            if (!outcome->timesFailed.empty())
                ShowMessageText(
                    this,
                    FormatResString(IDS_DATE_CHANGE_TIMES_FAILED, JoinLines(outcome->timesFailed)),
                    MB_ICONEXCLAMATION, MB_OK);
            // A cancelled change keeps the changer open.
            if (outcome->complete) accept();
        });
}

bool ChangeShootingDates(QWidget* owner, const std::vector<std::string>& files)
{
    if (files.empty()) return false;
    CChangeDateDlg dialog(owner, owner);
    dialog.SetFiles(files);
    dialog.exec();
    // The answer is not taken from exec: a user may cancel a half-finished run and then the
    // dialog, and the caller still has to learn that files changed.
    return dialog.ChangedSomething();
}
