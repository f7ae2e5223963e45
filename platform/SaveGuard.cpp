/*
 * Lets saves overlap under one shared lock until an exclusive lock stops them.
 */
#include "platform/SaveGuard.h"

#include <shared_mutex>

namespace platform {

namespace {
std::shared_mutex& Guard()
{
    static std::shared_mutex guard;
    return guard;
}
}  // namespace

SaveScope::SaveScope() { Guard().lock_shared(); }

SaveScope::~SaveScope() { Guard().unlock_shared(); }

// Never unlocked; calling it while holding a SaveScope would deadlock.
void BlockSavesForever() { Guard().lock(); }

}  // namespace platform
