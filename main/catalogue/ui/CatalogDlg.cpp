#include "main/catalogue/ui/CatalogDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

#include "framework/DialogHelpers.h"
#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/QvSerializer.h"
#include "framework/ResourceUi.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Separator.h"
#include "main/core/ui/WaitCursor.h"
#include "resources/TextIds.h"

namespace {

QString ToQ(const std::string& text) { return QString::fromStdString(text); }

// The folder's files the way the browser lists them: "Image Browser"/"Show What" keeps only
// pictures (0), pictures and movies (1, the default) or every file (2).
void ListCatalogueFiles(const std::string& folder, std::deque<std::string>& queue)
{
    const CqvApp* app = CqvApp::Current();
    const uint32_t showWhat = app ? app->GetProfileInt("Image Browser", "Show What", 1) : 1;
    std::vector<std::string> files;
    ListFiles(folder, files, false, "*.*");
    for (const std::string& file : files)
        if (showWhat == 2 || IsImageFile(file) || (showWhat == 1 && IsVideoFile(file)))
            queue.push_back(file);
}

// The catalogue's bulk bracket for the length of a walk, closed however the walk ends.
class CCatalogueBatch
{
public:
    CCatalogueBatch() { BeginCatalogueBatch(); }
    ~CCatalogueBatch()
    {
        if (m_open) (void)EndCatalogueBatch();  // a walk left early keeps what reached the file
    }
    CCatalogueBatch(const CCatalogueBatch&) = delete;
    CCatalogueBatch& operator=(const CCatalogueBatch&) = delete;

    // Commits the work so far and goes on in a new bracket; false when the rows written since
    // the last commit did not reach the file.
    bool Commit()
    {
        const bool written = EndCatalogueBatch();
        BeginCatalogueBatch();
        return written;
    }
    // Commits the work and closes the bracket.
    bool End()
    {
        m_open = false;
        return EndCatalogueBatch();
    }

private:
    bool m_open = true;
};

}  // namespace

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
    settings.BindString("General", "Catalog Folder", folder, "");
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
    if (!m_running) RunWalk();
}

void CCatalogDlg::reject()
{
    if (m_running) {
        m_cancel->setEnabled(false);
        m_stopRequested = true;
        return;
    }
    QDialog::reject();
}

void CCatalogDlg::RunWalk()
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
    m_stopRequested = false;

    QPointer<CCatalogDlg> self(this);
    std::deque<std::string> folders = {m_folder};
    std::deque<std::string> files;
    // Files handled, which sets the pace of previews and commits; pictures whose rows are in
    // the file, and those written since the last commit, which are what the dialog counts.
    int count = 0;
    int committed = 0;
    int pending = 0;
    // Rows written earlier go when their transaction is lost (a full disk undoes it whole).
    int64_t lostSeen = GetCatalogue().GetLostWrites();
    const auto settle = [&] {
        const int64_t lost = GetCatalogue().GetLostWrites() - lostSeen;
        lostSeen += lost;
        pending = int(std::max<int64_t>(0, pending - lost));
    };
    std::optional<CCatalogueBatch> batch(std::in_place);
    for (;;) {
        if (!files.empty()) {
            const std::string file = files.front();
            m_currentFile->SetPath(ToQ(GetFileName(file)));
            // Every fifth picture is shown, which keeps the walk fast; the thumbnail is the
            // one the catalogue now holds for it.
            QImage thumbnail;
            const bool show = count % 5 == 0;
            const CatalogueFileResult result =
                CatalogueFile(file, show ? &thumbnail : nullptr, nullptr);
            if (show && !thumbnail.isNull()) m_preview->SetImage(thumbnail);
            settle();
            // Only a picture whose row is in the catalogue counts: one that is no picture, or
            // whose row could not be written, does not.
            if (result == CatalogueFileResult::FromCatalogue) ++committed;
            if (result == CatalogueFileResult::Built) ++pending;
            // One commit per hundred pictures rather than one per picture.
            if (count % 100 == 0) {
                CWaitCursor wait;
                (void)batch->Commit();  // what it lost is settled here
                settle();
                committed += pending;
                pending = 0;
            }
            files.pop_front();
            ++count;
            m_count->setText(ToQ(FormatStringStd(m_countFormat, committed + pending)));
        } else if (folders.empty()) {
            break;
        } else {
            std::string folder = folders.front();
            folders.pop_front();
            if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
            m_currentFolder->SetPath(ToQ(folder));
            m_currentFile->SetText(QString());
            std::vector<std::string> subfolders;
            ListSubfolders(folder, subfolders, false);
            folders.insert(folders.end(), subfolders.begin(), subfolders.end());
            ListCatalogueFiles(folder, files);
        }
        PumpMessages(this);
        if (!self || m_stopRequested) break;
    }
    {
        // The bracket's end commits what the walk did.
        CWaitCursor wait;
        (void)batch->End();  // what it lost is settled here
        settle();
        committed += pending;
        pending = 0;
        batch.reset();
    }
    if (!self) return;

    m_running = false;
    m_ok->setEnabled(true);
    m_browse->setEnabled(true);
    m_cancel->setEnabled(true);
    m_cancel->setText(ToQ(m_cancelText));
    m_currentFolder->SetText(ToQ(m_folderText));
    m_currentFile->SetText(ToQ(FormatStringStd(m_doneFormat, committed)));
    m_count->clear();
    m_preview->Clear();
}
