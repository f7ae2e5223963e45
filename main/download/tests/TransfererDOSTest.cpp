#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "main/download/TransferHistory.h"
#include "main/download/TransfererDOS.h"
#include "main/download/tests/TransferTestSupport.h"
#include "platform/AtomicFile.h"
#include "testsupport/Fixtures.h"
#include "testsupport/SampleClips.h"

using namespace transfertest;

namespace {

// A JPEG that holds only an EXIF block with DateTimeOriginal set to date (19 characters).
std::tm Parts(const OleDate& date)
{
    std::tm parts{};
    EXPECT_TRUE(date.ToParts(parts));
    return parts;
}

int64_t LocalSeconds(int year, int month, int day)
{
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

}  // namespace

TEST(TransfererDOS, ListsEveryLevelWithSizesAndDates)
{
    const std::string root = Scratch("list");
    WriteText(root + "/DCIM/100/a.jpg", "12345");
    WriteText(root + "/DCIM/101/b.jpg", "12");
    WriteText(root + "/top.txt", "");
    CTransfererDOS dos;
    TransferItemList files;
    ASSERT_TRUE(dos.ListFiles(files, root));
    ASSERT_EQ(files.size(), 3u);
    for (const TransferItem& item : files) {
        EXPECT_TRUE(item.date.IsValid());
        if (item.source == root + "/DCIM/100/a.jpg") {
            EXPECT_EQ(item.size, 5);
        }
    }

    TransferItemList none;
    EXPECT_FALSE(dos.ListFiles(none, ""));
    EXPECT_TRUE(dos.ListFiles(none, root + "/missing"));
    EXPECT_TRUE(none.empty());
}

// The download dialog's thumbnails: at most 256 pixels on the longer side, whatever the name
// (one that is not UTF-8 included); nothing for a file that is no picture.
TEST(TransfererDOS, ThumbnailsFitTheirBoxWhateverTheName)
{
    const std::string root = Scratch("thumbnails");
    struct Case
    {
        std::string name, contents;
        QSize size;
    };
    const Case cases[] = {
        {"large.jpg", PlainJpeg(600, 400, Qt::red, 90), QSize(256, 170)},
        {"caf\xe9.jpg", PlainJpeg(600, 400, Qt::red, 90), QSize(256, 170)},
        {"small.JPG", PlainJpeg(40, 30, Qt::red, 90), QSize(40, 30)},
        {"broken.jpg", "\xFF\xD8 not a picture", QSize(0, 0)},  // no picture
    };
    CTransfererDOS dos;
    for (const Case& c : cases) {
        TransferItem item;
        item.source = root + "/" + c.name;
        WriteText(item.source, c.contents);
        const QImage thumbnail = dos.GetThumbnail(item);
        EXPECT_EQ(thumbnail.size(), c.size) << c.name;
    }
    std::filesystem::remove_all(root);  // Qt cannot remove what it cannot name
}

// Files Qt cannot read still get their picture: a raw file its embedded preview, a movie a
// frame, and a movie with a camera's ".thm" companion the companion's picture.
TEST(TransfererDOS, RawFilesAndMoviesGetTheirPictureInsteadOfNothing)
{
    REQUIRE_TOOL("ffmpeg");
    const std::string nef = testsupport::FixturePath("Nikon.nef");
    REQUIRE_FIXTURE(nef);
    const std::string root = Scratch("quick-thumbnails");
    std::filesystem::copy_file(nef, root + "/DSC_0001.NEF");
    ASSERT_TRUE(testsupport::MakeTestPatternClip(root + "/MVI_0002.MOV", 320, 240, 1));
    // The companion holds a red picture the movie's frames never show.
    WriteText(root + "/MVI_0003.AVI", "not a movie a player could open");
    WriteText(root + "/MVI_0003.THM", PlainJpeg(160, 120, Qt::red, 90));
    CTransfererDOS dos;
    for (const char* name : {"DSC_0001.NEF", "MVI_0002.MOV", "MVI_0003.AVI"}) {
        SCOPED_TRACE(name);
        TransferItem item;
        item.source = root + "/" + name;
        const QImage thumbnail = dos.GetThumbnail(item);
        ASSERT_FALSE(thumbnail.isNull());
        EXPECT_LE(std::max(thumbnail.width(), thumbnail.height()), 256);
        EXPECT_GE(std::max(thumbnail.width(), thumbnail.height()), 100);
    }
    TransferItem companion;
    companion.source = root + "/MVI_0003.AVI";
    const QColor middle = dos.GetThumbnail(companion).pixelColor(80, 60);
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 60);
    std::filesystem::remove_all(root);
}

TEST(TransfererDOS, DatesFromCaptureDateThenFileTimes)
{
    const std::string folder = Scratch("date");
    CTransfererDOS dos;
    struct Case
    {
        const char* text;
        bool fromPicture;
    } cases[] = {{"2008:06:15 14:30:00", true},
                 {"15:06:2008 14:30:00", true},  // day first is still read
                 {"0000:00:00 00:00:00", false}};
    for (const Case& c : cases) {
        TransferItem item;
        item.source = folder + "/p.jpg";
        WriteText(item.source, JpegWithCaptureDate(c.text));
        EXPECT_TRUE(dos.GetFileDate(item)) << c.text;
        const std::tm parts = Parts(item.date);
        if (c.fromPicture) {
            EXPECT_EQ(parts.tm_year + 1900, 2008) << c.text;
            EXPECT_EQ(parts.tm_mday, 15) << c.text;
            EXPECT_EQ(parts.tm_hour, 14) << c.text;
        } else
            EXPECT_GE(parts.tm_year + 1900, 2020) << "file time expected for " << c.text;
    }

    TransferItem missing;
    missing.source = folder + "/missing.jpg";
    EXPECT_FALSE(dos.GetFileDate(missing));
    EXPECT_TRUE(missing.date.IsValid());
}

TEST(TransfererDOS, CameraDefaultFileTimeFallsBackToModificationThenNow)
{
    const int64_t default1980 = LocalSeconds(1980, 1, 1);
    const int64_t modified = LocalSeconds(2007, 3, 4);
    OleDate date;
    EXPECT_TRUE(CTransfererDOS::DateFromFileTimes(default1980, modified, date));
    EXPECT_EQ(Parts(date).tm_year + 1900, 2007);
    EXPECT_TRUE(CTransfererDOS::DateFromFileTimes(modified, default1980, date));
    EXPECT_EQ(Parts(date).tm_mon, 2);
    EXPECT_FALSE(CTransfererDOS::DateFromFileTimes(default1980, default1980, date));
    EXPECT_GE(Parts(date).tm_year + 1900, 2020);
}

TEST(TransfererDOS, CopyReplacesTargetAndLeavesNoTemporaryFile)
{
    const std::string folder = Scratch("copy");
    TransferItemList files(1);
    files[0].source = folder + "/card/a.jpg";
    files[0].destination = folder + "/out/a.jpg";
    WriteText(files[0].source, "picture");
    WriteText(files[0].destination, "older");
    CTransfererDOS dos;
    ASSERT_TRUE(dos.TransferFile(false, files, 0));
    EXPECT_EQ(ReadText(files[0].destination), "picture");
    EXPECT_EQ(ReadText(files[0].source), "picture");
    EXPECT_EQ(Names(folder + "/out"), std::vector<std::string>{"a.jpg"});

    // A folder standing at the target name is never copied into.
    std::filesystem::create_directories(folder + "/out/b.jpg");
    files[0].destination = folder + "/out/b.jpg";
    EXPECT_FALSE(dos.TransferFile(true, files, 0));
    EXPECT_TRUE(Exists(files[0].source));
    EXPECT_TRUE(std::filesystem::is_empty(folder + "/out/b.jpg"));
    EXPECT_FALSE(dos.TransferFile(false, files, 5));
}

TEST(TransfererDOS, MoveRemovesSourceOnlyWhenTheCopyIsInPlace)
{
    const std::string folder = Scratch("move");
    CTransfererDOS dos;
    TransferItemList files(1);
    files[0].source = folder + "/card/a.jpg";
    WriteText(files[0].source, "picture");

    // The target folder is missing: the move fails and the picture stays on the card.
    files[0].destination = folder + "/missing/a.jpg";
    EXPECT_FALSE(dos.TransferFile(true, files, 0));
    EXPECT_EQ(ReadText(files[0].source), "picture");
    EXPECT_FALSE(Exists(files[0].destination));

    std::filesystem::create_directories(folder + "/out");
    files[0].destination = folder + "/out/a.jpg";
    ASSERT_TRUE(dos.TransferFile(true, files, 0));
    EXPECT_FALSE(Exists(files[0].source));
    EXPECT_EQ(ReadText(files[0].destination), "picture");
}

TEST(TransfererDOS, MoveAcrossVolumesCopiesVerifiesThenDeletes)
{
    const std::string other = "/dev/shm";
    struct stat a
    {
    }, b{};
    const std::string folder = Scratch("across");
    if (::stat(other.c_str(), &a) != 0 || ::stat(folder.c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second volume";
    const std::string target = other + "/lumbra-transfer-test-" + std::to_string(::getpid());
    std::filesystem::remove_all(target);
    std::filesystem::create_directories(target);
    TransferItemList files(1);
    files[0].source = folder + "/a.jpg";
    files[0].destination = target + "/a.jpg";
    WriteText(files[0].source, std::string(100000, 'x'));
    CTransfererDOS dos;
    EXPECT_TRUE(dos.TransferFile(true, files, 0));
    EXPECT_FALSE(Exists(files[0].source));
    EXPECT_EQ(ReadText(files[0].destination).size(), 100000u);
    EXPECT_EQ(Names(target), std::vector<std::string>{"a.jpg"});
    std::filesystem::remove_all(target);
}

// A Cancel pressed while a large file is copied stops that copy at its next step: no part of it
// is left in the destination, the card keeps the file (also for a move to another volume), the
// history does not take it and nobody is asked whether to go on.
TEST(TransfererDOS, CancelDuringALargeFileLeavesNothingHalfWritten)
{
    const std::string folder = Scratch("cancelled-large");
    std::vector<std::pair<std::string, bool>> destinations = {{folder + "/out", false}};
    struct stat a
    {
    }, b{};
    if (::stat("/dev/shm", &a) == 0 && ::stat(folder.c_str(), &b) == 0 && a.st_dev != b.st_dev)
        destinations.emplace_back("/dev/shm/lumbra-cancel-test-" + std::to_string(::getpid()),
                                  true);
    const std::string picture(24 << 20, 'p');
    for (const auto& [out, move] : destinations) {
        std::filesystem::remove_all(out);
        TransferItemList files(1);
        files[0].source = folder + "/card/MVI_0001.MOV";
        files[0].destination = out + "/MVI_0001.MOV";
        files[0].size = static_cast<int32_t>(picture.size());
        WriteText(files[0].source, picture);
        FixedPrompts prompts;
        prompts.cancelAfterFiles = 1;  // the first look at the progress, a step into the file
        CTransfererDOS dos;
        dos.SetPrompts(&prompts);
        CTransferHistory history;
        EXPECT_TRUE(dos.Transfer(&history, move, false, files)) << out;
        EXPECT_TRUE(Names(out).empty()) << out;
        EXPECT_EQ(ReadText(files[0].source), picture) << out;
        EXPECT_TRUE(history.Entries().empty()) << out;
        EXPECT_TRUE(prompts.failures.empty()) << out;
        std::filesystem::remove_all(out);
    }
}

TEST(TransfererDOS, InterruptedMoveLeavesSourcesIntactAndNoPartialTargets)
{
    const std::string folder = Scratch("interrupted");
    TransferItemList files;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) {
        TransferItem item;
        item.source = folder + "/card/" + name;
        item.destination = folder + "/out/" + name;
        item.size = 4;
        WriteText(item.source, std::string("pic") + name[0]);
        files.push_back(item);
    }
    WriteText(files[1].destination, "keep");
    FixedPrompts prompts;
    prompts.overwriteAnswers = {OverwriteAnswer::Cancel};
    CTransfererDOS dos;
    dos.SetPrompts(&prompts);
    CTransferHistory history;
    EXPECT_FALSE(dos.Transfer(&history, true, false, files));
    EXPECT_FALSE(Exists(files[0].source));
    EXPECT_EQ(ReadText(files[0].destination), "pic1");
    EXPECT_EQ(ReadText(files[1].source), "pic2");
    EXPECT_EQ(ReadText(files[2].source), "pic3");
    EXPECT_EQ(ReadText(files[1].destination), "keep");
    EXPECT_EQ(Names(folder + "/out"), (std::vector<std::string>{"1.jpg", "2.jpg"}));
    ASSERT_EQ(history.Entries().size(), 1u);
    EXPECT_EQ(history.Entries()[0].source, files[0].source);
}

namespace {

// A JPEG whose EXIF block holds only IFD0's Orientation.
std::string JpegWithOrientation(uint16_t orientation)
{
    std::string tiff("II*\0\x08\0\0\0\x01\0", 10);
    tiff += std::string("\x12\x01\x03\0\x01\0\0\0", 8);
    tiff += static_cast<char>(orientation & 0xFF);
    tiff += std::string("\0\0\0\0\0\0\0", 7);  // value padding, no next directory
    const std::string exif = std::string("Exif\0\0", 6) + tiff;
    const size_t length = exif.size() + 2;
    std::string segment = "\xFF\xE1";
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    const std::string plain = PlainJpeg(8, 8, Qt::red, 90);
    return plain.substr(0, 2) + segment + exif + plain.substr(2);
}

// Answers the questions in order and, when asked about one destination, changes its source
// first: a card written to between the early copy of a file and its turn.
class ChangingPrompts : public FixedPrompts
{
public:
    std::string changeWhenAsked, source, newContent;

    OverwriteAnswer AskOverwrite(const std::string& destination, bool readOnly) override
    {
        if (destination == changeWhenAsked) WriteText(source, newContent);
        return FixedPrompts::AskOverwrite(destination, readOnly);
    }
};

int TemporariesIn(const std::string& folder)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (platform::IsTemporaryBesideName(entry.path().filename().string())) ++count;
    return count;
}

}  // namespace

// While a file is copied, the next one is copied ahead under a hidden name; its own turn still
// decides: a file the user skips keeps the file in its place, a source changed after its early
// copy arrives as it is now, and a Cancel leaves no hidden copy once the run lets go of the
// card. Each copy, early or not, records the picture's orientation from its first bytes.
TEST(TransfererDOS, CopiesMadeAheadWaitForTheirTurn)
{
    const std::string folder = Scratch("ahead");
    const std::vector<std::string> contents = {JpegWithOrientation(6),
                                               JpegWithOrientation(8),
                                               "three",
                                               CameraJpeg("2024:03:01 10:00:00"),
                                               "five",
                                               "six",
                                               "seven",
                                               "eight"};
    TransferItemList files;
    for (size_t i = 0; i < contents.size(); ++i) {
        TransferItem item;
        const std::string name = std::to_string(i + 1) + ".jpg";
        item.source = folder + "/card/" + name;
        item.destination = folder + "/out/" + name;
        item.size = static_cast<int32_t>(contents[i].size());
        WriteText(item.source, contents[i]);
        files.push_back(item);
    }
    for (size_t i : {2u, 4u, 6u, 7u}) WriteText(files[i].destination, "keep");
    ChangingPrompts prompts;
    prompts.overwriteAnswers = {OverwriteAnswer::Skip, OverwriteAnswer::Skip,
                                OverwriteAnswer::Overwrite, OverwriteAnswer::Cancel};
    prompts.changeWhenAsked = files[6].destination;
    prompts.source = files[6].source;
    prompts.newContent = "seven, written again";
    CTransfererDOS dos;
    dos.SetPrompts(&prompts);
    EXPECT_FALSE(dos.Transfer(nullptr, false, false, files));
    dos.Disconnect(&files);

    EXPECT_EQ(TemporariesIn(folder + "/out"), 0);
    for (size_t i : {0u, 1u, 3u, 5u}) EXPECT_EQ(ReadText(files[i].destination), contents[i]) << i;
    for (size_t i : {2u, 4u, 7u}) EXPECT_EQ(ReadText(files[i].destination), "keep") << i;
    EXPECT_EQ(ReadText(files[6].destination), "seven, written again");
    EXPECT_EQ(files[0].orientation, 6);
    EXPECT_EQ(files[1].orientation, 8);   // copied ahead
    EXPECT_EQ(files[3].orientation, 0);   // EXIF without an orientation
    EXPECT_EQ(files[5].orientation, -1);  // not a picture: the copy cannot tell
    EXPECT_TRUE(prompts.failures.empty());
}
