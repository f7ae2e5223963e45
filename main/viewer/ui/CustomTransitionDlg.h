// Edits one custom transition: its name, the mask bitmap and how the mask is scaled. The
// caller fills the public members, runs the dialog and reads them back after OK.
#pragma once

#include <QDialog>
#include <string>

class CCustomTransitionList;
class CFilenameEdit;
class CStaticSeparator;
class QComboBox;
class QLineEdit;
class QPushButton;

inline constexpr int IDD_CUSTOM_TRANSITION = 2037;
inline constexpr int IDC_CUSTOM_TRANSITION_NAME = 1033;
inline constexpr int IDC_CUSTOM_TRANSITION_MASK = 1006;
inline constexpr int IDC_CUSTOM_TRANSITION_RESIZE = 1279;
inline constexpr int IDC_CUSTOM_TRANSITION_BROWSE = 1109;
inline constexpr int IDC_CUSTOM_TRANSITION_SEPARATOR = 1366;

class CCustomTransitionDlg : public QDialog
{
    Q_OBJECT
public:
    // The names are checked against list (null: the process-wide list).
    explicit CCustomTransitionDlg(QWidget* parent = nullptr, CCustomTransitionList* list = nullptr);
    ~CCustomTransitionDlg() override;

    std::string name;
    std::string mask;
    int resize = 0;  // the scaling choice: 0 smooth (bilinear), 1 nearest neighbour

    // Fills the controls from the members and runs the dialog modally: IDOK (the members hold
    // what the user entered) or IDCANCEL.
    int DoModal();

public slots:
    // Closes only with a name and a mask, and a name no other entry has (the name the dialog
    // was opened with may stay); otherwise says what is wrong and stays open.
    void accept() override;
    // Picks the mask bitmap.
    void OnBrowse();

private:
    void InitDialog();
    // Controls to members (save) or members to controls.
    bool UpdateData(bool save);

    CCustomTransitionList* m_list = nullptr;
    QLineEdit* m_name = nullptr;
    CFilenameEdit* m_mask = nullptr;
    QComboBox* m_resize = nullptr;
    QPushButton* m_browse = nullptr;
    CStaticSeparator* m_separator = nullptr;
    std::string m_openedName;
};
