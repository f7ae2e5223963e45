// What a transfer asks of the user and shows while it runs: the overwrite question, the
// question after a failed file, messages, and the progress with its preview. The download
// dialog supplies the on-screen version; tests give fixed answers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "main/download/TransferItem.h"

class CWorker;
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
    Warning,
    Question
};

// Buttons of a question; the answer is true for Yes or OK.
enum class TransferButtons
{
    Ok,
    OkCancel,
    YesNo,
    YesNoDefaultNo
};

// Results of a description prompt.
enum DescriptionAnswer : int
{
    DescriptionCancelled = 0,
    DescriptionConfirmed = 1,
    DescriptionForAll = 2  // confirmed for this and every remaining folder or file
};

// What a description prompt shows and offers.
struct DescriptionRequest
{
    uint32_t textId = 0;                         // the question's text
    const TransferItemList* pictures = nullptr;  // the pictures it concerns (the first is shown)
    ITransferer* pictureSource = nullptr;        // where their thumbnails come from; may be null
    bool navigation = false;                     // the user may step through the pictures
    bool dateEnabled = true;                     // the date may be changed
    bool hasPrevious = false;                    // the previous answer is offered
    OleDate previousDate;
    std::string previousDescription;
};

class ITransferPrompts
{
public:
    virtual ~ITransferPrompts() = default;

    // destination exists (readOnly: and is read-only); may it be replaced?
    virtual OverwriteAnswer AskOverwrite(const std::string& destination, bool readOnly) = 0;
    // The copy to destination failed, for the system's reason (a text such as "No space left on
    // device"; empty when unknown): true goes on with the next file, false stops.
    virtual bool AskGoOnAfterFailure(const std::string& destination, const std::string& reason) = 0;
    // A message by its text number, with OK only.
    virtual void ShowMessage(uint32_t textId, TransferMessageIcon icon) = 0;
    // A message by its text number whose "%s" is filled with detail (a path, a list of file
    // names), with OK only.
    virtual void ShowMessageWithDetail(uint32_t textId, const std::string& detail,
                                       TransferMessageIcon icon) = 0;
    // A question by its text number; remembered: the user may tick "do not ask again" and the
    // answer is then given without asking. True for Yes or OK. Without a screen the default
    // button answers.
    virtual bool AskQuestion(uint32_t textId, TransferMessageIcon /*icon*/, TransferButtons buttons,
                             bool /*remembered*/)
    {
        (void)textId;
        return buttons != TransferButtons::YesNoDefaultNo;
    }
    // Asks for a description and a date (both in and out). Without a screen the values stay as
    // they are and count as confirmed.
    virtual int AskDescription(const DescriptionRequest& /*request*/, OleDate& /*date*/,
                               std::string& /*description*/)
    {
        return DescriptionConfirmed;
    }
    // Lets the user pick the pictures to download: true on OK, with each item's selected flag
    // as the user left it. Without a screen every picture stays selected.
    virtual bool SelectPictures(TransferItemList& /*files*/, ITransferer* /*pictureSource*/)
    {
        return true;
    }
    // Shows a folder in the file manager.
    virtual void OpenFolder(const std::string& /*folder*/) {}
    // Several cameras are connected: the index of the one the user picks from names, or -1
    // when the choice was cancelled. Without a screen the first is taken.
    virtual int ChooseCamera(const std::vector<std::string>& names)
    {
        return names.empty() ? -1 : 0;
    }
    // A small window with a text while a slow device is read (shown on the first call, the
    // text changed on later ones, the window kept alive), and its end. The window offers
    // Cancel; Escape and the close box press it.
    virtual void ShowStatus(const std::string& /*text*/) {}
    virtual void HideStatus() {}
    // Whether the user pressed Cancel on the status window since it was shown. The device's
    // work goes on elsewhere meanwhile and looks at this often.
    virtual bool StatusCancelled() { return false; }

    // Keeps the window's thread answering until every job queued on device has ended, calling
    // watch about every 50 ms meanwhile: for a back-end whose device is served by a worker of
    // its own and that is asked from the window's thread. False, without waiting, where the
    // prompts cannot wait so (no screen, or not on the window's thread): the caller then waits
    // plainly, and its device jobs must not need the window's thread meanwhile.
    virtual bool WaitForDevice(CWorker& /*device*/, const std::function<void()>& /*watch*/)
    {
        return false;
    }
    // Whether the user asked to stop the run (the progress window's Cancel). Safe on any thread:
    // a back-end waiting for a silent device elsewhere looks at it.
    virtual bool StopRequested() { return false; }

    // Progress over a range of bytes; Pump tells whether the user pressed Cancel (the window
    // answers on its own thread meanwhile).
    virtual void BeginProgress(uint64_t range) = 0;
    virtual void SetProgressText(const std::string& text) = 0;
    virtual void SetProgressPreview(const QImage& image) = 0;
    // Shows the file about to be copied in the progress preview. By default the back-end's
    // thumbnail is shown at once; a window may instead make the preview on a worker thread and
    // leave files out while an earlier one is still being made, so it never holds up the copy.
    virtual void SetProgressPicture(ITransferer& source, const TransferItem& item)
    {
        SetProgressPreview(source.GetThumbnail(item));
    }
    virtual void SetProgressPosition(uint64_t position) = 0;
    virtual bool PumpProgress() = 0;
    virtual void EndProgress() = 0;
};
