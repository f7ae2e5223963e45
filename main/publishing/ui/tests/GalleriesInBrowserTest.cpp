// The galleries of the one-dialog web gallery and of the JavaScript viewer export as a real
// browser engine draws them: each is made through its dialog's controls from pictures of three
// bright colours, its start page is photographed in headless Chromium, and the screenshot must
// show the pictures on the page's background. The screenshots stay in the build folder
// (screenshots/galleries) for a person to look at.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/Option.h"
#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/ColorButton.h"
#include "main/core/ui/MessageBox.h"
#include "main/publishing/WebColor.h"
#include "main/publishing/tests/GalleryTestSupport.h"
#include "main/publishing/ui/SimpleViewerDlg.h"
#include "main/publishing/ui/WebGalleryDlg.h"
#include "testsupport/BuildPaths.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/PagePhotographer.h"

namespace {

namespace stdfs = std::filesystem;

const std::string kGalleryShots = testsupport::BinaryDir() + "/screenshots/galleries";

struct ColouredPicture
{
    std::string path;
    QColor colour;
};

// Pictures of one bright colour each, far from any page background.
std::vector<ColouredPicture> ColouredPictures(const std::string& folder)
{
    const std::vector<std::pair<std::string, QColor>> made = {
        {"red.jpg", QColor(220, 30, 30)},
        {"green.jpg", QColor(30, 190, 40)},
        {"blue.jpg", QColor(30, 40, 220)},
    };
    std::vector<ColouredPicture> pictures;
    stdfs::create_directories(folder);
    for (const auto& [name, colour] : made) {
        QImage image(480, 360, QImage::Format_RGB32);
        image.fill(colour);
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(image.save(QString::fromStdString(path), "JPG", 95)) << path;
        pictures.push_back({path, colour});
    }
    return pictures;
}

std::vector<std::string> Paths(const std::vector<ColouredPicture>& pictures)
{
    std::vector<std::string> paths;
    for (const ColouredPicture& picture : pictures) paths.push_back(picture.path);
    return paths;
}

QColor WebColour(const std::string& text)
{
    uint32_t value = 0;
    EXPECT_TRUE(WebColorToRGB(text, value)) << text;
    return CColorButton::ToQColor(value);
}

class GalleriesInBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app)); }

    CqvApp m_app;
    testsupport::EnglishTexts english;
    gallerytest::Folder folder;
    std::vector<std::string> shown;
    ScopedMessageBoxResponder responder{[this](const MessageBoxRequest& box) {
        shown.push_back(box.text);
        return MessageBoxResponse{IDOK, false};
    }};
};

}  // namespace

TEST_F(GalleriesInBrowserTest, TheOneDialogGalleryShowsItsThumbnailsOnItsBackground)
{
    const std::vector<ColouredPicture> pictures = ColouredPictures(folder.Path("in"));
    WriteOption(WebGalleryDlgOptions::kTargetFolder, folder.Path("out") + "/");
    CWebGalleryDlg dialog(nullptr);
    dialog.files = Paths(pictures);
    dialog.show();
    FindControl<QLineEdit>(&dialog, IDC_GALLERY_TITLE)->setText("Colours");
    FindControl<QLineEdit>(&dialog, IDC_GALLERY_SUBFOLDER)->setText("colours");
    FindControl<QPushButton>(&dialog, IDOK)->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << (shown.empty() ? "" : shown.front());

    const std::string start = folder.Path("out") + "/colours/index.html";
    ASSERT_TRUE(stdfs::exists(start));
    const testsupport::PageShot shot =
        testsupport::PhotographPage(start, kGalleryShots + "/web-gallery-dialog.png");
    ASSERT_TRUE(shot.error.empty()) << shot.error;
    const QColor background = WebColour(dialog.Settings().backgroundColor);
    const QRect page = shot.image.rect();
    // The page is drawn in its background colour ...
    EXPECT_LT(testsupport::PixelsUnlike(shot.image, QRect(0, 0, 8, 8), background), 8);
    // ... and every picture's thumbnail stands out of it in its own colour.
    for (const ColouredPicture& picture : pictures) {
        const int unlike = testsupport::PixelsUnlike(shot.image, page, picture.colour, 40);
        EXPECT_GT(page.width() * page.height() - unlike, 2000) << picture.path;
    }

    // The green picture's own page shows that picture at its size (480 x 360), far more of its
    // colour than a thumbnail holds.
    std::string greenPage;
    for (const auto& entry : stdfs::recursive_directory_iterator(folder.Path("out") + "/colours"))
        if (entry.path().filename() == "green.html") greenPage = entry.path().string();
    ASSERT_FALSE(greenPage.empty()) << "no page for green.jpg";
    const testsupport::PageShot pictureShot =
        testsupport::PhotographPage(greenPage, kGalleryShots + "/web-gallery-picture-page.png");
    ASSERT_TRUE(pictureShot.error.empty()) << pictureShot.error;
    const QRect whole = pictureShot.image.rect();
    const int green = whole.width() * whole.height() -
                      testsupport::PixelsUnlike(pictureShot.image, whole, pictures[1].colour, 40);
    EXPECT_GT(green, 480 * 360 * 9 / 10);
}

TEST_F(GalleriesInBrowserTest, TheViewerExportDrawsTheFirstPictureWithItsOwnScript)
{
    const std::vector<ColouredPicture> pictures = ColouredPictures(folder.Path("in"));
    CSimpleViewerDlg dialog(nullptr);
    dialog.files = Paths(pictures);
    std::vector<std::string> opened;
    dialog.openPage = [&](const std::string& page, QWidget*) { opened.push_back(page); };
    dialog.show();
    const std::string out = folder.Path("viewer") + "/";
    FindControl<QLineEdit>(&dialog, CSimpleViewerDlg::IDC_TITLE)->setText("Colours");
    FindControl<QLineEdit>(&dialog, CSimpleViewerDlg::IDC_OUTPUT_FOLDER)
        ->setText(QString::fromStdString(out));
    FindControl<QLineEdit>(&dialog, CSimpleViewerDlg::IDC_IMAGE_SIZE)->setText("400");
    // A grey stage, unlike every picture.
    FindControl<CColorButton>(&dialog, CSimpleViewerDlg::IDC_BACKGROUND)->SetColor(0x505050);
    FindControl<QPushButton>(&dialog, 1)->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << (shown.empty() ? "" : shown.front());
    ASSERT_EQ(opened, std::vector<std::string>{out + "index.html"});

    const testsupport::PageShot shot =
        testsupport::PhotographPage(opened[0], kGalleryShots + "/viewer-export.png");
    ASSERT_TRUE(shot.error.empty()) << shot.error;
    const QRect page = shot.image.rect();
    const int area = page.width() * page.height();
    const int grey = area - testsupport::PixelsUnlike(shot.image, page, QColor(0x50, 0x50, 0x50));
    EXPECT_GT(grey, area / 4) << "the viewer's background";
    // The script put the first picture on the stage, large: far more of its colour than a
    // thumbnail holds; the others show as thumbnails only.
    const auto pixelsOf = [&](const QColor& colour) {
        return area - testsupport::PixelsUnlike(shot.image, page, colour, 40);
    };
    // The thumbnails not chosen are dimmed: counted by their green standing out.
    int greenish = 0;
    for (int y = 0; y < shot.image.height(); ++y)
        for (int x = 0; x < shot.image.width(); ++x) {
            const QColor pixel = shot.image.pixelColor(x, y);
            if (pixel.green() - std::max(pixel.red(), pixel.blue()) > 50) ++greenish;
        }
    EXPECT_GT(pixelsOf(pictures[0].colour), 60000);
    EXPECT_GT(greenish, 500);
    EXPECT_LT(greenish, 20000);
}
