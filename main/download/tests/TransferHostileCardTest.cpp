// Cards that made the download lose or misplace pictures: clash suffixes landing on another
// picture's name, companions across folders, sound notes dated by the file system, names at the
// file-system limit, and the temporaries a killed run leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "main/download/FileTransferer.h"
#include "main/download/TransfererDOS.h"
#include "main/download/tests/TransferTestSupport.h"
#include "platform/AtomicFile.h"
#include "testsupport/DeadWriterTemporary.h"

using namespace transfertest;
namespace fs = std::filesystem;

namespace {

class HostileCard : public CardTest
{
protected:
    std::unique_ptr<CFileTransferer> Engine()
    {
        auto engine = std::make_unique<CFileTransferer>();
        engine->SetPrompts(&prompts);
        engine->ApplySettings();
        return engine;
    }

    bool Download(bool move, bool flat)
    {
        auto engine = Engine();
        return engine->ListCameraFiles(false) && engine->TransferFiles(move, flat);
    }

    void DayFolders(const std::string& renamingMask)
    {
        app.WriteProfileBool("Mask and Renaming", "Use Mask", true);
        app.WriteProfileString("Mask and Renaming", "Mask", out + "/%Y-%m-%d");
        app.WriteProfileInt("Mask and Renaming", "Date Initialization", 2);
        app.WriteProfileBool("Mask and Renaming", "Rename Files", true);
        app.WriteProfileString("Mask and Renaming", "Renaming Mask", renamingMask);
    }

    FixedPrompts prompts;
};

}  // namespace

// Flattening gives two pictures one name while a third picture already carries the first
// suffix, and an earlier download holds the second: no suffix may take a name that another
// file of the run or of the folder has, or the move replaces one picture by another.
TEST_F(HostileCard, ClashSuffixesTakeOnlyFreeNames)
{
    const std::string red = CameraJpeg("2024:05:01 10:00:00", Qt::red);
    const std::string green = CameraJpeg("2024:05:02 10:00:00", Qt::green);
    const std::string blue = CameraJpeg("2024:05:03 10:00:00", Qt::blue);
    const std::string earlier = CameraJpeg("2023:01:01 10:00:00", Qt::yellow);
    WriteText(card + "/100TEST/A.JPG", red);
    WriteText(card + "/101TEST/A.JPG", green);
    WriteText(card + "/102TEST/A (1).JPG", blue);
    WriteText(out + "/A (2).JPG", earlier);
    app.WriteProfileBool("Transfer", "Overwrite", true);

    ASSERT_TRUE(Download(true, true));
    EXPECT_TRUE(Tree(card).empty());
    EXPECT_EQ(Tree(out),
              (std::vector<std::string>{"A (1).JPG", "A (2).JPG", "A (3).JPG", "A (4).JPG"}));
    EXPECT_EQ(ReadText(out + "/A (1).JPG"), blue);
    EXPECT_EQ(ReadText(out + "/A (2).JPG"), earlier);
    EXPECT_EQ(ReadText(out + "/A (3).JPG"), red);
    EXPECT_EQ(ReadText(out + "/A (4).JPG"), green);
}

// Cameras count again in every folder: the same number in another folder is another picture,
// and it keeps its own day and its own name.
TEST_F(HostileCard, CompanionsShareFolderAndBaseName)
{
    WriteText(card + "/DCIM/100TEST/IMG_0001.JPG", CameraJpeg("2024:05:01 10:00:00"));
    WriteText(card + "/DCIM/101TEST/IMG_0001.JPG", CameraJpeg("2024:06:01 10:00:00"));
    WriteText(card + "/DCIM/101TEST/IMG_0001.CR2", CameraJpeg("2024:06:01 10:00:00"));
    DayFolders("%Y%m%d_%{num:3}.%{ext}");

    ASSERT_TRUE(Download(false, true));
    EXPECT_EQ(Tree(out), (std::vector<std::string>{"2024-05-01/20240501_001.jpg",
                                                   "2024-06-01/20240601_001.cr2",
                                                   "2024-06-01/20240601_001.jpg"}));
}

// A sound note has no shooting date of its own; it belongs to the picture it was recorded with.
TEST_F(HostileCard, SoundNoteTakesItsPicturesDayAndName)
{
    WriteText(card + "/DCIM/100TEST/IMG_0007.JPG", CameraJpeg("2024:05:01 10:00:00"));
    WriteText(card + "/DCIM/100TEST/IMG_0007.WAV", "RIFF\x04\0\0\0WAVE");
    WriteText(card + "/DCIM/100TEST/IMG_0008.JPG", CameraJpeg("2024:05:01 11:00:00"));
    DayFolders("DSCN%{num:4}.%{ext}");

    TransferItem note;
    note.source = card + "/DCIM/100TEST/IMG_0007.WAV";
    EXPECT_TRUE(CTransfererDOS().GetFileDate(note));
    EXPECT_EQ(note.date.value, OleDate::FromParts(2024, 5, 1, 10, 0, 0).value);

    ASSERT_TRUE(Download(false, true));
    EXPECT_EQ(Tree(out),
              (std::vector<std::string>{"2024-05-01/DSCN0001.jpg", "2024-05-01/DSCN0001.wav",
                                        "2024-05-01/DSCN0002.jpg"}));
    EXPECT_EQ(ReadText(out + "/2024-05-01/DSCN0001.wav"), ReadText(note.source));
}

// Names up to the file system's limit of 255 bytes, in ASCII and in two-byte characters.
TEST_F(HostileCard, NamesAtTheFileSystemLimitAreDownloaded)
{
    std::string accented;
    while (accented.size() < 250) accented += "\xC3\xA9";  // é
    const std::vector<std::string> names = {std::string(244, 'a') + ".JPG",
                                            std::string(251, 'b') + ".JPG", accented + ".JPG",
                                            std::string(255, 'c')};
    std::map<std::string, std::string> contents;
    for (size_t i = 0; i < names.size(); ++i) {
        contents[names[i]] = CameraJpeg("2024:05:01 10:00:0" + std::to_string(i));
        WriteText(card + "/" + names[i], contents[names[i]]);
    }
    for (const bool move : {false, true}) {
        fs::remove_all(out);
        ASSERT_TRUE(Download(move, true));
        EXPECT_TRUE(prompts.failures.empty())
            << (prompts.failures.empty() ? "" : prompts.failures[0]);
        // Everything arrived whole under its own name, and nothing else is in the folder.
        ASSERT_EQ(Names(out).size(), names.size()) << "move " << move;
        for (const auto& [name, data] : contents) EXPECT_EQ(ReadText(out + "/" + name), data);
        EXPECT_EQ(Tree(card).size(), move ? 0u : names.size());
    }
}

// What a killed run leaves are hidden copies under our own temporary names; the next run into
// the folder removes them, and nothing else: a user's hidden files, a name that only looks
// alike, a temporary someone is still writing (its lock is held) and folders the run does not
// write to all stay.
TEST_F(HostileCard, NextRunRemovesTheTemporariesAKilledRunLeft)
{
    WriteText(card + "/DCIM/IMG_0001.JPG", CameraJpeg("2024:05:01 10:00:00"));
    const std::vector<std::string> stale = {".IMG_0001.JPG.~lumbra0a1b2c3d.tmp",
                                            ".IMG_0002.JPG.~lumbrazzzzzzzz.tmp"};
    const std::vector<std::string> kept = {
        ".hidden",
        ".IMG_0001.JPG.aB3dE9",               // looks like a temporary of some other program
        ".notes.tmp",                         // a user's own hidden file
        "IMG_0003.JPG.~lumbra0a1b2c3d.tmp",   // not hidden: not ours
        ".IMG_0004.JPG.~lumbra0a1b2c3.tmp",   // one character short
        ".IMG_0005.JPG.~lumbraABCDEFGH.tmp",  // not our alphabet
        ".IMG_0006.JPG.~lumbra11112222.tmp",  // still being written
    };
    for (const std::string& name : stale) WriteText(out + "/" + name, "half a picture");
    // Temporaries as the copy and the picture savers make them, whose writer has gone; one for
    // a name of two-byte characters at the file system's limit, cut between characters.
    std::string longName = "x";
    while (longName.size() < 253) longName += "\xC3\xA9";
    for (const std::string& target : {out + "/IMG_0007.JPG", out + "/" + longName}) {
        const std::string made = testsupport::DeadWriterTemporary(target);
        ASSERT_FALSE(made.empty());
        const std::string name = GetFileName(made);
        EXPECT_LE(name.size(), 130u);
        EXPECT_EQ(QString::fromUtf8(name.data(), qsizetype(name.size())).toStdString(), name);
        EXPECT_TRUE(platform::IsTemporaryBesideName(name)) << made;
    }
    for (const std::string& name : kept) WriteText(out + "/" + name, "keep");
    WriteText(out + "/elsewhere/.IMG_0009.JPG.~lumbra0a1b2c3d.tmp", "not this run's folder");
    const int busy = ::open((out + "/" + kept.back()).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(::flock(busy, LOCK_EX | LOCK_NB), 0);

    ASSERT_TRUE(Download(false, true));
    ::close(busy);
    std::vector<std::string> expected = kept;
    expected.push_back("IMG_0001.JPG");
    expected.push_back("elsewhere");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(out), expected);
    for (const std::string& name : kept) EXPECT_EQ(ReadText(out + "/" + name), "keep") << name;
    EXPECT_TRUE(Exists(out + "/elsewhere/.IMG_0009.JPG.~lumbra0a1b2c3d.tmp"));
}

// A file the user lets the download replace stays the user's file: its owner, group and mode
// are kept whether the picture is copied or moved, as a copy renamed over it (or the card's
// file moved there) would not keep them. Run as root, the file belongs to another user.
TEST_F(HostileCard, AReplacedFileKeepsItsOwnerGroupAndMode)
{
    const std::string picture = CameraJpeg("2024:05:01 10:00:00", Qt::red);
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        WriteText(card + "/DCIM/IMG_0001.JPG", picture);
        ::chmod((card + "/DCIM/IMG_0001.JPG").c_str(), 0644);
        const std::string mine = out + "/IMG_0001.JPG";
        WriteText(mine, "the user's older picture");
        ASSERT_EQ(::chmod(mine.c_str(), 0640), 0);
        struct stat before = {};
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(mine.c_str(), 47101, 47100), 0);
        }
        ASSERT_EQ(::stat(mine.c_str(), &before), 0);
        prompts.overwriteAnswers = {OverwriteAnswer::Overwrite};

        ASSERT_TRUE(Download(move, true));
        EXPECT_EQ(prompts.overwriteAsked.back(), mine);
        EXPECT_EQ(ReadText(mine), picture);
        struct stat after = {};
        ASSERT_EQ(::stat(mine.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(Exists(card + "/DCIM/IMG_0001.JPG"), !move);
        EXPECT_EQ(Names(out), std::vector<std::string>{"IMG_0001.JPG"});
    }
}
