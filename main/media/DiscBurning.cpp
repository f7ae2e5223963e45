#include "main/media/DiscBurning.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "playback/ModuleLoader.h"
#include "platform/AtomicFile.h"
#include "platform/FileOps.h"
#include "resources/TextIds.h"
#include "platform/FileContents.h"

namespace disc {

namespace {

const discmodule::Api* WriterApi()
{
    static const discmodule::Api* const api =
        modules::LoadApi<discmodule::Api>(discmodule::kModuleName, discmodule::kEntryName,
                                          discmodule::kApiVersion, "discs cannot be burnt");
    return api;
}

// UTF-16 units of a UTF-8 text: a character beyond the basic plane takes two. A byte that
// starts no character counts as one, so a damaged name is never counted short.
size_t Utf16Units(const std::string& text)
{
    size_t units = 0;
    for (const unsigned char byte : text) {
        if ((byte & 0xC0) == 0x80) continue;
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

bool IsRegularFile(const std::string& path)
{
    struct stat info = {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsSymbolicLink(const std::string& path)
{
    struct stat info = {};
    return !path.empty() && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Copies the file at path into the opened replacement; false (errno set) on failure.
bool CopyInto(const std::string& path, platform::AtomicFile& file)
{
    const int in = platform::OpenRegularFileDescriptor(path, O_RDONLY);
    if (in < 0) return false;
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!file.Write(std::string_view(buffer, static_cast<size_t>(n)))) {
            ok = false;
            break;
        }
    }
    const int error = errno;
    ::close(in);
    errno = error;
    return ok;
}

bool IsUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        uint32_t code = byte;
        if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            code = byte & 0x07;
        } else if (byte >= 0xE0) {
            length = 3;
            code = byte & 0x0F;
        } else if (byte >= 0xC2) {
            length = 2;
            code = byte & 0x1F;
        } else if (byte >= 0x80) {
            return false;
        }
        if (byte >= 0xF5 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond Unicode.
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += length;
    }
    return true;
}

// text in the locale's character set (a legacy locale such as ISO-8859-15) as UTF-8; empty
// when the locale is UTF-8 or plain ASCII or the text is not in its set.
std::string FromLocaleCharset(const std::string& text)
{
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset || !*codeset || strcasecmp(codeset, "UTF-8") == 0 ||
        strcasecmp(codeset, "ANSI_X3.4-1968") == 0)
        return {};
    const iconv_t converter = iconv_open("UTF-8", codeset);
    if (converter == reinterpret_cast<iconv_t>(-1)) return {};
    std::string input = text;
    std::string output(text.size() * 4, '\0');
    char* in = input.data();
    char* out = output.data();
    size_t inLeft = input.size();
    size_t outLeft = output.size();
    const size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (converted == static_cast<size_t>(-1) || inLeft != 0) return {};
    output.resize(output.size() - outLeft);
    return IsUtf8(output) ? output : std::string();
}

// The file's name on the disc, in UTF-8 as a disc's names are: a name that is not UTF-8 is
// read as the locale's character set, or else as Latin-1 (the set of old cameras, cards and
// archives), so that "caf\xE9.jpg" reaches the disc as "café.jpg" rather than with the letter
// replaced.
std::string DiscName(const std::string& path)
{
    const std::string name = GetFileName(path);
    if (IsUtf8(name)) return name;
    std::string converted = FromLocaleCharset(name);
    if (!converted.empty()) return converted;
    for (const unsigned char byte : name) {
        if (byte < 0x80) {
            converted += static_cast<char>(byte);
        } else {
            converted += static_cast<char>(0xC0 | byte >> 6);
            converted += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return converted;
}

// The path of an image file drive ("stdio:" and the path), or empty for a real drive.
std::string ImagePathOf(const std::string& address)
{
    constexpr std::string_view kPrefix = "stdio:";
    return address.rfind(kPrefix, 0) == 0 ? address.substr(kPrefix.size()) : std::string();
}

// Whether the file holds an ISO 9660 file system (its first volume descriptor at 32 KiB).
bool HoldsDiscImage(const std::string& path)
{
    const int fd = platform::OpenRegularFileDescriptor(path, O_RDONLY);
    if (fd < 0) return false;
    char head[6] = {};
    const bool read = pread(fd, head, sizeof head, 16 * 2048) == static_cast<ssize_t>(sizeof head);
    close(fd);
    return read && head[0] == 1 && std::memcmp(head + 1, "CD001", 5) == 0;
}

off_t FileSize(const std::string& path)
{
    struct stat info = {};
    return stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

std::string Kilobytes(long long bytes, bool roundUp)
{
    return std::to_string((bytes + (roundUp ? 1023 : 0)) / 1024);
}

// The message for a session that does not fit: the room, the need, and the files (in the
// order given) that no longer fit once those before them and the file system's own blocks
// have taken their room.
std::string NoSpaceMessage(const BurnRequest& request, const std::vector<std::string>& names,
                           long long needed, long long available)
{
    std::vector<long long> sizes;
    long long files = 0;
    for (const std::string& path : request.files) {
        sizes.push_back((static_cast<long long>(FileSize(path)) + 2047) / 2048 * 2048);
        files += sizes.back();
    }
    long long used = std::max(0LL, needed - files);
    std::string left;
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (used + sizes[i] <= available) {
            used += sizes[i];
            continue;
        }
        if (!left.empty()) left += ", ";
        left += names[i];
    }
    // An image file's room is the free space of the disk that holds it: a full disk is told as
    // the file that could not be written and the system's reason, not as a disc.
    const std::string image = ImagePathOf(request.driveAddress);
    if (!image.empty())
        return FormatResString(IDS_BURN_IMAGE_NO_SPACE, image.c_str(), std::strerror(ENOSPC),
                               Kilobytes(available, false).c_str(), Kilobytes(needed, true).c_str(),
                               left.c_str());
    return FormatResString(IDS_BURN_NO_SPACE, Kilobytes(available, false).c_str(),
                           Kilobytes(needed, true).c_str(), left.c_str());
}

}  // namespace

size_t LabelLength(const std::string& label)
{
    size_t characters = 0;
    for (const unsigned char byte : label)
        if ((byte & 0xC0) != 0x80) ++characters;
    return characters;
}

RequestFault CheckBurnRequest(const BurnRequest& request)
{
    if (request.files.empty()) return {IDS_BURN_NO_FILES, {}};
    const std::string image = ImagePathOf(request.driveAddress);
    std::set<std::string> names;
    for (const std::string& path : request.files) {
        if (path.size() > kMaxSourcePath) return {IDS_BURN_PATH_TOO_LONG, path};
        if (!IsRegularFile(path)) return {IDS_BURN_FILE_MISSING, path};
        if (!image.empty() && platform::IsSameFile(path, image))
            return {IDS_BURN_SOURCE_IS_IMAGE, path};
        const std::string name = DiscName(path);
        if (Utf16Units(name) > kMaxNameUnits) return {IDS_BURN_NAME_TOO_LONG, name};
        if (!names.insert(name).second) return {IDS_BURN_DUPLICATE_NAME, name};
    }
    return {};
}

std::vector<DiscDrive> ImageFileDrives(const std::string& value)
{
    std::vector<DiscDrive> drives;
    size_t start = 0;
    while (start <= value.size()) {
        const size_t end = std::min(value.find(':', start), value.size());
        const std::string path = value.substr(start, end - start);
        // Only absolute paths: libburn would take anything else relative to its own folder.
        if (!path.empty() && path[0] == '/')
            drives.push_back(
                {"stdio:" + path, FormatResString(IDS_BURN_IMAGE_DRIVE, path.c_str())});
        start = end + 1;
    }
    return drives;
}

bool IsImageFileDrive(const std::string& address) { return address.rfind("stdio:", 0) == 0; }

bool DiscWriterAvailable() { return WriterApi() != nullptr; }

bool ScanDrives(std::vector<DiscDrive>& drives, std::string& error)
{
    const discmodule::Api* api = WriterApi();
    if (!api) {
        error = LoadResString(IDS_BURN_NO_LIBRARY);
        return false;
    }
    char reason[512] = {};
    const bool scanned = api->scanDrives(
        [](void* user, const discmodule::DriveEntry* entry) {
            static_cast<std::vector<DiscDrive>*>(user)->push_back({entry->address, entry->name});
        },
        &drives, reason, sizeof reason);
    if (!scanned) error = reason;
    return scanned;
}

int Burn(const BurnRequest& request, discmodule::Listener& listener, std::string& error)
{
    const discmodule::Api* api = WriterApi();
    if (!api) {
        error = LoadResString(IDS_BURN_NO_LIBRARY);
        return discmodule::kResultFailed;
    }
    std::vector<std::string> names;
    std::vector<const char*> sources;
    std::vector<const char*> namePointers;
    for (const std::string& path : request.files) names.push_back(DiscName(path));
    for (size_t i = 0; i < request.files.size(); ++i) {
        sources.push_back(request.files[i].c_str());
        namePointers.push_back(names[i].c_str());
    }
    const std::string label = request.label.empty() ? kDefaultLabel : request.label;
    // An image file gets its new content in a file beside it that replaces it only when the
    // burn succeeded, so that a failure leaves the old image. A session added to an image
    // goes behind the old one, which the writer leaves as it was when the session fails.
    const std::string image = ImagePathOf(request.driveAddress);
    // As with blanking: a file that holds something else is never burnt over.
    if (!image.empty() && IsRegularFile(image) && FileSize(image) > 0 && !HoldsDiscImage(image)) {
        error = FormatResString(IDS_BURN_NOT_AN_IMAGE_TARGET, image.c_str());
        return discmodule::kResultFailed;
    }
    // A burn that does not add to the image replaces everything it holds: as with a rewritable
    // disc that holds data, the user is asked first, and No leaves it as it was.
    if (!image.empty() && !request.append && HoldsDiscImage(image) && !listener.AskEraseFirst())
        return discmodule::kResultStopped;
    std::unique_ptr<platform::AtomicFile> replacement;
    std::string address = request.driveAddress;
    // A session is added to the image in place, except through a symbolic link: the link
    // then gives way to a copy of the image with the new session, and the file it names stays.
    const bool appendInPlace = request.append && HoldsDiscImage(image);
    const bool link = IsSymbolicLink(image);
    if (!image.empty() && (!appendInPlace || link) &&
        (IsRegularFile(image) || access(image.c_str(), F_OK) != 0)) {
        replacement = std::make_unique<platform::AtomicFile>(image, platform::Links::Replace);
        if (!replacement->Open() || (appendInPlace && !CopyInto(image, *replacement))) {
            error = FormatResString(
                IDS_BURN_IMAGE_NOT_SAVED, image.c_str(),
                std::strerror(replacement->Error() != 0 ? replacement->Error() : errno));
            return discmodule::kResultFailed;
        }
        address = "stdio:" + replacement->TemporaryPath();
    }
    discmodule::BurnJob job{};
    job.driveAddress = address.c_str();
    job.sources = sources.data();
    job.names = namePointers.data();
    job.count = static_cast<int>(sources.size());
    job.label = label.c_str();
    job.append = request.append;
    // Nothing closes an image file; the job asks for nothing it cannot do.
    job.finalize = request.finalize && image.empty();
    char reason[1024] = {};
    const int result = api->burn(&job, &listener, reason, sizeof reason);
    if (result == discmodule::kResultNoSpace)
        error = NoSpaceMessage(request, names, job.neededBytes, job.availableBytes);
    else if (result == discmodule::kResultFailed && !image.empty())
        error = FormatResString(IDS_BURN_IMAGE_NOT_SAVED, image.c_str(), reason);
    else if (result == discmodule::kResultFailed)
        error = reason;
    if (result != discmodule::kResultDone || !replacement) return result;
    if (!replacement->Commit()) {
        error = FormatResString(IDS_BURN_IMAGE_NOT_SAVED, image.c_str(),
                                std::strerror(replacement->Error()));
        return discmodule::kResultFailed;
    }
    return result;
}

int EraseDisc(const std::string& driveAddress, discmodule::Listener& listener, std::string& error)
{
    // A blank image file is an empty one. Only a file that holds a disc image is blanked, so
    // that a setting naming another file by mistake never costs it its content.
    const std::string image = ImagePathOf(driveAddress);
    if (!image.empty() && IsRegularFile(image)) {
        listener.Phase(discmodule::kPhaseErasing);
        if (FileSize(image) > 0 && !HoldsDiscImage(image)) {
            error = FormatResString(IDS_BURN_NOT_AN_IMAGE, image.c_str());
            return discmodule::kResultFailed;
        }
        platform::AtomicFile blank(image, platform::Links::Replace);
        if (!blank.Open() || !blank.Commit()) {
            error = FormatResString(IDS_BURN_IMAGE_NOT_SAVED, image.c_str(),
                                    std::strerror(blank.Error()));
            return discmodule::kResultFailed;
        }
        listener.Percent(100);
        return discmodule::kResultDone;
    }
    const discmodule::Api* api = WriterApi();
    if (!api) {
        error = LoadResString(IDS_BURN_NO_LIBRARY);
        return discmodule::kResultFailed;
    }
    char reason[1024] = {};
    const int result = api->erase(driveAddress.c_str(), &listener, reason, sizeof reason);
    if (result == discmodule::kResultFailed) error = reason;
    return result;
}

}  // namespace disc
