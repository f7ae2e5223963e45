// The base of every window or engine that keeps settings of its own: before the preferences
// open, every watcher saves its settings; after they close with OK, every watcher reloads.
#pragma once

class COptionsWatcher
{
public:
    COptionsWatcher();
    virtual ~COptionsWatcher();
    COptionsWatcher(const COptionsWatcher&) = delete;
    COptionsWatcher& operator=(const COptionsWatcher&) = delete;

    // Re-read the owner's settings after the preferences changed.
    virtual void OnOptionsChanged() = 0;
    // Write the owner's settings to the registry.
    virtual void OnSaveOptions() = 0;

    static void BroadcastSave();
    static void BroadcastChanged();
};
