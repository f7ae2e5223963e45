#include "main/catalogue/ThumbnailItem.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QMimeDatabase>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "framework/FileTimeKeeper.h"
#include "framework/FileUtils.h"
#include "framework/StringUtils.h"
#include "framework/VolumeKeys.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/core/FileHelpers.h"
#include "main/metadata/exif/ExifHelpers.h"

namespace {

constexpr const char* kFolderTypeKey = "Folder";
constexpr const char* kFolderIconKey = "*folder*";
// How long a worker waits for the UI thread to make an icon. A UI thread that is busy or
// waiting for the worker itself lets it go on without the icon rather than hang it.
constexpr std::chrono::milliseconds kIconRequestWait{2000};

bool OnUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The icons of the file types by icon key. Icons are QImages, which any thread may copy and
// draw from; only the UI thread makes them, since the desktop's icon theme and pixmaps belong
// to it. The items fill the list on the UI thread and on the folder watch's thread, so every
// access is under the mutex.
struct IconCache
{
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, QImage> icons;
    // Keys a worker asked the UI thread for that it has not answered yet.
    std::set<std::string> requested;
    size_t queries = 0;
};

IconCache& Icons()
{
    static IconCache* cache = new IconCache;  // lives to the end of the process
    return *cache;
}

// The type names by "Folder" or lower-case extension. The MIME database may be asked from any
// thread; the mutex is held across the question so that each key is asked once.
struct TypeNameCache
{
    std::mutex mutex;
    std::map<std::string, std::string> names;
    size_t queries = 0;
};

TypeNameCache& TypeNames()
{
    static TypeNameCache* cache = new TypeNameCache;
    return *cache;
}

// The desktop's name for such entries, asked by type alone (no real file is looked at).
std::string AskTypeName(bool folder, const std::string& ext)
{
    const QMimeDatabase database;
    const QMimeType type = folder ? database.mimeTypeForName(QStringLiteral("inode/directory"))
                                  : database.mimeTypeForFile(QString::fromStdString("*" + ext),
                                                             QMimeDatabase::MatchExtension);
    return type.comment().toStdString();
}

// The maker of the desktop's type icons, which the windows that draw the items install: icons
// come from the widget style and the icon theme, which this engine does not use itself.
TypeIconMaker& IconMaker()
{
    static TypeIconMaker* maker = new TypeIconMaker;  // lives to the end of the process
    return *maker;
}

// The desktop's icon of the type in the form asked for; null when there is none or no maker is
// installed. UI thread.
QImage AskIcon(bool folder, const std::string& ext, bool small, bool selected)
{
    const TypeIconMaker& maker = IconMaker();
    return maker ? maker(folder, ext, small, selected) : QImage();
}

// Makes the icon on the UI thread unless the cache has it, stores it and wakes the waiters.
QImage MakeIconOnUiThread(const std::string& key, bool folder, const std::string& ext, bool small,
                          bool selected)
{
    IconCache& cache = Icons();
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        const auto found = cache.icons.find(key);
        if (found != cache.icons.end()) {
            cache.requested.erase(key);
            cache.changed.notify_all();
            return found->second;
        }
    }
    // Asked without the lock: only this thread makes icons, so no one else can add the key
    // meanwhile, and workers keep reading the cache.
    const QImage icon = AskIcon(folder, ext, small, selected);
    std::lock_guard<std::mutex> lock(cache.mutex);
    ++cache.queries;
    if (!icon.isNull()) cache.icons.emplace(key, icon);
    cache.requested.erase(key);
    cache.changed.notify_all();
    return icon;
}

QImage FindIcon(const std::string& key, bool folder, const std::string& ext, bool small,
                bool selected)
{
    if (OnUiThread()) return MakeIconOnUiThread(key, folder, ext, small, selected);
    IconCache& cache = Icons();
    std::unique_lock<std::mutex> lock(cache.mutex);
    const auto found = cache.icons.find(key);
    if (found != cache.icons.end()) return found->second;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return {};
    // One request per key, however many workers wait for it.
    if (cache.requested.insert(key).second) {
        QMetaObject::invokeMethod(
            app, [=] { (void)MakeIconOnUiThread(key, folder, ext, small, selected); },
            Qt::QueuedConnection);
    }
    cache.changed.wait_for(lock, kIconRequestWait, [&] {
        return cache.icons.count(key) != 0 || cache.requested.count(key) == 0;
    });
    const auto made = cache.icons.find(key);
    return made != cache.icons.end() ? made->second : QImage();
}

int SlotIndex(bool small, bool selected) { return (small ? 0 : 2) + (selected ? 1 : 0); }

// ---- sort orders ----

bool NameLess(const CThumbnail* a, const CThumbnail* b) { return LessNoCase(a->m_path, b->m_path); }

// Numbers that are not numbers (a text such as "1e39/1e39") sort before all others, so the
// order stays a strict weak order.
bool FloatLess(float x, float y)
{
    const bool xNan = std::isnan(x);
    const bool yNan = std::isnan(y);
    if (xNan || yNan) return xNan && !yNan;
    return x < y;
}

// A date that is not valid counts as earlier than every valid date, and two dates that are not
// valid as equal; ties go to the name rule. (Ordering an undated item against each other item
// by name alone would not be transitive, which a sort cannot rely on.)
bool DateLess(const OleDate& x, const OleDate& y, const CThumbnail* a, const CThumbnail* b)
{
    if (x.IsValid() != y.IsValid()) return !x.IsValid();
    if (x.IsValid() && x.value != y.value) return x.value < y.value;
    return NameLess(a, b);
}

// The item's date for the grid's date order: the first valid of capture, creation and
// modification, else none, which sorts after every date, as GetDate's current time would.
bool SortDate(const CThumbnail* item, double& value)
{
    for (const OleDate* date :
         {&item->m_info.capture, &item->m_info.creation, &item->m_info.modification}) {
        if (date->IsValid()) {
            value = date->value;
            return true;
        }
    }
    return false;
}

// Applies the group rule, then orders two folders by the folder rule (the key when
// foldersByKey, else the name rule) and two files by the key, in the given direction.
template <typename KeyLess>
bool Ordered(const CThumbnail* a, const CThumbnail* b, bool descending, bool foldersByKey,
             KeyLess keyLess)
{
    const int group = CompareThumbnailGroups(a, b);
    if (group == -1) return true;
    if (group == 1) return false;
    if (descending) std::swap(a, b);
    if (group == 2 && !foldersByKey) return NameLess(a, b);
    return keyLess(a, b);
}

bool SizeKey(const CThumbnail* a, const CThumbnail* b) { return a->m_fileSize < b->m_fileSize; }

bool CreationKey(const CThumbnail* a, const CThumbnail* b)
{
    return DateLess(a->m_info.creation, b->m_info.creation, a, b);
}

bool ModificationKey(const CThumbnail* a, const CThumbnail* b)
{
    return DateLess(a->m_info.modification, b->m_info.modification, a, b);
}

bool CaptureKey(const CThumbnail* a, const CThumbnail* b)
{
    return DateLess(a->m_info.capture, b->m_info.capture, a, b);
}

bool FormatKey(const CThumbnail* a, const CThumbnail* b)
{
    return a->m_info.format < b->m_info.format;
}

bool PixelsKey(const CThumbnail* a, const CThumbnail* b)
{
    const int64_t x = int64_t(a->m_info.width) * a->m_info.height;
    const int64_t y = int64_t(b->m_info.width) * b->m_info.height;
    if (x != y) return x < y;
    return a->m_info.width < b->m_info.width;
}

bool CommentKey(const CThumbnail* a, const CThumbnail* b)
{
    return a->m_info.comment < b->m_info.comment;
}

bool ThumbnailFlagKey(const CThumbnail* a, const CThumbnail* b)
{
    return !a->m_info.thumbnail && b->m_info.thumbnail;
}

bool FocalKey(const CThumbnail* a, const CThumbnail* b)
{
    return FloatLess(StringToFloat(a->m_info.focal), StringToFloat(b->m_info.focal));
}

bool ExposureTimeKey(const CThumbnail* a, const CThumbnail* b)
{
    return FloatLess(ParseRational(a->m_info.expotime), ParseRational(b->m_info.expotime));
}

bool ExposureBiasKey(const CThumbnail* a, const CThumbnail* b)
{
    return FloatLess(StringToFloat(a->m_info.expobias), StringToFloat(b->m_info.expobias));
}

bool FNumberKey(const CThumbnail* a, const CThumbnail* b)
{
    return FloatLess(StringToFloat(a->m_info.fnumber), StringToFloat(b->m_info.fnumber));
}

bool ApertureKey(const CThumbnail* a, const CThumbnail* b)
{
    return FloatLess(StringToFloat(a->m_info.aperture), StringToFloat(b->m_info.aperture));
}

bool IsoKey(const CThumbnail* a, const CThumbnail* b)
{
    return StringToInt(a->m_info.iso) < StringToInt(b->m_info.iso);
}

bool FlashKey(const CThumbnail* a, const CThumbnail* b)
{
    return a->m_info.flash < b->m_info.flash;
}

bool DateKey(const CThumbnail* a, const CThumbnail* b)
{
    double x = 0;
    double y = 0;
    const bool hasX = SortDate(a, x);
    const bool hasY = SortDate(b, y);
    if (hasX != hasY) return hasX;
    if (hasX && x != y) return x < y;
    return NameLess(a, b);
}

}  // namespace

CThumbnail::CThumbnail(const std::string& path, bool isFolder) : m_path(path)
{
    if (isFolder)
        m_kind = kFolder;
    else if (IsImageFile(path))
        m_kind = kImage;
    else if (IsVideoFile(path))
        m_kind = kVideo;
}

CThumbnail::~CThumbnail() = default;

bool CThumbnail::LoadInfo()
{
    LoadFileInfo();
    CThumbnailDatabase* database = GetThumbnailDatabase();
    return database && database->GetFileInfo(m_path, m_info);
}

void CThumbnail::LoadFileInfo()
{
    m_info = CThumbnailInfo();
    const bool folder = IsFolder();
    // An item of an offline volume has no file to look at: the catalogue gives everything.
    if (!IsVolumeKey(m_path)) {
        CFileTimeKeeper status;
        (void)status.SetPath(m_path);  // a file that cannot be examined keeps what it had
        if (status.IsValid()) {
            // A folder's own size on disk says nothing about its contents.
            const uint64_t size = S_ISDIR(status.Attributes()) ? 0 : status.Size();
            m_fileSize = int64_t(std::min<uint64_t>(size, std::numeric_limits<int64_t>::max()));
            m_info.creation = OleDate::FromLocalTime(status.CreationTime().tv_sec);
            m_info.modification = OleDate::FromLocalTime(status.ModificationTime().tv_sec);
        }
    }

    const std::string ext = folder ? std::string() : GetFileExtLower(m_path);
    const std::string typeKey = folder ? std::string(kFolderTypeKey) : ext;
    {
        TypeNameCache& cache = TypeNames();
        std::lock_guard<std::mutex> lock(cache.mutex);
        auto found = cache.names.find(typeKey);
        if (found == cache.names.end()) {
            ++cache.queries;
            std::string name = AskTypeName(folder, ext);
            if (!name.empty()) found = cache.names.emplace(typeKey, std::move(name)).first;
        }
        if (found != cache.names.end()) m_info.format = found->second;
    }
}

void CThumbnail::LoadIcon(bool small, bool selected)
{
    const bool folder = IsFolder();
    const std::string ext = folder ? std::string() : GetFileExtLower(m_path);
    std::string key = folder ? std::string(kFolderIconKey) : ext;
    if (small) key += "_small";
    if (selected) key += "_selected";
    const QImage icon = FindIcon(key, folder, ext, small, selected);
    if (!icon.isNull()) SetIcon(icon, small, selected);
}

void CThumbnail::LoadIcons()
{
    LoadIcon(false, false);
    LoadIcon(false, true);
    LoadIcon(true, false);
    LoadIcon(true, true);
}

void CThumbnail::SetIcon(const QImage& icon, bool small, bool selected)
{
    m_icons[SlotIndex(small, selected)] = icon;
}

const QImage& CThumbnail::GetIcon(bool small, bool selected) const
{
    return m_icons[SlotIndex(small, selected)];
}

QRect CThumbnail::GetItemRect(int scrollOffset, bool grow) const
{
    QRect rect = m_cellRect.translated(0, -scrollOffset);
    rect.setBottom(rect.bottom() + m_captionHeight + 3);
    if (grow) rect.adjust(-6, -6, 6, 6);
    return rect;
}

bool CThumbnail::HasPath(const std::string& text) const { return m_path == text; }

bool CThumbnail::IsParentItem() const { return m_path == kParentItemPath; }

OleDate CThumbnail::GetDate() const
{
    if (m_info.capture.IsValid()) return m_info.capture;
    if (m_info.creation.IsValid()) return m_info.creation;
    if (m_info.modification.IsValid()) return m_info.modification;
    return OleDate::CurrentLocalTime();
}

void SetTypeIconMaker(TypeIconMaker maker) { IconMaker() = std::move(maker); }

ThumbnailCacheStats GetThumbnailCacheStats()
{
    ThumbnailCacheStats stats;
    {
        IconCache& cache = Icons();
        std::lock_guard<std::mutex> lock(cache.mutex);
        for (const auto& entry : cache.icons) stats.iconKeys.push_back(entry.first);
        stats.iconQueries = cache.queries;
    }
    TypeNameCache& cache = TypeNames();
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (const auto& entry : cache.names) stats.typeNameKeys.push_back(entry.first);
    stats.typeNameQueries = cache.queries;
    return stats;
}

std::string GetCachedTypeName(const std::string& key)
{
    TypeNameCache& cache = TypeNames();
    std::lock_guard<std::mutex> lock(cache.mutex);
    const auto found = cache.names.find(key);
    return found != cache.names.end() ? found->second : std::string();
}

int CompareThumbnailGroups(const CThumbnail* a, const CThumbnail* b)
{
    const bool aParent = a->IsParentItem();
    const bool bParent = b->IsParentItem();
    // Two parent items are one group, so that neither comes before the other.
    if (aParent != bParent) return aParent ? -1 : 1;
    if (a->IsFolder() != b->IsFolder()) return a->IsFolder() ? -1 : 1;
    return a->IsFolder() ? 2 : 0;
}

bool LessByName(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, false, true, NameLess);
}
bool LessByNameDesc(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, true, true, NameLess);
}
bool LessBySize(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, false, true, SizeKey);
}
bool LessBySizeDesc(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, true, true, SizeKey);
}
bool LessByCreation(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, false, false, CreationKey);
}
bool LessByCreationDesc(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, true, false, CreationKey);
}
bool LessByModification(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, false, false, ModificationKey);
}
bool LessByModificationDesc(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, true, false, ModificationKey);
}
bool LessByFormat(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, false, false, FormatKey);
}
bool LessByFormatDesc(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, true, false, FormatKey);
}
bool LessByPixels(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, false, false, PixelsKey);
}
bool LessByPixelsDesc(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, true, false, PixelsKey);
}
bool LessByCapture(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, false, false, CaptureKey);
}
bool LessByCaptureDesc(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, true, false, CaptureKey);
}
bool LessByComment(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, false, false, CommentKey);
}
bool LessByCommentDesc(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, true, false, CommentKey);
}
bool LessByThumbnailFlag(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, false, false, ThumbnailFlagKey);
}
bool LessByThumbnailFlagDesc(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, true, false, ThumbnailFlagKey);
}
bool LessByFocal(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, false, false, FocalKey);
}
bool LessByFocalDesc(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, true, false, FocalKey);
}
bool LessByExposureTime(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, false, false, ExposureTimeKey);
}
bool LessByExposureTimeDesc(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, true, false, ExposureTimeKey);
}
bool LessByExposureBias(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, false, false, ExposureBiasKey);
}
bool LessByExposureBiasDesc(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, true, false, ExposureBiasKey);
}
bool LessByFNumber(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, false, false, FNumberKey);
}
bool LessByFNumberDesc(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, true, false, FNumberKey);
}
bool LessByAperture(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, false, false, ApertureKey);
}
bool LessByApertureDesc(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, true, false, ApertureKey);
}
bool LessByIso(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, false, false, IsoKey);
}
bool LessByIsoDesc(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, true, false, IsoKey);
}
bool LessByFlash(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, false, false, FlashKey);
}
bool LessByFlashDesc(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, true, false, FlashKey);
}
bool LessByDate(const CThumbnail* a, const CThumbnail* b)
{
    return Ordered(a, b, false, false, DateKey);
}

ThumbnailLess GetThumbnailComparator(int column, bool descending)
{
    struct Pair
    {
        int column;
        ThumbnailLess ascending;
        ThumbnailLess descending;
    };
    static const Pair kPairs[] = {
        {1, LessByName, LessByNameDesc},
        {2, LessBySize, LessBySizeDesc},
        {3, LessByCreation, LessByCreationDesc},
        {4, LessByModification, LessByModificationDesc},
        {5, LessByFormat, LessByFormatDesc},
        {6, LessByPixels, LessByPixelsDesc},
        {7, LessByCapture, LessByCaptureDesc},
        {8, LessByComment, LessByCommentDesc},
        {9, LessByThumbnailFlag, LessByThumbnailFlagDesc},
        {10, LessByFocal, LessByFocalDesc},
        {11, LessByExposureTime, LessByExposureTimeDesc},
        {12, LessByExposureBias, LessByExposureBiasDesc},
        {13, LessByFNumber, LessByFNumberDesc},
        {14, LessByAperture, LessByApertureDesc},
        {16, LessByIso, LessByIsoDesc},
        {17, LessByFlash, LessByFlashDesc},
    };
    for (const Pair& pair : kPairs)
        if (pair.column == column) return descending ? pair.descending : pair.ascending;
    return nullptr;
}
