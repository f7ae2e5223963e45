/*
 * Tests burning against an image file in a temporary folder, which takes the place of a disc
 * drive. A request built by the fixture goes through CheckBurnRequest, or straight to Burn with a
 * listener that answers its questions and records them. What was burnt is then read back from the
 * image with outside tools and compared with the sources. Each burn in a test aims at the same
 * image unless the address is changed, so later burns meet what earlier ones left, and the order
 * of steps inside a test matters.
 */
#include "main/media/DiscBurning.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "resources/TextIds.h"
#include "testsupport/DiscImage.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"

namespace {

using namespace disc;

// Answers the writer as a user who never stops unless told to.
struct TestListener final : discmodule::Listener
{
    void Phase(int phase) override { phases.push_back(phase); }
    void Percent(int percent) override { lastPercent = percent; }
    void WaitingForDisc(bool) override {}
    // Stop and the last percentage are atomic, so they may be read and set from different threads.
    bool Stopped() override { return stop.load(); }
    bool AskEraseFirst() override
    {
        // Counted as well as answered, so a test can tell whether the question came up at all.
        ++eraseAsked;
        return true;
    }
    int AskReplace(const char* name) override
    {
        // The names are kept in the order asked; the answer lets the new file take the place of
        // the old.
        replaceAsked.push_back(name);
        return discmodule::kReplaceFile;
    }

    std::vector<int> phases;
    int eraseAsked = 0;
    std::vector<std::string> replaceAsked;
    std::atomic<int> lastPercent{-1};
    std::atomic<bool> stop{false};
};

class DiscBurningTest : public ::testing::Test
{
protected:
    // Replaces a file of the same name. The stream is a temporary that closes at the end of its
    // statement, so the bytes are on disk when the path is returned.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_folder.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string ImagePath() const { return m_folder.filePath("disc.iso").toStdString(); }
    // The "stdio:" prefix makes a plain file serve as the drive; append adds a session instead of
    // starting the disc anew.
    BurnRequest Request(std::vector<std::string> files, bool append = false) const
    {
        BurnRequest request;
        request.driveAddress = "stdio:" + ImagePath();
        request.files = std::move(files);
        request.label = "Holiday 2026";
        request.append = append;
        return request;
    }

    testsupport::EnglishTexts m_english;
    // Made afresh for each test and deleted with it, so no image carries over from one test to
    // another.
    QTemporaryDir m_folder;
};

TEST_F(DiscBurningTest, RequestsThatBreakTheFormatAreRefused)
{
    const std::string ok = Write("ok.jpg", "x");
    // 60 letters and ".jpg" make 64 characters, the longest name accepted; the next one, with 65,
    // is refused.
    const std::string name64 = Write(std::string(60, 'a') + ".jpg", "x");
    const std::string name65 = Write(std::string(61, 'b') + ".jpg", "x");
    // 21 three-byte characters and ".jpg": 25 units though 67 bytes.
    std::string wide;
    for (int i = 0; i < 21; ++i) wide += "\xE6\x97\xA5";
    const std::string wideName = Write(wide + ".jpg", "x");
    QTemporaryDir other;
    // A different file in a different folder: only the name counts, as the folders are not kept on
    // the disc.
    const std::string sameName = other.filePath("ok.jpg").toStdString();
    std::ofstream(sameName) << "y";
    // "café.jpg" in UTF-8 and in Latin-1 are one name on the disc.
    const std::string utf8Name = Write("caf\xC3\xA9.jpg", "u");
    const std::string latin1Name = other.path().toStdString() + "/caf\xE9.jpg";
    std::ofstream(latin1Name) << "l";
    // This is the very file the request burns to, so it cannot also be a source.
    const std::string image = Write("disc.iso", "");
    // A textId of 0 with an empty subject means the request is accepted. The overlong path names
    // no existing file, yet the expected fault is its length, so that check has to come before the
    // one for missing files.
    const struct
    {
        std::vector<std::string> files;
        int textId;
        std::string subject;
    } cases[] = {
        {{ok, name64, wideName}, 0, ""},
        {{ok, name65}, IDS_BURN_NAME_TOO_LONG, std::string(61, 'b') + ".jpg"},
        {{ok, sameName}, IDS_BURN_DUPLICATE_NAME, "ok.jpg"},
        {{utf8Name, latin1Name}, IDS_BURN_DUPLICATE_NAME, "caf\xC3\xA9.jpg"},
        {{ok, image}, IDS_BURN_SOURCE_IS_IMAGE, image},
        {{ok, ok + ".gone"}, IDS_BURN_FILE_MISSING, ok + ".gone"},
        {{"/" + std::string(kMaxSourcePath, 'p')},
         IDS_BURN_PATH_TOO_LONG,
         "/" + std::string(kMaxSourcePath, 'p')},
        {{}, IDS_BURN_NO_FILES, ""},
    };
    for (const auto& each : cases) {
        const RequestFault fault = CheckBurnRequest(Request(each.files));
        EXPECT_EQ(fault.textId, each.textId) << each.subject;
        EXPECT_EQ(fault.subject, each.subject);
    }
    // Qt cannot remove a name that is not UTF-8 with the folder.
    std::remove(latin1Name.c_str());
    // Length is counted in characters, not bytes: the second label takes five bytes in UTF-8 but
    // counts as 3.
    EXPECT_EQ(LabelLength("0123456789abcdef"), 16u);
    EXPECT_EQ(LabelLength("\xC3\xA9t\xC3\xA9"), 3u);
}

TEST_F(DiscBurningTest, ImageFilesNamedInASettingBecomeDrives)
{
    // The colon separates four parts here; the empty one and the relative path are dropped, while
    // a space inside a path is kept.
    const std::vector<DiscDrive> drives = ImageFileDrives("/tmp/a.iso::relative.iso:/b c.iso");
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].address, "stdio:/tmp/a.iso");
    EXPECT_EQ(drives[1].address, "stdio:/b c.iso");
    EXPECT_NE(drives[1].name.find("/b c.iso"), std::string::npos) << drives[1].name;
    EXPECT_TRUE(IsImageFileDrive(drives[0].address));
    EXPECT_FALSE(IsImageFileDrive("/dev/sr0"));
}

TEST_F(DiscBurningTest, BurntFilesReadBackAndASecondSessionKeepsTheFirst)
{
    REQUIRE_TOOL("xorriso");
    REQUIRE_TOOL("isoinfo");
    std::string big;
    // The added i / 251 shifts the pattern as it goes on, so a lost, repeated or swapped block
    // would not compare equal.
    for (int i = 0; i < 100000; ++i) big += static_cast<char>(i * 7 + i / 251);
    // 55 letters and ".jpeg" make 60 characters, within the limit of 64, so the Joliet tree must
    // show the name uncut.
    const std::string longName = std::string(55, 'L') + ".jpeg";
    const std::string first = Write("First Picture.jpg", big);
    const std::string second = Write(longName, "second");
    TestListener listener;
    std::string error;
    ASSERT_EQ(Burn(Request({first, second}), listener, error), discmodule::kResultDone) << error;
    EXPECT_EQ(listener.lastPercent.load(), 100);
    std::map<std::string, std::string> files = testsupport::DiscFiles(ImagePath());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files["First Picture.jpg"], big);
    EXPECT_EQ(files[longName], "second");
    const std::vector<std::string> joliet = testsupport::JolietPaths(ImagePath());
    EXPECT_NE(std::find(joliet.begin(), joliet.end(), "/" + longName), joliet.end())
        << testing::PrintToString(joliet);
    EXPECT_EQ(testsupport::DiscLabel(ImagePath()), "Holiday 2026");
    // The request asked to finalize; an image file stays open for more sessions all the same.
    const std::string toc =
        testsupport::RunTool("xorriso", {"-indev", QString::fromStdString(ImagePath()), "-toc"});
    EXPECT_NE(toc.find("is appendable"), std::string::npos) << toc;

    // The second session adds a file and replaces one of the same name.
    const std::string before = testsupport::ReadWholeFile(ImagePath());
    std::vector<DiscDrive> scanned;
    ASSERT_TRUE(ScanDrives(scanned, error)) << error;
    const std::string third = Write("third.png", "third");
    const std::string newer = m_folder.filePath("newer").toStdString();
    // A second folder is needed to have another file with the same name but different contents.
    QDir().mkpath(QString::fromStdString(newer));
    const std::string replaced = newer + "/" + longName;
    std::ofstream(replaced) << "replaced";
    ASSERT_EQ(Burn(Request({third, replaced}, true), listener, error), discmodule::kResultDone)
        << error;
    // Only the name already on the disc raises the question; third.png goes on without one.
    EXPECT_EQ(listener.replaceAsked, std::vector<std::string>{longName});
    files = testsupport::DiscFiles(ImagePath());
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files["First Picture.jpg"], big);
    EXPECT_EQ(files["third.png"], "third");
    EXPECT_EQ(files[longName], "replaced");
    // The first session stays where it was: only the head that points to the newest session
    // (its first 64 KiB) was rewritten, and the new session lies behind the old one.
    const std::string after = testsupport::ReadWholeFile(ImagePath());
    // Growth is checked first, as the comparison below needs the new image to reach at least to
    // the old one's end.
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(after.substr(65536, before.size() - 65536), before.substr(65536));
}

TEST_F(DiscBurningTest, WithoutAppendANewBurnReplacesTheDiscsFilesAndNamesAnUnlabelledDisc)
{
    REQUIRE_TOOL("xorriso");
    REQUIRE_TOOL("isoinfo");
    TestListener listener;
    std::string error;
    // The image does not exist yet, so this burn has nothing to erase and asks nothing.
    ASSERT_EQ(Burn(Request({Write("old.jpg", "old")}), listener, error), discmodule::kResultDone);
    // An empty label burns as the product's name.
    BurnRequest unnamed = Request({Write("new.jpg", "new")});
    unnamed.label.clear();
    ASSERT_EQ(Burn(unnamed, listener, error), discmodule::kResultDone);
    // Only the burn over the files already there asked.
    EXPECT_EQ(listener.eraseAsked, 1);
    EXPECT_EQ(testsupport::DiscLabel(ImagePath()), "lumbra");
    const std::map<std::string, std::string> files = testsupport::DiscFiles(ImagePath());
    // The old file is gone, not merely joined by the new one.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, "new.jpg");
}

// An image drive named through a symbolic link: the burn, a new one or a session added,
// never writes through the link; the link gives way to the new image and the image it named
// stays as it was.
TEST_F(DiscBurningTest, ABurnThroughALinkReplacesTheLinkAndKeepsItsImage)
{
    REQUIRE_TOOL("xorriso");
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "session added" : "new disc");
        const std::string named = m_folder.filePath("named.iso").toStdString();
        // Both rounds share one folder. Removing a link deletes the link and not the file it
        // names, so each round starts with neither image present.
        QFile::remove(QString::fromStdString(named));
        QFile::remove(QString::fromStdString(ImagePath()));
        TestListener listener;
        std::string error;
        BurnRequest first = Request({Write("old.jpg", "old")});
        // The first image is written under its own name; only the second burn goes by way of the
        // link.
        first.driveAddress = "stdio:" + named;
        ASSERT_EQ(Burn(first, listener, error), discmodule::kResultDone) << error;
        const std::string before = testsupport::ReadWholeFile(named);
        ASSERT_EQ(::symlink(named.c_str(), ImagePath().c_str()), 0);

        ASSERT_EQ(Burn(Request({Write("new.jpg", "new")}, append), listener, error),
                  discmodule::kResultDone)
            << error;
        EXPECT_EQ(testsupport::ReadWholeFile(named), before);
        EXPECT_FALSE(QFileInfo(QString::fromStdString(ImagePath())).isSymLink());
        const std::map<std::string, std::string> files = testsupport::DiscFiles(ImagePath());
        EXPECT_EQ(files.count("new.jpg"), 1u);
        // An added session carries the old file over from the image the link named, while a new
        // disc holds only the new file.
        EXPECT_EQ(files.count("old.jpg"), append ? 1u : 0u);
    }
}

TEST_F(DiscBurningTest, AStoppedBurnEndsAsStopped)
{
    TestListener listener;
    // Set before the burn starts, so the very first look at it already says stop.
    listener.stop = true;
    std::string error;
    EXPECT_EQ(Burn(Request({Write("a.jpg", "a")}), listener, error), discmodule::kResultStopped);
}

TEST_F(DiscBurningTest, FailuresComeBackWithTheirReason)
{
    TestListener listener;
    std::string error;
    BurnRequest request = Request({Write("a.jpg", "a")});
    // Folders cannot be created under /proc, so opening the image fails whatever rights the test
    // runs with.
    request.driveAddress = "stdio:/proc/no/such/folder/disc.iso";
    EXPECT_EQ(Burn(request, listener, error), discmodule::kResultFailed);
    EXPECT_FALSE(error.empty());

    // An image drive whose file holds something else is neither blanked nor burnt over.
    const std::string other(4096, 'x');
    Write("disc.iso", other);
    // Erasing and burning must both refuse. Since the file has to stay unchanged, the second round
    // starts from the same contents as the first.
    for (const bool erase : {true, false}) {
        // Emptied so that a message left from the step before cannot satisfy the check.
        error.clear();
        const int result = erase ? EraseDisc("stdio:" + ImagePath(), listener, error)
                                 : Burn(Request({Write("b.jpg", "b")}), listener, error);
        EXPECT_EQ(result, discmodule::kResultFailed);
        EXPECT_NE(error.find(ImagePath()), std::string::npos) << error;
        EXPECT_EQ(testsupport::ReadWholeFile(ImagePath()), other);
    }
    // With the foreign file out of the way, the next failure can only come from the missing
    // source.
    QFile::remove(QString::fromStdString(ImagePath()));

    // A source that vanished after the checks.
    error.clear();
    // The request goes to Burn without CheckBurnRequest, as if the file had been deleted in
    // between; the message must name it.
    request = Request({m_folder.filePath("gone.jpg").toStdString()});
    EXPECT_EQ(Burn(request, listener, error), discmodule::kResultFailed);
    EXPECT_NE(error.find("gone.jpg"), std::string::npos) << error;
}

}  // namespace
