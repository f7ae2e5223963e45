// The small list of a sound encoder's formats, from which the user picks the one a movie's
// sound is written in. A double click chooses as OK does.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;

enum : int
{
    IDD_CHOOSE_BITRATE = 2095,
    IDC_CHOOSE_BITRATE_LIST = 1018,
};

class CChooseBitrateDlg : public QDialog
{
    Q_OBJECT
public:
    CChooseBitrateDlg(const std::vector<std::string>& descriptions, int selected, QWidget* parent);

    // After OK: the chosen row, or -1 when none is selected.
    int Selected() const { return m_selected; }

    void OnDblClkList();
    void accept() override;

private:
    QListWidget* m_list = nullptr;
    int m_selected = -1;
};
