// Keeps a picture file's times across a rewrite of the file (turning, EXIF editing, repair),
// copies them onto another file, or sets a file's times from a date.
//
// Linux keeps no settable creation time: the creation time is read (statx birth time, else the
// modification time) and kept for callers, but only the modification time is ever set. The
// access time of a file whose times are set stays as it is.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

struct OleDate;

class CFileTimeKeeper
{
public:
    // Empty path, zero times, not valid.
    CFileTimeKeeper() = default;
    // SetPath.
    explicit CFileTimeKeeper(const std::string& path);
    // A valid date, taken as local time, becomes the creation and modification time; an
    // invalid or null date leaves the keeper not valid.
    explicit CFileTimeKeeper(const OleDate& date);

    // Remembers the path and reads the file's times; valid when the file could be examined.
    // False only when the reading failed for a reason other than a missing file.
    bool SetPath(const std::string& path);

    // Sets this keeper's creation and modification times on the other keeper's file / on the
    // file at path. False when this keeper is not valid or setting the times failed.
    bool ApplyTo(const CFileTimeKeeper& other) const;
    bool ApplyTo(const std::string& path) const;
    // Puts the remembered times back on the remembered file.
    bool Restore() const;

    // Sets the times on the target unless its modification time equals the given one already
    // (the creation time cannot be set here). A target that cannot be examined (deleted in
    // the meantime) is left alone and counts as success.
    static bool ApplyTimes(const std::string& target, const timespec& creation,
                           const timespec& modification);
    // The same on the file of the target keeper.
    static bool ApplyTimes(const CFileTimeKeeper& target, const timespec& creation,
                           const timespec& modification);

    bool IsValid() const { return m_valid; }
    const std::string& Path() const { return m_path; }
    const timespec& CreationTime() const { return m_creation; }
    const timespec& ModificationTime() const { return m_modification; }
    const timespec& AccessTime() const { return m_access; }
    // The rest of the file's status as read: size, type and permission bits, and the path made
    // absolute. Zero and empty for a keeper made from a date or a file that was not there.
    uint64_t Size() const { return m_size; }
    mode_t Attributes() const { return m_attributes; }
    const std::string& FullName() const { return m_fullName; }

private:
    std::string m_path;
    timespec m_creation{};
    timespec m_modification{};
    timespec m_access{};
    uint64_t m_size = 0;
    mode_t m_attributes = 0;
    std::string m_fullName;
    bool m_valid = false;
};
