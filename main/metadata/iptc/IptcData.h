// The IPTC-IIM application-record (record 2) datasets of one picture, read from and written
// into a JPEG's Photoshop APP13 segment or a TIFF's IPTC-NAA and Photoshop tags. The datasets
// of the other records (the envelope, record 1, above all) are kept as read and written back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// One dataset of record 2. Text datasets hold UTF-8 once read (see ParseIptcRecords).
struct IptcTag
{
    IptcTag(uint8_t dataset_, const uint8_t* bytes, int32_t length_);
    virtual ~IptcTag();
    IptcTag(const IptcTag&) = delete;
    IptcTag& operator=(const IptcTag&) = delete;

    // The data up to `length` or up to its first zero byte.
    std::string GetText() const;

    uint8_t dataset = 0;
    std::unique_ptr<uint8_t[]> data;
    int32_t length = 0;
};

class CIptcData
{
public:
    CIptcData() = default;
    virtual ~CIptcData();
    CIptcData(const CIptcData&) = delete;
    CIptcData& operator=(const CIptcData&) = delete;

    // Clears everything, remembers the path and reads its datasets from a JPEG or TIFF
    // picture. False (and no datasets) when the picture has no readable IPTC block; a JPEG
    // whose scan starts before any Photoshop segment gives true with no datasets. Sets
    // `damaged` when the picture holds an IPTC block that could not be read in full.
    [[nodiscard]] bool Load(const std::string& path);

    // The first dataset of that number, or null.
    IptcTag* Find(int dataset) const;
    // Text of the first dataset of that number; empty when there is none.
    std::string GetText(int dataset) const;
    // Texts of every dataset of that number, in file order.
    std::vector<std::string> GetAll(int dataset) const;

    // Unless `repeatable`, the first dataset of that number takes a copy of the bytes; a new
    // dataset is appended when there is none or `repeatable` is set.
    void SetDataset(int dataset, const void* bytes, int32_t length, bool repeatable = false);
    // SetDataset with the text's bytes, without a terminating NUL.
    void SetText(int dataset, const std::string& text);
    // Removes every dataset of that number, then appends one per text, in order.
    void SetAll(int dataset, const std::vector<std::string>& texts);

    void Clear();
    // Clear, and forget the path.
    void ClearAll();

    // Writes the picture sourcePath (fileName when empty) with these datasets into the new
    // file outputPath; false when both paths are empty, the source is neither JPEG nor TIFF,
    // or writing fails (the output may then exist).
    [[nodiscard]] bool WriteTo(const std::string& outputPath, const std::string& sourcePath = "");
    // Writes the datasets into fileName / into the picture at path: through a temporary file
    // beside the target that is renamed over it only once complete. On false the target is
    // untouched and no temporary file is left.
    [[nodiscard]] bool Save();
    [[nodiscard]] bool SaveTo(const std::string& path);
    // Why the last Save or SaveTo failed: the system's reason (an errno value), or 0 when the
    // picture itself refused the write (not a JPEG or TIFF picture this library writes).
    int SaveError() const { return m_saveError; }

    std::vector<std::unique_ptr<IptcTag>> datasets;
    // The datasets of the other records, each whole as read (marker, record, dataset, length
    // and data): those in front of the first record-2 dataset (the envelope record 1) and
    // those behind it. Nothing here edits them; they are written back byte for byte, in order.
    std::vector<std::vector<uint8_t>> leadingRecords;
    std::vector<std::vector<uint8_t>> trailingRecords;
    std::string fileName;
    // The picture's IPTC block exists but is damaged (its resource runs past its segment, or a
    // dataset is broken): the datasets hold only what could be read, so writing them back
    // would lose the rest. Set by Load and the parsers, cleared by Load and ClearAll.
    bool damaged = false;

private:
    int m_saveError = 0;
};

// Longest data the IIM standard allows for a record-2 dataset, in bytes; 0 for numbers it
// does not list. The editing pages limit their fields with it.
int IptcMaxLength(int dataset);

// Datasets whose data is binary (record version, rasterized caption, preview) rather than text.
bool IsIptcBinaryDataset(int dataset);

// The dataset block: the leading records as read, every record-2 dataset, the trailing
// records as read, then zero bytes up to an even length of at least one more byte. When some
// text is not plain ASCII, the coded-character-set dataset 1:90 announces UTF-8: it takes the
// place of the envelope's own 1:90, or goes in among the envelope's datasets by its number.
// Empty datasets give 00 00.
std::vector<uint8_t> BuildIptcRecords(const CIptcData& iptc);
// The Photoshop image resource 0x0404 holding that block.
std::vector<uint8_t> BuildIptcResource(const CIptcData& iptc);
// A Photoshop resource sequence with its IPTC resource replaced by BuildIptcResource's (put in
// front when there was none), padded to an even length. Every other resource stays as it was.
std::vector<uint8_t> ReplaceIptcResource(const CIptcData& iptc, const uint8_t* resources,
                                         size_t size);

// Appends the record-2 datasets of a dataset block to iptc, and the datasets of every other
// record whole to its leading or trailing records. Text datasets that are not valid UTF-8 are
// taken as Latin-1 (Windows-1252) and converted. Stops at the first damaged dataset, keeping
// the ones before it, and sets iptc.damaged.
bool ParseIptcRecords(const uint8_t* bytes, size_t size, CIptcData& iptc);
// Finds the IPTC resource (8BIM 0x0404) in a Photoshop resource sequence and parses its
// block; false when there is none or its size runs past the end (which sets iptc.damaged).
bool ParseIptcResource(const uint8_t* bytes, size_t size, CIptcData& iptc);

// The picture sourcePath with iptc's datasets written into the new file outputPath. A JPEG
// keeps every other segment and every other Photoshop resource unchanged. On false errno
// holds the system's reason, or 0 when the picture itself refused the write.
[[nodiscard]] bool WriteIptc(const std::string& sourcePath, const std::string& outputPath,
                             const CIptcData& iptc);
// Strips IPTC from the picture: a JPEG loses every APP13 segment (all Photoshop resources), a
// TIFF its IPTC-NAA and Photoshop tags. The picture is rewritten through a hidden temporary file
// beside it that replaces it only once complete; on false the picture is unchanged.
bool RemoveIptc(const std::string& path);

// The JPEG steps of Load and WriteTo on open streams. LoadIptcFromJpegStream reads the IPTC
// block of the first Photoshop APP13 segment in front of the scan; a scan reached first means
// a picture without IPTC: true with no datasets. CopyJpegStreamWithIptc copies a JPEG segment
// by segment: with iptc, the first Photoshop APP13 segment gets the datasets (a new segment
// goes in front of the scan when there is none); without, every APP13 segment is left out.
// Everything from the scan on is copied byte for byte.
[[nodiscard]] bool LoadIptcFromJpegStream(FILE* in, CIptcData& iptc);
bool CopyJpegStreamWithIptc(FILE* in, FILE* out, const CIptcData* iptc);
