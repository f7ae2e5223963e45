// The progress window during a download: its preview shows the camera's EXIF thumbnail (never
// a whole decoded picture), is made on a worker thread one file at a time and never holds up
// the copy; the window follows quick files at its own pace without losing the last one.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/download/ui/DownloadPrompts.h"
#include "main/download/TransfererDOS.h"
#include "main/download/tests/TransferTestSupport.h"
#include "platform/Resources.h"
#include "testsupport/EnglishTexts.h"

using namespace transfertest;

namespace {

std::string Jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QImage Filled(int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

// A camera picture: the picture behind an EXIF block with a date and, when given, a thumbnail.
std::string CameraFileBytes(const std::string& picture, const std::string& thumbnail)
{
    return picture.substr(0, 2) + ExifDateSegment("2024:03:01 10:00:00", thumbnail) +
           picture.substr(2);
}

// A picture whose data is broken after its headers, as on a damaged card.
std::string BrokenData(const std::string& picture)
{
    const size_t scan = picture.find("\xFF\xDA", 2);
    if (scan == std::string::npos) return picture;
    return picture.substr(0, scan + 14) + std::string(4096, '\x13');
}

enum class Shows
{
    Nothing,
    Red,
    Blue,
    Green
};

Shows ColourOf(const QImage& image)
{
    if (image.isNull()) return Shows::Nothing;
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return Shows::Red;
    if (c.blue() > 200 && c.red() < 60 && c.green() < 60) return Shows::Blue;
    if (c.green() > 100 && c.red() < 60 && c.blue() < 60) return Shows::Green;
    ADD_FAILURE() << "unexpected colour " << c.name().toStdString();
    return Shows::Nothing;
}

bool WaitUntil(const std::function<bool()>& done, int milliseconds = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

// What the progress window shows in its preview: nothing while the placeholder stands there.
QImage ShownPreview(CDownloadPrompts& prompts)
{
    // The copy loop keeps the window going after each file.
    prompts.PumpProgress();
    if (!prompts.Progress()) return {};
    QWidget* window = prompts.Progress()->GetWindow();
    auto* preview = FindControl<QLabel>(window, IDC_PROGRESS_PREVIEW);
    if (!preview || !preview->isVisibleTo(window)) return {};
    return preview->pixmap().toImage();
}

// A preview maker that waits until the test lets it go, and notes the paths and threads it
// ran on.
class HeldMaker
{
public:
    CDownloadPrompts::PreviewMaker Maker()
    {
        return [this](const std::string& path) {
            std::unique_lock lock(m_mutex);
            paths.push_back(path);
            onUiThread.push_back(QThread::currentThread() == qApp->thread());
            m_changed.wait(lock, [this] { return m_released; });
            return Filled(40, 30, Qt::green);
        };
    }
    void Release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }
    std::vector<std::string> Paths()
    {
        std::lock_guard lock(m_mutex);
        return paths;
    }

    std::vector<std::string> paths;
    std::vector<bool> onUiThread;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
};

class DownloadProgress : public ::testing::Test
{
protected:
    void SetUp() override { folder = Scratch("preview"); }
    void TearDown() override
    {
        // No worker of one test may still run into the next.
        QThreadPool::globalInstance()->waitForDone();
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder + "/" + name;
        WriteText(path, bytes);
        return path;
    }

    TransferItem Item(const std::string& source)
    {
        TransferItem item;
        item.source = source;
        item.destination = folder + "/out/" + GetFileName(source);
        return item;
    }

    std::string folder;
    testsupport::EnglishTexts m_english;
};

}  // namespace

// Which picture each kind of card file shows, made as the worker makes it.
TEST_F(DownloadProgress, ComesFromTheQuickestPictureOfTheFile)
{
    const std::string redThumbnail = Jpeg(Filled(160, 120, Qt::red));
    const std::string bluePicture = Jpeg(Filled(1024, 768, Qt::blue));
    const std::string bluePortrait = Jpeg(Filled(768, 1024, Qt::blue));
    const std::string movieFrame = Jpeg(Filled(160, 120, Qt::green));
    Write("MVI_0001.THM", CameraFileBytes(movieFrame, ""));
    const struct
    {
        const char* name;
        std::string bytes;
        Shows shows;
    } cases[] = {
        // The thumbnail alone: the picture's own data cannot even be decoded.
        {"IMG_0001.JPG", CameraFileBytes(BrokenData(bluePicture), redThumbnail), Shows::Red},
        {"IMG_0002.JPG", CameraFileBytes(bluePicture, redThumbnail), Shows::Red},
        // Without a thumbnail, or with one of another shape, the picture itself.
        {"IMG_0003.JPG", CameraFileBytes(bluePicture, ""), Shows::Blue},
        {"IMG_0004.JPG", CameraFileBytes(bluePortrait, redThumbnail), Shows::Blue},
        // A movie shows the picture of its companion.
        {"MVI_0001.MOV", std::string(2048, '\0'), Shows::Green},
        // Nothing to show, and no harm done.
        {"SND_0001.WAV", std::string(2048, '\x11'), Shows::Nothing},
        {"IMG_0005.JPG", CameraFileBytes(bluePicture, redThumbnail).substr(0, 40), Shows::Nothing},
        {"IMG_0006.JPG", "\xFF\xD8\xFF", Shows::Nothing},
    };
    const QSize box = CProgressDlg::PreviewSize();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage preview = CDownloadPrompts::MakeProgressPreview(Write(c.name, c.bytes));
        EXPECT_EQ(ColourOf(preview), c.shows);
        if (preview.isNull()) continue;
        EXPECT_LE(preview.width(), box.width());
        EXPECT_LE(preview.height(), box.height());
        EXPECT_TRUE(preview.width() == box.width() || preview.height() == box.height());
    }
}

// The progress window of a real download shows the thumbnail of a picture whose own data is
// broken: it never needed the picture itself.
TEST_F(DownloadProgress, WindowShowsTheThumbnailOfABrokenPicture)
{
    const std::string source =
        Write("IMG_0001.JPG", CameraFileBytes(BrokenData(Jpeg(Filled(1024, 768, Qt::blue))),
                                              Jpeg(Filled(160, 120, Qt::red))));
    CTransfererDOS card;
    CDownloadPrompts prompts;
    prompts.BeginProgress(100);
    EXPECT_EQ(ColourOf(ShownPreview(prompts)), Shows::Nothing);
    prompts.SetProgressPicture(card, Item(source));
    EXPECT_TRUE(WaitUntil([&] { return !ShownPreview(prompts).isNull(); }));
    EXPECT_EQ(ColourOf(ShownPreview(prompts)), Shows::Red);
    prompts.EndProgress();
}

// The copy goes on while a preview is made; files that come meanwhile show none, and the one
// after the preview is done gets the next.
TEST_F(DownloadProgress, CopyNeverWaitsForThePreview)
{
    const std::string card = folder + "/card";
    for (int i = 1; i <= 4; ++i)
        WriteText(card + "/IMG_000" + std::to_string(i) + ".JPG",
                  CameraJpeg("2024:03:01 10:00:00", Qt::blue));
    CTransfererDOS backend;
    TransferItemList files;
    ASSERT_TRUE(backend.ListFiles(files, card));
    std::sort(files.begin(), files.end());
    for (TransferItem& item : files) item.destination = folder + "/out/" + GetFileName(item.source);

    HeldMaker held;
    CDownloadPrompts prompts;
    prompts.SetPreviewMaker(held.Maker());
    backend.SetPrompts(&prompts);
    // The whole card is copied while the first file's preview is still being made.
    EXPECT_TRUE(backend.Transfer(nullptr, false, false, files));
    EXPECT_EQ(Tree(folder + "/out").size(), 4u);
    EXPECT_TRUE(prompts.IsMakingPreview());
    held.Release();
    EXPECT_TRUE(WaitUntil([&] { return !prompts.IsMakingPreview(); }));
    ASSERT_EQ(held.Paths(), std::vector<std::string>{files[0].source});
    EXPECT_EQ(held.onUiThread, std::vector<bool>{false});

    // Once a preview is done the next file gets one again, shown by the window.
    prompts.BeginProgress(100);
    prompts.SetProgressPicture(backend, files[1]);
    EXPECT_TRUE(WaitUntil([&] { return !ShownPreview(prompts).isNull(); }));
    EXPECT_EQ(ColourOf(ShownPreview(prompts)), Shows::Green);
    EXPECT_EQ(held.Paths().size(), 2u);
    prompts.EndProgress();
}

// A preview finished after its progress window closed is dropped: it never shows in a later
// window, and prompts that are gone are never called.
TEST_F(DownloadProgress, LatePreviewIsDropped)
{
    const std::string source = Write("IMG_0001.JPG", CameraJpeg("2024:03:01 10:00:00"));
    CTransfererDOS card;
    {
        HeldMaker held;
        CDownloadPrompts prompts;
        prompts.SetPreviewMaker(held.Maker());
        prompts.BeginProgress(100);
        prompts.SetProgressPicture(card, Item(source));
        prompts.EndProgress();
        prompts.BeginProgress(100);
        held.Release();
        EXPECT_TRUE(WaitUntil([&] { return !prompts.IsMakingPreview(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(ColourOf(ShownPreview(prompts)), Shows::Nothing);
        prompts.EndProgress();
    }
    HeldMaker held;
    {
        CDownloadPrompts prompts;
        prompts.SetPreviewMaker(held.Maker());
        prompts.BeginProgress(100);
        prompts.SetProgressPicture(card, Item(source));
        ASSERT_TRUE(WaitUntil([&] { return !held.Paths().empty(); }));
    }
    held.Release();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// A moved picture that has left the card is previewed from its copy.
TEST_F(DownloadProgress, MovedPictureIsReadFromItsCopy)
{
    CTransfererDOS card;
    TransferItem item = Item(folder + "/card/IMG_0001.JPG");
    WriteText(item.destination, CameraJpeg("2024:03:01 10:00:00"));
    HeldMaker held;
    held.Release();
    CDownloadPrompts prompts;
    prompts.SetPreviewMaker(held.Maker());
    prompts.BeginProgress(100);
    prompts.SetProgressPicture(card, item);
    EXPECT_TRUE(WaitUntil([&] { return !ShownPreview(prompts).isNull(); }));
    EXPECT_EQ(held.Paths(), std::vector<std::string>{item.destination});
    prompts.EndProgress();
}

// A slow file is followed by the next name at once; after hundreds of quick files the window
// ends showing the last file and position; a Cancel pressed on it is answered by the next
// file's pump.
TEST_F(DownloadProgress, WindowKeepsUpWithQuickFilesAndAnswersCancel)
{
    CDownloadPrompts prompts;
    prompts.BeginProgress(300);
    QWidget* window = prompts.Progress()->GetWindow();
    auto* text = FindControl<QLabel>(window, IDC_PROGRESS_TEXT);
    ASSERT_NE(text, nullptr);
    auto name = [](int i) { return "Copying IMG_" + std::to_string(1000 + i) + ".JPG"; };
    prompts.SetProgressText(name(1));
    EXPECT_EQ(text->text().toStdString(), name(1));
    // A file that takes a while to copy (a slow card) is followed by the next name at once.
    QThread::msleep(100);
    prompts.SetProgressPosition(1);
    EXPECT_FALSE(prompts.PumpProgress());
    prompts.SetProgressText(name(2));
    EXPECT_EQ(text->text().toStdString(), name(2));
    for (int i = 2; i <= 300; ++i) {
        prompts.SetProgressText(name(i));
        prompts.SetProgressPosition(static_cast<uint64_t>(i));
        EXPECT_FALSE(prompts.PumpProgress());
    }
    EXPECT_EQ(prompts.Progress()->GetPos(), 300);
    EXPECT_TRUE(WaitUntil([&] {
        prompts.PumpProgress();
        return text->text().toStdString() == name(300);
    })) << text->text().toStdString();

    auto* cancel = FindControl<QAbstractButton>(window, IDCANCEL);
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_TRUE(prompts.PumpProgress());
    prompts.EndProgress();
}
