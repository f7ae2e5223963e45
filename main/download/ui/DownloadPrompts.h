// The download's questions and progress on screen: the overwrite question, description
// prompts, the picture picker, messages and the transfer progress window. The download runs
// as a job of a worker: while it does, every question is answered on the window's thread
// through the job's Call, and the progress goes through the job's progress reports.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "framework/Worker.h"
#include "main/download/TransferPrompts.h"

class CProgressDlg;
class CStatusDlg;

class CDownloadPrompts : public ITransferPrompts
{
public:
    explicit CDownloadPrompts(QWidget* owner = nullptr);
    ~CDownloadPrompts() override;

    // The window the questions and the progress belong to; may be null.
    void SetOwner(QWidget* owner) { m_owner = owner; }
    QWidget* Owner() const { return m_owner; }

    // The job that asks now, set by the job itself for its run (null afterwards). While one is
    // set, calls from other threads than the window's go to the window's thread by the job's
    // Call (a question the job could not ask, because the run was cancelled or the window is
    // gone, gets the answer that ends the run), and the progress position by its reports.
    void SetJob(CWorker::CJobContext* job);
    // The job's progress callback (window's thread): moves the progress bar.
    void ShowProgress(int position, int range);
    // Raises the flag the run reads through PumpProgress and StopRequested (window's thread;
    // the progress window's Cancel). Cleared by the next BeginProgress.
    void RequestStop();

    OverwriteAnswer AskOverwrite(const std::string& destination, bool readOnly) override;
    bool AskGoOnAfterFailure(const std::string& destination, const std::string& reason) override;
    void ShowMessage(uint32_t textId, TransferMessageIcon icon) override;
    void ShowMessageWithDetail(uint32_t textId, const std::string& detail,
                               TransferMessageIcon icon) override;
    bool AskQuestion(uint32_t textId, TransferMessageIcon icon, TransferButtons buttons,
                     bool remembered) override;
    int AskDescription(const DescriptionRequest& request, OleDate& date,
                       std::string& description) override;
    bool SelectPictures(TransferItemList& files, ITransferer* pictureSource) override;
    void OpenFolder(const std::string& folder) override;
    // A list of the cameras in a small dialog over the owner.
    int ChooseCamera(const std::vector<std::string>& names) override;
    // The status window over the owner (or over the dialog in use) while a slow camera is
    // read, modal to the whole program, with its Cancel.
    void ShowStatus(const std::string& text) override;
    void HideStatus() override;
    bool StatusCancelled() override;
    // A local event loop of the window's thread that lets user input through (only the status
    // window, application modal, or the progress window takes it); false off that thread.
    bool WaitForDevice(CWorker& device, const std::function<void()>& watch) override;
    bool StopRequested() override;

    void BeginProgress(uint64_t range) override;
    void SetProgressText(const std::string& text) override;
    void SetProgressPreview(const QImage& image) override;
    // Files of a card or folder get their preview on a worker thread, one at a time and no
    // more often than the window is redrawn: a file that comes while the previous preview is
    // still being made, or just after it, shows none, and the copy never waits. Other
    // back-ends are asked for their thumbnail at once.
    void SetProgressPicture(ITransferer& source, const TransferItem& item) override;
    void SetProgressPosition(uint64_t position) override;
    bool PumpProgress() override;
    void EndProgress() override;

    // The progress window while a transfer runs (null otherwise), for tests.
    CProgressDlg* Progress() const { return m_progress.get(); }

    // The progress preview of a picture file, fitted into the preview box: its EXIF thumbnail
    // (or a camera's ".thm" companion, or a raw file's embedded picture), else the picture
    // itself, a JPEG decoded at 1/8 scale; a null image when the file has none. Safe on any
    // thread.
    static QImage MakeProgressPreview(const std::string& path);
    // Where previews come from, called on a worker thread (MakeProgressPreview unless set; for
    // tests). It receives the card file, or the copy once the card file was moved away.
    using PreviewMaker = std::function<QImage(const std::string& path)>;
    void SetPreviewMaker(PreviewMaker maker);
    // True while a worker makes a preview.
    bool IsMakingPreview() const;

private:
    struct PreviewWork;
    // Runs callback on the window's thread: at once when called there or without a job, else
    // through the job's Call. False when it could not run.
    bool OnWindow(const std::function<void()>& callback);
    // Runs callback on the window's thread later (at once there).
    void PostToWindow(std::function<void()> callback);
    bool InJob() const;
    void BeginProgressHere(uint64_t range);
    void EndProgressHere();
    void ShowMadePreview(const QImage& image, uint64_t progressRun);
    // Hands a made preview to the progress window, and the latest text when the last one was
    // drawn long enough ago.
    void RefreshProgress();

    QPointer<QWidget> m_owner;
    std::unique_ptr<CProgressDlg> m_progress;
    std::unique_ptr<CStatusDlg> m_status;
    // The progress bar counts in int steps; large byte ranges are scaled.
    std::atomic<uint64_t> m_divisor{1};
    std::atomic<int> m_range{0};
    // Counts progress windows opened and closed, so a preview made for an earlier one is dropped.
    std::atomic<uint64_t> m_progressRun{0};
    // Whether a progress window is up, as the thread that drives it sees it.
    std::atomic<bool> m_progressUp{false};
    std::atomic<CWorker::CJobContext*> m_job{nullptr};
    std::atomic<bool> m_stop{false};
    PreviewMaker m_previewMaker;
    // What the progress window is still to show, when it last took a text, when the last
    // preview was asked for and when the run last looked at it.
    std::string m_pendingText;
    bool m_textPending = false;
    QImage m_pendingPreview;
    bool m_previewPending = false;
    QElapsedTimer m_lastText;
    QElapsedTimer m_lastPreviewRequest;
    QElapsedTimer m_lastPump;
    // Shared with the worker, which may outlive this object.
    std::shared_ptr<PreviewWork> m_previewWork;
};
