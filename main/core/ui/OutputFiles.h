// Output files of the batch and editing tools: saving a picture after asking for its name and
// format, and turning pictures upright by their EXIF orientation. The naming rule of the files
// they write is in main/core/OutputNaming.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CJobProgressWindow;
class CqvImage;
class QWidget;
struct QvRotateFailure;

// Asks for a file name and a picture format (format codes of CqvImageHeader: 1 BMP, 2 JPEG,
// 3 PNG, 4 TIFF, 5 GIF; 0 takes the image's own format, JPEG when it has none) and writes the
// image with that format's saver. path holds the proposed name and receives the chosen one,
// with the format's extension appended when the chosen name lacks it. For JPEG the quality
// dialog is shown first and the stored quality used whatever it answers; with callerWrites
// nothing is written (nor the quality asked) and the caller writes the file itself, in the
// chosen format. Returns the format code written (or chosen), or 0 when the user cancelled or
// the picture could not be written; writeFailed, when given, tells the two apart (true only
// when a chosen file could not be written). Callers show their own message for a failed write.
[[nodiscard]] int SaveImageWithDialog(const CqvImage& image, int format, std::string& path,
                                      uint32_t titleId, QWidget* owner, bool callerWrites,
                                      bool* writeFailed = nullptr);

// Called on the run's thread after each file that was turned; false stops the run after that
// file.
using AutoRotateCallback = bool (*)(const std::string& path, void* context);

// Turns each picture upright by its EXIF orientation (losslessly for JPEG), then rebuilds its
// EXIF thumbnail, sets its orientation to 1 and puts its file times back. Pictures without an
// orientation, or upright already, are left untouched. A JPEG whose sides are not whole JPEG
// blocks cannot be turned without loss: at the first of them the user is asked once whether
// all such pictures are compressed again (at the stored JPEG quality). The run is a job of a
// worker under a progress window over owner, whose Cancel stops it before the next file; the
// window's thread answers meanwhile, and the call returns once the run has ended (as
// CJobProgressWindow::Run). Pictures that were turned but whose EXIF block could not be
// written back (so their tag still asks for the turn), and pictures left as they were stored
// (not to be compressed again, or whose turn failed), are listed in a message at the end.
void AutoRotateImages(const std::vector<std::string>& files, QWidget* owner,
                      AutoRotateCallback callback, void* context);
// The same as a job of job, whose progress window goes over its owner.
void AutoRotateImages(CJobProgressWindow& job, const std::vector<std::string>& files,
                      AutoRotateCallback callback, void* context);

// What became of one picture of such a run.
enum class AutoRotateOutcome
{
    // Nothing asked for a turn (no orientation, upright already, no picture, read-only).
    Untouched,
    Turned,
    // Its orientation asks for a turn that was not made: it cannot be turned without loss and
    // was not to be compressed again, or compressing it again failed. The file is as it was.
    LeftTurned,
    // The question was answered with a stop: the file is as it was and the run ends.
    Stopped,
};

// Asked, on the caller's thread, for a JPEG that cannot be turned without loss: an answer of
// QvRotateAnswer (imaging/jpeg/QvJpegTransform.h): compress it again at quality, skip it (it
// stays as it was) or stop the run.
using NotLosslessQuestion = std::function<int(const std::string& path, int32_t& quality)>;

// One picture of that run, touching no window (a worker's job may call it). tagNotReset tells
// that a turned picture's EXIF block could not be written back. Without a question, a picture
// that cannot be turned without loss is left turned.
// A picture whose turn was tried but failed is left turned, and failure (when given) receives
// why; a read-only one the caller left alone is untouched.
AutoRotateOutcome AutoRotateImage(const std::string& path, bool& tagNotReset,
                                  const NotLosslessQuestion& notLossless,
                                  QvRotateFailure* failure = nullptr);
// The line that names a picture that could not be turned and why ("path: the file is
// read-only.").
std::string TurnFailureText(const std::string& path, const QvRotateFailure& failure);
// The message at the end of a run that lists the turned pictures whose tag was not reset.
void ShowOrientationNotReset(const std::vector<std::string>& paths, QWidget* owner);
// The message at the end of a run that lists the pictures it left turned.
void ShowLeftTurned(const std::vector<std::string>& paths, QWidget* owner);
