// The FTP account's password between the page, the folder upload and the keyring: found there
// (after moving a password an earlier version left in the settings), or asked for when no
// keyring answers; kept for the run at once and written to the keyring on a worker of its own.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "framework/Worker.h"
#include "main/publishing/AccountPasswords.h"

// The password of user at server, from a job: what this run was told, else the keyring. A
// password an earlier version left in the settings (old) is moved into the keyring first and,
// once it is there, removed from the settings on the receiver's thread. Without a keyring (or with
// one that does not answer) and without a password for this run, ask (when given) is called
// through the job's Call on the receiver's thread; its answer is kept for the run.
AccountPassword FindFtpPassword(CWorker::CJobContext& context, const std::string& user,
                                const std::string& server, const std::optional<std::string>& old,
                                AskAccountPassword ask = {});

// Keeps a password the user gave for this run at once, and stores it in the keyring on a
// worker, so that the caller never waits on the keyring.
void KeepFtpPassword(const std::string& user, const std::string& server,
                     const std::string& password);
// Waits until the passwords handed to KeepFtpPassword are in the keyring (tests).
void WaitForFtpPasswordStores();
