// Reading the show a player carries, and refusing damaged ones before any window opens.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/Resources.h"
#include "players/engine/PlayerShow.h"
#include "players/tests/support/ShowFiles.h"

using players::CPlayerShow;

namespace {

// A stand-in for a player program: code and, at its end, its own resources, as the real
// programs end.
std::string FakeProgram(const QTemporaryDir& dir)
{
    const std::string path = dir.filePath("player").toStdString();
    platform::ResourceBuilder resources;
    resources.AddString(22240, "This show cannot be played: %1.");
    showtest::WriteWholeFile(path, std::string(4096, '\x7f') + resources.Serialize());
    return path;
}

showtest::ShowContent ThreePictures()
{
    showtest::ShowContent content;
    content.items = {showtest::MakeJpeg(8, 8, Qt::red), showtest::MakeJpeg(8, 8, Qt::green),
                     "not a picture"};
    content.extensions = {".jpg", ".jpg", ".avi"};
    content.payload.loop = true;
    content.payload.delay = 2.5;
    content.payload.playMusic = true;
    content.payload.musicExtension = ".wav";
    content.music = "RIFF....WAVE";
    content.name = "Holiday";
    return content;
}

}  // namespace

TEST(PlayerShow, ReadsItemsMusicAndName)
{
    QTemporaryDir dir;
    const std::string show = dir.filePath("Holiday").toStdString();
    std::string error;
    const showtest::ShowContent content = ThreePictures();
    ASSERT_TRUE(showtest::BuildShow(FakeProgram(dir), show, content, error)) << error;

    std::unique_ptr<CPlayerShow> opened;
    ASSERT_EQ(CPlayerShow::Open(show, opened, error), CPlayerShow::Status::Ok) << error;
    ASSERT_EQ(opened->ItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(opened->Item(i), content.items[size_t(i)]);
    }
    EXPECT_FALSE(opened->Item(3));
    EXPECT_FALSE(opened->Item(-1));
    EXPECT_EQ(opened->Extension(2), ".avi");
    EXPECT_EQ(opened->Music(), content.music);
    EXPECT_EQ(opened->Name(), "Holiday");
    EXPECT_TRUE(opened->Payload().loop);
    EXPECT_DOUBLE_EQ(opened->Payload().delay, 2.5);

    // Opening reads the directory only: an item's bytes come from the file when it is asked
    // for (a show of hundreds of camera pictures is never held whole).
    std::string bytes = testsupport::ReadWholeFile(show);
    const size_t at = bytes.find(content.items[2]);
    ASSERT_NE(at, std::string::npos);
    const std::string changed(content.items[2].size(), '#');
    bytes.replace(at, changed.size(), changed);
    ASSERT_TRUE(showtest::WriteWholeFile(show, bytes));
    EXPECT_EQ(opened->Item(2), changed);
}

TEST(PlayerShow, BareProgramIsNoShowAndDamagedShowsSaySo)
{
    QTemporaryDir dir;
    const std::string program = FakeProgram(dir);
    std::unique_ptr<CPlayerShow> opened;
    std::string error;
    EXPECT_EQ(CPlayerShow::Open(program, opened, error), CPlayerShow::Status::NoShow);
    EXPECT_EQ(opened, nullptr);

    // An item the payload counts but the pack lacks.
    showtest::ShowContent missing = ThreePictures();
    missing.payload.playMusic = false;
    missing.extensions.push_back(".jpg");
    const std::string lacking = dir.filePath("lacking").toStdString();
    ASSERT_TRUE(showtest::BuildShow(program, lacking, missing, error)) << error;
    EXPECT_EQ(CPlayerShow::Open(lacking, opened, error), CPlayerShow::Status::Damaged);
    EXPECT_NE(error.find("item 4 of 4 is missing"), std::string::npos) << error;
    EXPECT_EQ(opened, nullptr);

    // Music announced but not there.
    showtest::ShowContent silent = ThreePictures();
    const std::string noMusic = dir.filePath("nomusic").toStdString();
    ASSERT_TRUE(showtest::BuildShow(program, noMusic, silent, error)) << error;
    const std::string good = testsupport::ReadWholeFile(noMusic);
    // Rebuild it with the music record dropped: the payload of a musical show on a pack
    // without record 128.
    silent.payload.playMusic = false;
    const std::string withoutRecord = dir.filePath("without").toStdString();
    ASSERT_TRUE(showtest::BuildShow(program, withoutRecord, silent, error)) << error;
    {
        std::string bytes = testsupport::ReadWholeFile(withoutRecord);
        media::SlideshowPayload payload = ThreePictures().payload;
        payload.extensions = {".jpg", ".jpg", ".avi"};
        payload.payloadOffset = 0;
        const media::PayloadReadResult old = media::ReadSlideshowPayloadFile(withoutRecord);
        ASSERT_TRUE(old.ok());
        bytes.resize(size_t(old.payload.payloadOffset));
        ASSERT_TRUE(showtest::WriteWholeFile(withoutRecord, bytes));
        ASSERT_TRUE(media::AppendSlideshowPayload(withoutRecord, payload, &error)) << error;
    }
    EXPECT_EQ(CPlayerShow::Open(withoutRecord, opened, error), CPlayerShow::Status::Damaged);
    EXPECT_NE(error.find("music"), std::string::npos) << error;

    // A payload cut short in the middle, its trailer (offset and magic) still at the end.
    std::string cut = good.substr(0, good.size() - 20) + good.substr(good.size() - 8);
    const std::string truncated = dir.filePath("truncated").toStdString();
    ASSERT_TRUE(showtest::WriteWholeFile(truncated, cut));
    EXPECT_EQ(CPlayerShow::Open(truncated, opened, error), CPlayerShow::Status::Damaged);
    EXPECT_FALSE(error.empty());
}

// A show copied only in part, or with bytes added behind it, is damaged, wherever the copy
// stopped: it never passes for the bare program, which ends with its own resources.
TEST(PlayerShow, CutOrExtendedShowsAreDamaged)
{
    QTemporaryDir dir;
    const std::string program = FakeProgram(dir);
    const std::string show = dir.filePath("Holiday").toStdString();
    std::string error;
    ASSERT_TRUE(showtest::BuildShow(program, show, ThreePictures(), error)) << error;
    const std::string whole = testsupport::ReadWholeFile(show);
    const size_t programSize = testsupport::ReadWholeFile(program).size();
    ASSERT_GT(whole.size(), programSize + 100);

    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut inside the pictures", whole.substr(0, programSize + 40)},
        {"cut near the end", whole.substr(0, whole.size() - 70)},
        {"cut before the last byte", whole.substr(0, whole.size() - 1)},
        {"a byte added", whole + "x"},
        {"a block added", whole + std::string(4096, '\0')},
        {"the bare program with bytes added", testsupport::ReadWholeFile(program) + "junk!"},
    };
    const std::string copy = dir.filePath("copy").toStdString();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        ASSERT_TRUE(showtest::WriteWholeFile(copy, each.bytes));
        std::unique_ptr<CPlayerShow> opened;
        EXPECT_EQ(CPlayerShow::Open(copy, opened, error), CPlayerShow::Status::Damaged);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(opened, nullptr);
    }
}
