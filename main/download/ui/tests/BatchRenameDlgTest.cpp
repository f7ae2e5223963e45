#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/HistoryCombo.h"
#include "main/core/ui/MessageBox.h"
#include "main/download/ui/BatchRenameDlg.h"
#include "main/download/ui/PromptDlg.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::map<std::string, std::string> Contents(const std::string& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder))
        contents[entry.path().filename().string()] = ReadFile(entry.path().string());
    return contents;
}

// A fresh folder holding the named files, each with its name as content.
std::string FolderWith(const std::string& name, const std::vector<std::string>& files)
{
    const fs::path folder = fs::path(testsupport::PrivateHome()) / "rename-dlg" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const std::string& file : files) WriteFile((folder / file).string(), "content of " + file);
    return folder.string();
}

std::vector<std::string> Paths(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(folder + "/" + name);
    return paths;
}

QString NewName(CRenameDlg& dlg) { return FindControl<QLabel>(&dlg, IDC_RENAME_NEW_NAME)->text(); }

void ChooseMethod(CRenameDlg& dlg, int row)
{
    auto* list = FindControl<QComboBox>(&dlg, IDC_RENAME_METHOD);
    list->setCurrentIndex(row);
    emit list->activated(row);
}

class BatchRenameDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.SetAppName("lumbra");
        ASSERT_TRUE(app.InitApp(""));
        app.DeleteProfileValue("Renaming", "Method");
        app.DeleteProfileValue("Renaming", "Start");
        for (int i = 0; i < 25; ++i)
            app.DeleteProfileValue("Renaming", "New Name" + std::to_string(i));
        app.DeleteProfileValue("Renaming", "New Name");
        // Every message box is answered here and recorded.
        SetMessageBoxResponder([this](const MessageBoxRequest& request) {
            messages.push_back(request.text);
            return MessageBoxResponse{answer, false};
        });
        m_watchdog.setSingleShot(true);
        QObject::connect(&m_watchdog, &QTimer::timeout, [] {
            while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "dialog left open";
                dialog->done(QDialog::Rejected);
            }
        });
        m_watchdog.start(20000);
    }
    void TearDown() override { SetMessageBoxResponder(nullptr); }

    // Types the user's own mask and start number, then clicks the Rename button.
    void Rename(CRenameDlg& dlg, const std::string& mask, int start = 1)
    {
        ChooseMethod(dlg, kRenameOwnMaskRow);
        FindControl<CHistoryCombo>(&dlg, IDC_RENAME_MASK)->SetText(mask);
        FindControl<QLineEdit>(&dlg, IDC_RENAME_START)->setText(QString::number(start));
        FindControl<QPushButton>(&dlg, IDOK)->click();
    }

    testsupport::EnglishTexts m_english;
    CqvApp app;
    QTimer m_watchdog;
    std::vector<std::string> messages;
    int answer = IDOK;
};

}  // namespace

// The stored method shows its preset in a disabled mask box; the first file's new name
// follows the method, the start number and the mask, with the batch's counter width.
TEST_F(BatchRenameDlgTest, LivePreviewFollowsMethodStartAndMask)
{
    std::vector<std::string> files;
    for (int i = 1; i <= 150; ++i)
        files.push_back("/pictures/IMG_" + std::to_string(1000 + i) + ".JPG");
    files[0] = "/pictures/IMG_0001.JPG";
    CRenameDlg dlg(nullptr, files);
    auto* mask = FindControl<CHistoryCombo>(&dlg, IDC_RENAME_MASK);
    auto* start = FindControl<QLineEdit>(&dlg, IDC_RENAME_START);
    EXPECT_EQ(FindControl<QComboBox>(&dlg, IDC_RENAME_METHOD)->currentIndex(), 2);
    EXPECT_EQ(mask->Text(), "%{name}.%{ext}");
    EXPECT_FALSE(mask->isEnabled());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(NewName(dlg), "img_0001.jpg");
    EXPECT_EQ(FindControl<QLabel>(&dlg, IDC_RENAME_FILE_COUNT)->text(), "150");

    ChooseMethod(dlg, 6);
    EXPECT_TRUE(start->isEnabled());
    start->setText("95");
    EXPECT_EQ(NewName(dlg), "DSCN0095.jpg");

    ChooseMethod(dlg, kRenameOwnMaskRow);
    EXPECT_TRUE(mask->isEnabled());
    mask->SetText("%{num:a}_%f");
    start->setText("1");
    EXPECT_EQ(NewName(dlg), "001_IMG_0001");

    ChooseMethod(dlg, 7);
    EXPECT_EQ(NewName(dlg), "Description.jpg") << "the preview never asks for a description";
}

// A file whose name looks like markup shows its new name as written, never rendered.
TEST_F(BatchRenameDlgTest, NewNameLooksLikeMarkupAndIsShownAsWritten)
{
    CRenameDlg dlg(nullptr, {"/pictures/<h1>x.jpg"});
    dlg.show();
    auto* label = FindControl<QLabel>(&dlg, IDC_RENAME_NEW_NAME);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "<h1>x.jpg");
}

// The token button's menu inserts at the caret or over the selection, and never offers the
// folder description.
TEST_F(BatchRenameDlgTest, TokenMenuInsertsAtTheCaret)
{
    CRenameDlg dlg(nullptr, {"/pictures/IMG_0001.JPG"});
    dlg.show();
    ChooseMethod(dlg, kRenameOwnMaskRow);
    QLineEdit* edit = dlg.GetMaskEdit();
    auto* button = FindControl<QPushButton>(&dlg, IDC_RENAME_TOKENS);
    ASSERT_TRUE(button->isEnabled());
    // The user selects in the field of the active window, with the focus already there: a
    // focus change arriving later (the window's activation, which depends on the windows shown
    // before it) would take the selection away.
    QApplication::setActiveWindow(&dlg);
    edit->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(testsupport::SpinUntil([&] { return edit->hasFocus(); }));

    struct Case
    {
        int command;
        int selectionStart, selectionLength;
        const char* after;
        int caret;
    } cases[] = {{32777, 2, 0, "ab%Yc", 4}, {32790, 1, 1, "a%fc", 3}};
    for (const Case& c : cases) {
        edit->setText("abc");
        if (c.selectionLength)
            edit->setSelection(c.selectionStart, c.selectionLength);
        else
            edit->setCursorPosition(c.selectionStart);
        bool offeredFolderDescription = true;
        // The user picks the token once the menu shows, however long that takes.
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible()) return;
            watch.stop();
            offeredFolderDescription =
                FindMenuCommand(menu, ID_TOKEN_FOLDER_DESCRIPTION) != nullptr;
            QAction* item = FindMenuCommand(menu, c.command);
            EXPECT_NE(item, nullptr) << c.command;
            if (item) item->trigger();
            menu->close();
        });
        watch.start();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(watch.isActive()) << "the menu showed";
        EXPECT_EQ(edit->text().toStdString(), c.after);
        EXPECT_EQ(edit->cursorPosition(), c.caret);
        EXPECT_FALSE(offeredFolderDescription);
    }
    EXPECT_EQ(NewName(dlg), "aIMG_0001c") << "the file name token is previewed";
}

// Real camera pictures renamed by their shooting dates through the Rename button: the files
// keep their bytes, the caller gets the renames, and method, start and mask are remembered.
TEST_F(BatchRenameDlgTest, RenameButtonRenamesCameraPictures)
{
    const std::string folder = FolderWith("camera", {});
    std::vector<std::string> files;
    std::map<std::string, std::string> expected;
    const std::pair<const char*, const char*> cameras[] = {{"Canon.jpg", "2003-12-04 064652.jpg"},
                                                           {"Nikon.jpg", "2001-08-01 125723.jpg"}};
    for (const auto& [fixture, newName] : cameras) {
        REQUIRE_FIXTURE(testsupport::FixturePath(fixture));
        const std::string bytes = ReadFile(testsupport::FixturePath(fixture));
        files.push_back(folder + "/" + fixture);
        WriteFile(files.back(), bytes);
        expected[newName] = bytes;
    }
    CRenameDlg dlg(nullptr, files);
    Rename(dlg, "%Y-%m-%d %h%u%s.%{ext}", 7);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Contents(folder), expected);
    const std::map<std::string, std::string> renamed = {
        {files[0], folder + "/2003-12-04 064652.jpg"},
        {files[1], folder + "/2001-08-01 125723.jpg"}};
    EXPECT_EQ(dlg.GetRenamed(), renamed);
    EXPECT_EQ(dlg.GetResultMap(), renamed);
    EXPECT_EQ(app.GetProfileInt("Renaming", "Method", -1), kRenameOwnMaskRow);
    EXPECT_EQ(app.GetProfileInt("Renaming", "Start", -1), 7);
    EXPECT_EQ(app.GetProfileString("Renaming", "New Name0", ""), "%Y-%m-%d %h%u%s.%{ext}");
}

// Refused masks and clashes keep the dialog open with the message, and rename nothing.
TEST_F(BatchRenameDlgTest, RefusedMasksAndClashesKeepTheDialogOpen)
{
    const struct
    {
        const char* mask;
        uint32_t message;
    } cases[] = {{"%{num:120}.jpg", IDS_PROMPT_INVALID_DESCRIPTION},
                 {"%{num:3.jpg", IDS_MASK_COLON_WITHOUT_BRACE},
                 {"", IDS_MASK_EMPTY},
                 {"fixed.jpg", IDS_RENAME_SAME_NAME}};
    const std::string folder = FolderWith("refused", {"a.jpg", "b.jpg"});
    const auto before = Contents(folder);
    for (const auto& c : cases) {
        messages.clear();
        CRenameDlg dlg(nullptr, Paths(folder, {"a.jpg", "b.jpg"}));
        dlg.show();
        Rename(dlg, c.mask);
        EXPECT_TRUE(dlg.isVisible()) << c.mask;
        ASSERT_EQ(messages.size(), 1u) << c.mask;
        EXPECT_EQ(messages[0], LoadResString(c.message));
        EXPECT_EQ(Contents(folder), before);
    }
}

// A name held by a file outside the batch: No keeps the dialog open and every file where it
// was, with none left under a temporary name; Yes replaces it.
TEST_F(BatchRenameDlgTest, ReplaceQuestionNoLeavesEverythingInPlace)
{
    const std::string folder = FolderWith("outside", {"1.jpg", "2.jpg", "3.jpg"});
    const auto before = Contents(folder);
    CRenameDlg dlg(nullptr, Paths(folder, {"1.jpg", "2.jpg"}));
    dlg.show();
    answer = IDNO;
    Rename(dlg, "%{num:1}.jpg", 2);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], FormatResString(IDS_REPLACE_NAMED_FILES, folder + "/3.jpg"));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(Contents(folder), before);

    answer = IDYES;
    FindControl<QPushButton>(&dlg, IDOK)->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const std::map<std::string, std::string> after = {{"2.jpg", "content of 1.jpg"},
                                                      {"3.jpg", "content of 2.jpg"}};
    EXPECT_EQ(Contents(folder), after);
}

// Renames that fail are all listed in one message; the caller gets only those that happened.
TEST_F(BatchRenameDlgTest, EveryFailedRenameIsReported)
{
    const std::string folder = FolderWith("failing", {"a.jpg", "bb.jpg", "ccc.jpg"});
    CRenameDlg dlg(nullptr, Paths(folder, {"a.jpg", "bb.jpg", "ccc.jpg"}));
    // 253 characters and the base name: "a" fits a file name, the other two do not.
    Rename(dlg, "%f" + std::string(250, 'x') + ".%e");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(folder + "/bb.jpg"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find(folder + "/ccc.jpg"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[0].find(folder + "/a.jpg"), std::string::npos) << messages[0];
    const std::string renamedA = folder + "/a" + std::string(250, 'x') + ".jpg";
    const std::map<std::string, std::string> renamed = {{folder + "/a.jpg", renamedA}};
    EXPECT_EQ(dlg.GetRenamed(), renamed);
    EXPECT_EQ(dlg.GetResultMap().at(folder + "/bb.jpg"), folder + "/bb.jpg");
    EXPECT_TRUE(fs::exists(renamedA));
    EXPECT_TRUE(fs::exists(folder + "/bb.jpg"));
}

// "%P" asks for each picture's description in the prompt until the user confirms one for all;
// the preview list shows every pair and renames nothing.
TEST_F(BatchRenameDlgTest, DescriptionPromptAndPreviewList)
{
    const std::vector<std::string> names = {"a.jpg", "b.jpg", "c.jpg"};
    const std::string folder = FolderWith("described", names);
    const auto before = Contents(folder);
    CRenameDlg dlg(nullptr, Paths(folder, names));
    dlg.show();
    ChooseMethod(dlg, kRenameOwnMaskRow);
    FindControl<CHistoryCombo>(&dlg, IDC_RENAME_MASK)->SetText("%P %{num:1}.%e");

    std::vector<std::vector<std::string>> previewRows;
    ModalDialogDriver previewDriver({[&](QWidget* window) {
        auto* list = window->findChild<QTreeWidget*>();
        if (!list) return false;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            previewRows.push_back({list->topLevelItem(i)->text(0).toStdString(),
                                   list->topLevelItem(i)->text(1).toStdString()});
        qobject_cast<QDialog*>(window)->reject();
        return true;
    }});
    FindControl<QPushButton>(&dlg, IDC_RENAME_PREVIEW)->click();
    const std::vector<std::vector<std::string>> rows = {{"a.jpg", "Description 1.jpg"},
                                                        {"b.jpg", "Description 2.jpg"},
                                                        {"c.jpg", "Description 3.jpg"}};
    EXPECT_EQ(previewRows, rows);
    EXPECT_EQ(Contents(folder), before);

    auto answerPrompt = [](const char* text, int button) {
        return [text, button](QWidget* window) {
            if (!qobject_cast<CPromptDlg*>(window)) return false;
            FindControl<CHistoryCombo>(window, IDC_PROMPT_DESCRIPTION)->SetText(text);
            FindControl<QPushButton>(window, button)->click();
            return true;
        };
    };
    ModalDialogDriver driver(
        {answerPrompt("Beach", IDOK), answerPrompt("Sunset", ID_PROMPT_OK_FOR_ALL)});
    FindControl<QPushButton>(&dlg, IDOK)->click();
    EXPECT_EQ(driver.Done(), 2u);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const std::map<std::string, std::string> after = {{"Beach 1.jpg", "content of a.jpg"},
                                                      {"Sunset 2.jpg", "content of b.jpg"},
                                                      {"Sunset 3.jpg", "content of c.jpg"}};
    EXPECT_EQ(Contents(folder), after);
}
