/*
 * Turns the answers of message boxes into the steps a metadata window acts on. The question before
 * a write yields either a finished step or nothing, which tells the caller to write and work out
 * the step itself. That step then moves or ends the window, or decides whether a batch continues.
 * Read-only files passed over without a question are gathered in a caller-owned list, which a
 * later call reports and empties.
 */
#include "main/metadata/ui/WriteQuestions.h"

#include <cstring>

#include "framework/ResourceUi.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/ConfirmReadOnly.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"

WriteAnswer AskWriteChanges(QWidget* owner)
{
    // The same number remembers the answer for both windows. A No was never remembered, since
    // it throws the typed change away; a Cancel is not either.
    const int answer = ShowMessage(owner, IDS_EXIF_CONFIRM_WRITE, MB_ICONEXCLAMATION,
                                   MB_YESNOCANCEL, IDS_EXIF_CONFIRM_WRITE, false);
    if (ClumMessageBox::GetRememberedAnswer(IDS_EXIF_CONFIRM_WRITE) == IDCANCEL)
        ClumMessageBox::ForgetAnswer(IDS_EXIF_CONFIRM_WRITE);
    // Any result other than Yes or No falls through to GoBack, so an unexpected one never writes
    // or drops the edits.
    if (answer == IDYES) return WriteAnswer::Write;
    if (answer == IDNO) return WriteAnswer::Skip;
    return WriteAnswer::GoBack;
}

bool AskReadOnlyWrite(const std::vector<std::string>& files, std::vector<std::string>& cleared,
                      std::vector<std::string>& leftAlone, QWidget* owner)
{
    // Read before the question, which may be answered now and remembered: only an answer given
    // at an earlier time shows nothing. The shared box loads the remembered answers.
    (void)ClumMessageBox::Shared();
    const bool rememberedNo =
        ClumMessageBox::GetRememberedAnswer(IDS_CONFIRM_CLEAR_READ_ONLY) == IDNO;
    if (!ConfirmClearReadOnly(files, cleared, owner)) return false;
    // Tested after the call above, so only files still read-only are listed. Entries are appended:
    // one list can serve several calls.
    if (rememberedNo)
        for (const std::string& file : files)
            if (IsReadOnlyFile(file)) leftAlone.push_back(file);
    return true;
}

void TellLeftReadOnly(QWidget* owner, std::vector<std::string>& leftAlone)
{
    if (leftAlone.empty()) return;
    std::string text = ResText(leftAlone.size() == 1 ? IDS_READ_ONLY_NOT_CHANGED
                                                     : IDS_READ_ONLY_NOT_CHANGED_SEVERAL)
                           .toStdString();
    if (const size_t mark = text.find("%s"); mark != std::string::npos)
        text.replace(mark, 2, NamedFileList(leftAlone));
    // The names are already in the text; emptying first means a call made while the message is up
    // reports nothing twice.
    leftAlone.clear();
    ShowMessageText(owner, text, MB_ICONEXCLAMATION, MB_OK);
}

std::string WriteFailureReason(int error)
{
    if (error != 0) return std::strerror(error);
    return ResText(IDS_METADATA_WRITE_REFUSED).toStdString();
}

std::optional<WriteStep> AskBeforeWrite(QWidget* owner)
{
    switch (AskWriteChanges(owner)) {
        case WriteAnswer::Write:
            break;
        case WriteAnswer::Skip:
            return WriteStep::GoOn;
        case WriteAnswer::GoBack:
            return WriteStep::Stay;
    }
    return std::nullopt;
}

void FollowWriteStep(WriteStep step, const std::function<void()>& move,
                     const std::function<void()>& end)
{
    switch (step) {
        case WriteStep::GoOn:
            move();
            break;
        case WriteStep::Stay:
        case WriteStep::Failed:
            break;
        case WriteStep::End:
            end();
            break;
    }
}

bool BatchGoesOn(WriteStep step, bool& stay)
{
    // Only ever set, never reset, so the caller starts it at false: Failed then GoOn returns true
    // twice and leaves it true.
    if (step == WriteStep::Failed || step == WriteStep::Stay) stay = true;
    return step != WriteStep::Stay;
}
