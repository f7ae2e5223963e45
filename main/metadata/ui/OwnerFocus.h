// Gives the keyboard back to the window that opened a modal window once it closes, so that
// the owner's menus and keys answer at once rather than after a click into it.
#pragma once

class QDialog;

// From now on, whenever the dialog ends (OK, Cancel, Escape, its close box), its owner window
// (the parent's window) is activated and the owner's last focused control gets the focus back.
void ReturnFocusToOwnerOnClose(QDialog* dialog);
