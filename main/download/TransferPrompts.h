// What a transfer asks of the user and shows while it runs: the overwrite question, the
// question after a failed file, messages, and the progress with its preview. The download
// dialog supplies the on-screen version; tests give fixed answers.
#pragma once

#include <cstdint>
#include <string>

class QImage;

// Answers of the overwrite question, in the order of the question's buttons.
enum class OverwriteAnswer : int
{
    Overwrite = 0,
    OverwriteAll = 1,
    Skip = 2,
    SkipAll = 3,
    Cancel = 4
};

enum class TransferMessageIcon
{
    Error,
    Warning
};

class ITransferPrompts
{
public:
    virtual ~ITransferPrompts() = default;

    // destination exists (readOnly: and is read-only); may it be replaced?
    virtual OverwriteAnswer AskOverwrite(const std::string& destination, bool readOnly) = 0;
    // The copy to destination failed: true goes on with the next file, false stops.
    virtual bool AskGoOnAfterFailure(const std::string& destination) = 0;
    // A message by its text number, with OK only.
    virtual void ShowMessage(uint32_t textId, TransferMessageIcon icon) = 0;

    // Progress over a range of bytes; Pump keeps the window alive and tells whether the user
    // pressed Cancel.
    virtual void BeginProgress(uint64_t range) = 0;
    virtual void SetProgressText(const std::string& text) = 0;
    virtual void SetProgressPreview(const QImage& image) = 0;
    virtual void SetProgressPosition(uint64_t position) = 0;
    virtual bool PumpProgress() = 0;
    virtual void EndProgress() = 0;
};
