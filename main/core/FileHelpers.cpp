#include "main/core/FileHelpers.h"

#include <QDir>
#include <QDirIterator>

#include <algorithm>

bool ExplorerShowsHiddenFiles()
{
    return false;
}

namespace {

void ListInto(const QString& folder, std::vector<std::string>& files, bool recursive,
              const QStringList& patterns)
{
    QDir::Filters filters = QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System;
    if (ExplorerShowsHiddenFiles())
        filters |= QDir::Hidden;
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(filters, QDir::NoSort)) {
        if (entry.isDir()) {
            if (recursive && !entry.isSymLink())
                ListInto(entry.filePath(), files, true, {});
            continue;
        }
        if (!patterns.isEmpty() && !QDir::match(patterns, entry.fileName()))
            continue;
        files.push_back(entry.filePath().toStdString());
    }
}

}  // namespace

void ListFiles(const std::string& folder, std::vector<std::string>& files, bool recursive,
               const std::string& mask)
{
    // "*.*" means every file, also those without a point in their name.
    QStringList patterns;
    if (mask != "*.*" && mask != "*" && !mask.empty())
        patterns << QString::fromStdString(mask);
    ListInto(QString::fromStdString(folder), files, recursive, patterns);
    std::sort(files.begin(), files.end());
}
