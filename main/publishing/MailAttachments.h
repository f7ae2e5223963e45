// Preparing the composer's pictures as attachments: each picture is sent as it is, converted to
// JPEG, or fitted into a box and converted, into a temporary folder of its own. Runs as a job of
// a worker; the caller owns the result and removes its folder when done.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/Worker.h"

struct MailOptions;

// What the preparation does with each picture's result.
enum class MailPrepareMode
{
    // Only the sizes: every prepared file is deleted once measured.
    Measure,
    // Files to send over SMTP or to preview: converted pictures are written to the temporary
    // folder; with "send originals" the pictures are used where they are.
    Send,
    // Files for the desktop's mail program, which shows them under their file names: every
    // picture, an original too, is placed in a folder of the user's cache under its attachment
    // name. The mail program may read them long after the hand-off, so that folder stays after
    // a successful hand-off (the next hand-off removes such folders once they are a day old).
    HandOff,
};

// The picture options of the composer that the preparation uses.
struct MailPictureOptions
{
    int32_t action = 2;      // MailAction
    int32_t boxSize = 1024;  // the box side for kMailResizeToJpeg
    int32_t jpegQuality = 70;

    static MailPictureOptions From(const MailOptions& options);
};

struct MailPreparedPicture
{
    // The picture of the composer's list.
    std::string source;
    // The name it is attached under: the file's name (with ".jpg" once converted), unique in
    // this preparation ignoring case ("IMG_0001-2.jpg" for the second "IMG_0001.JPG").
    std::string name;
    // The file to attach (empty in Measure mode).
    std::string path;
    uint64_t size = 0;
    // The index of the picture in the composer's list.
    size_t index = 0;
};

struct MailAttachments
{
    // The prepared pictures, in the list's order.
    std::vector<MailPreparedPicture> pictures;
    // The pictures that could not be read, loaded or written, or are empty files: left out.
    std::vector<std::string> failed;
    // The sizes of the prepared files, summed.
    uint64_t totalBytes = 0;
    // The user cancelled: pictures holds what was prepared until then. A cancelled preparation
    // sends nothing: its owner only removes the folder.
    bool cancelled = false;
    // The temporary folder that holds the prepared files (empty when none was made).
    std::string folder;

    // Attachment name -> prepared file, in byte order of the names.
    std::map<std::string, std::string> Map() const;
    // Deletes the temporary folder with everything in it; the owner calls it when done (after a
    // hand-off only when it failed).
    void RemoveFolder();
};

// Follows a preparation from its thread.
class IMailPrepareProgress
{
public:
    virtual ~IMailPrepareProgress() = default;
    // done of total pictures handled.
    virtual void Step(size_t done, size_t total) = 0;
    // Read between pictures and between the steps of one (decoding, fitting, encoding), and
    // from a watching thread while a picture decodes: it must be safe to call from any thread.
    virtual bool Cancelled() = 0;
};

// Prepares pictures per options. Pictures that fail are listed in failed, never reported
// otherwise. Returns when done or within a second of a cancel.
MailAttachments PrepareMailAttachments(const std::vector<std::string>& pictures,
                                       const MailPictureOptions& options, MailPrepareMode mode,
                                       IMailPrepareProgress& progress);
// The same inside a worker job: progress goes out through the context's ReportProgress (done
// pictures of the total), and the job's cancel stops it.
MailAttachments PrepareMailAttachments(CWorker::CJobContext& context,
                                       const std::vector<std::string>& pictures,
                                       const MailPictureOptions& options, MailPrepareMode mode);

// Writes the picture at source as a JPEG at target per options (fitted into the box for
// kMailResizeToJpeg, never enlarged). False when the source cannot be loaded or the target not
// written.
bool ConvertMailPicture(const std::string& source, const std::string& target,
                        const MailPictureOptions& options,
                        IMailPrepareProgress* progress = nullptr);
