// The browser's favourite places as the user meets them: the stored list, the favourites box
// on the toolbar with its toggle entry picked in the opened list, a favourite that is gone, the
// numbered recent folders of the Go menu, and the go-to-folder popup opened from that menu.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/browser/ui/FavoritesComboBox.h"
#include "main/browser/ui/GoToFolderDlg.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;

namespace {

using testsupport::SpinUntil;

constexpr const char* kSection = "Image Browser";

// The command's item in the browser's menu bar, and the menu that holds it.
QAction* FindMenuItem(CImageBrowser& browser, int command, QMenu** holder = nullptr)
{
    for (QAction* title : browser.menuBar()->actions())
        if (QMenu* menu = title->menu())
            if (QAction* item = FindMenuCommand(menu, command, holder)) return item;
    return nullptr;
}

std::vector<std::string> Entries(const QComboBox& box)
{
    std::vector<std::string> texts;
    for (int i = 0; i < box.count(); ++i) texts.push_back(box.itemText(i).toStdString());
    return texts;
}

class BrowserFavoritesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        root =
            fs::temp_directory_path().string() + "/lumbra-favorites-" + std::to_string(::getpid());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override
    {
        browser.reset();
        fs::remove_all(root);
    }

    std::string Folder(const std::string& name)
    {
        fs::create_directories(root + "/" + name);
        return root + "/" + name;
    }

    void MakeBrowser()
    {
        browser.reset();
        browser = std::make_unique<CImageBrowser>();
        ASSERT_EQ(browser->OnSetup(), 0);
        box = browser->FavoritesCombo();
        ASSERT_NE(box, nullptr);
    }

    void StoreFavorites(const std::vector<std::string>& places)
    {
        app.WriteProfileInt(kSection, "Number of favorites", uint32_t(places.size()));
        for (size_t i = 0; i < places.size(); ++i)
            app.WriteProfileStdString(kSection, "Favorites " + std::to_string(i + 1), places[i]);
    }

    // Opens the box's list as the user does and clicks the entry in it, once: the click must
    // close the list.
    void PickInOpenedList(int index)
    {
        QAbstractItemView* list = box->view();
        // The list takes a click once it is open and drawn, and once the double-click interval
        // since it opened has passed: until then it ignores a release that no press in the list
        // came before (the release of the click that opened it). The interval is measured by
        // the order of events: a timer started after the list opened has run out.
        ListEvents seen(list->viewport());
        box->showPopup();
        bool intervalOver = false;
        QTimer::singleShot(QApplication::doubleClickInterval(), [&] { intervalOver = true; });
        ASSERT_TRUE(SpinUntil([&] { return list->isVisible() && seen.painted && intervalOver; }));
        const QRect entry = list->visualRect(list->model()->index(index, 0));
        ASSERT_TRUE(list->viewport()->rect().contains(entry.center()));
        // The pointer comes over the entry, as the user's does, which makes it the list's
        // current one; then the button goes down and up there.
        QMouseEvent move(QEvent::MouseMove, QPointF(entry.center()),
                         QPointF(list->viewport()->mapToGlobal(entry.center())), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry.center());
        EXPECT_EQ(seen.releases, 1);
        ASSERT_TRUE(SpinUntil([&] { return !list->isVisible(); })) << "one click did not close it";
    }

    // What reaches the opened list's viewport: whether it has been drawn, and how many button
    // releases came.
    struct ListEvents : QObject
    {
        explicit ListEvents(QWidget* viewport) { viewport->installEventFilter(this); }
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) painted = true;
            if (event->type() == QEvent::MouseButtonRelease) ++releases;
            return false;
        }
        bool painted = false;
        int releases = 0;
    };

    // The toggle entry's text as the opened list shows it.
    std::string ToggleText()
    {
        box->showPopup();
        const std::string text = box->itemText(1).toStdString();
        box->hidePopup();
        return text;
    }

    CqvApp app;
    testsupport::EnglishTexts english;
    std::string root;
    std::unique_ptr<CImageBrowser> browser;
    CFavoritesComboBox* box = nullptr;
    std::vector<std::string> messages;
    int answer = IDNO;
    ScopedMessageBoxResponder responder{[this](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{answer, false};
    }};
};

}  // namespace

TEST_F(BrowserFavoritesTest, StoredListSkipsEmptyValuesAndSaveLeavesOldValuesBeyondTheCount)
{
    const std::string a = Folder("a"), c = Folder("c");
    StoreFavorites({a, "", c});
    MakeBrowser();
    EXPECT_EQ(browser->GetFavorites(), (std::vector<std::string>{a, c}));

    browser->SaveFavorites();
    EXPECT_EQ(app.GetProfileInt(kSection, "Number of favorites", 99), 2u);
    EXPECT_EQ(app.GetProfileStdString(kSection, "Favorites 1", ""), a);
    EXPECT_EQ(app.GetProfileStdString(kSection, "Favorites 2", ""), c);
    // Left behind, and not read again since the count says 2.
    EXPECT_EQ(app.GetProfileStdString(kSection, "Favorites 3", ""), c);
    MakeBrowser();
    EXPECT_EQ(browser->GetFavorites(), (std::vector<std::string>{a, c}));

    // A damaged count does not make the start-up ask for billions of values.
    app.WriteProfileInt(kSection, "Number of favorites", 0xFFFFFFFFu);
    MakeBrowser();
    EXPECT_EQ(browser->GetFavorites(), (std::vector<std::string>{a, c, c}));
}

TEST_F(BrowserFavoritesTest, BoxEntriesWithAndWithoutFavorites)
{
    MakeBrowser();
    const std::string caption = ResText(IDS_BROWSER_FAVORITES_CAPTION).toStdString();
    EXPECT_EQ(Entries(*box), (std::vector<std::string>{caption, "Dummy will be replaced later"}));
    EXPECT_EQ(box->currentIndex(), 0);

    // Places need not exist to be listed; these are short enough to show whole.
    const std::string offline = "987:CARD:/DCIM";
    std::string longPath = root;
    for (int i = 0; i < 12; ++i) longPath += "/a-rather-long-folder-name-" + std::to_string(i);
    StoreFavorites({"/srv/a", offline, longPath});
    MakeBrowser();
    const std::vector<std::string> entries = Entries(*box);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[2], std::string(62, '-'));
    QFontMetrics metrics(box->font(), box);
    EXPECT_EQ(entries[3], "/srv/a");
    // An offline place shows its label and path, not the volume's serial number.
    EXPECT_EQ(entries[4], "CARD:/DCIM");
    // A long place keeps its start and its end, with an ellipsis between them.
    const QString shortened = box->itemText(5);
    EXPECT_LE(metrics.horizontalAdvance(shortened), 178);
    EXPECT_TRUE(shortened.contains(QChar(0x2026))) << shortened.toStdString();
    EXPECT_TRUE(shortened.startsWith("/")) << shortened.toStdString();
    EXPECT_TRUE(shortened.endsWith("name-11")) << shortened.toStdString();
    // Each entry refers to the stored place itself.
    EXPECT_EQ(box->itemData(4).toString().toStdString(), offline);
    EXPECT_EQ(box->itemData(5).toString().toStdString(), longPath);
}

TEST_F(BrowserFavoritesTest, BoxDrawsTheIconOnlyOnItsFirstEntryAndEntriesAreAsHighAsTheText)
{
    MakeBrowser();
    box->setFont(QFont(box->font().family(), 6));
    const int height = box->MeasureItem();
    EXPECT_EQ(height, QFontMetrics(box->font()).height());
    ASSERT_LT(height, 16);

    // The same text in entry 0 and entry 1: entry 0 adds the icon and starts its text 19
    // pixels further right; the icon of the lower entry is drawn from its top edge down.
    box->setItemText(0, "Holidays");
    box->setItemText(1, "Holidays");
    QImage first(200, 16, QImage::Format_ARGB32);
    QImage other(200, 16, QImage::Format_ARGB32);
    for (auto [image, index] : {std::pair{&first, 0}, std::pair{&other, 1}}) {
        image->fill(Qt::transparent);
        QPainter painter(image);
        box->DrawItem(painter, QRect(0, 0, 200, height), index, false);
    }
    int iconBelowEntry = 0;
    for (int y = height; y < 16; ++y)
        for (int x = 1; x <= 16; ++x) iconBelowEntry += first.pixelColor(x, y).alpha() > 0;
    EXPECT_GT(iconBelowEntry, 0);
    for (int y = height; y < 16; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_EQ(other.pixelColor(x, y).alpha(), 0);
    EXPECT_EQ(first.copy(20, 0, 150, height), other.copy(1, 0, 150, height));
    EXPECT_NE(first.copy(1, 0, 16, height), other.copy(1, 0, 16, height));
}

TEST_F(BrowserFavoritesTest, ToggleEntryPickedInTheOpenedListAddsAndRemovesTheCurrentFolder)
{
    const std::string photos = Folder("Photos");
    const std::string lower = Folder("photos");
    MakeBrowser();
    browser->BrowseFolder(photos, false, "");
    ASSERT_EQ(browser->GetCurrentFolder(), photos + "/");
    EXPECT_EQ(ToggleText(), ResText(IDS_BROWSER_FAVORITES_ADD).toStdString());

    PickInOpenedList(1);
    EXPECT_EQ(browser->GetFavorites(), std::vector<std::string>{photos});
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(box->count(), 4);
    EXPECT_EQ(app.GetProfileInt(kSection, "Number of favorites", 0), 1u);
    EXPECT_EQ(app.GetProfileStdString(kSection, "Favorites 1", ""), photos);

    // The same letters in another case are another folder.
    browser->BrowseFolder(lower, false, "");
    EXPECT_EQ(ToggleText(), ResText(IDS_BROWSER_FAVORITES_ADD).toStdString());
    browser->BrowseFolder(photos + "/", false, "");
    EXPECT_EQ(ToggleText(), ResText(IDS_BROWSER_FAVORITES_REMOVE).toStdString());

    PickInOpenedList(1);
    EXPECT_TRUE(browser->GetFavorites().empty());
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(app.GetProfileInt(kSection, "Number of favorites", 9), 0u);
    EXPECT_TRUE(messages.empty());

    // The root is kept as itself, so it survives the next start.
    browser->BrowseFolder("/", false, "");
    PickInOpenedList(1);
    EXPECT_EQ(browser->GetFavorites(), std::vector<std::string>{"/"});
    MakeBrowser();
    EXPECT_EQ(browser->GetFavorites(), std::vector<std::string>{"/"});
}

TEST_F(BrowserFavoritesTest, VanishedFavoriteIsOfferedForRemovalAndOthersAreBrowsed)
{
    const std::string gone = root + "/gone";
    const std::string here = Folder("here");
    StoreFavorites({gone, here});
    MakeBrowser();

    // Favourite 1 from its command: the folder is gone, the user keeps it.
    answer = IDNO;
    browser->RunCommand(32938);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(gone), std::string::npos) << messages[0];
    EXPECT_EQ(browser->GetFavorites(), (std::vector<std::string>{gone, here}));

    // Picked in the box and answered Yes: it goes, and the box and the settings follow.
    answer = IDYES;
    PickInOpenedList(3);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(browser->GetFavorites(), std::vector<std::string>{here});
    EXPECT_EQ(box->count(), 4);
    EXPECT_EQ(box->itemData(3).toString().toStdString(), here);
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(app.GetProfileInt(kSection, "Number of favorites", 0), 1u);

    // An existing favourite is browsed without a question; one beyond the list does nothing.
    browser->RunCommand(32938);
    EXPECT_EQ(browser->GetCurrentFolder(), here + "/");
    browser->RunCommand(32940);
    EXPECT_EQ(browser->GetCurrentFolder(), here + "/");
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(BrowserFavoritesTest, RecentFolderEntriesAreNumberedAndDisabledWhenEmpty)
{
    app.WriteProfileStdString(kSection, "Recent Dir1", "987:EOS_DIGITAL:/DCIM/");
    app.WriteProfileStdString(kSection, "Recent Dir2", root + "/a&b/");
    MakeBrowser();
    QMenu* go = nullptr;
    ASSERT_NE(FindMenuItem(*browser, 32856, &go), nullptr);
    go->popup(QPoint(0, 0));
    ASSERT_TRUE(SpinUntil([&] { return go->isVisible(); }));
    struct Row
    {
        int command;
        std::string text;
        bool enabled;
    };
    for (const Row& row : {Row{32856, "1. ", false}, Row{32857, "2. EOS_DIGITAL:/DCIM/", true},
                           Row{32858, "3. " + root + "/a&&b/", true}, Row{32865, "10. ", false}}) {
        QAction* item = FindMenuItem(*browser, row.command);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text().toStdString(), row.text);
        EXPECT_EQ(item->isEnabled(), row.enabled) << row.command;
    }
    go->close();
}

TEST_F(BrowserFavoritesTest, GoMenuItemShowsThePopupWithTheCaretInItsSearchBox)
{
    MakeBrowser();
    CGoToFolderDlg* popup = browser->GoToFolderDlg();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->isVisible());
    popup->SearchBox()->setText("holiday");
    popup->Collapse();

    QAction* item = FindMenuItem(*browser, 33019);
    ASSERT_NE(item, nullptr);
    item->setEnabled(browser->IsCommandEnabled(33019));
    item->trigger();
    ASSERT_TRUE(SpinUntil([&] { return popup->isVisible(); }));
    EXPECT_FALSE(popup->IsCollapsed());
    EXPECT_TRUE(SpinUntil([&] { return popup->SearchBox()->hasFocus(); }));
    EXPECT_EQ(popup->SearchBox()->selectedText(), "holiday");
}
