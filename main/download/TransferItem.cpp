/*
 * Runs the copy loop that the back-ends share and keeps the small helpers around it: sorting of
 * items, file times, progress and the EXIF camera name. Transfer settles for each item whether an
 * existing target may be replaced, then calls the back-end's TransferFile, which can call back
 * into ReportFileProgress while it copies. The two share the current file's start, size and cancel
 * flag, so Transfer sets these before each copy. The transferred marks it leaves on the items tell
 * RemoveFromDevice which files to handle.
 */
#include "main/download/TransferItem.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/StringUtils.h"
#include "main/core/FileHelpers.h"
#include "main/download/TransferHistory.h"
#include "main/download/TransferPrompts.h"
#include "main/metadata/ExifInfo.h"
#include "platform/AtomicFile.h"
#include "resources/TextIds.h"
#include "main/download/DownloadOptions.h"

bool TransferItem::operator<(const TransferItem& other) const
{
    const int mine = StringToInt(GetFileName(source));
    const int theirs = StringToInt(GetFileName(other.source));
    if (mine != 0 && theirs != 0 && mine != theirs) return mine < theirs;
    // The date type orders by value; an item without a valid date counts as the earliest.
    const bool myValid = date.IsValid();
    const bool theirValid = other.date.IsValid();
    if (myValid != theirValid) return !myValid;
    // Two items without a valid date compare as equal: neither comes before the other.
    return myValid && date.value < other.date.value;
}

bool SetFileTimesFromDate(const std::string& path, const OleDate& date)
{
    std::tm parts{};
    if (!date.ToParts(parts)) return false;
    // -1 lets mktime work out whether summer time applied on that date; the 0 from the
    // initialisation would mean standard time and shift summer pictures by an hour.
    parts.tm_isdst = -1;
    const std::time_t when = std::mktime(&parts);
    if (when == static_cast<std::time_t>(-1)) return false;
    struct timeval times[2] = {{when, 0}, {when, 0}};
    return ::utimes(path.c_str(), times) == 0;
}

namespace {

// stat follows symbolic links, so a link to a regular file counts, while a folder, a dangling link
// or a path that cannot be read gives false.
bool IsExistingFile(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool ITransferer::GetCameraModel(std::string& make, std::string& model)
{
    make.clear();
    model.clear();
    return false;
}

bool ITransferer::ReportFileProgress(uint64_t done)
{
    if (!m_prompts) return false;
    // With a file that starts at 1000 and has a listed size of 500, a done of 700 puts the bar at
    // 1500, not 1700.
    m_prompts->SetProgressPosition(m_fileStart + std::min(done, m_fileSize));
    // Once set, the flag stays set for the rest of this file, even if a later pump reports no
    // Cancel.
    if (m_prompts->PumpProgress()) m_fileCancelled = true;
    return m_fileCancelled;
}

bool ITransferer::Transfer(CTransferHistory* history, bool move, bool overwrite,
                           TransferItemList& files)
{
    ITransferPrompts* prompts = m_prompts;
    uint64_t total = 0;
    for (TransferItem& item : files) {
        // A negative size counts as 0; cast directly to unsigned it would become an enormous
        // range.
        total += item.size > 0 ? static_cast<uint64_t>(item.size) : 0;
        item.transferred = false;
    }
    if (prompts) prompts->BeginProgress(total);

    // Each destination folder of this run is made and cleared of the hidden copies that a
    // killed run left there once, when its first file comes, rather than for every file.
    std::set<std::string> preparedFolders;
    // The setting is read once: the run's files are shown or not as the run began.
    const bool showPictures = prompts && ReadOption(CameraOptions::kShowThumbnail);
    bool overwriteAll = overwrite;
    bool overwriteReadOnlyAll = overwrite;
    bool skipAll = false;
    bool cancelled = false;
    uint64_t position = 0;

    for (size_t i = 0; i < files.size() && !cancelled; ++i) {
        const TransferItem& item = files[i];
        if (prompts) {
            prompts->SetProgressText(
                FormatResString(IDS_TRANSFERRING_FILE, GetFileName(item.source)));
            if (showPictures) prompts->SetProgressPicture(*this, item);
        }
        // The end position comes from the listed size, so the bar advances equally for copied,
        // skipped and failed files: with sizes 100 and 50 the second file ends at 150.
        const uint64_t reached = position + (item.size > 0 ? static_cast<uint64_t>(item.size) : 0);

        const std::string folder = GetFileFolder(item.destination);
        if (preparedFolders.insert(folder).second) {
            CreateFolderTree(folder);
            platform::RemoveStaleTemporaries(folder);
        }
        const bool exists = IsExistingFile(item.destination);
        const bool readOnly = exists && IsReadOnlyFile(item.destination);

        bool copy = true;
        // Read-only targets have their own flag: "overwrite all" given for a writable file still
        // leaves the first read-only one to be asked about, whereas given for a read-only file it
        // covers both kinds. "Skip all" covers both at once.
        if ((exists && !readOnly && !overwriteAll) || (readOnly && !overwriteReadOnlyAll)) {
            if (skipAll)
                copy = false;
            else {
                // Without anyone to ask, an existing file is kept.
                const OverwriteAnswer answer =
                    prompts ? prompts->AskOverwrite(item.destination, readOnly)
                            : OverwriteAnswer::Skip;
                switch (answer) {
                    case OverwriteAnswer::Overwrite:
                        break;
                    case OverwriteAnswer::OverwriteAll:
                        overwriteAll = true;
                        if (readOnly) overwriteReadOnlyAll = true;
                        break;
                    case OverwriteAnswer::Skip:
                        copy = false;
                        break;
                    case OverwriteAnswer::SkipAll:
                        skipAll = true;
                        copy = false;
                        break;
                    case OverwriteAnswer::Cancel:
                    default:
                        cancelled = true;
                        copy = false;
                        break;
                }
            }
        }
        // The break inside the switch leaves only the switch, so the loop is ended here.
        if (cancelled) break;

        if (copy) {
            if (readOnly) ClearReadOnlyFile(item.destination);
            // Cleared per file, so that a failure is not explained with the reason of an earlier
            // one.
            m_transferError = 0;
            m_transferReason.clear();
            m_fileStart = position;
            m_fileSize = item.size > 0 ? static_cast<uint64_t>(item.size) : 0;
            m_fileCancelled = false;
            if (TransferFile(move, files, i)) {
                // The back-end may renumber later items, but never this one's destination.
                TransferItem& done = files[i];
                // A back-end may return true without having written the target, as the Canon one
                // does for an item without picture data; such a file is neither marked nor put in
                // the history.
                if (IsExistingFile(done.destination)) {
                    done.transferred = true;
                    if (done.date.IsValid()) SetFileTimesFromDate(done.destination, done.date);
                    if (history)
                        history->Append(TransferHistoryEntry{done.source, done.date, done.size});
                }
            } else if (m_fileCancelled) {
                // Cancel pressed during the file: what it wrote is gone, and the run ends
                // quietly here as after a Cancel between files.
                break;
            } else {
                const std::string reason = !m_transferReason.empty() ? m_transferReason
                                           : m_transferError != 0 ? std::strerror(m_transferError)
                                                                  : std::string();
                const bool goOn =
                    prompts ? prompts->AskGoOnAfterFailure(files[i].destination, reason) : true;
                if (!goOn) {
                    cancelled = true;
                    break;
                }
            }
        }

        position = reached;
        if (prompts) {
            prompts->SetProgressPosition(position);
            // Leaves cancelled unset, so files already copied still make a successful run.
            if (prompts->PumpProgress()) break;
        }
    }

    // Every way out of the loop is a break, so the progress begun above is always ended.
    if (prompts) prompts->EndProgress();
    // False comes from Cancel at the overwrite question or from declining to go on after a
    // failure.
    return !cancelled;
}

void ITransferer::RemoveFromDevice(TransferItemList& files, std::vector<std::string>& failed)
{
    // Names are appended; what failed already holds stays.
    for (const TransferItem& item : files)
        if (item.transferred) failed.push_back(item.source);
}

bool ReadCameraModelFromExif(const std::string& path, std::string& make, std::string& model)
{
    CExifInfo exif;
    if (!exif.Load(path)) return false;
    // An empty tag must not wipe the name passed in, which the Canon back-end keeps as its
    // fallback.
    if (exif.Make() && !exif.Make()->value.empty()) make = exif.Make()->value;
    if (exif.Model() && !exif.Model()->value.empty()) model = exif.Model()->value;
    return true;
}
