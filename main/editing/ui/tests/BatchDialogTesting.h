// What the batch dialogs' tests share: the fixture that starts the application with empty
// settings and English texts and answers every message box with OK, finding controls by their
// ids, clicking and typing as a user does, the progress window of a run, and ImageMagick's view
// of a written file.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ToolOutput.h"

namespace batchdialogtest {

// The progress window of a run while one shows; null otherwise.
inline QWidget* ShownProgressWindow()
{
    // The bar's own window: a window that owns the progress window holds the bar too.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QWidget* bar = FindControl<QWidget>(window, IDC_PROGRESS_BAR);
        if (bar && bar->window() == window && window->isVisible()) return window;
    }
    return nullptr;
}

// The format and size ImageMagick reads in the file, as "JPEG 640x480".
inline std::string Identify(const std::string& path)
{
    return testsupport::RunTool("identify", {"-format", "%m %wx%h", QString::fromStdString(path)});
}

class BatchDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app)); }

    // The dialog's control of that id; a failure when there is none.
    template <typename T>
    static T* Find(const QWidget& dialog, int id)
    {
        T* control = FindControl<T>(&dialog, id);
        EXPECT_NE(control, nullptr) << id;
        return control;
    }

    // Clicks near the left end, where a check box or radio button has its box whatever the
    // width its layout gives it (wide boxes have a separator line at their centre).
    static void Tick(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    static void Click(const QWidget& dialog, int id) { Tick(Find<QAbstractButton>(dialog, id)); }

    // Types a new text over the field's text as a user would.
    static void Retype(QLineEdit* edit, const QString& text)
    {
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static void Type(const QWidget& dialog, int id, const QString& text)
    {
        Retype(Find<QLineEdit>(dialog, id), text);
    }

    // Answers every message box with OK and keeps what it showed.
    std::vector<std::string> m_messages;
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        m_messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    }};
    testsupport::EnglishTexts m_english;
    CqvApp m_app;
};

}  // namespace batchdialogtest
