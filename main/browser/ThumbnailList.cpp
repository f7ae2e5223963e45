/*
 * Keeps the shared item pointers in display order and takes the recursive lock for each access to
 * them. Items are built in full before Append takes that lock, so loading their information and
 * icons does not hold up other threads. Find and Snapshot hand out shared pointers, which remain
 * usable after the lock is released and the item removed.
 */
#include "main/browser/ThumbnailList.h"

#include <algorithm>

CThumbnailList::~CThumbnailList() = default;

namespace {

CThumbnailList::Item MakeItemWith(const std::string& path, bool isFolder, bool askCatalogue)
{
    auto item = std::make_shared<CThumbnail>(path, isFolder);
    if (askCatalogue)
        item->LoadInfo();
    else
        item->LoadFileInfo();
    item->LoadIcons();
    // NextThumbnailCandidate skips ready items, so folders and other files never take a turn in
    // the pass.
    if (item->m_kind != CThumbnail::kImage && item->m_kind != CThumbnail::kVideo)
        item->m_ready = true;
    return item;
}

}  // namespace

CThumbnailList::Item CThumbnailList::MakeItem(const std::string& path, bool isFolder)
{
    return MakeItemWith(path, isFolder, true);
}

CThumbnailList::Item CThumbnailList::MakeFileItem(const std::string& path, bool isFolder)
{
    return MakeItemWith(path, isFolder, false);
}

CThumbnailList::Item CThumbnailList::Add(const std::string& path, bool isFolder)
{
    Item item = MakeItem(path, isFolder);
    Append(item);
    return item;
}

void CThumbnailList::Append(Item item)
{
    const Lock lock = Hold();
    m_items.push_back(std::move(item));
}

CThumbnailList::Item CThumbnailList::Find(const std::string& path) const
{
    const Lock lock = Hold();
    for (const Item& item : m_items)
        if (item->HasPath(path)) return item;
    return nullptr;
}

// Compares pointers, not paths; an item that is not in the list is ignored.
void CThumbnailList::Remove(const Item& item)
{
    const Lock lock = Hold();
    auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it != m_items.end()) m_items.erase(it);
}

void CThumbnailList::RemoveAll()
{
    const Lock lock = Hold();
    m_items.clear();
}

size_t CThumbnailList::size() const
{
    const Lock lock = Hold();
    return m_items.size();
}

bool CThumbnailList::empty() const
{
    const Lock lock = Hold();
    return m_items.empty();
}

CThumbnailList::Items CThumbnailList::Snapshot() const
{
    const Lock lock = Hold();
    return m_items;
}

bool CThumbnailList::Sort(ThumbnailLess less)
{
    const Lock lock = Hold();
    const auto byLess = [less](const Item& a, const Item& b) { return less(a.get(), b.get()); };
    // Equal neighbours count as sorted, just as the stable sort would leave them: keys 1, 2, 2
    // return false, while 2, 1, 2 become 1, 2, 2 and return true.
    if (std::is_sorted(m_items.begin(), m_items.end(), byLess)) return false;
    std::stable_sort(m_items.begin(), m_items.end(), byLess);
    return true;
}
