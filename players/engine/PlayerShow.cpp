#include "players/engine/PlayerShow.h"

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
    show.reset();
    error.clear();
    media::PayloadReadResult read = media::ReadSlideshowPayloadFile(path);
    switch (read.status) {
        case media::PayloadReadResult::Status::Ok:
            break;
        case media::PayloadReadResult::Status::NoShow:
            return Status::NoShow;
        case media::PayloadReadResult::Status::Damaged:
            error = Describe("the show's settings are damaged", read.error);
            return Status::Damaged;
        case media::PayloadReadResult::Status::Unreadable:
            error = Describe("the show cannot be read", read.error);
            return Status::Damaged;
    }
    if (read.payload.extensions.size() > size_t(kMaxShowItems)) {
        error = "the show names more items than a show can hold";
        return Status::Damaged;
    }

    auto result = std::make_unique<CPlayerShow>();
    result->m_payload = std::move(read.payload);
    std::string packError;
    result->m_pack = media::ResourcePack::Read(path, &packError);
    if (!result->m_pack) {
        error = Describe("the show's pictures are damaged", packError);
        return Status::Damaged;
    }
    for (int i = 0; i < result->ItemCount(); ++i) {
        if (!result->Item(i)) {
            error = "item " + std::to_string(i + 1) + " of " + std::to_string(result->ItemCount()) +
                    " is missing from the show";
            return Status::Damaged;
        }
    }
    if (result->m_payload.playMusic && !result->Music()) {
        error = "the show's music is missing";
        return Status::Damaged;
    }
    show = std::move(result);
    return Status::Ok;
}

const std::string* CPlayerShow::Item(int index) const
{
    if (!m_pack || index < 0 || index >= ItemCount()) return nullptr;
    return m_pack->Find(media::ResourceKey(kRawDataType),
                        media::ResourceKey(uint16_t(kFirstItemResource + index)));
}

const std::string* CPlayerShow::Music() const
{
    if (!m_pack || !m_payload.playMusic) return nullptr;
    return m_pack->Find(media::ResourceKey(kRawDataType), media::ResourceKey(kMusicResource));
}

std::string CPlayerShow::Name() const
{
    if (!m_pack) return {};
    return m_pack->String(kShowNameText).value_or(std::string());
}

std::shared_ptr<const platform::ResourceModule> ProgramResources(const std::string& path)
{
    const std::optional<media::ShowParts> parts = media::LocateShowParts(path);
    std::shared_ptr<const platform::ResourceModule> module =
        parts ? platform::ResourceModule::LoadEndingAt(path, parts->programEnd) : nullptr;
    return module ? module : std::make_shared<const platform::ResourceModule>();
}

}  // namespace players
