// The serial camera's frames: counting and listing the frames of the current folder, fetching
// a frame's picture or thumbnail into a file, deleting a frame, and reading the shooting time
// that some cameras keep in the picture's APP12 segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct eph_iob;

// One frame of the camera as a listing sees it.
struct SerialFrame
{
    int32_t frame = 0;     // the camera's number of the frame, from 1 within its folder
    int32_t size = 0;      // picture size in bytes
    std::string source;    // folder path and file name with "/" separators: "/DCIM/100ABCDE/X.JPG"
    std::time_t date = 0;  // shooting time
    bool dateValid = false;  // false when the camera gave no usable time
};

using SerialFrameList = std::vector<SerialFrame>;

// What camera_fetch_frame takes off the camera.
enum CameraFrameKind : int
{
    CameraFramePicture = 0,
    CameraFrameThumbnail = 1
};

// The largest picture a fetch accepts from a camera; a camera that sends more is broken.
inline constexpr size_t kCameraMaxFrameBytes = 256u * 1024u * 1024u;

// The frame count of the current folder (the larger of registers 10 and 40), or -1.
long camera_count_frames(eph_iob* session);
// Appends the frames of the current folder, which is path, to frames. 0, or -1 when the frames
// cannot be counted; a frame that cannot be selected or summarised ends the listing early with
// the frames found so far.
int camera_list_folder(eph_iob* session, const std::string& path, SerialFrameList* frames);
// Fetches frame arguments[0] (decimal text) of the current folder, its picture or thumbnail,
// into the file arguments[1]; an existing folder there gets a name made from the shooting day.
// The file appears only when complete: a failed fetch leaves nothing behind, and data shorter
// than the size the camera announced (register 12 or 13) fail it. 0 or -1.
int camera_fetch_frame(eph_iob* session, const std::vector<std::string>& arguments,
                       CameraFrameKind kind);
// Why the last camera_fetch_frame could not write its file (an errno value); 0 when it wrote
// it or failed for another reason (the camera).
int camera_fetch_write_error();
// Whether the last camera_fetch_frame failed because the camera sent fewer bytes than it
// announced; then true with both counts.
bool camera_fetch_shortfall(size_t* received, size_t* announced);
// Deletes frame arguments[0] (decimal text) of the current folder; the camera renumbers the
// frames after it. 0, or -1 (without a command for a number below 1).
int camera_delete_frame(eph_iob* session, const std::vector<std::string>& arguments);

// The receive buffer a fetch starts with for an expected length: whole 2048-byte blocks with
// at least one block to spare.
long camera_fetch_buffer_size(long expected);

// The first APP12 segment of JPEG data: 0 with the offset and length of its data, or -1 (and
// length 0) when there is none.
int a12scan(const uint8_t* buffer, size_t length, size_t* segmentOffset, size_t* segmentLength);
// The value of key in an APP12 segment ("key=value" lines after a leading zero-terminated
// name); false when no line holds it.
bool a12lookup(const std::string& key, const uint8_t* segment, size_t length, std::string* value);

// A free name for a fetched frame in folder: "MMDD_NNN.jpg" for a picture ("-" for a
// thumbnail), the month and day of the shooting time in local time (1 January when unknown)
// and the first index from 001 to 999 not yet taken. Empty when all 999 are taken.
std::string fnames(const std::string& folder, std::time_t when, bool whenKnown,
                   CameraFrameKind kind);
// The time as "%a %b %d %H:%M:%S %Y %Z" in local time (local) or "%a %b %d %H:%M:%S %Y" in
// universal time; "N/A" when unknown (all bits set).
std::string ctimez(std::time_t when, bool local);
