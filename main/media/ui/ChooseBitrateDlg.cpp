/*
 * Fills a list with the given format descriptions, preselects a row, and takes over the row the
 * user chose only when the dialog is accepted.
 */
#include "main/media/ui/ChooseBitrateDlg.h"

#include <QListWidget>
#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "framework/ResourceUi.h"
#include "main/core/ui/OkCancelButtons.h"

namespace {
constexpr int kBitrateDlgIcon = 500;
}

CChooseBitrateDlg::CChooseBitrateDlg(const std::vector<std::string>& descriptions, int selected,
                                     QWidget* parent)
    : QDialog(parent), m_selected(selected)
{
    setWindowTitle(ResDialogCaption(IDD_CHOOSE_BITRATE));
    setWindowIcon(ResIcon(kBitrateDlgIcon));
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    SetControlId(m_list, IDC_CHOOSE_BITRATE_LIST);
    for (const std::string& text : descriptions) m_list->addItem(QString::fromStdString(text));
    // An index outside the list, such as -1, selects no row here, though m_selected keeps the
    // given value until accept runs.
    if (selected >= 0 && selected < m_list->count()) m_list->setCurrentRow(selected);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnDblClkList(); });
    layout->addWidget(m_list);
    layout->addWidget(MakeOkCancelButtons(this));
    (void)ApplyDialogTexts(this, IDD_CHOOSE_BITRATE);
}

void CChooseBitrateDlg::OnDblClkList() { accept(); }

void CChooseBitrateDlg::accept()
{
    // Accepting without a current item yields -1; after a cancel m_selected still holds the
    // constructor's value.
    m_selected = m_list->currentItem() ? m_list->currentRow() : -1;
    QDialog::accept();
}
