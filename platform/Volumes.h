// Mounted volumes: the file systems on block devices that this process sees, with mount point,
// removable flag, serial number and label. A mount point stands where a drive root stood.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QDBusConnection;

namespace platform {

// One line of /proc/self/mountinfo, with the escapes (\040 and the like) decoded.
struct MountEntry
{
    unsigned mountId = 0;
    unsigned major = 0;
    unsigned minor = 0;
    // The folder of the file system that this mount shows: "/" for a whole file system, a
    // deeper folder for a bind mount of a folder.
    std::string root;
    std::string mountPoint;
    std::string fsType;
    // The mount source, for a block file system the device path (/dev/sdb1).
    std::string source;
};

struct Volume
{
    std::string mountPoint;
    std::string device;
    std::string fsType;
    std::string label;
    // The 32-bit serial number (see SerialFromFileSystemId); 0 when the file system has no ID.
    uint32_t serial = 0;
    // The file-system ID as libblkid reports it ("3C2A-91F0" for FAT, a UUID for others).
    std::string serialText;
    bool removable = false;
    // As MountEntry::root: "/" except for bind mounts, which only VolumeForPath returns.
    std::string root = "/";
    unsigned major = 0;
    unsigned minor = 0;
};

// Parses mountinfo text. Malformed lines are skipped; the rest are returned in order.
std::vector<MountEntry> ParseMountInfo(std::string_view text);
// Decodes the octal escapes (\ooo) the kernel writes for space, tab, newline and backslash.
std::string DecodeMountField(std::string_view field);
// True for a file system that lives on a block device (mount source under /dev/, with a real
// device number; btrfs gives every subvolume an anonymous number and is accepted as it is).
bool IsBlockFileSystem(const MountEntry& entry);
// True for a block file system mounted whole (root "/"): what stands for a drive root.
bool IsVolumeRoot(const MountEntry& entry);
// The text of /proc/self/mountinfo; empty when it cannot be read.
std::string ReadMountInfo();

// The 32-bit serial number for a file-system ID:
// - FAT and exFAT "XXXX-XXXX": the eight hex digits as one number (the FAT volume ID);
// - NTFS (16 hex digits): the low 32 bits, the last eight digits, as Windows reports them;
// - any other ID (ext4/btrfs/xfs UUIDs, ISO 9660 dates ...): the 32-bit FNV-1a hash of the ID
//   text in lower case, so that the same file system always gives the same number;
// - an empty ID: 0.
uint32_t SerialFromFileSystemId(std::string_view id);

// Reads type, label and ID of the file system in a device or image file with libblkid. Fills
// fsType, label, serial and serialText of volume; false when the file cannot be read or holds
// no file system that libblkid knows.
bool ProbeFileSystem(const std::string& path, Volume& volume);

// What udisks2 says of one block device, for the removable flag and for label and ID when the
// device cannot be read by this user.
struct UdisksBlock
{
    uint64_t deviceNumber = 0;  // dev_t, as makedev(major, minor)
    std::string device;
    std::string label;
    std::string id;
    std::string fsType;
    bool hintAuto = false;
    bool hintSystem = true;
    bool driveRemovable = false;
    std::vector<std::string> mountPoints;
};
// Asks udisks2 on the system bus for its block devices (one GetManagedObjects call). False
// when no QCoreApplication exists, the system bus or udisks2 does not answer.
bool QueryUdisksBlocks(std::vector<UdisksBlock>& blocks);
// The same on a given bus (tests run a private one).
bool QueryUdisksBlocks(const QDBusConnection& bus, std::vector<UdisksBlock>& blocks);

// Removable as the kernel sees it: /sys/block/<disk>/removable of the disk that holds the
// device major:minor. False when sysfs does not know the device.
bool IsRemovableBlockDevice(unsigned major, unsigned minor);
// The removable flag of a mount: the kernel's flag, or udisks2's HintAuto (a device the desktop
// mounts by itself) or its drive's Removable when udisks2 answered.
bool IsRemovableMount(const MountEntry& entry, const std::vector<UdisksBlock>& udisks);

// The volume of the mounted volumes whose mount point is the longest prefix of path, compared
// by whole path components. path should be absolute and is normalised by text ("//", "." and
// trailing "/"); empty when none matches.
std::optional<Volume> VolumeForPathIn(const std::vector<Volume>& volumes, const std::string& path);

// The volumes mounted now (block file systems mounted whole), in mount-table order. Probing
// results are cached per mount point and kept while the same mount stays there.
std::vector<Volume> MountedVolumes();
// The volume that holds path (symbolic links of its existing part resolved), bind mounts
// included, so a path under a bind mount gets the bind mount's device; empty when none.
std::optional<Volume> VolumeForPath(const std::string& path);
// Drops the cache, so the next call probes every volume again.
void ForgetVolumes();
// Makes MountedVolumes return what source returns, so tests can offer cards that are not
// mounted; an empty function goes back to the mount table.
void SetMountedVolumesSource(std::function<std::vector<Volume>()> source);

// Waits until a mounted volume satisfies predicate, waking on every change of the mount table
// and at least every 100 ms to look at cancel. True (and *found filled when given) when one
// does; false on timeout or when *cancel becomes true.
bool WaitForVolume(const std::function<bool(const Volume&)>& predicate,
                   std::chrono::milliseconds timeout, const std::atomic<bool>* cancel = nullptr,
                   Volume* found = nullptr);

}  // namespace platform
