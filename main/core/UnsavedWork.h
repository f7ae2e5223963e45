// Windows that hold work the user has not saved (an edited picture, a typed mail) take part in
// quitting the program: each registers itself while it lives, and a quit first asks every one
// that holds such work to put its own question to the user. One No or Cancel keeps the work
// and the program.
//
// Threads: the registry and the questions belong to the UI thread; UnsavedWorkQuestionOpen
// may be read from any thread.
#pragma once

class IUnsavedWork
{
public:
    // Whether a quit now would lose work the user has not saved (it may read the controls).
    virtual bool HasUnsavedWork() = 0;
    // Asks the user, in the window's own words, whether the work may be lost to the quit.
    // True lets the quit go on: the window then closes as Cancel without asking again.
    virtual bool ConfirmDiscardForQuit() = 0;

protected:
    ~IUnsavedWork() = default;
};

// Registers holder for its lifetime. Windows keep one as a member.
class CUnsavedWorkRegistration
{
public:
    explicit CUnsavedWorkRegistration(IUnsavedWork* holder);
    ~CUnsavedWorkRegistration();
    CUnsavedWorkRegistration(const CUnsavedWorkRegistration&) = delete;
    CUnsavedWorkRegistration& operator=(const CUnsavedWorkRegistration&) = delete;

private:
    IUnsavedWork* m_holder;
};

// Asks each registered window that holds unsaved work, the one opened last first (it lies on
// top). False as soon as one keeps its work; the windows after it are not asked. A window
// closed while another one asks is skipped.
bool ConfirmQuitWithUnsavedWork();

// Whether a window's question about its unsaved work waits for the user now.
bool UnsavedWorkQuestionOpen();
