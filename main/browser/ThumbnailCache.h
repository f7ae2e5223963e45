// The grid's thumbnails held compactly: every item's thumbnail is kept as JPEG bytes, and only
// the most recently drawn ones also decoded, so that a folder of ten thousand pictures stays
// small while what is shown looks the same. Items are recognised by identity; an item that was
// freed is never confused with a new one at the same address.
//
// Threads: any; the cache has a lock of its own and never calls out while holding it.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class CThumbnail;

class CThumbnailCache
{
public:
    using Item = std::shared_ptr<CThumbnail>;
    using Dropped = std::vector<std::weak_ptr<CThumbnail>>;

    explicit CThumbnailCache(size_t decodedCapacity);

    // The picture's bytes as kept (JPEG, near-lossless); empty for a null picture. Slow: call
    // it off the UI thread where possible, and not at all for a picture that came from JPEG
    // bytes (the catalogue's): those bytes are kept as they are.
    static QByteArray Compress(const QImage& picture);

    // Keeps picture (decoded, most recent) and its bytes (JPEG) for item. Returns the items
    // whose decoded pictures were let go to stay within the capacity.
    Dropped Put(const Item& item, const QImage& picture, const QByteArray& bytes);
    // The item's picture: the decoded one, or decoded from its bytes now; null when the cache
    // has nothing for it. dropped receives items let go to make room.
    QImage Get(const Item& item, Dropped* dropped = nullptr);
    bool Has(const Item& item) const;
    bool IsDecoded(const Item& item) const;
    // The thumbnail's size; empty when the cache has nothing for the item.
    QSize Size(const Item& item) const;
    void Forget(const Item& item);
    void Clear();

    size_t DecodedCount() const;
    size_t Count() const;
    size_t DecodedCapacity() const;
    // Changes how many pictures stay decoded; dropped receives items let go.
    void SetDecodedCapacity(size_t capacity, Dropped* dropped = nullptr);

private:
    struct Entry
    {
        std::weak_ptr<CThumbnail> owner;
        QByteArray bytes;
        QSize size;
        QImage decoded;
        // Place in m_recent while decoded.
        std::list<const CThumbnail*>::iterator recent;
        bool inRecent = false;
    };
    Entry* FindLocked(const Item& item);
    const Entry* FindLocked(const Item& item) const;
    void TouchLocked(const CThumbnail* key, Entry& entry);
    void TrimLocked(Dropped* dropped);

    size_t m_capacity;
    mutable std::mutex m_mutex;
    std::unordered_map<const CThumbnail*, Entry> m_entries;
    // Decoded items, most recently used first.
    std::list<const CThumbnail*> m_recent;
};
