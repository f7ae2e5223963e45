// The access keys of the built English language library: within one level of every menu, and
// among the buttons and labels of every dialog template, no two items mark the same key, so
// that Alt and a letter always reaches the one item it names (two items of one key only move
// the focus between them, and a menu letter picks the first). Menus are built as the windows
// build them (ResMenu).
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/ResourceUi.h"
#include "platform/Resources.h"
#include "testsupport/EnglishTexts.h"

namespace {

// "key: text, text" for every key that more than one text marks.
std::vector<std::string> Clashes(const std::vector<QString>& texts)
{
    std::map<QChar, std::vector<QString>> byKey;
    for (const QString& text : texts)
        if (const QChar key = AccessKey(text); !key.isNull()) byKey[key].push_back(text);
    std::vector<std::string> clashes;
    for (const auto& [key, marked] : byKey) {
        if (marked.size() < 2) continue;
        std::string line = QString(key).toStdString() + ":";
        for (const QString& text : marked) line += " \"" + text.toStdString() + "\"";
        clashes.push_back(line);
    }
    return clashes;
}

// Checks one level of a menu and then every submenu below it; where names the level.
void CheckMenuLevel(const QMenu& menu, const std::string& where, int& levels)
{
    ++levels;
    std::vector<QString> texts;
    for (const QAction* item : menu.actions()) {
        if (item->isSeparator()) continue;
        texts.push_back(item->text());
        if (const QMenu* sub = item->menu())
            CheckMenuLevel(*sub, where + " > " + item->text().toStdString(), levels);
    }
    for (const std::string& clash : Clashes(texts)) ADD_FAILURE() << where << ": " << clash;
}

// The texts of a template's controls that take an access key: buttons of every kind (push
// buttons, check boxes, radio buttons, group boxes) and labels, which hand theirs to the
// control after them.
std::vector<QString> KeyedTexts(const platform::ResDialog& dialog)
{
    std::vector<QString> texts;
    for (const platform::ResDialogItem& item : dialog.items) {
        const QString kind = QString::fromStdString(item.className).toUpper();
        if (kind == "BUTTON" || kind == "STATIC")
            texts.push_back(QString::fromStdString(item.text));
    }
    return texts;
}

TEST(AccessKeys, EveryMenuLevelGivesEachItemItsOwnKey)
{
    testsupport::EnglishTexts english;
    const auto module = platform::CurrentResources();
    ASSERT_NE(module, nullptr);
    int menus = 0, levels = 0;
    for (const platform::ResId& id : module->Ids(platform::RT_MENU)) {
        ASSERT_FALSE(id.IsNamed());
        std::unique_ptr<QMenu> menu(ResMenu(id.number));
        ASSERT_NE(menu, nullptr) << "menu " << id.number << " does not build";
        ++menus;
        CheckMenuLevel(*menu, "menu " + std::to_string(id.number), levels);
    }
    // The library holds the program's menus, with their pop-ups.
    EXPECT_GE(menus, 10);
    EXPECT_GE(levels, 40);
}

TEST(AccessKeys, EveryDialogGivesEachControlItsOwnKey)
{
    testsupport::EnglishTexts english;
    const auto module = platform::CurrentResources();
    ASSERT_NE(module, nullptr);
    int dialogs = 0;
    for (const platform::ResId& id : module->Ids(platform::RT_DIALOG)) {
        ASSERT_FALSE(id.IsNamed());
        const auto dialog = module->Dialog(id.number);
        ASSERT_TRUE(dialog) << "dialog " << id.number << " does not read";
        ++dialogs;
        for (const std::string& clash : Clashes(KeyedTexts(*dialog)))
            ADD_FAILURE() << "dialog " << id.number << " \"" << dialog->caption << "\": " << clash;
    }
    EXPECT_GE(dialogs, 50);
}

TEST(AccessKeys, TheKeyIsTheCharacterAfterTheFirstSingleAmpersand)
{
    const struct
    {
        const char* text;
        QChar key;
    } cases[] = {
        {"&Save...", 's'},    {"Re&name\tF2", 'n'}, {"Rock && &Roll", 'r'},
        {"Rock && Roll", {}}, {"No key", {}},       {"Trailing &", {}},
        {"Border &1", '1'},   {"&&&X", 'x'},        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(AccessKey(QString::fromUtf8(c.text)), c.key) << c.text;
}

}  // namespace
