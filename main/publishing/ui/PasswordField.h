// A password field that a keyring lookup fills from a worker job.
#pragma once

#include <optional>
#include <string>

#include "framework/Worker.h"

class QLineEdit;

// Shows a lookup's outcome in field, on the window's thread: a note in the empty field when the
// keyring did not answer, and the password found unless the user typed one meanwhile (*typed,
// read on the window's thread). The field and the flag belong to the job's owner, whose end
// drops what is still to be shown.
void ShowLookedUpPassword(CWorker::CJobContext& context, QLineEdit* field, const bool* typed,
                          const std::optional<std::string>& password, bool keyringSilent);
