// The scrapbook composer as the user works it: the photos listed in order, a photo dragged from
// the list into a slot, the tool buttons, saving through the picture dialog (read back with
// ImageMagick), a read-only folder refused with the composer left open, printing through a
// temporary TIFF that is gone afterwards, and a long page cancelled from its progress window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaver.h"
#include "imaging/image/QvImage.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/ImageListCtrl.h"
#include "main/core/ui/MessageBox.h"
#include "main/printing/ui/ScrapbookDlg.h"
#include "main/printing/ui/tests/ScrapbookMouse.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/ToolOutput.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;

namespace {

using Colour = CqvColorT<unsigned char>;

// ASSERT_ needs a function that returns void, and it leaves only this helper. After a failed save
// the caller's next statement still runs, with the failure recorded.
void WritePng(const CqvImage& image, const std::string& path)
{
    ASSERT_TRUE(CreateImageSaver(QV_FILE_PNG)->Save(&image, path)) << path;
}

// The picture dialog answered with a PNG file of that path.
ModalDialogDriver::Step SaveAsPng(const std::string& path)
{
    // The path is captured by value because the step runs after this function has returned. A
    // window that is not a QFileDialog is left untouched and answered with false.
    return [path](QWidget* window) {
        auto* picker = qobject_cast<QFileDialog*>(window);
        if (!picker) return false;
        for (const QString& type : picker->nameFilters())
            if (type.contains("*.png")) picker->selectNameFilter(type);
        picker->selectFile(QString::fromStdString(path));
        // Queued, so the dialog closes from the event loop once this step has returned, not in the
        // middle of it. Calling by name also gets round accept() being protected in QFileDialog.
        QMetaObject::invokeMethod(picker, "accept", Qt::QueuedConnection);
        return true;
    };
}

// ImageMagick's answer for a region of the file: how many colours it holds and the first.
std::string RegionColours(const std::string& path, int x, int y, int w, int h)
{
    // -unique-colors reduces the cropped region to one row with a pixel per distinct colour, so %w
    // is the number of colours. "1 srgb(255,0,0)" therefore means that every pixel of the region
    // is red.
    return testsupport::RunTool(
        "convert",
        {QString::fromStdString(path), "-crop", QString("%1x%2+%3+%4").arg(w).arg(h).arg(x).arg(y),
         "+repage", "-unique-colors", "-format", "%w %[pixel:p{0,0}]", "info:"});
}

// Each test starts with a shown dialog holding a red, a blue and an undecodable photo, in that
// order, and a template with one slot already loaded. Rows of the list, m_files and Pictures()
// share the same index.
class ScrapbookDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        m_folder = CreateTempFolder();
        ASSERT_FALSE(m_folder.empty());
        CqvImageColor8 red(60, 40), blue(60, 40);
        // Colour components run blue, green, red: {0, 0, 255} is read back by ImageMagick as
        // srgb(255,0,0).
        red.Fill({0, 0, 255});
        blue.Fill({255, 0, 0});
        m_files = {m_folder + "/red.png", m_folder + "/blue.png", m_folder + "/broken.jpg"};
        WritePng(red, m_files[0]);
        WritePng(blue, m_files[1]);
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // the dialog looks at the file.
        std::ofstream(m_files[2]) << "not a picture";
        // One template, 200 x 150, grey with a magenta slot of 100 x 100 at (20, 20).
        fs::create_directory(m_folder + "/templates");
        CqvImageColor8 page(200, 150);
        page.Fill({200, 200, 200});
        page.FillRect(20, 20, 100, 100, {255, 0, 255});
        WritePng(page, m_folder + "/templates/Page.png");
        std::ofstream(m_folder + "/templates/Broken.png") << "no picture either";

        m_dialog = std::make_unique<CScrapbookDlg>(nullptr);
        m_dialog->SetFiles(m_files);
        m_dialog->SetTemplateFolder(m_folder + "/templates");
        m_dialog->show();
        // The tests read Pictures() and click items straight away, so loading has to be finished
        // here.
        ASSERT_TRUE(testsupport::SpinUntil([&] { return m_dialog->PhotosLoaded(); }));
        m_list = FindControl<CImageListCtrl>(m_dialog.get(), IDC_SCRAPBOOK_PHOTOS);
        ASSERT_NE(m_list, nullptr);
        // No test using this dialog chooses a template, so one must be loaded without the user's
        // doing.
        ASSERT_NE(m_dialog->View()->Template(), nullptr);
    }
    void TearDown() override
    {
        // The dialog goes first, while m_app and the folder with its photos and templates still
        // exist.
        m_dialog.reset();
        // Only the top folder gets its rights back. An empty read-only subfolder can still be
        // removed, since that takes write permission on its parent.
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add);
        (void)DeleteFolderTree(m_folder);
    }

    // The slot's centre in template coordinates, 20 + 100 / 2 = 70 each way, converted to the
    // view's own.
    QPoint SlotPoint() const { return m_dialog->View()->ToWindow({70, 70}); }

    // Selects the list's item and clicks the slot, as placing a photo is done.
    void PlaceItem(int row)
    {
        // Item views take their mouse events on the viewport, and visualItemRect answers in its
        // coordinates. The click also brings back the place tool, so the second click places a
        // photo whichever tool was active.
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          m_list->visualItemRect(m_list->item(row)).center());
        QTest::mouseClick(m_dialog->View(), Qt::LeftButton, Qt::NoModifier, SlotPoint());
    }

    CqvApp m_app;
    testsupport::EnglishTexts m_english;
    std::string m_folder;
    std::vector<std::string> m_files;
    std::unique_ptr<CScrapbookDlg> m_dialog;
    CImageListCtrl* m_list = nullptr;
    std::vector<std::string> m_messages;
    // Answers message boxes with IDOK and keeps their texts. Tests compare m_messages as a whole,
    // so an unexpected message fails them too. It is declared after m_messages, which it writes
    // to, and so is destroyed before it.
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        m_messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    }};
};

}  // namespace

TEST_F(ScrapbookDlgTest, ListsThePhotosInOrderAndADraggedItemFillsTheSlot)
{
    ASSERT_EQ(m_list->count(), 3);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(m_list->ItemPath(row), m_files[size_t(row)]);
    EXPECT_NE(m_dialog->Pictures().at(0), nullptr);
    EXPECT_EQ(m_dialog->Pictures().at(2), nullptr) << "undecodable, listed all the same";
    auto* templates = FindControl<QComboBox>(m_dialog.get(), IDC_SCRAPBOOK_TEMPLATES);
    ASSERT_NE(templates, nullptr);
    EXPECT_EQ(templates->count(), 1) << "the unreadable template is not listed";

    // Press on the second item, move past the drag distance, let go over the slot.
    const QPoint item = m_list->visualItemRect(m_list->item(1)).center();
    SendLeftMouse(m_list->viewport(), QEvent::MouseButtonPress, item);
    for (int step = 1; step <= 3; ++step)
        SendLeftMouse(m_list->viewport(), QEvent::MouseMove, item + QPoint(15 * step, 10 * step));
    // sendEvent delivers to the widget it is given, so the release goes to the view and its point
    // is in the view's coordinates, not the list's.
    SendLeftMouse(m_dialog->View(), QEvent::MouseButtonRelease, SlotPoint());
    const ScrapbookSlot& slot = m_dialog->View()->Slots().at(0);
    // The slot points at the dialog's own picture, not at a copy, so that picture has to live as
    // long as the slot uses it.
    EXPECT_EQ(slot.picture, m_dialog->Pictures().at(1).get());
    // The slot changes at once but the page is composed later; reading a pixel before this wait
    // could find the old page.
    ASSERT_TRUE(testsupport::SpinUntil([&] { return !m_dialog->View()->IsComposing(); }));
    const auto* page = static_cast<const CqvImageColor8*>(m_dialog->View()->GetPage());
    EXPECT_EQ(page->At(70, 70), (Colour{255, 0, 0}));

    // The undecodable photo selected: a click says so and leaves the slot alone.
    PlaceItem(2);
    EXPECT_EQ(m_messages, std::vector<std::string>{LoadResString(IDS_SCRAPBOOK_NO_PHOTO_SELECTED)});
    EXPECT_EQ(m_dialog->View()->Slots().at(0).picture, m_dialog->Pictures().at(1).get());
}

TEST_F(ScrapbookDlgTest, ToolButtonsChooseTheToolAndShowIt)
{
    const std::vector<std::pair<int, int>> buttons = {
        {IDC_SCRAPBOOK_MOVE, CScrapbookView::kToolMove},
        {IDC_SCRAPBOOK_ZOOM_IN, CScrapbookView::kToolZoomIn},
        {IDC_SCRAPBOOK_ZOOM_OUT, CScrapbookView::kToolZoomOut},
        {IDC_SCRAPBOOK_TURN, CScrapbookView::kToolTurn},
        {IDC_SCRAPBOOK_PLACE, CScrapbookView::kToolPlace},
    };
    // After each click all the buttons are checked, so a tool that leaves the previous button down
    // fails as well.
    for (const auto& [id, tool] : buttons) {
        FindControl<QPushButton>(m_dialog.get(), id)->click();
        EXPECT_EQ(m_dialog->View()->GetTool(), tool);
        for (const auto& [other, otherTool] : buttons)
            EXPECT_EQ(FindControl<QPushButton>(m_dialog.get(), other)->isChecked(), other == id);
    }
    // The loop ended on the place tool. Without choosing another first, the check after the list
    // click would hold even if that click did nothing.
    FindControl<QPushButton>(m_dialog.get(), IDC_SCRAPBOOK_TURN)->click();
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      m_list->visualItemRect(m_list->item(0)).center());
    EXPECT_EQ(m_dialog->View()->GetTool(), CScrapbookView::kToolPlace) << "a click in the list";
}

TEST_F(ScrapbookDlgTest, SavesThePageThroughThePictureDialogAndRefusesAReadOnlyFolder)
{
    REQUIRE_TOOL("convert");
    PlaceItem(0);
    auto* ok = FindControl<QPushButton>(m_dialog.get(), IDOK);

    const std::string locked = m_folder + "/locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    {
        // The driver must exist before the click, because the picture dialog is answered while
        // click() is still running; its one step is done when click() returns.
        ModalDialogDriver driver({SaveAsPng(locked + "/page.png")});
        ok->click();
        EXPECT_EQ(driver.Done(), 1u);
    }
    EXPECT_EQ(m_messages,
              std::vector<std::string>{FormatResString(IDS_SCRAPBOOK_FOLDER_READ_ONLY, locked)});
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_FALSE(fs::exists(locked + "/page.png"));

    const std::string saved = m_folder + "/page.png";
    {
        ModalDialogDriver driver({SaveAsPng(saved)});
        ok->click();
        // Saving goes on after click() returns, and the composer closes only when it has
        // succeeded.
        ASSERT_TRUE(testsupport::SpinUntil([&] { return !m_dialog->isVisible(); }, 20000));
    }
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(testsupport::RunTool("identify", {"-format", "%w %h", QString::fromStdString(saved)}),
              "200 150");
    // The slot red throughout, the page grey around it.
    EXPECT_EQ(RegionColours(saved, 20, 20, 100, 100), "1 srgb(255,0,0)");
    // The slot ends at 20 + 100 = 120, so these bands meet its edges: rows 0 to 19 above, columns
    // from 120 on the right, rows from 120 below. A photo spilling over by one pixel there would
    // add a second colour.
    EXPECT_EQ(RegionColours(saved, 0, 0, 200, 20), "1 srgb(200,200,200)");
    EXPECT_EQ(RegionColours(saved, 120, 0, 80, 150), "1 srgb(200,200,200)");
    EXPECT_EQ(RegionColours(saved, 0, 120, 200, 30), "1 srgb(200,200,200)");
}

TEST_F(ScrapbookDlgTest, PrintsThroughATemporaryTiffThatIsGoneAfterwards)
{
    PlaceItem(1);
    std::vector<std::string> handed;
    int width = 0, height = 0;
    Colour slotColour;
    // The file has to be read inside this function, as it no longer exists once the dialog is done
    // with it. If it can't be read, width and height stay 0 and the checks below fail.
    GetAppLinks().runPrintWizard = [&](const std::vector<std::string>& files, QWidget* owner) {
        handed = files;
        EXPECT_EQ(owner, m_dialog.get());
        CqvImageLoader loader;
        std::unique_ptr<CqvImage> read = files.empty() ? nullptr : loader.Load(files[0]);
        if (!read) return;
        width = read->width;
        height = read->height;
        slotColour = CqvImageColor8(*read).At(70, 70);
    };
    FindControl<QPushButton>(m_dialog.get(), IDC_SCRAPBOOK_PRINT)->click();
    ASSERT_TRUE(testsupport::SpinUntil([&] { return !handed.empty(); }, 20000));
    // The function refers to locals of this test, so it must not stay in the application-wide
    // links after they are gone.
    GetAppLinks().runPrintWizard = {};
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(fs::path(handed[0]).extension(), ".tif");
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 150);
    EXPECT_EQ(slotColour, (Colour{255, 0, 0}));
    EXPECT_FALSE(fs::exists(handed[0]));
    EXPECT_TRUE(m_dialog->isVisible());
}

TEST_F(ScrapbookDlgTest, CancelStopsALongPageAndLeavesNoTemporaryFile)
{
    // A page of six million pixels, all slot, takes a while to compose.
    const std::string bigFolder = m_folder + "/big";
    fs::create_directory(bigFolder);
    CqvImageColor8 big(3000, 2000);
    big.Fill({255, 0, 255});
    WritePng(big, bigFolder + "/Big.png");
    // A dialog of its own, beside the fixture's; PlaceItem works on the fixture's list and view,
    // so the clicks are written out here.
    CScrapbookDlg dialog(nullptr);
    dialog.SetFiles({m_files[0]});
    dialog.SetTemplateFolder(bigFolder);
    dialog.show();
    // Finding the slots of six million pixels comes first, on a loaded machine slowly.
    ASSERT_TRUE(testsupport::SpinUntil([&] { return dialog.PhotosLoaded(); }, 30000));
    auto* list = FindControl<CImageListCtrl>(&dialog, IDC_SCRAPBOOK_PHOTOS);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(0)).center());
    QTest::mouseClick(dialog.View(), Qt::LeftButton, Qt::NoModifier,
                      dialog.View()->ToWindow({1500, 1000}));
    ASSERT_NE(dialog.View()->Slots().at(0).picture, nullptr);

    // The probe file is made only to learn which folder temporary files go to, and is removed
    // again at once.
    const std::string probe = CreateTempFileWithExt(".probe");
    ASSERT_FALSE(probe.empty());
    const fs::path temporaryFolder = fs::path(probe).parent_path();
    fs::remove(probe);
    const auto tiffs = [&] {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(temporaryFolder))
            n += entry.path().extension() == ".tif";
        return n;
    };
    // Other programs' TIFFs may lie in the same folder, so the count is compared with this one,
    // not with zero.
    const int before = tiffs();
    bool printed = false;
    GetAppLinks().runPrintWizard = [&](const std::vector<std::string>&, QWidget*) {
        printed = true;
    };
    FindControl<QPushButton>(&dialog, IDC_SCRAPBOOK_PRINT)->click();
    // Fetched without running the event loop first: the progress window exists as soon as click()
    // returns, and Cancel is pressed while the page is still being composed.
    QWidget* progress = dialog.PageJob().ProgressWindow();
    ASSERT_NE(progress, nullptr);
    auto* cancel = FindControl<QPushButton>(progress, IDCANCEL);
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    // Cancel only asks the job to stop. The files are counted after it has ended, when its
    // clearing up is due to be done.
    ASSERT_TRUE(testsupport::SpinUntil([&] { return !dialog.PageJob().IsRunning(); }, 20000));
    GetAppLinks().runPrintWizard = {};
    EXPECT_FALSE(printed);
    EXPECT_EQ(tiffs(), before);
    EXPECT_TRUE(dialog.isVisible());
    // A cancelled page is not reported as an error, and the composer stays open for another try.
    EXPECT_TRUE(m_messages.empty());
}
