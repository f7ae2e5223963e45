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
    // What went wrong, for the user: the text for the exit code followed by what xdg-email
    // wrote on its error output. Empty after success.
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

// The desktop's mail program for the mail page: the name of the handler of mailto: addresses
// (its desktop entry's Name, else the entry's file name), empty when none is set up. May wait
// for xdg-mime: call it from a worker.
std::string DesktopMailProgramName();
