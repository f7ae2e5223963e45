// File helpers private to the EXIF reader and writer: bounded reads and seeks on stdio files
// with 64-bit positions, and access to record values as integers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "main/metadata/exif/ExifFile.h"

namespace exifio {

struct FileCloser
{
    void operator()(FILE* file) const
    {
        if (file != nullptr) fclose(file);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A picture file as the EXIF reader walks it: a position, reads from it, and the file's size.
// The reader jumps between directories and their values dozens of times per file, so where it
// owns the file (CExifFile::Load) it reads through FileSource, which answers from memory;
// the writer and the thumbnail search hand their own stdio file over through StdioSource.
class Source
{
public:
    virtual ~Source() = default;
    // -1 when the size cannot be had.
    virtual int64_t Size() = 0;
    virtual int64_t Tell() = 0;
    // False for a negative position; one past the end is taken (reads from there fail).
    virtual bool Seek(int64_t position) = 0;
    // Up to n bytes from the position, which moves past them; how many there were.
    virtual size_t ReadSome(void* buffer, size_t n) = 0;
    bool Read(void* buffer, size_t n) { return n == 0 || ReadSome(buffer, n) == n; }
    // An unsigned integer of n (1 to 4) bytes; -1 when the bytes are not there.
    int64_t ReadInteger(int n, bool littleEndian);
};

// A stdio file of the caller's: its position is the one it reads from and moves.
class StdioSource final : public Source
{
public:
    explicit StdioSource(FILE* file) : m_file(file) {}
    int64_t Size() override;
    int64_t Tell() override;
    bool Seek(int64_t position) override;
    size_t ReadSome(void* buffer, size_t n) override;

private:
    FILE* m_file;
    int64_t m_size = -2;  // not asked yet
};

// A file opened by path for one read of its block. Its first bytes come in one system call:
// a JPEG's EXIF segment, with the thumbnail inside, lies within them, and so does all of most
// TIFF blocks. Anything further (a raw file's directories, a Canon heap at the end) comes
// through a second window of its own, so that a directory's entries and values far from the
// start cost one read, not one per entry.
class FileSource final : public Source
{
public:
    explicit FileSource(const std::string& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // The bytes of the first read, and whether they are the whole file.
    const std::vector<uint8_t>& Head() const { return m_head.bytes; }
    bool HeadIsWholeFile() const { return static_cast<int64_t>(m_head.bytes.size()) == m_size; }
    int64_t Size() override { return m_size; }
    int64_t Tell() override { return m_position; }
    bool Seek(int64_t position) override;
    size_t ReadSome(void* buffer, size_t n) override;

    // Bytes of the first read: the largest APP1 segment behind a start of image and a JFIF
    // APP0, with room to spare.
    static constexpr size_t kHeadBytes = 72 * 1024;
    static constexpr size_t kWindowBytes = 16 * 1024;

private:
    struct Window
    {
        int64_t start = 0;
        std::vector<uint8_t> bytes;
        bool Holds(int64_t at, size_t n) const
        {
            return at >= start &&
                   at - start + static_cast<int64_t>(n) <= static_cast<int64_t>(bytes.size());
        }
    };
    // Fills the window with the file's bytes from `at` (fewer at the end of the file).
    bool Fill(Window& window, int64_t at, size_t n);

    int m_fd = -1;
    int64_t m_size = -1;
    int64_t m_position = 0;
    Window m_head;
    Window m_far;
};

// Whether the picture loader takes a file that starts FF D8 FF for a JPEG: whether libjpeg
// reads its header up to the start of scan. The bytes are the file's start, or all of it when
// wholeFile is set (its end then reads as the loader's file reader ends). No answer for other
// content, or when the bytes end before the header does: the loader must then read the file.
std::optional<bool> JpegHeaderReads(const uint8_t* bytes, size_t size, bool wholeFile);

// -1 when the size cannot be had; the position is kept.
int64_t FileSize(FILE* file);
bool Seek(FILE* file, int64_t position);
int64_t Tell(FILE* file);
bool ReadExact(FILE* file, void* buffer, size_t n);
// The first four value bytes as an integer (missing bytes read as zero).
uint32_t RecordInteger(const ExifTagRecord& record, bool littleEndian);
const ExifTagRecord* FindInList(const ExifTagList& list, int tag);

// Maker-note knowledge the writer needs to move a note (MakerNoteOrigin.cpp).
// Whether every offset of the note counts from the note itself, so that it can move as it is.
bool MakerNoteIsSelfRelative(const std::vector<uint8_t>& note, int kind);
// What a tag of the block's maker note holds when it points rather than holds: a
// sub-directory, the start of data whose length another tag gives, or data a rebuilt note
// cannot follow (elsewhere in the file, or in a layout not known here).
struct MakerNotePointer
{
    enum Kind
    {
        Value,
        Directory,
        DataStart,
        Unfollowable,
    } kind = Value;
    int lengthTag = 0;  // DataStart: the tag holding the data's length
};
MakerNotePointer MakerNotePointerOf(const CExifData& block, int tag);
// Position in the note's bytes of the value field of a Canon note's pointer at its decision
// data, or -1.
int64_t CanonPointerField(const ExifMakerNoteOrigin& origin);
// Bytes from to to (offsets of the old block) as the note and the kept stretches hold them;
// false when any byte is not known.
bool OriginBytes(const ExifMakerNoteOrigin& origin, uint64_t from, uint64_t to,
                 std::vector<uint8_t>& out);
// For a Nikon note with its own TIFF header: where its preview directory and picture end,
// counted from the note's start (-1 when unknown), and the position of the preview pointer's
// value field in the note's bytes (-1 when it has none).
int64_t NikonPreviewEnd(const ExifMakerNoteOrigin& origin, int64_t& pointerField);

}  // namespace exifio

// How the writer lays a block out, shared by the directory layout (ExifBlockLayout.cpp) and
// the placement of the maker note (MakerNotePlacement.cpp).
namespace exifio::layout {

// The largest block one APP1 segment holds: its length counts itself and "Exif\0\0". A maker
// note is kept at its old offset only within this much, in a TIFF too.
constexpr size_t kMaxSegmentBlock = 65535 - 8;

// One entry as it is written.
struct OutEntry
{
    int tag = 0;
    int type = 0;
    uint32_t count = 0;
    std::vector<uint8_t> bytes;
    // The value field is written as 0 and filled in later (pointers to other directories,
    // the maker note, the thumbnail).
    bool patchLater = false;
    // The value stands among the out-of-line values even when it would fit the field (the
    // interoperability directory, described as one LONG).
    bool forceOutOfLine = false;
    // Where the value already stands (kept at its old offset), or SIZE_MAX.
    size_t fixedAt = SIZE_MAX;
};

// Where the parts of a written directory stand.
struct DirectoryLayout
{
    size_t start = 0;
    size_t linkPos = 0;
    std::map<int, size_t> fieldPos;  // tag -> position of its value field
    std::map<int, size_t> valuePos;  // tag -> position of its value (field or out of line)
};

// Values written behind the picture instead: the position of their value field, their bytes.
using MovedValues = std::vector<std::pair<size_t, std::vector<uint8_t>>>;

// The byte positions of a block being written and which of them are taken, so that each
// directory and value goes into the first free stretch that holds it, around what must stay
// where it is. Positions are word-aligned, as TIFF readers expect of every offset.
class BlockSpace
{
public:
    explicit BlockSpace(std::vector<uint8_t>& out) : m_out(out) {}
    // The first even position from which n bytes are free.
    size_t Find(size_t n) const;
    bool IsFree(size_t at, size_t n) const;
    // Marks n bytes at `at` taken; the block grows with zeros to hold them.
    void Take(size_t at, size_t n);
    size_t Allocate(size_t n);
    // The bytes at a position of the caller's choice; false when any of them is taken.
    bool Place(size_t at, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t>& Bytes() { return m_out; }

private:
    std::vector<uint8_t>& m_out;
    std::map<size_t, size_t> m_taken;  // disjoint stretches: first byte -> end
};

void PutInteger(std::vector<uint8_t>& out, size_t pos, int n, bool little, uint32_t value);
// The value bytes of a record as its type and count describe them: exactly that many, taken
// from its data and zero-filled when the data is shorter.
std::vector<uint8_t> ValueBytes(const ExifTagRecord& record);
OutEntry FromRecord(const ExifTagRecord& record);
// Writes a directory (count, entries, link 0) and its out-of-line values into the space.
// Offsets are positions plus `shift` (a maker note built apart is placed later). Entries are
// written in ascending tag order, as TIFF readers expect. Values whose offset would pass
// valueLimit are given to `moved` instead (field 0).
DirectoryLayout WriteDirectory(BlockSpace& space, std::vector<OutEntry> entries, bool little,
                               size_t shift = 0, uint64_t valueLimit = UINT32_MAX,
                               MovedValues* moved = nullptr, bool sort = true);

// Tags that describe how a TIFF's pixels are stored: a TIFF output takes them from its source
// picture, never from the block (which may come from another picture).
const std::vector<int>& StructureTags();
bool IsStructureTag(int tag);

// What becomes of a Canon note's pointer at its decision data (tag 0x83), which counts from
// the start of the file and so reaches past the EXIF segment.
enum class CanonPointer
{
    Absent,       // no such pointer
    Keep,         // its data stays where it is
    Shift,        // its data lies behind the segment and moves with the segment's length
    KeepInBlock,  // its data lies in the block, kept only while the note stays in place
    Drop,         // its data is not in the written file
};

// Where the maker note goes: at its old offset with every unclaimed stretch of its old block,
// at its old offset with only the stretches that hold something, or wherever there is room.
enum class NotePlacement
{
    KeepAll,
    KeepNonZero,
    Move,
};

struct BlockPlan
{
    bool isTiff = false;
    NotePlacement placement = NotePlacement::Move;
    CanonPointer canon = CanonPointer::Absent;
};

struct BuiltBlock
{
    std::vector<uint8_t> bytes;
    DirectoryLayout ifd0;
    // Maker-note values that did not fit in front of 64 KB.
    MovedValues moved;
    int64_t noteStart = -1;
    // Position of the value field of the Canon pointer that is patched once the segment's
    // length is known.
    int64_t canonField = -1;
};

// Lays the block out: IFD0, the EXIF directory with the maker note, GPS, IFD1 with the
// thumbnail, further directories. A TIFF's StripOffsets get room for its strips; a TIFF gets
// no IFD1 or further directories from the block, since its pages are copied from its source.
// False when the maker note cannot stay at its old offset as the plan asks.
bool BuildBlock(const CExifFile& block, const BlockPlan& plan,
                const std::vector<uint32_t>& stripSourceOffsets, BuiltBlock& built);

// The maker note's place (MakerNotePlacement.cpp).
// What becomes of the Canon pointer when the picture `source` is written with this block;
// value receives the pointer as it stands. restFrom is where the source's EXIF segment ends,
// sourceBase where its block begins.
CanonPointer PlanCanonPointer(const CExifFile& block, const std::string& source, bool isJpeg,
                              int64_t restFrom, int64_t sourceBase, uint32_t& value);
// Puts the note back at its old offset with the stretches of its old block the plan keeps;
// false when they do not fit.
bool PlaceNoteAtItsOffset(const CExifFile& block, const BlockPlan& plan, BlockSpace& space,
                          BuiltBlock& built);
// Out-of-line values that the old block held with the same bytes go back to where they stood
// (when that is still free): a maker note may point at them too.
void KeepValuesInPlace(const ExifMakerNoteOrigin& origin, BlockSpace& space,
                       std::vector<OutEntry>& entries);

// The maker note as it is written when it cannot stay at its old offset.
struct MovedNote
{
    // Offsets inside it would point at other bytes: it is left out.
    bool drop = false;
    // Its directory is written anew (WriteRebuiltNote).
    bool rebuilt = false;
    // Otherwise it is copied: these bytes.
    std::vector<uint8_t> bytes;
};
MovedNote PlanMovedNote(const CExifFile& block, const ExifTagRecord& note);
// Writes a parsed note anew wherever there is room and points the EXIF entry whose value
// field is at fieldPos at it.
void WriteRebuiltNote(const CExifFile& block, const ExifTagRecord& note, CanonPointer canon,
                      BlockSpace& space, size_t fieldPos, BuiltBlock& built);

}  // namespace exifio::layout
