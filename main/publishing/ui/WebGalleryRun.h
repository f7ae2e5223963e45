// A web gallery run from a gallery window: the output folders emptied when the settings ask for
// it, the gallery generated as a job of the worker behind a progress window whose Cancel stops
// it within a moment, the overwrite question as a message box over the window, and the upload
// afterwards when the user asked for one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "main/core/ui/JobProgressWindow.h"
#include "main/publishing/WebGalleryGenerator.h"

class QWidget;

// The folder upload of the publishing windows (FTP): the window it reports over, the files, the
// local folder they lie in, the remote folder and the page offered afterwards.
using GalleryFolderUpload = std::function<bool(
    QWidget* owner, const std::vector<std::string>& files, const std::string& localBase,
    const std::string& remoteFolder, const std::string& page)>;

// What a run makes; all of it by default.
struct WebGalleryRunRequest
{
    bool indexPages = true;
    bool picturePages = true;
    bool thumbnails = true;
    bool pictures = true;
    // Upload the gallery's files once the gallery is complete (never after a cancel or a
    // failure): only what its generations wrote, none of the other files of its folder.
    bool upload = false;
    // Files of the user's that the caller kept before the run (the wizard's layout at its
    // name), named with the run's own kept files in the message after it.
    std::vector<std::string> kept;
    // Runs in the job after a complete generation, before the upload (a style's own files are
    // copied into the gallery here); false ends the run as failed, with the generator's error.
    std::function<bool(CWebGalleryGenerator&)> completed;
};

enum class WebGalleryRunResult
{
    Done,
    Cancelled,
    // The settings were refused, a folder could not be emptied or a file could not be
    // written; the user was told why.
    Refused,
    UploadFailed,
};

// Runs one gallery over owner and returns once it has ended; owner's events go on meanwhile.
// startPage receives the start page written (empty when none was). A remembered answer to the
// overwrite question lasts for this run only. Files of the user's that were kept in place of the
// gallery's are named in a message after the run.
WebGalleryRunResult RunWebGallery(QWidget* owner, WebGallerySettings& settings,
                                  const std::vector<std::string>& files,
                                  const WebGalleryRunRequest& request,
                                  const GalleryFolderUpload& upload, std::string* startPage);

// The overwrite question of a gallery job, asked over the job's window on the window's thread:
// name is what the question calls the file. The box that remembers the answer gives the "All"
// answers; a question the job could not ask (it was cancelled first) keeps the file. The caller
// forgets the remembered answer when its run ends (ForgetGalleryOverwriteAnswer).
GalleryOverwriteAnswer AskGalleryOverwrite(CWorker::CJobContext& context, CJobProgressWindow& job,
                                           const std::string& name);
void ForgetGalleryOverwriteAnswer();
