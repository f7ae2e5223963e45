/*
 * Checks where separator lines are drawn and how they follow their widgets. The first test renders
 * a bare CSeparator and compares pixels, while the others read the geometry of the widget returned
 * by Line(), for a label and for a check box. A label has no such widget while its text is empty,
 * so Line() must be tested for null before use. Tests with a shown window call Settle first,
 * because some of the work happens only when events are handled.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QStyle>
#include <QVBoxLayout>

#include "framework/ResourceUi.h"
#include "main/core/ui/ResizableDlg.h"
#include "main/core/ui/Separator.h"
#include "testsupport/ClassicStyle.h"

namespace {

using testsupport::ClassicStyle;

// The magenta fill makes any pixel left unpainted differ from the two line colours being looked
// for.
QImage Render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    widget.render(&image);
    return image;
}

// Lets queued work and paints run.
void Settle()
{
    // Several rounds, since handling one event can queue further ones.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace

TEST(SeparatorTest, ClassicLineRunsAlongTheLongerSideLeavingTwoPixelsAtEachEnd)
{
    ClassicStyle classic;
    struct Case
    {
        QSize size;
        bool vertical;
    };
    // The square case settles the tie: a line is vertical only when it is taller than wide, so 30
    // by 30 counts as horizontal.
    for (const Case& c : {Case{{9, 40}, true}, Case{{60, 8}, false}, Case{{30, 30}, false}}) {
        SCOPED_TRACE(c.vertical ? "vertical" : "horizontal");
        CSeparator line;
        line.resize(c.size);
        const QImage image = Render(line);
        const QRgb shadow = line.palette().color(QPalette::Dark).rgb();
        const QRgb light = line.palette().color(QPalette::Light).rgb();
        ASSERT_NE(shadow, light);
        // The shadow lies here and the light line one pixel further. A width of 9 gives columns 4
        // and 5, a height of 8 gives rows 3 and 4.
        const int across = c.vertical ? (c.size.width() - 1) / 2 : (c.size.height() - 1) / 2;
        const int length = c.vertical ? c.size.height() : c.size.width();
        const auto pixel = [&](int along, int at) {
            return c.vertical ? image.pixel(at, along) : image.pixel(along, at);
        };
        for (int along = 0; along < length; ++along) {
            // For a length of 40 this covers 2 to 37. Comparing against the flag also proves that
            // the two pixels at each end stay free.
            const bool drawn = along >= 2 && along < length - 2;
            EXPECT_EQ(pixel(along, across) == shadow, drawn) << along;
            EXPECT_EQ(pixel(along, across + 1) == light, drawn) << along;
        }
    }
}

TEST(StaticSeparatorTest, AnEmptyLabelHasNoLineUntilItGetsAText)
{
    CStaticSeparator label;
    label.resize(300, 20);
    EXPECT_EQ(label.Line(), nullptr);
    EXPECT_TRUE(label.font().bold());

    label.SetText("Options");
    ASSERT_NE(label.Line(), nullptr);
    EXPECT_EQ(ControlId(label.Line()), kSeparatorLineId);
    // The trailing space is part of the measured text and forms the gap before the line.
    const int textWidth = QFontMetrics(label.font()).horizontalAdvance("Options ");
    EXPECT_EQ(label.Line()->x(), label.contentsRect().left() + textWidth);
    EXPECT_EQ(label.Line()->geometry().right(), label.contentsRect().right());

    label.SetText("");
    // Line() can turn null again, so fetch it anew after changing the text.
    EXPECT_EQ(label.Line(), nullptr);
}

TEST(StaticSeparatorTest, ATextSetThroughTheLabelIsNoticedOnceShown)
{
    QWidget window;
    auto* label = new CStaticSeparator(&window);
    label->setGeometry(10, 10, 300, 20);
    window.resize(320, 40);
    window.show();
    Settle();
    EXPECT_EQ(label->Line(), nullptr);
    // As the dialog-text loader does it.
    label->setText("Colour management");
    // setText bypasses SetText, so the line is expected only after the events run by Settle.
    label->update();
    Settle();
    ASSERT_NE(label->Line(), nullptr);
    EXPECT_EQ(label->Line()->x(),
              QFontMetrics(label->font()).horizontalAdvance("Colour management "));
}

TEST(StaticSeparatorTest, WidensWithItsLineWhenAnchoredInAResizingDialog)
{
    CResizableDlg dialog(2100, nullptr);
    dialog.resize(300, 120);
    auto* label = new CStaticSeparator("General", &dialog);
    label->setGeometry(10, 10, 280, 20);
    // The left edge keeps its distance to the dialog's left side and the right edge to its right
    // side, so 100 pixels more dialog make the label 380 wide instead of 280.
    dialog.AddAnchor(label, kAnchorTopLeft, kAnchorTopRight);
    dialog.show();
    Settle();
    ASSERT_NE(label->Line(), nullptr);
    const int lineWidth = label->Line()->width();
    const int lineTop = label->Line()->y();

    dialog.resize(400, 120);
    // No Settle before these checks: label and line must have followed by the time resize()
    // returns.
    EXPECT_EQ(label->width(), 380);
    EXPECT_EQ(label->Line()->width(), lineWidth + 100);
    EXPECT_EQ(label->Line()->y(), lineTop);
    EXPECT_EQ(label->Line()->geometry().bottom(), label->rect().bottom());
}

TEST(CheckBoxSeparatorTest, EvenAnEmptyCaptionGetsALineAfterTheBox)
{
    QWidget window;
    auto* empty = new CCheckBoxSeparator(&window);
    empty->setGeometry(10, 10, 200, 20);
    auto* box = new CCheckBoxSeparator("Resize pictures", &window);
    box->setGeometry(10, 40, 300, 20);
    window.resize(420, 80);
    window.show();
    Settle();
    ASSERT_NE(empty->Line(), nullptr);
    ASSERT_NE(box->Line(), nullptr);
    EXPECT_TRUE(box->font().bold());
    // Only a lower bound, because the box itself takes additional width that depends on the style.
    EXPECT_GT(box->Line()->x(), QFontMetrics(box->font()).horizontalAdvance(" Resize pictures "));
    EXPECT_EQ(box->Line()->geometry().right(), box->contentsRect().right());

    // Still an ordinary check box for the dialog.
    bool toggled = false;
    QObject::connect(box, &QCheckBox::toggled, [&](bool on) { toggled = on; });
    box->click();
    EXPECT_TRUE(toggled);

    // Growing the box grows the line.
    const int before = box->Line()->width();
    box->resize(400, 20);
    EXPECT_EQ(box->Line()->width(), before + 100);
}
