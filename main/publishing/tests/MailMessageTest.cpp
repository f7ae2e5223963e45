// The mail's MIME text as a mail program reads it back (Python's email package): the layout of
// the parts for each kind of mail, non-ASCII headers and file names decoded to what was given,
// and names or texts that try to break out of their header staying data.
#include "main/publishing/MailMessage.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>
#include <functional>
#include <set>

#include "main/publishing/tests/MailTestSupport.h"

namespace {

using mailtest::FileParts;
using mailtest::PartBytes;

// Bytes that look like nothing in particular (every value, some runs).
std::string SampleBytes(size_t size, int seed)
{
    // A size of 0 gives an empty string, which the "notes" attachment uses as an empty file.
    std::string bytes(size, '\0');
    // The index steps by 31, which is odd, so the low byte runs through many values before it
    // repeats, and i / 97 shifts the pattern by one after each 97 bytes so that the runs are not
    // periodic. With seed 1 the first bytes are 7 and 38. Different seeds keep two attachments of
    // one mail from having the same content, so swapped files would show.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed * 7 + i / 97) & 0xFF);
    return bytes;
}

// One kind of mail: fill sets up the message before it is built, structure and check judge what
// the parser returns. The label goes into the trace, so a failure inside a lambda still tells
// which mail it belongs to.
struct MimeCase
{
    const char* label;
    // Fills the message; files are written into folder.
    std::function<void(MailMessage&, const std::string& folder)> fill;
    // The nesting of the parts as one string: a container is followed by its children in
    // parentheses, separated by commas. It is compared whole, so a change in the order or nesting
    // of parts fails too.
    const char* structure;
    // Further checks on the parsed message.
    std::function<void(const MailMessage&, const QJsonObject&)> check;
};

// Writes the content to disk and returns the attachment that points to it. The path is built from
// the index, not from the name, so a name with line breaks or quotes reaches the mail without
// having to be a valid file name. Within one folder the index must differ for each file, or two
// attachments would share a path.
MailAttachment Attach(const std::string& folder, const std::string& name, size_t size, int seed,
                      bool inlinePart, size_t index)
{
    const std::string path = folder + "/file" + std::to_string(index);
    ftptest::WriteFile(path, SampleBytes(size, seed));
    return {name, path, MailContentId(index, name), inlinePart};
}

// Returns the first part of the type in message order. Without a match the object is empty and its
// fields read as empty strings, so a missing part shows up as a failed comparison in the caller.
QJsonObject PartOfType(const QJsonObject& mail, const QString& type)
{
    for (const QJsonValue& part : mail["parts"].toArray())
        if (part.toObject()["type"] == type) return part.toObject();
    return {};
}

// The quote would end a quoted file name early, and the two line breaks would then start a Bcc and
// an X-Injected header. The same constant is the name given and the name expected back.
const std::string kHostileName = "evil\".jpg\r\nBcc: victim@example.com\r\nX-Injected: 1<b>";

const std::vector<MimeCase>& Cases()
{
    // Built on the first call and kept, so the returned reference stays valid for the loop in the
    // test.
    static const std::vector<MimeCase> cases = {
        {"plain text only",
         [](MailMessage& m, const std::string&) {
             m.to = {"bob@example.com", "carol@example.com"};
             m.subject = "Holiday pictures";
             m.textBody = "Hello\nWorld";
         },
         "text/plain",
         [](const MailMessage&, const QJsonObject& mail) {
             // The text was given without a final line break and comes back with one, so the
             // expected value has an extra "\n".
             EXPECT_EQ(mail["parts"][0]["text"].toString(), "Hello\nWorld\n");
             EXPECT_EQ(mail["headers"]["To"].toString(), "bob@example.com, carol@example.com");
         }},
        {"non-ASCII headers, HTML with inline pictures and a file",
         [](MailMessage& m, const std::string& folder) {
             m.from = {"Zoë Müller", "zoe@example.org"};
             m.replyTo = m.from;
             m.to = {"bob@example.com"};
             m.cc = {"carol@example.com"};
             // An encoded word in a header may hold at most 75 characters, so this subject has to
             // be split into several. The reader must join them again without a gap or a broken
             // multi-byte character.
             m.subject =
                 "Grüße aus Köln – 日本語の写真 and a rather long tail to need several words";
             // Three hard spots for a body: 300 letters in a row must be broken up to stay within
             // the 78 characters checked below and joined again by the reader, "=" is the escape
             // character of quoted-printable, and a line starting with a dot has a special meaning
             // in SMTP.
             m.textBody = "Zoë wrote: " + std::string(300, 'x') + " ünd = Ende.\n. a dot line";
             // The first picture is inline and belongs beside the HTML in multipart/related; the
             // second is an ordinary attachment and belongs in the outer multipart/mixed. Neither
             // 5000 nor 77 bytes is a multiple of 3, so both end in base64 padding.
             m.attachments.push_back(Attach(folder, "Fähre über den Fluß.jpg", 5000, 1, true, 0));
             m.attachments.push_back(Attach(folder, "Straße.jpg", 77, 2, false, 1));
             // Comes after the attachments because the HTML refers to the content id of the first
             // one.
             m.htmlBody = AppendPictureParagraphs("<p>Schöne <b>Grüße</b></p>\n",
                                                  {m.attachments[0].contentId});
         },
         "multipart/mixed(multipart/alternative(text/plain,multipart/related(text/html,image/"
         "jpeg)),image/jpeg)",
         [](const MailMessage& m, const QJsonObject& mail) {
             EXPECT_EQ(mail["headers"]["Subject"].toString().toStdString(), m.subject);
             EXPECT_EQ(mail["headers"]["From"].toString().toStdString(),
                       "Zoë Müller <zoe@example.org>");
             EXPECT_EQ(mail["headers"]["Reply-To"].toString().toStdString(),
                       "Zoë Müller <zoe@example.org>");
             EXPECT_EQ(mail["headers"]["Cc"].toString(), "carol@example.com");
             EXPECT_EQ(PartOfType(mail, "text/plain")["text"].toString().toStdString(),
                       m.textBody + "\n");
             // The HTML arrives as written, and its cid reference names the inline part.
             const std::string html =
                 PartOfType(mail, "text/html")["text"].toString().toStdString();
             // No line break is added here, unlike for the plain text, because the picture
             // paragraphs already end with one.
             EXPECT_EQ(html, *m.htmlBody);
             const auto files = FileParts(mail);
             // The asserts in a check leave that lambda alone, which protects the indexing below;
             // the test then goes on with the next case.
             ASSERT_EQ(files.size(), 2u);
             EXPECT_EQ(files[0]["disposition"], "inline");
             // The Content-ID header carries the id in angle brackets, while the cid: reference in
             // the HTML uses it bare.
             EXPECT_EQ(files[0]["cid"].toString().toStdString(),
                       "<" + m.attachments[0].contentId + ">");
             EXPECT_NE(html.find("cid:" + m.attachments[0].contentId), std::string::npos);
             EXPECT_EQ(files[1]["disposition"], "attachment");
             for (size_t i = 0; i < 2; ++i) {
                 EXPECT_EQ(files[i]["filename"].toString().toStdString(), m.attachments[i].name);
                 EXPECT_EQ(PartBytes(files[i]), ftptest::ReadFile(m.attachments[i].path));
             }
         }},
        {"hostile names and texts",
         [](MailMessage& m, const std::string& folder) {
             // The display name tries to close its quotes and the address tries to close its angle
             // bracket, both followed by a line break and a new header.
             m.from = {"Eve\"\r\nBcc: spy@example.com", "eve@example.org>\r\nBcc: x@example.com"};
             m.to = {"bob@example.com\r\nBcc: y@example.com"};
             m.subject = "Hi\r\nBcc: z@example.com";
             m.textBody = "text";
             // The ".jpg" stands in the middle of this name and not at its end, so the part is
             // expected as application/octet-stream and not as image/jpeg.
             MailAttachment file = Attach(folder, kHostileName, 10, 3, false, 0);
             // Set by hand, because MailContentId would have left out the bracket and the line
             // break. This way BuildMimeMessage itself has to cope with them.
             file.contentId = "id>\r\nX-Injected: 2";
             m.attachments.push_back(file);
         },
         "multipart/mixed(text/plain,application/octet-stream)",
         [](const MailMessage&, const QJsonObject& mail) {
             // No header of the message or of a part was made from the texts.
             for (const QJsonValue& name : mail["header_names"].toArray())
                 EXPECT_NE(name.toString().toLower(), "bcc");
             // The file name and the content id end up in the headers of a part and not of the
             // message, so the part headers are searched as well.
             for (const QJsonValue& part : mail["parts"].toArray())
                 for (const QJsonValue& name : part["headers"].toArray())
                     EXPECT_FALSE(name.toString().startsWith("X-Injected"))
                         << name.toString().toStdString();
             // The line break, two characters, arrives as one space, which keeps the rest of the
             // text inside the subject.
             EXPECT_EQ(mail["headers"]["Subject"].toString(), "Hi Bcc: z@example.com");
             const auto files = FileParts(mail);
             ASSERT_EQ(files.size(), 1u);
             // The file name is data: it arrives whole, line breaks and quotes included.
             EXPECT_EQ(files[0]["filename"].toString().toStdString(), kHostileName);
         }},
        {"empty body", [](MailMessage& m, const std::string&) { m.to = {"bob@example.com"}; },
         "text/plain",
         [](const MailMessage&, const QJsonObject& mail) {
             // Trimmed, because an empty body may still come back as a line break.
             EXPECT_EQ(mail["parts"][0]["text"].toString().trimmed(), "");
             EXPECT_EQ(mail["headers"]["Subject"].toString(), "");
         }},
        {"only attachments",
         [](MailMessage& m, const std::string& folder) {
             m.to = {"bob@example.com"};
             m.attachments.push_back(Attach(folder, "IMG_0001.JPG", 3000, 4, false, 0));
             // A name without an extension falls back to application/octet-stream, and an empty
             // file must still arrive as a part with its name. The expected structure also has a
             // text/plain part although no text was set.
             m.attachments.push_back(Attach(folder, "notes", 0, 5, false, 1));
         },
         "multipart/mixed(text/plain,image/jpeg,application/octet-stream)",
         [](const MailMessage& m, const QJsonObject& mail) {
             const auto files = FileParts(mail);
             ASSERT_EQ(files.size(), 2u);
             for (size_t i = 0; i < 2; ++i) {
                 EXPECT_EQ(files[i]["filename"].toString().toStdString(), m.attachments[i].name);
                 EXPECT_EQ(PartBytes(files[i]), ftptest::ReadFile(m.attachments[i].path));
             }
         }},
        {"HTML alone with an inline picture",
         [](MailMessage& m, const std::string& folder) {
             m.to = {"bob@example.com"};
             // With HTML but no plain text, and no ordinary attachment, neither the alternative
             // nor the mixed container is needed, so multipart/related is the outermost one.
             m.attachments.push_back(Attach(folder, "a b.png", 200, 6, true, 0));
             m.htmlBody = AppendPictureParagraphs("", {m.attachments[0].contentId});
         },
         "multipart/related(text/html,image/png)",
         [](const MailMessage& m, const QJsonObject& mail) {
             EXPECT_EQ(PartOfType(mail, "text/html")["text"].toString().toStdString(), *m.htmlBody);
             EXPECT_EQ(PartOfType(mail, "image/png")["cid"].toString().toStdString(),
                       "<" + m.attachments[0].contentId + ">");
         }},
    };
    return cases;
}

// Each case goes through the same path: fill the message, build the text, write it to a file, let
// Python parse it, then compare the JSON. The checks on line ends, line length and defects hold
// for every kind of mail.
TEST(MailMessageTest, MailProgramsReadBackWhatWasGiven)
{
    for (const MimeCase& c : Cases()) {
        SCOPED_TRACE(c.label);
        // A new folder for each case, so the numbered files of one case don't meet those of
        // another. It must live until check has run, since the checks read the attached files
        // again.
        QTemporaryDir folder;
        MailMessage message;
        // Set before fill, so that a case can replace the sender.
        message.from = {"Ann", "ann@example.org"};
        c.fill(message, folder.path().toStdString());
        std::string error;
        const std::string text = BuildMimeMessage(message, &error);
        // An empty text is how a failed build is reported. This assert is in the test body, so it
        // ends the whole test and the later cases don't run.
        ASSERT_FALSE(text.empty()) << error;
        const std::string file = folder.filePath("mail.eml").toStdString();
        ftptest::WriteFile(file, text);
        const QJsonObject mail = mailtest::ParseMailFile(file);
        ASSERT_FALSE(mail.contains("error")) << mail["error"].toString().toStdString();

        EXPECT_EQ(mail["structure"].toString().toStdString(), c.structure);
        EXPECT_EQ(mail["bare_lf"].toInt(), 0) << "every line ends with CRLF";
        // 78 is the line length that the mail format recommends, not counting the CRLF.
        EXPECT_LE(mail["longest_line"].toInt(), 78)
            << QJsonDocument(mail["long_lines"].toArray()).toJson().toStdString();
        for (const QJsonValue& part : mail["parts"].toArray())
            EXPECT_TRUE(part["defects"].toArray().isEmpty())
                << part["type"].toString().toStdString() << " has defects";
        EXPECT_EQ(mail["headers"]["MIME-Version"], "1.0");
        c.check(message, mail);
    }
}

TEST(MailMessageTest, FilesAreBase64InLinesOf76)
{
    QTemporaryDir folder;
    MailMessage message;
    message.to = {"bob@example.com"};
    message.attachments.push_back(Attach(folder.path().toStdString(), "x.bin", 1000, 7, false, 0));
    const std::string text = BuildMimeMessage(message);
    // Finds the headers of the file part by its name, then the blank line that ends them; the 4
    // skips the two CRLFs, so start is the first base64 character.
    const size_t start = text.find("\r\n\r\n", text.find("filename=\"x.bin\"")) + 4;
    const std::string first = text.substr(start, text.find("\r\n", start) - start);
    EXPECT_EQ(first.size(), 76u);
    // 1000 bytes make 1336 characters: 17 full lines and one of 44.
    size_t lines = 0;
    // Goes from line start to line start and stops where a line is empty, so it relies on an empty
    // line between the last base64 line and the boundary. The 1000 bytes make 334 groups of four
    // characters, and 17 * 76 + 44 = 1336.
    for (size_t at = start; text.compare(at, 2, "\r\n") != 0; at = text.find("\r\n", at) + 2)
        ++lines;
    EXPECT_EQ(lines, 18u);
}

// One file that can't be read makes the whole build fail instead of sending a mail without it. The
// error holds the path, not the name shown to the recipient.
TEST(MailMessageTest, AnUnreadableAttachmentGivesNoMessage)
{
    MailMessage message;
    message.to = {"bob@example.com"};
    message.attachments.push_back({"gone.jpg", "/nonexistent/gone.jpg", "id", false});
    std::string error;
    EXPECT_EQ(BuildMimeMessage(message, &error), "");
    EXPECT_EQ(error, "/nonexistent/gone.jpg");
}

TEST(MailMessageTest, ContentIdsNeedNoEscapingAndNeverRepeat)
{
    // The name is the same in all three rounds and just the index changes, so a set of three shows
    // that the index is enough to tell two equally named files apart.
    std::set<std::string> ids;
    for (size_t i = 0; i < 3; ++i) {
        const std::string id = MailContentId(i, "IMG 0001\"<>.JPG");
        EXPECT_EQ(id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                       "0123456789.-_@"),
                  std::string::npos)
            << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 3u);
    // The existing HTML has no final line break and gets none; each picture follows in a paragraph
    // of its own, in the order of the ids.
    EXPECT_EQ(AppendPictureParagraphs("<p>x</p>", {"a@lumbra", "b@lumbra"}),
              "<p>x</p><p><img src=\"cid:a@lumbra\"></p>\n<p><img src=\"cid:b@lumbra\"></p>\n");
}

// Commas and semicolons both separate, a leading "SMTP:" and angle brackets are taken off, and
// pieces that hold nothing but blanks are dropped, so " ; , " gives an empty list and not three
// empty addresses.
TEST(MailMessageTest, RecipientTextsSplitIntoAddresses)
{
    const struct
    {
        const char* text;
        std::vector<std::string> addresses;
    } cases[] = {
        {"a@x.org, b@y.org, c@z.org", {"a@x.org", "b@y.org", "c@z.org"}},
        {"a@x.org;b@y.org;c@z.org", {"a@x.org", "b@y.org", "c@z.org"}},
        {"SMTP:a@x.org", {"a@x.org"}},
        {"<a@x.org>", {"a@x.org"}},
        {"", {}},
        {" ; , ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseMailRecipients(c.text), c.addresses) << c.text;
}

}  // namespace
