// The questions and messages the metadata windows share around writing a picture: the
// question before the write, whose Cancel takes the user back to the window, and the words for
// why a write failed.
#pragma once

#include <string>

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

// Why a write failed, in words: the system's reason for an errno value, else that the file is
// not a picture such information can be written into.
std::string WriteFailureReason(int error);
