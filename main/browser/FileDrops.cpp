#include "main/browser/FileDrops.h"

#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <string_view>
#include <sys/stat.h>

#include "framework/FileUtils.h"
#include "framework/VolumeKeys.h"
#include "platform/FileUrls.h"

namespace {

// The local path of an address as its bytes: a name that is not valid UTF-8 arrives
// percent-encoded byte by byte, and a QString would replace those bytes.
void AddLocalFile(const QByteArray& url, std::vector<std::string>& files)
{
    const std::optional<std::string> path = platform::PathFromFileUrl(url.toStdString());
    if (path && !path->empty()) files.push_back(*path);
}

// The addresses of a text/uri-list: one a line, lines starting with '#' are comments.
void AddUriList(const QByteArray& list, std::vector<std::string>& files)
{
    for (const QByteArray& line : list.split('\n')) {
        const QByteArray url = line.trimmed();
        if (!url.isEmpty() && !url.startsWith('#')) AddLocalFile(url, files);
    }
}

}  // namespace

std::vector<std::string> GetDroppedFiles(const QMimeData* data)
{
    std::vector<std::string> files;
    if (!data) return files;
    if (data->hasFormat(QStringLiteral("text/uri-list"))) {
        AddUriList(data->data(QStringLiteral("text/uri-list")), files);
        return files;
    }
    if (data->hasUrls()) {
        // Addresses that reach Qt in another form: their encoded form keeps the bytes.
        for (const QUrl& url : data->urls()) AddLocalFile(url.toEncoded(), files);
        return files;
    }
    if (data->hasFormat(kCopiedFilesMimeType)) {
        const QList<QByteArray> lines = data->data(kCopiedFilesMimeType).split('\n');
        // The first line says "copy" or "cut".
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            if (!line.isEmpty()) AddLocalFile(line, files);
        }
    }
    return files;
}

bool IsUsableDroppedPath(const std::string& path)
{
    if (path.empty() || path[0] != '/' || IsVolumeKey(path)) return false;
    if (path.find('\0') != std::string::npos) return false;
    // Every part between separators is a real name: "a//b", "a/./b" and "a/../b" are refused,
    // so the path names exactly the file that was checked.
    size_t start = 1;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view part(path.data() + start, end - start);
        if (part.empty()) return false;
        if (part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

bool AllDroppedPathsExist(const std::vector<std::string>& paths)
{
    if (paths.empty()) return false;
    return std::all_of(paths.begin(), paths.end(), [](const std::string& path) {
        return IsUsableDroppedPath(path) && PathExists(path);
    });
}

Qt::DropAction DropEffectFor(const std::string& folder, const std::vector<std::string>& paths,
                             Qt::KeyboardModifiers keys, Qt::DropActions allowed)
{
    Qt::DropAction effect = Qt::CopyAction;
    if (keys & Qt::ShiftModifier) {
        effect = Qt::MoveAction;
    } else if (keys & Qt::ControlModifier) {
        effect = Qt::CopyAction;
    } else if (!paths.empty()) {
        // Within one file system a move is a rename; onto another one the files are copied.
        struct stat target
        {
        };
        struct stat source
        {
        };
        if (::stat(folder.c_str(), &target) == 0 && ::lstat(paths[0].c_str(), &source) == 0 &&
            target.st_dev == source.st_dev)
            effect = Qt::MoveAction;
    }
    if (allowed & effect) return effect;
    const Qt::DropAction other = effect == Qt::MoveAction ? Qt::CopyAction : Qt::MoveAction;
    return (allowed & other) ? other : Qt::IgnoreAction;
}
