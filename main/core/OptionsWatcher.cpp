#include "main/core/OptionsWatcher.h"

#include <functional>
#include <set>
#include <vector>

namespace {

// Ordered by address, each watcher once.
std::set<COptionsWatcher*, std::less<>>& Watchers()
{
    static std::set<COptionsWatcher*, std::less<>> watchers;
    return watchers;
}

// Calls every watcher that is still registered when its turn comes, so a handler may create
// or destroy watchers while a broadcast runs.
void Broadcast(void (COptionsWatcher::*handler)())
{
    const std::vector<COptionsWatcher*> snapshot(Watchers().begin(), Watchers().end());
    for (COptionsWatcher* watcher : snapshot)
        if (Watchers().count(watcher)) (watcher->*handler)();
}

}  // namespace

COptionsWatcher::COptionsWatcher() { Watchers().insert(this); }

COptionsWatcher::~COptionsWatcher() { Watchers().erase(this); }

void COptionsWatcher::BroadcastSave() { Broadcast(&COptionsWatcher::OnSaveOptions); }

void COptionsWatcher::BroadcastChanged() { Broadcast(&COptionsWatcher::OnOptionsChanged); }
