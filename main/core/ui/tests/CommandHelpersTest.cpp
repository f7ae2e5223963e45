/*
 * Checks the helpers behind menu commands: pruning menus and giving them icons, finding and
 * opening help, copying text and finding a window to act as owner. Menus are built from a short
 * text form and turned back into one, so a whole tree can be compared as a string. Message boxes
 * are answered by a responder instead of a user. The tests touch state shared by the whole
 * process, namely the current resources, the clipboard and the top-level windows, so several of
 * them first set up or check what they rely on.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"
#include "testsupport/BuildPaths.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/EnglishTexts.h"

namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture for each test, and m_english is constructed before SetUp() runs.
// A failed assertion in SetUp() keeps the test body from running without resources.
class CommandHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(platform::CurrentResources(), nullptr); }

    testsupport::EnglishTexts m_english;
};

// Builds menu items from a compact form: "-" a separator, a number a command carrying that
// number, a word a command without a pruned number, "[ ... ]" a submenu.
void AddItems(QMenu* menu, const QStringList& tokens, qsizetype& at)
{
    // The position is shared by all levels through the reference: a nested call stops just after
    // its "]" and the caller goes on from there. The outermost call ends when the tokens run out.
    while (at < tokens.size()) {
        const QString token = tokens[at++];
        if (token == "]") return;
        if (token == "-") {
            menu->addSeparator();
        } else if (token == "[") {
            AddItems(menu->addMenu(QStringLiteral("sub")), tokens, at);
        } else {
            QAction* item = menu->addAction(token);
            bool number = false;
            const int command = token.toInt(&number);
            // toInt() fails for a word such as Open, which then carries 1, a number that is not
            // pruned; "33031" carries 33031.
            item->setData(number ? command : 1);
        }
    }
}

void BuildMenu(QMenu* menu, const QString& form)
{
    qsizetype at = 0;
    // Skipping empty parts makes an empty form yield no tokens at all, so the menu stays empty.
    AddItems(menu, form.split(' ', Qt::SkipEmptyParts), at);
}

// Turns a menu back into the compact form, with no blanks just inside the brackets: "[ Copy ]"
// comes back as "[Copy]".
QString Describe(const QMenu* menu)
{
    QStringList parts;
    for (const QAction* item : menu->actions()) {
        if (item->isSeparator())
            parts << "-";
        else if (item->menu())
            parts << "[" + Describe(item->menu()) + "]";
        else
            parts << item->text();
    }
    return parts.join(' ');
}

TEST_F(CommandHelpersTest, PruneMenuRemovesLeftOutCommandsEmptySubmenusAndStraySeparators)
{
    struct Case
    {
        const char* menu;
        const char* left;
        // Items left at the top level, separators and submenus included: "Open [Copy] Close"
        // counts 3, as Copy belongs to the submenu.
        int count;
    };
    // The numbers that get removed here are 32906, 33023, 33031 and 33077; 33078 shows that a
    // neighbouring number stays.
    const Case cases[] = {
        // Between two separators only removed commands: one separator stays there.
        {"Open - 33031 33077 - Close", "Open - Close", 3},
        {"- - Open - - - Close - -", "Open - Close", 3},
        {"32906 - Open - 33077", "Open", 1},
        // A submenu of removed commands goes with its item, and its separators with it.
        {"Open - [ 33023 - 33031 ] - Close", "Open - Close", 3},
        {"Open [ - Copy - 32906 - ] Close", "Open [Copy] Close", 3},
        {"Open [ [ 33077 ] ] - [ ]", "Open", 1},
        {"33031 32906 33077 33023", "", 0},
        {"Open - 33078 -", "Open - 33078", 3},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        QMenu menu;
        BuildMenu(&menu, c.menu);
        EXPECT_EQ(PruneMenu(&menu), c.count) << c.menu;
        EXPECT_EQ(Describe(&menu), c.left) << c.menu;
    }
    EXPECT_EQ(PruneMenu(nullptr), 0);
}

TEST_F(CommandHelpersTest, PruneMenuLeavesActionsItDoesNotOwnAlive)
{
    // Lives on the stack without a parent, so PruneMenu() may take it out of the menu but must not
    // delete it. The actions made by addAction() with a text belong to the menu and are deleted.
    // It is declared before the menu and therefore outlives it.
    QAction shared(QStringLiteral("tutorial"));
    shared.setData(33077);
    QMenu menu;
    menu.addAction(QStringLiteral("Open"))->setData(1);
    menu.addAction(&shared);
    QPointer<QAction> owned = menu.addAction(QStringLiteral("history"));
    owned->setData(33023);

    EXPECT_EQ(PruneMenu(&menu), 1);
    EXPECT_TRUE(owned.isNull());
    EXPECT_EQ(shared.text(), "tutorial");  // still alive, only taken out of the menu
}

TEST_F(CommandHelpersTest, SetMenuImagesGivesKnownCommandsTheirStripImage)
{
    EXPECT_EQ(MenuImageForCommand(57634), 3036);  // first of the table
    EXPECT_EQ(MenuImageForCommand(32779), 3011);
    EXPECT_EQ(MenuImageForCommand(33079), 3138);  // last of the table
    EXPECT_EQ(MenuImageForCommand(32894), 3008);  // shares the quit image
    EXPECT_EQ(MenuImageForCommand(12345), 0);
    EXPECT_EQ(MenuImageForCommand(0), 0);

    QMenu menu;
    // By index: 0 is 32779, 1 the separator, 2 Word and 3 the submenu with 32871 and 12345. Word
    // carries 1 and 12345 has no image, so these two stay without an icon.
    BuildMenu(&menu, "32779 - Word [ 32871 12345 ]");
    SetMenuImages(&menu);
    const QList<QAction*> items = menu.actions();
    const QList<QAction*> subItems = items[3]->menu()->actions();
    ASSERT_FALSE(items[0]->icon().isNull());
    EXPECT_EQ(items[0]->text(), "32779");
    EXPECT_FALSE(subItems[0]->icon().isNull());
    EXPECT_TRUE(items[2]->icon().isNull());
    EXPECT_TRUE(subItems[1]->icon().isNull());

    // The icon is the 11th image of the strip, with the key colour made transparent.
    const QImage strip = ResBitmap(IDB_MENU_IMAGES).toImage().convertToFormat(QImage::Format_RGB32);
    // RGB32 pixels read with an alpha of 0xFF, just like opaque ARGB32 ones, so the loop below can
    // compare the two images directly.
    const QImage icon =
        items[0]->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(icon.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    // The images are 16 pixels wide and counted from 0, so number 11 starts at x 176. The mask
    // drops the alpha byte; what remains is the key colour, found where the icon is transparent.
    EXPECT_EQ(strip.pixel(11 * 16, 0) & 0xFFFFFF, 0xFF0080u);
    for (const QPoint at : {QPoint(8, 8), QPoint(2, 2), QPoint(13, 7)})
        EXPECT_EQ(icon.pixel(at), strip.pixel(11 * 16 + at.x(), at.y())) << at.x() << at.y();

    // Without a language library the menu stays as it is.
    platform::SetCurrentResources(nullptr);
    QMenu plain;
    BuildMenu(&plain, "32779");
    SetMenuImages(&plain);
    // The same command got an icon above, so only the missing resources can account for its
    // absence here.
    EXPECT_TRUE(plain.actions()[0]->icon().isNull());
    SetMenuImages(nullptr);
}

TEST_F(CommandHelpersTest, HelpIsLookedUpInTheLanguageFolderThenInEnglish)
{
    struct Case
    {
        std::vector<std::string> files;  // below the installation folder; a trailing '/' a folder
        std::string found;
    };
    // Together the cases fix the order: the .chm file of the language, its index.html, then the
    // same two in English. A folder named lumbra.chm, a .chm file of another name and a file
    // directly in the installation folder do not count.
    const Case cases[] = {
        {{"French/lumbra.chm", "English/lumbra.chm"}, "French/lumbra.chm"},
        {{"French/", "English/lumbra.chm"}, "English/lumbra.chm"},
        {{"French/index.html", "English/lumbra.chm"}, "French/index.html"},
        {{"French/lumbra.chm", "French/index.html"}, "French/lumbra.chm"},
        {{"English/index.html"}, "English/index.html"},
        {{"French/lumbra.chm/", "English/other.chm", "lumbra.chm"}, ""},
        {{}, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A folder of its own for each case, so that files from an earlier one cannot be found by
        // a later one.
        const std::string install = testsupport::PrivateHome() + "/help" + std::to_string(n++);
        fs::create_directories(install);
        for (const std::string& file : c.files) {
            const std::string path = install + "/" + file;
            if (file.back() == '/') {
                fs::create_directories(path);
            } else {
                fs::create_directories(fs::path(path).parent_path());
                std::ofstream(path) << "help";
            }
        }
        const std::string expected = c.found.empty() ? "" : install + "/" + c.found;
        // The installation folder may be given with or without its closing slash; the path found
        // is the same and has no doubled slash.
        EXPECT_EQ(FindHelpFile(install + "/", "French", "lumbra"), expected) << n;
        EXPECT_EQ(FindHelpFile(install, "French", "lumbra"), expected) << n;
    }
}

TEST_F(CommandHelpersTest, MissingHelpAndWizardSaySoOverTheParent)
{
    // OpenHelp() is expected to show its message only because no help file is found, so this has
    // to hold first.
    ASSERT_EQ(GetHelpFilePath(), "");
    std::vector<MessageBoxRequest> shown;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        shown.push_back(request);
        return MessageBoxResponse{IDOK, false};
    });
    QWidget parent;
    EXPECT_EQ(OpenHelp(&parent), IDOK);
    EXPECT_FALSE(RunCameraWizard(&parent));
    ASSERT_EQ(shown.size(), 2u);
    // No help pages come with the program: the message names its documentation, which the build
    // tree holds where an installation does (<prefix>/share/doc/lumbra), a copy of the README.
    const std::string documentation = GetDocumentationPath();
    EXPECT_EQ(
        documentation,
        fs::weakly_canonical(testsupport::BinaryDir() + "/share/doc/lumbra/README.md").string());
    EXPECT_EQ(shown[0].text, FormatResString(IDS_HELP_DOCUMENTATION, documentation.c_str()));
    EXPECT_NE(shown[0].text.find(documentation), std::string::npos);
    EXPECT_EQ(shown[0].text.find("reinstall"), std::string::npos);
    EXPECT_EQ(shown[0].owner, &parent);
    // cmp -s prints nothing and exits with 0 only if the files are equal byte for byte; the quotes
    // keep paths with blanks whole.
    EXPECT_EQ(
        std::system(("cmp -s '" + documentation + "' '" + testsupport::SourceDir() + "/README.md'")
                        .c_str()),
        0);
    EXPECT_NE(shown[1].text.find("not available"), std::string::npos);
}

TEST_F(CommandHelpersTest, TextGoesToTheClipboardFromAnyThread)
{
    // The escapes are the UTF-8 bytes of a u with umlaut and of a dash, so the text survives the
    // round trip only if it is read as UTF-8.
    const std::string text = "Fotos aus M\xC3\xBCnchen \xE2\x80\x94 http://example.com/a b";
    ASSERT_TRUE(CopyTextToClipboard(text));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), text);

    std::atomic<int> result{-1};
    // The main thread goes on handling events until result leaves -1 and joins only then, so a
    // call that waits for the main thread can finish.
    std::thread worker([&] { result = CopyTextToClipboard("from a worker") ? 1 : 0; });
    while (result == -1) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "from a worker");

    // Empty text is a success too, and it replaces what the clipboard held.
    ASSERT_TRUE(CopyTextToClipboard(""));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST_F(CommandHelpersTest, FindOwnTopWindowTakesAnEnabledVisibleWindow)
{
    // Windows left visible by earlier tests could be found instead, so they are hidden first.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) window->hide();
    EXPECT_EQ(FindOwnTopWindow(), nullptr);

    // Visible and enabled, yet a tool tip must not be chosen, neither beside the dialog nor when
    // the dialog is disabled.
    QWidget tip(nullptr, Qt::ToolTip);
    tip.show();
    QDialog dialog;
    dialog.show();
    dialog.activateWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(FindOwnTopWindow(), &dialog);

    dialog.setEnabled(false);
    EXPECT_EQ(FindOwnTopWindow(), nullptr);
    // A second window that is enabled is found although the disabled dialog is still visible.
    QWidget frame;
    frame.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(FindOwnTopWindow(), &frame);
}

}  // namespace
