// Writing files to a disc or to a disc image file: the checks made before a burn starts, the
// list of drives, and the burn and blanking jobs, which run over the disc writer module
// (DiscModule.h) on the caller's worker thread.
#pragma once

#include <string>
#include <vector>

#include "main/media/DiscModule.h"

namespace disc {

// A drive the user can choose: libburn's address ("/dev/sr0", or "stdio:" and the path of an
// image file) and the text shown for it.
struct DiscDrive
{
    std::string address;
    std::string name;
};

// Limits of the disc format: the label of a Joliet disc holds 16 characters and a Joliet name
// 64 UTF-16 units; a source path must be one the system can open.
inline constexpr size_t kMaxLabelLength = 16;
inline constexpr size_t kMaxNameUnits = 64;
inline constexpr size_t kMaxSourcePath = 4095;
// The label written when the user leaves it empty.
inline constexpr const char* kDefaultLabel = "lumbra";

struct BurnRequest
{
    std::string driveAddress;
    std::vector<std::string> files;
    std::string label;
    bool append = false;
    bool finalize = true;
};

// Why a request cannot be burnt: the number of its message and the name or path it names; a
// textId of 0 means it can.
struct RequestFault
{
    int textId = 0;
    std::string subject;
};

// The label's length in characters (UTF-8 text).
size_t LabelLength(const std::string& label);
// Checks the request's files: each exists, is not the image file burnt to, its path and disc
// name fit the format, and no two of them have the same name on the disc.
RequestFault CheckBurnRequest(const BurnRequest& request);

// Image files named as drives: the paths of value (separated by ':'), each given as a "stdio:"
// drive. A setting or the environment variable LUMBRA_BURN_IMAGE names them; real drives come
// from ScanDrives.
std::vector<DiscDrive> ImageFileDrives(const std::string& value);
// Whether the address names an image file rather than a real drive. An image file is never
// closed: like a rewritable medium without a closed state, it takes every later session at an
// address of its own, so a burn to it always leaves it open for more.
bool IsImageFileDrive(const std::string& address);

// Whether the disc writer module loads; false (with the reason on standard error) when not.
bool DiscWriterAvailable();
// The machine's writable drives; false, error set, when the scan failed. Takes seconds: call on
// a worker.
bool ScanDrives(std::vector<DiscDrive>& drives, std::string& error);
// Burns the request; a discmodule::Result, error set on failure (for kResultNoSpace the whole
// message, naming the files that do not fit). An image file keeps its old content unless the
// burn succeeded. Call on a worker.
int Burn(const BurnRequest& request, discmodule::Listener& listener, std::string& error);
// Fast blanking of the rewritable disc in the drive, or emptying of an image file drive that
// holds a disc image; a discmodule::Result.
int EraseDisc(const std::string& driveAddress, discmodule::Listener& listener, std::string& error);

}  // namespace disc
