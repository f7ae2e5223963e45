// The one transfer engine of the program: every download setting, the back-end chosen by the
// camera type, the files of the current download and the history of files already taken.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "main/core/OptionsWatcher.h"
#include "main/download/TransferHistory.h"
#include "main/download/TransferItem.h"
#include "main/download/TransferPrompts.h"

// Camera kinds of "Camera"/"Type".
enum CameraType : int
{
    CameraMassStorage = 0,
    CameraWia = 1,
    CameraSerialUsb = 2,
    CameraSerialPort = 3,
    CameraCanonSdk = 4
};

class CTransfererDOS;

// Makes the back-end of a device camera type (1 to 4) with the serial port; null when that
// kind is not available.
using TransfererFactory = std::function<std::unique_ptr<ITransferer>(int type, int serialPort)>;

class CFileTransferer : public COptionsWatcher
{
public:
    CFileTransferer();
    ~CFileTransferer() override;

    // Registers who makes the device back-ends; mass storage is built in.
    static void SetTransfererFactory(TransfererFactory factory);
    // Registers who makes the files' back-end of an import (a plain CTransfererDOS when none
    // is set), so that a test can hold an import's copy as a stalled disk would.
    static void SetImportTransfererFactory(
        std::function<std::unique_ptr<CTransfererDOS>()> factory);
    // The back-end for a camera type (see CameraType) and serial port: the registered
    // factory's for device types when one is set, else the program's own; null when the kind
    // is not available here.
    static std::unique_ptr<ITransferer> CreateTransferer(int type, int serialPort);
    // The files' back-end of an import: the registered import factory's, else the program's own.
    static std::unique_ptr<CTransfererDOS> CreateImportTransferer();

    // Reloads the settings, keeps or rebuilds the back-end, fills in the default destination
    // and folder mask and stores them; the prepared list is dropped. A camera type outside the
    // known kinds falls back to mass storage. While a run owns the engine the reload waits for
    // its end (EndRun).
    void ApplySettings();
    // Stores the settings; nothing while a run owns the engine.
    void SaveSettings();
    // The preferences closed with OK: the settings are reloaded, once a run that owns the engine
    // has ended.
    void OnOptionsChanged() override;
    void OnSaveOptions() override;

    // A download or an import owns the engine from BeginRun to EndRun (window's thread, with
    // the run's prompts and settings in place before BeginRun): meanwhile its job is the only
    // one that reads or changes the engine. The window's thread may ask for what it likes, but
    // changes (settings reloaded, source, destination, prompts, the history cleared) are left
    // out, and reloads the preferences asked for are made at EndRun, so that nothing is
    // changed or destroyed under the job, above all not its back-end.
    void BeginRun();
    void EndRun();
    bool IsRunning() const { return m_running; }

    // Who answers the engine's and the back-end's questions; may be null.
    void SetPrompts(ITransferPrompts* prompts);
    ITransferPrompts* GetPrompts() const { return m_prompts; }

    int GetCameraType() const { return m_cameraType; }
    void SetCameraType(int type)
    {
        if (!m_running) m_cameraType = type;
    }
    const std::string& GetMemoryCardDirectory() const { return m_memoryCardDirectory; }
    // The download source: a folder or volume, or "sti:" for a device event.
    void SetSource(const std::string& source)
    {
        if (!m_running) m_source = source;
    }
    const std::string& GetSource() const { return m_source; }
    void SetDestination(const std::string& destination)
    {
        if (!m_running) m_destination = destination;
    }
    // With a folder mask and one folder per shooting day, the folder of the earliest day;
    // otherwise the destination folder.
    std::string GetDestination() const;
    const std::string& GetMask() const { return m_mask; }
    bool GetUseMask() const { return m_useMask; }
    void SetUseMask(bool useMask)
    {
        if (!m_running) m_useMask = useMask;
    }
    int GetDateInitialization() const { return m_dateInitialization; }
    void SetDateInitialization(int value)
    {
        if (!m_running) m_dateInitialization = value;
    }
    bool GetOverwrite() const { return m_overwrite; }
    bool IsListed() const { return m_listed; }
    void SetListed(bool listed)
    {
        if (!m_running) m_listed = listed;
    }

    // Lists the device, drops excluded and (when set) already transferred files, sorts the rest
    // and prepares the download. Reuses the prepared list while it is current.
    bool ListCameraFiles(bool select);
    bool RefreshCameraFiles(bool select);
    // The device's file names below the root, relative to it, for the file-list window.
    std::vector<std::string> ListSourceNames();
    // Drops files matching a "Transfer"/"Exclusion n" mask, and files found in the history
    // when "Record Already Transfered" is on.
    void ExcludeFiles(TransferItemList& files) const;
    // The destination of every file of the download, in list order.
    std::vector<std::string> GetTransferredFiles() const;
    // Those of them that may need turning upright: the pictures whose copy found an EXIF
    // orientation other than upright, and those whose copy could not tell.
    std::vector<std::string> GetFilesToTurn() const;

    // Lets the user pick the files (select), then turns the folder mask into the destination
    // folders of this download, asking for folder descriptions when the mask holds "%P".
    // False when the download is abandoned.
    bool PrepareTransfer(bool select);
    // Names every prepared file (sub-folders kept unless flat, renaming mask, counters,
    // companions, clash suffixes), copies or moves them, records the history and writes the
    // EXIF comment, artist and copyright into the copies. False when cancelled or abandoned.
    bool TransferFiles(bool move, bool flat);
    // False, telling the user, when the download would put its files into the card's own
    // folder or a folder inside it (the folder mask's fixed part counts for a mask): the
    // day folders would be listed again as pictures, or a file would be copied onto itself.
    // Folders are compared by identity, so another spelling or a link of the card's folder
    // counts too. Only a card or folder read as files has such a folder.
    bool CheckDestinationOutsideSource();
    // Takes files already on this computer through the download settings, into the
    // destination folder itself.
    bool ImportFolder(const std::vector<std::string>& paths, bool move);
    // The folder prompt: 0 cancelled, 1 confirmed, 2 confirmed for all remaining folders.
    int AskFolderDescription(uint32_t textId, const TransferItemList& items, OleDate& date,
                             std::string& description, const OleDate* previousDate,
                             const std::string* previousDescription);

    // Copies or moves the listed files with the back-end's copy loop, appending each file
    // copied to the history, and writes the history afterwards. False when cancelled.
    bool RunBackendTransfer(bool move);

    [[nodiscard]] bool LoadHistory(const std::string& path) { return m_history.LoadHistory(path); }
    [[nodiscard]] bool SaveHistory(const std::string& path) const
    {
        return m_history.SaveHistory(path);
    }
    // False, clearing nothing, while a run owns the engine (its history is being written).
    [[nodiscard]] bool ClearHistory() { return !m_running && m_history.ClearHistory(); }
    CTransferHistory& History() { return m_history; }
    const std::string& GetHistoryPath() const { return m_historyPath; }

    ITransferer* GetBackend() const { return m_backend.get(); }
    TransferItemList& Files() { return m_files; }
    std::map<double, std::string>& FolderByDay() { return m_folderByDay; }
    const std::map<std::string, std::string>& DescriptionByFolder() const
    {
        return m_descriptionByFolder;
    }
    const std::map<std::string, std::string>& DescriptionByDestination() const
    {
        return m_descriptionByDestination;
    }

private:
    struct RunState;
    std::unique_ptr<ITransferer> CreateBackend() const;
    // ApplySettings' work, also for the run's own use.
    void Reload();
    void Message(uint32_t textId, bool error) const;
    bool Ask(uint32_t textId, TransferMessageIcon icon, TransferButtons buttons,
             bool remembered) const;
    // The destination folder of an item, with a trailing separator; key receives the folder
    // as the descriptions know it.
    std::string ItemFolder(const TransferItem& item, std::string* key = nullptr) const;
    // Names every item; false when the user cancelled a file description prompt.
    bool NameTargets(RunState& run, bool flat);
    // Gives clashing targets numbered suffixes; false when the user refused.
    bool ResolveClashes(RunState& run);
    // The two-pass download's private folder beside the destination, with a trailing
    // separator; empty when it cannot be made.
    std::string CreateStagingFolder(RunState& run);
    // Removes the private folder when none of its copies is left, and otherwise tells the user
    // where they are.
    void EndStaging(const RunState& run);
    // The destination folders of the prepared download (one per day with a folder mask).
    std::vector<std::string> DestinationFolders() const;
    // False, telling the user about the first, when one of folders is the source or lies
    // below it.
    bool RefuseFoldersInSource(const std::vector<std::string>& folders);
    // Private folders of an earlier two-pass download that was killed before it could clear
    // them up: an empty one is removed, the others are named to the user, since they may hold
    // the only copy of a picture that was moved off its camera.
    void NameLeftoverStaging();
    // Writes the history after a transfer; a failure is told, since the next download would
    // then offer the same files again.
    void SaveHistoryAfterTransfer();
    // Writes the EXIF comment, artist and copyright into the copies and tells which files
    // could not be written.
    void WriteExifTexts();

    CqvSerializer m_settings;
    int32_t m_cameraType = CameraMassStorage;
    std::string m_memoryCardDirectory;
    int32_t m_serialPort = 1;
    std::string m_destination;
    std::string m_source;
    bool m_overwrite = false;
    bool m_useMask = false;
    std::string m_mask;
    int32_t m_dateInitialization = 2;
    bool m_renameFiles = false;
    std::string m_renamingMask;
    int32_t m_avoidDuplicates = 0;
    bool m_autoRename = true;
    bool m_useDescAsExifComment = true;
    bool m_fillExifArtist = false;
    bool m_fillExifCopyright = false;
    std::string m_exifArtist;
    std::string m_exifCopyright;
    bool m_recordAlreadyTransfered = false;

    // A run owns the engine (window's thread only); the preferences changed meanwhile.
    bool m_running = false;
    bool m_reloadAfterRun = false;
    // The import's run: its files are plain files whatever camera is set up.
    bool m_importing = false;
    // The root the prepared list was listed below, so that the names below it stay those of
    // the listing.
    std::string m_listedRoot;

    std::map<double, std::string> m_folderByDay;
    std::map<std::string, std::string> m_descriptionByFolder;
    std::map<std::string, std::string> m_descriptionByDestination;
    bool m_listed = false;
    std::unique_ptr<ITransferer> m_backend;
    TransferItemList m_files;
    ITransferPrompts* m_prompts = nullptr;
    std::string m_historyPath;
    CTransferHistory m_history;
};

CFileTransferer& GetFileTransferer();

// The device path without the device root (and the separator after it); a path that is not
// below the root is kept as it is.
std::string RelativePath(const std::string& path, const std::string& root);
// All digits of the file's base name read as one number; -1 when it has none.
int GetNameNumber(const std::string& path);
// The item's date cut to its day (keepTime false) or as it is; today or now when the item has
// no valid date.
OleDate GetTransferDate(const TransferItem& item, bool keepTime);
