#include "main/publishing/MailMessage.h"
#include "platform/FileContents.h"

#include <array>
#include <cctype>
#include <ctime>
#include <optional>
#include <random>

namespace {

constexpr const char* kCrlf = "\r\n";
// Longest header or body line the builder writes (RFC 5322 recommends 78).
constexpr size_t kLineLength = 76;

bool IsAsciiPrintable(unsigned char c) { return c >= 0x20 && c < 0x7f; }

// Text from the caller made fit for one header line: line breaks, tabs and other control
// characters become blanks (so nothing can end the header), runs of blanks one.
std::string OneLine(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        const bool control = c < 0x20 || c == 0x7f;
        const char put = control ? ' ' : static_cast<char>(c);
        if (put == ' ' && (out.empty() || out.back() == ' ')) continue;
        out.push_back(put);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool AllPrintableAscii(const std::string& text)
{
    for (unsigned char c : text)
        if (!IsAsciiPrintable(c)) return false;
    return true;
}

}  // namespace

std::string CleanMailAddress(const std::string& address)
{
    std::string out;
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7f) continue;
        if (c == '<' || c == '>' || c == '"' || c == ',' || c == ';' || c == '\\' || c == '(' ||
            c == ')')
            continue;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::string& data)
{
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        const uint32_t n = (uint32_t(uint8_t(data[i])) << 16) |
                           (uint32_t(uint8_t(data[i + 1])) << 8) | uint8_t(data[i + 2]);
        out.push_back(kBase64Alphabet[(n >> 18) & 63]);
        out.push_back(kBase64Alphabet[(n >> 12) & 63]);
        out.push_back(kBase64Alphabet[(n >> 6) & 63]);
        out.push_back(kBase64Alphabet[n & 63]);
    }
    if (i < data.size()) {
        uint32_t n = uint32_t(uint8_t(data[i])) << 16;
        if (i + 1 < data.size()) n |= uint32_t(uint8_t(data[i + 1])) << 8;
        out.push_back(kBase64Alphabet[(n >> 18) & 63]);
        out.push_back(kBase64Alphabet[(n >> 12) & 63]);
        out.push_back(i + 1 < data.size() ? kBase64Alphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// Base64 in lines of 76 characters, each ended by CRLF.
std::string Base64Lines(const std::string& data)
{
    const std::string encoded = Base64(data);
    std::string out;
    out.reserve(encoded.size() + encoded.size() / kLineLength * 2 + 2);
    for (size_t i = 0; i < encoded.size(); i += kLineLength) {
        out.append(encoded, i, kLineLength);
        out += kCrlf;
    }
    return out;
}

const char kHex[] = "0123456789ABCDEF";

// Quoted-printable text (RFC 2045): the text's line breaks (LF or CRLF) become CRLF, lines are
// cut with soft breaks before 76 characters, and "=" never appears unencoded, so no boundary
// of ours (which starts with "=_") can occur in it.
std::string QuotedPrintable(const std::string& text)
{
    std::string out;
    size_t column = 0;
    auto put = [&](const std::string& piece) {
        if (column + piece.size() > kLineLength - 1) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c == '\n') {
            // A blank at the end of a line would be lost in transport: encode it.
            if (!out.empty() && (out.back() == ' ' || out.back() == '\t')) {
                const char last = out.back();
                out.pop_back();
                --column;
                put(std::string{'=', kHex[uint8_t(last) >> 4], kHex[uint8_t(last) & 15]});
            }
            out += kCrlf;
            column = 0;
            continue;
        }
        // A line that would start with "." is encoded so that no transport changes it.
        if ((c >= 33 && c <= 126 && c != '=' && !(column == 0 && c == '.')) || c == ' ' ||
            c == '\t')
            put(std::string(1, static_cast<char>(c)));
        else
            put(std::string{'=', kHex[c >> 4], kHex[c & 15]});
    }
    if (!out.empty() && (out.back() == ' ' || out.back() == '\t')) {
        const char last = out.back();
        out.pop_back();
        --column;
        put(std::string{'=', kHex[uint8_t(last) >> 4], kHex[uint8_t(last) & 15]});
    }
    if (out.size() < 2 || out.compare(out.size() - 2, 2, kCrlf) != 0) out += kCrlf;
    return out;
}

// Splits UTF-8 text into pieces of at most maxBytes without cutting a character.
std::vector<std::string> Utf8Pieces(const std::string& text, size_t maxBytes)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::min(text.size(), start + maxBytes);
        // Step back over continuation bytes so the piece ends on a character's boundary.
        while (end < text.size() && end > start + 1 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;
        pieces.push_back(text.substr(start, end - start));
        start = end;
    }
    return pieces;
}

// RFC 2047 encoded-words ("=?UTF-8?B?...?="), each at most 75 characters, separated by CRLF and
// a blank (a folded header line); a reader joins adjacent words without the blank.
std::string EncodedWords(const std::string& text)
{
    // 39 bytes make 52 Base64 characters; with "=?UTF-8?B?" and "?=" a word has 64, which
    // leaves room for the header's name on the first line.
    std::string out;
    for (const std::string& piece : Utf8Pieces(text, 39)) {
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + Base64(piece) + "?=";
    }
    return out;
}

// Unstructured header text (the subject): as it stands when it is short printable ASCII, else
// as encoded-words.
std::string HeaderText(const std::string& text)
{
    const std::string line = OneLine(text);
    if (AllPrintableAscii(line) && line.size() <= 60 && line.find("=?") == std::string::npos)
        return line;
    return EncodedWords(line);
}

// A display name as a phrase: a quoted string for printable ASCII (quotes and backslashes
// escaped), encoded-words otherwise.
std::string DisplayName(const std::string& name)
{
    const std::string line = OneLine(name);
    if (line.empty()) return {};
    if (AllPrintableAscii(line) && line.size() <= 60 && line.find("=?") == std::string::npos) {
        std::string quoted = "\"";
        for (char c : line) {
            if (c == '"' || c == '\\') quoted.push_back('\\');
            quoted.push_back(c);
        }
        return quoted + "\"";
    }
    return EncodedWords(line);
}

// "Field: name <address>", the address on a line of its own when the name leaves no room.
std::string MailboxHeader(const std::string& field, const MailAddress& address)
{
    const std::string name = DisplayName(address.name);
    const std::string bare = "<" + CleanMailAddress(address.address) + ">";
    if (name.empty()) return field + ": " + bare + kCrlf;
    const size_t lastLine =
        name.size() - (name.rfind('\n') == std::string::npos ? 0 : name.rfind('\n') + 1);
    const size_t firstColumn = name.find('\n') == std::string::npos ? field.size() + 2 : 0;
    const bool fits = firstColumn + lastLine + 1 + bare.size() <= kLineLength;
    return field + ": " + name + (fits ? " " : "\r\n ") + bare + kCrlf;
}

// "Name: a, b, c" folded between addresses.
std::string AddressHeader(const std::string& field, const std::vector<std::string>& addresses)
{
    std::string out = field + ":";
    size_t column = out.size();
    bool first = true;
    for (const std::string& address : addresses) {
        const std::string bare = CleanMailAddress(address);
        if (bare.empty()) continue;
        const std::string item = (first ? " " : ", ") + bare;
        if (!first && column + item.size() > kLineLength) {
            out += ",\r\n " + bare;
            column = 1 + bare.size();
        } else {
            out += item;
            column += item.size();
        }
        first = false;
    }
    return out + kCrlf;
}

bool IsTokenChar(unsigned char c)
{
    // RFC 2045 token characters less "%" and "'", which RFC 2231 gives a meaning of their own.
    return std::isalnum(c) || c == '!' || c == '#' || c == '$' || c == '&' || c == '+' ||
           c == '-' || c == '.' || c == '^' || c == '_' || c == '`' || c == '{' || c == '|' ||
           c == '}' || c == '~';
}

// A file name as parameter of a header: plain "; param=\"name\"" when the name is short
// printable ASCII without quotes or backslashes, else RFC 2231 "param*0*=utf-8''..." pieces,
// every byte outside the token characters percent-encoded (so a quote, "<" or line break is
// just data), plus a plain ASCII stand-in for readers that know no RFC 2231.
std::string FileNameParameter(const std::string& param, const std::string& name)
{
    const std::string line = OneLine(name);
    bool plain = AllPrintableAscii(line) && line.size() <= 60;
    for (char c : line)
        if (c == '"' || c == '\\') plain = false;
    if (plain) return ";\r\n " + param + "=\"" + line + "\"";

    std::vector<std::string> encoded;
    for (unsigned char c : name) {
        if (IsTokenChar(c))
            encoded.emplace_back(1, static_cast<char>(c));
        else
            encoded.push_back(std::string{'%', kHex[c >> 4], kHex[c & 15]});
    }
    std::string out;
    std::string piece = "utf-8''";
    int index = 0;
    auto flush = [&] {
        out += ";\r\n " + param + "*" + std::to_string(index++) + "*=" + piece;
        piece.clear();
    };
    for (const std::string& unit : encoded) {
        if (piece.size() + unit.size() > 56) flush();
        piece += unit;
    }
    if (!piece.empty() || index == 0) flush();
    return out;
}

// The stand-in name for old readers: encoded-words in a quoted string, as most mail programs
// write it.
std::string LegacyNameParameter(const std::string& name)
{
    const std::string line = OneLine(name);
    bool plain = AllPrintableAscii(line) && line.size() <= 60;
    for (char c : line)
        if (c == '"' || c == '\\') plain = false;
    if (plain) return ";\r\n name=\"" + line + "\"";
    // Encoded-words inside quotes cannot be folded: only a name that fits one word gets one.
    if (line.size() > 39) return {};
    return ";\r\n name=\"=?UTF-8?B?" + Base64(line) + "?=\"";
}

std::string ContentIdText(const std::string& id)
{
    std::string out;
    for (unsigned char c : id)
        out.push_back(std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '@'
                          ? static_cast<char>(c)
                          : '_');
    return out;
}

std::string MediaTypeFor(const std::string& name)
{
    const size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "jpg" || extension == "jpeg" || extension == "jpe") return "image/jpeg";
    if (extension == "png") return "image/png";
    if (extension == "gif") return "image/gif";
    if (extension == "tif" || extension == "tiff") return "image/tiff";
    if (extension == "bmp") return "image/bmp";
    return "application/octet-stream";
}

struct MimePart
{
    std::string headers;  // complete header lines, each with CRLF
    std::string body;     // for a leaf
    std::vector<MimePart> children;
    std::string subtype;  // for a multipart
    std::string extraParameters;
};

MimePart TextPart(const std::string& subtype, const std::string& text)
{
    MimePart part;
    part.headers = "Content-Type: text/" + subtype + "; charset=utf-8\r\n" +
                   "Content-Transfer-Encoding: quoted-printable\r\n";
    part.body = QuotedPrintable(text);
    return part;
}

MimePart Multipart(const std::string& subtype, std::vector<MimePart> children,
                   const std::string& extra = {})
{
    MimePart part;
    part.subtype = subtype;
    part.children = std::move(children);
    part.extraParameters = extra;
    return part;
}

std::string NewBoundaryStem()
{
    std::random_device device;
    std::string stem = "=_lumbra_";
    for (int i = 0; i < 4; ++i) {
        const uint32_t n = device();
        for (int shift = 28; shift >= 0; shift -= 4) stem.push_back(kHex[(n >> shift) & 15]);
    }
    return stem;
}

void Write(const MimePart& part, const std::string& stem, int& counter, std::string& out)
{
    if (part.children.empty()) {
        out += part.headers;
        out += kCrlf;
        out += part.body;
        return;
    }
    const std::string boundary = stem + "_" + std::to_string(counter++);
    out += "Content-Type: multipart/" + part.subtype + ";" + part.extraParameters +
           "\r\n boundary=\"" + boundary + "\"\r\n";
    out += kCrlf;
    out += "This is a multi-part message in MIME format.\r\n";
    for (const MimePart& child : part.children) {
        out += "\r\n--" + boundary + kCrlf;
        Write(child, stem, counter, out);
    }
    out += "\r\n--" + boundary + "--\r\n";
}

bool ReadWholeFile(const std::string& path, std::string& data)
{
    // A FIFO at an attachment's name is refused, not waited on.
    std::optional<std::string> bytes = platform::ReadFileContents(path);
    if (!bytes) return false;
    data = std::move(*bytes);
    return true;
}

std::string DateHeader()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    static const std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                     "Thu", "Fri", "Sat"};
    static const std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[utc.tm_wday],
                  utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return text;
}

std::string MessageIdHeader(const std::string& stem, const std::string& from)
{
    std::string domain = "lumbra.localhost";
    const size_t at = from.rfind('@');
    if (at != std::string::npos && at + 1 < from.size()) {
        const std::string clean = ContentIdText(from.substr(at + 1));
        if (clean.find('@') == std::string::npos) domain = clean;
    }
    return "<" + stem.substr(2) + "." + std::to_string(std::time(nullptr)) + "@" + domain + ">";
}

}  // namespace

std::string BuildMimeMessage(const MailMessage& message, std::string* error)
{
    // The attachments' parts first: an unreadable file means no message at all.
    std::vector<MimePart> inlineParts;
    std::vector<MimePart> fileParts;
    const bool hasHtml = message.htmlBody.has_value();
    for (const MailAttachment& attachment : message.attachments) {
        std::string data;
        if (!ReadWholeFile(attachment.path, data)) {
            if (error) *error = attachment.path;
            return {};
        }
        const bool shownInline = attachment.inlinePart && hasHtml;
        MimePart part;
        part.headers = "Content-Type: " + MediaTypeFor(attachment.name) +
                       LegacyNameParameter(attachment.name) + kCrlf +
                       "Content-Transfer-Encoding: base64\r\n";
        if (!attachment.contentId.empty())
            part.headers += "Content-ID: <" + ContentIdText(attachment.contentId) + ">\r\n";
        part.headers += std::string("Content-Disposition: ") +
                        (shownInline ? "inline" : "attachment") +
                        FileNameParameter("filename", attachment.name) + kCrlf;
        part.body = Base64Lines(data);
        (shownInline ? inlineParts : fileParts).push_back(std::move(part));
    }

    MimePart body;
    if (hasHtml) {
        MimePart html = TextPart("html", *message.htmlBody);
        if (!inlineParts.empty()) {
            std::vector<MimePart> related;
            related.push_back(std::move(html));
            for (MimePart& part : inlineParts) related.push_back(std::move(part));
            html = Multipart("related", std::move(related), " type=\"text/html\";");
        }
        if (message.textBody.empty()) {
            body = std::move(html);
        } else {
            std::vector<MimePart> alternatives;
            alternatives.push_back(TextPart("plain", message.textBody));
            alternatives.push_back(std::move(html));
            body = Multipart("alternative", std::move(alternatives));
        }
    } else {
        body = TextPart("plain", message.textBody);
    }
    if (!fileParts.empty()) {
        std::vector<MimePart> mixed;
        mixed.push_back(std::move(body));
        for (MimePart& part : fileParts) mixed.push_back(std::move(part));
        body = Multipart("mixed", std::move(mixed));
    }

    const std::string stem = NewBoundaryStem();
    std::string out;
    out += "Date: " + DateHeader() + kCrlf;
    out += MailboxHeader("From", message.from);
    if (!CleanMailAddress(message.replyTo.address).empty())
        out += MailboxHeader("Reply-To", message.replyTo);
    if (!message.to.empty()) out += AddressHeader("To", message.to);
    if (!message.cc.empty()) out += AddressHeader("Cc", message.cc);
    out += "Subject: " + HeaderText(message.subject) + kCrlf;
    out += "Message-ID: " + MessageIdHeader(stem, CleanMailAddress(message.from.address)) + kCrlf;
    out += "User-Agent: lumbra\r\n";
    out += "MIME-Version: 1.0\r\n";
    int counter = 0;
    Write(body, stem, counter, out);
    return out;
}

std::string MailContentId(size_t index, const std::string& name)
{
    std::string clean;
    for (unsigned char c : name) {
        if (clean.size() >= 40) break;
        clean.push_back(std::isalnum(c) || c == '.' || c == '-' || c == '_' ? static_cast<char>(c)
                                                                            : '_');
    }
    return "picture" + std::to_string(index + 1) + "." + clean + "@lumbra";
}

std::string AppendPictureParagraphs(std::string html, const std::vector<std::string>& contentIds)
{
    for (const std::string& id : contentIds)
        html += "<p><img src=\"cid:" + ContentIdText(id) + "\"></p>\n";
    return html;
}

std::vector<std::string> ParseMailRecipients(const std::string& text)
{
    std::vector<std::string> recipients;
    std::string token;
    auto finish = [&] {
        // An address type written in front ("SMTP:") is dropped, and so are angle brackets.
        const size_t colon = token.find(':');
        if (colon != std::string::npos) token.erase(0, colon + 1);
        const std::string address = CleanMailAddress(token);
        if (!address.empty()) recipients.push_back(address);
        token.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == ',' || c == ';' || c == '\t' || c == '\r' || c == '\n')
            finish();
        else
            token.push_back(c);
    }
    finish();
    return recipients;
}
