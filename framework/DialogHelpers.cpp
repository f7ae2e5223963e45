/*
 * Moves values between dialog controls and program variables, and gathers helpers for the folder
 * picker, the application font and message boxes. The DDX and DDV functions are called in sequence
 * with one CDataExchange, whose SaveAndValidate gives the direction. Each of them returns false at
 * once when an earlier one has failed, so one mistake gives one warning and leaves later variables
 * untouched. Looking up a control also remembers it, which lets a range check without a control id
 * put the focus back on the right field.
 */
#include "framework/DialogHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <charconv>
#include <cmath>
#include <mutex>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "framework/StringUtils.h"
#include "framework/WindowsVersion.h"
#include "resources/TextIds.h"

namespace {

// Fallback texts when the language library lacks them.
const char* const kNotANumberText = "Please enter a number.";
const char* const kOutOfRangeText = "Please enter a number between %s and %s.";
const char* const kNotAnIntegerText = "Please enter an integer.";
const char* const kIntegerOutOfRangeText = "Please enter an integer between %s and %s.";

// Guards the warning handler and the folder picker title. The font hook state is not covered by
// it.
std::mutex g_mutex;
ExchangeWarningHandler g_warningHandler;
std::string g_folderPickerTitle = "Choose a directory";

void ShowWarning(QWidget* dialog, const std::string& text)
{
    ExchangeWarningHandler handler;
    {
        // The handler is copied under the lock and called after its release, so a handler that
        // itself calls SetExchangeWarningHandler does not deadlock.
        std::lock_guard lock(g_mutex);
        handler = g_warningHandler;
    }
    if (handler) {
        handler(dialog, text);
        return;
    }
    // A message box needs a QApplication; under a plain QCoreApplication the warning is dropped,
    // while the caller still marks the exchange as failed.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    (void)ShowPlainMessageBox(dialog, QMessageBox::Warning, QApplication::applicationDisplayName(),
                              QString::fromStdString(text));
}

// atof without the locale: the longest number at the start of the text, 0 when there is none.
double ParseLeadingDouble(const std::string& text)
{
    // from_chars stops at the first character that does not fit: "12.5-3" gives 12.5, while "-" or
    // an empty text counts as invalid and gives 0.
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::invalid_argument) return 0.0;
    // Out of range: atof gives the infinity or zero of strtod; keep the sign-correct limit.
    if (result.ec == std::errc::result_out_of_range)
        return text.starts_with('-') ? -HUGE_VAL : HUGE_VAL;
    return value;
}

// The control must not be null; the callers return before this when the lookup finds nothing. A
// label or button gives its text as set, including any markup or mnemonic ampersand.
QString ControlText(const QWidget* control)
{
    if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    if (auto* edit = qobject_cast<const QPlainTextEdit*>(control)) return edit->toPlainText();
    if (auto* edit = qobject_cast<const QTextEdit*>(control)) return edit->toPlainText();
    if (auto* combo = qobject_cast<const QComboBox*>(control)) return combo->currentText();
    if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(control)) return group->title();
    return control->windowTitle();
}

// Uses the same control kinds as ControlText, so that a loaded text can be saved back. On a combo
// box that is not editable, setCurrentText only selects a matching item and does nothing when
// there is none.
void SetControlText(QWidget* control, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* plainEdit = qobject_cast<QPlainTextEdit*>(control))
        plainEdit->setPlainText(text);
    else if (auto* textEdit = qobject_cast<QTextEdit*>(control))
        textEdit->setPlainText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(control))
        combo->setCurrentText(text);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(text);
    else
        control->setWindowTitle(text);
}

// The control of the exchange, remembered as the last control; null when the id names none.
QWidget* ExchangeControl(CDataExchange& dx, int controlId)
{
    QWidget* control = dx.Dialog() ? FindControl(dx.Dialog(), controlId) : nullptr;
    // An id that names no control leaves the previously remembered one in place.
    if (control) dx.SetLastControl(control);
    return control;
}

// previousFont has a meaning only while installed is true.
struct FontHookState
{
    bool installed = false;
    std::string faceName;
    QFont previousFont;
};

// The state is built at the first call, so no QFont is constructed during static initialization.
FontHookState& FontHook()
{
    static FontHookState state;
    return state;
}

}  // namespace

// Callers show their warning first and call this after it, so the focus is set once the modal box
// has closed. In a line edit the whole text is selected, and typing replaces the refused entry.
void CDataExchange::Fail()
{
    m_failed = true;
    if (m_lastControl) {
        m_lastControl->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(m_lastControl)) edit->selectAll();
    }
}

bool DDX_CheckBool(CDataExchange& dx, int controlId, bool& value)
{
    if (dx.Failed()) return false;
    auto* button = qobject_cast<QAbstractButton*>(ExchangeControl(dx, controlId));
    // A missing or unsuitable control is not a failure: the variable keeps its value and the
    // sequence goes on. The other DDX functions do the same.
    if (!button) return true;
    auto* box = qobject_cast<QCheckBox*>(button);
    // A half-checked box is saved as false; isChecked would report it as true.
    if (dx.SaveAndValidate())
        value = box ? box->checkState() == Qt::Checked : button->isChecked();
    else if (box)
        box->setCheckState(value ? Qt::Checked : Qt::Unchecked);
    else
        button->setChecked(value);
    return true;
}

// Belongs right after the DDX call for the same field, as Fail focuses the control looked up last.
// Both limits are allowed values. By the time a value is refused here, the DDX call has already
// stored it in its variable.
bool DDV_RangeDouble(CDataExchange& dx, double value, double minimum, double maximum)
{
    if (dx.Failed()) return false;
    // Loading never refuses: a stored value out of range would leave the controls after it
    // unfilled, and OK would then write them empty. Saving refuses it.
    if (!dx.SaveAndValidate() || (value >= minimum && value <= maximum)) return true;
    std::string text =
        FormatResString(IDS_EXCHANGE_OUT_OF_RANGE, FormatG(minimum), FormatG(maximum));
    // An empty result means the language text is not available, and the built-in English one takes
    // its place.
    if (text.empty()) text = FormatString(kOutOfRangeText, FormatG(minimum), FormatG(maximum));
    ShowWarning(dx.Dialog(), text);
    dx.Fail();
    return false;
}

bool DDX_TextDouble(CDataExchange& dx, int controlId, double& value)
{
    if (dx.Failed()) return false;
    QWidget* control = ExchangeControl(dx, controlId);
    if (!control) return true;
    if (!dx.SaveAndValidate()) {
        SetControlText(control, QString::fromStdString(FormatG(value)));
        return true;
    }
    const std::string text = ControlText(control).toStdString();
    // Only digits, minus and point pass, so "1e5", "+3", "3,5" and a text with a space are
    // refused, and the variable keeps its old value.
    for (const char c : text) {
        if (!(c >= '0' && c <= '9') && c != '-' && c != '.') {
            std::string message = LoadResString(IDS_EXCHANGE_NOT_A_NUMBER);
            ShowWarning(dx.Dialog(), message.empty() ? kNotANumberText : message);
            dx.Fail();
            return false;
        }
    }
    // The filter looks at single characters, not at the form of the number: an empty field stores
    // 0, and "1-2" stores 1.
    value = ParseLeadingDouble(text);
    return true;
}

bool DDX_TextInt(CDataExchange& dx, int controlId, int& value)
{
    if (dx.Failed()) return false;
    QWidget* control = ExchangeControl(dx, controlId);
    if (!control) return true;
    if (!dx.SaveAndValidate()) {
        SetControlText(control, QString::number(value));
        return true;
    }
    const std::string text = ControlText(control).trimmed().toStdString();
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars accepts a leading minus but no plus, so the plus is stepped over.
    if (first != last && *first == '+') ++first;
    int parsed = 0;
    const auto [end, error] = std::from_chars(first, last, parsed);
    // The whole text must be one number: "12abc" stops before the end, and 99999999999 does not
    // fit an int. In both cases value stays as it was.
    if (text.empty() || error != std::errc() || end != last) {
        const std::string message = LoadResString(IDS_EXCHANGE_NOT_AN_INTEGER);
        ShowWarning(dx.Dialog(), message.empty() ? kNotAnIntegerText : message);
        dx.Fail();
        return false;
    }
    value = parsed;
    return true;
}

// As in DDV_RangeDouble, a stored value outside the limits is let through when loading and refused
// only when saving.
bool DDV_RangeInt(CDataExchange& dx, int value, int minimum, int maximum)
{
    if (dx.Failed()) return false;
    if (!dx.SaveAndValidate() || (value >= minimum && value <= maximum)) return true;
    const std::string low = std::to_string(minimum);
    const std::string high = std::to_string(maximum);
    std::string text = FormatResString(IDS_EXCHANGE_INTEGER_OUT_OF_RANGE, low, high);
    if (text.empty()) text = FormatString(kIntegerOutOfRangeText, low, high);
    ShowWarning(dx.Dialog(), text);
    dx.Fail();
    return false;
}

// The value is a position in controlIds, counted from 0, not a control id; -1 stands for no
// checked button. Loading any number outside the list unchecks them all.
bool DDX_Radio(CDataExchange& dx, std::initializer_list<int> controlIds, int& value)
{
    if (dx.Failed()) return false;
    int index = 0;
    int checked = -1;
    for (const int id : controlIds) {
        auto* button = qobject_cast<QAbstractButton*>(ExchangeControl(dx, id));
        if (button) {
            if (dx.SaveAndValidate()) {
                // The first checked button wins if several are checked.
                if (checked < 0 && button->isChecked()) checked = index;
            } else {
                // Exclusive groups refuse to uncheck their checked button; turn that off
                // meanwhile.
                const bool autoExclusive = button->autoExclusive();
                button->setAutoExclusive(false);
                button->setChecked(index == value);
                button->setAutoExclusive(autoExclusive);
            }
        }
        // Counted even when the button is missing, so the positions of the others hold: with the
        // second of three absent, checking the third still saves 2.
        ++index;
    }
    if (dx.SaveAndValidate()) value = checked;
    return true;
}

bool DDX_CBIndex(CDataExchange& dx, int controlId, int& value)
{
    if (dx.Failed()) return false;
    auto* box = qobject_cast<QComboBox*>(ExchangeControl(dx, controlId));
    if (!box) return true;
    // An index outside the list clears the selection when loading, so the items must be filled in
    // before the exchange. With nothing selected, -1 is saved.
    if (dx.SaveAndValidate())
        value = box->currentIndex();
    else
        box->setCurrentIndex(value >= 0 && value < box->count() ? value : -1);
    return true;
}

bool DDX_WindowText(CDataExchange& dx, int controlId, std::string& value)
{
    if (dx.Failed()) return false;
    QWidget* control = ExchangeControl(dx, controlId);
    if (!control) return true;
    if (dx.SaveAndValidate())
        value = ControlText(control).toStdString();
    else
        SetControlText(control, QString::fromStdString(value));
    return true;
}

bool DDX_EditString(CDataExchange& dx, int controlId, std::string& value)
{
    if (dx.Failed()) return false;
    QWidget* control = ExchangeControl(dx, controlId);
    if (!control) return true;
    // Unlike DDX_WindowText, this takes only controls the user can enter text in; a label or
    // button is left alone and counts as success.
    if (!qobject_cast<QLineEdit*>(control) && !qobject_cast<QPlainTextEdit*>(control) &&
        !qobject_cast<QTextEdit*>(control) && !qobject_cast<QComboBox*>(control))
        return true;
    if (dx.SaveAndValidate())
        value = ControlText(control).toStdString();
    else
        SetControlText(control, QString::fromStdString(value));
    return true;
}

void SetExchangeWarningHandler(ExchangeWarningHandler handler)
{
    std::lock_guard lock(g_mutex);
    // Passing an empty handler brings the message box back.
    g_warningHandler = std::move(handler);
}

void SetFolderPickerTitle(const std::string& title)
{
    std::lock_guard lock(g_mutex);
    g_folderPickerTitle = title;
}

std::string GetFolderPickerTitle()
{
    std::lock_guard lock(g_mutex);
    return g_folderPickerTitle;
}

// The folder passed in is where the picker starts, and it is replaced only when one is chosen; on
// cancel it stays as it was.
bool BrowseForFolder(std::string& folder, QWidget* owner)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    // The title is fetched as a copy, so the mutex is not held while the picker is open.
    const QString chosen = QFileDialog::getExistingDirectory(
        owner, QString::fromStdString(GetFolderPickerTitle()), QString::fromStdString(folder),
        QFileDialog::ShowDirsOnly);
    // Only local folders count: a pick without a file-system path is a cancel.
    if (chosen.isEmpty()) return false;
    std::string path = QDir::toNativeSeparators(chosen).toStdString();
    AppendBackslash(path);
    folder = path;
    return true;
}

void InstallDialogFontHook(const std::string& faceName, int tenthsOfPoint)
{
    DetectWindowsVersion();
    detail::InstallDialogFontHookFor(IsWindowsVistaOrLater(), faceName, tenthsOfPoint);
}

void detail::InstallDialogFontHookFor(bool vistaOrLater, const std::string& faceName,
                                      int tenthsOfPoint)
{
    // Returns before the removal below, so a font installed earlier stays in place in this case.
    if (vistaOrLater) return;
    // Undoing an earlier hook first makes previousFont the application's own font. Without it, a
    // second installation would save the first hook's font and later restore that.
    RemoveDialogFontHook();
    // A size of zero or less therefore only removes the earlier hook.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || tenthsOfPoint <= 0) return;
    FontHookState& state = FontHook();
    state.previousFont = QApplication::font();
    state.faceName = faceName;
    QFont font(QString::fromStdString(faceName));
    // 85 tenths give 8.5 points.
    font.setPointSizeF(tenthsOfPoint / 10.0);
    QApplication::setFont(font);
    state.installed = true;
}

void RemoveDialogFontHook()
{
    FontHookState& state = FontHook();
    // Calling this twice, or without an installed hook, changes nothing. Otherwise the saved font
    // replaces whatever application font is set by then.
    if (!state.installed) return;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setFont(state.previousFont);
    state.installed = false;
    state.faceName.clear();
}

std::string DialogFontHookFace() { return FontHook().faceName; }

void ShowAsPlainText(QMessageBox& box)
{
    // By default Qt guesses from the text whether it is rich text, so a message containing tags,
    // such as a file name, could be shown as formatted markup.
    box.setTextFormat(Qt::PlainText);
    // An informative text, when one is set already, has a label of its own.
    for (QLabel* label : box.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

void ShowAsPlainText(QLabel* label)
{
    if (label) label->setTextFormat(Qt::PlainText);
}

QMessageBox::StandardButton ShowPlainMessageBox(QWidget* owner, QMessageBox::Icon icon,
                                                const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, owner);
    ShowAsPlainText(box);
    // With NoButton the choice of default is left to Qt.
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// True for a dialog whose visible controls are exactly one icon, one text and one to four buttons.
bool IsSimpleMessageBox(const QWidget* window)
{
    if (!qobject_cast<const QDialog*>(window)) return false;
    int iconStatics = 0, textStatics = 0, buttons = 0, others = 0;
    // The search is recursive, so buttons inside a button box are counted one by one while the box
    // itself is passed over.
    const auto children = window->findChildren<QWidget*>();
    for (const QWidget* child : children) {
        // Hidden parts (an empty icon place, a details area not asked for) are not controls.
        if (child->isHidden() || child->isWindow()) continue;
        if (auto* label = qobject_cast<const QLabel*>(child)) {
            const Qt::Alignment horizontal = label->alignment() & Qt::AlignHorizontal_Mask;
            // A label without a pixmap still counts as the icon when it is centred or
            // right-aligned, so a centred message text is taken for an icon too.
            const bool icon =
                !label->pixmap().isNull() || (horizontal & (Qt::AlignHCenter | Qt::AlignRight));
            ++(icon ? iconStatics : textStatics);
        } else if (qobject_cast<const QAbstractButton*>(child)) {
            ++buttons;
        } else if (qobject_cast<const QDialogButtonBox*>(child) ||
                   child->metaObject() == &QWidget::staticMetaObject ||
                   child->metaObject() == &QFrame::staticMetaObject) {
            // Plain containers only arrange the controls.
            continue;
        } else {
            // The containers above are matched by exact class, so a subclass of QWidget or QFrame,
            // like an edit field or a list, lands here and rules the window out.
            ++others;
        }
        // The counts only grow, so the search can stop as soon as one is too high. The lower
        // limits can be tested only after the loop.
        if (others > 0 || iconStatics > 1 || textStatics > 1 || buttons > 4) return false;
    }
    return others == 0 && iconStatics == 1 && textStatics == 1 && buttons >= 1;
}
