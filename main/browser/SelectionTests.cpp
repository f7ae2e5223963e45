/*
 * Answers what the selected thumbnails are, so that callers can decide which commands apply, and
 * collects their paths. Most of the selection tests go through one walk that takes a predicate and
 * stops at the first item failing it. The list's lock is held while items are walked, and the
 * selection is read from each item's own flag. Only the same-day selection changes flags, and it
 * takes the lock item by item because reading dates may be slow.
 */
#include "main/browser/SelectionTests.h"

#include <ctime>

#include "framework/FileTypes.h"
#include "main/core/FileHelpers.h"
#include "main/core/GeneralOptions.h"

bool IsPlayMoviesOn() { return ReadOption(SharedViewerOptions::kPlayMovies); }

bool IsOpenableItem(const CThumbnail& item, bool foldersAllowed, bool playMovies)
{
    switch (item.m_kind) {
        case CThumbnail::kImage:
            return true;
        case CThumbnail::kVideo:
            return playMovies;
        // The parent item is refused even where folders are allowed.
        case CThumbnail::kFolder:
            return foldersAllowed && !item.IsParentItem();
        default:
            return false;
    }
}

bool IsViewableFile(const std::string& path, bool playMovies)
{
    return IsImageFile(path) || (playMovies && IsVideoFile(path));
}

int CountSelected(const CThumbnailList& list)
{
    const auto lock = list.Hold();
    int count = 0;
    for (const auto& item : list.ItemsLocked())
        if (item->m_selected) ++count;
    return count;
}

bool IsParentItemSelected(const CThumbnailList& list)
{
    const auto lock = list.Hold();
    for (const auto& item : list.ItemsLocked())
        if (item->m_selected && item->IsParentItem()) return true;
    return false;
}

// An empty selection fails whatever the test is. The test runs with the list's lock held, so it
// should be quick and must not wait for another thread that needs the list.
bool IsSelectionWhere(const CThumbnailList& list, bool single,
                      const std::function<bool(const CThumbnail&)>& test)
{
    const auto lock = list.Hold();
    int selected = 0;
    for (const auto& item : list.ItemsLocked()) {
        if (!item->m_selected) continue;
        // With single, a second selected item fails the test at once.
        if (++selected > 1 && single) return false;
        if (!test(*item)) return false;
    }
    return selected > 0;
}

bool IsImageSelection(const CThumbnailList& list, bool single)
{
    return IsSelectionWhere(
        list, single, [](const CThumbnail& item) { return item.m_kind == CThumbnail::kImage; });
}

bool IsSelectionOf(const CThumbnailList& list, bool (*test)(const std::string&), bool single)
{
    return IsSelectionWhere(list, single,
                            [test](const CThumbnail& item) { return test(item.m_path); });
}

bool IsFileSelection(const CThumbnailList& list, bool single)
{
    return IsSelectionWhere(list, single, [](const CThumbnail& item) { return !item.IsFolder(); });
}

bool IsOpenableSelection(const CThumbnailList& list, bool single, bool playMovies)
{
    return IsSelectionWhere(list, single, [playMovies](const CThumbnail& item) {
        return IsOpenableItem(item, true, playMovies);
    });
}

bool IsAlbumSelection(const CThumbnailList& list, bool single)
{
    const auto lock = list.Hold();
    // CountSelected calls Hold again while this function's lock is still held, so Hold has to
    // allow nesting on one thread.
    if (single && CountSelected(list) != 1) return false;
    bool any = false;
    for (const auto& item : list.ItemsLocked()) {
        if (!item->m_selected) continue;
        if (item->IsParentItem()) return false;
        // Other kinds of file neither fail the selection nor count towards it: a picture with a
        // text file passes when single is off, the text file alone does not.
        if (item->IsFolder() || IsImageFile(item->m_path) || IsVideoFile(item->m_path)) any = true;
    }
    return any;
}

bool HasOpenableItem(const CThumbnailList& list, bool playMovies)
{
    const auto lock = list.Hold();
    // Looks at the whole list, selected or not, and passes false so that folders do not count.
    for (const auto& item : list.ItemsLocked())
        if (IsOpenableItem(*item, false, playMovies)) return true;
    return false;
}

std::vector<std::string> GetSelectedPaths(const CThumbnailList& list)
{
    const auto lock = list.Hold();
    std::vector<std::string> paths;
    for (const auto& item : list.ItemsLocked())
        if (item->m_selected) paths.push_back(item->m_path);
    return paths;
}

std::string GetFirstSelectedPath(const CThumbnailList& list)
{
    const auto lock = list.Hold();
    for (const auto& item : list.ItemsLocked())
        if (item->m_selected) return item->m_path;
    return {};
}

ShootingDay ShootingDayOf(const OleDate& date)
{
    std::tm parts{};
    if (!date.IsValid() || !date.ToParts(parts)) return {};
    // std::tm counts years from 1900 and months from 0, so 124, 0, 5 becomes 2024, 1, 5. A date
    // that is invalid or cannot be split gives a default ShootingDay.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

std::vector<CThumbnailList::Item> SelectSameDay(
    CThumbnailList& list, const std::function<ShootingDay(const std::string& path)>& dayOf)
{
    // Reading dates opens files: the paths are taken under the lock, the dates read without it.
    const CThumbnailList::Items items = list.Snapshot();
    // The first selected item in list order sets the day; without one nothing is selected.
    CThumbnailList::Item first;
    for (const auto& item : items) {
        const auto lock = list.Hold();
        if (item->m_selected) {
            first = item;
            break;
        }
    }
    std::vector<CThumbnailList::Item> selected;
    if (!first) return selected;
    const ShootingDay day = dayOf(first->m_path);
    for (const auto& item : items) {
        // Folders are not shot on any day.
        if (item == first || item->IsFolder()) continue;
        // The date is read before the lock is taken, so a slow file does not block others using
        // the list.
        const ShootingDay other = dayOf(item->m_path);
        const auto lock = list.Hold();
        // The flag is tested under the lock, after the date was read, since it may have changed
        // meanwhile. Items already selected are left out, so the result holds just those newly
        // selected here.
        if (other == day && !item->m_selected) {
            item->m_selected = true;
            selected.push_back(item);
        }
    }
    return selected;
}
