#include "framework/TiffTags.h"
#include "main/editing/RawDevelop.h"

#include <lcms2.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "framework/FileTimeKeeper.h"
#include "framework/FileUtils.h"
#include "framework/QvSerializer.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/formats/QvImageSaverPNG.h"
#include "imaging/formats/QvImageSaverTIFF.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageConvert.h"
#include "imaging/ops/QvAutoCorrect.h"
#include "imaging/ops/QvGaussianBlur.h"
#include "main/core/FileHelpers.h"
#include "main/metadata/ExifInfo.h"
#include "platform/FileContents.h"
#include "platform/FileOps.h"

namespace {

// The unsharp mask of the development: a fixed radius and threshold, the amount the user's.
constexpr float kSharpenRadius = 1.1f;
constexpr int kSharpenThreshold = 4;

// LittleCMS reports problems through its log handler; every failure also shows in the
// returned handle, which is what the conversion acts on.
void IgnoreLcmsErrors(cmsContext, cmsUInt32Number, const char*) {}

struct ProfileCloser
{
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter
{
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using TransformHandle = std::unique_ptr<void, TransformDeleter>;

ProfileHandle OpenInputProfile(const std::string& path)
{
    cmsSetLogErrorHandler(IgnoreLcmsErrors);
    if (path.empty()) return nullptr;
    return ProfileHandle(cmsOpenProfileFromFile(path.c_str(), "r"));
}

// The transform from the input profile to sRGB for the pixel layout; null when the profile
// does not convert from RGB.
TransformHandle CreateSrgbTransform(cmsHPROFILE input, cmsUInt32Number layout)
{
    ProfileHandle srgb(cmsCreate_sRGBProfile());
    if (!input || !srgb) return nullptr;
    return TransformHandle(
        cmsCreateTransform(input, layout, srgb.get(), layout, INTENT_RELATIVE_COLORIMETRIC, 0));
}

}  // namespace

RawConvertSettings::RawConvertSettings()
{
    // The development values a fresh decoder record holds.
    ResetDevelopment();
}

void RawConvertSettings::Bind(CqvSerializer& serializer)
{
    const RawConvertSettings defaults;
    const std::string section = kRawDevelopSection;
    serializer.BindString(section, "Format", &format, defaults.format);
    serializer.BindInt(section, "Depth", &depth, defaults.depth);
    serializer.BindInt(section, "White Balance", &whiteBalance, defaults.whiteBalance);
    serializer.BindDouble(section, "Brightness", &brightness, defaults.brightness);
    serializer.BindInt(section, "Highlight", &highlight, defaults.highlight);
    serializer.BindDouble(section, "Sharpen", &sharpen, defaults.sharpen);
    serializer.BindBool(section, "Four Color RGB", &fourColorRgb, defaults.fourColorRgb);
    serializer.BindBool(section, "Quick Interpolate", &quickInterpolate, defaults.quickInterpolate);
    serializer.BindBool(section, "Auto Levels", &autoLevels, defaults.autoLevels);
    serializer.BindBool(section, "Color Profile", &colorProfile, defaults.colorProfile);
    serializer.BindString(section, "Profile file", &profileFile, defaults.profileFile);
    serializer.BindBool(section, "Auto Update", &autoUpdate, defaults.autoUpdate);
    serializer.BindBool(section, "Histogram", &histogram, defaults.histogram);
}

void RawConvertSettings::ResetDevelopment()
{
    const RawDevelopSettings fresh;
    brightness = fresh.brightness;
    highlight = fresh.highlight;
    fourColorRgb = fresh.fourColorRgb != 0;
    sharpen = 0.0;
    whiteBalance = 1;
    depth = 0;
    quickInterpolate = false;
    colorProfile = false;
    autoLevels = false;
}

RawDevelopSettings RawConvertSettings::ToRecord() const
{
    RawDevelopSettings record;
    record.outputDepth = depth;
    record.brightness = float(brightness);
    record.highlight = highlight;
    record.fourColorRgb = fourColorRgb ? 1 : 0;
    record.cameraWhiteBalance = whiteBalance == 1 ? 1 : 0;
    record.autoWhiteBalance = whiteBalance == 2 ? 1 : 0;
    return record;
}

std::string RawConvertSettings::EffectiveProfile() const
{
    return colorProfile ? profileFile : std::string();
}

std::vector<std::string> RawConvertSettings::OfferedFormats() const
{
    std::vector<std::string> formats = {"TIFF", "PNG"};
    if (depth == 0) formats.push_back("JPEG");
    return formats;
}

void RawConvertSettings::FitFormatToDepth()
{
    const std::vector<std::string> offered = OfferedFormats();
    if (std::find(offered.begin(), offered.end(), format) == offered.end()) format = "TIFF";
}

bool IsUsableInputProfile(const std::string& profilePath)
{
    ProfileHandle input = OpenInputProfile(profilePath);
    return CreateSrgbTransform(input.get(), TYPE_BGR_8) != nullptr;
}

bool ConvertProfileToSrgb(CqvImage& image, const std::string& profilePath)
{
    cmsUInt32Number layout = 0;
    if (image.PixelFormat() == QV_PIXEL_COLOR8)
        layout = TYPE_BGR_8;
    else if (image.PixelFormat() == QV_PIXEL_COLOR16)
        layout = TYPE_BGR_16;
    else
        return false;
    if (!image.IsValid()) return false;
    ProfileHandle input = OpenInputProfile(profilePath);
    TransformHandle transform = CreateSrgbTransform(input.get(), layout);
    if (!transform) return false;
    // Each row goes through a buffer of its own so that the transform never reads what it
    // has just written.
    std::vector<unsigned char> buffer(size_t(image.GetStride()));
    for (int y = 0; y < image.height; ++y) {
        unsigned char* row = image.Row(y);
        std::copy(row, row + buffer.size(), buffer.begin());
        cmsDoTransform(transform.get(), buffer.data(), row, cmsUInt32Number(image.width));
    }
    return true;
}

struct CRawDeveloper::Key
{
    bool preview = false;
    std::string path;
    RawDevelopSettings record;
    bool autoLevels = false;
    double sharpen = 0.0;
    std::string profile;
    bool quickInterpolate = false;
    int32_t depth = 0;

    bool operator==(const Key& other) const
    {
        // The record's comparison leaves out nothing but the callbacks; the depth is compared
        // on its own as well since it is set apart from the other fields.
        return preview == other.preview && path == other.path && record == other.record &&
               record.outputDepth == other.record.outputDepth && autoLevels == other.autoLevels &&
               sharpen == other.sharpen && profile == other.profile &&
               quickInterpolate == other.quickInterpolate && depth == other.depth;
    }
};

CRawDeveloper::CRawDeveloper() = default;
CRawDeveloper::~CRawDeveloper() = default;

void CRawDeveloper::ForgetCache()
{
    m_cached.reset();
    m_key.reset();
    m_cachedProfileFailed = false;
}

CqvImage* CRawDeveloper::DevelopFile(const std::string& path, const RawConvertSettings& settings,
                                     bool preview, RawProgressCallback progress,
                                     uintptr_t userValue, bool* profileFailed)
{
    Key key;
    key.preview = preview;
    key.path = path;
    key.record = settings.ToRecord();
    key.autoLevels = settings.autoLevels;
    key.sharpen = settings.sharpen;
    key.profile = settings.EffectiveProfile();
    key.quickInterpolate = settings.quickInterpolate;
    key.depth = settings.depth;
    if (m_cached && m_key && *m_key == key) {
        if (profileFailed) *profileFailed = m_cachedProfileFailed;
        return m_cached.get();
    }
    // A FIFO would keep the decoder waiting for a writer: nothing is opened that is not a
    // regular file that can be read.
    m_readFailure = platform::FileReadFailure(path, false);
    if (m_readFailure) {
        ForgetCache();
        if (profileFailed) *profileFailed = false;
        return nullptr;
    }

    RawDevelopSettings record = key.record;
    record.outputDepth = settings.depth;
    // The loader goes on to its ordinary decoders when the raw decoder gives up, and a raw
    // file is a TIFF container to them: a development the user stopped must not come back
    // as the small picture they find inside.
    struct ProgressRelay
    {
        RawProgressCallback callback;
        uintptr_t userValue;
        bool stopped = false;
        static bool Call(uintptr_t self)
        {
            auto* relay = reinterpret_cast<ProgressRelay*>(self);
            if (!relay->stopped && !relay->callback(relay->userValue)) relay->stopped = true;
            return !relay->stopped;
        }
    } relay{progress, userValue};
    if (progress) {
        record.progressCallback = ProgressRelay::Call;
        record.userValue = reinterpret_cast<uintptr_t>(&relay);
    }
    m_cached.reset();
    m_cachedProfileFailed = false;

    CqvImageLoader loader;
    loader.SetRawSettings(record);
    ++m_decodeCount;
    std::unique_ptr<CqvImage> image = loader.Load(path, settings.quickInterpolate, preview ? 1 : 0);
    if (relay.stopped) image.reset();
    // A failed development may have met a read error part-way (a bad card).
    if (!image && !relay.stopped) m_readFailure = platform::FileReadFailure(path, true);
    if (image) {
        if (!key.profile.empty())
            m_cachedProfileFailed = !ConvertProfileToSrgb(*image, key.profile);
        if (settings.autoLevels) AutoLevels(image.get());
        if (settings.sharpen != 0.0) {
            std::unique_ptr<CqvImage> sharpened = image->Clone();
            if (sharpened) {
                UnsharpMask(sharpened.get(), kSharpenRadius, float(settings.sharpen),
                            kSharpenThreshold);
                image = std::move(sharpened);
            }
        }
        if (preview && !ConvertPixelFormat(&image, QV_PIXEL_COLOR8)) image.reset();
    }
    m_key = std::make_unique<Key>(std::move(key));
    m_cached = std::move(image);
    if (profileFailed) *profileFailed = m_cachedProfileFailed;
    return m_cached.get();
}

std::string RawTargetName(const std::string& folder, const std::string& path,
                          const std::string& format)
{
    std::string extension;
    if (format == "JPEG")
        extension = ".jpg";
    else if (format == "PNG")
        extension = ".png";
    else if (format == "TIFF")
        extension = ".tif";
    else
        return {};
    std::string target = folder;
    AppendBackslash(target);
    target += std::filesystem::path(path).filename().string();
    ChangeFileExt(target, extension);
    return target;
}

bool RawConversionKeepAlive(uintptr_t userValue)
{
    return !reinterpret_cast<IRawConversionProgress*>(userValue)->KeepAlive();
}

namespace {

bool WriteDeveloped(const CqvImage& image, const std::string& format, int jpegQuality,
                    const std::string& target)
{
    if (format == "JPEG") {
        CqvSaverJPEG saver;
        saver.quality = jpegQuality;
        return saver.Save(&image, target);
    }
    if (format == "PNG") return CqvSaverPNG().Save(&image, target);
    if (format == "TIFF") return CqvSaverTIFF().Save(&image, target);
    return false;
}

}  // namespace

RawConversionResult ConvertRawFiles(CRawDeveloper& developer, const RawConvertSettings& settings,
                                    const std::vector<std::string>& files,
                                    const std::string& folder, int turn, int jpegQuality,
                                    IRawConversionProgress& progress)
{
    RawConversionResult result;
    for (const std::string& path : files) {
        progress.SetFile(path);
        const std::string target = RawTargetName(folder, path, settings.format);
        // A raw TIFF developed into TIFF in its own folder would replace the raw data itself, a
        // target named like another file of the list would replace that file, and one this run
        // has already written (two files of one name from different folders) would lose that
        // result.
        std::error_code error;
        const bool replacesSource =
            !target.empty() && std::filesystem::exists(target, error) &&
            (std::any_of(
                 files.begin(), files.end(),
                 [&](const std::string& file) { return platform::IsSameFile(file, target); }) ||
             std::any_of(
                 result.written.begin(), result.written.end(),
                 [&](const std::string& file) { return platform::IsSameFile(file, target); }));
        const CFileTimeKeeper times(path);
        // A read-only file at the target's name is never replaced; it is named as such, and the
        // file is not developed in vain.
        const bool targetReadOnly = !replacesSource && !target.empty() && IsReadOnlyFile(target);
        BatchFailure failure{path, target,
                             replacesSource   ? BatchFailureCause::OutputTaken
                             : targetReadOnly ? BatchFailureCause::OutputReadOnly
                                              : BatchFailureCause::Unreadable};
        const bool develop = !replacesSource && !targetReadOnly;
        CqvImage* developed =
            develop ? developer.DevelopFile(path, settings, false, RawConversionKeepAlive,
                                            reinterpret_cast<uintptr_t>(&progress))
                    : nullptr;
        // A file that could not be read (no rights, a folder, a FIFO, an I/O error) is told as
        // such, never as one that is no raw file.
        if (develop && !developed) {
            if (const std::optional<int> readError = developer.ReadFailure()) {
                failure.cause =
                    *readError == 0 ? BatchFailureCause::NotAFile : BatchFailureCause::NotRead;
                failure.error = *readError;
            }
        }
        bool written = false;
        if (developed) {
            std::unique_ptr<CqvImage> turned;
            if (turn == kRawTurnClockwise || turn == kRawTurnCounterClockwise)
                turned =
                    developed->Rotate(turn == kRawTurnClockwise ? QV_ROTATE_90 : QV_ROTATE_270);
            const CqvImage& output = turned ? *turned : *developed;
            CExifInfo exif;
            const bool hasExif = exif.Load(path, true);
            errno = 0;
            written =
                !target.empty() && WriteDeveloped(output, settings.format, jpegQuality, target);
            if (!written) {
                failure.cause = BatchFailureCause::NotWritten;
                failure.error = errno;
            }
            if (written && hasExif && settings.format != "PNG") {
                CExifFile& block = exif.ExifFile();
                // A raw file's first directory often describes its small preview (subfile
                // type "reduced resolution"); the developed picture is the full image.
                block.RemoveTag(EXIF_IFD0, tifftags::kTagNewSubfileType);
                block.RebuildThumbnail(true, target);
                (void)block.SaveTo(target);
            }
            // Only a file written here gets the raw file's times: a target left from before
            // (its write failed) keeps its own.
            if (written) (void)times.ApplyTo(target);
        }
        if (written)
            result.written.push_back(target);
        else {
            result.failed.push_back(path);
            result.failures.push_back(failure);
        }
        developer.ForgetCache();
        progress.Step();
        if (progress.KeepAlive()) {
            result.cancelled = true;
            break;
        }
    }
    return result;
}
