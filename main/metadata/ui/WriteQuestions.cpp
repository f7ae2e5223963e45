#include "main/metadata/ui/WriteQuestions.h"

#include <cstring>

#include "framework/ResourceUi.h"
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
    if (answer == IDYES) return WriteAnswer::Write;
    if (answer == IDNO) return WriteAnswer::Skip;
    return WriteAnswer::GoBack;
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
    if (step == WriteStep::Failed || step == WriteStep::Stay) stay = true;
    return step != WriteStep::Stay;
}
