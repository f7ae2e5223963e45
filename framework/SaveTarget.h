// The file a saver writes: the savers' face of the one atomic replace (platform/AtomicFile.h).
#pragma once

#include <cstdio>
#include <string>

#include "platform/AtomicFile.h"

// Open creates a fresh temporary file in the target's folder, the encoder writes into it, and
// Commit flushes it to disk and renames it over the target. The temporary file is removed
// when the object dies uncommitted, so a failed or abandoned write leaves the folder as it
// found it; one that a killed process left is recognised by platform::RemoveStaleTemporaries.
// A symbolic link at the target is treated as links says: a new picture takes the link's place
// and the one it named stays; a picture changed in place is written where the link points and
// the link stays. A replaced picture keeps its permission bits, a new one gets the usual ones
// under the umask.
//
// Given a replacement that its owner has opened, the target writes into that one instead:
// Commit then only flushes what was written, and the owner decides whether and when it
// replaces its target. That is how a picture built in several steps (pixels, then EXIF and
// IPTC) replaces its file once.
class CqvSaveTarget
{
public:
    CqvSaveTarget(std::string path, platform::Links links, platform::AtomicFile* into = nullptr);

    // False when the folder is missing or not writable, when the target exists but is not a
    // regular file, or when it is read-only (no write permission bit at all, or not writable
    // by this process): a read-only picture is never replaced, not even by root. With an
    // owner's replacement: whether that one is open.
    [[nodiscard]] bool Open();
    // A stdio stream on the temporary file (made on first call and kept); null before Open.
    FILE* File() { return m_file->Stream(); }
    // A duplicate descriptor of the temporary file for libraries that close what they are
    // given (libtiff, giflib); -1 on failure. The caller's library owns the duplicate.
    int DuplicateDescriptor() const { return m_file->DuplicateDescriptor(); }
    const std::string& TemporaryPath() const { return m_file->TemporaryPath(); }
    // Flushes, syncs, closes and renames the temporary file over the target; false (and the
    // temporary file removed) when any step fails. Only the first call does anything. With an
    // owner's replacement: flushes what went through the stream, false when that fails.
    [[nodiscard]] bool Commit();

private:
    platform::AtomicFile m_own;
    platform::AtomicFile* m_file;
};
