#include "main/catalogue/ui/FindResultDlg.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "framework/VolumeKeys.h"
#include "main/catalogue/AlbumBrowser.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/SelectAlbumDlg.h"
#include "main/core/ui/Separator.h"
#include "main/core/ui/WaitCursor.h"
#include "resources/TextIds.h"

namespace {

constexpr const char* kPlacementSection = "Find";
constexpr const char* kPlacementKey = "Result Placement";
// The side the preview's thumbnail is fitted into.
constexpr int kPreviewThumbnailSize = 256;
// The progress bar moves on this timer while a search runs.
constexpr int kProgressIntervalMs = 50;
// Units of the bar's range per step: one sweep of the bar takes about two seconds, so that the
// user sees the search working.
constexpr int kProgressUnitsPerStep = 512;

QString ToQ(const std::string& text) { return QString::fromStdString(text); }

// Where an item keeps the exact path or key of its result (the bytes as found), and the key the
// list is kept in order by.
constexpr int kPathRole = Qt::UserRole;
constexpr int kOrderRole = Qt::UserRole + 1;

// The order of the list: by name regardless of case, then by the whole shown path, then by the
// exact bytes, so that equal names from several folders stand in one order every time.
QString OrderKey(const QString& name, const QString& shown, const std::string& path)
{
    return name.toCaseFolded() + QChar(0) + shown + QChar(0) +
           QString::fromLatin1(QByteArray::fromStdString(path).toHex());
}

// A counter format from the language library holds one integer conversion; anything else (a
// damaged or mistranslated text) is replaced by the bare number, so that formatting can never
// read an argument that is not there.
std::string SafeCountFormat(const std::string& format)
{
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < format.size() && std::strchr("-+ #0123456789", format[j])) ++j;
        if (j >= format.size() || format[j] == '\0' || !std::strchr("diu", format[j])) return "%d";
        ++conversions;
        i = j;
    }
    return conversions == 1 ? format : "%d";
}

// The preview's picture of a result: a file's quick thumbnail (the embedded one when it is large
// enough, else a scaled decode); for a file on an offline volume, or one that cannot be read,
// the catalogue's thumbnail. Null when there is none.
QImage LoadResultThumbnail(const std::string& path)
{
    QImage thumbnail;
    if (!IsVolumeKey(path)) thumbnail = BuildThumbnailFromFile(path, kPreviewThumbnailSize, true);
    if (thumbnail.isNull()) (void)LoadCachedThumbnail(path, &thumbnail, nullptr);
    return thumbnail;
}

// The window's buttons are found by their ids.
QPushButton* MakeButton(QWidget* parent, int id)
{
    auto* button = new QPushButton(parent);
    SetControlId(button, id);
    button->setAutoDefault(false);
    return button;
}

CStaticSeparator* MakeSeparator(QWidget* parent, int id)
{
    auto* separator = new CStaticSeparator(parent);
    SetControlId(separator, id);
    return separator;
}

}  // namespace

CFindResultDlg::CFindResultDlg(QWidget* parent, IAlbumBrowser* browser)
    : CResizableDlg(IDD_FIND_RESULT, parent), m_browser(browser), m_form(parent)
{
    // A window of its own beside the search form, not a part of it.
    setWindowFlag(Qt::Window, true);
    setModal(false);

    auto* progressCaption = MakeSeparator(this, IDC_FIND_RESULT_PROGRESS_CAPTION);
    m_progress = new QProgressBar(this);
    SetControlId(m_progress, IDC_FIND_RESULT_PROGRESS);
    m_progress->setRange(0, kProgressRange);
    m_progress->setTextVisible(false);
    m_progress->setValue(0);
    m_examinedLabel = new QLabel(this);
    SetControlId(m_examinedLabel, IDC_FIND_RESULT_EXAMINED);
    auto* listCaption = MakeSeparator(this, IDC_FIND_RESULT_LIST_CAPTION);
    m_list = new QTreeWidget(this);
    SetControlId(m_list, IDC_FIND_RESULT_LIST);
    m_list->setColumnCount(2);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->setAlternatingRowColors(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->setHeaderLabels({ResText(IDS_FIND_RESULT_COLUMN), ResText(IDS_FIND_RESULT_FOLDER)});
    // Width 1 until the first search shares the list's width between the columns.
    m_list->header()->setMinimumSectionSize(1);
    m_list->setColumnWidth(kNameColumn, 1);
    m_list->setMinimumSize(300, 200);
    m_foundLabel = new QLabel(this);
    SetControlId(m_foundLabel, IDC_FIND_RESULT_FOUND);

    m_stop = MakeButton(this, IDOK);
    m_close = MakeButton(this, IDCANCEL);
    auto* previewCaption = MakeSeparator(this, IDC_FIND_RESULT_PREVIEW_CAPTION);
    m_preview = new CImagePreview(this);
    SetControlId(m_preview, IDC_FIND_RESULT_PREVIEW);
    m_preview->setFixedSize(128, 128);
    auto* actionsCaption = MakeSeparator(this, IDC_FIND_RESULT_ACTIONS_CAPTION);
    m_checkAll = MakeButton(this, IDC_FIND_RESULT_CHECK_ALL);
    m_uncheckAll = MakeButton(this, IDC_FIND_RESULT_UNCHECK_ALL);
    m_show = MakeButton(this, IDC_FIND_RESULT_SHOW);
    m_album = MakeButton(this, IDC_FIND_RESULT_ALBUM);

    // The list and its texts grow with the window; the buttons and the preview keep to the
    // right edge.
    auto* left = new QVBoxLayout;
    left->addWidget(progressCaption);
    left->addWidget(m_progress);
    left->addWidget(m_examinedLabel);
    left->addWidget(listCaption);
    left->addWidget(m_list, 1);
    left->addWidget(m_foundLabel);
    auto* right = new QVBoxLayout;
    right->addWidget(m_stop);
    right->addWidget(m_close);
    right->addWidget(previewCaption);
    right->addWidget(m_preview, 0, Qt::AlignHCenter);
    right->addWidget(actionsCaption);
    right->addWidget(m_checkAll);
    right->addWidget(m_uncheckAll);
    right->addWidget(m_show);
    right->addWidget(m_album);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);

    ApplyDialogTexts(this, IDD_FIND_RESULT);
    setWindowIcon(ResIcon(IDI_FIND_RESULT_SMALL));
    // The template's counter texts are the formats of the counts.
    m_examinedFormat = m_examinedLabel->text();
    m_foundFormat = m_foundLabel->text();

    m_progressTimer.setInterval(kProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &CFindResultDlg::OnProgressTick);
    connect(m_stop, &QPushButton::clicked, this, &CFindResultDlg::OnStop);
    connect(m_close, &QPushButton::clicked, this, &CFindResultDlg::reject);
    connect(m_checkAll, &QPushButton::clicked, this, &CFindResultDlg::OnCheckAll);
    connect(m_uncheckAll, &QPushButton::clicked, this, &CFindResultDlg::OnUncheckAll);
    connect(m_show, &QPushButton::clicked, this, &CFindResultDlg::OnShowInBrowser);
    connect(m_album, &QPushButton::clicked, this, &CFindResultDlg::OnAlbumMenu);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CFindResultDlg::OnItemChanged);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CFindResultDlg::OnDblClk);

    SetPlacementKey(kPlacementSection, kPlacementKey);
    m_stop->setEnabled(false);
    UpdateCounters();
}

// The form destroys the window with itself, so nothing is left to enable.
CFindResultDlg::~CFindResultDlg() = default;

void CFindResultDlg::SetSearchingState(bool searching)
{
    m_stop->setEnabled(searching);
    m_close->setEnabled(!searching);
    m_checkAll->setEnabled(!searching);
    m_uncheckAll->setEnabled(!searching);
    m_album->setEnabled(!searching);
    // Show in browser keeps its state while a search runs and is enabled after it.
    if (!searching) m_show->setEnabled(true);
}

void CFindResultDlg::BeginSearch()
{
    m_nExamined = 0;
    m_bStop = false;
    m_bSearching = true;
    m_bClosedWhileSearching = false;
    m_previewed = nullptr;
    m_progress->setValue(0);
    m_progress->repaint();
    m_progressTimer.start();

    m_list->clear();
    m_preview->Clear();
    UpdateCounters();
    SetSearchingState(true);

    if (!isVisible()) {
        // The stored placement, or centred on the form when none fits this screen.
        CqvApp* app = CqvApp::Current();
        const bool restored =
            app && app->RestoreWindowPlacement(kPlacementSection, kPlacementKey, this, true);
        if (!restored) {
            ensurePolished();
            if (!testAttribute(Qt::WA_Resized)) adjustSize();
            const QWidget* over = m_form ? m_form->window() : nullptr;
            QRect area = over ? over->frameGeometry() : QRect();
            if (area.isEmpty() && screen()) area = screen()->availableGeometry();
            if (!area.isEmpty()) {
                QRect frame = frameGeometry();
                frame.moveCenter(area.center());
                move(frame.topLeft());
            }
        }
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
    }

    if (m_list->columnWidth(kNameColumn) <= 1) {
        // A third for the names, the rest for the folders.
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
        const int width = std::max(2, m_list->viewport()->width() - scrollBar);
        m_list->setColumnWidth(kNameColumn, width / 3);
        m_list->setColumnWidth(kFolderColumn, width - width / 3);
    }

    if (m_form) m_form->setEnabled(false);
    // Disabling the form disables its child windows too; this one stays usable.
    setEnabled(true);
    raise();
    activateWindow();
}

void CFindResultDlg::StartSearch(CImageSearch& search, SearchPlace place, const std::string& root)
{
    BeginSearch();
    m_worker.Schedule(this, [this, &search, place, root](CWorker::CJobContext& context) {
        RunSearchJob(search, place, root, context, *this);
    });
}

void CFindResultDlg::AddResult(const std::string& path)
{
    // The name comes first, so that a long folder never hides it.
    const std::string display = GetDisplayPath(path);
    const QString shown = ToQ(display);
    const QString name = ToQ(GetFileName(display));
    const QString folder = ToQ(GetFileFolder(display));
    auto* item = new QTreeWidgetItem;
    item->setText(kNameColumn, name);
    item->setText(kFolderColumn, folder);
    item->setToolTip(kNameColumn, shown);
    item->setToolTip(kFolderColumn, shown);
    item->setData(kNameColumn, kPathRole, QByteArray::fromStdString(path));
    const QString order = OrderKey(name, shown, path);
    item->setData(kNameColumn, kOrderRole, order);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(kNameColumn, Qt::Checked);
    // Sorted in where it belongs: the order does not hang on the order of the folder walk.
    int low = 0, high = m_list->topLevelItemCount();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (m_list->topLevelItem(middle)->data(kNameColumn, kOrderRole).toString() < order)
            low = middle + 1;
        else
            high = middle;
    }
    m_list->insertTopLevelItem(low, item);

    FitColumn(kNameColumn, name);
    FitColumn(kFolderColumn, folder);
    UpdateCounters();
}

void CFindResultDlg::FitColumn(int column, const QString& text)
{
    const QStyle* listStyle = m_list->style();
    const int margin = listStyle->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1;
    int needed = m_list->fontMetrics().horizontalAdvance(text) + 4 * margin;
    if (column == kNameColumn)
        needed += listStyle->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_list);
    if (needed > m_list->columnWidth(column)) m_list->setColumnWidth(column, needed);
}

void CFindResultDlg::AddExamined(int n)
{
    m_nExamined += n;
    UpdateCounters();
}

void CFindResultDlg::UpdateCounters()
{
    m_examinedLabel->setText(
        ToQ(FormatStringStd(SafeCountFormat(m_examinedFormat.toStdString()), m_nExamined)));
    m_foundLabel->setText(
        ToQ(FormatStringStd(SafeCountFormat(m_foundFormat.toStdString()), ResultCount())));
}

void CFindResultDlg::EndSearch()
{
    m_progressTimer.stop();
    // A full bar says the search is over; an empty one would look as if it never began.
    m_progress->setValue(kProgressRange);
    m_progress->repaint();
    m_bSearching = false;
    SetSearchingState(false);
    // Closed while the search ran: the form waited for the search to end before it came back,
    // so that no new search could start inside the old one's loop.
    if (m_bClosedWhileSearching) {
        m_bClosedWhileSearching = false;
        if (m_form) {
            m_form->setEnabled(true);
            m_form->activateWindow();
            m_form->setFocus();
        }
    }
}

int CFindResultDlg::ResultCount() const { return m_list->topLevelItemCount(); }

std::string CFindResultDlg::ResultPath(int index) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(index);
    return item ? item->data(kNameColumn, kPathRole).toByteArray().toStdString() : std::string();
}

bool CFindResultDlg::IsResultChecked(int index) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(index);
    return item && item->checkState(kNameColumn) == Qt::Checked;
}

void CFindResultDlg::SetResultChecked(int index, bool checked)
{
    if (QTreeWidgetItem* item = m_list->topLevelItem(index))
        item->setCheckState(kNameColumn, checked ? Qt::Checked : Qt::Unchecked);
}

void CFindResultDlg::reject()
{
    // A close during a search (the close box or Escape; the close button is disabled then)
    // stops the search; the form comes back when the search has ended.
    if (m_bSearching) {
        m_bStop = true;
        m_bClosedWhileSearching = true;
    }
    m_preview->Clear();
    m_previewed = nullptr;
    // Hiding saves the placement ("Find"/"Result Placement").
    hide();
    if (m_form && !m_bSearching) {
        m_form->setEnabled(true);
        m_form->activateWindow();
        m_form->setFocus();
    }
    setResult(QDialog::Rejected);
}

void CFindResultDlg::OnStop() { m_bStop = true; }

void CFindResultDlg::OnProgressTick()
{
    // The bar fills up and starts again from the left, a snake that shows the search is alive.
    int next = m_progress->value() + kProgressStep * kProgressUnitsPerStep;
    if (next > kProgressRange) next = 0;
    m_progress->setValue(next);
}

void CFindResultDlg::OnCheckAll()
{
    for (int i = 0; i < ResultCount(); ++i) SetResultChecked(i, true);
}

void CFindResultDlg::OnUncheckAll()
{
    for (int i = 0; i < ResultCount(); ++i) SetResultChecked(i, false);
}

void CFindResultDlg::OnDblClk()
{
    const int index = FirstSelected();
    if (index >= 0) SetResultChecked(index, !IsResultChecked(index));
}

int CFindResultDlg::FirstSelected() const
{
    int first = -1;
    for (const QModelIndex& row : m_list->selectionModel()->selectedRows())
        if (first < 0 || row.row() < first) first = row.row();
    return first;
}

void CFindResultDlg::OnItemChanged()
{
    const int index = FirstSelected();
    const QTreeWidgetItem* item = index < 0 ? nullptr : m_list->topLevelItem(index);
    if (item == m_previewed) return;
    if (index < 0) {
        m_preview->Clear();
    } else {
        const std::string path = ResultPath(index);
        if (IsVideoFile(path) && !IsVolumeKey(path)) {
            // A movie shows its icon.
            m_preview->SetFile(path);
        } else {
            // An empty picture when the thumbnail cannot be made.
            m_preview->SetImage(LoadResultThumbnail(path));
        }
    }
    m_previewed = item;
}

void CFindResultDlg::OnShowInBrowser()
{
    const int index = FirstSelected();
    if (index < 0) {
        ShowMessage(this, IDS_FIND_RESULT_SELECT_FIRST, MB_ICONERROR, MB_OK);
        return;
    }
    if (!m_browser) return;
    const std::string path = ResultPath(index);
    m_browser->BrowseFolder(GetFileFolder(path), false, path);
}

void CFindResultDlg::OnAlbumMenu()
{
    std::unique_ptr<QMenu> menu(ResMenu(IDR_FIND_RESULT_ALBUM_MENU, this));
    if (!menu || menu->actions().isEmpty() || !menu->actions().first()->menu()) return;
    QMenu* popup = menu->actions().first()->menu();
    const bool haveAlbums = m_browser && !m_browser->GetAlbumTitles().empty();
    for (QAction* action : popup->actions()) {
        const int command = action->data().toInt();
        if (command == ID_FIND_ADD_TO_ALBUM || command == ID_FIND_REPLACE_ALBUM)
            action->setEnabled(haveAlbums);
    }
    // The command is taken from the triggered signal, so that it arrives however the action is
    // triggered; the menu then closes.
    int chosen = 0;
    connect(popup, &QMenu::triggered, popup, [&chosen, popup](QAction* action) {
        chosen = action->data().toInt();
        popup->close();
    });
    popup->exec(m_album->mapToGlobal(QPoint(m_album->width(), -1)));
    if (chosen) RunAlbumCommand(chosen);
}

bool CFindResultDlg::PromptAlbumName(std::string& name)
{
    QDialog prompt(this);
    auto* edit = new QLineEdit(&prompt);
    SetControlId(edit, IDC_FIND_RESULT_NAME);
    edit->setMinimumWidth(320);
    QPushButton* ok = MakeButton(&prompt, IDOK);
    ok->setDefault(true);
    QPushButton* cancel = MakeButton(&prompt, IDCANCEL);
    connect(ok, &QPushButton::clicked, &prompt, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, &prompt, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(&prompt);
    // The question stands in the window too: a title bar is not always shown.
    auto* label = new QLabel(ResText(IDS_ALBUM_NAME_LABEL), &prompt);
    label->setBuddy(edit);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addLayout(buttons);
    ApplyDialogTexts(&prompt, IDD_FIND_RESULT_NAME_PROMPT);
    prompt.setWindowTitle(ResText(IDS_ALBUM_NAME_PROMPT));
    if (prompt.exec() != QDialog::Accepted) return false;
    name = edit->text().toStdString();
    return true;
}

std::string CFindResultDlg::ChooseAlbum()
{
    std::vector<std::string> titles = m_browser->GetAlbumTitles();
    CSelectAlbumDlg dialog(this, titles, false);
    if (dialog.exec() != QDialog::Accepted || dialog.Albums().empty()) return {};
    return dialog.Albums().front();
}

void CFindResultDlg::AddCheckedToCurrentAlbum()
{
    // One batch in result order: the browser defers the thumbnails, so thousands of results do
    // not hold up the UI thread. A file already in the album, or one the album does not take,
    // is skipped there.
    std::vector<std::string> paths;
    for (int i = 0; i < ResultCount(); ++i)
        if (IsResultChecked(i)) paths.push_back(ResultPath(i));
    if (!paths.empty()) (void)m_browser->AddFilesToCurrentAlbum(paths);
}

void CFindResultDlg::RunAlbumCommand(int command)
{
    if (!m_browser) return;
    switch (command) {
        case ID_FIND_NEW_ALBUM: {
            if (!m_browser->AskSaveWorkspace(IDS_FIND_RESULT_SAVE_WORKSPACE)) return;
            std::string name;
            if (!PromptAlbumName(name) || name.empty()) return;
            if (m_browser->HasAlbum(name)) {
                if (ShowMessage(this, IDS_ALBUM_REPLACE_EXISTING, MB_ICONEXCLAMATION, MB_YESNO) !=
                    IDYES)
                    return;
                if (!m_browser->RemoveStoredAlbum(name)) return;
            }
            if (!m_browser->CreateAlbum(name)) return;
            CWaitCursor wait;
            m_browser->SelectAlbum(name, true);
            AddCheckedToCurrentAlbum();
            break;
        }
        case ID_FIND_ADD_TO_CURRENT: {
            CWaitCursor wait;
            AddCheckedToCurrentAlbum();
            break;
        }
        case ID_FIND_ADD_TO_ALBUM:
        case ID_FIND_REPLACE_ALBUM: {
            if (!m_browser->AskSaveWorkspace(IDS_FIND_RESULT_SAVE_WORKSPACE)) return;
            const std::string title = ChooseAlbum();
            if (title.empty()) return;
            CWaitCursor wait;
            m_browser->SelectAlbum(title, true);
            if (command == ID_FIND_REPLACE_ALBUM) m_browser->ClearAlbum();
            AddCheckedToCurrentAlbum();
            break;
        }
        case ID_FIND_REPLACE_CURRENT: {
            CWaitCursor wait;
            m_browser->ClearAlbum();
            AddCheckedToCurrentAlbum();
            break;
        }
        default:
            break;
    }
}
