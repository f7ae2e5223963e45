/*
 * Checks how the user picks which pictures to download, first on the plain functions for thumbnail
 * order and day states, then on the dialog itself. The dialog's Images() holds the selected flags;
 * the thumbnails and the day boxes both show and change those flags, so most tests act on one side
 * and read the other. Input goes in as mouse and key events sent to the widgets. Modal runs queue
 * their actions before exec() starts, and the actions close the dialog with button 1 to accept or
 * 2 to reject. FakeSource supplies the thumbnails and counts how often each is requested.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <functional>
#include <map>

#include "framework/ResourceUi.h"
#include "main/download/TransfererDOS.h"
#include "main/download/ui/SelectImagesDlg.h"
#include "platform/Resources.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"

namespace {

// A picture source that paints every thumbnail in one colour per file and counts the requests.
class FakeSource : public ITransferer
{
public:
    // The tests use only GetThumbnail; the other overrides give fixed answers and touch no files.
    bool Connect() override { return true; }
    void Disconnect(TransferItemList*) override {}
    bool ListFiles(TransferItemList&, const std::string&) override { return true; }
    bool TransferFile(bool, TransferItemList&, size_t) override { return false; }

    // The request is counted before the colour is looked up, so a file without a colour counts
    // too. It gets a null image, which stands for a source that has no thumbnail.
    QImage GetThumbnail(const TransferItem& item) override
    {
        ++requests[item.source];
        const auto colour = colours.find(item.source);
        if (colour == colours.end()) return {};
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(colour->second);
        return image;
    }

    int TotalRequests() const
    {
        int total = 0;
        for (const auto& [source, count] : requests) total += count;
        return total;
    }

    std::map<std::string, QColor> colours;
    // Reading with [] adds a zero entry, so a test that asks whether a file was never requested
    // uses count() instead.
    std::map<std::string, int> requests;
};

TransferItem Picture(const std::string& source, OleDate date, bool selected = true)
{
    TransferItem item;
    item.source = source;
    item.date = date;
    item.selected = selected;
    return item;
}

// The hour defaults to noon. Passing another one gives pictures of the same day a different time.
OleDate Day(int year, int month, int day, int hour = 12)
{
    return OleDate::FromParts(year, month, day, hour);
}

// Gives no sign when the time runs out, so a caller must check its condition again afterwards.
// processEvents returns at once when nothing is pending, so the loop polls until the condition
// holds or the limit passes.
void RunEventsUntil(const std::function<bool()>& done, int milliseconds = 3000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs the dialog modally; actions get the shown dialog and must end it. A dialog the actions
// left open is cancelled so that a failing test never hangs.
int RunModal(QDialog& dialog, const std::function<void(QDialog&)>& actions)
{
    // Capturing by reference is sound because exec() below runs the queued call while both
    // arguments are still alive.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        EXPECT_EQ(modal, &dialog);
        // Handles the events still pending from showing the dialog before the actions look at it.
        QCoreApplication::processEvents();
        actions(dialog);
        if (dialog.isVisible()) dialog.reject();
    });
    return dialog.exec();
}

// A failed ASSERT leaves only this function, so the caller carries on after it.
void ClickButton(QWidget* dialog, int id)
{
    auto* button = FindControl<QPushButton>(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

// Gives -1 for a path that is not listed. A path has at most one row, so the first match is the
// only one.
int RowOf(const CSelectImagesCtrl* list, const std::string& source)
{
    for (int row = 0; row < list->PictureCount(); ++row)
        if (list->PictureAt(row)->source == source) return row;
    return -1;
}

// A left click on the picture's thumbnail, as the user makes it.
void ClickPicture(CSelectImagesCtrl* list, const std::string& source)
{
    const int row = RowOf(list, source);
    ASSERT_GE(row, 0) << source;
    // The view may put off its layout, and visualRect would then return an outdated or empty
    // rectangle. Laying out now gives the real position.
    list->doItemsLayout();
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    ASSERT_TRUE(rect.isValid());
    const QPoint at = rect.center();
    const QPoint global = list->viewport()->mapToGlobal(at);
    // The buttons argument is the state after the event: left is held after the press and nothing
    // is held after the release. Both go to the viewport, whose coordinates visualRect uses.
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &release);
}

// The user presses the space bar on a day entry, which flips its box as a click on it does.
void ToggleDay(QListWidget* days, int row)
{
    // The space bar acts on the current entry, so the row must be made current first.
    days->setCurrentRow(row);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(days, &press);
}

std::vector<Qt::CheckState> DayChecks(const QListWidget* days)
{
    std::vector<Qt::CheckState> checks;
    for (int row = 0; row < days->count(); ++row) checks.push_back(days->item(row)->checkState());
    return checks;
}

// The dialogs keep a pointer to m_source. As a fixture member it outlives each dialog, which is
// local to a test body.
class SelectImagesDlgTest : public ::testing::Test
{
protected:
    testsupport::EnglishTexts m_english;
    FakeSource m_source;
};

}  // namespace

// Each pair is tested both ways round, and an item against itself must give false. Sorting needs
// this strict order: a comparison that is true in both directions would break it.
TEST(SelectImagesLogicTest, ThumbnailOrder)
{
    struct Case
    {
        TransferItem a, b;
        bool aFirst;
    };
    const Case cases[] = {
        {Picture("/b.jpg", Day(2021, 5, 1)), Picture("/a.jpg", Day(2021, 5, 2)), true},
        {Picture("/b.jpg", Day(2021, 5, 2)), Picture("/a.jpg", Day(2021, 5, 1)), false},
        // Equal dates and two null dates fall back to the path, byte by byte.
        {Picture("/b.jpg", Day(2021, 5, 1)), Picture("/a.jpg", Day(2021, 5, 1)), false},
        {Picture("/a.jpg", OleDate::NullDate()), Picture("/b.jpg", OleDate::NullDate()), true},
        {Picture("/Z.jpg", OleDate::NullDate()), Picture("/a.jpg", OleDate::NullDate()), true},
        {Picture("/a.jpg", OleDate::NullDate()), Picture("/\xC3\xA9.jpg", OleDate::NullDate()),
         true},
    };
    // The last two cases pin the byte order. 'Z' is 0x5A and comes before 'a', 0x61, so case is
    // not folded. 0xC3 must come after 'a', which holds only for unsigned bytes; as a signed char
    // it would be -61 and come first.
    for (const Case& c : cases) {
        EXPECT_EQ(ThumbnailOrderLess(c.a, c.b), c.aFirst) << c.a.source << " " << c.b.source;
        EXPECT_EQ(ThumbnailOrderLess(c.b, c.a), !c.aFirst) << c.a.source << " " << c.b.source;
    }
    const TransferItem same = Picture("/a.jpg", Day(2020, 1, 1));
    EXPECT_FALSE(ThumbnailOrderLess(same, same));
}

// A day is all, some or none selected, depending on its pictures' flags, and the time of day plays
// no part: the pictures at 8 and at 20 o'clock fall on one day.
TEST(SelectImagesLogicTest, DayStatesFollowTheFlags)
{
    TransferItemList pictures = {
        Picture("/1.jpg", Day(2021, 5, 1, 8)),
        Picture("/2.jpg", Day(2021, 5, 1, 20)),
        Picture("/3.jpg", Day(2021, 5, 2), false),
        Picture("/4.jpg", Day(2021, 5, 2)),
        Picture("/5.jpg", OleDate{}),
        Picture("/6.jpg", OleDate::NullDate(), false),
    };
    const PictureDay first = DayOfPicture(Day(2021, 5, 1));
    const PictureDay second = DayOfPicture(Day(2021, 5, 2));
    // Invalid and null dates share the one day without a date, which sorts last.
    EXPECT_EQ(DayOfPicture(OleDate{}), DayOfPicture(OleDate::NullDate()));
    EXPECT_FALSE(DayOfPicture(OleDate{}).valid);
    EXPECT_LT(second, PictureDay{});

    DayStates states = ComputeDayStates(pictures);
    // The second day has picture 3 off and picture 4 on, and the day without a date has 5 on and 6
    // off, so both count as partly selected.
    EXPECT_EQ(states, (DayStates{{first, DayAllSelected},
                                 {second, DaySomeSelected},
                                 {PictureDay{}, DaySomeSelected}}));

    // Clearing the first day and ticking the day without a date touches only their pictures.
    DayStates changed = states;
    changed[first] = DayNoneSelected;
    changed[PictureDay{}] = DayAllSelected;
    // Both the old and the new states are passed, so a day whose state is the same in both is left
    // alone. The second day stays partly selected, with picture 3 off and picture 4 on, where a
    // rewrite of the whole day would lose that mix.
    ApplyDayStates(pictures, states, changed);
    std::vector<bool> flags;
    for (const TransferItem& picture : pictures) flags.push_back(picture.selected);
    EXPECT_EQ(flags, (std::vector<bool>{false, false, false, true, true, true}));
    // Computing the states anew from the flags gives back exactly what was applied.
    EXPECT_EQ(ComputeDayStates(pictures), changed);
}

// The list shows the pictures sorted, while Images() keeps the order in which they were put in. A
// row number is therefore not an index into Images().
TEST_F(SelectImagesDlgTest, UncheckingAPictureAndOkLeavesItUnselected)
{
    TransferItemList files = {Picture("/card/c.jpg", Day(2021, 5, 1)),
                              Picture("/card/a.jpg", Day(2021, 5, 1)),
                              Picture("/card/b.jpg", Day(2021, 5, 2))};
    CSelectImagesDlg dialog(nullptr, &m_source);
    dialog.Images() = files;
    const int result = RunModal(dialog, [&](QDialog& shown) {
        CSelectImagesCtrl* list = dialog.ThumbnailList();
        ASSERT_EQ(FindControl(&shown, IDC_SELECT_IMAGES_LIST), list);
        // Same day: by path.
        ASSERT_EQ(list->PictureCount(), 3);
        EXPECT_EQ(list->PictureAt(0)->source, "/card/a.jpg");
        EXPECT_EQ(list->PictureAt(1)->source, "/card/c.jpg");
        EXPECT_EQ(list->PictureAt(2)->source, "/card/b.jpg");
        ClickPicture(list, "/card/c.jpg");
        ClickButton(&shown, 1);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(dialog.Images().size(), 3u);
    // Index 0 is c.jpg, the picture clicked, although the list shows it in row 1.
    EXPECT_FALSE(dialog.Images()[0].selected);
    EXPECT_TRUE(dialog.Images()[1].selected);
    EXPECT_TRUE(dialog.Images()[2].selected);
}

TEST_F(SelectImagesDlgTest, TheCallerGetsTheFlagsBackOnOkOnly)
{
    TransferItemList files = {Picture("/card/a.jpg", Day(2021, 5, 1)),
                              Picture("/card/b.jpg", Day(2021, 5, 1))};
    // SelectPicturesToDownload opens a dialog of its own, so the queued call finds it as the
    // active modal widget. The button id is captured by value because it is a parameter of this
    // lambda.
    const auto runWith = [&](int closeWith) {
        QTimer::singleShot(0, [closeWith] {
            auto* shown = qobject_cast<CSelectImagesDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            QCoreApplication::processEvents();
            ClickPicture(shown->ThumbnailList(), "/card/b.jpg");
            ClickButton(shown, closeWith);
        });
        return SelectPicturesToDownload(nullptr, files, &m_source);
    };

    // Button 2 cancels: the function returns false and the click on b.jpg leaves no trace in the
    // caller's list.
    EXPECT_FALSE(runWith(2));
    EXPECT_TRUE(files[0].selected);
    EXPECT_TRUE(files[1].selected);

    // The second dialog starts from the unchanged flags, so the same click clears b.jpg again and
    // this time OK passes it on.
    EXPECT_TRUE(runWith(1));
    EXPECT_TRUE(files[0].selected);
    EXPECT_FALSE(files[1].selected);
}

TEST_F(SelectImagesDlgTest, DayBoxesShowAndChangeTheirPictures)
{
    CSelectImagesDlg dialog(nullptr, &m_source);
    dialog.Images() = {
        Picture("/card/1.jpg", Day(2021, 5, 1)), Picture("/card/2.jpg", Day(2021, 5, 1, 18)),
        Picture("/card/3.jpg", Day(2021, 5, 2)), Picture("/card/4.jpg", Day(2021, 5, 2)),
        Picture("/card/5.jpg", OleDate{}),       Picture("/card/6.jpg", OleDate::NullDate())};
    // Reads the dialog's flags at the moment of the call, which lets the steps below check them
    // while the dialog is still open.
    const auto flags = [&] {
        std::vector<bool> result;
        for (const TransferItem& picture : dialog.Images()) result.push_back(picture.selected);
        return result;
    };
    RunModal(dialog, [&](QDialog& shown) {
        QListWidget* days = dialog.DayList();
        ASSERT_EQ(FindControl(&shown, IDC_DAY_LIST), days);
        // Two days and the one day without a date, all ticked.
        ASSERT_EQ(days->count(), 3);
        EXPECT_EQ(days->item(2)->text(), QStringLiteral("No date"));
        EXPECT_EQ(DayChecks(days),
                  (std::vector<Qt::CheckState>{Qt::Checked, Qt::Checked, Qt::Checked}));

        // One picture cleared: its day is partly ticked.
        ClickPicture(dialog.ThumbnailList(), "/card/2.jpg");
        // Picture 1 is still selected and picture 2 is not, so one of two makes the day partly
        // ticked. The other days keep their boxes.
        EXPECT_EQ(DayChecks(days),
                  (std::vector<Qt::CheckState>{Qt::PartiallyChecked, Qt::Checked, Qt::Checked}));

        // A partly ticked day is cleared as a whole, then ticked as a whole.
        ToggleDay(days, 0);
        // Clearing turns off picture 1, the last one still selected on that day; picture 2 was off
        // already.
        EXPECT_EQ(flags(), (std::vector<bool>{false, false, true, true, true, true}));
        EXPECT_EQ(days->item(0)->checkState(), Qt::Unchecked);
        ToggleDay(days, 0);
        EXPECT_EQ(flags(), (std::vector<bool>{true, true, true, true, true, true}));
        EXPECT_EQ(days->item(0)->checkState(), Qt::Checked);

        // A ticked day is cleared.
        ToggleDay(days, 2);
        EXPECT_EQ(flags(), (std::vector<bool>{true, true, true, true, false, false}));
        EXPECT_EQ(DayChecks(days),
                  (std::vector<Qt::CheckState>{Qt::Checked, Qt::Checked, Qt::Unchecked}));
        ClickButton(&shown, 1);
    });
}

// The list of four names one path twice. The buttons work on the files and not on the thumbnails,
// so the repeated a.jpg at index 3 changes along with the others.
TEST_F(SelectImagesDlgTest, SelectButtonsChangeEveryPicture)
{
    CSelectImagesDlg dialog(nullptr, &m_source);
    dialog.Images() = {
        Picture("/card/a.jpg", Day(2021, 5, 1)), Picture("/card/b.mov", Day(2021, 5, 1)),
        Picture("/card/c.thm", Day(2021, 5, 2)), Picture("/card/a.jpg", Day(2021, 5, 1))};
    const auto flags = [&] {
        std::vector<bool> result;
        for (const TransferItem& picture : dialog.Images()) result.push_back(picture.selected);
        return result;
    };
    RunModal(dialog, [&](QDialog& shown) {
        // A second file under a listed path gets no second thumbnail.
        EXPECT_EQ(dialog.ThumbnailList()->PictureCount(), 3);
        ClickButton(&shown, IDC_SELECT_NONE);
        EXPECT_EQ(flags(), (std::vector<bool>{false, false, false, false}));
        EXPECT_EQ(DayChecks(dialog.DayList()),
                  (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::Unchecked}));
        ClickButton(&shown, IDC_SELECT_ALL);
        EXPECT_EQ(flags(), (std::vector<bool>{true, true, true, true}));
        // Only pictures and movies stay selected.
        ClickButton(&shown, IDC_DESELECT_OTHER_FILES);
        // The .thm file is the only one cleared. It is also the only file of the second day, so
        // that day's box ends up empty while the first stays ticked.
        EXPECT_EQ(flags(), (std::vector<bool>{true, true, false, true}));
        EXPECT_EQ(DayChecks(dialog.DayList()),
                  (std::vector<Qt::CheckState>{Qt::Checked, Qt::Unchecked}));
        ClickButton(&shown, 2);
    });
}

// Shown without a modal loop: repaints wait for the window's update timer, which does not fire
// inside a handler of the modal loop while the test holds it.
TEST_F(SelectImagesDlgTest, ThumbnailsComeFromTheSourceWhenTheyComeIntoView)
{
    CSelectImagesDlg dialog(nullptr, &m_source);
    for (int i = 0; i < 1000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/card/IMG_%04d.JPG", i);
        // A hundred pictures share each day, so i = 250 falls on 3 May. With the zero-padded
        // names, sorting by date and then by path keeps the order of creation, and row i shows
        // picture i.
        dialog.Images().push_back(Picture(name, Day(2021, 5, 1 + i / 100)));
        // The step of 37 gives each file a colour of its own, so a thumbnail shown in the wrong
        // row would be noticed.
        m_source.colours[name] = QColor::fromRgb(static_cast<QRgb>(0x100000 + i * 37));
    }
    // The first picture has no thumbnail: it shows the window colour.
    m_source.colours.erase("/card/IMG_0000.JPG");

    dialog.show();
    CSelectImagesCtrl* list = dialog.ThumbnailList();
    ASSERT_EQ(list->PictureCount(), 1000);
    RunEventsUntil([&] { return !list->ThumbnailAt(1).isNull(); });

    const QImage first = list->ThumbnailAt(0);
    const QImage second = list->ThumbnailAt(1);
    // Even a file without a thumbnail ends with a finished square in the background colour. A null
    // image means that it has not been fetched yet.
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second.size(), QSize(100, 100));
    // Scaled to fit and centred on the square: 160x120 becomes 100x75.
    EXPECT_EQ(second.pixelColor(50, 50), m_source.colours["/card/IMG_0001.JPG"]);
    // The scale is 100/160, which makes the height 75 and leaves bands of about 12 pixels above
    // and below. Row 5 lies in the upper band and row 50 in the picture.
    EXPECT_EQ(second.pixelColor(50, 5), list->palette().color(QPalette::Base));
    EXPECT_EQ(first.pixelColor(50, 50), list->palette().color(QPalette::Base));

    // Only what is in view was asked for, once each.
    EXPECT_GT(m_source.TotalRequests(), 1);
    // The number in view depends on the window's size, so the test sets only a ceiling far below
    // the 1000 pictures.
    EXPECT_LT(m_source.TotalRequests(), 200);
    EXPECT_EQ(m_source.requests["/card/IMG_0001.JPG"], 1);
    EXPECT_EQ(m_source.requests.count("/card/IMG_0999.JPG"), 0u);

    // Scrolling to the end fetches the last ones.
    list->scrollToBottom();
    RunEventsUntil([&] { return !list->ThumbnailAt(999).isNull(); });
    // RunEventsUntil also returns on a timeout, hence the second check before the pixels are read.
    ASSERT_FALSE(list->ThumbnailAt(999).isNull());
    EXPECT_EQ(list->ThumbnailAt(999).pixelColor(50, 50), m_source.colours["/card/IMG_0999.JPG"]);
    // Jumping to the end must not fetch the rows passed over, so the total stays far below 1000
    // here as well.
    EXPECT_LT(m_source.TotalRequests(), 400);

    ClickButton(&dialog, 2);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// Card files that Qt cannot read show their real picture in the picker: a raw file its
// embedded preview, a movie its ".thm" companion. They are read off the window's thread.
TEST_F(SelectImagesDlgTest, CardThumbnailsComeFromTheFullLoaderOffTheWindowsThread)
{
    const std::string nef = testsupport::FixturePath("Nikon.nef");
    REQUIRE_FIXTURE(nef);
    QTemporaryDir card;
    ASSERT_TRUE(card.isValid());
    const std::string root = card.path().toStdString();
    const std::string raw = root + "/DSC_0001.NEF";
    const std::string movie = root + "/MVI_0002.AVI";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(nef), QString::fromStdString(raw)));
    {
        // The braces close the file, and so write it out, before the dialog reads it.
        QFile bytes(QString::fromStdString(movie));
        ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
        // With content that is not a movie, the picture can come only from the companion file.
        bytes.write("no player opens this");
    }
    QImage red(160, 120, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The format is named because Qt cannot derive it from the ending .THM.
    ASSERT_TRUE(red.save(QString::fromStdString(root + "/MVI_0002.THM"), "JPEG", 90));

    CTransfererDOS dos;
    CSelectImagesDlg dialog(nullptr, &dos);
    // The counters are atomic because the maker below runs on other threads than the one that
    // reads them.
    std::atomic<int> onWindowThread{0}, made{0};
    QThread* const windowThread = QThread::currentThread();
    // Set before the pictures are added and the dialog is shown, so no thumbnail is made without
    // being counted.
    dialog.ThumbnailList()->SetCardThumbnailMaker([&](const std::string& path) {
        if (QThread::currentThread() == windowThread) ++onWindowThread;
        ++made;
        return CTransfererDOS::MakeThumbnail(path);
    });
    dialog.Images().push_back(Picture(raw, Day(2021, 5, 1, 10)));
    dialog.Images().push_back(Picture(movie, Day(2021, 5, 1, 11)));
    dialog.show();
    CSelectImagesCtrl* list = dialog.ThumbnailList();
    ASSERT_EQ(list->PictureCount(), 2);
    const int rawRow = RowOf(list, raw), movieRow = RowOf(list, movie);
    // Both thumbnails must be there before the counters are compared. The limit is 20 seconds
    // instead of the default 3, since here real files are read and decoded.
    RunEventsUntil(
        [&] {
            return !list->ThumbnailAt(rawRow).isNull() && !list->ThumbnailAt(movieRow).isNull();
        },
        20000);
    // Two calls for two files: each thumbnail is made once, however often the list is repainted
    // while waiting.
    EXPECT_EQ(made.load(), 2);
    EXPECT_EQ(onWindowThread.load(), 0);

    // The raw file's preview (dark in this sample) is centred on the square in its own shape.
    const QImage rawThumbnail = list->ThumbnailAt(rawRow);
    ASSERT_FALSE(rawThumbnail.isNull());
    EXPECT_LT(rawThumbnail.pixelColor(50, 50).lightness(), 40);
    EXPECT_EQ(rawThumbnail.pixelColor(50, 5), list->palette().color(QPalette::Base));
    // The movie shows its companion's red picture.
    const QColor middle = list->ThumbnailAt(movieRow).pixelColor(50, 50);
    // JPEG is lossy, so the red is tested by range and not for an exact value.
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 60);

    ClickButton(&dialog, 2);
}
