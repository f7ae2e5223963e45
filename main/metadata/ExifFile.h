// The EXIF block of one picture file: finding and reading it in JPEG, TIFF and camera raw
// containers, writing it back (safely, through a temporary file), its thumbnail, its user
// comment, and removing EXIF from a picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "main/metadata/ExifData.h"

class CqvImage;

class CExifFile : public CExifData
{
public:
    CExifFile();
    ~CExifFile() override;

    // Empties the block and the file state; the two write options keep their values.
    void Reset();
    // True when a block was found and read. Never throws; any malformed block counts as none.
    bool Load(const std::string& path);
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
    // Reads a Canon CIFF heap; nested heaps deeper than a fixed limit are ignored.
    void ParseCiff(FILE* file, int64_t offset, int64_t length, int depth);

    // Writes the picture sourcePath (fileName when empty) with this block into the new file
    // outputPath. The source must be a JPEG or TIFF picture by content and is never changed;
    // on failure no output file is left.
    bool WriteTo(const std::string& outputPath, const std::string& sourcePath = "");
    // The block back into fileName / into the picture at path, through a temporary file in
    // the target's folder renamed over the target only once complete.
    bool Save();
    bool SaveTo(const std::string& path);

    bool HasThumbnail() const { return thumbnailSize != 0; }
    void ClearThumbnail();
    // Makes a JPEG thumbnail (longer side at most 160, quality 75) with its four IFD1
    // records; null just clears. The caller keeps its picture.
    void SetThumbnail(const CqvImage* picture);
    // A new thumbnail from the picture file (fileName when path is empty) when the block has
    // one or force is set; nothing changes when the picture cannot be loaded.
    void RebuildThumbnail(bool force, const std::string& path = "");
    // The thumbnail of path decoded, owned by the caller; null when there is none.
    CqvImage* LoadThumbnail(const std::string& path);
    // A thumbnail found in the file (IFD1, Canon raw heap, Olympus or Minolta maker-note
    // preview) without keeping the block; leaves this object Reset.
    CqvImage* ExtractThumbnail(const std::string& path);

    // The UserComment (37510) as text; empty when absent or shorter than its code.
    std::string GetUserComment() const;
    // Replaces the comment (written with the "ASCII" code); an empty text removes it.
    void SetUserComment(const std::string& text);
    void RemoveUserComment();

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

private:
    bool ReadIfdAt(FILE* file, int64_t base, bool littleEndian, ExifTagList& list, int ifd,
                   uint32_t& next, int depth);
    bool ReadMakerNote(FILE* file, int64_t base, bool littleEndian, ExifTagRecord& record,
                       int64_t noteStart, int depth);
    void ReadGps(FILE* file, int64_t base, bool littleEndian, int depth);
    bool WriteToImpl(const std::string& outputPath, const std::string& sourcePath);
    bool ReplaceThrough(const std::string& target, const std::string& source);
};

// Rewrites the picture without its EXIF block (every EXIF APP1 segment of a JPEG; a TIFF keeps
// only its image-structure tags). True also when the file had no readable EXIF; on false the
// picture is unchanged.
bool RemoveExif(const std::string& path);

// Fuzzing entry points: the reader over a file holding the bytes, and the thumbnail
// extraction; always 0.
int FuzzExifFile(const uint8_t* data, size_t size);
int FuzzExifThumbnail(const uint8_t* data, size_t size);
