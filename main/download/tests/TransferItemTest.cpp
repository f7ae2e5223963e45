/*
 * Tests how planned files are ordered and how the Transfer loop of ITransferer treats them. Small
 * fake back-ends supply only the copying of a single file, so what is tested is the loop around
 * it: asking before it overwrites, recording successes in the history, reporting progress, and
 * stopping on failure or cancel. Scripted prompts give the answers in advance and note what was
 * asked. Each test plans a list, prepares the destinations, runs Transfer once per list and then
 * compares the copies, the questions and the history.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "main/core/FileHelpers.h"
#include "main/download/TransferHistory.h"
#include "main/download/TransferItem.h"
#include "main/download/tests/TransferTestSupport.h"

using namespace transfertest;

namespace {

TransferItem Item(const std::string& source, OleDate date = OleDate{})
{
    TransferItem item;
    item.source = source;
    item.date = date;
    return item;
}

// A back-end whose files are texts in memory; sources named in failing fail to copy.
class FakeTransferer : public ITransferer
{
public:
    // Sources are compared as whole strings, so an entry must read like "card/b.jpg", the form
    // Planned builds.
    std::vector<std::string> failing;
    std::vector<std::string> copied;

    bool Connect() override { return true; }
    void Disconnect(TransferItemList*) override {}
    bool ListFiles(TransferItemList&, const std::string&) override { return true; }
    QImage GetThumbnail(const TransferItem&) override { return {}; }
    bool TransferFile(bool, TransferItemList& files, size_t position) override
    {
        const TransferItem& item = files[position];
        // A failing file returns before anything is written or noted, so copied lists successes
        // alone, in the order they happened.
        if (std::find(failing.begin(), failing.end(), item.source) != failing.end()) return false;
        copied.push_back(item.source);
        // The text names its source, so a test can tell a replaced file from one that still holds
        // "old".
        WriteText(item.destination, "new " + item.source);
        return true;
    }
};

// A back-end that copies in steps of a quarter, moving the bar as it goes, and gives a file up
// as a camera back-end must when Cancel is pressed in the middle: nothing of it stays.
class SteppedTransferer : public FakeTransferer
{
public:
    std::vector<uint64_t> positions;

    bool TransferFile(bool, TransferItemList& files, size_t position) override
    {
        const TransferItem& item = files[position];
        WriteText(item.destination, "part");
        // Reports the position within this file, not within the run; a size of 100 gives 25, 50,
        // 75 and 100. Multiplying before dividing keeps the last step equal to the size even when
        // it is not divisible by 4: 10 gives 2, 5, 7 and 10. A true result means that the user has
        // cancelled.
        for (int quarter = 1; quarter <= 4; ++quarter)
            if (ReportFileProgress(static_cast<uint64_t>(item.size) * quarter / 4)) {
                // The partial file has to go before returning, since the loop is told only that
                // the copy did not complete.
                std::filesystem::remove(item.destination);
                return false;
            }
        copied.push_back(item.source);
        WriteText(item.destination, "new " + item.source);
        return true;
    }
};

// Supplies a scratch folder, a fake back-end already tied to scripted prompts, and an empty
// history. Tests set the prompt answers and existing destination files before calling Transfer.
class TransferLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = Scratch("loop");
        backend.SetPrompts(&prompts);
    }
    // The source need not exist, as the fake back-ends use its path only as text. The fixed date
    // is what the test of file times expects to find on the copy.
    TransferItem Planned(const std::string& name, int32_t size = 10)
    {
        TransferItem item;
        item.source = "card/" + name;
        item.destination = folder + "/out/" + name;
        item.size = size;
        item.date = OleDate::FromParts(2008, 6, 15, 14, 30, 0);
        return item;
    }
    std::string folder;
    // Declared before backend, which holds a pointer to it, so that it is destroyed after it.
    FixedPrompts prompts;
    FakeTransferer backend;
    CTransferHistory history;
};

}  // namespace

TEST(TransferItem, OrdersByFirstNumberThenByDate)
{
    const OleDate early = OleDate::FromParts(2008, 1, 1);
    const OleDate late = OleDate::FromParts(2009, 1, 1);
    // The first two cases set number against date, and the number wins: 9 comes before 10 although
    // its date is later. In the next two photo.jpg has no number, so the dates decide.
    struct Case
    {
        TransferItem a, b;
        bool aFirst;
    } cases[] = {
        {Item("/c/DSC_0009.JPG", late), Item("/c/DSC_0010.JPG", early), true},
        {Item("/c/DSC_0010.JPG", early), Item("/c/DSC_0009.JPG", late), false},
        {Item("/c/photo.jpg", late), Item("/c/DSC_0001.JPG", early), false},
        {Item("/c/photo.jpg", early), Item("/c/DSC_0001.JPG", late), true},
        // Equal numbers fall back on the dates; digits in the folder do not count.
        {Item("/c100/IMG_5.JPG", late), Item("/c200/IMG_5.CR2", early), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a < c.b, c.aFirst) << c.a.source << " vs " << c.b.source;
        // No item may come before itself, as std::sort requires of its comparison.
        EXPECT_FALSE(c.a < c.a);
    }
}

TEST_F(TransferLoop, EmptyListShowsProgressAndSucceeds)
{
    TransferItemList files;
    EXPECT_TRUE(backend.Transfer(&history, false, false, files));
    // One range of zero, not an empty list: the progress display is opened and closed even when
    // there is nothing to copy.
    EXPECT_EQ(prompts.ranges, std::vector<uint64_t>{0});
    EXPECT_EQ(prompts.ended, 1);
    EXPECT_TRUE(backend.copied.empty());
}

TEST_F(TransferLoop, CopiesRecordsAndDatesEachFile)
{
    TransferItemList files = {Planned("a.jpg", 3), Planned("b.jpg", 4)};
    EXPECT_TRUE(backend.Transfer(&history, false, false, files));
    // The bar's range is the sum of the sizes, 3 + 4, not the number of files.
    EXPECT_EQ(prompts.ranges, std::vector<uint64_t>{7});
    ASSERT_EQ(history.Entries().size(), 2u);
    EXPECT_EQ(history.Entries()[1].source, "card/b.jpg");
    EXPECT_EQ(history.Entries()[1].size, 4);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(files[0].destination.c_str(), &st), 0);
    std::tm parts{};
    const time_t when = st.st_mtime;
    // The planned date is local wall time, so the file's time is converted to local time before
    // comparing; in UTC the hour would depend on the machine's zone.
    localtime_r(&when, &parts);
    EXPECT_EQ(parts.tm_year + 1900, 2008);
    EXPECT_EQ(parts.tm_hour, 14);
    EXPECT_TRUE(prompts.overwriteAsked.empty());
}

TEST_F(TransferLoop, OverwritePresetReplacesEvenReadOnlyTargetsWithoutAsking)
{
    TransferItemList files = {Planned("a.jpg"), Planned("b.jpg")};
    WriteText(files[0].destination, "old");
    WriteText(files[1].destination, "old");
    MakeReadOnly(files[1].destination);
    // The second flag is the overwrite preset. With it set, neither the writable nor the read-only
    // target raises a question.
    EXPECT_TRUE(backend.Transfer(&history, false, true, files));
    EXPECT_TRUE(prompts.overwriteAsked.empty());
    EXPECT_EQ(ReadText(files[1].destination), "new card/b.jpg");
}

TEST_F(TransferLoop, OverwriteAllOnWritableStillAsksForReadOnly)
{
    TransferItemList files = {Planned("a.jpg"), Planned("b.jpg"), Planned("c.jpg")};
    for (const TransferItem& item : files) WriteText(item.destination, "old");
    MakeReadOnly(files[1].destination);
    // The first answer goes to a.jpg and covers writable files only. The read-only b.jpg therefore
    // asks again and is skipped, while c.jpg is replaced without a question.
    prompts.overwriteAnswers = {OverwriteAnswer::OverwriteAll, OverwriteAnswer::Skip};
    EXPECT_TRUE(backend.Transfer(&history, false, false, files));
    EXPECT_EQ(prompts.overwriteReadOnly, (std::vector<bool>{false, true}));
    EXPECT_EQ(backend.copied, (std::vector<std::string>{"card/a.jpg", "card/c.jpg"}));
    EXPECT_EQ(ReadText(files[1].destination), "old");
}

TEST_F(TransferLoop, OverwriteAllOnReadOnlyCoversBothKinds)
{
    TransferItemList files = {Planned("a.jpg"), Planned("b.jpg"), Planned("c.jpg")};
    for (const TransferItem& item : files) WriteText(item.destination, "old");
    MakeReadOnly(files[0].destination);
    MakeReadOnly(files[2].destination);
    // Given for a read-only file, the answer extends to the writable b.jpg and the read-only
    // c.jpg, so one question serves for all three.
    prompts.overwriteAnswers = {OverwriteAnswer::OverwriteAll};
    EXPECT_TRUE(backend.Transfer(&history, false, false, files));
    EXPECT_EQ(prompts.overwriteAsked.size(), 1u);
    EXPECT_EQ(backend.copied.size(), 3u);
}

TEST_F(TransferLoop, SkipAllSkipsConflictsButCopiesNewFiles)
{
    TransferItemList files = {Planned("a.jpg"), Planned("b.jpg"), Planned("c.jpg")};
    WriteText(files[0].destination, "old");
    WriteText(files[2].destination, "old");
    prompts.overwriteAnswers = {OverwriteAnswer::SkipAll};
    EXPECT_TRUE(backend.Transfer(&history, false, false, files));
    EXPECT_EQ(prompts.overwriteAsked.size(), 1u);
    // b.jpg has no file in its way, so SkipAll does not touch it. Skipped files are left out of
    // the history, and skipping does not make Transfer fail.
    EXPECT_EQ(backend.copied, std::vector<std::string>{"card/b.jpg"});
    ASSERT_EQ(history.Entries().size(), 1u);
    EXPECT_EQ(ReadText(files[2].destination), "old");
}

TEST_F(TransferLoop, CancelAnswerStopsAndKeepsEarlierFilesRecorded)
{
    TransferItemList files = {Planned("a.jpg"), Planned("b.jpg"), Planned("c.jpg")};
    WriteText(files[1].destination, "old");
    prompts.overwriteAnswers = {OverwriteAnswer::Cancel};
    // Cancel in answer to the overwrite question makes Transfer return false, unlike cancelling
    // from the progress display. The display is still closed, once.
    EXPECT_FALSE(backend.Transfer(&history, false, false, files));
    EXPECT_EQ(backend.copied, std::vector<std::string>{"card/a.jpg"});
    EXPECT_EQ(history.Entries().size(), 1u);
    EXPECT_EQ(prompts.ended, 1);
}

TEST_F(TransferLoop, FailedFilesAreNeverRecorded)
{
    for (bool goOn : {true, false}) {
        FakeTransferer failing;
        failing.SetPrompts(&prompts);
        failing.failing = {"card/b.jpg"};
        prompts.goOnAfterFailure = goOn;
        // The prompts are shared by both passes, so failures from the first must be cleared.
        prompts.failures.clear();
        CTransferHistory fresh;
        TransferItemList files = {Planned("a.jpg"), Planned("b.jpg"), Planned("c.jpg")};
        // Removes the a.jpg copied in the first pass, which would otherwise raise an overwrite
        // question in the second.
        std::filesystem::remove_all(folder + "/out");
        // Transfer's result follows the user's choice: going on past the failure counts as success
        // and still copies c.jpg, while stopping returns false and never reaches it.
        EXPECT_EQ(failing.Transfer(&fresh, false, false, files), goOn);
        EXPECT_EQ(prompts.failures, std::vector<std::string>{files[1].destination});
        std::vector<std::string> recorded;
        for (const auto& entry : fresh.Entries()) recorded.push_back(entry.source);
        EXPECT_EQ(recorded, goOn ? (std::vector<std::string>{"card/a.jpg", "card/c.jpg"})
                                 : std::vector<std::string>{"card/a.jpg"});
    }
}

TEST_F(TransferLoop, ProgressCancelStopsAfterTheCurrentFileAndStillSucceeds)
{
    TransferItemList files = {Planned("a.jpg"), Planned("b.jpg"), Planned("c.jpg")};
    // What is counted is progress pumps, not files. The plain fake reports nothing during a copy,
    // which leaves one pump after each file, so 2 means after the second file.
    prompts.cancelAfterFiles = 2;
    EXPECT_TRUE(backend.Transfer(&history, false, false, files));
    EXPECT_EQ(backend.copied.size(), 2u);
    EXPECT_EQ(history.Entries().size(), 2u);
}

TEST_F(TransferLoop, CancelInsideAFileEndsQuietlyWithNothingOfIt)
{
    // Positions the stepped back-end reports, seen through the prompts.
    struct Recording : FixedPrompts
    {
        std::vector<uint64_t> positions;
        void SetProgressPosition(uint64_t position) override { positions.push_back(position); }
    } recording;
    SteppedTransferer stepped;
    stepped.SetPrompts(&recording);
    TransferItemList files = {Planned("a.jpg", 100), Planned("b.jpg", 100), Planned("c.jpg", 100)};
    // Four pumps for a.jpg and one after it; the second pump inside b.jpg cancels.
    recording.cancelAfterFiles = 7;
    // The back-end returns false for b.jpg, yet the run succeeds, because the loop tells a
    // cancelled file from a failed one.
    EXPECT_TRUE(stepped.Transfer(&history, false, false, files));
    EXPECT_EQ(stepped.copied, std::vector<std::string>{"card/a.jpg"});
    EXPECT_TRUE(recording.failures.empty()) << "a cancelled file is no failure to ask about";
    ASSERT_EQ(history.Entries().size(), 1u);
    EXPECT_EQ(history.Entries()[0].source, "card/a.jpg");
    EXPECT_FALSE(std::filesystem::exists(files[1].destination));
    EXPECT_FALSE(std::filesystem::exists(files[2].destination));
    EXPECT_FALSE(files[1].transferred);
    // The bar moves through each file from where the file began, never past its size.
    EXPECT_EQ(recording.positions, (std::vector<uint64_t>{25, 50, 75, 100, 100, 125, 150}));
}

TEST_F(TransferLoop, WithoutPromptsExistingFilesAreKept)
{
    // Undoes what SetUp set. With nobody to ask, an existing file is treated as skipped and the
    // run still succeeds; the history may be null as well.
    backend.SetPrompts(nullptr);
    TransferItemList files = {Planned("a.jpg"), Planned("b.jpg")};
    WriteText(files[0].destination, "old");
    EXPECT_TRUE(backend.Transfer(nullptr, false, false, files));
    EXPECT_EQ(ReadText(files[0].destination), "old");
    EXPECT_EQ(backend.copied, std::vector<std::string>{"card/b.jpg"});
}
