#include "main/viewer/ImageCacheThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaver.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/image/QvImage.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ImageTestUtil.h"
#include "testsupport/TestEnvironment.h"

namespace {

using Direction = CImageCacheThread::Direction;

std::string FreshDir(const std::string& name)
{
    const std::string dir = testsupport::PrivateHome() + "/prefetch/" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A real JPEG whose width tells which file a decoded picture came from.
std::string WriteJpeg(const std::string& dir, const std::string& name, int width, int height)
{
    const std::string path = dir + "/" + name;
    ImagePtr picture = Filled(QV_PIXEL_COLOR8, width, height, {40, 120, 200});
    CqvSaverJPEG saver;
    EXPECT_TRUE(saver.Save(picture.get(), path)) << path;
    return path;
}

std::string WriteBroken(const std::string& dir, const std::string& name)
{
    const std::string path = dir + "/" + name;
    // A JPEG start marker and then garbage: recognised as JPEG, fails to decode.
    std::ofstream(path, std::ios::binary) << "\xFF\xD8\xFF\xE0 not really a picture";
    return path;
}

ViewerFileSnapshot Snapshot(std::vector<std::string> files)
{
    return std::make_shared<const std::vector<std::string>>(std::move(files));
}

// Waits (up to a generous deadline, so a hang fails instead of blocking the run) until the
// condition holds.
bool WaitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool WaitDone(CImageCacheThread* thread)
{
    return thread && WaitFor([thread] { return thread->IsDone(); });
}

// ---------------------------------------------------------------------------------------------
// The choice of targets

struct PlanCase
{
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> bad;
    int current;
    std::string replaced;
    bool bypass;
    bool playMovies;
    PrefetchPlan expected;
};

PrefetchPlan Plan(int next, bool nextReplaced, bool hasPrev, int prev, bool prevReplaced)
{
    PrefetchPlan plan;
    plan.nextTarget = next;
    plan.nextGetsReplaced = nextReplaced;
    plan.hasPrev = hasPrev;
    plan.prevTarget = prev;
    plan.prevGetsReplaced = prevReplaced;
    return plan;
}

TEST(PrefetchPlanTest, ChoosesTargetsAndHandOver)
{
    const std::vector<std::string> five = {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"};
    const PlanCase cases[] = {
        {"forward keeps the left picture in the previous thread",
         five,
         {},
         2,
         "b.jpg",
         false,
         true,
         Plan(2, false, true, 1, true)},
        {"backward keeps the left picture in the next thread",
         five,
         {},
         2,
         "d.jpg",
         false,
         true,
         Plan(3, true, true, 2, false)},
        {"a jump decodes only the next picture",
         five,
         {},
         2,
         "a.jpg",
         false,
         true,
         Plan(2, false, false, -1, false)},
        {"no replaced picture is a jump",
         five,
         {},
         2,
         "",
         false,
         true,
         Plan(2, false, false, -1, false)},
        {"bypass hands nothing over",
         five,
         {},
         2,
         "b.jpg",
         true,
         true,
         Plan(2, false, false, -1, false)},
        {"bypass after a backward step",
         five,
         {},
         2,
         "d.jpg",
         true,
         true,
         Plan(2, false, false, -1, false)},
        {"forward over the wrap", five, {}, 0, "e.jpg", false, true, Plan(0, false, true, 4, true)},
        {"backward over the wrap",
         five,
         {},
         4,
         "a.jpg",
         false,
         true,
         Plan(0, true, true, 4, false)},
        {"a list of two keeps the other picture in the next thread only",
         {"a.jpg", "b.jpg"},
         {},
         1,
         "a.jpg",
         false,
         true,
         Plan(0, true, false, -1, false)},
        {"a bad file between is skipped",
         five,
         {"b.jpg"},
         2,
         "a.jpg",
         false,
         true,
         Plan(2, false, true, 0, true)},
        {"a bad file ahead is skipped",
         five,
         {"d.jpg"},
         2,
         "e.jpg",
         false,
         true,
         Plan(4, true, true, 2, false)},
        {"a movie between is skipped when movies are not played",
         {"a.jpg", "m.mov", "c.jpg", "d.jpg"},
         {},
         2,
         "a.jpg",
         false,
         false,
         Plan(2, false, true, 0, true)},
        {"a played movie is a neighbour of its own",
         {"a.jpg", "m.avi", "c.jpg", "d.jpg"},
         {},
         2,
         "a.jpg",
         false,
         true,
         Plan(2, false, false, -1, false)},
        {"every other file bad",
         five,
         {"a.jpg", "b.jpg", "d.jpg", "e.jpg"},
         2,
         "b.jpg",
         false,
         true,
         Plan(2, false, false, -1, false)},
        {"a list of three without movies is a list of two",
         {"a.jpg", "m.mov", "c.jpg"},
         {},
         2,
         "a.jpg",
         false,
         false,
         Plan(0, true, false, -1, false)},
        {"one picture kept once when both neighbours have its path",
         {"a.jpg", "b.jpg", "c.jpg", "b.jpg"},
         {},
         2,
         "b.jpg",
         false,
         true,
         Plan(3, true, true, 2, false)},
        // A list of one: both walks come back to the shown entry itself, so the picture just
        // left (the same file, in either direction) is never handed to a thread targeting it.
        {"a list of one after next",
         {"a.jpg"},
         {},
         0,
         "a.jpg",
         false,
         true,
         Plan(0, false, false, -1, false)},
        {"a list of one picture and a movie not played",
         {"a.jpg", "m.mov"},
         {},
         0,
         "a.jpg",
         false,
         false,
         Plan(0, false, false, -1, false)},
        {"every other file bad and the shown file reloaded",
         five,
         {"a.jpg", "b.jpg", "d.jpg", "e.jpg"},
         2,
         "c.jpg",
         false,
         true,
         Plan(2, false, false, -1, false)},
        {"current outside the list",
         five,
         {},
         5,
         "d.jpg",
         false,
         true,
         Plan(-1, false, false, -1, false)},
        {"an empty list", {}, {}, 0, "", false, true, Plan(-1, false, false, -1, false)},
    };
    for (const PlanCase& c : cases) {
        CViewerBadFiles bad;
        for (const std::string& path : c.bad) bad.Add(path);
        const PrefetchPlan plan =
            PlanPrefetch(c.files, c.current, c.replaced, c.bypass, c.playMovies, bad);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(plan.nextTarget, c.expected.nextTarget);
        EXPECT_EQ(plan.nextGetsReplaced, c.expected.nextGetsReplaced);
        EXPECT_EQ(plan.hasPrev, c.expected.hasPrev);
        if (c.expected.hasPrev) {
            EXPECT_EQ(plan.prevTarget, c.expected.prevTarget);
            EXPECT_EQ(plan.prevGetsReplaced, c.expected.prevGetsReplaced);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The threads

class PrefetchThreadTest : public ::testing::Test
{
protected:
    // Five real JPEGs of widths 41 ... 45 in one folder.
    void SetUp() override
    {
        m_dir = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        for (int i = 0; i < 5; ++i)
            m_files.push_back(WriteJpeg(m_dir, std::string(1, char('a' + i)) + ".jpg", 41 + i, 7));
    }

    std::string m_dir;
    std::vector<std::string> m_files;
    std::shared_ptr<CViewerBadFiles> m_bad = std::make_shared<CViewerBadFiles>();
};

// Walks the list the way the viewer does: take the prefetched picture for the new entry (or
// decode it), plan the new pair with the picture just left, start it, wait until it is done.
class ViewerWalk
{
public:
    ViewerWalk(ViewerFileSnapshot files, std::shared_ptr<CViewerBadFiles> bad)
        : m_files(std::move(files)), m_bad(std::move(bad))
    {
    }

    // Returns whether the picture came from a prefetch thread.
    bool Show(int index)
    {
        std::unique_ptr<CqvImage> picture = m_prefetch.TakeFor(index);
        const bool prefetched = picture != nullptr;
        if (!picture) picture = CqvImageLoader().Load((*m_files)[size_t(index)]);
        m_prefetch.Prepare(m_files, m_bad, index, m_shownPath, m_shown, false, true);
        m_shown = std::move(picture);
        m_shownPath = (*m_files)[size_t(index)];
        m_prefetch.Start(false);
        EXPECT_TRUE(WaitDone(m_prefetch.NextThread()));
        if (m_prefetch.PreviousThread()) {
            EXPECT_TRUE(WaitDone(m_prefetch.PreviousThread()));
        }
        return prefetched;
    }

    CViewerPrefetch m_prefetch;
    ViewerFileSnapshot m_files;
    std::shared_ptr<CViewerBadFiles> m_bad;
    std::unique_ptr<CqvImage> m_shown;
    std::string m_shownPath;
};

TEST_F(PrefetchThreadTest, NextThreadDecodesTheNextPictureAndTakeForHandsItOver)
{
    CViewerPrefetch prefetch;
    std::unique_ptr<CqvImage> none;
    prefetch.Prepare(Snapshot(m_files), m_bad, 0, "", none, false, true);
    ASSERT_NE(prefetch.NextThread(), nullptr);
    EXPECT_EQ(prefetch.PreviousThread(), nullptr);  // nothing replaced: only the next
    EXPECT_FALSE(prefetch.NextThread()->IsDone());
    prefetch.Start(false);
    ASSERT_TRUE(WaitDone(prefetch.NextThread()));
    EXPECT_EQ(prefetch.NextThread()->Target(), 1);

    // The picture is ready: taking it does not read the file again.
    std::filesystem::remove(m_files[1]);
    EXPECT_EQ(prefetch.TakeFor(0), nullptr);  // wrong entry: nothing, and the pair is dropped
    EXPECT_EQ(prefetch.NextThread(), nullptr);

    prefetch.Prepare(Snapshot(m_files), m_bad, 0, "", none, false, true);
    WriteJpeg(m_dir, "b.jpg", 42, 7);
    prefetch.Start(false);
    ASSERT_TRUE(WaitDone(prefetch.NextThread()));
    std::filesystem::remove(m_files[1]);
    std::unique_ptr<CqvImage> picture = prefetch.TakeFor(1);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 42);
    EXPECT_EQ(picture->PixelFormat(), QV_PIXEL_COLOR8);
    EXPECT_NEAR(Channel(*picture, 3, 3, 0), 40, 3);
    EXPECT_NEAR(Channel(*picture, 3, 3, 2), 200, 3);
    EXPECT_EQ(prefetch.NextThread(), nullptr);
    EXPECT_EQ(prefetch.TakeFor(1), nullptr);  // taken once only
    EXPECT_EQ(m_bad->Size(), 0u);
}

TEST_F(PrefetchThreadTest, SteppingForwardAndBackDecodesEachPictureOnce)
{
    ViewerWalk walk(Snapshot(m_files), m_bad);
    EXPECT_FALSE(walk.Show(0));  // the first picture is decoded by the viewer
    for (int i = 1; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(walk.Show(i));
        EXPECT_EQ(walk.m_shown->width, 41 + i);
        // The previous thread holds the picture just left, without decoding it.
        CImageCacheThread* previous = walk.m_prefetch.PreviousThread();
        ASSERT_NE(previous, nullptr);
        EXPECT_EQ(previous->Target(), i - 1);
    }
    // Back once: the picture just left is the one kept, the very same object.
    const CqvImage* left = walk.m_shown.get();
    EXPECT_TRUE(walk.Show(3));
    EXPECT_EQ(walk.m_shown->width, 44);
    ASSERT_NE(walk.m_prefetch.NextThread(), nullptr);
    EXPECT_EQ(walk.m_prefetch.NextThread()->Target(), 4);
    std::unique_ptr<CqvImage> kept = walk.m_prefetch.NextThread()->TakePicture(4);
    EXPECT_EQ(kept.get(), left);
    walk.m_prefetch.NextThread()->HandOver(4, std::move(kept));
    // Back twice: the previous thread has decoded the one before.
    EXPECT_TRUE(walk.Show(2));
    EXPECT_EQ(walk.m_shown->width, 43);
    // Forward over the end of the list and back to the start.
    EXPECT_TRUE(walk.Show(3));
    EXPECT_TRUE(walk.Show(4));
    EXPECT_TRUE(walk.Show(0));
    EXPECT_EQ(walk.m_shown->width, 41);
    EXPECT_EQ(m_bad->Size(), 0u);
}

TEST_F(PrefetchThreadTest, ListOfTwoKeepsTheOtherPictureInTheNextThreadOnly)
{
    ViewerWalk walk(Snapshot({m_files[0], m_files[1]}), m_bad);
    EXPECT_FALSE(walk.Show(0));
    for (int round = 0; round < 4; ++round) {
        const int index = (round + 1) % 2;
        EXPECT_TRUE(walk.Show(index));
        EXPECT_EQ(walk.m_shown->width, 41 + index);
        EXPECT_EQ(walk.m_prefetch.PreviousThread(), nullptr);
        ASSERT_NE(walk.m_prefetch.NextThread(), nullptr);
        EXPECT_EQ(walk.m_prefetch.NextThread()->Target(), 1 - index);
    }
}

TEST_F(PrefetchThreadTest, AListOfOneReadsItsFileAgainAndKeepsNoSecondPicture)
{
    // "Next" on a list of one shows the same entry again: the picture just left is not kept
    // for it, so a file changed meanwhile is read anew and no second picture stays in memory.
    ViewerWalk walk(Snapshot({m_files[0]}), m_bad);
    EXPECT_FALSE(walk.Show(0));
    for (const int width : {50, 60}) {
        SCOPED_TRACE(width);
        WriteJpeg(m_dir, "a.jpg", width, 7);
        EXPECT_FALSE(walk.Show(0));
        EXPECT_EQ(walk.m_shown->width, width);
        EXPECT_EQ(walk.m_prefetch.PreviousThread(), nullptr);
        ASSERT_NE(walk.m_prefetch.NextThread(), nullptr);
        EXPECT_EQ(walk.m_prefetch.NextThread()->TakePicture(0), nullptr);
    }
}

TEST_F(PrefetchThreadTest, BrokenFileIsMarkedBadAndTheOneAfterPrefetched)
{
    const std::string broken = WriteBroken(m_dir, "broken.jpg");
    const std::string empty = m_dir + "/empty.jpg";
    std::ofstream(empty).close();
    const std::string missing = m_dir + "/missing.jpg";
    ViewerWalk walk(Snapshot({m_files[0], broken, empty, missing, m_files[4]}), m_bad);
    EXPECT_FALSE(walk.Show(0));
    CImageCacheThread* next = walk.m_prefetch.NextThread();
    EXPECT_EQ(next->Target(), 4);
    EXPECT_TRUE(m_bad->Contains(broken));
    EXPECT_TRUE(m_bad->Contains(empty));
    EXPECT_TRUE(m_bad->Contains(missing));
    EXPECT_EQ(m_bad->Size(), 3u);
    EXPECT_TRUE(walk.Show(4));
    EXPECT_EQ(walk.m_shown->width, 45);
    // Without the bad files the list is one of two: the picture left waits in the next thread.
    EXPECT_EQ(walk.m_prefetch.PreviousThread(), nullptr);
    EXPECT_EQ(walk.m_prefetch.NextThread()->Target(), 0);
    EXPECT_TRUE(walk.Show(0));
    EXPECT_EQ(walk.m_shown->width, 41);
}

TEST_F(PrefetchThreadTest, ThreadWithNothingDecodableEndsWithoutPicture)
{
    const std::string dir = FreshDir("all-broken");
    const std::vector<std::string> files = {WriteBroken(dir, "x.jpg"), WriteBroken(dir, "y.jpg"),
                                            WriteBroken(dir, "z.jpg")};
    for (Direction direction : {Direction::Next, Direction::Previous}) {
        auto bad = std::make_shared<CViewerBadFiles>();
        CImageCacheThread thread(direction, Snapshot(files), bad);
        thread.SetTarget(1);
        thread.Start(false);
        ASSERT_TRUE(WaitDone(&thread));
        EXPECT_TRUE(WaitFor([&] { return thread.HasEnded(); }));
        // Every other entry was tried; the entry the walk started from is the shown one.
        EXPECT_EQ(bad->Size(), 2u);
        EXPECT_FALSE(bad->Contains(files[1]));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(thread.TakePicture(i), nullptr);
    }
    // A target outside the list counts as the list's end: the walk starts at either end.
    for (int target : {-1, 5, 99}) {
        for (Direction direction : {Direction::Next, Direction::Previous}) {
            CImageCacheThread thread(direction, Snapshot(m_files), m_bad);
            thread.SetTarget(target);
            thread.Start(false);
            ASSERT_TRUE(WaitDone(&thread));
            const int expected = direction == Direction::Next ? 0 : 4;
            EXPECT_EQ(thread.Target(), expected);
            std::unique_ptr<CqvImage> picture = thread.TakePicture(expected);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->width, 41 + expected);
        }
    }
}

TEST_F(PrefetchThreadTest, WalkBackToTheShownEntryDecodesNothing)
{
    // The entry a thread starts from is the one shown: when no other entry can be decoded the
    // thread ends without decoding the shown file a second time.
    const std::string broken = WriteBroken(m_dir, "broken.jpg");
    struct
    {
        std::vector<std::string> files;
        size_t bad;
    } cases[] = {{{m_files[0]}, 0}, {{m_files[0], broken}, 1}, {{broken, m_files[0], broken}, 1}};
    for (const auto& c : cases) {
        for (Direction direction : {Direction::Next, Direction::Previous}) {
            SCOPED_TRACE(c.files.size());
            const int start = c.files.size() == 3 ? 1 : 0;
            auto bad = std::make_shared<CViewerBadFiles>();
            CImageCacheThread thread(direction, Snapshot(c.files), bad);
            thread.SetTarget(start);
            thread.Start(false);
            ASSERT_TRUE(WaitDone(&thread));
            EXPECT_EQ(thread.TakePicture(start), nullptr);
            EXPECT_EQ(bad->Size(), c.bad);
            EXPECT_FALSE(bad->Contains(m_files[0]));
        }
    }
}

TEST_F(PrefetchThreadTest, MoviesAreNeverPrefetched)
{
    const std::string movie = m_dir + "/clip.mov";  // never opened: its name decides
    const auto files = Snapshot({m_files[0], movie, m_files[2]});
    struct
    {
        bool playMovies;
        int target;
        bool picture;
    } cases[] = {{true, 1, false}, {false, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playMovies);
        CViewerPrefetch prefetch;
        std::unique_ptr<CqvImage> none;
        prefetch.Prepare(files, m_bad, 0, "", none, false, c.playMovies);
        prefetch.Start(false);
        ASSERT_TRUE(WaitDone(prefetch.NextThread()));
        EXPECT_EQ(prefetch.NextThread()->Target(), c.target);
        EXPECT_EQ(prefetch.TakeFor(c.target) != nullptr, c.picture);
        EXPECT_FALSE(m_bad->Contains(movie));  // a movie is never a bad file
    }
}

TEST_F(PrefetchThreadTest, HandedOverPictureIsNeverDecodedAgain)
{
    // The replaced picture goes into the thread of the direction the user came from, even when
    // its file has gone meanwhile; a thread that holds it is never started.
    ImagePtr left = Filled(QV_PIXEL_COLOR8, 5, 5, {1, 2, 3});
    const CqvImage* leftPointer = left.get();
    std::filesystem::remove(m_files[1]);
    CViewerPrefetch prefetch;
    prefetch.Prepare(Snapshot(m_files), m_bad, 2, m_files[1], left, false, true);
    EXPECT_EQ(left, nullptr);
    ASSERT_NE(prefetch.PreviousThread(), nullptr);
    EXPECT_TRUE(prefetch.PreviousThread()->IsDone());
    prefetch.Start(false);
    EXPECT_TRUE(prefetch.PreviousThread()->HasEnded());  // never started
    ASSERT_TRUE(WaitDone(prefetch.NextThread()));
    EXPECT_FALSE(m_bad->Contains(m_files[1]));
    std::unique_ptr<CqvImage> back = prefetch.TakeFor(1);
    EXPECT_EQ(back.get(), leftPointer);

    // With bypass the replaced picture stays with the caller.
    ImagePtr again = Filled(QV_PIXEL_COLOR8, 5, 5, {1, 2, 3});
    prefetch.Prepare(Snapshot(m_files), m_bad, 2, m_files[1], again, true, true);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(prefetch.PreviousThread(), nullptr);
}

TEST_F(PrefetchThreadTest, HalfSizeRawIsDecodedAtHalfSize)
{
    const std::string raw = testsupport::FixturePath("Nikon.nef");
    REQUIRE_FIXTURE(raw);
    const int fullWidth = [&] {
        std::unique_ptr<CqvImage> full = CqvImageLoader().Load(raw);
        return full ? full->width : 0;
    }();
    // The fixture is a real camera file that develops: a failure here is a fault, not a reason
    // to skip.
    ASSERT_GT(fullWidth, 0) << "the raw fixture does not develop: " << raw;
    for (bool half : {false, true}) {
        SCOPED_TRACE(half);
        auto bad = std::make_shared<CViewerBadFiles>();
        CImageCacheThread thread(Direction::Next, Snapshot({m_files[0], raw}), bad);
        thread.SetTarget(0);
        thread.Start(half);
        ASSERT_TRUE(WaitDone(&thread));
        std::unique_ptr<CqvImage> picture = thread.TakePicture(1);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->PixelFormat(), QV_PIXEL_COLOR8);
        EXPECT_EQ(picture->width, half ? (fullWidth + 1) / 2 : fullWidth);
    }
}

// ---------------------------------------------------------------------------------------------
// Abandoning and replacing the list while threads run

// A large noisy picture (slow to decode), so that a decode can be interrupted: a JPEG, whose
// decoder stops when cancelled, or a PNG, whose decoder always runs to its end.
std::string BigPicture(const std::string& dir, int width, int height, int fileFormat = 2)
{
    const std::string path = dir + (fileFormat == 2 ? "/big.jpg" : "/big.png");
    ImagePtr picture(CreateImage(QV_PIXEL_COLOR8, width, height));
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = picture->Row(y);
        for (int x = 0; x < width * 3; ++x) row[x] = (unsigned char)random();
    }
    std::unique_ptr<CqvImageSaver> saver = CreateImageSaver(fileFormat);
    EXPECT_TRUE(saver && saver->Save(picture.get(), path));
    return path;
}
std::string BigJpeg(const std::string& dir, int width, int height)
{
    return BigPicture(dir, width, height, 2);
}

TEST_F(PrefetchThreadTest, AbandonedThreadHandsNothingOverAndMarksNothingBad)
{
    const std::string big = BigJpeg(m_dir, 3000, 2000);
    const std::string bigPng = BigPicture(m_dir, 2000, 2000, 3);
    const auto files = Snapshot({m_files[0], big});
    int abandonedWhileRunning = 0;
    for (int round = 0; round < 48; ++round) {
        SCOPED_TRACE(round);
        // Odd rounds decode a picture whose decoder does not stop when cancelled.
        CImageCacheThread thread(Direction::Next,
                                 round % 2 ? Snapshot({m_files[0], bigPng}) : files, m_bad);
        thread.SetTarget(0);
        thread.Start(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(round / 2 % 8 * 3));
        if (!thread.IsDone()) ++abandonedWhileRunning;
        thread.Abandon();
        ASSERT_TRUE(WaitFor([&] { return thread.HasEnded(); }));
        EXPECT_EQ(thread.TakePicture(1), nullptr);
        // A cancelled decode says nothing about the file.
        EXPECT_EQ(m_bad->Size(), 0u);
    }
    // At least the rounds that abandon at once find the picture still being decoded.
    EXPECT_GT(abandonedWhileRunning, 0);

    // The same through the pair: a new load for the same entry leaves the old pair's picture
    // with nobody, whether it was finished or not.
    for (int delay : {0, 5, 20, 200}) {
        SCOPED_TRACE(delay);
        CViewerPrefetch prefetch;
        std::unique_ptr<CqvImage> none;
        prefetch.Prepare(files, m_bad, 0, "", none, false, true);
        prefetch.Start(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        prefetch.Prepare(files, m_bad, 0, "", none, false, true);
        EXPECT_EQ(prefetch.TakeFor(1), nullptr);
        prefetch.Prepare(files, m_bad, 0, "", none, false, true);
        prefetch.Start(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        prefetch.AbandonAll();
        EXPECT_EQ(prefetch.NextThread(), nullptr);
        EXPECT_EQ(prefetch.TakeFor(1), nullptr);
    }
    EXPECT_EQ(m_bad->Size(), 0u);
}

TEST_F(PrefetchThreadTest, DestroyingRunningThreadsStopsThem)
{
    const std::string big = BigJpeg(m_dir, 3000, 2000);
    const auto files = Snapshot({m_files[0], big, m_files[2]});
    for (int delay : {0, 2, 10}) {
        CViewerPrefetch prefetch;
        std::unique_ptr<CqvImage> none;
        prefetch.Prepare(files, m_bad, 0, "", none, false, true);
        prefetch.Start(false);
        // Forward from the last entry: the next thread decodes the big picture, the previous
        // one holds the picture left; the first pair is abandoned while it decodes.
        ImagePtr left = Filled(QV_PIXEL_COLOR8, 5, 5, {1, 2, 3});
        prefetch.Prepare(files, m_bad, 0, m_files[2], left, false, true);
        ASSERT_NE(prefetch.PreviousThread(), nullptr);
        EXPECT_EQ(prefetch.NextThread()->Target(), 0);
        prefetch.Start(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        // The destructor cancels and joins both threads and the abandoned ones.
    }
    EXPECT_EQ(m_bad->Size(), 0u);
}

// The viewer's use under load: lists replaced (as after a deletion or a new list) and entries
// taken while threads of older lists still run. Every picture taken must be the one of the
// entry it was taken for in the list of the moment, and once the list is replaced no thread of
// an older list touches the bad-file set. Run under AddressSanitizer too.
TEST_F(PrefetchThreadTest, ReplacingTheListWhileThreadsRunStaysConsistent)
{
    std::vector<std::string> pool = m_files;
    pool.push_back(WriteJpeg(m_dir, "f.jpg", 700, 500));
    pool.push_back(WriteJpeg(m_dir, "g.jpg", 47, 7));
    pool.push_back(WriteBroken(m_dir, "broken1.jpg"));
    pool.push_back(WriteBroken(m_dir, "broken2.jpg"));
    pool.push_back(m_dir + "/clip.avi");
    auto widthOf = [&](const std::string& path) {
        const std::string name = std::filesystem::path(path).filename();
        return name == "f.jpg" ? 700 : 41 + (name[0] - 'a');
    };

    std::mt19937 random(12345);
    CViewerPrefetch prefetch;
    ViewerFileSnapshot files = Snapshot(pool);
    std::unique_ptr<CqvImage> shown;
    std::string shownPath;
    int current = 0, taken = 0;
    for (int round = 0; round < 400; ++round) {
        const unsigned action = random() % 10;
        if (action < 2) {
            // A new list (or an entry deleted): drop the pair, forget the bad files.
            std::vector<std::string> list = pool;
            std::shuffle(list.begin(), list.end(), random);
            list.resize(1 + random() % list.size());
            prefetch.AbandonAll();
            m_bad->Clear();
            files = Snapshot(list);
            shown.reset();
            shownPath.clear();
            current = int(random() % list.size());
        } else {
            // Next, previous or a jump.
            const int count = int(files->size());
            const int step = action < 6 ? 1 : action < 9 ? count - 1 : int(random() % count);
            current = (current + step) % count;
        }
        const std::string& path = (*files)[size_t(current)];
        std::unique_ptr<CqvImage> picture = prefetch.TakeFor(current);
        if (picture) {
            ++taken;
            EXPECT_EQ(picture->width, widthOf(path)) << path;
        }
        prefetch.Prepare(files, m_bad, current, shownPath, shown, random() % 8 == 0, true);
        shown = std::move(picture);
        shownPath = shown ? path : std::string();
        prefetch.Start(random() % 2 == 0);
        // Mostly the user is quicker than the threads; every fourth step waits for them, so
        // that finished pictures are taken too.
        if (round % 4 == 0) {
            EXPECT_TRUE(WaitDone(prefetch.NextThread()));
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        }
    }
    EXPECT_GT(taken, 5);
    prefetch.AbandonAll();
    m_bad->Clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_bad->Size(), 0u);
}

}  // namespace
