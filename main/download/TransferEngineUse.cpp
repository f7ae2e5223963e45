/*
 * One atomic value records who holds the engine. Taking swaps None for the user and releasing
 * swaps that user back, so a mismatch changes nothing.
 */
#include "main/download/TransferEngineUse.h"

#include <atomic>

namespace {

std::atomic<TransferEngineUser> g_holder{TransferEngineUser::None};

}  // namespace

bool TryTakeTransferEngine(TransferEngineUser user)
{
    // None marks the free engine, so taking it as None would succeed without holding anything.
    if (user == TransferEngineUser::None) return false;
    TransferEngineUser expected = TransferEngineUser::None;
    return g_holder.compare_exchange_strong(expected, user);
}

void ReleaseTransferEngine(TransferEngineUser user)
{
    if (user == TransferEngineUser::None) return;
    TransferEngineUser expected = user;
    (void)g_holder.compare_exchange_strong(expected, TransferEngineUser::None);
}

TransferEngineUser TransferEngineHolder() { return g_holder.load(); }
