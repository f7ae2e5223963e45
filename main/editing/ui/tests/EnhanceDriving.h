// Steps that drive the enhance editor and the dialogs its save opens, as a user answers them,
// for the editor's own tests and for the commands that open it. Each step acts after it has
// returned, as the dialogs it closes start loops of their own.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "framework/ResourceUi.h"
#include "main/core/ui/OptionsJpeg.h"
#include "main/editing/tests/EnhanceTestSupport.h"
#include "main/editing/ui/EnhanceImageDlg.h"
#include "resources/TextIds.h"
#include "testsupport/ChooseFile.h"
#include "testsupport/ModalDialogDriver.h"

namespace enhancetest {

// The editor, changed by edit and closed with OK.
inline ModalDialogDriver::Step InEditor(std::function<void(CEnhanceImageDlg&)> edit)
{
    return [edit](QWidget* window) {
        auto* editor = qobject_cast<CEnhanceImageDlg*>(window);
        if (!editor) return false;
        QTimer::singleShot(0, editor, [editor, edit] {
            edit(*editor);
            auto* ok = FindControl<QAbstractButton>(editor, IDOK);
            ASSERT_NE(ok, nullptr);
            ASSERT_TRUE(ok->isEnabled());
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        return true;
    };
}

// The save's file dialog, answered with the file.
inline ModalDialogDriver::Step SaveAs(const std::string& target)
{
    return testsupport::ChooseFile(target);
}

// The JPEG quality dialog, accepted with the quality typed (empty: the one it shows).
inline ModalDialogDriver::Step AcceptJpegQuality(const QString& typed = {})
{
    return [typed](QWidget* window) {
        auto* quality = qobject_cast<COptionsJPEG*>(window);
        if (!quality) return false;
        if (!typed.isEmpty()) {
            auto* edit = FindControl<QLineEdit>(quality, IDC_JPEG_QUALITY_EDIT);
            EXPECT_NE(edit, nullptr);
            if (edit) edit->setText(typed);
        }
        QTimer::singleShot(0, quality, [quality] { static_cast<QDialog*>(quality)->accept(); });
        return true;
    };
}

}  // namespace enhancetest
