// The enhance editor's tool pages built from dialog templates: every kind of item becomes its
// Qt control with the template's id, text, style and place inside the placeholder; hostile
// templates are clamped or skipped; the real pages of the English library build completely.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QWidget>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "framework/ResourceUi.h"
#include "main/editing/ui/ToolPageBuilder.h"
#include "platform/Resources.h"
#include "testsupport/EnglishTexts.h"

using platform::ResDialog;
using platform::ResDialogItem;

namespace {

// This number is also one of the real page ids used in the last test. The two do not clash,
// because ScopedTemplate replaces the whole current container and puts the old one back.
constexpr uint32_t kTemplateId = 2040;
constexpr uint32_t kChild = 0x50000000;  // WS_CHILD | WS_VISIBLE

// Makes a container with one page template current while it lives.
class ScopedTemplate
{
public:
    // The old container is saved in the initialiser list, before the body replaces it. The
    // template goes through Serialize and FromBytes, so the tests read it back from its binary
    // form and not from the structure built in memory.
    explicit ScopedTemplate(const ResDialog& dialog) : m_saved(platform::CurrentResources())
    {
        platform::ResourceBuilder builder;
        builder.AddDialog(kTemplateId, dialog);
        platform::SetCurrentResources(platform::ResourceModule::FromBytes(builder.Serialize()));
    }
    ~ScopedTemplate() { platform::SetCurrentResources(m_saved); }

private:
    // Shared ownership keeps the earlier container alive while it is not the current one, so the
    // destructor can restore it.
    std::shared_ptr<const platform::ResourceModule> m_saved;
};

// Position and size are in dialog units, not pixels. The text arrives as a C string and so ends at
// the first zero byte; tests that need longer or odd texts assign them to the item afterwards.
ResDialogItem Item(const char* className, uint32_t id, const char* text, uint32_t style, int x,
                   int y, int width, int height)
{
    ResDialogItem item;
    item.className = className;
    item.id = id;
    item.text = text;
    item.style = style;
    item.x = x;
    item.y = y;
    item.width = width;
    item.height = height;
    return item;
}

// A page with one item of every kind, and two the page does not make.
ResDialog EveryKindPage()
{
    ResDialog page;
    // The class name alone does not settle the control: the low digit of a BUTTON's style decides
    // between push button (0), check box (3), radio button (9) and group box (7). Of the fifteen
    // items, the list view and the one without a class are skipped, which leaves thirteen
    // controls.
    page.items = {
        Item("STATIC", uint32_t(-1), "&Brightness:", kChild, 0, 0, 155, 8),
        Item("msctls_trackbar32", 1390, "", kChild | 0x00010001, 0, 10, 155, 20),
        Item("BUTTON", 1499, "&Reset", kChild | 0x00010000, 105, 72, 50, 14),
        Item("BUTTON", 1929, "R&everse", kChild | 0x00010003, 0, 28, 155, 10),
        Item("BUTTON", 1930, "Radio", kChild | 0x00010009, 0, 90, 60, 10),
        Item("BUTTON", 1931, "Group", kChild | 0x00000007, 0, 100, 155, 40),
        Item("EDIT", 1932, "typed", kChild | 0x00800000, 4, 110, 60, 12),
        Item("listbox", 1933, "", kChild, 70, 110, 60, 30),
        Item("SCROLLBAR", 1934, "", kChild | 0x00000001, 140, 110, 10, 30),
        Item("COMBOBOX", 1401, "", kChild | 0x00210003, 0, 150, 100, 120),
        Item("STATIC", uint32_t(-1), "", kChild | 0x00000010, 0, 96, 155, 1),
        Item("SysListView32", 1935, "a list view", kChild, 0, 0, 10, 10),
        Item("", 1936, "no class", kChild, 0, 0, 10, 10),
        Item("BUTTON", 1937, "Disabled", kChild | 0x08000000, 0, 160, 50, 14),
        Item("BUTTON", 1938, "Hidden", 0x40000000, 60, 160, 50, 14),
    };
    return page;
}

// Builds the whole page once and compares it with a table in template order. The skipped items
// have no row in that table, so a control's index can be lower than its item's index.
TEST(ToolPageBuilder, EveryKindBecomesItsControlAtItsPlace)
{
    const ScopedTemplate scoped(EveryKindPage());
    QWidget dialog;
    dialog.resize(800, 600);
    auto* placeholder = new QWidget(&dialog);
    placeholder->setGeometry(300, 40, 200, 300);
    dialog.show();
    // The page font is made larger than the dialog's so that the two can be told apart. The
    // controls must carry the page font, while their places are still worked out from the base
    // units of the dialog's font.
    QFont pageFont = dialog.font();
    pageFont.setPointSize(pageFont.pointSize() + 3);

    const std::vector<QWidget*> controls =
        BuildToolPage(&dialog, kTemplateId, placeholder, pageFont);
    EXPECT_TRUE(placeholder->isHidden());
    // The loop below indexes the expected table by control, so a wrong count has to stop the test
    // here.
    ASSERT_EQ(controls.size(), 13u);

    const DialogBaseUnits units = BaseUnitsOf(dialog.font());
    // A dialog unit is a quarter of the base width across and an eighth of the base height down,
    // offset by the placeholder's corner at 300, 40. With base units of 8 x 16, the item at 105,
    // 72 sized 50 x 14 lands at 510, 184 with 100 x 28 pixels. Multiplying before dividing keeps
    // the fractions that integer division would otherwise drop early.
    const auto place = [&](int x, int y, int w, int h) {
        return QRect(300 + x * units.x / 4, 40 + y * units.y / 8, w * units.x / 4, h * units.y / 8);
    };
    struct Expected
    {
        int id;
        const char* type;
        QString text;
        QRect rect;
    };
    const Expected expected[] = {
        {-1, "QLabel", "&Brightness:", place(0, 0, 155, 8)},
        {1390, "QSlider", "", place(0, 10, 155, 20)},
        {1499, "QPushButton", "&Reset", place(105, 72, 50, 14)},
        {1929, "QCheckBox", "R&everse", place(0, 28, 155, 10)},
        {1930, "QRadioButton", "Radio", place(0, 90, 60, 10)},
        {1931, "QGroupBox", "Group", place(0, 100, 155, 40)},
        {1932, "QLineEdit", "typed", place(4, 110, 60, 12)},
        {1933, "QListWidget", "", place(70, 110, 60, 30)},
        {1934, "QScrollBar", "", place(140, 110, 10, 30)},
        {1401, "QComboBox", "", place(0, 150, 100, 120)},
        {-1, "QLabel", "", place(0, 96, 155, 1)},
        {1937, "QPushButton", "Disabled", place(0, 160, 50, 14)},
        {1938, "QPushButton", "Hidden", place(60, 160, 50, 14)},
    };
    for (size_t i = 0; i < controls.size(); ++i) {
        QWidget* control = controls[i];
        const Expected& e = expected[i];
        // The controls are children of the dialog and not of the placeholder, which is hidden and
        // would hide them too.
        EXPECT_EQ(control->parent(), &dialog);
        EXPECT_STREQ(control->metaObject()->className(), e.type) << i;
        EXPECT_EQ(control->objectName(), QString::number(e.id)) << i;
        EXPECT_EQ(control->geometry(), e.rect) << i;
        EXPECT_EQ(control->font(), pageFont) << i;
        // The text stays empty for kinds that have none, such as the slider and the lists, and
        // this compares equal to the empty string in the table. The button cast covers push
        // buttons, check boxes and radio buttons alike.
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(control)) text = button->text();
        if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
        if (auto* group = qobject_cast<QGroupBox*>(control)) text = group->title();
        if (auto* edit = qobject_cast<QLineEdit*>(control)) text = edit->text();
        EXPECT_EQ(text, e.text) << i;
    }
    // The page's controls are found by id as every dialog's are.
    EXPECT_EQ(FindControl<QSlider>(&dialog, 1390), controls[1]);
    EXPECT_EQ(qobject_cast<QSlider*>(controls[1])->orientation(), Qt::Horizontal);
    EXPECT_EQ(qobject_cast<QScrollBar*>(controls[8])->orientation(), Qt::Vertical);
    // The label's mnemonic leads to the slider after it.
    EXPECT_EQ(qobject_cast<QLabel*>(controls[0])->buddy(), controls[1]);
    // A bordered edit keeps its frame, an etched static is a sunken line, a list without a
    // border has none.
    EXPECT_TRUE(qobject_cast<QLineEdit*>(controls[6])->hasFrame());
    EXPECT_EQ(qobject_cast<QLabel*>(controls[10])->frameShape(), QFrame::HLine);
    EXPECT_EQ(qobject_cast<QListWidget*>(controls[7])->frameShape(), QFrame::NoFrame);
    // Style: disabled and invisible items.
    EXPECT_FALSE(controls[11]->isEnabled());
    // A disabled item is still shown; only the item whose style lacks the visible bit is hidden.
    EXPECT_TRUE(controls[11]->isVisible());
    EXPECT_FALSE(controls[12]->isVisible());
    EXPECT_TRUE(controls[2]->isVisible());

    // The page is the caller's to delete.
    for (QWidget* control : controls) delete control;
    // Deleting a child widget removes it from its Qt parent, so the dialog no longer finds the id
    // and does not delete the control a second time.
    EXPECT_EQ(FindControl(&dialog, 1390), nullptr);
}

TEST(ToolPageBuilder, NothingIsMadeWithoutPlaceholderOrTemplate)
{
    const ScopedTemplate scoped(EveryKindPage());
    QWidget dialog;
    auto* placeholder = new QWidget(&dialog);
    EXPECT_TRUE(BuildToolPage(&dialog, kTemplateId, nullptr, dialog.font()).empty());
    EXPECT_TRUE(BuildToolPage(&dialog, kTemplateId + 1, placeholder, dialog.font()).empty());
    EXPECT_TRUE(placeholder->isHidden());
    // The search goes through all descendants, so a count of one means that only the placeholder
    // exists and neither call left a control behind.
    EXPECT_EQ(dialog.findChildren<QWidget*>().size(), 1);
}

// Most of this works on ToolPageControls, which turns a template into plain plans without creating
// widgets, so extreme values can be checked as numbers.
TEST(ToolPageBuilder, HostileTemplatesAreClampedAndCut)
{
    ResDialog page;
    page.items = {
        Item("BUTTON", 1, "far right", kChild, INT_MAX, INT_MAX, INT_MAX, INT_MAX),
        Item("BUTTON", 2, "far left", kChild, INT_MIN, INT_MIN, INT_MIN, INT_MIN),
        Item("STATIC", 3, "", kChild, 0, 0, -5, -5),
    };
    page.items.push_back(Item("EDIT", 4, "", kChild, 0, 0, 10, 10));
    page.items.back().text = std::string(5000, 'x');
    // A text cut inside a two-byte character loses the whole character.
    page.items.push_back(Item("STATIC", 5, "", kChild, 0, 0, 10, 10));
    // The character begins on the last byte that is allowed and ends one byte past the limit.
    // Keeping its first half would leave invalid UTF-8, so the cut moves back to before it.
    page.items.back().text = std::string(kToolPageMaxTextBytes - 1, 'y') + "\xC3\xA9" + "tail";
    page.items.push_back(Item("STATIC", 6, "", kChild, 0, 0, 10, 10));
    // The explicit length of 19 carries the zero byte and what follows it into the string; without
    // it the text would already end after "up to".
    page.items.back().text = std::string("up to\0the zero byte", 19);

    // The coordinates multiplied by these base units do not fit into an int. The vertical origin
    // also pulls against the first item, yet its expected y is the upper limit, so the limit has
    // to be applied after the origin is added and not only to the scaled offset.
    const std::vector<ToolPageControlPlan> plans =
        ToolPageControls(page, QPoint(INT_MAX / 2, INT_MIN / 2), {INT_MAX, INT_MAX});
    ASSERT_EQ(plans.size(), 6u);
    const int limit = kToolPageMaxCoordinate;
    EXPECT_EQ(plans[0].rect, QRect(limit, limit, limit, limit));
    // A negative position is clamped to the lower limit, but a negative width or height becomes 0.
    EXPECT_EQ(plans[1].rect, QRect(-limit, -limit, 0, 0));
    EXPECT_EQ(plans[2].rect.size(), QSize(0, 0));
    EXPECT_EQ(plans[3].text.size(), kToolPageMaxTextBytes);
    EXPECT_EQ(plans[4].text, std::string(kToolPageMaxTextBytes - 1, 'y'));
    EXPECT_EQ(plans[5].text, "up to");
    EXPECT_EQ(plans[5].kind, ToolPageControlKind::Static);

    // Base units of 0 count as 1; the count is capped.
    ResDialog crowded;
    // The template holds 500 items more than the cap; those beyond it are dropped and the page is
    // not refused.
    crowded.items.assign(kToolPageMaxControls + 500, Item("BUTTON", 7, "b", kChild, 8, 16, 8, 16));
    const std::vector<ToolPageControlPlan> capped = ToolPageControls(crowded, QPoint(0, 0), {0, 0});
    ASSERT_EQ(capped.size(), kToolPageMaxControls);
    // With base units counted as 1, 8 * 1 / 4 = 2 across and 16 * 1 / 8 = 2 down.
    EXPECT_EQ(capped[0].rect, QRect(2, 2, 2, 2));
}

// The five tool pages of the English library: every item is a control the page makes.
TEST(ToolPageBuilder, TheEnglishToolPagesBuildCompletely)
{
    const testsupport::EnglishTexts english;
    for (uint32_t id : {2039u, 2040u, 2052u, 2053u, 2054u}) {
        const auto page = platform::CurrentResources()->Dialog(id);
        ASSERT_TRUE(page) << id;
        // Each page gets its own dialog, so controls of one page cannot be mixed up with those of
        // the next.
        QWidget dialog;
        auto* placeholder = new QWidget(&dialog);
        placeholder->setGeometry(10, 20, 100, 100);
        const std::vector<QWidget*> controls =
            BuildToolPage(&dialog, id, placeholder, dialog.font());
        // Equal counts mean that no item was skipped as an unknown class or cut off by the cap.
        EXPECT_EQ(controls.size(), page->items.size()) << id;
        EXPECT_TRUE(placeholder->isHidden());
    }
}

}  // namespace
