/*
 * Answers resource update requests with failure: Open returns no updater, while the update, commit
 * and size functions return false without touching a file. ResourceLastError stays 0, so it cannot
 * tell one failure from another.
 */
#include "main/media/ResourceUpdater.h"

namespace media {

uint32_t ResourceLastError() { return 0; }
CResourceUpdater::~CResourceUpdater() = default;
std::unique_ptr<CResourceUpdater> CResourceUpdater::Open(const std::string&, bool) { return nullptr; }
bool CResourceUpdater::Update(CResourceUpdater*, const ResourceKey&, const ResourceKey&, uint16_t,
                              const void*, uint32_t)
{
    return false;
}
bool CResourceUpdater::Commit(std::unique_ptr<CResourceUpdater>, bool) { return false; }
bool CResourceUpdater::CommitPe() { return false; }
bool CResourceUpdater::CommitPack() { return false; }
bool FixPeImageSizes(const std::string&) { return false; }

}  // namespace media
