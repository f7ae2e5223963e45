/*
 * Turns chosen pictures and movies into temporary files, estimates the size of a show made from
 * them, and builds the finished show. Preparing and building are joined by a list of paths, whose
 * order becomes the order of the resource ids in the program. A program show is built in fixed
 * steps: extract the player, add the resources and commit them, compress, append the settings,
 * wrap a screensaver in its installer if wanted, place the result, write autorun.inf. Cancelling
 * is a polled callback, and measured program sizes are shared between threads behind a mutex.
 */
#include "main/media/ShowBuilder.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "imaging/formats/CancellableLoad.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/formats/QvLoaderJPEG.h"
#include "imaging/image/QvImageConvert.h"
#include "main/core/UprightPicture.h"
#include "main/metadata/exif/ExifFile.h"
#include "framework/QvLocalization.h"
#include "main/media/MediaFiles.h"
#include "main/media/PdfSlideshow.h"
#include "main/media/PlayerPrograms.h"
#include "showformat/ResourceUpdater.h"
#include "showformat/ShowPackLayout.h"
#include "main/viewer/transitions/CustomTransitions.h"
#include "platform/AtomicFile.h"
#include "platform/Process.h"
#include "resources/TextIds.h"
#include "platform/FileContents.h"

namespace {

// Size of a regular file; -1 when it cannot be read.
int64_t FileSize(const std::string& path)
{
    struct stat st
    {
    };
    // stat follows links, so a link to a regular file gives the size of its target; a folder or
    // device gives -1 like a missing file.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

void RemoveFile(const std::string& path)
{
    // The error code overload keeps a missing or locked file from throwing, so cleanup paths may
    // call this for files that are already gone.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// An empty std::function throws when called, so it is tested first; this is what makes a null
// callback mean "never cancelled".
bool IsCancelled(const ShowCancelled& cancelled) { return cancelled && cancelled(); }

// The size hint of a JPEG decode reduced by 2, 4 or 8 in the decoder when the reduced picture
// still covers the longer side wanted and the sides divide exactly (so the result matches a
// full decode fitted down); 0 for a full decode.
int DecodeSizeHint(const CqvImageHeader& header, int length)
{
    if (header.fileFormat != QV_FILE_JPEG || length <= 0) return 0;
    const int longer = std::max(header.width, header.height);
    int reduction = 1;
    // For 4000 x 3000 and a wanted length of 1000, 2 leaves 2000 and 4 leaves exactly 1000, while
    // 8 would leave 500 and ends the loop. The reduction is 4 and the hint 1000.
    for (int s = 2; s <= 8; s *= 2) {
        if (header.width % s != 0 || header.height % s != 0 || longer / s < length) break;
        reduction = s;
    }
    // The hint is a width even when the height is the longer side: 3000 x 4000 reduced by 4 gives
    // 750.
    return reduction > 1 ? header.width / reduction : 0;
}

// Copies a movie unchanged into a new temporary file with its lower-case extension, writable
// by its owner whatever the source's mode.
std::string CopyMovie(const std::string& source)
{
    const std::string target = CreateTempFileWithExt(GetFileExtLower(source));
    if (target.empty()) return {};
    std::error_code error;
    // The temporary file already exists at this point, and copy_file would refuse it without
    // overwrite_existing.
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
    // An empty or unreadable file never counts as a match, which also keeps the buffers below from
    // having zero length.
    if (sizeA <= 0 || sizeB <= 0) return false;
    // The shorter file limits the comparison: sizes of 10000 and 3000 bytes compare the last 3000
    // bytes, not 4096.
    const int64_t tail = std::min({kTail, sizeA, sizeB});
    std::string bytesA(static_cast<size_t>(tail), '\0'), bytesB = bytesA;
    const auto readTail = [tail](const std::string& path, int64_t size, std::string& bytes) {
        FILE* file = platform::OpenRegularFile(path);
        if (!file) return false;
        // Both the seek and a full-length read must succeed, so a file that shrank after it was
        // measured counts as a mismatch.
        const bool read = std::fseek(file, static_cast<long>(size - tail), SEEK_SET) == 0 &&
                          std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
        std::fclose(file);
        return read;
    };
    return readTail(a, sizeA, bytesA) && readTail(b, sizeB, bytesB) && bytesA == bytesB;
}

// The compressed size of each program, by size key, for the rest of the process.
std::mutex g_sizeMutex;
// Guarded by g_sizeMutex; read and written only in ShowProgramSize.
std::map<int, int64_t> g_programSizes;

}  // namespace

// Starts from the resize choice and length in the options; a PDF picture that passes the screen in
// either direction overrides both. The sizes must be those of the upright picture, because width
// and height are compared with the screen separately.
ShowFit FitShowPicture(const ShowOptions& options, int width, int height, ShowScreen screen)
{
    ShowFit fit{options.action == 1, options.TargetLength()};
    if (options.type == kShowPdf && (width > screen.width || height > screen.height) && width > 0 &&
        height > 0 && screen.width > 0 && screen.height > 0) {
        // The side that reaches the screen's edge first sets the scale, and the longer side
        // follows from it (rounded down, so that neither side passes the screen).
        const int64_t w = width, h = height, sw = screen.width, sh = screen.height;
        // The products are taken in 64 bits because large pictures could overflow an int.
        const int64_t longer = std::max(w, h);
        // Cross-multiplying finds the limiting side without rounding. For 2000 x 1900 on 1024 x
        // 768, 1900 * 1024 exceeds 2000 * 768, so the height limits and the length is 2000 * 768 /
        // 1900 = 808, which puts the height just under 768.
        fit.length = static_cast<int>(h * sw <= w * sh ? longer * sw / w : longer * sh / h);
        fit.resize = true;
    }
    return fit;
}

// Works in the order header, fit, decode, turn, convert, resize, save, comment. An empty path
// stands for failure and for cancelling alike, so the caller has to ask its own cancel flag to
// tell them apart.
std::string PrepareShowPicture(const std::string& source, const ShowOptions& options,
                               ShowScreen screen, const ShowCancelled& cancelled)
{
    CqvImageLoader loader;
    const CqvImageHeader header = loader.ReadHeader(source);
    // A file without picture dimensions is tried as a movie. A PDF show takes no movies, so there
    // it counts as a file that could not be prepared.
    if (header.width <= 0 || header.height <= 0) {
        if (IsVideoFile(source) && options.type != kShowPdf) return CopyMovie(source);
        return {};
    }
    const CqvImageHeader upright = UprightHeader(header, source);
    const ShowFit fit = FitShowPicture(options, upright.width, upright.height, screen);
    // The fit uses the upright size, but the decode hint needs the header as stored, since the
    // decoder runs before the picture is turned. The longer side is the same for both.
    std::unique_ptr<CqvImage> picture = LoadCancellable(
        loader, source, fit.resize ? DecodeSizeHint(header, fit.length) : 0, cancelled);
    if (!TurnUpright(picture, source) || !picture || IsCancelled(cancelled)) return {};
    if (!ConvertPixelFormat(&picture, QV_PIXEL_COLOR8)) return {};
    // With resizing on but a length of 0, the picture keeps its own size.
    if (fit.resize && fit.length > 0) {
        std::unique_ptr<CqvImage> fitted = picture->FitInto(fit.length, false, QV_RESIZE_BILINEAR);
        if (!fitted) return {};
        picture = std::move(fitted);
        if (IsCancelled(cancelled)) return {};
    }
    const std::string target = CreateTempFileWithExt(".jpg");
    if (target.empty()) return {};
    CqvSaverJPEG saver;
    // Out-of-range settings are pulled to the nearest valid quality: 0 becomes 1 and 150 becomes
    // 100.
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
                // The comment goes into fresh EXIF data instead of a copy of the source's. The
                // pixels are already upright, and a copied orientation tag would make viewers turn
                // them a second time.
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
    // Clearing the list makes a second call harmless.
    files.clear();
}

PreparedShow PrepareShowPictures(CWorker::CJobContext& context,
                                 const std::vector<std::string>& files, const ShowOptions& options,
                                 ShowScreen screen, bool keep, int64_t programSize,
                                 const std::vector<media::PayloadMaskSource>& masks)
{
    PreparedShow result;
    // The estimate starts from the program size the caller measured, then grows by each prepared
    // file.
    result.totalBytes = programSize;
    const ShowCancelled cancelled = [&context] { return context.IsCancelled(); };
    const int count = static_cast<int>(files.size());
    for (int i = 0; i < count; ++i) {
        if (context.IsCancelled()) {
            result.cancelled = true;
            break;
        }
        const std::string prepared = PrepareShowPicture(files[i], options, screen, cancelled);
        // Asked again because a cancelled preparation also returns an empty path; without this
        // check the file would be listed as failed. A file finished just as the cancel came is
        // removed here, since it is not in the list yet.
        if (context.IsCancelled()) {
            if (!prepared.empty()) RemoveFile(prepared);
            result.cancelled = true;
            break;
        }
        // One negative value covers both a file that was not prepared and one that cannot be
        // measured.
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
        // Failed files count as steps too, so the progress still reaches count.
        context.ReportProgress(i + 1, count);
    }
    // A cancelled run returns a partial total. PDF shows stop here because music and masks are
    // counted for program shows only.
    if (result.cancelled || options.type == kShowPdf) return result;
    // FileSize gives -1 for a missing file, which would lower the total, so it is raised to 0.
    if (options.playSound) result.totalBytes += std::max<int64_t>(0, FileSize(options.soundFile));
    if (options.useTransition)
        for (const media::PayloadMaskSource& mask : masks)
            result.totalBytes += std::max<int64_t>(0, FileSize(mask.path));
    return result;
}

std::string CdFileName(const std::string& path)
{
    std::string drive, folder, base, extension;
    SplitPath(path, drive, folder, base, extension);
    if (base.find(' ') == std::string::npos && base.size() <= 8 && extension.size() <= 4)
        return path;
    // Blanks go before the cut so that they do not use up the eight places: "My Holiday 2024.jpeg"
    // becomes "MyHolida.jpe".
    base.erase(std::remove(base.begin(), base.end(), ' '), base.end());
    if (base.size() > 8) base.resize(8);
    if (extension.size() > 4) extension.resize(4);
    return drive + folder + base + extension;
}

bool WriteAutorun(const std::string& output, std::string* reason)
{
    // The bare name is enough because autorun.inf lies in the same folder: for "show.exe" the
    // lines read open=show.exe and icon=show.exe,0.
    const std::string name = GetFileName(output);
    const std::string path = GetFileFolder(output) + "autorun.inf";
    const std::string text = "[AutoRun]\nopen=" + name + "\nicon=" + name + ",0\n";
    platform::AtomicFile file(path, platform::Links::Replace);
    std::string why;
    if (!media::OpenOutput(file, why) || !file.Write(text) || !file.Commit()) {
        // A reason already given when opening is kept; a failed write or commit leaves it empty,
        // and the text is then made from the file's own error.
        if (why.empty()) why = media::FileFailureText(path, file.Error());
        if (reason) *reason = why;
        return false;
    }
    return true;
}

// Negation keeps the two forms apart only while the type is not 0, so a show kind that uses this
// key needs a nonzero value.
int ShowSizeKey(int type, bool extraData) { return extraData ? -type : type; }

bool CompressProgramUpx(const std::string& path)
{
    // The compressor writes into a folder of our own, never under a name another process could
    // take in the meantime.
    const media::CWorkFolder work;
    const std::string compressed = work.File("compressed" + GetFileExtLower(path));
    if (compressed.empty()) return false;
    const platform::ProgramRun run = platform::RunProgramCapturingErrors(
        "upx", {"-q", "-q", "--best", "--force", "--compress-resources=0", "-o", compressed, path},
        120000);
    // The show's resources sit at the program's end: a compressor that dropped them would
    // leave a program without its pictures, so its output is taken only when they are there.
    if (!run.started || run.exitStatus != 0 || !SameTail(path, compressed)) return false;
    // Shows are compressed in their own work folder, so the rename replaces only our file.
    std::error_code error;
    // This is the only step that touches path, so each earlier failure leaves the program as it
    // was. A rename that fails, for instance across file systems, also keeps the uncompressed one.
    std::filesystem::rename(compressed, path, error);
    return !error;
}

std::vector<media::PayloadMaskSource> ActiveShowMasks()
{
    std::vector<media::PayloadMaskSource> masks;
    for (const CustomTransition& entry : GetCustomTransitions().Entries())
        if (entry.active) masks.push_back({entry.mask, entry.resize});
    return masks;
}

int64_t ShowProgramSize(int key)
{
    {
        // The lock is released before measuring: the installer case calls this function again, and
        // std::mutex cannot be locked twice by one thread. Two threads may therefore measure the
        // same key at once, and the later result is stored.
        std::lock_guard<std::mutex> lock(g_sizeMutex);
        if (auto it = g_programSizes.find(key); it != g_programSizes.end()) return it->second;
    }
    int64_t size = 0;
    if (key == -kShowScreensaver) {
        // The installer is not compressed; the screensaver inside it is.
        size = ShowProgramSize(kShowScreensaver) +
               static_cast<int64_t>(media::ExtractPlayerProgram(key, std::string()));
    } else if (key != kShowPdf && key != -kShowPdf) {
        const std::string temporary = CreateTempFileWithExt(".exe");
        if (!temporary.empty()) {
            if (media::ExtractPlayerProgram(key, temporary) > 0) {
                (void)CompressProgramUpx(temporary);
                // Measured whether or not the compression worked, so without UPX the plain size
                // counts.
                size = std::max<int64_t>(0, FileSize(temporary));
            }
            RemoveFile(temporary);
        }
    }
    std::lock_guard<std::mutex> lock(g_sizeMutex);
    // A size of 0 is stored as well, so a program missing at the first call counts as 0 until the
    // process ends.
    g_programSizes[key] = size;
    return size;
}

namespace {

bool ReadWhole(const std::string& path, std::string& bytes)
{
    FILE* file = platform::OpenRegularFile(path);
    if (!file) return false;
    bytes.clear();
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    // fread returns 0 both at the end and on an error; ferror separates them. After a failure,
    // bytes may hold part of the file.
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// The resources one build puts into a program, in order, and their commit.
class CProgramFiller
{
public:
    // error is held by reference, so the caller's string must outlive the filler. A failed open is
    // recorded there and shows through Ok().
    CProgramFiller(const std::string& path, std::string& error) : m_path(path), m_error(error)
    {
        m_updater = media::CResourceUpdater::Open(path, false);
        if (!m_updater) Fail();
    }
    bool Ok() const { return m_updater != nullptr; }
    bool Add(uint16_t type, uint16_t id, const std::string& bytes)
    {
        if (!m_updater) return false;
        if (!media::CResourceUpdater::Update(m_updater.get(), type, id, media::kShowLanguage,
                                             bytes.data(), static_cast<uint32_t>(bytes.size()))) {
            // Dropping the updater makes later Add and Commit calls return false at once, so a
            // half-filled program is never committed.
            m_updater.reset();
            return Fail();
        }
        return true;
    }
    bool Commit()
    {
        if (!m_updater) return false;
        // The updater is handed over, so a filler commits once. The image sizes are corrected
        // afterwards because that step works on the file by its path and needs the new resources
        // in it.
        if (!media::CResourceUpdater::Commit(std::move(m_updater), false) ||
            !media::FixPeImageSizes(m_path))
            return Fail();
        return true;
    }

private:
    bool Fail()
    {
        // Only the first cause is kept; the constant false lets callers fail and return in one
        // statement.
        if (m_error.empty())
            m_error = FormatResString(IDS_SHOW_ERR_RESOURCES, GetFileName(m_path).c_str());
        return false;
    }
    std::string m_path;
    std::string& m_error;
    std::unique_ptr<media::CResourceUpdater> m_updater;
};

std::string StringBlock(const std::array<std::string, 16>& texts)
{
    return media::EncodeStringBlock(texts);
}

// Fills a copy of the player program at path with the prepared files, the music and the
// show's name, compresses it when it can and appends the show's settings.
bool WriteProgramShow(const ShowBuildRequest& request, const std::string& path,
                      const ShowCancelled& cancelled, ShowBuildResult& result)
{
    const ShowOptions& options = request.options;
    // The CD form of a program show uses the same player as the plain one; only a screensaver has
    // its own.
    const int key = options.type == kShowScreensaver ? kShowScreensaver : kShowProgram;
    std::string error;
    if (media::ExtractPlayerProgram(key, path, &error) == 0) {
        result.error =
            FormatResString(IDS_SHOW_ERR_PROGRAM,
                            media::PlayerProgramPath(media::PlayerProgramForKey(key)).c_str());
        return false;
    }
    std::string music;
    // The music is read before the pictures, so an unreadable file ends the build before any
    // prepared file has been used up.
    if (options.playSound && !ReadWhole(options.soundFile, music)) {
        result.error = FormatResString(IDS_SHOW_ERR_MUSIC, options.soundFile.c_str());
        return false;
    }
    namespace pack = media::packlayout;
    CProgramFiller filler(path, result.error);
    media::SlideshowPayload payload;
    // If the filler could not open the program, the loop is skipped and the next Add returns false
    // with the error already set.
    for (size_t i = 0; i < request.prepared.size() && filler.Ok(); ++i) {
        if (IsCancelled(cancelled)) {
            result.error = LoadResString(IDS_SHOW_ERR_CANCELLED);
            return false;
        }
        const std::string& file = request.prepared[i];
        std::string bytes;
        if (!ReadWhole(file, bytes)) {
            result.error = FormatResString(IDS_SHOW_ERR_READ, file.c_str());
            return false;
        }
        // The bytes in memory are now the only copy, so another build needs the pictures prepared
        // again.
        RemoveFile(file);
        // Ids run on from kFirstItemResource in list order. The extensions are added in the same
        // order, so entry i describes the resource with id kFirstItemResource + i.
        if (!filler.Add(pack::kRawDataType, static_cast<uint16_t>(pack::kFirstItemResource + i),
                        bytes))
            return false;
        payload.extensions.push_back(GetFileExtLower(file));
    }
    if (options.playSound && !filler.Add(pack::kRawDataType, pack::kMusicResource, music))
        return false;
    std::array<std::string, 16> names;
    // The show is named after its file, without the extension; the other fifteen texts of the
    // block stay empty.
    names[pack::PlaceInBlock(pack::kShowNameText)] = GetFileBaseName(path);
    if (!filler.Add(pack::kStringType, media::StringBlockOf(pack::kShowNameText),
                    StringBlock(names)) ||
        !filler.Commit())
        return false;
    // Compression has to come after the commit and before the settings are appended, so that they
    // stay uncompressed at the end of the file. A failure here is only noted, since the program
    // also runs uncompressed.
    result.compressed = CompressProgramUpx(path);

    // A screensaver repeats whatever the loop option says.
    payload.loop = options.type == kShowScreensaver ? true : options.loop;
    payload.delay = options.delay;
    payload.useTransitions = options.useTransition;
    if (options.useTransition) {
        payload.transitionDuration = options.transitionDuration;
        // Stops at the shorter of the two lists, so flags without a matching option keep their
        // default.
        for (size_t k = 0; k < payload.effectFlags.size() && k < options.transitions.size(); ++k)
            payload.effectFlags[k] = options.transitions[k] ? 1 : 0;
        payload.masks = media::CollectPayloadMasks(request.masks);
    }
    payload.playMusic = options.playSound;
    if (options.playSound) {
        payload.musicExtension = GetFileExtLower(options.soundFile);
        payload.musicOverMovies = options.soundOverride;
    }
    if (!media::AppendSlideshowPayload(path, payload, &error)) {
        result.error =
            FormatResString(IDS_SHOW_ERR_WRITE_REASON, GetFileName(path).c_str(), error.c_str());
        return false;
    }
    result.files = static_cast<int>(payload.extensions.size());
    return true;
}

// Wraps the screensaver at saver into a copy of the installer at path.
bool WriteInstaller(const std::string& saver, const std::string& path, ShowBuildResult& result)
{
    std::string error;
    if (media::ExtractPlayerProgram(-kShowScreensaver, path, &error) == 0) {
        result.error = FormatResString(IDS_SHOW_ERR_PROGRAM,
                                       media::PlayerProgramPath(media::kInstallerProgram).c_str());
        return false;
    }
    std::string bytes;
    // Takes the whole file, including the settings appended at its end, so the screensaver must be
    // complete before this is called.
    if (!ReadWhole(saver, bytes)) {
        result.error = FormatResString(IDS_SHOW_ERR_READ, saver.c_str());
        return false;
    }
    namespace pack = media::packlayout;
    const std::string base = GetFileBaseName(saver);
    std::array<std::string, 16> texts;
    // These four texts are stored under the block number of kQuestionText, so their ids must all
    // belong to that block; PlaceInBlock gives only the position inside it. The title is written
    // as a block of its own.
    texts[pack::PlaceInBlock(pack::kQuestionText)] =
        FormatResString(IDS_SHOW_INSTALLER_QUESTION, base.c_str());
    texts[pack::PlaceInBlock(pack::kFileNameText)] = GetFileName(saver);
    texts[pack::PlaceInBlock(pack::kSuccessText)] =
        FormatResString(IDS_SHOW_INSTALLER_DONE, base.c_str());
    texts[pack::PlaceInBlock(pack::kFailureText)] = LoadResString(IDS_SHOW_INSTALLER_FAILED);
    std::array<std::string, 16> title;
    title[pack::PlaceInBlock(pack::kTitleText)] =
        FormatResString(IDS_SHOW_INSTALLER_TITLE, base.c_str());
    CProgramFiller filler(path, result.error);
    // The chain stops at the first failure, so the commit runs only when both text blocks and the
    // screensaver are in.
    return filler.Add(pack::kStringType, media::StringBlockOf(pack::kQuestionText),
                      StringBlock(texts)) &&
           filler.Add(pack::kStringType, media::StringBlockOf(pack::kTitleText),
                      StringBlock(title)) &&
           filler.Add(pack::kRawDataType, pack::kSaverResource, bytes) && filler.Commit();
}

}  // namespace

ShowBuildResult BuildShowFile(const ShowBuildRequest& request, const ShowCancelled& cancelled)
{
    ShowBuildResult result;
    const ShowOptions& options = request.options;
    // The same option means an installer for a screensaver and an autorun.inf for the other kinds,
    // so at most one of these two is true.
    const bool installer = options.type == kShowScreensaver && options.Extra() && !request.testRun;
    const bool autorun = options.type != kShowScreensaver && options.Extra() && !request.testRun;
    // The prepared files the show did not take go whatever happens; the user's files stay.
    const auto failed = [&]() -> ShowBuildResult {
        // Files already taken into the show are gone by now, which RemoveFile tolerates.
        for (const std::string& file : request.prepared) RemoveFile(file);
        return result;
    };
    const std::string autorunPath = GetFileFolder(request.output) + "autorun.inf";
    struct stat existing = {};
    // lstat also sees a link whose target is missing, so such a link counts as an existing
    // autorun.inf.
    if (autorun && !request.replaceAutorun && ::lstat(autorunPath.c_str(), &existing) == 0) {
        result.error = FormatResString(IDS_SHOW_ERR_AUTORUN_EXISTS, autorunPath.c_str());
        return failed();
    }

    if (options.type == kShowPdf) {
        // The PDF writer replaces its file only when the document is whole.
        media::PdfSlideshowRequest pdf;
        pdf.path = request.output;
        pdf.pictures = request.prepared;
        pdf.screenWidth = request.screen.width;
        pdf.screenHeight = request.screen.height;
        pdf.delay = options.delay;
        pdf.useTransition = options.useTransition;
        std::string error;
        if (!media::WritePdfSlideshow(pdf, &error)) {
            result.error = error.empty()
                               ? FormatResString(IDS_SHOW_ERR_WRITE, request.output.c_str())
                               : FormatResString(IDS_SHOW_ERR_WRITE_REASON, request.output.c_str(),
                                                 error.c_str());
            return failed();
        }
        result.files = static_cast<int>(request.prepared.size());
    } else {
        // The program is filled in a private work folder (the screensaver of an installer
        // too) and reaches the chosen name only when whole: a failure or a kill leaves the
        // show that was there, and no file beside it is touched.
        const media::CWorkFolder work;
        if (work.Path().empty()) {
            result.error = FormatResString(IDS_SHOW_ERR_WRITE_REASON, GetTempFolder().c_str(),
                                           std::strerror(errno));
            return failed();
        }
        // For an installer "Holiday.exe" the screensaver is "Holiday.scr". This name matters
        // beyond the work folder: WriteInstaller takes the title, the question and the stored file
        // name from it.
        const std::string show = work.File(installer ? GetFileBaseName(request.output) + ".scr"
                                                     : GetFileName(request.output));
        std::string finished = show;
        if (!WriteProgramShow(request, show, cancelled, result)) return failed();
        if (installer) {
            finished = work.File("installer.exe");
            if (!WriteInstaller(show, finished, result)) return failed();
        }
        platform::AtomicFileOptions placed;
        // A show is a program whatever the file it replaces was.
        placed.mode = 0755;
        placed.exactMode = true;
        std::string reason;
        if (!media::PlaceFinishedFile(finished, request.output, placed, reason)) {
            result.error =
                FormatResString(IDS_SHOW_ERR_WRITE_REASON, request.output.c_str(), reason.c_str());
            return failed();
        }
    }
    // autorun.inf names the show, so it is written only once the show is in its final place.
    if (autorun) {
        std::string reason;
        if (!WriteAutorun(request.output, &reason)) {
            result.error =
                FormatResString(IDS_SHOW_ERR_WRITE_REASON, autorunPath.c_str(), reason.c_str());
            return result;
        }
    }
    // Set only here, so each earlier return reports a show that was not built.
    result.built = true;
    return result;
}
