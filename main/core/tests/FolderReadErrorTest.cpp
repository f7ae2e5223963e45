// A folder whose reading fails part-way (a card pulled while it is listed gives EIO) must not
// pass for a folder with fewer files. A failing read cannot be arranged on a real disk, so this
// test program's readdir fails on request: after a given number of entries, once, on the
// thread that asked; everything else reads the real folders.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "main/core/FileHelpers.h"

namespace {

// Entries still read before the failure; negative: no failure armed.
thread_local int t_entriesBeforeFailure = -1;

}  // namespace

extern "C" dirent* readdir(DIR* dir)
{
    using Readdir = dirent* (*)(DIR*);
    static const Readdir real = reinterpret_cast<Readdir>(dlsym(RTLD_NEXT, "readdir"));
    if (t_entriesBeforeFailure == 0) {
        t_entriesBeforeFailure = -1;
        errno = EIO;
        return nullptr;
    }
    if (t_entriesBeforeFailure > 0) --t_entriesBeforeFailure;
    return real(dir);
}

TEST(FolderReadErrorTest, AListingThatFailsPartWayIsReportedAndKeepsWhatWasRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    for (int i = 0; i < 6; ++i) std::ofstream(folder + "/f" + std::to_string(i) + ".jpg") << i;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(QDir().mkdir(dir.filePath("d" + QString::number(i))));

    std::vector<std::string> files;
    ASSERT_TRUE(ListFiles(folder, files, false, "*.*"));
    ASSERT_EQ(files.size(), 6u);
    std::vector<std::string> folders;
    ASSERT_TRUE(ListSubfolders(folder, folders, false));
    ASSERT_EQ(folders.size(), 3u);

    // "." and ".." and a few names are read, then the card goes.
    files.clear();
    t_entriesBeforeFailure = 5;
    EXPECT_FALSE(ListFiles(folder, files, false, "*.*"));
    EXPECT_LT(files.size(), 6u);
    folders.clear();
    t_entriesBeforeFailure = 4;
    EXPECT_FALSE(ListSubfolders(folder, folders, false));
    EXPECT_LT(folders.size(), 3u);
    t_entriesBeforeFailure = -1;
}
