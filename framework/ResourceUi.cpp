/*
 * Turns entries of the current resource module into Qt objects and puts their texts onto existing
 * widgets. The picture, dialog and menu functions fetch the module on each call and give an empty,
 * null or false result when there is none. Dialog items and widgets meet through objectName:
 * SetControlId writes the id as decimal text, and FindControl searches for that text. The ids must
 * therefore be set before ApplyDialogTexts runs.
 */
#include "framework/ResourceUi.h"

#include "framework/QvLocalization.h"
#include "platform/Resources.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QWidget>

QString ResText(uint32_t id) { return QString::fromStdString(LoadResString(id)); }

namespace {

std::optional<std::string> FindInCurrent(platform::ResType type, uint32_t id)
{
    const auto module = platform::CurrentResources();
    return module ? module->Find(type, id) : std::nullopt;
}

}  // namespace

// With images 256, 48, 32 and 16 wide and a size of 40, best goes from 256 to 48 and stays there,
// since 32 no longer covers 40. If no image is wide enough, the first one that decodes is
// returned. Nothing is scaled, so the caller may get a larger or smaller pixmap than it asked for.
QPixmap ResIconPixmap(uint32_t id, int size)
{
    const auto module = platform::CurrentResources();
    if (!module) return {};
    QPixmap best;
    for (const std::string& png : module->Icon(id)) {
        QPixmap image;
        if (!image.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                                static_cast<uint>(png.size()), "PNG"))
            continue;
        // Images come largest first: keep going while one still covers the size asked for.
        if (best.isNull() || (size > 0 && image.width() >= size)) best = image;
    }
    return best;
}

QIcon ResIcon(uint32_t id)
{
    const auto module = platform::CurrentResources();
    if (!module) return {};
    QIcon icon;
    for (const std::string& png : module->Icon(id)) {
        QPixmap image;
        if (image.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                               static_cast<uint>(png.size()), "PNG"))
            icon.addPixmap(image);
    }
    return icon;
}

// No format is named here, so Qt works it out from the data. Bytes it cannot read leave the pixmap
// null, just as a missing resource does.
QPixmap ResBitmap(uint32_t id)
{
    QPixmap image;
    if (const auto bytes = FindInCurrent(platform::RT_BITMAP, id))
        image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                           static_cast<uint>(bytes->size()));
    return image;
}

// The loop ends one character early, so a single "&" at the very end marks nothing. In "Save &&
// E&xit" the pair is skipped and the result is "x".
QChar AccessKey(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;  // a literal ampersand
            continue;
        }
        return text[i + 1].toLower();
    }
    return QChar();
}

void SetControlId(QWidget* control, int id)
{
    if (control) control->setObjectName(QString::number(id));
}

// Zero stands for a null control and for a name that is not a number, so an id of 0 cannot be told
// from no id.
int ControlId(const QWidget* control)
{
    bool ok = false;
    const int id = control ? control->objectName().toInt(&ok) : 0;
    return ok ? id : 0;
}

// findChild also searches nested children, so controls inside group boxes are found; the window
// itself is not a candidate.
QWidget* FindControl(const QWidget* window, int id)
{
    return window ? window->findChild<QWidget*>(QString::number(id)) : nullptr;
}

bool ApplyDialogTexts(QWidget* window, uint32_t dialogId)
{
    const auto module = platform::CurrentResources();
    const auto dialog = module ? module->Dialog(dialogId) : std::nullopt;
    if (!window || !dialog) return false;
    if (!dialog->caption.empty()) window->setWindowTitle(QString::fromStdString(dialog->caption));
    for (const platform::ResDialogItem& item : dialog->items) {
        QWidget* control = FindControl(window, static_cast<int>(item.id));
        // A dialog's labels show their texts as written, also the names and outside texts the
        // code puts into them later: Qt's automatic format would render "<h1>x</h1>.jpg".
        if (auto* label = qobject_cast<QLabel*>(control)) label->setTextFormat(Qt::PlainText);
        // This test comes after the label format is set, so a label without a resource text is
        // still switched to plain text. Its present text stays.
        if (!control || item.text.empty()) continue;
        const QString text = QString::fromStdString(item.text);
        // Push buttons, check boxes and radio buttons all derive from QAbstractButton and share
        // this branch. A control of a kind not tested here, such as an edit field, keeps its
        // content.
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(text);
        else if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(text);
        else if (auto* group = qobject_cast<QGroupBox*>(control))
            group->setTitle(text);
    }
    return true;
}

QString ResDialogCaption(uint32_t dialogId)
{
    const auto module = platform::CurrentResources();
    const auto dialog = module ? module->Dialog(dialogId) : std::nullopt;
    return dialog ? QString::fromStdString(dialog->caption) : QString();
}

namespace {

void AddMenuItems(QMenu* menu, const std::vector<platform::ResMenuItem>& items)
{
    for (const platform::ResMenuItem& item : items) {
        const QString text = QString::fromStdString(item.text);
        switch (item.kind) {
            case platform::ResMenuItem::Separator:
                menu->addSeparator();
                break;
            case platform::ResMenuItem::Popup: {
                // addMenu makes the submenu a child of menu, so it is deleted along with it. The
                // recursion then fills it to whatever depth the resource has.
                QMenu* sub = menu->addMenu(text);
                sub->setEnabled(!(item.flags & platform::ResMenuGrayed));
                AddMenuItems(sub, item.children);
                break;
            }
            default: {
                // Menu texts carry a tab before the shortcut; Qt shows shortcuts itself.
                QAction* action = menu->addAction(text.section('\t', 0, 0));
                // The command number is stored twice: as data for the code that handles the
                // action, and as objectName for finding it by id.
                action->setData(static_cast<int>(item.id));
                action->setObjectName(QString::number(item.id));
                action->setEnabled(!(item.flags & platform::ResMenuGrayed));
                if (item.flags & platform::ResMenuChecked) {
                    action->setCheckable(true);
                    action->setChecked(true);
                }
                break;
            }
        }
    }
}

}  // namespace

// A menu built without a parent belongs to the caller, who must delete it.
QMenu* ResMenu(uint32_t id, QWidget* parent)
{
    const auto module = platform::CurrentResources();
    const auto menu = module ? module->Menu(id) : std::nullopt;
    if (!menu) return nullptr;
    auto* result = new QMenu(parent);
    AddMenuItems(result, menu->items);
    return result;
}
