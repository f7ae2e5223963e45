// One web gallery run: turns a list of pictures and movies and a WebGallerySettings record
// into resized pictures, thumbnails, index pages, one page per picture, navigation pictures and
// a start page below the gallery's output folder. It runs inside a job of the framework's
// worker; progress, Cancel and the overwrite question go through IWebGalleryPrompts, which the
// publishing windows implement.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "imaging/image/QvImageHeader.h"
#include "main/publishing/GalleryManifest.h"
#include "main/publishing/WebGallerySettings.h"

class CqvImage;
class CqvImageLoader;
class CqvSaverJPEG;

class IWebGalleryPrompts
{
public:
    virtual ~IWebGalleryPrompts() = default;
    // The run's steps: range in all, then a text per step and one advance per item.
    virtual void StartProgress(int range) = 0;
    virtual void SetProgressText(const std::string& text) = 0;
    virtual void AdvanceProgress() = 0;
    virtual void EndProgress() = 0;
    // Asked between items and, from a watcher thread, during a long decode: must be safe to
    // ask from any thread.
    virtual bool IsCancelled() = 0;
    virtual GalleryOverwriteAnswer ConfirmOverwrite(const std::string& fileName) = 0;
};

// Answers without a user: no progress, never cancelled, every existing file kept.
class CUnattendedGalleryPrompts : public IWebGalleryPrompts
{
public:
    void StartProgress(int) override {}
    void SetProgressText(const std::string&) override {}
    void AdvanceProgress() override {}
    void EndProgress() override {}
    bool IsCancelled() override { return false; }
    GalleryOverwriteAnswer ConfirmOverwrite(const std::string&) override
    {
        return GalleryOverwriteAnswer::No;
    }
};

// Sends a finished gallery away: the files its generations wrote, the output folder itself
// (with its trailing separator), the remote folder (the output folder's own name) and the
// start page's name. True when the upload succeeded.
using GalleryUploadFunction =
    std::function<bool(const std::vector<std::string>& files, const std::string& localBase,
                       const std::string& remoteFolder, const std::string& page)>;

// Folder types of the path helpers.
enum GalleryFolder : int
{
    GALLERY_TARGET = 0,
    GALLERY_THUMBS = 1,
    GALLERY_IMAGES = 2,
    GALLERY_PAGES = 3,
    GALLERY_PAGES2 = 4,
    GALLERY_PROPS = 5,
};

class CWebGalleryGenerator
{
public:
    // Copies the list; settings stays the caller's (a run may switch its overwrite flag on).
    CWebGalleryGenerator(WebGallerySettings& settings, const std::vector<std::string>& files,
                         IWebGalleryPrompts& prompts);
    ~CWebGalleryGenerator();
    CWebGalleryGenerator(const CWebGalleryGenerator&) = delete;
    CWebGalleryGenerator& operator=(const CWebGalleryGenerator&) = delete;

    // Empty when the settings can be used; otherwise the message that refuses them: a folder
    // name that is empty, "..", a full path or leaves the output folder, a start page that is
    // no plain name, no output folder.
    std::string CheckSettings() const;

    // Deletes the files of the folder of that type below the output folder (not those of its
    // sub-folders) that earlier generations of this gallery wrote and that are still as they
    // wrote them; every other file stays (see CGalleryManifest). Nothing for the output folder
    // itself. Refused (false, error set) for settings CheckSettings refuses, for a folder that
    // leads outside the output folder through a link, and when the gallery's list of files
    // cannot be read. A folder that does not exist counts as emptied.
    [[nodiscard]] bool EmptyFolder(int type, std::string* error = nullptr);

    // The whole run; false when cancelled, refused or when a file could not be written
    // (Error() then says why, naming the file). What was written stays and is listed as the
    // gallery's own; the start page is written only by a run that completed with picture
    // pages. A file of the run's own list of pictures is never written over.
    [[nodiscard]] bool Generate(bool indexPages, bool picturePages, bool thumbnails, bool pictures);
    const std::string& Error() const { return m_error; }
    // The files of the output folders that the gallery did not write and that stayed as they
    // were because the user said No to replacing them (or no question could be asked), full
    // paths in the order met.
    const std::vector<std::string>& KeptFiles() const { return m_kept; }
    // The start page written, empty until then.
    const std::string& StartPagePath() const { return m_startPagePath; }
    // The files that completed generations of this gallery wrote and that are still as
    // written (the pages, pictures, thumbnails and navigation pictures; none of the user's own
    // files, nor the leftovers of a cancelled or failed run), for the upload.
    std::vector<std::string> ListOutputFiles();
    // Hands ListOutputFiles to upload; its result.
    [[nodiscard]] bool Upload(const GalleryUploadFunction& upload);
    // Copies source into the folder of that type under its own file name as a file of the
    // gallery (listed as the gallery's own, part of the completed generation). False with
    // Error() set when it fails.
    [[nodiscard]] bool CopyIntoGallery(const std::string& source, int type);

    // The list the run works on (unreadable files dropped once Generate has begun) and each
    // file's output name.
    const std::vector<std::string>& Files() const { return m_files; }
    std::string GetOutputName(int picture) const;

    // Paths: relative ones are addresses from a page in the pages folder, absolute ones file
    // paths (their folder made when needed).
    std::string GetFolderPath(int type, bool relative) const;
    int GetPageCount(int k) const;
    std::string GetThumbnailId(int picture) const;
    bool IsSlideshowPicture(int picture) const;
    std::string GetThumbnailPath(int picture, bool relative, bool inactive) const;
    std::string GetImagePath(int picture, bool relative) const;
    std::string GetIndexPagePath(int n, bool relative) const;
    std::string GetPicturePagePath(int picture, bool relative) const;
    // Copies a navigation picture into the props folder; its address or path there.
    std::string CopyProp(const std::string& path, bool relative);
    std::string MakeSpacer(int width, int height);

    // Page pieces, appended to a page's text (lines end in CR LF).
    void WritePageHeader(std::string& out, const std::string& title, bool isIndex, bool slideshow,
                         const std::string& nextPage);
    void WritePageEnd(std::string& out) const;
    // A button to an address: link is always written as an escaped href, whatever it holds.
    void WriteNavButton(std::string& bar, const std::string& label, const std::string& picture,
                        const std::string& link, bool slide);
    // The button that starts and stops the slideshow: the only one that runs a script.
    void WriteSlideshowButton(std::string& bar, const std::string& label,
                              const std::string& picture);
    void WriteSpacerCell(std::string& bar, const std::string& picture);
    void WriteSlideshowScript(std::string& out, const std::string& nextPage) const;
    void WritePictureCell(std::string& out, int picture, bool indexMode);
    void WriteCaption(std::string& out, int picture, bool indexMode,
                      const CaptionSettings& caption);
    void CloseThumbnailTable(std::string& out, int cells, int rows) const;
    // A user template split at its placeholder, with the title and character set put in.
    void ApplyHtmlTemplate(const std::string& path, const std::string& placeholder,
                           std::string& first, std::string& second) const;

    [[nodiscard]] bool MakeThumbnails();
    [[nodiscard]] bool MakeImages();
    [[nodiscard]] bool WriteIndexPages();
    [[nodiscard]] bool WriteImagePages();

    const std::string& Charset() const { return m_charset; }
    const std::string& GeneratorText() const { return m_generatorText; }

private:
    bool ConfirmOverwrite(const std::string& path);
    void SetShadowBackdrop();
    void PrepareList();
    [[nodiscard]] bool WriteStartPage();
    // Writes a page; false (and the run's error set) when it fails.
    [[nodiscard]] bool WriteTextFile(const std::string& path, const std::string& text);
    // The gallery's list of its files, read on first use; null (error set) when unreadable.
    CGalleryManifest* Manifest(std::string* error);
    // Ends the run with message, the first failure kept; safe from several threads.
    void Fail(const std::string& message);
    bool Failed() const { return m_failed; }
    // Lists path as written by the gallery (once its list has been read).
    void Record(const std::string& path)
    {
        if (m_manifest) m_manifest->Add(path);
    }
    // The first sub-folder of the output folder that is a symbolic link; empty when none is.
    std::string LinkedSubfolder() const;
    // Whether path is one of the pictures of the run (the same file, whatever the path says;
    // a link at path is not, since a gallery replaces a link and never writes through it).
    bool IsSourceFile(const std::string& path) const;
    std::unique_ptr<CqvImage> Decode(int picture, int longestSide, CqvImageLoader& loader);
    [[nodiscard]] bool MakeInParallel(const std::vector<int>& items,
                                      const std::function<bool(int, CqvImageLoader&)>& make);
    [[nodiscard]] bool SaveFramed(CqvSaverJPEG& saver, std::unique_ptr<CqvImage> image,
                                  const BorderOptions& frame, const std::string& path);
    CqvImageHeader WrittenHeader(const std::string& path);
    // A button's picture (copied into the gallery) or its label, and the end of its cell.
    void AppendButtonFace(std::string& bar, const std::string& label, const std::string& picture);
    // A navigation picture's size, read once per run.
    CqvImageHeader NavigationPictureHeader(const std::string& picture);
    // Builds a navigation bar's text for a page (empty when it holds nothing).
    std::string IndexBar(int page, int pageCount);
    std::string PictureBar(int picture);
    // Bar pieces shared by both kinds of page; state tells what the bar holds so far (0
    // nothing, 1 buttons, 2 the list or the position).
    void AppendHomeButton(std::string& bar, int& state, const NavigationBarSettings& nav);
    // First, Prev, Next and Last to the targets' addresses; position is from 0 of count.
    void AppendSteps(std::string& bar, int& state, const NavigationBarSettings& nav, int position,
                     int count, const std::function<std::string(int)>& address, bool slide);
    void AppendListAndPosition(std::string& bar, int& state, const NavigationBarSettings& nav,
                               const std::string& listName,
                               const std::vector<std::pair<std::string, std::string>>& options,
                               int position) const;
    std::string FinishBar(std::string bar, int state) const;
    std::string Subfolder(int type) const;
    std::string UpToTarget() const;

    WebGallerySettings& m_settings;
    IWebGalleryPrompts& m_prompts;
    std::vector<std::string> m_files;
    std::vector<std::string> m_outputStems;
    std::vector<CqvImageHeader> m_headers;
    std::string m_generatorText;
    std::string m_charset;
    std::string m_startPagePath;
    std::string m_error;
    std::mutex m_errorMutex;
    std::atomic<bool> m_failed{false};
    std::unique_ptr<CGalleryManifest> m_manifest;
    // Device and inode of each picture of the run.
    std::set<std::pair<uint64_t, uint64_t>> m_sourceFiles;
    std::string m_indexExtension = ".html";
    std::string m_pageExtension = ".html";
    // A template is used only when it is named and has a web page's extension.
    bool m_indexTemplateOn = false;
    bool m_pageTemplateOn = false;
    bool m_overwriteNone = false;
    // A Yes for all this run: files the gallery did not write are replaced too.
    bool m_replaceAll = false;
    std::vector<std::string> m_kept;
    std::unique_ptr<CqvImageLoader> m_loader;
    // Sizes of the pictures and thumbnails this run wrote, by path; filled by several threads.
    std::mutex m_writtenMutex;
    std::map<std::string, std::pair<int, int>> m_written;
    std::map<std::string, std::string> m_copiedProps;
    std::map<std::string, CqvImageHeader> m_navigationHeaders;
    BorderOptions m_thumbnailFrame;
    BorderOptions m_pictureFrame;
};
