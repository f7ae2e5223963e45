#include "main/publishing/MailAttachments.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "framework/FileUtils.h"
#include "imaging/formats/CancellableLoad.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "main/core/UprightPicture.h"
#include "main/publishing/MailOptions.h"
#include "platform/Paths.h"

namespace {

// Method code of the image library's bilinear resampling.
constexpr int kBilinear = 1;
// Hand-off folders older than this are left-overs of earlier runs.
constexpr auto kHandOffFolderAge = std::chrono::hours(24);

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Size of a regular file; 0 when it cannot be read or is empty.
uint64_t FileSize(const std::string& path)
{
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<uint64_t>(st.st_size);
}

// Splits a file name into its stem and its extension (with the dot; empty when none).
std::pair<std::string, std::string> SplitName(const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

// The attachment name of source, made unique among the names already taken (ignoring case,
// since the recipient's file system may) with "-2", "-3", ... before the extension.
std::string UniqueName(const std::string& source, bool toJpeg, std::set<std::string>& taken)
{
    auto [stem, extension] = SplitName(GetFileName(source));
    if (toJpeg) extension = ".jpg";
    std::string name = stem + extension;
    for (int n = 2; taken.count(Lower(name)); ++n)
        name = stem + "-" + std::to_string(n) + extension;
    taken.insert(Lower(name));
    return name;
}

// The largest reduction of a JPEG decode (1, 2, 4 or 8) whose picture still covers the box,
// and that divides both sides exactly, so the fitted result is the same as from a full decode.
int DecodeReduction(const CqvImageHeader& header, int box)
{
    const int longer = std::max(header.width, header.height);
    int reduction = 1;
    for (int s = 2; s <= 8; s *= 2) {
        if (header.width % s != 0 || header.height % s != 0 || longer / s < box) break;
        reduction = s;
    }
    return reduction;
}

// A new folder for pictures handed to the desktop's mail program. The mail program reads them
// whenever it likes (some when the mail goes out), so they stay after the hand-off; the folders
// of earlier hand-offs are removed once they are a day old.
std::string MakeHandOffFolder()
{
    namespace fs = std::filesystem;
    const fs::path root = fs::path(platform::CacheHome()) / "lumbra" / "mail";
    std::error_code error;
    fs::create_directories(root, error);
    const auto now = fs::file_time_type::clock::now();
    for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
        std::error_code ignored;
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored) &&
            now - entry.last_write_time(ignored) > kHandOffFolderAge)
            DeleteFolderTree(entry.path().string());
    }
    std::string pattern = (root / "sendXXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

class CJobPrepareProgress : public IMailPrepareProgress
{
public:
    explicit CJobPrepareProgress(CWorker::CJobContext& context) : m_context(context) {}
    void Step(size_t done, size_t total) override
    {
        m_context.ReportProgress(static_cast<int>(done), static_cast<int>(total));
    }
    bool Cancelled() override { return m_context.IsCancelled(); }

private:
    CWorker::CJobContext& m_context;
};

}  // namespace

MailPictureOptions MailPictureOptions::From(const MailOptions& options)
{
    return {options.action, options.BoxSize(), options.jpegQuality};
}

std::map<std::string, std::string> MailAttachments::Map() const
{
    std::map<std::string, std::string> map;
    for (const MailPreparedPicture& picture : pictures) map[picture.name] = picture.path;
    return map;
}

void MailAttachments::RemoveFolder()
{
    if (!folder.empty()) DeleteFolderTree(folder);
    folder.clear();
}

bool ConvertMailPicture(const std::string& source, const std::string& target,
                        const MailPictureOptions& options, IMailPrepareProgress* progress)
{
    CqvImageLoader loader;
    const bool resize = options.action == kMailResizeToJpeg;
    int sizeHint = 0;
    if (resize) {
        const CqvImageHeader header = loader.ReadHeader(source);
        const int reduction = DecodeReduction(header, options.boxSize);
        // The JPEG decoder picks the reduction nearest to width / sizeHint.
        if (reduction > 1 && header.fileFormat == QV_FILE_JPEG) sizeHint = header.width / reduction;
    }
    std::unique_ptr<CqvImage> picture = LoadCancellable(
        loader, source, sizeHint,
        progress ? std::function<bool()>([progress] { return progress->Cancelled(); })
                 : std::function<bool()>());
    if (!TurnUpright(picture, source) || !picture || (progress && progress->Cancelled()))
        return false;
    if (resize) {
        std::unique_ptr<CqvImage> fitted = picture->FitInto(options.boxSize, false, kBilinear);
        if (!fitted) return false;
        picture = std::move(fitted);
        if (progress && progress->Cancelled()) return false;
    }
    // The JPEG writer takes 8-bit grey or colour: anything else is converted first.
    if (picture->PixelFormat() != QV_PIXEL_GRAY8 && picture->PixelFormat() != QV_PIXEL_COLOR8) {
        std::unique_ptr<CqvImage> colour =
            CreateUnsetImage(QV_PIXEL_COLOR8, picture->width, picture->height);
        if (!colour) return false;
        colour->ConvertPixelsFrom(*picture);
        picture = std::move(colour);
    }
    CqvSaverJPEG saver;
    saver.quality = std::clamp(options.jpegQuality, 1, 100);
    return saver.Save(picture.get(), target);
}

MailAttachments PrepareMailAttachments(const std::vector<std::string>& pictures,
                                       const MailPictureOptions& options, MailPrepareMode mode,
                                       IMailPrepareProgress& progress)
{
    MailAttachments result;
    const bool convert = options.action != kMailSendOriginals;
    const bool needsFolder = convert || mode == MailPrepareMode::HandOff;
    if (needsFolder) {
        result.folder = mode == MailPrepareMode::HandOff ? MakeHandOffFolder() : CreateTempFolder();
        if (result.folder.empty()) {
            result.failed = pictures;
            return result;
        }
    }
    std::set<std::string> taken;
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (progress.Cancelled()) {
            result.cancelled = true;
            break;
        }
        const std::string& source = pictures[i];
        MailPreparedPicture prepared;
        prepared.source = source;
        prepared.index = i;
        prepared.name = UniqueName(source, convert, taken);
        const std::string target = needsFolder ? result.folder + "/" + prepared.name : source;
        bool made = false;
        if (convert) {
            made = ConvertMailPicture(source, target, options, &progress);
            if (progress.Cancelled()) {
                std::error_code ignored;
                std::filesystem::remove(target, ignored);
                result.cancelled = true;
                break;
            }
        } else if (FileSize(source) > 0) {
            std::error_code error;
            made = mode != MailPrepareMode::HandOff ||
                   std::filesystem::copy_file(source, target, error);
        }
        prepared.size = made ? FileSize(target) : 0;
        if (prepared.size == 0) {
            // An empty result is no attachment: drop what was written and free the name.
            if (target != source) {
                std::error_code ignored;
                std::filesystem::remove(target, ignored);
            }
            taken.erase(Lower(prepared.name));
            result.failed.push_back(source);
        } else {
            result.totalBytes += prepared.size;
            if (mode == MailPrepareMode::Measure) {
                if (target != source) {
                    std::error_code ignored;
                    std::filesystem::remove(target, ignored);
                }
            } else {
                prepared.path = target;
            }
            result.pictures.push_back(std::move(prepared));
        }
        progress.Step(i + 1, pictures.size());
    }
    if (mode == MailPrepareMode::Measure) result.RemoveFolder();
    return result;
}

MailAttachments PrepareMailAttachments(CWorker::CJobContext& context,
                                       const std::vector<std::string>& pictures,
                                       const MailPictureOptions& options, MailPrepareMode mode)
{
    CJobPrepareProgress progress(context);
    return PrepareMailAttachments(pictures, options, mode, progress);
}
