// Shared pieces of the program's dialogs: data exchange between controls and values (bool,
// double, text), the folder picker, the dialog font, message boxes that show their text as
// written and the test for a plain message box.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>
#include <initializer_list>
#include <string>

class QLabel;
class QWidget;

// One data exchange between a dialog's controls and its values. Loading puts the values into
// the controls; saving (saveAndValidate) reads them back and checks them. After the first
// failure every further exchange of the same object does nothing and reports failure, so a
// dialog can run its exchanges one after another and test the object once.
class CDataExchange
{
public:
    CDataExchange(QWidget* dialog, bool saveAndValidate)
        : m_dialog(dialog), m_saveAndValidate(saveAndValidate)
    {
    }

    QWidget* Dialog() const { return m_dialog; }
    bool SaveAndValidate() const { return m_saveAndValidate; }
    bool Failed() const { return m_failed; }
    // The control of the last exchange, which a failed check gives the focus to.
    QWidget* LastControl() const { return m_lastControl; }
    void SetLastControl(QWidget* control) { m_lastControl = control; }
    // Marks the exchange failed and puts the focus on the last control (the dialog stays
    // open on it).
    void Fail();

private:
    QWidget* m_dialog;
    bool m_saveAndValidate;
    bool m_failed = false;
    QWidget* m_lastControl = nullptr;
};

// Each exchange returns false when the exchange object has failed. A control id that names
// no control leaves the value unchanged.
// Check box: the checked state only; partly checked counts as false.
bool DDX_CheckBool(CDataExchange& dx, int controlId, bool& value);
// Shows IDS_EXCHANGE_OUT_OF_RANGE with both bounds ("%g") and fails when the value lies outside
// them; the check runs only when saving.
bool DDV_RangeDouble(CDataExchange& dx, double value, double minimum, double maximum);
// The value as "%g" text; saving accepts only digits, '-' and '.' (else the message
// IDS_EXCHANGE_NOT_A_NUMBER, and the exchange fails) and converts the longest number at the
// start of the text, as atof does.
// Number texts are always written and read with a '.' whatever the locale.
bool DDX_TextDouble(CDataExchange& dx, int controlId, double& value);
// A whole number as decimal text; saving accepts an optional sign and digits with blanks
// around them (else IDS_EXCHANGE_NOT_AN_INTEGER, and the exchange fails), within the range of
// int.
bool DDX_TextInt(CDataExchange& dx, int controlId, int& value);
// Shows IDS_EXCHANGE_INTEGER_OUT_OF_RANGE with both bounds and fails when the value lies
// outside them; the check runs only when saving.
bool DDV_RangeInt(CDataExchange& dx, int value, int minimum, int maximum);
// A group of radio buttons given by their ids in order: the index of the checked one (-1 when
// none is checked); loading checks the button of the index and unchecks the others.
bool DDX_Radio(CDataExchange& dx, std::initializer_list<int> controlIds, int& value);
// A combo box's selected item index (-1 when none); loading an index outside the list
// selects nothing.
bool DDX_CBIndex(CDataExchange& dx, int controlId, int& value);
// Any control's text (label, button, edit, combo box, group box; else the window title).
bool DDX_WindowText(CDataExchange& dx, int controlId, std::string& value);
// An edit control's text.
bool DDX_EditString(CDataExchange& dx, int controlId, std::string& value);

// Where the exchange shows its warnings. By default a warning message box owned by the
// dialog; start-up may route them through the program's message boxes, tests capture them.
// An empty function restores the default.
using ExchangeWarningHandler = std::function<void(QWidget* dialog, const std::string& text)>;
void SetExchangeWarningHandler(ExchangeWarningHandler handler);

// The title of the folder picker, process-wide; "Choose a directory" until start-up sets the
// language library's text.
void SetFolderPickerTitle(const std::string& title);
std::string GetFolderPickerTitle();

// Lets the user pick a folder, starting at the given one. On a pick the folder becomes the
// chosen path with a trailing separator and the result is true; on cancel it is unchanged.
bool BrowseForFolder(std::string& folder, QWidget* owner);

// Gives the dialogs the user-interface font (face name, size in tenths of a point) as the
// application font. Systems of the Vista generation and later keep their own dialog font, so
// there it does nothing; the version stand-in reports such a system.
void InstallDialogFontHook(const std::string& faceName, int tenthsOfPoint);
// Restores the application font that was in use before the hook, when one was installed.
void RemoveDialogFontHook();
// The face name of the installed hook; empty when none is installed.
std::string DialogFontHookFace();

namespace detail {
// InstallDialogFontHook with the system generation given rather than detected.
void InstallDialogFontHookFor(bool vistaOrLater, const std::string& faceName, int tenthsOfPoint);
}  // namespace detail

// Texts that name files or come from outside (a picture named "<h1>x</h1>.jpg", a server's
// answer) are shown as written: Qt's automatic format would take such a text for markup and
// render it. The framework's message boxes use these, as do labels made outside a dialog
// resource (ApplyDialogTexts makes the labels a resource names plain itself).
void ShowAsPlainText(QMessageBox& box);
void ShowAsPlainText(QLabel* label);
// A modal message box over owner with its text shown as written; the button pressed.
QMessageBox::StandardButton ShowPlainMessageBox(
    QWidget* owner, QMessageBox::Icon icon, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// A dialog that is a plain message box: exactly one icon (or centred/right-aligned) label, one
// left-aligned text label and 1 to 4 buttons, and no other control. A box without an icon
// therefore is not simple.
bool IsSimpleMessageBox(const QWidget* window);
