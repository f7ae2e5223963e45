// The one atomic replace: what a failed replacement leaves, modes, read-only targets, links,
// and the clean-up of temporaries that a killed run left.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/AtomicFile.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;
using platform::AtomicFile;
using platform::AtomicFileOptions;

namespace {

class AtomicFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int counter = 0;
        m_dir = testsupport::PrivateHome() + "/atomic-" + std::to_string(++counter);
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_dir, ignored);
    }

    std::string P(const std::string& name) const { return m_dir + "/" + name; }

    static void Write(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static unsigned Mode(const std::string& path)
    {
        struct stat st = {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : ~0u;
    }
    // Every entry of the folder: a temporary file left behind shows up here.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_dir;
};

// Restores the umask of the process when a test ends.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

TEST_F(AtomicFileTest, ReplacesWholeAndSetsTheModeEachWriterAsksFor)
{
    const ScopedUmask mask(027);
    struct Case
    {
        const char* what;
        bool existing;
        unsigned existingMode;
        AtomicFileOptions options;
        unsigned expected;
    };
    const Case cases[] = {
        {"new file: mode under the umask", false, 0, {.mode = 0666}, 0640},
        {"new file, 0644 asked", false, 0, {.mode = 0644}, 0640},
        {"replaced file keeps its bits", true, 0604, {.mode = 0666}, 0604},
        {"replaced executable keeps its bits", true, 0751, {.mode = 0644}, 0751},
        {"exact mode over a wider file", true, 0666, {.mode = 0600, .exactMode = true}, 0600},
        {"exact mode ignores the umask", false, 0, {.mode = 0644, .exactMode = true}, 0644},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = P("file" + std::to_string(++n));
        if (c.existing) {
            Write(path, "old content");
            ASSERT_EQ(::chmod(path.c_str(), c.existingMode), 0);
        }
        ASSERT_TRUE(platform::WriteFileAtomically(path, std::string("new\0bytes", 9), c.options));
        EXPECT_EQ(Read(path), std::string("new\0bytes", 9));
        EXPECT_EQ(Mode(path), c.expected);
    }
    // Nothing but the targets is left in the folder.
    EXPECT_EQ(Names().size(), std::size(cases));
}

TEST_F(AtomicFileTest, FailureLeavesTheTargetAndNoTemporary)
{
    const std::string target = P("picture.jpg");
    Write(target, "original");
    const std::vector<std::string> before = Names();

    {
        SCOPED_TRACE("abandoned before Commit");
        AtomicFile file(target);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("half of a pict"));
        EXPECT_TRUE(fs::exists(file.TemporaryPath()));
    }
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(Read(target), "original");

    {
        SCOPED_TRACE("write fails: the file system refuses more bytes");
        AtomicFile file(target);
        bool opened = false, wrote = false, committed = false;
        {
            const testsupport::FileSizeLimit full(4096);
            opened = file.Open();
            wrote = opened && file.Write(std::string(100000, 'x'));
            committed = opened && file.Commit();
        }
        ASSERT_TRUE(opened);
        EXPECT_FALSE(wrote);
        EXPECT_FALSE(committed);
        EXPECT_EQ(file.FailedAt(), AtomicFile::Failure::Write);
        EXPECT_EQ(file.Error(), EFBIG);
    }
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(Read(target), "original");

    {
        SCOPED_TRACE("rename fails: a folder took the name meanwhile");
        const std::string name = P("became-a-folder");
        AtomicFile file(name);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("bytes"));
        fs::create_directories(name + "/inside");
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(file.FailedAt(), AtomicFile::Failure::Replace);
        EXPECT_TRUE(fs::is_directory(name + "/inside"));
        fs::remove_all(name);
    }
    EXPECT_EQ(Names(), before);

    {
        SCOPED_TRACE("missing folder");
        EXPECT_FALSE(platform::WriteFileAtomically(P("no/such/folder/x"), "bytes"));
        EXPECT_EQ(errno, ENOENT);
    }
    EXPECT_EQ(Names(), before);
}

TEST_F(AtomicFileTest, ReadOnlyTargetIsRefusedUnlessTheCallerAllowsIt)
{
    const std::string target = P("locked.jpg");
    Write(target, "keep me");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    const std::vector<std::string> before = Names();

    // Refused even when the process could write it anyway (root): no write bit, no replace.
    AtomicFile refused(target);
    EXPECT_FALSE(refused.Open());
    EXPECT_EQ(refused.FailedAt(), AtomicFile::Failure::Refused);
    EXPECT_EQ(refused.Error(), EACCES);
    EXPECT_FALSE(refused.Commit());
    EXPECT_FALSE(platform::WriteFileAtomically(target, "new"));
    EXPECT_EQ(Read(target), "keep me");
    EXPECT_EQ(Names(), before);

    // A folder at the name is never replaced.
    fs::create_directory(P("folder"));
    EXPECT_FALSE(platform::WriteFileAtomically(P("folder"), "new"));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(fs::is_directory(P("folder")));

    // A writer that owns its file may replace it, and the file stays read-only.
    ASSERT_TRUE(platform::WriteFileAtomically(target, "new", {.replaceReadOnly = true}));
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(Mode(target), 0444u);
}

TEST_F(AtomicFileTest, LinksGiveWayUnlessTheWriterAsksToFollowThem)
{
    Write(P("real.jpg"), "old");
    fs::create_symlink("real.jpg", P("link.jpg"));
    ASSERT_TRUE(platform::WriteFileAtomically(P("link.jpg"), "instead of the link"));
    EXPECT_FALSE(fs::is_symlink(P("link.jpg")));
    EXPECT_EQ(Read(P("link.jpg")), "instead of the link");
    EXPECT_EQ(Read(P("real.jpg")), "old");

    fs::remove(P("link.jpg"));
    fs::create_symlink("real.jpg", P("link.jpg"));
    ASSERT_TRUE(
        platform::WriteFileAtomically(P("link.jpg"), "through the link", {.followLinks = true}));
    EXPECT_TRUE(fs::is_symlink(P("link.jpg")));
    EXPECT_EQ(Read(P("real.jpg")), "through the link");
}

TEST_F(AtomicFileTest, TemporaryIsHiddenBesideTheTargetWhateverItsName)
{
    // A backslash is an ordinary character in a Linux name; a long name is cut, never in the
    // middle of a character.
    const std::string longName = std::string(250, 'n') + ".jpg";
    const std::string accented = std::string(99, 'x') + "\xc3\xa9.jpg";
    const struct
    {
        std::string name;
        std::string start;
    } cases[] = {
        {"plain.jpg", ".plain.jpg.~lumbra"},
        {"a\\b.jpg", ".a\\b.jpg.~lumbra"},
        {longName, "." + longName.substr(0, 100) + ".~lumbra"},
        {accented, "." + accented.substr(0, 99) + ".~lumbra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string temp;
        const int fd = platform::CreateTemporaryBeside(P(c.name), 0600, temp);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ::close(fd);
        const std::string tempName = fs::path(temp).filename().string();
        EXPECT_EQ(fs::path(temp).parent_path(), fs::path(m_dir));
        EXPECT_EQ(tempName.rfind(c.start, 0), 0u) << tempName;
        EXPECT_TRUE(platform::IsTemporaryBesideName(tempName)) << tempName;
        fs::remove(temp);
    }
}

TEST_F(AtomicFileTest, AKeptExtensionEndsTheTemporaryAndIsStillOurs)
{
    // Muxers choose the container by the name's end; names whose end is no plain extension
    // keep the usual form.
    const struct
    {
        std::string name;
        std::string end;
    } cases[] = {
        {"movie.mp4", ".tmp.mp4"},
        {"Show.MOV", ".tmp.MOV"},
        {"noext", ".tmp"},
        {"odd.m p4", ".tmp"},
        {"long." + std::string(17, 'x'), ".tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AtomicFileOptions options;
        options.keepExtension = true;
        AtomicFile file(P(c.name), options);
        ASSERT_TRUE(file.Open()) << std::strerror(errno);
        const std::string tempName = fs::path(file.TemporaryPath()).filename().string();
        EXPECT_TRUE(tempName.ends_with(c.end)) << tempName;
        EXPECT_TRUE(platform::IsTemporaryBesideName(tempName)) << tempName;
        ASSERT_TRUE(file.Write("whole"));
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(Read(P(c.name)), "whole");
    }
    // What a killed run left with a kept extension is cleared; a user's look-alike is not.
    std::string left;
    const int fd = platform::CreateTemporaryBeside(P("clip.avi"), 0600, left, true);
    ASSERT_GE(fd, 0);
    ::close(fd);
    Write(P(".clip.avi.~lumbra0a1b2c3d.tmpx.avi"), "keep me");
    EXPECT_EQ(platform::RemoveStaleTemporaries(m_dir), 1);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(P(".clip.avi.~lumbra0a1b2c3d.tmpx.avi")));
}

TEST_F(AtomicFileTest, StaleTemporariesGoAndNothingElse)
{
    // What killed runs left: closed, so nobody holds their lock.
    for (int i = 0; i < 2; ++i) {
        std::string left;
        const int fd =
            platform::CreateTemporaryBeside(P("IMG_000" + std::to_string(i) + ".JPG"), 0600, left);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // A replacement in progress holds its file.
    AtomicFile live(P("live.jpg"));
    ASSERT_TRUE(live.Open());
    const std::string liveName = fs::path(live.TemporaryPath()).filename().string();
    // Names that only look alike, and a link named like ours, are not ours.
    const std::vector<std::string> others = {"IMG_0003.JPG.~lumbra0a1b2c3d.tmp",
                                             ".IMG_0004.JPG.~lumbra0a1b2c3.tmp",
                                             ".IMG_0005.JPG.~lumbraABCDEFGH.tmp", "notes.tmp"};
    for (const std::string& name : others) Write(P(name), "keep me");
    fs::create_symlink("notes.tmp", P(".IMG_0006.JPG.~lumbra0a1b2c3d.tmp"));
    fs::create_directory(P("sub"));
    std::string below;
    const int belowFd = platform::CreateTemporaryBeside(P("sub/IMG_0007.JPG"), 0600, below);
    ASSERT_GE(belowFd, 0);
    ::close(belowFd);

    EXPECT_EQ(platform::RemoveStaleTemporaries(m_dir), 2);

    std::vector<std::string> expected = others;
    expected.push_back(".IMG_0006.JPG.~lumbra0a1b2c3d.tmp");
    expected.push_back(liveName);
    expected.push_back("sub");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
    EXPECT_TRUE(fs::exists(below));
    ASSERT_TRUE(live.Commit());
    EXPECT_TRUE(fs::exists(P("live.jpg")));
}

}  // namespace
