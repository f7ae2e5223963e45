/*
 * Looks for the first read-only file, asks there, and lets that one answer decide for the rest of
 * the list. When none is read-only, no question appears.
 */
#include "main/core/ui/ConfirmReadOnly.h"

#include "main/core/FileHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"

bool ConfirmClearReadOnly(const std::vector<std::string>& files,
                          std::vector<std::string>& collected, QWidget* owner)
{
    bool asked = false;
    bool collecting = false;
    for (const std::string& file : files) {
        if (!IsReadOnlyFile(file)) continue;
        if (!asked) {
            asked = true;
            const int answer = ShowMessage(owner, IDS_CONFIRM_CLEAR_READ_ONLY, MB_ICONEXCLAMATION,
                                           MB_YESNOCANCEL, IDS_CONFIRM_CLEAR_READ_ONLY, true);
            if (ClumMessageBox::GetRememberedAnswer(IDS_CONFIRM_CLEAR_READ_ONLY) == IDCANCEL)
                ClumMessageBox::ForgetAnswer(IDS_CONFIRM_CLEAR_READ_ONLY);
            // Nothing has been appended yet, since the question comes before the first push_back,
            // so Cancel leaves collected as the caller passed it.
            if (answer == IDCANCEL) return false;
            collecting = answer == IDYES;
        }
        if (collecting) collected.push_back(file);
    }
    ClearReadOnlyFiles(collected);
    return true;
}
