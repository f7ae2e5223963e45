#include "main/editing/ui/ToolPageBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>

#include "framework/ResourceUi.h"

namespace {

// Window and control styles of the template items that the page honours.
constexpr uint32_t kStyleVisible = 0x10000000;   // WS_VISIBLE
constexpr uint32_t kStyleDisabled = 0x08000000;  // WS_DISABLED
constexpr uint32_t kStyleBorder = 0x00800000;    // WS_BORDER
constexpr uint32_t kButtonTypeMask = 0x0F;
constexpr uint32_t kStaticTypeMask = 0x1F;
constexpr uint32_t kStaticEtchedHorizontal = 0x10;
constexpr uint32_t kStaticEtchedVertical = 0x11;
constexpr uint32_t kScrollBarVertical = 0x01;  // SBS_VERT
constexpr int kMaxBaseUnit = 1000;

bool SameClass(const std::string& name, const char* known)
{
    return std::equal(name.begin(), name.end(), known,
                      known + std::char_traits<char>::length(known), [](char a, char b) {
                          const auto lower = [](char c) {
                              return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
                          };
                          return lower(a) == lower(b);
                      });
}

// The kind a template item makes; false for a class the page does not make.
bool KindOf(const platform::ResDialogItem& item, ToolPageControlKind& kind)
{
    if (SameClass(item.className, "BUTTON")) {
        switch (item.style & kButtonTypeMask) {
            case 2:  // BS_CHECKBOX
            case 3:  // BS_AUTOCHECKBOX
            case 5:  // BS_3STATE
            case 6:  // BS_AUTO3STATE
                kind = ToolPageControlKind::CheckBox;
                break;
            case 4:  // BS_RADIOBUTTON
            case 9:  // BS_AUTORADIOBUTTON
                kind = ToolPageControlKind::RadioButton;
                break;
            case 7:  // BS_GROUPBOX
                kind = ToolPageControlKind::GroupBox;
                break;
            default:
                kind = ToolPageControlKind::PushButton;
                break;
        }
        return true;
    }
    static const std::pair<const char*, ToolPageControlKind> kClasses[] = {
        {"EDIT", ToolPageControlKind::Edit},
        {"STATIC", ToolPageControlKind::Static},
        {"LISTBOX", ToolPageControlKind::ListBox},
        {"SCROLLBAR", ToolPageControlKind::ScrollBar},
        {"COMBOBOX", ToolPageControlKind::ComboBox},
        {"msctls_trackbar32", ToolPageControlKind::Slider},
    };
    for (const auto& [name, k] : kClasses)
        if (SameClass(item.className, name)) {
            kind = k;
            return true;
        }
    return false;
}

int Clamp(int64_t value, int64_t low)
{
    return int(std::clamp<int64_t>(value, low, kToolPageMaxCoordinate));
}

// The text up to a zero byte (where the template's string would end), cut to the limit
// without splitting a character.
std::string PageText(const std::string& text)
{
    std::string result = text.substr(0, text.find('\0'));
    if (result.size() > kToolPageMaxTextBytes) {
        size_t cut = kToolPageMaxTextBytes;
        while (cut > 0 && (static_cast<unsigned char>(result[cut]) & 0xC0) == 0x80) --cut;
        result.resize(cut);
    }
    return result;
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    return {std::max(1, metrics.averageCharWidth()), std::max(1, metrics.height())};
}

std::vector<ToolPageControlPlan> ToolPageControls(const platform::ResDialog& dialog,
                                                  QPoint placeholderTopLeft, DialogBaseUnits units)
{
    const int64_t baseX = std::clamp(units.x, 1, kMaxBaseUnit);
    const int64_t baseY = std::clamp(units.y, 1, kMaxBaseUnit);
    std::vector<ToolPageControlPlan> plans;
    for (const platform::ResDialogItem& item : dialog.items) {
        if (plans.size() >= kToolPageMaxControls) break;
        ToolPageControlPlan plan;
        if (item.className.empty() || !KindOf(item, plan.kind)) continue;
        plan.id = item.id;
        plan.text = PageText(item.text);
        plan.style = item.style;
        // MapDialogRect: x * base x / 4, y * base y / 8, then the placeholder's corner.
        const int left =
            Clamp(int64_t(item.x) * baseX / 4 + placeholderTopLeft.x(), -kToolPageMaxCoordinate);
        const int top =
            Clamp(int64_t(item.y) * baseY / 8 + placeholderTopLeft.y(), -kToolPageMaxCoordinate);
        const int width = Clamp(int64_t(item.width) * baseX / 4, 0);
        const int height = Clamp(int64_t(item.height) * baseY / 8, 0);
        plan.rect = QRect(left, top, width, height);
        plans.push_back(std::move(plan));
    }
    return plans;
}

namespace {

QWidget* CreateControl(const ToolPageControlPlan& plan, QWidget* parent)
{
    const QString text = QString::fromStdString(plan.text);
    const bool border = (plan.style & kStyleBorder) != 0;
    switch (plan.kind) {
        case ToolPageControlKind::PushButton:
            return new QPushButton(text, parent);
        case ToolPageControlKind::CheckBox:
            return new QCheckBox(text, parent);
        case ToolPageControlKind::RadioButton:
            return new QRadioButton(text, parent);
        case ToolPageControlKind::GroupBox:
            return new QGroupBox(text, parent);
        case ToolPageControlKind::Edit: {
            auto* edit = new QLineEdit(text, parent);
            edit->setFrame(border);
            return edit;
        }
        case ToolPageControlKind::Static: {
            auto* label = new QLabel(text, parent);
            const uint32_t type = plan.style & kStaticTypeMask;
            if (type == kStaticEtchedHorizontal)
                label->setFrameStyle(QFrame::HLine | QFrame::Sunken);
            else if (type == kStaticEtchedVertical)
                label->setFrameStyle(QFrame::VLine | QFrame::Sunken);
            else if (border)
                label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            return label;
        }
        case ToolPageControlKind::ListBox: {
            auto* list = new QListWidget(parent);
            list->setFrameStyle(border ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
            return list;
        }
        case ToolPageControlKind::ScrollBar:
            return new QScrollBar(plan.style & kScrollBarVertical ? Qt::Vertical : Qt::Horizontal,
                                  parent);
        case ToolPageControlKind::ComboBox:
            return new QComboBox(parent);
        case ToolPageControlKind::Slider:
            return new QSlider(Qt::Horizontal, parent);
    }
    return nullptr;
}

}  // namespace

std::vector<QWidget*> BuildToolPage(QWidget* parent, uint32_t templateId, QWidget* placeholder,
                                    const QFont& font)
{
    std::vector<QWidget*> controls;
    if (!parent || !placeholder) return controls;
    const QPoint topLeft = parent->isAncestorOf(placeholder)
                               ? placeholder->mapTo(parent, QPoint(0, 0))
                               : placeholder->geometry().topLeft();
    placeholder->hide();
    const auto module = platform::CurrentResources();
    const auto dialog = module ? module->Dialog(templateId) : std::nullopt;
    if (!dialog) return controls;

    // Positions follow the dialog's own base units; the controls take the page's font.
    const std::vector<ToolPageControlPlan> plans =
        ToolPageControls(*dialog, topLeft, BaseUnitsOf(parent->font()));
    QLabel* pendingBuddy = nullptr;
    for (const ToolPageControlPlan& plan : plans) {
        QWidget* control = CreateControl(plan, parent);
        if (!control) continue;
        SetControlId(control, static_cast<int>(plan.id));
        control->setGeometry(plan.rect);
        control->setFont(font);
        control->setEnabled((plan.style & kStyleDisabled) == 0);
        control->setVisible((plan.style & kStyleVisible) != 0);
        // A label's mnemonic moves the focus to the control after it, as on a dialog.
        if (pendingBuddy && control->focusPolicy() != Qt::NoFocus) {
            pendingBuddy->setBuddy(control);
            pendingBuddy = nullptr;
        }
        if (auto* label = qobject_cast<QLabel*>(control);
            label && plan.text.find('&') != std::string::npos)
            pendingBuddy = label;
        controls.push_back(control);
    }
    return controls;
}
