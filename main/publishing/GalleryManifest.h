// What a gallery wrote: the list of the files each generation of a gallery put into its output
// folder, kept in that folder under a hidden name. A gallery empties its folders and uploads
// itself from this list only, so that a user's own files in the same folders (the originals
// being published, notes, a saved layout) are never deleted or sent. Each entry keeps the
// file's identity as written (device, inode, size, modification time): a file that has been
// replaced or changed since is the user's again and is left alone. The format is in
// docs/gallery-manifest.md.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CqvImage;
class CqvSaverJPEG;

// How the user answered whether an existing file is replaced; the "All" answers hold for the
// rest of the run.
enum class GalleryOverwriteAnswer
{
    Yes,
    No,
    YesToAll,
    NoToAll,
};

class CGalleryManifest
{
public:
    // The list's file name in the output folder.
    static constexpr const char* kFileName = ".lumbra-gallery";

    // A list for the gallery whose output folder is target (with or without a trailing "/").
    explicit CGalleryManifest(const std::string& target);

    // Reads the list kept in the output folder; a folder without one has an empty list. False,
    // with the message in error, when the list exists but cannot be read; lines that are no
    // entry (damaged, or naming a place outside the output folder) are passed over.
    [[nodiscard]] bool Load(std::string* error = nullptr);
    // Writes the list (the entries whose files are still the ones written) through a temporary
    // file; a gallery that owns nothing leaves no list behind. False with the message in error.
    [[nodiscard]] bool Save(std::string* error = nullptr);

    // Records that the gallery has just written path (a file below the output folder), with
    // the identity it has now; complete when it is written as part of a generation that has
    // completed already. Safe from several threads. Paths outside the folder are ignored.
    void Add(const std::string& path, bool complete = false);
    // The files added since the list was read belong to a generation that completed.
    void MarkComplete();
    // Whether path is a file the gallery wrote and that has not changed since.
    bool Owns(const std::string& path) const;
    // Deletes the files of folder (not of its sub-folders) that the gallery owns; every other
    // file stays. Entries of files that are gone or changed are dropped. False, with the
    // message in error, when a file could not be deleted.
    [[nodiscard]] bool RemoveOwnedIn(const std::string& folder, std::string* error = nullptr);
    // The files the gallery owns, full paths in byte order; with completeOnly only those that
    // a generation wrote that completed (not the leftovers of a cancelled or failed run).
    std::vector<std::string> OwnedFiles(bool completeOnly = false) const;

    const std::string& Target() const { return m_target; }
    std::string Path() const { return m_target + kFileName; }

private:
    struct Identity
    {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t seconds = 0;
        int64_t nanoseconds = 0;
        bool operator==(const Identity&) const = default;
    };
    struct Entry
    {
        Identity identity;
        bool complete = false;
    };
    static bool Read(const std::string& path, Identity& identity);
    // The path below the output folder; empty for one outside it.
    std::string Relative(const std::string& path) const;
    bool OwnsLocked(const std::string& relative) const;

    std::string m_target;
    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;
    std::vector<std::string> m_added;
};

// The message of a gallery file that could not be written: the file and the system's reason.
std::string GalleryWriteError(const std::string& path, int error);
// Writes bytes to path through a temporary file; false with the errno value in error.
[[nodiscard]] bool WriteGalleryFile(const std::string& path, const std::string& bytes, int& error);
// Saves image as a JPEG file at path through a temporary file; false with the errno value in
// error (EIO when the encoder gave no reason).
[[nodiscard]] bool SaveGalleryJpeg(CqvSaverJPEG& saver, const CqvImage* image,
                                   const std::string& path, int& error);
// Copies source to target (replaced whole, through a temporary file); false with the errno
// value in error. A link at target gives way to the copy, like every gallery output.
[[nodiscard]] bool CopyGalleryFile(const std::string& source, const std::string& target,
                                   int& error);
// Whether something (a file, a folder, a link even to nothing) is at path; a link is not
// followed.
bool GalleryPathTaken(const std::string& path);
// The first folder on the way from base down through the pieces of relative ("a/b") that is a
// symbolic link, as a full path; empty when none is. base itself (the folder the user chose)
// may be a link. A gallery writes nothing through such a folder: it would land outside the
// gallery.
std::string GalleryLinkedFolder(const std::string& base, const std::string& relative);
