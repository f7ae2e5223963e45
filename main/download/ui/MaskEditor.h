// The token menu of every window that edits a mask: a small button beside the mask's edit
// field opens a menu of the mask language's tokens, and a chosen token replaces the field's
// selection (or goes in at the caret).
#pragma once

#include <QLineEdit>
#include <array>
#include <string>
#include <vector>

class QWidget;

// The menu of every token, and the command number of each token, in the order of
// FileNameMaskTokens.
inline constexpr int IDR_MASK_TOKENS = 4001;
// The folder-mask page's menu: the picture description and the date tokens only.
inline constexpr int IDR_FOLDER_MASK_TOKENS = 4004;
inline constexpr std::array<int, 29> kMaskTokenCommands = {
    32778, 33018, 32772, 32775, 32773, 32774, 32777, 32776, 32874, 32875,
    32876, 32790, 32931, 32932, 32791, 32793, 32913, 32914, 33047, 32792,
    32870, 32915, 32916, 32917, 32918, 32919, 32920, 32921, 32922};
// The folder-description token, which only the download knows a value for.
inline constexpr int ID_TOKEN_FOLDER_DESCRIPTION = 33018;

class CMaskEditor
{
public:
    virtual ~CMaskEditor() = default;

    // The edit that receives tokens; null when there is none.
    virtual QLineEdit* GetMaskEdit() = 0;
    // Puts the token in place of the edit's selection, the caret right behind it, and gives
    // the edit the focus.
    virtual void InsertToken(const std::string& token);

    // The token text of a command number; empty for any other number.
    static std::string TokenForCommand(int command);

    // Opens the token menu below the button (which should take no focus, so that the edit
    // keeps its selection) without the commands named in leftOut, and inserts the chosen
    // token. The menu (menuId) comes from the language library.
    void ShowTokenMenu(QWidget* button, const std::vector<int>& leftOut,
                       int menuId = IDR_MASK_TOKENS);
};
