// Keeping file times across rewrites, copying them to other files and setting them from dates.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <fstream>

#include "framework/FileTimeKeeper.h"
#include "framework/OleDate.h"
#include "testsupport/TestEnvironment.h"

namespace {

std::string KeeperFolder()
{
    const std::string folder = testsupport::PrivateHome() + "/file-times";
    // mkpath also succeeds when the folder already exists, so the helpers can call this for each
    // file.
    QDir().mkpath(QString::fromStdString(folder));
    return folder;
}

std::string Write(const std::string& name, const std::string& text)
{
    const std::string path = KeeperFolder() + "/" + name;
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file before the path is returned. Truncating replaces whatever an earlier run left under the
    // name.
    std::ofstream(path, std::ios::trunc) << text;
    return path;
}

void SetTimes(const std::string& path, timespec access, timespec modification)
{
    // utimensat expects the access time first and the modification time second.
    const timespec times[2] = {access, modification};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct stat Status(const std::string& path)
{
    struct stat status
    {
    };
    // EXPECT is used because ASSERT cannot leave a function that returns a value. If stat fails,
    // the caller gets the zeroed status.
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    return status;
}

}  // namespace

TEST(FileTimeKeeperTest, RestorePutsTheModificationTimeBackAndLeavesAccess)
{
    const std::string path = Write("kept.jpg", "before");
    SetTimes(path, timespec{1000000000, 5}, timespec{978350400, 123456789});
    const CFileTimeKeeper keeper(path);
    ASSERT_TRUE(keeper.IsValid());
    EXPECT_EQ(keeper.Path(), path);
    EXPECT_EQ(keeper.ModificationTime().tv_sec, 978350400);
    EXPECT_EQ(keeper.ModificationTime().tv_nsec, 123456789);
    EXPECT_EQ(keeper.AccessTime().tv_sec, 1000000000);
    // utimensat cannot set a creation time, so there is no exact value to compare with, only that
    // one was read.
    EXPECT_NE(keeper.CreationTime().tv_sec, 0);

    // Rewritten through a temporary file and a rename, as the program writes pictures.
    const std::string temporary = Write("kept.tmp", "after, longer");
    // The rename puts a different file under the old name, so Restore has to reach it by path.
    ASSERT_EQ(rename(temporary.c_str(), path.c_str()), 0);
    // Both times now differ from the kept ones. Afterwards 978350400 shows a restored modification
    // time, and 1100000000 an access time left alone.
    SetTimes(path, timespec{1100000000, 0}, timespec{1200000000, 0});

    EXPECT_TRUE(keeper.Restore());
    const struct stat after = Status(path);
    EXPECT_EQ(after.st_mtim.tv_sec, 978350400);
    EXPECT_EQ(after.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(after.st_atim.tv_sec, 1100000000);
}

TEST(FileTimeKeeperTest, ApplyToCopiesTimesOntoAnotherFile)
{
    const std::string source = Write("source.mov", "s");
    const std::string target = Write("target.avi", "t");
    SetTimes(source, timespec{1000000000, 0}, timespec{1000000100, 42});
    SetTimes(target, timespec{1300000000, 0}, timespec{1300000000, 0});
    const CFileTimeKeeper keeper(source);
    // Only the modification time moves across, down to its 42 nanoseconds; the target keeps its
    // own access time of 1300000000.
    EXPECT_TRUE(keeper.ApplyTo(CFileTimeKeeper(target)));
    EXPECT_EQ(Status(target).st_mtim.tv_sec, 1000000100);
    EXPECT_EQ(Status(target).st_mtim.tv_nsec, 42);
    EXPECT_EQ(Status(target).st_atim.tv_sec, 1300000000);
    // The source is unchanged.
    EXPECT_EQ(Status(source).st_mtim.tv_sec, 1000000100);
}

TEST(FileTimeKeeperTest, MissingFilesAndEmptyKeepers)
{
    const std::string path = Write("gone.jpg", "x");
    // The times are read while the file still exists, so removing it later does not take them from
    // the keeper.
    const CFileTimeKeeper keeper(path);
    ASSERT_EQ(remove(path.c_str()), 0);
    EXPECT_TRUE(keeper.Restore());  // nothing to restore on
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));

    CFileTimeKeeper missing;
    // SetPath succeeds even for a file that is not there. IsValid is what tells whether there are
    // times to work with.
    EXPECT_TRUE(missing.SetPath(KeeperFolder() + "/never-there.jpg"));
    EXPECT_FALSE(missing.IsValid());
    EXPECT_FALSE(missing.Restore());
    const std::string other = Write("other.jpg", "o");
    SetTimes(other, timespec{1300000000, 0}, timespec{1300000000, 0});
    EXPECT_FALSE(missing.ApplyTo(other));
    EXPECT_FALSE(CFileTimeKeeper().ApplyTo(other));
    EXPECT_EQ(Status(other).st_mtim.tv_sec, 1300000000);
}

TEST(FileTimeKeeperTest, DatesSetTheLocalTime)
{
    const std::string path = Write("dated.jpg", "d");
    SetTimes(path, timespec{1300000000, 0}, timespec{1300000000, 0});

    // Neither a default date nor the null date supplies a time, so applying them fails and the
    // file keeps 1300000000.
    const CFileTimeKeeper invalid(OleDate{});
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_FALSE(invalid.ApplyTo(path));
    EXPECT_FALSE(CFileTimeKeeper(OleDate::NullDate()).ApplyTo(path));
    EXPECT_EQ(Status(path).st_mtim.tv_sec, 1300000000);

    const CFileTimeKeeper dated(OleDate::FromParts(2004, 7, 15, 13, 45, 30));
    ASSERT_TRUE(dated.IsValid());
    EXPECT_TRUE(dated.ApplyTo(path));
    // std::tm counts years from 1900 and months from 0, so 104 and 6 mean July 2004. With tm_isdst
    // at -1, mktime works out daylight saving itself, which lets the comparison hold in the time
    // zone of the machine.
    std::tm parts{};
    parts.tm_year = 104;
    parts.tm_mon = 6;
    parts.tm_mday = 15;
    parts.tm_hour = 13;
    parts.tm_min = 45;
    parts.tm_sec = 30;
    parts.tm_isdst = -1;
    EXPECT_EQ(Status(path).st_mtim.tv_sec, std::mktime(&parts));
    EXPECT_EQ(Status(path).st_mtim.tv_nsec, 0);
    EXPECT_EQ(Status(path).st_atim.tv_sec, 1300000000);
}

TEST(FileTimeKeeperTest, TheRestOfTheStatusIsKept)
{
    // Beyond 4 GiB, without writing the bytes: the size is 64-bit.
    const std::string path = Write("large.mov", "");
    // truncate extends the file without storing data. In 32 bits the size would wrap to 5000000000
    // - 4294967296 = 705032704.
    ASSERT_EQ(truncate(path.c_str(), 5000000000LL), 0);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const std::string relative = "file-times/./large.mov";
    const QString oldFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(testsupport::PrivateHome())));
    const CFileTimeKeeper keeper(relative);
    // The keeper is built while the relative path resolves. The old folder comes back before the
    // checks, so a failed ASSERT cannot leave the process elsewhere, and FullName must still give
    // the absolute path without the "./".
    QDir::setCurrent(oldFolder);
    ASSERT_TRUE(keeper.IsValid());
    EXPECT_EQ(keeper.Path(), relative);
    EXPECT_EQ(keeper.FullName(), path);
    EXPECT_EQ(keeper.Size(), 5000000000ULL);
    EXPECT_TRUE(S_ISREG(keeper.Attributes()));
    // The mask drops the file type bits and leaves the permissions set by chmod.
    EXPECT_EQ(keeper.Attributes() & 07777, 0640u);
    ASSERT_EQ(remove(path.c_str()), 0);

    // Made from a date, or from a file that is not there: nothing but the times.
    const CFileTimeKeeper dated(OleDate::FromParts(2004, 7, 15, 13, 45, 30));
    EXPECT_EQ(dated.Size(), 0u);
    EXPECT_EQ(dated.Attributes(), 0u);
    EXPECT_EQ(dated.FullName(), "");
    EXPECT_EQ(dated.AccessTime().tv_sec, 0);
    // Pointing a used keeper at a missing file must clear the old status: the size goes from 4 to
    // 0 and the full name becomes empty.
    CFileTimeKeeper reused(Write("reused.jpg", "1234"));
    EXPECT_EQ(reused.Size(), 4u);
    EXPECT_TRUE(reused.SetPath(KeeperFolder() + "/never-there.jpg"));
    EXPECT_EQ(reused.Size(), 0u);
    EXPECT_EQ(reused.FullName(), "");
}

TEST(FileTimeKeeperTest, ApplyTimesOnAKeepersFile)
{
    const std::string path = Write("applied.jpg", "a");
    SetTimes(path, timespec{1300000000, 0}, timespec{1300000000, 0});
    const CFileTimeKeeper target(path);
    // An access time is passed too, but the file keeps its 1300000000; only the modification time
    // is written.
    EXPECT_TRUE(
        CFileTimeKeeper::ApplyTimes(target, timespec{1000000000, 0}, timespec{1000000000, 500}));
    EXPECT_EQ(Status(path).st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(Status(path).st_mtim.tv_nsec, 500);
    EXPECT_EQ(Status(path).st_atim.tv_sec, 1300000000);
    // A target that is gone: nothing to do, and no failure.
    ASSERT_EQ(remove(path.c_str()), 0);
    EXPECT_TRUE(CFileTimeKeeper::ApplyTimes(target, timespec{1, 0}, timespec{1, 0}));
}
