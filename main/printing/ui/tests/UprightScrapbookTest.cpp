// Portraits stored turned (EXIF Orientation 6 or 8) reach the scrapbook composer upright: the
// photos it places on its pages are decoded and turned as they are listed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <filesystem>

#include "framework/QvApp.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageQt.h"
#include "main/printing/ui/ScrapbookDlg.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/TurnedPictures.h"
#include "testsupport/UserInput.h"

// Writes one turned portrait per quarter-turn orientation and a page template into a temporary
// folder, hands both to the dialog, and checks each picture it then holds.
TEST(UprightScrapbook, TurnedPhotosAreComposedUpright)
{
    REQUIRE_TOOL("exiftool");
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    std::vector<std::string> files;
    // The orientation goes into the name, so each file is distinct: 6 gives turned6.jpg.
    for (const int orientation : testsupport::kQuarterTurnOrientations)
        files.push_back(testsupport::WriteTurnedPortrait(
            folder + "/turned" + std::to_string(orientation) + ".jpg", orientation));
    std::filesystem::create_directory(folder + "/templates");
    QImage page(200, 150, QImage::Format_RGB888);
    page.fill(QColor(200, 200, 200));
    ASSERT_TRUE(page.save(QString::fromStdString(folder + "/templates/Page.png")));

    CScrapbookDlg dialog(nullptr);
    dialog.SetFiles(files);
    dialog.SetTemplateFolder(folder + "/templates");
    dialog.show();
    // Pictures() is read only once PhotosLoaded() holds; a wait that fails ends the test here.
    ASSERT_TRUE(testsupport::SpinUntil([&] { return dialog.PhotosLoaded(); }));
    // Without this count, an empty Pictures() would skip the loop and the test would pass having
    // checked nothing.
    ASSERT_EQ(dialog.Pictures().size(), files.size());
    for (const auto& [number, picture] : dialog.Pictures()) {
        SCOPED_TRACE(number);
        // A null picture must end the test, as the next line dereferences it.
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(testsupport::StandsUpright(ToQImage(*picture)));
    }
}
