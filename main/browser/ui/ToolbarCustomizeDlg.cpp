/*
 * Builds a dialog with two lists and moves buttons between them. Fill loads both lists from a row
 * of commands, at the start and on Reset. Adding, removing and moving then edit the list widgets
 * directly, so the right-hand list is itself the result, and Chosen reads it back. List items
 * carry just a command, which Find turns back into text and icon when a button changes sides. Each
 * edit ends in UpdateButtons, which enables the push buttons that fit the selection.
 */
#include "main/browser/ui/ToolbarCustomizeDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"

namespace {

QListWidgetItem* MakeItem(const CToolbarCustomizeDlg::Button& button)
{
    auto* item = new QListWidgetItem(button.icon, button.text);
    item->setData(Qt::UserRole, button.command);
    return item;
}

// No item gives -1, since 0 already stands for the separator.
int CommandOf(const QListWidgetItem* item) { return item ? item->data(Qt::UserRole).toInt() : -1; }

}  // namespace

CToolbarCustomizeDlg::CToolbarCustomizeDlg(std::vector<Button> offered,
                                           const std::vector<int>& current,
                                           std::vector<int> defaults, QWidget* parent)
    : QDialog(parent), m_offered(std::move(offered)), m_defaults(std::move(defaults))
{
    // The separator is offered first and never runs out.
    m_offered.insert(m_offered.begin(), Button{0, ResText(IDS_BROWSER_TOOLBAR_SEPARATOR), {}});

    auto* availableLabel = new QLabel(this);
    SetControlId(availableLabel, IDC_TOOLBAR_AVAILABLE_LABEL);
    m_available = new QListWidget(this);
    SetControlId(m_available, IDC_TOOLBAR_AVAILABLE);
    availableLabel->setBuddy(m_available);
    auto* currentLabel = new QLabel(this);
    SetControlId(currentLabel, IDC_TOOLBAR_CURRENT_LABEL);
    m_current = new QListWidget(this);
    SetControlId(m_current, IDC_TOOLBAR_CURRENT);
    currentLabel->setBuddy(m_current);
    m_add = new QPushButton(this);
    SetControlId(m_add, IDC_TOOLBAR_ADD);
    m_remove = new QPushButton(this);
    SetControlId(m_remove, IDC_TOOLBAR_REMOVE);
    m_up = new QPushButton(this);
    SetControlId(m_up, IDC_TOOLBAR_UP);
    m_down = new QPushButton(this);
    SetControlId(m_down, IDC_TOOLBAR_DOWN);
    auto* reset = new QPushButton(this);
    SetControlId(reset, IDC_TOOLBAR_RESET);
    auto* ok = new QPushButton(this);
    SetControlId(ok, IDOK);
    ok->setDefault(true);
    auto* cancel = new QPushButton(this);
    SetControlId(cancel, IDCANCEL);

    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(m_add);
    middle->addWidget(m_remove);
    middle->addSpacing(12);
    middle->addWidget(m_up);
    middle->addWidget(m_down);
    middle->addStretch(1);
    auto* lists = new QGridLayout;
    lists->addWidget(availableLabel, 0, 0);
    lists->addWidget(currentLabel, 0, 2);
    lists->addWidget(m_available, 1, 0);
    lists->addLayout(middle, 1, 1);
    lists->addWidget(m_current, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(reset);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);

    connect(m_add, &QPushButton::clicked, this, &CToolbarCustomizeDlg::AddButton);
    connect(m_remove, &QPushButton::clicked, this, &CToolbarCustomizeDlg::RemoveButton);
    connect(m_up, &QPushButton::clicked, this, [this] { Move(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { Move(1); });
    connect(reset, &QPushButton::clicked, this, [this] { Fill(m_defaults); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The slots take no item: they work on the current one, which the double click has already
    // set.
    connect(m_available, &QListWidget::itemDoubleClicked, this, &CToolbarCustomizeDlg::AddButton);
    connect(m_current, &QListWidget::itemDoubleClicked, this, &CToolbarCustomizeDlg::RemoveButton);
    connect(m_available, &QListWidget::currentRowChanged, this,
            &CToolbarCustomizeDlg::UpdateButtons);
    connect(m_current, &QListWidget::currentRowChanged, this, &CToolbarCustomizeDlg::UpdateButtons);

    ApplyDialogTexts(this, IDD_TOOLBAR_CUSTOMIZE);
    // Comes last, because filling the lists runs UpdateButtons, which uses the four buttons made
    // above.
    Fill(current);
}

// Null for a command that is not offered. The pointer goes into m_offered and stays valid because
// that vector does not change after the constructor.
const CToolbarCustomizeDlg::Button* CToolbarCustomizeDlg::Find(int command) const
{
    for (const Button& button : m_offered)
        if (button.command == command) return &button;
    return nullptr;
}

// Commands that are not offered are dropped. With 0, 10, 11 and 12 offered and 11, 0, 99 given,
// the bar shows 11 and the separator, the other list the separator, 10 and 12.
void CToolbarCustomizeDlg::Fill(const std::vector<int>& current)
{
    m_current->clear();
    m_available->clear();
    for (int command : current)
        if (const Button* button = Find(command)) m_current->addItem(MakeItem(*button));
    // A button is either on the bar or offered; only the separator is both.
    for (const Button& button : m_offered)
        if (button.command == 0 ||
            std::find(current.begin(), current.end(), button.command) == current.end())
            m_available->addItem(MakeItem(button));
    m_available->setCurrentRow(0);
    m_current->setCurrentRow(m_current->count() > 0 ? 0 : -1);
    UpdateButtons();
}

void CToolbarCustomizeDlg::AddButton()
{
    QListWidgetItem* chosen = m_available->currentItem();
    if (!chosen) return;
    const int command = CommandOf(chosen);
    // The new button goes before the bar's current one, as the system's dialog puts it.
    const int at = m_current->currentRow() >= 0 ? m_current->currentRow() : m_current->count();
    if (const Button* button = Find(command)) m_current->insertItem(at, MakeItem(*button));
    // takeItem hands over ownership, hence the delete. The separator's row stays so that it can be
    // added again.
    if (command != 0) delete m_available->takeItem(m_available->row(chosen));
    m_current->setCurrentRow(at);
    UpdateButtons();
}

void CToolbarCustomizeDlg::RemoveButton()
{
    QListWidgetItem* chosen = m_current->currentItem();
    if (!chosen) return;
    const int command = CommandOf(chosen);
    // Row and command are read before the delete frees the item.
    const int row = m_current->row(chosen);
    delete m_current->takeItem(row);
    if (command != 0) {
        // Back among the offered ones, in their own order.
        int at = 0;
        // Counts the listed buttons that come before this one by walking both orders in step. With
        // 0, 10, 11, 12, 13 offered and 0, 10, 13 listed, 12 gets at = 2, between 10 and 13.
        for (const Button& button : m_offered) {
            if (button.command == command) break;
            if (at < m_available->count() && CommandOf(m_available->item(at)) == button.command)
                ++at;
        }
        if (const Button* button = Find(command)) m_available->insertItem(at, MakeItem(*button));
    }
    // Selects the row that moved up into the gap, or the new last row. Once the bar is empty this
    // is -1, no selection.
    m_current->setCurrentRow(std::min(row, m_current->count() - 1));
    UpdateButtons();
}

void CToolbarCustomizeDlg::Move(int step)
{
    const int row = m_current->currentRow();
    const int to = row + step;
    // The row needs its own test: with nothing selected, -1 + 1 gives 0, which would pass as a
    // target.
    if (row < 0 || to < 0 || to >= m_current->count()) return;
    QListWidgetItem* item = m_current->takeItem(row);
    // The target row holds in both directions, as the take has closed the gap: moving row 1 down,
    // old row 2 slides to 1 and the item goes in at 2, behind it.
    m_current->insertItem(to, item);
    m_current->setCurrentRow(to);
    UpdateButtons();
}

void CToolbarCustomizeDlg::UpdateButtons()
{
    const int row = m_current->currentRow();
    m_add->setEnabled(m_available->currentItem() != nullptr);
    m_remove->setEnabled(row >= 0);
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row + 1 < m_current->count());
}

// Reads the list widget as it stands, whether the dialog was accepted or cancelled, so the caller
// has to check the result first.
std::vector<int> CToolbarCustomizeDlg::Chosen() const
{
    std::vector<int> commands;
    for (int i = 0; i < m_current->count(); ++i) commands.push_back(CommandOf(m_current->item(i)));
    return commands;
}
