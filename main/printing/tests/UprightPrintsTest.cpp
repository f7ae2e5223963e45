// Portraits stored turned (EXIF Orientation 6 or 8) print upright: one picture a page and the
// contact sheet's cells, in the preview (drawn from thumbnails) and on paper (full decodes).
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "main/core/FileThumbnails.h"
#include "main/printing/PrintRender.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TurnedPictures.h"

namespace {

std::vector<std::string> TurnedPortraitFiles(const QTemporaryDir& dir)
{
    std::vector<std::string> files;
    for (const int orientation : testsupport::kQuarterTurnOrientations) {
        files.push_back(testsupport::WriteTurnedPortrait(
            dir.path().toStdString() + "/turned" + std::to_string(orientation) + ".jpg",
            orientation, 240, 360));
        EXPECT_FALSE(files.back().empty());
    }
    return files;
}

// The pages the request renders, in order.
std::vector<QImage> RenderedPages(const PrintPagesRequest& request)
{
    std::vector<QImage> pages;
    EXPECT_TRUE(RenderPrintPages(request, [&](QImage&& page, int) {
        pages.push_back(std::move(page));
        return true;
    }));
    return pages;
}

}  // namespace

// A square rectangle on the page, the picture fitted whole and not turned to the rectangle's
// shape, so that only the picture's own orientation decides how it stands.
TEST(UprightPrints, OnePictureAPageStandsUpright)
{
    REQUIRE_TOOL("exiftool");
    QTemporaryDir dir;
    PrintPagesRequest request;
    request.kind = PrintPagesRequest::Kind::SinglePicture;
    request.files = TurnedPortraitFiles(dir);
    request.canvas = QSize(300, 300);
    request.pictureRect = QRect(20, 20, 260, 260);
    request.fitting = kDrawFit;
    request.rotate = false;
    for (const int page : {1, 2, -1}) {
        SCOPED_TRACE(page);
        request.page = page;
        const std::vector<QImage> pages = RenderedPages(request);
        ASSERT_EQ(pages.size(), page == -1 ? 2u : 1u);
        for (const QImage& drawn : pages) {
            EXPECT_TRUE(testsupport::StandsUpright(drawn));
            EXPECT_NEAR(testsupport::PortraitBox(drawn).height(), 260, 3);
        }
    }
}

TEST(UprightPrints, ContactSheetCellsStandUpright)
{
    REQUIRE_TOOL("exiftool");
    QTemporaryDir dir;
    PrintPagesRequest request;
    request.kind = PrintPagesRequest::Kind::Grid;
    request.canvas = QSize(400, 300);
    request.options.headerCenter.clear();
    request.options.footerCenter.clear();
    request.options.captionType = kCaptionNone;
    request.job.pageWidth = 400;
    request.job.pageHeight = 300;
    request.job.columns = 1;
    request.job.rows = 1;
    for (const std::string& file : TurnedPortraitFiles(dir)) {
        request.files = {file};
        for (const int page : {1, -1}) {
            SCOPED_TRACE(file + " page " + std::to_string(page));
            request.page = page;
            const std::vector<QImage> pages = RenderedPages(request);
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_TRUE(testsupport::StandsUpright(pages.front()));
        }
    }
}
