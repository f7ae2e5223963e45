// Writing an EXIF block into a picture: the block is laid out anew from the tag lists
// (ExifBlockLayout.cpp), a JPEG gets it as its APP1 segment and a TIFF is rewritten around its
// strips. A maker note read from a file goes back to the offset it was read at where that fits
// (MakerNotePlacement.cpp). Saving goes through a temporary file beside the target.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

#include "framework/FileUtils.h"
#include "framework/SystemUtils.h"
#include "framework/TiffTags.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvLoaderRAW.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/ExifFileIo.h"
#include "platform/AtomicFile.h"
#include "platform/ByteReader.h"
#include "platform/FileOps.h"
#include "platform/FileContents.h"

using namespace exifio;
using namespace exifio::layout;

namespace {

// Reverses each element of a value for the other byte order (RATIONALs as two LONGs).
void SwapElements(ExifTagRecord& record)
{
    int width = TiffTypeSize(record.type);
    if (record.type == EXIF_TYPE_RATIONAL || record.type == EXIF_TYPE_SRATIONAL) width = 4;
    if (width <= 1) return;
    const size_t bytes = std::min<size_t>(record.data.size(), record.ByteSize());
    for (size_t i = 0; i + static_cast<size_t>(width) <= bytes; i += static_cast<size_t>(width))
        std::reverse(record.data.begin() + static_cast<std::ptrdiff_t>(i),
                     record.data.begin() + static_cast<std::ptrdiff_t>(i) + width);
}

// Integer element i of a SHORT or LONG array record.
bool ElementAt(const ExifTagRecord& record, size_t i, bool little, uint32_t& value)
{
    const int width = TiffTypeSize(record.type);
    if (record.type != EXIF_TYPE_SHORT && record.type != EXIF_TYPE_LONG) return false;
    const size_t at = i * static_cast<size_t>(width);
    if (at + static_cast<size_t>(width) > record.data.size()) return false;
    value = DecodeInteger(record.data.data() + at, width, little);
    return true;
}

bool CopyRange(FILE* source, FILE* target, int64_t from, int64_t to)
{
    if (to < from || !Seek(source, from)) return false;
    return CopyFileBytes(source, target, static_cast<uint64_t>(to - from));
}

// The data a further page of a TIFF points at: pairs of a tag of offsets and the tag of the
// lengths that go with them.
struct PageData
{
    int offsets;
    int lengths;
};
constexpr PageData kPageData[] = {
    {tifftags::kTagStripOffsets, tifftags::kTagStripByteCounts},
    {tifftags::kTagTileOffsets, tifftags::kTagTileByteCounts},
    {tifftags::kTagJpegInterchangeFormat, tifftags::kTagJpegInterchangeFormatLength},
};

// Directories of a TIFF's chain after IFD0 that are copied at most, as the reader reads them.
constexpr size_t kMaxPages = 256;

bool AlignFile(FILE* file, int64_t base)
{
    static const uint8_t zero = 0;
    const int64_t position = Tell(file);
    return position >= 0 && ((position - base) % 2 == 0 || WriteFileBytes(file, 1, &zero));
}

// Copies the directories of the source TIFF's chain from firstPage on (its further pages)
// behind what the output holds, each with the strips, tiles, thumbnail and out-of-line values
// it points at, in the output's byte order; linkAt is the output position of IFD0's link.
bool CopyFurtherPages(FILE* src, int64_t sourceBase, bool sourceLittle, uint32_t firstPage,
                      FILE* dst, int64_t outBase, bool little, int64_t linkAt)
{
    const int64_t sourceSize = FileSize(src);
    if (sourceSize < 0) return false;
    CExifFile scratch;
    std::set<uint32_t> visited;
    std::vector<uint8_t> chunk;
    for (uint32_t next = firstPage; next != 0;) {
        if (!visited.insert(next).second || visited.size() > kMaxPages) return false;
        ExifTagList page;
        uint32_t following = 0;
        if (!Seek(src, sourceBase + next) ||
            !scratch.ReadIfd(src, sourceBase, sourceLittle, page, EXIF_IFD_EXTRA, following) ||
            !CExifFile::PageCanBeCopied(page, sourceLittle))
            return false;
        if (sourceLittle != little)
            for (auto& record : page) SwapElements(*record);
        uint32_t bitsPerSample = 8;
        uint32_t compression = 1;
        if (const ExifTagRecord* bps = FindInList(page, tifftags::kTagBitsPerSample);
            bps != nullptr)
            ElementAt(*bps, 0, little, bitsPerSample);
        if (const ExifTagRecord* c = FindInList(page, tifftags::kTagCompression); c != nullptr)
            ElementAt(*c, 0, little, compression);

        std::vector<OutEntry> entries;
        for (const auto& record : page) {
            // Free space of the old file means nothing in the new one.
            if (record->tag == tifftags::kTagFreeOffsets ||
                record->tag == tifftags::kTagFreeByteCounts)
                continue;
            entries.push_back(FromRecord(*record));
        }
        for (const PageData& data : kPageData) {
            const ExifTagRecord* offsets = FindInList(page, data.offsets);
            const ExifTagRecord* lengths = FindInList(page, data.lengths);
            if (offsets == nullptr) continue;
            // Samples of the other byte order are turned only where that is a swap of bytes.
            const bool pixels = data.offsets != tifftags::kTagJpegInterchangeFormat;
            const bool swap = pixels && sourceLittle != little && bitsPerSample == 16;
            if (pixels && sourceLittle != little && bitsPerSample > 8 &&
                (bitsPerSample != 16 || compression != 1))
                return false;
            std::vector<uint8_t> newOffsets;
            for (int32_t i = 0; i < offsets->count; ++i) {
                uint32_t from = 0;
                uint32_t length = 0;
                if (!ElementAt(*offsets, static_cast<size_t>(i), little, from) ||
                    !ElementAt(*lengths, static_cast<size_t>(i), little, length) ||
                    static_cast<int64_t>(from) + length > sourceSize - sourceBase)
                    return false;
                chunk.resize(length);
                if (!Seek(src, sourceBase + from) || !ReadExact(src, chunk.data(), length))
                    return false;
                if (swap) {
                    if (length % 2 != 0) return false;
                    for (size_t k = 0; k + 1 < chunk.size(); k += 2)
                        std::swap(chunk[k], chunk[k + 1]);
                }
                if (!AlignFile(dst, outBase)) return false;
                const int64_t position = Tell(dst);
                if (position < 0 || position - outBase + length > UINT32_MAX ||
                    !WriteFileBytes(dst, chunk.size(), chunk.data()))
                    return false;
                newOffsets.resize(newOffsets.size() + 4);
                EncodeInteger(newOffsets.data() + newOffsets.size() - 4, 4, little,
                              static_cast<uint32_t>(position - outBase));
            }
            for (OutEntry& entry : entries)
                if (entry.tag == data.offsets) {
                    entry.type = EXIF_TYPE_LONG;
                    entry.bytes = std::move(newOffsets);
                    break;
                }
        }

        // The directory and its values, behind its data; the link before it points here.
        if (!AlignFile(dst, outBase)) return false;
        const int64_t at = Tell(dst);
        std::vector<uint8_t> bytes;
        BlockSpace space(bytes);
        const DirectoryLayout layout =
            WriteDirectory(space, std::move(entries), little, static_cast<size_t>(at - outBase));
        if (at < 0 || at - outBase + static_cast<int64_t>(bytes.size()) > UINT32_MAX ||
            !WriteFileBytes(dst, bytes.size(), bytes.data()) || !Seek(dst, linkAt) ||
            !WriteFileInteger(dst, 4, little, static_cast<uint32_t>(at - outBase)) ||
            fseeko(dst, 0, SEEK_END) != 0)
            return false;
        linkAt = at + static_cast<int64_t>(layout.linkPos);
        next = following;
    }
    return true;
}

std::string NowExifText()
{
    const time_t now = time(nullptr);
    struct tm local = {};
    char text[32] = {};
    if (localtime_r(&now, &local) == nullptr ||
        strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local) == 0)
        return {};
    return text;
}

// What a JPEG without EXIF says about itself in front of its picture data.
struct JpegHead
{
    // JFIF pixel density: unit 1 dots per inch, 2 per centimetre; 0 none given.
    int densityUnit = 0;
    uint32_t xDensity = 0;
    uint32_t yDensity = 0;
    bool iccProfile = false;
};

JpegHead ReadJpegHead(FILE* file)
{
    JpegHead head;
    int64_t segment = 2;
    for (int n = 0; n < 64; ++n) {
        uint8_t marker[4];
        if (!Seek(file, segment) || !ReadExact(file, marker, 4) || marker[0] != 0xFF ||
            marker[1] == 0xDA)
            break;
        const uint32_t length = platform::Load16(marker + 2, false);
        uint8_t payload[14] = {};
        const size_t take = std::min<size_t>(sizeof payload, length > 2 ? length - 2 : 0);
        if (length < 2 || !ReadExact(file, payload, take)) break;
        if (n == 0 && marker[1] == 0xE0 && take >= 12 && std::memcmp(payload, "JFIF\0", 5) == 0) {
            head.densityUnit = payload[7];
            head.xDensity = platform::Load16(payload + 8, false);
            head.yDensity = platform::Load16(payload + 10, false);
        }
        if (marker[1] == 0xE2 && take >= 12 && std::memcmp(payload, "ICC_PROFILE\0", 12) == 0)
            head.iccProfile = true;
        segment += 2 + static_cast<int64_t>(length);
    }
    return head;
}

// Tags every EXIF reader expects of a JPEG's block, for a block made from nothing: the
// resolution (from the JFIF density where the picture gives one), the sample positioning,
// the EXIF and Flashpix versions, the colour space and component order, the pixel size.
void AddRequiredTags(CExifData& block, const JpegHead& head, const CqvImageHeader& picture)
{
    const bool little = block.littleEndian;
    auto missing = [&block](int ifd, int tag) { return block.FindTag(ifd, tag).second == nullptr; };
    auto rational = [&](int tag, uint32_t numerator) {
        if (!missing(EXIF_IFD0, tag)) return;
        uint8_t bytes[8];
        EncodeInteger(bytes, 4, little, numerator);
        EncodeInteger(bytes + 4, 4, little, 1);
        block.SetTag(EXIF_IFD0, tag, EXIF_TYPE_RATIONAL, bytes, sizeof bytes);
    };
    const bool density = (head.densityUnit == 1 || head.densityUnit == 2) && head.xDensity != 0 &&
                         head.yDensity != 0;
    rational(tifftags::kTagXResolution, density ? head.xDensity : 72);
    rational(tifftags::kTagYResolution, density ? head.yDensity : 72);
    // ResolutionUnit 2 is inches, 3 centimetres; JFIF counts 1 and 2 for the same.
    if (missing(EXIF_IFD0, tifftags::kTagResolutionUnit))
        block.SetIntegerTag(EXIF_IFD0, tifftags::kTagResolutionUnit, 2,
                            density && head.densityUnit == 2 ? 3 : 2);
    // Chroma samples centred, as JPEG's own sampling places them.
    if (missing(EXIF_IFD0, tifftags::kTagYCbCrPositioning))
        block.SetIntegerTag(EXIF_IFD0, tifftags::kTagYCbCrPositioning, 2, 1);
    auto undefined = [&](int tag, const char* bytes) {
        if (missing(EXIF_IFD_EXIF, tag))
            block.SetTag(EXIF_IFD_EXIF, tag, EXIF_TYPE_UNDEFINED, bytes, 4);
    };
    undefined(tifftags::kTagExifVersion, "0230");
    undefined(tifftags::kTagFlashpixVersion, "0100");
    // Y, Cb, Cr, none: the components of a JPEG picture.
    undefined(tifftags::kTagComponentsConfiguration, "\x01\x02\x03");
    // A picture with its own colour profile is not plain sRGB: "uncalibrated".
    if (missing(EXIF_IFD_EXIF, tifftags::kTagColorSpace))
        block.SetIntegerTag(EXIF_IFD_EXIF, tifftags::kTagColorSpace, 2,
                            head.iccProfile ? 0xFFFF : 1);
    if (missing(EXIF_IFD_EXIF, tifftags::kTagPixelXDimension))
        block.SetIntegerTag(EXIF_IFD_EXIF, tifftags::kTagPixelXDimension, 4,
                            static_cast<uint32_t>(picture.width));
    if (missing(EXIF_IFD_EXIF, tifftags::kTagPixelYDimension))
        block.SetIntegerTag(EXIF_IFD_EXIF, tifftags::kTagPixelYDimension, 4,
                            static_cast<uint32_t>(picture.height));
}

}  // namespace

bool CExifFile::HoldsRawData(const ExifTagList& list, bool little)
{
    if (FindInList(list, tifftags::kTagDngVersion) != nullptr ||
        FindInList(list, tifftags::kTagSubIfds) != nullptr)
        return true;
    const ExifTagRecord* photometric = FindInList(list, tifftags::kTagPhotometricInterpretation);
    if (photometric == nullptr) return false;
    const uint32_t value =
        DecodeInteger(photometric->data.data(), std::min<int>(2, photometric->data.size()), little);
    return value == 32803 || value == 34892;
}

bool CExifFile::PageCanBeCopied(const ExifTagList& page, bool little)
{
    for (const auto& record : page) {
        switch (record->tag) {
            // Directories of the page's own: sub-images, EXIF, GPS and the like.
            case tifftags::kTagSubIfds:
            case tifftags::kTagGlobalParametersIfd:
            case tifftags::kTagExifIfd:
            case tifftags::kTagGpsIfd:
            case tifftags::kTagInteropIfd:
            case tifftags::kTagMakerNote:
                return false;
            default:
                break;
        }
    }
    for (const PageData& data : kPageData) {
        const ExifTagRecord* offsets = FindInList(page, data.offsets);
        const ExifTagRecord* lengths = FindInList(page, data.lengths);
        if (offsets == nullptr && lengths == nullptr) continue;
        // Data whose place or length is not known cannot be carried over.
        uint32_t value = 0;
        if (offsets == nullptr || lengths == nullptr || offsets->count != lengths->count ||
            offsets->count <= 0 ||
            !ElementAt(*offsets, static_cast<size_t>(offsets->count - 1), little, value) ||
            !ElementAt(*lengths, static_cast<size_t>(lengths->count - 1), little, value))
            return false;
    }
    return true;
}

bool CExifFile::IsReadOnlyPicture(const std::string& path)
{
    CqvImageHeader header;
    {
        CqvImageLoader loader;
        header = loader.ReadHeader(path);
    }
    if (header.fileFormat != QV_FILE_JPEG && header.fileFormat != QV_FILE_TIFF) return true;
    if (GetFileExtLower(path) == ".dng" || IsRawFileName(path)) return true;
    if (header.fileFormat != QV_FILE_TIFF) return false;
    FilePtr file(platform::OpenRegularFile(path));
    if (!file) return true;
    CExifFile scratch;
    int64_t base = 0;
    bool little = true;
    ExifTagList ifd0;
    uint32_t next = 0;
    if (!scratch.LocateExif(file.get(), base, little) || scratch.readOnly ||
        !scratch.ReadIfd(file.get(), base, little, ifd0, EXIF_IFD0, next))
        return true;
    return HoldsRawData(ifd0, little);
}

bool CExifFile::WriteTo(const std::string& outputPath, const std::string& sourcePath)
{
    // An output that is the source itself, under whatever name, is refused before anything is
    // written: the removal of a failed output below would take the picture with it.
    const std::string source = sourcePath.empty() ? fileName : sourcePath;
    m_saveError = 0;
    if (outputPath.empty() || platform::IsSameFile(source, outputPath)) return false;
    const bool ok = WriteToImpl(outputPath, sourcePath);
    if (!ok && !outputPath.empty()) unlink(outputPath.c_str());
    return ok;
}

bool CExifFile::WriteToImpl(const std::string& outputPath, const std::string& sourcePath)
{
    m_writtenSegmentEnd = -1;
    m_writtenCanonPointer = -1;
    const std::string source = sourcePath.empty() ? fileName : sourcePath;
    if (source.empty() || outputPath.empty() || SamePath(source, outputPath)) return false;

    // 1. The source must be a JPEG or TIFF picture by content, and not one this library only
    // reads (a DNG or camera raw file would lose its raw data).
    CqvImageHeader sourceHeader;
    {
        CqvImageLoader loader;
        sourceHeader = loader.ReadHeader(source);
    }
    const bool isJpeg = sourceHeader.fileFormat == QV_FILE_JPEG;
    const bool isTiff = sourceHeader.fileFormat == QV_FILE_TIFF;
    if ((!isJpeg && !isTiff) || IsReadOnlyPicture(source)) return false;

    FilePtr in(platform::OpenRegularFile(source));
    if (!in) return false;
    FilePtr out(fopen(outputPath.c_str(), "w+b"));
    if (!out) {
        m_saveError = errno;
        return false;
    }
    FILE* src = in.get();
    FILE* dst = out.get();
    // A write into the output that failed (a full disk, a quota) is what the user is told
    // about; the output's error flag says whether the step that gave up was one.
    struct WriteErrorNote
    {
        FILE* file;
        int& error;
        ~WriteErrorNote()
        {
            if (error == 0 && file != nullptr && std::ferror(file))
                error = errno != 0 ? errno : EIO;
        }
    } writeErrorNote{dst, m_saveError};
    const int64_t sourceSize = FileSize(src);
    if (sourceSize < 0) return false;

    // 3. Where the source's block stands; a scratch object keeps this one's state intact.
    CExifFile scratch;
    int64_t sourceBase = 0;
    bool sourceLittle = littleEndian;
    const bool sourceHasBlock =
        scratch.LocateExif(src, sourceBase, sourceLittle) && !scratch.isCiff;
    if (isTiff && !sourceHasBlock) return false;

    // 4. Everything in front of the block.
    int64_t restFrom = 0;  // where the copy of the source resumes after the block (JPEG)
    if (isJpeg) {
        uint8_t soi[2];
        if (!Seek(src, 0) || !ReadExact(src, soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8)
            return false;
        if (sourceHasBlock) {
            uint8_t lengthBytes[2];
            if (!Seek(src, sourceBase - 8) || !ReadExact(src, lengthBytes, 2)) return false;
            restFrom = sourceBase - 8 + platform::Load16(lengthBytes, false);
            if (!CopyRange(src, dst, 0, sourceBase - 10)) return false;
        } else {
            // No EXIF yet: every segment stays. The new APP1 goes behind a leading JFIF APP0
            // (which must stay first) or else right after the start of image.
            int64_t insertAt = 2;
            uint8_t first[4];
            if (Seek(src, 2) && ReadExact(src, first, 4) && first[0] == 0xFF && first[1] == 0xE0)
                insertAt = 4 + platform::Load16(first + 2, false);
            if (insertAt > sourceSize) return false;
            if (!CopyRange(src, dst, 0, insertAt)) return false;
            restFrom = insertAt;
        }
        static const uint8_t app1[] = {0xFF, 0xE1, 0xFF, 0xFF, 'E', 'x', 'i', 'f', 0, 0};
        if (!WriteFileBytes(dst, sizeof app1, app1)) return false;
    }
    const int64_t outBase = Tell(dst);
    if (outBase < 0) return false;
    const bool little = littleEndian;

    // 6. A TIFF keeps its own image structure, converted to the block's byte order.
    std::vector<uint32_t> stripSourceOffsets;
    std::vector<uint32_t> stripByteCounts;
    uint32_t bitsPerSample = 8;
    uint32_t compression = 1;
    // The source's further pages, copied behind its first.
    uint32_t firstPage = 0;
    if (isTiff) {
        ExifTagList sourceIfd0;
        if (!scratch.ReadIfd(src, sourceBase, sourceLittle, sourceIfd0, EXIF_IFD0, firstPage))
            return false;
        for (int tag : StructureTags())
            while (FindTag(EXIF_IFD0, tag).second != nullptr) RemoveTag(EXIF_IFD0, tag);
        for (auto& record : sourceIfd0) {
            if (!IsStructureTag(record->tag)) continue;
            if (sourceLittle != little) SwapElements(*record);
            record->ifd = EXIF_IFD0;
            ifd0.push_back(std::move(record));
        }
        std::stable_sort(ifd0.begin(), ifd0.end(),
                         [](const auto& a, const auto& b) { return a->tag < b->tag; });
        const ExifTagRecord* offsets = FindInList(ifd0, tifftags::kTagStripOffsets);
        const ExifTagRecord* counts = FindInList(ifd0, tifftags::kTagStripByteCounts);
        if (offsets == nullptr || counts == nullptr || offsets->count <= 0 ||
            counts->count != offsets->count)
            return false;
        for (int32_t i = 0; i < offsets->count; ++i) {
            uint32_t offset = 0;
            uint32_t count = 0;
            if (!ElementAt(*offsets, static_cast<size_t>(i), little, offset) ||
                !ElementAt(*counts, static_cast<size_t>(i), little, count))
                return false;
            stripSourceOffsets.push_back(offset);
            stripByteCounts.push_back(count);
        }
        if (const ExifTagRecord* bps = FindInList(ifd0, tifftags::kTagBitsPerSample);
            bps != nullptr)
            ElementAt(*bps, 0, little, bitsPerSample);
        if (const ExifTagRecord* c = FindInList(ifd0, tifftags::kTagCompression); c != nullptr)
            ElementAt(*c, 0, little, compression);
        if (sourceLittle != little && bitsPerSample > 8 &&
            (bitsPerSample != 16 || compression != 1))
            return false;  // samples that cannot be converted by swapping bytes in place
    }

    // A block made from nothing gets the tags every EXIF reader expects of a JPEG.
    if (isJpeg && !sourceHasBlock) AddRequiredTags(*this, ReadJpegHead(src), sourceHeader);

    // 7, 8, 10: the tags the writer keeps up to date.
    if (!exif.empty()) SetIntegerTag(EXIF_IFD0, tifftags::kTagExifIfd, 4, 0);
    if (updateDateTime) SetTextTag(EXIF_IFD0, tifftags::kTagDateTime, NowExifText());
    if (!exif.empty() && updatePixelSize) {
        SetIntegerTag(EXIF_IFD_EXIF, tifftags::kTagPixelXDimension, 4,
                      static_cast<uint32_t>(sourceHeader.width));
        SetIntegerTag(EXIF_IFD_EXIF, tifftags::kTagPixelYDimension, 4,
                      static_cast<uint32_t>(sourceHeader.height));
    }

    // 9 to 13: the block, with the maker note at its old offset where that fits.
    BlockPlan plan;
    plan.isTiff = isTiff;
    uint32_t canonValue = 0;
    plan.canon = PlanCanonPointer(*this, source, isJpeg, restFrom, sourceBase, canonValue);
    const bool noteUnchanged = !exif.empty() && MakerNoteUnchanged();
    BuiltBlock built;
    bool laidOut = false;
    for (const NotePlacement placement :
         {NotePlacement::KeepAll, NotePlacement::KeepNonZero, NotePlacement::Move}) {
        if (placement != NotePlacement::Move && !noteUnchanged) continue;
        plan.placement = placement;
        built = BuiltBlock();
        if (!BuildBlock(*this, plan, stripSourceOffsets, built)) continue;
        // A note kept in place must not cost more than a segment could ever hold.
        if (placement != NotePlacement::Move && built.bytes.size() > kMaxSegmentBlock) continue;
        laidOut = true;
        break;
    }
    if (!laidOut) return false;
    std::vector<uint8_t>& block = built.bytes;

    // 14. JPEG: the APP1 length, then the rest of the source.
    if (isJpeg) {
        const size_t segmentLength = block.size() + 8;
        if (segmentLength > 65535) return false;
        const int64_t segmentEnd = outBase - 8 + static_cast<int64_t>(segmentLength);
        if (built.canonField >= 0) {
            // The decision data moved with the end of the segment.
            canonValue += static_cast<uint32_t>(segmentEnd - restFrom);
            PutInteger(block, static_cast<size_t>(built.canonField), 4, makerNoteLittleEndian,
                       canonValue);
        }
        m_writtenSegmentEnd = segmentEnd;
        if (plan.canon == CanonPointer::Shift || plan.canon == CanonPointer::Drop ||
            (plan.canon == CanonPointer::KeepInBlock && plan.placement == NotePlacement::Move))
            m_writtenCanonPointer =
                plan.canon == CanonPointer::Shift && built.canonField >= 0 ? canonValue : 0;
        if (!WriteFileBytes(dst, block.size(), block.data()) || !Seek(dst, outBase - 8) ||
            !WriteFileInteger(dst, 2, false, static_cast<uint32_t>(segmentLength)) ||
            fseeko(dst, 0, SEEK_END) != 0)
            return false;
        if (restFrom > sourceSize || !CopyRange(src, dst, restFrom, sourceSize)) return false;
    }

    // 15. TIFF: the block, then every strip behind it.
    if (isTiff) {
        if (!WriteFileBytes(dst, block.size(), block.data())) return false;
        const auto offsetsAt = built.ifd0.valuePos.find(tifftags::kTagStripOffsets);
        const auto countsAt = built.ifd0.valuePos.find(tifftags::kTagStripByteCounts);
        if (offsetsAt == built.ifd0.valuePos.end() || countsAt == built.ifd0.valuePos.end())
            return false;
        int64_t position = Tell(dst);
        static const uint8_t zeros[8] = {};
        if (position < 0 ||
            !WriteFileBytes(dst, static_cast<size_t>((8 - position % 8) % 8), zeros))
            return false;
        std::vector<uint8_t> strip;
        std::vector<uint8_t> newOffsets;
        for (size_t i = 0; i < stripSourceOffsets.size(); ++i) {
            const uint32_t length = stripByteCounts[i];
            if (static_cast<int64_t>(stripSourceOffsets[i]) + length > sourceSize) return false;
            position = Tell(dst);
            if (position < 0 || position - outBase > UINT32_MAX) return false;
            strip.resize(length);
            if (!Seek(src, stripSourceOffsets[i]) || !ReadExact(src, strip.data(), length))
                return false;
            if (sourceLittle != little && bitsPerSample == 16) {
                if (length % 2 != 0) return false;
                for (size_t k = 0; k + 1 < strip.size(); k += 2) std::swap(strip[k], strip[k + 1]);
            }
            if (!WriteFileBytes(dst, strip.size(), strip.data())) return false;
            newOffsets.resize(newOffsets.size() + 4);
            EncodeInteger(newOffsets.data() + newOffsets.size() - 4, 4, little,
                          static_cast<uint32_t>(position - outBase));
        }
        if (!Seek(dst, outBase + static_cast<int64_t>(offsetsAt->second)) ||
            !WriteFileBytes(dst, newOffsets.size(), newOffsets.data()) ||
            fseeko(dst, 0, SEEK_END) != 0)
            return false;
        if (!CopyFurtherPages(src, sourceBase, sourceLittle, firstPage, dst, outBase, little,
                              outBase + static_cast<int64_t>(built.ifd0.linkPos)))
            return false;
    }

    // 16. Maker-note values that did not fit in front of 64 KB go behind the picture.
    for (const auto& [fieldPos, bytes] : built.moved) {
        const int64_t origin =
            makerNoteKind == MAKERNOTE_FUJIFILM ? outBase + built.noteStart : outBase;
        int64_t position = Tell(dst);
        static const uint8_t zero = 0;
        if (position < 0 || ((position - origin) % 2 != 0 && !WriteFileBytes(dst, 1, &zero)))
            return false;
        position = Tell(dst);
        if (position < 0 || position - origin > UINT32_MAX ||
            !WriteFileBytes(dst, bytes.size(), bytes.data()) ||
            !Seek(dst, outBase + static_cast<int64_t>(fieldPos)) ||
            !WriteFileInteger(dst, 4, makerNoteLittleEndian,
                              static_cast<uint32_t>(position - origin)) ||
            fseeko(dst, 0, SEEK_END) != 0)
            return false;
    }

    // 17. The result must read back as a picture of the source's size.
    in.reset();
    if (fflush(dst) != 0 || fsync(fileno(dst)) != 0) {
        m_saveError = errno;
        return false;
    }
    writeErrorNote.file = nullptr;
    FILE* raw = out.release();
    if (fclose(raw) != 0) {
        m_saveError = errno;
        return false;
    }
    CqvImageLoader loader;
    const CqvImageHeader outputHeader = loader.ReadHeader(outputPath);
    return outputHeader.width == sourceHeader.width && outputHeader.height == sourceHeader.height;
}

// Replaces target by the picture source with this block: written into a temporary file beside
// the target (beside the file it names, for a symbolic link) and renamed over it only when
// complete, so that the picture is never lost. A write-protected picture is left alone, even
// for a user who could replace it; the new file keeps the old one's permissions.
bool CExifFile::ReplaceThrough(const std::string& target, const std::string& source)
{
    // An edit of the picture itself: a link keeps naming the edited picture.
    platform::AtomicFile file(target, platform::Links::Follow);
    if (!file.Open()) {
        m_saveError = file.Error();
        return false;
    }
    if (!WriteTo(file.TemporaryPath(), source)) return false;
    if (!file.Commit()) {
        m_saveError = file.Error();
        return false;
    }
    if (makerNoteOrigin.valid && SamePath(target, makerNoteOrigin.path)) AdoptWrittenOrigin();
    return true;
}

// The file the block was read from has just been replaced: what the maker note points at
// past the segment now stands where this write put it.
void CExifFile::AdoptWrittenOrigin()
{
    ExifMakerNoteOrigin& origin = makerNoteOrigin;
    if (m_writtenSegmentEnd >= 0) origin.segmentEnd = m_writtenSegmentEnd;
    if (m_writtenCanonPointer < 0) return;
    const int64_t field = CanonPointerField(origin);
    const auto value = static_cast<uint32_t>(m_writtenCanonPointer);
    for (auto& record : makerNote)
        if (record->tag == tifftags::kTagCanonDataPointer && record->data.size() >= 4)
            EncodeInteger(record->data.data(), 4, makerNoteLittleEndian, value);
    for (ExifTagRecord& record : origin.directory)
        if (record.tag == tifftags::kTagCanonDataPointer && record.data.size() >= 4)
            EncodeInteger(record.data.data(), 4, origin.littleEndian, value);
    if (field < 0) return;
    EncodeInteger(origin.bytes.data() + field, 4, origin.littleEndian, value);
    if (auto [list, note] = FindTag(EXIF_IFD_EXIF, tifftags::kTagMakerNote);
        note != nullptr && note->data.size() >= static_cast<size_t>(field) + 4)
        EncodeInteger(note->data.data() + field, 4, origin.littleEndian, value);
}

bool CExifFile::Save() { return ReplaceThrough(fileName, fileName); }

bool CExifFile::SaveTo(const std::string& path) { return ReplaceThrough(path, path); }
