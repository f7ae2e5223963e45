/*
 * Drives the album window, the function that fills its toolbar and the selection question through
 * live Qt widgets, without an album store or thumbnail worker behind them. A fake browser stands
 * in at the other end and records what reaches it, so a click or a sort is checked by the command
 * or path order that arrives there. List operations are checked by return values, row counts and
 * the order of the selected paths. The modal question is answered from a callback that runs while
 * the dialog is open.
 */
#include "main/browser/ui/AlbumWnd.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

#include "framework/ResourceUi.h"
#include "main/browser/tests/FakeImageBrowser.h"
#include "main/browser/ui/AlbumCtrl.h"
#include "main/core/ui/CommandHelpers.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/UserInput.h"

namespace {

// Commands are appended, so back() is the latest click, while each SetAlbumFiles replaces the
// list, leaving only the last order written.
class CommandBrowser : public CFakeImageBrowser
{
public:
    void RunCommand(int command) override { commands.push_back(command); }
    void SetAlbumFiles(const std::vector<std::string>& paths) override { written = paths; }
    std::vector<int> commands;
    std::vector<std::string> written;
};

// Keeps the toolbar's order, which the tests compare; separators are skipped because they stand
// for no command.
std::vector<int> ButtonCommands(const QToolBar* toolBar)
{
    std::vector<int> commands;
    for (const QAction* button : toolBar->actions())
        if (!button->isSeparator()) commands.push_back(MenuItemCommand(button));
    return commands;
}

QImage Picture()
{
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    return picture;
}

}  // namespace

// The window is at least 200 by 200, its toolbar buttons carry images and run their commands in
// the browser when clicked, and the list is the album list in the requested view.
TEST(AlbumWnd, ToolbarButtonsRunBrowserCommands)
{
    testsupport::EnglishTexts english;
    CommandBrowser browser;
    CAlbumWnd window(&browser, false);
    EXPECT_GE(window.width(), 200);
    EXPECT_GE(window.height(), 200);
    EXPECT_FALSE(window.IsIconView());
    EXPECT_EQ(FindControl<CAlbumCtrl>(&window, IDC_ALBUM_LIST_CTRL), window.List());
    window.show();

    // Taken from the toolbar itself, so the loop covers whatever buttons the resources give and
    // every command has a matching action.
    const std::vector<int> commands = ButtonCommands(window.ToolBar());
    ASSERT_FALSE(commands.empty());
    for (int command : commands) {
        SCOPED_TRACE(command);
        EXPECT_NE(command, 33033);
        EXPECT_NE(command, 32906);
        // Starting from the first action keeps the pointer valid before the search replaces it
        // with the match.
        QAction* button = window.ToolBar()->actions()[0];
        for (QAction* each : window.ToolBar()->actions())
            if (MenuItemCommand(each) == command) button = each;
        EXPECT_FALSE(button->icon().isNull());
        // The click goes to the widget the toolbar made for the action, so the path from mouse to
        // command is covered, not just the action's trigger.
        auto* tool = qobject_cast<QToolButton*>(window.ToolBar()->widgetForAction(button));
        ASSERT_NE(tool, nullptr);
        testsupport::Click(tool, tool->rect().center());
        // Guards back(), which must not be called on an empty vector.
        ASSERT_FALSE(browser.commands.empty());
        EXPECT_EQ(browser.commands.back(), command);
    }
    window.ToggleView();
    EXPECT_TRUE(window.IsIconView());
}

// Whatever the button list holds, 33033 and 32906 never become buttons; the images follow the
// list's order.
TEST(AlbumWnd, LeftOutButtons)
{
    QMenu buttons;
    for (int command : {33041, 33033, 32907, 32906, 33008})
        buttons.addAction("x")->setData(command);
    // One 16-pixel cell for each of the five listed commands, the left-out ones included.
    QPixmap strip(5 * 16, 16);
    strip.fill(Qt::white);
    {
        QPainter painter(&strip);
        painter.fillRect(2 * 16, 0, 16, 16, Qt::red);  // the image of 32907
    }
    QToolBar toolBar;
    std::vector<int> run;
    FillAlbumToolBar(&toolBar, &buttons, strip, [&run](int command) { run.push_back(command); });
    EXPECT_EQ(ButtonCommands(&toolBar), (std::vector<int>{33041, 32907, 33008}));
    // 32907 is third in the list but second on the toolbar. Its image must come from cell 2 (x 32
    // to 47), which is red; counting only the kept buttons would give the white cell 1.
    const QImage image = toolBar.actions()[1]->icon().pixmap(16, 16).toImage();
    EXPECT_EQ(image.pixelColor(8, 8), QColor(Qt::red));
    toolBar.actions()[2]->trigger();
    EXPECT_EQ(run, std::vector<int>{33008});
}

// The operations the browser uses: adding, updating, removing, selecting, sorting, the
// selection in list order, switching redraw, and closing that only hides.
TEST(AlbumWnd, OperationsOnTheList)
{
    testsupport::EnglishTexts english;
    CommandBrowser browser;
    auto* window = new CAlbumWnd(&browser, true);
    window->show();
    const QImage picture = Picture();
    EXPECT_TRUE(window->AddFile("/p/b.jpg", &picture));
    // Position -1 appends and 0 inserts in front: b, then b a, then c b a. The result is true for
    // a new path and false for one already listed, whereas AddFile below returns true for a known
    // path too.
    EXPECT_TRUE(window->SetThumbnail("/p/a.jpg", &picture, -1));
    EXPECT_TRUE(window->SetThumbnail("/p/c.jpg", &picture, 0));
    EXPECT_FALSE(window->SetThumbnail("/p/a.jpg", &picture, -1));
    EXPECT_TRUE(window->AddFile("/p/a.jpg", &picture));  // updated in place
    ASSERT_EQ(window->List()->count(), 3);

    window->SelectAll();
    EXPECT_EQ(window->GetSelectedImages(),
              (std::vector<std::string>{"/p/c.jpg", "/p/b.jpg", "/p/a.jpg"}));
    // The selection survives the sort, and the new order is also handed to the browser, whose
    // album would otherwise keep the old one.
    window->SortAlbum(0);
    EXPECT_EQ(window->GetSelectedImages(),
              (std::vector<std::string>{"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}));
    EXPECT_EQ(browser.written, (std::vector<std::string>{"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}));

    window->SetRedraw(false);
    EXPECT_FALSE(window->List()->updatesEnabled());
    window->SetRedraw(true);
    EXPECT_TRUE(window->List()->updatesEnabled());

    // The close box hides the window; shown again, its contents are unchanged.
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window->isVisible());
    window->show();
    EXPECT_EQ(window->List()->count(), 3);

    window->RemoveFile("/p/b.jpg");
    EXPECT_EQ(window->List()->count(), 2);
    window->RemoveAll();
    EXPECT_EQ(window->List()->count(), 0);
    // Images are counted apart from rows, so emptying the list has to drop both.
    EXPECT_EQ(window->List()->ImageCount(), 0);
    delete window;
}

// The selection question: its texts, and the answer of each button and of the close box, with
// the remember flag toggled by the check box.
TEST(AlbumSelectionDlg, Answers)
{
    testsupport::EnglishTexts english;
    struct Case
    {
        const char* name;
        std::function<void(QDialog*)> answer;
        int choice;
        int result;
    };
    // Builds an answer that clicks one button; the id is captured by value because the answer runs
    // long after this call has returned.
    const auto press = [](int id) {
        return [id](QDialog* dialog) {
            auto* button = FindControl<QAbstractButton>(dialog, id);
            ASSERT_NE(button, nullptr);
            testsupport::Click(button, button->rect().center());
        };
    };
    // Selected and Whole Album both end Accepted, so only Choice() tells them apart; the three
    // ways of cancelling all end Rejected.
    const std::vector<Case> cases = {
        {"Selected", press(1), AlbumChoiceSelection, QDialog::Accepted},
        {"Whole Album", press(IDC_ALBUM_SELECTION_WHOLE), AlbumChoiceWholeAlbum, QDialog::Accepted},
        {"Cancel", press(2), AlbumChoiceCancel, QDialog::Rejected},
        {"close box", [](QDialog* dialog) { dialog->close(); }, AlbumChoiceCancel,
         QDialog::Rejected},
        {"Escape",
         [](QDialog* dialog) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(dialog, &escape);
         },
         AlbumChoiceCancel, QDialog::Rejected},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so the check box starts unchecked and the click count alone
        // decides the flag.
        CAlbumSelectionDlg dialog(nullptr);
        EXPECT_EQ(dialog.windowTitle(), QString("Album"));
        EXPECT_EQ(FindControl<QLabel>(&dialog, IDC_ALBUM_SELECTION_TEXT)->text(),
                  ResText(IDS_ALBUM_SELECTION_QUESTION));
        auto* remember = FindControl<QCheckBox>(&dialog, IDC_ALBUM_SELECTION_REMEMBER);
        ASSERT_NE(remember, nullptr);
        EXPECT_EQ(remember->text(), ResText(IDS_DONT_ASK_AGAIN));
        EXPECT_FALSE(FindControl<QLabel>(&dialog, IDC_ALBUM_SELECTION_ICON)->pixmap().isNull());
        // Clicked i times: the flag follows each click.
        ModalDialogDriver driver({[&](QWidget* window) {
            // Runs inside exec(), which blocks until the dialog closes; the driver therefore has
            // to exist before that call.
            auto* shown = qobject_cast<QDialog*>(window);
            if (!shown) return false;
            // The clicks come before the answer, which closes the dialog. They land near the left
            // edge, on the box itself, since the middle of a wide check box can lie beyond its
            // text and take no click.
            for (size_t k = 0; k < i; ++k)
                testsupport::Click(remember, QPoint(5, remember->height() / 2));
            c.answer(shown);
            return true;
        }});
        EXPECT_EQ(dialog.exec(), c.result);
        EXPECT_EQ(dialog.Choice(), c.choice);
        // An odd number of clicks leaves the flag set: case 3, the close box, clicks on, off, on
        // and expects true, so the flag is kept even when the question is cancelled.
        EXPECT_EQ(dialog.Remember(), i % 2 == 1);
    }
}
