#include "main/media/MediaBuilder.h"

#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/SystemUtils.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImageConvert.h"
#include "main/core/UprightPicture.h"
#include "main/media/MediaFiles.h"
#include "main/media/MovieBuildModule.h"
#include "main/media/MovieTimeline.h"
#include "main/media/SoundTrackLayout.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "resources/TextIds.h"

void FitRectKeepAspect(const MediaRect& source, MediaRect& target, bool enlarge)
{
    const int w = source.Width(), h = source.Height();
    const int W = target.Width(), H = target.Height();
    if (w <= 0 || h <= 0) return;
    if (!enlarge && w < W && h < H) {
        target.left += (W - w) / 2;
        target.top += (H - h) / 2;
        target.right = target.left + w;
        target.bottom = target.top + h;
        return;
    }
    // Compared as W / H against w / h without division.
    const int64_t targetSide = int64_t(W) * h, sourceSide = int64_t(w) * H;
    if (targetSide < sourceSide) {
        // The target is relatively narrower: full width, height by the aspect ratio.
        const double fitted = double(W) * h / w;
        target.top = int((H - fitted) / 2 + target.top);
        target.bottom = int(fitted + target.top);
    } else if (targetSide > sourceSide) {
        const double fitted = double(H) * w / h;
        target.left = int((W - fitted) / 2 + target.left);
        target.right = int(fitted + target.left);
    }
}

std::vector<MediaEncoder> ListMovieEncoders(bool video)
{
    std::vector<MediaEncoder> encoders;
    const moviebuildmodule::Api* api = moviebuildmodule::Load();
    if (api == nullptr) return encoders;
    api->listEncoders(video ? 1 : 0, &encoders, [](void* user, const char* name, const char* text) {
        static_cast<std::vector<MediaEncoder>*>(user)->push_back({name, text});
    });
    return encoders;
}

std::unique_ptr<CqvImage> PrepareMoviePicture(std::unique_ptr<CqvImage> picture, int width,
                                              int height, int rotation)
{
    if (!picture || !picture->IsValid() || width <= 0 || height <= 0) return nullptr;
    if (!ConvertPixelFormat(&picture, QV_PIXEL_COLOR8)) return nullptr;
    if (rotation != 0) {
        std::unique_ptr<CqvImage> rotated = picture->Rotate(unsigned(rotation));
        if (!rotated) return nullptr;
        picture = std::move(rotated);
    }
    MediaRect fitted{0, 0, width, height};
    FitRectKeepAspect({0, 0, picture->width, picture->height}, fitted, false);
    const int w = std::max(1, fitted.Width()), h = std::max(1, fitted.Height());
    if (w != picture->width || h != picture->height) {
        std::unique_ptr<CqvImage> resized = picture->Resize(w, h, QV_RESIZE_BILINEAR);
        if (!resized) return nullptr;
        picture = std::move(resized);
    }
    if (w == width && h == height) return picture;
    std::unique_ptr<CqvImage> frame = CreateImage(QV_PIXEL_COLOR8, width, height, true);
    if (!frame) return nullptr;
    frame->Paste(picture.get(), (width - w) / 2, (height - h) / 2);
    return frame;
}

CMediaBuilder::CMediaBuilder() = default;
CMediaBuilder::~CMediaBuilder() = default;

void CMediaBuilder::SetFrameSize(int width, int height)
{
    m_width = width;
    m_height = height;
}
void CMediaBuilder::SetSoundMode(int mode) { m_soundMode = mode; }
void CMediaBuilder::SetFrameRate(double rate) { m_frameRate = rate; }
void CMediaBuilder::SetUseTransitions(bool use) { m_useTransitions = use; }
void CMediaBuilder::SetPictureDuration(double seconds) { m_pictureDuration = seconds; }
void CMediaBuilder::SetTransitionDuration(double seconds) { m_transitionDuration = seconds; }
void CMediaBuilder::SetMixLevel(double level) { m_mixLevel = std::clamp(level, 0.0, 1.0); }
void CMediaBuilder::SetDeleteDuringRender(bool on) { m_deleteDuringRender = on; }
void CMediaBuilder::SetRotation(int code) { m_rotation = code; }
void CMediaBuilder::SetTransitions(const std::vector<DirectShowTransition>& transitions)
{
    m_transitions = transitions;
}
void CMediaBuilder::SetProgressCallback(MediaProgressFn callback, void* user)
{
    m_callback = callback;
    m_user = user;
}

bool CMediaBuilder::Report(int percent)
{
    return m_callback == nullptr || m_callback(percent, m_user);
}

namespace {

// What the render's callbacks reach: the builder's progress and the pictures to load.
struct RenderContext
{
    CMediaBuilder* builder;
    bool (*report)(CMediaBuilder*, int);
    const std::vector<TimelineClip>* clips;
    CqvImageLoader* loader;
    int width;
    int height;
    int rotation;
    // Pictures that failed to load while rendering (their clips show black).
    std::vector<std::string>* failed;
};

// The largest reduction by 1, 2, 4 or 8 at which the decoder still gives at least the width
// the frame needs, as the size hint that asks a JPEG decoder for it.
int DecodeSizeHint(const CqvImageHeader& header, int frameWidth, int frameHeight, int rotation)
{
    const bool turned = rotation == QV_ROTATE_90 || rotation == QV_ROTATE_270;
    const int w = turned ? header.height : header.width, h = turned ? header.width : header.height;
    MediaRect fitted{0, 0, frameWidth, frameHeight};
    FitRectKeepAspect({0, 0, w, h}, fitted, false);
    int scale = 1;
    while (scale < 8 && w / (scale * 2) >= fitted.Width() && h / (scale * 2) >= fitted.Height())
        scale *= 2;
    return scale == 1 ? 0 : header.width / scale;
}

// The system's reason of a "<file>: <reason>" failure text.
std::string Reason(const std::string& failure)
{
    const size_t colon = failure.rfind(": ");
    return colon == std::string::npos ? failure : failure.substr(colon + 2);
}

bool LoadPicture(void* user, int clip, unsigned char* pixels, int stride)
{
    auto& context = *static_cast<RenderContext*>(user);
    const std::string& path = (*context.clips)[size_t(clip)].path;
    const CqvImageHeader header = context.loader->ReadHeader(path);
    // A picture stored turned is decoded for the frame as it stands upright.
    const int orientation = PendingOrientation(path);
    const bool frameTurned = context.rotation == QV_ROTATE_90 || context.rotation == QV_ROTATE_270;
    const int hintTurn =
        OrientationSwapsSides(orientation) != frameTurned ? QV_ROTATE_90 : QV_ROTATE_NONE;
    std::unique_ptr<CqvImage> loaded = context.loader->Load(
        path, false, DecodeSizeHint(header, context.width, context.height, hintTurn));
    std::unique_ptr<CqvImage> picture;
    if (TurnUpright(loaded, orientation))
        picture =
            PrepareMoviePicture(std::move(loaded), context.width, context.height, context.rotation);
    if (!picture) {
        if (std::find(context.failed->begin(), context.failed->end(), path) ==
            context.failed->end())
            context.failed->push_back(path);
        return false;
    }
    for (int y = 0; y < context.height; ++y)
        std::memcpy(pixels + size_t(y) * size_t(stride), picture->Row(y),
                    size_t(context.width) * 3);
    return true;
}

}  // namespace

uint64_t EstimateMovieBytes(double seconds, int width, int height, double fps,
                            const std::string& videoCodec, int videoBitRate, bool sound,
                            const MediaAudioFormat& format, const std::string& audioCodec)
{
    double perSecond = videoCodec.empty() ? double(width) * height * 3 * fps : videoBitRate / 8.0;
    if (sound && audioCodec.empty())
        perSecond += double(format.sampleRate > 0 ? format.sampleRate : 44100) *
                     (format.channels == 1 ? 1 : 2) * (format.bitsPerSample == 8 ? 1 : 2);
    return uint64_t(std::max(0.0, perSecond * seconds));
}

namespace {

constexpr uint64_t kKilobyte = 1024;
constexpr uint64_t kMegabyte = 1024 * 1024;

// value / unit rounded up or down.
uint64_t DivideRounded(uint64_t value, uint64_t unit, bool up)
{
    return value / unit + (up && value % unit != 0 ? 1 : 0);
}

// The bytes free for this user in path's folder; nothing when they cannot be read.
std::optional<uint64_t> FreeBytesBeside(const std::string& path)
{
    const std::string folder = GetFileFolder(path);
    struct statvfs info = {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &info) != 0) return std::nullopt;
    return uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
}

}  // namespace

std::string DiskSizeText(uint64_t bytes, bool roundUp)
{
    if (bytes < kKilobyte) return std::to_string(bytes) + " bytes";
    // A value that rounds up to the next unit is told in that unit ("1 MB", never "1024 KB").
    if (const uint64_t kilobytes = DivideRounded(bytes, kKilobyte, roundUp); kilobytes < 1024)
        return std::to_string(kilobytes) + " KB";
    if (bytes < 10 * kMegabyte) {
        // Tenths of a megabyte; one that rounds up to 10 MB is told as whole megabytes.
        const uint64_t tenths = DivideRounded(bytes * 10, kMegabyte, roundUp);
        if (tenths < 100) {
            std::string text = std::to_string(tenths / 10);
            if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
            return text + " MB";
        }
    }
    return std::to_string(DivideRounded(bytes, kMegabyte, roundUp)) + " MB";
}

std::string CheckFreeSpace(const std::string& path, uint64_t bytes)
{
    const std::optional<uint64_t> free = bytes == 0 ? std::nullopt : FreeBytesBeside(path);
    if (!free || *free >= bytes) return {};
    return FormatResString(IDS_VIDEO_NO_SPACE, GetFileFolder(path).c_str(),
                           DiskSizeText(bytes, true).c_str(), DiskSizeText(*free, false).c_str());
}

std::string CheckFreeSpaceForMovie(const std::string& movie, uint64_t bytes)
{
    const std::optional<uint64_t> free = bytes == 0 ? std::nullopt : FreeBytesBeside(movie);
    if (!free || *free >= bytes) return {};
    return FormatResString(IDS_VIDEO_NO_SPACE_FOR, movie.c_str(), DiskSizeText(bytes, true).c_str(),
                           DiskSizeText(*free, false).c_str());
}

bool CMediaBuilder::Build(MovieBuildRequest request)
{
    m_lastError.clear();
    m_leftOut.clear();
    // Which sound goes in is decided from the mode as given; a conversion then keeps the one
    // movie's own sound at full level.
    const bool movieSound = m_soundMode >= 1 && m_soundMode <= 3;
    if (m_soundMode <= 1) request.sounds.clear();
    if (m_soundMode == 1 || m_soundMode == 2) m_mixLevel = 1.0;
    if (m_soundMode == 4) m_mixLevel = 0.0;
    if (request.convert) {
        m_mixLevel = 1.0;
        m_useTransitions = false;
        m_soundMode = 1;
    }
    if (m_useTransitions) {
        if (m_transitions.empty()) ListDirectShowTransitions(m_transitions);
        if (std::none_of(m_transitions.begin(), m_transitions.end(),
                         [](const DirectShowTransition& t) { return t.enabled; }))
            m_useTransitions = false;
    }
    if (request.output.empty() || m_width <= 0 || m_height <= 0 || m_frameRate <= 0) {
        m_lastError = "the movie's file, frame size or frame rate is missing";
        return false;
    }
    const moviebuildmodule::Api* api = moviebuildmodule::Load();
    if (api == nullptr) {
        m_lastError = std::string("the movie build module ") + moviebuildmodule::kModuleName +
                      " cannot be loaded";
        return false;
    }
    // The movie is rendered into a hidden temporary file beside the output that ends in its
    // extension (the renderer picks the container by it) and takes the output's name only when
    // complete: a failure or a kill leaves the file that was there, or none.
    platform::AtomicFileOptions outputOptions;
    outputOptions.keepExtension = true;
    platform::AtomicFile output(request.output, platform::Links::Replace, outputOptions);
    // Errors name the movie the user chose, never a work file of ours.
    const std::string& named = request.finalOutput.empty() ? request.output : request.finalOutput;
    std::string reason;
    if (!media::OpenOutput(output, reason)) {
        m_lastError =
            FormatResString(IDS_VIDEO_CANNOT_CREATE, named.c_str(), Reason(reason).c_str());
        return false;
    }
    const std::string& temporary = output.TemporaryPath();

    CqvImageLoader loader;
    double frameRate = m_frameRate;
    const MediaTime T = m_useTransitions ? SecondsToMediaTime(m_transitionDuration) : 0;
    MovieTimelineLayout layout(SecondsToMediaTime(m_pictureDuration), T, m_transitions,
                               [] { return RandomNumber(); });
    const size_t total = std::max<size_t>(1, request.sources.size());
    for (size_t i = 0; i < request.sources.size(); ++i) {
        const std::string& source = request.sources[i];
        TimelineItem item;
        item.path = source;
        const CqvImageHeader header = loader.ReadHeader(source);
        moviebuildmodule::MediaInfo info{};
        if (header.width > 0 && header.height > 0) {
            item.picture = true;
        } else if (!IsCommonImageFile(source) && api->probe(source.c_str(), &info) &&
                   info.hasVideo && info.length > 0) {
            // Files that are neither a picture nor a movie with pictures are left out; so is a
            // picture file the image library cannot read, whatever the movie library would make
            // of it (it takes the remains of a damaged JPEG for a grey frame).
            item.picture = false;
            item.length = info.length;
            if (movieSound && info.hasAudio) item.soundSource = source;
            if (request.convert && info.frameRate > 0) frameRate = info.frameRate;
        } else {
            m_leftOut.push_back(source);
            continue;
        }
        layout.Add(item, i + 1 == request.sources.size());
        if (!request.convert && !Report(int((i + 1) * 100 / total))) return false;
    }
    if (layout.Clips().empty()) {
        m_lastError = "none of the pictures and movies could be read";
        return false;
    }

    std::vector<AudioClip> sounds;
    if (!request.sounds.empty() || !layout.SoundEntries().empty()) {
        std::string failed;
        const auto laid = LayOutSoundTrack(
            {request.sounds, layout.SoundEntries(), layout.Length(), T, m_soundMode, m_mixLevel},
            [api](const std::string& path) -> std::optional<MediaTime> {
                moviebuildmodule::MediaInfo info{};
                if (!api->probe(path.c_str(), &info) || !info.hasAudio) return std::nullopt;
                return info.length;
            },
            &failed);
        if (!laid) {
            m_lastError = "the sound of " + failed + " cannot be read";
            return false;
        }
        sounds = *laid;
    }
    if (!Report(0)) return false;
    // A movie that cannot fit is refused before the disk fills.
    const MediaAudioFormat& format = request.audioFormat;
    const double seconds = double(layout.Length()) / kMediaTimePerSecond;
    // Rendered beside the output, the movie itself is what does not fit, and the message names
    // it; an intermediate movie needs its room in the work folder, which the message names.
    const uint64_t estimate =
        EstimateMovieBytes(seconds, m_width, m_height, frameRate, request.videoCodec,
                           request.videoBitRate, !sounds.empty(), format, request.audioCodec);
    m_lastError = request.finalOutput.empty() ? CheckFreeSpaceForMovie(request.output, estimate)
                                              : CheckFreeSpace(temporary, estimate);
    // The converted movie needs room in its own folder too: one that surely cannot hold it is
    // found now, not after the whole movie has been rendered and converted. Only what the
    // movie cannot do without counts; a disk that fills while it is written is told then.
    if (m_lastError.empty() && !request.finalOutput.empty() && !sounds.empty())
        m_lastError = CheckFreeSpaceForMovie(
            request.finalOutput, uint64_t(double(request.finalSoundBytesPerSecond) * seconds));
    if (!m_lastError.empty()) return false;

    std::vector<moviebuildmodule::VideoClip> clips;
    for (const TimelineClip& clip : layout.Clips()) {
        const bool transition = clip.transition >= 0;
        const DirectShowTransition* entry =
            transition ? &layout.Transitions()[size_t(clip.transition)] : nullptr;
        clips.push_back({clip.path.c_str(), clip.picture ? 1 : 0, clip.start, clip.stop,
                         entry ? entry->effect.c_str() : nullptr, entry ? entry->wipeNumber : -1,
                         clip.transitionStart, clip.transitionStop});
    }
    std::vector<moviebuildmodule::AudioClip> audio;
    for (const AudioClip& clip : sounds)
        audio.push_back({clip.path.c_str(), clip.start, clip.mediaStart, clip.length, clip.fadeIn,
                         clip.fadeOut, clip.startVolume, clip.mainVolume, clip.endVolume});

    const int bits =
        format.bitsPerSample == 8 || format.bitsPerSample == 16 ? format.bitsPerSample : 16;
    RenderContext context{this,
                          [](CMediaBuilder* b, int p) { return b->Report(p); },
                          &layout.Clips(),
                          &loader,
                          m_width,
                          m_height,
                          m_rotation,
                          &m_leftOut};
    moviebuildmodule::RenderJob job{};
    job.output = temporary.c_str();
    job.width = m_width;
    job.height = m_height;
    job.frameRate = frameRate;
    job.length = layout.Length();
    job.clips = clips.data();
    job.clipCount = int(clips.size());
    job.sounds = audio.data();
    job.soundCount = int(audio.size());
    job.channels = format.channels == 1 ? 1 : 2;
    job.sampleRate = format.sampleRate > 0 ? format.sampleRate : 44100;
    job.bitsPerSample = bits;
    job.videoCodec = request.videoCodec.c_str();
    job.audioCodec = request.audioCodec.c_str();
    job.videoBitRate = request.videoBitRate;
    job.rotation = m_rotation;
    job.user = &context;
    job.loadPicture = LoadPicture;
    job.progress = [](void* user, int percent) {
        auto& c = *static_cast<RenderContext*>(user);
        return c.report(c.builder, percent);
    };
    job.clipDone = nullptr;

    if (!Report(-1)) return false;
    char error[512] = "";
    if (!api->render(&job, error, int(sizeof error))) {
        if (*error != '\0')
            m_lastError = FormatResString(IDS_VIDEO_CANNOT_WRITE, named.c_str(),
                                          media::NamingFile(error, temporary, named).c_str());
        return false;
    }
    if (!media::CommitWrittenByName(output, reason)) {
        m_lastError =
            FormatResString(IDS_VIDEO_CANNOT_WRITE, named.c_str(), Reason(reason).c_str());
        return false;
    }
    return true;
}
