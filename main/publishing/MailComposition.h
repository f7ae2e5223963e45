// The mail the composer sends over SMTP, put together from the settings, the typed texts and the
// prepared pictures, and the figures the composer shows around it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "main/publishing/MailMessage.h"

struct MailOptions;
struct MailAttachments;

// From and Reply-To from the sender's name and address of the settings; the recipients parsed
// from the settings' To and Cc texts (ParseMailRecipients); the subject; and the body: the plain
// text alone, or, with html, the HTML followed by one picture paragraph for each picture of the
// composer's list (pictures left out of the attachments too) with the plain text beside it as
// the alternative. The prepared pictures go inline into an HTML mail and as files into a plain
// one, each under its attachment name and a Content-ID made from its place in the list.
MailMessage ComposeSmtpMail(const MailOptions& options, const std::string& subject,
                            const std::string& plainText, const std::optional<std::string>& html,
                            const std::vector<std::string>& pictures,
                            const MailAttachments& prepared);

// The size the composer asks about before sending: the prepared pictures and the body's text.
uint64_t MailSizeEstimate(const MailMessage& message, const MailAttachments& prepared);
