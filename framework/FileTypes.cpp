/*
 * Sorts file names into pictures, movies and sounds by extension. The path tests get the
 * lower-case extension with its point from GetFileExtLower and compare whole strings; the two
 * extension tests leave that preparation to their caller.
 */
#include "framework/FileTypes.h"

#include <algorithm>
#include <iterator>

#include "framework/FileUtils.h"

// The comparison is exact, so ".JPG" and "jpg" both give false.
bool IsJpegExtension(const std::string& lowerExt)
{
    return lowerExt == ".jpg" || lowerExt == ".jpe" || lowerExt == ".jpeg";
}

bool IsTiffExtension(const std::string& lowerExt)
{
    return lowerExt == ".tif" || lowerExt == ".tiff";
}

bool IsCommonImageFile(const std::string& path)
{
    const std::string ext = GetFileExtLower(path);
    return IsJpegExtension(ext) || IsTiffExtension(ext) || ext == ".bmp" || ext == ".png" ||
           ext == ".gif";
}

bool IsJpegOrTiffFile(const std::string& path)
{
    const std::string ext = GetFileExtLower(path);
    return IsJpegExtension(ext) || IsTiffExtension(ext);
}

bool IsVideoFile(const std::string& path)
{
    static const char* const kVideo[] = {".avi", ".wmv", ".asf", ".mpg", ".mpeg",
                                         ".mov", ".rm",  ".ram", ".divx"};
    // A std::string, so that == below compares characters and not pointers.
    const std::string ext = GetFileExtLower(path);
    return std::any_of(std::begin(kVideo), std::end(kVideo),
                       [&](const char* known) { return ext == known; });
}

bool IsSoundFile(const std::string& path) { return GetFileExtLower(path) == ".wav"; }
