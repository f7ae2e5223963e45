// The safe way to replace a user's file: write a temporary file in the target's folder, then
// flush it to disk and rename it over the target only when complete.
#pragma once

#include <cstdio>
#include <string>

// The file a saver writes: Open creates a fresh temporary file in the target's folder, the
// encoder writes into it, and Commit flushes it to disk and renames it over the target. The
// temporary file is removed when the object dies uncommitted, so a failed or abandoned write
// leaves the folder as it found it; one that a killed process left is recognised by
// RemoveStaleTemporaries (FileUtils.h).
class CqvSaveTarget
{
public:
    explicit CqvSaveTarget(std::string path);
    ~CqvSaveTarget();
    CqvSaveTarget(const CqvSaveTarget&) = delete;
    CqvSaveTarget& operator=(const CqvSaveTarget&) = delete;

    // False when the folder is missing or not writable, when the target exists but is not a
    // regular file, or when it is read-only (no write permission bit at all, or not writable
    // by this process): a read-only picture is never replaced, not even by root.
    bool Open();
    // A stdio stream on the temporary file (made on first call and kept); null before Open.
    FILE* File();
    // A duplicate descriptor of the temporary file for libraries that close what they are
    // given (libtiff, giflib); -1 on failure. The caller's library owns the duplicate.
    int DuplicateDescriptor() const;
    const std::string& TemporaryPath() const { return m_tempPath; }
    // Flushes, syncs, closes and renames the temporary file over the target; false (and the
    // temporary file removed) when any step fails. Only the first call does anything.
    bool Commit();

private:
    void Discard();

    std::string m_target;
    std::string m_tempPath;
    int m_fd = -1;
    FILE* m_file = nullptr;
    bool m_done = false;
};
