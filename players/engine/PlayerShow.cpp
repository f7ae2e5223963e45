/*
 * Opens the show appended to a player program and hands out its parts. Open reads the settings
 * block first, then the pack's directory, and checks one against the other before it gives the
 * caller an object. Item, Music and Name then go back to the pack for the part they are asked for.
 * The free functions work from a path alone and need no opened show.
 */
#include "players/engine/PlayerShow.h"

#include <sys/stat.h>

namespace players {

namespace {

std::string Describe(const std::string& what, const std::string& reason)
{
    return reason.empty() ? what : what + ": " + reason;
}

}  // namespace

CPlayerShow::Status CPlayerShow::Open(const std::string& path, std::unique_ptr<CPlayerShow>& show,
                                      std::string& error)
{
    // Cleared first, so every early return leaves a null show, and NoShow comes back with no stale
    // error text.
    show.reset();
    error.clear();
    media::PayloadReadResult read = media::ReadSlideshowPayloadFile(path);
    switch (read.status) {
        case media::PayloadReadResult::Status::Ok:
            break;
        case media::PayloadReadResult::Status::NoShow:
            // The bare program ends with its own resources. Anything else at the end is a show
            // cut short or one with bytes added behind it: a half-copied show must not look as
            // if nothing happened.
            if (EndsWithOwnResources(path)) return Status::NoShow;
            error =
                "its end is missing or something was added behind it (a copy that did not "
                "finish?)";
            return Status::Damaged;
        case media::PayloadReadResult::Status::Damaged:
            error = Describe("the show's settings are damaged", read.error);
            return Status::Damaged;
        case media::PayloadReadResult::Status::Unreadable:
            error = Describe("the show cannot be read", read.error);
            return Status::Damaged;
    }
    // Must come before the item loop below, which narrows each resource number to 16 bits.
    if (read.payload.extensions.size() > size_t(kMaxShowItems)) {
        error = "the show names more items than a show can hold";
        return Status::Damaged;
    }

    // Filled in privately and moved to show only after the last check, so a refused show never
    // reaches the caller.
    auto result = std::make_unique<CPlayerShow>();
    result->m_payload = std::move(read.payload);
    std::string packError;
    // Only the pack's directory is read: each item's bytes are read when it is shown, so a
    // show of hundreds of camera pictures starts at once and holds one of them at a time.
    result->m_pack = media::ResourcePack::ReadIndex(path, &packError);
    if (!result->m_pack) {
        error = Describe("the show's pictures are damaged", packError);
        return Status::Damaged;
    }
    // Items count from 0 here but from 1 in the message: with items starting at resource 129, a
    // missing resource 131 is i = 2 and is reported as item 3.
    for (int i = 0; i < result->ItemCount(); ++i) {
        if (!result->Has(uint16_t(kFirstItemResource + i))) {
            error = "item " + std::to_string(i + 1) + " of " + std::to_string(result->ItemCount()) +
                    " is missing from the show";
            return Status::Damaged;
        }
    }
    if (result->m_payload.playMusic && !result->Has(kMusicResource)) {
        error = "the show's music is missing";
        return Status::Damaged;
    }
    show = std::move(result);
    return Status::Ok;
}

// Scans the directory records without loading any bytes. It uses m_pack unchecked, so it may be
// called only once the pack has been read.
bool CPlayerShow::Has(uint16_t id) const
{
    for (const media::ResourceRecord& record : m_pack->Records())
        if (media::SameKey(record.type, media::ResourceKey(kRawDataType)) &&
            media::SameKey(record.name, media::ResourceKey(id)))
            return true;
    return false;
}

std::optional<std::string> CPlayerShow::Item(int index) const
{
    if (!m_pack || index < 0 || index >= ItemCount()) return std::nullopt;
    return m_pack->Load(media::ResourceKey(kRawDataType),
                        media::ResourceKey(uint16_t(kFirstItemResource + index)));
}

// The setting decides, not the pack: with playMusic off this gives nothing even if a music
// resource is there.
std::optional<std::string> CPlayerShow::Music() const
{
    if (!m_pack || !m_payload.playMusic) return std::nullopt;
    return m_pack->Load(media::ResourceKey(kRawDataType), media::ResourceKey(kMusicResource));
}

std::string CPlayerShow::Name() const
{
    if (!m_pack) return {};
    return m_pack->String(kShowNameText).value_or(std::string());
}

// Runs none of Open's checks on settings or items, so it can name a show that Open refuses.
std::string ShowName(const std::string& path)
{
    const std::optional<media::ResourcePack> pack = media::ResourcePack::ReadIndex(path);
    return pack ? pack->String(kShowNameText).value_or(std::string()) : std::string();
}

bool EndsWithOwnResources(const std::string& path)
{
    struct stat info = {};
    // A file that cannot be examined counts as not ending in resources, which makes Open answer
    // Damaged rather than NoShow.
    if (::stat(path.c_str(), &info) != 0) return false;
    return platform::ResourceModule::LoadEndingAt(path, uint64_t(info.st_size)) != nullptr;
}

std::shared_ptr<const platform::ResourceModule> ProgramResources(const std::string& path)
{
    const std::optional<media::ShowParts> parts = media::LocateShowParts(path);
    std::shared_ptr<const platform::ResourceModule> module =
        parts ? platform::ResourceModule::LoadEndingAt(path, parts->programEnd) : nullptr;
    // Callers get an empty module instead of null, whether the parts were not located or no
    // container ends there.
    return module ? module : std::make_shared<const platform::ResourceModule>();
}

}  // namespace players
