// The composer's mail: its sender and recipients from the settings, one picture paragraph per
// picture of the list, and every prepared picture reachable from the HTML by its Content-ID.
#include "main/publishing/MailComposition.h"

#include <gtest/gtest.h>

#include "main/publishing/MailAttachments.h"
#include "main/publishing/MailOptions.h"

namespace {

MailAttachments TwoOfThreePrepared()
{
    // The second picture could not be read.
    MailAttachments prepared;
    // The indexes 0 and 2 leave a gap for the failed picture, so a position among the prepared
    // ones is not a position in the list. The sizes add up to the total set below.
    prepared.pictures = {{"/a/IMG_1.JPG", "IMG_1.jpg", "/tmp/x/IMG_1.jpg", 100, 0},
                         {"/c/IMG_1.JPG", "IMG_1-2.jpg", "/tmp/x/IMG_1-2.jpg", 50, 2}};
    prepared.failed = {"/b/broken.JPG"};
    prepared.totalBytes = 150;
    return prepared;
}

TEST(MailCompositionTest, HtmlMailCarriesItsPicturesInline)
{
    MailOptions options;
    options.name = "Ann";
    options.email = "ann@example.org";
    // The recipients are split at the semicolon, and the blank and the SMTP: prefix are taken off.
    options.to = "bob@example.com; SMTP:carol@example.com";
    options.cc = "dave@example.com";
    const std::vector<std::string> pictures = {"/a/IMG_1.JPG", "/b/broken.JPG", "/c/IMG_1.JPG"};
    const MailAttachments prepared = TwoOfThreePrepared();
    const MailMessage mail =
        ComposeSmtpMail(options, "Subject", "text", std::string("<p>Hi</p>\n"), pictures, prepared);

    EXPECT_EQ(mail.from.name, "Ann");
    EXPECT_EQ(mail.replyTo.address, "ann@example.org");
    EXPECT_EQ(mail.to, (std::vector<std::string>{"bob@example.com", "carol@example.com"}));
    EXPECT_EQ(mail.cc, std::vector<std::string>{"dave@example.com"});
    ASSERT_TRUE(mail.htmlBody);
    // One paragraph per picture of the list, the left-out one too.
    size_t paragraphs = 0;
    // Each search starts one past the last hit, so every paragraph is counted once.
    for (size_t at = mail.htmlBody->find("<p><img src=\"cid:"); at != std::string::npos;
         at = mail.htmlBody->find("<p><img src=\"cid:", at + 1))
        ++paragraphs;
    EXPECT_EQ(paragraphs, 3u);
    ASSERT_EQ(mail.attachments.size(), 2u);
    for (const MailAttachment& attachment : mail.attachments) {
        EXPECT_TRUE(attachment.inlinePart);
        // The closing quote is part of the search, so an id that merely begins another one does
        // not count as found.
        EXPECT_NE(mail.htmlBody->find("cid:" + attachment.contentId + "\""), std::string::npos);
    }
    EXPECT_NE(mail.attachments[0].contentId, mail.attachments[1].contentId);
    EXPECT_EQ(mail.attachments[1].name, "IMG_1-2.jpg");
    // 150 bytes of pictures, 4 for the plain body "text" and the HTML as composed; the estimate
    // adds nothing for headers or encoding.
    EXPECT_EQ(MailSizeEstimate(mail, prepared), 150u + 4u + mail.htmlBody->size());
}

// Passing no HTML gives a mail without an HTML body, with its pictures as ordinary attachments.
// The failed picture is left out here too, and default options yield no recipients.
TEST(MailCompositionTest, PlainMailCarriesItsPicturesAsFiles)
{
    const MailMessage mail =
        ComposeSmtpMail(MailOptions(), "S", "text", std::nullopt,
                        {"/a/IMG_1.JPG", "/b/broken.JPG", "/c/IMG_1.JPG"}, TwoOfThreePrepared());
    EXPECT_FALSE(mail.htmlBody);
    ASSERT_EQ(mail.attachments.size(), 2u);
    EXPECT_FALSE(mail.attachments[0].inlinePart);
    EXPECT_TRUE(mail.to.empty());
}

}  // namespace
