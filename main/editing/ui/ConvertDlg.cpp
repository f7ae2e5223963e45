#include "main/editing/ui/ConvertDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>

#include "framework/DialogHelpers.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "framework/StringUtils.h"
#include "main/core/ui/DialogHeader.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"

namespace {

constexpr int kHeaderIcon = 548;
constexpr int kWindowIcon = 500;
constexpr int kBrowseIcon = 503;

// Any whole number, as the convert tool takes its quality (the encoder limits it).
bool ParseInteger(const std::string& text, int& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    while (first != last && *first == ' ') ++first;
    while (last != first && last[-1] == ' ') --last;
    if (first == last) return false;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
}

// The control with its number, by which texts and tests find it.
template <typename T>
T* WithId(int id, T* control)
{
    SetControlId(control, id);
    return control;
}

}  // namespace

CConvertDlg::CConvertDlg(QWidget* owner, const std::vector<std::string>& sources)
    : QDialog(owner), m_sources(sources)
{
    options = BatchOutputOptions::Defaults(BatchTool::Convert);
    options.Bind(m_settings, "Batch Convert", BatchTool::Convert);
    m_settings.Load();

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;
    auto* formatLabel = WithId(1018, new QLabel(this));
    grid->addWidget(formatLabel, row, 0);
    m_format = WithId(IDC_BATCH_FORMAT, new QComboBox(this));
    formatLabel->setBuddy(m_format);
    for (int entry = 0; entry < BATCH_FORMAT_COUNT; ++entry)
        m_format->addItem(QString::fromStdString(BatchFormatText(entry)));
    grid->addWidget(m_format, row, 1);
    m_uppercase = WithId(IDC_BATCH_UPPERCASE, new QCheckBox(this));
    grid->addWidget(m_uppercase, row++, 2);
    m_qualityLabel = WithId(IDC_BATCH_QUALITY_LABEL, new QLabel(this));
    grid->addWidget(m_qualityLabel, row, 0);
    m_quality = WithId(IDC_BATCH_QUALITY, new QLineEdit(this));
    m_qualityLabel->setBuddy(m_quality);
    grid->addWidget(m_quality, row++, 1);
    m_keepExif = WithId(IDC_BATCH_KEEP_EXIF, new QCheckBox(this));
    grid->addWidget(m_keepExif, row++, 0, 1, 3);
    m_rename = WithId(IDC_BATCH_RENAME, new QCheckBox(this));
    grid->addWidget(m_rename, row, 0);
    m_prefix = WithId(IDC_BATCH_PREFIX, new QLineEdit(this));
    grid->addWidget(m_prefix, row, 1);
    m_suffix = WithId(IDC_BATCH_SUFFIX, new QLineEdit(this));
    grid->addWidget(m_suffix, row++, 2);
    m_toFolder = WithId(IDC_BATCH_TO_FOLDER, new QCheckBox(this));
    grid->addWidget(m_toFolder, row, 0);
    m_folder = WithId(IDC_BATCH_FOLDER, new CFilenameEdit(this));
    grid->addWidget(m_folder, row, 1);
    m_browse = WithId(IDC_BATCH_BROWSE, new QPushButton(this));
    m_browse->setIcon(ResIcon(kBrowseIcon));
    grid->addWidget(m_browse, row++, 2);
    m_delete = WithId(IDC_BATCH_DELETE, new QCheckBox(this));
    grid->addWidget(m_delete, row++, 0, 1, 3);
    auto* sampleLabel = WithId(1554, new QLabel(this));
    grid->addWidget(sampleLabel, row, 0);
    m_sample = WithId(IDC_BATCH_SAMPLE, new CFilenameEdit(this));
    sampleLabel->setBuddy(m_sample);
    grid->addWidget(m_sample, row++, 1, 1, 2);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    auto* ok = WithId(IDOK, new QPushButton(this));
    ok->setDefault(true);
    buttons->addWidget(ok);
    auto* cancel = WithId(IDCANCEL, new QPushButton(this));
    buttons->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, &CConvertDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CConvertDlg::reject);

    ApplyDialogTexts(this, IDD_BATCH_CONVERT);
    setWindowIcon(ResIcon(kWindowIcon));
    auto* header = new CDialogHeader(this);
    AddDialogHeader(this, header, kHeaderIcon, -1, IDS_BATCH_CONVERT_DESCRIPTION);

    // Opening: the stored format text selects its entry (the JPEG entry when none matches).
    MakeUpper(options.format);
    options.formatIndex = FindBatchFormatEntry(options.format);
    WriteControls();
    Refresh();

    connect(m_format, &QComboBox::currentIndexChanged, this, &CConvertDlg::OnControlChanged);
    for (QCheckBox* box : {m_uppercase, m_keepExif, m_rename, m_toFolder, m_delete})
        connect(box, &QCheckBox::toggled, this, &CConvertDlg::OnControlChanged);
    for (QLineEdit* edit : {m_prefix, m_suffix})
        connect(edit, &QLineEdit::textEdited, this, &CConvertDlg::OnControlChanged);
    connect(m_browse, &QPushButton::clicked, this, &CConvertDlg::OnBrowse);
}

int CConvertDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void CConvertDlg::WriteControls()
{
    m_updating = true;
    m_format->setCurrentIndex(options.formatIndex);
    m_uppercase->setChecked(options.uppercaseExtension);
    m_quality->setText(QString::number(options.jpegQuality));
    m_keepExif->setChecked(options.keepExif);
    m_rename->setChecked(options.renameFiles);
    m_prefix->setText(QString::fromStdString(options.renamePrefix));
    m_suffix->setText(QString::fromStdString(options.renameSuffix));
    m_toFolder->setChecked(options.outputToOtherDir);
    m_folder->SetPath(options.outputDir);
    m_delete->setChecked(options.deleteFiles);
    m_updating = false;
}

bool CConvertDlg::ReadControls()
{
    options.formatIndex = m_format->currentIndex();
    options.uppercaseExtension = m_uppercase->isChecked();
    options.keepExif = m_keepExif->isChecked();
    options.renameFiles = m_rename->isChecked();
    options.renamePrefix = m_prefix->text().toStdString();
    options.renameSuffix = m_suffix->text().toStdString();
    options.outputToOtherDir = m_toFolder->isChecked();
    options.outputDir = m_folder->GetPath();
    options.deleteFiles = m_delete->isChecked();
    int quality = 0;
    if (!ParseInteger(m_quality->text().toStdString(), quality)) return false;
    options.jpegQuality = quality;
    return true;
}

void CConvertDlg::Refresh()
{
    const BatchOutputSectionState state = RefreshBatchOutputSection(
        options, BatchTool::Convert, m_sources.empty() ? std::string() : m_sources.front());
    m_updating = true;
    m_prefix->setEnabled(state.prefixEnabled);
    m_suffix->setEnabled(state.suffixEnabled);
    m_folder->setEnabled(state.outputDirEnabled);
    m_browse->setEnabled(state.outputDirEnabled);
    m_format->setEnabled(state.formatListEnabled);
    for (int entry = 0; entry < BATCH_FORMAT_COUNT; ++entry)
        m_format->setItemText(entry, QString::fromStdString(state.formatEntries[entry]));
    m_qualityLabel->setText(state.qualityLabelId != 0
                                ? QString::fromStdString(LoadResString(state.qualityLabelId))
                                : QString());
    m_qualityLabel->setVisible(state.qualityShown);
    m_quality->setVisible(state.qualityShown);
    m_keepExif->setEnabled(state.keepExifEnabled);
    m_sample->SetPath(state.sampleOutputName);
    m_updating = false;
}

void CConvertDlg::OnControlChanged()
{
    if (m_updating) return;
    // The quality is checked only when OK is pressed; a half-typed number keeps the old one.
    const int32_t quality = options.jpegQuality;
    if (!ReadControls()) options.jpegQuality = quality;
    Refresh();
}

void CConvertDlg::OnBrowse()
{
    std::string folder = m_folder->GetPath();
    if (!BrowseForFolder(folder, this)) return;
    m_folder->SetPath(folder);
    OnControlChanged();
}

void CConvertDlg::accept()
{
    if (!ReadControls()) {
        (void)ShowMessage(this, IDS_EXCHANGE_NOT_AN_INTEGER, MB_ICONEXCLAMATION, MB_OK);
        m_quality->setFocus();
        m_quality->selectAll();
        return;
    }
    CBatchDialogPrompts prompts(this);
    CBatchProcessor run(BatchTool::Convert, options, prompts);
    run.SetSaveSettings([this] { m_settings.Save(); });
    const BatchRunResult result = run.Run(m_sources);
    m_resultMap = run.ResultMap();
    // The run may have switched keeping metadata off.
    WriteControls();
    Refresh();
    if (result == BatchRunResult::Completed) QDialog::accept();
}
