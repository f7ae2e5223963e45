// The lines of the thumbnail grid's title tip: what an item is (name, type, picture size, date,
// file size or a folder's entry count, shooting data), composed from the item and a few facts
// read from the disk, so that the composing itself needs neither a window nor a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/OleDate.h"
#include "main/browser/ThumbnailList.h"
#include "main/catalogue/ThumbnailInfo.h"

// The fields of an item the tip shows, copied under the item list's lock so that composing
// runs without it while workers go on setting the item's fields.
struct TipItem
{
    std::string path;
    int kind = CThumbnail::kOtherFile;
    bool parent = false;
    CThumbnailInfo info;
    // Bytes, 64-bit: files of 2 GiB and more keep their real size.
    int64_t fileSize = 0;
};

// What the tip needs beyond the item, looked up on the disk and in the settings.
struct TipFacts
{
    // The picture header, for a picture whose information has no dimensions (0 when the header
    // could not be read; fileFormat is the header's file-format code).
    int headerWidth = 0;
    int headerHeight = 0;
    int headerFormat = 0;
    // The file's size from its status, for an item whose size is 0.
    int64_t diskSize = 0;
    // The file's own date, for an item whose information has no valid date.
    OleDate fileDate;
    // The entries a folder item would show; -1 when not known.
    int folderEntries = -1;
    // "General"/"Clean Exposure Time".
    bool cleanExposureTime = true;
};

// The item's fields as the tip uses them; the caller holds the list's lock.
TipItem TipItemOf(const CThumbnail& item);

// Reads what ComposeTipLines needs and the item does not give: the header of a picture without
// dimensions, the size and date of a file that has none, a folder's entry count (by "Show
// What", plus its subfolders when showFolders is set) and the exposure-time setting.
TipFacts GatherTipFacts(const TipItem& item, bool showFolders);

// The tip's lines, first the name; only lines that have something to say.
std::vector<std::string> ComposeTipLines(const TipItem& item, const TipFacts& facts);

// "<n> KB" for a file of that many bytes: rounded to the nearest kilobyte, 1 KB for a non-empty
// file that rounds to 0.
std::string TipSizeText(int64_t bytes);

// The whole tip of an item of the list, lines joined by '\n' (UI thread). A file that is no
// picture and has no type text yet gets its information loaded first, on a copy, so that no
// disk or catalogue access happens under the list's lock.
std::string ComposeTipText(const CThumbnailList& list, const CThumbnailList::Item& item,
                           bool showFolders);
