// Helpers shared by the EXIF tests: making small JPEG files, splitting a JPEG into segments,
// building hand-made TIFF blocks, and asking exiftool what it reads.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "testsupport/Fixtures.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/ToolOutput.h"

namespace exiftest {

using Bytes = std::vector<uint8_t>;

using testsupport::FixturePath;

inline Bytes ReadBytes(const std::string& path) { return testsupport::ReadWholeFile<Bytes>(path); }

inline void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder for one test under the private home.
inline std::string TempFolder(const std::string& name)
{
    const std::string folder = testsupport::PrivateHome() + "/exif-" + name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Copies a fixture into a writable place; "" when the fixture is missing.
inline std::string CopyFixture(const std::string& name, const std::string& folder)
{
    const std::string source = FixturePath(name);
    if (!std::filesystem::exists(source)) return {};
    const std::string target = folder + "/" + name;
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(
        target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return target;
}

// A baseline JPEG of a colour gradient; with jfif the libjpeg JFIF APP0 comes first.
inline Bytes MakeJpeg(int width, int height, bool jfif = true, int components = 3)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    info.write_JFIF_header = jfif ? TRUE : FALSE;
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width * components));
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width * components; ++x)
            row[static_cast<size_t>(x)] =
                static_cast<unsigned char>((x * 7 + info.next_scanline * 3) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

struct Segment
{
    uint8_t marker = 0;
    Bytes payload;  // without marker and length
};

// The segments in front of the start of scan; false when the structure is broken.
inline bool SplitJpeg(const Bytes& jpeg, std::vector<Segment>& segments, Bytes& scan)
{
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return false;
    size_t pos = 2;
    while (pos + 4 <= jpeg.size()) {
        if (jpeg[pos] != 0xFF) return false;
        if (jpeg[pos + 1] == 0xDA) {
            scan.assign(jpeg.begin() + static_cast<std::ptrdiff_t>(pos), jpeg.end());
            return true;
        }
        const size_t length = (static_cast<size_t>(jpeg[pos + 2]) << 8) | jpeg[pos + 3];
        if (length < 2 || pos + 2 + length > jpeg.size()) return false;
        segments.push_back(
            {jpeg[pos + 1], Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                                  jpeg.begin() + static_cast<std::ptrdiff_t>(pos + 2 + length))});
        pos += 2 + length;
    }
    return false;
}

inline Bytes JoinJpeg(const std::vector<Segment>& segments, const Bytes& scan)
{
    Bytes out = {0xFF, 0xD8};
    for (const Segment& s : segments) {
        const size_t length = s.payload.size() + 2;
        out.insert(out.end(), {0xFF, s.marker, static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length)});
        out.insert(out.end(), s.payload.begin(), s.payload.end());
    }
    out.insert(out.end(), scan.begin(), scan.end());
    return out;
}

// The entropy-coded picture data: from the start of scan to the end of the file.
inline Bytes ScanData(const Bytes& jpeg)
{
    std::vector<Segment> segments;
    Bytes scan;
    SplitJpeg(jpeg, segments, scan);
    return scan;
}

inline Segment ExifSegment(const Bytes& tiffBlock)
{
    Segment s{0xE1, {'E', 'x', 'i', 'f', 0, 0}};
    s.payload.insert(s.payload.end(), tiffBlock.begin(), tiffBlock.end());
    return s;
}

// A JPEG file whose EXIF APP1 holds the given TIFF block (inserted first after the SOI, or
// after a JFIF APP0 when the JPEG has one).
inline Bytes JpegWithBlock(const Bytes& tiffBlock, bool jfif = false)
{
    std::vector<Segment> segments;
    Bytes scan;
    SplitJpeg(MakeJpeg(16, 8, jfif), segments, scan);
    segments.insert(segments.begin() + (jfif ? 1 : 0), ExifSegment(tiffBlock));
    return JoinJpeg(segments, scan);
}

// Hand-made TIFF blocks. Values longer than four bytes go to a data area behind all
// directories; directories are laid out in the order added.
class BlockBuilder
{
public:
    explicit BlockBuilder(bool little) : m_little(little) {}

    struct Entry
    {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        Bytes value;        // raw value bytes (already in the block's order)
        int pointsTo = -1;  // index of a directory whose offset is the value
    };

    int AddDirectory(std::vector<Entry> entries)
    {
        m_dirs.push_back(std::move(entries));
        return static_cast<int>(m_dirs.size()) - 1;
    }
    // The link of directory `from` points at directory `to`.
    void Link(int from, int to) { m_links.emplace_back(from, to); }

    Bytes U16(uint32_t v) const { return Enc(v, 2); }
    Bytes U32(uint32_t v) const { return Enc(v, 4); }
    Bytes Text(const std::string& s) const
    {
        Bytes b(s.begin(), s.end());
        b.push_back(0);
        return b;
    }
    Entry Short(uint16_t tag, uint32_t v) const { return {tag, 3, 1, U16(v)}; }
    Entry Long(uint16_t tag, uint32_t v) const { return {tag, 4, 1, U32(v)}; }
    Entry Ascii(uint16_t tag, const std::string& s) const
    {
        return {tag, 2, static_cast<uint32_t>(s.size() + 1), Text(s)};
    }
    Entry Pointer(uint16_t tag, int dir) const { return {tag, 4, 1, U32(0), dir}; }

    Bytes Build() const
    {
        Bytes out = m_little ? Bytes{'I', 'I', 0x2A, 0} : Bytes{'M', 'M', 0, 0x2A};
        Append(out, Enc(8, 4));
        std::vector<size_t> dirPos;
        size_t pos = 8;
        for (const auto& dir : m_dirs) {
            dirPos.push_back(pos);
            pos += 2 + 12 * dir.size() + 4;
        }
        size_t dataPos = pos;
        out.resize(pos, 0);
        for (size_t d = 0; d < m_dirs.size(); ++d) {
            size_t p = dirPos[d];
            Put(out, p, Enc(static_cast<uint32_t>(m_dirs[d].size()), 2));
            p += 2;
            for (const Entry& e : m_dirs[d]) {
                Put(out, p, Enc(e.tag, 2));
                Put(out, p + 2, Enc(e.type, 2));
                Put(out, p + 4, Enc(e.count, 4));
                if (e.pointsTo >= 0)
                    Put(out, p + 8,
                        Enc(static_cast<uint32_t>(dirPos[static_cast<size_t>(e.pointsTo)]), 4));
                else if (e.value.size() <= 4)
                    Put(out, p + 8, e.value);
                else {
                    Put(out, p + 8, Enc(static_cast<uint32_t>(dataPos), 4));
                    out.insert(out.end(), e.value.begin(), e.value.end());
                    dataPos += e.value.size();
                }
                p += 12;
            }
        }
        for (const auto& [from, to] : m_links)
            Put(out,
                dirPos[static_cast<size_t>(from)] + 2 +
                    12 * m_dirs[static_cast<size_t>(from)].size(),
                Enc(static_cast<uint32_t>(dirPos[static_cast<size_t>(to)]), 4));
        return out;
    }

private:
    Bytes Enc(uint32_t v, int n) const
    {
        Bytes b(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            b[static_cast<size_t>(m_little ? i : n - 1 - i)] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    }
    static void Append(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }
    static void Put(Bytes& out, size_t at, const Bytes& b)
    {
        if (out.size() < at + b.size()) out.resize(at + b.size());
        std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    }

    bool m_little;
    std::vector<std::vector<Entry>> m_dirs;
    std::vector<std::pair<int, int>> m_links;
};

// exiftool's output for the arguments (file last), standard error appended. Tests that ask it
// first say REQUIRE_TOOL("exiftool").
inline std::string Exiftool(const QStringList& arguments)
{
    std::string errors;
    const std::string output = testsupport::RunTool("exiftool", arguments, nullptr, &errors);
    return output + errors;
}

// One tag's value as exiftool prints it with -s3 (numbers with -n).
inline std::string ExiftoolValue(const std::string& path, const std::string& tag,
                                 bool numeric = false)
{
    QStringList args = {"-s3"};
    if (numeric) args << "-n";
    args << QString::fromStdString("-" + tag) << QString::fromStdString(path);
    std::string out = Exiftool(args);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// exiftool's warnings and errors for the file; empty when it reads it cleanly.
inline std::string ExiftoolProblems(const std::string& path)
{
    return Exiftool({"-a", "-s", "-Warning", "-Error", QString::fromStdString(path)});
}

// A program's standard output and error together.
inline std::string RunMerged(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(60000);
    return process.readAll().toStdString();
}

// A TIFF of two pages of different size, depth and content drawn by ImageMagick, joined by the
// given command ("tiffcp" with its switches, or "convert"), as folder/two.tif. Tests that make
// one say REQUIRE_TOOL for the programs first.
inline std::string MakeTwoPageTiff(const std::string& folder, const QStringList& join,
                                   int secondDepth)
{
    const std::string first = folder + "/p1.tif";
    const std::string second = folder + "/p2.tif";
    const std::string joined = folder + "/two.tif";
    RunMerged("convert", {"-size", "64x48", "gradient:red-blue", "-depth", "8",
                          QString::fromStdString(first)});
    RunMerged("convert", {"-size", "30x20", "-seed", "7", "plasma:", "-depth",
                          QString::number(secondDepth), QString::fromStdString(second)});
    QStringList arguments = join.mid(1);
    arguments << QString::fromStdString(first) << QString::fromStdString(second)
              << QString::fromStdString(joined);
    RunMerged(join.front(), arguments);
    return joined;
}

// ImageMagick's reading of every page of a picture: its size and depth, then its samples at
// 16 bits (digests would also count the byte order the file holds them in).
inline std::string TiffPages(const std::string& path)
{
    const QString file = QString::fromStdString(path);
    std::string pages = testsupport::RunTool("identify", {"-format", "%wx%h %z\\n", file});
    const auto count = std::count(pages.begin(), pages.end(), '\n');
    for (int i = 0; i < count; ++i)
        pages += testsupport::RunTool("convert",
                                      {file + QString("[%1]").arg(i), "-depth", "16", "rgb:-"});
    return pages;
}

// The number of directories (pages) tiffinfo lists.
inline int TiffDirectoryCount(const std::string& path)
{
    const QString listing =
        QString::fromStdString(RunMerged("tiffinfo", {QString::fromStdString(path)}));
    return static_cast<int>(listing.count("=== TIFF directory"));
}

// What libtiff's tiffinfo says of a TIFF beyond its listing: errors, warnings, missing
// required fields, one a line; empty when it reads the file cleanly. A tag its tables do not
// know (the EXIF interoperability pointer) is no fault of the file. Tests that ask it first
// say REQUIRE_TOOL("tiffinfo").
inline std::string TiffinfoProblems(const std::string& path)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("tiffinfo", {QString::fromStdString(path)});
    process.waitForFinished(60000);
    std::string problems;
    const QStringList lines = QString::fromUtf8(process.readAll()).split('\n');
    for (const QString& line : lines)
        if ((line.contains("rror") || line.contains("arning") || line.contains("Missing")) &&
            !line.contains("Unknown field with tag"))
            problems += line.toStdString() + "\n";
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        problems += "tiffinfo failed\n";
    return problems;
}

}  // namespace exiftest
