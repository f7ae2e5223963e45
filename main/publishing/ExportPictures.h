// What the picture exports (the SimpleViewer gallery, the Zenphoto album) share: names that
// never collide, and pictures decoded at the smallest scale that still gives the wanted size,
// fitted and sharpened the same way.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

struct JpegOptions;
class CqvImage;
class CqvImageLoader;

// Hands out one output name (base name + extension) per picture: "a.jpg", "a.png" and
// "a_1.jpg" become "a", "a_1" and "a_1_1", compared without regard to letter case, since a
// server or a FAT card may not tell "A" from "a".
class CExportNames
{
public:
    std::string Take(const std::string& path);
    // False for a path met before: a picture listed twice is exported once.
    bool FirstTime(const std::string& path) { return m_paths.insert(path).second; }

private:
    std::set<std::string> m_taken;
    std::set<std::string> m_paths;
};

// The quality the exports write JPEG with: the shared setting, its default when out of range.
int ExportJpegQuality(const JpegOptions& jpeg);

// Decodes path as 24-bit colour with its longer side at least longestSide (0: full size),
// letting a JPEG decode at 1/2, 1/4 or 1/8 of its size; cancelled is read while it runs, and a
// true ends the decode. Null when the file cannot be decoded or the decode was cancelled.
std::unique_ptr<CqvImage> DecodeForExport(CqvImageLoader& loader, const std::string& path,
                                          int longestSide, const std::function<bool()>& cancelled);

// A copy whose longer side is at most size pixels (never enlarged), 24-bit colour, sharpened
// lightly when asked; null when memory runs out.
std::unique_ptr<CqvImage> FitForExport(const CqvImage& image, int size, bool sharpen);
