/*
 * Runs the camera download from settings to transferred files: it creates a back-end for the
 * configured camera type, lists the files, filters and sorts them and hands them to the back-end
 * to transfer. Reload has to come before a listing, because it creates the back-end.
 * ListCameraFiles then fills m_files, which RunBackendTransfer and the path getters work on. While
 * m_running is set, requests to take up changed settings are only noted, and EndRun carries them
 * out in one reload. The whole program shares one engine through GetFileTransferer.
 */
#include "main/download/FileTransferer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "framework/QvApp.h"
#include "main/core/FileHelpers.h"
#include "main/download/TransferPrompts.h"
#include "main/download/TransfererCanon.h"
#include "main/download/TransfererDOS.h"
#include "main/download/TransfererSI.h"
#include "main/download/TransfererWIA.h"
#include "resources/TextIds.h"
#include "main/download/DownloadOptions.h"

namespace {

// The static inside the function is built on the first call, so a factory can be registered before
// this file's own globals would be ready. It is empty until then.
TransfererFactory& Factory()
{
    static TransfererFactory factory;
    return factory;
}

std::function<std::unique_ptr<CTransfererDOS>()>& ImportFactory()
{
    static std::function<std::unique_ptr<CTransfererDOS>()> factory;
    return factory;
}

// '*' and '?' wildcards over the whole text, without regard to ASCII case.
bool WildcardMatch(const std::string& text, const std::string& pattern)
{
    // starP is the last '*' met and starT the text position tried after it. On a mismatch the '*'
    // takes one more character and matching resumes behind it. For "ab.b" against "*b", the first
    // 'b' matches but text remains, so the '*' grows until the last 'b' ends both.
    size_t t = 0, p = 0, starP = std::string::npos, starT = 0;
    auto same = [](char a, char b) {
        // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes; hence the casts.
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], text[t]))) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            t = ++starT;
        } else
            return false;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Pattern left over here means that the text ended too early: "ab" fails against "abc".
    return p == pattern.size();
}

// The file-name pattern matcher: several patterns may be separated by ';'.
bool MatchesSpec(const std::string& path, const std::string& spec)
{
    // The mask has to cover the whole path, but '*' runs across '/' too, so "*.wav" finds files in
    // any folder. With "*.thm; *.wav" the first piece ends at 5, the second starts at 6 and loses
    // its blank, and start becomes 13, past the size of 12, which ends the loop.
    size_t start = 0;
    while (start <= spec.size()) {
        size_t end = spec.find(';', start);
        if (end == std::string::npos) end = spec.size();
        std::string one = spec.substr(start, end - start);
        while (!one.empty() && one.front() == ' ') one.erase(one.begin());
        if (!one.empty() && WildcardMatch(path, one)) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

CFileTransferer::CFileTransferer()
{
    // The bindings let one m_settings.Load() or Save() move all these members. No back-end is
    // created here; that waits for Reload.
    Bind(m_settings, CameraOptions::kType, &m_cameraType);
    Bind(m_settings, CameraOptions::kMemoryCardDirectory, &m_memoryCardDirectory);
    Bind(m_settings, CameraOptions::kSerialPort, &m_serialPort);
    Bind(m_settings, CameraOptions::kDestination, &m_destination);
    Bind(m_settings, CameraOptions::kSource, &m_source);
    Bind(m_settings, CameraOptions::kOverwrite, &m_overwrite);
    Bind(m_settings, RenamingOptions::kUseMask, &m_useMask);
    Bind(m_settings, RenamingOptions::kMask, &m_mask);
    Bind(m_settings, RenamingOptions::kDateInitialization, &m_dateInitialization);
    Bind(m_settings, RenamingOptions::kRenameFiles, &m_renameFiles);
    Bind(m_settings, RenamingOptions::kRenamingMask, &m_renamingMask);
    Bind(m_settings, RenamingOptions::kAvoidDuplicates, &m_avoidDuplicates);
    Bind(m_settings, RenamingOptions::kAutoRename, &m_autoRename);
    Bind(m_settings, RenamingOptions::kUseDescAsExifComment, &m_useDescAsExifComment);
    Bind(m_settings, RenamingOptions::kFillExifArtist, &m_fillExifArtist);
    Bind(m_settings, RenamingOptions::kFillExifCopyright, &m_fillExifCopyright);
    Bind(m_settings, RenamingOptions::kExifArtist, &m_exifArtist);
    Bind(m_settings, RenamingOptions::kExifCopyright, &m_exifCopyright);
    Bind(m_settings, RenamingOptions::kRecordAlreadyTransfered, &m_recordAlreadyTransfered);
}

CFileTransferer::~CFileTransferer() = default;

void CFileTransferer::SetTransfererFactory(TransfererFactory factory)
{
    Factory() = std::move(factory);
}

void CFileTransferer::SetImportTransfererFactory(
    std::function<std::unique_ptr<CTransfererDOS>()> factory)
{
    ImportFactory() = std::move(factory);
}

std::unique_ptr<CTransfererDOS> CFileTransferer::CreateImportTransferer()
{
    if (ImportFactory()) return ImportFactory()();
    return std::make_unique<CTransfererDOS>();
}

std::unique_ptr<ITransferer> CFileTransferer::CreateTransferer(int type, int serialPort)
{
    // A registered factory takes over every type but mass storage, and its answer is final: a null
    // from it does not fall back to the back-ends below.
    if (type != CameraMassStorage && Factory()) return Factory()(type, serialPort);
    switch (type) {
        case CameraMassStorage:
            return std::make_unique<CTransfererDOS>();
        case CameraWia:
            return std::make_unique<CTransfererWIA>();
        case CameraSerialUsb:
            return std::make_unique<CTransfererSI>(0);
        case CameraSerialPort:
            return std::make_unique<CTransfererSI>(serialPort);
        case CameraCanonSdk:
            return std::make_unique<CTransfererCanon>();
        default:
            return nullptr;
    }
}

std::unique_ptr<ITransferer> CFileTransferer::CreateBackend() const
{
    // The USB type passes port 0 whatever port is stored, so a registered factory sees the same
    // value the built-in USB back-end gets.
    return CreateTransferer(m_cameraType, m_cameraType == CameraSerialUsb ? 0 : m_serialPort);
}

void CFileTransferer::ApplySettings()
{
    if (m_running) {
        m_reloadAfterRun = true;
        return;
    }
    Reload();
}

void CFileTransferer::Reload()
{
    // Load overwrites both members, so the old values are kept to tell below whether the back-end
    // still fits.
    const int32_t oldType = m_cameraType;
    const int32_t oldPort = m_serialPort;

    // The history is read from disk only while the one in memory is empty; entries gathered since
    // the last load are not replaced.
    m_historyPath = CTransferHistory::DefaultPath();
    m_history.SetHistoryPath(m_historyPath);
    // A missing or unreadable list starts empty, as before the first download.
    if (m_history.IsEmpty()) (void)m_history.LoadHistory(m_historyPath);

    m_settings.Load();
    // A damaged or foreign value must not leave the program without a back-end.
    if (m_cameraType < CameraMassStorage || m_cameraType > CameraCanonSdk)
        m_cameraType = CameraMassStorage;

    // An unchanged type and port keep the existing back-end. Otherwise the old one is destroyed
    // before the new one is constructed, so the two never exist together, and the new one has to
    // be given the prompts again.
    if (m_cameraType != oldType || m_serialPort != oldPort || !m_backend) {
        m_backend.reset();
        m_backend = CreateBackend();
        if (m_backend) m_backend->SetPrompts(m_prompts);
    }

    if (m_destination.empty()) m_destination = GetMyPicturesFolder();
    // With the destination "/photos" the default mask becomes "/photos/[%Y-%m-%d] %P"; the slash
    // is added only where the destination lacks one. The destination's own default must be filled
    // in first.
    if (m_mask.empty()) {
        m_mask = m_destination;
        if (!m_mask.empty() && m_mask.back() != '/') m_mask += '/';
        m_mask += "[%Y-%m-%d] %P";
    }
    // Stores the corrected camera type and the filled-in defaults. The listing is dropped as well,
    // since it may belong to another source or camera.
    m_settings.Save();
    m_listed = false;
}

void CFileTransferer::SaveSettings()
{
    if (!m_running) m_settings.Save();
}

void CFileTransferer::OnOptionsChanged() { ApplySettings(); }

void CFileTransferer::BeginRun()
{
    m_running = true;
    // Forgets a request left from before, so that EndRun reloads only for changes made during this
    // run.
    m_reloadAfterRun = false;
}

void CFileTransferer::EndRun()
{
    // A call without a matching BeginRun does nothing. Several changes during one run lead to a
    // single reload.
    if (!m_running) return;
    m_running = false;
    if (m_reloadAfterRun) {
        m_reloadAfterRun = false;
        Reload();
    }
}

void CFileTransferer::OnSaveOptions()
{
    // The run's values stay as they are; the reload after it takes up what is stored then.
    if (m_running) {
        m_reloadAfterRun = true;
        return;
    }
    // The preferences write the settings; the engine only takes up what is stored now.
    m_settings.Load();
    if (m_cameraType < CameraMassStorage || m_cameraType > CameraCanonSdk)
        m_cameraType = CameraMassStorage;
}

void CFileTransferer::SetPrompts(ITransferPrompts* prompts)
{
    // The prompts cannot be exchanged during a run. Both the engine and the back-end are handed
    // this pointer, and with null Message shows nothing.
    if (m_running) return;
    m_prompts = prompts;
    if (m_backend) m_backend->SetPrompts(prompts);
}

std::string CFileTransferer::GetDestination() const
{
    // When the folders follow the files' dates there is no single destination, so the first folder
    // of m_folderByDay stands for all; the result is empty until that has an entry.
    if (m_useMask && m_dateInitialization != 0 && m_dateInitialization != 1)
        return m_folderByDay.empty() ? std::string() : m_folderByDay.begin()->second;
    return m_destination;
}

void CFileTransferer::Message(uint32_t textId, bool error) const
{
    if (m_prompts)
        m_prompts->ShowMessage(textId,
                               error ? TransferMessageIcon::Error : TransferMessageIcon::Warning);
}

bool CFileTransferer::ListCameraFiles(bool select)
{
    // A listing already taken is reused without asking the camera. RefreshCameraFiles clears the
    // flag to force a new one.
    if (m_listed) return true;
    m_files.clear();
    {
        const std::string folder =
            (m_cameraType == CameraSerialUsb || m_cameraType == CameraSerialPort)
                ? m_memoryCardDirectory
                : m_source;
        // The names below the card stay those of this listing whatever the source says later.
        m_listedRoot = m_cameraType == CameraMassStorage ? m_source : m_memoryCardDirectory;
        // The tests stop at the first failure, so nothing is listed without a connection. A failed
        // listing may have left some items behind, hence the clearing.
        if (!m_backend || !m_backend->Connect() || !m_backend->ListFiles(m_files, folder)) {
            m_files.clear();
            // A listing the user ended needs no message.
            if (m_backend && !m_backend->CancelledByUser() && m_backend->FailureTextId() != 0 &&
                m_prompts)
                m_prompts->ShowMessageWithDetail(m_backend->FailureTextId(),
                                                 m_backend->FailureDetail(),
                                                 TransferMessageIcon::Error);
            else if (!m_backend || !m_backend->CancelledByUser())
                Message(IDS_CARD_NOT_READABLE, true);
            return false;
        }
        // Excluded files go before the sort and the test for an empty list, so a card with nothing
        // but excluded files reports that there are no new ones.
        ExcludeFiles(m_files);
        std::stable_sort(m_files.begin(), m_files.end());
    }
    if (m_files.empty()) {
        // No transfer follows an empty listing, so the connection is ended here.
        m_backend->Disconnect(&m_files);
        Message(IDS_NO_NEW_FILES, false);
        return false;
    }
    m_listed = true;
    return PrepareTransfer(select);
}

bool CFileTransferer::RefreshCameraFiles(bool select)
{
    m_listed = false;
    return ListCameraFiles(select);
}

void CFileTransferer::ExcludeFiles(TransferItemList& files) const
{
    const std::vector<std::string> masks = ReadExclusionMasks();
    // The history counts only when recording is switched on and it has entries. The lookup takes
    // source, date and size together, not the name alone.
    const bool useHistory = m_recordAlreadyTransfered && !m_history.IsEmpty();
    auto excluded = [&](const TransferItem& item) {
        for (const std::string& mask : masks)
            if (MatchesSpec(item.source, mask)) return true;
        return useHistory && m_history.Contains(item.source, item.date, item.size);
    };
    files.erase(std::remove_if(files.begin(), files.end(), excluded), files.end());
}

std::vector<std::string> CFileTransferer::ListSourceNames()
{
    std::vector<std::string> names;
    if (!m_backend) return names;
    // Works on a list of its own, so m_files and m_listed keep what ListCameraFiles left there.
    const std::string root = m_cameraType == CameraMassStorage ? m_source : m_memoryCardDirectory;
    TransferItemList list;
    if (m_backend->Connect() && m_backend->ListFiles(list, root)) {
        ExcludeFiles(list);
        std::stable_sort(list.begin(), list.end());
        for (const TransferItem& item : list) names.push_back(RelativePath(item.source, root));
    }
    // Runs after a failed connection or listing too; the names are then empty.
    m_backend->Disconnect(&list);
    return names;
}

std::vector<std::string> CFileTransferer::GetTransferredFiles() const
{
    std::vector<std::string> paths;
    paths.reserve(m_files.size());
    for (const TransferItem& item : m_files) paths.push_back(item.destination);
    return paths;
}

std::vector<std::string> CFileTransferer::GetFilesToTurn() const
{
    std::vector<std::string> paths;
    // Orientations 0 and 1 are left out and all others are listed, negative ones included: 6 and
    // -1 both put the file in the result.
    for (const TransferItem& item : m_files)
        if (item.orientation < 0 || item.orientation > 1) paths.push_back(item.destination);
    return paths;
}

bool CFileTransferer::RunBackendTransfer(bool move)
{
    if (!m_backend) {
        Message(IDS_CARD_NOT_READABLE, true);
        return false;
    }
    // Cleared whether or not the transfer succeeds, so the next ListCameraFiles asks the camera
    // again. m_files itself stays for GetTransferredFiles and GetFilesToTurn.
    m_listed = false;
    const bool result = m_backend->Transfer(&m_history, move, m_overwrite, m_files);
    // Saved after a failed transfer as well, so that what the back-end recorded before the failure
    // is kept. A failed save shows a message but leaves the result unchanged.
    SaveHistoryAfterTransfer();
    return result;
}

void CFileTransferer::SaveHistoryAfterTransfer()
{
    // m_historyPath is set by Reload; the default path stands in while it is empty.
    const std::string path =
        m_historyPath.empty() ? CTransferHistory::DefaultPath() : m_historyPath;
    if (!m_history.SaveHistory(path) && m_prompts)
        m_prompts->ShowMessageWithDetail(IDS_HISTORY_NOT_SAVED, path, TransferMessageIcon::Error);
}

CFileTransferer& GetFileTransferer()
{
    // Built on the first call, and C++ guarantees that this happens once even if threads race for
    // it.
    static CFileTransferer transferer;
    return transferer;
}
