/*
 * Edits a set of stored settings together with a list of exclusion masks. The constructor loads
 * both and passes them to the controls; from then on the masks live only in the rows of the list,
 * while the bound members are refreshed from the controls when the page is confirmed. OnOK is the
 * step that stores both, so edits are dropped if it does not run. Clearing the download history
 * does not wait for OnOK: it happens as soon as the user answers Yes.
 */
#include "main/download/ui/TransferExtrasPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "framework/DialogHelpers.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PageControls.h"
#include "main/core/ui/Separator.h"
#include "main/download/DownloadOptions.h"
#include "main/download/FileTransferer.h"
#include "main/download/ui/PromptDlg.h"
#include "resources/TextIds.h"

CMiscDownloadPage::CMiscDownloadPage(QWidget* parent) : CSAPrefsSubDlg(parent)
{
    // The transfer engine binds the same keys with the same defaults.
    Bind(m_settings, RenamingOptions::kFillExifArtist, &m_fillExifArtist);
    Bind(m_settings, RenamingOptions::kFillExifCopyright, &m_fillExifCopyright);
    Bind(m_settings, RenamingOptions::kExifArtist, &m_exifArtist);
    Bind(m_settings, RenamingOptions::kExifCopyright, &m_exifCopyright);
    Bind(m_settings, RenamingOptions::kRecordAlreadyTransfered, &m_recordAlreadyTransfered);
    // Load comes after the last Bind because it fills the members that are bound by then.
    m_settings.Load();

    BuildControls();
    // The controls must exist by now, since the exchange finds them by their ids.
    DoDataExchange(false);
    for (const std::string& mask : LoadExclusions())
        new QTreeWidgetItem(m_exclusions, QStringList(QString::fromStdString(mask)));
    // Must follow the exchange: UpdateControls copies the boxes into the two fill flags, so
    // running it on boxes still unchecked would overwrite the loaded values with false.
    UpdateControls();
}

// Each control gets its id here because the other methods reach most of them that way; only the
// two fill boxes and the list are also kept as members. A control added here without an id could
// not take part in DoDataExchange.
void CMiscDownloadPage::BuildControls()
{
    auto* textsSection = new CStaticSeparator(this);
    SetControlId(textsSection, IDC_PICTURE_TEXTS_SECTION);
    auto* exclusionsSection = new CStaticSeparator(this);
    SetControlId(exclusionsSection, IDC_EXCLUSIONS_SECTION);

    m_fillArtistBox = MakeControl<QCheckBox>(this, IDC_FILL_ARTIST);
    m_fillCopyrightBox = MakeControl<QCheckBox>(this, IDC_FILL_COPYRIGHT);
    auto* artist = MakeControl<QLineEdit>(this, IDC_EXIF_ARTIST);
    auto* copyright = MakeControl<QLineEdit>(this, IDC_EXIF_COPYRIGHT);
    auto* skipTransferred = MakeControl<QCheckBox>(this, IDC_SKIP_TRANSFERRED);

    // One left-aligned column as wide as the list, rows selected whole.
    m_exclusions = MakeControl<QTreeWidget>(this, IDC_EXCLUSIONS);
    m_exclusions->setColumnCount(1);
    m_exclusions->setHeaderLabels({ResText(IDS_EXCLUSION_COLUMN)});
    m_exclusions->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    m_exclusions->header()->setStretchLastSection(true);
    // The masks form a flat list, so no space is kept for expand arrows.
    m_exclusions->setRootIsDecorated(false);
    m_exclusions->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_exclusions->setSelectionMode(QAbstractItemView::SingleSelection);

    QPushButton* add = MakeButton(this, IDC_ADD_EXCLUSION);
    QPushButton* remove = MakeButton(this, IDC_REMOVE_EXCLUSION);
    QPushButton* clearHistory = MakeButton(this, IDC_CLEAR_HISTORY);

    auto* texts = new QGridLayout;
    texts->addWidget(m_fillArtistBox, 0, 0);
    texts->addWidget(artist, 0, 1);
    texts->addWidget(m_fillCopyrightBox, 1, 0);
    texts->addWidget(copyright, 1, 1);
    texts->setColumnStretch(1, 1);

    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(add);
    listButtons->addWidget(remove);
    listButtons->addStretch(1);
    auto* list = new QHBoxLayout;
    list->addWidget(m_exclusions, 1);
    list->addLayout(listButtons);
    auto* historyRow = new QHBoxLayout;
    historyRow->addWidget(clearHistory);
    historyRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textsSection);
    layout->addLayout(texts);
    layout->addWidget(exclusionsSection);
    layout->addWidget(skipTransferred);
    layout->addLayout(list, 1);
    layout->addLayout(historyRow);
    // Runs after every control has its id, by which the dialog's texts are matched to them.
    ApplyDialogTexts(this, IDD);

    // The clicked signal comes from the user and not from setChecked, so filling the boxes in
    // DoDataExchange does not call UpdateControls; the constructor does that itself.
    connect(m_fillArtistBox, &QCheckBox::clicked, this, [this] { UpdateControls(); });
    connect(m_fillCopyrightBox, &QCheckBox::clicked, this, [this] { UpdateControls(); });
    connect(add, &QPushButton::clicked, this, [this] { OnAddExclusion(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemoveExclusion(); });
    connect(clearHistory, &QPushButton::clicked, this, [this] { OnClearHistory(); });
}

// With save false the members go to the controls, with true the controls go back to the members.
// The ids and members must pair up as in the constructor's bindings. The exclusion list takes no
// part; Exclusions reads it.
void CMiscDownloadPage::DoDataExchange(bool save)
{
    CDataExchange dx(this, save);
    DDX_CheckBool(dx, IDC_FILL_ARTIST, m_fillExifArtist);
    DDX_CheckBool(dx, IDC_FILL_COPYRIGHT, m_fillExifCopyright);
    DDX_WindowText(dx, IDC_EXIF_ARTIST, m_exifArtist);
    DDX_WindowText(dx, IDC_EXIF_COPYRIGHT, m_exifCopyright);
    DDX_CheckBool(dx, IDC_SKIP_TRANSFERRED, m_recordAlreadyTransfered);
}

// Takes the two fill flags from their boxes and lets each text be edited only while its box is
// checked. An edit that is switched off keeps its text, so checking the box again brings it back.
void CMiscDownloadPage::UpdateControls()
{
    m_fillExifArtist = m_fillArtistBox->isChecked();
    m_fillExifCopyright = m_fillCopyrightBox->isChecked();
    EnableControl(this, IDC_EXIF_ARTIST, m_fillExifArtist);
    EnableControl(this, IDC_EXIF_COPYRIGHT, m_fillExifCopyright);
}

std::vector<std::string> CMiscDownloadPage::Exclusions() const
{
    std::vector<std::string> masks;
    for (int row = 0; row < m_exclusions->topLevelItemCount(); ++row)
        masks.push_back(m_exclusions->topLevelItem(row)->text(0).toStdString());
    return masks;
}

std::vector<std::string> CMiscDownloadPage::LoadExclusions() { return ReadExclusionMasks(); }

void CMiscDownloadPage::SaveExclusions(const std::vector<std::string>& masks)
{
    WriteExclusionMasks(masks);
}

void CMiscDownloadPage::OnAddExclusion()
{
    CStringPromptDlg prompt(IDS_ADD_EXCLUSION_TITLE, "", false, this);
    // An empty mask must not enter the list, because reading stops at the first empty entry: rows
    // "a", "" and "b" would come back as "a" alone.
    if (prompt.DoModal() != IDOK || prompt.Text().empty()) return;
    // The item adds itself as the last row of the tree given as its parent, which then owns it. It
    // is stored only by OnOK.
    new QTreeWidgetItem(m_exclusions, QStringList(QString::fromStdString(prompt.Text())));
}

void CMiscDownloadPage::OnRemoveExclusion()
{
    // Looks for the topmost selected row, with -1 meaning none found: selected rows 4 and 2 would
    // give 4, then 2. Under single selection there is at most one, and without a selection nothing
    // is removed.
    int first = -1;
    for (QTreeWidgetItem* item : m_exclusions->selectedItems()) {
        const int row = m_exclusions->indexOfTopLevelItem(item);
        if (row >= 0 && (first < 0 || row < first)) first = row;
    }
    // Taking an item out of the tree hands its ownership to the caller, hence the delete.
    if (first >= 0) delete m_exclusions->takeTopLevelItem(first);
}

void CMiscDownloadPage::OnClearHistory()
{
    if (ShowMessage(this, IDS_ASK_CLEAR_HISTORY, MB_ICONQUESTION, MB_YESNO) != IDYES) return;
    CFileTransferer& engine = GetFileTransferer();
    // Cleared only in memory, the list would come back from its file at the next start.
    if (!engine.ClearHistory())
        ShowMessageText(this,
                        FormatResString(IDS_HISTORY_NOT_CLEARED, engine.History().GetHistoryPath()),
                        MB_ICONERROR, MB_OK);
}

void CMiscDownloadPage::OnOK()
{
    // The exchange must come before Save, which writes the bound members and would otherwise store
    // the texts as they were loaded.
    DoDataExchange(true);
    m_settings.Save();
    SaveExclusions(Exclusions());
}
