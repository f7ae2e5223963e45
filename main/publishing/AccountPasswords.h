// The password of one publishing account (FTP, mail) between its settings page, the job that
// needs it and the keyring: found there (after moving a password an earlier version left in the
// settings), or asked for when no keyring answers, at most once per run; kept for the run at
// once and written to the keyring on a worker that lives with the program.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "framework/Worker.h"

// The keyring's names for one account's password.
struct SecretAccountName
{
    std::string service;
    std::string account;
    // What the keyring shows the user.
    std::string label;
};

// Asks the user for a password on the receiver's thread; none when the user cancelled.
// keyringSilent: a keyring is there but does not answer, which the prompt tells.
using AskAccountPassword = std::function<std::optional<std::string>(bool keyringSilent)>;

struct AccountPassword
{
    std::optional<std::string> password;
    // The user cancelled the prompt, or the job was cancelled while the keyring was asked:
    // the job must do nothing more.
    bool cancelled = false;
    // The keyring is there but did not answer in time.
    bool keyringSilent = false;
};

// The account's password, from a job: what this run was told, else the keyring. A password an
// earlier version left in the settings (old) is moved into the keyring first and, once it is
// there, removeOld runs on the receiver's thread. Without a keyring (or with one that does not
// answer) and without a password for this run, ask (when given) is called through the job's
// Call on the receiver's thread; its answer is kept for the run. The job's cancel ends the wait
// for the keyring at once.
AccountPassword FindAccountPassword(CWorker::CJobContext& context, const SecretAccountName& name,
                                    const std::optional<std::string>& old,
                                    std::function<void()> removeOld, AskAccountPassword ask);

// Keeps a password the user gave for this run at once, and stores it in the keyring on a worker,
// so that the caller never waits on the keyring.
void KeepAccountPassword(const SecretAccountName& name, const std::string& password);
// Waits until the passwords handed to KeepAccountPassword are in the keyring (tests).
void WaitForAccountPasswordStores();
