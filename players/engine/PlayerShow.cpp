#include "players/engine/PlayerShow.h"

#include <cstdio>
#include <fstream>

#include "platform/ByteReader.h"

namespace players {

namespace {

constexpr size_t kContainerTrailer = 32;
constexpr char kContainerMagic[] = "LumbrRes";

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
            error = "item " + std::to_string(i + 1) + " of " +
                    std::to_string(result->ItemCount()) + " is missing from the show";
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
    auto empty = std::make_shared<const platform::ResourceModule>();
    const std::optional<media::ShowParts> parts = media::LocateShowParts(path);
    if (!parts || parts->programEnd < kContainerTrailer) return empty;

    std::ifstream file(path, std::ios::binary);
    if (!file) return empty;
    uint8_t trailer[kContainerTrailer];
    file.seekg(std::streamoff(parts->programEnd - kContainerTrailer));
    if (!file.read(reinterpret_cast<char*>(trailer), sizeof trailer)) return empty;
    if (std::string(reinterpret_cast<const char*>(trailer + 24), 8) != kContainerMagic) return empty;
    const uint64_t size = platform::Load64(trailer, true);
    // The reader refuses containers above 1 GiB; a size past the program is not ours.
    if (size < kContainerTrailer || size > parts->programEnd || size > (uint64_t(1) << 30))
        return empty;
    std::string bytes(size_t(size), '\0');
    file.seekg(std::streamoff(parts->programEnd - size));
    if (!file.read(bytes.data(), std::streamsize(size))) return empty;
    auto module = platform::ResourceModule::FromBytes(std::move(bytes));
    return module ? module : empty;
}

}  // namespace players
