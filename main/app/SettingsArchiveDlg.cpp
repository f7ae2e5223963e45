/*
 * Carries a settings export or import from the user's choices to the finished archive, and waits
 * for running instances to end. An export asks for the parts and then for a file, while an import
 * asks only for a file; both gather the program's places and hand a callback to a job under the
 * progress window. The job's result and error text come back through locals of the caller, which
 * turns a failure into one message and a false return. The wait for other instances is a separate
 * entry point with its own job, and its answer decides whether a message is shown.
 */
#include "main/app/SettingsArchiveDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/catalogue/AlbumStore.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/core/CommandIds.h"
#include "main/core/FileHelpers.h"
#include "main/core/SettingsArchive.h"
#include "main/download/TransferHistory.h"
#include "main/publishing/OldPasswords.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Separator.h"
#include "resources/TextIds.h"
#include "main/core/ui/OkCancelButtons.h"
#include "platform/InstanceChecker.h"
#include "main/app/CommandLineInfo.h"

namespace {

// Proposed as the file name both when saving and when opening.
constexpr char kArchiveName[] = "lumbra-settings.zip";

// The archive's file dialog; empty when it was cancelled.
std::string AskArchive(QWidget* owner, bool save)
{
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ReadOnly, true);
    // Saving accepts a name that does not exist yet, opening only an existing file. The default
    // suffix completes a name typed without one, so "backup" becomes "backup.zip".
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("zip");
    dialog.setNameFilter(ResText(IDS_SETTINGS_ARCHIVE_FILTER) + " (*.zip)");
    dialog.selectFile(kArchiveName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    // The path leaves Qt in the file system's own byte encoding, not necessarily UTF-8, so convert
    // it back with QFile::decodeName if it is ever shown.
    return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

// Runs the archive work as a job under the progress window; the result once it has ended.
SettingsArchiveResult RunArchiveJob(
    QWidget* owner,
    const std::function<SettingsArchiveResult(const SettingsArchiveJob&, std::string*)>& work,
    std::string& error)
{
    CJobProgressWindow window(owner);
    // Starts as Failed, so a job that never reaches its work counts as a failure. The job writes
    // this local and error by reference, so both must outlive it.
    SettingsArchiveResult result = SettingsArchiveResult::Failed;
    window.Run([&](CWorker::CJobContext& context) {
        // The range of 1000 matches the permille values reported below: 250 stands for a quarter
        // of the work.
        window.OpenProgress(context, 1000);
        SettingsArchiveJob job;
        job.status = [&](uint32_t text) { window.ShowText(context, LoadResString(text)); };
        job.progress = [&](int permille) { window.SetPosition(context, permille); };
        job.cancelled = [&] { return context.IsCancelled(); };
        result = work(job, &error);
        window.CloseProgress(context);
    });
    return result;
}

}  // namespace

SettingsArchivePlaces CurrentSettingsArchivePlaces()
{
    SettingsArchivePlaces places;
    places.dataFolder = GetAppDataFolder(true);
    places.albums = GetAlbumsFilePath();
    places.history = CTransferHistory::DefaultPath();
    places.catalogue = GetThumbnailDatabasePath();
    // Stored as a callback, so gathering the places moves no passwords; that happens only when the
    // archive code calls it. The outcome is dropped here.
    places.movePasswords = [] { (void)MoveOldPasswordsToKeyring(); };
    return places;
}

CExportSettingsDlg::CExportSettingsDlg(QWidget* parent) : QDialog(parent)
{
    // A window of its own in the task bar, although its owner is the hidden main window.
    setWindowFlag(Qt::Window, true);
    setWindowIcon(ResIcon(500));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new CStaticSeparator(this);
    SetControlId(heading, IDC_EXPORT_STATIC_SEPARATOR);
    layout->addWidget(heading);
    // The order of the ids, the start values and m_boxes is one and the same, and OnOK reads the
    // boxes by these positions. A new part has to take the same index in all three places.
    const int ids[4] = {IDC_EXPORT_REGISTRY, IDC_EXPORT_ALBUMS, IDC_EXPORT_CATALOGUE,
                        IDC_EXPORT_HISTORY};
    const bool values[4] = {settings, albums, catalogue, history};
    for (int i = 0; i < 4; ++i) {
        m_boxes[i] = new QCheckBox(this);
        SetControlId(m_boxes[i], ids[i]);
        m_boxes[i]->setChecked(values[i]);
        layout->addWidget(m_boxes[i]);
    }
    auto* line = new CSeparator(this);
    SetControlId(line, IDC_EXPORT_SEPARATOR);
    layout->addWidget(line);
    // OK goes through OnOK instead of straight to accept, because the fields keep their old values
    // until the boxes are read.
    layout->addWidget(MakeOkCancelButtons(this, [this] { OnOK(); }));
    // Comes last, when the controls exist and carry their ids.
    ApplyDialogTexts(this, IDD_EXPORT_SETTINGS);
}

// The four fields are overwritten even when the dialog then rejects, so a caller should use them
// only after Accepted. With all boxes clear, RunSettingsExport sees a cancelled choice and returns
// true without asking for a file.
void CExportSettingsDlg::OnOK()
{
    settings = m_boxes[0]->isChecked();
    albums = m_boxes[1]->isChecked();
    catalogue = m_boxes[2]->isChecked();
    history = m_boxes[3]->isChecked();
    if (settings || albums || catalogue || history)
        accept();
    else
        reject();
}

bool RunSettingsExport(QWidget* owner)
{
    CExportSettingsDlg choice(owner);
    if (choice.DoModal() != QDialog::Accepted) return true;
    const std::string target = AskArchive(owner, true);
    if (target.empty()) return true;
    // Filled by position, so the four values must stay in the order in which the struct declares
    // its members.
    const SettingsArchiveChoice what{choice.settings, choice.albums, choice.catalogue,
                                     choice.history};
    const SettingsArchivePlaces places = CurrentSettingsArchivePlaces();
    std::string error;
    const SettingsArchiveResult result = RunArchiveJob(
        owner,
        [&](const SettingsArchiveJob& job, std::string* reason) {
            return ExportSettingsArchive(target, what, places, job, reason);
        },
        error);
    // Any result other than Failed returns true without a message, which keeps a cancelled job
    // from being reported as an error.
    if (result != SettingsArchiveResult::Failed) return true;
    std::string text = LoadResString(IDS_SETTINGS_EXPORT_FAILED);
    if (!error.empty()) text += "\n\n" + error;
    ShowMessageText(owner, text, MB_ICONHAND, MB_OK);
    return false;
}

bool RunSettingsImport(QWidget* owner)
{
    const std::string source = AskArchive(owner, false);
    if (source.empty()) return true;
    const SettingsArchivePlaces places = CurrentSettingsArchivePlaces();
    std::string error;
    const SettingsArchiveResult result = RunArchiveJob(
        owner,
        [&](const SettingsArchiveJob& job, std::string* reason) {
            return ImportSettingsArchive(source, places, job, reason);
        },
        error);
    if (result != SettingsArchiveResult::Failed) return true;
    std::string text = LoadResString(IDS_SETTINGS_IMPORT_FAILED);
    // Here the reason is set into a sentence of its own from the resources, unlike the export,
    // which appends it as it is. Without a reason only the general text appears.
    if (!error.empty())
        text += "\n\n" + FormatResString(IDS_SETTINGS_IMPORT_REFUSED, error.c_str());
    ShowMessageText(owner, text, MB_ICONHAND, MB_OK);
    return false;
}

bool WaitForRunningInstanceEnd(QWidget* owner, const platform::InstanceChecker& checker,
                               bool importing)
{
    CJobProgressWindow window(owner);
    // Stopped is the silent outcome: if the job ends before any instance was asked, the switch
    // below returns false without a message. It also differs from Closed, so the first pass of the
    // loop starts without the pause.
    platform::QuitAnswer answer = platform::QuitAnswer::Stopped;
    window.Run([&](CWorker::CJobContext& context) {
        window.OpenProgress(context, 0);
        window.ShowText(context, LoadResString(IDS_WAITING_FOR_INSTANCE_END));
        // An instance that closes the connection without a word is most often on its way
        // out: it is asked again until it is gone.
        auto closedRetryEnd = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(platform::kInstanceAnswerLimitMs);
        // Only Closed leads to another pass, and only until the deadline or a cancel; any other
        // answer is final.
        do {
            if (answer == platform::QuitAnswer::Closed)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // The published instance comes forward first, with the question it may ask. One
            // that does not take that request is not asked to quit either; one inside its own
            // end is waited for as it ends (what is left of the wait runs below, unbounded).
            const platform::PeerAnswer front = checker.PreviousInstanceRunning()
                                                   ? checker.BringPreviousToFront([&](int, bool) {
                                                         // True means keep waiting here, whereas the callback
                                                         // given to AskEveryInstanceToQuit returns true to
                                                         // stop. Swapping the two senses would break Cancel.
                                                         return !context.IsCancelled();
                                                     })
                                                   : platform::PeerAnswer::NotRunning;
            // An instance waited for inside its own end has just ended: its socket may still
            // refuse a moment while it goes, which the retries below cover afresh.
            if (front == platform::PeerAnswer::Gone)
                closedRetryEnd = std::chrono::steady_clock::now() +
                                 std::chrono::milliseconds(platform::kInstanceAnswerLimitMs);
            // Silent, Closed and Stopped skip the quit request. NotRunning and Gone still go on to
            // it, since instances other than the published one may be running and have to end too.
            if (front == platform::PeerAnswer::Silent)
                answer = platform::QuitAnswer::Silent;
            else if (front == platform::PeerAnswer::Closed)
                answer = platform::QuitAnswer::Closed;
            else if (front == platform::PeerAnswer::Stopped)
                answer = platform::QuitAnswer::Stopped;
            else
                // The user may take as long as needed over a question about unsaved work;
                // Cancel withdraws the request, and with it that question.
                answer = checker.AskEveryInstanceToQuit(
                    ID_APP_QUIT, [&] { return context.IsCancelled(); }, -1);
        } while (answer == platform::QuitAnswer::Closed && !context.IsCancelled() &&
                 std::chrono::steady_clock::now() < closedRetryEnd);
        // A cancel during the retries would otherwise leave Closed standing and show the user a
        // message about an unreachable instance; as Stopped it ends quietly.
        if (answer == platform::QuitAnswer::Closed && context.IsCancelled())
            answer = platform::QuitAnswer::Stopped;
        window.CloseProgress(context);
    });
    // Needed only for the Silent and Closed texts, which depend on what this start was meant to
    // do.
    const int mode = importing ? StartImportSettings : StartExportSettings;
    switch (answer) {
        case platform::QuitAnswer::Ended:
        case platform::QuitAnswer::NotRunning:
            return true;
        case platform::QuitAnswer::Stays:
            TellInstanceNotReached(owner,
                                   LoadResString(importing ? IDS_SETTINGS_IMPORT_INSTANCE_STAYS
                                                           : IDS_SETTINGS_EXPORT_INSTANCE_STAYS),
                                   MB_ICONEXCLAMATION);
            return false;
        case platform::QuitAnswer::Silent:
            TellInstanceNotReached(owner,
                                   InstanceNotReachedText(platform::PeerAnswer::Silent, mode));
            return false;
        case platform::QuitAnswer::Closed:
            TellInstanceNotReached(owner,
                                   InstanceNotReachedText(platform::PeerAnswer::Closed, mode));
            return false;
        default:
            // Cancelled by the user, who knows that nothing was done.
            return false;
    }
}
