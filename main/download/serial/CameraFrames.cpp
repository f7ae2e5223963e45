#include "main/download/serial/CameraFrames.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <thread>

#include "main/download/serial/CameraFolders.h"
#include "main/download/serial/Eph.h"
#include "platform/AtomicFile.h"
#include "platform/ByteReader.h"
#include "platform/FileNames.h"

namespace {

// Camera registers of the frames.
constexpr int kRegFrame = 4;  // select the current frame
constexpr int kRegDelete = 7;
constexpr int kRegFrames = 10;
constexpr int kRegPictureSize = 12;
constexpr int kRegThumbnailSize = 13;
constexpr int kRegPicture = 14;
constexpr int kRegThumbnail = 15;
constexpr int kRegFramesAlt = 40;  // the frame count of models that use this register
constexpr int kRegSummary = 47;
constexpr int kRegFileName = 79;

// Picture summary: the size in bytes 0 to 2, the shooting time in bytes 20 to 23.
constexpr size_t kSummarySizeBytes = 3;
constexpr size_t kSummaryTimeOffset = 20;
constexpr size_t kSummaryLength = 32;

// The longest file name taken from the camera.
constexpr size_t kMaxFileName = platform::kMaxFileNameBytes;
// A fetch reserves at most this much before the data arrive, whatever size the camera claims.
constexpr size_t kMaxReserve = 4u * 1024u * 1024u;

constexpr std::time_t kUnknownTime = static_cast<std::time_t>(-1);

// The data of the fetch that is running, which the store callback fills packet by packet.
std::vector<uint8_t>* g_fetchData = nullptr;
// Why the last fetch could not write its file.
int g_fetchWriteError = 0;
// What the last fetch received and what the camera had announced, when it received less.
size_t g_fetchReceived = 0;
size_t g_fetchAnnounced = 0;

// Reads a variable register into value; the result of eph_getvar.
int GetVar(eph_iob* session, int reg, std::vector<uint8_t>& value)
{
    value.clear();
    size_t size = 0;
    const int result = eph_getvar(session, reg, &value, &size);
    value.resize(result == 0 ? std::min(size, value.size()) : 0);
    return result;
}

// A register's value for the frame, selected first.
int GetFrameInt(eph_iob* session, long frame, int reg, long* value)
{
    if (const int result = eph_setint(session, kRegFrame, frame); result != 0) return result;
    return eph_getint(session, reg, value);
}

// The size of a picture as the camera gives it: some models report it negative.
int32_t PictureSize(long value)
{
    const int64_t size = value < 0 ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return static_cast<int32_t>(std::min<int64_t>(size, std::numeric_limits<int32_t>::max()));
}

// The frame number at the start of text (after blanks); 0 when there is none.
long FrameNumber(const std::string& text)
{
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    int32_t number = 0;
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), number);
    return result.ec == std::errc() ? number : 0;
}

// Whether the time converts to a local date.
bool IsLocalTime(std::time_t when)
{
    std::tm parts{};
    return localtime_r(&when, &parts) != nullptr;
}

// The shooting time of a summary that holds one.
bool SummaryTime(const std::vector<uint8_t>& summary, std::time_t* when)
{
    platform::ByteReader reader(summary.data(), summary.size(), true);
    reader.Seek(kSummaryTimeOffset);
    const int32_t seconds = static_cast<int32_t>(reader.U32());
    if (!reader.ok()) return false;
    *when = static_cast<std::time_t>(seconds);
    return true;
}

// The picture size field of a summary; -1 when the summary is too short to hold one.
long SummarySize(const std::vector<uint8_t>& summary)
{
    if (summary.size() < kSummarySizeBytes) return -1;
    return static_cast<long>(summary[0] | summary[1] << 8 | summary[2] << 16);
}

// A file name as the camera gave it (register 79), made one safe name in a folder: cut at the
// first NUL, without separators or control characters, and fitted to the longest name with
// its extension kept. A name that is nothing or only points at a folder ("." or "..") gives
// way to one made from the frame number, so that the picture is still offered.
std::string FileName(const std::vector<uint8_t>& data, long frame)
{
    std::string name;
    for (uint8_t byte : data) {
        if (byte == 0) break;
        if (byte == '/' || byte == '\\' || byte < 0x20 || byte == 0x7f) continue;
        name += static_cast<char>(byte);
    }
    name = platform::FitFileName(name, kMaxFileName);
    if (name.empty() || name == "." || name == "..") {
        char fallback[32];
        std::snprintf(fallback, sizeof fallback, "frame%04ld.jpg", frame);
        return fallback;
    }
    return name;
}

// The source of a frame as the download knows it: the folder path with "/" separators, "/"
// and the name.
std::string SourcePath(const std::string& folder, const std::string& name)
{
    std::string source;
    for (char c : folder) source += c == '\\' ? '/' : c;
    while (!source.empty() && source.back() == '/') source.pop_back();
    return source + "/" + name;
}

bool EntryExists(const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Ends a fetch's use of the store callback however the fetch ends.
class FetchScope
{
public:
    explicit FetchScope(std::vector<uint8_t>* data) { g_fetchData = data; }
    ~FetchScope() { g_fetchData = nullptr; }
    FetchScope(const FetchScope&) = delete;
    FetchScope& operator=(const FetchScope&) = delete;
};

}  // namespace

int si_store_callback(const uint8_t* data, size_t length)
{
    if (!g_fetchData) {
        camera_trace(true, "no picture is being fetched for %zu bytes\n", length);
        return -1;
    }
    if (length > kCameraMaxFrameBytes - std::min(g_fetchData->size(), kCameraMaxFrameBytes)) {
        camera_trace(true, "picture larger than %zu bytes\n", kCameraMaxFrameBytes);
        return -1;
    }
    try {
        g_fetchData->insert(g_fetchData->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        camera_trace(true, "could not alloc %zu bytes\n", g_fetchData->size() + length);
        return -1;
    }
    return 0;
}

long camera_count_frames(eph_iob* session)
{
    long alt = -1, count = -1, value = 0;
    if (eph_getint(session, kRegFramesAlt, &value) == 0) alt = value;
    if (eph_getint(session, kRegFrames, &value) == 0) count = value;
    return std::max(alt, count);
}

int camera_list_folder(eph_iob* session, const std::string& path, SerialFrameList* frames)
{
    const long count = camera_count_frames(session);
    if (count < 0) return -1;
    // No camera numbers more frames than that: a larger count is a camera talking nonsense,
    // and walking it would go on for hours.
    if (count > kCameraMaxFrames) {
        camera_trace(true, "the camera claims %ld frames in %s\n", count, path.c_str());
        return -1;
    }
    for (long i = 1; i <= count; ++i) {
        // A camera that claims thousands of frames is listed until the user gives up.
        if (eph_cancelled(session)) return -1;
        // Cameras lose commands that follow each other too closely.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        SerialFrame frame;
        frame.frame = static_cast<int32_t>(i);
        if (eph_setint(session, kRegFrame, i) != 0) return 0;
        long size = 0;
        if (eph_getint(session, kRegPictureSize, &size) == 0) frame.size = PictureSize(size);

        std::vector<uint8_t> summary;
        summary.reserve(kSummaryLength);
        if (GetVar(session, kRegSummary, summary) != 0) return 0;
        std::time_t when = 0;
        if (SummaryTime(summary, &when) && IsLocalTime(when)) {
            frame.date = when;
            frame.dateValid = true;
        }

        std::vector<uint8_t> name;
        if (GetVar(session, kRegFileName, name) == 0)
            frame.source = SourcePath(path, FileName(name, i));
        if (!frame.source.empty() && frame.size != 0) frames->push_back(std::move(frame));
    }
    return 0;
}

long camera_fetch_buffer_size(long expected) { return ((expected - 1) / 2048 + 2) * 2048; }

int camera_fetch_frame(eph_iob* session, const std::vector<std::string>& arguments,
                       CameraFrameKind kind)
{
    g_fetchWriteError = 0;
    g_fetchReceived = g_fetchAnnounced = 0;
    if (arguments.size() < 2) return -1;
    const long frame = FrameNumber(arguments[0]);
    const std::string& output = arguments[1];

    long value = 0;
    if (GetFrameInt(session, frame, kRegPictureSize, &value) != 0) return -1;
    const int32_t pictureSize = PictureSize(value);
    if (GetFrameInt(session, frame, kRegThumbnailSize, &value) != 0) return -1;
    const long thumbnailSize = value;
    const long expected = kind == CameraFramePicture ? pictureSize + thumbnailSize : thumbnailSize;

    std::time_t when = kUnknownTime;
    std::vector<uint8_t> summary;
    summary.reserve(kSummaryLength);
    if (eph_setint(session, kRegFrame, frame) == 0 && GetVar(session, kRegSummary, summary) == 0) {
        const long sizeField = SummarySize(summary);
        std::time_t summaryTime = 0;
        if (sizeField >= 0 && (sizeField == pictureSize || (pictureSize == 0 && sizeField != 0))) {
            // A summary too short to hold the time leaves it unknown.
            if (SummaryTime(summary, &summaryTime)) when = summaryTime;
        } else if (!camera_trace_quiet()) {
            camera_trace(true,
                         "uh-oh, size of frame in reg12 (%ld) does not match size field from "
                         "picture summary register (%ld), ignore summary data!\n",
                         static_cast<long>(pictureSize), sizeField);
        }
    }

    std::vector<uint8_t> data;
    const long bufferSize = std::max(camera_fetch_buffer_size(expected), 2048L);
    try {
        data.reserve(std::min(static_cast<size_t>(bufferSize), kMaxReserve));
    } catch (const std::bad_alloc&) {
        camera_trace(true, "could not alloc %lu bytes\n", static_cast<unsigned long>(bufferSize));
        return -1;
    }
    {
        // The data go packet by packet through the store callback, which may stop the read
        // (a Cancel, a picture beyond any camera's size).
        FetchScope scope(&data);
        size_t received = 0;
        if (eph_setint(session, kRegFrame, frame) != 0 ||
            eph_getvar(session, kind == CameraFramePicture ? kRegPicture : kRegThumbnail, nullptr,
                       &received) != 0)
            return -1;
    }
    if (!camera_trace_quiet()) camera_trace(false, "\n");

    // The register announced the size: a camera that ended the data sooner gave a cut picture,
    // which must not pass for the whole one (a move would delete the only complete copy).
    const size_t announced = static_cast<size_t>(
        std::max<long>(kind == CameraFramePicture ? pictureSize : thumbnailSize, 0));
    if (data.size() < announced) {
        g_fetchReceived = data.size();
        g_fetchAnnounced = announced;
        camera_trace(true, "frame %ld: received %zu of the %zu bytes announced\n", frame,
                     data.size(), announced);
        return -1;
    }

    if (when == kUnknownTime) {
        size_t offset = 0, length = 0;
        std::string text;
        if (a12scan(data.data(), data.size(), &offset, &length) == 0 &&
            a12lookup("TimeDate", data.data() + offset, length, &text)) {
            size_t start = 0;
            while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
            uint64_t seconds = 0;
            const auto parsed =
                std::from_chars(text.data() + start, text.data() + text.size(), seconds);
            if (parsed.ec == std::errc() &&
                seconds <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                when = static_cast<std::time_t>(seconds);
        }
    }
    if (!camera_trace_quiet()) camera_trace(false, "taken %s\n", ctimez(when, true).c_str());

    std::string path = output;
    if (IsFolder(output)) {
        path = fnames(output, when, when != kUnknownTime, kind);
        if (path.empty()) {
            camera_trace(true, "no free file name in \"%s\"\n", output.c_str());
            return -1;
        }
        camera_trace(false, "file \"%s\"\n", path.c_str());
    }

    // The picture appears under its name only when it is complete: a failed write leaves the
    // file that was there, or none.
    platform::AtomicFile file(path, platform::Links::Replace);
    if (!file.Open()) {
        g_fetchWriteError = errno;
        camera_trace(true, "%s: %s\n", path.c_str(), std::strerror(g_fetchWriteError));
        return -1;
    }
    if (!file.Write(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())) ||
        !file.Commit()) {
        g_fetchWriteError = file.Error();
        camera_trace(true, "%s: %s\n", path.c_str(), std::strerror(g_fetchWriteError));
        camera_trace(false, "\ndeleting file %s\n", path.c_str());
        return -1;
    }
    return 0;
}

int camera_fetch_write_error() { return g_fetchWriteError; }

bool camera_fetch_shortfall(size_t* received, size_t* announced)
{
    if (g_fetchAnnounced == 0) return false;
    *received = g_fetchReceived;
    *announced = g_fetchAnnounced;
    return true;
}

int camera_delete_frame(eph_iob* session, const std::vector<std::string>& arguments)
{
    const long frame = arguments.empty() ? 0 : FrameNumber(arguments[0]);
    if (frame < 1) {
        camera_trace(true, "bad frame number %s\n", arguments.empty() ? "" : arguments[0].c_str());
        return -1;
    }
    if (eph_setint(session, kRegFrame, frame) != 0) return -1;
    const uint8_t zero = 0;
    return eph_action(session, kRegDelete, &zero, 1) == 0 ? 0 : -1;
}

int a12scan(const uint8_t* buffer, size_t length, size_t* segmentOffset, size_t* segmentLength)
{
    *segmentOffset = 0;
    *segmentLength = 0;
    size_t position = 0;
    while (buffer) {
        while (position < length && buffer[position] != 0xFF) ++position;
        while (position < length && buffer[position] == 0xFF) ++position;
        if (position >= length) return -1;
        const uint8_t marker = buffer[position];
        if (marker == 0xD8) {
            ++position;
            continue;
        }
        if (length - position < 3) return -1;
        const size_t segment = platform::Load16(buffer + position + 1, false);
        if (marker == 0xEC) {
            // The data start after the two length bytes; a segment that claims more than
            // arrived is searched as far as it goes.
            const size_t start = position + 3;
            *segmentOffset = start;
            *segmentLength = std::min(segment >= 3 ? segment - 3 : 0, length - start);
            return 0;
        }
        position += std::max<size_t>(segment, 1);
    }
    return -1;
}

bool a12lookup(const std::string& key, const uint8_t* segment, size_t length, std::string* value)
{
    if (!segment || key.empty()) return false;
    const std::string_view data(reinterpret_cast<const char*>(segment), length);
    // The segment opens with a zero-terminated name; the entries follow it.
    size_t position = data.find('\0');
    if (position != std::string_view::npos) {
        while (position < data.size() && data[position] == '\0') ++position;
        if (position >= data.size()) position = 0;
    } else {
        position = 0;
    }
    while (position < data.size()) {
        size_t end = data.find('\n', position);
        if (end == std::string_view::npos) end = data.size();
        const std::string_view line = data.substr(position, end - position);
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
            line[key.size()] == '=') {
            value->assign(line.substr(key.size() + 1));
            return true;
        }
        position = end + 1;
    }
    return false;
}

std::string fnames(const std::string& folder, std::time_t when, bool whenKnown,
                   CameraFrameKind kind)
{
    int month = 1, day = 1;
    std::tm parts{};
    if (whenKnown && localtime_r(&when, &parts)) {
        month = parts.tm_mon + 1;
        day = parts.tm_mday;
    }
    const bool separated = folder.empty() || folder.back() == '/' || folder.back() == '\\';
    for (int index = 1; index <= 999; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "%02d%02d%s%03d.%s", month, day,
                      kind == CameraFramePicture ? "_" : "-", index, "jpg");
        const std::string path = folder + (separated ? "" : "/") + name;
        if (!EntryExists(path)) return path;
    }
    // Every index is taken: reusing the last would replace a picture fetched before.
    return {};
}

std::string ctimez(std::time_t when, bool local)
{
    if (when == kUnknownTime) return "N/A";
    std::tm parts{};
    if (!(local ? localtime_r(&when, &parts) : gmtime_r(&when, &parts))) return "N/A";
    char text[128];
    const size_t length = std::strftime(
        text, sizeof text, local ? "%a %b %d %H:%M:%S %Y %Z" : "%a %b %d %H:%M:%S %Y", &parts);
    return std::string(text, length);
}
