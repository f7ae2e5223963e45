// The one store of dead-pixel maps and the one repair of pictures with them: the maps live in
// memory from start-up on and in "deadpixels.ini"; each picture is repaired with the map that
// fits its size, camera and kind, and written back by the user's file options.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "imaging/jpeg/QvJpegTransform.h"
#include "main/editing/DeadPixelMap.h"
#include "main/editing/EditingOptions.h"

class CqvImage;

// What a repair run shows and reports while it works, and how it learns of a cancel.
class IDeadPixelRepairPrompts
{
public:
    virtual ~IDeadPixelRepairPrompts() = default;
    // The progress display: opened with the number of files, the file's name shown, the bar
    // advanced by one, closed.
    virtual void StartProgress(int count) = 0;
    virtual void SetProgressText(const std::string& fileName) = 0;
    virtual void AdvanceProgress() = 0;
    virtual void EndProgress() = 0;
    // The original of the picture named baseName could not be kept: that picture stays as it
    // was.
    virtual void ReportCopyFailed(const std::string& baseName) = 0;
    // Pictures whose decoder met damage, named in one message at the end of the run.
    virtual void ReportDamaged(const std::vector<std::string>& paths) = 0;
    // Whether the user cancelled; answers at once.
    virtual bool IsCancelled() = 0;
};

// A repair nobody watches (a helper program, a test): nothing shows, nothing is reported and
// nobody cancels.
class CUnattendedDeadPixelRepairPrompts : public IDeadPixelRepairPrompts
{
public:
    void StartProgress(int) override {}
    void SetProgressText(const std::string&) override {}
    void AdvanceProgress() override {}
    void EndProgress() override {}
    void ReportCopyFailed(const std::string&) override {}
    void ReportDamaged(const std::vector<std::string>&) override {}
    bool IsCancelled() override { return false; }
};

class CDeadPixelsMgr
{
public:
    // What happens to the original picture and the repaired one ("File Option").
    enum FileOption : int32_t
    {
        FILE_OPTION_OVERWRITE = 0,
        // One of the two goes into the sub-folder "Move Folder" ("Move Target").
        FILE_OPTION_MOVE = 1,
        // One of the two takes the name prefix + base name + suffix ("Rename Target").
        FILE_OPTION_RENAME = 2,
    };
    // Which of the two files moves or takes the new name.
    enum Target : int32_t
    {
        TARGET_ORIGINAL = 0,
        TARGET_REPAIRED = 1,
    };

    CDeadPixelsMgr();
    virtual ~CDeadPixelsMgr();
    CDeadPixelsMgr(const CDeadPixelsMgr&) = delete;
    CDeadPixelsMgr& operator=(const CDeadPixelsMgr&) = delete;

    // Loads the six options of "Dead Pixels" and writes them back at once, so that missing
    // values are written with their defaults.
    void ReloadOptions();
    // The name start-up knows ReloadOptions by.
    void RefreshSettings() { ReloadOptions(); }

    // GetAppDataFolder() + "deadpixels.ini".
    static std::string GetMapFilePath();
    // Replaces the store with the file's maps; a missing, unreadable or damaged file gives the
    // maps before the damage (none for a missing file).
    void LoadMaps();
    // Writes the store to the file through an atomic replace, so that a failed write keeps the
    // file as it was; an empty store removes the file. False when the file could not be
    // written or removed: the maps then stay in memory only.
    [[nodiscard]] bool SaveMaps();

    // The store, in store order; the map editor changes it in place.
    std::vector<DeadPixelMap>& Maps() { return m_maps; }
    const std::vector<DeadPixelMap>& Maps() const { return m_maps; }

    // The camera key ("Make Model" from the EXIF) and format key of a picture file. Callers pass
    // an empty format key. Both come back empty when the EXIF names neither make nor model.
    static void GetCameraKey(const std::string& path, std::string& cameraKey,
                             std::string& formatKey);
    // The map of the store that fits a picture best (size exactly, then camera and kind, the
    // first of equal scores); null when none fits.
    const DeadPixelMap* FindBestMap(int32_t width, int32_t height, const std::string& cameraKey,
                                    const std::string& formatKey) const;
    // The picture decoded and repaired with its best map, or null when it cannot be decoded,
    // is no 24-bit colour picture or no map fits. For a JPEG the blocks that hold the repaired
    // pixels are added to blocks, so that only they are encoded again. A picture whose decoder
    // met damage (data cut short or corrupt) is not repaired: damaged tells it apart from the
    // other reasons for none.
    std::unique_ptr<CqvImage> CorrectFile(const std::string& path, CqvRegionList& blocks,
                                          bool& damaged);
    // Repairs every file of the list, showing progress through prompts, and stores each result
    // by the file options. Files that cannot be repaired are skipped silently; a failed copy of
    // an original is reported and leaves that picture as it was; damaged pictures are left as
    // they are and named in one message at the end. Each picture is replaced once, with its
    // metadata, and the first write into a folder removes what killed saves left there. A
    // cancel ends the run after the picture in hand, or before it is written. Runs on any
    // thread; the store must not change meanwhile.
    void FixFiles(const std::vector<std::string>& files, IDeadPixelRepairPrompts& prompts);

    // The options as loaded; the map editor's page edits them through the settings.
    int32_t fileOption = DeadPixelsOptions::kFileOption.defaultValue;
    int32_t moveTarget = DeadPixelsOptions::kMoveTarget.defaultValue;
    std::string moveFolder = DeadPixelsOptions::kMoveFolder.defaultValue;
    int32_t renameTarget = DeadPixelsOptions::kRenameTarget.defaultValue;
    std::string renamePrefix;
    std::string renameSuffix = DeadPixelsOptions::kRenameSuffix.defaultValue;

private:
    // What one FixFiles run keeps between its files.
    struct FixRun
    {
        std::vector<std::string> damaged;
        std::set<std::string> cleanedFolders;
    };
    // Repairs and stores one file; false when the loop should not look at the cancel flag
    // (the file was skipped before any repair).
    bool FixFile(const std::string& path, IDeadPixelRepairPrompts& prompts, FixRun& run);

    CqvSerializer m_settings;
    std::vector<DeadPixelMap> m_maps;
};

// The one manager of the program, from start to exit.
CDeadPixelsMgr& GetDeadPixelsMgr();
// Its store.
std::vector<DeadPixelMap>& GetDeadPixelMaps();
