// A step for ModalDialogDriver that answers a file dialog the way a user would: the path is
// chosen in the dialog and the dialog is accepted.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <string>

#include "testsupport/ModalDialogDriver.h"

namespace testsupport {

inline ModalDialogDriver::Step ChooseFile(const std::string& path)
{
    return [path](QWidget* window) {
        auto* files = qobject_cast<QFileDialog*>(window);
        if (!files) return false;
        files->selectFile(QString::fromStdString(path));
        QTimer::singleShot(0, files, [files] { static_cast<QDialog*>(files)->accept(); });
        return true;
    };
}

}  // namespace testsupport
