/*
 * Builds the tip text of one item in three stages. TipItemOf copies the item's fields under the
 * list's lock, GatherTipFacts then asks the disk for what the copy lacks, and ComposeTipLines
 * turns both into lines without touching disk or list, apart from the text resources.
 * ComposeTipText runs the stages and joins the lines. Slow reads happen between the locked
 * sections, never inside them, so workers sharing the list are not held up by a slow drive.
 */
#include "main/browser/TipText.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QLocale>
#include <ctime>

#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "framework/QvLocalization.h"
#include "framework/VolumeKeys.h"
#include "imaging/formats/QvImageLoader.h"
#include "main/browser/FolderListing.h"
#include "main/core/GeneralOptions.h"
#include "main/metadata/ExifInfo.h"
#include "resources/TextIds.h"

namespace {

// The date in the user's short date and time format; empty when the date cannot be shown.
std::string DateText(const OleDate& date)
{
    std::tm parts{};
    if (!date.ToParts(parts)) return {};
    // std::tm counts years from 1900 and months from 0, while QDate takes the full year and months
    // from 1.
    const QDateTime when(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                         QTime(parts.tm_hour, parts.tm_min, parts.tm_sec));
    return QLocale::system().toString(when, QLocale::ShortFormat).toStdString();
}

// The first valid one of the capture, creation and modification dates; invalid when none is.
OleDate ItemDate(const CThumbnailInfo& info)
{
    // The order is the preference: a picture with both a capture and a modification date shows the
    // capture date.
    for (const OleDate* date : {&info.capture, &info.creation, &info.modification}) {
        if (date->IsValid()) return *date;
    }
    return OleDate{};
}

// The format line of a picture header's file-format code (1 BMP to 4 TIFF); empty for others.
std::string HeaderFormatName(int fileFormat)
{
    switch (fileFormat) {
        case QV_FILE_BMP:
            return "BMP";
        case QV_FILE_JPEG:
            return "JPEG";
        case QV_FILE_PNG:
            return "PNG";
        case QV_FILE_TIFF:
            return "TIFF";
        default:
            return {};
    }
}

std::string PixelsText(int width, int height)
{
    return FormatResString(IDS_TIP_PIXELS, width, height);
}

// The parent item and volume keys get no disk lookups in GatherTipFacts.
bool IsLocalFile(const TipItem& item) { return !item.parent && !IsVolumeKey(item.path); }

}  // namespace

// Reads the item's fields, so call it under the list's lock; the copy can then be used without it.
TipItem TipItemOf(const CThumbnail& item)
{
    TipItem tip;
    tip.path = item.m_path;
    tip.kind = item.m_kind;
    tip.parent = item.IsParentItem();
    tip.info = item.m_info;
    tip.fileSize = item.m_fileSize;
    return tip;
}

// Each lookup is made only when the item lacks the value, so an item with complete information
// costs little more than one stat. Call it without the list's lock, as it may read a picture
// header or list a folder.
TipFacts GatherTipFacts(const TipItem& item, bool showFolders)
{
    TipFacts facts;
    facts.cleanExposureTime = ReadOption(GeneralOptions::kCleanExposureTime);
    if (!IsLocalFile(item)) return facts;

    // One missing dimension is enough to read the header, because ComposeTipLines uses the stored
    // size only when both are positive.
    if (item.kind == CThumbnail::kImage && (item.info.width <= 0 || item.info.height <= 0)) {
        CqvImageLoader loader;
        const CqvImageHeader header = loader.ReadHeader(item.path);
        facts.headerWidth = header.width;
        facts.headerHeight = header.height;
        facts.headerFormat = header.fileFormat;
    }

    struct stat status = {};
    const bool statted = stat(item.path.c_str(), &status) == 0;
    // A stored size of 0 is taken as not known yet. Folders are left out, since their tip shows a
    // count of entries instead.
    if (statted && item.kind != CThumbnail::kFolder && item.fileSize == 0)
        facts.diskSize = status.st_size;
    if (statted && !ItemDate(item.info).IsValid())
        facts.fileDate = OleDate::FromLocalTime(status.st_mtime);

    if (item.kind == CThumbnail::kFolder) {
        std::vector<std::string> files;
        std::vector<std::string> folders;
        // A folder that cannot be listed gets no count rather than a count of 0.
        if (GetFolderFiles(item.path, files) &&
            (!showFolders || GetFolderSubfolders(item.path, folders)))
            facts.folderEntries = static_cast<int>(files.size() + folders.size());
    }
    return facts;
}

// Rounds to the nearest KB with halves going up, but shows at least 1 KB for a file that is not
// empty: 1535 bytes give 1, 1536 give 2, 100 give 1, and 0 gives 0.
std::string TipSizeText(int64_t bytes)
{
    int64_t kilobytes = bytes / 1024 + (bytes % 1024 >= 512 ? 1 : 0);
    if (kilobytes == 0 && bytes > 0) kilobytes = 1;
    return FormatResString(IDS_TIP_SIZE_KB, std::to_string(kilobytes));
}

std::vector<std::string> ComposeTipLines(const TipItem& item, const TipFacts& facts)
{
    std::vector<std::string> lines;
    // Empty texts are dropped here, so a missing date or type leaves no blank line in the tip.
    const auto add = [&lines](std::string line) {
        if (!line.empty()) lines.push_back(std::move(line));
    };
    const CThumbnailInfo& info = item.info;

    // The separator is taken off first, since a path ending in one would have no name after it.
    // The parent item shows its whole path.
    add(item.parent ? item.path : GetFileName(WithoutTrailingSeparator(item.path)));

    if (item.kind == CThumbnail::kImage) {
        // Size and format come from the same source: once the stored size is used, the header's
        // format is not consulted, even if the stored format is empty.
        if (info.width > 0 && info.height > 0) {
            add(PixelsText(info.width, info.height));
            if (!info.format.empty()) add(FormatResString(IDS_TIP_FORMAT, info.format));
        } else if (facts.headerWidth > 0 && facts.headerHeight > 0) {
            add(PixelsText(facts.headerWidth, facts.headerHeight));
            const std::string format = HeaderFormatName(facts.headerFormat);
            if (!format.empty()) add(FormatResString(IDS_TIP_FORMAT, format));
        }
    } else {
        // Here the format is a type text that stands as a line of its own, without the label that
        // pictures get.
        add(info.format);
        if (item.kind == CThumbnail::kVideo && info.width > 0 && info.height > 0)
            add(PixelsText(info.width, info.height));
    }

    const OleDate date = ItemDate(info);
    // The file's date steps in only when the item has no valid date; if that is invalid too, the
    // line is left out.
    add(DateText(date.IsValid() ? date : facts.fileDate));

    if (item.kind != CThumbnail::kFolder) {
        // The same rule as in GatherTipFacts: the disk's size counts only when the stored one is
        // 0.
        add(TipSizeText(item.fileSize != 0 ? item.fileSize : facts.diskSize));
    } else if (!item.parent && facts.folderEntries >= 0) {
        // An empty folder still shows its count of 0; a negative count gives no line.
        add(FormatResString(IDS_BROWSER_ITEM_COUNT, facts.folderEntries));
    }

    if (item.kind == CThumbnail::kImage) {
        // A named local, because the table below keeps pointers to the strings and needs them
        // alive until the loop ends.
        const std::string exposureTime =
            facts.cleanExposureTime ? SimplifyRationalText(info.expotime) : info.expotime;
        const std::pair<uint32_t, const std::string*> shooting[] = {
            {IDS_TIP_FOCAL_LENGTH, &info.focal},
            {IDS_TIP_EXPOSURE_TIME, &exposureTime},
            {IDS_TIP_EXPOSURE_BIAS, &info.expobias},
            {IDS_TIP_F_NUMBER, &info.fnumber},
            {IDS_TIP_APERTURE, &info.aperture},
            {IDS_TIP_WHITE_BALANCE, &info.wb},
            {IDS_TIP_ISO, &info.iso},
            {IDS_TIP_FLASH, &info.flash},
        };
        for (const auto& [label, value] : shooting) {
            if (!value->empty()) add(LoadResString(label) + ": " + *value);
        }
    }
    return lines;
}

// Call it without holding the list's lock: the lock is recursive, so an outer hold would last
// through the disk and catalogue reads. A null item gives an empty text.
std::string ComposeTipText(const CThumbnailList& list, const CThumbnailList::Item& item,
                           bool showFolders)
{
    if (!item) return {};
    TipItem tip;
    {
        const auto lock = list.Hold();
        tip = TipItemOf(*item);
    }
    // The type text of a file that is no picture comes with its information; loaded on a copy
    // so that the disk and the catalogue are asked without the list's lock, then handed back.
    if (tip.kind != CThumbnail::kImage && tip.info.format.empty() && !tip.parent) {
        CThumbnail loaded(tip.path, tip.kind == CThumbnail::kFolder);
        (void)loaded.LoadInfo();  // false only says the catalogue had no row
        // The whole information is replaced, not just the format, so the date and dimensions in
        // the tip come from the same load.
        tip.info = loaded.m_info;
        if (tip.fileSize == 0) tip.fileSize = loaded.m_fileSize;
        const auto lock = list.Hold();
        // Checked again under the lock, since a worker may have filled in the information during
        // the load; what it stored then stays. The item itself is kept alive by the caller's
        // shared pointer, even if it has left the list.
        if (item->m_info.format.empty()) {
            item->m_info = loaded.m_info;
            item->m_fileSize = loaded.m_fileSize;
        }
    }
    const TipFacts facts = GatherTipFacts(tip, showFolders);
    std::string text;
    for (const std::string& line : ComposeTipLines(tip, facts)) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}
