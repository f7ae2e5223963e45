/*
 * Puts the feature's name into a fixed sentence and shows it with OK alone.
 */
#include "main/core/ui/Unavailable.h"

#include "main/core/ui/MessageBox.h"

void ShowUnavailable(const std::string& feature, QWidget* owner)
{
    ShowMessageText(owner, feature + " is not available in this version of lumbra yet.",
                    MB_ICONASTERISK, MB_OK);
}
