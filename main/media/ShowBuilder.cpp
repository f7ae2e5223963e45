#include "main/media/ShowBuilder.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/formats/QvLoaderJPEG.h"
#include "imaging/image/QvImageConvert.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/viewer/transitions/CustomTransitions.h"
#include "platform/Process.h"

namespace {

// Size of a regular file; -1 when it cannot be read.
int64_t FileSize(const std::string& path)
{
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

void RemoveFile(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Watches the cancel flag while a decode runs and stops the decoder when it is raised, so that
// a large picture does not hold a cancel up for more than a moment.
class CDecodeWatch
{
public:
    CDecodeWatch(CqvImageLoader& loader, const ShowCancelled& cancelled)
    {
        if (!cancelled) return;
        m_thread = std::thread([this, &loader, &cancelled] {
            while (!m_done) {
                if (cancelled()) {
                    loader.Cancel();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~CDecodeWatch()
    {
        m_done = true;
        if (m_thread.joinable()) m_thread.join();
    }
    CDecodeWatch(const CDecodeWatch&) = delete;
    CDecodeWatch& operator=(const CDecodeWatch&) = delete;

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

bool IsCancelled(const ShowCancelled& cancelled) { return cancelled && cancelled(); }

// The size hint of a JPEG decode reduced by 2, 4 or 8 in the decoder when the reduced picture
// still covers the longer side wanted and the sides divide exactly (so the result matches a
// full decode fitted down); 0 for a full decode.
int DecodeSizeHint(const CqvImageHeader& header, int length)
{
    if (header.fileFormat != QV_FILE_JPEG || length <= 0) return 0;
    const int longer = std::max(header.width, header.height);
    int reduction = 1;
    for (int s = 2; s <= 8; s *= 2) {
        if (header.width % s != 0 || header.height % s != 0 || longer / s < length) break;
        reduction = s;
    }
    return reduction > 1 ? header.width / reduction : 0;
}

// Copies a movie unchanged into a new temporary file with its lower-case extension, writable
// by its owner whatever the source's mode.
std::string CopyMovie(const std::string& source)
{
    const std::string target = CreateTempFileWithExt(GetFileExtLower(source));
    if (target.empty()) return {};
    std::error_code error;
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error) {
        RemoveFile(target);
        return {};
    }
    std::filesystem::permissions(target, std::filesystem::perms(0600), error);
    return target;
}

// True when the last bytes of both files agree (the data appended to a program survived).
bool SameTail(const std::string& a, const std::string& b)
{
    constexpr int64_t kTail = 4096;
    const int64_t sizeA = FileSize(a), sizeB = FileSize(b);
    if (sizeA <= 0 || sizeB <= 0) return false;
    const int64_t tail = std::min({kTail, sizeA, sizeB});
    std::string bytesA(static_cast<size_t>(tail), '\0'), bytesB = bytesA;
    const auto readTail = [tail](const std::string& path, int64_t size, std::string& bytes) {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) return false;
        const bool read = std::fseek(file, static_cast<long>(size - tail), SEEK_SET) == 0 &&
                          std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
        std::fclose(file);
        return read;
    };
    return readTail(a, sizeA, bytesA) && readTail(b, sizeB, bytesB) && bytesA == bytesB;
}

// The compressed size of each program, by size key, for the rest of the process.
std::mutex g_sizeMutex;
std::map<int, int64_t> g_programSizes;

}  // namespace

ShowFit FitShowPicture(const ShowOptions& options, int width, int height, ShowScreen screen)
{
    ShowFit fit{options.action == 1, options.TargetLength()};
    if (options.type == kShowPdf && (width > screen.width || height > screen.height) &&
        width > 0 && height > 0) {
        // The screen side that limits the picture decides its longer side.
        const int64_t w = width, h = height, sw = screen.width, sh = screen.height;
        if (h * sw / w <= sh)
            fit.length = screen.width;
        else if (w * sh / h <= sw)
            fit.length = screen.height;
        fit.resize = true;
    }
    return fit;
}

std::string PrepareShowPicture(const std::string& source, const ShowOptions& options,
                               ShowScreen screen, const ShowCancelled& cancelled)
{
    CqvImageLoader loader;
    const CqvImageHeader header = loader.ReadHeader(source);
    if (header.width <= 0 || header.height <= 0) {
        if (IsVideoFile(source) && options.type != kShowPdf) return CopyMovie(source);
        return {};
    }
    const ShowFit fit = FitShowPicture(options, header.width, header.height, screen);
    std::unique_ptr<CqvImage> picture;
    {
        CDecodeWatch watch(loader, cancelled);
        picture = loader.Load(source, false, fit.resize ? DecodeSizeHint(header, fit.length) : 0);
    }
    if (!picture || IsCancelled(cancelled)) return {};
    if (!ConvertPixelFormat(&picture, QV_PIXEL_COLOR8)) return {};
    if (fit.resize && fit.length > 0) {
        std::unique_ptr<CqvImage> fitted = picture->FitInto(fit.length, false, QV_RESIZE_BILINEAR);
        if (!fitted) return {};
        picture = std::move(fitted);
        if (IsCancelled(cancelled)) return {};
    }
    const std::string target = CreateTempFileWithExt(".jpg");
    if (target.empty()) return {};
    CqvSaverJPEG saver;
    saver.quality = std::clamp(options.compression, 1, 100);
    if (!saver.Save(picture.get(), target)) {
        RemoveFile(target);
        return {};
    }
    if (options.showComments) {
        CExifFile exif;
        if (exif.Load(source)) {
            const std::string comment = exif.GetUserComment();
            if (!comment.empty()) {
                CExifFile written;
                written.SetUserComment(comment);
                // A comment that cannot be written leaves the picture without it.
                (void)written.SaveTo(target);
            }
        }
    }
    return target;
}

void PreparedShow::DeleteFiles()
{
    for (const std::string& file : files) RemoveFile(file);
    files.clear();
}

PreparedShow PrepareShowPictures(CWorker::CJobContext& context,
                                 const std::vector<std::string>& files, const ShowOptions& options,
                                 ShowScreen screen, bool keep, int64_t programSize)
{
    PreparedShow result;
    result.totalBytes = programSize;
    const ShowCancelled cancelled = [&context] { return context.IsCancelled(); };
    const int count = static_cast<int>(files.size());
    for (int i = 0; i < count; ++i) {
        if (context.IsCancelled()) {
            result.cancelled = true;
            break;
        }
        const std::string prepared = PrepareShowPicture(files[i], options, screen, cancelled);
        if (context.IsCancelled()) {
            if (!prepared.empty()) RemoveFile(prepared);
            result.cancelled = true;
            break;
        }
        const int64_t size = prepared.empty() ? -1 : FileSize(prepared);
        if (size < 0) {
            if (!prepared.empty()) RemoveFile(prepared);
            result.failed.push_back(files[i]);
        } else {
            result.totalBytes += size;
            if (keep)
                result.files.push_back(prepared);
            else
                RemoveFile(prepared);
        }
        context.ReportProgress(i + 1, count);
    }
    if (result.cancelled || options.type == kShowPdf) return result;
    if (options.playSound) result.totalBytes += std::max<int64_t>(0, FileSize(options.soundFile));
    if (options.useTransition)
        for (const CustomTransition& entry : GetCustomTransitions().Entries())
            if (entry.active) result.totalBytes += std::max<int64_t>(0, FileSize(entry.mask));
    return result;
}

std::string CdFileName(const std::string& path)
{
    std::string drive, folder, base, extension;
    SplitPath(path, drive, folder, base, extension);
    if (base.find(' ') == std::string::npos && base.size() <= 8 && extension.size() <= 4)
        return path;
    base.erase(std::remove(base.begin(), base.end(), ' '), base.end());
    if (base.size() > 8) base.resize(8);
    if (extension.size() > 4) extension.resize(4);
    return drive + folder + base + extension;
}

bool WriteAutorun(const std::string& output)
{
    const std::string name = GetFileName(output);
    const std::string path = GetFileFolder(output) + "autorun.inf";
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    const bool written = std::fprintf(file, "[AutoRun]\nopen=%s\nicon=%s,0\n", name.c_str(),
                                      name.c_str()) > 0;
    return (std::fclose(file) == 0) && written;
}

int ShowSizeKey(int type, bool extraData) { return extraData ? -type : type; }

bool CompressProgramUpx(const std::string& path)
{
    std::string temporary = GetTempFilePath();
    if (temporary.empty()) return false;
    RemoveFile(temporary);
    const platform::ProgramRun run = platform::RunProgramCapturingErrors(
        "upx",
        {"-q", "-q", "--best", "--force", "--compress-resources=0", "-o", temporary, path},
        120000);
    // The show's resources sit at the program's end: a compressor that dropped them would
    // leave a program without its pictures, so its output is taken only when they are there.
    if (!run.started || run.exitStatus != 0 || !SameTail(path, temporary)) {
        RemoveFile(temporary);
        return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        RemoveFile(temporary);
        return false;
    }
    return true;
}
