// Preparing the composer's pictures as attachments: names that never collide, pictures fitted
// into their box, pictures that cannot be read listed, sizes measured without leaving files, and
// a cancel on the worker ending the preparation at once.
#include "main/publishing/MailAttachments.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/image/QvImage.h"
#include "main/publishing/MailOptions.h"
#include "main/publishing/tests/FtpTestServer.h"
#include "testsupport/Ceilings.h"

namespace {

namespace fs = std::filesystem;

// A JPEG of that size with a pattern that does not compress to nothing.
std::string WritePicture(const std::string& path, int width, int height, int seed = 0)
{
    fs::create_directories(fs::path(path).parent_path());
    // The casts keep the low eight bits, so the pattern wraps: x = 40 in row 0 with seed 0 gives
    // 280, stored as 24. The seed shifts one channel, which makes pictures of the same size differ
    // in their bytes.
    CqvImageColor8 picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.Pixels(y)[x] = {uint8_t(x * 7 + y + seed), uint8_t(y * 3),
                                    uint8_t((x ^ y) & 0xFF)};
    EXPECT_TRUE(CqvSaverJPEG().Save(&picture, path)) << path;
    return path;
}

// Takes the size from the file's header, without decoding the pixels.
std::pair<int, int> PictureSize(const std::string& path)
{
    const CqvImageHeader header = CqvImageLoader().ReadHeader(path);
    return {header.width, header.height};
}

// Progress that shows nothing, remembers the last count reported and can ask for a cancel by
// itself. The count is atomic, so it may be reported on one thread and read on another.
struct Quiet : IMailPrepareProgress
{
    void Step(size_t done, size_t) override { steps = done; }
    // With cancelAfter at 2 this turns true once two pictures are reported done; at 0 it stays
    // false.
    bool Cancelled() override { return cancelAfter > 0 && steps >= cancelAfter; }
    std::atomic<size_t> steps = 0;
    size_t cancelAfter = 0;
};

// Counts the direct entries of the folder, subfolders included as one each. An empty name or a
// missing folder gives 0, which the check ahead ensures because the iterator would throw.
size_t FilesIn(const std::string& folder)
{
    std::error_code error;
    if (folder.empty() || !fs::exists(folder, error)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// The third picture's name differs from the others only in case and still gets a number, so names
// are compared without regard to case. Converting changes the extension to .jpg and numbers the
// names in the same way.
TEST(MailAttachmentsTest, NamesNeverCollideWhateverTheAction)
{
    QTemporaryDir root;
    const std::string base = root.path().toStdString();
    const std::vector<std::string> pictures = {WritePicture(base + "/a/IMG_0001.JPG", 40, 30, 1),
                                               WritePicture(base + "/b/IMG_0001.JPG", 40, 30, 2),
                                               WritePicture(base + "/c/img_0001.jpg", 40, 30, 3)};
    const struct
    {
        int32_t action;
        MailPrepareMode mode;
        std::vector<std::string> names;
        // Sending originals leaves them where they are and only the attachment's name is made
        // unique. A hand-off passes on paths, so there the unique names must exist as copies in
        // the prepared folder.
        bool originalsInPlace;
    } cases[] = {
        {kMailSendOriginals,
         MailPrepareMode::Send,
         {"IMG_0001.JPG", "IMG_0001-2.JPG", "img_0001-3.jpg"},
         true},
        {kMailSendOriginals,
         MailPrepareMode::HandOff,
         {"IMG_0001.JPG", "IMG_0001-2.JPG", "img_0001-3.jpg"},
         false},
        {kMailConvertToJpeg,
         MailPrepareMode::Send,
         {"IMG_0001.jpg", "IMG_0001-2.jpg", "img_0001-3.jpg"},
         false},
        {kMailResizeToJpeg,
         MailPrepareMode::HandOff,
         {"IMG_0001.jpg", "IMG_0001-2.jpg", "img_0001-3.jpg"},
         false},
    };
    for (const auto& c : cases) {
        // Action and mode together, since two cases share the same action.
        SCOPED_TRACE(c.action * 10 + int(c.mode));
        Quiet progress;
        MailAttachments prepared =
            PrepareMailAttachments(pictures, {c.action, 1024, 70}, c.mode, progress);
        // Must stop the test on failure, as the loop below indexes three entries.
        ASSERT_EQ(prepared.pictures.size(), 3u);
        EXPECT_TRUE(prepared.failed.empty());
        std::set<std::string> paths;
        uint64_t total = 0;
        for (size_t i = 0; i < 3; ++i) {
            const MailPreparedPicture& picture = prepared.pictures[i];
            EXPECT_EQ(picture.name, c.names[i]);
            EXPECT_EQ(picture.source, pictures[i]);
            // The index is the picture's position in the list passed in.
            EXPECT_EQ(picture.index, i);
            if (c.originalsInPlace) {
                EXPECT_EQ(picture.path, pictures[i]);
            } else {
                EXPECT_EQ(picture.path, prepared.folder + "/" + c.names[i]);
            }
            EXPECT_EQ(fs::file_size(picture.path), picture.size);
            // Originals keep their bytes, in place or copied. The different seeds make this notice
            // two pictures that were swapped.
            if (c.action == kMailSendOriginals) {
                EXPECT_EQ(ftptest::ReadFile(picture.path), ftptest::ReadFile(pictures[i]));
            }
            paths.insert(picture.path);
            total += picture.size;
        }
        // A path used twice would collapse in the set and leave fewer than three.
        EXPECT_EQ(paths.size(), 3u);
        EXPECT_EQ(prepared.totalBytes, total);
        EXPECT_EQ(prepared.Map().size(), 3u);
        EXPECT_EQ(progress.steps, 3u);
        // The sources have to survive this even where the prepared paths are the originals
        // themselves: the next case reads them again.
        prepared.RemoveFolder();
    }
}

// The longer side becomes the box and the other is rounded down: 3000 x 2000 into 640 gives 2000 *
// 640 / 3000 = 426.67, so 426. A picture smaller than its box keeps its size, and converting
// without resizing ignores the box.
TEST(MailAttachmentsTest, PicturesAreFittedIntoTheirBoxNeverEnlarged)
{
    QTemporaryDir root;
    const std::string base = root.path().toStdString();
    const struct
    {
        int width, height, box;
        int32_t action;
        std::pair<int, int> expected;
    } cases[] = {
        {3000, 2000, 640, kMailResizeToJpeg, {640, 426}},
        // Decoded at half size (2000 x 1336 still covers the box), fitted as from the full one.
        {4000, 2672, 1024, kMailResizeToJpeg, {1024, 684}},
        {2000, 3000, 1600, kMailResizeToJpeg, {1066, 1600}},
        {300, 200, 640, kMailResizeToJpeg, {300, 200}},
        {3000, 2000, 640, kMailConvertToJpeg, {3000, 2000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Named by width alone, so the two cases 3000 wide share a path. That does no harm because
        // each case writes its picture before it is read.
        const std::string source =
            WritePicture(base + "/" + std::to_string(c.width) + ".jpg", c.width, c.height);
        Quiet progress;
        MailAttachments prepared = PrepareMailAttachments({source}, {c.action, c.box, 80},
                                                          MailPrepareMode::Send, progress);
        ASSERT_EQ(prepared.pictures.size(), 1u);
        EXPECT_EQ(PictureSize(prepared.pictures[0].path), c.expected);
        prepared.RemoveFolder();
    }
}

TEST(MailAttachmentsTest, PicturesThatCannotBeReadAreListedAndTheRestPrepared)
{
    QTemporaryDir root;
    const std::string base = root.path().toStdString();
    const std::string good = WritePicture(base + "/good.jpg", 64, 48);
    const std::string broken = base + "/broken.jpg";
    // Three ways to fail: bytes that are no picture, a file of no length and, below, a path where
    // nothing was written.
    ftptest::WriteFile(broken, "this is no picture");
    const std::string empty = base + "/empty.jpg";
    ftptest::WriteFile(empty, "");
    const std::string missing = base + "/missing.jpg";
    const std::vector<std::string> pictures = {broken, good, empty, missing};

    for (int32_t action : {kMailSendOriginals, kMailResizeToJpeg}) {
        SCOPED_TRACE(action);
        Quiet progress;
        MailAttachments prepared =
            PrepareMailAttachments(pictures, {action, 640, 70}, MailPrepareMode::Send, progress);
        // An original is sent as it is, whatever it holds: only the empty and the missing file
        // are left out. Converting also leaves out what is no picture.
        const bool originals = action == kMailSendOriginals;
        const std::vector<std::string> expectedSent =
            originals ? std::vector<std::string>{broken, good} : std::vector<std::string>{good};
        const std::vector<std::string> expected =
            originals ? std::vector<std::string>{empty, missing}
                      : std::vector<std::string>{broken, empty, missing};
        std::vector<std::string> sentSources;
        for (const MailPreparedPicture& picture : prepared.pictures)
            sentSources.push_back(picture.source);
        // What is sent and what failed both keep the order of the list.
        EXPECT_EQ(sentSources, expectedSent);
        EXPECT_EQ(prepared.failed, expected);
        // Pictures that fail count as steps too, so the progress reaches the end of the list.
        EXPECT_EQ(progress.steps, pictures.size());
        // Originals are sent from their own place and put nothing in the folder. Resizing leaves
        // good.jpg only, with no remains of the failed ones.
        EXPECT_EQ(FilesIn(prepared.folder), originals ? 0u : 1u);
        prepared.RemoveFolder();
    }
}

TEST(MailAttachmentsTest, MeasuringLeavesNoFiles)
{
    QTemporaryDir root;
    const std::string base = root.path().toStdString();
    const std::vector<std::string> pictures = {WritePicture(base + "/a.jpg", 900, 600, 1),
                                               WritePicture(base + "/b.jpg", 600, 900, 2)};
    // Serves both runs: with cancelAfter at 0 the count left by the first cannot cancel the
    // second.
    Quiet progress;
    MailAttachments sent = PrepareMailAttachments(pictures, {kMailResizeToJpeg, 640, 70},
                                                  MailPrepareMode::Send, progress);
    // The options match those of the run above, so the measured total can be compared with real
    // files to the byte.
    MailAttachments measured = PrepareMailAttachments(pictures, {kMailResizeToJpeg, 640, 70},
                                                      MailPrepareMode::Measure, progress);
    EXPECT_EQ(measured.totalBytes, sent.totalBytes);
    EXPECT_GT(measured.totalBytes, 0u);
    EXPECT_EQ(measured.pictures.size(), 2u);
    EXPECT_TRUE(measured.folder.empty());
    for (const MailPreparedPicture& picture : measured.pictures) EXPECT_EQ(picture.path, "");
    sent.RemoveFolder();
    // Holds whether RemoveFolder clears the folder's name or keeps it: an empty name is swapped
    // for a path that should not exist.
    EXPECT_FALSE(fs::exists(sent.folder.empty() ? "/nonexistent" : sent.folder));
}

TEST(MailAttachmentsTest, ACancelStopsBeforeTheNextPicture)
{
    QTemporaryDir root;
    const std::string base = root.path().toStdString();
    std::vector<std::string> pictures;
    for (int i = 0; i < 4; ++i)
        pictures.push_back(WritePicture(base + "/p" + std::to_string(i) + ".jpg", 80, 60, i));
    Quiet progress;
    // The cancel shows after the second picture is reported, so the third is not begun.
    progress.cancelAfter = 2;
    MailAttachments prepared = PrepareMailAttachments(pictures, {kMailConvertToJpeg, 640, 70},
                                                      MailPrepareMode::Send, progress);
    EXPECT_TRUE(prepared.cancelled);
    // Pictures finished before the cancel stay in the result with their files, and the caller
    // still has to remove the folder.
    EXPECT_EQ(prepared.pictures.size(), 2u);
    EXPECT_EQ(FilesIn(prepared.folder), 2u);
    prepared.RemoveFolder();
}

TEST(MailAttachmentsTest, TheWorkersCancelEndsThePreparationWithinASecond)
{
    QTemporaryDir root;
    const std::string base = root.path().toStdString();
    std::vector<std::string> pictures;
    const std::string big = WritePicture(base + "/big.jpg", 3000, 2000);
    // One large file named forty times gives the worker enough to do without writing forty
    // pictures.
    for (int i = 0; i < 40; ++i) pictures.push_back(big);

    QObject receiver;
    CWorker worker;
    // Shared with the job, which keeps the result alive for as long as it may still write to it.
    auto result = std::make_shared<MailAttachments>();
    std::chrono::steady_clock::time_point cancelledAt;
    bool cancelled = false;
    int lastRange = 0;
    worker.Schedule(
        &receiver,
        [result, pictures](CWorker::CJobContext& context) {
            *result = PrepareMailAttachments(context, pictures, {kMailResizeToJpeg, 1600, 70},
                                             MailPrepareMode::Send);
        },
        [&](int, int range) {
            lastRange = range;
            // Only the first report cancels and takes the time; later ones must not move the
            // starting point of the measurement.
            if (cancelled) return;
            cancelled = true;
            cancelledAt = std::chrono::steady_clock::now();
            worker.Cancel();
        });
    // The callback refers to locals of this test, and the result is read below, so the job has to
    // be over first.
    ASSERT_TRUE(worker.Wait(60000));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(lastRange, 40);
    // Taken after Wait, so it spans the whole time from the cancel to the end of the job,
    // including the picture then in progress.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - cancelledAt)
                  .count(),
              testsupport::kAtOnceCeilingMs);
    EXPECT_TRUE(result->cancelled);
    // Fewer than the full list shows that the work was cut short and did not simply finish in
    // time.
    EXPECT_LT(result->pictures.size(), 40u);
    // Every file left is a whole prepared picture, and the owner removes them all.
    EXPECT_EQ(FilesIn(result->folder), result->pictures.size());
    // Copied so that the check below does not depend on what RemoveFolder does to the field.
    const std::string folder = result->folder;
    result->RemoveFolder();
    EXPECT_FALSE(fs::exists(folder));
}

TEST(MailAttachmentsTest, PictureOptionsFollowTheComposersSettings)
{
    // Types 0 to 2 stand for fixed boxes and 3 for the user's own size. As imageSize is 777 in
    // every case, the first three also show that it is ignored there.
    const struct
    {
        int32_t resizeType;
        int32_t expectedBox;
    } cases[] = {{0, 1600}, {1, 1024}, {2, 640}, {3, 777}};
    for (const auto& c : cases) {
        MailOptions options;
        options.action = kMailResizeToJpeg;
        options.resizeType = c.resizeType;
        options.imageSize = 777;
        options.jpegQuality = 55;
        const MailPictureOptions picture = MailPictureOptions::From(options);
        EXPECT_EQ(picture.boxSize, c.expectedBox);
        EXPECT_EQ(picture.action, kMailResizeToJpeg);
        EXPECT_EQ(picture.jpegQuality, 55);
    }
}

}  // namespace
