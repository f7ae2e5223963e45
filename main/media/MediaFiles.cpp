/*
 * Holds intermediate files in a folder tied to an object's lifetime and moves finished output to
 * its target through platform::AtomicFile. A caller whose library writes by name calls OpenOutput,
 * lets the library fill the temporary path, then calls CommitWrittenByName; PlaceFinishedFile runs
 * open, copy and commit itself. Failures come back as false with a reason built by
 * FileFailureText, and the two Naming functions swap internal paths in such texts for the name the
 * user knows.
 */
#include "main/media/MediaFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include "framework/FileUtils.h"

namespace media {

CWorkFolder::CWorkFolder() : m_path(CreateTempFolder()) {}

CWorkFolder::~CWorkFolder()
{
    if (!m_path.empty()) (void)DeleteFolderTree(m_path);
}

std::string CWorkFolder::File(const std::string& name) const
{
    // Without a folder the result stays empty, since "" + "/" + name would point into the root
    // directory.
    return m_path.empty() ? std::string() : m_path + "/" + name;
}

void IgnoreFileSizeSignal() { (void)std::signal(SIGXFSZ, SIG_IGN); }

std::string FileFailureText(const std::string& path, int error)
{
    // An errno of 0 would read as success in a failure message, so it is reported as a general I/O
    // error.
    return path + ": " + std::strerror(error != 0 ? error : EIO);
}

std::string NamingFile(std::string text, const std::string& internal, const std::string& shown)
{
    if (internal.empty()) return text;
    // The search resumes behind the inserted text, so a shown that itself contains internal is not
    // replaced again without end.
    for (size_t at = text.find(internal); at != std::string::npos;
         at = text.find(internal, at + shown.size()))
        text.replace(at, internal.size(), shown);
    return text;
}

std::string NamingWorkFiles(std::string text, const std::string& folder, const std::string& shown)
{
    if (folder.empty()) return text;
    std::string prefix = folder;
    // The closing slash keeps folder "/w/ab" from matching inside "/w/abc/x".
    if (prefix.back() != '/') prefix += '/';
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        // With prefix "/w/", the text "/w/a.avi: full" gives an end at the colon, so only
        // "/w/a.avi" is replaced.
        size_t end = at + prefix.size();
        while (end < text.size() &&
               std::string_view(" \t\n\"'():,;").find(text[end]) == std::string_view::npos)
            ++end;
        // A point that ends a sentence is not part of the name.
        while (end > at + prefix.size() && text[end - 1] == '.') --end;
        // A file inside the folder: its name is not empty.
        if (end == at + prefix.size()) continue;
        text.replace(at, end - at, shown);
        // The loop header adds 1, so this stops on the last character of shown: 10 characters put
        // in at 5 give 14, and the search goes on from 15.
        if (!shown.empty()) at += shown.size() - 1;
    }
    return text;
}

RemovedLeftovers RemoveKilledBuildLeftovers(const std::string& folder)
{
    std::vector<platform::RemovedTemporary> gone;
    (void)platform::RemoveStaleTemporaries(folder.empty() ? std::string(".") : folder, &gone);
    RemovedLeftovers removed;
    for (platform::RemovedTemporary& file : gone) {
        removed.bytes += file.bytes;
        removed.names.push_back(std::move(file.name));
    }
    return removed;
}

bool OpenOutput(platform::AtomicFile& file, std::string& reason)
{
    // A killed build leaves its hidden temporary file beside the target; it goes now.
    (void)platform::RemoveStaleTemporaries(GetFileFolder(file.Target()));
    if (file.Open()) return true;
    reason = FileFailureText(file.Target(), errno);
    return false;
}

bool CommitWrittenByName(platform::AtomicFile& file, std::string& reason)
{
    // A library may have removed the file and made it anew: the descriptor Commit syncs then
    // holds another file, so the one under the name is synced here.
    struct stat held = {}, named = {};
    const bool same = ::fstat(file.Descriptor(), &held) == 0 &&
                      ::stat(file.TemporaryPath().c_str(), &named) == 0 &&
                      held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    if (!same) {
        const int fd = ::open(file.TemporaryPath().c_str(), O_RDONLY | O_CLOEXEC);
        // The fsync error is saved before close, which could change errno.
        const int error = fd < 0 ? errno : (::fsync(fd) == 0 ? 0 : errno);
        if (fd >= 0) ::close(fd);
        if (error != 0) {
            file.Discard();
            reason = FileFailureText(file.Target(), error);
            return false;
        }
    }
    if (file.Commit()) return true;
    reason = FileFailureText(file.Target(), file.Error());
    return false;
}

bool PlaceFinishedFile(const std::string& finished, const std::string& target,
                       const platform::AtomicFileOptions& options, std::string& reason)
{
    // The source is opened first, so an unreadable one ends the call before anything is done
    // beside the target.
    const int in = ::open(finished.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        reason = FileFailureText(finished, errno);
        return false;
    }
    platform::AtomicFile out(target, platform::Links::Replace, options);
    if (!OpenOutput(out, reason)) {
        ::close(in);
        return false;
    }
    char buffer[1 << 16];
    int readError = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readError = errno;
        if (n <= 0) break;
        // A failed Write leaves readError at 0, so the result is then decided by Commit and Error
        // below.
        if (!out.Write(std::string_view(buffer, static_cast<size_t>(n)))) break;
    }
    ::close(in);
    // A read that broke off leaves a partial copy, which must be discarded and not committed over
    // the target.
    if (readError != 0) {
        out.Discard();
        reason = FileFailureText(finished, readError);
        return false;
    }
    if (out.Commit()) return true;
    reason = FileFailureText(out.Target(), out.Error());
    return false;
}

}  // namespace media
