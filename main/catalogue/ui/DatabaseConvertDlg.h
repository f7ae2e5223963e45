// The question asked before a catalogue of the first version is converted: what the converted
// catalogue keeps (every entry, only the entries of offline discs and cards, or nothing).
#pragma once

#include <QDialog>

#include "main/catalogue/ThumbnailDatabase.h"

class QRadioButton;

inline constexpr int IDD_DATABASE_CONVERT = 2111;
inline constexpr int IDC_DATABASE_CONVERT_TEXT = 1195;
inline constexpr int IDC_DATABASE_CONVERT_ALL = 1927;
inline constexpr int IDC_DATABASE_CONVERT_OFFLINE = 1928;
inline constexpr int IDC_DATABASE_CONVERT_NOTHING = 1929;
inline constexpr int IDC_DATABASE_CONVERT_LINE_TOP = 1196;
inline constexpr int IDC_DATABASE_CONVERT_LINE = 1194;

class CDatabaseConvertDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CDatabaseConvertDlg(QWidget* parent);

    // OK stores the button chosen (initially the offline entries); Cancel, Escape and the close
    // box answer Cancelled: nothing is converted.
    MigrateChoice Choice() const { return m_choice; }
    void accept() override;
    void reject() override;

private:
    MigrateChoice m_choice = MigrateChoice::OfflineRows;
    QRadioButton* m_buttons[3] = {};
};
