// The one atomic replace: what a failed replacement leaves, modes, read-only targets, links,
// and the clean-up of temporaries that a killed run left.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "platform/AtomicFile.h"
#include "testsupport/DeadWriterTemporary.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Fixtures.h"
#include "testsupport/SmallDisk.h"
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

    // Once the other writer has ended, its file goes too. The reaped writer's number may be
    // handed out again at once to a process that lives, so its file is then named for a number
    // no process can have (one above the kernel's highest pid_max), as a writer that ended is.
    ::close(toChild[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    std::string ended = busy;
    const std::string writerPart = "-" + std::to_string(writer) + "-";
    const size_t writerAt = ended.find(writerPart, ended.rfind("~lumbra"));
    ASSERT_NE(writerAt, std::string::npos) << ended;
    ended.replace(writerAt, writerPart.size(), "-4194305-");
    fs::rename(busy, ended);
    EXPECT_EQ(platform::RemoveStaleTemporaries(m_dir), 1);
    EXPECT_FALSE(fs::exists(ended));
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

// The users of a group-shared folder: the picture's owner, and a member of the group who edits it.
constexpr uid_t kOwner = 4243;
constexpr uid_t kMember = 4244;
constexpr gid_t kMemberGroup = 4245;  // the member's own group
constexpr gid_t kShared = 4242;       // the group both share

// Runs work in a forked child as root or as the member (its own group, and the shared one);
// the child's exit code, -1 when it died.
int AsWriter(bool member, const std::function<int()>& work)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (member) {
            const gid_t groups[] = {kShared};
            if (::setgroups(1, groups) != 0 ||
                ::setresgid(kMemberGroup, kMemberGroup, kMemberGroup) != 0 ||
                ::setresuid(kMember, kMember, kMember) != 0)
                ::_exit(100);
        }
        ::_exit(work());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct stat StatOf(const std::string& path)
{
    struct stat st = {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// A file changed in a group-shared folder keeps its owner, group, mode and second names, for
// root and for a member of the group alike; a new output takes a second name's place.
TEST_F(AtomicFileTest, AReplacedFileKeepsItsOwnerGroupModeAndLinks)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make files of other users";
    // The member reaches the shared folder through the test's own.
    const std::string top = testsupport::PrivateHome();
    const struct stat topInfo = StatOf(top);
    ASSERT_EQ(::chmod(top.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(m_dir.c_str(), 0711), 0);

    enum class Kept
    {
        Rename,  // the new file took the name with the old one's owner, group and mode
        InPlace  // the new content was copied into the file itself
    };
    struct Case
    {
        const char* what;
        bool member;  // written by the member, else by root
        uid_t uid;
        gid_t gid;
        unsigned mode;
        bool hardLink;
        Links links;
        Kept kept;
    };
    const Case cases[] = {
        {"root edits another user's 0664 picture", false, kOwner, kShared, 0664, false,
         Links::Follow, Kept::Rename},
        {"root keeps set-id bits that a change of owner clears", false, kOwner, kShared, 02775,
         false, Links::Follow, Kept::Rename},
        {"member edits another user's 0664 picture", true, kOwner, kShared, 0664, false,
         Links::Follow, Kept::InPlace},
        {"member's own picture stays in the shared group", true, kMember, kShared, 0664, false,
         Links::Follow, Kept::Rename},
        {"member's own private picture keeps its group as a new output", true, kMember, kShared,
         0640, false, Links::Replace, Kept::Rename},
        {"root edits a picture with a second name", false, 0, 0, 0644, true, Links::Follow,
         Kept::InPlace},
        {"member edits another user's picture with a second name", true, kOwner, kShared, 0660,
         true, Links::Follow, Kept::InPlace},
        {"a new output over another user's file stays the owner's", true, kOwner, kShared, 0664,
         false, Links::Replace, Kept::InPlace},
        {"a new output takes a second name's place", false, 0, 0, 0644, true, Links::Replace,
         Kept::Rename},
    };
    const std::string content(200000, 'n');
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = P("shared" + std::to_string(++n));
        ASSERT_EQ(::mkdir(folder.c_str(), 0775), 0);
        ASSERT_EQ(::chown(folder.c_str(), kOwner, kShared), 0);
        // drwxrwxr-x without set-group-id: a file made there gets its maker's own group.
        ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
        const std::string path = folder + "/picture.jpg";
        const std::string second = folder + "/second name.jpg";
        const std::string old(300000, 'o');
        Write(path, old);
        ASSERT_EQ(::chown(path.c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        if (c.hardLink) {
            ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
        }
        const struct stat before = StatOf(path);

        const int result = AsWriter(c.member, [&] {
            AtomicFile file(path, c.links);
            if (!file.Open()) return 1;
            if (file.CopiesInPlace() != (c.kept == Kept::InPlace)) return 2;
            file.Write(content);
            return file.Commit() ? 0 : 3;
        });
        ASSERT_EQ(result, 0);
        EXPECT_EQ(Read(path), content);
        const struct stat after = StatOf(path);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(after.st_ino == before.st_ino, c.kept == Kept::InPlace);
        if (c.hardLink) {
            // The second name shows the change, unless a new output took the first one's place.
            EXPECT_EQ(Read(second), c.links == Links::Follow ? content : old);
            EXPECT_EQ(StatOf(second).st_nlink, c.links == Links::Follow ? 2u : 1u);
        }
        // Nothing is left beside it.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names.size(), c.hardLink ? 2u : 1u);
    }

    // A file the member may not write is refused and stays as it was.
    const std::string locked = P("shared1/picture.jpg");
    ASSERT_EQ(::chmod(locked.c_str(), 0644), 0);
    const std::string lockedBefore = Read(locked);
    EXPECT_EQ(AsWriter(true,
                       [&] {
                           AtomicFile file(locked, Links::Follow);
                           if (file.Open()) return 1;
                           return file.Error() == EACCES &&
                                          file.FailedAt() == AtomicFile::Failure::Refused
                                      ? 0
                                      : 2;
                       }),
              0);
    EXPECT_EQ(Read(locked), lockedBefore);
    ::chmod(top.c_str(), topInfo.st_mode & 07777);
}

// An in-place change follows a chain of links to its end, from each link's own folder, and
// makes the file a dangling link names; a loop or a missing folder is refused and nothing made.
TEST_F(AtomicFileTest, AnInPlaceChangeFollowsLinksToTheirEnd)
{
    fs::create_directories(P("dotfiles/nested"));
    fs::create_directories(P("config"));
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it names
        std::string written;                                     // the name written
        std::string changed;                                     // the file that changes
        int error;                                               // 0: written
    };
    const Case cases[] = {
        {"dangling link: the file it names is made",
         {{"config/a.reg", "../dotfiles/a.reg"}},
         "config/a.reg",
         "dotfiles/a.reg",
         0},
        {"chain of relative links across folders",
         {{"config/b.reg", "../dotfiles/b-link"}, {"dotfiles/b-link", "nested/b.reg"}},
         "config/b.reg",
         "dotfiles/nested/b.reg",
         0},
        {"absolute link",
         {{"config/c.reg", P("dotfiles/c.reg")}},
         "config/c.reg",
         "dotfiles/c.reg",
         0},
        {"loop", {{"config/d.reg", "e.reg"}, {"config/e.reg", "d.reg"}}, "config/d.reg", "", ELOOP},
        {"missing folder", {{"config/f.reg", "../nowhere/f.reg"}}, "config/f.reg", "", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, to] : c.links) fs::create_symlink(to, P(name));
        const bool written = platform::WriteFileAtomically(P(c.written), "settings", Links::Follow);
        EXPECT_EQ(written, c.error == 0);
        if (c.error != 0) {
            EXPECT_EQ(errno, c.error);
        } else {
            EXPECT_EQ(Read(P(c.changed)), "settings");
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(P(c.changed))));
        }
        // The links stay links, and nothing else appears.
        for (const auto& [name, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(P(name)))) << name;
            EXPECT_EQ(fs::read_symlink(P(name)).string(), to);
        }
    }
    std::vector<std::string> made;
    for (const auto& e : fs::recursive_directory_iterator(m_dir))
        if (!fs::is_symlink(e.symlink_status()) && !e.is_directory())
            made.push_back(e.path().lexically_relative(m_dir).string());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"dotfiles/a.reg", "dotfiles/c.reg",
                                              "dotfiles/nested/b.reg"}));
}

// A process killed while it copies new content into a file in place leaves that content whole
// under a name that says what it is, and the clean-up of killed writers' files keeps it.
TEST_F(AtomicFileTest, AKillDuringACopyInPlaceLeavesTheNewContentNamed)
{
    const std::string path = P("picture.jpg");
    Write(path, std::string(100000, 'o'));
    ASSERT_EQ(::link(path.c_str(), P("second.jpg").c_str()), 0);
    const std::string content(90000, 'n');
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        AtomicFile::s_copyInPlaceStartedForTests = [] { ::kill(::getpid(), SIGKILL); };
        AtomicFile file(path, Links::Follow);
        if (file.Open() && file.CopiesInPlace()) {
            file.Write(content);
            (void)file.Commit();
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(platform::RemoveStaleTemporaries(m_dir), 0);
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"picture.jpg", "picture.lumbra-new.jpg", "second.jpg"}));
    EXPECT_EQ(Read(P("picture.lumbra-new.jpg")), content);

    // A later change in place of the same file takes the next name while the first stays.
    ASSERT_TRUE(platform::WriteFileAtomically(path, "done", Links::Follow));
    EXPECT_EQ(Read(P("second.jpg")), "done");
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"picture.jpg", "picture.lumbra-new.jpg", "second.jpg"}));
}

// Run by the test below on a file system of 1 MB: a replacement that does not fit leaves the
// file byte for byte as it was, and nothing beside it, whether it renames or copies in place.
TEST_F(AtomicFileTest, DISABLED_OnASmallDisk)
{
    const char* small = std::getenv("LUMBRA_TEST_SMALL_DISK");
    ASSERT_NE(small, nullptr);
    const std::string folder = std::string(small) + "/pictures";
    fs::create_directories(folder);
    const std::string renamed = folder + "/renamed.jpg";
    const std::string inPlace = folder + "/in-place.jpg";
    Write(renamed, std::string(50000, 'r'));
    Write(inPlace, std::string(250000, 'p'));
    ASSERT_EQ(::link(inPlace.c_str(), (folder + "/second.jpg").c_str()), 0);
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(folder))
            found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::string> before = names();
    struct Case
    {
        const char* what;
        std::string path;
        size_t size;
        bool copiesInPlace;
    };
    // The copy in place fits beside the target, but the target cannot grow by as much.
    const Case cases[] = {{"the new file does not fit", renamed, 2000000, false},
                          {"the target cannot grow", inPlace, 550000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string old = Read(c.path);
        AtomicFile file(c.path, Links::Follow);
        ASSERT_TRUE(file.Open());
        EXPECT_EQ(file.CopiesInPlace(), c.copiesInPlace);
        file.Write(std::string(c.size, 'n'));
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(file.Error(), ENOSPC);
        EXPECT_TRUE(file.KeptCopy().empty());
        EXPECT_EQ(Read(c.path), old);
        EXPECT_EQ(names(), before);
    }
    EXPECT_EQ(Read(folder + "/second.jpg"), Read(inPlace));
}

TEST_F(AtomicFileTest, OnASmallDisk)
{
    REQUIRE_TOOL("unshare");
    EXPECT_TRUE(testsupport::PassesOnASmallDisk("AtomicFileTest.DISABLED_OnASmallDisk", 120000));
}

}  // namespace
