// The libgphoto2 layer against libgphoto2's directory camera (a folder seen as a camera), and
// against a serial camera on a pseudo-terminal that never answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/GphotoCamera.h"
#include "testsupport/ExifDateSegment.h"
#include "testsupport/Fixtures.h"
#include "testsupport/NoiseBytes.h"
#include "testsupport/TestEnvironment.h"

using platform::GphotoCamera;
using platform::GphotoCameraId;
using platform::GphotoFileInfo;
using platform::GphotoFileKind;
using testsupport::NoiseBytes;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A camera folder in a scratch place: DCIM/100CANON with real pictures, a raw file, a picture
// whose EXIF carries a thumbnail, a sound note and a long movie.
class GphotoCameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"Canon.jpg", "Nikon.jpg", "CanonRaw.cr2"})
            REQUIRE_FIXTURE(testsupport::FixturePath(name));
        root = (fs::path(testsupport::PrivateHome()) / "gphoto" /
                ::testing::UnitTest::GetInstance()->current_test_info()->name())
                   .string();
        fs::remove_all(root);
        camera = root + "/camera";
        folder = camera + "/DCIM/100CANON";
        const std::string canon = ReadFile(testsupport::FixturePath("Canon.jpg"));
        const std::string nikon = ReadFile(testsupport::FixturePath("Nikon.jpg"));
        WriteFile(folder + "/IMG_0001.JPG", canon);
        WriteFile(folder + "/IMG_0002.CR2", ReadFile(testsupport::FixturePath("CanonRaw.cr2")));
        // The camera's thumbnail of DSCN0003 is the whole Canon picture, kept in its EXIF.
        thumbnail = canon;
        WriteFile(folder + "/DSCN0003.JPG",
                  nikon.substr(0, 2) +
                      testsupport::ExifDateSegment("2024:05:06 07:08:09", thumbnail) +
                      nikon.substr(2));
        WriteFile(folder + "/IMG_0001.WAV", NoiseBytes(4000));
        WriteFile(folder + "/MVI_0004.MOV", NoiseBytes(1 << 20));
        fs::create_directories(camera + "/MISC");
        out = root + "/out";
        fs::create_directories(out);
    }

    std::unique_ptr<GphotoCamera> OpenCamera()
    {
        std::string error;
        // Every piece of progress is reported, however fast it comes.
        platform::GphotoLimits limits;
        limits.progressInterval = std::chrono::milliseconds(0);
        auto opened = GphotoCamera::Open({"Directory Browse", "disk:" + camera}, limits, &error);
        EXPECT_TRUE(opened) << error;
        return opened;
    }

    std::string root, camera, folder, out, thumbnail;
};

TEST(GphotoNames, OnlyPlainNamesPass)
{
    const struct
    {
        std::string name;
        bool safe;
    } cases[] = {{"IMG_0001.JPG", true},
                 {"back\\slash", true},
                 {"", false},
                 {".", false},
                 {"..", false},
                 {"../x", false},
                 {"a/b", false},
                 {std::string("a\0b", 3), false},
                 {std::string(255, 'n'), true},
                 {std::string(256, 'n'), false}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::IsSafeCameraName(c.name), c.safe) << c.name.size() << " " << c.name;
}

TEST(GphotoNames, ExtraCamerasFromTheEnvironment)
{
    const std::vector<GphotoCameraId> expected = {{"Directory Browse", "disk:/tmp/a"},
                                                  {"Canon EOS 350D", "usb:001,004"}};
    EXPECT_EQ(
        platform::ParseExtraCameras("Directory Browse=disk:/tmp/a; no equals ;=disk:/x;Model=;"
                                    " Canon EOS 350D = usb:001,004"),
        expected);

    setenv("LUMBRA_GPHOTO_CAMERAS", "Directory Browse=disk:/tmp/a;Directory Browse=disk:/tmp/a", 1);
    const std::vector<GphotoCameraId> found = platform::DetectGphotoCameras();
    unsetenv("LUMBRA_GPHOTO_CAMERAS");
    // Whatever real camera is plugged in comes first (never a card); the entry is there once.
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.back(), expected.front());
    EXPECT_EQ(std::count(found.begin(), found.end(), expected.front()), 1);
    for (size_t i = 0; i + 1 < found.size(); ++i)
        EXPECT_NE(found[i].port.rfind("disk:", 0), 0u) << found[i].port;
}

TEST_F(GphotoCameraTest, ListsFoldersAndFilesWithSizesAndTimes)
{
    ::utimensat(AT_FDCWD, (folder + "/IMG_0001.JPG").c_str(),
                std::array<timespec, 2>{timespec{1000000000, 0}, timespec{1000000000, 0}}.data(),
                0);
    auto cam = OpenCamera();
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->Id().model, "Directory Browse");
    EXPECT_EQ(cam->Model(), "Browse");
    EXPECT_EQ(cam->StorageRoots(), std::vector<std::string>{"/"});

    std::vector<std::string> folders;
    ASSERT_TRUE(cam->ListFolders("/", folders));
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{"DCIM", "MISC"}));

    std::vector<GphotoFileInfo> files;
    ASSERT_TRUE(cam->ListFiles("/DCIM/100CANON", files));
    std::sort(files.begin(), files.end(),
              [](const GphotoFileInfo& a, const GphotoFileInfo& b) { return a.name < b.name; });
    ASSERT_EQ(files.size(), 5u);
    const char* names[] = {"DSCN0003.JPG", "IMG_0001.JPG", "IMG_0001.WAV", "IMG_0002.CR2",
                           "MVI_0004.MOV"};
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].name, names[i]);
        ASSERT_TRUE(files[i].hasSize);
        EXPECT_EQ(files[i].size, fs::file_size(folder + "/" + names[i]));
        ASSERT_TRUE(files[i].hasTime);
    }
    EXPECT_EQ(files[1].mtime, 1000000000);
    EXPECT_EQ(files[1].mimeType, "image/jpeg");

    // A folder that is not there, and paths that are not camera paths.
    EXPECT_FALSE(cam->ListFiles("/DCIM/NOPE", files));
    EXPECT_FALSE(cam->ListFiles("DCIM", files));
    EXPECT_FALSE(cam->ListFolders("", folders));
}

TEST_F(GphotoCameraTest, DownloadsByteForByteWithByteProgress)
{
    auto cam = OpenCamera();
    ASSERT_TRUE(cam);
    for (const char* name : {"IMG_0001.JPG", "IMG_0002.CR2", "MVI_0004.MOV"}) {
        std::vector<uint64_t> reports;
        const std::string target = out + "/" + name;
        ASSERT_TRUE(cam->Download("/DCIM/100CANON", name, GphotoFileKind::Normal, target,
                                  [&](uint64_t done, uint64_t total) {
                                      EXPECT_EQ(total, fs::file_size(folder + "/" + name));
                                      reports.push_back(done);
                                      return false;
                                  }))
            << cam->LastError();
        EXPECT_EQ(ReadFile(target), ReadFile(folder + "/" + name)) << name;
        ASSERT_FALSE(reports.empty());
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        EXPECT_LE(reports.back(), fs::file_size(target));
        // The long movie arrives in pieces, each reported on the way.
        if (fs::file_size(target) > 500000) {
            EXPECT_GT(reports.size(), 3u);
        }
    }
    // The camera's thumbnail of a picture, as the picture's EXIF holds it.
    ASSERT_TRUE(cam->Download("/DCIM/100CANON", "DSCN0003.JPG", GphotoFileKind::Preview,
                              out + "/preview.jpg"));
    EXPECT_EQ(ReadFile(out + "/preview.jpg"), thumbnail);
    std::string inMemory;
    ASSERT_TRUE(cam->DownloadToMemory("/DCIM/100CANON", "DSCN0003.JPG", GphotoFileKind::Preview,
                                      inMemory, 1 << 20));
    EXPECT_EQ(inMemory, thumbnail);
    EXPECT_FALSE(cam->DownloadToMemory("/DCIM/100CANON", "DSCN0003.JPG", GphotoFileKind::Preview,
                                       inMemory, 100));

    // Nothing the camera lacks, and no name that leaves the folder, becomes a file.
    int error = 0;
    EXPECT_FALSE(cam->Download("/DCIM/100CANON", "NOPE.JPG", GphotoFileKind::Normal,
                               out + "/nope.jpg", {}, &error));
    EXPECT_FALSE(cam->Download("/DCIM/100CANON", "../../../camera/DCIM/100CANON/IMG_0001.JPG",
                               GphotoFileKind::Normal, out + "/up.jpg", {}, &error));
    EXPECT_EQ(error, EINVAL);
    EXPECT_FALSE(fs::exists(out + "/nope.jpg"));
    EXPECT_FALSE(fs::exists(out + "/up.jpg"));
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 4);
}

TEST_F(GphotoCameraTest, CancelMidFileLeavesNothing)
{
    auto cam = OpenCamera();
    ASSERT_TRUE(cam);
    WriteFile(out + "/MVI_0004.MOV", "the older copy");
    int calls = 0;
    int error = 0;
    EXPECT_FALSE(cam->Download(
        "/DCIM/100CANON", "MVI_0004.MOV", GphotoFileKind::Normal, out + "/MVI_0004.MOV",
        [&](uint64_t done, uint64_t total) {
            ++calls;
            EXPECT_LT(done, total);
            return true;
        },
        &error));
    EXPECT_EQ(error, ECANCELED);
    EXPECT_EQ(calls, 1);
    // The file that stood there is untouched and no temporary is left beside it.
    EXPECT_EQ(ReadFile(out + "/MVI_0004.MOV"), "the older copy");
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
    // The camera is still there for the next file.
    EXPECT_TRUE(cam->Download("/DCIM/100CANON", "MVI_0004.MOV", GphotoFileKind::Normal,
                              out + "/MVI_0004.MOV"));
    EXPECT_EQ(ReadFile(out + "/MVI_0004.MOV"), ReadFile(folder + "/MVI_0004.MOV"));
}

TEST_F(GphotoCameraTest, DeletesFiles)
{
    auto cam = OpenCamera();
    ASSERT_TRUE(cam);
    EXPECT_TRUE(cam->DeleteFile("/DCIM/100CANON", "IMG_0001.WAV"));
    EXPECT_FALSE(fs::exists(folder + "/IMG_0001.WAV"));
    EXPECT_FALSE(cam->DeleteFile("/DCIM/100CANON", "IMG_0001.WAV"));
    EXPECT_FALSE(cam->DeleteFile("/DCIM", "../DCIM/100CANON/IMG_0001.JPG"));
    EXPECT_TRUE(fs::exists(folder + "/IMG_0001.JPG"));
}

TEST(GphotoOpen, UnknownModelOrPortFails)
{
    std::string error;
    EXPECT_FALSE(GphotoCamera::Open({"No Such Camera 9000", "disk:/tmp"}, {}, &error));
    EXPECT_NE(error.find("No Such Camera 9000"), std::string::npos) << error;
    EXPECT_FALSE(GphotoCamera::Open({"Directory Browse", "nosuchport:/x"}, {}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(GphotoCamera::Open({"", ""}, {}, &error));
}

// A serial camera whose line never answers: libgphoto2's driver would wait on it for many
// minutes; the opening gives up within its time, and the detection of the same camera too.
TEST(GphotoOpen, CameraThatNeverAnswersIsGivenUpInTime)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string line = ::ptsname(master);

    platform::GphotoLimits limits;
    limits.openTime = std::chrono::milliseconds(1500);
    limits.tries = 5;
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    EXPECT_FALSE(GphotoCamera::Open({"Kodak DC240", "serial:" + line}, limits, &error));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1400)) << error;
    // The driver alone waits many minutes; a minute is a ceiling a loaded run stays below.
    EXPECT_LT(took, std::chrono::seconds(60));
    EXPECT_FALSE(error.empty());
    // The driver left behind gives up once its line is gone.
    ::close(master);
}

}  // namespace
