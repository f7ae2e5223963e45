// The browser's Tools menu hands the selected pictures to the editing tools through the
// application's links: batch renaming (the view, the catalogue and the current album follow
// the renames that happened), batch convert and resize (the view lists the new files), the
// enhance editor (a crop and a levels change saved to a new file), borders, raw development,
// the dead-pixel maps and the repair (offered only while a map is stored). The album window's
// menu runs the editor and the batch tools on the album's pictures and offers the album the
// files they wrote.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/app/AppCommands.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageConvert.h"
#include "imaging/ops/QvAutoCorrect.h"
#include "main/app/tests/MenuClicks.h"
#include "main/browser/ui/AlbumCtrl.h"
#include "main/browser/ui/AlbumWnd.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageView.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/catalogue/AlbumStore.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/core/ui/HistoryCombo.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OptionsJpeg.h"
#include "main/download/ui/BatchRenameDlg.h"
#include "main/editing/DeadPixelsMgr.h"
#include "main/editing/ui/ConvertDlg.h"
#include "main/editing/ui/DeadPixelsDlg.h"
#include "main/editing/ui/EnhanceImageDlg.h"
#include "main/editing/ui/ImageBordersDlg.h"
#include "main/editing/ui/ImageEditView.h"
#include "main/editing/ui/RawConvertDlg.h"
#include "main/editing/ui/ResizeDlg.h"
#include "main/editing/ui/tests/EnhanceDriving.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/ToolOutput.h"

namespace fs = std::filesystem;
using enhancetest::AcceptJpegQuality;
using enhancetest::DecodeColor8;
using enhancetest::InEditor;
using enhancetest::MeanDifference;
using enhancetest::SaveAs;

namespace {

std::string ReadEditedFile(const std::string& path)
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

// Answers every message box with one button and keeps the texts shown, in order.
class MessageRecorder
{
public:
    explicit MessageRecorder(int answer) : m_answer(answer) {}

    std::vector<std::string> texts;

private:
    int m_answer;
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        texts.push_back(request.text);
        return MessageBoxResponse{m_answer, false};
    }};
};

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

// The lowest and highest channel value of the picture as ImageMagick reads it, 0 to 255.
std::pair<int, int> ChannelRange(const std::string& path)
{
    std::istringstream values(testsupport::RunTool(
        "identify", {"-format", "%[fx:round(255*minima)] %[fx:round(255*maxima)]",
                     QString::fromStdString(path)}));
    std::pair<int, int> range{-1, -1};
    values >> range.first >> range.second;
    return range;
}

// Presses, drags and lets go of the left button in the view, as the mouse does.
void Drag(QWidget* view, QPoint from, QPoint to)
{
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(view, (from + to) / 2);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
}

// Clicks a button of a dialog as the user does.
void ClickButton(QWidget* dialog, int id)
{
    auto* button = FindControl<QAbstractButton>(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->isEnabled()) << id;
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Types a number into a field as the user does.
void Retype(QWidget* dialog, int id, const QString& text)
{
    auto* edit = FindControl<QLineEdit>(dialog, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Steps for the dialogs a command opens. Each acts after the step has returned, as the dialogs
// it closes start loops of their own.
ModalDialogDriver::Step PickFolder(const std::string& folder)
{
    return [folder](QWidget* window) {
        auto* picker = qobject_cast<QFileDialog*>(window);
        if (!picker) return false;
        picker->setDirectory(QString::fromStdString(folder));
        QTimer::singleShot(0, picker, [picker] { static_cast<QDialog*>(picker)->accept(); });
        return true;
    };
}

// A dialog of the class, set up by fill and closed with the button.
template <class Dialog>
ModalDialogDriver::Step Answer(int button, std::function<void(Dialog&)> fill = {})
{
    return [button, fill](QWidget* window) {
        auto* dialog = qobject_cast<Dialog*>(window);
        if (!dialog) return false;
        QTimer::singleShot(0, dialog, [dialog, button, fill] {
            if (fill) fill(*dialog);
            ClickButton(dialog, button);
            // A dialog the click did not close would leave the test waiting for ever.
            if (button == IDCANCEL && dialog->isVisible()) {
                ADD_FAILURE() << "Cancel did not close the dialog";
                dialog->done(QDialog::Rejected);
            }
        });
        return true;
    };
}

// The current album's entries in order.
std::vector<std::string> AlbumEntries(const CImageBrowser& browser)
{
    return browser.CurrentAlbumPaths();
}

// The album window's entry of the path, on its list's viewport; invalid when it has none.
QRect AlbumEntryRect(CImageBrowser& browser, const std::string& path)
{
    CAlbumCtrl* list = browser.Albums().AlbumWnd()->List();
    const int index = list->FindItem(path);
    return index < 0 ? QRect() : list->visualItemRect(list->item(index));
}

// A right click on the album window's entry pops its menu up; the command's item is clicked.
void ClickAlbumMenuItem(CImageBrowser& browser, const std::string& entry, int command)
{
    CAlbumCtrl* list = browser.Albums().AlbumWnd()->List();
    ASSERT_TRUE(menuclicks::SpinUntil([&] { return AlbumEntryRect(browser, entry).isValid(); }));
    const QPoint at = AlbumEntryRect(browser, entry).center();
    bool clicked = false;
    QTimer::singleShot(0, list, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* item = menuclicks::ItemOf(menu, command);
        if (!item) {
            menu->close();
            return;
        }
        clicked = true;
        menuclicks::Click(menu, menu->actionGeometry(item).center());
    });
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &rightClick);
    EXPECT_TRUE(clicked) << "no item for command " << command;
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
        // The albums the browsers of earlier tests saved are not this test's.
        fs::remove(GetAlbumsFilePath());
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
        CImageBrowser* browser = browsertest::ShownBrowser();
        if (!browser) return nullptr;
        browser->BrowseFolder(m_pictures, false, select);
        if (!menuclicks::SpinUntil([&] { return browser->GetFirstSelectedFile() == select; }))
            return nullptr;
        return browser;
    }

    // A JPEG of width x height with the metadata of the Canon camera file and a picture of low
    // contrast (a gradient between mid-tones), which the camera files, of one colour each, lack.
    std::string AddLowContrastCameraJpeg(const std::string& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y,
                               qRgb(90 + 70 * x / width, 100 + 50 * y / height,
                                    110 + 40 * (x + y) / (width + height)));
        const std::string path = m_pictures + "/" + name;
        if (!image.save(QString::fromStdString(path), "JPEG", 95)) return std::string();
        int exitCode = -1;
        (void)testsupport::RunTool("exiftool",
                                   {"-q", "-overwrite_original", "-TagsFromFile",
                                    QString::fromStdString(testsupport::FixturePath("Canon.jpg")),
                                    "-all:all", QString::fromStdString(path)},
                                   &exitCode);
        return exitCode == 0 ? path : std::string();
    }

    // Puts the pictures into the current album and waits for the album window to show them.
    void PutIntoAlbum(CImageBrowser& browser, const std::vector<std::string>& paths)
    {
        for (const std::string& path : paths)
            ASSERT_TRUE(browser.Albums().AddToAlbum(nullptr, path));
        CAlbumCtrl* list = browser.Albums().AlbumWnd()->List();
        ASSERT_TRUE(menuclicks::SpinUntil([&] { return list->count() == int(paths.size()); }));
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
    const std::string firstBytes = ReadEditedFile(first);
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
    ASSERT_TRUE(browser->Albums().AddToAlbum(nullptr, first));
    CtrlClickThumbnail(*browser, second);
    ASSERT_TRUE(menuclicks::SpinUntil([&] { return browser->GetSelectedCount() == 2; }));

    MessageRecorder recorder(IDOK);
    const std::vector<std::string>& messages = recorder.texts;
    std::vector<std::string> offered;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* dialog = qobject_cast<CRenameDlg*>(window);
        if (!dialog) return false;
        dialog->SetMethod(kRenameOwnMaskRow);
        FindControl<CHistoryCombo>(dialog, IDC_RENAME_MASK)->SetText("trip_%f.%{ext}");
        FindControl<QPushButton>(dialog, IDOK)->click();
        return true;
    }});
    menuclicks::ClickMenuBarItem(browser->menuBar(), ID_BROWSER_BATCH_RENAME);
    ASSERT_EQ(driver.Done(), 1u);
    EXPECT_TRUE(messages.empty());

    const std::string newFirst = m_pictures + "/trip_a.jpg";
    const std::string newSecond = m_pictures + "/trip_b.jpg";
    EXPECT_EQ(ReadEditedFile(newFirst), firstBytes);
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
    ASSERT_TRUE(browser->Albums().AddToAlbum(nullptr, longName));
    CtrlClickThumbnail(*browser, longName);
    ASSERT_TRUE(menuclicks::SpinUntil([&] { return browser->GetSelectedCount() == 2; }));

    MessageRecorder recorder(IDOK);
    const std::vector<std::string>& messages = recorder.texts;
    const std::string prefix(245, 'x');
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* dialog = qobject_cast<CRenameDlg*>(window);
        if (!dialog) return false;
        dialog->SetMethod(kRenameOwnMaskRow);
        FindControl<CHistoryCombo>(dialog, IDC_RENAME_MASK)->SetText(prefix + "%f.%{ext}");
        FindControl<QPushButton>(dialog, IDOK)->click();
        return true;
    }});
    menuclicks::ClickMenuBarItem(browser->menuBar(), ID_BROWSER_BATCH_RENAME);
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

// Tools > Convert Pictures, Resize Pictures and Add Borders each write their copy of the
// selected picture next to it without a message; the view lists the new file and the source
// stays as it was.
TEST_F(EditingCommandsTest, BatchToolsFromTheToolsMenuWriteCopiesThatTheViewLists)
{
    REQUIRE_TOOL("identify");
    struct Case
    {
        const char* fixture;
        int command;
        ModalDialogDriver::Step dialog;
        const char* output;
        const char* identified;
    };
    const Case cases[] = {
        {"Canon.jpg", ID_BROWSER_CONVERT,
         Answer<CConvertDlg>(IDOK,
                             [](CConvertDlg& dialog) {
                                 FindControl<QComboBox>(&dialog, IDC_BATCH_FORMAT)
                                     ->setCurrentIndex(BATCH_FORMAT_PNG);
                             }),
         "Canon.png", "PNG 8x8"},
        {"GPS.jpg", ID_BROWSER_RESIZE,
         Answer<CResizeDlg>(
             IDOK, [](CResizeDlg& dialog) { Retype(&dialog, IDC_RESIZE_LONGER_SIDE, "60"); }),
         "GPS_rs.jpg", "JPEG 60x40"},
        // Border 1 of 3 pixels inside the default 1-pixel border 2.
        {"GPS.jpg", ID_BROWSER_ADD_BORDERS,
         Answer<CImageBordersDlg>(IDOK,
                                  [](CImageBordersDlg& dialog) {
                                      ClickButton(&dialog, IDC_BORDERS_OUTER1);
                                      Retype(&dialog, IDC_BORDERS_OUTER1_SIZE, "3");
                                  }),
         "GPS_framed.jpg", "JPEG 128x88"},
    };
    for (const char* fixture : {"Canon.jpg", "GPS.jpg"})
        REQUIRE_FIXTURE(AddPicture(fixture, fixture));
    CImageBrowser* browser = OpenBrowser(m_pictures + "/Canon.jpg");
    ASSERT_NE(browser, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string picture = m_pictures + "/" + c.fixture;
        const std::string before = ReadEditedFile(picture);
        browser->BrowseFolder(m_pictures, false, picture);
        ASSERT_TRUE(menuclicks::SpinUntil(
            [&] { return browser->GetSelectedFiles() == std::vector<std::string>{picture}; }));

        MessageRecorder recorder(IDOK);
        ModalDialogDriver driver({c.dialog});
        menuclicks::ClickMenuBarItem(browser->menuBar(), c.command);
        ASSERT_EQ(driver.Done(), 1u);
        EXPECT_TRUE(recorder.texts.empty());

        const std::string output = m_pictures + "/" + c.output;
        EXPECT_EQ(Identify(output), c.identified);
        EXPECT_EQ(ReadEditedFile(picture), before);
        EXPECT_TRUE(menuclicks::SpinUntil([&] { return Lists(*browser, output); }));
        EXPECT_TRUE(Lists(*browser, picture));
    }
}

// Tools > Repair Dead Pixels is offered only while a map is stored; with one for the camera
// it repairs the selected picture, keeping the original in the "original" sub-folder.
TEST_F(EditingCommandsTest, DeadPixelRepairIsOfferedWithAMapAndRepairsTheSelection)
{
    REQUIRE_TOOL("identify");
    const std::string picture = AddPicture("Canon.jpg", "Canon.jpg");
    REQUIRE_FIXTURE(picture);
    const std::string before = ReadEditedFile(picture);
    GetDeadPixelMaps().clear();
    CImageBrowser* browser = OpenBrowser(picture);
    ASSERT_NE(browser, nullptr);
    EXPECT_FALSE(IsItemEnabled(browser->menuBar(), ID_BROWSER_FIX_DEAD_PIXELS));

    DeadPixelMap map{8, 8, "", "", {{3, 4}}};
    CDeadPixelsMgr::GetCameraKey(picture, map.cameraKey, map.formatKey);
    ASSERT_FALSE(map.cameraKey.empty());
    GetDeadPixelMaps() = {map};
    ASSERT_TRUE(IsItemEnabled(browser->menuBar(), ID_BROWSER_FIX_DEAD_PIXELS));

    MessageRecorder recorder(IDOK);
    const std::vector<std::string>& messages = recorder.texts;
    menuclicks::ClickMenuBarItem(browser->menuBar(), ID_BROWSER_FIX_DEAD_PIXELS);
    EXPECT_TRUE(messages.empty());

    const std::string original = m_pictures + "/original/Canon.jpg";
    EXPECT_EQ(ReadEditedFile(original), before);
    EXPECT_EQ(Identify(picture), "JPEG 8x8");
    EXPECT_NE(ReadEditedFile(picture), before);
    EXPECT_TRUE(menuclicks::SpinUntil([&] { return Lists(*browser, picture); }));
}

// Tools > Enhance Picture opens the editor on the selected picture; a crop dragged with the
// mouse and the automatic levels, saved under a new name, give a file of the crop's size
// (ImageMagick) whose pixels are the library's levels of the cropped source, stretched over
// the whole range, with the camera's metadata kept. The view lists the new file.
TEST_F(EditingCommandsTest, EnhanceFromTheToolsMenuSavesACropWithItsLevelsThatTheViewLists)
{
    REQUIRE_TOOL("identify");
    REQUIRE_TOOL("exiftool");
    const std::string picture = AddLowContrastCameraJpeg("harbour.jpg", 160, 120);
    ASSERT_FALSE(picture.empty());
    const std::string before = ReadEditedFile(picture);
    const std::string target = m_pictures + "/harbour-edited.jpg";
    m_app.WriteProfileInt("General", "JPEG Quality", 100);
    CImageBrowser* browser = OpenBrowser(picture);
    ASSERT_NE(browser, nullptr);

    MessageRecorder recorder(IDNO);
    const std::vector<std::string>& messages = recorder.texts;
    CropSelection cropped;
    ModalDialogDriver driver({
        InEditor([&](CEnhanceImageDlg& editor) {
            EXPECT_EQ(editor.Working().width, 160);
            ClickButton(&editor, IDC_ENHANCE_TOOL_CROP);
            ASSERT_EQ(editor.CurrentTool(), kEnhanceToolCrop);
            // From near the top-left corner, outside the middle half the view selects first,
            // to the middle of the picture.
            CImageEditView* view = editor.EditedView();
            const QRect shown = view->GetPictureRect();
            Drag(view, shown.topLeft() + QPoint(shown.width() / 10, shown.height() / 8),
                 shown.topLeft() + QPoint(shown.width() * 6 / 10, shown.height() * 5 / 8));
            cropped = view->GetSelection();
            ClickButton(&editor, IDC_ENHANCE_CROP);
            ClickButton(&editor, IDC_ENHANCE_TOOL_AUTO);
            ClickButton(&editor, IDC_ENHANCE_AUTO_LEVELS);
        }),
        SaveAs(target),
        AcceptJpegQuality(),
    });
    menuclicks::ClickMenuBarItem(browser->menuBar(), ID_ENHANCE);
    ASSERT_EQ(driver.Done(), 3u);
    // Only the notice that the save proposes a new name, before the file dialog.
    EXPECT_EQ(messages,
              std::vector<std::string>{LoadResString(IDS_ENHANCE_AVOID_OVERWRITE_NOTICE)});

    // The dragged rectangle, both ends included.
    const int width = cropped.right - cropped.left + 1;
    const int height = cropped.bottom - cropped.top + 1;
    ASSERT_GT(width, 40);
    ASSERT_LT(width, 120);
    EXPECT_EQ(Identify(target), "JPEG " + std::to_string(width) + "x" + std::to_string(height));
    auto expected = DecodeColor8(picture)->Crop(cropped.left, cropped.top, width, height);
    ASSERT_NE(expected, nullptr);
    const auto unlevelled = expected->Clone();
    AutoLevels(expected.get());
    auto written = DecodeColor8(target);
    ASSERT_NE(written, nullptr);
    ASSERT_EQ(written->width, width);
    EXPECT_LT(MeanDifference(*written, *expected), 3.0);
    EXPECT_GT(MeanDifference(*written, *unlevelled), 10.0);
    // The source's values lie between 90 and 160; the saved ones reach both ends.
    const auto [low, high] = ChannelRange(target);
    EXPECT_LE(low, 5);
    EXPECT_GE(high, 250);
    for (const char* tag : {"Make", "Model"})
        EXPECT_EQ(testsupport::ExifToolTag(target, tag), testsupport::ExifToolTag(picture, tag));
    EXPECT_EQ(testsupport::ExifToolTag(target, "Make"), "Canon");
    EXPECT_EQ(ReadEditedFile(picture), before);
    EXPECT_TRUE(menuclicks::SpinUntil([&] { return Lists(*browser, target); }));
}

// The album window's Enhance on its selected entry: the picture turned and saved under a new
// name takes the entry's place in the album after Yes to the question.
TEST_F(EditingCommandsTest, EnhanceFromTheAlbumMenuPutsTheNewFileInTheAlbumAfterYes)
{
    REQUIRE_TOOL("identify");
    const std::string first = AddPicture("GPS.jpg", "a.jpg");
    const std::string second = AddPicture("Canon.jpg", "b.jpg");
    REQUIRE_FIXTURE(first);
    REQUIRE_FIXTURE(second);
    const std::string before = ReadEditedFile(first);
    const std::string target = m_pictures + "/a-turned.jpg";
    CImageBrowser* browser = OpenBrowser(second);
    ASSERT_NE(browser, nullptr);
    PutIntoAlbum(*browser, {first, second});
    // The entry is chosen with a click in the album window.
    CAlbumCtrl* list = browser->Albums().AlbumWnd()->List();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      AlbumEntryRect(*browser, first).center());
    ASSERT_EQ(browser->Albums().AlbumWnd()->GetSelectedImages(), std::vector<std::string>{first});

    MessageRecorder recorder(IDYES);
    const std::vector<std::string>& messages = recorder.texts;
    ModalDialogDriver driver({
        InEditor([](CEnhanceImageDlg& editor) {
            EXPECT_EQ(editor.Working().width, 120);
            ClickButton(&editor, IDC_ENHANCE_ROTATE_CW);
        }),
        SaveAs(target),
        AcceptJpegQuality(),
    });
    ClickAlbumMenuItem(*browser, first, ID_BROWSER_ALBUM_ENHANCE_ENTRY);
    ASSERT_EQ(driver.Done(), 3u);
    EXPECT_EQ(messages, (std::vector<std::string>{LoadResString(IDS_ENHANCE_AVOID_OVERWRITE_NOTICE),
                                                  LoadResString(IDS_BROWSER_ALBUM_TAKE_ENHANCED)}));
    EXPECT_EQ(Identify(target), "JPEG 80x120");
    EXPECT_EQ(ReadEditedFile(first), before);
    EXPECT_EQ(AlbumEntries(*browser), (std::vector<std::string>{target, second}));
    EXPECT_TRUE(menuclicks::SpinUntil([&] { return list->FindItem(target) >= 0; }));
    EXPECT_LT(list->FindItem(first), 0);
}

// The album window's Resize works on every entry of the album and writes new files; Yes to the
// question puts them in the entries' places, No leaves the album as it was. The files are
// written either way.
TEST_F(EditingCommandsTest, ResizeFromTheAlbumMenuReplacesTheEntriesOnlyAfterYes)
{
    REQUIRE_TOOL("identify");
    CImageBrowser* browser = nullptr;
    for (const int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "yes" : "no");
        const std::string prefix = answer == IDYES ? "yes_" : "no_";
        const std::string first = AddPicture("GPS.jpg", prefix + "a.jpg");
        const std::string second = AddPicture("Nikon.jpg", prefix + "b.jpg");
        REQUIRE_FIXTURE(first);
        REQUIRE_FIXTURE(second);
        if (!browser) browser = OpenBrowser(first);
        ASSERT_NE(browser, nullptr);
        browser->RemoveFromAlbum(AlbumEntries(*browser));
        PutIntoAlbum(*browser, {first, second});

        MessageRecorder recorder(answer);
        const std::vector<std::string>& messages = recorder.texts;
        std::vector<std::string> sources;
        ModalDialogDriver driver({Answer<CResizeDlg>(
            IDOK, [](CResizeDlg& dialog) { Retype(&dialog, IDC_RESIZE_LONGER_SIDE, "60"); })});
        ClickAlbumMenuItem(*browser, first, ID_BROWSER_ALBUM_RESIZE);
        ASSERT_EQ(driver.Done(), 1u);
        EXPECT_EQ(messages,
                  std::vector<std::string>{LoadResString(IDS_BROWSER_ALBUM_TAKE_OUTPUTS)});

        const std::string firstOutput = m_pictures + "/" + prefix + "a_rs.jpg";
        const std::string secondOutput = m_pictures + "/" + prefix + "b_rs.jpg";
        EXPECT_EQ(Identify(firstOutput), "JPEG 60x40");
        EXPECT_EQ(Identify(secondOutput), "JPEG 60x60");
        const std::vector<std::string> expected =
            answer == IDYES ? std::vector<std::string>{firstOutput, secondOutput}
                            : std::vector<std::string>{first, second};
        EXPECT_EQ(AlbumEntries(*browser), expected);
    }
}

// Tools > Develop Raw Files develops the selected raw file into a TIFF in the chosen folder.
TEST_F(EditingCommandsTest, DevelopRawFilesFromTheToolsMenuWritesATiff)
{
    REQUIRE_TOOL("identify");
    const std::string raw = AddPicture("Nikon.nef", "Nikon.nef");
    REQUIRE_FIXTURE(raw);
    const std::string before = ReadEditedFile(raw);
    const std::string out = m_folder + "/developed";
    fs::create_directories(out);
    CImageBrowser* browser = OpenBrowser(raw);
    ASSERT_NE(browser, nullptr);

    MessageRecorder recorder(IDOK);
    const std::vector<std::string>& messages = recorder.texts;
    ModalDialogDriver driver({Answer<CRawConvertDlg>(IDOK), PickFolder(out)});
    menuclicks::ClickMenuBarItem(browser->menuBar(), ID_BROWSER_DEVELOP_RAW);
    ASSERT_EQ(driver.Done(), 2u);
    EXPECT_TRUE(messages.empty());

    EXPECT_EQ(testsupport::RunTool(
                  "identify", {"-format", "%m %wx%h", QString::fromStdString(out + "/Nikon.tif")}),
              "TIFF 3039x2014");
    EXPECT_EQ(ReadEditedFile(raw), before);
}

// Tools > Dead-Pixel Maps opens the map editor; Cancel leaves the stored maps and their file as
// they were.
TEST_F(EditingCommandsTest, DeadPixelMapsFromTheToolsMenuOpensTheEditorAndCancelKeepsTheStore)
{
    const std::string picture = AddPicture("Canon.jpg", "Canon.jpg");
    REQUIRE_FIXTURE(picture);
    GetDeadPixelMaps() = {{100, 50, "Canon EOS", "JPEG", {{5, 5}}}};
    ASSERT_TRUE(GetDeadPixelsMgr().SaveMaps());
    const std::string stored = ReadEditedFile(CDeadPixelsMgr::GetMapFilePath());
    ASSERT_FALSE(stored.empty());
    CImageBrowser* browser = OpenBrowser(picture);
    ASSERT_NE(browser, nullptr);

    ModalDialogDriver driver({Answer<CDeadPixelsDlg>(IDCANCEL)});
    menuclicks::ClickMenuBarItem(browser->menuBar(), ID_BROWSER_DEAD_PIXEL_MAPS);
    ASSERT_EQ(driver.Done(), 1u);
    EXPECT_EQ(ReadEditedFile(CDeadPixelsMgr::GetMapFilePath()), stored);
    ASSERT_EQ(GetDeadPixelMaps().size(), 1u);
    EXPECT_EQ(GetDeadPixelMaps()[0].pixels, (std::vector<PixelPosition>{{5, 5}}));
}

// The album window's Convert writes each entry anew; a name that differs from its source only in
// the case of its extension is another file, so the album is asked about it and Yes puts it in
// the entry's place.
TEST_F(EditingCommandsTest, ConvertFromTheAlbumMenuTreatsANameInOtherCaseAsANewFile)
{
    REQUIRE_TOOL("identify");
    const std::string picture = AddPicture("GPS.jpg", "a.jpg");
    REQUIRE_FIXTURE(picture);
    const std::string before = ReadEditedFile(picture);
    CImageBrowser* browser = OpenBrowser(picture);
    ASSERT_NE(browser, nullptr);
    PutIntoAlbum(*browser, {picture});

    MessageRecorder recorder(IDYES);
    const std::vector<std::string>& messages = recorder.texts;
    ModalDialogDriver driver({Answer<CConvertDlg>(IDOK, [](CConvertDlg& dialog) {
        FindControl<QComboBox>(&dialog, IDC_BATCH_FORMAT)->setCurrentIndex(BATCH_FORMAT_JPEG);
        auto* uppercase = FindControl<QCheckBox>(&dialog, IDC_BATCH_UPPERCASE);
        if (!uppercase->isChecked()) ClickButton(&dialog, IDC_BATCH_UPPERCASE);
    })});
    ClickAlbumMenuItem(*browser, picture, ID_BROWSER_ALBUM_CONVERT);
    ASSERT_EQ(driver.Done(), 1u);

    const std::string output = m_pictures + "/a.JPG";
    EXPECT_EQ(Identify(output), "JPEG 120x80");
    EXPECT_EQ(ReadEditedFile(picture), before);
    EXPECT_EQ(messages, std::vector<std::string>{LoadResString(IDS_BROWSER_ALBUM_TAKE_OUTPUTS)});
    EXPECT_EQ(AlbumEntries(*browser), std::vector<std::string>{output});
}
