/*
 * Checks a picture pane from its fitting arithmetic up to what a user sees: pixels grabbed from
 * the widget, a context menu, a colour dialog and double clicks. The tests that load files share a
 * fixture holding the program's settings, a temporary directory and a shown pane. Loading is
 * asynchronous, so these tests write a picture, call SetFile and run the event loop until
 * CurrentPath or IsLoading tells the outcome, and only then look at colours. Fixed waits give
 * unwanted late results time to turn up. Decoded JPEG colours are compared with a tolerance,
 * painted backgrounds exactly.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QImage>
#include <QImageWriter>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ModalDialogDriver.h"

namespace {

// Long enough for a loaded picture or a timer-driven reload on a busy machine.
constexpr int kWaitMs = 30000;

// A real JPEG file of one colour, written by Qt's own encoder.
std::string WriteJpeg(const QTemporaryDir& dir, const std::string& name, QSize size, QColor colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
    // returns a value. A failed write is reported here and the test goes on.
    EXPECT_TRUE(picture.save(QString::fromStdString(path), "JPEG", 95)) << path;
    return path;
}

// A large noisy JPEG that takes a noticeable while to decode, its centre coloured.
std::string WriteSlowJpeg(const QTemporaryDir& dir, const std::string& name, QColor centre)
{
    QImage picture(4000, 3000, QImage::Format_RGB32);
    // The fixed seed gives the same noise on every run, so file size and decoding effort do not
    // vary between runs.
    QRandomGenerator random(7);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
        // The noise fills the three colour bytes; the OR sets the top byte, which Format_RGB32
        // expects to be 0xFF.
        for (int x = 0; x < picture.width(); ++x) line[x] = random.generate() | 0xFF000000u;
    }
    // Covers columns 1000 to 2999 and rows 750 to 2249, so the middle pixel that CentreOf samples
    // lies well inside the plain colour. QRect's right and bottom are inclusive, hence the <= in
    // the loops.
    const QRect middle(1000, 750, 2000, 1500);
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x) picture.setPixelColor(x, y, centre);
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    QImageWriter writer(QString::fromStdString(path), "JPEG");
    // Full quality keeps the noise from being compressed away, and progressive scans make the
    // decoder pass over the picture repeatedly. Both stretch the decode, which the tests that
    // interrupt it depend on.
    writer.setQuality(100);
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(picture)) << path;
    return path;
}

// Compares channel by channel, because JPEG is lossy and a pure red may come back a few levels
// off. With the default tolerance 243 still matches 255, while 242 does not.
bool Near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Renders the widget into an image and reads the middle pixel. The position comes from the image's
// own size, not the widget's, so it also holds on a scaled display where the two differ.
QColor CentreOf(QWidget& widget)
{
    const QImage shot = widget.grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

// A shown pane of a fixed size, with the program's settings and English texts.
class ImagePreviewFileTest : public ::testing::Test
{
protected:
    // Fatal assertions here make gtest skip the test body, so no test runs with a missing
    // directory or a pane that never appeared.
    void SetUp() override
    {
        app.SetAppName("lumbra");
        ASSERT_TRUE(app.InitApp(""));
        // A test below stores its own colour under this key. Removing it lets each test start from
        // the default instead of what an earlier one left behind.
        app.DeleteProfileValue("Image Browser", "Preview Background");
        ASSERT_TRUE(dir.isValid());
        preview = std::make_unique<CImagePreview>();
        preview->resize(200, 150);
        preview->show();
        // A hidden pane does not decode, so the tests may call SetFile only once the window is
        // really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview.get()));
    }

    // Runs the event loop until the given path is the current one. It suits still pictures, whose
    // path appears when the decode ends. It cannot detect a reload, where the path stays the same
    // and the wait would end at once.
    bool WaitShown(const std::string& path)
    {
        return QTest::qWaitFor([&] { return preview->CurrentPath() == path; }, kWaitMs);
    }
    // Waits for the end of a load whatever its result, for files that may never become the current
    // path.
    bool WaitIdle()
    {
        return QTest::qWaitFor([&] { return !preview->IsLoading(); }, kWaitMs);
    }

    // Members are destroyed in reverse order: the pane goes first, while its directory, the texts
    // and the application object still exist. Keep the pane last and the application first.
    CqvApp app;
    testsupport::EnglishTexts english;
    QTemporaryDir dir;
    std::unique_ptr<CImagePreview> preview;
};

}  // namespace

TEST(ImagePreviewTest, FitsKeepingTheAspectRatioCentred)
{
    struct Case
    {
        QSize image, area;
        bool enlarge;
        QRect expected;
    };
    // 400x200 into 200x200 is halved to 200x100, and the 100 spare rows are split evenly, giving y
    // = 50. 1000x1 into 100x100 would be a tenth of a row high, so the height is held at 1 and y
    // is 99 / 2, cut to 49. An empty image or area gives a null rectangle.
    const Case cases[] = {
        {{400, 200}, {200, 200}, false, {0, 50, 200, 100}},  // wide, shrunk
        {{100, 400}, {200, 200}, false, {75, 0, 50, 200}},   // tall, shrunk
        {{100, 50}, {200, 200}, false, {50, 75, 100, 50}},   // small: actual size
        {{100, 50}, {200, 200}, true, {0, 50, 200, 100}},    // small: enlarged
        {{1000, 1}, {100, 100}, false, {0, 49, 100, 1}},     // a thin line stays visible
        {{0, 0}, {200, 200}, true, {}},                      // no picture
        {{100, 50}, {0, 200}, true, {}},                     // no room
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image.width() << "x" << c.image.height() << " in "
                                        << c.area.width() << "x" << c.area.height());
        EXPECT_EQ(CImagePreview::FitRect(c.image, c.area, c.enlarge), c.expected);
    }
}

TEST(ImagePreviewTest, PaintsThePictureOnTheWindowColourAndClears)
{
    CImagePreview preview;
    // A margin of 3 on each side leaves 100x100. Enlarged by 2.5, the 40x20 picture becomes
    // 100x50, and its top is 3 + (100 - 50) / 2 = 28.
    preview.resize(106, 106);
    preview.SetEnlarge(true);
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    preview.SetImage(picture);
    EXPECT_EQ(preview.Image(), picture);
    EXPECT_EQ(preview.GetImageRect(), QRect(3, 3, 100, 100)) << "3 pixels of margin";
    EXPECT_EQ(preview.ImageRect(), QRect(3, 28, 100, 50));

    const QColor window = preview.palette().color(QPalette::Window);
    QImage shot = preview.grab().toImage();
    EXPECT_EQ(shot.pixelColor(53, 53), QColor(Qt::red));
    // Rows 10 and 95 lie within the margins but above and below the picture, which covers rows 28
    // to 77. They show that the unused area is painted too.
    EXPECT_EQ(shot.pixelColor(53, 10), window);
    EXPECT_EQ(shot.pixelColor(53, 95), window);
    EXPECT_EQ(shot.pixelColor(1, 53), window) << "the margin";

    preview.Clear();
    EXPECT_TRUE(preview.Image().isNull());
    EXPECT_TRUE(preview.ImageRect().isEmpty());
    shot = preview.grab().toImage();
    EXPECT_EQ(shot.pixelColor(53, 53), window);

    preview.SetImage(picture);
    // Setting a null image must have the same effect as Clear, even with a picture already
    // showing.
    preview.SetImage(QImage());
    EXPECT_TRUE(preview.Image().isNull());
}

TEST_F(ImagePreviewFileTest, ShowsAFileDecodedInTheBackground)
{
    const std::string red = WriteJpeg(dir, "red.jpg", {64, 48}, Qt::red);
    preview->SetFile(red);
    EXPECT_TRUE(preview->CurrentPath().empty()) << "nothing is shown before the decode ends";
    // Loading counts from the SetFile call itself, so a caller can wait for idle straight after it
    // without slipping through before the decode begins.
    EXPECT_TRUE(preview->IsLoading());
    ASSERT_TRUE(WaitShown(red));
    EXPECT_FALSE(preview->IsLoading());
    EXPECT_TRUE(Near(CentreOf(*preview), Qt::red)) << CentreOf(*preview).name().toStdString();
    EXPECT_EQ(preview->ImageRect().size(), QSize(64, 48)) << "small pictures keep their size";

    // A camera's picture comes out at the size an independent decoder reads.
    const std::string camera = testsupport::FixturePath("Canon.jpg");
    REQUIRE_FIXTURE(camera);
    REQUIRE_TOOL("identify");
    QProcess identify;
    identify.start("identify", {"-format", "%wx%h", QString::fromStdString(camera)});
    ASSERT_TRUE(identify.waitForFinished(kWaitMs));
    preview->SetFile(camera);
    ASSERT_TRUE(WaitShown(camera));
    EXPECT_EQ(QString("%1x%2").arg(preview->Image().width()).arg(preview->Image().height()),
              QString::fromUtf8(identify.readAllStandardOutput()).trimmed());

    // The same path again changes nothing; an empty path empties the pane.
    const qint64 key = preview->Image().cacheKey();
    preview->SetFile(camera);
    EXPECT_FALSE(preview->IsLoading());
    // An equal cache key means the pane still holds the very same image data, so the second call
    // did not decode the file again.
    EXPECT_EQ(preview->Image().cacheKey(), key);
    preview->SetFile("");
    EXPECT_TRUE(preview->Image().isNull());
    EXPECT_TRUE(preview->CurrentPath().empty());

    // A hidden pane (the browser's closed preview bar) decodes only once it is shown again.
    preview->hide();
    preview->SetFile(red);
    QTest::qWait(300);
    // The request stays pending while the pane is hidden: it counts as loading although no picture
    // arrives.
    EXPECT_TRUE(preview->IsLoading());
    EXPECT_TRUE(preview->CurrentPath().empty());
    preview->show();
    EXPECT_TRUE(WaitShown(red));
}

TEST_F(ImagePreviewFileTest, TheLastFileAskedForWinsOverASlowerLoad)
{
    const std::string slow = WriteSlowJpeg(dir, "slow.jpg", Qt::red);
    const std::string quick = WriteJpeg(dir, "quick.jpg", {64, 48}, Qt::blue);
    const std::string other = WriteJpeg(dir, "other.jpg", {64, 48}, Qt::green);

    // Changed within the start delay: only the last one is decoded.
    preview->SetFile(other);
    preview->SetFile(quick);
    ASSERT_TRUE(WaitShown(quick));

    // Changed while the slow decode runs: its result is never painted.
    struct PaintSpy : QObject
    {
        CImagePreview* pane = nullptr;
        std::vector<std::string> painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // The filter sees the event before the pane does, so the path noted is the one about
            // to be painted. Returning false lets the painting go on.
            if (event->type() == QEvent::Paint) painted.push_back(pane->CurrentPath());
            return false;
        }
    } spy;
    spy.pane = preview.get();
    preview->installEventFilter(&spy);
    preview->SetFile(slow);
    // Long enough for the start delay to pass and the slow decode to begin, short enough for it to
    // be still running, which the next line checks.
    QTest::qWait(150);
    ASSERT_TRUE(preview->IsLoading()) << "the slow picture must still be decoding";
    preview->SetFile(quick);
    ASSERT_TRUE(WaitShown(quick));
    // Gives the abandoned decode time to deliver a late result. Without this wait the test could
    // pass simply by ending too early.
    QTest::qWait(2500);
    preview->removeEventFilter(&spy);
    const bool sawSlow =
        std::find(spy.painted.begin(), spy.painted.end(), slow) != spy.painted.end();
    EXPECT_FALSE(sawSlow);
    EXPECT_EQ(preview->CurrentPath(), quick);
    EXPECT_TRUE(Near(CentreOf(*preview), Qt::blue));

    // Destroying the pane while it decodes neither waits for the whole decode nor crashes.
    preview->SetFile(slow);
    QTest::qWait(150);
    ASSERT_TRUE(preview->IsLoading());
    preview.reset();
    // Runs the event loop once more, so that anything still posted on behalf of the destroyed pane
    // would show itself here.
    QTest::qWait(50);
}

TEST_F(ImagePreviewFileTest, ReloadsAFileRewrittenOnDisk)
{
    const std::string path = WriteJpeg(dir, "changing.jpg", {64, 48}, Qt::red);
    preview->SetFile(path);
    ASSERT_TRUE(WaitShown(path));
    ASSERT_TRUE(Near(CentreOf(*preview), Qt::red));

    // Rewritten the way editors save: a new file renamed over the old one.
    const std::string replacement = WriteJpeg(dir, "new.jpg", {80, 60}, Qt::blue);
    std::filesystem::rename(replacement, path);
    // Waits for the new size because the path does not change on a reload. The replacement is
    // 80x60 against the old 64x48 for just this reason.
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview->Image().size() == QSize(80, 60); }, kWaitMs));
    EXPECT_EQ(preview->CurrentPath(), path);
    EXPECT_TRUE(Near(CentreOf(*preview), Qt::blue));

    // A file that disappears stays shown.
    std::filesystem::remove(path);
    // Time for the pane to notice the removal; both path and picture must outlast it.
    QTest::qWait(1200);
    EXPECT_EQ(preview->CurrentPath(), path);
    EXPECT_EQ(preview->Image().size(), QSize(80, 60));
}

TEST_F(ImagePreviewFileTest, BrokenAndForeignFilesLeaveThePaneEmpty)
{
    const std::string good = WriteJpeg(dir, "good.jpg", {64, 48}, Qt::red);
    // Cut inside its headers (no picture to show) and inside its picture data.
    const std::string big = WriteSlowJpeg(dir, "big.jpg", Qt::green);
    // Copies the first length bytes of the big picture to a new file. The temporary output stream
    // closes at the end of its statement, so the file is complete before its path is returned.
    const auto cut = [&](const std::string& name, size_t length) {
        std::ifstream in(big, std::ios::binary);
        std::string head(length, '\0');
        in.read(head.data(), std::streamsize(head.size()));
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << head;
        return path;
    };
    const std::string truncated = cut("truncated.jpg", 100);
    const std::string halfData = cut("half.jpg", size_t(std::filesystem::file_size(big) / 2));
    const std::string garbage = dir.filePath("garbage.png").toStdString();
    std::ofstream(garbage, std::ios::binary) << std::string(5000, '\x89');
    const std::string text = dir.filePath("notes.txt").toStdString();
    std::ofstream(text) << "not a picture";
    const std::string missing = dir.filePath("missing.jpg").toStdString();

    const QColor window = preview->palette().color(QPalette::Window);
    for (const std::string& path : {truncated, garbage, text, missing}) {
        SCOPED_TRACE(path);
        // A good picture is shown before each bad file, so an empty pane afterwards proves that
        // the bad file cleared it, not that it was empty all along.
        preview->SetFile(good);
        ASSERT_TRUE(WaitShown(good));
        preview->SetFile(path);
        ASSERT_TRUE(WaitIdle());
        QTest::qWait(100);
        EXPECT_TRUE(preview->CurrentPath().empty());
        EXPECT_TRUE(preview->Image().isNull());
        EXPECT_EQ(CentreOf(*preview), window);
    }

    // A picture cut in its data shows what could be decoded, or nothing; it never crashes.
    preview->SetFile(halfData);
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(100);
    EXPECT_TRUE(preview->CurrentPath().empty() || preview->CurrentPath() == halfData);
    // Path and picture go together: a current path without an image, or an image without a path,
    // would be a broken state.
    EXPECT_EQ(preview->Image().isNull(), preview->CurrentPath().empty());
}

TEST_F(ImagePreviewFileTest, HistogramBoxFollowsTheMenuAndThePaneWidth)
{
    // The context menu exists only in panes with settings enabled, so this has to come before any
    // menu use.
    preview->EnableSettings(true);
    const std::string path = WriteJpeg(dir, "grey.jpg", {64, 48}, QColor(128, 128, 128));
    // One pixel wider than 400, the width at which the small histogram box is still used, as the
    // resize further down shows.
    preview->resize(401, 300);
    preview->SetFile(path);
    ASSERT_TRUE(WaitShown(path));
    EXPECT_FALSE(preview->GetShowHistogram());
    EXPECT_TRUE(preview->HistogramRect().isEmpty());

    // Switched on through the context menu, as the user does it.
    const auto chooseFromMenu = [&](int command) {
        bool chosen = false;
        // The menu opened by the release event holds up sendEvent until it closes, so the choice
        // is scheduled beforehand and runs in the menu's own event loop. Closing the menu lets
        // sendEvent return, and only then is chosen read.
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* action : menu->actions())
                if (MenuItemCommand(action) == command) {
                    chosen = true;
                    action->trigger();
                }
            menu->close();
        });
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10),
                            preview->mapToGlobal(QPointF(10, 10)), Qt::RightButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(preview.get(), &release);
        return chosen;
    };
    ASSERT_TRUE(chooseFromMenu(ID_PREVIEW_SHOW_HISTOGRAM));
    EXPECT_TRUE(preview->GetShowHistogram());
    EXPECT_EQ(preview->HistogramRect(), QRect(401 - 271, 300 - 144, 271, 144));
    QImage shot = preview->grab().toImage();
    EXPECT_EQ(shot.pixelColor(401 - 271, 299), QColor(Qt::white)) << "the frame";
    EXPECT_EQ(shot.pixelColor(401 - 271 + 4, 300 - 144 + 4), QColor(Qt::black)) << "inside";
    // A grey picture fills one bin: its bar reaches the top of the drawing area.
    bool bar = false;
    // Scans a whole row 100 pixels above the drawing area's bottom edge, from x = 138 to 392, so
    // the test does not depend on which column the grey level falls in.
    for (int x = 401 - 271 + 8; x < 401 - 8; ++x)
        bar = bar || shot.pixelColor(x, 300 - 8 - 100) != QColor(Qt::black);
    EXPECT_TRUE(bar) << "the grey level's bar is drawn";

    preview->resize(400, 300);
    EXPECT_EQ(preview->HistogramRect(), QRect(400 - 143, 300 - 80, 143, 80)) << "small box";

    ASSERT_TRUE(chooseFromMenu(ID_PREVIEW_SHOW_HISTOGRAM));
    EXPECT_FALSE(preview->GetShowHistogram());
    EXPECT_TRUE(preview->HistogramRect().isEmpty());
    shot = preview->grab().toImage();
    // The bottom right corner belonged to the box a moment ago, so it must be background again.
    EXPECT_EQ(shot.pixelColor(399, 299), preview->BackgroundColour());

    // The browser's switch.
    preview->SetShowHistogram(true);
    EXPECT_FALSE(preview->HistogramRect().isEmpty());

    // Panes of dialogs offer no menu.
    CImagePreview dialogPane;
    EXPECT_EQ(dialogPane.CreateContextMenu(), nullptr);
}

TEST_F(ImagePreviewFileTest, BackgroundColourIsTheStoredSettingInTheBrowserOnly)
{
    const QColor window = preview->palette().color(QPalette::Window);
    EXPECT_EQ(CentreOf(*preview), window) << "dialogs use the window colour";
    preview->EnableSettings(true);
    EXPECT_EQ(CentreOf(*preview), QColor(0xC0, 0xC0, 0xC0)) << "the default setting";

    app.WriteProfileInt("Image Browser", "Preview Background", 0x0000FF);  // red, 0x00BBGGRR
    // Calling it again makes the pane read the stored value anew; writing the setting alone does
    // not tell the pane.
    preview->EnableSettings(true);
    EXPECT_EQ(CentreOf(*preview), QColor(Qt::red));

    // Chosen with the colour dialog from the context menu: stored and shown.
    ModalDialogDriver driver({[](QWidget* modal) {
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        if (!dialog) return false;
        EXPECT_EQ(dialog->currentColor(), QColor(Qt::red)) << "starts at the current colour";
        dialog->setCurrentColor(QColor(0, 0x80, 0));
        dialog->accept();
        return true;
    }});
    std::unique_ptr<QMenu> menu = preview->CreateContextMenu();
    ASSERT_NE(menu, nullptr);
    QAction* colour = nullptr;
    for (QAction* action : menu->actions())
        if (MenuItemCommand(action) == ID_PREVIEW_BACKGROUND_COLOUR) colour = action;
    ASSERT_NE(colour, nullptr);
    colour->trigger();
    EXPECT_EQ(driver.Done(), 1u);
    // Stored as 0x00BBGGRR, so a green of 0x80 sits in the middle byte: 0x80 << 8 = 0x008000.
    EXPECT_EQ(app.GetProfileInt("Image Browser", "Preview Background", 0), 0x008000u);
    EXPECT_EQ(CentreOf(*preview), QColor(0, 0x80, 0));
}

TEST_F(ImagePreviewFileTest, DoubleClickOpensTheViewerAndAnUnreadableMovieLeavesThePaneEmpty)
{
    std::string viewed;
    preview->SetViewFileHandler([&](const std::string& path) { viewed = path; });
    const auto doubleClick = [&] {
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(50, 50),
                          preview->mapToGlobal(QPointF(50, 50)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // sendEvent delivers the click before it returns, so the handler's result can be checked
        // at once.
        QApplication::sendEvent(preview.get(), &click);
    };
    const std::string path = WriteJpeg(dir, "view.jpg", {64, 48}, Qt::red);
    preview->SetFile(path);
    ASSERT_TRUE(WaitShown(path));
    doubleClick();
    EXPECT_EQ(viewed, path);

    // A movie whose frame size cannot be read empties the pane, with nothing said; a double
    // click then does nothing.
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{};
    });
    const std::string movie = dir.filePath("clip.avi").toStdString();
    std::ofstream(movie, std::ios::binary) << "RIFF";
    preview->SetFile(movie);
    // Unlike a still picture, a movie becomes the current path immediately; it is dropped again
    // once its frame size proves unreadable.
    EXPECT_EQ(preview->CurrentPath(), movie);
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview->CurrentPath().empty(); }, kWaitMs));
    EXPECT_FALSE(preview->IsPlayingMovie());
    // Forgets the path from the first double click, which would otherwise look like a second call
    // of the handler.
    viewed.clear();
    doubleClick();
    EXPECT_TRUE(viewed.empty());
    EXPECT_TRUE(messages.empty());
}
