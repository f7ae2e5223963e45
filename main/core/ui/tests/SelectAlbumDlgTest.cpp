/*
 * Runs the album selection dialog in its modal loop and checks what Albums() holds once the loop
 * has ended. The dialog tests hand RunModal a lambda that selects rows and presses a button by
 * control id, then read the result after exec() has returned. Names come either from the caller's
 * vector or from the source registered with SetAlbumSource, which outlasts a dialog and is
 * therefore cleared by the fixture. The last test leaves the dialog out and samples pixels of a
 * CListAlbum while BrowserColors() is changed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "framework/ResourceUi.h"
#include "main/core/ui/SelectAlbumDlg.h"

namespace {

// Keeps the catalogue in a public vector that a test can fill directly. AlbumNames returns a copy,
// so sorting the result leaves names in its original order.
class FakeAlbums : public IAlbumSource
{
public:
    std::vector<std::string> AlbumNames() const override { return names; }
    bool CreateAlbum(const std::string& name) override
    {
        names.push_back(name);
        return true;
    }
    std::vector<std::string> names;
};

// Runs the dialog modally; actions get the shown dialog and must end it.
int RunModal(QDialog& dialog, const std::function<void()>& actions)
{
    // A zero timer fires only when an event loop runs, so the lambda executes inside exec() below.
    // The reference captures hold because exec() keeps this frame alive.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        QCoreApplication::processEvents();
        actions();
        // A failed ASSERT in actions returns only from that lambda. Without this reject the dialog
        // would stay open and exec() would never return.
        if (dialog.isVisible()) dialog.reject();
    });
    return dialog.exec();
}

// The tests rely on id 1 accepting the dialog and id 2 rejecting it. A missing button ends only
// this helper, and RunModal then closes the dialog.
void Click(QWidget* dialog, int id)
{
    auto* button = FindControl<QPushButton>(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

QStringList Texts(const QListWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) texts << list->item(row)->text();
    return texts;
}

void Select(QListWidget* list, const QString& text)
{
    const auto found = list->findItems(text, Qt::MatchExactly);
    // Exactly one row must match, so the tests need distinct album names.
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    found.front()->setSelected(true);
}

class SelectAlbumDlgTest : public ::testing::Test
{
protected:
    // A registered source is a local of the test body and is already gone here, so the pointer
    // must be dropped before another dialog asks for names.
    void TearDown() override { SetAlbumSource(nullptr); }
};

}  // namespace

TEST_F(SelectAlbumDlgTest, NamesAreSortedByByteAndOkMayChooseNothing)
{
    // Byte order puts capitals first: "A" (0x41) precedes "a" (0x61), and "a" precedes "ab"
    // because it is a prefix of it.
    std::vector<std::string> names = {"b", "A", "a", "ab"};
    CSelectAlbumDlg dialog(nullptr, names, false);
    const int result = RunModal(dialog, [&] {
        auto* list = FindControl<QListWidget>(&dialog, IDC_ALBUM_LIST);
        ASSERT_EQ(list, dialog.ListInUse());
        EXPECT_TRUE(list->isVisible());
        EXPECT_FALSE(FindControl(&dialog, IDC_ALBUM_MULTI_LIST)->isVisible());
        EXPECT_EQ(Texts(list), (QStringList{"A", "a", "ab", "b"}));
        Click(&dialog, 1);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // Accepted does not imply a choice, so callers have to handle an empty list as well.
    EXPECT_TRUE(dialog.Albums().empty());
    // The caller's list is sorted in place.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "ab", "b"}));
}

TEST_F(SelectAlbumDlgTest, SingleAndMultipleChoice)
{
    // All three dialogs share this vector, and the first one already leaves it sorted as Family,
    // Garden, Holidays.
    std::vector<std::string> names = {"Holidays", "Family", "Garden"};
    {
        CSelectAlbumDlg dialog(nullptr, names, false);
        RunModal(dialog, [&] {
            Select(dialog.ListInUse(), "Garden");
            Click(&dialog, 1);
        });
        EXPECT_EQ(dialog.Albums(), (std::vector<std::string>{"Garden"}));
    }
    {
        CSelectAlbumDlg dialog(nullptr, names, true);
        const int result = RunModal(dialog, [&] {
            ASSERT_EQ(dialog.ListInUse(), FindControl(&dialog, IDC_ALBUM_MULTI_LIST));
            EXPECT_FALSE(FindControl(&dialog, IDC_ALBUM_LIST)->isVisible());
            Select(dialog.ListInUse(), "Holidays");
            Select(dialog.ListInUse(), "Family");
            Click(&dialog, 1);
        });
        EXPECT_EQ(result, QDialog::Accepted);
        // In list order, not in the order they were picked.
        EXPECT_EQ(dialog.Albums(), (std::vector<std::string>{"Family", "Holidays"}));
    }
    {
        CSelectAlbumDlg dialog(nullptr, names, false);
        const int result = RunModal(dialog, [&] {
            Select(dialog.ListInUse(), "Family");
            Click(&dialog, 2);
        });
        EXPECT_EQ(result, QDialog::Rejected);
        // The row was selected before the cancel, so this shows that a selection alone does not
        // reach Albums().
        EXPECT_TRUE(dialog.Albums().empty());
    }
}

TEST_F(SelectAlbumDlgTest, TheRegisteredSourceFillsTheListAndADoubleClickChooses)
{
    {
        // No catalogue: nothing to offer.
        CSelectAlbumDlg dialog(nullptr, false);
        RunModal(dialog, [&] {
            EXPECT_EQ(dialog.ListInUse()->count(), 0);
            Click(&dialog, 1);
        });
        EXPECT_TRUE(dialog.Albums().empty());
    }

    // Declared ahead of the dialog so that it is destroyed after it; SetAlbumSource is given only
    // its address.
    FakeAlbums albums;
    albums.names = {"Trips", "Birthdays"};
    SetAlbumSource(&albums);
    CSelectAlbumDlg dialog(nullptr, false);
    const int result = RunModal(dialog, [&] {
        QListWidget* list = dialog.ListInUse();
        EXPECT_EQ(Texts(list), (QStringList{"Birthdays", "Trips"}));
        // Sorting moved "Trips" from index 0 of the source to row 1.
        QListWidgetItem* trips = list->item(1);
        // Press, release, the second press (a double click) and its release.
        const QPoint at = list->visualItemRect(trips).center();
        const QPoint global = list->viewport()->mapToGlobal(at);
        const QEvent::Type steps[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                      QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease};
        for (QEvent::Type type : steps) {
            const bool down = type != QEvent::MouseButtonRelease;
            // The buttons argument is the state after the event, so a release reports no button
            // held.
            QMouseEvent event(type, at, global, Qt::LeftButton,
                              down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            // Item views take mouse input on their viewport, and visualItemRect uses the same
            // coordinates. The final release may follow the end of the dialog, which is fine
            // because the dialog object is still alive.
            QApplication::sendEvent(list->viewport(), &event);
        }
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.Albums(), (std::vector<std::string>{"Trips"}));
}

TEST_F(SelectAlbumDlgTest, AlbumListPaintsInTheBrowserColours)
{
    CListAlbum list;
    list.resize(200, 120);
    // Grabs the list anew on each call, so every check sees the current colours and selection.
    const auto backgroundAt = [&](QPoint where) { return list.grab().toImage().pixelColor(where); };
    BrowserColors() = {true, QColor(10, 40, 90), QColor(250, 250, 200)};
    // Empty, the list still shows the custom background.
    EXPECT_EQ(backgroundAt({100, 100}), QColor(10, 40, 90));

    list.addItem(QStringLiteral("Trips"));
    list.addItem(QStringLiteral("Birthdays"));
    list.item(1)->setSelected(true);
    const QRect first = list.visualItemRect(list.item(0));
    const QRect second = list.visualItemRect(list.item(1));
    // Row rectangles are relative to the viewport but the grabbed image includes the frame, so the
    // viewport's position has to be added.
    const QPoint offset = list.viewport()->pos();
    // Samples near the row's right edge, clear of the short text at the left.
    EXPECT_EQ(backgroundAt(offset + QPoint(first.right() - 2, first.center().y())),
              QColor(10, 40, 90));
    EXPECT_EQ(backgroundAt(offset + QPoint(second.right() - 2, second.center().y())),
              list.palette().color(QPalette::Highlight));

    // The fixture does not restore the colours. Only EXPECT checks stand between the change and
    // this line, so a failed one cannot skip the reset.
    BrowserColors() = {};
    EXPECT_EQ(backgroundAt({100, 100}), list.palette().color(QPalette::Base));
}
