// The download's questions and progress on screen: the overwrite question, description
// prompts, the picture picker, messages and the transfer progress window.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "main/download/TransferPrompts.h"

class CProgressDlg;

class CDownloadPrompts : public ITransferPrompts
{
public:
    explicit CDownloadPrompts(QWidget* owner = nullptr);
    ~CDownloadPrompts() override;

    // The window the questions and the progress belong to; may be null.
    void SetOwner(QWidget* owner) { m_owner = owner; }
    QWidget* Owner() const { return m_owner; }

    OverwriteAnswer AskOverwrite(const std::string& destination, bool readOnly) override;
    bool AskGoOnAfterFailure(const std::string& destination) override;
    void ShowMessage(uint32_t textId, TransferMessageIcon icon) override;
    bool AskQuestion(uint32_t textId, TransferMessageIcon icon, TransferButtons buttons,
                     bool remembered) override;
    int AskDescription(const DescriptionRequest& request, OleDate& date,
                       std::string& description) override;
    bool SelectPictures(TransferItemList& files, ITransferer* pictureSource) override;
    void OpenFolder(const std::string& folder) override;

    void BeginProgress(uint64_t range) override;
    void SetProgressText(const std::string& text) override;
    void SetProgressPreview(const QImage& image) override;
    void SetProgressPosition(uint64_t position) override;
    bool PumpProgress() override;
    void EndProgress() override;

    // The progress window while a transfer runs (null otherwise), for tests.
    CProgressDlg* Progress() const { return m_progress.get(); }

private:
    QPointer<QWidget> m_owner;
    std::unique_ptr<CProgressDlg> m_progress;
    uint64_t m_divisor = 1;  // the progress bar counts in int steps; large byte ranges are scaled
};
