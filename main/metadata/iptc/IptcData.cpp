#include "main/metadata/iptc/IptcData.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "framework/TiffTags.h"
#include "imaging/image/QvImageHeader.h"
#include "imaging/formats/QvImageLoader.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/iptc/IptcFields.h"
#include "main/metadata/exif/ExifFileIo.h"
#include "platform/AtomicFile.h"
#include "platform/ByteReader.h"
#include "platform/FileContents.h"

namespace {

constexpr uint8_t kTagMarker = 0x1C;
constexpr uint8_t kEnvelopeRecord = 1;
constexpr uint8_t kApplicationRecord = 2;
constexpr uint8_t kCodedCharacterSet = 90;
// ESC % G: the ISO 2022 announcement of UTF-8, the value of 1:90 for UTF-8 text.
constexpr uint8_t kUtf8Announcement[] = {0x1B, 0x25, 0x47};
// Standard lengths above this set the length field's top bit, which marks an extended length.
constexpr uint32_t kMaxStandardLength = 0x7FFF;

constexpr uint8_t kIptcResourceKey[] = {'8', 'B', 'I', 'M', 0x04, 0x04};
constexpr char kPhotoshopHeader[] = "Photoshop 3.0";  // with its NUL: 14 bytes
constexpr size_t kPhotoshopHeaderSize = sizeof(kPhotoshopHeader);

constexpr uint8_t kMarkerSos = 0xDA;
constexpr uint8_t kMarkerApp13 = 0xED;

void AppendBig(std::vector<uint8_t>& out, uint32_t value, int n)
{
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const uint8_t* s, size_t n)
{
    size_t i = 0;
    while (i < n) {
        const uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra = 0;
        uint8_t lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (n - i <= extra) return false;
        if (s[i + 1] < lo || s[i + 1] > hi) return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((s[i + k] & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// Windows-1252 in 0x80-0x9F; the five codes it leaves undefined keep their Latin-1 meaning.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string Latin1ToUtf8(const uint8_t* s, size_t n)
{
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = s[i];
        if (cp >= 0x80 && cp <= 0x9F) cp = kCp1252High[cp - 0x80];
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Position of the first "8BIM" 0x04 0x04 whose six bytes all lie in the sequence, or size.
size_t FindIptcResource(const uint8_t* bytes, size_t size)
{
    const uint8_t* end = bytes + size;
    const uint8_t* hit =
        std::search(bytes, end, std::begin(kIptcResourceKey), std::end(kIptcResourceKey));
    return static_cast<size_t>(hit - bytes);
}

// Where the data of the resource at `at` begins and how long it is; false when the name or
// the size field or the data run past the end.
bool ResourceData(const uint8_t* bytes, size_t size, size_t at, size_t& dataStart, size_t& dataSize)
{
    platform::ByteReader reader(bytes, size, false);
    reader.Seek(at);
    reader.Skip(sizeof(kIptcResourceKey));
    // A length byte and the name, padded to an even count.
    size_t nameField = 1 + size_t{reader.U8()};
    nameField += nameField & 1;
    reader.Skip(nameField - 1);
    const uint32_t n = reader.U32();
    if (!reader.ok() || reader.Remaining() < n) return false;
    dataStart = reader.Position();
    dataSize = n;
    return true;
}

bool IsPhotoshopSegment(const std::vector<uint8_t>& payload)
{
    return payload.size() >= kPhotoshopHeaderSize &&
           std::memcmp(payload.data(), kPhotoshopHeader, kPhotoshopHeaderSize) == 0;
}

using exifio::FilePtr;
using exifio::ReadExact;

bool WriteExact(FILE* out, const void* buffer, size_t n)
{
    return n == 0 || std::fwrite(buffer, 1, n, out) == n;
}

// Everything from the current position to the end of the input.
bool CopyToEnd(FILE* in, FILE* out)
{
    uint8_t buffer[65536];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, in);
        if (got > 0 && !WriteExact(out, buffer, got)) return false;
        if (got < sizeof buffer) return !std::ferror(in);
    }
}

}  // namespace

bool LoadIptcFromJpegStream(FILE* in, CIptcData& iptc)
{
    uint8_t head[4];
    if (!ReadExact(in, head, 2) || head[0] != 0xFF || head[1] != 0xD8) return false;
    for (;;) {
        if (!ReadExact(in, head, 4) || head[0] != 0xFF) return false;
        if (head[1] == kMarkerSos) return true;
        const size_t length = platform::Load16(head + 2, false);
        if (length < 2) return false;
        if (head[1] == kMarkerApp13) {
            std::vector<uint8_t> payload(length - 2);
            if (!ReadExact(in, payload.data(), payload.size())) return false;
            if (IsPhotoshopSegment(payload))
                return ParseIptcResource(payload.data() + kPhotoshopHeaderSize,
                                         payload.size() - kPhotoshopHeaderSize, iptc);
            continue;
        }
        if (std::fseek(in, static_cast<long>(length - 2), SEEK_CUR) != 0) return false;
    }
}

namespace {

bool WriteApp13(FILE* out, const std::vector<uint8_t>& resources)
{
    const size_t length = 2 + kPhotoshopHeaderSize + resources.size();
    // A segment length is 16 bits; a longer IPTC block cannot be stored in one segment.
    if (length > 0xFFFF) return false;
    const uint8_t head[4] = {0xFF, kMarkerApp13, static_cast<uint8_t>(length >> 8),
                             static_cast<uint8_t>(length & 0xFF)};
    return WriteExact(out, head, 4) && WriteExact(out, kPhotoshopHeader, kPhotoshopHeaderSize) &&
           WriteExact(out, resources.data(), resources.size());
}

}  // namespace

bool CopyJpegStreamWithIptc(FILE* in, FILE* out, const CIptcData* iptc)
{
    uint8_t head[4];
    if (!ReadExact(in, head, 2) || head[0] != 0xFF || head[1] != 0xD8) return false;
    if (!WriteExact(out, head, 2)) return false;
    bool written = false;
    std::vector<uint8_t> payload;
    for (;;) {
        if (!ReadExact(in, head, 4) || head[0] != 0xFF) return false;
        if (head[1] == kMarkerSos) {
            if (iptc && !written && !WriteApp13(out, BuildIptcResource(*iptc))) return false;
            return WriteExact(out, head, 4) && CopyToEnd(in, out) && std::fflush(out) == 0;
        }
        const size_t length = platform::Load16(head + 2, false);
        if (length < 2) return false;
        payload.resize(length - 2);
        if (!ReadExact(in, payload.data(), payload.size())) return false;
        if (head[1] == kMarkerApp13) {
            if (!iptc) continue;
            // Other APP13 segments (and Photoshop segments after the first) are not ours to
            // change: putting a resource into them would corrupt them.
            if (!written && IsPhotoshopSegment(payload)) {
                const std::vector<uint8_t> resources =
                    ReplaceIptcResource(*iptc, payload.data() + kPhotoshopHeaderSize,
                                        payload.size() - kPhotoshopHeaderSize);
                if (!WriteApp13(out, resources)) return false;
                written = true;
                continue;
            }
        }
        if (!WriteExact(out, head, 4) || !WriteExact(out, payload.data(), payload.size()))
            return false;
    }
}

namespace {

int FileFormatOf(const std::string& path)
{
    CqvImageLoader loader;
    return loader.ReadHeader(path).fileFormat;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

IptcTag::IptcTag(uint8_t dataset_, const uint8_t* bytes, int32_t length_)
    : dataset(dataset_), length(std::max<int32_t>(length_, 0))
{
    data = std::make_unique<uint8_t[]>(static_cast<size_t>(length) + 1);
    if (length > 0 && bytes) std::memcpy(data.get(), bytes, static_cast<size_t>(length));
}

IptcTag::~IptcTag() = default;

std::string IptcTag::GetText() const
{
    const uint8_t* begin = data.get();
    const uint8_t* zero = std::find(begin, begin + length, uint8_t{0});
    return std::string(reinterpret_cast<const char*>(data.get()),
                       static_cast<size_t>(zero - data.get()));
}

CIptcData::~CIptcData() { ClearAll(); }

IptcTag* CIptcData::Find(int dataset) const
{
    for (const auto& tag : datasets)
        if (tag->dataset == dataset) return tag.get();
    return nullptr;
}

std::string CIptcData::GetText(int dataset) const
{
    const IptcTag* tag = Find(dataset);
    return tag ? tag->GetText() : std::string();
}

std::vector<std::string> CIptcData::GetAll(int dataset) const
{
    std::vector<std::string> texts;
    for (const auto& tag : datasets)
        if (tag->dataset == dataset) texts.push_back(tag->GetText());
    return texts;
}

void CIptcData::SetDataset(int dataset, const void* bytes, int32_t length, bool repeatable)
{
    const auto number = static_cast<uint8_t>(dataset);
    auto tag = std::make_unique<IptcTag>(number, static_cast<const uint8_t*>(bytes), length);
    if (!repeatable) {
        for (auto& existing : datasets) {
            if (existing->dataset == number) {
                existing = std::move(tag);
                return;
            }
        }
    }
    datasets.push_back(std::move(tag));
}

void CIptcData::SetText(int dataset, const std::string& text)
{
    SetDataset(dataset, text.data(), static_cast<int32_t>(text.size()));
}

void CIptcData::SetAll(int dataset, const std::vector<std::string>& texts)
{
    const auto number = static_cast<uint8_t>(dataset);
    std::erase_if(datasets, [number](const auto& tag) { return tag->dataset == number; });
    for (const std::string& text : texts)
        SetDataset(dataset, text.data(), static_cast<int32_t>(text.size()), true);
}

void CIptcData::Clear()
{
    datasets.clear();
    leadingRecords.clear();
    trailingRecords.clear();
}

void CIptcData::ClearAll()
{
    Clear();
    fileName.clear();
    damaged = false;
}

bool CIptcData::Load(const std::string& path)
{
    ClearAll();
    fileName = path;
    bool ok = false;
    switch (FileFormatOf(path)) {
        case QV_FILE_TIFF: {
            CExifFile exif;
            if (!exif.Load(path)) break;
            const auto [list1, naa] = exif.FindTag(0, tifftags::kTagIptcNaa, false);
            const auto [list2, photoshop] = exif.FindTag(0, tifftags::kTagPhotoshop, false);
            // Four-byte values are stored as their whole value field; the entry's own size counts.
            if (naa) {
                const size_t n = std::min<uint64_t>(naa->ByteSize(), naa->data.size());
                ok = ParseIptcRecords(naa->data.data(), n, *this);
            } else if (photoshop) {
                const size_t n = std::min<uint64_t>(photoshop->ByteSize(), photoshop->data.size());
                ok = ParseIptcResource(photoshop->data.data(), n, *this);
            }
            break;
        }
        case QV_FILE_JPEG: {
            FilePtr in(platform::OpenRegularFile(path));
            ok = in && LoadIptcFromJpegStream(in.get(), *this);
            break;
        }
        default:
            break;
    }
    if (!ok) Clear();
    return ok;
}

bool CIptcData::WriteTo(const std::string& outputPath, const std::string& sourcePath)
{
    const std::string& source = sourcePath.empty() ? fileName : sourcePath;
    if (source.empty() || outputPath.empty()) return false;
    return WriteIptc(source, outputPath, *this);
}

bool CIptcData::Save() { return SaveTo(std::string()); }

bool CIptcData::SaveTo(const std::string& path)
{
    // Written beside the picture (the file a symbolic link names; the link stays a link) and
    // renamed over it once complete, so that it is replaced in one step and never lost. A
    // write-protected picture is refused and stays untouched, even where renaming over it
    // would be allowed; the new file keeps the old one's permissions.
    m_saveError = 0;
    platform::AtomicFile file(path.empty() ? fileName : path, platform::Links::Follow);
    if (!file.Open()) {
        m_saveError = file.Error();
        return false;
    }
    if (!WriteTo(file.TemporaryPath(), path)) {
        m_saveError = errno;
        return false;
    }
    if (!file.Commit()) {
        m_saveError = file.Error();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

int IptcMaxLength(int dataset)
{
    switch (dataset) {
        case kIptcUrgency:
        case kIptcObjectCycle:
            return 1;
        case kIptcCategory:
        case kIptcCountryCode:
            return 3;
        case kIptcReleaseDate:
        case kIptcExpirationDate:
        case kIptcDateCreated:
        case kIptcDigitalCreationDate:
            return 8;
        case kIptcProgramVersion:
            return 10;
        case kIptcReleaseTime:
        case kIptcExpirationTime:
        case kIptcTimeCreated:
        case kIptcDigitalCreationTime:
            return 11;
        case kIptcSupplementalCategory:
        case kIptcFixtureIdentifier:
        case kIptcOriginatingProgram:
        case kIptcByLine:
        case kIptcByLineTitle:
        case kIptcCity:
        case kIptcSubLocation:
        case kIptcProvinceState:
        case kIptcTransmissionReference:
        case kIptcCredit:
        case kIptcSource:
        case kIptcCaptionWriter:
            return 32;
        case kIptcObjectName:
        case kIptcEditStatus:
        case kIptcKeywords:
        case kIptcCountryName:
            return 64;
        case kIptcCopyrightNotice:
        case kIptcContact:
            return 128;
        case kIptcSpecialInstructions:
        case kIptcHeadline:
            return 256;
        case kIptcCaption:
            return 2000;
        default:
            return 0;
    }
}

bool IsIptcBinaryDataset(int dataset)
{
    return dataset == kIptcRecordVersion || dataset == kIptcRasterizedCaption ||
           dataset == kIptcPreviewFormat || dataset == kIptcPreviewFormatVersion ||
           dataset == kIptcPreview;
}

std::vector<uint8_t> BuildIptcRecords(const CIptcData& iptc)
{
    std::vector<uint8_t> block;
    // Readers take record-2 text as Latin-1 unless 1:90 announces UTF-8; plain ASCII reads the
    // same either way, so the announcement goes in only when it matters.
    const bool needsUtf8 =
        std::any_of(iptc.datasets.begin(), iptc.datasets.end(), [](const auto& t) {
            return !IsIptcBinaryDataset(t->dataset) &&
                   std::any_of(t->data.get(), t->data.get() + t->length,
                               [](uint8_t c) { return c >= 0x80; });
        });
    std::vector<uint8_t> announcement;
    if (needsUtf8) {
        announcement = {kTagMarker, kEnvelopeRecord, kCodedCharacterSet, 0,
                        sizeof(kUtf8Announcement)};
        announcement.insert(announcement.end(), std::begin(kUtf8Announcement),
                            std::end(kUtf8Announcement));
    }
    // The envelope as read; the announcement replaces its own 1:90, or goes in front of its
    // first dataset of a higher number (the datasets of a record stand in ascending order).
    for (const std::vector<uint8_t>& dataset : iptc.leadingRecords) {
        const bool envelope = dataset.size() >= 3 && dataset[1] == kEnvelopeRecord;
        if (!announcement.empty() && envelope && dataset[2] >= kCodedCharacterSet) {
            block.insert(block.end(), announcement.begin(), announcement.end());
            announcement.clear();
            if (dataset[2] == kCodedCharacterSet) continue;
        }
        if (!announcement.empty() && dataset.size() >= 2 && dataset[1] > kEnvelopeRecord) {
            block.insert(block.end(), announcement.begin(), announcement.end());
            announcement.clear();
        }
        block.insert(block.end(), dataset.begin(), dataset.end());
    }
    block.insert(block.end(), announcement.begin(), announcement.end());
    for (const auto& tag : iptc.datasets) {
        const auto n = static_cast<uint32_t>(tag->length);
        block.insert(block.end(), {kTagMarker, kApplicationRecord, tag->dataset});
        if (n <= kMaxStandardLength) {
            AppendBig(block, n, 2);
        } else {
            // Extended length: the top bit set and the count of length bytes that follow.
            AppendBig(block, 0x8004, 2);
            AppendBig(block, n, 4);
        }
        block.insert(block.end(), tag->data.get(), tag->data.get() + n);
    }
    for (const std::vector<uint8_t>& dataset : iptc.trailingRecords)
        block.insert(block.end(), dataset.begin(), dataset.end());
    block.push_back(0);
    if (block.size() & 1) block.push_back(0);
    return block;
}

std::vector<uint8_t> BuildIptcResource(const CIptcData& iptc)
{
    const std::vector<uint8_t> block = BuildIptcRecords(iptc);
    std::vector<uint8_t> resource(std::begin(kIptcResourceKey), std::end(kIptcResourceKey));
    resource.insert(resource.end(), {0, 0});
    AppendBig(resource, static_cast<uint32_t>(block.size()), 4);
    resource.insert(resource.end(), block.begin(), block.end());
    return resource;
}

std::vector<uint8_t> ReplaceIptcResource(const CIptcData& iptc, const uint8_t* resources,
                                         size_t size)
{
    if (!resources) size = 0;
    const std::vector<uint8_t> resource = BuildIptcResource(iptc);
    std::vector<uint8_t> out;
    out.reserve(size + resource.size() + 1);
    const size_t at = FindIptcResource(resources, size);
    if (at == size) {
        out = resource;
        out.insert(out.end(), resources, resources + size);
    } else {
        size_t dataStart = 0, dataSize = 0;
        // A damaged IPTC resource hides where the next resource starts: the new one replaces
        // everything from it to the end rather than leave unreadable bytes behind it.
        size_t end = size;
        if (ResourceData(resources, size, at, dataStart, dataSize))
            end = std::min(size, dataStart + dataSize + (dataSize & 1));
        out.insert(out.end(), resources, resources + at);
        out.insert(out.end(), resource.begin(), resource.end());
        out.insert(out.end(), resources + end, resources + size);
    }
    if (out.size() & 1) out.push_back(0);
    return out;
}

bool ParseIptcRecords(const uint8_t* bytes, size_t size, CIptcData& iptc)
{
    if (!bytes) return true;
    try {
        platform::ByteReader reader(bytes, size, false);
        bool inApplication = !iptc.datasets.empty();
        bool behind = !iptc.trailingRecords.empty();
        while (reader.Remaining() > 0) {
            const size_t start = reader.Position();
            const uint8_t marker = reader.U8();
            // Zero bytes pad the block after its last dataset; anything else that is no
            // dataset, or a dataset header cut short, means the block is broken there.
            if (marker != kTagMarker || reader.Remaining() < 4) {
                if (marker != 0) iptc.damaged = true;
                break;
            }
            const uint8_t record = reader.U8();
            // Records come in ascending order: any other record after ours ends it, and
            // whatever follows is kept as it stands, record 2 included.
            if (record != kApplicationRecord && inApplication) behind = true;
            if (record == kApplicationRecord && !behind) inApplication = true;
            const uint8_t dataset = reader.U8();
            uint64_t n = reader.U16();
            if (n & 0x8000) {
                const size_t lengthBytes = n & 0x7FFF;
                if (lengthBytes == 0 || lengthBytes > 4 || reader.Remaining() < lengthBytes) {
                    iptc.damaged = true;
                    break;
                }
                n = 0;
                for (size_t i = 0; i < lengthBytes; ++i) n = (n << 8) | reader.U8();
            }
            if (n > reader.Remaining() || n > INT32_MAX) {
                iptc.damaged = true;
                break;
            }
            const uint8_t* data = reader.Bytes(n).data();
            if (record != kApplicationRecord || behind) {
                // Another record's dataset, kept whole as it stands.
                std::vector<uint8_t> whole(bytes + start, bytes + reader.Position());
                (behind ? iptc.trailingRecords : iptc.leadingRecords).push_back(std::move(whole));
                continue;
            }
            if (!IsIptcBinaryDataset(dataset) && !IsValidUtf8(data, n)) {
                const std::string text = Latin1ToUtf8(data, n);
                iptc.SetDataset(dataset, text.data(), static_cast<int32_t>(text.size()), true);
            } else {
                iptc.SetDataset(dataset, data, static_cast<int32_t>(n), true);
            }
        }
    } catch (const std::bad_alloc&) {
        iptc.Clear();
        iptc.damaged = true;
        return false;
    }
    return true;
}

bool ParseIptcResource(const uint8_t* bytes, size_t size, CIptcData& iptc)
{
    if (!bytes) return false;
    const size_t at = FindIptcResource(bytes, size);
    size_t dataStart = 0, dataSize = 0;
    if (at == size) return false;
    if (!ResourceData(bytes, size, at, dataStart, dataSize)) {
        iptc.damaged = true;
        return false;
    }
    return ParseIptcRecords(bytes + dataStart, dataSize, iptc);
}

bool WriteIptc(const std::string& sourcePath, const std::string& outputPath, const CIptcData& iptc)
{
    const auto refused = [] {
        errno = 0;
        return false;
    };
    // A picture that is not there (a dangling link, a file removed meanwhile) is told by the
    // system's reason, not as one whose structure cannot be written.
    struct stat source = {};
    if (::stat(sourcePath.c_str(), &source) != 0) return false;
    switch (FileFormatOf(sourcePath)) {
        case QV_FILE_TIFF: {
            CExifFile exif;
            if (!exif.Load(sourcePath)) return refused();
            std::vector<uint8_t> resources;
            const auto [list, photoshop] = exif.FindTag(0, tifftags::kTagPhotoshop, false);
            if (photoshop) {
                const size_t n = std::min<uint64_t>(photoshop->ByteSize(), photoshop->data.size());
                resources = ReplaceIptcResource(iptc, photoshop->data.data(), n);
            } else {
                resources = BuildIptcResource(iptc);
            }
            const std::vector<uint8_t> block = BuildIptcRecords(iptc);
            exif.SetTag(0, tifftags::kTagIptcNaa, EXIF_TYPE_BYTE, block.data(), block.size());
            exif.SetTag(0, tifftags::kTagPhotoshop, EXIF_TYPE_BYTE, resources.data(),
                        resources.size());
            if (exif.WriteTo(outputPath, std::string())) return true;
            errno = exif.SaveError();
            return false;
        }
        case QV_FILE_JPEG: {
            FilePtr out(std::fopen(outputPath.c_str(), "wb"));
            if (!out) return false;
            FilePtr in(platform::OpenRegularFile(sourcePath));
            if (!in) return false;
            if (!CopyJpegStreamWithIptc(in.get(), out.get(), &iptc)) {
                // Only a failed write into the output has a reason of the system's; a picture
                // whose segments cannot be followed is the file's own doing.
                const int error = std::ferror(out.get()) ? (errno != 0 ? errno : EIO) : 0;
                out.reset();
                errno = error;
                return false;
            }
            if (std::fclose(out.release()) == 0) return true;
            return false;
        }
        default:
            return refused();
    }
}

bool RemoveIptc(const std::string& path)
{
    switch (FileFormatOf(path)) {
        case QV_FILE_TIFF: {
            CExifFile exif;
            if (!exif.Load(path)) return false;
            exif.RemoveTag(0, tifftags::kTagIptcNaa);
            exif.RemoveTag(0, tifftags::kTagPhotoshop);
            return exif.Save();
        }
        case QV_FILE_JPEG: {
            // The picture's own metadata goes: a link keeps naming the edited picture.
            platform::AtomicFile file(path, platform::Links::Follow);
            if (!file.Open()) return false;
            FilePtr in(platform::OpenRegularFile(path));
            return in && file.Stream() != nullptr &&
                   CopyJpegStreamWithIptc(in.get(), file.Stream(), nullptr) && file.Commit();
        }
        default:
            return false;
    }
}
