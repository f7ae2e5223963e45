// What the download window shows for cameras that are not a drive: the choice among several
// connected cameras and the status window while a slow camera is read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "main/core/ui/StatusDlg.h"
#include "main/download/ui/DownloadPrompts.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/ModalDialogDriver.h"

namespace {

// Picks row (or cancels with -1) in the camera list by the user's own means: a click on the
// row, then on the button.
ModalDialogDriver::Step PickCamera(int row, std::vector<std::string>* shown)
{
    return [row, shown](QWidget* window) {
        auto* list = window->findChild<QListWidget*>("CameraList");
        if (!list) return false;
        for (int i = 0; i < list->count(); ++i)
            shown->push_back(list->item(i)->text().toStdString());
        if (row >= 0) {
            QListWidgetItem* item = list->item(row);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(item).center());
        }
        for (auto* button : window->findChildren<QPushButton*>()) {
            const bool ok = button->text().contains("OK", Qt::CaseInsensitive);
            if ((row >= 0) == ok) {
                QTest::mouseClick(button, Qt::LeftButton);
                return true;
            }
        }
        return false;
    };
}

}  // namespace

TEST(CameraPrompts, ChoosingAmongCamerasGivesThePickedOneOrNone)
{
    testsupport::EnglishTexts english;
    QWidget owner;
    CDownloadPrompts prompts(&owner);
    const std::vector<std::string> names = {"Directory Browse", "Canon PowerShot A70"};
    for (int pick : {1, -1}) {
        std::vector<std::string> shown;
        ModalDialogDriver driver({PickCamera(pick, &shown)});
        EXPECT_EQ(prompts.ChooseCamera(names), pick);
        EXPECT_EQ(driver.Done(), 1u);
        EXPECT_EQ(shown, names);
    }
    EXPECT_EQ(prompts.ChooseCamera({}), -1) << "no camera, nothing to ask";
}

TEST(CameraPrompts, StatusWindowShowsTheLatestTextUntilHidden)
{
    testsupport::EnglishTexts english;
    QWidget owner;
    owner.show();
    CDownloadPrompts prompts(&owner);
    prompts.ShowStatus("Reading the camera... \\");
    prompts.ShowStatus("Reading the camera... /");
    QLabel* text = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window != &owner)
            if (auto* label = window->findChild<QLabel*>(QString::number(IDC_STATUS_TEXT)))
                text = label;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Reading the camera... /");
    EXPECT_FALSE(owner.isEnabled()) << "the window under the status is not usable meanwhile";
    prompts.HideStatus();
    EXPECT_TRUE(owner.isEnabled());
    prompts.HideStatus();  // twice is harmless
}
