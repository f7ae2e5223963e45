/*
 * Checks a resizable dialog while it is shown, closed and resized: its first size becomes its
 * minimum, its placement is stored under a key for the next dialog with that key, and its grip and
 * anchored controls follow the size. The fixture sets up the application object and deletes the
 * stored placement before each test, so a placement read back comes from a dialog of the same
 * test. Placement is read when a dialog is shown and written by the time it is closed or
 * destroyed, so the key must be set before show().
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSizeGrip>
#include <QVBoxLayout>
#include <memory>

#include "framework/QvApp.h"
#include "main/core/ui/ResizableDlg.h"
#include "platform/Registry.h"

namespace {

// An application object over an empty settings root, so placements go to the real hive.
class ResizableDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.SetAppName("lumbra");
        ASSERT_TRUE(app.InitApp(""));
        app.DeleteProfileValue("General", "Test Dialog");
    }

    // A dialog laid out by a layout, as most of the program's dialogs are.
    static std::unique_ptr<CResizableDlg> MakeDialog()
    {
        auto dialog = std::make_unique<CResizableDlg>(2000, nullptr);
        auto* layout = new QVBoxLayout(dialog.get());
        auto* list = new QListWidget;
        list->setMinimumSize(200, 120);
        layout->addWidget(list);
        layout->addWidget(new QPushButton("OK"));
        // Set before show(), because the tests expect the stored placement to be in force as soon
        // as show() returns.
        dialog->SetPlacementKey("General", "Test Dialog");
        return dialog;
    }

    // A fixture member outlives the dialogs, which are local to the test bodies, so it is still
    // there when a dialog is destroyed while shown and its placement has to be written.
    CqvApp app;
};

// Searches direct children only, so a grip inside a nested widget is not taken for the dialog's
// own. Gives null when there is none.
QSizeGrip* Grip(const QWidget& dialog)
{
    return dialog.findChild<QSizeGrip*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

TEST_F(ResizableDlgTest, CannotBeMadeSmallerThanItsFirstSize)
{
    auto dialog = MakeDialog();
    dialog->show();
    const QSize first = dialog->size();
    EXPECT_EQ(dialog->minimumSize(), first);
    // Qt holds a resize to the minimum size, so taking 50 pixels off each side has no effect.
    dialog->resize(first.width() - 50, first.height() - 50);
    EXPECT_EQ(dialog->size(), first);
    dialog->resize(first.width() + 80, first.height() + 40);
    EXPECT_EQ(dialog->size(), first + QSize(80, 40));

    // The new minimum replaces the first size: asking for the first size now gives 20 pixels more
    // each way.
    dialog->SetMinTrackSize(first + QSize(20, 20));
    dialog->resize(first);
    EXPECT_EQ(dialog->size(), first + QSize(20, 20));
}

TEST_F(ResizableDlgTest, ASecondDialogOpensWhereTheFirstWasClosed)
{
    QRect closedAt;
    {
        auto first = MakeDialog();
        first->show();
        // Larger than the first size in both directions, so the minimum cannot alter the geometry
        // that is compared later.
        first->setGeometry(120, 90, first->width() + 150, first->height() + 60);
        closedAt = first->geometry();
        first->accept();
    }
    std::string record;
    ASSERT_TRUE(app.GetProfileBinary("General", "Test Dialog", record));
    EXPECT_EQ(record.size(), kWindowPlacementSize);

    auto second = MakeDialog();
    second->show();
    EXPECT_EQ(second->geometry(), closedAt);
    EXPECT_TRUE(second->isVisible());
    // The minimum stays the dialog's own first size, not the restored one.
    EXPECT_LT(second->minimumWidth(), closedAt.width());

    // Destroying a dialog that is still shown keeps its placement too.
    second->setGeometry(60, 50, closedAt.width(), closedAt.height());
    // Destroyed without accept() or reject(), so only the destruction itself can have written the
    // placement.
    second.reset();
    auto third = MakeDialog();
    third->show();
    EXPECT_EQ(third->geometry(), QRect(60, 50, closedAt.width(), closedAt.height()));
}

TEST_F(ResizableDlgTest, AMaximisedDialogOpensMaximisedAgain)
{
    {
        auto first = MakeDialog();
        first->show();
        first->showMaximized();
        // Leaving by reject() must keep the placement just as accept() does.
        first->reject();
    }
    auto second = MakeDialog();
    second->show();
    EXPECT_TRUE(second->isMaximized());
}

TEST_F(ResizableDlgTest, WithoutAPlacementKeyNothingIsStored)
{
    {
        // Built by hand because MakeDialog would set the key.
        CResizableDlg dialog(2001, nullptr);
        dialog.show();
        dialog.accept();
    }
    std::string record;
    EXPECT_FALSE(app.GetProfileBinary("General", "Test Dialog", record));
}

TEST_F(ResizableDlgTest, TheSizeGripSitsInTheCornerAndHidesWhileMaximised)
{
    auto dialog = MakeDialog();
    dialog->show();
    QSizeGrip* grip = Grip(*dialog);
    ASSERT_NE(grip, nullptr);
    EXPECT_TRUE(grip->isVisible());
    EXPECT_EQ(grip->geometry().bottomRight(), dialog->rect().bottomRight());

    dialog->showMaximized();
    EXPECT_FALSE(grip->isVisible());
    dialog->showNormal();
    // The size changes as well, so the grip has to move to the new corner and not merely reappear
    // at its old place.
    dialog->resize(dialog->size() + QSize(30, 30));
    EXPECT_TRUE(grip->isVisible());
    EXPECT_EQ(grip->geometry().bottomRight(), dialog->rect().bottomRight());
}

TEST_F(ResizableDlgTest, AnchoredControlsKeepTheirDistances)
{
    // Size and control positions are fixed before the anchors are added; the rectangles expected
    // below count from this 300 x 200 layout.
    CResizableDlg dialog(2002, nullptr);
    dialog.resize(300, 200);
    auto place = [&](QRect rect) {
        auto* control = new QWidget(&dialog);
        control->setGeometry(rect);
        return control;
    };
    QWidget* grows = place({10, 10, 280, 140});
    QWidget* corner = place({210, 165, 80, 25});
    QWidget* centred = place({110, 165, 80, 25});
    QWidget* fixed = place({10, 165, 80, 25});
    dialog.AddAnchor(grows, kAnchorTopLeft, kAnchorBottomRight);
    dialog.AddAnchor(corner, kAnchorBottomRight);
    dialog.AddAnchor(centred, kAnchorBottomCenter);
    dialog.AddAnchor(fixed, kAnchorBottomLeft);
    dialog.show();

    // The dialog grows by 100 x 60. Two different anchors stretch a control: 280 + 100 = 380 wide
    // and 140 + 60 = 200 high. A single anchor only moves it: the corner control goes to 210 + 100
    // = 310, and the centred one takes half the growth, 110 + 50 = 160.
    dialog.resize(400, 260);
    EXPECT_EQ(grows->geometry(), QRect(10, 10, 380, 200));
    EXPECT_EQ(corner->geometry(), QRect(310, 225, 80, 25));
    EXPECT_EQ(centred->geometry(), QRect(160, 225, 80, 25));
    EXPECT_EQ(fixed->geometry(), QRect(10, 225, 80, 25));

    // A control that goes away is no longer moved.
    delete corner;
    // The deleted control must have dropped out of the anchors by now, or this resize would touch
    // a dead widget. Returning to 300 x 200 also shows that no rounding or drift builds up.
    dialog.resize(300, 200);
    EXPECT_EQ(grows->geometry(), QRect(10, 10, 280, 140));
}
