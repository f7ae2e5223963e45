#include "main/catalogue/ui/CatalogDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/QvSerializer.h"
#include "framework/ResourceUi.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/CatalogueOptions.h"
#include "main/catalogue/CataloguePass.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Separator.h"
#include "resources/TextIds.h"

namespace {

QString CatalogDlgToQ(const std::string& text) { return QString::fromStdString(text); }

// How often at most the walk's job hands its progress to the dialog.
constexpr auto kProgressPeriod = std::chrono::milliseconds(40);

}  // namespace

// The walk's progress as the dialog shows it: the job's reports go to the dialog by posts,
// at most one file every kProgressPeriod, so that a fast walk over catalogued pictures does not
// flood the dialog's thread; the latest preview is never lost on the way.
class CCatalogWalkProgress : public ICataloguePassProgress
{
public:
    CCatalogWalkProgress(CWorker::CJobContext& context, CCatalogDlg* dialog)
        : m_context(context), m_dialog(dialog)
    {
    }

    bool IsCancelled() override { return m_context.IsCancelled(); }

    void ShowFolder(const std::string& folder) override
    {
        m_context.Post([dialog = m_dialog, folder] { dialog->ShowWalkFolder(folder); });
    }

    void ShowFile(const std::string& file, const QImage& thumbnail, int catalogued) override
    {
        if (!thumbnail.isNull()) m_thumbnail = thumbnail;
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastPost < kProgressPeriod) return;
        m_lastPost = now;
        m_context.Post([dialog = m_dialog, file, thumbnail = std::move(m_thumbnail), catalogued] {
            dialog->ShowWalkFile(file, thumbnail, catalogued);
        });
        m_thumbnail = QImage();
    }

private:
    CWorker::CJobContext& m_context;
    // Only used in the posts, which run while the dialog exists.
    CCatalogDlg* m_dialog;
    std::chrono::steady_clock::time_point m_lastPost{};
    QImage m_thumbnail;
};

// A status text that shows a path on one line, its middle elided to the label's width, so that
// a long folder name never widens the dialog; other texts wrap as usual. The whole path is
// the tooltip.
class CPathLabel : public QLabel
{
public:
    explicit CPathLabel(QWidget* parent) : QLabel(parent)
    {
        setWordWrap(true);
        // The width comes from the dialog, never from the text: as wide as the template's
        // text column (190 dialog units, a quarter of an average character each).
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(fontMetrics().averageCharWidth() * 190 / 4);
    }

    void SetPath(const QString& path)
    {
        m_path = path;
        setToolTip(path);
        Elide();
    }
    void SetText(const QString& text)
    {
        m_path.clear();
        setToolTip(QString());
        setText(text);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        if (!m_path.isEmpty()) Elide();
    }

private:
    void Elide()
    {
        setText(
            fontMetrics().elidedText(m_path, Qt::ElideMiddle, std::max(1, contentsRect().width())));
    }

    QString m_path;
};

namespace {

// The catalogue dialog remembers its last folder here.
void BindCatalogFolder(CqvSerializer& settings, std::string* folder)
{
    const StringOption& option = CatalogueOptions::kCatalogFolder;
    settings.BindString(option.section, option.key, folder, option.defaultValue);
}

}  // namespace

CCatalogDlg::CCatalogDlg(QWidget* parent) : QDialog(parent)
{
    auto* folderCaption = new CStaticSeparator(this);
    SetControlId(folderCaption, IDC_CATALOG_FOLDER_CAPTION);
    m_folderEdit = new CFilenameEdit(this);
    SetControlId(m_folderEdit, IDC_CATALOG_FOLDER);
    m_browse = new QPushButton(this);
    SetControlId(m_browse, IDC_CATALOG_BROWSE);
    m_browse->setIcon(ResIcon(IDI_CATALOG_BROWSE));
    auto* progressCaption = new CStaticSeparator(this);
    SetControlId(progressCaption, IDC_CATALOG_PROGRESS_CAPTION);
    m_preview = new CImagePreview(this);
    SetControlId(m_preview, IDC_CATALOG_PREVIEW);
    m_preview->setMinimumSize(128, 128);
    m_currentFolder = new CPathLabel(this);
    SetControlId(m_currentFolder, IDC_CATALOG_CURRENT_FOLDER);
    m_currentFile = new CPathLabel(this);
    SetControlId(m_currentFile, IDC_CATALOG_CURRENT_FILE);
    m_count = new QLabel(this);
    SetControlId(m_count, IDC_CATALOG_COUNT);
    auto* line = new CSeparator(this);
    SetControlId(line, IDC_CATALOG_LINE);
    m_ok = new QPushButton(this);
    SetControlId(m_ok, IDOK);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(this);
    SetControlId(m_cancel, IDCANCEL);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folderEdit, 1);
    folderRow->addWidget(m_browse);
    auto* texts = new QVBoxLayout;
    texts->addWidget(m_currentFolder);
    texts->addWidget(m_currentFile);
    texts->addWidget(m_count);
    texts->addStretch(1);
    auto* progress = new QHBoxLayout;
    progress->addWidget(m_preview);
    progress->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(folderCaption);
    layout->addLayout(folderRow);
    layout->addWidget(progressCaption);
    layout->addLayout(progress, 1);
    layout->addWidget(line);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &CCatalogDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CCatalogDlg::reject);
    connect(m_browse, &QPushButton::clicked, this, &CCatalogDlg::OnBrowse);
    m_stopTimer.setInterval(20);
    connect(&m_stopTimer, &QTimer::timeout, this, &CCatalogDlg::OnStopTimer);

    ApplyDialogTexts(this, IDD_CATALOG);
    setWindowIcon(ResIcon(IDI_CATALOG_SMALL));

    // The texts of the template serve again after a walk; the file and count texts are the
    // formats of the counts.
    m_cancelText = m_cancel->text().toStdString();
    m_folderText = m_currentFolder->text().toStdString();
    m_doneFormat = m_currentFile->text().toStdString();
    m_countFormat = m_count->text().toStdString();
    m_currentFile->clear();
    m_count->clear();

    CqvSerializer settings;
    std::string folder;
    BindCatalogFolder(settings, &folder);
    settings.Load();
    SetFolder(folder.empty() ? GetMyPicturesFolder() : folder);
}

CCatalogDlg::~CCatalogDlg() = default;

int CCatalogDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void CCatalogDlg::SetFolder(const std::string& folder)
{
    m_folder = folder;
    m_folderEdit->SetPath(folder);
}

void CCatalogDlg::OnBrowse()
{
    std::string folder = m_folder;
    if (BrowseForFolder(folder, this)) SetFolder(folder);
}

void CCatalogDlg::accept()
{
    // OK starts a walk; the dialog stays open afterwards.
    if (!m_running) StartWalk();
}

void CCatalogDlg::reject()
{
    if (m_running) {
        // Nothing the job posts arrives after this; the dialog ends the walk once the job has
        // committed its work and let go of the catalogue.
        m_cancel->setEnabled(false);
        m_worker.Cancel();
        m_stopTimer.start();
        return;
    }
    QDialog::reject();
}

void CCatalogDlg::StartWalk()
{
    {
        CqvSerializer settings;
        std::string folder = m_folder;
        BindCatalogFolder(settings, &folder);
        settings.Save();
    }
    m_ok->setEnabled(false);
    m_browse->setEnabled(false);
    m_cancel->setText(ResText(IDS_CATALOGUE_STOP));
    m_running = true;

    auto result = std::make_shared<std::atomic<int>>(0);
    m_walkResult = result;
    m_worker.Schedule(this, [this, root = m_folder, result](CWorker::CJobContext& context) {
        CCatalogWalkProgress progress(context, this);
        const int catalogued = RunCataloguePass(root, progress);
        result->store(catalogued);
        context.Post([this, catalogued] { FinishWalk(catalogued); });
    });
}

void CCatalogDlg::ShowWalkFolder(const std::string& folder)
{
    if (!m_running) return;
    m_currentFolder->SetPath(CatalogDlgToQ(folder));
    m_currentFile->SetText(QString());
}

void CCatalogDlg::ShowWalkFile(const std::string& file, const QImage& thumbnail, int catalogued)
{
    if (!m_running) return;
    m_currentFile->SetPath(CatalogDlgToQ(GetFileName(file)));
    if (!thumbnail.isNull()) m_preview->SetImage(thumbnail);
    m_count->setText(CatalogDlgToQ(FormatStringStd(m_countFormat, catalogued)));
}

void CCatalogDlg::OnStopTimer()
{
    if (m_worker.IsBusy()) return;
    m_stopTimer.stop();
    if (m_running && m_walkResult) FinishWalk(m_walkResult->load());
}

void CCatalogDlg::FinishWalk(int catalogued)
{
    m_stopTimer.stop();
    if (!m_running) return;
    m_running = false;
    m_walkResult.reset();
    m_ok->setEnabled(true);
    m_browse->setEnabled(true);
    m_cancel->setEnabled(true);
    m_cancel->setText(CatalogDlgToQ(m_cancelText));
    m_currentFolder->SetText(CatalogDlgToQ(m_folderText));
    m_currentFile->SetText(CatalogDlgToQ(FormatStringStd(m_doneFormat, catalogued)));
    m_count->clear();
    m_preview->Clear();
}
