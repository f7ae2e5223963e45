// The browser's favourite places: how they are stored, the favourites box on the toolbar and
// what picking its entries does, and the go-to-folder popup.
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QSignalBlocker>
#include <algorithm>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "framework/VolumeKeys.h"
#include "main/browser/BrowserHistory.h"
#include "main/browser/ui/BrowserCommandIds.h"
#include "main/browser/ui/FavoritesComboBox.h"
#include "main/browser/ui/GoToFolderDlg.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageBrowserBars.h"
#include "main/browser/ui/ImageView.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"

namespace {

// Section under which both the count and the numbered places are stored; loading and saving have
// to use the same one, or the saved list is not found again.
constexpr const char* kBrowserFavoritesSection = "Image Browser";
// The width the favourites box takes on the toolbar, and the width its places are shortened to.
constexpr int kFavoritesBoxWidth = 190;
constexpr int kFavoriteTextWidth = 178;
// A stored count beyond any real list (a damaged setting) is read no further than this, so a
// start-up never spends minutes asking for values that are not there.
constexpr uint32_t kMaxStoredFavorites = 4096;
// Box layout: entry 0 is the caption, 1 the add/remove entry, 2 a line of dashes, and the places
// follow from 3, so entry 3 is m_favorites[0].
constexpr int kFirstPlaceEntry = 3;
// Holds the place of entry 1 until the list is dropped down, when OnFavoritesDropDown sets the
// real wording.
constexpr const char* kTogglePlaceholder = "Dummy will be replaced later";

// A folder as the favourites keep it: without its trailing separator; the root keeps its own.
std::string AsFavorite(std::string folder)
{
    // An empty path means no folder has been shown yet; it stays empty, which OnFavoriteSelected
    // relies on.
    if (!folder.empty()) RemoveBackslash(folder);
    return folder;
}

// Stored numbers start at 1, so m_favorites[0] is kept as "Favorites 1".
std::string FavoriteValueName(size_t number) { return "Favorites " + std::to_string(number); }

}  // namespace

void CImageBrowser::LoadFavorites()
{
    m_favorites.clear();
    const CqvApp* app = CqvApp::Current();
    if (!app) return;
    const uint32_t count =
        std::min(app->GetProfileInt(kBrowserFavoritesSection, "Number of favorites", 0),
                 kMaxStoredFavorites);
    // Empty values are skipped, so gaps in the stored list close up.
    for (uint32_t number = 1; number <= count; ++number) {
        std::string place =
            app->GetProfileStdString(kBrowserFavoritesSection, FavoriteValueName(number), "");
        if (!place.empty()) m_favorites.push_back(std::move(place));
    }
}

// Writes the whole list, since removing a place shifts the numbers of those behind it. After
// shrinking from five places to four, the old "Favorites 5" is not touched here, but LoadFavorites
// stops at the count and does not read it.
void CImageBrowser::SaveFavorites()
{
    CqvApp* app = CqvApp::Current();
    if (!app) return;
    (void)app->WriteProfileInt(kBrowserFavoritesSection, "Number of favorites",
                               static_cast<uint32_t>(m_favorites.size()));
    for (size_t i = 0; i < m_favorites.size(); ++i)
        app->WriteProfileStdString(kBrowserFavoritesSection, FavoriteValueName(i + 1),
                                   m_favorites[i]);
}

CFavoritesComboBox* CImageBrowser::FavoritesCombo() const
{
    // The cast is unchecked; it holds because SetUpFavorites stores a CFavoritesComboBox in this
    // member. Null stays null.
    return static_cast<CFavoritesComboBox*>(m_pFavoritesCombo);
}

void CImageBrowser::SetUpFavorites()
{
    auto* box = new CFavoritesComboBox(m_toolBar);
    m_pFavoritesCombo = box;
    SetControlId(box, ID_BROWSER_FAVORITES_COMBO);
    // Set before the box is filled, because FillFavoritesCombo measures the places with this font.
    m_font = QApplication::font();
    box->setFont(m_font);
    box->setFixedWidth(kFavoritesBoxWidth);
    box->setToolTip(ResText(IDS_BROWSER_FAVORITES_BOX));
    QAction* place = m_toolBar->addWidget(box);
    place->setData(ID_BROWSER_FAVORITES_COMBO);
    connect(box, &CFavoritesComboBox::dropDown, this, [this] { OnFavoritesDropDown(); });
    // Qt emits activated for a user's choice only, not for setCurrentIndex, so resetting the box
    // does not run an entry.
    connect(box, &QComboBox::activated, this, [this](int index) { OnFavoriteSelected(index); });
    LoadFavorites();
    FillFavoritesCombo();
}

// Rebuilds the box from m_favorites; call it after every change to the list, as OnFavoriteSelected
// turns an entry's index into a position in that list.
void CImageBrowser::FillFavoritesCombo()
{
    if (!m_pFavoritesCombo) return;
    const QSignalBlocker quiet(m_pFavoritesCombo);
    m_pFavoritesCombo->clear();
    m_pFavoritesCombo->addItem(ResText(IDS_BROWSER_FAVORITES_CAPTION));
    m_pFavoritesCombo->addItem(QString::fromLatin1(kTogglePlaceholder));
    if (!m_favorites.empty()) {
        m_pFavoritesCombo->addItem(QString(62, QLatin1Char('-')));
        const QFontMetrics metrics(m_font, m_pFavoritesCombo);
        for (const std::string& place : m_favorites) {
            // The shortened text is for display only. The full path travels as the entry's data,
            // which is what a selection opens.
            const QString shown = QString::fromStdString(GetDisplayPath(place));
            m_pFavoritesCombo->addItem(
                metrics.elidedText(shown, Qt::ElideMiddle, kFavoriteTextWidth),
                QString::fromStdString(place));
        }
    }
    m_pFavoritesCombo->setCurrentIndex(0);
}

// The wording of entry 1 is decided on opening, because the current folder can change without the
// box being refilled.
void CImageBrowser::OnFavoritesDropDown()
{
    if (!m_pFavoritesCombo || m_pFavoritesCombo->count() < 2) return;
    const std::string current = AsFavorite(m_strCurrentFolder);
    const bool known =
        std::find(m_favorites.begin(), m_favorites.end(), current) != m_favorites.end();
    m_pFavoritesCombo->setItemText(
        1, ResText(known ? IDS_BROWSER_FAVORITES_REMOVE : IDS_BROWSER_FAVORITES_ADD));
}

// Entry 1 adds or removes the current folder, entries from 3 open their place, and the caption and
// the dashes do nothing. In each case the box returns to its caption and the view gets the focus.
void CImageBrowser::OnFavoriteSelected(int index)
{
    if (!m_pFavoritesCombo) return;
    const std::string current = AsFavorite(m_strCurrentFolder);
    if (index == 1) {
        // Before anything was shown there is no folder to add.
        if (!current.empty()) {
            // Looked up afresh rather than read from the entry's wording, so the list alone
            // decides between adding and removing.
            const auto found = std::find(m_favorites.begin(), m_favorites.end(), current);
            if (found != m_favorites.end())
                m_favorites.erase(found);
            else
                m_favorites.push_back(current);
            FillFavoritesCombo();
            SaveFavorites();
        }
    } else if (index >= kFirstPlaceEntry && index < m_pFavoritesCombo->count()) {
        const std::string place = m_pFavoritesCombo->itemData(index).toString().toStdString();
        // A volume key is accepted without asking for a directory. Any other place that no longer
        // exists is offered for removal, and answering no keeps it.
        if (IsVolumeKey(place) || DirectoryExists(place)) {
            BrowseFolder(place, false, std::string());
        } else if (!place.empty() &&
                   ShowMessageText(
                       this, FormatResString(IDS_BROWSER_FAVORITE_GONE, GetDisplayPath(place)),
                       MB_ICONQUESTION, MB_YESNO) == IDYES) {
            // The entry's own place goes, also when the same place is listed twice.
            const size_t entry = static_cast<size_t>(index - kFirstPlaceEntry);
            // Entry 5, for example, is m_favorites[2]. Comparing the path as well keeps a
            // different place from being erased should box and list disagree.
            if (entry < m_favorites.size() && m_favorites[entry] == place)
                m_favorites.erase(m_favorites.begin() + static_cast<std::ptrdiff_t>(entry));
            FillFavoritesCombo();
            SaveFavorites();
        }
    }
    {
        const QSignalBlocker quiet(m_pFavoritesCombo);
        m_pFavoritesCombo->setCurrentIndex(0);
    }
    if (m_pView) m_pView->Window()->setFocus();
}

// Opens a favourite by its number, counted from 1: number 1 gives entry 3. A number without a
// place is ignored.
void CImageBrowser::SelectFavorite(int number)
{
    if (!m_pFavoritesCombo || GetFavoriteOfCommand(m_favorites, number).empty()) return;
    const int index = number + kFirstPlaceEntry - 1;
    {
        const QSignalBlocker quiet(m_pFavoritesCombo);
        m_pFavoritesCombo->setCurrentIndex(index);
    }
    // Called directly, since setting the index in code does not emit activated.
    OnFavoriteSelected(index);
}

void CImageBrowser::SetUpGoToFolder()
{
    // A repeated call keeps the existing popup.
    if (m_pGoToFolderDlg) return;
    m_pGoToFolderDlg = new CGoToFolderDlg(this);
    m_pGoToFolderDlg->Create(this);
}

// Returns true for its command even before SetUpGoToFolder has created the popup; the command then
// counts as handled and nothing opens.
bool CImageBrowser::RunFavoritesCommand(int command)
{
    if (command != ID_BROWSER_GO_TO_FOLDER_POPUP) return false;
    if (m_pGoToFolderDlg) m_pGoToFolderDlg->ShowPopup();
    return true;
}
