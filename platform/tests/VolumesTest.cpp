/*
 * Checks how mounted volumes are found and identified, from the kernel's mount table to a label
 * and serial. Fixed text drives the parsing, the choice of volume roots and the matching of paths,
 * so those results don't depend on the machine. Probing reads image files made in the private home
 * directory. The last two tests use the machine's real mounts, so they compare the functions with
 * each other rather than with fixed values, and they have less to check where nothing is mounted.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <atomic>
#include <fstream>
#include <thread>

#include "platform/Volumes.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/Fixtures.h"

namespace {

// A desktop's mount table: root disk, virtual file systems, a bind mount, cards and sticks.
const char kMountInfo[] =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
    "23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "24 22 0:22 / /tmp rw,nosuid,nodev shared:13 - tmpfs tmpfs rw,size=8g\n"
    "25 22 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw,size=4g\n"
    "26 22 8:1 /home/shared /srv/bind rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "60 22 8:17 / /media/me/EOS_DIGITAL rw,nosuid,nodev,relatime shared:300 master:7 - vfat "
    "/dev/sdb1 rw,fmask=0022,dmask=0022,codepage=437,iocharset=ascii,shortname=mixed\n"
    "61 22 8:33 / /media/me/My\\040Card rw,nosuid - exfat /dev/sdc1 rw\n"
    "62 22 0:45 / /data rw,relatime shared:40 - btrfs /dev/nvme0n1p2 rw,subvol=/data\n"
    "63 22 7:0 / /mnt/back\\134slash\\011tab ro,relatime - iso9660 /dev/loop0 ro\n"
    "64 22 0:50 / /run/user/1000/doc rw,nosuid,nodev,relatime - fuse.portal portal rw\n"
    "65 22 8:49 / /media/me/NTFS rw - fuseblk /dev/sdd1 rw,user_id=0\n"
    // Malformed lines are skipped: no separator, no source, bad numbers, relative mount point.
    "garbage\n"
    "70 22 8:1 / /x rw\n"
    "71 22 8:1 / /y rw - ext4\n"
    "a 22 8:1 / /z rw - ext4 /dev/sda1 rw\n"
    "72 22 8-1 / /w rw - ext4 /dev/sda1 rw\n"
    "73 22 8:1 / relative rw - ext4 /dev/sda1 rw\n"
    "\n";

TEST(VolumesTest, MountInfoIsParsedAndDecoded)
{
    const std::vector<platform::MountEntry> entries = platform::ParseMountInfo(kMountInfo);
    // Eleven well-formed lines remain; the six malformed ones and the blank line add no entry and
    // don't stop the parse. This has to be an ASSERT because fixed indexes up to 8 are read below.
    ASSERT_EQ(entries.size(), 11u);

    // This line has two optional fields, shared:300 and master:7, where others have one or none.
    // The type and source must therefore be found from the lone dash, not by counting columns.
    const platform::MountEntry& card = entries[5];
    EXPECT_EQ(card.mountId, 60u);
    EXPECT_EQ(card.major, 8u);
    EXPECT_EQ(card.minor, 17u);
    EXPECT_EQ(card.root, "/");
    EXPECT_EQ(card.mountPoint, "/media/me/EOS_DIGITAL");
    EXPECT_EQ(card.fsType, "vfat");
    EXPECT_EQ(card.source, "/dev/sdb1");

    // Escapes are octal: \040 is a space, \134 a backslash and \011 a tab.
    EXPECT_EQ(entries[6].mountPoint, "/media/me/My Card");
    EXPECT_EQ(entries[8].mountPoint, "/mnt/back\\slash\ttab");
    EXPECT_EQ(entries[4].root, "/home/shared");

    // What counts as a volume: block file systems mounted whole.
    std::vector<std::string> roots;
    // The major number can't decide this: btrfs shows 0:45 and still counts, while tmpfs at 0:22
    // doesn't. Likewise fuseblk counts and fuse.portal does not.
    for (const platform::MountEntry& e : entries)
        if (platform::IsVolumeRoot(e)) roots.push_back(e.mountPoint);
    const std::vector<std::string> expected = {
        "/",     "/media/me/EOS_DIGITAL", "/media/me/My Card",
        "/data", "/mnt/back\\slash\ttab", "/media/me/NTFS"};
    EXPECT_EQ(roots, expected);
    // The bind mount lives on a block device but is no volume root.
    EXPECT_TRUE(platform::IsBlockFileSystem(entries[4]));
    // Its root field is /home/shared, not /, so it shows just a part of a file system already
    // listed at /.
    EXPECT_FALSE(platform::IsVolumeRoot(entries[4]));
}

TEST(VolumesTest, MountFieldEscapes)
{
    // An escape is a backslash and three octal digits that fit in one byte. \101 is 65, the letter
    // A; \400 would be 256, \04 is a digit short and 8 is no octal digit, so those stay as they
    // were written, without an error.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a\\040b", "/a b"},
        {"\\011\\012\\134", "\t\n\\"},
        {"plain", "plain"},
        {"/end\\04", "/end\\04"},
        {"/bad\\089", "/bad\\089"},
        {"/big\\400", "/big\\400"},
        {"\\", "\\"},
        {"/x\\101", "/xA"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::DecodeMountField(c.in), c.out) << c.in;
}

TEST(VolumesTest, SerialFromFileSystemId)
{
    // A FAT ID is read as one hexadecimal number without its dash, in either case. Of sixteen
    // digits the upper eight are dropped: 0123456789ABCDEF leaves 89ABCDEF. The last two rows
    // differ only in case and must give the same serial.
    const struct
    {
        const char* id;
        uint32_t serial;
    } cases[] = {
        {"3C2A-91F0", 0x3C2A91F0u},
        {"1234-abcd", 0x1234ABCDu},
        {"0000-0000", 0u},
        {"0123456789ABCDEF", 0x89ABCDEFu},  // NTFS: the low 32 bits
        {"", 0u},
        // Other IDs: FNV-1a of the lower-case text.
        {"0a3e2f5c-7d1b-4e8a-9c6f-2b5d8e1f4a73", 2799010594u},
        {"0A3E2F5C-7D1B-4E8A-9C6F-2B5D8E1F4A73", 2799010594u},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::SerialFromFileSystemId(c.id), c.serial) << c.id;
    // Near-FAT forms are not taken as FAT IDs.
    EXPECT_NE(platform::SerialFromFileSystemId("3C2A-91FG"), 0x3C2A91F0u);
}

// Sets the mount point alone, which is what the path matching below is tested on.
platform::Volume VolumeAt(const std::string& mountPoint)
{
    platform::Volume v;
    v.mountPoint = mountPoint;
    return v;
}

TEST(VolumesTest, VolumeForPathTakesTheLongestWholeComponentPrefix)
{
    // EOS is a textual prefix of EOS_DIGITAL, and / comes first in the list, so neither plain
    // string comparison nor taking the first match would pass.
    const std::vector<platform::Volume> volumes = {
        VolumeAt("/"), VolumeAt("/media/me/EOS"), VolumeAt("/media/me/EOS_DIGITAL"),
        VolumeAt("/home/"), VolumeAt("/media/me/My Card")};
    // /media/me/EOSX/a falls back to / because EOSX is a different component from EOS. Doubled
    // slashes, dots and a trailing slash are resolved before matching, and /home finds the volume
    // written as /home/, whose mount point is returned unchanged.
    const struct
    {
        const char* path;
        const char* mountPoint;
    } cases[] = {
        {"/media/me/EOS_DIGITAL/DCIM/100CANON", "/media/me/EOS_DIGITAL"},
        {"/media/me/EOS/DCIM", "/media/me/EOS"},
        {"/media/me/EOS", "/media/me/EOS"},
        {"/media/me/EOSX/a", "/"},
        {"/media/me", "/"},
        {"/home", "/home/"},
        {"/home/", "/home/"},
        {"//media//me/./EOS/../EOS_DIGITAL/", "/media/me/EOS_DIGITAL"},
        {"/media/me/My Card/x", "/media/me/My Card"},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        const auto found = platform::VolumeForPathIn(volumes, c.path);
        ASSERT_TRUE(found) << c.path;
        EXPECT_EQ(found->mountPoint, c.mountPoint) << c.path;
    }
    // With no volume at / to fall back on, an unrelated path finds nothing.
    EXPECT_FALSE(platform::VolumeForPathIn({VolumeAt("/media/me/EOS")}, "/home/me"));

    // A mount stacked on the same point hides the earlier one.
    std::vector<platform::Volume> stacked = {VolumeAt("/mnt/card"), VolumeAt("/mnt/card")};
    // Both mount points are equal in length, so the device shows which one won: the later in the
    // list.
    stacked[0].device = "/dev/sdb1";
    stacked[1].device = "/dev/sdc1";
    EXPECT_EQ(platform::VolumeForPathIn(stacked, "/mnt/card/DCIM")->device, "/dev/sdc1");
    EXPECT_FALSE(platform::VolumeForPathIn({}, "/"));
}

TEST(VolumesTest, ProbesLabelAndSerialOfAFatImage)
{
    REQUIRE_TOOL("mkfs.vfat");
    const std::string mkfs = testsupport::ToolPath("mkfs.vfat");
    const std::string image = testsupport::PrivateHome() + "/card.img";
    QProcess process;
    // The -C option creates the image file itself, 1440 blocks of 1024 bytes, so no device or root
    // rights are needed. Label and ID are given here to make the probed values known in advance.
    process.start(QString::fromStdString(mkfs), {"-C", "-n", "EOS_DIGITAL", "-i", "3C2A91F0",
                                                 QString::fromStdString(image), "1440"});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    platform::Volume volume;
    ASSERT_TRUE(platform::ProbeFileSystem(image, volume));
    EXPECT_EQ(volume.fsType, "vfat");
    EXPECT_EQ(volume.label, "EOS_DIGITAL");
    EXPECT_EQ(volume.serialText, "3C2A-91F0");
    EXPECT_EQ(volume.serial, 0x3C2A91F0u);
}

TEST(VolumesTest, ProbeFailsWithoutAFileSystem)
{
    const std::string blank = testsupport::PrivateHome() + "/blank.img";
    {
        // The inner scope closes the stream, so all 64 KiB are in the file before it is probed.
        std::ofstream out(blank, std::ios::binary);
        out << std::string(64 * 1024, '\0');
    }
    platform::Volume volume;
    EXPECT_FALSE(platform::ProbeFileSystem(blank, volume));
    // A file that can't be opened gives the same plain false as one with no file system in it.
    EXPECT_FALSE(platform::ProbeFileSystem(testsupport::PrivateHome() + "/missing.img", volume));
}

TEST(VolumesTest, MountedVolumesAgreeWithVolumeForPath)
{
    // Whatever this machine has mounted: every volume is found again by its own mount point.
    for (const platform::Volume& volume : platform::MountedVolumes()) {
        EXPECT_EQ(volume.root, "/");
        ASSERT_FALSE(volume.mountPoint.empty());
        const auto found = platform::VolumeForPath(volume.mountPoint);
        ASSERT_TRUE(found) << volume.mountPoint;
        // Mount points are compared, not devices: where mounts are stacked, the lookup returns the
        // topmost, which may be another device than the one in this loop.
        EXPECT_EQ(found->mountPoint, volume.mountPoint);
        EXPECT_EQ(found->serial, platform::SerialFromFileSystemId(found->serialText));
    }
}

TEST(VolumesTest, WaitForVolumeEndsOnMatchTimeoutAndCancel)
{
    // Matches no volume, so the wait has to end by its timeout here and by the cancel flag further
    // down.
    const auto never = [](const platform::Volume&) { return false; };
    EXPECT_FALSE(platform::WaitForVolume(never, std::chrono::milliseconds(150)));

    // Atomic because the other thread sets it while the wait is reading it.
    std::atomic<bool> cancel{false};
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel = true;
    });
    // With a long timeout, only the cancel flag can end this wait.
    EXPECT_FALSE(platform::WaitForVolume(never, std::chrono::hours(1), &cancel));
    // The thread holds a reference to the flag, and destroying a std::thread that was not joined
    // ends the program. The check above is an EXPECT, so a failure still reaches this line.
    canceller.join();

    const std::vector<platform::Volume> volumes = platform::MountedVolumes();
    if (volumes.empty()) return;
    platform::Volume found;
    // This volume is mounted already, so the wait must also match what is present when it starts,
    // not just new arrivals.
    const std::string wanted = volumes.back().mountPoint;
    EXPECT_TRUE(platform::WaitForVolume(
        [&wanted](const platform::Volume& v) { return v.mountPoint == wanted; },
        std::chrono::seconds(5), nullptr, &found));
    EXPECT_EQ(found.mountPoint, wanted);
}

}  // namespace
