// The folding section header: what a fold moves and hides in a hand-placed dialog and in one
// that layouts place, that unfolding puts everything back, and the clicks that fold.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "framework/ResourceUi.h"
#include "main/core/ui/SectionSeparator.h"
#include "main/core/ui/Separator.h"

namespace {

// No id is 0, because the table of cases further down uses 0 for "last control never set".
enum : int
{
    kHeaderId = 100,
    kAboveId = 101,
    kFirstId = 102,
    kSecondId = 103,
    kLastId = 104,
    kBelowId = 105,
};

// A dialog with controls placed by hand: a control above the header that reaches down into the
// section, two controls inside it, the last control 105 pixels below the header and one more
// below that.
struct HandPlacedDialog
{
    // The controls are children of this dialog and are deleted with it, so the plain pointers
    // below own nothing.
    QDialog dialog;
    QLineEdit* above;
    CSectionSeparator* header;
    QCheckBox* first;
    QCheckBox* second;
    QPushButton* last;
    QPushButton* below;

    HandPlacedDialog()
    {
        dialog.resize(300, 260);
        above = Add<QLineEdit>(kAboveId, {200, 5, 90, 60});
        header = new CSectionSeparator(QStringLiteral("Options"), &dialog);
        SetControlId(header, kHeaderId);
        header->setGeometry(10, 30, 180, 15);
        first = Add<QCheckBox>(kFirstId, {20, 55, 150, 20});
        second = Add<QCheckBox>(kSecondId, {20, 90, 150, 20});
        // 45 + 105: the header's bottom edge lies at 45.
        last = Add<QPushButton>(kLastId, {10, 150, 100, 25});
        below = Add<QPushButton>(kBelowId, {10, 200, 100, 25});
        // No waiting between frames, so a fold is over when the click or call returns. The timed
        // test sets its own duration.
        header->SetAnimationTime(0);
    }

    // The id matters as much as the geometry: the header is told its last control by id, not by
    // pointer.
    template <typename T>
    T* Add(int id, const QRect& rect)
    {
        auto* control = new T(&dialog);
        SetControlId(control, id);
        control->setGeometry(rect);
        return control;
    }

    // The tests index this list, so its order counts: 0 is the control above, 3 the last one, 4
    // the one below it. The header is left out.
    std::vector<QRect> Geometries() const
    {
        return {above->geometry(), first->geometry(), second->geometry(), last->geometry(),
                below->geometry()};
    }
};

// Four pixels from the left is well inside the caption, the part that reacts to clicks.
QPoint OnCaption(const CSectionSeparator* header) { return {4, header->height() / 2}; }

}  // namespace

TEST(SectionSeparatorTest, FoldMovesTheControlsBelowUpByTheSectionAndUnfoldPutsThemBack)
{
    // Shown and animated (34 intermediate frames at 0 seconds), and hidden (jumps at once): the
    // end is the same.
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        HandPlacedDialog d;
        d.header->SetLastControl(kLastId);
        // The last control's top at 150, less the header's bottom at 45, less the 5 pixels of gap
        // that stay: 100. After the fold the last control starts at 50, just that gap below the
        // header.
        EXPECT_EQ(d.header->SectionHeight(), 100);
        if (shown) {
            d.dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.dialog));
        }
        const std::vector<QRect> before = d.Geometries();
        const QSize dialogBefore = d.dialog.size();

        QTest::mouseClick(d.header, Qt::LeftButton, {}, OnCaption(d.header));
        ASSERT_TRUE(d.header->IsCollapsed());
        // The fold runs to its end inside the click, so nothing is left pending here.
        EXPECT_FALSE(d.header->IsBusy());
        // The control above the header never moves, though it reaches into the section.
        EXPECT_EQ(d.above->geometry(), before[0]);
        EXPECT_FALSE(d.above->isHidden());
        EXPECT_TRUE(d.first->isHidden());
        EXPECT_TRUE(d.second->isHidden());
        EXPECT_EQ(d.last->geometry(), before[3].translated(0, -100));
        EXPECT_EQ(d.below->geometry(), before[4].translated(0, -100));
        EXPECT_FALSE(d.last->isHidden());
        // The dialog loses the same 100 pixels, which keeps the space under the lowest control as
        // it was.
        EXPECT_EQ(d.dialog.size(), dialogBefore - QSize(0, 100));

        QTest::mouseClick(d.header, Qt::LeftButton, {}, OnCaption(d.header));
        EXPECT_FALSE(d.header->IsCollapsed());
        EXPECT_EQ(d.Geometries(), before);
        EXPECT_FALSE(d.first->isHidden());
        EXPECT_FALSE(d.second->isHidden());
        EXPECT_EQ(d.dialog.size(), dialogBefore);
    }
}

TEST(SectionSeparatorTest, UnfoldPlacesHiddenControlsAtTheirOffsetWhereverTheHeaderIsNow)
{
    HandPlacedDialog d;
    d.header->SetLastControl(kLastId);
    // The dialog was never shown, so this jumps straight to the folded layout: the last control
    // now starts at 50.
    d.header->Collapse();
    // The dialog moves the header and the controls below down by 30 meanwhile.
    for (QWidget* each : {static_cast<QWidget*>(d.header), static_cast<QWidget*>(d.last),
                          static_cast<QWidget*>(d.below)})
        each->move(each->pos() + QPoint(0, 30));
    // The hidden controls did not move with the header, so they are placed by their distance from
    // it. The header's top is now 60; the first control was 55 - 30 = 25 below it and lands at 85,
    // the second 60 below and lands at 120. The last control was visible, moved from 50 to 80, and
    // gets the section's 100 back: 180.
    d.header->Expand();
    EXPECT_EQ(d.first->geometry(), QRect(20, 85, 150, 20));
    EXPECT_EQ(d.second->geometry(), QRect(20, 120, 150, 20));
    EXPECT_EQ(d.last->geometry(), QRect(10, 180, 100, 25));
}

TEST(SectionSeparatorTest, NoSectionMeansFoldingDoesNothing)
{
    struct Case
    {
        const char* what;
        int lastControl;
        QRect lastGeometry;
    } cases[] = {
        {"last control never set", 0, {10, 150, 100, 25}},
        // Directly below the header: 5 pixels gap and nothing between.
        {"last control right below", kLastId, {10, 50, 100, 25}},
        {"last control above the header", kLastId, {10, 10, 100, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandPlacedDialog d;
        d.last->setGeometry(c.lastGeometry);
        // For 0 the setter is not called at all, which is what the first case is about.
        if (c.lastControl) d.header->SetLastControl(c.lastControl);
        // In the second case 50 - 45 - 5 leaves exactly 0. In the third the difference is
        // negative, and the height must still come out as 0.
        EXPECT_EQ(d.header->SectionHeight(), 0);
        const std::vector<QRect> before = d.Geometries();
        const QSize size = d.dialog.size();
        d.header->Collapse();
        // The header must not count itself as folded when nothing was folded, or the Expand()
        // below would push controls down by a section that was never taken away.
        EXPECT_FALSE(d.header->IsCollapsed());
        EXPECT_EQ(d.Geometries(), before);
        EXPECT_EQ(d.dialog.size(), size);
        d.header->Expand();
        EXPECT_EQ(d.Geometries(), before);
    }
}

TEST(SectionSeparatorTest, WithoutLastControlTheSectionRunsToTheDialogsBottom)
{
    HandPlacedDialog d;
    // The last control id names no control: the dialog's bottom (260) ends the section.
    d.header->SetLastControl(999);
    // An unknown id still counts as set, unlike the case where no id was given. The height is 210,
    // with the same 5 pixel gap taken off.
    EXPECT_EQ(d.header->SectionHeight(), 260 - 45 - 5);
}

TEST(SectionSeparatorTest, OnlyClicksLeftOfTheLineFoldAndTheLineFollowsTheCaption)
{
    HandPlacedDialog d;
    d.header->SetLastControl(kLastId);
    d.dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.dialog));
    const QFontMetrics metrics(d.header->font());
    // The metrics above come from the header's own font; measured in a regular face the caption
    // would give a different start for the line.
    EXPECT_TRUE(d.header->font().bold());
    // The measured text includes a trailing space, and 16 pixels are added to it.
    const int lineLeft = metrics.horizontalAdvance(QStringLiteral("Options ")) + 16;
    EXPECT_EQ(d.header->LineLeft(), lineLeft);
    // Stops the test here, since the checks that follow use the pointer.
    ASSERT_NE(d.header->Line(), nullptr);
    EXPECT_EQ(d.header->Line()->x(), lineLeft);
    EXPECT_EQ(d.header->Line()->x() + d.header->Line()->width(), d.header->width());
    EXPECT_EQ(ControlId(d.header->Line()), kSeparatorLineId);

    // Four pixels past the start of the line, at about half the header's height: outside the
    // caption, so no fold.
    QTest::mouseClick(d.header, Qt::LeftButton, {}, QPoint(lineLeft + 4, 7));
    EXPECT_FALSE(d.header->IsCollapsed());
    // On the caption itself.
    QTest::mouseClick(d.header, Qt::LeftButton, {}, QPoint(lineLeft - 3, 7));
    EXPECT_TRUE(d.header->IsCollapsed());
}

TEST(SectionSeparatorTest, TimedAnimationEndsAtTheFinalLayoutAndCountsAsBusy)
{
    HandPlacedDialog d;
    d.header->SetLastControl(kLastId);
    // 200 milliseconds, long enough for the timer set below to fire in the middle of the fold.
    d.header->SetAnimationTime(0.2f);
    d.dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.dialog));
    const QRect last = d.last->geometry();
    const QSize size = d.dialog.size();
    // A click that arrives during the fold is ignored: the fold ends folded.
    bool clickedWhileBusy = false;
    // Fires from within Collapse(), which keeps handling events until the fold is done. The click
    // goes to the caption, where it would toggle the section if the header were not busy.
    QTimer::singleShot(50, [&] {
        clickedWhileBusy = d.header->IsBusy();
        QTest::mouseClick(d.header, Qt::LeftButton, {}, OnCaption(d.header));
    });
    d.header->Collapse();
    // True only if the timer ran during the fold. A Collapse() that returned at once, or handled
    // no events, would leave it false and the ignored click untested.
    EXPECT_TRUE(clickedWhileBusy);
    EXPECT_TRUE(d.header->IsCollapsed());
    EXPECT_EQ(d.last->geometry(), last.translated(0, -100));
    EXPECT_EQ(d.dialog.size(), size - QSize(0, 100));
}

TEST(SectionSeparatorTest, LaidOutSectionFoldsByTheHeightItsLayoutGivesIt)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->setSpacing(6);
    auto* top = new QLineEdit(&dialog);
    auto* header = new CSectionSeparator(QStringLiteral("More options"), &dialog);
    auto* first = new QCheckBox(QStringLiteral("First"), &dialog);
    auto* second = new QCheckBox(QStringLiteral("Second"), &dialog);
    auto* last = new QPushButton(QStringLiteral("Last"), &dialog);
    SetControlId(last, kLastId);
    auto* stretchy = new QLineEdit(&dialog);
    for (QWidget* each : {static_cast<QWidget*>(top), static_cast<QWidget*>(header),
                          static_cast<QWidget*>(first), static_cast<QWidget*>(second),
                          static_cast<QWidget*>(last), static_cast<QWidget*>(stretchy)})
        layout->addWidget(each);
    header->SetAnimationTime(0);
    header->SetLastControl(kLastId);
    // Two controls and two gaps of 6. Between the header and the last control there are three gaps
    // when unfolded and one when folded, so hiding both controls frees two of them.
    const int expected = first->sizeHint().height() + second->sizeHint().height() + 2 * 6;
    // Asked before the dialog has been shown, so the height must be right even though the widgets
    // have not yet appeared in their final places.
    EXPECT_EQ(header->SectionHeight(), expected);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QRect topBefore = top->geometry();
    const QRect lastBefore = last->geometry();
    const int height = dialog.height();

    QTest::mouseClick(header, Qt::LeftButton, {}, OnCaption(header));
    ASSERT_TRUE(header->IsCollapsed());
    EXPECT_TRUE(first->isHidden());
    EXPECT_TRUE(second->isHidden());
    // The section's controls are hidden now, yet the height must stay the same, because unfolding
    // has to give back exactly this much.
    EXPECT_EQ(header->SectionHeight(), expected);
    EXPECT_EQ(top->geometry(), topBefore);
    EXPECT_EQ(last->geometry(), lastBefore.translated(0, -expected));
    // The dialog shrinks by exactly the section. If it kept its height, the layout would have
    // spare room to share out and the controls would not sit where the checks above expect them.
    EXPECT_EQ(dialog.height(), height - expected);

    QTest::mouseClick(header, Qt::LeftButton, {}, OnCaption(header));
    EXPECT_FALSE(header->IsCollapsed());
    EXPECT_FALSE(first->isHidden());
    // Back at the same place and height, so a fold and unfold leaves no pixel behind in a dialog
    // that layouts place.
    EXPECT_EQ(last->geometry(), lastBefore);
    EXPECT_EQ(dialog.height(), height);
}
