// The items of the folder or album the browser shows, in display order, shared by the browser,
// its views and their workers.
//
// Threads: the list's structure (adding, removing, reordering) changes on the UI thread only,
// under the list's lock. Workers (the thumbnail pass, the folder watch) read the structure and
// the items' fields, and set an item's picture, flags and information, under the same lock.
// Items are shared pointers, so an item a worker holds stays alive after the UI thread removed
// it from the list: a worker that is stopped late never touches freed memory.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "main/catalogue/ThumbnailItem.h"

class CThumbnailList
{
public:
    using Item = std::shared_ptr<CThumbnail>;
    using Items = std::vector<Item>;
    using Lock = std::unique_lock<std::recursive_mutex>;

    CThumbnailList() = default;
    virtual ~CThumbnailList();
    CThumbnailList(const CThumbnailList&) = delete;
    CThumbnailList& operator=(const CThumbnailList&) = delete;

    // Makes the item (its information and icons loaded; anything that is neither a picture nor
    // a movie is ready at once, there being nothing to build) and appends it.
    Item Add(const std::string& path, bool isFolder);
    // Makes an item the way Add does without putting it into any list (for workers that build
    // items before the UI thread takes them in).
    static Item MakeItem(const std::string& path, bool isFolder);
    // The same without asking the catalogue (CThumbnail::LoadFileInfo): for a listing that
    // reads the stored information afterwards, off the UI thread.
    static Item MakeFileItem(const std::string& path, bool isFolder);
    void Append(Item item);
    // The first item whose path equals path exactly (letter case included); null when none.
    Item Find(const std::string& path) const;
    // Takes the item out of the list (its memory goes when the last holder lets go).
    void Remove(const Item& item);
    void RemoveAll();

    size_t size() const;
    bool empty() const;
    // A copy of the item pointers in list order, taken under the lock.
    Items Snapshot() const;
    // Sorts the list stably by less; true when the order changed (a list already in order is
    // left as it is).
    bool Sort(ThumbnailLess less);

    // The lock that guards the list and its items' fields; recursive, so code that holds it may
    // call the list's own functions.
    Lock Hold() const { return Lock(m_mutex); }
    // The items themselves; only while holding the lock.
    Items& ItemsLocked() { return m_items; }
    const Items& ItemsLocked() const { return m_items; }

private:
    mutable std::recursive_mutex m_mutex;
    Items m_items;
};
