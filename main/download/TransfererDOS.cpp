#include "main/download/TransfererDOS.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "framework/FileUtils.h"
#include "framework/Worker.h"
#include "main/core/CopyInSteps.h"
#include "main/core/FileHelpers.h"
#include "main/core/FileThumbnails.h"
#include "imaging/image/QvImageQt.h"
#include "main/metadata/exif/ExifHelpers.h"
#include "platform/AtomicFile.h"

namespace {

bool IsCameraDefaultDate(const OleDate& date)
{
    return date.IsValid() && date.value == OleDate::FromParts(1980, 1, 1).value;
}

// The size of a regular file; false with errno set otherwise.
bool StatSize(const std::string& path, int64_t& size)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    size = static_cast<int64_t>(st.st_size);
    return true;
}

// Puts the file's data and its name in the folder on the disk, so that deleting the original
// afterwards cannot lose the picture to a power cut. False with errno set.
bool SyncToDisk(const std::string& path)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    int error = ::fsync(file) == 0 ? 0 : errno;
    ::close(file);
    const std::string folder = GetFileFolder(path);
    const int dir =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        if (::fsync(dir) != 0 && error == 0) error = errno;
        ::close(dir);
    }
    errno = error;
    return error == 0;
}

// The capture date of a picture of the same base name in the same folder as path: a camera
// records a sound note together with its picture and gives both one name.
bool PictureCaptureDateBeside(const std::string& path, std::string& text)
{
    const std::string folder = GetFileFolder(path);
    const std::string base = GetFileBaseName(path);
    std::vector<std::string> pictures;
    if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (GetFileBaseName(name) == base && IsImageFile(name)) pictures.push_back(name);
        }
        ::closedir(dir);
    }
    // The same picture every time, whatever order the folder lists them in.
    std::sort(pictures.begin(), pictures.end());
    for (const std::string& name : pictures) {
        if (QuickCaptureDate(folder + name, text) && text != "0000:00:00 00:00:00") return true;
        text.clear();
    }
    return false;
}

}  // namespace

bool CTransfererDOS::ListFiles(TransferItemList& files, const std::string& root)
{
    if (root.empty()) return false;
    std::vector<std::string> paths;
    ::ListFiles(root, paths, true, "*.*");
    for (const std::string& path : paths) {
        TransferItem item;
        item.source = path;
        GetFileDate(item);
        int64_t size = 0;
        if (StatSize(path, size))
            item.size = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
        files.push_back(item);
    }
    return true;
}

QImage CTransfererDOS::GetThumbnail(const TransferItem& item) { return MakeThumbnail(item.source); }

QImage CTransfererDOS::MakeThumbnail(const std::string& path)
{
    constexpr int kSide = 256;
    std::unique_ptr<CqvImage> picture;
    try {
        picture = LoadThumbnail(path, kSide, true, 0xFFFFFF);
    } catch (...) {
        return {};  // a damaged file has no thumbnail; it never ends the listing
    }
    if (!picture || !picture->IsValid()) return {};
    QImage image = ToQImage(*picture);
    if (image.width() > kSide || image.height() > kSide)
        image = image.scaled(kSide, kSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool CTransfererDOS::TransferFile(bool move, TransferItemList& files, size_t position)
{
    auto failed = [this](int error) {
        m_transferError = error;
        return false;
    };
    if (position >= files.size()) return failed(EINVAL);
    const TransferItem& item = files[position];
    if (item.source.empty() || item.destination.empty() || item.source == item.destination)
        return failed(EINVAL);
    int64_t sourceSize = 0;
    if (!StatSize(item.source, sourceSize)) return failed(errno);
    struct stat target
    {
    };
    if (::stat(item.destination.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
        return failed(EISDIR);  // never copy into or over a folder standing at the target name

    // A file the user let the download replace is replaced as every writer replaces one: it
    // keeps its owner, group and mode, and another user's file in a folder shared by a group
    // stays its owner's. A copy renamed over it, or the card's file moved there, would make it
    // the downloader's file.
    struct stat existing
    {
    };
    if (::lstat(item.destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        (void)TakeCopyAhead(item, position);
        int orientation = 0;
        std::string head;
        const int error = ReplaceExistingFile(item, head);
        if (error != 0) return failed(error);
        files[position].orientation =
            OrientationFromHead(reinterpret_cast<const uint8_t*>(head.data()), head.size(),
                                orientation)
                ? static_cast<int8_t>(orientation)
                : -1;
        if (!move) return true;
        int64_t copiedSize = -1;
        if (!StatSize(item.destination, copiedSize)) return failed(errno);
        if (copiedSize != sourceSize) return failed(EIO);
        if (::unlink(item.source.c_str()) != 0) return failed(errno);
        return true;
    }

    if (move) {
        // On one volume a rename moves the file in one step: it is never half in place.
        if (::rename(item.source.c_str(), item.destination.c_str()) == 0) return true;
        if (errno != EXDEV) return failed(errno);
    }
    std::unique_ptr<CStagedCopy> copy = TakeCopyAhead(item, position);
    if (FileCancelled()) return failed(ECANCELED);
    if (!copy) {
        StartCopyAhead(move, files, position);
        copy = std::make_unique<CStagedCopy>();
        // The copy moves the bar as it goes; a Cancel stops it and leaves no part of it behind.
        if (!copy->Make(
                item.source, item.destination, false,
                [this](uint64_t copied) { return !ReportFileProgress(copied); }, true))
            return failed(errno);
    }
    int orientation = 0;
    const std::string& head = copy->Head();
    files[position].orientation =
        OrientationFromHead(reinterpret_cast<const uint8_t*>(head.data()), head.size(), orientation)
            ? static_cast<int8_t>(orientation)
            : -1;
    if (!copy->Place(false)) return failed(errno);
    if (!move) return true;
    int64_t copiedSize = -1;
    if (!StatSize(item.destination, copiedSize)) return failed(errno);
    // The source stays whenever the copy is not certainly complete on the disk.
    if (copiedSize != sourceSize) return failed(EIO);
    if (!SyncToDisk(item.destination)) return failed(errno);
    if (::unlink(item.source.c_str()) != 0) return failed(errno);
    return true;
}

int CTransfererDOS::ReplaceExistingFile(const TransferItem& item, std::string& head)
{
    const int in = ::open(item.source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    head.resize(kCopyHeadBytes);
    const ssize_t got = ::pread(in, head.data(), head.size(), 0);
    head.resize(got > 0 ? static_cast<size_t>(got) : 0);
    // The user was asked before a read-only file is replaced.
    platform::AtomicFileOptions options;
    options.replaceReadOnly = true;
    platform::AtomicFile out(item.destination, platform::Links::Replace, options);
    if (!out.Open()) {
        const int error = errno;
        ::close(in);
        return error;
    }
    // The progress moves, and a Cancel is answered, about every megabyte.
    constexpr uint64_t kStep = uint64_t(1) << 20;
    std::string buffer(size_t(1) << 16, '\0');
    uint64_t copied = 0;
    uint64_t reported = 0;
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        if (!out.Write(std::string_view(buffer.data(), static_cast<size_t>(n)))) break;
        copied += static_cast<uint64_t>(n);
        if (copied - reported >= kStep) {
            reported = copied;
            if (ReportFileProgress(copied)) {
                error = ECANCELED;
                break;
            }
        }
    }
    ::close(in);
    if (error != 0) {
        out.Discard();
        return error;
    }
    if (out.Commit()) return 0;
    return out.Error() != 0 ? out.Error() : EIO;
}

void CTransfererDOS::RemoveFromDevice(TransferItemList& files, std::vector<std::string>& failed)
{
    for (const TransferItem& item : files)
        if (item.transferred && ::unlink(item.source.c_str()) != 0 && errno != ENOENT)
            failed.push_back(item.source);
}

CTransfererDOS::CTransfererDOS() = default;

CTransfererDOS::~CTransfererDOS() { DropCopyAhead(); }

void CTransfererDOS::StartCopyAhead(bool move, const TransferItemList& files, size_t position)
{
    DropCopyAhead();
    // A move is mostly a rename on one volume, which needs no copy; and a copy goes ahead only
    // into the folder that the copy loop has made and cleaned for the current file already.
    const size_t next = position + 1;
    if (move || next >= files.size()) return;
    const TransferItem& item = files[next];
    if (item.source.empty() || item.destination.empty() || item.source == item.destination ||
        GetFileFolder(item.destination) != GetFileFolder(files[position].destination))
        return;
    m_stopAhead = false;
    m_ahead = std::make_unique<CopyAhead>();
    m_ahead->position = next;
    m_ahead->copy = std::make_unique<CStagedCopy>();
    // One helper thread serves the whole run: a thread started for every file costs more than
    // a small file's copy.
    if (!m_aheadWorker) m_aheadWorker = std::make_unique<CWorker>();
    auto made = std::make_shared<std::promise<bool>>();
    m_ahead->made = made->get_future();
    m_aheadWorker->Schedule(nullptr, [this, made, copy = m_ahead->copy.get(), source = item.source,
                                      destination = item.destination](CWorker::CJobContext&) {
        made->set_value(copy->Make(
            source, destination, false, [this](uint64_t) { return !m_stopAhead; }, true));
    });
}

std::unique_ptr<CStagedCopy> CTransfererDOS::TakeCopyAhead(const TransferItem& item,
                                                           size_t position)
{
    if (!m_ahead) return nullptr;
    if (m_ahead->position != position) {
        DropCopyAhead();
        return nullptr;
    }
    // The wait answers a Cancel as a copy of the file's own would, between its steps.
    while (m_ahead->made.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        if (ReportFileProgress(0)) m_stopAhead = true;
    bool made = false;
    try {
        made = m_ahead->made.get();
    } catch (const std::future_error&) {
        // The helper never ran the copy.
    }
    std::unique_ptr<CStagedCopy> copy = std::move(m_ahead->copy);
    m_ahead.reset();
    // A copy that failed is made again in the file's own turn, which then tells why.
    if (!made || copy->Source() != item.source || copy->Destination() != item.destination ||
        !copy->SourceUnchanged())
        return nullptr;
    return copy;
}

void CTransfererDOS::DropCopyAhead()
{
    if (!m_ahead) return;
    m_stopAhead = true;
    if (m_ahead->made.valid()) m_ahead->made.wait();
    m_ahead.reset();
}

bool CTransfererDOS::GetFileDate(TransferItem& item)
{
    std::string text;
    if (!QuickCaptureDate(item.source, text) || text == "0000:00:00 00:00:00") text.clear();
    // A movie carries no EXIF of its own; the camera writes its shooting data into the
    // thumbnail companion beside it, so the movie goes to the same day as its companion.
    if (text.empty() && IsVideoFile(item.source)) {
        for (const char* ext : {".THM", ".thm"}) {
            std::string companion = item.source;
            ChangeFileExt(companion, ext);
            if (FileExists(companion) && QuickCaptureDate(companion, text) &&
                text != "0000:00:00 00:00:00")
                break;
            text.clear();
        }
    }
    // A sound note has no shooting data either; it belongs to the day of its picture.
    if (text.empty() && IsSoundFile(item.source)) PictureCaptureDateBeside(item.source, text);
    ExifDateTime parsed;
    if (!text.empty() && ParseExifDate(text, parsed) && parsed.valid) {
        item.date = OleDate{parsed.ToOleDate(), OleDate::Valid};
        if (item.date.IsValid()) return true;
    }

    struct statx st
    {
    };
    if (::statx(AT_FDCWD, item.source.c_str(), 0, STATX_BTIME | STATX_MTIME, &st) != 0) {
        item.date = OleDate::CurrentLocalTime();
        return false;
    }
    // Without a recorded birth time the modification time is the best creation time there is.
    const int64_t created = (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : st.stx_mtime.tv_sec;
    return DateFromFileTimes(created, st.stx_mtime.tv_sec, item.date);
}

bool CTransfererDOS::DateFromFileTimes(int64_t created, int64_t modified, OleDate& date)
{
    date = OleDate::FromLocalTime(static_cast<std::time_t>(created));
    if (IsCameraDefaultDate(date))
        date = OleDate::FromLocalTime(static_cast<std::time_t>(modified));
    if (IsCameraDefaultDate(date)) {
        date = OleDate::CurrentLocalTime();
        return false;
    }
    return true;
}
