/*
 * Offers mask tokens in a popup built from a menu resource and writes the chosen one into a line
 * edit. ShowTokenMenu loads the menu, Prepare strips and connects it, and a triggered action calls
 * InsertToken, which a subclass may override. Command numbers become token text through two arrays
 * matched by index, so their orders must agree.
 */
#include "main/download/ui/MaskEditor.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <algorithm>
#include <memory>

#include "framework/ResourceUi.h"
#include "main/download/MaskLanguage.h"

namespace {

// Removes the commands from the menu and its submenus, and has every token command insert
// its token when it is triggered.
void Prepare(QMenu* menu, const std::vector<int>& leftOut, CMaskEditor* editor)
{
    for (QAction* action : menu->actions()) {
        // A submenu's own entry is not compared with leftOut, so it stays even if its commands are
        // all removed.
        if (QMenu* sub = action->menu()) {
            Prepare(sub, leftOut, editor);
            continue;
        }
        bool isNumber = false;
        const int command = action->data().toInt(&isNumber);
        if (!isNumber) continue;
        // actions() returned a copy of the list, so removing an action here does not disturb the
        // loop.
        if (std::find(leftOut.begin(), leftOut.end(), command) != leftOut.end()) {
            menu->removeAction(action);
            continue;
        }
        const std::string token = CMaskEditor::TokenForCommand(command);
        if (!token.empty())
            QObject::connect(action, &QAction::triggered, menu,
                             [editor, token] { editor->InsertToken(token); });
    }
}

}  // namespace

void CMaskEditor::InsertToken(const std::string& token)
{
    QLineEdit* edit = GetMaskEdit();
    if (!edit) return;
    const QString text = edit->text();
    int start = edit->cursorPosition();
    int end = start;
    if (edit->hasSelectedText()) {
        start = edit->selectionStart();
        end = edit->selectionEnd();
    }
    const QString inserted = QString::fromStdString(token);
    // With "_" selected in "ab_cd", start is 2 and end is 3, so "ab" and "cd" are kept; without a
    // selection both equal the caret and nothing is replaced.
    edit->setText(text.left(start) + inserted + text.mid(end));
    // setText leaves the caret at the end of the text, so it is put back behind the token.
    edit->setCursorPosition(start + static_cast<int>(inserted.size()));
    edit->setFocus(Qt::OtherFocusReason);
}

std::string CMaskEditor::TokenForCommand(int command)
{
    for (size_t i = 0; i < kMaskTokenCommands.size(); ++i)
        if (kMaskTokenCommands[i] == command) return std::string(FileNameMaskTokens[i]);
    return {};
}

void CMaskEditor::ShowTokenMenu(QWidget* button, const std::vector<int>& leftOut, int menuId)
{
    std::unique_ptr<QMenu> menu(ResMenu(menuId, button));
    if (!menu) return;
    QMenu* popup = menu.get();
    // The resource's one top-level popup holds the tokens.
    const QList<QAction*> top = menu->actions();
    if (top.size() == 1 && top.front()->menu()) popup = top.front()->menu();
    Prepare(popup, leftOut, this);
    // exec returns only after the popup closes, so the unique_ptr keeps the menu alive during the
    // choice.
    popup->exec(button->mapToGlobal(QPoint(button->width(), -1)));
}
