// The dialog in which the user adds or edits the comment (EXIF UserComment) of pictures and
// movies: one file at a time with Previous and Next through a list, or one comment for several
// files at once. Raw pictures and movies whose own EXIF cannot be written get a ".thm"
// companion picture that carries the comment.
//
// Threads: UI thread only.
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "main/core/UnsavedWork.h"
#include "main/core/ui/ResizableDlg.h"
#include "main/metadata/ExifInfo.h"
#include "main/metadata/ui/WriteQuestions.h"

class CImagePreview;
class QPlainTextEdit;
class QPushButton;

// Control ids of the dialog.
enum : int
{
    IDD_ADD_COMMENT = 2086,
    IDC_ADD_COMMENT_PREVIEW = 1062,
    IDC_ADD_COMMENT_TEXT = 1260,
    IDC_ADD_COMMENT_PREVIEW_LABEL = 1270,
    IDC_ADD_COMMENT_TEXT_LABEL = 1276,
    IDC_ADD_COMMENT_SEPARATOR = 1277,
    IDC_ADD_COMMENT_PREVIOUS = 1360,
    IDC_ADD_COMMENT_NEXT = 1361,
};

class CAddCommentDlg : public CResizableDlg, public IUnsavedWork
{
    Q_OBJECT
public:
    // The list with a current file: the first entry equal to current, else the first entry.
    CAddCommentDlg(const std::string& current, const std::vector<std::string>& files,
                   QWidget* parent);
    // The list without a current file: one comment for all of them.
    CAddCommentDlg(const std::vector<std::string>& files, QWidget* parent);
    ~CAddCommentDlg() override;

    // Runs the dialog; IDCANCEL at once for an empty list.
    int DoModal();

    bool HasCurrent() const { return m_current < m_files.size(); }
    // The current file's path; empty without one.
    std::string CurrentPath() const;
    // The text the comment box started from for the current file (or for all files).
    const std::string& InitialComment() const { return m_initialComment; }

    // Commands, as the buttons run them.
    void OnPrevious();
    void OnNext();
    void OnOK();

    // A comment typed and not yet written is work a quit would lose: the quit asks first.
    bool HasUnsavedWork() override;
    bool ConfirmDiscardForQuit() override;

    // Cancel, Escape and the close box: a typed comment is thrown away only after a question.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void InitDialog();
    void ShowCurrent();
    void LoadControls();
    void StoreControls();
    void SelectAllComment();
    // Writes the comment box into the current file when it changed.
    WriteStep ApplyChanges();
    bool CommentTyped() const;
    // The ".thm" companion of a raw picture or movie; false (and no companion left) when it
    // cannot be made.
    bool CreateCompanion(const std::string& written, const std::string& companion,
                         const timespec& creation, const timespec& modification);
    void ReportFailure(const std::string& path, int error);
    bool HandleMnemonic(int key);

    std::vector<std::string> m_files;
    size_t m_current = 0;  // m_files.size(): no current file
    CExifInfo m_exif;
    std::string m_initialComment;
    std::string m_comment;
    // Read-only files a remembered No left alone during the command in hand, told at its end.
    std::vector<std::string> m_leftReadOnly;
    QChar m_previousMnemonic;
    QChar m_nextMnemonic;
    // The quit has had its answer: the window closes without asking again.
    bool m_discardConfirmed = false;

    CImagePreview* m_preview = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    // Last, so that the dialog leaves the quit's list before any of it is taken down.
    CUnsavedWorkRegistration m_unsavedWork{this};
};

// Opens the comment dialog on files, start being the current file; an empty start (or one
// that is not listed) with several files edits one comment for all of them.
void EditComments(QWidget* owner, const std::vector<std::string>& files, const std::string& start);
