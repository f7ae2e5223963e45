// The browser's mail command opens the composer with the selected pictures.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/Option.h"
#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/app/AppCommands.h"
#include "main/app/tests/MenuClicks.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/catalogue/AlbumStore.h"
#include "main/core/ui/MessageBox.h"
#include "main/publishing/MailOptions.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/publishing/ui/MailDlg.h"
#include "main/publishing/ui/MailPage.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"

namespace fs = std::filesystem;

namespace {

// The browser shown on a folder of its own, with its one picture selected; the picture's path,
// or empty when the browser could not show it.
std::string BrowseOnePicture(CqvApp& app, CImageBrowser*& browser)
{
    const std::string folder = CreateTempFolder();
    if (folder.empty()) return {};
    app.WriteProfileString("Image Browser", "Thumbnail Database", folder + "/lumbra.db");
    const std::string picture = folder + "/beach.jpg";
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    if (!image.save(QString::fromStdString(picture), "JPEG")) return {};
    browser = browsertest::ShownBrowser();
    if (!browser) return {};
    browser->BrowseFolder(folder, false, picture);
    if (!menuclicks::SpinUntil([&] { return browser->GetFirstSelectedFile() == picture; }))
        return {};
    return picture;
}

}  // namespace

TEST(MailCommandTest, BrowserMenuOpensTheComposerWithTheSelection)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    ScopedMessageBoxResponder answers{[](const MessageBoxRequest&) {
        return MessageBoxResponse{IDOK, false};
    }};
    fs::remove(GetAlbumsFilePath());
    RegisterAppLinks();
    // A way to send is set up, so the command asks nothing first.
    WriteOption(MailOptions::kServer, std::string("smtp.example.org"));
    CImageBrowser* browser = nullptr;
    const std::string picture = BrowseOnePicture(app, browser);
    ASSERT_FALSE(picture.empty());

    std::vector<std::string> files;
    std::string count;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* dialog = qobject_cast<CMailDlg*>(window);
        if (!dialog) return false;
        files = dialog->Files();
        count = FindControl<QLabel>(dialog, CMailDlg::IDC_COUNT)->text().toStdString();
        QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
        return true;
    }});
    menuclicks::ClickMenuBarItem(browser->menuBar(), ID_BROWSER_MAIL);
    EXPECT_TRUE(menuclicks::SpinUntil([&] { return driver.Done() == 1; }));
    EXPECT_EQ(files, std::vector<std::string>{picture});
    EXPECT_EQ(count, "1");

    CloseImageBrowser();
    (void)DeleteFolderTree(fs::path(picture).parent_path().string());
}

TEST(MailCommandTest, PreferencesOpenAtTheMailPage)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    RegisterAppLinks();
    bool mailPage = false;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* sheet = qobject_cast<CSAPrefsDialog*>(window);
        if (!sheet) return false;
        mailPage = dynamic_cast<CMailPage*>(sheet->CurrentPage()) != nullptr;
        QTimer::singleShot(0, sheet, [sheet] { sheet->reject(); });
        return true;
    }});
    // The composer opens the sheet so when the server cannot be reached.
    (void)ShowPreferences(6, nullptr);
    EXPECT_TRUE(mailPage);
}

// Without a way to send, the mail command asks whether to open the preferences. Backing out of
// that question with Escape or the box's close button declines it: neither the preferences nor
// the composer open, and the box is gone.
TEST(MailCommandTest, EscapeOrTheCloseButtonDeclinesOpeningThePreferences)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    RegisterAppLinks();
    CImageBrowser* browser = nullptr;
    const std::string picture = BrowseOnePicture(app, browser);
    ASSERT_FALSE(picture.empty());

    for (const bool closeButton : {false, true}) {
        SCOPED_TRACE(closeButton ? "close button" : "Escape");
        bool asked = false;
        bool stayed = false;
        int others = 0;
        ModalDialogDriver driver({[&](QWidget* window) {
            auto* text = FindControl<QLabel>(window, IDC_MESSAGEBOX_TEXT);
            if (!text || text->text().toStdString() != LoadResString(IDS_BROWSER_MAIL_NO_SERVER)) {
                // Anything else (the sheet, the composer) is counted and closed.
                ++others;
                QTimer::singleShot(0, window, [window] { window->close(); });
                return false;
            }
            asked = true;
            QTimer::singleShot(0, window, [&, window] {
                if (closeButton) {
                    window->close();
                } else {
                    QWidget* focus = QApplication::focusWidget();
                    QTest::keyClick(focus ? focus : window, Qt::Key_Escape);
                }
                // A box that stayed is answered No so that the command ends.
                stayed = window->isVisible();
                if (stayed) FindControl<QPushButton>(window, IDNO)->click();
            });
            return true;
        }});
        menuclicks::ClickMenuBarItem(browser->menuBar(), ID_BROWSER_MAIL);
        ASSERT_TRUE(menuclicks::SpinUntil([&] { return asked; }));
        EXPECT_FALSE(stayed);
        EXPECT_FALSE(IsPreferencesOpen());
        EXPECT_EQ(others, 0);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    CloseImageBrowser();
    (void)DeleteFolderTree(fs::path(picture).parent_path().string());
}
