#include "main/core/ui/InPlaceEdit.h"

#include <QKeyEvent>

CInPlaceEdit::CInPlaceEdit(QWidget* parent) : QLineEdit(parent) {}

bool CInPlaceEdit::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // An Alt+character press counts as handled here and goes no further.
        if ((key->modifiers() & Qt::AltModifier) && !key->text().isEmpty()) {
            key->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}
