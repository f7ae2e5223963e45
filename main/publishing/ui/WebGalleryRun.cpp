/*
 * Carries out one gallery run as a worker job and reduces its outcome to a single result. The
 * window's thread sits in the progress window's loop while the job checks the settings, empties
 * folders, generates and gathers what an upload needs; the two sides exchange data through locals
 * of RunWebGallery captured by reference, read only once the job has ended. Questions travel the
 * other way, from the job to the window's thread through the job context. Messages about errors or
 * kept files and the transfer itself follow after the job.
 */
#include "main/publishing/ui/WebGalleryRun.h"

#include "framework/QvLocalization.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"

namespace {

// The prompts of a gallery inside its job: questions are asked on the window's thread.
class CWebGalleryJobPrompts : public IWebGalleryPrompts
{
public:
    // Both arguments are held by reference, so this object must not outlive the job function that
    // creates it on its stack.
    CWebGalleryJobPrompts(CWorker::CJobContext& context, CJobProgressWindow& job)
        : m_context(context), m_job(job)
    {
    }

    void StartProgress(int range) override { m_job.OpenProgress(m_context, range); }
    void SetProgressText(const std::string& text) override { m_job.ShowText(m_context, text); }
    void AdvanceProgress() override { m_job.Step(m_context); }
    void EndProgress() override { m_job.CloseProgress(m_context); }
    bool IsCancelled() override { return m_context.IsCancelled(); }

    GalleryOverwriteAnswer ConfirmOverwrite(const std::string& fileName) override
    {
        return AskGalleryOverwrite(m_context, m_job, fileName);
    }

private:
    CWorker::CJobContext& m_context;
    CJobProgressWindow& m_job;
};

}  // namespace

GalleryOverwriteAnswer AskGalleryOverwrite(CWorker::CJobContext& context, CJobProgressWindow& job,
                                           const std::string& name)
{
    // These values stand when the question is never shown: remembered stays 0, so the result is a
    // plain No and not NoToAll.
    int answer = IDNO;
    int remembered = 0;
    const bool asked = context.Call([&] {
        answer = ShowMessageText(job.Owner(), FormatResString(IDS_GALLERY_CONFIRM_OVERWRITE, name),
                                 MB_ICONWARNING, MB_YESNO,
                                 static_cast<int>(IDS_GALLERY_CONFIRM_OVERWRITE), true);
        // Read in the same call, straight after the box closes, so that the job touches the
        // message box's memory only on the window's thread.
        remembered =
            ClumMessageBox::GetRememberedAnswer(static_cast<int>(IDS_GALLERY_CONFIRM_OVERWRITE));
    });
    if (!asked || answer != IDYES)
        return remembered == IDNO ? GalleryOverwriteAnswer::NoToAll : GalleryOverwriteAnswer::No;
    // IDYES in both variables gives YesToAll; IDYES with nothing remembered gives Yes for this one
    // file.
    return remembered == IDYES ? GalleryOverwriteAnswer::YesToAll : GalleryOverwriteAnswer::Yes;
}

void ForgetGalleryOverwriteAnswer()
{
    // The key must be the id the question was asked with, or the answer would carry over into the
    // next run.
    ClumMessageBox::ForgetAnswer(static_cast<int>(IDS_GALLERY_CONFIRM_OVERWRITE));
}

WebGalleryRunResult RunWebGallery(QWidget* owner, WebGallerySettings& settings,
                                  const std::vector<std::string>& files,
                                  const WebGalleryRunRequest& request,
                                  const GalleryFolderUpload& upload, std::string* startPage)
{
    // Cleared first, so that each early return leaves no old path with the caller.
    if (startPage) startPage->clear();
    bool generated = false;
    // Stays false when the job's function never ran, which then counts as cancelled.
    bool started = false;
    std::string error;
    std::string page;
    std::vector<std::string> kept;
    // What the upload gets, gathered in the job so that the window's thread lists no folder.
    std::vector<std::string> outputFiles;
    std::string localBase, remoteFolder, startName;
    CJobProgressWindow job(owner);
    // The settings are the caller's: the window's thread leaves them alone while the job runs
    // (it only waits in the progress window's loop), and the job may switch on their overwrite
    // flag.
    job.Run([&](CWorker::CJobContext& context) {
        started = true;
        CWebGalleryJobPrompts prompts(context, job);
        CWebGalleryGenerator run(settings, files, prompts);
        // The check comes before any folder is emptied, so refused settings delete nothing.
        error = run.CheckSettings();
        if (!error.empty()) return;
        // Only the kinds this run makes are emptied: a request for thumbnails alone clears
        // GALLERY_THUMBS and leaves pages and pictures. The first failure ends the job before
        // anything is generated.
        if (settings.emptyFolders) {
            std::vector<int> types;
            if (request.indexPages || request.picturePages)
                types.insert(types.end(), {GALLERY_PAGES, GALLERY_PAGES2, GALLERY_PROPS});
            if (request.thumbnails) types.push_back(GALLERY_THUMBS);
            if (request.pictures) types.push_back(GALLERY_IMAGES);
            for (const int type : types)
                if (!run.EmptyFolder(type, &error)) return;
        }
        generated = run.Generate(request.indexPages, request.picturePages, request.thumbnails,
                                 request.pictures);
        if (generated && request.completed) generated = request.completed(run);
        // Read after the completed hook, so that an error the hook left in the generator is
        // reported too.
        error = run.Error();
        page = run.StartPagePath();
        kept = request.kept;
        kept.insert(kept.end(), run.KeptFiles().begin(), run.KeptFiles().end());
        // The callback transfers nothing. It copies its arguments into the outer locals, because
        // the generator is gone when the job ends and the transfer comes later.
        if (generated && request.upload)
            (void)run.Upload([&](const std::vector<std::string>& list, const std::string& base,
                                 const std::string& remote, const std::string& name) {
                outputFiles = list;
                localBase = base;
                remoteFolder = remote;
                startName = name;
                return true;
            });
    });
    // The remembered answer to the overwrite question holds for one run.
    ForgetGalleryOverwriteAnswer();
    // An error text outranks the flags, so it gives Refused whatever was generated.
    if (!error.empty()) {
        (void)ShowMessageText(owner, error, MB_ICONHAND, MB_OK);
        return WebGalleryRunResult::Refused;
    }
    // Without an error text, an incomplete run counts as cancelled, and kept files are not
    // reported.
    if (!started || !generated) return WebGalleryRunResult::Cancelled;
    if (!kept.empty()) {
        std::string list;
        for (const std::string& file : kept) list += "\n" + file;
        (void)ShowMessageText(owner, FormatResString(IDS_GALLERY_KEPT_FILES, list),
                              MB_ICONEXCLAMATION, MB_OK);
    }
    // Set before the upload, so the caller has the page even when the result is UploadFailed.
    if (startPage) *startPage = page;
    // An empty upload function counts as a failed upload.
    if (request.upload &&
        !(upload && upload(owner, outputFiles, localBase, remoteFolder, startName)))
        return WebGalleryRunResult::UploadFailed;
    return WebGalleryRunResult::Done;
}
