// One item of the image browser's views (a file or folder of the shown folder or album) with its
// picture properties, thumbnail, icons and grid place; the process-wide icon and type-name
// caches the items share; and the sort orders of the item list.
#pragma once

#include <QImage>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/OleDate.h"
#include "main/catalogue/ThumbnailInfo.h"

// The path of the parent-folder item.
inline constexpr const char* kParentItemPath = "..";

class CThumbnail
{
public:
    enum Kind
    {
        kOtherFile = 0,
        kFolder = 1,
        kImage = 2,
        kVideo = 3,
    };

    // The kind comes from isFolder, else from the path's extension; the file is not opened.
    CThumbnail(const std::string& path, bool isFolder);
    virtual ~CThumbnail();
    CThumbnail(const CThumbnail&) = delete;
    CThumbnail& operator=(const CThumbnail&) = delete;

    // Fills info afresh: size and file times from the file (not for a volume key), the type
    // name, then the catalogue's up-to-date row, whose values fill what the file did not give.
    // True when the catalogue had such a row.
    bool LoadInfo();
    // The part of LoadInfo that asks no catalogue: info afresh with the size, file times and
    // type name. A long listing makes its items so and reads their rows later, off the UI
    // thread (CThumbnailDatabase::GetFileInfo over this info does the rest of LoadInfo).
    void LoadFileInfo();

    // Puts the icon of the item's type, in the form asked for, into its slot (from the cache,
    // or asked of the desktop once per type and form). Any thread: icons are made on the UI
    // thread, which a worker's request waits for a bounded time.
    void LoadIcon(bool small, bool selected);
    // Large, large selected, small, small selected.
    void LoadIcons();
    void SetIcon(const QImage& icon, bool small, bool selected);
    // Null until loaded; a copy of the cache's picture, shared with every item of the type.
    const QImage& GetIcon(bool small, bool selected) const;

    // The cell moved up by the scroll offset and lengthened by the caption and 3 pixels; grown
    // by 6 pixels on every side for the selection frame when grow is set.
    QRect GetItemRect(int scrollOffset, bool grow) const;
    // Equal to text, letter case included.
    bool HasPath(const std::string& text) const;
    bool IsParentItem() const;
    bool IsFolder() const { return m_kind == kFolder; }
    // The capture date when valid, else the creation date when valid, else the modification
    // date when valid, else the current time.
    OleDate GetDate() const;

    int m_column = -1;
    int m_row = -1;
    CThumbnailInfo m_info;
    // A file or folder path, a volume key for an item of an offline volume, or "..".
    std::string m_path;
    // Set by the thumbnail thread once the item's picture or icon is settled.
    bool m_ready = false;
    int m_captionHeight = 0;
    // The cell in the grid's scrolled coordinates, and the picture inside it; empty until the
    // grid places the item.
    QRect m_cellRect;
    QRect m_pictureRect;
    bool m_selected = false;
    // Neither a thumbnail nor an icon could be made: the grid marks the item.
    bool m_problem = false;
    // Bytes; 64-bit so that files of 2 GiB and more show their real size. 0 for folders.
    int64_t m_fileSize = 0;
    int m_kind = kOtherFile;
    // The thumbnail; a folder item's picture is the grid's shared folder picture (QImage shares
    // its pixels, so nothing is copied or owned twice).
    QImage m_picture;

private:
    // Small, small selected, large, large selected.
    QImage m_icons[4];
};

// Makes the desktop's icon of a file type: a folder's, or a file's by its lower-case extension
// (".jpg"), small or large, in the selected form or not; a null picture when there is none. It
// is called on the UI thread only, once per type and form.
using TypeIconMaker =
    std::function<QImage(bool folder, const std::string& ext, bool small, bool selected)>;
// Installs the maker every item asks (the browser's windows install the widget style's). Until
// one is installed the items have no icons. Set it on the UI thread before items load icons.
void SetTypeIconMaker(TypeIconMaker maker);

// What the process-wide caches hold and how often the desktop was asked, for diagnostics and
// tests.
struct ThumbnailCacheStats
{
    std::vector<std::string> iconKeys;  // in key order
    std::vector<std::string> typeNameKeys;
    size_t iconQueries = 0;
    size_t typeNameQueries = 0;
};
ThumbnailCacheStats GetThumbnailCacheStats();
// The cached type name for a key ("Folder" or a lower-case extension); empty when none.
std::string GetCachedTypeName(const std::string& key);

// Sort orders of the item list: whether a comes before b. The parent item ".." comes first and
// folders before files in both directions. Each is a strict weak order, for std::stable_sort.
using ThumbnailLess = bool (*)(const CThumbnail* a, const CThumbnail* b);

// -1 a first (a is ".." or a is the only folder), 1 b first, 2 both folders, 0 both files.
int CompareThumbnailGroups(const CThumbnail* a, const CThumbnail* b);

bool LessByName(const CThumbnail* a, const CThumbnail* b);
bool LessByNameDesc(const CThumbnail* a, const CThumbnail* b);
bool LessBySize(const CThumbnail* a, const CThumbnail* b);
bool LessBySizeDesc(const CThumbnail* a, const CThumbnail* b);
bool LessByCreation(const CThumbnail* a, const CThumbnail* b);
bool LessByCreationDesc(const CThumbnail* a, const CThumbnail* b);
bool LessByModification(const CThumbnail* a, const CThumbnail* b);
bool LessByModificationDesc(const CThumbnail* a, const CThumbnail* b);
bool LessByFormat(const CThumbnail* a, const CThumbnail* b);
bool LessByFormatDesc(const CThumbnail* a, const CThumbnail* b);
bool LessByPixels(const CThumbnail* a, const CThumbnail* b);
bool LessByPixelsDesc(const CThumbnail* a, const CThumbnail* b);
bool LessByCapture(const CThumbnail* a, const CThumbnail* b);
bool LessByCaptureDesc(const CThumbnail* a, const CThumbnail* b);
bool LessByComment(const CThumbnail* a, const CThumbnail* b);
bool LessByCommentDesc(const CThumbnail* a, const CThumbnail* b);
bool LessByThumbnailFlag(const CThumbnail* a, const CThumbnail* b);
bool LessByThumbnailFlagDesc(const CThumbnail* a, const CThumbnail* b);
bool LessByFocal(const CThumbnail* a, const CThumbnail* b);
bool LessByFocalDesc(const CThumbnail* a, const CThumbnail* b);
bool LessByExposureTime(const CThumbnail* a, const CThumbnail* b);
bool LessByExposureTimeDesc(const CThumbnail* a, const CThumbnail* b);
bool LessByExposureBias(const CThumbnail* a, const CThumbnail* b);
bool LessByExposureBiasDesc(const CThumbnail* a, const CThumbnail* b);
bool LessByFNumber(const CThumbnail* a, const CThumbnail* b);
bool LessByFNumberDesc(const CThumbnail* a, const CThumbnail* b);
bool LessByAperture(const CThumbnail* a, const CThumbnail* b);
bool LessByApertureDesc(const CThumbnail* a, const CThumbnail* b);
bool LessByIso(const CThumbnail* a, const CThumbnail* b);
bool LessByIsoDesc(const CThumbnail* a, const CThumbnail* b);
bool LessByFlash(const CThumbnail* a, const CThumbnail* b);
bool LessByFlashDesc(const CThumbnail* a, const CThumbnail* b);
// By GetDate, ascending only (the grid's date order).
bool LessByDate(const CThumbnail* a, const CThumbnail* b);

// The order of a sort column code of the details list (1 name ... 17 flash; 15, white balance,
// has none): null for a code without an order.
ThumbnailLess GetThumbnailComparator(int column, bool descending);
