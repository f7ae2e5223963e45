// The browser's Tools menu hands the selected pictures to the editing tools through the
// application's links: batch renaming (the view, the catalogue and the current album follow
// the renames that happened), batch convert (the view lists the new file) and the dead-pixel
// repair (offered only while a map is stored).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/app/AppCommands.h"
#include "main/app/tests/MenuClicks.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageView.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/core/ui/HistoryCombo.h"
#include "main/core/ui/MessageBox.h"
#include "main/download/ui/BatchRenameDlg.h"
#include "main/editing/DeadPixelsMgr.h"
#include "main/editing/ui/ConvertDlg.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBatchRename = 32823;
constexpr int kBatchConvert = 32937;
constexpr int kFixDeadPixels = 32878;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Identify(const std::string& path)
{
    QProcess process;
    process.start("identify", {"-format", "%m %wx%h", QString::fromStdString(path)});
    process.waitForFinished(60000);
    return process.readAllStandardOutput().toStdString();
}

// The paths the browser lists, sorted.
std::vector<std::string> ListedFiles(CImageBrowser& browser)
{
    std::vector<std::string> paths;
    for (const CThumbnailList::Item& item : browser.Thumbnails().Snapshot())
        if (item && !item->IsFolder()) paths.push_back(item->m_path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool Lists(CImageBrowser& browser, const std::string& path)
{
    const std::vector<std::string> paths = ListedFiles(browser);
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Ctrl+click on the picture's thumbnail adds it to the selection.
void CtrlClickThumbnail(CImageBrowser& browser, const std::string& path)
{
    CImageView* view = browser.CurrentView();
    ASSERT_NE(view, nullptr);
    QPoint at(-1, -1);
    ASSERT_TRUE(menuclicks::SpinUntil([&] {
        const QRect area = view->Window()->rect();
        for (int y = area.top() + 4; y < area.bottom() && at.x() < 0; y += 8)
            for (int x = area.left() + 4; x < area.right() && at.x() < 0; x += 8)
                if (view->GetItemPathAt(QPoint(x, y)) == path) at = QPoint(x, y);
        return at.x() >= 0;
    }));
    QTest::mouseClick(view->Window(), Qt::LeftButton, Qt::ControlModifier, at);
}

// Whether the command's item is enabled in the menu as it drops down from the menu bar.
bool IsItemEnabled(QMenuBar* bar, int command)
{
    for (QAction* title : bar->actions()) {
        QMenu* menu = title->menu();
        QAction* item = menu ? menuclicks::ItemOf(menu, command) : nullptr;
        if (!item) continue;
        menuclicks::Click(bar, bar->actionGeometry(title).center());
        EXPECT_TRUE(menuclicks::SpinUntil([&] { return menu->isVisible(); })) << command;
        const bool enabled = item->isEnabled();
        menu->hide();
        return enabled;
    }
    ADD_FAILURE() << "no item for command " << command;
    return false;
}

// A browser on a folder of real camera pictures, with a catalogue of its own.
class EditingCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        m_folder = CreateTempFolder();
        ASSERT_FALSE(m_folder.empty());
        m_app.WriteProfileString("Image Browser", "Thumbnail Database", m_folder + "/lumbra.db");
        m_pictures = m_folder + "/pictures";
        fs::create_directories(m_pictures);
        RegisterAppLinks();
    }
    void TearDown() override
    {
        GetDeadPixelMaps().clear();
        if (GetImageBrowser()) CloseImageBrowser();
        if (!m_folder.empty()) (void)DeleteFolderTree(m_folder);
    }

    // Copies a fixture into the folder under name; empty when the fixture is missing.
    std::string AddPicture(const char* fixture, const std::string& name)
    {
        const std::string source = testsupport::FixturePath(fixture);
        if (!fs::exists(source)) return std::string();
        const std::string path = m_pictures + "/" + name;
        fs::copy_file(source, path);
        fs::permissions(path, fs::perms(0644));
        return path;
    }

    CImageBrowser* OpenBrowser(const std::string& select)
    {
        CreateImageBrowser(true);
        CImageBrowser* browser = GetImageBrowser();
        if (!browser) return nullptr;
        browser->setEnabled(true);
        browser->show();
        browser->activateWindow();
        browser->BrowseFolder(m_pictures, false, select);
        if (!menuclicks::SpinUntil([&] { return browser->GetFirstSelectedFile() == select; }))
            return nullptr;
        return browser;
    }

    CqvApp m_app;
    testsupport::EnglishTexts m_english;
    std::string m_folder;
    std::string m_pictures;
};

}  // namespace

// Tools > Batch Rename on two selected pictures renames both by the typed mask; the grid then
// lists and selects the new names, the catalogue rows and the album entry moved with them.
TEST_F(EditingCommandsTest, BatchRenameFromTheToolsMenuIsFollowedByViewCatalogueAndAlbum)
{
    const std::string first = AddPicture("Canon.jpg", "a.jpg");
    const std::string second = AddPicture("Nikon.jpg", "b.jpg");
    REQUIRE_FIXTURE(first);
    REQUIRE_FIXTURE(second);
    const std::string firstBytes = ReadAll(first);
    CImageBrowser* browser = OpenBrowser(first);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(IsCachingThumbnails());
    // The thumbnail pass has catalogued both pictures.
    CThumbnailInfo info;
    ASSERT_TRUE(menuclicks::SpinUntil([&] {
        return GetCatalogue().GetFileInfo(first, info) && GetCatalogue().GetFileInfo(second, info);
    }));
    // A mark in the first picture's row shows whether the row moved or was built anew.
    ASSERT_TRUE(GetCatalogue().GetFileInfo(first, info));
    info.comment = "row of the catalogue";
    GetCatalogue().UpdateInfo(first, &info);
    ASSERT_TRUE(browser->AddToAlbum(nullptr, first));
    CtrlClickThumbnail(*browser, second);
    ASSERT_TRUE(menuclicks::SpinUntil([&] { return browser->GetSelectedCount() == 2; }));

    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    std::vector<std::string> offered;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* dialog = qobject_cast<CRenameDlg*>(window);
        if (!dialog) return false;
        dialog->SetMethod(kRenameOwnMaskRow);
        FindControl<CHistoryCombo>(dialog, IDC_RENAME_MASK)->SetText("trip_%f.%{ext}");
        FindControl<QPushButton>(dialog, IDOK)->click();
        return true;
    }});
    menuclicks::ClickMenuBarItem(browser->menuBar(), kBatchRename);
    ASSERT_EQ(driver.Done(), 1u);
    EXPECT_TRUE(messages.empty());

    const std::string newFirst = m_pictures + "/trip_a.jpg";
    const std::string newSecond = m_pictures + "/trip_b.jpg";
    EXPECT_EQ(ReadAll(newFirst), firstBytes);
    EXPECT_TRUE(fs::exists(newSecond));
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(ListedFiles(*browser), (std::vector<std::string>{newFirst, newSecond}));
    std::vector<std::string> selected = browser->GetSelectedFiles();
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<std::string>{newFirst, newSecond}));
    // The rows moved: nothing is left under the old names.
    EXPECT_FALSE(GetCatalogue().GetFileInfo(first, info));
    EXPECT_FALSE(GetCatalogue().GetFileInfo(second, info));
    ASSERT_TRUE(GetCatalogue().GetFileInfo(newFirst, info));
    EXPECT_EQ(info.comment, "row of the catalogue");
    EXPECT_TRUE(browser->IsInCurrentAlbum(newFirst));
    EXPECT_FALSE(browser->IsInCurrentAlbum(first));
}

// A rename that fails is reported and nothing follows it: the picture keeps its name in the
// grid, its catalogue row and its album entry, while the other picture's rename is followed.
TEST_F(EditingCommandsTest, AFailedBatchRenameLeavesItsPictureWhereItWas)
{
    const std::string shortName = AddPicture("Canon.jpg", "a.jpg");
    // With the mask's long prefix this name passes the file system's limit of 255 bytes.
    const std::string longName = AddPicture("Nikon.jpg", std::string(20, 'b') + ".jpg");
    REQUIRE_FIXTURE(shortName);
    REQUIRE_FIXTURE(longName);
    CImageBrowser* browser = OpenBrowser(shortName);
    ASSERT_NE(browser, nullptr);
    CThumbnailInfo info;
    ASSERT_TRUE(menuclicks::SpinUntil([&] {
        return GetCatalogue().GetFileInfo(shortName, info) &&
               GetCatalogue().GetFileInfo(longName, info);
    }));
    ASSERT_TRUE(browser->AddToAlbum(nullptr, longName));
    CtrlClickThumbnail(*browser, longName);
    ASSERT_TRUE(menuclicks::SpinUntil([&] { return browser->GetSelectedCount() == 2; }));

    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    const std::string prefix(245, 'x');
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* dialog = qobject_cast<CRenameDlg*>(window);
        if (!dialog) return false;
        dialog->SetMethod(kRenameOwnMaskRow);
        FindControl<CHistoryCombo>(dialog, IDC_RENAME_MASK)->SetText(prefix + "%f.%{ext}");
        FindControl<QPushButton>(dialog, IDOK)->click();
        return true;
    }});
    menuclicks::ClickMenuBarItem(browser->menuBar(), kBatchRename);
    ASSERT_EQ(driver.Done(), 1u);
    EXPECT_EQ(messages.size(), 1u);

    const std::string renamed = m_pictures + "/" + prefix + "a.jpg";
    EXPECT_TRUE(fs::exists(renamed));
    EXPECT_TRUE(fs::exists(longName));
    std::vector<std::string> expected = {renamed, longName};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListedFiles(*browser), expected);
    EXPECT_FALSE(GetCatalogue().GetFileInfo(shortName, info));
    EXPECT_TRUE(GetCatalogue().GetFileInfo(longName, info));
    EXPECT_TRUE(browser->IsInCurrentAlbum(longName));
}

// Tools > Convert Pictures writes the selected picture as PNG next to it, and the grid lists
// the new file; the original stays as it was.
TEST_F(EditingCommandsTest, ConvertFromTheToolsMenuWritesAPngThatTheViewLists)
{
    REQUIRE_TOOL("identify");
    const std::string picture = AddPicture("Canon.jpg", "Canon.jpg");
    REQUIRE_FIXTURE(picture);
    const std::string before = ReadAll(picture);
    CImageBrowser* browser = OpenBrowser(picture);
    ASSERT_NE(browser, nullptr);

    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* dialog = qobject_cast<CConvertDlg*>(window);
        if (!dialog) return false;
        FindControl<QComboBox>(dialog, IDC_BATCH_FORMAT)->setCurrentIndex(BATCH_FORMAT_PNG);
        FindControl<QPushButton>(dialog, IDOK)->click();
        return true;
    }});
    menuclicks::ClickMenuBarItem(browser->menuBar(), kBatchConvert);
    ASSERT_EQ(driver.Done(), 1u);
    EXPECT_TRUE(messages.empty());

    const std::string output = m_pictures + "/Canon.png";
    EXPECT_EQ(Identify(output), "PNG 8x8");
    EXPECT_EQ(ReadAll(picture), before);
    EXPECT_TRUE(menuclicks::SpinUntil([&] { return Lists(*browser, output); }));
    EXPECT_TRUE(Lists(*browser, picture));
}

// Tools > Repair Dead Pixels is offered only while a map is stored; with one for the camera
// it repairs the selected picture, keeping the original in the "original" sub-folder.
TEST_F(EditingCommandsTest, DeadPixelRepairIsOfferedWithAMapAndRepairsTheSelection)
{
    REQUIRE_TOOL("identify");
    const std::string picture = AddPicture("Canon.jpg", "Canon.jpg");
    REQUIRE_FIXTURE(picture);
    const std::string before = ReadAll(picture);
    GetDeadPixelMaps().clear();
    CImageBrowser* browser = OpenBrowser(picture);
    ASSERT_NE(browser, nullptr);
    EXPECT_FALSE(IsItemEnabled(browser->menuBar(), kFixDeadPixels));

    DeadPixelMap map{8, 8, "", "", {{3, 4}}};
    CDeadPixelsMgr::GetCameraKey(picture, map.cameraKey, map.formatKey);
    ASSERT_FALSE(map.cameraKey.empty());
    GetDeadPixelMaps() = {map};
    ASSERT_TRUE(IsItemEnabled(browser->menuBar(), kFixDeadPixels));

    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    menuclicks::ClickMenuBarItem(browser->menuBar(), kFixDeadPixels);
    EXPECT_TRUE(messages.empty());

    const std::string original = m_pictures + "/original/Canon.jpg";
    EXPECT_EQ(ReadAll(original), before);
    EXPECT_EQ(Identify(picture), "JPEG 8x8");
    EXPECT_NE(ReadAll(picture), before);
    EXPECT_TRUE(menuclicks::SpinUntil([&] { return Lists(*browser, picture); }));
}
