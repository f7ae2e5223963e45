// One mail as it goes over SMTP: sender, recipients, subject, bodies and attachments, turned into
// the Internet message text (MIME) by BuildMimeMessage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct MailAddress
{
    // The display name (any UTF-8 text; may be empty) and the bare address.
    std::string name;
    std::string address;
};

struct MailAttachment
{
    // The file name the recipient sees (UTF-8).
    std::string name;
    // The prepared file whose bytes are attached.
    std::string path;
    // The Content-ID without angle brackets, referred to from the HTML body as "cid:" + id. Use
    // MailContentId for one that needs no escaping anywhere.
    std::string contentId;
    // Shown inside the HTML body (a picture it refers to) rather than offered as a file.
    bool inlinePart = false;
};

struct MailMessage
{
    MailAddress from;
    // Empty address: no Reply-To header.
    MailAddress replyTo;
    // Bare addresses.
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::string subject;
    // The plain text body (UTF-8).
    std::string textBody;
    // The HTML body (UTF-8), when the mail has one; the plain text then goes beside it as the
    // alternative for mail programs that show no HTML.
    std::optional<std::string> htmlBody;
    std::vector<MailAttachment> attachments;
};

// The message text with CRLF line ends, ready for the SMTP DATA phase:
// - text only: a single text part; with an HTML body: multipart/alternative (text, HTML) or the
//   HTML alone when the text is empty;
// - inline attachments go with the HTML into multipart/related (HTML first);
// - other attachments make the whole a multipart/mixed (body first);
// - non-ASCII header text as RFC 2047 encoded-words, file names as RFC 2231 parameters (and an
//   encoded-word name for old readers); text parts in UTF-8 quoted-printable; files in base64
//   lines of 76 characters.
// Header text from the caller (names, subject, addresses, file names, content ids) can never
// end a header or start another: line breaks and other control characters are dropped, quotes
// and backslashes escaped or encoded. An attachment whose file cannot be read gives an empty
// result (with error, when given, naming the file).
std::string BuildMimeMessage(const MailMessage& message, std::string* error = nullptr);

// A Content-ID for the index-th attachment called name: unique per index, made of letters,
// digits, '.', '-' and '_' only, so that "cid:" + id needs no escaping in HTML or in a URL.
std::string MailContentId(size_t index, const std::string& name);

// The HTML body of a mail with pictures: html followed, for each content id, by one paragraph
// "<p><img src=\"cid:ID\"></p>\n" (also for a picture later left out of the attachments).
std::string AppendPictureParagraphs(std::string html, const std::vector<std::string>& contentIds);

// An address fit for a header or the SMTP envelope: blanks, control characters, angle brackets,
// quotes, backslashes, parentheses, commas and semicolons removed, so that it stays one address.
std::string CleanMailAddress(const std::string& address);

// Splits the To or Cc text the user typed into addresses: a blank, comma or semicolon ends each,
// and a prefix up to the first colon ("SMTP:") is dropped.
std::vector<std::string> ParseMailRecipients(const std::string& text);
