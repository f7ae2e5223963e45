// Where a maker note goes when its block is written: back at its old offset with what it may
// point at, or, when that cannot be, rebuilt, copied or left out so that no offset inside it
// points at other bytes than it did.
#include <algorithm>
#include <cstring>
#include <map>

#include "framework/PathRules.h"
#include "framework/TiffTags.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/ExifFileIo.h"
#include "platform/ByteReader.h"

using namespace exifio;

namespace {

bool IsZero(const std::vector<uint8_t>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

using exifio::layout::kMaxSegmentBlock;
using exifio::layout::OutEntry;

// The entries of a maker-note sub-directory of the old block at `at` (counted as the note
// counts), with the values they hold; false when any of it is not known any more. Pointers
// that it holds itself are left out: the preview start of Olympus camera settings (0x2020).
bool ReadOldDirectory(const ExifMakerNoteOrigin& origin, int pointerTag, uint32_t at, bool little,
                      bool fromNote, std::vector<OutEntry>& entries)
{
    const uint64_t start = static_cast<uint64_t>(at) + (fromNote ? origin.offset : 0);
    std::vector<uint8_t> head;
    if (!OriginBytes(origin, start, start + 2, head)) return false;
    const uint32_t count = platform::ByteReader(head.data(), head.size(), little).U16();
    std::vector<uint8_t> directory;
    if (count > 1000 ||
        !OriginBytes(origin, start + 2, start + 2 + 12 * uint64_t{count}, directory))
        return false;
    platform::ByteReader reader(directory.data(), directory.size(), little);
    for (uint32_t i = 0; i < count; ++i) {
        OutEntry entry;
        entry.tag = reader.U16();
        entry.type = reader.U16();
        entry.count = reader.U32();
        platform::ByteReader field = reader.Sub(reader.Position(), 4);
        reader.Skip(4);
        if (!reader.ok()) return false;
        const uint64_t size = static_cast<uint64_t>(TiffTypeSize(entry.type)) * entry.count;
        if (TiffTypeSize(entry.type) == 0) return false;
        if (size <= 4) {
            const std::span<const uint8_t> held = field.Bytes(size);
            entry.bytes.assign(held.begin(), held.end());
        } else {
            const uint64_t value =
                static_cast<uint64_t>(field.U32()) + (fromNote ? origin.offset : 0);
            if (size > kMaxSegmentBlock || !OriginBytes(origin, value, value + size, entry.bytes))
                return false;
        }
        if (pointerTag == 0x2020 && entry.tag == 0x0101) continue;
        entries.push_back(std::move(entry));
    }
    return true;
}

}  // namespace

namespace exifio::layout {

CanonPointer PlanCanonPointer(const CExifFile& block, const std::string& source, bool isJpeg,
                              int64_t restFrom, int64_t sourceBase, uint32_t& value)
{
    value = 0;
    const ExifTagRecord* record = FindInList(block.makerNote, tifftags::kTagCanonDataPointer);
    if (record == nullptr ||
        MakerNotePointerOf(block, tifftags::kTagCanonDataPointer).kind !=
            MakerNotePointer::Unfollowable ||
        record->type != EXIF_TYPE_LONG || record->count != 1)
        return CanonPointer::Absent;
    value = RecordInteger(*record, block.makerNoteLittleEndian);
    if (value == 0) return CanonPointer::Absent;
    // Only the file the block was read from holds the data, and only while its segment ends
    // where it ended then.
    const ExifMakerNoteOrigin& origin = block.makerNoteOrigin;
    if (!isJpeg || !origin.valid || !origin.fromJpeg || !SamePath(source, origin.path) ||
        restFrom != origin.segmentEnd)
        return CanonPointer::Drop;
    if (value >= origin.segmentEnd) return CanonPointer::Shift;
    if (value < sourceBase - 10) return CanonPointer::Keep;
    return CanonPointer::KeepInBlock;
}

bool PlaceNoteAtItsOffset(const CExifFile& block, const BlockPlan& plan, BlockSpace& space,
                          BuiltBlock& built)
{
    const ExifMakerNoteOrigin& origin = block.makerNoteOrigin;
    const ExifTagRecord* note = FindInList(block.exif, tifftags::kTagMakerNote);
    if (note == nullptr || origin.offset + note->data.size() > kMaxSegmentBlock ||
        !space.Place(origin.offset, note->data))
        return false;
    for (const auto& [offset, length] : origin.unclaimed) {
        const std::vector<uint8_t> bytes(origin.block.begin() + offset,
                                         origin.block.begin() + offset + length);
        if (plan.placement == NotePlacement::KeepNonZero && IsZero(bytes)) continue;
        if (!space.Place(offset, bytes)) return false;
    }
    built.noteStart = origin.offset;
    const int64_t field = CanonPointerField(origin);
    if (field >= 0 && plan.canon == CanonPointer::Shift) built.canonField = origin.offset + field;
    if (field >= 0 && plan.canon == CanonPointer::Drop)
        PutInteger(space.Bytes(), origin.offset + static_cast<size_t>(field), 4,
                   origin.littleEndian, 0);
    return true;
}

void KeepValuesInPlace(const ExifMakerNoteOrigin& origin, BlockSpace& space,
                       std::vector<OutEntry>& entries)
{
    for (OutEntry& entry : entries) {
        if (entry.patchLater || (entry.bytes.size() <= 4 && !entry.forceOutOfLine)) continue;
        const auto [first, last] = origin.values.equal_range(entry.tag);
        for (auto it = first; it != last; ++it) {
            const size_t at = it->second;
            if (at + entry.bytes.size() > origin.block.size() ||
                !std::equal(entry.bytes.begin(), entry.bytes.end(),
                            origin.block.begin() + static_cast<std::ptrdiff_t>(at)) ||
                !space.Place(at, entry.bytes))
                continue;
            entry.fixedAt = at;
            break;
        }
    }
}

MovedNote PlanMovedNote(const CExifFile& block, const ExifTagRecord& note)
{
    MovedNote plan;
    if (!block.makerNote.empty() && block.makerNoteKind != MAKERNOTE_NIKON_TIFF &&
        static_cast<size_t>(std::max(block.makerNoteHeaderSize, 0)) <= note.data.size()) {
        plan.rebuilt = true;
        return plan;
    }
    // A note read from a file whose offsets count from the block's base points at other bytes
    // anywhere else; one set by a caller is the caller's to lay out, and is copied.
    const bool fromFile = block.makerNoteOrigin.valid && block.makerNoteOrigin.bytes == note.data;
    if (fromFile && !MakerNoteIsSelfRelative(note.data, block.makerNoteKind)) {
        plan.drop = true;
        return plan;
    }
    plan.bytes = ValueBytes(note);
    if (block.makerNoteKind != MAKERNOTE_NIKON_TIFF) return plan;
    // A Nikon preview may lie behind the note, at an offset counted from the note: it moves
    // with the note, or the pointer to it goes.
    ExifMakerNoteOrigin own;
    if (!fromFile) {
        own.bytes = plan.bytes;
        own.kind = MAKERNOTE_NIKON_TIFF;
    }
    const ExifMakerNoteOrigin& origin = fromFile ? block.makerNoteOrigin : own;
    int64_t pointerField = -1;
    const int64_t end = NikonPreviewEnd(origin, pointerField);
    if (pointerField < 0) return plan;
    std::vector<uint8_t> span;
    if (end >= 0 && static_cast<size_t>(end) <= plan.bytes.size()) return plan;
    if (end >= 0 && OriginBytes(origin, origin.offset, origin.offset + end, span)) {
        plan.bytes = std::move(span);
        return plan;
    }
    EncodeInteger(plan.bytes.data() + pointerField, 4, plan.bytes[10] == 'I', 0);
    return plan;
}

void WriteRebuiltNote(const CExifFile& block, const ExifTagRecord& note, CanonPointer canon,
                      BlockSpace& space, size_t fieldPos, BuiltBlock& built)
{
    const bool fuji = block.makerNoteKind == MAKERNOTE_FUJIFILM;
    const bool little = block.makerNoteLittleEndian;
    const size_t headerSize = static_cast<size_t>(block.makerNoteHeaderSize);
    auto build = [&](size_t at, MovedValues* movedValues, DirectoryLayout& layout) {
        std::vector<uint8_t> bytes(note.data.begin(), note.data.begin() + headerSize);
        BlockSpace noteSpace(bytes);
        noteSpace.Take(0, headerSize);
        // Offsets count from the block's base, or from the note's first byte in a Fujifilm
        // note.
        const size_t shift = fuji ? 0 : at;
        std::vector<OutEntry> entries;
        std::map<int, std::vector<OutEntry>> directories;
        std::map<int, std::vector<uint8_t>> data;
        for (const auto& record : block.makerNote) {
            const MakerNotePointer pointer = MakerNotePointerOf(block, record->tag);
            OutEntry entry = FromRecord(*record);
            const uint32_t value = RecordInteger(*record, little);
            if (pointer.kind == MakerNotePointer::Directory) {
                // The sub-directory is carried along when the old block still shows it.
                std::vector<OutEntry> directory;
                if (record->ByteSize() != 4 || !ReadOldDirectory(block.makerNoteOrigin, record->tag,
                                                                 value, little, fuji, directory))
                    continue;
                directories[record->tag] = std::move(directory);
                entry.patchLater = true;
            } else if (pointer.kind == MakerNotePointer::DataStart) {
                const ExifTagRecord* length = FindInList(block.makerNote, pointer.lengthTag);
                std::vector<uint8_t> pointed;
                const uint64_t from =
                    static_cast<uint64_t>(value) + (fuji ? block.makerNoteOrigin.offset : 0);
                if (record->ByteSize() != 4 || length == nullptr ||
                    !OriginBytes(block.makerNoteOrigin, from, from + RecordInteger(*length, little),
                                 pointed))
                    continue;
                data[record->tag] = std::move(pointed);
                entry.patchLater = true;
            } else if (pointer.kind == MakerNotePointer::Unfollowable) {
                const bool canonKept =
                    record->tag == tifftags::kTagCanonDataPointer &&
                    (canon == CanonPointer::Keep || canon == CanonPointer::Shift);
                if (!canonKept) continue;
            }
            entries.push_back(std::move(entry));
        }
        layout =
            WriteDirectory(noteSpace, std::move(entries), little, shift, 65535, movedValues, false);
        for (auto& [tag, directory] : directories) {
            const DirectoryLayout sub =
                WriteDirectory(noteSpace, std::move(directory), little, shift, 65535, movedValues);
            PutInteger(bytes, layout.fieldPos.at(tag), 4, little,
                       static_cast<uint32_t>(sub.start + shift));
        }
        for (auto& [tag, value] : data) {
            const size_t where = noteSpace.Allocate(value.size());
            std::copy(value.begin(), value.end(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(where));
            PutInteger(bytes, layout.fieldPos.at(tag), 4, little,
                       static_cast<uint32_t>(where + shift));
        }
        return bytes;
    };
    // The entry keeps the length the note was read with; a shorter rebuilt note is padded so
    // that the bytes it claims are its own, unless values had to move out of the segment, when
    // the padding would only take their room.
    const size_t unit = static_cast<size_t>(std::max(TiffTypeSize(note.type), 1));
    const size_t claimed = static_cast<size_t>(note.ByteSize());
    auto rounded = [unit](size_t n) { return (n + unit - 1) / unit * unit; };
    DirectoryLayout layout;
    const size_t full = rounded(std::max(build(0, nullptr, layout).size(), claimed));
    const size_t at = space.Find(full);
    MovedValues movedValues;
    std::vector<uint8_t> bytes = build(at, &movedValues, layout);
    size_t written = bytes.size();
    if (movedValues.empty()) written = std::max(written, claimed);
    bytes.resize(rounded(written), 0);
    space.Place(at, bytes);
    std::vector<uint8_t>& out = space.Bytes();
    built.noteStart = static_cast<int64_t>(at);
    PutInteger(out, fieldPos, 4, block.littleEndian, static_cast<uint32_t>(at));
    PutInteger(out, fieldPos - 4, 4, block.littleEndian,
               static_cast<uint32_t>(bytes.size() / unit));
    for (auto& [field, value] : movedValues) built.moved.emplace_back(at + field, std::move(value));
    if (canon == CanonPointer::Shift && layout.fieldPos.count(tifftags::kTagCanonDataPointer) != 0)
        built.canonField =
            static_cast<int64_t>(at + layout.fieldPos.at(tifftags::kTagCanonDataPointer));
}

}  // namespace exifio::layout
