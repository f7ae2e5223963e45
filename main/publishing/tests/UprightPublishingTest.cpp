// Portraits stored turned (EXIF Orientation 6 or 8) come out upright in every picture the
// publishing tools write without the source's EXIF block: the web gallery's pictures and
// thumbnails, the SimpleViewer export, and mail attachments converted or resized to JPEG.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "main/publishing/MailAttachments.h"
#include "main/publishing/MailOptions.h"
#include "main/publishing/SimpleViewerGallery.h"
#include "main/publishing/WebGalleryGenerator.h"
#include "main/publishing/tests/GalleryTestSupport.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TurnedPictures.h"

namespace {

// Lets a preparation run to its end: it ignores the steps and never asks to cancel.
struct NoMailProgress : IMailPrepareProgress
{
    void Step(size_t, size_t) override {}
    bool Cancelled() override { return false; }
};

// Both turned portraits (six.jpg and eight.jpg) in folder/src.
std::vector<std::string> TurnedPortraits(const std::string& folder)
{
    std::filesystem::create_directories(folder + "/src");
    std::vector<std::string> files;
    // The name is chosen by testing for 6 alone, so another orientation added to the list would
    // also be written as eight.jpg, and the tests look for exactly these two names.
    for (const int orientation : testsupport::kQuarterTurnOrientations) {
        files.push_back(testsupport::WriteTurnedPortrait(
            folder + (orientation == 6 ? "/src/six.jpg" : "/src/eight.jpg"), orientation, 240,
            360));
        // An empty path means the portrait could not be written. The check does not stop the test,
        // so the list keeps one entry per orientation.
        EXPECT_FALSE(files.back().empty());
    }
    return files;
}

}  // namespace

TEST(UprightPublishing, WebGalleryPicturesAndThumbnailsStandUpright)
{
    REQUIRE_TOOL("exiftool");
    testsupport::EnglishTexts english;
    gallerytest::Folder folder;
    const std::vector<std::string> files = TurnedPortraits(folder.Path());
    WebGallerySettings settings = gallerytest::SettingsInto(folder.Path("out"));
    CUnattendedGalleryPrompts prompts;
    CWebGalleryGenerator generator(settings, files, prompts);
    ASSERT_TRUE(generator.Generate(true, true, true, true)) << generator.Error();
    for (const char* stem : {"six", "eight"}) {
        SCOPED_TRACE(stem);
        const std::string out = folder.Path("out");
        EXPECT_TRUE(testsupport::FileStandsUpright(out + "/images/" + stem + ".jpg"));
        EXPECT_TRUE(testsupport::FileStandsUpright(out + "/thumbs/tn_" + stem + ".jpg"));
        // The page gives the picture's upright size.
        const QImage written = testsupport::ReadStoredPixels(out + "/images/" + stem + ".jpg");
        EXPECT_TRUE(gallerytest::Contains(gallerytest::ReadText(out + "/pages/" + stem + ".html"),
                                          "width=\"" + std::to_string(written.width()) +
                                              "\" height=\"" + std::to_string(written.height()) +
                                              "\""));
    }
}

TEST(UprightPublishing, SimpleViewerPicturesAndSquareThumbnailsStandUpright)
{
    REQUIRE_TOOL("exiftool");
    testsupport::EnglishTexts english;
    gallerytest::Folder folder;
    const std::vector<std::string> files = TurnedPortraits(folder.Path());
    const std::string out = folder.Path("out");
    const SimpleViewerResult result =
        WriteSimpleViewerGallery({}, files, out, SimpleViewerFolder(), {});
    ASSERT_TRUE(result.xmlWritten) << result.error;
    for (const char* name : {"six.jpg", "eight.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(testsupport::FileStandsUpright(out + "/images/" + name));
        // The extra argument is passed for the thumbnails only: they are square, so their equal
        // sides cannot show whether the picture was turned.
        EXPECT_TRUE(testsupport::FileStandsUpright(out + "/thumbs/" + name, true));
    }
}

TEST(UprightPublishing, MailAttachmentsMadeAgainStandUpright)
{
    REQUIRE_TOOL("exiftool");
    QTemporaryDir root;
    const std::vector<std::string> files = TurnedPortraits(root.path().toStdString());
    // Both actions write a new JPEG, so both have to turn the pixels themselves.
    for (const int32_t action : {kMailResizeToJpeg, kMailConvertToJpeg}) {
        SCOPED_TRACE(action);
        NoMailProgress progress;
        MailAttachments prepared =
            PrepareMailAttachments(files, {action, 200, 90}, MailPrepareMode::Send, progress);
        // Stops here if a picture is missing, since the loop below would pass on an empty list
        // without checking anything.
        ASSERT_EQ(prepared.pictures.size(), files.size());
        for (const MailPreparedPicture& picture : prepared.pictures) {
            EXPECT_TRUE(testsupport::FileStandsUpright(picture.path));
            if (action == kMailResizeToJpeg) {
                // The longer side is fitted to 200, so the 240 x 360 portrait becomes about 133 x
                // 200. Left lying on its side, it would be about 133 high. Converting alone is not
                // held to this size.
                EXPECT_EQ(testsupport::ReadStoredPixels(picture.path).height(), 200);
            }
        }
        // Comes after the checks, which read the prepared files by their paths; each action
        // prepares its own set.
        prepared.RemoveFolder();
    }
}
