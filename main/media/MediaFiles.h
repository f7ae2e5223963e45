// How shows and movies reach the user's folder. Intermediate files (a screensaver before its
// installer wraps it, the movie an MPEG-1 or QuickTime-format build renders first, the side
// streams of an encoder) are made in a private work folder that only this user can reach and
// that goes with everything in it. The finished file replaces the user's through
// platform::AtomicFile: it is written or copied into a hidden temporary file beside the target
// and renamed over it only when whole, so a failure or a kill leaves the old file or none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"

namespace media {

// A fresh folder (mode 0700) in the program's private temporary folder, removed with its
// content when the object dies. Path() is empty when no folder could be made.
class CWorkFolder
{
public:
    CWorkFolder();
    ~CWorkFolder();
    CWorkFolder(const CWorkFolder&) = delete;
    CWorkFolder& operator=(const CWorkFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // name inside the folder ("" when there is no folder).
    std::string File(const std::string& name) const;

private:
    std::string m_path;
};

// Makes a write past the file-size limit (RLIMIT_FSIZE) fail with EFBIG, which the movie
// writers report, where the system would otherwise end the whole program with SIGXFSZ and
// leave its temporary files behind. Every program that writes movies calls it at its start.
void IgnoreFileSizeSignal();

// "<path>: <the system's reason>", for the messages that name a file that failed.
std::string FileFailureText(const std::string& path, int error);

// text with every mention of the work file internal replaced by shown, the file the user
// chose: messages never send the user looking for our work files.
std::string NamingFile(std::string text, const std::string& internal, const std::string& shown);
// text with every path of a file inside the work folder folder (up to the next blank, quote,
// colon or bracket) replaced by shown. A mention of the folder alone stays.
std::string NamingWorkFiles(std::string text, const std::string& folder, const std::string& shown);

// What killed builds had left beside their outputs and is now removed.
struct RemovedLeftovers
{
    std::vector<std::string> names;
    int64_t bytes = 0;
};
// Removes from folder the hidden temporary files of writers that were killed before they could
// rename them (platform::RemoveStaleTemporaries: only our name form, only the user's files
// whose writer of this host has ended), and says which went and how many bytes they held, so
// that the user can be told when a large one went.
RemovedLeftovers RemoveKilledBuildLeftovers(const std::string& folder);

// Opens file after removing what killed runs left beside its target. False with reason set
// ("<target>: <why>") when the target may not be replaced or no temporary file can be made.
[[nodiscard]] bool OpenOutput(platform::AtomicFile& file, std::string& reason);

// Commits a file that a library wrote by the temporary file's name (a muxer, an encoder):
// what it wrote reaches the disk even if the library made the file anew under that name, then
// the temporary file replaces the target. False with reason set on failure (the target as it
// was, the temporary file gone).
[[nodiscard]] bool CommitWrittenByName(platform::AtomicFile& file, std::string& reason);

// Copies the finished file into place at target through an AtomicFile with options. False with
// reason set (naming the file that failed) when the finished file cannot be read or the target
// cannot be written; the target then stays as it was.
[[nodiscard]] bool PlaceFinishedFile(const std::string& finished, const std::string& target,
                                     const platform::AtomicFileOptions& options,
                                     std::string& reason);

}  // namespace media
