// Every way of saving a picture's metadata as a user meets it: EXIF and IPTC saved through a
// symbolic link keep the link and write the file it names, pictures this library only reads
// are refused by both, and every save goes through a temporary file of the one form that the
// clean-up after a killed run recognises, whatever the length of the picture's name.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/TiffTags.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"
#include "main/metadata/iptc/IptcData.h"
#include "platform/AtomicFile.h"

using namespace exiftest;

namespace {

// Every file in a folder, by name.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ExifSave, SavingThroughASymbolicLinkWritesTheFileItNames)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("symlink");
    const std::string pictures = folder + "/pictures";
    const std::string links = folder + "/links";
    std::filesystem::create_directories(pictures);
    std::filesystem::create_directories(links);
    const std::string real = CopyFixture("Canon.jpg", pictures);
    const std::string link = links + "/photo.jpg";
    std::filesystem::create_symlink("../pictures/Canon.jpg", link);

    // Each way of saving: EXIF into the picture, into another path, IPTC, removing EXIF.
    using Save = std::function<bool()>;
    const std::pair<const char*, Save> saves[] = {
        {"Save",
         [&] {
             CExifFile exif;
             if (!exif.Load(link)) return false;
             exif.SetTextTag(0, 315, "Through the link");
             return exif.Save();
         }},
        {"SaveTo",
         [&] {
             CExifFile exif;
             if (!exif.Load(real)) return false;
             exif.SetTextTag(0, 33432, "Copied through the link");
             return exif.SaveTo(link);
         }},
        {"IPTC",
         [&] {
             CIptcData iptc;
             // The picture holds no IPTC yet: the set starts empty either way.
             (void)iptc.Load(link);
             iptc.fileName = link;
             iptc.SetText(120, "Caption through the link");
             return iptc.Save();
         }},
        {"RemoveExif", [&] { return RemoveExif(link); }},
    };
    for (const auto& [name, save] : saves) {
        SCOPED_TRACE(name);
        const Bytes before = ReadBytes(real);
        ASSERT_TRUE(save());
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), "../pictures/Canon.jpg");
        EXPECT_NE(ReadBytes(real), before);
        EXPECT_EQ(ScanData(ReadBytes(real)), ScanData(before));
        // No temporary file is left beside the link or the picture.
        EXPECT_EQ(FolderEntries(links), std::vector<std::string>{"photo.jpg"});
        EXPECT_EQ(FolderEntries(pictures), std::vector<std::string>{"Canon.jpg"});
    }
    EXPECT_EQ(ExiftoolValue(real, "Artist"), "");  // EXIF removed last
    EXPECT_EQ(ExiftoolValue(real, "Caption-Abstract"), "Caption through the link");
}

TEST(ExifSave, PicturesTheLibraryOnlyReadsAreRefused)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("read-only");
    struct Case
    {
        const char* fixture;
        const char* name;
    };
    const Case cases[] = {
        {"Nikon.nef", "Nikon.nef"},
        {"CanonRaw.cr2", "CanonRaw.cr2"},
        {"FujiFilm.raf", "FujiFilm.raf"},
        {"Minolta.mrw", "Minolta.mrw"},
        // A TIFF by content: a DNG by its name, by its version tag, and a raw file renamed.
        {"ExifTool.tif", "Picture.dng"},
        {"ExifTool.tif", "DngVersion.tif"},
        {"Nikon.nef", "Renamed.tif"},
    };
    const std::string jpeg = CopyFixture("Canon.jpg", folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        std::filesystem::copy_file(FixturePath(c.fixture), path);
        std::filesystem::permissions(
            path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        if (std::string(c.name) == "DngVersion.tif")
            Exiftool(
                {"-q", "-overwrite_original", "-DNGVersion=1.4.0.0", QString::fromStdString(path)});
        const Bytes before = ReadBytes(path);

        CExifFile exif;
        ASSERT_TRUE(exif.Load(path));
        EXPECT_TRUE(exif.IsReadOnly());
        EXPECT_TRUE(CExifFile::IsReadOnlyPicture(path));
        exif.SetTextTag(0, 315, "Not written");
        EXPECT_FALSE(exif.Save());
        EXPECT_FALSE(exif.WriteTo(folder + "/out.tif", path));
        CExifFile other;
        ASSERT_TRUE(other.Load(jpeg));
        EXPECT_FALSE(other.SaveTo(path));
        CIptcData iptc;
        iptc.fileName = path;
        iptc.SetText(120, "Not written");
        EXPECT_FALSE(iptc.Save());
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_FALSE(std::filesystem::exists(folder + "/out.tif"));
    }
    EXPECT_FALSE(CExifFile::IsReadOnlyPicture(jpeg));
    EXPECT_FALSE(CExifFile::IsReadOnlyPicture(FixturePath("ExifTool.tif")));
    // Only the pictures are left.
    EXPECT_EQ(FolderEntries(folder).size(), std::size(cases) + 1);
}

// The names of the files created in a folder while save runs.
std::vector<std::string> NamesCreatedBy(const std::string& folder,
                                        const std::function<bool()>& save, bool& saved)
{
    std::vector<std::string> names;
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_GE(inotify_add_watch(fd, folder.c_str(), IN_CREATE), 0);
    saved = save();
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0) names.emplace_back(event->name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(fd);
    return names;
}

TEST(MetadataSave, TemporariesHaveTheOneFormAndLongNamesSave)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_FIXTURE(FixturePath("Canon.jpg"));
    // A short name, and one of the longest a file system allows (255 bytes).
    for (const size_t length : {size_t{9}, size_t{255}}) {
        SCOPED_TRACE(length);
        const std::string folder = TempFolder("temporaries" + std::to_string(length));
        const std::string name = std::string(length - 4, 'p') + ".jpg";
        const std::string path = folder + "/" + name;
        std::filesystem::copy_file(FixturePath("Canon.jpg"), path);
        // Permissions of the picture's own, which every save keeps.
        const auto mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                          std::filesystem::perms::group_read;
        std::filesystem::permissions(path, mode);
        const Bytes scan = ScanData(ReadBytes(path));

        // Each way of saving, one after the other on the same picture, with what exiftool
        // must then read.
        struct Step
        {
            const char* name;
            std::function<bool()> save;
            const char* tag;
            const char* value;
        };
        const Step steps[] = {
            {"EXIF",
             [&] {
                 CExifFile exif;
                 if (!exif.Load(path)) return false;
                 exif.SetTextTag(0, tifftags::kTagArtist, "Long named");
                 return exif.Save();
             },
             "Artist", "Long named"},
            {"IPTC",
             [&] {
                 CIptcData iptc;
                 (void)iptc.Load(path);
                 iptc.fileName = path;
                 iptc.SetText(120, "Caption");
                 return iptc.Save();
             },
             "Caption-Abstract", "Caption"},
            {"RemoveIptc", [&] { return RemoveIptc(path); }, "Caption-Abstract", ""},
            {"RemoveExif", [&] { return RemoveExif(path); }, "Artist", ""},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            bool saved = false;
            const std::vector<std::string> created = NamesCreatedBy(folder, step.save, saved);
            ASSERT_TRUE(saved);
            ASSERT_FALSE(created.empty());
            for (const std::string& temporary : created)
                EXPECT_TRUE(platform::IsTemporaryBesideName(temporary)) << temporary;
            EXPECT_EQ(ExiftoolValue(path, step.tag), step.value);
            EXPECT_EQ(ScanData(ReadBytes(path)), scan);
            EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{name});
            EXPECT_EQ(std::filesystem::status(path).permissions(), mode);
        }
    }
}

}  // namespace
