// The download run: the folders of this download (PrepareTransfer), the target name of every
// file (TransferFiles) and the EXIF texts written into the copies.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/StringUtils.h"
#include "framework/FileTimeKeeper.h"
#include "framework/TiffTags.h"
#include "main/core/FileHelpers.h"
#include "main/download/FileTransferer.h"
#include "main/download/DownloadOptions.h"
#include "main/download/TransfererDOS.h"
#include "main/metadata/ExifInfo.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "resources/TextIds.h"

namespace {

constexpr char kCounterFileName[] = "lumbra.count";
// The two-pass download's private folder in the destination: this prefix and six characters
// that mkdtemp picks.
constexpr char kStagingPrefix[] = ".lumbra-download-";

bool HasDescriptionToken(const std::string& mask) { return mask.find("%P") != std::string::npos; }

// OLE dates are kept as text with six decimals, always with a decimal point whatever the locale.
std::string DateToText(double value)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

double TextToDate(const std::string& text)
{
    double value = 0.0;
    const char* begin = text.data();
    while (begin != text.data() + text.size() && *begin == ' ') ++begin;
    if (std::from_chars(begin, text.data() + text.size(), value).ec != std::errc()) return 0.0;
    return value;
}

std::string WithoutTrailingSeparator(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// A folder below the destination made of names that came from the device: every part is one
// safe name, so no part can climb out of the destination or start at the root.
std::string SafeSubFolder(const std::string& folder)
{
    std::string result;
    size_t start = 0;
    while (start < folder.size()) {
        size_t end = folder.find_first_of("/\\", start);
        if (end == std::string::npos) end = folder.size();
        if (end > start) {
            result += MaskSafeValue(folder.substr(start, end - start));
            result += '/';
        }
        start = end + 1;
    }
    return result;
}

// A file name that came from the device or from a mask, usable as one name in a folder.
std::string SafeFileName(const std::string& name, const std::string& fallback)
{
    const std::string last = GetFileName(name);
    if (last.empty() || last == "." || last == "..") return MaskSafeValue(GetFileName(fallback));
    return name;
}

// Whether folder is root itself or lies below it, judged by the folders' identity (device and
// inode) rather than their spelling, so that "card/./", a link to the card and a folder made
// later inside it all count. A folder that does not exist yet is judged by where it would be
// made.
bool IsSameOrBelow(const std::string& folder, const std::string& root)
{
    struct stat rootInfo
    {
    };
    if (folder.empty() || root.empty() || ::stat(root.c_str(), &rootInfo) != 0) return false;
    std::error_code error;
    // The real place of the part that exists, with the names still to be made after it.
    std::filesystem::path at = std::filesystem::weakly_canonical(folder, error);
    if (error) return false;
    while (true) {
        struct stat info
        {
        };
        if (::stat(at.c_str(), &info) == 0 && info.st_dev == rootInfo.st_dev &&
            info.st_ino == rootInfo.st_ino)
            return true;
        const std::filesystem::path parent = at.parent_path();
        if (parent.empty() || parent == at) return false;
        at = parent;
    }
}

int ReadCounterFile(const std::string& folder)
{
    std::ifstream in(folder + kCounterFileName);
    int number = 0;
    if (in && (in >> number)) return number;
    return -1;
}

void WriteCounterFile(const std::string& folder, int number)
{
    const std::string path = folder + kCounterFileName;
    // The counter is the program's own file: a read-only one, or a link at its name, is
    // replaced like any other. It is rewritten for every picture named, so it is not synced
    // each time.
    const platform::AtomicFileOptions options{
        .mode = 0666, .exactMode = false, .replaceReadOnly = true, .syncToDisk = false};
    // A counter that cannot be written is not worth stopping the download.
    if (!platform::WriteFileAtomically(path, std::to_string(number), platform::Links::Replace,
                                       options))
        return;
    SetHiddenAttribute(path);
}

}  // namespace

std::string RelativePath(const std::string& path, const std::string& root)
{
    if (root.empty()) return path;
    std::string base = root;
    while (!base.empty() && (base.back() == '/' || base.back() == '\\')) base.pop_back();
    // The base must be followed by a separator (or end the path): "/media/card" is no root of
    // "/media/card2/...".
    auto below = [&](size_t offset) {
        if (path.compare(offset, base.size(), base) != 0) return false;
        const size_t next = offset + base.size();
        return next == path.size() || path[next] == '/' || path[next] == '\\';
    };
    if (base.empty()) return path.empty() || path[0] != '/' ? path : path.substr(1);
    if (path.size() >= base.size() && below(0))
        return path.size() > base.size() ? path.substr(base.size() + 1) : std::string();
    if (path.size() > base.size() && (path[0] == '/' || path[0] == '\\') && below(1))
        return path.size() > base.size() + 1 ? path.substr(base.size() + 2) : std::string();
    return path;
}

int GetNameNumber(const std::string& path)
{
    std::string digits;
    for (char c : GetFileBaseName(path))
        if (c >= '0' && c <= '9') digits += c;
    return digits.empty() ? -1 : StringToInt(digits);
}

OleDate GetTransferDate(const TransferItem& item, bool keepTime)
{
    OleDate date = item.date.IsValid() ? item.date : OleDate::CurrentLocalTime();
    if (!keepTime) date.value = std::trunc(date.value);
    return date;
}

bool CFileTransferer::Ask(uint32_t textId, TransferMessageIcon icon, TransferButtons buttons,
                          bool remembered) const
{
    if (!m_prompts) return buttons != TransferButtons::YesNoDefaultNo;
    return m_prompts->AskQuestion(textId, icon, buttons, remembered);
}

int CFileTransferer::AskFolderDescription(uint32_t textId, const TransferItemList& items,
                                          OleDate& date, std::string& description,
                                          const OleDate* previousDate,
                                          const std::string* previousDescription)
{
    if (!m_prompts) return DescriptionConfirmed;
    DescriptionRequest request;
    request.textId = textId;
    request.pictures = &items;
    request.pictureSource = m_backend.get();
    request.navigation = true;
    if (previousDate && previousDescription) {
        request.hasPrevious = true;
        request.previousDate = *previousDate;
        request.previousDescription = *previousDescription;
    }
    return m_prompts->AskDescription(request, date, description);
}

bool CFileTransferer::PrepareTransfer(bool select)
{
    m_folderByDay.clear();
    for (TransferItem& item : m_files) item.selected = true;

    if (select) {
        TransferItemList chosen = m_files;
        if (m_prompts && !m_prompts->SelectPictures(chosen, m_backend.get())) {
            m_listed = false;
            return false;
        }
        std::erase_if(chosen, [](const TransferItem& item) { return !item.selected; });
        if (chosen.empty()) {
            m_listed = false;
            return false;
        }
        m_files = std::move(chosen);
    }
    if (!m_useMask) return true;

    auto cancel = [&] {
        m_listed = false;
        if (m_backend) m_backend->Disconnect(&m_files);
        return false;
    };

    if (m_dateInitialization == 0 || m_dateInitialization == 1) {
        if (m_files.empty()) return true;
        OleDate date = m_dateInitialization == 1 ? GetTransferDate(m_files.front(), true)
                                                 : OleDate::CurrentLocalTime();
        std::string description;
        if (HasDescriptionToken(m_mask) &&
            AskFolderDescription(IDS_FOLDER_DESCRIPTION_PROMPT, m_files, date, description, nullptr,
                                 nullptr) == DescriptionCancelled)
            return cancel();
        std::string folder = m_mask;
        ExpandFileNameMask(folder, date, description, m_files.front().source, 0);
        m_destination = folder;
        // The single folder keeps its description too, so "%p" in file names finds it.
        if (HasDescriptionToken(m_mask))
            m_descriptionByFolder[WithoutTrailingSeparator(folder)] = description;
        return true;
    }
    if (m_dateInitialization != 2) return true;

    OleDate previousDate{0.0, OleDate::Valid};
    previousDate.value = TextToDate(ReadOption(DescriptionStateOptions::kPreviousDate));
    std::string previousDescription = ReadOption(DescriptionStateOptions::kPreviousDesc);

    std::optional<double> lastDay;
    std::string description;
    bool forAll = false;
    for (size_t i = 0; i < m_files.size(); ++i) {
        const TransferItem& item = m_files[i];
        const OleDate day = GetTransferDate(item, false);
        if (lastDay && *lastDay == day.value) continue;
        lastDay = day.value;

        if (forAll) {
            std::string folder = m_mask;
            ExpandFileNameMask(folder, previousDate, previousDescription, item.source, 0);
            m_folderByDay[day.value] = folder;
            m_descriptionByFolder[WithoutTrailingSeparator(folder)] = previousDescription;
            continue;
        }

        OleDate date = day;
        if (HasDescriptionToken(m_mask)) {
            // The prompt shows this day's pictures, starting with one the program can show
            // when the day begins with a movie or a sound note.
            TransferItemList group;
            for (size_t j = i; j < m_files.size(); ++j) {
                if (GetTransferDate(m_files[j], false).value != day.value) break;
                group.push_back(m_files[j]);
            }
            auto picture = std::find_if(group.begin(), group.end(), [](const TransferItem& one) {
                return IsImageFile(one.source);
            });
            if (picture != group.end()) std::rotate(group.begin(), picture, picture + 1);

            const bool offer =
                previousDescription != DescriptionStateOptions::kPreviousDesc.defaultValue;
            const int answer = AskFolderDescription(IDS_FOLDER_DESCRIPTION_PROMPT, group, date,
                                                    description, offer ? &previousDate : nullptr,
                                                    offer ? &previousDescription : nullptr);
            if (answer == DescriptionCancelled) return cancel();
            if (answer == DescriptionForAll) forAll = true;
        }

        std::string folder = m_mask;
        ExpandFileNameMask(folder, date, description, item.source, 0);
        m_folderByDay[day.value] = folder;
        m_descriptionByFolder[WithoutTrailingSeparator(folder)] = description;

        previousDate = date;
        previousDescription = description;
        WriteOption(DescriptionStateOptions::kPreviousDate, DateToText(date.value));
        WriteOption(DescriptionStateOptions::kPreviousDesc, description);
    }
    return true;
}

std::string CFileTransferer::ItemFolder(const TransferItem& item, std::string* key) const
{
    std::string folder = m_destination;
    if (m_useMask && m_dateInitialization == 2) {
        const auto found = m_folderByDay.find(GetTransferDate(item, false).value);
        if (found != m_folderByDay.end()) folder = found->second;
    }
    folder = WithoutTrailingSeparator(folder);
    if (key) *key = folder;
    // Folder names ending in points are not portable to every card or share.
    while (folder.size() > 1 && folder.back() == '.') folder.pop_back();
    AppendBackslash(folder);
    return folder;
}

// What one call of TransferFiles works with.
struct CFileTransferer::RunState
{
    bool move = false;
    bool twoPass = false;
    std::string sourceRoot;
    // The two-pass download's first stop, with a trailing separator: a private folder in the
    // folder it was made in (made for it when missing), and the copies it received.
    std::string tempFolder;
    std::string stagingParent;
    bool createdStagingParent = false;
    std::vector<std::string> staged;
    std::string renamingMask;
    bool autoRename = false;
    std::map<std::string, int> counters;
    // Companions (a picture's sound note, a movie's thumbnail, the JPEG beside a raw file) are
    // files of one folder that share a base name or the number in their names (IMG_0012.JPG
    // and SND_0012.WAV): the new base name of the first of them, by its folder and old base
    // name or number. Cameras count again in every folder, so a number says nothing across
    // folders.
    std::map<std::string, std::string> numberToName;
    std::map<std::string, std::string> baseToName;
};

bool CFileTransferer::NameTargets(RunState& run, bool flat)
{
    bool forAll = false;
    std::string repeated;

    for (TransferItem& item : m_files) {
        std::string subFolder;
        if (!flat) {
            const std::string relative =
                RelativePath(RelativePath(item.source, run.tempFolder), run.sourceRoot);
            subFolder = SafeSubFolder(GetFileFolder(relative));
        }
        std::string name = MaskSafeValue(GetFileName(item.source));

        std::string folderKey;
        const std::string folder = ItemFolder(item, &folderKey);

        std::string description;
        if (m_renameFiles) {
            const std::string sourceFolder = GetFileFolder(item.source);
            const int n = GetNameNumber(item.source);
            const std::string numberKey =
                n == -1 ? std::string() : sourceFolder + "\n" + std::to_string(n);
            const std::string baseKey = sourceFolder + "\n" + GetFileBaseName(item.source);
            const OleDate when = GetTransferDate(item, true);
            std::string companion;
            if (const auto found = run.numberToName.find(numberKey);
                !numberKey.empty() && found != run.numberToName.end())
                companion = found->second;
            else if (const auto byBase = run.baseToName.find(baseKey);
                     byBase != run.baseToName.end())
                companion = byBase->second;

            if (!companion.empty()) {
                std::string expanded = run.renamingMask;
                ExpandFileNameMask(expanded, when, std::string(), item.source, 0);
                name = companion + GetFileExt(expanded);
            } else if (!IsImageFile(item.source) && MaskNeedsPictureData(run.renamingMask)) {
                // A movie or sound file has no picture values to name it by.
            } else {
                int number = 0;
                if (m_avoidDuplicates == 2) {
                    number = ReadOption(RenamingOptions::kNextId);
                } else {
                    auto counter = run.counters.find(folder);
                    if (counter == run.counters.end())
                        counter = run.counters.emplace(folder, 1).first;
                    number = counter->second++;
                }

                if (HasDescriptionToken(run.renamingMask)) {
                    if (forAll) {
                        description = repeated;
                    } else if (m_prompts) {
                        TransferItemList one{item};
                        DescriptionRequest request;
                        request.textId = IDS_PICTURE_DESCRIPTION_PROMPT;
                        request.pictures = &one;
                        request.pictureSource = m_backend.get();
                        request.navigation = false;
                        request.dateEnabled = false;
                        OleDate date = when;
                        const int answer = m_prompts->AskDescription(request, date, description);
                        if (answer == DescriptionCancelled) return false;
                        if (answer == DescriptionForAll) {
                            forAll = true;
                            repeated = description;
                        }
                    }
                }

                std::string expanded = run.renamingMask;
                ExpandFileNameMask(expanded, when, description, item.source, number);
                const auto folderDescription = m_descriptionByFolder.find(folderKey);
                ReplaceAll(expanded, "%p",
                           folderDescription == m_descriptionByFolder.end()
                               ? std::string()
                               : MaskSafeValue(folderDescription->second));
                name = SafeFileName(expanded, item.source);

                if (m_avoidDuplicates == 1) {
                    CreateFolderTree(folder);
                    WriteCounterFile(folder, number);
                } else if (m_avoidDuplicates == 2) {
                    WriteOption(RenamingOptions::kNextId, number + 1);
                }
                const std::string newBase = GetFileBaseName(name);
                run.baseToName[baseKey] = newBase;
                if (!numberKey.empty()) run.numberToName[numberKey] = newBase;
            }
        }

        // A name from the camera or the mask may be longer than a file system takes: it is
        // shortened, its extension kept.
        name = platform::FitFileName(name);
        std::string target = folder + subFolder + name;
        const bool network = target.size() >= 2 && target[0] == '/' && target[1] == '/';
        std::string collapsed;
        for (char c : target)
            if (!(c == '/' && !collapsed.empty() && collapsed.back() == '/')) collapsed += c;
        if (network) collapsed.insert(collapsed.begin(), '/');
        item.destination = collapsed;
        m_descriptionByDestination[item.destination] = description;
    }
    return true;
}

bool CFileTransferer::ResolveClashes(RunState& run)
{
    // The counter file of a folder is the program's own: a file of that name from the device
    // is numbered like a clash, without asking, so that a download never writes over it.
    auto isCounterFile = [](const std::string& path) {
        return ToLowerCopy(GetFileName(path)) == kCounterFileName;
    };
    std::map<std::string, int> clashes;
    for (const TransferItem& item : m_files) {
        const std::string key = ToLowerCopy(item.destination);
        auto found = clashes.find(key);
        if (found == clashes.end()) {
            clashes.emplace(key, isCounterFile(item.destination) ? 2 : 1);
            continue;
        }
        if (!run.autoRename) {
            if (run.twoPass) {
                Ask(IDS_SAME_NAMES_NUMBERED, TransferMessageIcon::Warning, TransferButtons::Ok,
                    true);
            } else if (!Ask(IDS_ASK_NUMBER_SAME_NAMES, TransferMessageIcon::Question,
                            TransferButtons::YesNoDefaultNo, false)) {
                return false;
            }
            run.autoRename = true;
        }
        ++found->second;
    }

    // A numbered name must be free: no other file of this download may go there, and no file
    // may already stand there, or one picture would replace another.
    std::set<std::string> taken;
    for (const TransferItem& item : m_files) taken.insert(ToLowerCopy(item.destination));
    auto isFree = [&taken](const std::string& path) {
        struct stat st
        {
        };
        return !taken.count(ToLowerCopy(path)) && ::lstat(path.c_str(), &st) != 0;
    };

    std::map<std::string, int> suffixes;
    for (TransferItem& item : m_files) {
        const std::string key = ToLowerCopy(item.destination);
        const int count = clashes[key];
        if (count <= 1) continue;
        const int width = static_cast<int>(std::log10(static_cast<float>(count + 1))) + 1;
        std::string drive, folder, base, ext;
        SplitPath(item.destination, drive, folder, base, ext);
        std::string renamed;
        do {
            std::string digits = std::to_string(++suffixes[key]);
            if (digits.size() < static_cast<size_t>(width))
                digits.insert(0, width - digits.size(), '0');
            const std::string number = " (" + digits + ")";
            // The number must not push a name that already fills the limit beyond it.
            const size_t kept = ext.size() + number.size();
            const size_t room =
                kept < platform::kMaxFileNameBytes ? platform::kMaxFileNameBytes - kept : 0;
            renamed = drive + folder + platform::CutUtf8(base, room) + number + ext;
        } while (!isFree(renamed));
        taken.insert(ToLowerCopy(renamed));
        m_descriptionByDestination[renamed] = m_descriptionByDestination[item.destination];
        item.destination = renamed;
    }
    return true;
}

std::string CFileTransferer::CreateStagingFolder(RunState& run)
{
    std::string parent = m_destination.empty() && !m_folderByDay.empty()
                             ? m_folderByDay.begin()->second
                             : m_destination;
    parent = WithoutTrailingSeparator(parent);
    run.stagingParent = parent;
    run.createdStagingParent = !DirectoryExists(parent);
    if (parent.empty() || !CreateFolderTree(parent)) return std::string();
    // Hidden and for this user only; mkdtemp picks a name nothing else has.
    std::string pattern = parent + "/" + kStagingPrefix + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        if (run.createdStagingParent) ::rmdir(parent.c_str());
        return std::string();
    }
    return pattern + "/";
}

void CFileTransferer::EndStaging(const RunState& run)
{
    if (run.tempFolder.empty()) return;
    bool left = false;
    for (const std::string& path : run.staged)
        if (FileExists(path)) left = true;
    // Every picture that is still on the camera is kept there: the staged copies of those
    // that did not reach their place are the user's to take or leave, and their folder is
    // named; when none is left the folder is ours to remove.
    if (left) {
        if (m_prompts) {
            m_prompts->ShowMessageWithDetail(IDS_STAGED_FILES_KEPT,
                                             WithoutTrailingSeparator(run.tempFolder),
                                             TransferMessageIcon::Warning);
            m_prompts->OpenFolder(run.tempFolder);
        }
        return;
    }
    DeleteFolderTree(run.tempFolder);
    if (run.createdStagingParent) ::rmdir(run.stagingParent.c_str());
}

std::vector<std::string> CFileTransferer::DestinationFolders() const
{
    std::vector<std::string> folders;
    if (m_useMask && m_dateInitialization == 2) {
        for (const auto& [day, folder] : m_folderByDay)
            if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(folder);
    } else if (!m_destination.empty()) {
        folders.push_back(m_destination);
    }
    return folders;
}

bool CFileTransferer::RefuseFoldersInSource(const std::vector<std::string>& folders)
{
    if (m_cameraType != CameraMassStorage || m_importing) return true;
    const std::string source = m_listed && !m_listedRoot.empty() ? m_listedRoot : m_source;
    for (const std::string& folder : folders) {
        if (!IsSameOrBelow(folder, source)) continue;
        if (m_prompts)
            m_prompts->ShowMessageWithDetail(IDS_DESTINATION_IN_SOURCE,
                                             WithoutTrailingSeparator(folder),
                                             TransferMessageIcon::Error);
        return false;
    }
    return true;
}

bool CFileTransferer::CheckDestinationOutsideSource()
{
    if (!m_useMask) return RefuseFoldersInSource({m_destination});
    // Before the mask is filled in, its part up to the first field is where every folder it
    // makes lies.
    std::string fixed = m_mask.substr(0, m_mask.find('%'));
    const size_t separator = fixed.rfind('/');
    if (separator == std::string::npos) return true;
    fixed.resize(separator + 1);
    return RefuseFoldersInSource({fixed});
}

void CFileTransferer::NameLeftoverStaging()
{
    std::vector<std::string> kept;
    for (const std::string& destination : DestinationFolders()) {
        const std::string parent = WithoutTrailingSeparator(destination);
        DIR* folder = ::opendir(parent.c_str());
        if (!folder) continue;
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name.rfind(kStagingPrefix, 0) != 0) continue;
            const std::string path = parent + "/" + name;
            // Only a folder of this user's is one of ours; a link of that name is not.
            struct stat info
            {
            };
            if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
                info.st_uid != ::geteuid())
                continue;
            if (::rmdir(path.c_str()) == 0) continue;  // empty: nothing in it to keep
            kept.push_back(path);
        }
        ::closedir(folder);
    }
    if (kept.empty() || !m_prompts) return;
    std::sort(kept.begin(), kept.end());
    std::string names;
    for (const std::string& path : kept) names += (names.empty() ? "" : "\n") + path;
    m_prompts->ShowMessageWithDetail(IDS_STAGING_LEFT_OVER, names, TransferMessageIcon::Warning);
}

void CFileTransferer::WriteExifTexts()
{
    // The comment is written only when descriptions were asked for the file names; a pass for
    // the artist or the copyright alone leaves an existing comment as it is.
    const bool comment =
        m_renameFiles && m_useDescAsExifComment && HasDescriptionToken(m_renamingMask);
    if (!comment && !m_fillExifArtist && !m_fillExifCopyright) return;

    if (m_prompts) {
        m_prompts->BeginProgress(m_files.size());
        m_prompts->SetProgressText(LoadResString(IDS_WRITING_EXIF_TEXTS));
    }
    uint64_t done = 0;
    std::vector<std::string> failed;
    for (const TransferItem& item : m_files) {
        // A file the user chose to keep as it was (overwrite skipped) is not touched.
        if (item.transferred) {
            CExifInfo info;
            if (info.Load(item.destination, false, true) && !info.ExifFile().IsReadOnly()) {
                CFileTimeKeeper times(item.destination);
                CExifFile& exif = info.ExifFile();
                if (comment) {
                    const auto found = m_descriptionByDestination.find(item.destination);
                    exif.SetUserComment(found == m_descriptionByDestination.end() ? std::string()
                                                                                  : found->second);
                }
                if (m_fillExifArtist) exif.SetTextTag(0, tifftags::kTagArtist, m_exifArtist);
                if (m_fillExifCopyright)
                    exif.SetTextTag(0, tifftags::kTagCopyright, m_exifCopyright);
                if (exif.Save())
                    times.Restore();
                else
                    failed.push_back(GetFileName(item.destination));
            }
        }
        if (m_prompts) {
            m_prompts->SetProgressPosition(++done);
            if (m_prompts->PumpProgress()) break;
        }
    }
    if (m_prompts) m_prompts->EndProgress();
    if (failed.empty() || !m_prompts) return;
    // A long list is cut short: the first names show the user where to look.
    constexpr size_t kListed = 10;
    std::string names;
    for (size_t i = 0; i < failed.size() && i < kListed; ++i)
        names += (i > 0 ? "\n" : "") + failed[i];
    if (failed.size() > kListed) names += "\n...";
    m_prompts->ShowMessageWithDetail(IDS_EXIF_TEXTS_NOT_WRITTEN, names,
                                     TransferMessageIcon::Warning);
}

bool CFileTransferer::TransferFiles(bool move, bool flat)
{
    if (m_files.empty() || (m_destination.empty() && m_folderByDay.empty())) {
        Message(IDS_NOTHING_TO_TRANSFER, true);
        return false;
    }
    if (!m_backend) {
        Message(IDS_CARD_NOT_READABLE, true);
        return false;
    }
    if (!RefuseFoldersInSource(DestinationFolders())) {
        m_backend->Disconnect(&m_files);
        m_listed = false;
        return false;
    }
    NameLeftoverStaging();

    // An import takes plain files of this computer, whatever camera is set up.
    const int32_t type = m_importing ? CameraMassStorage : m_cameraType;
    RunState run;
    run.move = move;
    run.autoRename = m_autoRename;
    run.sourceRoot = m_listed && !m_importing && !m_listedRoot.empty() ? m_listedRoot
                     : type == CameraMassStorage                       ? m_source
                                                                       : m_memoryCardDirectory;
    run.twoPass =
        type != CameraMassStorage && m_renameFiles && MaskNeedsPictureData(m_renamingMask);

    // In two passes: the camera's files as listed, and for each file of the second pass the
    // camera file it is a copy of.
    TransferItemList deviceFiles;
    std::vector<size_t> deviceIndex;
    bool removeFromCamera = false;
    std::unique_ptr<ITransferer> deviceBackend;
    if (run.twoPass) {
        // Files are named by their picture values, which can only be read once they are here:
        // they are copied into a private folder beside their destination first (on the same
        // file system, so that placing them is a rename) and moved to their targets from
        // there. A move takes each file off the camera only once it is in its place.
        if (move &&
            Ask(IDS_ASK_KEEP_ON_CAMERA, TransferMessageIcon::Warning, TransferButtons::YesNo, true))
            move = false;
        removeFromCamera = move;
        run.tempFolder = CreateStagingFolder(run);
        if (run.tempFolder.empty()) {
            if (m_prompts)
                m_prompts->ShowMessageWithDetail(IDS_STAGING_NOT_CREATED, run.stagingParent,
                                                 TransferMessageIcon::Error);
            return false;
        }
        for (TransferItem& item : m_files)
            item.destination =
                run.tempFolder +
                SafeSubFolder(GetFileFolder(RelativePath(item.source, run.sourceRoot))) +
                platform::FitFileName(MaskSafeValue(GetFileName(item.source)));
        // The camera keeps every file in this pass; the history learns of a file once it is in
        // its place.
        const bool copied = m_backend->Transfer(nullptr, false, true, m_files);
        m_listed = false;
        for (const TransferItem& item : m_files)
            if (item.transferred) run.staged.push_back(item.destination);
        if (!copied) {
            m_backend->Disconnect(&m_files);
            EndStaging(run);
            return false;
        }
        deviceFiles = m_files;
        deviceBackend = std::move(m_backend);
        m_backend = std::make_unique<CTransfererDOS>();
        m_backend->SetPrompts(m_prompts);
        // Only what reached the private folder goes on.
        TransferItemList staged;
        for (size_t i = 0; i < m_files.size(); ++i) {
            if (!m_files[i].transferred) continue;
            staged.push_back(m_files[i]);
            // In its place only once the second pass has put it there.
            staged.back().transferred = false;
            staged.back().source = m_files[i].destination;
            deviceIndex.push_back(i);
        }
        m_files = std::move(staged);
        run.move = true;
    }
    // The second pass's end: the camera's back-end back in its place, the camera's files that
    // reached their places recorded and (for a move) taken off the camera, the private folder
    // removed or named.
    auto endTwoPass = [&] {
        if (!deviceBackend) return;
        m_backend = std::move(deviceBackend);
        for (TransferItem& item : deviceFiles) item.transferred = false;
        for (size_t i = 0; i < m_files.size(); ++i) {
            if (!m_files[i].transferred || !FileExists(m_files[i].destination)) continue;
            TransferItem& original = deviceFiles[deviceIndex[i]];
            original.transferred = true;
            m_history.Append(TransferHistoryEntry{original.source, original.date, original.size});
        }
        std::vector<std::string> notRemoved;
        if (removeFromCamera) m_backend->RemoveFromDevice(deviceFiles, notRemoved);
        m_backend->Disconnect(&deviceFiles);
        SaveHistoryAfterTransfer();
        if (!notRemoved.empty() && m_prompts) {
            constexpr size_t kListed = 10;
            std::string names;
            for (size_t i = 0; i < notRemoved.size() && i < kListed; ++i)
                names += (i > 0 ? "\n" : "") + notRemoved[i];
            if (notRemoved.size() > kListed) names += "\n...";
            m_prompts->ShowMessageWithDetail(IDS_CAMERA_FILES_NOT_REMOVED, names,
                                             TransferMessageIcon::Warning);
        }
        EndStaging(run);
    };

    run.renamingMask = m_renamingMask;
    ResolveAutoNumberWidth(run.renamingMask, 0, static_cast<int32_t>(m_files.size()));

    if (m_renameFiles && m_avoidDuplicates != 2) {
        for (const TransferItem& item : m_files) {
            const std::string folder = ItemFolder(item);
            if (run.counters.count(folder)) continue;
            int start = 1;
            if (m_avoidDuplicates == 1) {
                const int last = ReadCounterFile(folder);
                if (last >= 0) start = last + 1;
            }
            run.counters[folder] = start;
        }
    }

    if (!NameTargets(run, flat)) {
        m_listed = false;
        m_backend->Disconnect(&m_files);
        endTwoPass();
        return false;
    }
    if (!ResolveClashes(run)) {
        endTwoPass();
        return false;
    }

    // In two passes the history keeps the camera's names, not those of the private copies.
    const bool result =
        m_backend->Transfer(run.twoPass ? nullptr : &m_history, run.move, m_overwrite, m_files);
    m_backend->Disconnect(&m_files);
    m_listed = false;
    if (run.twoPass)
        endTwoPass();
    else
        SaveHistoryAfterTransfer();
    WriteExifTexts();
    return result;
}

bool CFileTransferer::ImportFolder(const std::vector<std::string>& paths, bool move)
{
    // The files are taken with a mass-storage back-end of the run's own; the camera's back-end
    // and settings are the engine's again afterwards.
    std::unique_ptr<CTransfererDOS> dos = CreateImportTransferer();
    dos->SetPrompts(m_prompts);
    m_files.clear();
    for (const std::string& path : paths) {
        TransferItem item;
        item.source = path;
        dos->GetFileDate(item);
        struct stat st
        {
        };
        if (::stat(path.c_str(), &st) == 0)
            item.size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
        m_files.push_back(std::move(item));
    }
    std::unique_ptr<ITransferer> deviceBackend = std::move(m_backend);
    m_backend = std::move(dos);
    const std::string destination = m_destination;
    m_importing = true;
    m_listed = true;
    m_listedRoot.clear();

    bool result = false;
    if (m_files.empty())
        Message(IDS_NO_NEW_FILES, false);
    else if (PrepareTransfer(false))
        result = TransferFiles(move, true);
    // The folder a mask made for this import is not the next download's.
    m_importing = false;
    m_backend = std::move(deviceBackend);
    m_destination = destination;
    m_listed = false;
    return result;
}
