#include "main/metadata/ui/OwnerFocus.h"

#include <QDialog>

void ReturnFocusToOwnerOnClose(QDialog* dialog)
{
    if (!dialog) return;
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
        QWidget* parent = dialog->parentWidget();
        if (!parent) return;
        QWidget* owner = parent->window();
        // An owner that is itself closing or hidden keeps whatever focus is left.
        if (!owner || !owner->isVisible()) return;
        owner->activateWindow();
        // The control that had the focus before the dialog opened takes it again.
        QWidget* control = owner->focusWidget();
        (control ? control : owner)->setFocus(Qt::ActiveWindowFocusReason);
    });
}
