// The EXIF user comment (37510) and removing the whole EXIF block from a picture.
#include <cstring>

#include "framework/StringUtils.h"
#include "framework/TiffTags.h"
#include "framework/SystemUtils.h"
#include "imaging/formats/QvImageLoader.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/ExifFileIo.h"
#include "platform/AtomicFile.h"
#include "platform/ByteReader.h"
#include "platform/FileContents.h"

using namespace exifio;

namespace {

const uint8_t kCodeAscii[8] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
// The standard spelling of the UTF-16 code; the mixed-case one was written by earlier versions
// of this program and is still read.
const uint8_t kCodeUnicode[8] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
const uint8_t kCodeUnicodeMixedCase[8] = {'U', 'n', 'i', 'c', 'o', 'd', 'e', 0};
const uint8_t kCodeJis[8] = {'J', 'I', 'S', 0, 0, 0, 0, 0};
const uint8_t kCodeUndefined[8] = {};

// Single-byte text ends at its first NUL: what follows is padding or leftovers of the
// camera's buffer.
std::string TextUpToNul(const uint8_t* bytes, size_t n)
{
    const auto* text = reinterpret_cast<const char*>(bytes);
    return std::string(text, strnlen(text, n));
}

bool IsAscii(const std::string& text)
{
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

std::string UserCommentText(const uint8_t* value, size_t size, bool littleEndian)
{
    if (value == nullptr || size < 8) return {};
    const size_t n = size - 8;
    const uint8_t* text = value + 8;
    if (std::memcmp(value, kCodeUnicode, 8) == 0 ||
        std::memcmp(value, kCodeUnicodeMixedCase, 8) == 0 || std::memcmp(value, kCodeJis, 8) == 0) {
        // Code units in the block's byte order, as the EXIF standard and other writers have it;
        // a leading byte-order mark overrides that order and is not part of the text.
        platform::ByteReader reader(text, n, littleEndian);
        if (n >= 2) {
            const uint16_t first = reader.U16();
            if (first == 0xFFFE)
                reader.SetLittleEndian(!littleEndian);
            else if (first != 0xFEFF)
                reader.Seek(0);
        }
        std::u16string units;
        while (reader.Remaining() >= 2) {
            const char16_t unit = static_cast<char16_t>(reader.U16());
            if (unit == 0) break;
            units.push_back(unit);
        }
        return BstrToString(units);
    }
    if (std::memcmp(value, kCodeAscii, 8) == 0 || std::memcmp(value, kCodeUndefined, 8) == 0)
        return TextUpToNul(text, n);
    // An unknown code: the whole value is taken as the text.
    return TextUpToNul(value, size);
}

std::string CExifFile::GetUserComment() const
{
    const ExifTagRecord* record = FindInList(exif, tifftags::kTagUserComment);
    if (record == nullptr || record->count < 8) return {};
    const size_t size = std::min<size_t>(static_cast<size_t>(record->count), record->data.size());
    return UserCommentText(record->data.data(), size, littleEndian);
}

void CExifFile::SetUserComment(const std::string& text)
{
    RemoveUserComment();
    if (text.empty()) return;
    std::vector<uint8_t> value;
    if (IsAscii(text)) {
        value.assign(kCodeAscii, kCodeAscii + 8);
        value.insert(value.end(), text.begin(), text.end());
        value.push_back(0);
    } else {
        // Text beyond ASCII would be misread under the "ASCII" code: it goes as UTF-16 in the
        // block's byte order, which is how other programs read a "UNICODE" comment.
        value.assign(kCodeUnicode, kCodeUnicode + 8);
        for (char16_t unit : StringToBstr(text)) {
            uint8_t bytes[2];
            EncodeInteger(bytes, 2, littleEndian, unit);
            value.insert(value.end(), bytes, bytes + 2);
        }
    }
    const auto count = static_cast<int32_t>(value.size());
    exif.push_back(std::make_unique<ExifTagRecord>(tifftags::kTagUserComment, EXIF_TYPE_UNDEFINED,
                                                   EXIF_IFD_EXIF, count, std::move(value)));
}

void CExifFile::RemoveUserComment() { RemoveTag(EXIF_IFD_EXIF, tifftags::kTagUserComment); }

namespace {

// Copies the JPEG without its EXIF APP1 segments; false on a damaged segment structure.
bool CopyJpegWithoutExif(FILE* in, FILE* out)
{
    uint8_t soi[2];
    if (!ReadExact(in, soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8 || !WriteFileBytes(out, 2, soi))
        return false;
    const int64_t size = FileSize(in);
    std::vector<uint8_t> payload;
    for (;;) {
        uint8_t head[4];
        if (!ReadExact(in, head, 4) || head[0] != 0xFF) return false;
        if (head[1] == 0xDA) {
            const int64_t at = Tell(in);
            return at >= 0 && at <= size && WriteFileBytes(out, 4, head) &&
                   CopyFileBytes(in, out, static_cast<uint64_t>(size - at));
        }
        const uint32_t length = platform::Load16(head + 2, false);
        if (length < 2) return false;
        payload.resize(length - 2);
        if (!ReadExact(in, payload.data(), payload.size())) return false;
        if (head[1] == 0xE1 && payload.size() >= 6 &&
            std::memcmp(payload.data(), "Exif\0\0", 6) == 0)
            continue;
        if (!WriteFileBytes(out, 4, head) || !WriteFileBytes(out, payload.size(), payload.data()))
            return false;
    }
}

}  // namespace

bool RemoveExif(const std::string& path)
{
    CExifFile exifFile;
    if (!exifFile.Load(path)) return true;
    int format = 0;
    {
        CqvImageLoader loader;
        format = loader.ReadHeader(path).fileFormat;
    }
    if (format != QV_FILE_JPEG && format != QV_FILE_TIFF) return false;
    // Written beside the picture (the file a link names) and renamed over it once complete;
    // a write-protected picture is left alone.
    platform::AtomicFile file(path, platform::Links::Follow);
    if (!file.Open()) return false;
    bool ok = false;
    if (format == QV_FILE_JPEG) {
        FilePtr in(platform::OpenRegularFile(path));
        ok = in && file.Stream() != nullptr && CopyJpegWithoutExif(in.get(), file.Stream());
    } else {
        CExifData::ClearTagList(exifFile.ifd0);
        CExifData::ClearTagList(exifFile.exif);
        CExifData::ClearTagList(exifFile.makerNote);
        CExifData::ClearTagList(exifFile.gps);
        exifFile.ClearThumbnail();
        for (int i = 0; i < exifFile.extraIfdCount; ++i)
            CExifData::ClearTagList(exifFile.extraIfds[i]);
        exifFile.extraIfdCount = 0;
        ok = exifFile.WriteTo(file.TemporaryPath(), "");
    }
    return ok && file.Commit();
}
