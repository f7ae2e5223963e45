// Edits one external program that the download runs after a transfer: its path, its
// arguments as typed, whether its window is hidden and whether the download waits for it.
#pragma once

#include <QDialog>
#include <string>

class CDataExchange;

inline constexpr int IDD_RUN_PROGRAM = 2099;
inline constexpr int IDC_RUN_PROGRAM_PATH = 1830;
inline constexpr int IDC_RUN_PROGRAM_ARGUMENTS = 1832;
inline constexpr int IDC_RUN_PROGRAM_WAIT = 1833;
inline constexpr int IDC_RUN_PROGRAM_HIDE = 1840;
inline constexpr int IDC_RUN_PROGRAM_BROWSE = 1109;
// Section captions above the path, the arguments and the options.
inline constexpr int IDC_RUN_PROGRAM_PATH_CAPTION = 1834;
inline constexpr int IDC_RUN_PROGRAM_ARGUMENTS_CAPTION = 1835;
inline constexpr int IDC_RUN_PROGRAM_OPTIONS_CAPTION = 1192;

// The caller sets the four values, runs DoModal and takes them back after IDOK. The arguments
// are kept exactly as typed: the download splits them into an argument vector when it runs
// the program, never through a shell.
class CRunProgramDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CRunProgramDlg(QWidget* parent = nullptr);

    // IDOK with the values taken from the controls, or IDCANCEL with the values unchanged.
    int DoModal();

    // Fills the controls from the values (save false) or takes them back (save true).
    bool UpdateData(bool save);

    // Lets the user pick the program file, starting at the current path. On a pick the
    // chosen full path becomes the program path and every control shows the values again,
    // so edits not yet taken back return to their last taken values.
    void OnBrowse();

    std::string m_programPath;
    std::string m_arguments;
    bool m_hideWindow = false;
    bool m_waitForEnd = false;

public slots:
    void accept() override;

private:
    void DoDataExchange(CDataExchange& dx);
};
