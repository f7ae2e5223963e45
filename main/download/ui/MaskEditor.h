// The token menu of every window that edits a mask: a small button beside the mask's edit
// field opens a menu of the mask language's tokens, and a chosen token replaces the field's
// selection (or goes in at the caret).
#pragma once

#include <QLineEdit>
#include <array>
#include <string>
#include <vector>

#include "resources/CommandIds.h"

class QWidget;

// The menu of every token, and the command number of each token, in the order of
// FileNameMaskTokens.
inline constexpr int IDR_MASK_TOKENS = 4001;
// The folder-mask page's menu: the picture description and the date tokens only.
inline constexpr int IDR_FOLDER_MASK_TOKENS = 4004;
inline constexpr std::array<int, 29> kMaskTokenCommands = {ID_TOKEN_PICTURE_DESCRIPTION,
                                                           ID_TOKEN_FOLDER_DESCRIPTION,
                                                           ID_TOKEN_DAY,
                                                           ID_TOKEN_MONTH_NAME,
                                                           ID_TOKEN_MONTH_NUMBER,
                                                           ID_TOKEN_MONTH_ABBREVIATED,
                                                           ID_TOKEN_YEAR_4,
                                                           ID_TOKEN_YEAR_2,
                                                           ID_TOKEN_HOUR,
                                                           ID_TOKEN_MINUTE,
                                                           ID_TOKEN_SECOND,
                                                           ID_TOKEN_NAME,
                                                           ID_TOKEN_NAME_UPPER,
                                                           ID_TOKEN_NAME_LOWER,
                                                           ID_TOKEN_WHOLE_NAME,
                                                           ID_TOKEN_EXTENSION,
                                                           ID_TOKEN_EXTENSION_UPPER,
                                                           ID_TOKEN_EXTENSION_LOWER,
                                                           ID_TOKEN_NAME_PART,
                                                           ID_TOKEN_COUNTER_3,
                                                           ID_TOKEN_COUNTER_AUTO,
                                                           ID_TOKEN_WIDTH,
                                                           ID_TOKEN_HEIGHT,
                                                           ID_TOKEN_FOCAL_LENGTH,
                                                           ID_TOKEN_ISO,
                                                           ID_TOKEN_EXPOSURE_TIME,
                                                           ID_TOKEN_EXPOSURE_BIAS,
                                                           ID_TOKEN_APERTURE,
                                                           ID_TOKEN_FLASH};
// ID_TOKEN_FOLDER_DESCRIPTION is the one token only the download knows a value for.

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
