#include "main/download/BatchRename.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "main/download/tests/TransferTestSupport.h"
#include "resources/TextIds.h"
#include "testsupport/Fixtures.h"

using namespace transfertest;
namespace fs = std::filesystem;

namespace {

// Fixed answers, counting what the run asked.
class Prompts : public IBatchRenamePrompts
{
public:
    int AskDescription(const std::string& path, std::string& description) override
    {
        asked.push_back(path);
        if (descriptions.count(fs::path(path).filename().string()))
            description = descriptions[fs::path(path).filename().string()];
        else
            description = "desc" + std::to_string(asked.size());
        return descriptionAnswer;
    }
    bool ConfirmReplace(const std::vector<std::string>& names) override
    {
        ++replaceQuestions;
        taken = names;
        return replace;
    }

    std::vector<std::string> asked;
    std::map<std::string, std::string> descriptions;  // by file name
    int descriptionAnswer = 1;
    int replaceQuestions = 0;
    std::vector<std::string> taken;  // what the last question named
    bool replace = false;
};

// Every entry of a folder: name -> content.
std::map<std::string, std::string> Contents(const std::string& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder))
        contents[entry.path().filename().string()] = ReadText(entry.path().string());
    return contents;
}

// A folder holding the named files, each with its name as content.
std::string FolderWith(const std::string& scratch, const std::vector<std::string>& names)
{
    const std::string folder = Scratch(scratch);
    for (const std::string& name : names) WriteText(folder + "/" + name, "content of " + name);
    return folder;
}

std::vector<std::string> Paths(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(folder + "/" + name);
    return paths;
}

}  // namespace

TEST(BatchRename, MaskValidation)
{
    const struct
    {
        const char* mask;
        uint32_t message;
    } cases[] = {
        {"", IDS_MASK_EMPTY},
        {"%{num:3", IDS_MASK_COLON_WITHOUT_BRACE},
        {"a:b", IDS_MASK_COLON_WITHOUT_BRACE},
        {"%{num:120}.jpg", IDS_PROMPT_INVALID_DESCRIPTION},  // width above 99 leaves a colon
        {"%Y/%f", IDS_PROMPT_INVALID_DESCRIPTION},
        {"%Y\\%f", IDS_PROMPT_INVALID_DESCRIPTION},
        {"a*b?.jpg", IDS_PROMPT_INVALID_DESCRIPTION},
        {"%{substr:50:2}", IDS_PROMPT_INVALID_DESCRIPTION},
        {"%{substr:0:8}", 0},
        {"%{substr:49:49}", 0},
        {"%{num:a}_%f", 0},
        {"%{num:99}", 0},
        {"%Y-%m-%d_%h%u%s.%{ext}", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ValidateRenameMask(c.mask), c.message) << c.mask;
}

// Real camera pictures named by their shooting dates; the pictures' bytes are untouched and
// nothing else is left in the folder.
TEST(BatchRename, CameraPicturesNamedByShootingDate)
{
    const std::string folder = Scratch("rename-camera");
    const std::map<std::string, std::string> cameras = {{"Canon.jpg", "20031204_064652.jpg"},
                                                        {"Nikon.jpg", "20010801_125723.jpg"},
                                                        {"Olympus.jpg", "19991206_163840.jpg"}};
    std::vector<std::string> files;
    std::map<std::string, std::string> expected;  // new name -> bytes
    int n = 1;
    for (const auto& [fixture, newName] : cameras) {
        REQUIRE_FIXTURE(testsupport::FixturePath(fixture));
        const std::string bytes = ReadText(testsupport::FixturePath(fixture));
        const std::string path = folder + "/IMG_000" + std::to_string(n++) + ".JPG";
        WriteText(path, bytes);
        files.push_back(path);
        expected[newName] = bytes;
    }
    const std::vector<std::string> preview =
        BatchRenamePreview(files, "%Y%m%d_%h%u%s.%{ext}", 1, "");
    ASSERT_EQ(preview.size(), 3u);
    EXPECT_EQ(preview[0], folder + "/20031204_064652.jpg");
    EXPECT_TRUE(fs::exists(files[0])) << "the preview renames nothing";

    Prompts prompts;
    const BatchRenameResult result = RunBatchRename(files, "%Y%m%d_%h%u%s.%{ext}", 1, prompts);
    EXPECT_EQ(result.outcome, BatchRenameResult::Outcome::Done);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(Contents(folder), expected);
    EXPECT_EQ(result.renamed.size(), 3u);
    EXPECT_EQ(result.renamed.at(files[1]), folder + "/20010801_125723.jpg");
    EXPECT_EQ(result.paths, result.renamed);
    EXPECT_EQ(prompts.replaceQuestions, 0);
    EXPECT_TRUE(prompts.asked.empty()) << "a mask without %P asks for no description";
}

// Names passed along within the batch: swaps and chains go through temporary names without
// asking, and leave no temporary file behind.
TEST(BatchRename, SwapsAndChainsWithinTheBatch)
{
    const struct
    {
        std::vector<std::string> names;
        const char* mask;
        int start;
        std::map<std::string, std::string> after;  // name -> content
    } cases[] = {
        {{"2.jpg", "1.jpg"},
         "%{num:1}.jpg",
         1,
         {{"1.jpg", "content of 2.jpg"}, {"2.jpg", "content of 1.jpg"}}},
        {{"1.jpg", "2.jpg"},
         "%{num:1}.jpg",
         2,
         {{"2.jpg", "content of 1.jpg"}, {"3.jpg", "content of 2.jpg"}}},
        {{"a.jpg", "b.jpg", "c.jpg"},
         "%{num:a}.jpg",
         1,
         {{"1.jpg", "content of a.jpg"},
          {"2.jpg", "content of b.jpg"},
          {"3.jpg", "content of c.jpg"}}},
    };
    for (const auto& c : cases) {
        const std::string folder = FolderWith("rename-swap", c.names);
        Prompts prompts;
        const BatchRenameResult result =
            RunBatchRename(Paths(folder, c.names), c.mask, c.start, prompts);
        EXPECT_EQ(result.outcome, BatchRenameResult::Outcome::Done) << c.mask;
        EXPECT_TRUE(result.failures.empty());
        EXPECT_EQ(Contents(folder), c.after) << c.mask << " from " << c.names[0];
        EXPECT_EQ(prompts.replaceQuestions, 0);
    }
}

// Two files that would share a name (also when only the case differs) stop the run before
// anything is renamed.
TEST(BatchRename, ClashRenamesNothing)
{
    const struct
    {
        std::vector<std::string> names;
        const char* mask;
    } cases[] = {
        {{"a.jpg", "b.jpg"}, "fixed.jpg"},
        {{"Pic.jpg", "pic.jpeg"}, "%f.jpg"},
    };
    for (const auto& c : cases) {
        const std::string folder = FolderWith("rename-clash", c.names);
        const auto before = Contents(folder);
        Prompts prompts;
        const BatchRenameResult result = RunBatchRename(Paths(folder, c.names), c.mask, 1, prompts);
        EXPECT_EQ(result.outcome, BatchRenameResult::Outcome::Clash) << c.mask;
        EXPECT_FALSE(result.clashPath.empty());
        EXPECT_TRUE(result.renamed.empty());
        EXPECT_EQ(Contents(folder), before);
    }
}

// A name taken by a file outside the batch: one question per run; No leaves every file where
// it was (none under a temporary name, even those that had to make room), Yes replaces.
TEST(BatchRename, FilesOutsideTheBatchReplacedOnlyAfterOneYes)
{
    // 1.jpg -> 2.jpg makes 2.jpg move out of the way first; 2.jpg -> 3.jpg then meets the
    // outside file 3.jpg.
    const std::vector<std::string> batch = {"1.jpg", "2.jpg"};
    for (const bool yes : {false, true}) {
        const std::string folder = FolderWith("rename-outside", {"1.jpg", "2.jpg", "3.jpg"});
        const auto before = Contents(folder);
        Prompts prompts;
        prompts.replace = yes;
        const BatchRenameResult result =
            RunBatchRename(Paths(folder, batch), "%{num:1}.jpg", 2, prompts);
        EXPECT_EQ(prompts.replaceQuestions, 1);
        if (!yes) {
            EXPECT_EQ(result.outcome, BatchRenameResult::Outcome::Declined);
            EXPECT_EQ(Contents(folder), before);
            EXPECT_TRUE(result.renamed.empty());
        } else {
            EXPECT_EQ(result.outcome, BatchRenameResult::Outcome::Done);
            const std::map<std::string, std::string> after = {{"2.jpg", "content of 1.jpg"},
                                                              {"3.jpg", "content of 2.jpg"}};
            EXPECT_EQ(Contents(folder), after);
            EXPECT_EQ(result.renamed.size(), 2u);
        }
    }
    // Two outside files are still one question, which names both.
    const std::string folder = FolderWith("rename-outside", {"a.jpg", "b.jpg", "1.jpg", "2.jpg"});
    Prompts prompts;
    prompts.replace = true;
    (void)RunBatchRename(Paths(folder, {"a.jpg", "b.jpg"}), "%{num:1}.jpg", 1, prompts);
    EXPECT_EQ(prompts.replaceQuestions, 1);
    EXPECT_EQ(prompts.taken, Paths(folder, {"1.jpg", "2.jpg"}));
    const std::map<std::string, std::string> after = {{"1.jpg", "content of a.jpg"},
                                                      {"2.jpg", "content of b.jpg"}};
    EXPECT_EQ(Contents(folder), after);
}

// A name that changes only in case is renamed without a question; a different file that has
// that spelling (file systems that keep case apart) is one outside the batch and is never
// replaced silently.
TEST(BatchRename, CaseOnlyRename)
{
    {
        const std::string folder = FolderWith("rename-case", {"IMG_1.JPG"});
        Prompts prompts;
        const BatchRenameResult result =
            RunBatchRename(Paths(folder, {"IMG_1.JPG"}), "%{name}.%{ext}", 1, prompts);
        EXPECT_EQ(result.outcome, BatchRenameResult::Outcome::Done);
        EXPECT_EQ(prompts.replaceQuestions, 0);
        const std::map<std::string, std::string> after = {{"img_1.jpg", "content of IMG_1.JPG"}};
        EXPECT_EQ(Contents(folder), after);
        EXPECT_EQ(result.renamed.at(folder + "/IMG_1.JPG"), folder + "/img_1.jpg");
    }
    {
        const std::string folder = FolderWith("rename-case", {"IMG_1.JPG", "img_1.jpg"});
        const auto before = Contents(folder);
        Prompts prompts;
        const BatchRenameResult result =
            RunBatchRename(Paths(folder, {"IMG_1.JPG"}), "%{name}.%{ext}", 1, prompts);
        EXPECT_EQ(prompts.replaceQuestions, 1);
        EXPECT_EQ(result.outcome, BatchRenameResult::Outcome::Declined);
        EXPECT_EQ(Contents(folder), before);
    }
}

// Every failed rename is reported; only the renames that happened are handed on; a file that
// made room and then failed does not stay under a temporary name.
TEST(BatchRename, FailedRenamesReportedAndNotHandedOn)
{
    const std::string tooLong(300, 'x');  // longer than any file system's name limit
    {
        const std::string folder = FolderWith("rename-fail", {"a.jpg", "b.jpg", "c.jpg"});
        Prompts prompts;
        prompts.descriptions = {{"a.jpg", "ok"}, {"b.jpg", tooLong}, {"c.jpg", tooLong + "y"}};
        const BatchRenameResult result =
            RunBatchRename(Paths(folder, {"a.jpg", "b.jpg", "c.jpg"}), "%P.jpg", 1, prompts);
        EXPECT_EQ(result.outcome, BatchRenameResult::Outcome::Done);
        ASSERT_EQ(result.failures.size(), 2u);
        for (const BatchRenameFailure& failure : result.failures) {
            EXPECT_EQ(failure.error, ENAMETOOLONG);
            EXPECT_TRUE(failure.keptAs.empty());
        }
        const std::map<std::string, std::string> renamed = {
            {folder + "/a.jpg", folder + "/ok.jpg"}};
        EXPECT_EQ(result.renamed, renamed);
        EXPECT_EQ(result.paths.at(folder + "/b.jpg"), folder + "/b.jpg");
        const std::map<std::string, std::string> after = {{"ok.jpg", "content of a.jpg"},
                                                          {"b.jpg", "content of b.jpg"},
                                                          {"c.jpg", "content of c.jpg"}};
        EXPECT_EQ(Contents(folder), after);
    }
    {
        // a.jpg takes b.jpg's name, so b.jpg makes room first; then b.jpg's own rename fails
        // and its old name is gone: it ends as "b (2).jpg", and says so.
        const std::string folder = FolderWith("rename-fail", {"a.jpg", "b.jpg"});
        Prompts prompts;
        prompts.descriptions = {{"a.jpg", "b"}, {"b.jpg", tooLong}};
        const BatchRenameResult result =
            RunBatchRename(Paths(folder, {"a.jpg", "b.jpg"}), "%P.jpg", 1, prompts);
        ASSERT_EQ(result.failures.size(), 1u);
        EXPECT_EQ(result.failures[0].from, folder + "/b.jpg");
        EXPECT_EQ(result.failures[0].keptAs, folder + "/b (2).jpg");
        const std::map<std::string, std::string> after = {{"b.jpg", "content of a.jpg"},
                                                          {"b (2).jpg", "content of b.jpg"}};
        EXPECT_EQ(Contents(folder), after);
        const std::map<std::string, std::string> renamed = {
            {folder + "/a.jpg", folder + "/b.jpg"}, {folder + "/b.jpg", folder + "/b (2).jpg"}};
        EXPECT_EQ(result.renamed, renamed);
    }
    {
        // A mask that names nothing fails that file without offering to replace the folder.
        const std::string folder = FolderWith("rename-fail", {"a.jpg", "b.jpg"});
        Prompts prompts;
        prompts.replace = true;
        prompts.descriptions = {{"a.jpg", ""}, {"b.jpg", "fine"}};
        const BatchRenameResult result =
            RunBatchRename(Paths(folder, {"a.jpg", "b.jpg"}), "%P", 1, prompts);
        EXPECT_EQ(prompts.replaceQuestions, 0);
        ASSERT_EQ(result.failures.size(), 1u);
        EXPECT_EQ(result.failures[0].error, EINVAL);
        const std::map<std::string, std::string> after = {{"a.jpg", "content of a.jpg"},
                                                          {"fine", "content of b.jpg"}};
        EXPECT_EQ(Contents(folder), after);
    }
}

// "%P" asks for each file until the user answers for all; Cancel gives an empty description.
TEST(BatchRename, DescriptionAskedUntilForAll)
{
    const std::vector<std::string> names = {"a.jpg", "b.jpg", "c.jpg"};
    {
        const std::string folder = FolderWith("rename-desc", names);
        Prompts prompts;
        prompts.descriptionAnswer = 2;  // for all, at once
        const BatchRenameResult result =
            RunBatchRename(Paths(folder, names), "%P_%{num:1}.jpg", 1, prompts);
        EXPECT_EQ(prompts.asked.size(), 1u);
        const std::map<std::string, std::string> after = {{"desc1_1.jpg", "content of a.jpg"},
                                                          {"desc1_2.jpg", "content of b.jpg"},
                                                          {"desc1_3.jpg", "content of c.jpg"}};
        EXPECT_EQ(Contents(folder), after);
        EXPECT_EQ(result.renamed.size(), 3u);
    }
    {
        const std::string folder = FolderWith("rename-desc", names);
        Prompts prompts;
        const BatchRenameResult result =
            RunBatchRename(Paths(folder, names), "%P_%{num:1}.jpg", 1, prompts);
        EXPECT_EQ(prompts.asked, Paths(folder, names));
        EXPECT_TRUE(fs::exists(folder + "/desc3_3.jpg"));
    }
    {
        const std::string folder = FolderWith("rename-desc", {"a.jpg"});
        Prompts prompts;
        prompts.descriptionAnswer = 0;
        (void)RunBatchRename(Paths(folder, {"a.jpg"}), "%P_x.jpg", 1, prompts);
        EXPECT_TRUE(fs::exists(folder + "/_x.jpg"));
    }
}

// The live preview and the preview list: the automatic counter width and the given text in
// place of "%P", without asking or renaming.
TEST(BatchRename, PreviewUsesCounterWidthAndStandInDescription)
{
    std::vector<std::string> files;
    for (int i = 1; i <= 150; ++i)
        files.push_back("/nonexistent/IMG_" + std::to_string(i) + ".JPG");
    const std::vector<std::string> names = BatchRenamePreview(files, "%{num:a}_%f", 1, "");
    ASSERT_EQ(names.size(), 150u);
    EXPECT_EQ(names[0], "/nonexistent/001_IMG_1");
    EXPECT_EQ(names[149], "/nonexistent/150_IMG_150");
    EXPECT_EQ(BatchRenamePreview({"/x/IMG_0001.JPG"}, "DSCN%{num:4}.%{ext}", 95, "")[0],
              "/x/DSCN0095.jpg");
    EXPECT_EQ(BatchRenamePreview({"/x/IMG_0001.JPG"}, "%P.%{ext}", 1, "Description")[0],
              "/x/Description.jpg");
}
