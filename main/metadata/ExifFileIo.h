// File helpers private to the EXIF reader and writer: bounded reads and seeks on stdio files
// with 64-bit positions, and access to record values as integers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "main/metadata/ExifData.h"

namespace exifio {

struct FileCloser
{
    void operator()(FILE* file) const
    {
        if (file != nullptr) fclose(file);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// -1 when the size cannot be had; the position is kept.
int64_t FileSize(FILE* file);
bool Seek(FILE* file, int64_t position);
int64_t Tell(FILE* file);
bool ReadExact(FILE* file, void* buffer, size_t n);
// The first four value bytes as an integer (missing bytes read as zero).
uint32_t RecordInteger(const ExifTagRecord& record, bool littleEndian);
const ExifTagRecord* FindInList(const ExifTagList& list, int tag);

// A new empty file beside target (same folder, hidden name, target's permissions) for a
// replacement that is renamed over target once complete; "" when target is not a regular
// file the user may change (write-protected pictures are left alone) or no file can be made.
std::string CreateTempBeside(const std::string& target);
// Renames temp over target; on failure temp is removed and target is unchanged.
bool ReplaceWith(const std::string& temp, const std::string& target);

}  // namespace exifio
