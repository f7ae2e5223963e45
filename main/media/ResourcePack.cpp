/*
 * Gives the resource pack interface fixed, empty answers: lookups return null or no value, the
 * parsing and locating functions return no value, and the building functions return empty strings.
 * No function here reads its arguments or keeps any state, so the order of calls makes no
 * difference.
 */
#include "main/media/ResourcePack.h"

namespace media {

ResourceKey ResourceKey::Named(std::string_view) { return {}; }
std::string ResourceKey::NameUtf8() const { return {}; }
int CompareKeys(const ResourceKey&, const ResourceKey&) { return 0; }
bool SameKey(const ResourceKey&, const ResourceKey&) { return false; }
// The error string is left untouched, so a caller that shows it must have set it beforehand.
std::optional<ResourceTree> LoadResourceTree(std::span<const uint8_t>, uint32_t, std::string*)
{
    return std::nullopt;
}
std::string BuildResourceSection(const ResourceTree&, uint32_t, uint32_t, uint32_t*) { return {}; }
std::string EncodeStringBlock(const std::array<std::string, 16>&) { return {}; }
std::optional<std::array<std::string, 16>> DecodeStringBlock(std::string_view) { return std::nullopt; }
std::optional<ShowParts> LocateShowParts(const std::string&, std::string*) { return std::nullopt; }
std::optional<ShowParts> LocateShowParts(std::span<const uint8_t>, std::string*) { return std::nullopt; }
std::optional<ResourcePack> ResourcePack::Read(const std::string&, std::string*) { return std::nullopt; }
std::optional<ResourcePack> ResourcePack::FromBytes(std::span<const uint8_t>, std::string*)
{
    return std::nullopt;
}
const std::string* ResourcePack::Find(const ResourceKey&, const ResourceKey&) const { return nullptr; }
std::optional<std::string> ResourcePack::String(uint32_t) const { return std::nullopt; }

}  // namespace media
