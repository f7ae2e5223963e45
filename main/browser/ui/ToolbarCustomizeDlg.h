// The dialog that chooses and orders the browser toolbar's buttons: the buttons the bar can
// carry on the left (a separator always among them), the bar's buttons in order on the right,
// with Add, Remove, Move Up, Move Down and Reset (the default layout). OK gives the new order.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <vector>

class QListWidget;
class QPushButton;

inline constexpr int IDD_TOOLBAR_CUSTOMIZE = 23741;
enum : int
{
    IDC_TOOLBAR_AVAILABLE = 1001,
    IDC_TOOLBAR_CURRENT = 1002,
    IDC_TOOLBAR_ADD = 1003,
    IDC_TOOLBAR_REMOVE = 1004,
    IDC_TOOLBAR_UP = 1005,
    IDC_TOOLBAR_DOWN = 1006,
    IDC_TOOLBAR_RESET = 1007,
    IDC_TOOLBAR_AVAILABLE_LABEL = 1008,
    IDC_TOOLBAR_CURRENT_LABEL = 1009,
};

class CToolbarCustomizeDlg : public QDialog
{
    Q_OBJECT
public:
    // One button the bar can carry (command 0: a separator).
    struct Button
    {
        int command = 0;
        QString text;
        QIcon icon;
    };
    // offered: every button the bar can carry, in the order offered; current and defaults are
    // commands (0 = separator) in bar order.
    CToolbarCustomizeDlg(std::vector<Button> offered, const std::vector<int>& current,
                         std::vector<int> defaults, QWidget* parent);

    // The bar's buttons in order as chosen (0 = separator).
    std::vector<int> Chosen() const;

private:
    void Fill(const std::vector<int>& current);
    void AddButton();
    void RemoveButton();
    void Move(int step);
    void UpdateButtons();
    const Button* Find(int command) const;

    std::vector<Button> m_offered;
    std::vector<int> m_defaults;
    QListWidget* m_available = nullptr;
    QListWidget* m_current = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
};
