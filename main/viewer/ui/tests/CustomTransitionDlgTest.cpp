// The custom transition dialog as the user meets it: its fields filled from the caller's
// values, OK refused with a message for an empty field or a name another transition has, the
// browse button's file dialog, and the values read back after OK.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/MessageBox.h"
#include "main/viewer/transitions/CustomTransitions.h"
#include "imaging/transitions/TransitionEngine.h"
#include "main/viewer/ui/CustomTransitionDlg.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"

namespace {

class CustomTransitionDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        ASSERT_TRUE(m_dir.isValid());
        m_first = Mask("first.bmp");
        m_second = Mask("second.bmp");
        ASSERT_TRUE(m_list.Add("One", m_first, 1, true));
        ASSERT_TRUE(m_list.Add("Two", m_second, 0, true));
    }
    void TearDown() override { ClearTransitionMasks(); }

    std::string Mask(const std::string& name) const
    {
        QImage image(32, 32, QImage::Format_Grayscale8);
        image.fill(128);
        const std::string path = m_dir.path().toStdString() + "/" + name;
        EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
        return path;
    }

    // Every message box shown, by text, answered with OK.
    std::vector<std::string> m_messages;
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        m_messages.push_back(request.text);
        EXPECT_EQ(request.icon, MB_ICONERROR);
        return MessageBoxResponse{};
    }};

    testsupport::EnglishTexts m_english;
    CqvApp m_app;
    QTemporaryDir m_dir;
    CCustomTransitionList m_list;
    std::string m_first, m_second;
};

QPushButton* Button(QWidget* dialog, int id) { return FindControl<QPushButton>(dialog, id); }
// Clicks OK; a dialog that stays open is cancelled, so that the test fails instead of waiting.
void ClickOk(QWidget* dialog)
{
    Button(dialog, IDOK)->click();
    if (dialog->isVisible()) Button(dialog, IDCANCEL)->click();
}

QLineEdit* NameField(QWidget* dialog)
{
    return FindControl<QLineEdit>(dialog, IDC_CUSTOM_TRANSITION_NAME);
}

}  // namespace

// Editing "One": the fields show its values; keeping its own name is accepted, taking "Two"'s
// name is refused with message 5199 and the dialog stays open.
TEST_F(CustomTransitionDlgTest, RenameToOwnNameAcceptedToAnothersRefused)
{
    CCustomTransitionDlg dialog(nullptr, &m_list);
    dialog.name = "One";
    m_list.GetMask("One", dialog.mask, dialog.resize);

    bool checked = false;
    ModalDialogDriver driver({[&](QWidget* window) {
        if (window != &dialog) return false;
        EXPECT_EQ(window->windowTitle(), "Custom Transition");
        EXPECT_EQ(NameField(window)->text(), "One");
        auto* mask = FindControl<CFilenameEdit>(window, IDC_CUSTOM_TRANSITION_MASK);
        EXPECT_EQ(mask->GetPath(), m_first);
        auto* combo = FindControl<QComboBox>(window, IDC_CUSTOM_TRANSITION_RESIZE);
        EXPECT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->currentIndex(), 1);
        EXPECT_EQ(combo->itemText(0), ResText(IDS_CUSTOM_TRANSITION_SCALE_SMOOTH));
        EXPECT_FALSE(Button(window, IDC_CUSTOM_TRANSITION_BROWSE)->icon().isNull());
        EXPECT_EQ(FindControl<QLabel>(window, IDC_CUSTOM_TRANSITION_SEPARATOR)->text(),
                  "Transition");

        NameField(window)->setText("Two");
        Button(window, IDOK)->click();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(m_messages,
                  std::vector<std::string>{LoadResString(IDS_CUSTOM_TRANSITION_NAME_TAKEN)});

        // "two" is another name: names compare exactly.
        NameField(window)->setText("two");
        combo->setCurrentIndex(0);
        ClickOk(window);
        checked = true;
        return true;
    }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(checked);
    EXPECT_EQ(dialog.name, "two");
    EXPECT_EQ(dialog.mask, m_first);
    EXPECT_EQ(dialog.resize, 0);
    EXPECT_EQ(m_messages.size(), 1u);

    // Opened again with its own name and OK at once: accepted without a message.
    CCustomTransitionDlg again(nullptr, &m_list);
    again.name = "One";
    m_list.GetMask("One", again.mask, again.resize);
    ModalDialogDriver ok({[&](QWidget* window) {
        if (window != &again) return false;
        ClickOk(window);
        return true;
    }});
    EXPECT_EQ(again.DoModal(), IDOK);
    EXPECT_EQ(again.name, "One");
    EXPECT_EQ(again.resize, 1);
    EXPECT_EQ(m_messages.size(), 1u);
}

// A new transition: OK with an empty name or without a mask shows message 5198; the browse
// button picks the mask (opening at the present one, offering bitmaps); Cancel keeps the
// caller's values.
TEST_F(CustomTransitionDlgTest, EmptyFieldsRefusedAndBrowsePicksTheMask)
{
    const std::string chosen = Mask("chosen.bmp");
    CCustomTransitionDlg dialog(nullptr, &m_list);
    dialog.mask = m_second;
    QStringList filters;
    QString openedIn;
    ModalDialogDriver driver({
        [&](QWidget* window) {
            if (window != &dialog) return false;
            Button(window, IDOK)->click();  // no name
            NameField(window)->setText("Three");
            FindControl<CFilenameEdit>(window, IDC_CUSTOM_TRANSITION_MASK)->SetPath("");
            Button(window, IDOK)->click();  // no mask
            EXPECT_TRUE(window->isVisible());
            // The file dialog runs its own loop: click once this step has returned.
            FindControl<CFilenameEdit>(window, IDC_CUSTOM_TRANSITION_MASK)->SetPath(m_second);
            QTimer::singleShot(0, Button(window, IDC_CUSTOM_TRANSITION_BROWSE),
                               &QPushButton::click);
            return true;
        },
        [&](QWidget* window) {
            auto* picker = qobject_cast<QFileDialog*>(window);
            if (!picker) return false;
            filters = picker->nameFilters();
            openedIn = picker->directory().absolutePath();
            picker->selectFile(QString::fromStdString(chosen));
            QMetaObject::invokeMethod(picker, "accept");
            return true;
        },
        [&](QWidget* window) {
            if (window != &dialog) return false;
            EXPECT_EQ(FindControl<CFilenameEdit>(window, IDC_CUSTOM_TRANSITION_MASK)->GetPath(),
                      chosen);
            ClickOk(window);
            return true;
        },
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(driver.Done(), 3u);
    const std::string incomplete = LoadResString(IDS_CUSTOM_TRANSITION_INCOMPLETE);
    ASSERT_FALSE(incomplete.empty());
    EXPECT_EQ(m_messages, (std::vector<std::string>{incomplete, incomplete}));
    EXPECT_EQ(filters, QStringList{ResText(IDS_FILTER_BMP) + " (*.bmp)"});
    EXPECT_EQ(openedIn, m_dir.path());
    EXPECT_EQ(dialog.name, "Three");
    EXPECT_EQ(dialog.mask, chosen);
    EXPECT_EQ(dialog.resize, 0);

    // Browse cancelled, then the dialog cancelled: the mask stays as it was.
    CCustomTransitionDlg cancelled(nullptr, &m_list);
    cancelled.name = "Two";
    cancelled.mask = m_second;
    ModalDialogDriver cancel({
        [&](QWidget* window) {
            if (window != &cancelled) return false;
            QTimer::singleShot(0, Button(window, IDC_CUSTOM_TRANSITION_BROWSE),
                               &QPushButton::click);
            return true;
        },
        [&](QWidget* window) {
            auto* picker = qobject_cast<QFileDialog*>(window);
            if (!picker) return false;
            picker->reject();
            return true;
        },
        [&](QWidget* window) {
            if (window != &cancelled) return false;
            EXPECT_EQ(FindControl<CFilenameEdit>(window, IDC_CUSTOM_TRANSITION_MASK)->GetPath(),
                      m_second);
            NameField(window)->setText("Changed");
            Button(window, IDCANCEL)->click();
            return true;
        },
    });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancel.Done(), 3u);
    EXPECT_EQ(cancelled.mask, m_second);
}

// The caller's round trip: a transition added through the dialog is saved and registered.
TEST_F(CustomTransitionDlgTest, AddedThroughTheDialogIsRegistered)
{
    const std::string mask = Mask("new.bmp");
    CCustomTransitionDlg dialog(nullptr, &m_list);
    dialog.mask = mask;
    ModalDialogDriver driver({[&](QWidget* window) {
        if (window != &dialog) return false;
        NameField(window)->setText("New");
        FindControl<QComboBox>(window, IDC_CUSTOM_TRANSITION_RESIZE)->setCurrentIndex(1);
        ClickOk(window);
        return true;
    }});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    ASSERT_TRUE(m_list.Add(dialog.name, dialog.mask, dialog.resize, true));
    EXPECT_EQ(m_list.GetEffectNumber("New"), 103);
    ASSERT_TRUE(GetTransitionMask(2).has_value());
    EXPECT_EQ(GetTransitionMask(2)->path, mask);
    EXPECT_EQ(GetTransitionMask(2)->method, 0);
}
