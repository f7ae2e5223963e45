/*
 * Builds the files of a web picture gallery in an output folder: thumbnails, pictures and a start
 * page, plus the names and paths that tie them together. Generate drives a run: it checks settings
 * and links, loads the list of files the gallery owns, drops pictures without a size, fixes the
 * output names, then makes each requested kind of file in turn. Pictures are made on several
 * threads, while overwrite questions and progress stay on the calling thread. Before a file is
 * written ConfirmOverwrite is asked, and afterwards it is recorded. The first error is kept by
 * Fail, ends the run and makes it report false.
 */
#include "main/publishing/WebGalleryGenerator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/QvRegistryHelper.h"
#include "framework/StringUtils.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/image/QvImageConvert.h"
#include "imaging/ops/QvBorders.h"
#include "imaging/ops/QvConvolution.h"
#include "imaging/ops/QvEffects.h"
#include "imaging/ops/QvGaussianBlur.h"
#include "imaging/ops/QvToneCurves.h"
#include "main/core/FileHelpers.h"
#include "main/core/GeneralOptions.h"
#include "main/core/UprightPicture.h"
#include "playback/VideoInfo.h"
#include "imaging/formats/CancellableLoad.h"
#include "main/publishing/ExportPictures.h"
#include "main/publishing/WebColor.h"
#include "main/publishing/WebGalleryEscape.h"
#include "platform/AtomicFile.h"
#include "resources/TextIds.h"

namespace {

// The widest frame a gallery draws, in pixels.
constexpr int kMaxFrameWidth = 1000;
// Threads that make thumbnails and pictures at once.
constexpr int kMaxMakers = 4;

// A folder name of the settings as path pieces: backslashes count as separators, empty pieces
// between separators are dropped. Empty for a name the gallery refuses: empty, a full path, or
// holding "." or "..".
std::vector<std::string> FolderPieces(const std::string& name)
{
    // Backslashes are turned first so that a leading one is refused as a full path too. The loop
    // runs while start equals the length so that an end after a separator is still handled:
    // "a\b//c" gives a, b, c, and "a/../b" gives nothing at all.
    std::string text = name;
    ReplaceAll(text, "\\", "/");
    if (text.empty() || text[0] == '/') return {};
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(start, end - start);
        if (piece == "." || piece == "..") return {};
        if (!piece.empty()) pieces.push_back(piece);
        start = end + 1;
    }
    return pieces;
}

// The result has no separator at either end, so callers add the "/" they need: {"web", "thumbs"}
// gives "web/thumbs", no pieces give an empty text.
std::string JoinPieces(const std::vector<std::string>& pieces)
{
    std::string joined;
    for (const std::string& piece : pieces) joined += (joined.empty() ? "" : "/") + piece;
    return joined;
}

// A plain file name: no separators, not "." or "..".
bool IsPlainName(const std::string& name)
{
    // Both separators are refused because the start page's name is put straight behind the output
    // folder.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

// Extensions a user template may have: its pages are served as web pages, never as anything
// else, and a layout file cannot make the gallery read some other file into its pages.
bool IsTemplateExtension(const std::string& lowerExt)
{
    // The comparison is exact, so the caller passes the extension in lower case with its dot.
    static const char* const kExtensions[] = {".html", ".htm", ".shtml", ".xhtml",
                                              ".php",  ".asp", ".aspx",  ".jsp"};
    for (const char* ext : kExtensions)
        if (lowerExt == ext) return true;
    return false;
}

std::string RealPath(const std::string& path)
{
    // With a null buffer realpath allocates the result, which must be freed here. It fails for a
    // path that does not exist, and the empty text returned then makes EmptyFolder refuse.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string result = real;
    std::free(real);
    return result;
}

// Decodes while the job's Cancel is passed on to the running decoder, so that a long decode (a
// large raw file) stops soon after the user cancels.
std::unique_ptr<CqvImage> LoadWatched(CqvImageLoader& loader, const std::string& path, int hint,
                                      IWebGalleryPrompts& prompts)
{
    return LoadCancellable(loader, path, hint, [&prompts] { return prompts.IsCancelled(); });
}

}  // namespace

CWebGalleryGenerator::CWebGalleryGenerator(WebGallerySettings& settings,
                                           const std::vector<std::string>& files,
                                           IWebGalleryPrompts& prompts)
    : m_settings(settings),
      m_prompts(prompts),
      m_files(files),
      m_loader(std::make_unique<CqvImageLoader>())
{
    // The zeros stand in the generator text if the version cannot be read.
    uint16_t major = 0, minor = 0, build = 0;
    (void)GetAppVersion(major, minor, build);
    char text[80];
    std::snprintf(text, sizeof text, "lumbra Web Gallery Wizard %u.%u.%u", major, minor, build);
    m_generatorText = text;
    m_charset = ReadOption(GeneralOptions::kHtmlCharset);
    // The character set goes into the content type of the start page, so it must not stay empty.
    if (m_charset.empty()) m_charset = "iso-8859-1";
    // Names are prepared here already so that the path methods can index m_outputStems before a
    // run. Generate prepares them again once it has dropped files.
    PrepareList();
}

CWebGalleryGenerator::~CWebGalleryGenerator() = default;

// An empty result means the settings can be used, any other text is the message for the user. All
// four sub-folders must be valid even if the run writes to just some of them. An empty start page
// name is allowed and means that none is written.
std::string CWebGalleryGenerator::CheckSettings() const
{
    if (m_settings.targetFolder.empty()) return LoadResString(IDS_GALLERY_NO_TARGET);
    for (const std::string* name : {&m_settings.pagesFolder, &m_settings.thumbsFolder,
                                    &m_settings.imagesFolder, &m_settings.propsFolder})
        if (FolderPieces(*name).empty()) return FormatResString(IDS_GALLERY_BAD_FOLDER, *name);
    if (!m_settings.startPage.empty() && !IsPlainName(m_settings.startPage))
        return FormatResString(IDS_GALLERY_BAD_START_PAGE, m_settings.startPage);
    return {};
}

// The output name of each file: its name with blanks made "_" and put in lower case, with
// "_k" added until it differs from every earlier file's (pictures become ".jpg" and pages
// ".html" whatever their extension, so the names are told apart without it), from the names
// of the inactive thumbnails and from the index pages.
void CWebGalleryGenerator::PrepareList()
{
    // "My Pic.jpg" followed by "my_pic.png" gives "my_pic" and "my_pic_1". The stems stand in the
    // order of m_files and share its indexes, so this must run again whenever m_files changes.
    m_outputStems.clear();
    std::set<std::string> taken;
    for (const std::string& file : m_files) {
        std::string base = GetFileBaseName(file);
        ReplaceAll(base, " ", "_");
        MakeLower(base);
        const auto free = [&](const std::string& stem) {
            // Refuses "idx" followed by exactly five digits, such as "idx00001", the form
            // GetIndexPagePath gives its pages.
            const bool indexName = stem.size() == 8 && stem.rfind("idx", 0) == 0 &&
                                   stem.find_first_not_of("0123456789", 3) == std::string::npos;
            // Both forms must be unused, whichever file comes first: after "a_inactive" a file "a"
            // becomes "a_1", since its inactive thumbnail would otherwise overwrite the other
            // picture's thumbnail.
            return !indexName && !taken.count(stem) && !taken.count(stem + "_inactive");
        };
        std::string stem = base;
        // The number is added to base and not to the last try, so a third equal name becomes "x_2"
        // and not "x_1_2".
        for (int k = 1; !free(stem); ++k) stem = base + "_" + std::to_string(k);
        taken.insert(stem);
        taken.insert(stem + "_inactive");
        m_outputStems.push_back(stem);
    }
}

// Keeps the file's own extension, in lower case. GetImagePath uses it for movies, which are copied
// and not turned into JPEG.
std::string CWebGalleryGenerator::GetOutputName(int picture) const
{
    return m_outputStems[picture] + ToLowerCopy(GetFileExt(m_files[picture]));
}

// The result has no separator at its ends and is empty for the output folder itself or for a name
// FolderPieces refuses.
std::string CWebGalleryGenerator::Subfolder(int type) const
{
    switch (type) {
        case GALLERY_THUMBS:
            return JoinPieces(FolderPieces(m_settings.thumbsFolder));
        case GALLERY_IMAGES:
            return JoinPieces(FolderPieces(m_settings.imagesFolder));
        case GALLERY_PAGES:
        case GALLERY_PAGES2:
            return JoinPieces(FolderPieces(m_settings.pagesFolder));
        case GALLERY_PROPS:
            return JoinPieces(FolderPieces(m_settings.propsFolder));
        default:
            return {};
    }
}

// From the pages folder up to the output folder: one "../" per level.
std::string CWebGalleryGenerator::UpToTarget() const
{
    // A pages folder "web/pages" has two pieces and gives "../../". Empty pieces do not count, so
    // "web//pages" gives the same.
    std::string up;
    for (size_t i = 0; i < FolderPieces(m_settings.pagesFolder).size(); ++i) up += "../";
    return up;
}

// The relative form is seen from a page in the pages folder: with "pages" and "thumbs" it is
// "../thumbs/". The full form also creates the sub-folder, so links among the sub-folders must be
// ruled out by LinkedSubfolder before it is asked for.
std::string CWebGalleryGenerator::GetFolderPath(int type, bool relative) const
{
    const std::string sub = Subfolder(type);
    if (relative) return sub.empty() ? UpToTarget() : UpToTarget() + sub + "/";
    std::string folder = m_settings.targetFolder;
    AppendBackslash(folder);
    if (!sub.empty()) {
        folder += sub + "/";
        (void)CreateFolderTree(folder);
    }
    return folder;
}

// Rows and columns below 1 count as 1, which also keeps the division from dividing by zero.
int CWebGalleryGenerator::GetPageCount(int k) const
{
    if (m_settings.singlePage) return 1;
    // Rows and columns come from layout files: their product may exceed an int.
    const int64_t perPage =
        int64_t(std::max(1, m_settings.rows)) * int64_t(std::max(1, m_settings.columns));
    // With 3 rows of 4, picture 12 gives 11 / 12 + 1 = 1 and picture 13 gives 12 / 12 + 1 = 2. For
    // k = 0 there is still one page.
    return k <= 0 ? 1 : static_cast<int>((k - 1) / perPage + 1);
}

// Pictures are counted from 0 inside and from 1 in the id, so picture 0 is "thumb_1".
std::string CWebGalleryGenerator::GetThumbnailId(int picture) const
{
    return "thumb_" + std::to_string(picture + 1);
}

bool CWebGalleryGenerator::IsSlideshowPicture(int picture) const
{
    return m_settings.slideshow && !IsVideoFile(m_files[picture]);
}

// Picture 0 with stem "beach" and prefix "tn_" gives "tn_beach.jpg" and "tn_beach_inactive.jpg".
// PrepareList reserved both stems, so no two pictures share a thumbnail file.
std::string CWebGalleryGenerator::GetThumbnailPath(int picture, bool relative, bool inactive) const
{
    return GetFolderPath(GALLERY_THUMBS, relative) + m_settings.thumbnailPrefix +
           m_outputStems[picture] + (inactive ? "_inactive" : "") + ".jpg";
}

// Movies keep their extension, ".mov" going to the pictures folder and other movies to the pages
// folder. Everything else is saved as JPEG and gets ".jpg" whatever it was before.
std::string CWebGalleryGenerator::GetImagePath(int picture, bool relative) const
{
    const std::string ext = GetFileExtLower(m_files[picture]);
    if (IsVideoFile(m_files[picture]))
        return GetFolderPath(ext == ".mov" ? GALLERY_IMAGES : GALLERY_PAGES, relative) +
               GetOutputName(picture);
    return GetFolderPath(GALLERY_IMAGES, relative) + m_outputStems[picture] + ".jpg";
}

// Pages count from 1: the first is "idx00001" plus the extension. Generate may take that extension
// from a template, so a link built before it has done so can differ from the file written.
std::string CWebGalleryGenerator::GetIndexPagePath(int n, bool relative) const
{
    char name[32];
    std::snprintf(name, sizeof name, "idx%05d", n);
    return GetFolderPath(GALLERY_PAGES, relative) + name + m_indexExtension;
}

std::string CWebGalleryGenerator::GetPicturePagePath(int picture, bool relative) const
{
    return GetFolderPath(GALLERY_PAGES, relative) + m_outputStems[picture] + m_pageExtension;
}

// Copies a source on the first request and afterwards just returns its path, so pages can ask for
// the same prop as often as they like. The path is returned even when an existing file was kept or
// the copy failed; failure shows through Failed().
std::string CWebGalleryGenerator::CopyProp(const std::string& path, bool relative)
{
    const std::string name = ToLowerCopy(GetFileName(path));
    if (!m_copiedProps.count(path)) {
        // Noted before the copy is tried, so a refusal or an error is not followed by a second
        // question or attempt for the same source.
        m_copiedProps[path] = name;
        const std::string target = GetFolderPath(GALLERY_PROPS, false) + name;
        int reason = 0;
        if (!ConfirmOverwrite(target)) {
            // Kept (or refused as a picture of the run, which ends the run).
        } else if (!CopyGalleryFile(path, target, reason))
            Fail(GalleryWriteError(target, reason));
        else
            Record(target);
    }
    return GetFolderPath(GALLERY_PROPS, relative) + name;
}

// Adds one file outside the steps of a run and saves the list of owned files at once. The list is
// loaded first because ConfirmOverwrite asks it whose file is in the way, and the links are
// checked before GetFolderPath creates a folder through one.
bool CWebGalleryGenerator::CopyIntoGallery(const std::string& source, int type)
{
    std::string error;
    CGalleryManifest* manifest = Manifest(&error);
    if (!manifest) {
        Fail(error);
        return false;
    }
    if (const std::string linked = LinkedSubfolder(); !linked.empty()) {
        Fail(FormatResString(IDS_GALLERY_FOLDER_IS_LINK, linked));
        return false;
    }
    const std::string target = GetFolderPath(type, false) + GetFileName(source);
    int reason = 0;
    // ConfirmOverwrite gives false both for a file the user keeps and for a refused source
    // picture. The first is a success here, and Failed() tells them apart.
    if (!ConfirmOverwrite(target)) return !Failed();
    if (!CopyGalleryFile(source, target, reason)) {
        Fail(GalleryWriteError(target, reason));
        return false;
    }
    manifest->Add(target, true);
    if (!manifest->Save(&error)) {
        Fail(error);
        return false;
    }
    return true;
}

// Loads the list on first use and keeps it afterwards. m_manifest is set only once loading has
// worked, so a failed load is tried again at the next call. The generator owns the object; error
// may be null.
CGalleryManifest* CWebGalleryGenerator::Manifest(std::string* error)
{
    if (!m_manifest) {
        auto manifest = std::make_unique<CGalleryManifest>(m_settings.targetFolder);
        std::string reason;
        if (!manifest->Load(&reason)) {
            if (error) *error = reason;
            return nullptr;
        }
        m_manifest = std::move(manifest);
    }
    return m_manifest.get();
}

// Called from the maker threads too, hence the lock. The first message wins, since later errors
// often follow from it. Generate clears the state at its start.
void CWebGalleryGenerator::Fail(const std::string& message)
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    if (!m_failed) m_error = message;
    m_failed = true;
}

// Compares device and inode, not names, so a picture is recognised under another spelling of its
// path or through a hard link.
bool CWebGalleryGenerator::IsSourceFile(const std::string& path) const
{
    struct stat info
    {
    };
    // lstat looks at a link itself and not at its target, so a link to a source picture does not
    // count as that picture. A path with nothing there is no source either.
    if (::lstat(path.c_str(), &info) != 0) return false;
    return m_sourceFiles.count(
               {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)}) != 0;
}

std::string CWebGalleryGenerator::MakeSpacer(int width, int height)
{
    const std::string spacer = CopyProp(GetInstallFolder() + "webgal/spacer.gif", true);
    // The path is percent-encoded first and escaped for the attribute second; the other way round
    // the "&" and ";" of the entities would be percent-encoded.
    return "<img src=\"" + HtmlAttribute(UrlPath(spacer)) + "\" alt=\"spacer\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">";
}

// Reports through error and not through Fail, so it can be used outside a run. Having nothing to
// empty, as with a missing folder, is a success.
bool CWebGalleryGenerator::EmptyFolder(int type, std::string* error)
{
    const std::string refusal = CheckSettings();
    if (!refusal.empty()) {
        if (error) *error = refusal;
        return false;
    }
    // The output folder itself is not emptied, whatever is asked.
    if (type == GALLERY_TARGET || Subfolder(type).empty()) return true;
    std::string target = m_settings.targetFolder;
    RemoveBackslash(target);
    const std::string folder = target + "/" + Subfolder(type);
    if (const std::string linked = GalleryLinkedFolder(target, Subfolder(type)); !linked.empty()) {
        if (error) *error = FormatResString(IDS_GALLERY_FOLDER_IS_LINK, linked);
        return false;
    }
    if (!DirectoryExists(folder)) return true;
    // A sub-folder (or a folder above it) may be a link: only a folder that really lies below
    // the output folder is emptied.
    const std::string realTarget = RealPath(target);
    // The "/" behind the real target matters: without it "/home/outer" would pass as lying below
    // "/home/out". The length test also refuses the output folder itself.
    const std::string realFolder = RealPath(folder);
    if (realTarget.empty() || realFolder.empty() || realFolder.size() <= realTarget.size() + 1 ||
        realFolder.compare(0, realTarget.size() + 1, realTarget + "/") != 0) {
        if (error) *error = FormatResString(IDS_GALLERY_BAD_FOLDER, Subfolder(type));
        return false;
    }
    // Only what this gallery wrote goes: the folder may hold the user's own files, the very
    // pictures being published among them.
    CGalleryManifest* manifest = Manifest(error);
    // Without the list nobody knows which files are the gallery's, so nothing is removed.
    if (!manifest) return false;
    return manifest->RemoveOwnedIn(folder, error) && manifest->Save(error);
}

// True means the file may be written. False means that it stays, either by the user's choice or
// because it is a source picture, and then Failed() is set as well. The manifest must be loaded
// before, or no file counts as the gallery's own.
bool CWebGalleryGenerator::ConfirmOverwrite(const std::string& path)
{
    // A picture being published is never replaced by its own gallery, whatever the answers.
    if (IsSourceFile(path)) {
        Fail(FormatResString(IDS_GALLERY_SOURCE_IN_GALLERY, path));
        return false;
    }
    // A link counts as something there (it is replaced, never written through).
    if (!GalleryPathTaken(path)) return true;
    // The overwrite flag covers the gallery's own files; another file (the user's own page or
    // picture under a name the gallery uses, a link) goes only after a question naming it,
    // whatever the flag says, unless the user answered Yes for all in this run.
    const bool own = m_manifest && m_manifest->Owns(path);
    // Tested before m_overwriteNone, so with the flag on the gallery's own files are still
    // replaced after a No for all. With the flag on and a foreign file the code goes on to the
    // question.
    if (m_settings.overwrite && (own || m_replaceAll)) return true;
    // Only foreign files are noted in m_kept; an own file that stays is not.
    const auto keep = [&] {
        if (!own) m_kept.push_back(path);
        return false;
    };
    if (m_overwriteNone) return keep();
    switch (m_prompts.ConfirmOverwrite(GetFileName(path))) {
        case GalleryOverwriteAnswer::YesToAll:
            // Both are needed, as the test above asks for the flag and, for foreign files,
            // m_replaceAll too. Generate clears m_replaceAll at the next run, but the flag stays
            // on in the settings.
            m_settings.overwrite = true;
            m_replaceAll = true;
            return true;
        case GalleryOverwriteAnswer::Yes:
            return true;
        case GalleryOverwriteAnswer::NoToAll:
            m_overwriteNone = true;
            return keep();
        case GalleryOverwriteAnswer::No:
            return keep();
    }
    // Reached only for an answer outside the four cases; the file is then kept.
    return keep();
}

// Gives the first link found on the way to one of the four sub-folders, or an empty text. It must
// come before a full GetFolderPath, which would create folders through the link.
std::string CWebGalleryGenerator::LinkedSubfolder() const
{
    for (const int type : {GALLERY_THUMBS, GALLERY_IMAGES, GALLERY_PAGES, GALLERY_PROPS}) {
        const std::string linked = GalleryLinkedFolder(m_settings.targetFolder, Subfolder(type));
        if (!linked.empty()) return linked;
    }
    return {};
}

bool CWebGalleryGenerator::WriteTextFile(const std::string& path, const std::string& text)
{
    // Pages are text files with CR LF line ends; pieces are put together with "\n" alone.
    std::string crlf;
    // The sixteenth on top is a guess at the room for added "\r"; the text may still grow beyond
    // it.
    crlf.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // A "\n" that already follows "\r" is left alone, so "a\nb\r\n" becomes "a\r\nb\r\n" and
        // templates with either line end can be mixed with generated text.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) crlf += '\r';
        crlf += text[i];
    }
    int reason = 0;
    if (!WriteGalleryFile(path, crlf, reason)) {
        Fail(GalleryWriteError(path, reason));
        return false;
    }
    Record(path);
    return true;
}

// A list that cannot be loaded gives no files, and the reason is dropped.
std::vector<std::string> CWebGalleryGenerator::ListOutputFiles()
{
    CGalleryManifest* manifest = Manifest(nullptr);
    return manifest ? manifest->OwnedFiles(true) : std::vector<std::string>();
}

bool CWebGalleryGenerator::Upload(const GalleryUploadFunction& upload)
{
    if (!upload) return false;
    std::string base = GetFolderPath(GALLERY_TARGET, false);
    std::string name = base;
    // The end separator goes so that the folder's own name is the last piece, which GetFileName
    // then takes.
    RemoveBackslash(name);
    return upload(ListOutputFiles(), base, GetFileName(name), m_settings.startPage);
}

// Each step runs only if the ones before it succeeded, and the list of written files is saved
// after a cancel or an error too. The early returns come before the progress starts, so
// EndProgress is not owed there.
bool CWebGalleryGenerator::Generate(bool indexPages, bool picturePages, bool thumbnails,
                                    bool pictures)
{
    m_error = CheckSettings();
    m_failed = false;
    // State of an earlier run is cleared so that its answers and kept files do not carry over.
    m_kept.clear();
    m_replaceAll = false;
    if (!m_error.empty()) return false;
    // Checked before any folder is made: making one would already go through the link.
    if (const std::string linked = LinkedSubfolder(); !linked.empty()) {
        m_error = FormatResString(IDS_GALLERY_FOLDER_IS_LINK, linked);
        return false;
    }
    if (!CreateFolderTree(GetFolderPath(GALLERY_TARGET, false))) {
        m_error = FormatResString(IDS_GALLERY_WRITE_FAILED, m_settings.targetFolder,
                                  std::string(std::strerror(errno)));
        return false;
    }
    // Loaded before any step, since ConfirmOverwrite asks it for ownership and the steps record
    // into it.
    CGalleryManifest* manifest = Manifest(&m_error);
    if (!manifest) return false;
    m_sourceFiles.clear();
    for (const std::string& file : m_files) {
        struct stat info
        {
        };
        // stat follows links, so for a source given as a link it is the real file that is
        // protected. Files that cannot be reached are left out of the set.
        if (::stat(file.c_str(), &info) == 0)
            m_sourceFiles.insert(
                {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)});
    }
    m_overwriteNone = false;
    m_indexExtension = ".html";
    m_pageExtension = ".html";
    // Changes ext only when the template is accepted. A switched-off, empty or unsuitable template
    // leaves ".html" standing and its flag false.
    const auto templateExtension = [](bool use, const std::string& path, std::string& ext) {
        const std::string lower = GetFileExtLower(path);
        if (!use || path.empty() || !IsTemplateExtension(lower)) return false;
        ext = lower;
        return true;
    };
    m_indexTemplateOn =
        templateExtension(m_settings.useIndexTemplate, m_settings.indexTemplate, m_indexExtension);
    m_pageTemplateOn =
        templateExtension(m_settings.usePageTemplate, m_settings.pageTemplate, m_pageExtension);

    // Files whose header gives no size leave the run before anything is written.
    std::vector<std::string> kept;
    // Headers are collected in step with kept, so that m_headers[i] belongs to m_files[i] after
    // the swap. Movies stay in the list without their header being read.
    m_headers.clear();
    for (const std::string& file : m_files) {
        CqvImageHeader header;
        if (!IsVideoFile(file)) {
            header = m_loader->ReadHeader(file);
            if (header.width <= 0 || header.height <= 0) continue;
        }
        kept.push_back(file);
        m_headers.push_back(header);
    }
    m_files.swap(kept);
    // The indexes have moved and names may have become free: if an unreadable "a.jpg" left the
    // list, "a.png" is now "a" and not "a_1".
    PrepareList();

    const int count = static_cast<int>(m_files.size());
    const bool withIndex = m_settings.indexType != 0;
    // For 30 pictures at 12 a page with all four steps this is 30 + 30 + 3 + 31 = 94.
    int range = 0;
    if (thumbnails && withIndex) range += count;
    if (pictures) range += count;
    if (indexPages && withIndex && count > 0) range += GetPageCount(count);
    if (picturePages) range += count + 1;
    m_prompts.StartProgress(range);
    // Must come before the steps, as it fills the frames that thumbnails, pictures and the start
    // page use.
    SetShadowBackdrop();

    bool ok = true;
    if (ok && thumbnails && withIndex) ok = MakeThumbnails();
    if (ok && pictures) ok = MakeImages();
    if (ok && indexPages && withIndex) ok = WriteIndexPages();
    if (ok && picturePages) ok = WriteImagePages();
    // The start page names picture 0, so an empty list must not get here: there would be no stem
    // to read.
    if (ok && picturePages && !m_settings.startPage.empty() && count > 0) ok = WriteStartPage();
    // Some errors, such as those of CopyProp, come back through Failed() alone and not through a
    // step's result.
    ok = ok && !Failed();
    // Set before Save so that the stored list carries it, and only for a run without cancel or
    // error.
    if (ok) manifest->MarkComplete();
    m_prompts.EndProgress();
    // What was written is listed whatever the end of the run, so that the next run can remove
    // it; a list that cannot be kept fails the run.
    std::string listError;
    if (!manifest->Save(&listError)) {
        // An earlier error is the one the user should see, so it is not replaced.
        if (!Failed()) Fail(listError);
        ok = false;
    }
    return ok;
}

// Gives an upright QV_PIXEL_COLOR8 image, or null if the file cannot be decoded or the user
// cancelled. It runs on maker threads, each passing its own loader. A longestSide of 0 asks for no
// smaller scale.
std::unique_ptr<CqvImage> CWebGalleryGenerator::Decode(int picture, int longestSide,
                                                       CqvImageLoader& loader)
{
    const std::string& file = m_files[picture];
    // A JPEG decodes at the smallest scale (1/2, 1/4, 1/8) that still gives the wanted size,
    // so a thumbnail never costs a full decode.
    int hint = 0;
    const CqvImageHeader& header = m_headers[picture];
    if (longestSide > 0 && header.width > 0 && header.height > 0) {
        const int longer = std::max(header.width, header.height);
        // The largest reduction that is still big enough wins. For 6000 x 4000 and a wanted 600,
        // 6000 / 8 = 750 will do and the hint is 750. For a wanted 1000, 750 is too small and 6000
        // / 4 = 1500 is taken. The test uses the longer side, but the hint is a width.
        for (const int scale : {8, 4, 2}) {
            if (longer / scale >= longestSide) {
                hint = header.width / scale;
                break;
            }
        }
    }
    std::unique_ptr<CqvImage> image = LoadWatched(loader, file, hint, m_prompts);
    if (image && !TurnUpright(image, file)) image.reset();
    // A movie the loader gives no image for is shown by one of its frames. After a cancel the
    // image is missing for that reason, so no frame is sought.
    if (!image && IsVideoFile(file) && !m_prompts.IsCancelled()) image = GrabVideoFrame(file);
    if (image && !ConvertPixelFormat(&image, QV_PIXEL_COLOR8)) image.reset();
    return image;
}

// The pictures of a step are independent of each other, so a few threads make them at once,
// each with its own decoders; this thread reports their progress as they finish and passes a
// Cancel on. make returns whether its item counts as a step of the progress.
bool CWebGalleryGenerator::MakeInParallel(const std::vector<int>& items,
                                          const std::function<bool(int, CqvImageLoader&)>& make)
{
    // hardware_concurrency may return 0 when the number is unknown; the clamp makes that one
    // thread.
    const unsigned threads =
        std::clamp(std::thread::hardware_concurrency(), 1u, static_cast<unsigned>(kMaxMakers));
    // No more threads than items. An empty list starts none, and with running at 0 the loop below
    // ends at its first pass.
    const unsigned count = std::min<unsigned>(threads, static_cast<unsigned>(items.size()));
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable changed;
    int steps = 0;
    unsigned running = count;
    std::vector<std::thread> makers;
    for (unsigned t = 0; t < count; ++t) {
        makers.emplace_back([&] {
            // Made inside the thread, so no decoder is shared between makers.
            CqvImageLoader loader;
            // The atomic next++ hands each index to one thread only. stop is looked at between
            // items, so a picture in work is finished or ends by its own cancel check.
            for (size_t i = next++; i < items.size() && !stop; i = next++) {
                const bool step = make(items[i], loader);
                // Taken after make has returned, so the lock covers the counting and not the slow
                // work.
                std::lock_guard<std::mutex> lock(mutex);
                if (step) ++steps;
                changed.notify_all();
            }
            std::lock_guard<std::mutex> lock(mutex);
            --running;
            changed.notify_all();
        });
    }
    bool cancelled = false;
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        // The time limit lets this thread notice a cancel or an error even while no picture gets
        // finished.
        changed.wait_for(lock, std::chrono::milliseconds(50),
                         [&] { return steps > 0 || running == 0; });
        const int reported = steps;
        steps = 0;
        // Read under the same lock as steps: a maker adds its last step before it lowers running,
        // so none is lost when this is true.
        const bool over = running == 0;
        // Released before the prompts are called, so a slow progress window does not hold up the
        // makers.
        lock.unlock();
        for (int i = 0; i < reported; ++i) m_prompts.AdvanceProgress();
        if (Failed()) stop = true;
        if (!cancelled && m_prompts.IsCancelled()) {
            cancelled = true;
            stop = true;
        }
        if (over) break;
    }
    // The threads use this function's local variables by reference, so all must have ended before
    // it returns.
    for (std::thread& maker : makers) maker.join();
    return !cancelled && !m_prompts.IsCancelled() && !Failed();
}

// Drop shadows fall on the page's background colour (white when it cannot be read). The frames
// drawn are the settings' with every width held to a sane size, since a layout file may name
// any number.
void CWebGalleryGenerator::SetShadowBackdrop()
{
    uint32_t backdrop = 0xFFFFFF;
    // Set again so that nothing a failed parse may have left in backdrop is used.
    if (!ParseWebColor(m_settings.backgroundColor, backdrop)) backdrop = 0xFFFFFF;
    m_settings.thumbnailBorders.shadowBackColor = backdrop;
    m_settings.pictureBorders.shadowBackColor = backdrop;
    // The pairs hold pointers, so writing through "to" fills m_thumbnailFrame and m_pictureFrame.
    // Only these copies are limited; the sizes in the settings stay as the user or a layout file
    // gave them.
    for (auto [from, to] : {std::pair{&m_settings.thumbnailBorders, &m_thumbnailFrame},
                            std::pair{&m_settings.pictureBorders, &m_pictureFrame}}) {
        *to = *from;
        // Unit 0 is pixels and allows up to 1000, other units up to 100. A size of 5000 in unit 0
        // becomes 1000, and -3 becomes 0.
        const int limit = to->unit == 0 ? kMaxFrameWidth : 100;
        for (int* size : {&to->innerSize, &to->outer1Size, &to->outer2Size, &to->shadowSize})
            *size = std::clamp(*size, 0, limit);
    }
}

bool CWebGalleryGenerator::MakeThumbnails()
{
    m_prompts.SetProgressText(LoadResString(IDS_GALLERY_MAKING_THUMBNAILS));
    // Paths and the overwrite questions first, in the list's order, on this thread.
    std::vector<int> items;
    std::vector<std::string> paths(m_files.size()), inactivePaths(m_files.size());
    for (int i = 0; i < static_cast<int>(m_files.size()); ++i) {
        if (m_prompts.IsCancelled() || Failed()) return false;
        paths[i] = GetThumbnailPath(i, false, false);
        if (!ConfirmOverwrite(paths[i])) continue;
        if (m_settings.rollover != 0) {
            inactivePaths[i] = GetThumbnailPath(i, false, true);
            // A picture is made only if both its files may be written. Keeping either one leaves
            // both as they are, so a rollover pair is not half replaced.
            if (!ConfirmOverwrite(inactivePaths[i])) continue;
        }
        items.push_back(i);
    }
    if (Failed()) return false;
    return MakeInParallel(items, [&](int i, CqvImageLoader& loader) {
        // One saver for each picture, so the threads share none.
        CqvSaverJPEG saver;
        saver.quality = m_settings.thumbnailQuality;
        std::unique_ptr<CqvImage> image = Decode(i, m_settings.thumbnailSize, loader);
        // A picture that does not decode gets no thumbnail, but it counts as a step and the run
        // goes on.
        if (!image) return true;
        // A null result leaves the image as it was decoded.
        if (auto fitted = image->FitInto(m_settings.thumbnailSize, false, QV_RESIZE_BILINEAR))
            image = std::move(fitted);
        // Sharpened at the final size and before the copy is made, so both states of the thumbnail
        // get it.
        if (m_settings.sharpen)
            if (auto sharp = Sharpen(image.get(), 48.0f)) image = std::move(sharp);
        if (m_settings.rollover != 0) {
            // Copied before the frame is added, so the effect changes the picture and not the
            // colours of its frame.
            std::unique_ptr<CqvImage> inactive = image->Clone();
            if (inactive) {
                switch (m_settings.rollover) {
                    case 1:
                        AdjustSaturation(inactive.get(), -127);
                        break;
                    case 2:
                        ApplySepia(inactive.get());
                        break;
                    case 3:
                        AdjustBrightnessContrast(inactive.get(), -80, 0);
                        break;
                    case 4:
                        // The blur returns a new image, while the other effects change the copy in
                        // place. If it fails the copy is saved unblurred.
                        if (auto blurred = GaussianBlur(inactive.get(), 0.9f, QvBlurRect{}))
                            inactive = std::move(blurred);
                        break;
                    default:
                        break;
                }
                if (!SaveFramed(saver, std::move(inactive), m_thumbnailFrame, inactivePaths[i]))
                    return false;
            }
        }
        return SaveFramed(saver, std::move(image), m_thumbnailFrame, paths[i]);
    });
}

bool CWebGalleryGenerator::MakeImages()
{
    m_prompts.SetProgressText(LoadResString(IDS_GALLERY_MAKING_PICTURES));
    std::vector<int> items;
    std::vector<std::string> paths(m_files.size());
    for (int i = 0; i < static_cast<int>(m_files.size()); ++i) {
        if (m_prompts.IsCancelled() || Failed()) return false;
        // Asking for the full path also creates the folder, so that is done here on one thread
        // before the makers start.
        paths[i] = GetImagePath(i, false);
        if (ConfirmOverwrite(paths[i])) items.push_back(i);
    }
    if (Failed()) return false;
    return MakeInParallel(items, [&](int i, CqvImageLoader& loader) {
        // A movie goes into the gallery as it is.
        if (IsVideoFile(m_files[i])) {
            int reason = 0;
            if (!CopyGalleryFile(m_files[i], paths[i], reason)) {
                Fail(GalleryWriteError(paths[i], reason));
                return false;
            }
            Record(paths[i]);
            return true;
        }
        // 0 means the picture keeps its size: it is decoded without a smaller scale and not
        // fitted.
        const int size = m_settings.resizePictures ? m_settings.pictureSize : 0;
        std::unique_ptr<CqvImage> image = Decode(i, size, loader);
        // The picture is passed over without an error and, unlike a missing thumbnail, is not
        // counted as a step.
        if (!image) return false;
        if (size != 0)
            if (auto fitted = image->FitInto(size, false, QV_RESIZE_BILINEAR))
                image = std::move(fitted);
        CqvSaverJPEG saver;
        saver.quality = m_settings.pictureQuality;
        return SaveFramed(saver, std::move(image), m_pictureFrame, paths[i]);
    });
}

// Takes over the image, frames it and saves it. It runs on maker threads, and a false result comes
// with an error already set through Fail.
bool CWebGalleryGenerator::SaveFramed(CqvSaverJPEG& saver, std::unique_ptr<CqvImage> image,
                                      const BorderOptions& frame, const std::string& path)
{
    // Without a framed result the plain image is saved.
    if (auto framed = AddBorders(frame, image.get())) image = std::move(framed);
    int reason = 0;
    if (!SaveGalleryJpeg(saver, image.get(), path, reason)) {
        Fail(GalleryWriteError(path, reason));
        return false;
    }
    Record(path);
    std::lock_guard<std::mutex> lock(m_writtenMutex);
    // The size is taken after framing, so it is that of the file as written, ready for
    // WrittenHeader.
    m_written[path] = {image->width, image->height};
    return true;
}

// Gives the size of an output file without opening it if this object wrote it. A file that was
// kept is not in m_written, so its header is read. In the first case only width and height are
// filled in.
CqvImageHeader CWebGalleryGenerator::WrittenHeader(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_writtenMutex);
    const auto found = m_written.find(path);
    if (found != m_written.end()) {
        CqvImageHeader header;
        header.width = found->second.first;
        header.height = found->second.second;
        return header;
    }
    return m_loader->ReadHeader(path);
}

// Must run after SetShadowBackdrop and needs at least one picture. A start page the user keeps
// counts as success, and m_startPagePath is then left as it was.
bool CWebGalleryGenerator::WriteStartPage()
{
    std::string target = m_settings.targetFolder;
    AppendBackslash(target);
    const std::string path = target + m_settings.startPage;
    if (!ConfirmOverwrite(path)) return !Failed();
    // The start page lies in the output folder itself.
    const std::string pages = Subfolder(GALLERY_PAGES) + "/";
    // The relative paths are seen from the pages folder, which does not suit a page above it. Only
    // their file name is used, behind the pages folder: "pages/idx00001.html".
    const std::string index1 = pages + GetFileName(GetIndexPagePath(1, true));
    const std::string first = pages + GetFileName(GetPicturePagePath(0, true));
    const std::string contentType =
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" +
        HtmlAttribute(m_charset) + "\">\r\n";
    const std::string generator =
        "<meta name=\"GENERATOR\" content=\"" + m_generatorText + "\">\r\n";
    const std::string titleLine = "<title>" + HtmlText(m_settings.title) + "</title>\r\n";
    std::string page;
    if (m_settings.UsesFrames()) {
        // The room the index frame gets: thumbnails of 120 with 8 added by the frame give 120 + 72
        // + 8 = 200. 64 bits keep a huge size from the settings from overflowing the sum.
        const int64_t size =
            int64_t(m_settings.thumbnailSize) + 72 + int64_t(m_thumbnailFrame.GetAddedSize());
        // Types 0 and 1 fix the frames' size and differ in the line drawn; any other type shows
        // the line and lets the visitor move it.
        const std::string attributes =
            m_settings.frameBorderType == 0   ? "frameborder=\"0\" noresize"
            : m_settings.frameBorderType == 1 ? "frameborder=\"1\" noresize"
                                              : "frameborder=\"1\"";
        const std::string indexFrame = "<frame name=\"frmidx\" src=\"" +
                                       HtmlAttribute(UrlPath(index1)) + "\" " + attributes +
                                       ">\r\n";
        const std::string pictureFrame = "<frame name=\"frmimg\" src=\"" +
                                         HtmlAttribute(UrlPath(first)) + "\" " + attributes +
                                         ">\r\n";
        page +=
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\" "
            "\"http://www.w3.org/TR/html4/frameset.dtd\">\r\n<html>\r\n<head>\r\n";
        page += contentType + generator + titleLine + "</head>\r\n<frameset ";
        const std::string sizeText = std::to_string(size);
        // The index lies left for 2, right for 3, above for 4 and below otherwise. A frameset
        // gives its sizes to the frames in their order, so the two frames must stand in the same
        // order as the size and the "*".
        switch (m_settings.indexType) {
            case 2:
                page += "cols=\"" + sizeText + ",*\">\r\n" + indexFrame + pictureFrame;
                break;
            case 3:
                page += "cols=\"*," + sizeText + "\">\r\n" + pictureFrame + indexFrame;
                break;
            case 4:
                page += "rows=\"" + sizeText + ",*\">\r\n" + indexFrame + pictureFrame;
                break;
            default:
                page += "rows=\"*," + sizeText + "\">\r\n" + pictureFrame + indexFrame;
                break;
        }
        page += "</frameset>\r\n</html>\r\n";
    } else {
        // Without frames the page only leads on: to the first picture if there is no index or a
        // slideshow is to start, else to the first index page.
        const std::string redirect =
            m_settings.indexType == 0 || m_settings.slideshow ? first : index1;
        page +=
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
            "\"http://www.w3.org/TR/html4/loose.dtd\">\r\n<html>\r\n<head>\r\n";
        page += contentType + "<meta http-equiv=\"refresh\" content=\"0; url=" +
                HtmlAttribute(UrlPath(redirect)) + "\">\r\n" + generator + titleLine +
                "</head>\r\n<body>\r\n</body>\r\n</html>\r\n";
    }
    if (!WriteTextFile(path, page)) return false;
    // Set only after the page has been written, so it does not name a page that failed.
    m_startPagePath = path;
    return true;
}
