// The viewer window's input as the user meets it: the context menu of a right click (stand-alone
// or not, crop mode, the external editors' item), the accelerator keys, the arrows that scroll or
// move through the list, the wheel, leaving by Escape and double click, and the pointer that
// hides a second after the mouse stops but never under a dialog.
#include <QContextMenuEvent>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>

#include "framework/QvLocalization.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/viewer/OsdText.h"
#include "main/viewer/ui/tests/ViewerWindowSupport.h"
#include "resources/TextIds.h"
#include "testsupport/WindowCloser.h"

namespace {

using viewertest::Key;
using viewertest::Mouse;
using viewertest::Spin;
using viewertest::SpinUntil;
using viewertest::Wheel;

// The tests make small picture files, open the viewer on them through Run and work on it inside
// the step handed to Run, sending Qt key, mouse, wheel and context menu events and then reading
// the viewer's state. What can be known only after the viewer is left, such as Run's result, is
// checked once Run returns. RightClick is the shared way into the menus: its callback looks at the
// open menu and answers with the command to choose, which FindCommand turns into an item. Message
// boxes are read from m_messages, which also holds the viewer's opening hint. Most steps build on
// the state the one before left, so their order matters.
class ViewerInputTest : public viewertest::ViewerWindowTest
{
};

// Searches depth first in menu order and returns the first match. An item that opens a sub-menu is
// not compared itself, only what lies inside it. The result is null when no item carries the
// command, which the tests use to show that an item is absent.
QAction* FindCommand(QMenu* menu, int command)
{
    for (QAction* item : menu->actions()) {
        if (QMenu* sub = item->menu()) {
            if (QAction* found = FindCommand(sub, command)) return found;
        } else if (MenuItemCommand(item) == command) {
            return item;
        }
    }
    return nullptr;
}

// Right-clicks the viewer, hands the menu that pops up to look() and chooses the item of the
// command it returns (0: none; the menu is closed with Escape).
void RightClick(CImageViewer& viewer, const std::function<int(QMenu&)>& look)
{
    // Shared by the timer's slot and the check at the end: it lets one tick alone act on the menu
    // and records that a menu came up at all.
    bool looked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Ticks before the menu is on the screen do nothing, and so do those after the first
        // visit. The latter matters because SpinUntil below keeps the event loop, and with it this
        // timer, running.
        if (!menu || !menu->isVisible() || looked) return;
        looked = true;
        const int command = look(*menu);
        // Command 0 skips the search. A command that the menu does not hold ends the same way,
        // with Escape and without a failure here, so the caller has to check the effect of its
        // choice.
        QAction* item = command ? FindCommand(menu, command) : nullptr;
        if (!item) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        // A command inside a sub-menu is chosen there.
        QMenu* holder = menu;
        // For an item directly in the menu no sub-menu matches and holder stays the menu itself.
        for (QAction* top : menu->actions())
            if (top->menu() && top->menu()->actions().contains(item)) holder = top->menu();
        if (holder != menu) {
            // The Right key opens the sub-menu of the active item, so that item is made active
            // first. The wait is needed because the Return key below must reach a sub-menu that is
            // already showing.
            menu->setActiveAction(holder->menuAction());
            QTest::keyClick(menu, Qt::Key_Right);
            EXPECT_TRUE(SpinUntil([&] { return holder->isVisible(); }));
        }
        // Return triggers whatever item is active, so the wanted one is made active just before
        // the key.
        holder->setActiveAction(item);
        QTest::keyClick(holder, Qt::Key_Return);
    });
    // The timer has to run before the event is sent: the menu is answered from the timer while
    // sendEvent is still at work, and looked is checked right after it returns.
    poll.start(5);
    const QPoint at(100, 100);
    // The event takes the same point twice, in the viewer's coordinates and in the screen's, where
    // a menu is placed.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewer.mapToGlobal(at));
    QApplication::sendEvent(&viewer, &event);
    // Without this a menu that never opened would pass unnoticed, since the expectations inside
    // look would simply not run.
    EXPECT_TRUE(looked) << "no menu popped up";
}

// Gives -1 past the end of the menu, so a menu that is too short fails the caller's comparison
// instead of being read out of range. The index must not be negative.
int CommandAt(const QMenu& menu, int index)
{
    const QList<QAction*> items = menu.actions();
    return index < items.size() ? MenuItemCommand(items[index]) : -1;
}

// Runs the same picture as a stand-alone viewer and as one that is not. The callback returns the
// menu's default command, so RightClick chooses it and Run's result shows where it led: true after
// ID_BROWSE, false after ID_CLOSE.
TEST_F(ViewerInputTest, TheContextMenuLeadsToTheBrowserOnlyFromAStandAloneViewer)
{
    const std::string path = MakePicture("menu.png", 100, 80);
    for (const bool standAlone : {true, false}) {
        SCOPED_TRACE(standAlone);
        // Stays empty if the step never runs, so the comparison after Run fails for a step that
        // was skipped as well as for a viewer that was not left.
        std::optional<bool> left;
        const bool result = Run(
            {path}, path,
            [&](CImageViewer& viewer) {
                RightClick(viewer, [&](QMenu& menu) -> int {
                    const int defaultCommand = MenuItemCommand(menu.defaultAction());
                    if (standAlone) {
                        EXPECT_EQ(CommandAt(menu, 0), ID_BROWSE);
                        EXPECT_TRUE(menu.actions()[1]->isSeparator());
                        EXPECT_EQ(defaultCommand, ID_BROWSE);
                    } else {
                        EXPECT_EQ(FindCommand(&menu, ID_BROWSE), nullptr);
                        // With the browse item gone its separator has to go too, or the menu would
                        // open with a line.
                        EXPECT_FALSE(menu.actions()[0]->isSeparator());
                        EXPECT_EQ(defaultCommand, ID_CLOSE);
                    }
                    // Without a browser behind the viewer there are no albums: neither item.
                    EXPECT_EQ(FindCommand(&menu, ID_ALBUM_ADD_SELECTION), nullptr);
                    EXPECT_EQ(FindCommand(&menu, ID_ALBUM_REMOVE_SELECTION), nullptr);
                    const QList<QAction*> items = menu.actions();
                    // Starts at 1 because each item is compared with the one before it. Two
                    // separators in a row would mean that a group between them came out empty.
                    for (qsizetype i = 1; i < items.size(); ++i)
                        EXPECT_FALSE(items[i]->isSeparator() && items[i - 1]->isSeparator()) << i;
                    // No editor set up: one item that leads to the preferences.
                    EXPECT_EQ(FindCommand(&menu, ID_VIEWER_EDITORS_MARK), nullptr);
                    // A missing item gives a readable "(none)", so the comparison fails with a
                    // clear message and no null item is touched.
                    const auto text = [&](int command) {
                        QAction* item = FindCommand(&menu, command);
                        return item ? item->text().toStdString() : std::string("(none)");
                    };
                    // A missing item counts as not checked, so EXPECT_TRUE on this demands both
                    // that the item is there and that it is checked.
                    const auto checked = [&](int command) {
                        QAction* item = FindCommand(&menu, command);
                        return item && item->isChecked();
                    };
                    EXPECT_EQ(text(ID_EDITOR_FIRST), LoadResString(IDS_OPEN_WITH) + "...");
                    // The items say their keys; the slide show item what it does now.
                    EXPECT_EQ(text(ID_SLIDESHOW),
                              LoadResString(IDS_VIEWER_START_SLIDESHOW) + "\tS");
                    // Only the part from the tab on is compared, which is where a Qt menu text
                    // keeps the key; the label before it is not tested here.
                    EXPECT_EQ(text(ID_CLOSE).substr(text(ID_CLOSE).find('\t')), "\tEsc");
                    EXPECT_EQ(text(ID_EDIT_IPTC).substr(text(ID_EDIT_IPTC).find('\t')), "\tCtrl+I");
                    // Checks follow the state: zoom 100 %, the fit rule "shrink large".
                    EXPECT_TRUE(checked(ID_VIEWER_ZOOM_100));
                    EXPECT_FALSE(checked(ID_VIEWER_ZOOM_200));
                    EXPECT_TRUE(checked(ID_VIEWER_FIT_LARGE));
                    EXPECT_FALSE(checked(ID_VIEWER_FIT_SMALL));
                    return defaultCommand;
                });
                // The viewer's loop ends once this step returns.
                left = viewer.m_closePosted;
            },
            standAlone);
        // The default item was chosen: the viewer is left for the browser, or closed.
        EXPECT_EQ(left, std::optional<bool>(true));
        // ID_BROWSE makes Run return true and ID_CLOSE makes it return false, which here is the
        // same as standAlone.
        EXPECT_EQ(result, standAlone);
    }
}

// The S key starts the show, then the same command chosen from the menu stops it, so one test
// covers both the changed label and the switch back.
TEST_F(ViewerInputTest, TheSlideshowItemSaysStopWhileAShowRuns)
{
    const std::string a = MakePicture("a.png", 100, 80);
    const std::string b = MakePicture("b.png", 100, 80);
    Run({a, b}, a, [&](CImageViewer& viewer) {
        viewer.Options().useTransitions = false;
        Key(viewer, Qt::Key_S);
        ASSERT_TRUE(viewer.IsSlideshowRunning());
        RightClick(viewer, [&](QMenu& menu) {
            QAction* item = FindCommand(&menu, ID_SLIDESHOW);
            // A missing item reads as an empty text, which fails the comparison without touching a
            // null pointer.
            EXPECT_EQ(item ? item->text().toStdString() : std::string(),
                      LoadResString(IDS_VIEWER_STOP_SLIDESHOW) + "\tS");
            return ID_SLIDESHOW;
        });
        EXPECT_FALSE(viewer.IsSlideshowRunning());
    });
}

// Crop mode is left twice, once by its menu command and once by Escape. After each the mode must
// be off while m_closePosted is still false, which shows that the viewer itself stays open.
TEST_F(ViewerInputTest, CropModeHasItsOwnMenuAndEscapeLeavesOnlyCropMode)
{
    const std::string path = MakePicture("crop.png", 100, 80);
    Run({path}, path, [&](CImageViewer& viewer) {
        Key(viewer, Qt::Key_X);
        ASSERT_TRUE(viewer.IsCropMode());
        RightClick(viewer, [&](QMenu& menu) {
            EXPECT_EQ(CommandAt(menu, 0), ID_VIEWER_SAVE_SELECTION);
            // Nothing selected yet: nothing to save.
            EXPECT_FALSE(menu.actions()[0]->isEnabled());
            // The ordinary menu has ID_CLOSE, so its absence shows that this is crop mode's menu
            // and not the ordinary one with an item added.
            EXPECT_EQ(FindCommand(&menu, ID_CLOSE), nullptr);
            return ID_VIEWER_LEAVE_CROP_MODE;
        });
        EXPECT_FALSE(viewer.IsCropMode());
        EXPECT_FALSE(viewer.m_closePosted);

        Key(viewer, Qt::Key_X);
        ASSERT_TRUE(viewer.IsCropMode());
        // Outside crop mode the same key closes the viewer, as EscapeAndDoubleClickLeaveTheViewer
        // shows, so m_closePosted tells whether crop mode took the key for itself.
        Key(viewer, Qt::Key_Escape);
        EXPECT_FALSE(viewer.IsCropMode());
        EXPECT_FALSE(viewer.m_closePosted);
    });
}

TEST_F(ViewerInputTest, TheEditorItemWithoutAnEditorAsksForThePreferences)
{
    const std::string path = MakePicture("edit.png", 100, 80);
    Run({path}, path,
        [&](CImageViewer& viewer) { RightClick(viewer, [](QMenu&) { return ID_EDITOR_FIRST; }); });
    // Stops the test here if no box was recorded, because back() on an empty vector is undefined.
    // The last message is the one compared, since the viewer's opening hint may stand before it.
    ASSERT_FALSE(m_messages.empty());
    EXPECT_EQ(m_messages.back().text, LoadResString(IDS_VIEWER_NO_EDITOR_QUESTION));
}

TEST_F(ViewerInputTest, AcceleratorsRunTheirCommands)
{
    const std::string path = MakePicture("keys.png", 100, 80);
    Run({path}, path, [&](CImageViewer& viewer) {
        // A reference to the viewer's own settings, not a copy, so each condition below sees what
        // the key just changed.
        const CImageViewer::Settings& set = viewer.Options();
        struct Step
        {
            int key;
            Qt::KeyboardModifiers modifiers;
            std::function<bool()> holds;
            const char* what;
        };
        // Copied before any key is sent: the O step expects exactly one rotation from the starting
        // colour, while set.osdColor itself moves on.
        const uint32_t colour = set.osdColor;
        const Step steps[] = {
            {Qt::Key_I, {}, [&] { return set.osdFileInfo && set.osdFileInfoLevel == 0; }, "info 0"},
            {Qt::Key_I, {}, [&] { return set.osdFileInfo && set.osdFileInfoLevel == 1; }, "info 1"},
            {Qt::Key_I, Qt::ShiftModifier, [&] { return !set.osdFileInfo; }, "SHIFT: info off"},
            {Qt::Key_H, {}, [&] { return set.osdHistogram && set.osdHistogramType == 0; }, "hist"},
            {Qt::Key_C, {}, [&] { return !set.osdComment; }, "comment off"},
            {Qt::Key_A,
             {},
             [&] { return set.osdFileInfo && set.osdComment && set.osdHistogram; },
             "all on"},
            {Qt::Key_A,
             {},
             [&] { return !set.osdFileInfo && !set.osdComment && !set.osdHistogram; },
             "all off"},
            {Qt::Key_O, {}, [&] { return set.osdColor == RotateOsdColor(colour); }, "colour"},
            {Qt::Key_P, {}, [&] { return set.osdPixelInfo; }, "pixel info"},
            {Qt::Key_P, {}, [&] { return !set.osdPixelInfo; }, "pixel info off"},
            {Qt::Key_Plus, {}, [&] { return viewer.Geometry().Z == 1.5; }, "zoom in"},
            {Qt::Key_0, {}, [&] { return viewer.Geometry().Z == 1.0; }, "100 %"},
            // CTRL+P is printing, not the pixel display.
            {Qt::Key_P, Qt::ControlModifier, [&] { return !set.osdPixelInfo; }, "print"},
        };
        for (const Step& step : steps) {
            Key(viewer, step.key, step.modifiers);
            EXPECT_TRUE(step.holds()) << step.what;
        }
    });
}

// Small pictures first, which fit the window, so every arrow moves through the list; then a wide
// one, where the sideways arrows scroll until the edge is reached.
TEST_F(ViewerInputTest, ArrowsScrollAPictureAndMoveThroughTheListWhereItCannotScroll)
{
    const std::string a = MakePicture("a.png", 100, 80);
    const std::string b = MakePicture("b.png", 100, 80);
    const std::string c = MakePicture("c.png", 100, 80);
    Run({a, b, c}, a, [&](CImageViewer& viewer) {
        // The index starts at 0 and each row gives it after one more key: 1, 2, back to 1, back to
        // 0.
        const std::pair<int, int> steps[] = {
            {Qt::Key_Right, 1}, {Qt::Key_Down, 2}, {Qt::Key_Left, 1}, {Qt::Key_Up, 0}};
        for (const auto& [key, index] : steps) {
            Key(viewer, key);
            EXPECT_EQ(viewer.CurrentIndex(), index) << key;
        }
        // The wheel: towards the user the next picture, away the previous one.
        Wheel(viewer, -120, Qt::NoModifier);
        EXPECT_EQ(viewer.CurrentIndex(), 1);
        Wheel(viewer, 120, Qt::NoModifier);
        EXPECT_EQ(viewer.CurrentIndex(), 0);
    });

    // A picture wider than the window scrolls by a twentieth of the window per key; at its edge
    // the arrow goes on to the neighbour.
    const std::string wide = MakePicture("wide.png", 1200, 80);
    Run({a, wide}, wide, [&](CImageViewer& viewer) {
        viewer.Options().fitWhat = 1;  // enlarge only: the wide picture stays at zoom 1
        // Loaded again so that the new fit rule is applied to the picture, which was opened under
        // the old one.
        ASSERT_TRUE(viewer.LoadCurrentPicture(true));
        // Refers to the viewer's own geometry, so PX is read afresh after every key below.
        const CViewerGeometry& g = viewer.Geometry();
        // At zoom 1 the picture is 1200 wide in a window of 800, so it can scroll sideways, but
        // its height of 80 fits and up and down cannot.
        ASSERT_TRUE(g.SX);
        ASSERT_FALSE(g.SY);
        // The picture starts centred: (1200 - 800) / 2 = 200.
        EXPECT_DOUBLE_EQ(g.PX, 200);
        Key(viewer, Qt::Key_Right);
        // One key moves 800 / 20 = 40. Right lowers PX, from 200 to 160, and Left raises it again.
        EXPECT_DOUBLE_EQ(g.PX, 160);
        Key(viewer, Qt::Key_Left);
        Key(viewer, Qt::Key_Left);
        EXPECT_DOUBLE_EQ(g.PX, 240);
        EXPECT_EQ(viewer.CurrentIndex(), 1);
        // From 240 the four keys lead to 280, 320, 360 and then 399, where the last step stops
        // short of 400 at the edge. That last key still scrolled, so the index stays 1; the next
        // Left finds no way left and moves to picture 0.
        for (int i = 0; i < 4; ++i) Key(viewer, Qt::Key_Left);
        EXPECT_DOUBLE_EQ(g.PX, 399);
        EXPECT_EQ(viewer.CurrentIndex(), 1);
        Key(viewer, Qt::Key_Left);
        EXPECT_EQ(viewer.CurrentIndex(), 0);
    });
}

TEST_F(ViewerInputTest, EscapeAndDoubleClickLeaveTheViewer)
{
    const std::string path = MakePicture("leave.png", 100, 80);
    struct Case
    {
        bool standAlone;
        bool doubleClick;
        bool result;  // true: left for the browser
    };
    // Escape closes the viewer for good in both modes. A double click leads to the browser, with a
    // result of true, only from a stand-alone viewer.
    for (const Case& c : {Case{false, false, false}, Case{true, false, false},
                          Case{false, true, false}, Case{true, true, true}}) {
        SCOPED_TRACE(c.standAlone);
        SCOPED_TRACE(c.doubleClick);
        // Starts as false, so a step that never ran fails the check after Run.
        bool closed = false;
        const bool result = Run(
            {path}, path,
            [&](CImageViewer& viewer) {
                if (c.doubleClick)
                    Mouse(viewer, QEvent::MouseButtonDblClick, {400, 300}, Qt::LeftButton);
                else
                    Key(viewer, Qt::Key_Escape);
                closed = viewer.m_closePosted;
            },
            c.standAlone);
        EXPECT_TRUE(closed);
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(IsViewerVisible());
    }
}

TEST_F(ViewerInputTest, ThePointerHidesASecondAfterTheMouseStopsButNotUnderADialog)
{
    const std::string path = MakePicture("pointer.png", 100, 80);
    Run({path}, path, [&](CImageViewer& viewer) {
        ASSERT_TRUE(viewer.Options().hideCursor);
        // The window is made active before the timing begins, so that the checks of the pointer do
        // not depend on how soon the system activates it.
        ASSERT_TRUE(SpinUntil([&] { return viewer.isActiveWindow(); }));
        // The move shows the pointer and starts the second over. The pointer is then checked after
        // 500 ms, when it must still be there, and waited for during 1500 ms more, by which time
        // it must have gone.
        Mouse(viewer, QEvent::MouseMove, {100, 100}, Qt::NoButton);
        EXPECT_TRUE(viewer.IsPointerShown());
        EXPECT_EQ(viewer.cursor().shape(), Qt::ArrowCursor);
        Spin(500);
        EXPECT_TRUE(viewer.IsPointerShown());
        EXPECT_TRUE(SpinUntil([&] { return !viewer.IsPointerShown(); }, 1500));
        EXPECT_EQ(viewer.cursor().shape(), Qt::BlankCursor);

        // A dialog of the viewer keeps the pointer however long it stays open: the preferences
        // (not available in this program, so a message box comes up in their place).
        ScopedMessageBoxResponder realBoxes(nullptr);
        // The box has to be closed from outside, because the F12 key below does not return while
        // it is open.
        WindowCloser closer([](QWidget* w) { return w->metaObject()->className(); }, 1500);
        // Empty until the timer has looked, so a look that never happened is told apart from a
        // pointer that was hidden.
        std::optional<bool> shownUnderDialog;
        // Set going before the key, since the box then holds up this function. At 1300 ms the
        // second has passed, yet the box is still open, so a pointer that is visible now was kept
        // by the dialog.
        QTimer::singleShot(1300, [&] {
            shownUnderDialog = QApplication::activeModalWidget() && viewer.IsPointerShown() &&
                               viewer.cursor().shape() != Qt::BlankCursor;
        });
        Mouse(viewer, QEvent::MouseMove, {120, 100}, Qt::NoButton);
        Key(viewer, Qt::Key_F12);
        EXPECT_EQ(closer.Seen().size(), 1u);
        EXPECT_EQ(shownUnderDialog, std::optional<bool>(true));
        // Back at the picture, the pointer goes at once.
        EXPECT_FALSE(viewer.IsPointerShown());

        // With "Hide Cursor" off it stays.
        viewer.Options().hideCursor = false;
        // Another move starts the second over, and the wait of 1300 ms outlasts it, so a pointer
        // still shown is due to the setting.
        Mouse(viewer, QEvent::MouseMove, {140, 100}, Qt::NoButton);
        Spin(1300);
        EXPECT_TRUE(viewer.IsPointerShown());
        EXPECT_EQ(viewer.cursor().shape(), Qt::ArrowCursor);
    });
}

// Calls visit for every command item of the menu and of its sub-menus.
void ForEachCommandItem(QMenu& menu, const std::function<void(QAction&)>& visit)
{
    // An item that opens a sub-menu is not passed to visit itself, and items whose command is 0
    // are left out.
    for (QAction* item : menu.actions()) {
        if (QMenu* sub = item->menu())
            ForEachCommandItem(*sub, visit);
        else if (MenuItemCommand(item))
            visit(*item);
    }
}

// QIcon has no comparison of its own, so icons are compared by the pixels they draw at one fixed
// size.
QImage IconImage(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }

// Checks in both directions: an item outside the table must have no image, and an item in it must
// have exactly the style's image. The counts then show that the expected items were really in the
// menu.
TEST_F(ViewerInputTest, MenuItemsShowOnlyImagesThatFitTheirCommands)
{
    const std::string a = MakePicture("a.png", 100, 80);
    const std::string b = MakePicture("b.png", 100, 80);
    // The images the items show; every other item shows none (Print, Preferences, the turns,
    // the zoom and display items among them).
    const std::map<int, QStyle::StandardPixmap> fitting = {
        {ID_VIEWER_NEXT, QStyle::SP_ArrowForward},
        {ID_VIEWER_PREVIOUS, QStyle::SP_ArrowBack},
        {ID_VIEWER_FIRST, QStyle::SP_MediaSkipBackward},
        {ID_VIEWER_LAST, QStyle::SP_MediaSkipForward},
        {ID_SLIDESHOW, QStyle::SP_MediaPlay},
        {ID_DELETE, QStyle::SP_TrashIcon},
        {ID_CLOSE, QStyle::SP_DialogCloseButton},
        {ID_BROWSE, QStyle::SP_DirOpenIcon},
        {ID_VIEWER_SAVE_SELECTION, QStyle::SP_DialogSaveButton},
    };
    // Returns how many items of the table were met. The loop sees only items that exist, so a
    // missing one would go unnoticed without the caller comparing this number.
    const auto check = [&](CImageViewer& viewer, QMenu& menu,
                           const std::map<int, QStyle::StandardPixmap>& images) {
        size_t withImage = 0;
        ForEachCommandItem(menu, [&](QAction& item) {
            const int command = MenuItemCommand(&item);
            const auto found = images.find(command);
            if (found == images.end()) {
                EXPECT_TRUE(item.icon().isNull()) << item.text().toStdString();
                return;
            }
            ++withImage;
            EXPECT_EQ(IconImage(item.icon()),
                      IconImage(viewer.style()->standardIcon(found->second)))
                << item.text().toStdString();
        });
        return withImage;
    };
    for (const bool standAlone : {true, false}) {
        SCOPED_TRACE(standAlone);
        Run(
            {a, b}, a,
            [&](CImageViewer& viewer) {
                RightClick(viewer, [&](QMenu& menu) {
                    // The table has nine entries. Saving the selection belongs to crop mode's
                    // menu, which leaves 8, and the browse item is missing when the viewer is not
                    // stand-alone, which leaves 7.
                    EXPECT_EQ(check(viewer, menu, fitting), standAlone ? 8u : 7u);
                    return 0;
                });
                // While a show runs its item shows the stop image.
                viewer.Options().useTransitions = false;
                Key(viewer, Qt::Key_S);
                ASSERT_TRUE(viewer.IsSlideshowRunning());
                RightClick(viewer, [&](QMenu& menu) {
                    // The table holds the play image for this command, so while the show runs the
                    // item is compared by hand instead of through check.
                    QAction* item = FindCommand(&menu, ID_SLIDESHOW);
                    EXPECT_TRUE(item &&
                                IconImage(item->icon()) ==
                                    IconImage(viewer.style()->standardIcon(QStyle::SP_MediaStop)));
                    // Choosing the item stops the show, so that crop mode below is entered from
                    // the resting state.
                    return ID_SLIDESHOW;
                });
                EXPECT_FALSE(viewer.IsSlideshowRunning());
                // Crop mode's own menu.
                Key(viewer, Qt::Key_X);
                ASSERT_TRUE(viewer.IsCropMode());
                RightClick(viewer, [&](QMenu& menu) {
                    // Of the table only the save item occurs here; every other item of this menu
                    // must be without an image.
                    EXPECT_EQ(check(viewer, menu, fitting), 1u);
                    return 0;
                });
            },
            standAlone);
    }
}

TEST_F(ViewerInputTest, WithABrowserTheAlbumItemsAreOfferedAndSayThatAlbumsAreNotThereYet)
{
    const std::string path = MakePicture("album.png", 100, 80);
    // A plain widget stands in for the browser. It is declared outside the loop so that it
    // outlives every viewer that holds its address as owner.
    QWidget browser;
    const std::string notice = LoadResString(IDS_VIEWER_FEATURE_ALBUMS);
    for (const int command : {ID_ALBUM_ADD_SELECTION, ID_ALBUM_REMOVE_SELECTION}) {
        SCOPED_TRACE(command);
        // Cleared for each command, because the count below expects one notice per run.
        m_messages.clear();
        Run({path}, path, [&](CImageViewer& viewer) {
            // Owner and flag are set before the right click, as the menu that opens depends on
            // them.
            viewer.m_owner = &browser;
            viewer.m_ownerIsBrowser = true;
            RightClick(viewer, [&](QMenu& menu) {
                bool enabled = true;
                for (const int album : {ID_ALBUM_ADD_SELECTION, ID_ALBUM_REMOVE_SELECTION}) {
                    QAction* item = FindCommand(&menu, album);
                    EXPECT_TRUE(item && item->isEnabled()) << album;
                    enabled = enabled && item && item->isEnabled();
                }
                // With a greyed item the answer is 0 and the menu closes by Escape; the test then
                // fails on the expectations above and on the missing notice.
                return enabled ? command : 0;  // a greyed item cannot be chosen
            });
            EXPECT_TRUE(viewer.isVisible());
        });
        // The notice, and no other box than the viewer's opening hint.
        const std::string hint = LoadResString(IDS_VIEWER_HINT);
        size_t said = 0;
        for (const MessageBoxRequest& m : m_messages) {
            // The opening hint is recorded in the same list, so it is passed over before the rest
            // is judged.
            if (m.text == hint) continue;
            // A result of 0 from rfind with position 0 means that the text begins with the notice;
            // more words may follow it.
            EXPECT_EQ(m.text.rfind(notice, 0), 0u) << m.text;
            // The mask leaves the part of the style that names the buttons: a single OK, so
            // nothing is asked.
            EXPECT_EQ(m.style & MB_TYPEMASK, uint32_t(MB_OK));
            ++said;
        }
        EXPECT_EQ(said, 1u);
    }
}

}  // namespace
