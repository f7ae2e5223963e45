/*
 * Reads and writes the resource tree that a show carries behind its program, and finds where
 * program, pack and payload lie in the file. Locate works from the end of the file backwards;
 * TreeLoader turns the bytes of a pack into a flat list of records, and BuildResourceSection sorts
 * such a list and lays it out as nested directories again. ResourcePack answers lookups from the
 * loaded records, or in index mode goes back to the file for the data. Sorting, grouping and
 * lookup share CompareKeys, so they agree on which keys are equal.
 */
#include "showformat/ResourcePack.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>

#include "showformat/ShowPayload.h"
#include "showformat/ShowFileIo.h"
#include "platform/ByteReader.h"

namespace media {

namespace {

using showio::SetError;

// Has two uses in a directory entry: in the first field it marks the offset of a name instead of a
// number, in the second the offset of a subdirectory instead of a data entry.
constexpr uint32_t kHighBit = 0x80000000u;
constexpr size_t kDirectoryHeaderSize = 16;
constexpr size_t kEntrySize = 8;
constexpr size_t kDataEntrySize = 16;

// Case folding for names: letters of ASCII and Latin-1 compare as their capitals, as the
// resource names of programs are compared.
char16_t Fold(char16_t c)
{
    if (c >= u'a' && c <= u'z') return char16_t(c - 32);
    // 0xE0 becomes 0xC0 and so on up to 0xFE. 0xF7 is the division sign, not a letter, and would
    // otherwise equal the multiplication sign at 0xD7.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
    return c;
}

// Compares unit by unit after folding; when one name is the beginning of the other, the shorter
// comes first, so "AB" stands before "abc".
int CompareNames(const std::u16string& a, const std::u16string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = Fold(a[i]), y = Fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Damaged input never fails; it leaves U+FFFD in the result. After a broken or cut sequence only
// the lead byte is skipped, so the bytes behind it are decoded afresh: C3 41 gives U+FFFD and then
// "A".
std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = uint8_t(text[i]);
        uint32_t cp = 0xFFFD;
        size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            n = 3;
        } else if ((c & 0xF8) == 0xF0) {
            n = 4;
        }
        if (n > 1) {
            if (i + n > text.size()) {
                n = 1;
            } else {
                // The mask keeps the lead byte's own bits: 0x1F for two bytes, 0x0F for three,
                // 0x07 for four. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
                cp = c & (0x7F >> n);
                for (size_t k = 1; k < n; ++k) {
                    const uint8_t d = uint8_t(text[i + k]);
                    if ((d & 0xC0) != 0x80) {
                        cp = 0xFFFD;
                        n = 1;
                        break;
                    }
                    cp = cp << 6 | (d & 0x3F);
                }
            }
        }
        i += n;
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            // Above 0xFFFF a code point becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
            // whose upper and lower ten bits give D83D and DE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp > 0x10FFFF ? 0xFFFD : cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        // A high surrogate is joined only with a low one right behind it, and the ++i below
        // consumes that second half. A lone half becomes U+FFFD, so such a name does not survive
        // the way to UTF-8 and back.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | cp >> 6);
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | cp >> 12);
            out += char(0x80 | (cp >> 6 & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | cp >> 18);
            out += char(0x80 | (cp >> 12 & 0x3F));
            out += char(0x80 | (cp >> 6 & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Rounds up to a multiple of four: 5 becomes 8, while 0 and 8 stay.
uint32_t Align4(uint64_t n) { return uint32_t((n + 3) & ~uint64_t(3)); }

// Walks a section three levels deep. Every offset is checked against the section; the number
// of leaves and the bytes copied are bounded by the section's size, so that directories that
// share subdirectories cannot multiply the work.
class TreeLoader
{
public:
    // Keeps a view of the section and a reference to the tree, so both must outlive the loader.
    // virtualAddress is what the data addresses in the section count from; it is 0 for a pack.
    TreeLoader(std::span<const uint8_t> section, uint32_t virtualAddress, ResourceTree& tree,
               bool copyData)
        : m_section(section), m_va(virtualAddress), m_tree(tree), m_copyData(copyData)
    {
    }

    bool Load(std::string* error)
    {
        if (!Directory(0, 0, {}, {}, error)) return false;
        return true;
    }

private:
    // Level 0 lists the types, level 1 the names of a type, level 2 the languages of a name. The
    // keys met on the way down are passed along, since a leaf itself does not say what it belongs
    // to. A failure at any depth ends the whole load.
    bool Directory(uint32_t offset, int level, const ResourceKey& type, const ResourceKey& name,
                   std::string* error)
    {
        // Each call has its own reader, so following a subdirectory does not move the place where
        // the parent goes on reading its entries.
        platform::ByteReader r(m_section);
        if (!r.Seek(offset) || r.Remaining() < kDirectoryHeaderSize) {
            SetError(error, "damaged resources: a directory lies outside the section");
            return false;
        }
        DirectoryInfo info;
        info.level = level;
        info.type = type;
        info.name = name;
        info.characteristics = r.U32();
        info.timeDateStamp = r.U32();
        info.majorVersion = r.U16();
        info.minorVersion = r.U16();
        // The header counts named and numbered entries separately. Only the sum matters here,
        // because the high bit of each entry tells which kind it is.
        const size_t count = size_t(r.U16()) + r.U16();
        if (count > r.Remaining() / kEntrySize) {
            SetError(error, "damaged resources: a directory's entries run past the section");
            return false;
        }
        // Recorded before the entries are read, so that a directory without entries keeps its
        // header values too. BuildResourceSection looks them up again by level, type and name.
        m_tree.directories.push_back(info);
        for (size_t i = 0; i < count; ++i) {
            const uint32_t nameField = r.U32();
            const uint32_t target = r.U32();
            // This counter runs over the whole tree, not one directory. A section of 4096 bytes
            // has room for 512 entries, so visiting a 513th means that some were visited twice.
            if (++m_entries > m_section.size() / kEntrySize) {
                SetError(error, "damaged resources: directories repeat one another");
                return false;
            }
            ResourceKey key;
            if (nameField & kHighBit) {
                auto named = Name(nameField & ~kHighBit, error);
                if (!named) return false;
                key = *named;
            } else {
                key = ResourceKey(uint16_t(nameField));
            }
            if (level < 2) {
                // Only subdirectories are followed above the languages.
                if (!(target & kHighBit)) continue;
                // The key found at level 0 is the type and the one at level 1 the name. A
                // directory at level 1 gets an empty name, because its own entries are what supply
                // the names.
                const ResourceKey& nextType = level == 0 ? key : type;
                const ResourceKey& nextName = level == 1 ? key : ResourceKey();
                if (!Directory(target & ~kHighBit, level + 1, nextType, nextName, error)) {
                    return false;
                }
            } else if (!(target & kHighBit)) {
                // At the third level the entry's number is the language. An entry that points to
                // yet another subdirectory is passed over.
                if (!Leaf(target, type, name, uint16_t(nameField), error)) return false;
            }
        }
        return true;
    }

    // A name is a 16-bit count followed by that many UTF-16 units, without a terminator. The seek
    // and both reads are checked together by one ok() before the units are used; a count of 0 is
    // refused as well.
    std::optional<ResourceKey> Name(uint32_t offset, std::string* error)
    {
        platform::ByteReader r(m_section);
        r.Seek(offset);
        const uint16_t count = r.U16();
        const std::span<const uint8_t> units = r.Bytes(size_t(count) * 2);
        if (!r.ok() || count == 0) {
            SetError(error, "damaged resources: a name lies outside the section");
            return std::nullopt;
        }
        ResourceKey key;
        key.name.resize(count);
        for (size_t i = 0; i < count; ++i) key.name[i] = platform::Load16(&units[2 * i], true);
        // Hands back the spelling the tree met first, so names that differ only in case end up
        // written alike.
        return m_tree.Intern(key);
    }

    bool Leaf(uint32_t offset, const ResourceKey& type, const ResourceKey& name, uint16_t language,
              std::string* error)
    {
        platform::ByteReader r(m_section);
        r.Seek(offset);
        const uint32_t address = r.U32();
        const uint32_t size = r.U32();
        const uint32_t codePage = r.U32();
        const uint32_t reserved = r.U32();
        // The address is compared with m_va before the subtraction, which could wrap otherwise.
        // The sum is taken in 64 bits: an offset of 0xFFFFFFF0 and a size of 0x20 would come to
        // 0x10 in 32 bits and pass.
        if (!r.ok() || address < m_va || uint64_t(address - m_va) + size > m_section.size()) {
            SetError(error, "damaged resources: a resource's data lie outside the section");
            return false;
        }
        // Counted even when no data are copied, so an index and a full read accept the same packs.
        // The count of leaves bounds the records of size 0, which add nothing to this sum.
        m_copied += size;
        if (++m_leaves > m_section.size() / kDataEntrySize || m_copied > m_section.size()) {
            SetError(error, "damaged resources: resources share their data");
            return false;
        }
        ResourceRecord record;
        record.type = type;
        record.name = name;
        record.language = language;
        record.codePage = codePage;
        record.reserved = reserved;
        // Relative to the start of the section; ResourcePack::Load adds the place of the pack in
        // the file to it.
        record.dataOffset = address - m_va;
        record.dataSize = size;
        if (m_copyData) {
            record.data.assign(reinterpret_cast<const char*>(&m_section[address - m_va]), size);
        }
        m_tree.records.push_back(std::move(record));
        return true;
    }

    std::span<const uint8_t> m_section;
    uint32_t m_va;
    ResourceTree& m_tree;
    size_t m_entries = 0;
    size_t m_leaves = 0;
    uint64_t m_copied = 0;
    bool m_copyData;
};

// One directory level of the sorted records: [begin, end) share the key.
struct Group
{
    size_t begin, end;
};

// Splits [begin, end) into runs of neighbours that are the same. The records must already be
// sorted by that key, or one key would yield several groups. Keys A, A, B give {0, 2} and {2, 3};
// an empty range gives no group, and no group is empty.
template <typename SameFn>
std::vector<Group> GroupRecords(const std::vector<const ResourceRecord*>& records, size_t begin,
                                size_t end, SameFn same)
{
    std::vector<Group> groups;
    for (size_t i = begin; i < end;) {
        size_t j = i + 1;
        while (j < end && same(*records[i], *records[j])) ++j;
        groups.push_back({i, j});
        i = j;
    }
    return groups;
}

// Writes little-endian numbers at absolute positions. It overwrites and never grows the string, so
// the string must have its full size before the first write.
class SectionWriter
{
public:
    explicit SectionWriter(std::string& out) : m_out(out) {}
    void U16(size_t at, uint16_t v) { platform::Store16(Byte(at), v, true); }
    void U32(size_t at, uint32_t v) { platform::Store32(Byte(at), v, true); }

private:
    uint8_t* Byte(size_t at) { return reinterpret_cast<uint8_t*>(&m_out[at]); }
    std::string& m_out;
};

// Reads length bytes at offset of a file or of bytes in memory; false when they are not all
// there.
using ReadFn = std::function<bool(uint64_t offset, size_t length, uint8_t* out)>;

// Expects program, pack, pack trailer and payload in this order, the last three optional or absent
// together with their marks. The payload is looked for first, because its start is where the
// trailer of a pack must end. A file with neither is a valid result whose program fills it all;
// only failed reads and a contradictory trailer are errors.
std::optional<ShowParts> Locate(uint64_t size, const ReadFn& read, std::string* error)
{
    ShowParts parts;
    parts.fileSize = size;
    uint64_t end = size;
    uint8_t tail[8];
    if (size >= 8) {
        if (!read(size - 8, 8, tail)) {
            SetError(error, "cannot read the end of the file");
            return std::nullopt;
        }
        // The last eight bytes are the offset of the payload and its magic. The offset is signed
        // and may not lie beyond these eight bytes.
        const int32_t offset = int32_t(platform::Load32(tail, true));
        // A magic with an offset outside the file is not a payload of ours.
        if (int32_t(platform::Load32(tail + 4, true)) == kPayloadMagic && offset >= 0 &&
            uint64_t(offset) <= size - 8) {
            parts.hasPayload = true;
            parts.payloadOffset = uint64_t(offset);
            end = parts.payloadOffset;
        }
    }
    parts.programEnd = end;
    if (end < kPackTrailerSize) return parts;
    uint8_t trailer[kPackTrailerSize];
    if (!read(end - kPackTrailerSize, kPackTrailerSize, trailer)) {
        SetError(error, "cannot read the end of the program");
        return std::nullopt;
    }
    if (std::memcmp(trailer + 16, kPackMagic, 8) != 0) return parts;
    const uint64_t packOffset = platform::Load64(trailer, true);
    const uint64_t packSize = platform::Load64(trailer + 8, true);
    const uint64_t packEnd = end - kPackTrailerSize;
    // The pack must fill the space up to its trailer exactly. With a trailer of 24 bytes and a
    // payload at 900, packEnd is 876, so a pack at 600 must state a size of 276. Testing the
    // offset first keeps the subtraction from wrapping.
    if (packOffset > packEnd || packSize != packEnd - packOffset) {
        SetError(error, "damaged resource pack: its trailer points outside the file");
        return std::nullopt;
    }
    parts.hasPack = true;
    parts.packOffset = packOffset;
    parts.packSize = packSize;
    parts.programEnd = packOffset;
    return parts;
}

}  // namespace

ResourceKey ResourceKey::Named(std::string_view text)
{
    ResourceKey key;
    key.name = Utf8ToUtf16(text);
    return key;
}

std::string ResourceKey::NameUtf8() const { return Utf16ToUtf8(name); }

// Puts named keys before numbered ones, names by their folded units and numbers by value. Resource
// directories need this order, as their headers give only the count of names and the count of
// numbers that follow.
int CompareKeys(const ResourceKey& a, const ResourceKey& b)
{
    if (a.IsNamed() != b.IsNamed()) return a.IsNamed() ? -1 : 1;
    if (a.IsNamed()) return CompareNames(a.name, b.name);
    return a.id == b.id ? 0 : (a.id < b.id ? -1 : 1);
}

bool SameKey(const ResourceKey& a, const ResourceKey& b) { return CompareKeys(a, b) == 0; }

// Numbers pass through unchanged. A new name is added at the end, so the table keeps the order of
// first appearance, which BuildResourceSection follows for its name area.
ResourceKey ResourceTree::Intern(const ResourceKey& key)
{
    if (!key.IsNamed()) return key;
    for (const std::u16string& name : names) {
        if (CompareNames(name, key.name) == 0) {
            ResourceKey interned;
            interned.name = name;
            return interned;
        }
    }
    names.push_back(key.name);
    return key;
}

std::optional<ResourceTree> LoadResourceTree(std::span<const uint8_t> section,
                                             uint32_t virtualAddress, std::string* error,
                                             bool copyData)
{
    ResourceTree tree;
    TreeLoader loader(section, virtualAddress, tree, copyData);
    if (!loader.Load(error)) return std::nullopt;
    return tree;
}

// Works out all sizes first, then fills one buffer with three areas: directories mixed with data
// entries, names, and data. The offsets d and s are the lengths of the first two, so every address
// is known before anything is written.
std::string BuildResourceSection(const ResourceTree& tree, uint32_t virtualAddress,
                                 uint32_t alignment, uint32_t timeStamp, uint32_t* totalSize)
{
    std::vector<const ResourceRecord*> sorted;
    for (const ResourceRecord& record : tree.records) sorted.push_back(&record);
    // Being stable, the sort leaves records with equal type, name and language in the tree's
    // order, which makes the earliest one the record that gets written.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
        if (int c = CompareKeys(a->type, b->type)) return c < 0;
        if (int c = CompareKeys(a->name, b->name)) return c < 0;
        return a->language < b->language;
    });

    // The name area holds the names still used, in the table's order, then any name that
    // records carry without the table knowing it.
    auto contains = [](const std::vector<std::u16string>& list, const std::u16string& name) {
        return std::any_of(list.begin(), list.end(),
                           [&](const auto& n) { return CompareNames(n, name) == 0; });
    };
    std::vector<std::u16string> used;
    for (const auto* r : sorted) {
        for (const ResourceKey* key : {&r->type, &r->name}) {
            if (key->IsNamed() && !contains(used, key->name)) used.push_back(key->name);
        }
    }
    std::vector<std::u16string> names;
    for (const std::u16string& n : tree.names) {
        if (contains(used, n) && !contains(names, n)) names.push_back(n);
    }
    for (const std::u16string& n : used) {
        if (!contains(names, n)) names.push_back(n);
    }

    auto sameType = [](const ResourceRecord& a, const ResourceRecord& b) {
        return SameKey(a.type, b.type);
    };
    auto sameName = [](const ResourceRecord& a, const ResourceRecord& b) {
        return SameKey(a.name, b.name);
    };
    auto sameLanguage = [](const ResourceRecord& a, const ResourceRecord& b) {
        return a.language == b.language;
    };
    const std::vector<Group> types = GroupRecords(sorted, 0, sorted.size(), sameType);
    std::vector<std::vector<Group>> namesOfType;
    size_t nameCount = 0, languageCount = 0;
    for (const Group& t : types) {
        namesOfType.push_back(GroupRecords(sorted, t.begin, t.end, sameName));
        nameCount += namesOfType.back().size();
        for (const Group& n : namesOfType.back()) {
            languageCount += GroupRecords(sorted, n.begin, n.end, sameLanguage).size();
        }
    }

    // Each type and each name costs an entry of 8 bytes and a directory header of 16, each
    // language an entry of 8 and a data entry of 16: 24 in every case. One resource alone takes 16
    // + 3 * 24 = 88 bytes.
    const uint32_t d =
        Align4(kDirectoryHeaderSize + 24 * (types.size() + nameCount + languageCount));
    uint64_t nameBytes = 0;
    for (const auto& n : names) nameBytes += 2 * n.size() + 2;
    const uint32_t s = Align4(nameBytes);
    uint64_t dataBytes = 0;
    // Counts every record, also those that share a key with an earlier one, so the data written
    // below cannot exceed it.
    for (const auto* r : sorted) dataBytes += Align4(r->data.size());
    const uint64_t t = uint64_t(d) + s + dataBytes;
    const uint64_t align = std::max<uint32_t>(alignment, 1);
    // Rounds up to the alignment: 1000 bytes at 512 give 1024, while totalSize reports the 1000.
    // An alignment of 0 counts as 1.
    const uint64_t rawSize = (t + align - 1) / align * align;
    if (totalSize) *totalSize = uint32_t(t);

    // Starts out as zeros, so the gaps left by alignment need no writing.
    std::string out(size_t(rawSize), '\0');
    SectionWriter w(out);

    std::vector<uint32_t> nameOffsets;
    size_t at = d;
    for (const auto& n : names) {
        nameOffsets.push_back(uint32_t(at));
        w.U16(at, uint16_t(n.size()));
        for (size_t i = 0; i < n.size(); ++i) w.U16(at + 2 + 2 * i, n[i]);
        at += 2 + 2 * n.size();
    }
    // The counterpart of what TreeLoader::Directory reads: the plain id, or the offset of the name
    // with the high bit set.
    auto keyField = [&](const ResourceKey& key) -> uint32_t {
        if (!key.IsNamed()) return key.id;
        for (size_t i = 0; i < names.size(); ++i) {
            if (CompareNames(names[i], key.name) == 0) return nameOffsets[i] | kHighBit;
        }
        // Not reached for keys of the records, since names holds each name they use.
        return 0;
    };
    auto header = [&](size_t offset, int level, const ResourceKey& type, const ResourceKey& name,
                      const std::vector<const ResourceKey*>& keys) {
        uint32_t characteristics = 0, stamp = timeStamp;
        uint16_t major = 0, minor = 0;
        // A directory that was loaded keeps its old header values, found by its place in the tree;
        // a new one gets zeros and the given time stamp. The type matters from level 1 on, the
        // name only at level 2.
        for (const DirectoryInfo& info : tree.directories) {
            if (info.level != level) continue;
            if (level >= 1 && !SameKey(info.type, type)) continue;
            if (level == 2 && !SameKey(info.name, name)) continue;
            characteristics = info.characteristics;
            stamp = info.timeDateStamp;
            major = info.majorVersion;
            minor = info.minorVersion;
            break;
        }
        uint16_t named = 0, ids = 0;
        for (const ResourceKey* key : keys) ++(key->IsNamed() ? named : ids);
        w.U32(offset, characteristics);
        w.U32(offset + 4, stamp);
        w.U16(offset + 8, major);
        w.U16(offset + 10, minor);
        w.U16(offset + 12, named);
        w.U16(offset + 14, ids);
    };

    std::vector<const ResourceKey*> typeKeys;
    for (const Group& g : types) typeKeys.push_back(&sorted[g.begin]->type);
    header(0, 0, {}, {}, typeKeys);
    // next is the first free byte of the directory area and moves on depth first: a type's
    // directory, then for each of its names a directory with the data entries right behind. With
    // one resource these start at 24, 48 and 72 and end at 88, which is d.
    size_t next = kDirectoryHeaderSize + kEntrySize * types.size();
    uint64_t dataAt = 0;
    for (size_t ti = 0; ti < types.size(); ++ti) {
        const ResourceKey& type = sorted[types[ti].begin]->type;
        const size_t typeDir = next;
        w.U32(kDirectoryHeaderSize + kEntrySize * ti, keyField(type));
        w.U32(kDirectoryHeaderSize + kEntrySize * ti + 4, uint32_t(typeDir) | kHighBit);
        const std::vector<Group>& nameGroups = namesOfType[ti];
        std::vector<const ResourceKey*> nameKeys;
        for (const Group& g : nameGroups) nameKeys.push_back(&sorted[g.begin]->name);
        header(typeDir, 1, type, {}, nameKeys);
        next = typeDir + kDirectoryHeaderSize + kEntrySize * nameGroups.size();
        for (size_t ni = 0; ni < nameGroups.size(); ++ni) {
            const ResourceKey& name = sorted[nameGroups[ni].begin]->name;
            const size_t nameDir = next;
            w.U32(typeDir + kDirectoryHeaderSize + kEntrySize * ni, keyField(name));
            w.U32(typeDir + kDirectoryHeaderSize + kEntrySize * ni + 4,
                  uint32_t(nameDir) | kHighBit);
            const std::vector<Group> languages =
                GroupRecords(sorted, nameGroups[ni].begin, nameGroups[ni].end, sameLanguage);
            std::vector<ResourceKey> languageKeys;
            for (const Group& g : languages) languageKeys.emplace_back(sorted[g.begin]->language);
            // The pointers are taken in a second pass, because languageKeys may move its elements
            // while it grows.
            std::vector<const ResourceKey*> languagePointers;
            for (const ResourceKey& k : languageKeys) languagePointers.push_back(&k);
            header(nameDir, 2, type, name, languagePointers);
            const size_t entries = nameDir + kDirectoryHeaderSize + kEntrySize * languages.size();
            for (size_t li = 0; li < languages.size(); ++li) {
                // Equal keys are one resource: the first record of the group stands for it.
                const ResourceRecord& record = *sorted[languages[li].begin];
                const size_t entry = entries + kDataEntrySize * li;
                w.U32(nameDir + kDirectoryHeaderSize + kEntrySize * li, record.language);
                // No high bit here: the third level points to a data entry, not to a directory.
                w.U32(nameDir + kDirectoryHeaderSize + kEntrySize * li + 4, uint32_t(entry));
                // Data addresses include virtualAddress, unlike the offsets of directories and
                // names. The loader must be given the same value to find the data again.
                w.U32(entry, uint32_t(virtualAddress + d + s + dataAt));
                w.U32(entry + 4, uint32_t(record.data.size()));
                w.U32(entry + 8, record.codePage);
                w.U32(entry + 12, record.reserved);
                std::memcpy(&out[size_t(d + s + dataAt)], record.data.data(), record.data.size());
                // Only the position is rounded up; the entry keeps the exact size. After 5 bytes
                // of data the next resource starts 8 bytes further on.
                dataAt += Align4(record.data.size());
            }
            next = entries + kDataEntrySize * languages.size();
        }
    }
    return out;
}

// The result must be placed at exactly packOffset, with nothing between it and the payload or the
// end of the file, because Locate checks the offset and size in the trailer against the real
// position. Address 0 and alignment 1 make data addresses relative to the pack and leave no
// padding before the trailer.
std::string BuildPack(const ResourceTree& tree, uint64_t packOffset)
{
    std::string pack = BuildResourceSection(tree, 0, 1, uint32_t(std::time(nullptr)), nullptr);
    const uint64_t size = pack.size();
    uint8_t trailer[kPackTrailerSize];
    platform::Store64(trailer, packOffset, true);
    platform::Store64(trailer + 8, size, true);
    std::memcpy(trailer + 16, kPackMagic, 8);
    pack.append(reinterpret_cast<const char*>(trailer), kPackTrailerSize);
    return pack;
}

// Every text is a 16-bit count and its UTF-16 units; an empty one still takes two bytes, since a
// slot is found only by walking over those before it. "Hi" among fifteen empty texts gives 32 + 4
// = 36 bytes.
std::string EncodeStringBlock(const std::array<std::string, 16>& texts)
{
    std::string out;
    for (const std::string& text : texts) {
        std::u16string units = Utf8ToUtf16(text);
        // The count has 16 bits, so longer texts are cut to 65535 units.
        if (units.size() > 0xFFFF) units.resize(0xFFFF);
        uint8_t count[2];
        platform::Store16(count, uint16_t(units.size()), true);
        out.append(reinterpret_cast<const char*>(count), 2);
        for (char16_t u : units) {
            out += char(u & 0xFF);
            out += char(u >> 8);
        }
    }
    return out;
}

// All sixteen texts must be there: a block that ends early gives nothing, not the texts before the
// break. Bytes behind the sixteenth are ignored.
std::optional<std::array<std::string, 16>> DecodeStringBlock(std::string_view bytes)
{
    platform::ByteReader r(bytes);
    std::array<std::string, 16> texts;
    for (std::string& text : texts) {
        const uint16_t count = r.U16();
        const std::span<const uint8_t> units = r.Bytes(size_t(count) * 2);
        if (!r.ok()) return std::nullopt;
        std::u16string s(count, u'\0');
        for (size_t i = 0; i < count; ++i) s[i] = platform::Load16(&units[2 * i], true);
        text = Utf16ToUtf8(s);
    }
    return texts;
}

std::optional<ShowParts> LocateShowParts(std::span<const uint8_t> file, std::string* error)
{
    return Locate(
        file.size(),
        [&](uint64_t offset, size_t length, uint8_t* out) {
            // Compares with what is left behind offset instead of adding offset and length, as the
            // sum could wrap.
            if (offset > file.size() || length > file.size() - offset) return false;
            std::memcpy(out, file.data() + offset, length);
            return true;
        },
        error);
}

std::optional<ShowParts> LocateShowParts(const std::string& path, std::string* error)
{
    showio::FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st;
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A directory can be opened and examined without an error and fails only the test for a
        // regular file, so errno may be 0; EINVAL then supplies the reason.
        SetError(error, "cannot open " + path + ": " + std::strerror(errno ? errno : EINVAL));
        return std::nullopt;
    }
    return Locate(
        uint64_t(st.st_size),
        [&](uint64_t offset, size_t length, uint8_t* out) {
            return showio::ReadAt(file.fd, offset, out, length);
        },
        error);
}

namespace {

// The pack of a file, its records' data copied or not. The pack's bytes are mapped rather
// than read, so that an index of a large show costs no more memory than its directory.
std::optional<ResourceTree> ReadPackTree(const std::string& path, bool copyData,
                                         uint64_t& packOffset, std::string* error)
{
    auto parts = LocateShowParts(path, error);
    if (!parts) return std::nullopt;
    packOffset = parts->packOffset;
    // A file without a pack is no error; it gives an empty tree, in which every lookup finds
    // nothing.
    if (!parts->hasPack || parts->packSize == 0) return ResourceTree();
    showio::FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    // A mapping starts on a page boundary.
    const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
    // With pages of 4096 a pack at 10000 is mapped from 8192, and its first byte lies 1808 bytes
    // into the mapping. The length grows by the same amount.
    const uint64_t start = parts->packOffset / page * page;
    const size_t length = size_t(parts->packOffset + parts->packSize - start);
    void* mapped = file.fd < 0
                       ? MAP_FAILED
                       : ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file.fd, off_t(start));
    if (mapped == MAP_FAILED) {
        SetError(error, "cannot read the resource pack of " + path);
        return std::nullopt;
    }
    const std::span<const uint8_t> pack(
        static_cast<const uint8_t*>(mapped) + (parts->packOffset - start), size_t(parts->packSize));
    // The tree owns copies of the data or holds mere offsets, so nothing in it points into the
    // mapping once that is released. A failed load is passed on only after the release.
    auto tree = LoadResourceTree(pack, 0, error, copyData);
    ::munmap(mapped, length);
    return tree;
}

}  // namespace

std::optional<ResourcePack> ResourcePack::Read(const std::string& path, std::string* error)
{
    uint64_t packOffset = 0;
    auto tree = ReadPackTree(path, true, packOffset, error);
    if (!tree) return std::nullopt;
    ResourcePack pack;
    pack.m_tree = std::move(*tree);
    return pack;
}

// Keeps the path and the pack's offset, because the records hold no data. The file must stay in
// place and unchanged as long as Load or String is used on this pack.
std::optional<ResourcePack> ResourcePack::ReadIndex(const std::string& path, std::string* error)
{
    ResourcePack pack;
    auto tree = ReadPackTree(path, false, pack.m_packOffset, error);
    if (!tree) return std::nullopt;
    pack.m_tree = std::move(*tree);
    pack.m_path = path;
    pack.m_indexOnly = true;
    return pack;
}

std::optional<ResourcePack> ResourcePack::FromBytes(std::span<const uint8_t> bytes,
                                                    std::string* error)
{
    auto tree = LoadResourceTree(bytes, 0, error);
    if (!tree) return std::nullopt;
    ResourcePack pack;
    pack.m_tree = std::move(*tree);
    return pack;
}

// Searches in the order of the records and ignores the language, so of several languages the first
// one listed is returned. The pointer is into the pack's own records and is valid only while they
// are.
const ResourceRecord* ResourcePack::Record(const ResourceKey& type, const ResourceKey& id) const
{
    for (const ResourceRecord& record : m_tree.records) {
        if (SameKey(record.type, type) && SameKey(record.name, id)) return &record;
    }
    return nullptr;
}

const std::string* ResourcePack::Find(const ResourceKey& type, const ResourceKey& id) const
{
    // An index has empty data in its records, and returning those would look like a resource of
    // size 0. Callers that may hold an index use Load.
    const ResourceRecord* record = m_indexOnly ? nullptr : Record(type, id);
    return record ? &record->data : nullptr;
}

// Works on both kinds of pack and returns a copy. For an index it opens the file on each call, and
// nullopt then means either that the resource is absent or that its bytes could not be read in
// full.
std::optional<std::string> ResourcePack::Load(const ResourceKey& type, const ResourceKey& id) const
{
    const ResourceRecord* record = Record(type, id);
    if (!record) return std::nullopt;
    if (!m_indexOnly) return record->data;
    showio::FdCloser file{::open(m_path.c_str(), O_RDONLY | O_CLOEXEC)};
    std::string bytes(record->dataSize, '\0');
    if (file.fd < 0 ||
        !showio::ReadAt(file.fd, m_packOffset + record->dataOffset, bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    return bytes;
}

// Text 102 is slot 6 of the block that StringBlockOf names. A missing or damaged block gives
// nullopt, but an unused slot in an existing block gives an empty string. Ids beyond 16 bits are
// refused before the lookup.
std::optional<std::string> ResourcePack::String(uint32_t id) const
{
    if (id > 0xFFFF) return std::nullopt;
    const auto block = Load(ResourceKey(uint16_t(platform::RT_STRING)), StringBlockOf(id));
    if (!block) return std::nullopt;
    auto texts = DecodeStringBlock(*block);
    if (!texts) return std::nullopt;
    return (*texts)[id % 16];
}

}  // namespace media
