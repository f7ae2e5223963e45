// The questions the browser's commands ask about the item list: how many items are selected,
// whether they are pictures, movies, files or openable, and which they are. The enable rules of
// the command table rest on them. Each takes the list's lock while it walks the list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "main/browser/ThumbnailList.h"

// The viewer's "Play Movies" setting: movies open in the viewer, and count as
// openable, while it is on. Read at each call, so a changed preference counts at once.
bool IsPlayMoviesOn();

// A picture; a movie while playMovies is on; with foldersAllowed, a folder other than "..".
bool IsOpenableItem(const CThumbnail& item, bool foldersAllowed, bool playMovies);
// The path has a picture extension, or a movie extension while playMovies is on.
bool IsViewableFile(const std::string& path, bool playMovies);

int CountSelected(const CThumbnailList& list);
bool IsParentItemSelected(const CThumbnailList& list);
// At least one item is selected (exactly one with single) and test holds for each selected item.
bool IsSelectionWhere(const CThumbnailList& list, bool single,
                      const std::function<bool(const CThumbnail&)>& test);
// Every selected item is a picture.
bool IsImageSelection(const CThumbnailList& list, bool single);
// The file test holds for every selected path.
bool IsSelectionOf(const CThumbnailList& list, bool (*test)(const std::string&), bool single);
// No selected item is a folder (nor "..").
bool IsFileSelection(const CThumbnailList& list, bool single);
// Every selected item is openable, folders allowed.
bool IsOpenableSelection(const CThumbnailList& list, bool single, bool playMovies);
// ".." is not selected, and a selected item is a folder or has a picture or movie extension.
bool IsAlbumSelection(const CThumbnailList& list, bool single);
// Some item of the list is openable, folders not allowed.
bool HasOpenableItem(const CThumbnailList& list, bool playMovies);
// The paths of the selected items in list order; the first of them, or empty.
std::vector<std::string> GetSelectedPaths(const CThumbnailList& list);
std::string GetFirstSelectedPath(const CThumbnailList& list);

// A shooting day: year, month and day, each -1 when the date is not valid.
struct ShootingDay
{
    int year = -1;
    int month = -1;
    int day = -1;
    bool operator==(const ShootingDay&) const = default;
};
ShootingDay ShootingDayOf(const OleDate& date);
// Selects every file item not yet selected whose day (by dayOf) equals the first selected
// item's; returns the items it selected. Nothing when no item is selected; folders never.
std::vector<CThumbnailList::Item> SelectSameDay(
    CThumbnailList& list, const std::function<ShootingDay(const std::string& path)>& dayOf);
