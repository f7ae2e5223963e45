// The in-memory model of one EXIF block: its TIFF directories as lists of tag records whose
// values stay raw bytes in the file's byte order, plus the byte-order integer codec shared by
// the EXIF reader, writer and formatter.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/TiffTags.h"

// TIFF field types; the only ones the container knows.
enum TiffFieldType : int32_t
{
    EXIF_TYPE_BYTE = 1,
    EXIF_TYPE_ASCII = 2,
    EXIF_TYPE_SHORT = 3,
    EXIF_TYPE_LONG = 4,
    EXIF_TYPE_RATIONAL = 5,
    EXIF_TYPE_SBYTE = 6,
    EXIF_TYPE_UNDEFINED = 7,
    EXIF_TYPE_SSHORT = 8,
    EXIF_TYPE_SLONG = 9,
    EXIF_TYPE_SRATIONAL = 10,
    EXIF_TYPE_FLOAT = 11,
    EXIF_TYPE_DOUBLE = 12,
};

// Directory indexes, the `ifd` argument of the container's operations. EXIF_IFD_EXTRA is the
// index of every directory of the IFD chain after IFD0 (also the one that becomes IFD1);
// EXIF_IFD_GPS marks the records of the GPS directory, which the reader keeps so that a
// written block carries it over with valid offsets.
enum ExifIfdIndex : int32_t
{
    EXIF_IFD0 = 0,
    EXIF_IFD_EXIF = 1,
    EXIF_IFD1 = 2,
    EXIF_IFD_MAKERNOTE = 3,
    EXIF_IFD_EXTRA = 4,
    EXIF_IFD_GPS = 5,
};

// Maker-note layouts recognised by the reader (makerNoteKind).
enum ExifMakerNoteKind : int32_t
{
    MAKERNOTE_PLAIN = 0,
    MAKERNOTE_OLYMPUS = 1,
    MAKERNOTE_NIKON_SHORT = 2,
    MAKERNOTE_NIKON_TIFF = 3,
    MAKERNOTE_FUJIFILM = 5,
};

// Element size in bytes of a TIFF type 1 to 12; 0 for any other type.
int TiffTypeSize(int type);

// One directory entry. `data` holds the value bytes in the byte order of the record's
// directory: for a value read from a file whose byte size is at most 4, the four bytes of the
// entry's value field as read; otherwise exactly TiffTypeSize(type) * count bytes. A record
// made by SetIntegerTag holds exactly the integer's bytes. The interoperability pointer
// (40965) holds the whole interoperability directory as UNDEFINED bytes (count 12 n + 6).
// Readers must bound every access by data.size().
struct ExifTagRecord
{
    int32_t tag = 0;  // unsigned 16-bit TIFF tag number
    int32_t type = 0;
    int32_t ifd = 0;
    int32_t count = 0;
    std::vector<uint8_t> data;

    ExifTagRecord() = default;
    ExifTagRecord(int32_t tag_, int32_t type_, int32_t ifd_, int32_t count_,
                  std::vector<uint8_t> data_ = {})
        : tag(tag_), type(type_), ifd(ifd_), count(count_), data(std::move(data_))
    {
    }
    // Byte size of the value as the directory entry describes it (type size times count).
    uint64_t ByteSize() const;
};

// A directory: records in insertion order (file order after reading); the list owns them.
using ExifTagList = std::vector<std::unique_ptr<ExifTagRecord>>;

// Byte-order integer codec: `littleEndian` true means least significant byte first.
// The unsigned value of n bytes (n 1 to 4; other n give 0).
uint32_t DecodeInteger(const uint8_t* bytes, int n, bool littleEndian);
// Writes the low n bytes (n 1 to 4) of value.
void EncodeInteger(uint8_t* buffer, int n, bool littleEndian, uint32_t value);
// The unsigned value of the next n bytes of the file, or -1 when fewer than n could be read.
int64_t ReadFileInteger(FILE* file, int n, bool littleEndian);
[[nodiscard]] bool WriteFileBytes(FILE* file, size_t n, const void* bytes);
[[nodiscard]] bool WriteFileInteger(FILE* file, int n, bool littleEndian, uint32_t value);

class CExifData
{
public:
    CExifData();
    virtual ~CExifData();
    CExifData(const CExifData&) = delete;
    CExifData& operator=(const CExifData&) = delete;

    // {list, record}: the list is ifd0, exif, ifd1 or makerNote for ifd 0 to 3 and null for
    // any other index; the record is the first one of that list with this tag, or null. With
    // dropData the found record's data is emptied for the caller to refill.
    std::pair<ExifTagList*, ExifTagRecord*> FindTag(int ifd, int tag, bool dropData = false);
    std::pair<const ExifTagList*, const ExifTagRecord*> FindTag(int ifd, int tag) const;
    // The list of a directory index 0 to 3, or null.
    ExifTagList* TagList(int ifd);
    const ExifTagList* TagList(int ifd) const;

    // Setters replace an existing record in place (same position) or append a new one; an
    // index outside 0 to 3 does nothing. SetTag takes bytes already in the directory's byte
    // order; count = byteLength / TiffTypeSize(type).
    void SetTag(int ifd, int tag, int type, const void* bytes, size_t byteLength);
    // One integer of size bytes: 1 BYTE, 2 SHORT, 4 LONG, any other size UNDEFINED; in the
    // maker-note byte order for ifd 3, else in the block's.
    void SetIntegerTag(int ifd, int tag, int size, uint32_t value);
    // An ASCII value with its terminating NUL (count = length + 1).
    void SetTextTag(int ifd, int tag, const std::string& text);
    void SetOrientation(int value)
    {
        SetIntegerTag(EXIF_IFD0, tifftags::kTagOrientation, 2, static_cast<uint32_t>(value));
    }
    // Removes the first record of that tag; nothing for an unknown index or an absent tag.
    void RemoveTag(int ifd, int tag);

    static void ClearTagList(ExifTagList& list);
    // Empties every list, the GPS directory and the further directories; makerNoteKind 0 and
    // makerNoteLittleEndian = littleEndian. littleEndian and makerNoteHeaderSize stay.
    void Clear();

    ExifTagList ifd0;
    ExifTagList exif;
    ExifTagList ifd1;
    ExifTagList makerNote;
    bool littleEndian = true;
    int32_t makerNoteKind = MAKERNOTE_PLAIN;
    bool makerNoteLittleEndian = true;
    int32_t makerNoteHeaderSize = 0;
    // Directories of the IFD chain after IFD0 that are not the thumbnail directory, numbered
    // in chain order from 0; entries 0 to extraIfdCount - 1 are in use.
    std::map<int, ExifTagList> extraIfds;
    int32_t extraIfdCount = 0;
    // The GPS directory that IFD0's GPS pointer (34853) refers to (records with index 5);
    // empty when there is none or it could not be read.
    ExifTagList gps;
};
