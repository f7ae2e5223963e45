/*
 * Checks that option broadcasts reach watchers while they exist and skip those already destroyed,
 * even in mid-broadcast. Recorders register through their base class and append to one shared log,
 * whose length gives the number of calls. The log must outlive them, as they hold it by reference.
 */
#include "main/core/OptionsWatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Recorder : COptionsWatcher
{
    explicit Recorder(std::vector<std::string>& log, std::string name)
        : m_log(log), m_name(std::move(name))
    {
    }
    void OnOptionsChanged() override
    {
        m_log.push_back(m_name + " changed");
        if (onChanged) onChanged();
    }
    void OnSaveOptions() override { m_log.push_back(m_name + " saved"); }
    std::function<void()> onChanged;
    std::vector<std::string>& m_log;
    std::string m_name;
};

}  // namespace

TEST(OptionsWatcherTest, BroadcastsReachTheLivingWatchersOnly)
{
    std::vector<std::string> log;
    COptionsWatcher::BroadcastSave();  // nobody there: nothing happens
    EXPECT_TRUE(log.empty());

    auto a = std::make_unique<Recorder>(log, "a");
    auto b = std::make_unique<Recorder>(log, "b");
    COptionsWatcher::BroadcastSave();
    EXPECT_EQ(log.size(), 2u);

    // A watcher destroyed by another's handler during the broadcast is not called.
    log.clear();
    auto* bRaw = b.get();
    auto* aRaw = a.get();
    // Relies on the watcher at the lower address being called first. In the reverse order both
    // would log before the reset, giving 2 entries instead of 1.
    Recorder* firstCalled = aRaw < bRaw ? aRaw : bRaw;
    std::unique_ptr<Recorder>& other = firstCalled == aRaw ? b : a;
    firstCalled->onChanged = [&] { other.reset(); };
    COptionsWatcher::BroadcastChanged();
    EXPECT_EQ(log.size(), 1u);

    log.clear();
    a.reset();
    b.reset();
    COptionsWatcher::BroadcastChanged();
    EXPECT_TRUE(log.empty());
}
