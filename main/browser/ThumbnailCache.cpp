/*
 * Maps each item's address to an entry with its compressed bytes and, for recently used items, the
 * decoded picture. Put stores both; Get hands out the decoded picture or rebuilds it from the
 * bytes. Whenever a picture is added, its key goes to the front of m_recent and the back is
 * trimmed to the capacity. A key stands in m_recent exactly while its entry is decoded. The
 * methods ending in Locked need m_mutex already held; it is not recursive, so they must not call
 * the public ones.
 */
#include "main/browser/ThumbnailCache.h"

#include <QBuffer>
#include <algorithm>

#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/ThumbnailItem.h"

namespace {

// High enough that a kept thumbnail cannot be told from the one first shown.
constexpr int kKeptQuality = 95;

}  // namespace

// A capacity of 0 is raised to 1, so the entry just moved to the front always survives the trim
// that follows.
CThumbnailCache::CThumbnailCache(size_t decodedCapacity)
    : m_capacity(std::max<size_t>(1, decodedCapacity))
{
}

QByteArray CThumbnailCache::Compress(const QImage& picture)
{
    QByteArray bytes;
    if (picture.isNull()) return bytes;
    QBuffer buffer(&bytes);
    // A failed save may leave part of a JPEG in bytes, so a fresh empty array is returned instead.
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "JPG", kKeptQuality))
        return QByteArray();
    return bytes;
}

// The returned pointer stays valid until that entry is erased, even when other entries are
// inserted, but only while the lock is held.
CThumbnailCache::Entry* CThumbnailCache::FindLocked(const Item& item)
{
    if (!item) return nullptr;
    auto found = m_entries.find(item.get());
    if (found == m_entries.end()) return nullptr;
    // Another item may live at a freed one's address: the entry then belongs to the dead one.
    if (found->second.owner.lock() != item) {
        // The list node goes first, since the entry holds the iterator that finds it.
        if (found->second.inRecent) m_recent.erase(found->second.recent);
        m_entries.erase(found);
        return nullptr;
    }
    return &found->second;
}

// Treats a dead owner's entry as missing but leaves it in the map; the non-const overload removes
// it.
const CThumbnailCache::Entry* CThumbnailCache::FindLocked(const Item& item) const
{
    if (!item) return nullptr;
    auto found = m_entries.find(item.get());
    if (found == m_entries.end() || found->second.owner.lock() != item) return nullptr;
    return &found->second;
}

void CThumbnailCache::TouchLocked(const CThumbnail* key, Entry& entry)
{
    // The stored iterator is meaningful only while inRecent is set, so a new or trimmed entry
    // skips the erase.
    if (entry.inRecent) m_recent.erase(entry.recent);
    m_recent.push_front(key);
    entry.recent = m_recent.begin();
    entry.inRecent = true;
}

void CThumbnailCache::TrimLocked(Dropped* dropped)
{
    // With a capacity of 2 and the order C, B, A, the picture of A is let go while its bytes stay
    // for a later Get.
    while (m_recent.size() > m_capacity) {
        const CThumbnail* key = m_recent.back();
        m_recent.pop_back();
        auto found = m_entries.find(key);
        if (found == m_entries.end()) continue;
        Entry& entry = found->second;
        entry.inRecent = false;
        entry.decoded = QImage();
        // Without bytes the picture could not come back: such an entry goes entirely.
        if (entry.bytes.isEmpty()) {
            // The owner is copied out before the erase destroys the entry.
            if (dropped) dropped->push_back(entry.owner);
            m_entries.erase(found);
            continue;
        }
        if (dropped) dropped->push_back(entry.owner);
    }
}

CThumbnailCache::Dropped CThumbnailCache::Put(const Item& item, const QImage& picture,
                                              const QByteArray& bytes)
{
    Dropped dropped;
    if (!item) return dropped;
    const std::lock_guard<std::mutex> lock(m_mutex);
    // A null picture means there is nothing to keep, so an earlier entry of the item is removed as
    // Forget would do.
    if (picture.isNull()) {
        if (Entry* entry = FindLocked(item)) {
            if (entry->inRecent) m_recent.erase(entry->recent);
            m_entries.erase(item.get());
        }
        return dropped;
    }
    Entry* entry = FindLocked(item);
    if (!entry) entry = &m_entries[item.get()];
    entry->owner = item;
    entry->bytes = bytes;
    // Kept apart from the decoded picture, so Size can answer after a trim without decoding.
    entry->size = picture.size();
    entry->decoded = picture;
    TouchLocked(item.get(), *entry);
    TrimLocked(&dropped);
    return dropped;
}

QImage CThumbnailCache::Get(const Item& item, Dropped* dropped)
{
    QByteArray bytes;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        Entry* entry = FindLocked(item);
        if (!entry) return QImage();
        if (!entry->decoded.isNull()) {
            TouchLocked(item.get(), *entry);
            return entry->decoded;
        }
        // This copy keeps the bytes alive even if the entry is erased during decoding.
        bytes = entry->bytes;
    }
    // Decoded outside the lock: a worker storing a thumbnail meanwhile is not held up. The
    // catalogue's decoder, so that a thumbnail kept as the catalogue's own bytes comes back
    // exactly as it was first shown.
    const QImage picture = DecodeCatalogueThumbnail(bytes);
    if (picture.isNull()) return QImage();
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Looked up afresh, because the earlier pointer may dangle once the lock was released.
    Entry* entry = FindLocked(item);
    // Replaced or forgotten while decoding: the newer state wins.
    if (!entry || entry->bytes != bytes) return entry ? entry->decoded : QImage();
    entry->decoded = picture;
    // Another thread may have decoded the same bytes meanwhile; the existing node is then moved,
    // not doubled.
    TouchLocked(item.get(), *entry);
    TrimLocked(dropped);
    return picture;
}

bool CThumbnailCache::Has(const Item& item) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return FindLocked(item) != nullptr;
}

bool CThumbnailCache::IsDecoded(const Item& item) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const Entry* entry = FindLocked(item);
    return entry && !entry->decoded.isNull();
}

QSize CThumbnailCache::Size(const Item& item) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const Entry* entry = FindLocked(item);
    return entry ? entry->size : QSize();
}

void CThumbnailCache::Forget(const Item& item)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (Entry* entry = FindLocked(item)) {
        if (entry->inRecent) m_recent.erase(entry->recent);
        m_entries.erase(item.get());
    }
}

void CThumbnailCache::Clear()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_recent.clear();
    m_entries.clear();
}

size_t CThumbnailCache::DecodedCount() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_recent.size();
}

size_t CThumbnailCache::Count() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

size_t CThumbnailCache::DecodedCapacity() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_capacity;
}

// Lowering the capacity lets pictures go at once; raising it decodes nothing until Get asks.
void CThumbnailCache::SetDecodedCapacity(size_t capacity, Dropped* dropped)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_capacity = std::max<size_t>(1, capacity);
    TrimLocked(dropped);
}
