/*
 * Runs copy, move, rename and delete on real files and checks both the returned result and what is
 * left on disk. The fixture gives each test its own scratch folder with an empty source and target
 * inside, and removes it afterwards. A test writes its files, starts an operation with options
 * that say what may happen without asking, then reads the folders back. Callbacks in the options
 * stand for the user: one answers questions, the other watches progress and can stop the work. The
 * trash tests also change process-wide settings, which they must put back before any check that
 * can end the test early.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/FileOps.h"
#include "platform/FileUrls.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;
using platform::FileOp;
using platform::FileOpAnswer;
using platform::FileOpOptions;
using platform::FileOpResult;

namespace {

class FileOpsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Static, so the number goes on rising from test to test and no two fixtures in one
        // process share a folder.
        static int counter = 0;
        m_dir = testsupport::PrivateHome() + "/fileops-" + std::to_string(++counter);
        fs::create_directories(m_dir + "/src");
        fs::create_directories(m_dir + "/dst");
    }
    // Symbolic links are removed as links, so a test may point one anywhere without its target
    // being deleted here.
    void TearDown() override { fs::remove_all(m_dir); }

    // An empty argument gives the scratch folder with a trailing slash, which the trash test uses
    // as the start of an encoded path.
    std::string P(const std::string& relative) const { return m_dir + "/" + relative; }

    // Creates missing parent folders first, and replaces the content of a file that already
    // exists.
    static void Write(const std::string& path, const std::string& text)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file that cannot be opened reads as an empty string, so comparing with non-empty text also
    // proves that the file is there.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Sorted, because a directory iterator promises no order. Hidden files and subfolders are
    // listed too, so a leftover temporary file makes a comparison fail.
    static std::vector<std::string> Names(const std::string& dir)
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_dir;
};

// The number goes before the last extension only, so archive.tar.gz becomes archive.tar (3).gz. A
// leading dot starts no extension, and a path without a folder stays without one.
TEST(FileOpsNames, CollisionNames)
{
    struct Case
    {
        const char* path;
        int number;
        const char* expected;
    };
    const Case cases[] = {
        {"/a/photo.jpg", 2, "/a/photo (2).jpg"}, {"/a/archive.tar.gz", 3, "/a/archive.tar (3).gz"},
        {"/a/README", 2, "/a/README (2)"},       {"/a/.hidden", 2, "/a/.hidden (2)"},
        {"name.txt", 10, "name (10).txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::CollisionName(c.path, c.number), c.expected) << c.path;
}

TEST_F(FileOpsTest, SameFileIsToldByIdentityNotByPathText)
{
    Write(P("src/IMG_0001.JPG"), "picture");
    Write(P("src/other.jpg"), "picture");
    fs::create_directory_symlink(P("src"), P("linked"));
    // A hard link is a second name for the same file, so no comparison of resolved paths could
    // find the two equal.
    fs::create_hard_link(P("src/IMG_0001.JPG"), P("dst/hard.jpg"));
    const struct
    {
        std::string a, b;
        // A missing file has no identity, so it does not even equal itself. Equal content does not
        // count either: other.jpg holds the same text.
        bool same;
    } cases[] = {
        {P("src/IMG_0001.JPG"), P("src/./IMG_0001.JPG"), true},
        {P("src/IMG_0001.JPG"), P("dst/../src/IMG_0001.JPG"), true},
        {P("src/IMG_0001.JPG"), P("linked/IMG_0001.JPG"), true},
        {P("src/IMG_0001.JPG"), P("dst/hard.jpg"), true},
        {P("src/IMG_0001.JPG"), P("src/other.jpg"), false},
        {P("src/IMG_0001.JPG"), P("src/missing.jpg"), false},
        {P("src/missing.jpg"), P("src/missing.jpg"), false},
        {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::IsSameFile(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST_F(FileOpsTest, CopyIntoFolderKeepsSourceContentAndTime)
{
    Write(P("src/a.txt"), "alpha");
    Write(P("src/b.txt"), "beta");
    // Five hours back, so that a copy stamped with the current time could not pass for one that
    // kept the source's time.
    const auto mtime = fs::last_write_time(P("src/a.txt")) - std::chrono::hours(5);
    fs::last_write_time(P("src/a.txt"), mtime);

    const FileOpResult r =
        platform::RunFileOperation(FileOp::Copy, {P("src/a.txt"), P("src/b.txt")}, P("dst"), {});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Read(P("dst/a.txt")), "alpha");
    EXPECT_EQ(Read(P("dst/b.txt")), "beta");
    EXPECT_EQ(fs::last_write_time(P("dst/a.txt")), mtime);
    EXPECT_TRUE(fs::exists(P("src/a.txt")));
    // Nothing but the two files: the temporary copies were renamed into place.
    EXPECT_EQ(Names(P("dst")), (std::vector<std::string>{"a.txt", "b.txt"}));
    // The map lists only items that got another name because of a collision, and none happened
    // here.
    EXPECT_TRUE(r.renamed.empty());
}

TEST_F(FileOpsTest, CopyToNewNameAndMissingFolders)
{
    Write(P("src/a.txt"), "alpha");
    // A single source onto a path that is no folder: the path is the new name.
    FileOpResult r =
        platform::RunFileOperation(FileOp::Copy, {P("src/a.txt")}, P("dst/renamed.txt"), {});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Read(P("dst/renamed.txt")), "alpha");

    // A missing target folder is created only when allowed.
    r = platform::RunFileOperationPairs(FileOp::Copy, {{P("src/a.txt"), P("new/deep/a.txt")}}, {});
    EXPECT_FALSE(r.ok);
    // The refusal comes before any part of the path is made: not even the topmost missing folder
    // appears.
    EXPECT_FALSE(fs::exists(P("new")));
    FileOpOptions mkdir;
    mkdir.noConfirmMkdir = true;
    r = platform::RunFileOperationPairs(FileOp::Copy, {{P("src/a.txt"), P("new/deep/a.txt")}},
                                        mkdir);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Read(P("new/deep/a.txt")), "alpha");
}

TEST_F(FileOpsTest, CopyFolderRecursivelyKeepsLinksAsLinks)
{
    Write(P("src/tree/one.txt"), "1");
    Write(P("src/tree/sub/two.txt"), "22");
    Write(P("outside/secret.txt"), "s");
    // One link holds an absolute path to a folder outside the tree, the other a relative name.
    // Both texts must arrive unchanged.
    fs::create_directory_symlink(P("outside"), P("src/tree/linkdir"));
    fs::create_symlink("one.txt", P("src/tree/linkfile"));

    const FileOpResult r = platform::RunFileOperation(FileOp::Copy, {P("src/tree")}, P("dst"), {});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Read(P("dst/tree/one.txt")), "1");
    EXPECT_EQ(Read(P("dst/tree/sub/two.txt")), "22");
    // Checked before the link is read: a copy that followed it would leave a real folder here,
    // with secret.txt inside.
    ASSERT_TRUE(fs::is_symlink(P("dst/tree/linkdir")));
    EXPECT_EQ(fs::read_symlink(P("dst/tree/linkdir")), P("outside"));
    EXPECT_EQ(fs::read_symlink(P("dst/tree/linkfile")), "one.txt");
}

TEST_F(FileOpsTest, FolderIntoItselfFails)
{
    Write(P("src/tree/one.txt"), "1");
    FileOpOptions o;
    // Creating folders is allowed, so the missing target folder cannot be the reason for the
    // failure. What remains is that the target lies inside the source.
    o.noConfirmMkdir = true;
    const FileOpResult r =
        platform::RunFileOperation(FileOp::Copy, {P("src/tree")}, P("src/tree/inner"), o);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
}

TEST_F(FileOpsTest, MoveFileAndMergeFolders)
{
    Write(P("src/a.txt"), "alpha");
    FileOpResult r = platform::RunFileOperation(FileOp::Move, {P("src/a.txt")}, P("dst"), {});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(fs::exists(P("src/a.txt")));
    EXPECT_EQ(Read(P("dst/a.txt")), "alpha");

    // Both sides have an album folder but no file name in common, so the folders merge without a
    // question. The source folder must be gone once its content has moved.
    Write(P("src/album/new.jpg"), "new");
    Write(P("dst/album/old.jpg"), "old");
    r = platform::RunFileOperation(FileOp::Move, {P("src/album")}, P("dst"), {});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Names(P("dst/album")), (std::vector<std::string>{"new.jpg", "old.jpg"}));
    EXPECT_FALSE(fs::exists(P("src/album")));
}

TEST_F(FileOpsTest, MoveAcrossFileSystemsCopiesThenDeletes)
{
    // /dev/shm is a separate memory file system on most Linux systems.
    struct stat a
    {
    }, b{};
    // Differing device numbers show that the two folders are on separate file systems, where a
    // plain rename cannot work. Without such a second place the test is skipped, not failed.
    if (stat("/dev/shm", &b) != 0 || stat(m_dir.c_str(), &a) != 0 || a.st_dev == b.st_dev ||
        access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    // The process id keeps test runs going on at the same time apart. This folder is outside the
    // scratch folder, so TearDown does not remove it.
    const std::string other = "/dev/shm/lumbra-fileops-" + std::to_string(getpid());
    fs::create_directories(other);
    Write(P("src/tree/one.txt"), std::string(100000, 'x'));
    Write(P("src/tree/sub/two.txt"), "22");
    const FileOpResult r = platform::RunFileOperation(FileOp::Move, {P("src/tree")}, other, {});
    // EXPECT and not ASSERT: a failed ASSERT would return at once and skip the removal of the
    // outside folder at the end.
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Read(other + "/tree/one.txt").size(), 100000u);
    EXPECT_EQ(Read(other + "/tree/sub/two.txt"), "22");
    EXPECT_FALSE(fs::exists(P("src/tree")));
    fs::remove_all(other);
}

TEST_F(FileOpsTest, RenameWithBareName)
{
    Write(P("src/a.txt"), "alpha");
    // A target without a folder part is taken within the source's own folder, not the working
    // directory.
    const FileOpResult r =
        platform::RunFileOperation(FileOp::Rename, {P("src/a.txt")}, "b.txt", {});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Names(P("src")), (std::vector<std::string>{"b.txt"}));
}

TEST_F(FileOpsTest, DeletePermanentlyAndToTrash)
{
    Write(P("src/tree/sub/one.txt"), "1");
    Write(P("outside/keep.txt"), "k");
    // The link leads out of the tree being deleted, so a delete that followed it would take
    // keep.txt along.
    fs::create_directory_symlink(P("outside"), P("src/tree/link"));
    FileOpOptions o;
    o.noConfirmation = true;
    FileOpResult r = platform::RunFileOperation(FileOp::Delete, {P("src/tree")}, {}, o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(fs::exists(P("src/tree")));
    // The link went, not what it pointed at.
    EXPECT_TRUE(fs::exists(P("outside/keep.txt")));

    Write(P("src/trashme-unique.txt"), "t");
    o.toTrash = true;
    r = platform::RunFileOperation(FileOp::Delete, {P("src/trashme-unique.txt")}, {}, o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(fs::exists(P("src/trashme-unique.txt")));
    // XDG_DATA_HOME must be set by this point. The file name is distinctive because an older file
    // of that name in the trash would satisfy the check by itself.
    const std::string trash = std::string(getenv("XDG_DATA_HOME")) + "/Trash/files";
    EXPECT_TRUE(fs::exists(trash + "/trashme-unique.txt"));
}

// A name that is not valid UTF-8 goes to the trash as its bytes, and the information file
// says where it came from, percent-encoded from the same bytes, as a file manager restores it.
TEST_F(FileOpsTest, ANameThatIsNoUtf8GoesToTheTrashByItsBytes)
{
    const std::string dataHome = P("data-home");
    const char* oldDataHome = getenv("XDG_DATA_HOME");
    // The value is copied before setenv, which may invalidate the pointer from getenv. Afterwards
    // that pointer serves only to tell whether the variable was set at all.
    const std::string saved = oldDataHome ? oldDataHome : "";
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    // Byte E9 followed by a space is no valid UTF-8 sequence. The space and the # are there
    // because both need percent-encoding in the information file.
    const std::string name = "caf\xe9 #1.jpg";
    Write(P("src/" + name), "latin");
    Write(P("src/" + name + ".2"), "second");
    FileOpOptions o;
    o.noConfirmation = true;
    o.toTrash = true;
    const FileOpResult r = platform::RunFileOperation(
        FileOp::Delete, {P("src/" + name), P("src/" + name + ".2")}, {}, o);
    // A second file of the same name in the trash gets a name of its own.
    Write(P("src/" + name), "again");
    const FileOpResult again =
        platform::RunFileOperation(FileOp::Delete, {P("src/" + name)}, {}, o);
    // Put back before the first ASSERT, which could return early and leave later tests with this
    // trash. A variable that was unset is removed again, not set to an empty string.
    if (oldDataHome)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");

    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_TRUE(Names(P("src")).empty());
    const std::string trash = dataHome + "/Trash";
    EXPECT_EQ(Read(trash + "/files/" + name), "latin");
    EXPECT_EQ(Read(trash + "/files/" + name + ".2"), "second");
    // The number follows the same rule as other collisions: before the extension, with the odd
    // byte untouched.
    EXPECT_EQ(Read(trash + "/files/caf\xe9 #1 (2).jpg"), "again");
    const std::string info = Read(trash + "/info/" + name + ".trashinfo");
    // Only the part before the date is compared, since the date changes with each run. E9 becomes
    // %E9, the space %20 and the # %23.
    EXPECT_EQ(
        info.substr(0, info.find("DeletionDate=")),
        "[Trash Info]\nPath=" + platform::PercentEncodePath(P("")) + "src/caf%E9%20%231.jpg\n");
    EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;
    EXPECT_NE(Read(trash + "/info/caf\xe9 #1 (2).jpg.trashinfo").find("Path="), std::string::npos);
    // Three files were trashed, and each needs an information file of its own.
    EXPECT_EQ(Names(trash + "/files").size(), Names(trash + "/info").size());
}

// When no trash folder can be set up, the delete fails and the file stays where it was,
// never moved somewhere the user cannot find it.
TEST_F(FileOpsTest, ATrashThatCannotBeSetUpFailsAndKeepsTheFile)
{
    const std::string dataHome = P("data-home");
    fs::create_directories(dataHome);
    // A plain file takes the place of the trash folder, so no folder can be created at or below
    // that path.
    Write(dataHome + "/Trash", "a file where the trash folder should be");
    const char* oldDataHome = getenv("XDG_DATA_HOME");
    const std::string saved = oldDataHome ? oldDataHome : "";
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    const fs::path oldCwd = fs::current_path();
    fs::create_directories(P("cwd"));
    // An empty working directory of the test's own makes a stray move visible: a relative
    // files/keep-me.txt would end up here.
    fs::current_path(P("cwd"));

    Write(P("src/keep-me.txt"), "k");
    FileOpOptions o;
    o.noConfirmation = true;
    o.toTrash = true;
    const FileOpResult r =
        platform::RunFileOperation(FileOp::Delete, {P("src/keep-me.txt")}, {}, o);

    // Restored before TearDown, which deletes the folder that is the working directory until now.
    fs::current_path(oldCwd);
    if (oldDataHome)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(fs::exists(P("src/keep-me.txt")));
    EXPECT_FALSE(fs::exists(P("cwd/files/keep-me.txt")));
}

TEST_F(FileOpsTest, DeleteAsksOnceAndNoKeepsEverything)
{
    Write(P("src/a.txt"), "a");
    Write(P("src/b.txt"), "b");
    int asked = 0;
    FileOpOptions o;
    o.confirm = [&](const platform::FileOpQuery& q) {
        ++asked;
        EXPECT_EQ(q.question, platform::FileOpQuestion::Delete);
        // One question covers the whole batch, so the count is the number of sources and the
        // callback runs once, not once per file.
        EXPECT_EQ(q.count, 2u);
        return FileOpAnswer::No;
    };
    const FileOpResult r =
        platform::RunFileOperation(FileOp::Delete, {P("src/a.txt"), P("src/b.txt")}, {}, o);
    // Answering No is a valid outcome and no error. Cancel differs: it makes the result not ok.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Names(P("src")).size(), 2u);
}

TEST_F(FileOpsTest, CollisionRenamingReturnsTheNameMap)
{
    Write(P("src/a.txt"), "new");
    Write(P("src/album/x.jpg"), "x");
    Write(P("dst/a.txt"), "old");
    // With the plain name and number 2 both taken, the search for a free name has to go on to 3.
    Write(P("dst/a (2).txt"), "older");
    Write(P("dst/album/y.jpg"), "y");
    FileOpOptions o;
    o.renameOnCollision = true;
    const FileOpResult r =
        platform::RunFileOperation(FileOp::Copy, {P("src/a.txt"), P("src/album")}, P("dst"), o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Read(P("dst/a.txt")), "old");
    EXPECT_EQ(Read(P("dst/a (3).txt")), "new");
    // Under this option a folder that exists is not merged: the source album arrives whole under a
    // new name, and the old one keeps only its own file.
    EXPECT_EQ(Read(P("dst/album (2)/x.jpg")), "x");
    const std::map<std::string, std::string> expected = {
        {P("src/a.txt"), P("dst/a (3).txt")},
        {P("src/album"), P("dst/album (2)")},
    };
    // Maps each full source path to the full path it ended up at. A renamed folder has one entry,
    // with none for the files inside.
    EXPECT_EQ(r.renamed, expected);

    // Pasting into the source's own folder makes a copy under a new name.
    const FileOpResult same =
        platform::RunFileOperation(FileOp::Copy, {P("src/a.txt")}, P("src"), o);
    ASSERT_TRUE(same.ok) << same.error;
    EXPECT_EQ(Read(P("src/a (2).txt")), "new");
}

TEST_F(FileOpsTest, ExistingTargetIsReplacedOnlyWhenAllowed)
{
    Write(P("src/a.txt"), "new");
    Write(P("dst/a.txt"), "old");
    // Nobody to ask: nothing is replaced, and that is no failure.
    FileOpResult r = platform::RunFileOperation(FileOp::Copy, {P("src/a.txt")}, P("dst"), {});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(Read(P("dst/a.txt")), "old");

    FileOpOptions o;
    std::vector<std::string> asked;
    o.confirm = [&](const platform::FileOpQuery& q) {
        asked.push_back(q.path);
        // Cancel ends the operation with ok false and cancelled true, which lets a caller tell it
        // from an error.
        return FileOpAnswer::Cancel;
    };
    r = platform::RunFileOperation(FileOp::Copy, {P("src/a.txt")}, P("dst"), o);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    // The question names the target that would be replaced, not the source.
    EXPECT_EQ(asked, std::vector<std::string>{P("dst/a.txt")});
    EXPECT_EQ(Read(P("dst/a.txt")), "old");

    // The callback is taken away, so the replacement rests on noConfirmation alone.
    o.confirm = nullptr;
    o.noConfirmation = true;
    r = platform::RunFileOperation(FileOp::Copy, {P("src/a.txt")}, P("dst"), o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Read(P("dst/a.txt")), "new");
    EXPECT_EQ(Names(P("dst")), std::vector<std::string>{"a.txt"});
}

TEST_F(FileOpsTest, YesToAllReplacesTheRestWithoutAsking)
{
    for (const char* name : {"a", "b", "c"}) {
        Write(P(std::string("src/") + name), "new");
        Write(P(std::string("dst/") + name), "old");
    }
    int asked = 0;
    FileOpOptions o;
    o.confirm = [&](const platform::FileOpQuery&) {
        ++asked;
        return FileOpAnswer::YesToAll;
    };
    const FileOpResult r =
        platform::RunFileOperation(FileOp::Move, {P("src/a"), P("src/b"), P("src/c")}, P("dst"), o);
    ASSERT_TRUE(r.ok) << r.error;
    // All three names collide, but the first answer is remembered, so b and c are replaced without
    // another call.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Read(P("dst/c")), "new");
    EXPECT_TRUE(Names(P("src")).empty());
}

TEST_F(FileOpsTest, CancelMidCopyFailsAndLeavesNoPartialFile)
{
    Write(P("src/big.bin"), std::string(3 * 1024 * 1024, 'b'));
    Write(P("src/small.txt"), "s");
    int calls = 0;
    uint64_t lastTotal = 0;
    FileOpOptions o;
    o.progress = [&](const platform::FileOpProgress& p) {
        lastTotal = p.total;
        // Cancel once some bytes of the big file were written.
        return ++calls < 3 || p.done == 0;
    };
    const FileOpResult r = platform::RunFileOperation(
        FileOp::Copy, {P("src/big.bin"), P("src/small.txt")}, P("dst"), o);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    // The total covers all sources from the start: 3145728 bytes plus the one byte of small.txt,
    // though the small file was not copied yet.
    EXPECT_GT(lastTotal, 3u * 1024 * 1024);
    // Neither a cut-off big.bin nor a temporary copy may remain, and the second source must not
    // have been started.
    EXPECT_TRUE(Names(P("dst")).empty());
    EXPECT_EQ(fs::file_size(P("src/big.bin")), 3u * 1024 * 1024);
}

TEST_F(FileOpsTest, WildcardSourcesAndFilesOnly)
{
    Write(P("src/a.jpg"), "a");
    Write(P("src/b.txt"), "b");
    Write(P("src/noext"), "n");
    Write(P("src/sub/c.jpg"), "c");
    FileOpOptions o;
    o.filesOnly = true;
    FileOpResult r = platform::RunFileOperation(FileOp::Copy, {P("src/*.*")}, P("dst"), o);
    ASSERT_TRUE(r.ok) << r.error;
    // The pattern *.* also matches a name without a dot, so noext is copied. The sub folder would
    // match as well, but filesOnly leaves it out.
    EXPECT_EQ(Names(P("dst")), (std::vector<std::string>{"a.jpg", "b.txt", "noext"}));

    // Emptied, so that the next listing shows only what the second pattern copied.
    fs::remove_all(P("dst"));
    fs::create_directories(P("dst"));
    r = platform::RunFileOperation(FileOp::Copy, {P("src/*.jpg")}, P("dst"), {});
    ASSERT_TRUE(r.ok) << r.error;
    // The pattern looks in the named folder only: sub/c.jpg is not picked up.
    EXPECT_EQ(Names(P("dst")), std::vector<std::string>{"a.jpg"});
}

TEST_F(FileOpsTest, MissingSourceAndBadArgumentsFail)
{
    FileOpResult r = platform::RunFileOperation(FileOp::Copy, {P("src/none")}, P("dst"), {});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    r = platform::RunFileOperation(FileOp::Delete, {P("src/none")}, {}, {});
    EXPECT_FALSE(r.ok);
    Write(P("src/a"), "a");
    r = platform::RunFileOperation(FileOp::Copy, {P("src/a")}, "", {});
    EXPECT_FALSE(r.ok);
    // The cast makes an operation number that has to be turned down with a failed result, even
    // though source and target are usable.
    r = platform::RunFileOperation(static_cast<FileOp>(9), {P("src/a")}, P("dst"), {});
    EXPECT_FALSE(r.ok);
    // A folder never replaces a file nor the other way round.
    Write(P("dst/a/inner"), "x");
    FileOpOptions o;
    // Replacing is allowed without asking, so only the mismatch of a file meeting a folder can
    // stop this copy.
    o.noConfirmation = true;
    r = platform::RunFileOperation(FileOp::Copy, {P("src/a")}, P("dst"), o);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(Read(P("dst/a/inner")), "x");
}

}  // namespace
