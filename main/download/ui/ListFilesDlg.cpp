#include "main/download/ui/ListFilesDlg.h"

#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/DialogHeader.h"
#include "main/core/ui/MessageBox.h"

CListFilesDlg::CListFilesDlg(QWidget* parent) : QDialog(parent), m_list(new QListWidget(this))
{
    SetControlId(m_list, IDC_LIST_FILES_LIST);
    m_list->setSortingEnabled(false);
    // Every row has the height of one line of text, so a long list lays out at once.
    m_list->setUniformItemSizes(true);
    m_list->setMinimumSize(320, 260);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, IDOK);
    ok->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    // A plain dialog: its size is the template's and the user cannot change it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    ApplyDialogTexts(this, IDD_LIST_FILES);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void CListFilesDlg::setVisible(bool visible)
{
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CListFilesDlg::OnInitDialog()
{
    // Appended in the caller's order; the list never sorts them.
    QStringList names;
    names.reserve(static_cast<qsizetype>(m_fileNames.size()));
    for (const std::string& name : m_fileNames) names.append(QString::fromStdString(name));
    m_list->addItems(names);

    setWindowIcon(ResIcon(IDI_DIALOG_HEADER_DEFAULT));
    setWindowTitle(windowTitle() +
                   QString::fromStdString(FormatString(" (%d)", int(m_fileNames.size()))));
}
