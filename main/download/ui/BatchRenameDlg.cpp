/*
 * Edits a mask and a start number, shows what they would do to the files, and renames them when OK
 * is pressed. The constructor builds and connects the controls, then OnInitDialog fills them from
 * the stored settings. Changes to method, mask or number lead to UpdatePreview, which works on the
 * live text. OnPreview and accept first go through UpdateData(true), which copies the controls
 * into the members and stops on bad input. RunBatchRename calls back into the dialog for
 * descriptions and for leave to replace files.
 */
#include "main/download/ui/BatchRenameDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>
#include <memory>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/DialogHeader.h"
#include "main/core/ui/HistoryCombo.h"
#include "main/core/ui/ListReportDlg.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Separator.h"
#include "main/download/MaskLanguage.h"
#include "main/download/TransfererDOS.h"
#include "main/download/ui/PromptDlg.h"
#include "resources/TextIds.h"

namespace {

// Shared by the stored method and start number and by the mask history, so changing it loses all
// of them.
constexpr const char* kRenamingSection = "Renaming";

// The order is fixed by kRenamePresetMasks: rows 0 to 7 index that table, and row 8 is
// kRenameOwnMaskRow. Row 6, the counter, is also checked by number in ApplyMethod.
const uint32_t kMethodTexts[] = {
    IDS_RENAME_METHOD_LOWER,   IDS_RENAME_METHOD_LOWER_EXT,   IDS_RENAME_METHOD_ALL_LOWER,
    IDS_RENAME_METHOD_UPPER,   IDS_RENAME_METHOD_UPPER_EXT,   IDS_RENAME_METHOD_ALL_UPPER,
    IDS_RENAME_METHOD_COUNTER, IDS_RENAME_METHOD_DESCRIPTION, IDS_RENAME_METHOD_OWN_MASK};

// A label whose text comes from the dialog resource; its access key moves to the buddy.
QLabel* Label(QWidget* parent, int id, QWidget* buddy)
{
    auto* label = new QLabel(parent);
    SetControlId(label, id);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

CRenameDlg::CRenameDlg(QWidget* parent, const std::vector<std::string>& files)
    : QDialog(parent), m_files(files)
{
    m_serializer.BindInt(kRenamingSection, "Method", &m_method, 2);
    m_serializer.BindInt(kRenamingSection, "Start", &m_start, 1);
    m_serializer.Load();
    // The stored values may be anything, and m_method later indexes the preset table, so a wrong
    // row goes back to 2. A start of 0 is allowed; only negative ones go back to 1.
    if (m_method < 0 || m_method > kRenameOwnMaskRow) m_method = 2;
    if (m_start < 0) m_start = 1;

    auto* caption = new CStaticSeparator(this);
    SetControlId(caption, IDC_RENAME_CAPTION);

    m_methodList = new QComboBox(this);
    SetControlId(m_methodList, IDC_RENAME_METHOD);
    for (const uint32_t text : kMethodTexts) m_methodList->addItem(ResText(text));

    m_maskBox = new CHistoryCombo(this);
    SetControlId(m_maskBox, IDC_RENAME_MASK);
    m_maskBox->SetMaxHistoryItems(20);

    // The button takes no focus, so the mask keeps its selection for the token it inserts.
    m_tokens = new QPushButton(this);
    SetControlId(m_tokens, IDC_RENAME_TOKENS);
    m_tokens->setFocusPolicy(Qt::NoFocus);
    m_tokens->setAutoDefault(false);
    m_tokens->setIcon(ResIcon(IDI_MASK_TOKENS));
    if (m_tokens->icon().isNull()) m_tokens->setText(QStringLiteral("%"));

    m_startEdit = new QLineEdit(this);
    SetControlId(m_startEdit, IDC_RENAME_START);
    // The upper limit is the largest int32_t, the type of m_start. A validator still lets
    // unfinished text such as an empty field stand, so UpdateData checks the number again.
    m_startEdit->setValidator(new QIntValidator(0, 2147483647, m_startEdit));

    m_fileCount = Label(this, IDC_RENAME_FILE_COUNT, nullptr);
    m_newName = Label(this, IDC_RENAME_NEW_NAME, nullptr);
    m_newName->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* separator = new CSeparator(this);
    SetControlId(separator, IDC_RENAME_SEPARATOR);

    auto* preview = new QPushButton(this);
    SetControlId(preview, IDC_RENAME_PREVIEW);
    // Push buttons in a QDialog are auto-default, so without this Enter could open the preview
    // instead of pressing OK.
    preview->setAutoDefault(false);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    SetControlId(ok, IDOK);
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    SetControlId(cancel, IDCANCEL);

    auto* grid = new QGridLayout;
    grid->addWidget(Label(this, IDC_RENAME_METHOD_LABEL, m_methodList), 0, 0);
    grid->addWidget(m_methodList, 0, 1, 1, 4);
    grid->addWidget(Label(this, IDC_RENAME_MASK_LABEL, m_maskBox), 1, 0);
    grid->addWidget(m_maskBox, 1, 1, 1, 3);
    grid->addWidget(m_tokens, 1, 4);
    grid->addWidget(Label(this, IDC_RENAME_START_LABEL, m_startEdit), 2, 0);
    grid->addWidget(m_startEdit, 2, 1);
    grid->addWidget(Label(this, IDC_RENAME_FILES_LABEL, m_fileCount), 2, 2);
    grid->addWidget(m_fileCount, 2, 3, 1, 2);
    // The column of the file count takes the spare width, so the start number field stays narrow.
    grid->setColumnStretch(3, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(preview);
    bottom->addStretch(1);
    bottom->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addLayout(grid);
    layout->addWidget(separator);
    layout->addWidget(Label(this, IDC_RENAME_NEW_NAME_LABEL, nullptr));
    layout->addWidget(m_newName);
    layout->addStretch(1);
    layout->addLayout(bottom);
    setMinimumWidth(460);

    // Comes after all controls exist, because the texts are matched to them by the ids set above;
    // the OK and Cancel buttons were created with no text.
    ApplyDialogTexts(this, IDD_RENAME);
    setWindowIcon(ResIcon(IDI_RENAME));

    // The activated signal comes only from a choice by the user, not from setCurrentIndex, which
    // is why SetMethod calls ApplyMethod itself.
    connect(m_methodList, qOverload<int>(&QComboBox::activated), this, [this] { ApplyMethod(); });
    connect(m_maskBox, &QComboBox::editTextChanged, this, [this] { UpdatePreview(); });
    // Choosing another history entry changes the index, typing changes the text; both have to
    // refresh the preview.
    connect(m_maskBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { UpdatePreview(); });
    connect(m_startEdit, &QLineEdit::textChanged, this, [this] { UpdatePreview(); });
    connect(m_tokens, &QPushButton::clicked, this,
            [this] { ShowTokenMenu(m_tokens, {ID_TOKEN_FOLDER_DESCRIPTION}); });
    connect(preview, &QPushButton::clicked, this, &CRenameDlg::OnPreview);
    connect(buttons, &QDialogButtonBox::accepted, this, &CRenameDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CRenameDlg::reject);

    // Runs last, because filling the controls already triggers the connected preview, which reads
    // the mask and start fields and writes to the name label.
    OnInitDialog();
}

CRenameDlg::~CRenameDlg() = default;

void CRenameDlg::OnInitDialog()
{
    // The unique_ptr owns the header until the dialog has taken it; if AddDialogHeader returns
    // false, the header is deleted here and m_header stays null.
    auto header = std::make_unique<CDialogHeader>();
    if (AddDialogHeader(this, header.get(), IDI_RENAME_HEADER, -1, IDS_RENAME_DLG_DESCRIPTION))
        m_header = header.release();  // now a child of the dialog

    UpdateData(false);
    // The history is loaded before SetMethod, so that a preset written into the box comes last and
    // is not replaced by the loading.
    m_maskBox->LoadHistory(kRenamingSection, "New Name", true);
    // When the user's own mask was the last method and the box is blank, the first history entry
    // gives a mask to start from.
    if (m_method == kRenameOwnMaskRow && m_maskBox->count() > 0 && m_maskBox->Text().empty())
        m_maskBox->setCurrentIndex(0);
    // UpdateData has already selected the row, but only ApplyMethod puts in the preset and enables
    // the fields that go with it.
    SetMethod(m_method);
}

int CRenameDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// Hands CMaskEditor the edit inside the combo box.
QLineEdit* CRenameDlg::GetMaskEdit() { return m_maskBox->lineEdit(); }

void CRenameDlg::InsertToken(const std::string& token)
{
    CMaskEditor::InsertToken(token);
    UpdatePreview();
}

std::string CRenameDlg::CurrentMask() const { return m_maskBox->Text(); }

void CRenameDlg::SetMethod(int row)
{
    // A row outside the table is ignored and the current method stays, which also keeps
    // ApplyMethod within the presets.
    if (row < 0 || row > kRenameOwnMaskRow) return;
    m_methodList->setCurrentIndex(row);
    ApplyMethod();
}

void CRenameDlg::ApplyMethod()
{
    m_method = m_methodList->currentIndex();
    const bool own = m_method == kRenameOwnMaskRow;
    // Nothing is written for the own-mask row, so after a preset its text stays in the box as a
    // starting point for editing.
    if (!own) {
        // A preset is shown as the mask's text; the user's own history stays in the list.
        m_maskBox->SetText(kRenamePresetMasks[m_method]);
    }
    m_maskBox->setEnabled(own);
    m_tokens->setEnabled(own);
    // Of the presets only the numbered one has a counter.
    m_startEdit->setEnabled(own || m_method == 6);
    UpdatePreview();
}

// With save false it fills the method, start number and file count, but not the mask. With save
// true it stops at the first bad value and returns false; m_method and m_mask are already set by
// then, while m_start keeps its old value.
bool CRenameDlg::UpdateData(bool save)
{
    if (!save) {
        m_methodList->setCurrentIndex(m_method);
        m_startEdit->setText(QString::number(m_start));
        m_fileCount->setText(QString::number(static_cast<qulonglong>(m_files.size())));
        return true;
    }
    m_method = m_methodList->currentIndex();
    // Set before ValidateMask, which checks the member and not the control.
    m_mask = CurrentMask();
    if (!ValidateMask()) return false;
    CDataExchange dx(this, true);
    double start = 0;
    dx.SetLastControl(m_startEdit);
    // The number is read as a double and checked before the cast: 3000000000 is refused here,
    // where a direct conversion to int32_t would overflow. The limit 2147483647 is exact in a
    // double.
    if (!DDX_TextDouble(dx, IDC_RENAME_START, start) ||
        !DDV_RangeDouble(dx, start, 0, 2147483647.0))
        return false;
    m_start = static_cast<int32_t>(start);
    return true;
}

bool CRenameDlg::ValidateMask()
{
    // The check returns 0 for a good mask and otherwise the id of the message to show. The focus
    // goes to the mask once the message is closed, so the user can correct it at once.
    const uint32_t message = ValidateRenameMask(m_mask);
    if (message == 0) return true;
    ShowMessage(this, message, MB_ICONERROR, MB_OK);
    m_maskBox->setFocus(Qt::OtherFocusReason);
    return false;
}

void CRenameDlg::UpdatePreview()
{
    // The preview is made from the first file, and front() needs at least one.
    if (m_files.empty()) return;
    const std::string mask = CurrentMask();
    // An empty or unreadable field gives 0, so the preview keeps working while the number is being
    // typed.
    const int32_t start = m_startEdit->text().toInt();
    // The counter width is that of the whole batch, not of the first file alone.
    std::string resolved = mask;
    // Changes its argument in place, hence the copy of the mask. With a start of 1 and 120 files
    // the numbers run to 120, which the first file's number 1 would not show.
    ResolveAutoNumberWidth(resolved, start, static_cast<int32_t>(m_files.size()));
    // A fixed sample text stands in for the description, so that typing does not open a question;
    // the real one is asked for during the renaming.
    const std::string target = BatchRenameTarget(
        m_files.front(), resolved, LoadResString(IDS_RENAME_PREVIEW_DESCRIPTION), start);
    m_newName->setText(QString::fromStdString(GetFileName(target)));
}

void CRenameDlg::OnPreview()
{
    // Fills m_mask and m_start, which the next call uses; after bad input no list is shown.
    if (!UpdateData(true)) return;
    const std::vector<std::string> targets =
        BatchRenamePreview(m_files, m_mask, m_start, LoadResString(IDS_RENAME_PREVIEW_DESCRIPTION));
    std::vector<std::vector<std::string>> rows;
    rows.reserve(m_files.size());
    // Old and new names are paired by position, so the loop stops at the shorter of the two lists.
    for (size_t i = 0; i < m_files.size() && i < targets.size(); ++i)
        rows.push_back({GetFileName(m_files[i]), GetFileName(targets[i])});
    CListReportDlg report(this, IDS_RENAME_PREVIEW_TITLE,
                          {IDS_RENAME_OLD_NAME_COLUMN, IDS_RENAME_NEW_NAME_COLUMN}, rows);
    report.exec();
}

// Closes the dialog only once the renaming has run. Bad input, a name clash or a refused
// replacement returns early, leaving the dialog open with the user's mask.
void CRenameDlg::accept()
{
    if (!UpdateData(true)) return;
    // Saved before the run, so method and start number are kept even if the run is refused. The
    // mask enters the history only after a run that went through.
    m_serializer.Save();

    // The dialog passes itself as the prompts. That base class is private, so this conversion
    // works only inside the class.
    const BatchRenameResult result = RunBatchRename(m_files, m_mask, m_start, *this);
    if (result.outcome == BatchRenameResult::Outcome::Clash) {
        ShowMessage(this, IDS_RENAME_SAME_NAME, MB_ICONERROR, MB_OK);
        return;
    }
    if (result.outcome == BatchRenameResult::Outcome::Declined) return;

    m_result = result.paths;
    m_renamed = result.renamed;
    // Failures are reported but do not hold the dialog open, because other files may already have
    // their new names.
    if (!result.failures.empty()) ReportFailures(result.failures);

    m_maskBox->AddToHistory(m_mask);
    m_maskBox->SaveHistory();
    QDialog::accept();
}

void CRenameDlg::ReportFailures(const std::vector<BatchRenameFailure>& failures)
{
    std::string lines;
    for (const BatchRenameFailure& failure : failures) {
        // Copied into a string at once, since strerror may reuse its buffer on the next call.
        const std::string reason = std::strerror(failure.error);
        // A kept name means the file now has neither the old name nor the wanted one, so that line
        // also tells the user where to find it.
        if (failure.keptAs.empty())
            lines += FormatResString(IDS_RENAME_FAILED_LINE, failure.from.c_str(),
                                     GetFileName(failure.to).c_str(), reason.c_str());
        else
            lines += FormatResString(IDS_RENAME_FAILED_KEPT_AS, failure.from.c_str(),
                                     GetFileName(failure.to).c_str(), reason.c_str(),
                                     GetFileName(failure.keptAs).c_str());
        lines += "\n";
    }
    ShowMessageText(this, FormatResString(IDS_RENAME_FAILED, lines.c_str()), MB_ICONERROR, MB_OK);
}

int CRenameDlg::AskDescription(const std::string& path, std::string& description)
{
    // Declared before the prompt, which is given its address, so it is destroyed after the prompt.
    CTransfererDOS pictures;
    TransferItem item;
    item.source = path;
    CPromptDlg prompt(IDS_PICTURE_DESCRIPTION_PROMPT, nullptr);
    prompt.SetDateEnabled(false);
    // The prompt cannot be cancelled here, and its date is switched off; the date variable below
    // exists only because Ask needs one.
    prompt.SetCancelEnabled(false);
    prompt.SetImages({item}, &pictures, false);
    OleDate date;
    return prompt.Ask(date, description);
}

bool CRenameDlg::ConfirmReplace(const std::vector<std::string>& taken)
{
    // No is the default button, so pressing Enter by habit replaces nothing, and any answer but
    // Yes counts as a refusal.
    return ShowMessageText(this, FormatResString(IDS_REPLACE_NAMED_FILES, NamedFileList(taken)),
                           MB_ICONQUESTION, MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

bool RunBatchRenameDialog(QWidget* parent, const std::vector<std::string>& files,
                          std::map<std::string, std::string>& renamed)
{
    // Cleared before anything else, so the caller finds no old entries when the list is empty or
    // the user cancels.
    renamed.clear();
    if (files.empty()) return false;
    CRenameDlg dialog(parent, files);
    if (dialog.DoModal() != IDOK) return false;
    // Copied, because the getter returns a reference into the dialog, which ends with this
    // function. The map can be empty even though the result is true, when every rename failed.
    renamed = dialog.GetRenamed();
    return true;
}
