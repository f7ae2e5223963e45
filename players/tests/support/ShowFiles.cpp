/*
 * Makes fixtures for the players' tests: complete shows on disk and JPEG pictures in memory.
 * BuildShow copies the program, hands items, music and name to one updater, commits it, and
 * appends the payload last. When it returns false, whatever was written so far stays at the
 * destination. MakeJpeg lets Qt encode the picture and splices a hand-built EXIF segment into the
 * result.
 */
#include "players/tests/support/ShowFiles.h"

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "showformat/ResourcePack.h"
#include "showformat/ResourceUpdater.h"
#include "platform/ByteReader.h"

namespace showtest {

bool WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    return bool(file.write(bytes.data(), std::streamsize(bytes.size())));
}

bool BuildShow(const std::string& program, const std::string& destination, ShowContent content,
               std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::copy_file(program, destination, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        error = "copy: " + ec.message();
        return false;
    }
    fs::permissions(destination, fs::perms::owner_all, fs::perm_options::add, ec);

    auto updater = media::CResourceUpdater::Open(destination, false);
    if (!updater) {
        error = "the resource updater cannot open the copy";
        return false;
    }
    constexpr uint16_t kRawData = 10;
    for (size_t i = 0; i < content.items.size(); ++i) {
        const std::string& item = content.items[i];
        // Ids count up from 129, so item 0 is 129 and item 2 is 131; 128, just below them, is kept
        // for the music.
        if (!media::CResourceUpdater::Update(
                updater.get(), media::ResourceKey(kRawData), media::ResourceKey(uint16_t(129 + i)),
                media::kShowLanguage, item.data(), uint32_t(item.size()))) {
            error = "cannot add item " + std::to_string(i);
            return false;
        }
    }
    if (content.payload.playMusic &&
        !media::CResourceUpdater::Update(updater.get(), media::ResourceKey(kRawData),
                                         media::ResourceKey(uint16_t(128)), media::kShowLanguage,
                                         content.music.data(), uint32_t(content.music.size()))) {
        error = "cannot add the music";
        return false;
    }
    if (!content.name.empty()) {
        std::array<std::string, 16> block;
        // A string resource holds sixteen texts, so text 102 goes into slot 102 % 16 = 6 and the
        // other fifteen stay empty. ResourcePack::String picks the same slot.
        block[102 % 16] = content.name;
        const std::string bytes = media::EncodeStringBlock(block);
        if (!media::CResourceUpdater::Update(updater.get(), media::ResourceKey(uint16_t(6)),
                                             media::ResourceKey(media::StringBlockOf(102)),
                                             media::kShowLanguage, bytes.data(),
                                             uint32_t(bytes.size()))) {
            error = "cannot add the name";
            return false;
        }
    }
    // The commit has to come before the payload is appended: a reader looks for the payload
    // through the last eight bytes of the file and for the pack right in front of it.
    if (!media::CResourceUpdater::Commit(std::move(updater), false)) {
        error = "the resource updater cannot write the copy";
        return false;
    }
    // With three items and the single extension .png the list becomes .png, .jpg, .jpg. Extensions
    // already set in the payload are replaced.
    content.payload.extensions = content.extensions;
    // More extensions than items make a show whose pack lacks some of its items.
    content.payload.extensions.resize(std::max(content.items.size(), content.extensions.size()),
                                      ".jpg");
    return media::AppendSlideshowPayload(destination, content.payload, &error);
}

namespace {

void Put16(std::string& out, uint16_t v)
{
    uint8_t b[2];
    platform::Store16(b, v, true);
    out.append(reinterpret_cast<char*>(b), 2);
}

void Put32(std::string& out, uint32_t v)
{
    uint8_t b[4];
    platform::Store32(b, v, true);
    out.append(reinterpret_cast<char*>(b), 4);
}

// A little-endian TIFF structure: IFD0 with the pointer to the EXIF IFD, which holds the
// user comment.
std::string ExifWithComment(const std::string& comment)
{
    std::string value("ASCII\0\0\0", 8);
    value += comment;
    std::string tiff("II*\0", 4);
    Put32(tiff, 8);
    // IFD0 at 8: one entry, then the next-IFD offset.
    Put16(tiff, 1);
    Put16(tiff, 34665);
    Put16(tiff, 4);
    Put32(tiff, 1);
    // IFD0 takes 2 bytes of count, 12 of entry and 4 of next offset, so what follows it starts at
    // 8 + 18 = 26. The EXIF IFD is just as long, hence the 44 below.
    Put32(tiff, 26);
    Put32(tiff, 0);
    // EXIF IFD at 26: one entry, its value behind it at 44.
    Put16(tiff, 1);
    Put16(tiff, 37510);
    Put16(tiff, 7);
    Put32(tiff, uint32_t(value.size()));
    Put32(tiff, 44);
    Put32(tiff, 0);
    tiff += value;
    return tiff;
}

}  // namespace

std::string MakeJpeg(int width, int height, const QColor& colour, const std::string& comment)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    std::string jpeg(bytes.constData(), size_t(bytes.size()));
    // Fewer than two bytes mean that no picture was encoded, so there is no start marker to insert
    // the segment behind.
    if (comment.empty() || jpeg.size() < 2) return jpeg;
    const std::string payload = std::string("Exif\0\0", 6) + ExifWithComment(comment);
    std::string segment("\xFF\xE1", 2);
    // The length is big-endian and counts its own two bytes but not the marker. The comment "hi"
    // gives 6 + 44 + 10 = 60 bytes of payload and a length of 62, written 00 3E.
    segment.push_back(char((payload.size() + 2) >> 8));
    segment.push_back(char((payload.size() + 2) & 0xFF));
    segment += payload;
    jpeg.insert(2, segment);
    return jpeg;
}

}  // namespace showtest
