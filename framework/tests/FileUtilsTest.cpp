// Paths, special folders, temporary files and folder trees.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <set>

#include "framework/FileUtils.h"
#include "platform/Paths.h"
#include "testsupport/TestEnvironment.h"

namespace {

class FileUtilsFs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = testsupport::PrivateHome() + "/fileutils-XXXXXX";
        // mkdtemp writes the chosen letters over the six X's in place, so it needs the string's
        // own writable buffer. The length does not change, and pattern then holds the real folder
        // name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override { DeleteFolderTree(root); }

    std::string Path(const std::string& name) const { return root + "/" + name; }
    // The unnamed stream is destroyed at the end of the statement, so the single byte is on file
    // before the next line of a test runs. An existing file is cut back to that byte.
    static void Touch(const std::string& path) { std::ofstream(path) << "x"; }

    std::string root;
};

// Uses lstat, so a link would report its own type and not that of its target. On failure the
// zeroed struct yields 0, which passes neither S_ISREG nor S_ISDIR, and the test goes on with the
// failure noted.
mode_t ModeOf(const std::string& path)
{
    struct stat info = {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

}  // namespace

TEST(FileUtils, SplitPath)
{
    struct Case
    {
        const char* path;
        const char* folder;
        const char* baseName;
        const char* ext;
    };
    // The extension starts at the last dot of the name and keeps that dot: archive.tar.gz gives
    // .gz, and photo. gives a lone dot. Dots in a folder, as in /x.d/README, do not count. The
    // folder keeps its final slash.
    const Case cases[] = {
        {"/x/photo.jpg", "/x/", "photo", ".jpg"},
        {"/x/archive.tar.gz", "/x/", "archive.tar", ".gz"},
        {"/x.d/README", "/x.d/", "README", ""},
        {"photo.", "", "photo", "."},
        {"/x/", "/x/", "", ""},
        // A backslash is part of a name on this system.
        {"/x/a\\b.jpg", "/x/", "a\\b", ".jpg"},
        {"/a\\b/c", "/a\\b/", "c", ""},
        {"C:\\x\\photo.jpg", "", "C:\\x\\photo", ".jpg"},
    };
    for (const Case& c : cases) {
        // The drive starts as a question mark so that the check for an empty one proves SplitPath
        // cleared it. Even C:\x\photo.jpg yields no drive.
        std::string drive = "?", folder, baseName, ext;
        SplitPath(c.path, drive, folder, baseName, ext);
        EXPECT_EQ(drive, "") << c.path;
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(baseName, c.baseName) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
        EXPECT_EQ(GetFileExt(c.path), c.ext) << c.path;
        EXPECT_EQ(GetFileBaseName(c.path), c.baseName) << c.path;
        EXPECT_EQ(GetFileFolder(c.path), c.folder) << c.path;
        EXPECT_EQ(GetFileName(c.path), std::string(c.baseName) + c.ext) << c.path;
    }
    // An empty path leaves all four outputs as they were, unlike the table above, where the drive
    // is cleared. Joined, the untouched letters read dfbe.
    std::string drive = "d", folder = "f", baseName = "b", ext = "e";
    SplitPath("", drive, folder, baseName, ext);
    EXPECT_EQ(drive + folder + baseName + ext, "dfbe");
    EXPECT_EQ(GetFileExtLower("/x/IMG.JPG"), ".jpg");
}

TEST(FileUtils, ChangeFileExt)
{
    struct Case
    {
        const char* path;
        const char* ext;
        const char* expected;
    };
    // The new extension may come with or without its dot. An empty one still leaves the dot, so
    // /x/photo.jpg becomes /x/photo. with nothing after it. In /x.d/photo the folder's dot must
    // not be taken for the start of an extension.
    const Case cases[] = {
        {"/x/photo.jpg", "png", "/x/photo.png"},  {"/x/photo.jpg", ".tif", "/x/photo.tif"},
        {"/x/photo", "png", "/x/photo.png"},      {"/x/photo.jpg", "", "/x/photo."},
        {"/x.d/photo", ".png", "/x.d/photo.png"}, {"/x/a\\b.jpg", "png", "/x/a\\b.png"},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        ChangeFileExt(path, c.ext);
        EXPECT_EQ(path, c.expected) << c.path << " + " << c.ext;
    }
}

TEST(FileUtils, TrailingSeparatorsAndParents)
{
    struct Case
    {
        const char* path;
        const char* removed;
        const char* appended;
        const char* parent;
    };
    // Despite the function names, the separator is the forward slash, and a final backslash stays
    // part of the name. The root never loses its slash and is its own parent. A final slash is
    // ignored when looking for the parent, so /a/b/ gives /a/.
    const Case cases[] = {
        {"/", "/", "/", "/"},
        {"/tmp/", "/tmp", "/tmp/", "/"},
        {"/tmp", "/tmp", "/tmp/", "/"},
        {"/a/b/", "/a/b", "/a/b/", "/a/"},
        {"", "", "/", ""},
        {"/x/a\\", "/x/a\\", "/x/a\\/", "/x/"},
    };
    for (const Case& c : cases) {
        std::string removed = c.path, appended = c.path;
        RemoveBackslash(removed);
        AppendBackslash(appended);
        EXPECT_EQ(removed, c.removed) << c.path;
        EXPECT_EQ(appended, c.appended) << c.path;
        EXPECT_EQ(GetParentFolder(c.path), c.parent) << c.path;
    }
}

TEST(FileUtils, SpecialAndShellFoldersFollowXdg)
{
    const std::string home = testsupport::PrivateHome();
    const std::string data = home + "/.local/share";
    EXPECT_EQ(GetSpecialFolder(CSIDL_MYPICTURES), home + "/Pictures");
    EXPECT_EQ(GetSpecialFolder(CSIDL_PERSONAL), home + "/Documents");
    EXPECT_EQ(GetSpecialFolder(CSIDL_DESKTOPDIRECTORY), home + "/Desktop");
    EXPECT_EQ(GetSpecialFolder(CSIDL_DESKTOP), home + "/Desktop");
    EXPECT_EQ(GetSpecialFolder(CSIDL_MYMUSIC), home + "/Music");
    EXPECT_EQ(GetSpecialFolder(CSIDL_MYVIDEO), home + "/Videos");
    // Three separate numbers share one data folder, so files stored under one of them can meet
    // files stored under another.
    EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA), data);
    EXPECT_EQ(GetSpecialFolder(CSIDL_LOCAL_APPDATA), data);
    EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_APPDATA), data);
    EXPECT_EQ(GetSpecialFolder(CSIDL_WINDOWS), data + "/dravelux");
    EXPECT_EQ(GetSpecialFolder(CSIDL_PROGRAM_FILES), ParentOf(GetModuleFolder()));
    // CSIDL_PROGRAMS and an unknown number: no folder.
    EXPECT_EQ(GetSpecialFolder(0x0002), "");
    EXPECT_EQ(GetSpecialFolder(-1), "");

    EXPECT_EQ(GetShellFolder("My Pictures"), home + "/Pictures");
    EXPECT_EQ(GetShellFolder("personal"), home + "/Documents");
    EXPECT_EQ(GetShellFolder("Local AppData"), data);
    EXPECT_EQ(GetShellFolder("My Video"), home + "/Videos");
    EXPECT_EQ(GetShellFolder("Fonts"), "");

    // This form ends in a slash, while GetSpecialFolder gives the same folder without one. Callers
    // that append a name depend on the difference.
    EXPECT_EQ(GetWindowsFolder(), data + "/dravelux/");
    // The expected name is that of the test program itself, so renaming the build target breaks
    // this line.
    EXPECT_EQ(GetModulePath(), GetModuleFolder() + "/lumbra_framework_tests");
}

TEST_F(FileUtilsFs, ExistenceTests)
{
    Touch(Path("file"));
    // The target is relative to the link's own folder and is never created there, so following the
    // link fails.
    ASSERT_EQ(symlink("missing", Path("dangling").c_str()), 0);
    EXPECT_TRUE(FileExists(Path("file")));
    EXPECT_FALSE(FileExists(root));
    EXPECT_TRUE(DirectoryExists(root));
    EXPECT_FALSE(DirectoryExists(Path("file")));
    EXPECT_TRUE(PathExists(root));
    EXPECT_TRUE(PathExists(Path("file")));
    // PathExists follows links, so a dangling one counts as absent. MakeUniquePath has to treat
    // the same link as a taken name.
    EXPECT_FALSE(PathExists(Path("dangling")));
    EXPECT_FALSE(PathExists(""));

    // Size and time, also under a name that is not UTF-8 (Latin-1).
    const std::string latin1 = Path("caf\xe9.jpg");
    std::ofstream(latin1, std::ios::binary) << "12345";
    // The first entry is the access time and the second the modification time. They are set after
    // the write, which would otherwise replace them with the current time.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, latin1.c_str(), times, 0), 0);
    const std::optional<FileFacts> facts = GetFileFacts(latin1);
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->size, 5);
    EXPECT_EQ(facts->modifiedSeconds, 1000000000);
    EXPECT_FALSE(GetFileFacts(Path("dangling")).has_value());
    EXPECT_FALSE(GetFileFacts("").has_value());
}

TEST_F(FileUtilsFs, TempFilesAreUniquePrivateAndInThePrivateFolder)
{
    const std::string folder = GetTempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // The final slash is cut off before the folder is handed to the check.
    EXPECT_TRUE(platform::IsPrivateFolder(folder.substr(0, folder.size() - 1)));

    // Collects the names for two purposes: a repeat would leave fewer than 20 entries, and the
    // files are removed through it at the end. Each file stays in place during the loop.
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        const std::string path = GetTempFilePath();
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(GetFileFolder(path), folder);
        EXPECT_TRUE(GetFileName(path).starts_with("qv")) << path;
        EXPECT_EQ(GetFileExt(path), ".tmp");
        const mode_t mode = ModeOf(path);
        EXPECT_TRUE(S_ISREG(mode));
        // The mask drops the file type bits and leaves the permissions, which must let the owner
        // alone read and write.
        EXPECT_EQ(mode & 0777, 0600u) << path;
        struct stat info = {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // The file already exists and is empty when its path is returned, so the name is taken
        // before the caller writes to it.
        EXPECT_EQ(info.st_size, 0);
        names.insert(path);
    }
    EXPECT_EQ(names.size(), 20u);

    // Both spellings must end in one dot, never in two or none.
    for (const char* ext : {"png", ".png"}) {
        const std::string path = CreateTempFileWithExt(ext);
        ASSERT_FALSE(path.empty()) << ext;
        EXPECT_EQ(GetFileFolder(path), folder);
        EXPECT_EQ(GetFileExt(path), ".png");
        EXPECT_EQ(ModeOf(path) & 0777, 0600u);
        names.insert(path);
    }
    // An extension must not lead the file out of the private folder.
    EXPECT_EQ(CreateTempFileWithExt("/../../escape"), "");

    const std::string tempFolder = CreateTempFolder();
    ASSERT_FALSE(tempFolder.empty());
    EXPECT_EQ(GetFileFolder(tempFolder), folder);
    EXPECT_TRUE(GetFileName(tempFolder).starts_with("qv"));
    EXPECT_TRUE(S_ISDIR(ModeOf(tempFolder)));
    // A folder needs the execute bit as well, or its owner could not enter it.
    EXPECT_EQ(ModeOf(tempFolder) & 0777, 0700u);
    const std::string secondFolder = CreateTempFolder();
    EXPECT_NE(secondFolder, tempFolder);

    // These entries lie in the shared temporary folder and not under root, so TearDown does not
    // reach them.
    for (const std::string& path : names) unlink(path.c_str());
    rmdir(tempFolder.c_str());
    rmdir(secondFolder.c_str());
}

TEST_F(FileUtilsFs, MakeUniquePath)
{
    // A free path comes back unchanged and is not created. Once it is taken, _tmp goes in before
    // the extension, again and again until a name is free.
    EXPECT_EQ(MakeUniquePath(Path("photo.jpg")), Path("photo.jpg"));
    Touch(Path("photo.jpg"));
    EXPECT_EQ(MakeUniquePath(Path("photo.jpg")), Path("photo_tmp.jpg"));
    // A folder blocks a name just as a file does.
    mkdir(Path("photo_tmp.jpg").c_str(), 0700);
    EXPECT_EQ(MakeUniquePath(Path("photo.jpg")), Path("photo_tmp_tmp.jpg"));
    // A dangling link holds its name: writing through it would land elsewhere.
    ASSERT_EQ(symlink(Path("elsewhere").c_str(), Path("photo_tmp_tmp.jpg").c_str()), 0);
    EXPECT_EQ(MakeUniquePath(Path("photo.jpg")), Path("photo_tmp_tmp_tmp.jpg"));
    // When the name grows past what the file system allows, there is no free name.
    const std::string longName(253, 'n');
    Touch(Path(longName));
    // The usual limit for one name is 255 bytes. Adding _tmp to 253 letters makes 257, so the
    // search ends with an empty result.
    EXPECT_EQ(MakeUniquePath(Path(longName)), "");
}

TEST_F(FileUtilsFs, CreateFolderTree)
{
    EXPECT_TRUE(CreateFolderTree(Path("a/b/c")));
    EXPECT_TRUE(DirectoryExists(Path("a/b/c")));
    // A tree that is already there counts as success, so callers need not test for it first.
    EXPECT_TRUE(CreateFolderTree(Path("a/b/c/")));
    EXPECT_TRUE(CreateFolderTree(Path("d/e/")));
    EXPECT_TRUE(DirectoryExists(Path("d/e")));
    EXPECT_TRUE(CreateFolderTree("/"));

    Touch(Path("file"));
    // Cleared so that the EEXIST checked below must come from this call.
    errno = 0;
    EXPECT_FALSE(CreateFolderTree(Path("file")));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(CreateFolderTree(Path("file/")));
    // A file in the middle: nothing is created below or beside it.
    EXPECT_FALSE(CreateFolderTree(Path("file/x/y")));
    EXPECT_TRUE(FileExists(Path("file")));
    EXPECT_FALSE(CreateFolderTree(""));
}

TEST_F(FileUtilsFs, DeleteFolderTreeNeverFollowsLinks)
{
    // An outside folder and file that links inside the tree point to.
    ASSERT_TRUE(CreateFolderTree(Path("outside/keep")));
    Touch(Path("outside/keep/precious"));
    Touch(Path("outside-file"));

    ASSERT_TRUE(CreateFolderTree(Path("tree/sub/deeper")));
    Touch(Path("tree/top.jpg"));
    Touch(Path("tree/sub/deeper/x.jpg"));
    ASSERT_EQ(symlink(Path("outside").c_str(), Path("tree/sub/link-dir").c_str()), 0);
    ASSERT_EQ(symlink(Path("outside-file").c_str(), Path("tree/link-file").c_str()), 0);
    ASSERT_EQ(symlink("missing", Path("tree/dangling").c_str()), 0);

    EXPECT_TRUE(DeleteFolderTree(Path("tree/")));
    // PathExists would also say no for a dangling link, but tree was made as a real folder above.
    EXPECT_FALSE(PathExists(Path("tree")));
    EXPECT_TRUE(FileExists(Path("outside/keep/precious")));
    EXPECT_TRUE(FileExists(Path("outside-file")));

    // A path that is itself a link (with or without a trailing '/') is refused.
    ASSERT_EQ(symlink(Path("outside").c_str(), Path("top-link").c_str()), 0);
    EXPECT_FALSE(DeleteFolderTree(Path("top-link")));
    // With a final slash the system itself resolves the link to its target folder, so the slash
    // has to go before the link can be recognised.
    EXPECT_FALSE(DeleteFolderTree(Path("top-link/")));
    EXPECT_TRUE(FileExists(Path("outside/keep/precious")));

    EXPECT_FALSE(DeleteFolderTree(Path("missing")));
    EXPECT_FALSE(DeleteFolderTree(Path("outside-file")));
    // This names the real root of the machine running the test, so the refusal has to come before
    // anything is removed.
    EXPECT_FALSE(DeleteFolderTree("/"));
}
