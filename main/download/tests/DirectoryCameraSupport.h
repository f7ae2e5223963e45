// A camera for the download tests without a camera: a folder of real camera files that
// libgphoto2's directory camera ("Directory Browse" on "disk:<folder>") shows as a camera, made
// reachable to camera detection through LUMBRA_GPHOTO_CAMERAS.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "main/download/tests/TransferTestSupport.h"
#include "testsupport/Fixtures.h"
#include "testsupport/NoiseBytes.h"

namespace cameratest {

// The files of the test camera: name below DCIM, where its bytes come from, and the local
// shooting time the camera reports for it (a camera dates a file by its picture).
struct CameraFile
{
    std::string path;  // below the camera's root
    std::string bytes;
    int year, month, day, hour, minute, second;
};

// A RIFF WAVE sound note of a second of 8 kHz 8-bit silence.
inline std::string SoundNote()
{
    const uint32_t samples = 8000;
    std::string wav = "RIFF";
    auto u32 = [&wav](uint32_t v) {
        for (int i = 0; i < 4; ++i) wav += char((v >> (8 * i)) & 0xff);
    };
    auto u16 = [&wav](uint16_t v) {
        wav += char(v & 0xff);
        wav += char(v >> 8);
    };
    u32(36 + samples);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    wav += "data";
    u32(samples);
    wav += std::string(samples, char(0x80));
    return wav;
}

// The real camera pictures of the shared fixtures with their EXIF dates: a Canon JPEG, a
// Canon raw file with its sound note, and a Nikon JPEG whose EXIF holds a thumbnail (a small
// picture of our own, in front of the Nikon's block, dated 2024-05-06 07:08:09).
inline std::vector<CameraFile> StandardCameraFiles()
{
    const std::string canon = transfertest::ReadText(testsupport::FixturePath("Canon.jpg"));
    const std::string nikon = transfertest::ReadText(testsupport::FixturePath("Nikon.jpg"));
    const std::string thumbnail = transfertest::CameraJpeg("2024:05:06 07:08:09", Qt::darkRed);
    return {
        {"DCIM/100CANON/IMG_0001.JPG", canon, 2003, 12, 4, 6, 46, 52},
        {"DCIM/100CANON/IMG_0002.CR2",
         transfertest::ReadText(testsupport::FixturePath("CanonRaw.cr2")), 2005, 8, 3, 18, 59, 18},
        {"DCIM/100CANON/IMG_0002.WAV", SoundNote(), 2005, 8, 3, 18, 59, 18},
        {"DCIM/101NIKON/DSCN0003.JPG",
         nikon.substr(0, 2) + testsupport::ExifDateSegment("2024:05:06 07:08:09", thumbnail) +
             nikon.substr(2),
         2024, 5, 6, 7, 8, 9},
    };
}

// Writes the files below root with their shooting times as modification times, the way a
// camera reports them.
inline void MakeCameraFolder(const std::string& root, const std::vector<CameraFile>& files)
{
    for (const CameraFile& file : files) {
        const std::string path = root + "/" + file.path;
        transfertest::WriteText(path, file.bytes);
        std::tm parts{};
        parts.tm_year = file.year - 1900;
        parts.tm_mon = file.month - 1;
        parts.tm_mday = file.day;
        parts.tm_hour = file.hour;
        parts.tm_min = file.minute;
        parts.tm_sec = file.second;
        parts.tm_isdst = -1;
        const time_t when = std::mktime(&parts);
        const timespec times[2] = {{when, 0}, {when, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
}

// The long movie of AddLongMovie, as the back-ends name it.
inline const std::string kLongMovie = "DCIM/100CANON/MVI_0001.MOV";

// Puts a movie long enough to arrive in many pieces (2 MB) on the camera, shot before every
// other file, so that the copy loop takes it first.
inline void AddLongMovie(const std::string& camera)
{
    MakeCameraFolder(camera, {{kLongMovie, testsupport::NoiseBytes(2 << 20), 2001, 1, 1, 0, 0, 0}});
}

// Connects the back-end and lists the camera in the copy loop's order; a failure unless that
// worked and the long movie comes first.
inline ::testing::AssertionResult ListWithLongMovieFirst(ITransferer& backend,
                                                         TransferItemList& list)
{
    if (!backend.Connect()) return ::testing::AssertionFailure() << "the camera did not connect";
    if (!backend.ListFiles(list, "")) return ::testing::AssertionFailure() << "no listing";
    std::stable_sort(list.begin(), list.end());
    if (list.empty() || list.front().source != kLongMovie)
        return ::testing::AssertionFailure()
               << "first: " << (list.empty() ? std::string("nothing") : list.front().source);
    return ::testing::AssertionSuccess();
}

// A card test with a directory camera beside the card: root/camera holds the standard camera
// files (the fixtures they come from are required, and cmp, which compares the copies).
class StandardCameraTest : public transfertest::CardTest
{
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        for (const char* name : {"Canon.jpg", "Nikon.jpg", "CanonRaw.cr2"})
            REQUIRE_FIXTURE(testsupport::FixturePath(name));
        REQUIRE_TOOL("cmp");
        camera = root + "/camera";
        files = StandardCameraFiles();
        MakeCameraFolder(camera, files);
    }

    std::string camera;
    std::vector<CameraFile> files;
};

// Points camera detection at directory cameras for as long as it lives.
class ScopedCameras
{
public:
    explicit ScopedCameras(const std::vector<std::string>& folders)
    {
        std::string text;
        for (const std::string& folder : folders)
            text += (text.empty() ? "" : ";") + std::string("Directory Browse=disk:") + folder;
        ::setenv("LUMBRA_GPHOTO_CAMERAS", text.c_str(), 1);
    }
    ~ScopedCameras() { ::unsetenv("LUMBRA_GPHOTO_CAMERAS"); }
    ScopedCameras(const ScopedCameras&) = delete;
    ScopedCameras& operator=(const ScopedCameras&) = delete;
};

}  // namespace cameratest
