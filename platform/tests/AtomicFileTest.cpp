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
#include "testsupport/DeadWriterTemporary.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;
using platform::AtomicFile;
using platform::AtomicFileOptions;
using platform::Links;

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
        ASSERT_TRUE(platform::WriteFileAtomically(path, std::string("new\0bytes", 9),
                                                  Links::Replace, c.options));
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
        AtomicFile file(target, Links::Replace);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("half of a pict"));
        EXPECT_TRUE(fs::exists(file.TemporaryPath()));
    }
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(Read(target), "original");

    {
        SCOPED_TRACE("write fails: the file system refuses more bytes");
        AtomicFile file(target, Links::Replace);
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
        AtomicFile file(name, Links::Replace);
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
        EXPECT_FALSE(platform::WriteFileAtomically(P("no/such/folder/x"), "bytes", Links::Replace));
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
    AtomicFile refused(target, Links::Replace);
    EXPECT_FALSE(refused.Open());
    EXPECT_EQ(refused.FailedAt(), AtomicFile::Failure::Refused);
    EXPECT_EQ(refused.Error(), EACCES);
    EXPECT_FALSE(refused.Commit());
    EXPECT_FALSE(platform::WriteFileAtomically(target, "new", Links::Replace));
    EXPECT_EQ(Read(target), "keep me");
    EXPECT_EQ(Names(), before);

    // A folder at the name is never replaced.
    fs::create_directory(P("folder"));
    EXPECT_FALSE(platform::WriteFileAtomically(P("folder"), "new", Links::Replace));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(fs::is_directory(P("folder")));

    // A writer that owns its file may replace it, and the file stays read-only.
    ASSERT_TRUE(
        platform::WriteFileAtomically(target, "new", Links::Replace, {.replaceReadOnly = true}));
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(Mode(target), 0444u);
}

TEST_F(AtomicFileTest, ANewOutputReplacesALinkAnInPlaceChangeWritesThroughIt)
{
    // The linked file lies in another folder, as a dotfile kept in a repository does.
    fs::create_directory(P("elsewhere"));
    const std::string real = P("elsewhere/real.jpg");
    Write(real, "old");
    fs::create_symlink(real, P("link.jpg"));
    ASSERT_TRUE(
        platform::WriteFileAtomically(P("link.jpg"), "instead of the link", Links::Replace));
    EXPECT_FALSE(fs::is_symlink(P("link.jpg")));
    EXPECT_EQ(Read(P("link.jpg")), "instead of the link");
    EXPECT_EQ(Read(real), "old");

    fs::remove(P("link.jpg"));
    fs::create_symlink(real, P("link.jpg"));
    ::chmod(real.c_str(), 0604);
    AtomicFile file(P("link.jpg"), Links::Follow);
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(file.Target(), fs::canonical(real).string());
    // The temporary file lies beside the file it replaces.
    EXPECT_EQ(fs::path(file.TemporaryPath()).parent_path(), fs::canonical(P("elsewhere")));
    ASSERT_TRUE(file.Write("through the link"));
    ASSERT_TRUE(file.Commit());
    EXPECT_TRUE(fs::is_symlink(P("link.jpg")));
    EXPECT_EQ(Read(real), "through the link");
    EXPECT_EQ(Mode(real), 0604u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"elsewhere", "link.jpg"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(P("elsewhere")), fs::directory_iterator()), 1);

    // Which rule an output made from a source gets: Follow only over the source itself.
    Write(P("other.jpg"), "other");
    EXPECT_EQ(platform::LinksForOutput(real, P("link.jpg")), Links::Follow);
    EXPECT_EQ(platform::LinksForOutput(P("link.jpg"), real), Links::Follow);
    EXPECT_EQ(platform::LinksForOutput(real, P("other.jpg")), Links::Replace);
    EXPECT_EQ(platform::LinksForOutput(real, P("not-yet.jpg")), Links::Replace);
}

TEST_F(AtomicFileTest, TemporaryIsHiddenBesideTheTargetWhateverItsName)
{
    // A backslash is an ordinary character in a Linux name; a long name is cut, never in the
    // middle of a character.
    const std::string longName = std::string(250, 'n') + ".jpg";
    const std::string accented = std::string(79, 'x') + "\xc3\xa9.jpg";
    const struct
    {
        std::string name;
        std::string start;
    } cases[] = {
        {"plain.jpg", ".plain.jpg.~lumbra"},
        {"a\\b.jpg", ".a\\b.jpg.~lumbra"},
        {longName, "." + longName.substr(0, 80) + ".~lumbra"},
        {accented, "." + accented.substr(0, 79) + ".~lumbra"},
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
        // The writer is named: this process, on this host.
        EXPECT_NE(tempName.find("-" + std::to_string(::getpid()) + "-"), std::string::npos)
            << tempName;
        // Far below the 143 bytes of the tightest file systems, a kept extension included.
        EXPECT_LE(tempName.size() + 17, 143u) << tempName;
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
        AtomicFile file(P(c.name), Links::Replace, options);
        ASSERT_TRUE(file.Open()) << std::strerror(errno);
        const std::string tempName = fs::path(file.TemporaryPath()).filename().string();
        EXPECT_TRUE(tempName.ends_with(c.end)) << tempName;
        EXPECT_TRUE(platform::IsTemporaryBesideName(tempName)) << tempName;
        ASSERT_TRUE(file.Write("whole"));
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(Read(P(c.name)), "whole");
    }
    // What a killed run left with a kept extension is cleared; a user's look-alike is not.
    const std::string left = testsupport::DeadWriterTemporary(P("clip.avi"), true);
    ASSERT_FALSE(left.empty());
    Write(P(".clip.avi.~lumbra0a1b2c3d.tmpx.avi"), "keep me");
    EXPECT_EQ(platform::RemoveStaleTemporaries(m_dir), 1);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(P(".clip.avi.~lumbra0a1b2c3d.tmpx.avi")));
}

TEST_F(AtomicFileTest, OnlyTheTemporariesOfEndedWritersOfThisHostGo)
{
    // What killed runs left.
    const std::string dead[] = {testsupport::DeadWriterTemporary(P("IMG_0000.JPG")),
                                testsupport::DeadWriterTemporary(P("IMG_0001.JPG"))};
    for (const std::string& path : dead) ASSERT_FALSE(path.empty());
    // A file of the older form that names no writer and that nobody holds.
    Write(P(".IMG_0002.JPG.~lumbra0a1b2c3d.tmp"), "older run");

    // Writers at work: this process's replacement in progress, this process's file that a
    // library made anew by its name (so unlocked), and another process's that no longer holds
    // its file open.
    AtomicFile live(P("live.jpg"), Links::Replace);
    ASSERT_TRUE(live.Open());
    std::string ownUnlocked;
    const int ownFd = platform::CreateTemporaryBeside(P("own.jpg"), 0600, ownUnlocked);
    ASSERT_GE(ownFd, 0);
    ::close(ownFd);
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        std::string made;
        const int fd = platform::CreateTemporaryBeside(P("busy.jpg"), 0600, made);
        if (fd >= 0) ::close(fd);
        (void)!::write(fromChild[1], made.data(), made.size());
        ::close(fromChild[1]);
        char end;
        (void)!::read(toChild[0], &end, 1);
        ::_exit(0);
    }
    ::close(fromChild[1]);
    ::close(toChild[0]);
    char buffer[512];
    const ssize_t got = ::read(fromChild[0], buffer, sizeof buffer);
    ::close(fromChild[0]);
    ASSERT_GT(got, 0);
    const std::string busy(buffer, size_t(got));

    // Another host's writer is not ours to judge, whatever its process id says here.
    std::string otherHost = fs::path(dead[1]).filename().string();
    const size_t hostAt = otherHost.size() - std::string(".tmp").size() - 8;
    otherHost.replace(hostAt, 8,
                      otherHost.substr(hostAt, 8) == "zzzzzzzz" ? "yyyyyyyy" : "zzzzzzzz");
    fs::rename(dead[1], P(otherHost));

    // Names that only look alike, and a link or a folder named like ours, are not ours.
    const std::vector<std::string> others = {"IMG_0003.JPG.~lumbra0a1b2c3d.tmp",
                                             ".IMG_0004.JPG.~lumbra0a1b2c3.tmp",
                                             ".IMG_0005.JPG.~lumbraABCDEFGH.tmp", "notes.tmp"};
    for (const std::string& name : others) Write(P(name), "keep me");
    const std::string linkName = testsupport::DeadWriterTemporary(P("IMG_0006.JPG"));
    ASSERT_FALSE(linkName.empty());
    fs::remove(linkName);
    fs::create_symlink("notes.tmp", linkName);
    fs::create_directory(P("sub"));
    const std::string below = testsupport::DeadWriterTemporary(P("sub/IMG_0007.JPG"));
    ASSERT_FALSE(below.empty());

    std::vector<platform::RemovedTemporary> removed;
    EXPECT_EQ(platform::RemoveStaleTemporaries(m_dir, &removed), 2);
    std::vector<std::string> removedNames;
    for (const auto& file : removed) removedNames.push_back(file.name);
    std::sort(removedNames.begin(), removedNames.end());
    std::vector<std::string> expectedRemoved = {".IMG_0002.JPG.~lumbra0a1b2c3d.tmp",
                                                fs::path(dead[0]).filename().string()};
    std::sort(expectedRemoved.begin(), expectedRemoved.end());
    EXPECT_EQ(removedNames, expectedRemoved);

    std::vector<std::string> expected = others;
    expected.push_back(fs::path(linkName).filename().string());
    expected.push_back(fs::path(live.TemporaryPath()).filename().string());
    expected.push_back(fs::path(ownUnlocked).filename().string());
    expected.push_back(fs::path(busy).filename().string());
    expected.push_back(otherHost);
    expected.push_back("sub");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
    EXPECT_TRUE(fs::exists(below));

    // Once the other writer has ended, its file goes too.
    ::close(toChild[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_EQ(platform::RemoveStaleTemporaries(m_dir), 1);
    EXPECT_FALSE(fs::exists(busy));
    ASSERT_TRUE(live.Commit());
    EXPECT_TRUE(fs::exists(P("live.jpg")));
    fs::remove(ownUnlocked);
}

TEST_F(AtomicFileTest, WritingATargetAgainClearsWhatItsKilledWritersLeft)
{
    Write(P("p49.jpg"), "picture");
    const std::string leftOfTarget[] = {testsupport::DeadWriterTemporary(P("p49.jpg")),
                                        testsupport::DeadWriterTemporary(P("p49.jpg"))};
    const std::string leftOfOther = testsupport::DeadWriterTemporary(P("p50.jpg"));
    ASSERT_FALSE(leftOfOther.empty());
    for (const std::string& path : leftOfTarget) ASSERT_TRUE(fs::exists(path));

    // Through a link too: the target is the file it names.
    fs::create_symlink("p49.jpg", P("shown.jpg"));
    ASSERT_TRUE(platform::WriteFileAtomically(P("shown.jpg"), "edited", Links::Follow));
    EXPECT_EQ(Read(P("p49.jpg")), "edited");
    for (const std::string& path : leftOfTarget) EXPECT_FALSE(fs::exists(path)) << path;
    // Another target's leftovers wait for their own write, or for a look at the folder.
    EXPECT_TRUE(fs::exists(leftOfOther));
}

}  // namespace
