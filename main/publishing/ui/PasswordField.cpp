/*
 * Shows the outcome of a password lookup in an edit field, posting each change through the job's
 * context.
 */
#include "main/publishing/ui/PasswordField.h"

#include <QLineEdit>
#include <QString>

#include "framework/QvLocalization.h"
#include "resources/TextIds.h"

// The flag comes as a pointer so that it is read when the posted call runs, not when the lookup
// ends; field and typed must therefore outlive the posted calls.
void ShowLookedUpPassword(CWorker::CJobContext& context, QLineEdit* field, const bool* typed,
                          const std::optional<std::string>& password, bool keyringSilent)
{
    if (keyringSilent)
        context.Post([field] {
            field->setPlaceholderText(
                QString::fromStdString(LoadResString(IDS_KEYRING_NO_ANSWER_FIELD)));
        });
    if (!password) return;
    context.Post([field, typed, password = *password] {
        // What the user typed meanwhile wins.
        if (!*typed) field->setText(QString::fromStdString(password));
    });
}
