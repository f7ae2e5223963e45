// Laying out a written EXIF block: the space of the block and what of it is taken, the
// directories and their values, and the order of the directories around a maker note that
// stays where it was.
#include <algorithm>
#include <cstring>

#include "framework/TiffTags.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/ExifFileIo.h"
#include "platform/ByteReader.h"

using namespace exifio;

namespace {

// Pointers to data this writer does not carry over; written back they would point at
// whatever now stands at the old position, so they are left out.
bool IsUncarriedPointer(int tag)
{
    // The callers make exceptions for pointers they fill in anew: a TIFF's own strips in IFD0, and
    // the thumbnail's offset and length in IFD1.
    switch (tag) {
        case tifftags::kTagStripOffsets:
        case tifftags::kTagStripByteCounts:
        case tifftags::kTagFreeOffsets:
        case tifftags::kTagFreeByteCounts:
        case tifftags::kTagTileOffsets:
        case tifftags::kTagTileByteCounts:
        case tifftags::kTagSubIfds:
        case tifftags::kTagGlobalParametersIfd:
        case tifftags::kTagJpegInterchangeFormat:
        case tifftags::kTagJpegInterchangeFormatLength:
            return true;
        default:
            return false;
    }
}

// Whether an interoperability directory held as opaque bytes can be written back as it is:
// every value must stand in its entry, since offsets inside it are not adjusted.
bool InteropIsSelfContained(const ExifTagRecord& record, bool little)
{
    const auto& d = record.data;
    // An empty directory is six bytes, two of count and four of link. BuildBlock relies on this
    // minimum when it clears the last four bytes.
    if (d.size() < 6) return false;
    platform::ByteReader reader(d.data(), d.size(), little);
    const size_t n = reader.U16();
    // Checked before the loop, so that the reader stays inside the data for all n entries.
    if (d.size() < 12 * n + 6) return false;
    for (size_t i = 0; i < n; ++i) {
        reader.Skip(2);  // the tag
        const int type = reader.U16();
        const uint64_t size = static_cast<uint64_t>(TiffTypeSize(type)) * reader.U32();
        reader.Skip(4);  // the value field
        if (size > 4) return false;
    }
    return true;
}

}  // namespace

namespace exifio::layout {

size_t BlockSpace::Find(size_t n) const
{
    // First fit at an even offset, as TIFF asks for values. With 0 to 8 and 20 to 31 taken, 10
    // bytes fit at 8, while 14 bytes go behind the last stretch, at 31 rounded up to 32. Nothing
    // is reserved until Take is called.
    size_t at = 0;
    for (const auto& [from, to] : m_taken) {
        at += at & 1;
        if (at + n <= from) return at;
        at = std::max(at, to);
    }
    return at + (at & 1);
}

bool BlockSpace::IsFree(size_t at, size_t n) const
{
    if (n == 0) return true;
    // The stretches never overlap, so only two can be in the way: the first one starting behind
    // at, and the one before it, which must end at or before at.
    const auto next = m_taken.upper_bound(at);
    if (next != m_taken.end() && next->first < at + n) return false;
    return next == m_taken.begin() || std::prev(next)->second <= at;
}

void BlockSpace::Take(size_t at, size_t n)
{
    if (n == 0) return;
    // The block only grows, with zeros in the new bytes. Growing may move the storage, so callers
    // keep positions in it, not iterators.
    if (m_out.size() < at + n) m_out.resize(at + n, 0);
    size_t from = at;
    size_t to = at + n;
    // Touching stretches are merged, which keeps the map short.
    auto next = m_taken.lower_bound(from);
    // With 0 to 8 and 20 to 30 taken, taking 12 bytes at 8 first joins the stretch before it,
    // giving 0 to 20, and the loop then adds the one behind, leaving a single stretch from 0 to
    // 30.
    if (next != m_taken.begin() && std::prev(next)->second >= from) {
        --next;
        from = next->first;
        to = std::max(to, next->second);
        next = m_taken.erase(next);
    }
    while (next != m_taken.end() && next->first <= to) {
        to = std::max(to, next->second);
        next = m_taken.erase(next);
    }
    m_taken[from] = to;
}

size_t BlockSpace::Allocate(size_t n)
{
    const size_t at = Find(n);
    Take(at, n);
    return at;
}

bool BlockSpace::Place(size_t at, const std::vector<uint8_t>& bytes)
{
    // On a refusal neither the map nor the bytes have changed, so the caller can try another
    // place.
    if (!IsFree(at, bytes.size())) return false;
    Take(at, bytes.size());
    std::copy(bytes.begin(), bytes.end(), m_out.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

void PutInteger(std::vector<uint8_t>& out, size_t pos, int n, bool little, uint32_t value)
{
    // This does not enlarge the block; the bytes at pos must have been taken before.
    EncodeInteger(out.data() + pos, n, little, value);
}

std::vector<uint8_t> ValueBytes(const ExifTagRecord& record)
{
    const uint64_t size = record.ByteSize();
    // The result has exactly the size that the record declares: missing data is filled with zeros
    // and surplus data is cut off.
    std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
    std::copy_n(record.data.begin(), std::min(bytes.size(), record.data.size()), bytes.begin());
    return bytes;
}

OutEntry FromRecord(const ExifTagRecord& record)
{
    OutEntry entry;
    entry.tag = record.tag;
    entry.type = record.type;
    // A negative count is written as 0, not as the huge number its bits would make.
    entry.count = static_cast<uint32_t>(std::max(record.count, 0));
    if (record.ByteSize() <= 4) {
        // Short values keep the bytes of their field as held (left-justified).
        entry.bytes.assign(record.data.begin(),
                           record.data.begin() + std::min<size_t>(4, record.data.size()));
    } else {
        entry.bytes = ValueBytes(record);
    }
    return entry;
}

DirectoryLayout WriteDirectory(BlockSpace& space, std::vector<OutEntry> entries, bool little,
                               size_t shift, uint64_t valueLimit, MovedValues* moved, bool sort)
{
    // TIFF wants entries in ascending order of tag. The sort is stable, so entries with the same
    // tag keep their order.
    if (sort)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const OutEntry& a, const OutEntry& b) { return a.tag < b.tag; });
    std::vector<uint8_t>& out = space.Bytes();
    DirectoryLayout layout;
    // Taken in one piece before any value is placed, so the entries and the link stay together and
    // the values go around them.
    const size_t start = space.Allocate(2 + 12 * entries.size() + 4);
    layout.start = start;
    PutInteger(out, start, 2, little, static_cast<uint32_t>(entries.size()));
    layout.linkPos = start + 2 + 12 * entries.size();
    // A link of zero ends the chain; the caller overwrites it through linkPos when another
    // directory follows.
    PutInteger(out, layout.linkPos, 4, little, 0);

    for (size_t i = 0; i < entries.size(); ++i) {
        const OutEntry& entry = entries[i];
        const size_t pos = start + 2 + 12 * i;
        PutInteger(out, pos, 2, little, static_cast<uint32_t>(entry.tag));
        PutInteger(out, pos + 2, 2, little, static_cast<uint32_t>(entry.type));
        PutInteger(out, pos + 4, 4, little, entry.count);
        PutInteger(out, pos + 8, 4, little, 0);
        // Recorded for every entry, so that callers can fill in pointers once their targets have a
        // place. With a repeated tag the last entry's field is the one kept.
        layout.fieldPos[entry.tag] = pos + 8;
        // Tag, type and count are written by now; the field stays zero until the caller patches
        // it.
        if (entry.patchLater) continue;
        if (entry.fixedAt != SIZE_MAX) {
            // The value already stands in the block, so only its offset is written. shift is added
            // to stored offsets, never to positions in the block itself.
            PutInteger(out, pos + 8, 4, little, static_cast<uint32_t>(entry.fixedAt + shift));
            layout.valuePos[entry.tag] = entry.fixedAt;
            continue;
        }
        // A short value is copied to the front of the field, which was zeroed above, so the unused
        // bytes stay zero.
        if (entry.bytes.size() <= 4 && !entry.forceOutOfLine) {
            std::copy(entry.bytes.begin(), entry.bytes.end(),
                      out.begin() + static_cast<std::ptrdiff_t>(pos + 8));
            layout.valuePos[entry.tag] = pos + 8;
            continue;
        }
        // Only looked up here, since the value may yet go to the moved list, and then no space
        // must be taken for it.
        const size_t at = space.Find(entry.bytes.size());
        const uint64_t offset = at + shift;
        // With a shift of 100 and a limit of 1000, 50 bytes at position 860 would end at 1010. The
        // caller then gets the field's position and the bytes, and the field stays zero.
        if (moved != nullptr && offset + entry.bytes.size() > valueLimit) {
            moved->emplace_back(pos + 8, entry.bytes);
            continue;
        }
        space.Take(at, entry.bytes.size());
        std::copy(entry.bytes.begin(), entry.bytes.end(),
                  out.begin() + static_cast<std::ptrdiff_t>(at));
        PutInteger(out, pos + 8, 4, little, static_cast<uint32_t>(offset));
        layout.valuePos[entry.tag] = at;
    }
    return layout;
}

const std::vector<int>& StructureTags()
{
    using namespace tifftags;
    // Tags that describe how a picture's samples are laid out and to be read, as opposed to facts
    // about the shot.
    static const std::vector<int> tags = {kTagImageWidth,
                                          kTagImageLength,
                                          kTagBitsPerSample,
                                          kTagCompression,
                                          kTagPhotometricInterpretation,
                                          kTagStripOffsets,
                                          kTagSamplesPerPixel,
                                          kTagRowsPerStrip,
                                          kTagStripByteCounts,
                                          kTagXResolution,
                                          kTagYResolution,
                                          kTagPlanarConfiguration,
                                          kTagPredictor,
                                          kTagColorMap,
                                          kTagExtraSamples,
                                          kTagSampleFormat,
                                          kTagYCbCrCoefficients,
                                          kTagYCbCrSubSampling,
                                          kTagYCbCrPositioning,
                                          kTagReferenceBlackWhite};
    return tags;
}

bool IsStructureTag(int tag)
{
    const std::vector<int>& tags = StructureTags();
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

bool BuildBlock(const CExifFile& block, const BlockPlan& plan,
                const std::vector<uint32_t>& stripSourceOffsets, BuiltBlock& built)
{
    const bool little = block.littleEndian;
    const ExifMakerNoteOrigin& origin = block.makerNoteOrigin;
    std::vector<uint8_t>& out = built.bytes;
    out.clear();
    BlockSpace space(out);
    // Reserving the header keeps everything else behind it and gives the block its first eight
    // bytes, which the next lines write to.
    space.Take(0, 8);
    out[0] = out[1] = static_cast<uint8_t>(little ? 'I' : 'M');
    PutInteger(out, 2, 2, little, 42);

    const ExifTagRecord* note = nullptr;
    if (!block.exif.empty()) note = FindInList(block.exif, tifftags::kTagMakerNote);
    const bool keepNote = note != nullptr && plan.placement != NotePlacement::Move;
    // The note goes in before any directory, while its old offset is sure to be free; the
    // directories then settle around it. After a failure built holds an unfinished block that must
    // not be used.
    if (keepNote && !PlaceNoteAtItsOffset(block, plan, space, built)) return false;
    MovedNote moved;
    if (note != nullptr && !keepNote) moved = PlanMovedNote(block, *note);

    // The entries of every directory.
    std::vector<OutEntry> ifd0Entries;
    for (const auto& record : block.ifd0) {
        // A pointer whose directory is empty is left out, since no directory will be written for
        // it to point at.
        if (record->tag == tifftags::kTagExifIfd && block.exif.empty()) continue;
        if (record->tag == tifftags::kTagGpsIfd && block.gps.empty()) continue;
        // A TIFF's own strips are copied behind the block; every other pointer would dangle.
        const bool ownStrips = plan.isTiff && (record->tag == tifftags::kTagStripOffsets ||
                                               record->tag == tifftags::kTagStripByteCounts);
        if (IsUncarriedPointer(record->tag) && !ownStrips) continue;
        OutEntry entry = FromRecord(*record);
        if (record->tag == tifftags::kTagExifIfd || record->tag == tifftags::kTagGpsIfd) {
            // Whatever type the record held, the pointer is written as one LONG, matching the
            // four-byte offset that is patched in later.
            entry.type = EXIF_TYPE_LONG;
            entry.count = 1;
            entry.patchLater = true;
        }
        if (plan.isTiff && record->tag == tifftags::kTagStripOffsets) {
            // LONG offsets, filled in once the strips have been copied.
            entry.type = EXIF_TYPE_LONG;
            // Room for one offset per strip: a single one stays in the entry's field, three take
            // 12 bytes outside it.
            entry.bytes.assign(4 * stripSourceOffsets.size(), 0);
            entry.forceOutOfLine = stripSourceOffsets.size() > 1;
        }
        ifd0Entries.push_back(std::move(entry));
    }

    std::vector<OutEntry> exifEntries;
    bool haveNote = false;
    for (const auto& record : block.exif) {
        if (record->tag == tifftags::kTagInteropIfd && !InteropIsSelfContained(*record, little))
            continue;
        if (record->tag == tifftags::kTagMakerNote) {
            // A second maker note has nowhere to point.
            if (haveNote || moved.drop) continue;
            haveNote = true;
        }
        OutEntry entry = FromRecord(*record);
        if (record->tag == tifftags::kTagInteropIfd) {
            // The record holds the whole directory as bytes, but the file needs a pointer to it.
            // With the bytes forced out of line, WriteDirectory places them and puts their offset
            // in the field, while type and count describe that one offset.
            entry.type = EXIF_TYPE_LONG;
            entry.count = 1;
            entry.bytes = record->data;
            // Its own link would point into the old block.
            std::fill(entry.bytes.end() - 4, entry.bytes.end(), 0);
            entry.forceOutOfLine = true;
        }
        // The type and count of the note stay as held; only its offset waits until the note has a
        // place.
        if (record->tag == tifftags::kTagMakerNote) entry.patchLater = true;
        exifEntries.push_back(std::move(entry));
    }

    std::vector<OutEntry> gpsEntries;
    // The directory is written only if IFD0 has the tag, because its offset is later patched into
    // that entry.
    const bool writeGps =
        !block.gps.empty() && FindInList(block.ifd0, tifftags::kTagGpsIfd) != nullptr;
    if (writeGps)
        for (const auto& record : block.gps)
            if (!IsUncarriedPointer(record->tag)) gpsEntries.push_back(FromRecord(*record));

    // A TIFF's further directories are its own pages, which the writer copies from the
    // source picture with their data; a thumbnail directory (a JPEG's, above all) is no page
    // and would be a broken one there, lacking the size and strips every page has.
    const bool writeChain = !plan.isTiff;
    static const ExifTagList kNoDirectory;
    const ExifTagList& ifd1 = writeChain ? block.ifd1 : kNoDirectory;

    // IFD1: its strips, and pointers to directories it cannot have, go.
    std::vector<OutEntry> ifd1Entries;
    for (const auto& record : ifd1) {
        if ((IsUncarriedPointer(record->tag) &&
             record->tag != tifftags::kTagJpegInterchangeFormat &&
             record->tag != tifftags::kTagJpegInterchangeFormatLength) ||
            record->tag == tifftags::kTagExifIfd || record->tag == tifftags::kTagGpsIfd)
            continue;
        OutEntry entry = FromRecord(*record);
        if (record->tag == tifftags::kTagJpegInterchangeFormat) {
            entry.type = EXIF_TYPE_LONG;
            entry.count = 1;
            entry.patchLater = true;
        }
        if (record->tag == tifftags::kTagJpegInterchangeFormatLength) {
            entry.type = EXIF_TYPE_LONG;
            entry.count = 1;
            entry.bytes.assign(4, 0);
            // The length comes from the thumbnail now held, not from the old record, which may
            // describe an earlier picture.
            EncodeInteger(entry.bytes.data(), 4, little, block.thumbnailSize);
        }
        ifd1Entries.push_back(std::move(entry));
    }
    // Cut to the smaller of the declared size and the bytes present, so the copy never reads past
    // the buffer.
    const std::vector<uint8_t> thumbnail(
        block.thumbnail.begin(),
        block.thumbnail.begin() + std::min<size_t>(block.thumbnailSize, block.thumbnail.size()));

    std::vector<std::vector<OutEntry>> extraEntries;
    // Going by number keeps the order of the chain; numbers without a directory are skipped and
    // the chain closes over the gap.
    for (int i = 0; writeChain && i < block.extraIfdCount; ++i) {
        auto it = block.extraIfds.find(i);
        if (it == block.extraIfds.end()) continue;
        extraEntries.emplace_back();
        for (const auto& record : it->second)
            if (!IsUncarriedPointer(record->tag) && record->tag != tifftags::kTagExifIfd &&
                record->tag != tifftags::kTagGpsIfd)
                extraEntries.back().push_back(FromRecord(*record));
    }

    // Where the note stays, everything unchanged stays with it.
    size_t thumbnailAt = SIZE_MAX;
    if (keepNote) {
        // This has to happen before the first WriteDirectory call, which could otherwise take the
        // space of a value that is to stay.
        KeepValuesInPlace(origin, space, ifd0Entries);
        KeepValuesInPlace(origin, space, exifEntries);
        KeepValuesInPlace(origin, space, gpsEntries);
        KeepValuesInPlace(origin, space, ifd1Entries);
        for (auto& entries : extraEntries) KeepValuesInPlace(origin, space, entries);
        // The thumbnail is wrapped as an entry of its own so that the same routine can keep it in
        // place; the real entry in IFD1 only holds an offset.
        std::vector<OutEntry> thumbnailEntry(1);
        thumbnailEntry[0].tag = tifftags::kTagJpegInterchangeFormat;
        thumbnailEntry[0].bytes = thumbnail;
        thumbnailEntry[0].forceOutOfLine = true;
        if (!ifd1.empty() && !thumbnail.empty()) {
            KeepValuesInPlace(origin, space, thumbnailEntry);
            thumbnailAt = thumbnailEntry[0].fixedAt;
        }
    }

    // IFD0.
    built.ifd0 = WriteDirectory(space, std::move(ifd0Entries), little);
    PutInteger(out, 4, 4, little, static_cast<uint32_t>(built.ifd0.start));
    // The link field that the next directory of the chain has to fill. EXIF and GPS hang on
    // pointer tags and leave it alone.
    size_t previousLink = built.ifd0.linkPos;

    // EXIF directory and maker note.
    if (!block.exif.empty()) {
        const DirectoryLayout exifLayout = WriteDirectory(space, std::move(exifEntries), little);
        // IFD0 must hold the EXIF pointer whenever there are EXIF records, since at() throws for a
        // tag without a field.
        PutInteger(out, built.ifd0.fieldPos.at(tifftags::kTagExifIfd), 4, little,
                   static_cast<uint32_t>(exifLayout.start));
        if (haveNote) {
            const size_t fieldPos = exifLayout.fieldPos.at(tifftags::kTagMakerNote);
            if (keepNote) {
                // The note already stands at its old offset, so only the pointer is written.
                PutInteger(out, fieldPos, 4, little, origin.offset);
            } else if (!moved.rebuilt) {
                // Allocate may move the block's storage, so the position is fetched first and the
                // iterator for the copy is formed afterwards.
                built.noteStart = static_cast<int64_t>(space.Allocate(moved.bytes.size()));
                std::copy(moved.bytes.begin(), moved.bytes.end(), out.begin() + built.noteStart);
                PutInteger(out, fieldPos, 4, little, static_cast<uint32_t>(built.noteStart));
            } else {
                // A rebuilt note is handed the position of its field, as its own offsets depend on
                // where it comes to stand.
                WriteRebuiltNote(block, *note, plan.canon, space, fieldPos, built);
            }
        }
    }

    // The GPS directory, carried over with its values laid out anew.
    if (writeGps) {
        const DirectoryLayout gpsLayout = WriteDirectory(space, std::move(gpsEntries), little);
        PutInteger(out, built.ifd0.fieldPos.at(tifftags::kTagGpsIfd), 4, little,
                   static_cast<uint32_t>(gpsLayout.start));
    }

    // IFD1 and the thumbnail.
    if (!ifd1.empty()) {
        const DirectoryLayout ifd1Layout = WriteDirectory(space, std::move(ifd1Entries), little);
        PutInteger(out, previousLink, 4, little, static_cast<uint32_t>(ifd1Layout.start));
        previousLink = ifd1Layout.linkPos;
        // Without an offset entry in IFD1 nothing could point at the thumbnail, so its bytes are
        // not written at all.
        if (ifd1Layout.fieldPos.count(tifftags::kTagJpegInterchangeFormat) != 0) {
            if (thumbnailAt == SIZE_MAX) {
                thumbnailAt = space.Allocate(thumbnail.size());
                std::copy(thumbnail.begin(), thumbnail.end(),
                          out.begin() + static_cast<std::ptrdiff_t>(thumbnailAt));
            }
            PutInteger(out, ifd1Layout.fieldPos.at(tifftags::kTagJpegInterchangeFormat), 4, little,
                       static_cast<uint32_t>(thumbnailAt));
        }
    }

    // Further directories of the chain.
    for (auto& entries : extraEntries) {
        const DirectoryLayout layout = WriteDirectory(space, std::move(entries), little);
        // Each directory is hooked into the link of the one before it. Without an IFD1 the first
        // of these follows IFD0 directly, and the last one keeps its zero link as the end of the
        // chain.
        PutInteger(out, previousLink, 4, little, static_cast<uint32_t>(layout.start));
        previousLink = layout.linkPos;
    }
    return true;
}

}  // namespace exifio::layout
