// Volume keys of files on removable media: building, recognising, showing and resolving them,
// and the per-mount type cache, on mounted volumes the test offers.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "framework/VolumeKeys.h"
#include "platform/Volumes.h"

namespace {

platform::Volume MakeVolume(const std::string& mountPoint, bool removable, uint32_t serial,
                            const std::string& label, const std::string& serialText = "ID")
{
    platform::Volume volume;
    volume.mountPoint = mountPoint;
    volume.removable = removable;
    volume.serial = serial;
    volume.serialText = serialText;
    volume.label = label;
    return volume;
}

class VolumeKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::SetMountedVolumesSource([this] {
            ++reads;
            std::lock_guard<std::mutex> lock(mutex);
            return volumes;
        });
        Mount({MakeVolume("/", false, 0x1234, "root"),
               MakeVolume("/media/me/EOS_DIGITAL", true, 987, "EOS_DIGITAL")});
    }

    void TearDown() override
    {
        platform::SetMountedVolumesSource(nullptr);
        ResetVolumeTypeCache();
    }

    // Offers these volumes as the mounted ones, and lets the keys look afresh.
    void Mount(std::vector<platform::Volume> now, bool reset = true)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            volumes = std::move(now);
        }
        if (reset) ResetVolumeTypeCache();
    }

    std::mutex mutex;
    std::vector<platform::Volume> volumes;
    std::atomic<int> reads{0};
};

}  // namespace

TEST_F(VolumeKeysTest, KeyShape)
{
    struct Case
    {
        const char* text;
        bool key;
    };
    const Case cases[] = {
        {"987:EOS_DIGITAL:/DCIM/IMG_0001.JPG", true},
        {"987::/DCIM/IMG_0001.JPG", true},
        {":x:y", true},
        {"4294967295:L:/", true},
        {"123:abc", false},
        {"", false},
        {"/media/me/a:b:c.jpg", false},
        {"12a:b:c", false},
        {"C:\\Photos\\a.jpg", false},
        {"no colon", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsVolumeKey(c.text), c.key) << c.text;
}

TEST_F(VolumeKeysTest, FixedDiskPathsStayAsTheyAre)
{
    for (const std::string path : {"/home/me/Photos/a.jpg", "/", "/media/me/EOS_DIGITALX/a.jpg",
                                   "relative/a.jpg", "\\\\server\\share\\a.jpg", ""}) {
        EXPECT_FALSE(IsRemovablePath(path)) << path;
        EXPECT_EQ(GetVolumeKey(path), path);
        EXPECT_EQ(GetDisplayPath(path), path);
        EXPECT_FALSE(IsVolumeKey(GetVolumeKey(path))) << path;
    }
}

TEST_F(VolumeKeysTest, CardFilesGetKeysAndDisplayPaths)
{
    const std::string file = "/media/me/EOS_DIGITAL/DCIM/100CANON/IMG_0001.JPG";
    EXPECT_TRUE(IsRemovablePath(file));
    const std::string key = GetVolumeKey(file);
    EXPECT_EQ(key, "987:EOS_DIGITAL:/DCIM/100CANON/IMG_0001.JPG");
    EXPECT_EQ(GetDisplayPath(key), "EOS_DIGITAL:/DCIM/100CANON/IMG_0001.JPG");
    EXPECT_EQ(GetVolumeId(key), "987:EOS_DIGITAL");
    // The card's root, with or without its trailing separator.
    EXPECT_EQ(GetVolumeKey("/media/me/EOS_DIGITAL"), "987:EOS_DIGITAL:/");
    EXPECT_EQ(GetVolumeKey("/media/me/EOS_DIGITAL/"), "987:EOS_DIGITAL:/");
    // A key stays a key, whether or not its volume is mounted.
    EXPECT_EQ(GetVolumeKey(key), key);
    Mount({MakeVolume("/", false, 1, "root")});
    EXPECT_EQ(GetVolumeKey(key), key);
    EXPECT_EQ(GetVolumeKey("55:GONE:/a.jpg"), "55:GONE:/a.jpg");
}

TEST_F(VolumeKeysTest, SerialsAndLabelsOfTheKey)
{
    struct Case
    {
        uint32_t serial;
        const char* label;
        const char* serialText;
        const char* key;  // of /media/card/DCIM/IMG_0001.JPG
    };
    const Case cases[] = {
        // Unsigned decimal, never negative.
        {0xFFFFFFFFu, "BIG", "FFFF-FFFF", "4294967295:BIG:/DCIM/IMG_0001.JPG"},
        // An empty label leaves two colons in a row, still a key.
        {987, "", "ID", "987::/DCIM/IMG_0001.JPG"},
        // No identity that survives re-insertion: nothing is catalogued.
        {0, "ZERO", "0000-0000", ""},
        // A volume whose file system could not be read: the path itself.
        {0, "", "", "/media/card/DCIM/IMG_0001.JPG"},
        // A label cannot add colons or separators to the key's grammar.
        {77, "A:B/C\\D\tE", "ID", "77:A_B_C_D_E:/DCIM/IMG_0001.JPG"},
    };
    for (const Case& c : cases) {
        Mount({MakeVolume("/", false, 1, "root"),
               MakeVolume("/media/card", true, c.serial, c.label, c.serialText)});
        const std::string key = GetVolumeKey("/media/card/DCIM/IMG_0001.JPG");
        EXPECT_EQ(key, c.key) << c.serial << " " << c.label;
        if (IsVolumeKey(key)) {
            EXPECT_EQ(GetDisplayPath(key), key.substr(key.find(':') + 1));
            EXPECT_EQ(VolumeKeyToPath(key), "/media/card/DCIM/IMG_0001.JPG") << key;
        }
    }
    EXPECT_EQ(GetDisplayPath("987::/DCIM/IMG_0001.JPG"), ":/DCIM/IMG_0001.JPG");
}

TEST_F(VolumeKeysTest, NestedMountsTakeTheLongestPrefixAtASeparator)
{
    Mount({MakeVolume("/", false, 1, "root"), MakeVolume("/media", false, 2, "media"),
           MakeVolume("/media/card", true, 3, "CARD"),
           MakeVolume("/media/card/inner", false, 4, "inner")});
    struct Case
    {
        const char* path;
        const char* key;
    };
    const Case cases[] = {
        {"/media/card/DCIM/a.jpg", "3:CARD:/DCIM/a.jpg"},
        {"/media/card", "3:CARD:/"},
        {"/media/cardigan/a.jpg", "/media/cardigan/a.jpg"},
        {"/media/a.jpg", "/media/a.jpg"},
        {"/media/card/inner/a.jpg", "/media/card/inner/a.jpg"},
        {"/media/card/innerer/a.jpg", "3:CARD:/innerer/a.jpg"},
    };
    for (const Case& c : cases) EXPECT_EQ(GetVolumeKey(c.path), c.key) << c.path;
}

TEST_F(VolumeKeysTest, TypesAreKeptPerMountUntilReset)
{
    // Key building on fixed disks reads the mount table once, not per call.
    reads = 0;
    for (int i = 0; i < 200; ++i) GetVolumeKey("/home/me/" + std::to_string(i) + ".jpg");
    EXPECT_EQ(reads, 1);

    // A mount point first seen as fixed stays fixed, even when a removable medium sits there
    // later, until the cache is reset.
    Mount({MakeVolume("/", false, 1, "root"), MakeVolume("/mnt/x", false, 5, "X")});
    EXPECT_FALSE(IsRemovablePath("/mnt/x/a.jpg"));
    Mount({MakeVolume("/", false, 1, "root"), MakeVolume("/mnt/x", true, 5, "X")}, false);
    EXPECT_FALSE(IsRemovablePath("/mnt/x/a.jpg"));
    EXPECT_EQ(GetVolumeKey("/mnt/x/a.jpg"), "/mnt/x/a.jpg");
    ResetVolumeTypeCache();
    EXPECT_TRUE(IsRemovablePath("/mnt/x/a.jpg"));
    EXPECT_EQ(GetVolumeKey("/mnt/x/a.jpg"), "5:X:/a.jpg");

    // A card pulled after its type was learnt: its volume cannot be read, the path stays.
    Mount({MakeVolume("/", false, 1, "root")}, false);
    EXPECT_TRUE(IsRemovablePath("/mnt/x/a.jpg"));
    EXPECT_EQ(GetVolumeKey("/mnt/x/a.jpg"), "/mnt/x/a.jpg");
}

TEST_F(VolumeKeysTest, KeysTurnBackIntoPathsWhileTheirVolumeIsMounted)
{
    Mount({MakeVolume("/", false, 1, "root"),
           MakeVolume("/media/me/EOS_DIGITAL", true, 987, "EOS_DIGITAL"),
           // The same id on a fixed disk is not where cards are looked for.
           MakeVolume("/srv/copy", false, 988, "EOS_DIGITAL")});
    struct Case
    {
        const char* key;
        const char* path;
    };
    const Case cases[] = {
        {"987:EOS_DIGITAL:/DCIM/IMG_0001.JPG", "/media/me/EOS_DIGITAL/DCIM/IMG_0001.JPG"},
        {"987:eos_digital:/DCIM/IMG_0001.JPG", "/media/me/EOS_DIGITAL/DCIM/IMG_0001.JPG"},
        {"987:EOS_DIGITAL:/", "/media/me/EOS_DIGITAL"},
        // Keys of the old thumbnail archive, with backslashes.
        {"987:EOS_DIGITAL:\\DCIM\\IMG_0001.JPG", "/media/me/EOS_DIGITAL/DCIM/IMG_0001.JPG"},
        {"987:EOS_DIGITAL:\\..\\..\\etc", ""},
        // A backslash in a name of a key built here stays.
        {"987:EOS_DIGITAL:/a\\b.jpg", "/media/me/EOS_DIGITAL/a\\b.jpg"},
        // Only the whole id names the volume.
        {"987:EOS_DIGITA:/a.jpg", ""},
        {"987:EOS_DIGITAL_2:/a.jpg", ""},
        {"988:EOS_DIGITAL:/a.jpg", ""},
        {"55:GONE:/a.jpg", ""},
        // Nothing outside the volume.
        {"987:EOS_DIGITAL:/../../../etc/passwd", ""},
        {"987:EOS_DIGITAL:/DCIM/..", ""},
        {"987:EOS_DIGITAL:DCIM", ""},
        {"/media/me/EOS_DIGITAL/a.jpg", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(VolumeKeyToPath(c.key), c.path) << c.key;
    const std::string file = "/media/me/EOS_DIGITAL/DCIM/..x/IMG_0002.JPG";
    EXPECT_EQ(VolumeKeyToPath(GetVolumeKey(file)), file);
}
