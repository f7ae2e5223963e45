#include "main/publishing/MailHandOff.h"

#include "framework/QvLocalization.h"
#include "platform/Process.h"
#include "platform/ShellIntegration.h"
#include "resources/TextIds.h"

namespace {

int TextForExitCode(int exitCode)
{
    switch (exitCode) {
        case 2:
        case 5:
            return IDS_MAILSEND_HANDOFF_FILE;
        // A required tool is missing (no mail program, no opener for mailto:), or the
        // desktop's opener found nothing to take the address.
        case 3:
        case 4:
            return IDS_MAILSEND_HANDOFF_NO_PROGRAM;
        default:
            return IDS_MAILSEND_HANDOFF_FAILED;
    }
}

std::string Trimmed(const std::string& text)
{
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

}  // namespace

std::vector<std::string> MailHandOffArguments(const std::string& subject, const std::string& body,
                                              const std::vector<std::string>& attachments)
{
    // Our texts are UTF-8; each value is one argument of its own, so nothing in it is read as
    // an option or by a shell.
    std::vector<std::string> arguments = {"--utf8"};
    if (!subject.empty()) {
        arguments.push_back("--subject");
        arguments.push_back(subject);
    }
    if (!body.empty()) {
        arguments.push_back("--body");
        arguments.push_back(body);
    }
    for (const std::string& file : attachments) {
        arguments.push_back("--attach");
        arguments.push_back(file);
    }
    return arguments;
}

MailHandOffResult HandMailToDesktop(const std::string& subject, const std::string& body,
                                    const std::vector<std::string>& attachments, int timeoutMs)
{
    MailHandOffResult result;
    const platform::ProgramRun run = platform::RunProgramCapturingErrors(
        "xdg-email", MailHandOffArguments(subject, body, attachments), timeoutMs);
    if (!run.started) {
        result.textId = IDS_MAILSEND_HANDOFF_MISSING;
        result.message = LoadResString(IDS_MAILSEND_HANDOFF_MISSING);
        return result;
    }
    // Still running at the end of the wait: the mail program it started has the mail.
    if (!run.exitStatus || *run.exitStatus == 0) {
        result.handedOver = true;
        result.exitCode = run.exitStatus.value_or(0);
        return result;
    }
    result.exitCode = *run.exitStatus;
    result.textId = TextForExitCode(result.exitCode);
    result.message = LoadResString(result.textId);
    if (const std::string details = Trimmed(run.errorOutput); !details.empty())
        result.message += "\n\n" + details;
    return result;
}

std::string DesktopMailProgramName()
{
    std::string handler = platform::DesktopDefaultHandler("x-scheme-handler/mailto");
    const std::string suffix = ".desktop";
    if (handler.size() > suffix.size() &&
        handler.compare(handler.size() - suffix.size(), suffix.size(), suffix) == 0)
        handler.resize(handler.size() - suffix.size());
    return handler;
}
