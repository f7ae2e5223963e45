// A note shown after the wizard registered the program for a camera that the desktop announces:
// where the user finds the desktop's own setting should another program still open for it.
#pragma once

#include <QDialog>

class CWindowsSetupDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CWindowsSetupDlg(QWidget* parent);
};
