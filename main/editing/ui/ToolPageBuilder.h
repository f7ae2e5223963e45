// Builds the enhance editor's tool pages from the dialog templates of the language library: one
// Qt control per template item, placed where the template puts it inside the page's
// placeholder. Reading the template is kept apart from making widgets so that hostile
// templates can be checked without a screen.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Resources.h"

class QWidget;

// Limits that keep a template from making giant or countless controls.
constexpr size_t kToolPageMaxControls = 1000;
// Texts are cut to what the 1,024-byte buffer of the page's text conversion holds.
constexpr size_t kToolPageMaxTextBytes = 1023;
// Every coordinate and size lands inside the range Qt geometry and X11 take.
constexpr int kToolPageMaxCoordinate = 32767;

enum class ToolPageControlKind
{
    PushButton,
    CheckBox,
    RadioButton,
    GroupBox,
    Edit,
    Static,
    ListBox,
    ScrollBar,
    ComboBox,
    Slider,
};

// One control a page template asks for: what to create, where, and with which text.
struct ToolPageControlPlan
{
    ToolPageControlKind kind = ToolPageControlKind::Static;
    uint32_t id = 0;
    // UTF-8, '&' marking the mnemonic; at most kToolPageMaxTextBytes bytes.
    std::string text;
    uint32_t style = 0;
    // In the page's parent, pixels.
    QRect rect;
};

// The dialog's base units: dialog units x 4 across, x 8 down (a quarter of the average
// character width, an eighth of the line height).
struct DialogBaseUnits
{
    int x = 8;
    int y = 16;
};

// The base units of a font, as the dialogs of this program place their controls.
DialogBaseUnits BaseUnitsOf(const QFont& font);

// The controls a template makes, in template order, with their rectangles offset by the
// placeholder's top-left corner. Items of an unknown or empty class are skipped; positions and
// sizes are clamped, the count and texts are cut to the limits above.
std::vector<ToolPageControlPlan> ToolPageControls(const platform::ResDialog& dialog,
                                                  QPoint placeholderTopLeft, DialogBaseUnits units);

// Hides the placeholder and creates the controls of dialog template templateId of the current
// resource module in parent, at the placeholder's place: objectName the decimal id, the given
// font, visible and enabled as the item's style says. The controls are owned by parent; the
// caller keeps the list to delete them when the page changes. Nothing is made without a
// placeholder or a template.
std::vector<QWidget*> BuildToolPage(QWidget* parent, uint32_t templateId, QWidget* placeholder,
                                    const QFont& font);
