// Temporary bodies so that the interfaces link while the engine is written.
#include "main/publishing/MailAttachments.h"
#include "main/publishing/MailHandOff.h"
#include "main/publishing/MailMessage.h"
#include "main/publishing/MailOptions.h"
#include "main/publishing/MailPasswords.h"
#include "main/publishing/SmtpSender.h"

// Gives back old as it came, empty or not. The user, the server and the function for asking play
// no part, so the user is never prompted.
std::optional<std::string> FindMailPassword(CWorker::CJobContext&, const std::string&,
                                            const std::string&, const std::optional<std::string>& old,
                                            std::function<std::optional<std::string>()>)
{
    return old;
}
// Stores nothing, so a password passed here is gone once the caller drops it.
void KeepMailPassword(const std::string&, const std::string&, const std::string&) {}
// The empty text is also the documented result for an unreadable attachment, but here error stays
// untouched.
std::string BuildMimeMessage(const MailMessage&, std::string*) { return {}; }
// Index 0 gives "p0" and index 12 gives "p12". The name is left out, so two files of the same name
// still get different ids, and no character needs escaping.
std::string MailContentId(size_t index, const std::string&) { return "p" + std::to_string(index); }
std::string AppendPictureParagraphs(std::string html, const std::vector<std::string>&) { return html; }
std::vector<std::string> ParseMailRecipients(const std::string&) { return {}; }
MailPictureOptions MailPictureOptions::From(const MailOptions& o)
{
    // BoxSize() folds resizeType and imageSize into one side length, so the picture code gets a
    // single number.
    return {o.action, o.BoxSize(), o.jpegQuality};
}
std::map<std::string, std::string> MailAttachments::Map() const { return {}; }
void MailAttachments::RemoveFolder() {}
MailAttachments PrepareMailAttachments(const std::vector<std::string>&, const MailPictureOptions&,
                                       MailPrepareMode, IMailPrepareProgress&)
{
    return {};
}
MailAttachments PrepareMailAttachments(CWorker::CJobContext&, const std::vector<std::string>&,
                                       const MailPictureOptions&, MailPrepareMode)
{
    return {};
}
bool ConvertMailPicture(const std::string&, const std::string&, const MailPictureOptions&,
                        IMailPrepareProgress*)
{
    return false;
}
SmtpServerAccount SmtpServerAccount::From(const MailOptions& o)
{
    // passwordNeeded becomes login. The sender's name and email are not taken over, as the message
    // carries its own sender in MailMessage::from.
    SmtpServerAccount a;
    a.server = o.server;
    a.port = o.port;
    a.security = o.security;
    a.login = o.passwordNeeded;
    a.user = o.user;
    return a;
}
SmtpSendResult SendMail(const SmtpServerAccount&, const std::string&, const MailMessage&,
                        ISmtpSendProgress&)
{
    // Reports a failure without opening a connection, so no caller takes the mail for sent.
    return {SmtpResult::NoConnection, {}};
}
SmtpSendResult SendMimeText(const SmtpServerAccount&, const std::string&, const std::string&,
                            const std::vector<std::string>&, const std::string&, ISmtpSendProgress&)
{
    return {SmtpResult::NoConnection, {}};
}
int SmtpFailureTextId(SmtpResult) { return 0; }
bool SmtpFailureOffersSettings(SmtpResult) { return false; }
std::vector<std::string> MailHandOffArguments(const std::string&, const std::string&,
                                              const std::vector<std::string>&)
{
    return {};
}
MailHandOffResult HandMailToDesktop(const std::string&, const std::string&,
                                    const std::vector<std::string>&, int)
{
    return {};
}
std::string DesktopMailProgramName() { return {}; }
