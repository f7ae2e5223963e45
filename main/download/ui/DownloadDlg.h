// The camera download dialog: where the pictures come from and go to, how they are taken
// (copy or move, folders kept or not, chosen or all), the actions that run after a download,
// and the download itself through the one transfer engine.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "main/core/OptionsWatcher.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/download/ui/DownloadPrompts.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"

class CWorker;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenuBar;
class QPushButton;
class QRadioButton;

enum DownloadDialogId : int
{
    IDD_DOWNLOAD = 2000,
    IDR_DOWNLOAD_MENU = 4000,
    IDI_DOWNLOAD = 500,
    IDI_BROWSE_FOLDER = 503,
    IDC_DOWNLOAD_SOURCE = 1000,
    IDC_DOWNLOAD_DESTINATION = 1001,
    IDC_DOWNLOAD_KEEP_FOLDERS = 1002,  // radio group "Directory Structure": 0 keep, 1 flat
    IDC_DOWNLOAD_FLAT = 1003,
    IDC_DOWNLOAD_ACTION = 1004,
    IDC_DOWNLOAD_SOURCE_BROWSE = 1007,
    IDC_DOWNLOAD_DESTINATION_BROWSE = 1010,
    IDC_DOWNLOAD_ACTIONS = 1139,
    IDC_DOWNLOAD_CHOOSE = 1614,
    IDC_DOWNLOAD_SOURCE_CAPTION = 1191,
    IDC_DOWNLOAD_DESTINATION_CAPTION = 1195,
    IDC_DOWNLOAD_OPTIONS_CAPTION = 1197,
    IDC_DOWNLOAD_ACTIONS_CAPTION = 1198,
};

// The after-download actions in list order, by the text each list item shows.
inline constexpr std::array<uint32_t, 9> kDownloadActionTexts = {
    IDS_ACTION_CLOSE_WINDOW, IDS_ACTION_RUN_PROGRAM_1,    IDS_ACTION_REPAIR_DEAD_PIXELS,
    IDS_ACTION_TURN_UPRIGHT, IDS_ACTION_SET_READ_ONLY,    IDS_ACTION_RUN_PROGRAM_2,
    IDS_ACTION_OPEN_BROWSER, IDS_ACTION_VIEW_FULL_SCREEN, IDS_ACTION_START_SLIDESHOW};

// The argument vector of an external program run after a download. The template is split into
// words first (blanks separate, double quotes group); then "%f" becomes the first file, "%F"
// every file, "%d" the first file's folder and "%D" every folder once (compared without regard
// to case). A word that is exactly "%F" or "%D" becomes one argument per file or folder, so a
// file name can never add or change arguments; inside a longer word the values are joined with
// blanks, each in double quotes.
std::vector<std::string> BuildProgramArguments(const std::string& argumentTemplate,
                                               const std::vector<std::string>& files);

// Whether a new download window may open: false, after telling the user over owner, while a
// download or an import runs, which keeps the one transfer engine to itself until it ends.
bool CanOpenDownloadWindow(QWidget* owner);

class CDownloadDlg : public QDialog, public COptionsWatcher
{
    Q_OBJECT
public:
    explicit CDownloadDlg(QWidget* parent);
    ~CDownloadDlg() override;

    // Downloads from this source (a folder or volume) instead of the configured camera; with
    // "Auto Download" on, the download starts as soon as the dialog shows.
    void SetSource(const std::string& source);
    int DoModal();

    void OnOptionsChanged() override;
    void OnSaveOptions() override;

    // Runs a command of the dialog's menu.
    void OnCommand(int command);
    // Starts the download: the listing, the user's choices, the copies, the history and the
    // descriptions run as a job of the dialog's worker, whose questions and progress come to
    // this window; the after-actions follow on the window's thread when it has transferred
    // files. Returns at once; false when a download is already under way. relist: the card is
    // read afresh even when its files are listed already.
    bool Download(bool automatic, bool relist = false);
    // Whether a download started by Download is still under way, its after-actions included.
    bool IsDownloading() const { return m_downloading; }
    // Whether the last download that ended transferred files.
    bool LastDownloadTransferred() const { return m_lastTransferred; }
    // What the last download ran, in order (for tests and the log).
    const std::vector<std::string>& ActionsRun() const { return m_actionsRun; }
    CDownloadPrompts& Prompts() { return m_prompts; }
    // Whether a job of the worker (a download, a listing) runs now.
    bool IsDeviceBusy() const { return m_running; }
    // The after-actions' turning of pictures, under its progress window over this dialog.
    CJobProgressWindow& AfterActionJob() { return m_afterJob; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    struct ProgramRecord
    {
        bool run = false;
        std::string program;
        std::string arguments;
        bool wait = true;
        bool hide = false;
    };

    void BuildControls();
    // Fills the controls and, for a given source with "Auto Download" on, starts the download:
    // at once with startNow, else once the window's loop runs.
    void OnInitDialog(bool startNow = false);
    void RefreshFields();
    void SaveExchange();
    void LoadExchange();
    void SaveSettings();
    // Lists the card or camera afresh on the worker; the fields follow when it is done.
    bool RefreshFileList();
    // Runs work (anything that reads the card or camera) as a job of the dialog's worker with
    // the controls out of the user's reach, so that a slow or stalled device never holds up the
    // window; its questions come to this window through the prompts. done runs on the window's
    // thread afterwards, with the controls back. False, nothing done, while a job runs.
    bool RunDeviceJob(std::function<void()> work, std::function<void()> done);
    void FocusDestination();
    void OnActionClicked(QListWidgetItem* item);
    void BrowseFolder(bool source);
    void ListFiles();
    void RunProgram(const ProgramRecord& program, const std::vector<std::string>& files);
    // The end of the download's job, on the window's thread: the after-actions when files
    // were transferred.
    void OnDownloadEnded(bool transferred, bool automatic);
    void RunAfterActions(bool automatic);
    // Takes the controls out of the user's reach while the download's job runs, and back.
    void EnableControls(bool enable);
    bool* ActionSetting(uint32_t textId);

    CqvSerializer m_settings;
    bool m_autoDownload = false;
    bool m_closeDialog = true;
    bool m_setReadOnly = false;
    bool m_fixDeadPixels = false;
    bool m_autoTransform = true;
    bool m_postProcess = true;
    bool m_viewFullScreen = false;
    bool m_startSlideshow = false;
    ProgramRecord m_programs[2];
    int32_t m_action = 0;
    int32_t m_directoryStructure = 1;
    bool m_chooseImages = false;
    bool m_unplugUsb = false;
    std::string m_usbDescription;
    std::string m_usbLocation;

    bool m_forSource = false;
    bool m_initialised = false;
    bool m_downloading = false;
    // A job of the worker runs (from its start until its end is handled here).
    bool m_running = false;
    // Close was asked for while the job ran: the dialog closes once the download is over.
    bool m_closeWhenDone = false;
    bool m_lastTransferred = false;
    bool m_savedUseMask = false;
    std::string m_savedMask;
    int m_savedDateInitialization = 0;
    std::vector<std::string> m_actionsRun;
    CDownloadPrompts m_prompts;
    CJobProgressWindow m_afterJob{this};

    QMenuBar* m_menuBar = nullptr;
    QLineEdit* m_source = nullptr;
    QLineEdit* m_destination = nullptr;
    QPushButton* m_sourceBrowse = nullptr;
    QPushButton* m_destinationBrowse = nullptr;
    QListWidget* m_actions = nullptr;
    QRadioButton* m_keepFolders = nullptr;
    // The template's text of m_keepFolders, which speaks of a card.
    QString m_keepCardFoldersText;
    QRadioButton* m_flat = nullptr;
    QComboBox* m_actionCombo = nullptr;
    QCheckBox* m_choose = nullptr;
    QPushButton* m_download = nullptr;
    QPushButton* m_close = nullptr;
    // Runs the download's job; destroyed first, so no job outlives the dialog's members.
    std::unique_ptr<CWorker> m_worker;
};
