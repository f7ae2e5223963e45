// The catalogue options dialog: where the catalogue file lies, how large it is and how many
// entries it holds; it moves the file to another folder and compacts it once per opening.
#pragma once

#include <QDialog>
#include <string>

class CThumbnailDatabase;
class QLabel;
class QPushButton;

inline constexpr int IDD_DATABASE_OPTIM = 2024;
inline constexpr int IDC_DATABASE_PATH = 1132;
inline constexpr int IDC_DATABASE_MOVE = 1133;
inline constexpr int IDC_DATABASE_COMPACT = 1134;
inline constexpr int IDC_DATABASE_SIZE = 1135;
inline constexpr int IDC_DATABASE_ENTRIES = 1136;
inline constexpr int IDC_DATABASE_PATH_LABEL = 1137;
inline constexpr int IDC_DATABASE_SIZE_LABEL = 1138;
inline constexpr int IDC_DATABASE_ENTRIES_LABEL = 1139;
inline constexpr int IDC_DATABASE_MOVE_TEXT = 1140;
inline constexpr int IDC_DATABASE_MOVE_CAPTION = 1189;
inline constexpr int IDC_DATABASE_FILE_CAPTION = 1190;
inline constexpr int IDC_DATABASE_LINE = 1191;
inline constexpr int IDC_DATABASE_COMPACT_CAPTION = 1241;
inline constexpr int IDC_DATABASE_DROP_STALE = 1268;
inline constexpr int IDC_DATABASE_DROP_OFFLINE = 1623;

class CDatabaseOptimDlg : public QDialog
{
    Q_OBJECT
public:
    // The catalogue is not owned; it is the program's one catalogue object.
    explicit CDatabaseOptimDlg(CThumbnailDatabase* database, QWidget* parent = nullptr);
    ~CDatabaseOptimDlg() override;

    // Shows the dialog modally: IDOK, or IDCANCEL (also after a failed compaction).
    int DoModal();

    // Shows the catalogue's path, its size in KB and its number of entries.
    void Refresh();
    // Lets the user choose a folder and moves the catalogue file there. A file of the same
    // name in that folder (or a journal or log of one) is replaced only when the user agrees.
    // While another program has the catalogue open, the user is told and nothing is moved.
    void OnMove();
    // Compacts the catalogue with the two flags and tells the user what it gained. While
    // another program has the catalogue open, the user is told and it stays as it was.
    void OnCompact();

    bool DropStaleRows() const { return m_dropStaleRows; }
    bool DropOfflineRows() const { return m_dropOfflineRows; }

private:
    CThumbnailDatabase* m_database;
    bool m_dropStaleRows = false;
    bool m_dropOfflineRows = false;
    QLabel* m_path = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_entries = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_move = nullptr;
    QPushButton* m_compact = nullptr;
};
