/*
 * Builds two preference pages and moves their values between members and widgets. The browser page
 * loads its settings into one options structure, and a single exchange function copies that
 * structure to the controls or back; its click handlers read the controls before they change
 * anything, so pending edits survive. The editors page keeps a map from number to program path
 * beside a list whose lines carry the same numbers, and adding, removing or moving an editor must
 * change both. In both pages nothing is stored until OnOK, and the constructor loads the data,
 * then builds the widgets, then fills them.
 */
#include "main/browser/ui/BrowserPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/EditorList.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PageControls.h"
#include "main/core/ui/Separator.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"

namespace {

constexpr const char* kBrowserPagesSection = kBrowserSection;

// The entries of a drop-down list as the page's layout gives them, one a line; the English
// ones when the language library has none or a different number.
QStringList LayoutEntries(int dialogId, int controlId, const QStringList& english)
{
    // Missing resources and a missing dialog both end in the English list.
    const auto module = platform::CurrentResources();
    const auto dialog = module ? module->Dialog(static_cast<uint32_t>(dialogId)) : std::nullopt;
    if (!dialog) return english;
    const QStringList entries =
        QString::fromStdString(dialog->ControlText(static_cast<uint32_t>(controlId))).split('\n');
    // The number of lines must match because callers use a line's position as its value. A control
    // without text still splits into one empty entry, so against three English entries it counts
    // as a mismatch and the English ones are used.
    return entries.size() == english.size() ? entries : english;
}

// Programs here carry an execute permission rather than an extension: while the programs
// entry is chosen, the picker lists folders and the files the user may run.
class CProgramFilter : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Changing the flag alone would leave the rows as they are; invalidateFilter() makes the view
    // ask filterAcceptsRow() again. An unchanged value returns early and spares that work.
    void SetProgramsOnly(bool on)
    {
        if (on == m_programsOnly) return;
        m_programsOnly = on;
        invalidateFilter();
    }

protected:
    // Folders pass in either mode, since the user could not reach a program in a subfolder
    // otherwise. With a source that is no QFileSystemModel there is nothing to ask about
    // permissions, so every row passes.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        if (!m_programsOnly) return true;
        auto* model = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!model) return true;
        const QModelIndex index = model->index(row, 0, parent);
        return model->isDir(index) || model->fileInfo(index).isExecutable();
    }

private:
    // Starts as true to match the first name filter, which the dialog shows on opening;
    // filterSelected reports only later choices.
    bool m_programsOnly = true;
};

// Lets the user pick an editor's program file; false when cancelled. The first entry lists
// programs, the second every file.
bool ChooseProgram(QWidget* owner, std::string& program)
{
    // Both patterns are "*", so the name filters hide nothing themselves and only CProgramFilter
    // makes the difference. The handler below compares the whole string, suffix included, so it
    // must be the same one given to setNameFilters().
    const QString programs = ResText(IDS_FILTER_EXE) + QStringLiteral(" (*)");
    const QString allFiles = ResText(IDS_FILTER_ALL_FILES) + QStringLiteral(" (*)");
    QFileDialog dialog(owner, ResText(IDS_EDITORS_PAGE_ADD_TITLE));
    // The proxy model works only in Qt's own dialog; a native one would ignore it and list every
    // file under the programs entry. ReadOnly keeps the user from renaming, deleting or creating
    // anything from the picker.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ReadOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The dialog is the parent and destroys the filter with itself when the function returns.
    auto* filter = new CProgramFilter(&dialog);
    dialog.setProxyModel(filter);
    dialog.setNameFilters({programs, allFiles});
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, filter,
        [filter, programs](const QString& chosen) { filter->SetProgramsOnly(chosen == programs); });
    // The caller's string is written only after an accepted choice, so it keeps its value on
    // cancel.
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    program = chosen.front().toStdString();
    return true;
}

// The icon the list shows for an editor: the one the desktop gives its program file, or the
// generic program icon for a file that has none (or has gone).
QIcon EditorIcon(const std::string& program, const QStyle* style)
{
    const QFileInfo info(QString::fromStdString(program));
    if (info.exists()) {
        const QIcon icon = QFileIconProvider().icon(info);
        if (!icon.isNull()) return icon;
    }
    return QIcon::fromTheme(QStringLiteral("application-x-executable"),
                            style->standardIcon(QStyle::SP_FileIcon));
}

// The number an editor's line carries.
int ItemIndex(const QTreeWidgetItem* item) { return item->data(0, Qt::UserRole).toInt(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The image browser page

CBrowserPage::CBrowserPage(QWidget* parent) : CSAPrefsSubDlg(parent)
{
    // The same keys and defaults as the browser window and its thumbnail grid, which reload
    // them when the preferences close with OK.
    m_options.Bind(m_settings);
    m_settings.Load();
    // A stored value the browser does not know is shown as what the browser makes of it:
    // pictures only, and its own start folder.
    if (m_options.showWhat < ShowPictures || m_options.showWhat > ShowAllFiles)
        m_options.showWhat = ShowPictures;
    // Afterwards startFolder is 0 or 1, the two positions of the radio group: a stored 7 becomes
    // 0.
    if (m_options.startFolder != 1) m_options.startFolder = 0;
    // Taken after the correction above and before any control can change the values. UpdateData()
    // compares against this pair to tell a folder chosen on the page from one that was already
    // stored.
    m_loadedStartFolder = m_options.startFolder;
    m_loadedStartFolderName = m_options.startFolderName;

    BuildControls();
    OnInitDialog();
}

// Each control gets its id here, because the exchange and the later lookups address controls by id
// and not by pointer. The layout then fixes the visible order, and the signals are connected last.
void CBrowserPage::BuildControls()
{
    auto* thumbnails = new CStaticSeparator(QString(), this);
    SetControlId(thumbnails, IDC_THUMBNAILS_SECTION);
    auto* start = new CStaticSeparator(QString(), this);
    SetControlId(start, IDC_START_SECTION);

    QCheckBox* fileNames = MakeCheckBox(this, IDC_SHOW_FILENAMES);
    QCheckBox* framed = MakeCheckBox(this, IDC_FRAMED_THUMBNAILS);
    QCheckBox* enlarge = MakeCheckBox(this, IDC_ENLARGE_SMALL);
    QCheckBox* tooltips = MakeCheckBox(this, IDC_SHOW_TOOLTIPS);
    QCheckBox* exif = MakeCheckBox(this, IDC_USE_EXIF_THUMBNAIL);
    QCheckBox* cache = MakeCheckBox(this, IDC_CACHE_THUMBNAILS);
    QCheckBox* yellow = MakeCheckBox(this, IDC_YELLOW_BACKGROUND);
    QCheckBox* preview = MakeCheckBox(this, IDC_AUTOMATIC_PREVIEW);
    QCheckBox* album = MakeCheckBox(this, IDC_AUTOMATIC_ALBUM);

    auto* showLabel = MakeControl<QLabel>(this, IDC_SHOW_WHAT_LABEL);
    m_showWhat = MakeControl<QComboBox>(this, IDC_SHOW_WHAT);
    // The chosen line's position is what ends up in showWhat, so these entries must stay in the
    // order of the "Show What" values.
    m_showWhat->addItems(
        LayoutEntries(IDD, IDC_SHOW_WHAT, {"Pictures only", "Pictures and movies", "All files"}));
    showLabel->setBuddy(m_showWhat);

    m_startLast = MakeControl<QRadioButton>(this, IDC_START_LAST_FOLDER);
    m_startThis = MakeControl<QRadioButton>(this, IDC_START_THIS_FOLDER);
    m_folderName = new CFilenameEdit(this);
    SetControlId(m_folderName, IDC_START_FOLDER_NAME);
    m_browse = MakeButton(this, IDC_BROWSE_START_FOLDER);
    m_browse->setToolTip(ResText(IDS_BROWSER_PAGE_BROWSE_TIP));
    m_browse->setAccessibleName(ResText(IDS_BROWSER_PAGE_BROWSE_TIP));

    auto* showRow = new QHBoxLayout;
    showRow->addWidget(showLabel);
    showRow->addWidget(m_showWhat);
    showRow->addStretch(1);

    auto* folderRow = new QHBoxLayout;
    // Indents the folder row so that it reads as belonging to the radio button above it.
    folderRow->addSpacing(20);
    folderRow->addWidget(m_folderName, 1);
    folderRow->addWidget(m_browse);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(thumbnails);
    layout->addWidget(fileNames);
    layout->addWidget(framed);
    layout->addWidget(enlarge);
    layout->addWidget(tooltips);
    layout->addWidget(exif);
    layout->addWidget(cache);
    layout->addWidget(yellow);
    layout->addLayout(showRow);
    layout->addWidget(preview);
    layout->addWidget(album);
    layout->addWidget(start);
    layout->addWidget(m_startLast);
    layout->addWidget(m_startThis);
    layout->addLayout(folderRow);
    layout->addStretch(1);
    ApplyDialogTexts(this, IDD);

    // clicked comes from the user and not from setChecked(), so filling the page in
    // UpdateData(false) does not set off these handlers.
    connect(tooltips, &QCheckBox::clicked, this, [this] {
        ReadControls();
        UpdateControls();
    });
    for (QRadioButton* radio : {m_startLast, m_startThis})
        connect(radio, &QRadioButton::clicked, this, [this] {
            // UpdateControls() looks at m_options and not at the buttons, so the new choice has to
            // be read first.
            ReadControls();
            UpdateControls();
        });
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
}

void CBrowserPage::OnInitDialog()
{
    const QIcon browse = ResIcon(IDI_BROWSE);
    if (!browse.isNull()) m_browse->setIcon(browse);
    // A setting of earlier versions, kept as it is.
    if (QWidget* yellow = FindControl(this, IDC_YELLOW_BACKGROUND)) yellow->hide();
    UpdateData(false);
    UpdateControls();
}

// One list serves both directions, so a setting added here is both shown and read back. The
// direction is held by dx: SaveAndValidate() is true when the controls are read into m_options.
void CBrowserPage::DoDataExchange(CDataExchange& dx)
{
    DDX_CheckBool(dx, IDC_SHOW_FILENAMES, m_options.showFileNames);
    DDX_CheckBool(dx, IDC_USE_EXIF_THUMBNAIL, m_options.useExifThumbnail);
    DDX_CheckBool(dx, IDC_CACHE_THUMBNAILS, m_options.cacheThumbnails);
    DDX_CheckBool(dx, IDC_AUTOMATIC_PREVIEW, m_options.automaticPreview);
    DDX_CheckBool(dx, IDC_AUTOMATIC_ALBUM, m_options.automaticAlbum);
    DDX_CBIndex(dx, IDC_SHOW_WHAT, m_options.showWhat);
    DDX_CheckBool(dx, IDC_SHOW_TOOLTIPS, m_options.showTooltips);
    DDX_CheckBool(dx, IDC_ENLARGE_SMALL, m_options.enlargeSmall);
    // The order of the ids gives the value: 0 for the last folder, 1 for the folder named below.
    // The other methods test for 1.
    DDX_Radio(dx, {IDC_START_LAST_FOLDER, IDC_START_THIS_FOLDER}, m_options.startFolder);
    DDX_FilenameEdit(dx, IDC_START_FOLDER_NAME, m_options.startFolderName);
    DDX_CheckBool(dx, IDC_FRAMED_THUMBNAILS, m_options.framedThumbnails);
    // The box is hidden but still exchanged, so the loaded value goes into it and comes back
    // unchanged when the page is saved.
    DDX_CheckBool(dx, IDC_YELLOW_BACKGROUND, m_options.yellowBackground);
    // A negative index stands for no choice and is replaced here, before UpdateData() looks at
    // startFolder.
    if (dx.SaveAndValidate()) {
        // The list always has a line chosen; the radio group always has a button checked.
        if (m_options.showWhat < 0) m_options.showWhat = ShowPicturesAndMovies;
        if (m_options.startFolder < 0) m_options.startFolder = 0;
    }
}

// When saving, m_options takes the controls' values even if a check then fails; a refusal stops
// the storing, not the reading.
bool CBrowserPage::UpdateData(bool save)
{
    CDataExchange dx(this, save);
    DoDataExchange(dx);
    // Filling the controls, a failed exchange and the "last folder" choice all end here, since the
    // folder name matters only when startFolder is 1.
    if (!save || dx.Failed() || m_options.startFolder != 1) return !dx.Failed();
    // A start folder the browser could not open is not stored: the user chooses another or
    // lets the browser choose.
    // A folder missing now (its disk unplugged) holds the sheet only when chosen here.
    const bool chosenHere =
        m_loadedStartFolder != 1 || m_options.startFolderName != m_loadedStartFolderName;
    // An empty name is refused even if it was loaded that way. Suppose 1 and "/disk/a" were loaded
    // and the disk is now missing: left alone, the name passes; changed to a missing "/disk/b", it
    // is refused. If 0 was loaded, switching to 1 counts as chosen here even with the same name.
    if (m_options.startFolderName.empty() ||
        (chosenHere && !DirectoryExists(m_options.startFolderName))) {
        if (m_options.startFolderName.empty())
            ShowMessage(this, IDS_BROWSER_PAGE_NO_START_FOLDER, MB_ICONEXCLAMATION, MB_OK);
        else
            ShowMessageText(this,
                            FormatResString(IDS_BROWSER_PAGE_START_FOLDER_MISSING,
                                            m_options.startFolderName.c_str()),
                            MB_ICONEXCLAMATION, MB_OK);
        dx.SetLastControl(m_browse);
        dx.Fail();
        return false;
    }
    return true;
}

// Used by the click handlers, where the folder may still be empty or half typed; going through
// UpdateData(true) would bring up its message in the middle of editing.
void CBrowserPage::ReadControls()
{
    CDataExchange dx(this, true);
    DoDataExchange(dx);
}

// Works from m_options, so callers must have brought it up to date.
void CBrowserPage::UpdateControls()
{
    const bool own = m_options.startFolder == 1;
    m_folderName->setEnabled(own);
    m_browse->setEnabled(own);
}

void CBrowserPage::OnBrowse()
{
    // Read first because UpdateData(false) below rewrites every control from m_options; without
    // this, changes not yet read would be lost.
    ReadControls();
    std::string folder = m_options.startFolderName;
    // Without a folder yet, the picker opens where the pictures usually are.
    if (folder.empty()) folder = GetMyPicturesFolder();
    // The picker works on a local copy, so cancelling leaves the start folder as it was, even when
    // the copy had been set to the pictures folder.
    if (!BrowseForFolder(folder, this)) return;
    m_options.startFolderName = folder;
    UpdateData(false);
    UpdateControls();
}

bool CBrowserPage::Validate() { return UpdateData(true); }

void CBrowserPage::OnOK()
{
    // Nothing is written unless every value can be stored.
    if (!UpdateData(true)) return;
    // m_settings was bound to m_options in the constructor, so the values UpdateData() has just
    // read are the ones written.
    m_settings.Save();
}

// ---------------------------------------------------------------------------------------------
// The external editors page

CEditorsPage::CEditorsPage(QWidget* parent) : CSAPrefsSubDlg(parent)
{
    // The stored numbers become the keys, so gaps between them are kept while the page is open.
    // Should two entries share a number, the later one replaces the earlier.
    for (const EditorEntry& editor : LoadEditorList()) m_editors[editor.number] = editor.program;
    BuildControls();
    OnInitDialog();
}

void CEditorsPage::BuildControls()
{
    auto* section = new CStaticSeparator(QString(), this);
    SetControlId(section, IDC_EDITORS_SECTION);

    m_list = MakeControl<QTreeWidget>(this, IDC_EDITOR_LIST);
    m_list->setColumnCount(2);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setIconSize(QSize(16, 16));
    m_list->setHeaderLabels({ResText(IDS_EDITORS_NAME_COLUMN), ResText(IDS_FIND_RESULT_COLUMN)});
    m_list->header()->setSectionsMovable(false);
    m_list->header()->setStretchLastSection(true);

    const auto button = [this](int id) {
        auto* push = MakeButton(this, id);
        return push;
    };
    QPushButton* add = button(IDC_ADD_EDITOR);
    QPushButton* remove = button(IDC_REMOVE_EDITOR);
    QPushButton* up = button(IDC_MOVE_UP);
    QPushButton* down = button(IDC_MOVE_DOWN);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addSpacing(12);
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addStretch(1);

    auto* row = new QHBoxLayout;
    row->addWidget(m_list, 1);
    row->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(section);
    layout->addLayout(row, 1);
    ApplyDialogTexts(this, IDD);

    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(up, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(down, &QPushButton::clicked, this, [this] { OnMove(+1); });
}

void CEditorsPage::OnInitDialog()
{
    for (const auto& [index, program] : m_editors) AddEditorItem(index, program);
    SortByIndex();
    if (QPushButton* up = FindControl<QPushButton>(this, IDC_MOVE_UP))
        up->setIcon(ResIcon(IDI_MOVE_UP));
    if (QPushButton* down = FindControl<QPushButton>(this, IDC_MOVE_DOWN))
        down->setIcon(ResIcon(IDI_MOVE_DOWN));
    // The two columns share the list's width once it has one; the path column takes what the
    // name column leaves.
    QTimer::singleShot(0, m_list, [list = m_list] {
        // Runs on the next turn of the event loop, and not at all if m_list, the timer's context,
        // is gone by then. Room for a scroll bar is set aside before halving: a 416 pixel viewport
        // with a 16 pixel bar gives 200, while 60 pixels would give 22 and is raised to 40.
        const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        list->setColumnWidth(0, std::max(40, (list->viewport()->width() - scrollBar) / 2));
    });
}

// Giving m_list as the parent appends the line at the end, whatever its number. The number stored
// under UserRole is the line's only link to its entry in m_editors.
void CEditorsPage::AddEditorItem(int index, const std::string& program)
{
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(0, QString::fromStdString(GetFileBaseName(program)));
    item->setText(1, QString::fromStdString(program));
    // The full path stays readable when the column is too narrow for it.
    item->setToolTip(1, QString::fromStdString(program));
    item->setData(0, Qt::UserRole, index);
    item->setIcon(0, EditorIcon(program, style()));
}

// Taking a line out does not delete it: the vector holds the lines until they are added back, so
// pointers to them stay valid, as OnMove() needs. The selection does not survive this, so callers
// that want one must set it again.
void CEditorsPage::SortByIndex()
{
    std::vector<QTreeWidgetItem*> items;
    while (m_list->topLevelItemCount() > 0) items.push_back(m_list->takeTopLevelItem(0));
    std::stable_sort(items.begin(), items.end(),
                     [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
                         return ItemIndex(a) < ItemIndex(b);
                     });
    for (QTreeWidgetItem* item : items) m_list->addTopLevelItem(item);
}

// The item must already be in the list. Scrolling matters for a line that was added or moved out
// of view.
void CEditorsPage::SelectItem(QTreeWidgetItem* item)
{
    m_list->clearSelection();
    m_list->setCurrentItem(item);
    item->setSelected(true);
    m_list->scrollToItem(item);
    m_list->setFocus();
}

void CEditorsPage::OnAdd()
{
    std::string program;
    if (!ChooseProgram(this, program)) return;
    const QFileInfo info(QString::fromStdString(program));
    // The picker's second entry lists files that cannot be run, so the choice is checked again
    // here. A file that does not exist fails isFile().
    if (!info.isFile() || !info.isExecutable()) {
        ShowMessageText(this, FormatResString(IDS_EDITORS_PAGE_NOT_A_PROGRAM, program.c_str()),
                        MB_ICONEXCLAMATION, MB_OK);
        return;
    }
    // One above the highest key, not the first free one: with 0, 1 and 3 in use the new editor
    // gets 4, which keeps it last. An empty map starts at 0. A program already in the list simply
    // gets a second line.
    const int index = m_editors.empty() ? 0 : m_editors.rbegin()->first + 1;
    m_editors[index] = program;
    AddEditorItem(index, program);
    // AddEditorItem() appended the line, so the last one is the new one.
    SelectItem(m_list->topLevelItem(m_list->topLevelItemCount() - 1));
}

void CEditorsPage::OnRemove()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) return;
    QTreeWidgetItem* item = selected.front();
    // The number is read from the line, so the map entry goes before the line is deleted. The
    // other numbers are not closed up. Deleting the item also takes it out of the tree.
    m_editors.erase(ItemIndex(item));
    delete item;
    // No other line becomes selected, so a second click removes nothing by surprise.
    m_list->clearSelection();
}

void CEditorsPage::OnMove(int step)
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) return;
    QTreeWidgetItem* item = selected.front();
    const int position = m_list->indexOfTopLevelItem(item);
    // topLevelItem() gives null outside the list, so moving the first line up or the last one down
    // does nothing.
    QTreeWidgetItem* other = m_list->topLevelItem(position + step);
    if (position < 0 || !other) return;
    const int mine = ItemIndex(item);
    const int theirs = ItemIndex(other);
    item->setData(0, Qt::UserRole, theirs);
    other->setData(0, Qt::UserRole, mine);
    std::swap(m_editors[mine], m_editors[theirs]);
    SortByIndex();
    // The selection follows the moved editor, so repeated clicks carry the same one further.
    SelectItem(item);
}

void CEditorsPage::OnOK()
{
    std::vector<std::string> programs;
    programs.reserve(m_editors.size());
    // The map runs in ascending key order, which is the order shown. Only the programs are passed
    // on, so gaps vanish: keys 0, 2 and 5 become positions 0, 1 and 2.
    for (const auto& [index, program] : m_editors) programs.push_back(program);
    SaveEditorList(programs);
}
