// The engine of the show builder: preparing the chosen pictures (decoded, fitted, written as
// JPEG with their comment), estimating the size of the show, the CD conventions (8.3 names and
// autorun.inf), and writing the show itself: the player program filled with the prepared
// files, the music and the show's name, followed by the show's settings; a PDF show; a
// screensaver wrapped in its installer. Everything here runs on a worker: it polls the job's
// cancel flag at least once per picture and includes nothing of the widget kit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/Worker.h"
#include "main/media/ShowOptions.h"
#include "showformat/ShowPayload.h"

// The screen the show is built for (PDF pages take its size).
struct ShowScreen
{
    int width = 1024;
    int height = 768;
};

// Asked between the steps of one picture and from a watching thread while it decodes: must be
// safe to call from any thread. Null: never cancelled.
using ShowCancelled = std::function<bool()>;

// The longer side a picture of width x height gets, and whether it is resized at all: a PDF
// picture larger than the screen is always fitted to it; otherwise pictures are resized only
// when the options say so. Never enlarged (the caller's resize keeps smaller pictures).
struct ShowFit
{
    bool resize = false;
    int length = 0;
};
ShowFit FitShowPicture(const ShowOptions& options, int width, int height, ShowScreen screen);

// Prepares one chosen file into a new temporary file: a picture becomes a JPEG at the options'
// quality (with its EXIF comment when asked), a movie is copied unchanged for the program
// shows. Empty when the file is neither, cannot be read or the preparation was cancelled.
std::string PrepareShowPicture(const std::string& source, const ShowOptions& options,
                               ShowScreen screen, const ShowCancelled& cancelled = {});

struct PreparedShow
{
    // The prepared files in the order of the chosen files (empty when not kept).
    std::vector<std::string> files;
    // The chosen files that could not be prepared.
    std::vector<std::string> failed;
    // The estimate: the program, the prepared files and, for the program shows, the music and
    // the masks of the active custom transitions.
    int64_t totalBytes = 0;
    bool cancelled = false;

    // Deletes the prepared files still listed.
    void DeleteFiles();
};

// The active custom transitions (mask bitmap and resize flag) in list order, read on the
// window's thread where the list lives; the build carries them to the worker.
std::vector<media::PayloadMaskSource> ActiveShowMasks();

// Prepares every chosen file in order, reporting one step per file. Without keep each file is
// deleted once measured. After a cancel the files prepared so far stay listed (keep) for the
// caller to delete.
PreparedShow PrepareShowPictures(CWorker::CJobContext& context,
                                 const std::vector<std::string>& files, const ShowOptions& options,
                                 ShowScreen screen, bool keep, int64_t programSize,
                                 const std::vector<media::PayloadMaskSource>& masks = {});

// The CD form of a file name: blanks removed from the base name, which is cut to 8 characters,
// and the extension cut to 4 with its point. The path comes back unchanged when it already fits.
std::string CdFileName(const std::string& path);
// Writes autorun.inf beside output, naming it to open and as the icon; an autorun.inf there is
// replaced whole (the caller asked first). False, with reason naming the file and the cause,
// when it cannot be written.
bool WriteAutorun(const std::string& output, std::string* reason = nullptr);

// The size key of a show kind: the type, negated for the CD form or the installer.
int ShowSizeKey(int type, bool extraData);
// The size a show's program adds (compressed when the compressor is there), measured once per
// key and process; 0 for PDF shows and when the program is missing.
int64_t ShowProgramSize(int key);

// Compresses the program at path in place with UPX, leaving its resources as they are. False,
// the file unchanged, when UPX is missing or fails (Debian 12 has none).
bool CompressProgramUpx(const std::string& path);

// What one build writes.
struct ShowBuildRequest
{
    ShowOptions options;
    // The file to write: the show, or for a screensaver with installer the installer (the
    // screensaver is built in a private work folder, named as the installer with ".scr").
    // A file there is replaced only by the whole new one.
    std::string output;
    // The prepared files, in order; each is deleted once it is inside the show.
    std::vector<std::string> prepared;
    ShowScreen screen;
    // The custom transitions' masks the show carries when it uses transitions.
    std::vector<media::PayloadMaskSource> masks;
    // A test run writes no autorun.inf and no installer.
    bool testRun = false;
    // The user agreed that an autorun.inf beside the CD show is replaced; without it an
    // existing one stops the build before anything is written.
    bool replaceAutorun = false;
};

struct ShowBuildResult
{
    bool built = false;
    // The program was compressed (false: it works uncompressed).
    bool compressed = false;
    // The number of pictures and movies inside the show.
    int files = 0;
    // A text for the user when the build failed, naming the cause.
    std::string error;
};

// Writes the show of the request. A show is built only with all its prepared files and, when it
// plays music, its music; any failure removes what the build made, leaves the file that was at
// the output as it was, and names the cause.
ShowBuildResult BuildShowFile(const ShowBuildRequest& request, const ShowCancelled& cancelled = {});
