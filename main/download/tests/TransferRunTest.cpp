// The whole download through the engine: folders by day with descriptions, renaming with
// counters and companions, clashes, the EXIF texts, the history, and cards that try to write
// outside the destination.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "main/download/FileTransferer.h"
#include "main/download/MaskPictureData.h"
#include "main/download/TransfererDOS.h"
#include "main/download/tests/TransferTestSupport.h"
#include "main/metadata/ExifInfo.h"
#include "resources/TextIds.h"

using namespace transfertest;
namespace fs = std::filesystem;

namespace {

// Prompts that also answer description prompts, questions and the picture picker.
class RunPrompts : public FixedPrompts
{
public:
    // One scripted reply: result goes back to the engine as the return value, and description
    // replaces the text the engine passed in, even when the result is a cancel.
    struct Answer
    {
        int result;
        std::string description;
    };
    std::deque<Answer> descriptions;  // confirmed with the values given when they run out
    // Entry n here and entry n of askedPictures belong to the same prompt. The picture names are
    // saved separately because the request only refers to the engine's list.
    std::vector<DescriptionRequest> asked;
    std::vector<std::vector<std::string>> askedPictures;
    // Answers are looked up by text id and not used up, so one entry serves every engine a test
    // creates.
    std::map<uint32_t, bool> questionAnswers;
    std::vector<uint32_t> questions;
    // Compared without the folder, so a name that occurs in two card folders is unticked in both.
    std::set<std::string> unselect;  // file names the picker unticks
    bool pickerOk = true;

    // Without a scripted answer the reply is yes, except for YesNoDefaultNo, where it is no. The
    // id is recorded either way.
    bool AskQuestion(uint32_t textId, TransferMessageIcon, TransferButtons buttons, bool) override
    {
        questions.push_back(textId);
        const auto found = questionAnswers.find(textId);
        return found != questionAnswers.end() ? found->second
                                              : buttons != TransferButtons::YesNoDefaultNo;
    }
    // Once the script is empty, the date and text stay as the engine filled them in and the prompt
    // counts as confirmed. The date is left alone for scripted answers too.
    int AskDescription(const DescriptionRequest& request, OleDate&, std::string& text) override
    {
        asked.push_back(request);
        std::vector<std::string> names;
        for (const TransferItem& item : *request.pictures)
            names.push_back(GetFileName(item.source));
        askedPictures.push_back(names);
        if (descriptions.empty()) return DescriptionConfirmed;
        const Answer answer = descriptions.front();
        descriptions.pop_front();
        text = answer.description;
        return answer.result;
    }
    // Only ever unticks: items the engine left unselected stay so. Unticking everything still
    // returns pickerOk, so an empty choice and a cancelled picker can be told apart.
    bool SelectPictures(TransferItemList& files, ITransferer*) override
    {
        for (TransferItem& item : files)
            if (unselect.count(GetFileName(item.source))) item.selected = false;
        return pickerOk;
    }
};

std::string TextTag(const CExifFile& exif, int ifd, int tag)
{
    const auto found = exif.FindTag(ifd, tag);
    if (!found.second) return "<none>";
    // EXIF text is stored with a closing NUL. The trailing NULs are stripped so that the result
    // compares equal to a plain literal.
    std::string text(found.second->data.begin(), found.second->data.end());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// Tests put files on the card, write settings, and then create an engine. Several engines in one
// test share the card, the stored settings and the prompts, so recorded questions add up until a
// test clears them.
class Run : public CardTest
{
protected:
    // A fresh engine with the stored settings.
    std::unique_ptr<CFileTransferer> Engine()
    {
        auto engine = std::make_unique<CFileTransferer>();
        engine->SetPrompts(&prompts);
        // Stored settings reach the engine here, so a test has to write them before it calls
        // Engine().
        engine->ApplySettings();
        return engine;
    }

    // Writes a decodable 32 x 24 JPEG, which the tests that rewrite EXIF or use the picture size
    // in a name depend on.
    void Photo(const std::string& relative, const std::string& date)
    {
        WriteText(card + "/" + relative, CameraJpeg(date));
    }

    // The mask is stored as a full path below out, so the folders it produces land inside the
    // scratch destination.
    void Mask(const std::string& folderMask, int dateInitialization)
    {
        app.WriteProfileBool("Mask and Renaming", "Use Mask", true);
        app.WriteProfileString("Mask and Renaming", "Mask", out + "/" + folderMask);
        app.WriteProfileInt("Mask and Renaming", "Date Initialization",
                            static_cast<uint32_t>(dateInitialization));
    }

    // The tests show three ways of counting: 0 starts at 1 in a new folder, 1 continues from
    // lumbra.count in the destination, and 2 continues from the "Next ID" setting.
    void Renaming(const std::string& mask, int avoidDuplicates = 0)
    {
        app.WriteProfileBool("Mask and Renaming", "Rename Files", true);
        app.WriteProfileString("Mask and Renaming", "Renaming Mask", mask);
        app.WriteProfileInt("Mask and Renaming", "Avoid Duplicates",
                            static_cast<uint32_t>(avoidDuplicates));
    }

    // The transfer is not attempted when listing fails, so false can come from either step. Tests
    // that need to know which one call the two methods themselves.
    bool Download(CFileTransferer& engine, bool move = false, bool flat = false)
    {
        return engine.ListCameraFiles(false) && engine.TransferFiles(move, flat);
    }

    RunPrompts prompts;
};

}  // namespace

TEST(TransferPaths, RelativePathAndNameNumber)
{
    // A root matches with or without its closing slash, and with or without the leading slash of
    // the path. It has to end at a folder boundary: "/media/card" does not match "/media/card2",
    // and such a path comes back whole.
    struct
    {
        const char *path, *root, *expected;
    } relative[] = {
        {"/media/card/DCIM/100CANON/IMG_1.JPG", "/media/card", "DCIM/100CANON/IMG_1.JPG"},
        {"/media/card/DCIM/100CANON/IMG_1.JPG", "/media/card/", "DCIM/100CANON/IMG_1.JPG"},
        {"/DCIM/100CANON/IMG_1.JPG", "DCIM", "100CANON/IMG_1.JPG"},
        {"DCIM/100CANON/IMG_1.JPG", "DCIM", "100CANON/IMG_1.JPG"},
        {"/media/card2/IMG_1.JPG", "/media/card", "/media/card2/IMG_1.JPG"},  // not below it
        {"/media/card/IMG_1.JPG", "", "/media/card/IMG_1.JPG"},
        {"/a/b.jpg", "/", "a/b.jpg"},
    };
    for (const auto& c : relative) EXPECT_EQ(RelativePath(c.path, c.root), c.expected) << c.path;

    // All digits of the file name are joined, so a1b2 gives 12, while digits in folder names do
    // not count. No digits gives -1, which keeps it distinct from the valid number 0 of 0000.jpg.
    struct
    {
        const char* path;
        int number;
    } numbers[] = {{"/c/IMG_0012.JPG", 12}, {"/c/P1010003.JPG", 1010003}, {"/c/a1b2.jpg", 12},
                   {"/c/nodigits.jpg", -1}, {"/c/100CANON/x.jpg", -1},    {"/c/0000.jpg", 0}};
    for (const auto& c : numbers) EXPECT_EQ(GetNameNumber(c.path), c.number) << c.path;
}

// A card as a camera writes it: pictures over three days, a movie with its thumbnail companion,
// into one folder per day, renamed with the date and a counter.
TEST_F(Run, CardDownloadGivesTheExpectedTreeAndRunsOnlyOnce)
{
    Photo("DCIM/100CANON/IMG_0001.JPG", "2024:05:01 09:00:00");
    Photo("DCIM/100CANON/IMG_0002.JPG", "2024:05:01 18:30:00");
    Photo("DCIM/100CANON/IMG_0003.JPG", "2024:05:02 12:00:00");
    WriteText(card + "/DCIM/100CANON/MVI_0004.THM", JpegWithCaptureDate("2024:05:02 13:00:00"));
    // The movie's content holds no date, so its place under 2024-05-02 has to come from the
    // thumbnail of the same base name.
    WriteText(card + "/DCIM/100CANON/MVI_0004.AVI", "movie");
    Photo("DCIM/101CANON/IMG_0005.JPG", "2024:05:04 08:00:00");
    Mask("%Y-%m-%d", 2);
    Renaming("%Y%m%d_%{num:3}.%{ext}");
    app.WriteProfileBool("Mask and Renaming", "Record Already Transfered", true);

    auto engine = Engine();
    ASSERT_TRUE(Download(*engine));
    // The counter restarts in each day folder, the movie and its thumbnail share number 002, the
    // card's subfolders are kept below the day, and extensions become lower case.
    EXPECT_EQ(Tree(out), (std::vector<std::string>{
                             "2024-05-01/DCIM/100CANON/20240501_001.jpg",
                             "2024-05-01/DCIM/100CANON/20240501_002.jpg",
                             "2024-05-02/DCIM/100CANON/20240502_001.jpg",
                             "2024-05-02/DCIM/100CANON/20240502_002.avi",
                             "2024-05-02/DCIM/100CANON/20240502_002.thm",
                             "2024-05-04/DCIM/101CANON/20240504_001.jpg",
                         }));
    EXPECT_EQ(ReadText(out + "/2024-05-02/DCIM/100CANON/20240502_002.avi"), "movie");
    EXPECT_EQ(Tree(card).size(), 6u);  // a copy leaves the card as it was
    // With several day folders, the first one is reported, without the card's subfolders.
    EXPECT_EQ(engine->GetDestination(), out + "/2024-05-01");

    // Everything is in the history now: the next download finds nothing new.
    prompts.messages.clear();
    auto again = Engine();
    EXPECT_FALSE(again->ListCameraFiles(false));
    EXPECT_EQ(prompts.messages, std::vector<uint32_t>{IDS_NO_NEW_FILES});

    // A deleted copy comes back only when the history does not keep it out; the others exist
    // and are skipped.
    fs::remove(out + "/2024-05-02/DCIM/100CANON/20240502_001.jpg");
    // With the history off all six files are listed again: five still exist at their targets and
    // one was removed.
    app.WriteProfileBool("Mask and Renaming", "Record Already Transfered", false);
    prompts.overwriteAnswers = {OverwriteAnswer::SkipAll};
    auto third = Engine();
    ASSERT_TRUE(Download(*third));
    EXPECT_EQ(Tree(out).size(), 6u);
    EXPECT_EQ(prompts.overwriteAsked.size(), 1u);  // asked once, then skip all
    // Adds up the transferred flags; the five skipped files must not count as transferred.
    size_t copied = 0;
    for (const TransferItem& item : third->Files()) copied += item.transferred;
    EXPECT_EQ(copied, 1u);
}

TEST_F(Run, FolderPromptsPerDayOfferThePreviousAnswerAndCanCoverTheRest)
{
    Photo("DCIM/IMG_0001.JPG", "2024:06:01 10:00:00");
    Photo("DCIM/IMG_0002.JPG", "2024:06:01 11:00:00");
    Photo("DCIM/IMG_0003.JPG", "2024:06:02 10:00:00");
    Photo("DCIM/IMG_0004.JPG", "2024:06:03 10:00:00");
    Mask("[%Y-%m-%d] %P", 2);

    // Two answers serve three days. "Hills" is given for June 2 and covers the rest, so IMG_0004
    // from June 3 also lands in the folder dated 2024-06-02.
    prompts.descriptions = {{DescriptionConfirmed, "Lake"}, {DescriptionForAll, "Hills"}};
    auto engine = Engine();
    ASSERT_TRUE(engine->ListCameraFiles(false));
    // The prompts come while the card is being listed, before anything is copied.
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0].textId, 5322u);
    EXPECT_FALSE(prompts.asked[0].hasPrevious);  // first download ever
    EXPECT_TRUE(prompts.asked[0].navigation);
    EXPECT_EQ(prompts.askedPictures[0], (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
    EXPECT_TRUE(prompts.asked[1].hasPrevious);
    EXPECT_EQ(prompts.asked[1].previousDescription, "Lake");
    ASSERT_TRUE(engine->TransferFiles(false, true));
    EXPECT_EQ(Tree(out),
              (std::vector<std::string>{
                  "[2024-06-01] Lake/IMG_0001.JPG", "[2024-06-01] Lake/IMG_0002.JPG",
                  "[2024-06-02] Hills/IMG_0003.JPG", "[2024-06-02] Hills/IMG_0004.JPG"}));
    EXPECT_EQ(app.GetProfileStdString("Transfer", "Previous Desc", ""), "Hills");

    // Cancelling a prompt abandons the download and lists the card again next time.
    prompts.asked.clear();
    // The previous description was stored by the first engine, so this new engine can offer it at
    // its very first prompt.
    prompts.descriptions = {{DescriptionCancelled, ""}};
    auto cancelled = Engine();
    EXPECT_FALSE(cancelled->ListCameraFiles(false));
    EXPECT_FALSE(cancelled->IsListed());
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_TRUE(prompts.asked[0].hasPrevious);  // offered from the last download
}

TEST_F(Run, FoldersWithoutDescriptionsAndThePicturePicker)
{
    Photo("DCIM/IMG_0001.JPG", "2024:06:01 10:00:00");
    Photo("DCIM/IMG_0002.JPG", "2024:06:02 10:00:00");
    Photo("DCIM/IMG_0003.JPG", "2024:06:02 11:00:00");
    Mask("%Y/%m-%d", 2);
    prompts.unselect = {"IMG_0002.JPG"};
    auto engine = Engine();
    ASSERT_TRUE(engine->ListCameraFiles(true));
    EXPECT_TRUE(prompts.asked.empty());
    // SetUp deleted this value and the fallback is "x", so an empty result proves that an empty
    // description was stored.
    EXPECT_EQ(app.GetProfileStdString("Transfer", "Previous Desc", "x"), "");
    ASSERT_TRUE(engine->TransferFiles(false, true));
    EXPECT_EQ(Tree(out),
              (std::vector<std::string>{"2024/06-01/IMG_0001.JPG", "2024/06-02/IMG_0003.JPG"}));

    // The picker itself is confirmed here, yet with nothing left to download the listing fails and
    // is not kept.
    prompts.unselect = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"};
    auto none = Engine();
    EXPECT_FALSE(none->ListCameraFiles(true));
    EXPECT_FALSE(none->IsListed());
}

TEST_F(Run, CountersCompanionsAndClashes)
{
    // A stored counter of 41 goes on at 42; companions (same folder, same base name or same
    // number) share their picture's new name.
    fs::create_directories(out);
    WriteText(out + "/lumbra.count", "41");
    Photo("DCIM/IMG_0012.JPG", "2024:01:01 10:00:00");
    WriteText(card + "/DCIM/IMG_0012.WAV", "sound");
    // Pairs with IMG_0013.JPG through the number 13 alone, as the base names differ.
    WriteText(card + "/DCIM/SND_0013.WAV", "sound");
    Photo("DCIM/IMG_0013.JPG", "2024:01:01 10:00:05");
    Photo("DCIM/IMG_0014.JPG", "2024:01:01 10:00:09");
    Renaming("DSCN%{num:4}.%{ext}", 1);
    auto engine = Engine();
    ASSERT_TRUE(Download(*engine, false, true));
    // Five card files form three groups: 12 takes 42, 13 takes 43 and 14 takes 44. The hidden file
    // and the counter file do not come from the card.
    EXPECT_EQ(Tree(out),
              (std::vector<std::string>{".hidden", "DSCN0042.jpg", "DSCN0042.wav", "DSCN0043.jpg",
                                        "DSCN0043.wav", "DSCN0044.jpg", "lumbra.count"}));
    EXPECT_EQ(ReadText(out + "/lumbra.count"), "44");

    // One global counter: the first file gets 0 when none is stored.
    fs::remove_all(out);
    Renaming("G%{num:2}.%{ext}", 2);
    auto global = Engine();
    ASSERT_TRUE(Download(*global, false, true));
    EXPECT_TRUE(Exists(out + "/G00.jpg"));
    // The three groups took 0, 1 and 2. This setting holds the next number to hand out, whereas
    // lumbra.count holds the last one used.
    EXPECT_EQ(app.GetProfileInt("Mask and Renaming", "Next ID", 0), 3u);
}

TEST_F(Run, ClashingNamesGetSuffixesOrStopTheDownload)
{
    for (int i = 1; i <= 9; ++i)
        Photo("DCIM/IMG_000" + std::to_string(i) + ".JPG", "2024:01:01 10:00:00");
    // The lower-case extension still clashes, because %{ext} gives "jpg" for all ten pictures.
    Photo("DCIM/img_0010.jpg", "2024:01:02 10:00:00");
    Renaming("same.%{ext}");  // every picture gets one name

    app.WriteProfileBool("Mask and Renaming", "Auto Rename", false);
    prompts.questionAnswers[IDS_ASK_NUMBER_SAME_NAMES] = false;
    auto refused = Engine();
    ASSERT_TRUE(refused->ListCameraFiles(false));
    EXPECT_FALSE(refused->TransferFiles(false, true));
    // Comparing the whole list also checks that ten clashing names lead to one question, not one
    // each.
    EXPECT_EQ(prompts.questions, std::vector<uint32_t>{IDS_ASK_NUMBER_SAME_NAMES});
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(refused->IsListed());  // the prepared list is kept for the next try

    app.WriteProfileBool("Mask and Renaming", "Auto Rename", true);
    auto engine = Engine();
    ASSERT_TRUE(Download(*engine, false, true));
    std::vector<std::string> expected;
    for (int i = 1; i <= 10; ++i) {
        char name[32];
        // Zero padding also makes text order equal to number order, which the comparison with the
        // sorted Tree needs.
        std::snprintf(name, sizeof name, "same (%02d).jpg", i);  // ten clashing: two digits
        expected.push_back(name);
    }
    EXPECT_EQ(Tree(out), expected);
}

TEST_F(Run, SubFoldersAreKeptUnlessFlatAndMoviesKeepNamesForPictureMasks)
{
    Photo("DCIM/100CANON/IMG_0001.JPG", "2024:01:01 10:00:00");
    WriteText(card + "/DCIM/100CANON/MVI_0002.MOV", "movie");
    auto kept = Engine();
    ASSERT_TRUE(Download(*kept));
    EXPECT_EQ(Tree(out), (std::vector<std::string>{"DCIM/100CANON/IMG_0001.JPG",
                                                   "DCIM/100CANON/MVI_0002.MOV"}));

    fs::remove_all(out);
    Renaming("%{width:4}x%{height:4}_%{num:2}.%{ext}");
    InstallMaskPictureReaders();
    auto flat = Engine();
    ASSERT_TRUE(Download(*flat, false, true));
    // The picture is 32 x 24, padded to four digits. The movie has no picture size to fill the
    // mask, so it keeps its name.
    EXPECT_EQ(Tree(out), (std::vector<std::string>{"0032x0024_01.jpg", "MVI_0002.MOV"}));
}

TEST_F(Run, ExifPassWritesTheTextsAndKeepsCommentsItWasNotAskedFor)
{
    Photo("DCIM/IMG_0001.JPG", "2024:01:01 10:00:00");
    Photo("DCIM/IMG_0002.JPG", "2024:01:01 11:00:00");
    // A picture already at its target is skipped by the user and must stay as it was.
    fs::create_directories(out);
    const std::string existing = CameraJpeg("2020:01:01 00:00:00");
    WriteText(out + "/IMG_0002.JPG", existing);
    app.WriteProfileBool("Mask and Renaming", "Fill Exif Artist", true);
    app.WriteProfileString("Mask and Renaming", "Exif Artist", "Ana Lima");
    app.WriteProfileBool("Mask and Renaming", "Fill Exif Copyright", true);
    app.WriteProfileString("Mask and Renaming", "Exif Copyright", "(c) Ana");
    // Renaming on and the comment option on, but no description asked: an artist-only pass.
    Renaming("%f.%{ext}");
    {
        CExifInfo info;
        ASSERT_TRUE(info.Load(card + "/DCIM/IMG_0001.JPG"));
        info.ExifFile().SetUserComment("From the camera");
        ASSERT_TRUE(info.ExifFile().Save());
    }
    prompts.overwriteAnswers = {OverwriteAnswer::Skip};
    auto engine = Engine();
    // Read after the comment was saved into the card's file, so that any later difference would
    // come from the download.
    const std::string sourceBefore = ReadText(card + "/DCIM/IMG_0001.JPG");
    ASSERT_TRUE(Download(*engine, false, true));

    CExifInfo copy;
    ASSERT_TRUE(copy.Load(out + "/IMG_0001.jpg"));
    EXPECT_EQ(TextTag(copy.ExifFile(), 0, 315), "Ana Lima");
    EXPECT_EQ(TextTag(copy.ExifFile(), 0, 33432), "(c) Ana");
    EXPECT_EQ(copy.ExifFile().GetUserComment(), "From the camera");
    EXPECT_EQ(ReadText(card + "/DCIM/IMG_0001.JPG"), sourceBefore);
    EXPECT_EQ(ReadText(out + "/IMG_0002.JPG"), existing);

    // With descriptions in the renaming mask, the file's description becomes its comment.
    fs::remove_all(out);
    Renaming("%P_%{num:1}.%{ext}");
    prompts.descriptions = {{DescriptionForAll, "Beach"}};
    auto described = Engine();
    ASSERT_TRUE(Download(*described, false, true));
    // The first download asked for no description, so the list needs no clearing before this
    // count.
    EXPECT_EQ(prompts.asked.size(), 1u);  // "for all" asks once
    EXPECT_EQ(prompts.asked[0].textId, 5323u);
    EXPECT_FALSE(prompts.asked[0].dateEnabled);
    CExifInfo second;
    // Checks the second picture, which shows that the "for all" answer reached files beyond the
    // first.
    ASSERT_TRUE(second.Load(out + "/Beach_2.jpg"));
    EXPECT_EQ(second.ExifFile().GetUserComment(), "Beach");
}

// Names from the card and values read from pictures can never lead outside the destination.
TEST_F(Run, HostileCardWritesNothingOutsideTheDestination)
{
    // Backslashes are separators where names are split as text.
    Photo("DCIM/100\\..\\..\\..\\escape/IMG_0001.JPG", "2024:01:01 10:00:00");
    // On this platform a backslash is an ordinary character in a file name, so these names can
    // exist on the card and only turn into ".." steps when split as text.
    Photo("DCIM/IMG\\..\\..\\evil.JPG", "2024:01:01 10:00:00");
    Photo("DCIM/x\\...\\y/IMG_0002.JPG", "2024:01:01 10:00:00");
    SetMaskPictureReaders(
        [](const std::string&, int32_t& w, int32_t& h) {
            w = 1;
            h = 1;
            return true;
        },
        [](const std::string&, MaskShootingData& data) {
            // Each of these values is used by the folder mask or the renaming mask below, so path
            // pieces are fed into both.
            data.focalLength = "../../../../tmp/focal";
            data.exposureTime = "/etc/passwd";
            data.isoSpeed = "..";
            return true;
        });
    Mask("%{focal}/%{iso:3}", 0);
    Renaming("%{expotime}_%{iso:3}_%{num:2}.%{ext}");
    auto engine = Engine();
    // The result is kept and asserted later, because a failing ASSERT leaves the test at once and
    // the readers would stay installed.
    const bool done = Download(*engine);
    SetMaskPictureReaders(nullptr, nullptr);
    ASSERT_TRUE(done);

    // Everything landed below the destination; nothing appeared beside it.
    EXPECT_EQ(Names(root), (std::vector<std::string>{"card", "out"}));
    const std::vector<std::string> written = Tree(out);
    // All three pictures must arrive: refusing to copy the odd names would not pass.
    EXPECT_EQ(written.size(), 3u);
    for (const std::string& path : written) {
        for (const auto& part : fs::path(path)) EXPECT_NE(part, "..") << path;
        // Resolves links and dot steps first, then requires the real destination path at position
        // 0, that is, as a prefix.
        const fs::path canonical = fs::weakly_canonical(fs::path(out) / path);
        EXPECT_EQ(canonical.string().rfind(fs::canonical(out).string(), 0), 0u) << path;
    }
}

TEST_F(Run, ImportFolderTakesComputerFilesIntoTheDestination)
{
    Photo("a/IMG_0001.JPG", "2024:01:01 10:00:00");
    Photo("b/IMG_0002.JPG", "2024:01:01 10:00:00");
    auto engine = Engine();
    EXPECT_TRUE(engine->ImportFolder({card + "/a/IMG_0001.JPG", card + "/b/IMG_0002.JPG"}, true));
    EXPECT_EQ(Tree(out), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
    // The import was a move, so no files remain; Tree ignores folders that are left empty.
    EXPECT_TRUE(Tree(card).empty());
    EXPECT_FALSE(engine->ImportFolder({}, false));
    EXPECT_EQ(prompts.messages.back(), 5010u);
}
