// The questions and messages the metadata windows share around writing a picture: the
// question before the write, whose Cancel takes the user back to the window, the words for why
// a write failed, and what the window does once the write is done.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

enum class WriteAnswer
{
    Write,   // Yes: write the picture
    Skip,    // No: leave the picture as it is and go on
    GoBack,  // Cancel, Escape or the close box: nothing happens, the window stays
};

// Asks whether the changed picture information goes into the file (Yes, No, Cancel; a Yes
// may be remembered). A Cancel is never remembered, so that it never applies silently.
WriteAnswer AskWriteChanges(QWidget* owner);

// The read-only question before the pictures of files are written (ConfirmClearReadOnly): false
// on Cancel, which is never remembered. A No the user gives is seen; a remembered No shows no
// question, so the read-only pictures it leaves as they are go to leftAlone, to be told of by
// TellLeftReadOnly once the command is over.
bool AskReadOnlyWrite(const std::vector<std::string>& files, std::vector<std::string>& cleared,
                      std::vector<std::string>& leftAlone, QWidget* owner);

// Tells in one message, naming them, that the pictures of leftAlone are read-only and were not
// changed, and that the typed work stays; then empties the list. Nothing when it is empty.
void TellLeftReadOnly(QWidget* owner, std::vector<std::string>& leftAlone);

// Why a write failed, in words: the system's reason for an errno value, else that the file is
// not a picture such information can be written into.
std::string WriteFailureReason(int error);

// What a metadata window does after writing the current picture: go on (move or end); stay
// with everything typed, because the user went back, left a read-only file as it is, or because
// the write failed (the user has been told why); or end the window.
enum class WriteStep
{
    GoOn,
    Stay,
    Failed,
    End,
};

// Asks the question before the write: nothing when the user wants the picture written, else
// the step without writing (No goes on, Cancel stays).
std::optional<WriteStep> AskBeforeWrite(QWidget* owner);

// Previous and Next after the write: `move` shows the neighbouring picture when the window goes
// on, `end` closes the window when it ends; the window is left alone when it stays.
void FollowWriteStep(WriteStep step, const std::function<void()>& move,
                     const std::function<void()>& end);

// Whether the window stays open after the write of its one picture.
inline bool WriteStepStays(WriteStep step)
{
    return step == WriteStep::Stay || step == WriteStep::Failed;
}

// One picture of a batch: whether the batch goes on to the next picture. A picture that could
// not be written was named and the others are still written; the user going back ends the
// batch, the pictures after it not asked about. Either keeps the window open (`stay`).
bool BatchGoesOn(WriteStep step, bool& stay);
