// The progress window's preview during a download from a camera that is not a drive: the
// camera serves one request at a time, so its thumbnail is asked between two files, and at most
// once per refresh of the window, however quick the files come.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <string>

#include "main/download/ui/DownloadPrompts.h"
#include "main/download/tests/TransferTestSupport.h"

using namespace transfertest;

namespace {

// A camera whose files copy at once and that counts the thumbnails it is asked for.
class CountingCamera : public ITransferer
{
public:
    int thumbnails = 0;

    bool Connect() override { return true; }
    void Disconnect(TransferItemList*) override {}
    bool ListFiles(TransferItemList&, const std::string&) override { return true; }
    QImage GetThumbnail(const TransferItem&) override
    {
        ++thumbnails;
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(Qt::green);
        return image;
    }
    bool TransferFile(bool, TransferItemList& files, size_t position) override
    {
        WriteText(files[position].destination, "x");
        return true;
    }
};

TEST(CameraProgressPreview, ThumbnailsAreAskedAtMostOncePerRefresh)
{
    const std::string folder = Scratch("camera-preview");
    TransferItemList files(400);
    for (size_t i = 0; i < files.size(); ++i) {
        files[i].source = "DCIM/100CANON/IMG_" + std::to_string(1000 + i) + ".JPG";
        files[i].destination = folder + "/IMG_" + std::to_string(1000 + i) + ".JPG";
        files[i].size = 1;
    }
    CountingCamera camera;
    CDownloadPrompts prompts;
    camera.SetPrompts(&prompts);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(camera.Transfer(nullptr, false, false, files));
    const qint64 took = timer.elapsed();
    EXPECT_EQ(Tree(folder).size(), files.size());
    // The first file shows at once; then one a refresh (40 ms) at most.
    EXPECT_GE(camera.thumbnails, 1);
    EXPECT_LE(camera.thumbnails, took / 40 + 2) << took << " ms";
}

}  // namespace
