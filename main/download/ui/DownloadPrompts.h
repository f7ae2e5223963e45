// The download's questions and progress on screen: the overwrite question, description
// prompts, the picture picker, messages and the transfer progress window.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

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
    void ShowMadePreview(const QImage& image, uint64_t progressRun);
    // Hands a made preview to the progress window, and the latest text when the last one was
    // drawn long enough ago.
    void RefreshProgress();

    QPointer<QWidget> m_owner;
    std::unique_ptr<CProgressDlg> m_progress;
    std::unique_ptr<CStatusDlg> m_status;
    uint64_t m_divisor = 1;  // the progress bar counts in int steps; large byte ranges are scaled
    // Counts progress windows opened and closed, so a preview made for an earlier one is dropped.
    uint64_t m_progressRun = 0;
    PreviewMaker m_previewMaker;
    // What the progress window is still to show, when it last took a text, when the last
    // preview was asked for and when its messages were last handled.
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
