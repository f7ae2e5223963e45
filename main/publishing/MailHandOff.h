// Handing a mail with its pictures to the desktop's mail program (xdg-email), which opens its
// own compose window. Every value travels as an argument of its own, never through a shell.
// The call waits for xdg-email: run it from a worker job.
#pragma once

#include <string>
#include <vector>

struct MailHandOffResult
{
    // xdg-email ran and reported success.
    bool handedOver = false;
    // xdg-email's exit code (-1 when it could not be started or was killed).
    int exitCode = -1;
    // The text id of what went wrong (0 after success), and the message for the user: that text
    // followed by what xdg-email wrote on its error output. Empty after success.
    int textId = 0;
    std::string message;
};

// The arguments of xdg-email (argv[1] onwards) for a mail with subject, body and files; empty
// subject and body are left out.
std::vector<std::string> MailHandOffArguments(const std::string& subject, const std::string& body,
                                              const std::vector<std::string>& attachments);

// Runs xdg-email (looked up in PATH). Waits at most timeoutMs for it: a mail program that is
// still running then has taken the mail over, and is left running.
MailHandOffResult HandMailToDesktop(const std::string& subject, const std::string& body,
                                    const std::vector<std::string>& attachments,
                                    int timeoutMs = 15000);

// The desktop's mail program for the mail page: the handler of mailto: addresses as xdg-mime
// names it, without ".desktop" ("thunderbird"), empty when none is set up. Waits for xdg-mime:
// call it from a worker.
std::string DesktopMailProgramName();
