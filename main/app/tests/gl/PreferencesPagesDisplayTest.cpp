// Every page of the preferences on a real display, as the user meets them: the tray menu's
// Preferences opens the sheet with the pages the program registers, each page is chosen in the
// list in turn, and every label, check box, radio button, group title and button it shows
// must carry a real text (no empty one, no "%d"/"%s" left unfilled, no bare number). A
// screenshot of each page goes to screenshots/preferences/<nn>-<page>.png in the build folder.
// The browser's Tools menu opens the same sheet over the browser.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <map>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/ResourceUi.h"
#include "main/app/AppCommands.h"
#include "main/app/MainWnd.h"
#include "main/app/tests/MenuClicks.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/core/CommandIds.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PrefsSheet.h"
#include "platform/Registry.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/BuildPaths.h"

using namespace menuclicks;

namespace {

const QString kShots =
    QString::fromStdString(testsupport::BinaryDir() + "/screenshots/preferences");

// What is wrong with a text the user reads; empty when nothing is. A text that shows mask
// tokens (an example of a folder mask) may hold '%' conversions.
std::string TextFault(const QString& shown, bool maskTokens = false)
{
    QString text = shown;
    text.remove('&');
    text = text.trimmed();
    if (text.isEmpty()) return "is empty";
    static const QRegularExpression placeholder(
        QStringLiteral("%[-+ #0]*[0-9]*(l|ll|h)?[dsuixXfgc]|%[1-9]"));
    if (!maskTokens && placeholder.match(text).hasMatch()) return "holds an unfilled placeholder";
    static const QRegularExpression number(QStringLiteral("^[-+]?[0-9]+([.,][0-9]+)?$"));
    if (number.match(text).hasMatch()) return "is a bare number";
    return {};
}

// The texts of the window's visible controls that fail, each as "<class> <id>: '<text>' <fault>".
std::vector<std::string> TextFaults(const QWidget* window)
{
    std::vector<std::string> faults;
    const auto check = [&faults](const QWidget* control, const QString& text) {
        const std::string fault = TextFault(text, control->property("showsMaskTokens").toBool());
        if (fault.empty()) return;
        faults.push_back(std::string(control->metaObject()->className()) + " " +
                         std::to_string(ControlId(control)) + ": '" + text.toStdString() + "' " +
                         fault);
    };
    for (const QWidget* control : window->findChildren<QWidget*>()) {
        if (!control->isVisible()) continue;
        if (const auto* label = qobject_cast<const QLabel*>(control)) {
            // A label that shows a picture has no text to read.
            if (!label->pixmap().isNull() || label->movie()) continue;
            check(label, label->text());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
            // A button that shows only a picture says what it does in its tip.
            const auto* tool = qobject_cast<const QToolButton*>(button);
            const bool arrow = tool && tool->arrowType() != Qt::NoArrow;
            if (button->text().isEmpty() && (!button->icon().isNull() || arrow))
                check(button, button->toolTip());
            else
                check(button, button->text());
        } else if (const auto* group = qobject_cast<const QGroupBox*>(control)) {
            check(group, group->title());
        }
    }
    return faults;
}

// The screen's pixels of the window, as the display shows them.
QImage Shot(QWidget* window, const QString& name)
{
    // The screen shows the window only once the X server has mapped it and the window has
    // painted into it: a sheet that has just opened may not be there yet.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    window->repaint();
    QApplication::processEvents();
    QImage image = window->screen()->grabWindow(window->winId()).toImage();
    if (image.isNull()) image = window->grab().toImage();
    QDir().mkpath(kShots);
    image.save(kShots + "/" + name + ".png");
    return image;
}

// A name for the file of a page: its title (and its parent's), in small letters and dashes.
QString Slug(const QTreeWidgetItem* item)
{
    QString title = item->text(0);
    if (item->parent()) title = item->parent()->text(0) + " " + title;
    title = title.toLower();
    title.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    return title.remove(QRegularExpression(QStringLiteral("^-+|-+$")));
}

// How many pixels of the region differ from its most common colour: a page that draws
// nothing has none.
int DrawnPixels(const QImage& image, const QRect& region)
{
    const QImage part = image.copy(region).convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x) ++counts[part.pixel(x, y)];
    int most = 0;
    for (const auto& [colour, count] : counts) most = std::max(most, count);
    return part.width() * part.height() - most;
}

class PreferencesPagesDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_STRNE(qgetenv("QT_QPA_PLATFORM").constData(), "offscreen")
            << "this test needs a real display (xvfb-run with QT_QPA_PLATFORM=xcb)";
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        app.WriteProfileBool("General", "Wizard 3.1 Run", true);
        RegisterAppLinks();
        ClearPreferencePages();
        RegisterPreferencePages();
        ASSERT_TRUE(HasPreferencePages());
    }

    testsupport::EnglishTexts english;
    CqvApp app;
    // Opening and walking the pages asks and tells the user nothing.
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder{[this](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDCANCEL, false};
    }};
};

TEST_F(PreferencesPagesDisplayTest, EveryPageShowsRealTextsAndIsPhotographed)
{
    CMainWnd wnd;
    ASSERT_TRUE(wnd.Create());
    wnd.ShowTrayIcon(true);
    auto* tray = wnd.findChild<QSystemTrayIcon*>();
    ASSERT_NE(tray, nullptr);
    QDir(kShots).removeRecursively();

    int pages = 0;
    std::string before;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* sheet = qobject_cast<CSAPrefsDialog*>(window);
        if (!sheet) return false;
        // What the windows saved as the sheet opened; the pages must add nothing.
        before = platform::ExportRegKey(platform::RegRoot::CurrentUser, "Software");
        sheet->resize(sheet->sizeHint().expandedTo(QSize(760, 560)));
        auto* tree = FindControl<QTreeWidget>(sheet, CSAPrefsDialog::IDC_PAGE_TREE);
        auto* header = FindControl<QLabel>(sheet, CSAPrefsDialog::IDC_HEADER);
        auto* frame = FindControl<QWidget>(sheet, CSAPrefsDialog::IDC_PAGE_FRAME);
        EXPECT_TRUE(header && header->isVisible() && !header->pixmap().isNull());
        if (!tree || !frame) {
            ADD_FAILURE() << "the sheet has no list of pages or no page frame";
            sheet->reject();
            return true;
        }
        // The sheet's own controls first: its buttons and the titles in the list.
        for (const std::string& fault : TextFaults(sheet)) ADD_FAILURE() << "sheet " << fault;
        std::vector<QTreeWidgetItem*> items;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) items.push_back(*it);
        for (QTreeWidgetItem* item : items) {
            const std::string fault = TextFault(item->text(0));
            EXPECT_TRUE(fault.empty())
                << "the list's title '" << item->text(0).toStdString() << "' " << fault;
            if (item->childCount() > 0) {
                EXPECT_TRUE(item->isExpanded());
            }
        }
        for (QTreeWidgetItem* item : items) {
            ++pages;
            const QString name =
                QStringLiteral("%1-%2").arg(pages, 2, 10, QLatin1Char('0')).arg(Slug(item));
            SCOPED_TRACE(name.toStdString());
            // As a click on the page's line does.
            tree->scrollToItem(item);
            testsupport::Click(tree->viewport(), tree->visualItemRect(item).center());
            EXPECT_EQ(tree->currentItem(), item);
            CSAPrefsSubDlg* page = sheet->CurrentPage();
            if (!page) {
                ADD_FAILURE() << "no page came up";
                continue;
            }
            EXPECT_TRUE(page->isVisible());
            EXPECT_TRUE(frame->isAncestorOf(page));
            for (const std::string& fault : TextFaults(page)) ADD_FAILURE() << fault;
            QApplication::processEvents();
            const QImage image = Shot(sheet, name);
            const QRect inFrame(frame->mapTo(sheet, QPoint(0, 0)), frame->size());
            EXPECT_GT(DrawnPixels(image, inFrame), 200) << "the page draws nothing";
        }
        // Cancel: walking the pages writes nothing.
        FindControl<QPushButton>(sheet, IDCANCEL)->click();
        return true;
    }});
    ClickTrayItem(tray, ID_PREFERENCES);
    ASSERT_TRUE(SpinUntil([&] { return driver.Done() == 1 && !IsPreferencesOpen(); }));
    EXPECT_EQ(platform::ExportRegKey(platform::RegRoot::CurrentUser, "Software"), before);
    EXPECT_GE(pages, 1);
    EXPECT_EQ(QDir(kShots).entryList({QStringLiteral("*.png")}).size(), pages);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(PreferencesPagesDisplayTest, TheBrowsersToolsMenuOpensTheSheetOverTheBrowser)
{
    const std::string folder = CreateTempFolder();
    app.WriteProfileString("Image Browser", "Thumbnail Database", folder + "/lumbra.db");
    QWidget* parent = nullptr;
    bool browserPage = false;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* sheet = qobject_cast<CSAPrefsDialog*>(window);
        if (!sheet) return false;
        parent = sheet->parentWidget();
        // The browser asks for its own page.
        browserPage = sheet->CurrentPage() != nullptr &&
                      sheet->CurrentPage() == sheet->BuiltPage(PrefsPage::Browser);
        Shot(sheet, QStringLiteral("from-the-browser"));
        FindControl<QPushButton>(sheet, IDCANCEL)->click();
        return true;
    }});
    CImageBrowser* shown = nullptr;
    QTimer::singleShot(0, [&] {
        shown = GetImageBrowser();
        ASSERT_TRUE(shown && shown->isVisible());
        QApplication::setActiveWindow(shown);
        ClickMenuBarItem(shown->menuBar(), ID_PREFERENCES);
        EXPECT_TRUE(SpinUntil([&] { return driver.Done() == 1 && !IsPreferencesOpen(); }));
        shown->close();
    });
    OpenImageBrowser(folder, "");
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_EQ(parent, shown);
    EXPECT_TRUE(browserPage);
    EXPECT_TRUE(messages.empty()) << messages.front();
    CloseImageBrowser();
    (void)DeleteFolderTree(folder);
}

}  // namespace
