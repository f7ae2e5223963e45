// The bridge between the resource module and Qt widgets: texts, icons and bitmaps by number,
// and dialog captions and control texts by dialog number and control id. Every control's
// objectName is its numeric id, so code and tests find controls by id.
#pragma once

#include <QIcon>
#include <QChar>
#include <QPixmap>
#include <QString>

#include <cstdint>

class QWidget;

// The text of that number from the current resource module (the language library).
QString ResText(uint32_t id);

// Icon and bitmap of that number from the current resource module; null when missing.
QIcon ResIcon(uint32_t id);
// The icon's image closest to the size asked for (the largest when size is 0).
QPixmap ResIconPixmap(uint32_t id, int size = 0);
QPixmap ResBitmap(uint32_t id);

// The access key a text marks with "&" (the character after the first single "&", "&&" being
// a literal ampersand), lower-cased; a null character when the text marks none.
QChar AccessKey(const QString& text);

// Gives a control its numeric id.
void SetControlId(QWidget* control, int id);
int ControlId(const QWidget* control);
// The control of that id inside the window, or null.
QWidget* FindControl(const QWidget* window, int id);
template <typename T>
T* FindControl(const QWidget* window, int id)
{
    return qobject_cast<T*>(FindControl(window, id));
}

// Sets the window's title from the dialog resource's caption and the text of every control
// whose id the resource names (buttons, labels, group boxes, check boxes). False when the
// resource has no such dialog; nothing is changed then. Every label the resource names shows
// its text as plain text from then on, whatever text it is given later.
bool ApplyDialogTexts(QWidget* window, uint32_t dialogId);
// The dialog resource's caption; empty when the resource has no such dialog or no caption.
QString ResDialogCaption(uint32_t dialogId);

class QMenu;

// Builds a Qt menu from a menu resource of the current module: popups become submenus, items
// carry their command number in QAction::data(). Null when the module has no such menu.
QMenu* ResMenu(uint32_t id, QWidget* parent = nullptr);
