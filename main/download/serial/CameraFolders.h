// The serial camera's folder tree: finding its folders when the port is opened, walking them,
// changing into one, and the session callbacks the serial back-end installs. Camera paths use
// "\" inside the protocol and begin at the root "\"; "/" is read as a separator too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct eph_iob;

// The deepest folder level the walk enters (the root is level 0).
inline constexpr int kCameraMaxDepth = 10;
// The longest camera path a change of folder accepts.
inline constexpr size_t kCameraMaxPath = 255;
// The longest folder name taken from the camera.
inline constexpr size_t kCameraMaxFolderName = 254;
// DCF numbers folders and files in a folder up to 999 and 9999: a camera that claims more
// sub-folders or frames in one folder is not believed beyond these.
inline constexpr long kCameraMaxSubFolders = 9999;
inline constexpr long kCameraMaxFrames = 9999;

// Called once per folder of the walk with the folder's path, the camera standing in it; a
// nonzero result ends the walk with that result.
using CameraFolderFunction = std::function<int(eph_iob* session, const std::string& path)>;

// Finds out whether the camera has folders and moves into the first non-root folder that
// holds frames (or stays in the root). 0 or -1. The folder mode is switched on the first time a
// camera accepts a change into the root and stays on for the rest of the process.
int camera_init_folders(eph_iob* session);
// Calls function for path and, in folder mode, for every folder below it, depth first. 0, -1
// or the first nonzero result of the function.
int camera_descend(eph_iob* session, int depth, const std::string& path,
                   const CameraFolderFunction& function);
// Changes into the folder path (components separated by "\" or "/", empty ones ignored, a
// leading separator starting from the root). 0 or -1; -1 without folder mode.
int camera_chdir(eph_iob* session, const std::string& path);

// Whether the camera of this process has folders (see camera_init_folders).
bool camera_folder_mode();
// Forgets the folder mode, as a new process would: for tests that connect several cameras.
void camera_reset_folder_mode();

// A folder name as the camera gave it (register 84), made safe to be one component of a
// camera path and of the folders a download makes: cut at the first NUL and to the longest
// name, trailing blanks removed. Empty when nothing usable is left, or when the name holds a
// separator or is "." or "..", which would point elsewhere than into the folder.
std::string camera_folder_name(const uint8_t* data, size_t length);

// Where the diagnostics of the camera layer go. They are traces for the developer, never shown
// to the user: by default the standard output and error streams. error tells which of the two.
using CameraTraceSink = std::function<void(bool error, const std::string& text)>;
// Null restores the standard streams.
void camera_set_trace_sink(CameraTraceSink sink);
// verbose adds traces of register results and time-outs; quiet leaves out the progress notes
// and the warnings about odd cameras. The program runs with both off.
void camera_set_trace_flags(bool verbose, bool quiet);
bool camera_trace_verbose();
bool camera_trace_quiet();
// Writes one diagnostic (printf style) to the sink.
void camera_trace(bool error, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The session's error callback: "Error %d: %s\n" on the error stream, time-outs (10002) only
// when verbose. The last error is kept for the caller.
void si_error_callback(int code, const std::string& text);
// The code and text of the last error si_error_callback received; 0 and "" after a reset.
int si_last_error_code();
std::string si_last_error_text();
void si_reset_last_error();
// The session's store callback: appends a packet of a picture being fetched to the fetch's data
// (see camera_fetch_frame). 0, or -1 when no fetch is running or the picture grows beyond any
// size a camera can hold.
int si_store_callback(const uint8_t* data, size_t length);
