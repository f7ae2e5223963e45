#include "main/core/FileHelpers.h"

#include "main/core/CopyInSteps.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "framework/QvLocalization.h"
#include "framework/StringUtils.h"
#include "framework/SystemUtils.h"
#include "imaging/formats/QvLoaderRAW.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "resources/TextIds.h"
#include "platform/Process.h"
#include "platform/SaveGuard.h"
#include "platform/FileContents.h"

namespace fs = std::filesystem;

namespace {

// The list of names file managers hide in a folder, one name a line.
constexpr const char* kHiddenListName = ".hidden";

// The caches are filled once and then only read; the lock only keeps two first calls on
// different threads from writing at once.
std::mutex g_cacheMutex;
std::string g_appDataFolder;
int g_showHidden = -1;
std::string g_browserCommand;

// A list longer than this is no list a file manager wrote; reading it whole would only cost
// memory (a link to /dev/zero never ends).
constexpr off_t kHiddenListLimit = 1 << 20;

// The names listed in the folder's ".hidden". Only a regular file is read, opened without
// blocking: a pipe or a device of that name would hold the calling thread (the window's, for
// the browser) for good. `usable` tells the callers that rewrite the list whether there is
// none or a readable one (true) or something else stands under that name (false), which is
// then left alone.
std::vector<std::string> ReadHiddenList(const std::string& folder, bool* usable = nullptr)
{
    std::vector<std::string> names;
    if (usable) *usable = true;
    const std::string listPath = JoinPath(folder, kHiddenListName);
    const int fd = ::open(listPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (usable) *usable = errno == ENOENT;
        return names;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kHiddenListLimit) {
        ::close(fd);
        if (usable) *usable = false;
        return names;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) names.push_back(line);
        start = end + 1;
    }
    return names;
}

bool WriteHiddenList(const std::string& folder, const std::vector<std::string>& names)
{
    const std::string listPath = JoinPath(folder, kHiddenListName);
    if (names.empty()) {
        const platform::SaveScope saving;
        return ::unlink(listPath.c_str()) == 0 || errno == ENOENT;
    }
    std::string text;
    for (const std::string& name : names) text += name + '\n';
    return platform::WriteFileAtomically(listPath, text, platform::Links::Follow);
}

// Hidden by name or by the folder's list; the list is read once per folder by the callers
// that walk a whole folder.
bool IsHiddenName(const std::string& name, const std::vector<std::string>& hiddenList)
{
    return (!name.empty() && name.front() == '.') ||
           std::find(hiddenList.begin(), hiddenList.end(), name) != hiddenList.end();
}

bool MatchesMask(const std::string& name, const QStringList& patterns)
{
    return patterns.isEmpty() || QDir::match(patterns, QString::fromStdString(name));
}

// False when a folder could not be opened or a read of it failed part-way (a card pulled, an
// I/O error): what was listed until then stays in the list, but it is not the whole folder.
bool ListFilesInto(const std::string& folder, std::vector<std::string>& files, bool recursive,
                   const QStringList& patterns, bool showHidden)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return false;
    const std::vector<std::string> hiddenList =
        showHidden ? std::vector<std::string>{} : ReadHiddenList(folder);
    const std::string base = WithTrailingSeparator(folder);
    bool complete = true;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return false;
        const std::string name = it->path().filename().string();
        if (!showHidden && IsHiddenName(name, hiddenList)) continue;
        std::error_code statError;
        // The type the listing itself gave; only links (followed) and file systems that give
        // none cost a stat: a stat per name made listing a large folder slow.
        if (it->is_directory(statError)) {
            // Links to folders are not entered: a link back up the tree would never end.
            if (recursive && !it->is_symlink(statError))
                complete = ListFilesInto(base + name, files, true, {}, showHidden) && complete;
            continue;
        }
        // Devices, pipes and sockets are no files to open: reading a pipe would block.
        if (!it->is_regular_file(statError)) continue;
        if (MatchesMask(name, patterns)) files.push_back(base + name);
    }
    // The end of the listing and a failed read look alike but for the error.
    return !error && complete;
}

// False as ListFilesInto.
bool ListSubfoldersInto(const std::string& folder, std::vector<std::string>& folders,
                        bool recursive, bool showHidden)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return false;
    const std::vector<std::string> hiddenList =
        showHidden ? std::vector<std::string>{} : ReadHiddenList(folder);
    const std::string base = WithTrailingSeparator(folder);
    bool complete = true;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return false;
        const std::string name = it->path().filename().string();
        if (!showHidden && IsHiddenName(name, hiddenList)) continue;
        std::error_code statError;
        if (!it->is_directory(statError)) continue;
        folders.push_back(base + name);
        if (recursive && !it->is_symlink(statError))
            complete = ListSubfoldersInto(base + name, folders, true, showHidden) && complete;
    }
    return !error && complete;
}

bool ChangeWriteBits(const std::string& path, bool makeReadOnly)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const mode_t mode =
        makeReadOnly ? (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
    return ::chmod(path.c_str(), mode & 07777) == 0;
}

// The key of the program that opens a file type: the type name from the extension's default
// value, then "<type>\shell\open\command".
std::string RegisteredOpenCommand(const std::string& extension)
{
    std::string typeName;
    if (ReadRegistryDefaultValue(extension, typeName, platform::RegRoot::ClassesRoot) !=
            kRegistrySuccess ||
        typeName.empty())
        return {};
    std::string command;
    if (ReadRegistryDefaultValue(typeName + "\\shell\\open\\command", command,
                                 platform::RegRoot::ClassesRoot) != kRegistrySuccess)
        return {};
    return command;
}

// A relative name starting with '-' would read as an option of the program it is handed to.
std::string AsArgument(const std::string& target)
{
    if (!target.empty() && target.front() == '-') return "./" + target;
    return target;
}

bool StartCommandWords(std::vector<std::string> words)
{
    if (words.empty() || words.front().empty()) return false;
    const std::string program = words.front();
    words.erase(words.begin());
    return platform::SpawnProgram(program, words, false, true).started;
}

}  // namespace

std::string GetAppDataFolder(bool /*shared*/)
{
    std::lock_guard lock(g_cacheMutex);
    if (!g_appDataFolder.empty()) return g_appDataFolder;
    const std::string data = platform::UserDataFolder();
    std::string folder = WithTrailingSeparator(data);
    if (folder.empty()) return {};
    // The data folder holds thumbnails of the user's pictures, the albums and the download
    // history: the user's alone, like the settings. The program's folders are made private,
    // and one that an earlier version left readable by others is closed at the first use.
    CreateFolderTree(ParentOf(ParentOf(data)));
    for (const std::string& own : {ParentOf(data), data}) (void)::mkdir(own.c_str(), 0700);
    struct stat st = {};
    if (::stat(data.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) != 0)
        (void)::chmod(data.c_str(), st.st_mode & 07700);
    g_appDataFolder = folder;
    return folder;
}

std::string GetInstallFolder() { return WithTrailingSeparator(platform::ShareFolder()); }

std::string ProductName()
{
    const std::string name = LoadResString(IDS_PRODUCT_NAME);
    return name.empty() ? "lumbra" : name;
}

std::string GetInstalledProgramPath()
{
    // <prefix>/share/lumbra -> <prefix>/bin/<program>
    const std::string prefix = ParentOf(ParentOf(platform::ShareFolder()));
    return JoinPath(JoinPath(prefix, "bin"), GetFileName(GetModulePath()));
}

std::string GetPersonalFolder() { return WithTrailingSeparator(GetShellFolder("Personal")); }

std::string GetMyPicturesFolder()
{
    std::string folder = GetShellFolder("My Pictures");
    if (folder.empty()) folder = GetShellFolder("Personal");
    return WithTrailingSeparator(folder);
}

std::string GetDesktopFolder() { return WithTrailingSeparator(GetShellFolder("Desktop")); }

bool ExplorerShowsHiddenFiles()
{
    std::lock_guard lock(g_cacheMutex);
    if (g_showHidden < 0) {
        g_showHidden = 0;
        const platform::RegKey key = platform::RegKey::Open(
            platform::RegRoot::CurrentUser,
            "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced");
        if (key.IsValid()) {
            if (const auto value = key.QueryValue("Hidden")) {
                const auto hidden = value->ToDword();
                g_showHidden = hidden && *hidden == 1 ? 1 : 0;
            }
        }
    }
    return g_showHidden == 1;
}

void ForgetFileHelperCaches()
{
    std::lock_guard lock(g_cacheMutex);
    g_appDataFolder.clear();
    g_showHidden = -1;
    g_browserCommand.clear();
}

bool IsRawFile(const std::string& path) { return IsRawFileName(path); }

bool IsImageFile(const std::string& path)
{
    if (IsCommonImageFile(path) || IsRawFile(path)) return true;
    const std::string ext = GetFileExtLower(path);
    return ext == ".pnm" || ext == ".ppm" || ext == ".psd";
}

std::string GetImageFormatName(int fileFormat)
{
    switch (fileFormat) {
        case 1:
            return "BMP";
        case 2:
            return "JPEG";
        case 4:
            return "TIFF";
        case 5:
            return "GIF";
        case 6:
            return "RAW";
        default:
            return {};
    }
}

bool IsHiddenFile(const std::string& path)
{
    std::string name = GetFileName(WithoutTrailingSeparator(path));
    return IsHiddenName(name, ReadHiddenList(GetFileFolder(WithoutTrailingSeparator(path))));
}

void SetHiddenAttribute(const std::string& path)
{
    const std::string entry = WithoutTrailingSeparator(path);
    if (!PathExists(entry)) return;
    const std::string name = GetFileName(entry);
    const std::string folder = GetFileFolder(entry);
    if (name.empty() || name.front() == '.') return;
    bool usable = true;
    std::vector<std::string> names = ReadHiddenList(folder, &usable);
    if (!usable) return;
    if (std::find(names.begin(), names.end(), name) != names.end()) return;
    names.push_back(name);
    WriteHiddenList(folder, names);
}

void ClearHiddenAttribute(const std::string& path)
{
    const std::string entry = WithoutTrailingSeparator(path);
    if (!PathExists(entry)) return;
    const std::string name = GetFileName(entry);
    const std::string folder = GetFileFolder(entry);
    bool usable = true;
    std::vector<std::string> names = ReadHiddenList(folder, &usable);
    if (!usable) return;
    const auto end = std::remove(names.begin(), names.end(), name);
    if (end == names.end()) return;
    names.erase(end, names.end());
    WriteHiddenList(folder, names);
}

bool IsReadOnlyFile(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::string NamedFileList(const std::vector<std::string>& paths, size_t shown)
{
    std::string list;
    for (size_t i = 0; i < paths.size() && i < shown; ++i) {
        if (!list.empty()) list += "\n";
        list += paths[i];
    }
    if (paths.size() > shown)
        list += "\n" + FormatResString(IDS_NAMED_FILES_MORE, int(paths.size() - shown));
    return list;
}

void SetReadOnlyFiles(const std::vector<std::string>& files)
{
    for (const std::string& file : files) {
        if (!IsReadOnlyFile(file)) ChangeWriteBits(file, true);
    }
}

void ClearReadOnlyFiles(const std::vector<std::string>& files)
{
    for (const std::string& file : files) {
        if (IsReadOnlyFile(file)) ChangeWriteBits(file, false);
    }
}

void ClearReadOnlyFile(const std::string& path) { ClearReadOnlyFiles({path}); }

bool ListFiles(const std::string& folder, std::vector<std::string>& files, bool recursive,
               const std::string& mask)
{
    // "*.*" means every file, also those without a point in their name.
    QStringList patterns;
    if (mask != "*.*" && mask != "*" && !mask.empty()) patterns << QString::fromStdString(mask);
    const bool complete =
        ListFilesInto(folder, files, recursive, patterns, ExplorerShowsHiddenFiles());
    std::sort(files.begin(), files.end());
    return complete;
}

bool ListSubfolders(const std::string& folder, std::vector<std::string>& folders, bool recursive)
{
    const bool complete =
        ListSubfoldersInto(folder, folders, recursive, ExplorerShowsHiddenFiles());
    std::sort(folders.begin(), folders.end());
    return complete;
}

bool CopyFileTo(const std::string& source, const std::string& target, bool failIfExists)
{
    return CopyFileInSteps(source, target, failIfExists, {});
}

namespace {

// The first failure is what the caller is told; what is undone afterwards may fail too.
bool FailWith(int error)
{
    errno = error != 0 ? error : EIO;
    return false;
}

// Copies the open source into out in steps, by the kernel where it can and else through a
// buffer; 0 or the errno value of the failure (ECANCELED when goOn stopped it).
int CopyData(int in, int out, off_t size, const std::function<bool(uint64_t copied)>& goOn)
{
    // A copy that reports its steps takes them small enough to stop within a fraction of a
    // second on a slow card.
    constexpr size_t kStep = size_t(8) << 20;
    const size_t kernelChunk = goOn ? kStep : size_t(1) << 30;
    // The kernel copies without passing the data through us (sharing blocks where the file
    // system can); where it cannot, or stops early, the plain loop carries on from there.
    bool kernelDone = false;
    off_t total = 0;
    for (;;) {
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, kernelChunk, 0);
        if (copied < 0 && errno == EINTR) continue;
        if (copied < 0) break;
        // Some files report no size to the kernel's copy (virtual file systems).
        if (copied == 0) {
            kernelDone = total > 0 || size == 0;
            break;
        }
        total += copied;
        // Asked between steps only: a file copied in one step is never stopped half way.
        if (goOn && total < size && !goOn(static_cast<uint64_t>(total))) return ECANCELED;
    }
    char buffer[65536];
    off_t sinceStep = 0;
    while (!kernelDone) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) break;
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(out, buffer + written, static_cast<size_t>(got - written));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return put < 0 ? errno : EIO;
            written += put;
        }
        total += got;
        sinceStep += got;
        if (goOn && sinceStep >= static_cast<off_t>(kStep) && total < size) {
            sinceStep = 0;
            if (!goOn(static_cast<uint64_t>(total))) return ECANCELED;
        }
    }
    return 0;
}

}  // namespace

bool CStagedCopy::Make(const std::string& source, const std::string& target, bool failIfExists,
                       const std::function<bool(uint64_t copied)>& goOn, bool wantHead)
{
    Drop();
    m_source = source;
    m_destination = target;
    if (DirectoryExists(m_destination))
        m_destination = JoinPath(m_destination, GetFileName(source));
    const int in = platform::OpenRegularFileDescriptor(source, O_RDONLY);
    if (in < 0) return false;
    struct stat sourceStat
    {
    };
    const bool statFailed = ::fstat(in, &sourceStat) != 0;
    if (statFailed || !S_ISREG(sourceStat.st_mode)) {
        const int error = statFailed ? errno : S_ISDIR(sourceStat.st_mode) ? EISDIR : EINVAL;
        ::close(in);
        return FailWith(error);
    }
    if (failIfExists && PathExists(m_destination)) {
        ::close(in);
        return FailWith(EEXIST);
    }
    m_sourceSize = sourceStat.st_size;
    m_sourceModified = sourceStat.st_mtim;

    platform::SaveScope saving;
    const int out = platform::CreateTemporaryBeside(m_destination, 0600, m_temporary);
    if (out < 0) {
        const int error = errno;
        m_temporary.clear();
        ::close(in);
        return FailWith(error);
    }
    m_head.clear();
    if (wantHead) {
        // The first bytes come from the page cache the copy reads anyway.
        m_head.resize(kCopyHeadBytes);
        const ssize_t got = ::pread(in, m_head.data(), m_head.size(), 0);
        m_head.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    int error = CopyData(in, out, sourceStat.st_size, goOn);
    ::close(in);
    const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    if (error == 0 &&
        (::fchmod(out, sourceStat.st_mode & 07777) != 0 || ::futimens(out, times) != 0))
        error = errno;
    m_file = out;
    if (error == 0) return true;
    Drop();
    return FailWith(error);
}

bool CStagedCopy::Place(bool failIfExists)
{
    if (m_file < 0) return FailWith(EINVAL);
    platform::SaveScope saving;
    int error = ::close(m_file) == 0 ? 0 : errno;
    m_file = -1;
    if (error == 0) {
        // With failIfExists the rename must not replace a target that appeared meanwhile.
        const unsigned flags = failIfExists ? RENAME_NOREPLACE : 0;
        if (::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_destination.c_str(), flags) ==
            0) {
            m_temporary.clear();
            return true;
        }
        error = errno;
    }
    ::unlink(m_temporary.c_str());
    m_temporary.clear();
    return FailWith(error);
}

void CStagedCopy::Drop()
{
    if (m_temporary.empty()) return;
    const int error = errno;
    ::unlink(m_temporary.c_str());
    if (m_file >= 0) ::close(m_file);
    m_file = -1;
    m_temporary.clear();
    errno = error;
}

bool CStagedCopy::SourceUnchanged() const
{
    struct stat now
    {
    };
    return ::stat(m_source.c_str(), &now) == 0 && now.st_size == m_sourceSize &&
           now.st_mtim.tv_sec == m_sourceModified.tv_sec &&
           now.st_mtim.tv_nsec == m_sourceModified.tv_nsec;
}

bool CopyFileInSteps(const std::string& source, const std::string& target, bool failIfExists,
                     const std::function<bool(uint64_t copied)>& goOn, std::string* head)
{
    CStagedCopy copy;
    if (!copy.Make(source, target, failIfExists, goOn, head != nullptr)) return false;
    if (head) *head = copy.Head();
    return copy.Place(failIfExists);
}

long ReadRegistryDefaultValue(const std::string& keyPath, std::string& value,
                              platform::RegRoot root)
{
    value.clear();
    const platform::RegKey key = platform::RegKey::Open(root, keyPath);
    if (!key.IsValid()) return kRegistryNotFound;
    const auto stored = key.QueryValue("");
    if (!stored) return kRegistryNotFound;
    std::string text = stored->ToString();
    // The value must fit a 260-byte buffer with its terminator.
    if (text.size() >= 260) return kRegistryMoreData;
    value = std::move(text);
    return kRegistrySuccess;
}

int ShellOpenUrl(const std::string& address)
{
    if (platform::SpawnProgram("xdg-open", {AsArgument(address)}, false, true).started)
        return kShellOpenStarted;
    std::string command = RegisteredOpenCommand(".htm");
    if (command.empty()) return kShellOpenNoAssociation;
    // The command's own placeholder goes; the address is then added as one argument.
    size_t cut = command.find("\"%1");
    if (cut == std::string::npos) cut = command.find("%1");
    if (cut != std::string::npos) command.erase(cut);
    std::vector<std::string> words = SplitParameters(command);
    words.push_back(AsArgument(address));
    return StartCommandWords(std::move(words)) ? kShellOpenStarted : kShellOpenNoAssociation;
}

void OpenInHtmlBrowser(const std::string& path, QWidget* /*owner*/)
{
    std::string command;
    {
        std::lock_guard lock(g_cacheMutex);
        command = g_browserCommand;
    }
    if (command.empty()) {
        command = RegisteredOpenCommand(".html");
        std::lock_guard lock(g_cacheMutex);
        g_browserCommand = command;
    }
    if (command.empty()) {
        platform::SpawnProgram("xdg-open", {AsArgument(path)}, false, true);
        return;
    }
    // The command is split into words first and the path goes into them afterwards, so no
    // character of the path can change which program runs or how its arguments split.
    std::vector<std::string> words = SplitParameters(command);
    bool placed = false;
    for (std::string& word : words) {
        if (word.find("%1") == std::string::npos) continue;
        ReplaceAll(word, "%1", path);
        placed = true;
    }
    if (!placed) words.push_back(AsArgument(path));
    StartCommandWords(std::move(words));
}

std::string UrlEncode(const std::string& text)
{
    std::string result;
    for (const unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            result += static_cast<char>(c);
        } else if (c == ' ') {
            result += '+';
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02x", c);
            result += hex;
        }
    }
    return result;
}

std::string AnsiToUtf8(const std::string& text) { return BstrToString(StringToBstr(text)); }
