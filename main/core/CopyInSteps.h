// Copying a file in steps that can be stopped: CopyFileTo (main/core/FileHelpers.h) for work
// that runs on a worker and must answer a Cancel within a fraction of a second.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

// How many of the source's first bytes a copy hands back on request: enough for the EXIF block
// of a camera picture, which sits at the start of the file.
inline constexpr size_t kCopyHeadBytes = 65536;

// CopyFileTo in steps of a few megabytes: between two steps goOn gets the bytes copied so far
// (a file copied in one step is not asked about); when it returns false the copy stops, its
// temporary file is removed and errno is ECANCELED. head, when given, receives the source's
// first bytes (up to kCopyHeadBytes) read from the copy's own open file. Everything else as
// CopyFileTo.
bool CopyFileInSteps(const std::string& source, const std::string& target, bool failIfExists,
                     const std::function<bool(uint64_t copied)>& goOn, std::string* head = nullptr);

// A complete copy that waits under a hidden temporary name beside its destination until it is
// put in place: a copy made ahead of its turn. The temporary stays open (and so locked) while
// it waits, so that no clean-up of a killed run's leftovers takes it for one; the destructor
// removes a copy that was never put in place.
class CStagedCopy
{
public:
    CStagedCopy() = default;
    ~CStagedCopy() { Drop(); }
    CStagedCopy(const CStagedCopy&) = delete;
    CStagedCopy& operator=(const CStagedCopy&) = delete;

    // Copies source into a temporary beside target (target's own name when it is a folder:
    // the source's name inside it) as CopyFileInSteps does, without putting it in place. False
    // with errno set, and nothing left behind, on failure, when goOn stopped it, or (EEXIST)
    // with failIfExists when the destination exists already.
    bool Make(const std::string& source, const std::string& target, bool failIfExists,
              const std::function<bool(uint64_t copied)>& goOn, bool wantHead);
    // Renames the copy to its destination (with failIfExists never over an existing file).
    // False with errno set when it could not be put there, and the copy is gone either way.
    bool Place(bool failIfExists);
    // Removes a copy that was not put in place.
    void Drop();

    bool IsMade() const { return m_file >= 0; }
    const std::string& Source() const { return m_source; }
    const std::string& Destination() const { return m_destination; }
    const std::string& Head() const { return m_head; }
    // Whether the source still is the file that was copied (same size and modification time).
    bool SourceUnchanged() const;

private:
    int m_file = -1;
    std::string m_source, m_destination, m_temporary, m_head;
    off_t m_sourceSize = 0;
    struct timespec m_sourceModified
    {
    };
};
