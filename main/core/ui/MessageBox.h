// Every message the program shows goes through ShowMessage / ShowMessageText / ShowMessageBox:
// a message box with the product name as caption, an optional "Do not show again" check box
// whose answer is remembered under "Prompts".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class QKeyEvent;
class QWidget;

// Button sets, icons, default buttons and options, with the system's values.
enum : uint32_t
{
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_CANCELTRYCONTINUE = 0x6,
    MB_ICONHAND = 0x10,
    MB_ICONERROR = MB_ICONHAND,
    MB_ICONSTOP = MB_ICONHAND,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = MB_ICONEXCLAMATION,
    MB_ICONASTERISK = 0x40,
    MB_ICONINFORMATION = MB_ICONASTERISK,
    MB_USERICON = 0x80,
    MB_DEFBUTTON1 = 0x0,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_DEFBUTTON4 = 0x300,
    MB_APPLMODAL = 0x0,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
    MB_HELP = 0x4000,
    MB_NOFOCUS = 0x8000,
    MB_SETFOREGROUND = 0x10000,
    MB_DEFAULT_DESKTOP_ONLY = 0x20000,
    MB_TOPMOST = 0x40000,
    MB_RIGHT = 0x80000,
    MB_RTLREADING = 0x100000,
    MB_TYPEMASK = 0xF,
    MB_ICONMASK = 0xF0,
    MB_DEFMASK = 0xF00,
    MB_MODEMASK = 0x3000,
    MB_MISCMASK = 0xC000,
};

// Button numbers a box returns (also the buttons' control ids), with the system's values.
enum : int
{
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
    IDCLOSE = 8,
    IDHELP = 9,
    IDTRYAGAIN = 10,
    IDCONTINUE = 11,
};

// Control ids inside a message box.
enum : int
{
    IDC_MESSAGEBOX_ICON = 20,
    IDC_MESSAGEBOX_TEXT = 0xFFFF,
    IDC_MESSAGEBOX_CHECK = 666,
    IDC_MESSAGEBOX_SEPARATOR = 1277,
};

// Makes message boxes take the foreground; on at start. Cleared around a box that must not
// steal the foreground, and restored afterwards.
extern bool g_bMessageBoxForeground;

// The parameters of one box.
struct CMessageBox
{
    QWidget* owner = nullptr;
    std::string text;
    std::string caption;
    uint32_t style = 0;  // button, icon, modality and foreground flags together
};

// The process-wide message box: remembered answers, check-box captions and the showing of a
// box. One shared object exists from the first ShowMessageBox call until process exit (or
// DestroyShared); it loads the remembered answers from "Prompts" when it is built.
class ClumMessageBox
{
public:
    // Replaces each check-box caption with that text when the string tables have it.
    static void SetCheckBoxTexts(uint32_t okTextId, uint32_t otherTextId);
    // Back to the built-in captions "Do not show again" and "Do not ask again", as at start.
    static void ResetCheckBoxTexts();
    static const std::string& CheckBoxText(bool okOnly);

    // The in-memory answers (empty until the shared box is built). Setting one also writes it
    // to "Prompts" at once, so an early end of the process does not lose it.
    static int GetRememberedAnswer(int number);
    static void SetRememberedAnswer(int number, int answer);
    static void ForgetAnswer(int number);
    static void ForgetAllAnswers();
    static const std::map<int, int>& RememberedAnswers();

    // The shared box, built (and "Prompts" read) on first use.
    static ClumMessageBox& Shared();
    // Writes the answers to "Prompts", forgets them and destroys the shared box, as at process
    // exit; the next message builds it again and reads "Prompts" again.
    static void DestroyShared();

    // Shows one box with these parameters (or asks the responder); checkBox adds control 666.
    // callerStyle is the style as the caller gave it and decides the check-box caption; icon
    // is passed on to the responder. The check state after the box is in CheckState().
    int Show(const CMessageBox& params, uint32_t callerStyle, uint32_t icon, bool checkBox);
    bool CheckState() const { return m_checkState; }

    ~ClumMessageBox();

private:
    ClumMessageBox();
    void LoadAnswers();
    void SaveAnswers() const;

    CMessageBox m_params;
    bool m_checkState = false;
    uint32_t m_styleCopy = 0;
};

// What a box would show, handed to the responder in place of a window.
struct MessageBoxRequest
{
    QWidget* owner = nullptr;  // the owner window after the active-window fallback
    std::string text;
    std::string caption;
    uint32_t style = 0;  // as the box gets it: buttons, icon, MB_TASKMODAL, foreground flags
    uint32_t icon = 0;   // the icon flags the caller gave
    bool checkBox = false;
    std::string checkBoxCaption;
};
struct MessageBoxResponse
{
    int button = IDOK;
    bool checked = false;
};
using MessageBoxResponder = std::function<MessageBoxResponse(const MessageBoxRequest&)>;

// Lets tests and headless runs answer boxes: while a responder is set it is called instead of
// showing a window (only for boxes that are actually shown; remembered answers still return
// at once). It runs on the UI thread, also for messages sent from a worker thread. An empty
// function shows windows again.
void SetMessageBoxResponder(MessageBoxResponder responder);

// Sets a responder for the life of the object and restores the previous one afterwards.
class ScopedMessageBoxResponder
{
public:
    explicit ScopedMessageBoxResponder(MessageBoxResponder responder);
    ~ScopedMessageBoxResponder();
    ScopedMessageBoxResponder(const ScopedMessageBoxResponder&) = delete;
    ScopedMessageBoxResponder& operator=(const ScopedMessageBoxResponder&) = delete;

private:
    MessageBoxResponder m_previous;
};

// Shows a message and returns the button (IDYES ...) or the answer remembered under
// rememberNumber (0: no check box, nothing remembered). A No answer is remembered only with
// rememberNo. Icon flags: MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONASTERISK or 0.
// Returns 0 when no box can be shown (no widget application).
int ShowMessageBox(QWidget* owner, const std::string& text, uint32_t icon, uint32_t style,
                   int rememberNumber = 0, bool rememberNo = false);
// The same with text of that number from the string tables (an unknown number: empty text).
int ShowMessage(QWidget* owner, uint32_t textId, uint32_t icon, uint32_t style,
                int rememberNumber = 0, bool rememberNo = false);
int ShowMessageText(QWidget* owner, const std::string& text, uint32_t icon, uint32_t style,
                    int rememberNumber = 0, bool rememberNo = false);

// A question box answers a letter typed alone (no Ctrl, Alt or Meta) as the access key of its
// button, "y" for Yes and "n" for No, as the system's boxes do: the enabled, shown button of the
// box whose text marks that key is clicked. True when one was.
bool PressButtonByAccessKey(QWidget* box, const QKeyEvent* key);

// Closes every open dialog of the program as its Cancel, as quitting the program does: a
// message box with its Cancel button, else its No, its Abort or its one button; any other
// dialog as Escape would (a dialog may refuse, as one whose work must first be stopped). True
// when a dialog was open.
bool CloseDialogsAsCancel();
