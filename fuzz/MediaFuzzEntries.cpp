/*
 * Checks the readers of a show's settings payload and of its resources against their own writers
 * and against each other. An accepted payload must encode to the length it took up and read the
 * same from the file's tail; a loaded resource tree must survive a rebuild and agree with an index
 * of the same bytes. Each broken rule ends in an abort through one helper.
 */
#include "fuzz/MediaFuzzEntries.h"

#include <cstdlib>
#include <span>

#include "showformat/ResourcePack.h"
#include "showformat/ShowPayload.h"

namespace {

void Require(bool holds)
{
    // Unlike assert, this also stops the run in builds that define NDEBUG.
    if (!holds) std::abort();
}

// A tree rebuilt from what was loaded loads again, with no more resources than it had.
void Rebuild(const media::ResourceTree& tree)
{
    // The builder and the loader are given the same 0x1000; change both together.
    const std::string section = media::BuildResourceSection(tree, 0x1000, 4, 0);
    const auto again = media::LoadResourceTree(
        {reinterpret_cast<const uint8_t*>(section.data()), section.size()}, 0x1000);
    Require(again.has_value());
    Require(again->records.size() <= tree.records.size());
}

}  // namespace

int FuzzShowPayload(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> file(data, size);
    const media::PayloadReadResult read = media::ReadSlideshowPayload(file);
    if (!read.ok()) {
        // A refusal has to carry a message.
        Require(!read.error.empty());
        return 0;
    }
    const media::SlideshowPayload& p = read.payload;
    // The payload starts at least 8 bytes before the end: in a file of 100 bytes the offset is at
    // most 92.
    Require(p.payloadOffset >= 0 && uint64_t(p.payloadOffset) <= size - 8);
    for (const std::string& extension : p.extensions) {
        Require(extension.size() <= media::kMaxPayloadExtension);
    }
    // The payload reaches to the end of the file, so an offset of 60 in 100 bytes must encode to
    // 40. Only the length is compared.
    Require(media::EncodeSlideshowPayload(p).size() == size - uint64_t(p.payloadOffset));
    // The reader on the file's last bytes only agrees with the reader on the whole file.
    const media::PayloadReadResult tail = media::ReadSlideshowPayload(
        file.subspan(size_t(p.payloadOffset)), uint64_t(p.payloadOffset));
    Require(tail.ok() && tail.payload.extensions == p.extensions);
    return 0;
}

int FuzzResourcePack(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> file(data, size);
    if (const auto parts = media::LocateShowParts(file)) {
        Require(parts->programEnd <= size);
        if (parts->hasPack) {
            Require(parts->packOffset + parts->packSize + media::kPackTrailerSize <= size);
            const auto pack =
                media::ResourcePack::FromBytes(file.subspan(parts->packOffset, parts->packSize));
            if (pack) {
                for (uint32_t id : {101u, 102u, 57344u}) (void)pack->String(id);
                (void)pack->Find(10, 129);
            }
        }
    }
    // The whole input is tried as a tree too, whether or not show parts were found in it.
    if (const auto tree = media::LoadResourceTree(file, 0)) {
        Rebuild(*tree);
        // An index of the same bytes finds the same resources, at the places of their data.
        const auto index = media::LoadResourceTree(file, 0, nullptr, false);
        // Equal counts are needed first, as the loop pairs the records by position.
        Require(index && index->records.size() == tree->records.size());
        for (size_t i = 0; i < tree->records.size(); ++i) {
            const media::ResourceRecord& record = index->records[i];
            Require(record.data.empty() && record.dataSize == tree->records[i].data.size() &&
                    record.dataOffset + record.dataSize <= size);
        }
    }
    return 0;
}
