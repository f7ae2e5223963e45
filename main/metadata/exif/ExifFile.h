// The EXIF block of one picture file: finding and reading it in JPEG, TIFF and camera raw
// containers, writing it back (safely, through a temporary file), its thumbnail, its user
// comment, and removing EXIF from a picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/QvImage.h"
#include "main/metadata/exif/ExifData.h"

namespace exifio {
class Source;
}

// Where the maker note stood in the block it was read from, and what of that block it may
// point at. Many makers point from their note at absolute offsets, or at data outside the
// note (previews, sub-directories, even the values in front of it); writing the note, the
// stretches of the old block nothing else claims and every unchanged value back at their old
// offsets keeps every such offset right without knowing the maker.
struct ExifMakerNoteOrigin
{
    bool valid = false;
    std::string path;  // the file the block was read from
    bool fromJpeg = false;
    // File position of the end of the source's EXIF segment (JPEG only): data past it moves
    // with any change of the segment's length.
    int64_t segmentEnd = -1;
    uint32_t offset = 0;         // of the note, from the block's base
    std::vector<uint8_t> bytes;  // the MakerNote value as read
    // The maker-note directory as read and how it was read: a note changed since is rebuilt.
    std::vector<ExifTagRecord> directory;
    int32_t kind = 0;
    int32_t headerSize = 0;
    bool littleEndian = true;
    // JPEG only: the whole old block, the stretches of it that no directory, value or
    // thumbnail claims (offset, length; only the note can refer to them), and where each
    // tag's out-of-line value stood (the thumbnail under 513, the interoperability directory
    // under 40965).
    std::vector<uint8_t> block;
    std::vector<std::pair<uint32_t, uint32_t>> unclaimed;
    std::multimap<int, uint32_t> values;
};

class CExifFile : public CExifData
{
public:
    CExifFile();
    ~CExifFile() override;

    // Empties the block and the file state; the two write options keep their values.
    void Reset();
    // True when a block was found and read. Never throws; any malformed block counts as none.
    [[nodiscard]] bool Load(const std::string& path);
    bool IsReadOnly() const { return readOnly; }
    // Set the option and return its previous value.
    bool SetUpdateDateTime(bool update);
    bool SetUpdatePixelSize(bool update);

    // The steps of Load, shared with the writer and the thumbnail extraction. `base` is the
    // file position of the TIFF header; directory offsets are relative to it.
    // Leaves the file at IFD0 (or, for a Canon raw file, reads its heap and sets isCiff).
    bool LocateExif(FILE* file, int64_t& base, bool& littleEndian);
    // Reads one directory at the file's current position into list (emptied on failure);
    // `next` receives its link to the next directory.
    bool ReadIfd(FILE* file, int64_t base, bool littleEndian, ExifTagList& list, int ifd,
                 uint32_t& next);

    // Writes the picture sourcePath (fileName when empty) with this block into the new file
    // outputPath. The source must be a JPEG or TIFF picture by content that this library does
    // not only read (IsReadOnlyPicture), and is never changed; on failure no output file is
    // left. A TIFF keeps its pages: the directories after its first, with their strips, are
    // copied from the source, never taken from the block's thumbnail or further directories.
    // A maker note read from a file stays at its old offset, with what it points at, where the
    // block allows; otherwise it is rebuilt, or left out when its offsets cannot be kept right.
    [[nodiscard]] bool WriteTo(const std::string& outputPath, const std::string& sourcePath = "");
    // The block back into fileName / into the picture at path, through a temporary file in
    // the target's folder renamed over the target only once complete. Through a symbolic
    // link the file it names is replaced and the link stays.
    [[nodiscard]] bool Save();
    [[nodiscard]] bool SaveTo(const std::string& path);
    // Why the last WriteTo, Save or SaveTo failed: the system's reason (an errno value), or 0
    // when the file itself refused the write (not a picture this library writes, or one whose
    // structure it cannot carry over), so that a message can say which.
    int SaveError() const { return m_saveError; }

    bool HasThumbnail() const { return thumbnailSize != 0; }
    void ClearThumbnail();
    // Makes a JPEG thumbnail (longer side at most 160, quality 75) with its IFD1 records
    // (compression, resolution, offset and length); null just clears. The caller keeps its picture.
    void SetThumbnail(const CqvImage* picture);
    // A new thumbnail from the picture file (fileName when path is empty) when the block has
    // one or force is set; nothing changes when the picture cannot be loaded.
    void RebuildThumbnail(bool force, const std::string& path = "");
    // The thumbnail of path decoded, owned by the caller; null when there is none.
    [[nodiscard]] std::unique_ptr<CqvImage> LoadThumbnail(const std::string& path);
    // A thumbnail found in the file (IFD1, Canon raw heap, Olympus or Minolta maker-note
    // preview) without keeping the block; leaves this object Reset.
    [[nodiscard]] std::unique_ptr<CqvImage> ExtractThumbnail(const std::string& path);

    // The UserComment (37510) as text; empty when absent or shorter than its code.
    std::string GetUserComment() const;
    // Replaces the comment: ASCII text with the "ASCII" code, any other text as UTF-16 in the
    // block's byte order with the "UNICODE" code. An empty text removes it.
    void SetUserComment(const std::string& text);
    void RemoveUserComment();

    // Whether the picture at path is one this library only reads: not a JPEG or TIFF picture
    // by content, or a DNG or camera raw file (a TIFF container holding raw sensor data or
    // sub-images that a rewrite would lose).
    static bool IsReadOnlyPicture(const std::string& path);
    // Whether a TIFF's IFD0 shows raw data: a DNG version, sub-images, or colour-filter or
    // linear raw samples.
    static bool HoldsRawData(const ExifTagList& ifd0, bool littleEndian);
    // Whether a further page of a TIFF (a directory of the chain after IFD0) can be carried
    // into a rewritten file with everything it points at: strips, tiles and a JPEG thumbnail
    // whose places and lengths are known. A page with directories of its own (sub-images,
    // EXIF or GPS directories, a maker note) cannot; such a TIFF is only read.
    static bool PageCanBeCopied(const ExifTagList& page, bool littleEndian);

    bool updateDateTime = false;
    bool updatePixelSize = true;
    // JPEG bytes of the embedded thumbnail; thumbnailSize == thumbnail.size().
    std::vector<uint8_t> thumbnail;
    uint32_t thumbnailSize = 0;
    std::string fileName;
    bool readOnly = false;
    bool isCiff = false;
    uint32_t ciffThumbnailOffset = 0;
    int32_t ciffThumbnailSize = 0;
    ExifMakerNoteOrigin makerNoteOrigin;

private:
    bool LocateExif(exifio::Source& file, int64_t& base, bool& littleEndian);
    bool ReadIfdAt(exifio::Source& file, int64_t base, bool littleEndian, ExifTagList& list,
                   int ifd, uint32_t& next, int depth);
    bool ReadMakerNote(exifio::Source& file, int64_t base, bool littleEndian, ExifTagRecord& record,
                       int64_t noteStart, int depth);
    void ReadGps(exifio::Source& file, int64_t base, bool littleEndian, int depth);
    // Reads a Canon CIFF heap; nested heaps deeper than a fixed limit are ignored.
    void ParseCiff(exifio::Source& file, int64_t offset, int64_t length, int depth);
    [[nodiscard]] bool WriteToImpl(const std::string& outputPath, const std::string& sourcePath);
    bool ReplaceThrough(const std::string& target, const std::string& source);
    // Notes where the maker note of the block just read stands and keeps the stretches of the
    // source block it may point at (makerNoteOrigin); the file is positioned anywhere after.
    void CaptureMakerNoteOrigin(exifio::Source& file, int64_t base, int64_t fileSize);
    // Whether the maker note is still the one read, so that its bytes can be written as read.
    bool MakerNoteUnchanged() const;
    void AdoptWrittenOrigin();
    // What the last write changed of what the note points at past its segment: where the
    // segment ended and the Canon pointer (-1 when untouched).
    int64_t m_writtenSegmentEnd = -1;
    int64_t m_writtenCanonPointer = -1;
    int m_saveError = 0;
};

// The text of a UserComment value of `size` bytes (its eight-byte character code first) from
// a block of the given byte order, as UTF-8; empty when the value is shorter than its code.
std::string UserCommentText(const uint8_t* value, size_t size, bool littleEndian);

// Rewrites the picture without its EXIF block (every EXIF APP1 segment of a JPEG; a TIFF keeps
// only its image-structure tags). True also when the file had no readable EXIF; on false the
// picture is unchanged.
bool RemoveExif(const std::string& path);
