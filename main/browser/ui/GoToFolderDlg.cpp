/*
 * Finds subfolders of a root by part of their relative path and sends the browser to the one
 * picked. FillFolderMap reads the disk into m_folderMap, Search filters that map without touching
 * the disk and lists the matching keys, and OnOK looks the chosen key up again to get its full
 * path. The map therefore has to be refilled when the root or the recursive option changes. The
 * free functions do the matching on lower-cased text and need no widget. Create has to run after
 * the constructor and before the popup is used: until then there is no browser to go to and no
 * measured full size.
 */
#include "main/browser/ui/GoToFolderDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "framework/StringUtils.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/SectionSeparator.h"
#include "main/core/ui/Separator.h"
#include "main/core/ui/WaitCursor.h"
#include "resources/TextIds.h"

namespace {

// Both the bound settings and the window placement are stored under this section, so the
// constructor, Create and the destructor have to use the same name.
constexpr const char* kGoToFolderDlgSection = "Goto Folder";

std::string LowerCopy(const std::string& text)
{
    // Folder names are UTF-8: letters beyond ASCII are lowered too, the same way on both sides.
    return QString::fromStdString(text).toLower().toStdString();
}

// The word begins the key or follows a blank in it, at any of its occurrences.
bool StartsAWord(const std::string& key, const std::string& word)
{
    // The search resumes one character after a miss, because a later occurrence may still start a
    // word: "art" in "start art" is rejected at 2, where a "t" precedes it, and accepted at 6,
    // after the blank. Only a blank counts as a boundary, not a path separator.
    for (size_t at = key.find(word); at != std::string::npos; at = key.find(word, at + 1))
        if (at == 0 || key[at - 1] == ' ') return true;
    return false;
}

}  // namespace

// SearchFolderMap lowers its keys with the same LowerCopy, so both sides of a comparison are
// folded alike.
std::string PrepareSearchText(const std::string& text) { return Trim(LowerCopy(text)); }

std::vector<std::string> SplitSearchWords(const std::string& text)
{
    // One pass over a long run of blanks can leave a pair behind, so the replacement repeats until
    // no pair is left.
    std::string single = text;
    while (single.find("  ") != std::string::npos) (void)ReplaceAll(single, "  ", " ");
    std::vector<std::string> words;
    size_t start = 0;
    // For "sea trip" the first round takes 0 to 3 and moves start to 4; the second finds no
    // further blank, takes "trip" up to the end and leaves the loop. A leading or trailing blank
    // gives an empty piece, which the end > start test drops.
    while (start <= single.size()) {
        const size_t blank = single.find(' ', start);
        const size_t end = blank == std::string::npos ? single.size() : blank;
        if (end > start) words.push_back(single.substr(start, end - start));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    return words;
}

bool FolderKeyMatches(const std::string& lowerKey, const std::string& text, int matchType)
{
    // With the key "summer trip 2019", the text "trip sum" matches as all words, since order does
    // not matter, but not as contains. "trip art" matches only as any word. Contains and exact
    // compare the text unsplit, with the blanks inside it as typed.
    switch (matchType) {
        case kMatchAnyWord:
        case kMatchAllWords: {
            const std::vector<std::string> words = SplitSearchWords(text);
            // all_of is true for an empty list, so without this test a text without words would
            // match every folder.
            if (words.empty()) return false;
            const auto starts = [&](const std::string& word) {
                return StartsAWord(lowerKey, word);
            };
            return matchType == kMatchAnyWord ? std::any_of(words.begin(), words.end(), starts)
                                              : std::all_of(words.begin(), words.end(), starts);
        }
        case kMatchContains:
            return lowerKey.find(text) != std::string::npos;
        case kMatchExact:
            return lowerKey == text;
        default:
            return false;
    }
}

std::vector<std::string> SearchFolderMap(const std::map<std::string, std::string>& folders,
                                         const std::string& searchText, int matchType)
{
    std::vector<std::string> found;
    // The text is prepared once for all keys. The keys are lowered only for the comparison and
    // returned in their own spelling, because OnOK needs that spelling to find them in the map.
    const std::string text = PrepareSearchText(searchText);
    // An empty text occurs in every string, so the contains type would otherwise return the whole
    // map.
    if (text.empty()) return found;
    for (const auto& [key, path] : folders)
        if (FolderKeyMatches(LowerCopy(key), text, matchType)) found.push_back(key);
    return found;
}

CGoToFolderDlg::CGoToFolderDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("GoToFolderDlg");
    // The serializer is given the members' addresses: Load fills them here, and Save in the
    // destructor writes what they hold by then. The last argument is the default for each.
    m_settings.BindString(kGoToFolderDlgSection, "Root", &m_strRoot, "");
    m_settings.BindBool(kGoToFolderDlgSection, "Options Shown", &m_bOptionsShown, false);
    m_settings.BindBool(kGoToFolderDlgSection, "Collapsed", &m_bCollapsed, false);
    m_settings.BindBool(kGoToFolderDlgSection, "Recursive", &m_bRecursive, false);
    m_settings.BindBool(kGoToFolderDlgSection, "Interactive", &m_bInteractive, true);
    m_settings.BindInt(kGoToFolderDlgSection, "Match Type", &m_nMatchType, kMatchAllWords);
    m_settings.Load();
    if (m_strRoot.empty()) m_strRoot = GetMyPicturesFolder();
    // A stored type the list does not have would make every search come out empty.
    if (m_nMatchType < kMatchAnyWord || m_nMatchType > kMatchExact) m_nMatchType = kMatchAllWords;
    m_iconRollUp = ResIcon(IDI_GOTO_ROLL_UP);
    m_iconRollDown = ResIcon(IDI_GOTO_ROLL_DOWN);

    // The bar the popup rolls up to: on this platform the window manager owns the caption, so
    // the roll button sits at the top right of the client area.
    m_bar = new QWidget(this);
    m_rollButton = new QToolButton(m_bar);
    m_rollButton->setAutoRaise(true);
    m_rollButton->setIcon(m_iconRollUp);
    m_rollButton->setIconSize(QSize(16, 16));
    m_rollButton->setToolTip(ResText(IDS_GOTO_ROLL_UP));
    m_rollButton->setFocusPolicy(Qt::NoFocus);
    const int edge = std::max(2, style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // The bar takes the larger of a caption with its frame and the roll button with its margins.
    // With an edge of 2, a caption of 24 and a button 22 high, that is max(28, 26) = 28.
    m_nRolledHeight = std::max(2 * edge + caption, m_rollButton->sizeHint().height() + 2 * edge);
    m_bar->setFixedHeight(m_nRolledHeight);
    auto* barRow = new QHBoxLayout(m_bar);
    barRow->setContentsMargins(edge, edge, edge, edge);
    barRow->addStretch(1);
    barRow->addWidget(m_rollButton);
    m_bar->installEventFilter(this);

    m_body = new QWidget(this);
    auto* searchCaption = new CStaticSeparator(m_body);
    SetControlId(searchCaption, IDC_GOTO_SEARCH_CAPTION);
    m_search = new QLineEdit(m_body);
    SetControlId(m_search, IDC_GOTO_SEARCH);
    m_search->installEventFilter(this);
    m_searchButton = new QPushButton(m_body);
    SetControlId(m_searchButton, IDC_GOTO_SEARCH_BUTTON);
    // OK is to stay the dialog's default button. An auto-default button would take over Enter
    // while it has the focus.
    m_searchButton->setAutoDefault(false);

    m_optionsHeader = new CSectionSeparator(m_body);
    SetControlId(m_optionsHeader, IDC_GOTO_OPTIONS);
    auto* options = new QWidget(m_body);
    auto* rootLabel = new QLabel(options);
    SetControlId(rootLabel, IDC_GOTO_ROOT_LABEL);
    m_rootEdit = new CFilenameEdit(options);
    SetControlId(m_rootEdit, IDC_GOTO_ROOT);
    rootLabel->setBuddy(m_rootEdit);
    m_browse = new QPushButton(options);
    SetControlId(m_browse, IDC_GOTO_BROWSE);
    m_browse->setIcon(ResIcon(IDI_GOTO_BROWSE));
    m_browse->setAutoDefault(false);
    m_recursive = new QCheckBox(options);
    SetControlId(m_recursive, IDC_GOTO_RECURSIVE);
    m_interactive = new QCheckBox(options);
    SetControlId(m_interactive, IDC_GOTO_INTERACTIVE);
    auto* matchLabel = new QLabel(options);
    SetControlId(matchLabel, IDC_GOTO_MATCH_LABEL);
    m_matchType = new QComboBox(options);
    SetControlId(m_matchType, IDC_GOTO_MATCH_TYPE);
    matchLabel->setBuddy(m_matchType);
    // The entries have to keep the order of GoToMatchType, since the list index is stored and
    // passed on as the match type without conversion.
    for (const uint32_t text : {IDS_GOTO_MATCH_ANY_WORD, IDS_GOTO_MATCH_ALL_WORDS,
                                IDS_GOTO_MATCH_CONTAINS, IDS_GOTO_MATCH_EXACT})
        m_matchType->addItem(ResText(text));

    auto* resultsCaption = new CStaticSeparator(m_body);
    SetControlId(resultsCaption, IDC_GOTO_RESULTS_CAPTION);
    m_results = new QListWidget(m_body);
    SetControlId(m_results, IDC_GOTO_RESULTS);
    m_results->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* ok = new QPushButton(m_body);
    SetControlId(ok, IDOK);
    ok->setDefault(true);
    auto* cancel = new QPushButton(m_body);
    SetControlId(cancel, IDCANCEL);
    cancel->setAutoDefault(false);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_searchButton);
    auto* optionsGrid = new QGridLayout(options);
    optionsGrid->setContentsMargins(12, 0, 0, 0);
    optionsGrid->addWidget(rootLabel, 0, 0, 1, 3);
    optionsGrid->addWidget(m_rootEdit, 1, 0, 1, 2);
    optionsGrid->addWidget(m_browse, 1, 2);
    optionsGrid->addWidget(m_recursive, 2, 0, 1, 3);
    optionsGrid->addWidget(m_interactive, 3, 0, 1, 3);
    optionsGrid->addWidget(matchLabel, 4, 0);
    optionsGrid->addWidget(m_matchType, 4, 1, 1, 2);
    optionsGrid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(9, 0, 9, 9);
    bodyLayout->setSpacing(6);
    bodyLayout->addWidget(searchCaption);
    bodyLayout->addLayout(searchRow);
    bodyLayout->addWidget(m_optionsHeader);
    bodyLayout->addWidget(options);
    bodyLayout->addWidget(resultsCaption);
    bodyLayout->addWidget(m_results, 1);
    bodyLayout->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_body, 1);

    ApplyDialogTexts(this, IDD_GOTO_FOLDER);
    // The controls take the loaded values before the signals are connected and before the folders
    // are listed, so setting them up starts no search.
    UpdateData(false);

    connect(m_rollButton, &QToolButton::clicked, this, &CGoToFolderDlg::ToggleRolled);
    connect(m_recursive, &QCheckBox::clicked, this, &CGoToFolderDlg::OnRecursiveClicked);
    connect(m_interactive, &QCheckBox::clicked, this, &CGoToFolderDlg::OnInteractiveClicked);
    connect(m_matchType, &QComboBox::currentIndexChanged, this,
            &CGoToFolderDlg::OnMatchTypeChanged);
    connect(m_search, &QLineEdit::textChanged, this, &CGoToFolderDlg::OnSearchTextChanged);
    connect(m_browse, &QPushButton::clicked, this, &CGoToFolderDlg::OnBrowse);
    connect(m_searchButton, &QPushButton::clicked, this, &CGoToFolderDlg::OnSearchButton);
    connect(ok, &QPushButton::clicked, this, &CGoToFolderDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CGoToFolderDlg::reject);
    connect(m_results, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item) OnOK();
    });

    // Runs in the constructor itself, so with the recursive option stored as on, the whole tree
    // below the root is listed before the constructor returns.
    FillFolderMap();
    m_search->setFocus();
}

CGoToFolderDlg::~CGoToFolderDlg()
{
    CqvApp* app = CqvApp::Current();
    // Without an application object neither the placement nor the settings are saved.
    if (!app) return;
    app->SaveWindowPlacement(kGoToFolderDlgSection, "Window Placement", this);
    // The bound members may lag behind the controls, so they are refreshed before Save. UpdateData
    // leaves out the options section, whose state is asked from its header. The child widgets
    // still exist here, as the base class deletes them later.
    UpdateData(true);
    m_bOptionsShown = IsOptionsShown();
    m_settings.Save();
}

void CGoToFolderDlg::Create(CImageBrowser* browser)
{
    m_pBrowser = browser;
    // Measured with the style's fonts and metrics in place, as the popup will be shown.
    ensurePolished();
    adjustSize();
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->window()->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    m_optionsHeader->SetAnimationTime(0);
    m_optionsHeader->SetLastControl(IDC_GOTO_RESULTS_CAPTION);
    if (!m_bOptionsShown) m_optionsHeader->Collapse();
    // Taken after the options are folded and before the placement is restored, because the
    // restored height may be only that of the bar.
    const int layoutHeight = height();
    if (CqvApp* app = CqvApp::Current())
        (void)app->RestoreWindowPlacement(kGoToFolderDlgSection, "Window Placement", this, true);
    // The full size is the one the popup opens at, with the options as they are now. A popup
    // that was rolled up when its placement was saved was saved at the bar's height: it gets
    // the height of its layout back before it rolls up again.
    m_nFullWidth = width();
    m_nFullHeight = height();
    if (m_bCollapsed) {
        // The loaded flag says rolled up while the body is still showing, and Collapse returns at
        // once when the flag is set. It is cleared so that Collapse does its work. With a layout
        // height of 420 and a bar of 28, the resize makes Collapse record 420 as the full height
        // before it shrinks the window to 28.
        m_bCollapsed = false;
        resize(m_nFullWidth, layoutHeight);
        Collapse();
    }
}

void CGoToFolderDlg::ShowPopup()
{
    // Has to come before the focus is set: while the popup is rolled up, the search box sits in a
    // hidden body and cannot take the caret.
    Expand();
    show();
    raise();
    activateWindow();
    m_search->setFocus(Qt::OtherFocusReason);
    // With the old text selected, typing replaces it.
    m_search->selectAll();
}

bool CGoToFolderDlg::IsOptionsShown() const { return !m_optionsHeader->IsCollapsed(); }

void CGoToFolderDlg::UpdateData(bool save)
{
    if (save) {
        m_bRecursive = m_recursive->isChecked();
        m_bInteractive = m_interactive->isChecked();
        m_strSearch = m_search->text().toStdString();
        m_strRoot = m_rootEdit->GetPath();
        m_nMatchType = m_matchType->currentIndex();
        return;
    }
    // The blockers last to the end of the function. Without them a changed text or match type
    // would run the handlers, which search or clear the results while only some of the controls
    // have been set.
    const QSignalBlocker blockRecursive(m_recursive);
    const QSignalBlocker blockInteractive(m_interactive);
    const QSignalBlocker blockSearch(m_search);
    const QSignalBlocker blockMatch(m_matchType);
    m_recursive->setChecked(m_bRecursive);
    m_interactive->setChecked(m_bInteractive);
    m_search->setText(QString::fromStdString(m_strSearch));
    m_rootEdit->SetPath(m_strRoot);
    m_matchType->setCurrentIndex(m_nMatchType);
}

void CGoToFolderDlg::FillFolderMap()
{
    // Only the map is emptied, so an empty root leaves no folders. The result list is left to the
    // callers, which clear or refill it.
    m_folderMap.clear();
    if (m_strRoot.empty()) return;
    std::vector<std::string> folders;
    // A missing root lists nothing; a folder that could not be read keeps what was listed.
    (void)ListSubfolders(m_strRoot, folders, m_bRecursive);
    // With its separator appended, the root's length is exactly what has to be cut off: for the
    // root "/pics/", the folder "/pics/Italy/Rome" is filed under "Italy/Rome". The root itself
    // and paths that do not begin with it are skipped.
    std::string root = m_strRoot;
    AppendBackslash(root);
    for (const std::string& folder : folders)
        if (folder.size() > root.size() && folder.compare(0, root.size(), root) == 0)
            m_folderMap[folder.substr(root.size())] = folder;
}

void CGoToFolderDlg::Search()
{
    // Type and text are read from the controls rather than from the members, as m_strSearch is
    // only brought up to date by UpdateData.
    const int matchType = m_matchType->currentIndex();
    const std::string text = m_search->text().toStdString();
    if (PrepareSearchText(text).empty()) return;
    m_results->clear();
    for (const std::string& key : SearchFolderMap(m_folderMap, text, matchType))
        m_results->addItem(QString::fromStdString(key));
    // The first match is selected at once, so Enter goes there and the arrow keys move on from it.
    if (m_results->count() > 0) m_results->setCurrentRow(0);
}

void CGoToFolderDlg::OnOK()
{
    QListWidgetItem* chosen = nullptr;
    // A single result needs no selection. With several, the selected one counts, and with none
    // selected nothing happens.
    if (m_results->count() == 1) {
        chosen = m_results->item(0);
    } else {
        const QList<QListWidgetItem*> selected = m_results->selectedItems();
        if (!selected.isEmpty()) chosen = selected.first();
    }
    if (!chosen) return;
    // The item's text is the map key unchanged. The lookup may still fail if the map was refilled
    // after the list was built, and then the browser stays where it is.
    const auto found = m_folderMap.find(chosen->text().toStdString());
    if (found != m_folderMap.end() && m_pBrowser)
        m_pBrowser->BrowseFolder(found->second, false, std::string());
}

// QDialog::accept is not called, as it would close the popup. The OK button and Enter both end up
// here.
void CGoToFolderDlg::accept() { OnOK(); }

void CGoToFolderDlg::Collapse()
{
    if (m_bCollapsed) return;
    // The bar's own height is never taken for the full one (a placement saved rolled up).
    if (height() > m_nRolledHeight) m_nFullHeight = height();
    m_bCollapsed = true;
    m_body->hide();
    m_rollButton->setIcon(m_iconRollDown);
    m_rollButton->setToolTip(ResText(IDS_GOTO_ROLL_DOWN));
    // The smallest size the layout allows follows the hidden body before the window shrinks.
    layout()->activate();
    // Keeps the rolled-up window from being made taller than its bar; Expand lifts the limit
    // again.
    setMaximumHeight(m_nRolledHeight);
    // The full width is zero until Create has measured it; before that the current width is kept.
    resize(m_nFullWidth > 0 ? m_nFullWidth : width(), m_nRolledHeight);
}

void CGoToFolderDlg::Expand()
{
    if (!m_bCollapsed) return;
    QRect work;
    if (const QScreen* shown = screen()) {
        work = shown->availableGeometry();
        if (work.isEmpty()) work = shown->geometry().adjusted(0, 0, 0, -32);
    }
    // The frame the window manager adds counts as the window's, as the caption did.
    const int frame = frameGeometry().height() - geometry().height();
    const int fullOuter = m_nFullHeight + frame;
    const QRect outer = frameGeometry();
    // Moves the window up when its full height would pass the bottom of the work area.
    // QRect::bottom() is the last row inside, hence the + 1: with a work area ending at 1040, a
    // top of 800 and an outer height of 430, the window would reach 1230, so its top moves to 610.
    if (!work.isEmpty() && outer.top() + fullOuter > work.bottom() + 1)
        move(outer.left(), work.bottom() + 1 - fullOuter);
    m_bCollapsed = false;
    // The limit set by Collapse has to go before the resize below, which would otherwise be held
    // to the bar's height.
    setMaximumHeight(QWIDGETSIZE_MAX);
    m_body->show();
    layout()->activate();
    m_rollButton->setIcon(m_iconRollUp);
    m_rollButton->setToolTip(ResText(IDS_GOTO_ROLL_UP));
    resize(m_nFullWidth > 0 ? m_nFullWidth : width(), m_nFullHeight);
}

void CGoToFolderDlg::ToggleRolled()
{
    if (m_bCollapsed)
        Expand();
    else
        Collapse();
}

bool CGoToFolderDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_bar && event->type() == QEvent::MouseButtonDblClick) {
        ToggleRolled();
        return true;
    }
    if (watched == m_search &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            // The press is swallowed; the release moves the selection.
            if (event->type() == QEvent::KeyRelease) MoveSelection(key == Qt::Key_Down);
            // Both press and release stop here, so the search box keeps the focus and its caret
            // does not react while the list's selection moves.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CGoToFolderDlg::MoveSelection(bool down)
{
    const int count = m_results->count();
    if (count == 0) return;
    const QList<QListWidgetItem*> selected = m_results->selectedItems();
    // -1 stands for no selection, and either key then picks row 0. With five rows, Down on row 4
    // gives 5 and is brought back to 4; Up on row 0 stays at 0.
    const int current = selected.isEmpty() ? -1 : m_results->row(selected.first());
    int next = 0;
    if (current >= 0) next = down ? current + 1 : std::max(0, current - 1);
    // Down on the last entry keeps it selected.
    if (next >= count) next = count - 1;
    m_results->setCurrentRow(next);
}

void CGoToFolderDlg::OnRecursiveClicked()
{
    m_bRecursive = m_recursive->isChecked();
    // This option changes which folders are listed, so the disk is read again. The match type and
    // the interactive option only affect the filtering and reuse the map.
    FillFolderMap();
    m_results->clear();
    if (m_bInteractive) Search();
}

void CGoToFolderDlg::OnInteractiveClicked()
{
    m_bInteractive = m_interactive->isChecked();
    // Switching to non-interactive leaves the list empty until the search button is pressed.
    m_results->clear();
    if (m_bInteractive) Search();
}

void CGoToFolderDlg::OnMatchTypeChanged()
{
    m_nMatchType = m_matchType->currentIndex();
    m_results->clear();
    if (m_bInteractive) Search();
}

void CGoToFolderDlg::OnSearchTextChanged()
{
    // Without interactive search, the results of the earlier text are removed, so that OK cannot
    // go to a folder found for another text.
    if (m_bInteractive)
        Search();
    else
        m_results->clear();
}

void CGoToFolderDlg::OnBrowse()
{
    // Fetches the controls first, so the dialog starts from the root as typed and the
    // UpdateData(false) below does not put old values over what the user entered.
    UpdateData(true);
    std::string folder = m_strRoot;
    if (!BrowseForFolder(folder, this)) return;
    AppendBackslash(folder);
    m_strRoot = folder;
    UpdateData(false);
    // The map has to hold the new root's folders before Search runs, since Search only looks at
    // the map.
    FillFolderMap();
    m_results->clear();
    if (m_bInteractive) Search();
}

void CGoToFolderDlg::OnSearchButton()
{
    CWaitCursor wait;
    // Listing again lets the search find folders created or removed since the last listing, which
    // the interactive search would not notice.
    FillFolderMap();
    Search();
}
