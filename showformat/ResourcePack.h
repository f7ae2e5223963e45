// The resource tree of a built show or installer: the directory, names, data entries and data
// of a resource section. On the player programs it sits after the program's own container as
// a pack with a fixed trailer (docs/show-format.md); the resource updater writes the same
// bytes into the ".rsrc" section of PE images. Also the string blocks and the finding of the
// parts (program, pack, payload) of a show file.
#pragma once

#include "platform/Resources.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace media {

// Language of every resource the show builder adds (English, United States).
inline constexpr uint16_t kShowLanguage = 1033;
// The trailer after a pack: pack offset (8), pack size (8), magic "LumbrPak" (8).
inline constexpr size_t kPackTrailerSize = 24;
inline constexpr char kPackMagic[] = "LumbrPak";

// A resource type or name: an integer id (up to 0xFFFF) or a UTF-16 name that compares
// without regard to case.
struct ResourceKey
{
    uint16_t id = 0;
    std::u16string name;  // a name when not empty

    ResourceKey() = default;
    ResourceKey(uint16_t number) : id(number) {}
    // The name's text (UTF-8); a name of digits stays a name.
    static ResourceKey Named(std::string_view text);
    bool IsNamed() const { return !name.empty(); }
    std::string NameUtf8() const;
};

// Sort order of the tree: names before ids, names case-insensitively, ids ascending.
int CompareKeys(const ResourceKey& a, const ResourceKey& b);
bool SameKey(const ResourceKey& a, const ResourceKey& b);

struct ResourceRecord
{
    ResourceKey type;
    ResourceKey name;
    uint16_t language = 0;
    uint32_t codePage = 0;
    uint32_t reserved = 0;
    std::string data;
    // Where the bytes lie in the section they were loaded from, and how many there are (the
    // data may be left unread).
    uint64_t dataOffset = 0;
    uint32_t dataSize = 0;
};

// The header fields of a directory read from an existing tree, kept for the rebuilt one.
struct DirectoryInfo
{
    int level = 0;  // 0 root, 1 a type's directory of names, 2 a name's directory of languages
    ResourceKey type;
    ResourceKey name;
    uint32_t characteristics = 0;
    uint32_t timeDateStamp = 0;
    uint16_t majorVersion = 0;
    uint16_t minorVersion = 0;
};

struct ResourceTree
{
    std::vector<ResourceRecord> records;
    std::vector<DirectoryInfo> directories;
    // Every distinct name once (case-insensitively), in the order first met: the order of the
    // section's name area. Records carry the spelling interned here.
    std::vector<std::u16string> names;

    // The key with a name replaced by its interned spelling (interning it when new).
    ResourceKey Intern(const ResourceKey& key);
};

// Loads a tree from a section's bytes. Data entries give addresses: virtualAddress is the
// section's (0 for a pack). Nothing, with the reason, when any offset, count or size lies
// outside the bytes.
// copyData false leaves every record's data empty (dataOffset and dataSize say where it is).
std::optional<ResourceTree> LoadResourceTree(std::span<const uint8_t> section,
                                             uint32_t virtualAddress, std::string* error = nullptr,
                                             bool copyData = true);

// The section bytes of a tree: records sorted and grouped, directories first, then the names
// in the tree's order (unused ones dropped, missing ones added), then the data, each 4-aligned;
// data entries addressed from virtualAddress. New directories carry timeStamp. totalSize
// receives the size before padding; the result is padded with zeros to a multiple of
// alignment (1 for none).
std::string BuildResourceSection(const ResourceTree& tree, uint32_t virtualAddress,
                                 uint32_t alignment, uint32_t timeStamp,
                                 uint32_t* totalSize = nullptr);
// The pack and its trailer for a pack that starts at offset packOffset of its file.
std::string BuildPack(const ResourceTree& tree, uint64_t packOffset);

// A string block: 16 entries, id = (block - 1) * 16 + position, each a uint16 count of
// UTF-16LE units and the units. Texts are UTF-8.
inline uint16_t StringBlockOf(uint32_t id) { return uint16_t(id / 16 + 1); }
std::string EncodeStringBlock(const std::array<std::string, 16>& texts);
std::optional<std::array<std::string, 16>> DecodeStringBlock(std::string_view bytes);

// Where the parts of a built show or installer lie in its file.
struct ShowParts
{
    uint64_t fileSize = 0;
    // Where the program with its own container ends: the pack's start, or the payload's, or
    // the end of the file.
    uint64_t programEnd = 0;
    bool hasPack = false;
    uint64_t packOffset = 0, packSize = 0;
    bool hasPayload = false;
    uint64_t payloadOffset = 0;
};

// Finds the parts from the end of the file (payload trailer, pack trailer). Nothing, with the
// reason, when the file cannot be read or a trailer points outside the file.
std::optional<ShowParts> LocateShowParts(const std::string& path, std::string* error = nullptr);
// The same on a file's bytes (for the fuzz target and the tests).
std::optional<ShowParts> LocateShowParts(std::span<const uint8_t> file,
                                         std::string* error = nullptr);

// A pack read from a file, for the players and the installer: resources found by type and id
// whatever their language.
class ResourcePack
{
public:
    // The pack of a built show or installer; an empty pack when the file carries none.
    static std::optional<ResourcePack> Read(const std::string& path, std::string* error = nullptr);
    // A pack from its bytes (without trailer).
    static std::optional<ResourcePack> FromBytes(std::span<const uint8_t> bytes,
                                                 std::string* error = nullptr);

    // The pack of a file with its directory only: nothing of the resources' bytes is held,
    // Load reads one when it is asked for (a show's pictures and movies can be far larger
    // than the memory a player should take). Find gives nothing on such a pack.
    static std::optional<ResourcePack> ReadIndex(const std::string& path,
                                                 std::string* error = nullptr);
    // The bytes of a resource whatever its language: from memory, or read from the file for
    // a pack read by ReadIndex; nothing when it is missing or cannot be read.
    std::optional<std::string> Load(const ResourceKey& type, const ResourceKey& id) const;

    // The bytes of a resource held in memory (a pack read whole).
    const std::string* Find(const ResourceKey& type, const ResourceKey& id) const;
    // A string resource through its block; nothing when the block is missing or damaged.
    std::optional<std::string> String(uint32_t id) const;
    const std::vector<ResourceRecord>& Records() const { return m_tree.records; }

private:
    const ResourceRecord* Record(const ResourceKey& type, const ResourceKey& id) const;

    ResourceTree m_tree;
    // For a pack read by ReadIndex: its file and where the pack starts in it.
    std::string m_path;
    uint64_t m_packOffset = 0;
    bool m_indexOnly = false;
};

}  // namespace media
