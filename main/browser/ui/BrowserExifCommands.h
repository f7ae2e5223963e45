// The browser's read-only attribute and EXIF maintenance commands on the selection. The runs
// over the files are jobs of a worker with a progress window whose Cancel stops them at the
// next file; the browser stays answerable meanwhile, and the view catches up with the folder
// once a run has ended.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "main/browser/ExifMaintenance.h"
#include "main/core/ui/JobProgressWindow.h"

class CBrowserCommandTable;
class QWidget;

// What the commands need of the browser window.
class IExifCommandsHost
{
public:
    virtual ~IExifCommandsHost() = default;
    // The owner of the commands' dialogs and progress window.
    virtual QWidget* Window() = 0;
    virtual std::vector<std::string> GetSelectedFiles() const = 0;
    virtual std::string GetFirstSelectedFile() const = 0;
    // Whether the selection passes test (exactly one item with single); while an offline
    // volume is shown only with allowOffline.
    virtual bool IsSelectionOf(bool (*test)(const std::string&), bool single,
                               bool allowOffline) const = 0;
    // Something is selected, not "..", in a folder on disk: what the read-only switches need.
    virtual bool IsPlainSelection() const = 0;
    // Keeps the view from following the folder while files change; the view catches up once
    // the last holder lets go. May be null.
    virtual std::shared_ptr<void> HoldViewRefresh() = 0;
};

class CBrowserExifCommands
{
public:
    explicit CBrowserExifCommands(IExifCommandsHost& host);
    CBrowserExifCommands(const CBrowserExifCommands&) = delete;
    CBrowserExifCommands& operator=(const CBrowserExifCommands&) = delete;

    // Puts the commands with their enable rules into the browser's table.
    void Register(CBrowserCommandTable& table);
    // Runs a read-only or EXIF maintenance command; false for any other command. A command
    // that works on several files returns once its job is started.
    bool Run(int command);
    // At least one selected file can carry an EXIF thumbnail and has its ".exif" companion.
    bool HasCompanionSelection() const;
    // A job of these commands runs; its progress window, or null.
    bool IsBusy() const { return m_job.IsRunning(); }
    QWidget* ProgressWindow() const { return m_job.ProgressWindow(); }
    // Stops a running job at its next file.
    void Cancel() { m_job.Cancel(); }

private:
    // The selected files, folders and the parent item left out.
    std::vector<std::string> SelectedFiles() const;
    // Removes the EXIF data or the EXIF thumbnails, or rebuilds the thumbnails, after asking.
    void Rewrite(ExifRewrite what);
    // Each selected file's EXIF into / from its ".exif" companion (a file dialog for one file).
    void Export();
    void Import();
    void DeleteCompanions();
    // Removes the IPTC data of the first selected file, with exifToo its EXIF data first.
    void RemoveMetadataOfFirstFile(bool exifToo);
    // Runs the maintenance over the files as a job; finish runs once it has ended.
    using Maintenance = std::function<void(CWorker::CJobContext&, IExifMaintenancePrompts&)>;
    void StartJob(size_t files, Maintenance maintenance, std::function<void()> finish = {});

    IExifCommandsHost& m_host;
    CJobProgressWindow m_job;
};
