/*
 * Lets the user enter a transition's name, mask path and scaling choice, and refuses to close on
 * OK until they are usable. The constructor builds the controls, DoModal fills them from the
 * public members and runs the dialog, and UpdateData moves values both ways. OK and the browse
 * button both read the controls into the members first, so the members can change even when the
 * dialog is then cancelled. The transition list is only consulted for name clashes; storing the
 * result is left to the caller.
 */
#include "main/viewer/ui/CustomTransitionDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/DialogHelpers.h"
#include "framework/ResourceUi.h"
#include "framework/FileUtils.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/ImageFileDialog.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Separator.h"
#include "main/viewer/transitions/CustomTransitions.h"
#include "resources/TextIds.h"

namespace {

// The labels in front of the fields; their texts come with the dialog's.
constexpr int kNameLabel = 1901;
constexpr int kMaskLabel = 1902;
constexpr int kResizeLabel = 1903;
// The folder icon of the browse button.
constexpr uint32_t kCustomTransitionDlgBrowseIcon = 503;

// The buddy is the control that takes the focus when the label's mnemonic is pressed.
QLabel* Label(QWidget* parent, int id, QWidget* buddy)
{
    auto* label = new QLabel(parent);
    SetControlId(label, id);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

// The controls are children of the dialog, so Qt deletes them with it. The list is not owned and
// must outlive the dialog.
CCustomTransitionDlg::CCustomTransitionDlg(QWidget* parent, CCustomTransitionList* list)
    : QDialog(parent), m_list(list)
{
    m_separator = new CStaticSeparator(this);
    SetControlId(m_separator, IDC_CUSTOM_TRANSITION_SEPARATOR);
    m_name = new QLineEdit(this);
    SetControlId(m_name, IDC_CUSTOM_TRANSITION_NAME);
    m_mask = new CFilenameEdit(this);
    SetControlId(m_mask, IDC_CUSTOM_TRANSITION_MASK);
    m_mask->setMinimumWidth(240);
    m_browse = new QPushButton(this);
    SetControlId(m_browse, IDC_CUSTOM_TRANSITION_BROWSE);
    m_resize = new QComboBox(this);
    SetControlId(m_resize, IDC_CUSTOM_TRANSITION_RESIZE);
    // The order is the stored value: UpdateData uses the item's index as resize, so smooth must
    // stay 0 and blocks 1.
    m_resize->addItem(ResText(IDS_CUSTOM_TRANSITION_SCALE_SMOOTH));
    m_resize->addItem(ResText(IDS_CUSTOM_TRANSITION_SCALE_BLOCKS));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    SetControlId(ok, IDOK);
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    SetControlId(cancel, IDCANCEL);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCustomTransitionDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCustomTransitionDlg::reject);
    connect(m_browse, &QPushButton::clicked, this, &CCustomTransitionDlg::OnBrowse);

    auto* grid = new QGridLayout;
    grid->addWidget(Label(this, kNameLabel, m_name), 0, 0);
    grid->addWidget(m_name, 0, 1, 1, 2);
    grid->addWidget(Label(this, kMaskLabel, m_browse), 1, 0);
    grid->addWidget(m_mask, 1, 1);
    grid->addWidget(m_browse, 1, 2);
    grid->addWidget(Label(this, kResizeLabel, m_resize), 2, 0);
    grid->addWidget(m_resize, 2, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_separator);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(buttons);

    ApplyDialogTexts(this, IDD_CUSTOM_TRANSITION);
}

CCustomTransitionDlg::~CCustomTransitionDlg() = default;

// Calling exec() directly would skip InitDialog and leave the controls unfilled.
int CCustomTransitionDlg::DoModal()
{
    InitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CCustomTransitionDlg::InitDialog()
{
    m_browse->setIcon(ResIcon(kCustomTransitionDlgBrowseIcon));
    // Kept apart from name, which UpdateData overwrites, so that accept can still tell an
    // unchanged name from a clash.
    m_openedName = name;
    (void)UpdateData(false);  // filling the controls cannot fail
    m_name->setFocus();
}

// A resize outside the items is shown as the first one: 5 with two items selects index 0, and the
// next save stores 0.
bool CCustomTransitionDlg::UpdateData(bool save)
{
    CDataExchange dx(this, save);
    DDX_WindowText(dx, IDC_CUSTOM_TRANSITION_NAME, name);
    DDX_FilenameEdit(dx, IDC_CUSTOM_TRANSITION_MASK, mask);
    if (save)
        resize = m_resize->currentIndex();
    else
        m_resize->setCurrentIndex(resize >= 0 && resize < m_resize->count() ? resize : 0);
    return !dx.Failed();
}

void CCustomTransitionDlg::accept()
{
    if (!UpdateData(true)) return;
    if (name.empty() || mask.empty()) {
        ShowMessage(this, IDS_CUSTOM_TRANSITION_INCOMPLETE, MB_ICONERROR, MB_OK);
        return;
    }
    // Names compare exactly, so renaming "Fade" to "fade" counts as a new name and passes unless
    // another entry has it.
    const CCustomTransitionList& list = m_list ? *m_list : GetCustomTransitions();
    if (name != m_openedName && list.Contains(name)) {
        ShowMessage(this, IDS_CUSTOM_TRANSITION_NAME_TAKEN, MB_ICONERROR, MB_OK);
        return;
    }
    QDialog::accept();
}

// The controls are read first because the closing UpdateData(false) rewrites all of them: without
// it a name typed before browsing would be lost.
void CCustomTransitionDlg::OnBrowse()
{
    (void)UpdateData(true);  // reading the controls cannot fail
    std::string filter;
    BuildFilterBmp(filter, true);

    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile also accepts a typed name that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(QtNameFilters(filter));
    if (!mask.empty()) {
        const std::string folder = GetFileFolder(mask);
        if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
        dialog.selectFile(QString::fromStdString(GetFileName(mask)));
    }
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return;
    mask = chosen.front().toStdString();
    (void)UpdateData(false);
}
