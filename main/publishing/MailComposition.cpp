/*
 * Turns composer settings, typed texts and prepared pictures into a message for BuildMimeMessage;
 * pictures stay on disk and only their paths are carried, so their folder must outlast the
 * building.
 */
#include "main/publishing/MailComposition.h"

#include "framework/FileUtils.h"
#include "main/publishing/MailAttachments.h"
#include "main/publishing/MailOptions.h"

MailMessage ComposeSmtpMail(const MailOptions& options, const std::string& subject,
                            const std::string& plainText, const std::optional<std::string>& html,
                            const std::vector<std::string>& pictures,
                            const MailAttachments& prepared)
{
    MailMessage message;
    message.from = {options.name, options.email};
    message.replyTo = message.from;
    message.to = ParseMailRecipients(options.to);
    message.cc = ParseMailRecipients(options.cc);
    message.subject = subject;
    message.textBody = plainText;

    // Content ids by place in the list, so that the HTML refers to the right part whatever
    // names the pictures share.
    std::vector<std::string> ids;
    // Covers failed pictures too, keeping positions aligned with picture.index: if the second of
    // three fails, the others still take ids[0] and ids[2].
    for (size_t i = 0; i < pictures.size(); ++i)
        ids.push_back(MailContentId(i, GetFileName(pictures[i])));
    for (const MailPreparedPicture& picture : prepared.pictures) {
        // An index beyond the list still gets an id, but no paragraph in the HTML refers to it.
        const std::string id = picture.index < ids.size()
                                   ? ids[picture.index]
                                   : MailContentId(picture.index, picture.name);
        message.attachments.push_back({picture.name, picture.path, id, html.has_value()});
    }
    if (html) message.htmlBody = AppendPictureParagraphs(*html, ids);
    return message;
}

uint64_t MailSizeEstimate(const MailMessage& message, const MailAttachments& prepared)
{
    // Counts bytes before transfer encoding; Base64 makes 4 characters of every 3 picture bytes,
    // so the mail sent is larger.
    return prepared.totalBytes + message.textBody.size() +
           (message.htmlBody ? message.htmlBody->size() : 0);
}
