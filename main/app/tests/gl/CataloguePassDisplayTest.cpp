// The catalogue dialog on a real display, as a user meets it: the browser's Catalogue command
// opens it, OK starts a pass over a folder of 500 camera pictures, and the dialog's Cancel,
// clicked while the pass runs, ends it within a second. The windows keep answering meanwhile,
// and the catalogue holds whole rows for every picture the pass got to.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>

#include "framework/FileUtils.h"
#include "framework/Option.h"
#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/app/AppCommands.h"
#include "main/app/tests/MenuClicks.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/CatalogueOptions.h"
#include "main/catalogue/ui/CatalogDlg.h"
#include "main/core/CommandIds.h"
#include "main/core/ui/MessageBox.h"
#include "testsupport/Ceilings.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FixturePaths.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;

namespace {

// What the test saw of the pass, from the dialog's own loop.
struct PassSeen
{
    bool dialogSeen = false;
    bool started = false;
    int ticksWhileRunning = 0;
    int shownAtCancel = -1;
    bool busyAtCancel = false;
    qint64 cancelToEndMs = -1;
    bool jobEnded = false;
    std::string doneText;
};

int CountIn(const QLabel* label)
{
    int count = -1;
    return label && std::sscanf(label->text().toStdString().c_str(), "%d", &count) == 1 ? count
                                                                                        : -1;
}

void ClickButton(QWidget* dialog, int id)
{
    auto* button = FindControl<QPushButton>(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->isEnabled()) << id;
    testsupport::Click(button, button->rect().center());
}

}  // namespace

TEST(CataloguePassDisplayTest, CancelFromTheDialogEndsALargePassWithinASecond)
{
    ASSERT_STRNE(qgetenv("QT_QPA_PLATFORM").constData(), "offscreen")
        << "this test needs a real display (xvfb-run with QT_QPA_PLATFORM=xcb)";
    const std::string fixture = testsupport::FixturePath("Canon.jpg");
    REQUIRE_FIXTURE(fixture);
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    ScopedMessageBoxResponder answer([](const MessageBoxRequest&) { return MessageBoxResponse{}; });
    RegisterAppLinks();
    const std::string folder = CreateTempFolder();
    const std::string database = folder + "/lumbra.db";
    app.WriteProfileString("Image Browser", "Thumbnail Database", database);
    // 500 copies of a camera's JPEG with its EXIF block, in two folders.
    const std::string pictures = folder + "/Card";
    for (int i = 0; i < 500; ++i) {
        const std::string sub = pictures + (i < 250 ? "/100CANON" : "/101CANON");
        fs::create_directories(sub);
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%04d.JPG", i);
        fs::copy_file(fixture, sub + name);
        fs::permissions(sub + name, fs::perms::owner_read | fs::perms::owner_write);
    }
    WriteOption(CatalogueOptions::kCatalogFolder, pictures + "/");

    CreateImageBrowser(true);
    CImageBrowser* browser = GetImageBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(GetThumbnailDatabase(), nullptr);
    browser->setEnabled(true);
    browser->show();
    browser->activateWindow();
    ASSERT_TRUE(menuclicks::SpinUntil([&] { return browser->isVisible(); }));

    // The user's part, played by a timer of the window's thread inside the dialog's modal
    // loop: that it runs at all while the pass does shows the window answering.
    PassSeen seen;
    QElapsedTimer clock;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CCatalogDlg*>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen.dialogSeen = true;
        if (!seen.started) {
            seen.started = true;
            ClickButton(dialog, IDOK);
            return;
        }
        if (seen.shownAtCancel < 0) {
            if (dialog->IsWalkBusy()) ++seen.ticksWhileRunning;
            const int count = CountIn(FindControl<QLabel>(dialog, IDC_CATALOG_COUNT));
            if (count < 1 || seen.ticksWhileRunning < 3) return;
            seen.shownAtCancel = count;
            seen.busyAtCancel = dialog->IsWalkBusy();
            clock.start();
            ClickButton(dialog, IDCANCEL);
            return;
        }
        if (dialog->IsRunning()) return;
        if (seen.cancelToEndMs < 0) {
            seen.cancelToEndMs = clock.elapsed();
            seen.jobEnded = !dialog->IsWalkBusy();
            seen.doneText =
                FindControl<QLabel>(dialog, IDC_CATALOG_CURRENT_FILE)->text().toStdString();
            // The second Cancel closes the dialog.
            ClickButton(dialog, IDCANCEL);
        }
    });
    user.start(5);
    menuclicks::ClickMenuBarItem(browser->menuBar(), ID_CATALOG_FOLDER);
    user.stop();

    ASSERT_TRUE(seen.dialogSeen);
    ASSERT_GE(seen.shownAtCancel, 1);
    EXPECT_GE(seen.ticksWhileRunning, 3);
    ASSERT_TRUE(seen.busyAtCancel) << "the pass was over before Cancel was clicked";
    ASSERT_GE(seen.cancelToEndMs, 0);
    EXPECT_LT(seen.cancelToEndMs, testsupport::kAtOnceCeilingMs);
    EXPECT_TRUE(seen.jobEnded);

    // Whole rows only, every one of them counted, and fewer than the folder holds.
    CThumbnailDatabase& catalogue = GetCatalogue();
    const int64_t rows = catalogue.execScalar("select count(*) from images;");
    EXPECT_GE(rows, seen.shownAtCancel);
    EXPECT_LT(rows, 500);
    EXPECT_EQ(catalogue.execScalar("select count(*) from images where length(data) > 0 and "
                                   "width > 0 and height > 0 and valid_info = 1;"),
              rows);
    EXPECT_EQ(seen.doneText, std::to_string(rows) + " pictures were catalogued.");

    CloseImageBrowser();
    (void)DeleteFolderTree(folder);
}
