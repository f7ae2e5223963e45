#include "main/download/TransfererDOS.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImageReader>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "framework/FileUtils.h"
#include "main/core/FileHelpers.h"
#include "main/metadata/ExifHelpers.h"

namespace {

OleDate LocalDate(std::time_t when)
{
    std::tm parts{};
    if (!localtime_r(&when, &parts)) return OleDate{};
    return OleDate::FromParts(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                              parts.tm_min, parts.tm_sec);
}

bool IsCameraDefaultDate(const OleDate& date)
{
    return date.IsValid() && date.value == OleDate::FromParts(1980, 1, 1).value;
}

bool StatSize(const std::string& path, int64_t& size)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<int64_t>(st.st_size);
    return true;
}

// Puts the file's data and its name in the folder on the disk, so that deleting the original
// afterwards cannot lose the picture to a power cut.
bool SyncToDisk(const std::string& path)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    bool ok = ::fsync(file) == 0;
    ::close(file);
    const std::string folder = GetFileFolder(path);
    const int dir =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ok = ::fsync(dir) == 0 && ok;
        ::close(dir);
    }
    return ok;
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

QImage CTransfererDOS::GetThumbnail(const TransferItem& item)
{
    QImageReader reader(QString::fromStdString(item.source));
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > 256 || size.height() > 256))
        reader.setScaledSize(size.scaled(256, 256, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (!image.isNull() && (image.width() > 256 || image.height() > 256))
        image = image.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool CTransfererDOS::TransferFile(bool move, TransferItemList& files, size_t position)
{
    if (position >= files.size()) return false;
    const TransferItem& item = files[position];
    if (item.source.empty() || item.destination.empty() || item.source == item.destination)
        return false;
    int64_t sourceSize = 0;
    if (!StatSize(item.source, sourceSize)) return false;
    struct stat target
    {
    };
    if (::stat(item.destination.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
        return false;  // never copy into or over a folder standing at the target name

    if (move) {
        // On one volume a rename moves the file in one step: it is never half in place.
        if (::rename(item.source.c_str(), item.destination.c_str()) == 0) return true;
        if (errno != EXDEV) return false;
    }
    if (!CopyFileTo(item.source, item.destination, false)) return false;
    if (!move) return true;
    int64_t copiedSize = -1;
    if (!StatSize(item.destination, copiedSize) || copiedSize != sourceSize ||
        !SyncToDisk(item.destination))
        return false;  // the source stays; the caller reports the failure
    return ::unlink(item.source.c_str()) == 0;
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
    date = LocalDate(static_cast<std::time_t>(created));
    if (IsCameraDefaultDate(date)) date = LocalDate(static_cast<std::time_t>(modified));
    if (IsCameraDefaultDate(date)) {
        date = OleDate::CurrentLocalTime();
        return false;
    }
    return true;
}
