#include "main/browser/ui/BrowserExifCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QFileDialog>
#include <QPointer>

#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/StringUtils.h"
#include "main/browser/ui/BrowserCommandIds.h"
#include "main/browser/ui/BrowserCommandTable.h"
#include "main/core/FileHelpers.h"
#include "main/core/FileThumbnails.h"
#include "main/core/ui/ConfirmReadOnly.h"
#include "main/core/ui/ImageFileDialog.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"

namespace {

// A message that names the file it is about: the text's one "%s" becomes the path, and the
// system's reason (an errno value, 0 for none) follows it.
void ShowFileMessage(QWidget* owner, uint32_t textId, const std::string& path, int error)
{
    std::string text = LoadResString(textId);
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, path);
    if (error != 0) text += "\n\n" + std::string(std::strerror(error));
    ShowMessageText(owner, text, MB_ICONEXCLAMATION, MB_OK);
}

// Gives the file the read-only attribute (every write bit taken away) or takes it away (the
// owner's write bit given back); "" when done or nothing was to do, else the line that names
// the file and the system's reason. Making writable also acts on a file that has a write bit
// but may not be written by this user, so that a change that is refused (another user's file)
// is told rather than passed over.
std::string ChangeReadOnly(const std::string& path, bool makeReadOnly)
{
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0) return path + ": " + std::strerror(errno);
    // A folder or a special file has no read-only attribute of the browser's.
    if (!S_ISREG(status.st_mode)) return {};
    const mode_t writeBits = S_IWUSR | S_IWGRP | S_IWOTH;
    const bool readOnly = (status.st_mode & writeBits) == 0;
    mode_t mode = status.st_mode;
    if (makeReadOnly && !readOnly)
        mode &= ~writeBits;
    else if (!makeReadOnly && (readOnly || ::access(path.c_str(), W_OK) != 0))
        mode |= S_IWUSR;
    else
        return {};
    if (::chmod(path.c_str(), mode & 07777) == 0) return {};
    return path + ": " + std::strerror(errno);
}

// The file dialog of the companion files: save (export) or open (import), starting at the
// proposed path. False on Cancel.
bool AskExifFilePath(QWidget* owner, bool save, const std::string& proposed, std::string& path)
{
    std::string filter;
    BuildFilterExif(filter, true);
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(QtNameFilters(filter));
    dialog.setDefaultSuffix(QStringLiteral("exif"));
    const std::string folder = GetFileFolder(proposed);
    if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
    dialog.selectFile(QString::fromStdString(GetFileName(proposed)));
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    path = chosen.front().toStdString();
    return !path.empty();
}

// The job's prompts: the progress window names each file, and a failed file is said in a
// message over it, on the window's thread, while the job waits.
class CExifJobPrompts final : public IExifMaintenancePrompts
{
public:
    CExifJobPrompts(CWorker::CJobContext& context, CJobProgressWindow& job)
        : m_context(context), m_job(job)
    {
    }

    void Working(const std::string& path) override { m_job.ShowText(m_context, GetFileName(path)); }

    bool Failed(uint32_t textId, const std::string& path, int error) override
    {
        // The browser is disabled under the progress window: the message belongs to that.
        return m_context.Call(
            [&] { ShowFileMessage(m_job.ProgressWindow(), textId, path, error); });
    }

private:
    CWorker::CJobContext& m_context;
    CJobProgressWindow& m_job;
};

// The companion of each file, as the transfers of an export or import.
std::vector<ExifTransfer> CompanionTransfers(const std::vector<std::string>& files)
{
    std::vector<ExifTransfer> transfers;
    transfers.reserve(files.size());
    for (const std::string& file : files) transfers.push_back({file, ExifCompanionPath(file)});
    return transfers;
}

}  // namespace

CBrowserExifCommands::CBrowserExifCommands(IExifCommandsHost& host) : m_host(host) {}

void CBrowserExifCommands::Register(CBrowserCommandTable& table)
{
    auto run = [this](int command) { (void)Run(command); };
    auto selectionOf = [this](bool (*test)(const std::string&), bool single) {
        return [this, test, single](int) { return m_host.IsSelectionOf(test, single, false); };
    };
    for (const int command : {ID_BROWSER_SET_READ_ONLY, ID_BROWSER_CLEAR_READ_ONLY})
        table.Add(command, {run, [this](int) { return m_host.IsPlainSelection(); }, {}});
    // The commands that rewrite the EXIF block need a picture that can carry its thumbnail.
    for (const int command : {ID_BROWSER_REMOVE_EXIF, ID_BROWSER_REMOVE_EXIF_THUMBNAILS,
                              ID_BROWSER_REBUILD_EXIF_THUMBNAILS, ID_BROWSER_EXPORT_EXIF})
        table.Add(command, {run, selectionOf(HasQuickThumbnail, false), {}});
    for (const int command : {ID_BROWSER_IMPORT_EXIF, ID_BROWSER_DELETE_EXIF_COMPANIONS})
        table.Add(command, {run, [this](int) { return HasCompanionSelection(); }, {}});
    // The removals work on the first selected file only.
    for (const int command : {ID_BROWSER_REMOVE_IPTC, ID_BROWSER_REMOVE_EXIF_AND_IPTC})
        table.Add(command, {run, selectionOf(IsJpegOrTiffFile, true), {}});
}

bool CBrowserExifCommands::Run(int command)
{
    switch (command) {
        case ID_BROWSER_SET_READ_ONLY:
        case ID_BROWSER_CLEAR_READ_ONLY: {
            const std::vector<std::string> files = SelectedFiles();
            const std::shared_ptr<void> hold = m_host.HoldViewRefresh();
            std::vector<std::string> refused;
            for (const std::string& file : files) {
                std::string line = ChangeReadOnly(file, command == ID_BROWSER_SET_READ_ONLY);
                if (!line.empty()) refused.push_back(std::move(line));
            }
            if (!refused.empty())
                ShowMessageText(m_host.Window(),
                                FormatResString(command == ID_BROWSER_SET_READ_ONLY
                                                    ? IDS_BROWSER_NOT_MADE_READ_ONLY
                                                    : IDS_BROWSER_NOT_MADE_WRITABLE,
                                                NamedFileList(refused, 10)),
                                MB_ICONEXCLAMATION, MB_OK);
            return true;
        }
        case ID_BROWSER_REMOVE_EXIF:
            Rewrite(ExifRewrite::RemoveExif);
            return true;
        case ID_BROWSER_REMOVE_EXIF_THUMBNAILS:
            Rewrite(ExifRewrite::RemoveThumbnail);
            return true;
        case ID_BROWSER_REBUILD_EXIF_THUMBNAILS:
            Rewrite(ExifRewrite::RebuildThumbnail);
            return true;
        case ID_BROWSER_EXPORT_EXIF:
            Export();
            return true;
        case ID_BROWSER_IMPORT_EXIF:
            Import();
            return true;
        case ID_BROWSER_DELETE_EXIF_COMPANIONS:
            DeleteCompanions();
            return true;
        case ID_BROWSER_REMOVE_IPTC:
            RemoveMetadataOfFirstFile(false);
            return true;
        case ID_BROWSER_REMOVE_EXIF_AND_IPTC:
            RemoveMetadataOfFirstFile(true);
            return true;
        default:
            return false;
    }
}

bool CBrowserExifCommands::HasCompanionSelection() const
{
    for (const std::string& path : m_host.GetSelectedFiles())
        if (CanCarryQuickThumbnail(path) && FileExists(ExifCompanionPath(path))) return true;
    return false;
}

std::vector<std::string> CBrowserExifCommands::SelectedFiles() const
{
    std::vector<std::string> files;
    for (const std::string& path : m_host.GetSelectedFiles())
        if (!path.empty() && path.back() != '/' && !DirectoryExists(path)) files.push_back(path);
    return files;
}

void CBrowserExifCommands::StartJob(size_t files, Maintenance maintenance,
                                    std::function<void()> finish)
{
    std::shared_ptr<void> hold = m_host.HoldViewRefresh();
    (void)m_job.Start(
        m_host.Window(), static_cast<int>(files),
        [this, maintenance = std::move(maintenance)](CWorker::CJobContext& context) {
            CExifJobPrompts prompts(context, m_job);
            maintenance(context, prompts);
        },
        // The view follows the folder again once the job is over.
        [hold = std::move(hold), finish = std::move(finish)]() mutable {
            if (finish) finish();
            hold.reset();
        });
}

void CBrowserExifCommands::Rewrite(ExifRewrite what)
{
    if (IsBusy()) return;
    QWidget* owner = m_host.Window();
    if (ShowMessage(owner, IDS_EXIF_CONFIRM_WRITE, MB_ICONEXCLAMATION, MB_YESNO,
                    IDS_EXIF_CONFIRM_WRITE) != IDYES)
        return;
    std::vector<std::string> files = SelectedFiles();
    std::vector<std::string> restore;
    if (!ConfirmClearReadOnly(files, restore, owner)) return;
    StartJob(
        files.size(),
        [what, files](CWorker::CJobContext& context, IExifMaintenancePrompts& prompts) {
            (void)RewriteExif(context, what, files, prompts);
        },
        // The files that were read-only are so again, the ones passed over by a Cancel too.
        [restore] { SetReadOnlyFiles(restore); });
}

void CBrowserExifCommands::Export()
{
    if (IsBusy()) return;
    QWidget* owner = m_host.Window();
    std::vector<ExifTransfer> transfers = CompanionTransfers(SelectedFiles());
    if (transfers.empty()) return;
    if (transfers.size() == 1) {
        if (!AskExifFilePath(owner, true, transfers[0].companion, transfers[0].companion)) return;
    } else {
        std::vector<std::string> taken;
        for (const ExifTransfer& each : transfers)
            if (FileExists(each.companion)) taken.push_back(each.companion);
        if (!taken.empty() &&
            ShowMessageText(owner, FormatResString(IDS_REPLACE_NAMED_FILES, NamedFileList(taken)),
                            MB_ICONQUESTION, MB_YESNO) != IDYES)
            return;
    }
    StartJob(transfers.size(),
             [transfers](CWorker::CJobContext& context, IExifMaintenancePrompts& prompts) {
                 (void)ExportExifBlocks(context, transfers, prompts);
             });
}

void CBrowserExifCommands::Import()
{
    if (IsBusy()) return;
    std::vector<ExifTransfer> transfers = CompanionTransfers(SelectedFiles());
    if (transfers.empty()) return;
    if (transfers.size() == 1 &&
        !AskExifFilePath(m_host.Window(), false, transfers[0].companion, transfers[0].companion))
        return;
    StartJob(transfers.size(),
             [transfers](CWorker::CJobContext& context, IExifMaintenancePrompts& prompts) {
                 (void)ImportExifBlocks(context, transfers, prompts);
             });
}

void CBrowserExifCommands::DeleteCompanions()
{
    const std::shared_ptr<void> hold = m_host.HoldViewRefresh();
    for (const std::string& file : SelectedFiles()) {
        const std::string companion = ExifCompanionPath(file);
        if (!FileExists(companion) || ::unlink(companion.c_str()) == 0 || errno == ENOENT) continue;
        // The first companion that stays is told, and the rest are left as they are.
        ShowFileMessage(m_host.Window(), IDS_BROWSER_EXIF_COMPANION_NOT_DELETED, companion, errno);
        return;
    }
}

void CBrowserExifCommands::RemoveMetadataOfFirstFile(bool exifToo)
{
    if (IsBusy()) return;
    const std::string file = m_host.GetFirstSelectedFile();
    if (file.empty() || !FileExists(file)) return;
    StartJob(1, [file, exifToo](CWorker::CJobContext& context, IExifMaintenancePrompts& prompts) {
        if (context.IsCancelled()) return;
        prompts.Working(file);
        errno = 0;
        if (!RemoveMetadata(file, exifToo))
            (void)prompts.Failed(IDS_BROWSER_EXIF_NOT_WRITTEN, file, errno);
        context.ReportProgress(1, 1);
    });
}
