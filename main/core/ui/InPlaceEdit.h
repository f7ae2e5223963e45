// The edit field in which a name is changed in place (a thumbnail's file name). Alt+key
// presses are swallowed, so typing in it never triggers a menu or a dialog's mnemonic.
#pragma once

#include <QLineEdit>

class CInPlaceEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CInPlaceEdit(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};
