/*
 * Shows where a catalogue lies, its size and its number of entries, and lets the user move or
 * compact it. Refresh() reads these facts from the database object, and OnMove() and OnCompact()
 * call it again after their work so that the labels follow the file. The two check boxes only set
 * flags, which OnCompact() hands to the database. A move closes and reopens the catalogue, while a
 * compaction locks the buttons for as long as it runs. The database pointer may be null, and its
 * path empty, so each step checks for that first.
 */
#include "main/catalogue/ui/DatabaseOptimDlg.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>
#include <optional>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Separator.h"
#include "main/core/ui/WaitCursor.h"
#include "resources/TextIds.h"
#include "platform/FileOps.h"

namespace {

QString DatabaseOptimDlgToQ(const std::string& text) { return QString::fromStdString(text); }

bool Exists(const std::string& path)
{
    struct stat st;
    // lstat does not follow symbolic links, so a link whose target is gone still counts as
    // something that occupies the name.
    return lstat(path.c_str(), &st) == 0;
}

// The file of that name, or else the first of what SQLite left beside one (a journal, a log);
// empty when there is nothing. Either would be replaced by the move.
std::string ExistingAt(const std::string& path)
{
    // The empty suffix comes first, so the file itself is reported before its companions. If only
    // "x-wal" is left beside a missing "x", the result is "x-wal", and that is the name the user
    // is asked about.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        if (Exists(path + suffix)) return path + suffix;
    return {};
}

}  // namespace

CDatabaseOptimDlg::CDatabaseOptimDlg(CThumbnailDatabase* database, QWidget* parent)
    : QDialog(parent), m_database(database)
{
    auto* fileCaption = new CStaticSeparator(this);
    SetControlId(fileCaption, IDC_DATABASE_FILE_CAPTION);
    auto* pathLabel = new QLabel(this);
    SetControlId(pathLabel, IDC_DATABASE_PATH_LABEL);
    m_path = new QLabel(this);
    SetControlId(m_path, IDC_DATABASE_PATH);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setWordWrap(true);
    auto* sizeLabel = new QLabel(this);
    SetControlId(sizeLabel, IDC_DATABASE_SIZE_LABEL);
    m_size = new QLabel(this);
    SetControlId(m_size, IDC_DATABASE_SIZE);
    auto* entriesLabel = new QLabel(this);
    SetControlId(entriesLabel, IDC_DATABASE_ENTRIES_LABEL);
    m_entries = new QLabel(this);
    SetControlId(m_entries, IDC_DATABASE_ENTRIES);

    auto* moveCaption = new CStaticSeparator(this);
    SetControlId(moveCaption, IDC_DATABASE_MOVE_CAPTION);
    auto* moveText = new QLabel(this);
    SetControlId(moveText, IDC_DATABASE_MOVE_TEXT);
    moveText->setWordWrap(true);
    m_move = new QPushButton(this);
    SetControlId(m_move, IDC_DATABASE_MOVE);

    auto* compactCaption = new CStaticSeparator(this);
    SetControlId(compactCaption, IDC_DATABASE_COMPACT_CAPTION);
    auto* dropStale = new QCheckBox(this);
    SetControlId(dropStale, IDC_DATABASE_DROP_STALE);
    auto* dropOffline = new QCheckBox(this);
    SetControlId(dropOffline, IDC_DATABASE_DROP_OFFLINE);
    m_compact = new QPushButton(this);
    SetControlId(m_compact, IDC_DATABASE_COMPACT);

    auto* line = new CSeparator(this);
    SetControlId(line, IDC_DATABASE_LINE);
    m_ok = new QPushButton(this);
    SetControlId(m_ok, IDOK);
    m_ok->setDefault(true);

    auto* facts = new QGridLayout;
    facts->addWidget(pathLabel, 0, 0);
    facts->addWidget(m_path, 0, 1);
    facts->addWidget(sizeLabel, 1, 0);
    facts->addWidget(m_size, 1, 1);
    facts->addWidget(entriesLabel, 2, 0);
    facts->addWidget(m_entries, 2, 1);
    facts->setColumnStretch(1, 1);
    auto* moveRow = new QHBoxLayout;
    moveRow->addWidget(moveText, 1);
    moveRow->addWidget(m_move, 0, Qt::AlignTop);
    auto* compactRow = new QHBoxLayout;
    compactRow->addStretch(1);
    compactRow->addWidget(m_compact);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fileCaption);
    layout->addLayout(facts);
    layout->addWidget(moveCaption);
    layout->addLayout(moveRow);
    layout->addWidget(compactCaption);
    layout->addWidget(dropStale);
    layout->addWidget(dropOffline);
    layout->addLayout(compactRow);
    layout->addStretch(1);
    layout->addWidget(line);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &CDatabaseOptimDlg::accept);
    connect(m_move, &QPushButton::clicked, this, &CDatabaseOptimDlg::OnMove);
    connect(m_compact, &QPushButton::clicked, this, &CDatabaseOptimDlg::OnCompact);
    // A click flips the flag at once, so the flags are current without a data exchange.
    connect(dropStale, &QCheckBox::clicked, this, [this] { m_dropStaleRows = !m_dropStaleRows; });
    connect(dropOffline, &QCheckBox::clicked, this,
            [this] { m_dropOfflineRows = !m_dropOfflineRows; });

    ApplyDialogTexts(this, IDD_DATABASE_OPTIM);
    Refresh();
    // A closed catalogue (caching switched off) has no file to move or compact.
    if (!m_database || m_database->GetPath().empty()) {
        m_move->setEnabled(false);
        m_compact->setEnabled(false);
    }
}

CDatabaseOptimDlg::~CDatabaseOptimDlg() = default;

// Closing the dialog in any way other than accept() gives IDCANCEL, including the done(Rejected)
// that follows a failed compaction.
int CDatabaseOptimDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void CDatabaseOptimDlg::Refresh()
{
    const std::string path = m_database ? m_database->GetPath() : std::string();
    // Sizes are 64-bit: catalogues of 2 GB and more are shown as they are.
    const int64_t size = m_database ? m_database->GetDatabaseFileSize() : 0;
    // The entries are counted only when there is a path; a closed or missing catalogue shows 0.
    const int entries = m_database && !path.empty() ? m_database->GetNumEntries() : 0;
    m_path->setText(DatabaseOptimDlgToQ(path));
    // Whole kilobytes, rounded down: a file of 1535 bytes is shown as 1.
    m_size->setText(
        DatabaseOptimDlgToQ(FormatResString(IDS_CATALOGUE_SIZE_KB, std::to_string(size / 1024))));
    m_entries->setText(QString::number(entries));
}

void CDatabaseOptimDlg::OnMove()
{
    if (!m_database) return;
    const std::string oldPath = m_database->GetPath();
    if (oldPath.empty()) return;
    // The folder dialog starts from the catalogue's present folder. The file keeps its name in the
    // folder chosen, so only the folder part of the path can change.
    std::string folder = GetFileFolder(oldPath);
    if (!BrowseForFolder(folder, this)) return;
    AppendBackslash(folder);
    const std::string newPath = folder + GetFileName(oldPath);
    // The file is there already: nothing to move.
    if (platform::IsSameFile(newPath, oldPath)) return;

    // Another file of that name, or what SQLite left beside one, is replaced only when the user
    // says so.
    const std::string existing = ExistingAt(newPath);
    const bool replace = !existing.empty();
    // The second button is the default, so pressing Enter does not replace anything. Every answer
    // but IDYES leaves the catalogue open and untouched.
    if (replace && ShowMessageText(this, FormatResString(IDS_CATALOGUE_REPLACE_FILE, existing),
                                   MB_ICONQUESTION, MB_YESNO | MB_DEFBUTTON2) != IDYES)
        return;

    std::string error;
    // There are three ways on from here. InUse returns early because the catalogue is still open;
    // both Moved and any other failure go on to reopen it, at the new or at the old path.
    const CThumbnailDatabase::MoveOutcome outcome = m_database->MoveFileTo(newPath, replace, error);
    if (outcome == CThumbnailDatabase::MoveOutcome::InUse) {
        // Still open where it was, as it was.
        ShowMessageText(this, FormatResString(IDS_CATALOGUE_OPEN_ELSEWHERE, oldPath),
                        MB_ICONEXCLAMATION, MB_OK);
        return;
    }
    const bool moved = outcome == CThumbnailDatabase::MoveOutcome::Moved;
    // The path is recorded only after a successful move, so a failed one leaves the setting on the
    // file that still exists.
    if (moved) SetThumbnailDatabasePath(newPath);
    const std::string path = moved ? newPath : oldPath;
    // The program's shared catalogue is reopened through CloseCatalogue() and OpenCatalogue(); any
    // other database object is simply opened again at the path that holds its file.
    if (m_database == &GetCatalogue()) {
        // What went on in the background for the closed catalogue ends, and starts anew.
        CloseCatalogue();
        (void)OpenCatalogue(this, nullptr, path);  // no old archive can be at either path
    } else {
        m_database->Open(path);
    }
    // The failure is reported only after the catalogue has been reopened at its old path, so it is
    // usable again while the message is on screen.
    if (!moved)
        ShowMessageText(this, FormatResString(IDS_CATALOGUE_MOVE_FAILED, newPath, error),
                        MB_ICONEXCLAMATION, MB_OK);
    Refresh();
}

void CDatabaseOptimDlg::OnCompact()
{
    if (!m_database || m_database->GetPath().empty()) return;
    // The message boxes below run their own event loop, in which this dialog can be destroyed. The
    // guarded pointer then turns null, and it is checked before members are touched again after a
    // message.
    QPointer<CDatabaseOptimDlg> self(this);
    // Held in an optional so that the wait cursor can be ended before a message box appears, not
    // only when the function returns.
    std::optional<CWaitCursor> wait(std::in_place);
    // No button may start a move, a second compaction or a normal close while the file is
    // rewritten. Each exit that keeps the dialog open has to enable the buttons again itself.
    m_ok->setEnabled(false);
    m_move->setEnabled(false);
    m_compact->setEnabled(false);
    const int64_t oldSize = m_database->GetDatabaseFileSize();
    bool inUse = false;
    const bool compacted = m_database->Optimize(m_dropStaleRows, m_dropOfflineRows, &inUse);
    wait.reset();
    if (inUse) {
        // Nothing was done: the user may close the other program and compact then.
        ShowMessageText(this, FormatResString(IDS_CATALOGUE_OPEN_ELSEWHERE, m_database->GetPath()),
                        MB_ICONEXCLAMATION, MB_OK);
        if (!self) return;
        m_ok->setEnabled(true);
        m_move->setEnabled(true);
        m_compact->setEnabled(true);
        return;
    }
    if (!compacted) {
        ShowMessage(this, IDS_CATALOGUE_COMPACT_FAILED, MB_ICONERROR, MB_OK, 0, true);
        // A failed compaction ends the dialog, so the buttons are left disabled and DoModal()
        // returns IDCANCEL.
        if (self) done(QDialog::Rejected);
        return;
    }
    // The gain in whole kilobytes: going from 5,000,000 to 4,000,000 bytes gives 1,000,000 / 1024
    // = 976. Saving 1023 bytes gives 0, and a file that grew gives 0 or less; both are reported as
    // no gain. The value is capped at INT_MAX before it is narrowed to int for the message.
    const int64_t gain = (oldSize - m_database->GetDatabaseFileSize()) / 1024;
    if (gain < 1)
        ShowMessage(this, IDS_CATALOGUE_COMPACT_NO_GAIN, MB_ICONINFORMATION, MB_OK,
                    IDS_CATALOGUE_COMPACT_NO_GAIN, true);
    else
        ShowMessageText(
            this,
            FormatResString(IDS_CATALOGUE_COMPACT_GAIN, int(std::min<int64_t>(gain, INT_MAX))),
            MB_ICONINFORMATION, MB_OK, IDS_CATALOGUE_COMPACT_GAIN, true);
    if (!self) return;
    Refresh();
    // One compaction per opening of the dialog: Compact stays disabled.
    m_ok->setEnabled(true);
    m_move->setEnabled(true);
}
