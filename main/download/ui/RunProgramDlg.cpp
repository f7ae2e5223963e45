/*
 * Builds the dialog by hand and moves its four values between the public members and the controls.
 * One exchange routine serves both directions: DoModal fills the controls before the dialog runs,
 * and accept reads them back and closes only if that worked. Browsing is a side path that writes
 * the picked path into the member first and then refills the controls from the members. Its file
 * dialog shows folders and runnable files only, through a filter model laid over the file system
 * model.
 */
#include "main/download/ui/RunProgramDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/ImageFileDialog.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Separator.h"
#include "resources/TextIds.h"
#include "main/core/ui/OkCancelButtons.h"

namespace {

// Programs here carry an execute permission rather than an extension, so the programs entry
// matches every name and this filter lists only folders and the files the user may run.
class CExecutableFilter : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        // The parent index already belongs to the source model, so it is used without mapping.
        // With any other kind of source model there is no permission to ask for, and every row
        // passes.
        auto* model = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!model) return true;
        const QModelIndex index = model->index(row, 0, parent);
        // Folders have to stay listed, or the user could not walk to a program in another folder.
        if (model->isDir(index)) return true;
        const QFileInfo info = model->fileInfo(index);
        return info.isExecutable();
    }
};

// Gives the filter in the file dialog's own syntax, a label followed by a pattern in brackets, for
// example "Programs (*)" when the resource text is empty.
QString ProgramsFilter()
{
    std::string text = LoadResString(IDS_FILTER_EXE);
    if (text.empty()) text = "Programs";
    return QString::fromStdString(text) + " (*)";
}

}  // namespace

CRunProgramDlg::CRunProgramDlg(QWidget* parent) : QDialog(parent)
{
    auto* pathCaption = new CStaticSeparator(QStringLiteral("Program"), this);
    SetControlId(pathCaption, IDC_RUN_PROGRAM_PATH_CAPTION);
    auto* path = new QLineEdit(this);
    SetControlId(path, IDC_RUN_PROGRAM_PATH);
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
    SetControlId(browse, IDC_RUN_PROGRAM_BROWSE);
    // Push buttons in a dialog are auto-default, so without this the Enter key could open the file
    // dialog instead of confirming.
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &CRunProgramDlg::OnBrowse);

    auto* argumentsCaption = new CStaticSeparator(QStringLiteral("Arguments"), this);
    SetControlId(argumentsCaption, IDC_RUN_PROGRAM_ARGUMENTS_CAPTION);
    auto* arguments = new QLineEdit(this);
    SetControlId(arguments, IDC_RUN_PROGRAM_ARGUMENTS);

    auto* optionsCaption = new CStaticSeparator(QStringLiteral("Options"), this);
    SetControlId(optionsCaption, IDC_RUN_PROGRAM_OPTIONS_CAPTION);
    auto* wait = new QCheckBox(QStringLiteral("&Wait until the program has ended"), this);
    SetControlId(wait, IDC_RUN_PROGRAM_WAIT);
    auto* hide = new QCheckBox(QStringLiteral("&Hide the program's window"), this);
    SetControlId(hide, IDC_RUN_PROGRAM_HIDE);

    QDialogButtonBox* buttons = MakeOkCancelButtons(this);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(path, 1);
    pathRow->addWidget(browse);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pathCaption);
    layout->addLayout(pathRow);
    layout->addWidget(argumentsCaption);
    layout->addWidget(arguments);
    layout->addWidget(optionsCaption);
    layout->addWidget(wait);
    layout->addWidget(hide);
    layout->addStretch(1);
    layout->addWidget(buttons);
    setMinimumWidth(400);

    // Comes last, when every control exists and carries its id.
    ApplyDialogTexts(this, IDD_RUN_PROGRAM);
}

// The single table that pairs each control with its member. The direction comes from dx, so a new
// value needs one line here for both loading and saving.
void CRunProgramDlg::DoDataExchange(CDataExchange& dx)
{
    DDX_WindowText(dx, IDC_RUN_PROGRAM_PATH, m_programPath);
    DDX_WindowText(dx, IDC_RUN_PROGRAM_ARGUMENTS, m_arguments);
    DDX_CheckBool(dx, IDC_RUN_PROGRAM_WAIT, m_waitForEnd);
    DDX_CheckBool(dx, IDC_RUN_PROGRAM_HIDE, m_hideWindow);
}

bool CRunProgramDlg::UpdateData(bool save)
{
    CDataExchange dx(this, save);
    DoDataExchange(dx);
    return !dx.Failed();
}

int CRunProgramDlg::DoModal()
{
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CRunProgramDlg::accept()
{
    // If a value can't be taken from its control, the dialog stays open instead of closing with
    // IDOK.
    if (UpdateData(true)) QDialog::accept();
}

void CRunProgramDlg::OnBrowse()
{
    QFileDialog dialog(this);
    // A proxy model has no effect on the platform's native file dialog, so Qt's own is required
    // for the executable filter to work.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setProxyModel(new CExecutableFilter(&dialog));
    dialog.setNameFilter(ProgramsFilter());
    // Starts where the current program lies: the folder is opened first, then the bare file name
    // is selected in it. A path without a folder leaves the dialog in its default directory.
    if (!m_programPath.empty()) {
        const std::string folder = GetFileFolder(m_programPath);
        if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
        dialog.selectFile(QString::fromStdString(GetFileName(m_programPath)));
    }
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return;
    m_programPath = chosen.front().toStdString();
    UpdateData(false);
}
