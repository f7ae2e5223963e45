// Cancel, Escape or the close box at the JPEG quality question stop the save in every window
// that saves a picture through the picture file dialog: the file chosen (an existing one, whose
// replacement the file dialog's question allowed) stays byte for byte, nothing is left beside
// it, and the window the user came from stays open with its picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageSaver.h"
#include "imaging/image/QvImage.h"
#include "main/browser/ui/SaveClipBoardDlg.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OptionsJpeg.h"
#include "main/printing/ui/ScrapbookDlg.h"
#include "main/printing/ui/ScrapbookView.h"
#include "testsupport/ChooseFile.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;

namespace {

// A window that saves a picture: open, with its picture in hand, and the button that saves.
struct SavingWindow
{
    std::shared_ptr<QDialog> window;
    QAbstractButton* save = nullptr;
    std::function<bool()> holdsPicture;
    // No work of the window's own (a page being composed and written) is under way.
    std::function<bool()> idle = [] { return true; };
};

struct Place
{
    const char* name;
    std::function<SavingWindow(const std::string& folder)> open;
};

// Edit > Save Clipboard Picture: the dialog with the clipboard's picture and its Save As button.
SavingWindow OpenClipboardSaver(const std::string&)
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(qRgb(200, 30, 40));
    QGuiApplication::clipboard()->setImage(image);
    auto dialog = std::make_shared<CSaveClipBoardDlg>();
    // Modal as the browser's command shows it, without holding the test in its loop.
    EXPECT_TRUE(dialog->LoadClipboardImage());
    dialog->open();
    EXPECT_TRUE(testsupport::SpinUntil([&] { return dialog->isVisible(); }));
    CSaveClipBoardDlg* raw = dialog.get();
    return {dialog, FindControl<QPushButton>(raw, IDOK), [raw] { return raw->Picture(); }};
}

// The scrapbook composer on a template page, with its Save As button.
SavingWindow OpenScrapbook(const std::string& folder)
{
    fs::create_directory(folder + "/templates");
    CqvImageColor8 page(120, 90);
    page.Fill({200, 200, 200});
    page.FillRect(10, 10, 50, 50, {255, 0, 255});
    EXPECT_TRUE(CreateImageSaver(QV_FILE_PNG)->Save(&page, folder + "/templates/Page.png"));
    CqvImageColor8 photo(40, 30);
    photo.Fill({0, 0, 255});
    EXPECT_TRUE(CreateImageSaver(QV_FILE_PNG)->Save(&photo, folder + "/photo.png"));
    auto dialog = std::make_shared<CScrapbookDlg>(nullptr);
    dialog->SetFiles({folder + "/photo.png"});
    dialog->SetTemplateFolder(folder + "/templates");
    dialog->show();
    EXPECT_TRUE(testsupport::SpinUntil(
        [&] { return dialog->PhotosLoaded() && dialog->View()->GetPage(); }));
    CScrapbookDlg* raw = dialog.get();
    return {dialog, FindControl<QPushButton>(raw, IDOK),
            [raw] { return raw->View()->GetPage() != nullptr; },
            [raw] { return !raw->PageJob().IsRunning(); }};
}

}  // namespace

TEST(JpegQualityCancelTest, CancelEscapeOrCloseBoxAtTheQualityWritesNothingAndTheWindowStays)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    std::vector<std::string> boxes;
    ScopedMessageBoxResponder responder([&boxes](const MessageBoxRequest& request) {
        boxes.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    const std::string folder = CreateTempFolder();
    ASSERT_FALSE(folder.empty());
    // The user's earlier picture, whose name is chosen again.
    const std::string kept = folder + "/kept.jpg";
    std::ofstream(kept, std::ios::binary) << std::string("\xFF\xD8\xFF\xE0 an earlier picture", 24);
    const std::string before = testsupport::ReadWholeFile(kept);
    const auto listing = [&folder] {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    const Place places[] = {
        {"Save Clipboard Picture", OpenClipboardSaver},
        {"scrapbook Save As", OpenScrapbook},
    };
    const struct
    {
        const char* name;
        std::function<void(QDialog*)> answer;
    } ways[] = {
        {"Cancel",
         [](QDialog* quality) {
             QTest::mouseClick(FindControl<QAbstractButton>(quality, IDCANCEL), Qt::LeftButton);
         }},
        {"Escape", [](QDialog* quality) { QTest::keyClick(quality, Qt::Key_Escape); }},
        {"close box", [](QDialog* quality) { quality->close(); }},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        SavingWindow saving = place.open(folder);
        ASSERT_NE(saving.save, nullptr);
        ASSERT_TRUE(saving.holdsPicture());
        const std::vector<std::string> files = listing();
        for (const auto& way : ways) {
            SCOPED_TRACE(way.name);
            // The file dialog's own question about the existing file is answered Yes.
            const auto replace = [](QWidget* window) {
                auto* box = qobject_cast<QMessageBox*>(window);
                if (!box) return false;
                QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Yes)->click(); });
                return true;
            };
            const auto cancelQuality = [&way](QWidget* window) {
                auto* quality = qobject_cast<COptionsJPEG*>(window);
                if (!quality) return false;
                QTimer::singleShot(0, quality, [&way, quality] { way.answer(quality); });
                return true;
            };
            ModalDialogDriver driver({testsupport::ChooseFile(kept), replace, cancelQuality});
            QTimer::singleShot(0, saving.save, [&saving] { saving.save->click(); });
            EXPECT_TRUE(testsupport::SpinUntil([&driver] { return driver.Done() == 3; }));
            // The save has come back to the window (no question of it is open any more), and
            // no writing job of it runs.
            EXPECT_TRUE(testsupport::SpinUntil([&] {
                QWidget* modal = QApplication::activeModalWidget();
                return (!modal || modal == saving.window.get()) && saving.idle();
            }));
            EXPECT_TRUE(saving.window->isVisible());
            EXPECT_TRUE(saving.holdsPicture());
            EXPECT_TRUE(testsupport::ReadWholeFile(kept) == before) << "written over";
            EXPECT_EQ(listing(), files);
        }
        saving.window->reject();
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    QGuiApplication::clipboard()->clear();
    (void)DeleteFolderTree(folder);
}
