// The update check as the user meets it: the release notes of a newer version in CUpdateDlg,
// whose OK opens the download page in the web browser (nothing downloaded is run by the
// program), and the messages for the other answers.
#pragma once

#include <QDialog>
#include <string>

class QPlainTextEdit;

enum : int
{
    IDD_UPDATE = 2006,
    IDC_UPDATE_SEPARATOR = 1021,
    IDC_UPDATE_NOTES = 1019,
};

class CUpdateDlg : public QDialog
{
public:
    CUpdateDlg(const std::string& title, const std::string& notes, QWidget* parent = nullptr);
    int DoModal() { return exec(); }

private:
    QPlainTextEdit* m_notes = nullptr;
};

// Starts a check on a worker and returns at once; the answer is shown over parent (or the
// main window, should parent be gone) on the window's thread. With report unset only a newer
// version is shown. done, when given, runs on the window's thread once everything is shown.
void CheckForUpdate(QWidget* parent, bool report, std::function<void()> done = {});
