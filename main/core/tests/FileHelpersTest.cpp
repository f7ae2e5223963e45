#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "main/core/FileHelpers.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/RecordingProgram.h"
#include "testsupport/TestEnvironment.h"

namespace {

const char* const kAdvancedKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";

// Creates the file or replaces its content. The stream is a temporary, so it is flushed and closed
// before the function returns and the next call sees the whole content. The folder must exist
// already, as a failed open goes unreported here.
void Touch(const std::string& path, const std::string& content = "x")
{
    std::ofstream(path, std::ios::binary) << content;
}

std::string ReadAll(const std::string& path)
{
    // A file that is missing or can't be opened reads as an empty string; WaitForFile relies on
    // this while the program has not written yet.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Waits for a file a started program writes (programs are started without waiting).
std::string WaitForFile(const std::string& path)
{
    // Up to 6000 polls of 10 ms, so it gives up after about a minute. The result is then empty and
    // the caller's comparison fails instead of hanging.
    for (int i = 0; i < 6000 && ReadAll(path).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop ends at the first bytes seen; this pause gives the program time to write its
    // remaining lines.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return ReadAll(path);
}

// Sets the user's setting for hidden files, or removes it with nullopt so that the helpers fall
// back to their default.
void SetShowHidden(std::optional<uint32_t> value)
{
    platform::RegKey key = platform::RegKey::Create(platform::RegRoot::CurrentUser, kAdvancedKey);
    if (value)
        key.SetValue("Hidden", platform::RegValue::Dword(*value));
    else
        key.DeleteValue("Hidden");
    // Must follow the registry change, or the next listing could still go by the cached setting.
    ForgetFileHelperCaches();
}

// Gives each test its own folder and the default setting for hidden files. The registry value
// outlives a single test, so it is reset both before and after.
class FileHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = CreateTempFolder();
        ASSERT_FALSE(m_folder.empty());
        SetShowHidden(std::nullopt);
    }
    void TearDown() override
    {
        SetShowHidden(std::nullopt);
        DeleteFolderTree(m_folder);
    }
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }

    std::string m_folder;
};

// A program standing in for xdg-open or a browser: writes each argument on a line of its own.
std::string WriteArgumentRecorder(const std::string& folder, const std::string& name,
                                  const std::string& output)
{
    // The name matters: a script called "xdg-open" is found through PATH once its folder comes
    // first there.
    const std::string script = folder + "/" + name;
    testsupport::WriteRecordingProgram(script, output);
    return script;
}

}  // namespace

TEST(FileHelpersTypes, ExtensionsDecideTheFileKind)
{
    struct Case
    {
        const char* path;
        bool image, common, jpegOrTiff, raw, video;
    };
    // None of these paths is created, so the answers come from the name alone. Upper and lower
    // case are mixed on purpose, and the last row has its only dot in a folder name, which must
    // not count as an extension.
    const Case cases[] = {
        {"/p/photo.JPG", true, true, true, false, false},
        {"/p/photo.jpe", true, true, true, false, false},
        {"/p/scan.TIFF", true, true, true, false, false},
        {"/p/a.png", true, true, false, false, false},
        {"/p/a.gif", true, true, false, false, false},
        {"/p/a.bmp", true, true, false, false, false},
        {"/p/scan.ppm", true, false, false, false, false},
        {"/p/a.pnm", true, false, false, false, false},
        {"/p/a.PSD", true, false, false, false, false},
        {"/p/dsc.NEF", true, false, false, true, false},
        {"/p/image.pcx", false, false, false, false, false},
        {"/p/clip.MPEG", false, false, false, false, true},
        {"/p/clip.divx", false, false, false, false, true},
        {"/p/noext", false, false, false, false, false},
        {"/p.jpg/noext", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsImageFile(c.path), c.image);
        EXPECT_EQ(IsCommonImageFile(c.path), c.common);
        EXPECT_EQ(IsJpegOrTiffFile(c.path), c.jpegOrTiff);
        EXPECT_EQ(IsRawFile(c.path), c.raw);
        EXPECT_EQ(IsVideoFile(c.path), c.video);
    }
    EXPECT_TRUE(IsJpegExtension(".jpeg"));
    EXPECT_FALSE(IsJpegExtension(".JPG"));  // the caller lowers the case first
    EXPECT_TRUE(IsTiffExtension(".tif"));

    // Codes without a name, such as 3 and 7, and 8 past the last named one give an empty text.
    const std::pair<int, const char*> names[] = {{0, ""},    {1, "BMP"},  {2, "JPEG"},
                                                 {3, ""},    {4, "TIFF"}, {5, "GIF"},
                                                 {6, "RAW"}, {7, ""},     {8, ""}};
    for (const auto& [code, name] : names) EXPECT_EQ(GetImageFormatName(code), name) << code;
}

TEST(FileHelpersFolders, DataAndInstallFoldersFollowTheLayout)
{
    const std::string data = GetAppDataFolder(false);
    EXPECT_EQ(data, platform::UserDataFolder() + "/");
    EXPECT_TRUE(DirectoryExists(data));
    EXPECT_EQ(GetAppDataFolder(true), data);

    EXPECT_EQ(GetInstallFolder(), platform::ShareFolder() + "/");
    const std::string program = GetInstalledProgramPath();
    // Only the file name and a "/bin/" part are compared, so the test does not depend on where its
    // own program was built.
    EXPECT_EQ(GetFileName(program), GetFileName(GetModulePath()));
    EXPECT_NE(program.find("/bin/"), std::string::npos);

    EXPECT_EQ(GetMyPicturesFolder(), platform::PicturesFolder() + "/");
    EXPECT_EQ(GetPersonalFolder(), platform::DocumentsFolder() + "/");
    EXPECT_EQ(GetDesktopFolder(), platform::DesktopFolder() + "/");
}

TEST_F(FileHelpersTest, ListFilesSortsByteWiseAndSkipsHiddenAndSpecialEntries)
{
    Touch(Path("a.jpg"));
    Touch(Path("B.jpg"));
    Touch(Path("noext"));
    Touch(Path(".dot.jpg"));
    Touch(Path("listed.jpg"));
    // A ".hidden" file holds one name per line and hides those entries of its own folder, here
    // listed.jpg.
    Touch(Path(".hidden"), "listed.jpg\n");
    // The pipe's name matches the picture patterns, so only a check of the entry's type can keep
    // it out.
    ASSERT_EQ(mkfifo(Path("pipe.jpg").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
    Touch(Path("sub/c.jpg"));
    ASSERT_EQ(mkdir(Path(".cache").c_str(), 0700), 0);
    Touch(Path(".cache/d.jpg"));
    // A link back up the tree must not be followed.
    ASSERT_EQ(symlink(m_folder.c_str(), Path("sub/loop").c_str()), 0);

    std::vector<std::string> files;
    ListFiles(m_folder, files, false, "*.*");
    // Byte order puts "B" (0x42) before "a" (0x61), and "*.*" also takes a name without a dot.
    EXPECT_EQ(files, (std::vector<std::string>{Path("B.jpg"), Path("a.jpg"), Path("noext")}));

    // The list is appended to and sorted as a whole; a trailing separator is not doubled.
    files = {"/0-first"};
    // The pattern ignores case, so "*.JPG" finds a.jpg; noext drops out, and the recursive search
    // adds sub/c.jpg.
    ListFiles(m_folder + "/", files, true, "*.JPG");
    EXPECT_EQ(files, (std::vector<std::string>{"/0-first", Path("B.jpg"), Path("a.jpg"),
                                               Path("sub/c.jpg")}));

    SetShowHidden(1);
    files.clear();
    ListFiles(m_folder, files, true, "*.*");
    // With hidden files shown, the dot folder is entered and listed.jpg returns. The pipe and the
    // linked folder stay out, as they were never left out for being hidden.
    EXPECT_EQ(files, (std::vector<std::string>{
                         Path(".cache/d.jpg"), Path(".dot.jpg"), Path(".hidden"), Path("B.jpg"),
                         Path("a.jpg"), Path("listed.jpg"), Path("noext"), Path("sub/c.jpg")}));
    // Any value but 1 hides them again.
    SetShowHidden(2);
    files.clear();
    ListFiles(m_folder, files, false, "*.*");
    EXPECT_EQ(files.size(), 3u);

    files.clear();
    ListFiles(Path("missing"), files, true, "*.*");
    EXPECT_TRUE(files.empty());
}

TEST_F(FileHelpersTest, ListSubfoldersListsVisibleFoldersAtAnyDepth)
{
    // Parents come before their children, because mkdir makes one level at a time.
    for (const char* folder : {"b", "b/inner", "A", ".hid", "c", "c/deep", "c/deep/er"})
        ASSERT_EQ(mkdir(Path(folder).c_str(), 0700), 0) << folder;
    Touch(Path("file.jpg"));
    // Hiding "c" must also keep c/deep and c/deep/er out of a recursive listing, as a hidden
    // folder is not entered.
    Touch(Path(".hidden"), "c\n");
    ASSERT_EQ(symlink(m_folder.c_str(), Path("b/up").c_str()), 0);

    std::vector<std::string> folders;
    ListSubfolders(m_folder, folders, false);
    EXPECT_EQ(folders, (std::vector<std::string>{Path("A"), Path("b")}));

    folders.clear();
    ListSubfolders(m_folder, folders, true);
    // The link is listed as a folder but not entered.
    EXPECT_EQ(folders,
              (std::vector<std::string>{Path("A"), Path("b"), Path("b/inner"), Path("b/up")}));

    SetShowHidden(1);
    folders.clear();
    ListSubfolders(m_folder, folders, true);
    EXPECT_EQ(folders, (std::vector<std::string>{Path(".hid"), Path("A"), Path("b"),
                                                 Path("b/inner"), Path("b/up"), Path("c"),
                                                 Path("c/deep"), Path("c/deep/er")}));
}

TEST_F(FileHelpersTest, HiddenAttributeUsesTheFolderList)
{
    Touch(Path("one.jpg"));
    Touch(Path("two.jpg"));
    Touch(Path(".dot"));
    EXPECT_FALSE(IsHiddenFile(Path("one.jpg")));
    EXPECT_TRUE(IsHiddenFile(Path(".dot")));

    SetHiddenAttribute(Path("one.jpg"));
    SetHiddenAttribute(Path("one.jpg"));  // listed once only
    SetHiddenAttribute(Path("two.jpg"));
    SetHiddenAttribute(Path("gone.jpg"));  // no such file: nothing
    // Names stand one per line in the order they were marked; the repeated and the missing file
    // add nothing.
    EXPECT_EQ(ReadAll(Path(".hidden")), "one.jpg\ntwo.jpg\n");
    EXPECT_TRUE(IsHiddenFile(Path("one.jpg")));

    ClearHiddenAttribute(Path("one.jpg"));
    EXPECT_FALSE(IsHiddenFile(Path("one.jpg")));
    ClearHiddenAttribute(Path("two.jpg"));
    // Removing the last name deletes the list instead of leaving an empty file.
    EXPECT_FALSE(PathExists(Path(".hidden")));
    // The leading dot hides this file by itself, so there is no list entry whose removal could
    // show it.
    ClearHiddenAttribute(Path(".dot"));
    EXPECT_TRUE(IsHiddenFile(Path(".dot")));
}

// A ".hidden" that is no regular file (a pipe nobody writes, a link to an endless device) is
// no list: reading it would hold the browser's thread for good or fill the memory. It is
// ignored, and marking a file hidden leaves it as it is.
TEST_F(FileHelpersTest, AHiddenListThatIsNoRegularFileIsIgnoredAndLeftAlone)
{
    Touch(Path("a.jpg"));
    Touch(Path("b.jpg"));
    // Opening a pipe for reading blocks until someone opens it for writing, so a helper that tried
    // would never return.
    ASSERT_EQ(mkfifo(Path(".hidden").c_str(), 0600), 0);
    std::vector<std::string> files;
    ListFiles(m_folder, files, false, "*.*");
    EXPECT_EQ(files, (std::vector<std::string>{Path("a.jpg"), Path("b.jpg")}));
    EXPECT_FALSE(IsHiddenFile(Path("a.jpg")));
    SetHiddenAttribute(Path("a.jpg"));
    struct stat st
    {
    };
    // lstat looks at the entry itself. For the link further down, stat would describe the device
    // it points to.
    ASSERT_EQ(lstat(Path(".hidden").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    ASSERT_EQ(unlink(Path(".hidden").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", Path(".hidden").c_str()), 0);
    std::vector<std::string> folders;
    // Getting past this call is the check: reading the linked device would never reach an end.
    ListSubfolders(m_folder, folders, false);
    files.clear();
    ListFiles(m_folder, files, false, "*.*");
    EXPECT_EQ(files.size(), 2u);
    ClearHiddenAttribute(Path("a.jpg"));
    ASSERT_EQ(lstat(Path(".hidden").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A list as large as no file manager writes is no list either.
    ASSERT_EQ(unlink(Path(".hidden").c_str()), 0);
    // The first line does name a.jpg, but with 2 << 20 = 2097152 further bytes the whole list is
    // refused, not just its tail.
    Touch(Path(".hidden"), "a.jpg\n" + std::string(2 << 20, 'x'));
    EXPECT_FALSE(IsHiddenFile(Path("a.jpg")));
}

TEST_F(FileHelpersTest, ReadOnlyMeansNoWriteBits)
{
    Touch(Path("a"));
    // Set explicitly, so that the umask in force when the file was made has no influence.
    chmod(Path("a").c_str(), 0664);
    EXPECT_FALSE(IsReadOnlyFile(Path("a")));
    // Takes away every write bit, 0664 to 0444, and passes over the missing file.
    SetReadOnlyFiles({Path("a"), Path("missing")});
    EXPECT_TRUE(IsReadOnlyFile(Path("a")));
    struct stat st
    {
    };
    stat(Path("a").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0444u);

    ClearReadOnlyFile(Path("a"));
    stat(Path("a").c_str(), &st);
    // Only the owner gets write access back.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_FALSE(IsReadOnlyFile(m_folder));  // folders never count
}

TEST_F(FileHelpersTest, CopyFileToWritesCompleteCopiesOnly)
{
    Touch(Path("p.jpg"), "picture");
    // Access time first, then modification time. They differ, so a copy that mixed them up would
    // show.
    struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
    utimensat(AT_FDCWD, Path("p.jpg").c_str(), times, 0);
    ASSERT_EQ(mkdir(Path("out").c_str(), 0700), 0);

    // The target is a folder, so the copy keeps the source's name inside it.
    EXPECT_TRUE(CopyFileTo(Path("p.jpg"), Path("out"), false));
    EXPECT_EQ(ReadAll(Path("out/p.jpg")), "picture");
    struct stat st
    {
    };
    stat(Path("out/p.jpg").c_str(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);

    Touch(Path("q.jpg"), "other");
    // With true as the last argument an existing target is refused and keeps its content; with
    // false it is replaced.
    EXPECT_FALSE(CopyFileTo(Path("q.jpg"), Path("out/p.jpg"), true));
    EXPECT_EQ(ReadAll(Path("out/p.jpg")), "picture");
    EXPECT_TRUE(CopyFileTo(Path("q.jpg"), Path("out/p.jpg"), false));
    EXPECT_EQ(ReadAll(Path("out/p.jpg")), "other");

    EXPECT_FALSE(CopyFileTo(Path("missing"), Path("out/m"), false));
    EXPECT_FALSE(CopyFileTo(Path("p.jpg"), Path("nofolder/x.jpg"), false));
    // No temporary files are left behind.
    std::vector<std::string> left;
    // Shows dot files as well, so a leftover temporary file with such a name would be listed.
    SetShowHidden(1);
    ListFiles(Path("out"), left, false, "*.*");
    EXPECT_EQ(left, std::vector<std::string>{Path("out/p.jpg")});
}

TEST_F(FileHelpersTest, AddressesAndPagesReachTheProgramAsOneArgument)
{
    // A stand-in xdg-open first in PATH.
    const std::string output = Path("opened.txt");
    WriteArgumentRecorder(m_folder, "xdg-open", output);
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (m_folder + ":" + oldPath).c_str(), 1);

    // A shell would end the quoted text at the quote mark and run the touch command; "#" would
    // turn the rest into a comment.
    const std::string hostile = "http://example.com/a b\"; touch " + Path("pwned") + " #";
    // Results above 32 mean success, as with ShellExecute on Windows.
    EXPECT_GT(ShellOpenUrl(hostile), 32);
    // The recorder writes one line per argument, so a single line proves that the address was not
    // split at its space.
    EXPECT_EQ(WaitForFile(output), hostile + "\n");
    EXPECT_FALSE(PathExists(Path("pwned")));

    // With a program registered for ".html" the page goes in place of its "%1".
    const std::string browserOut = Path("browser.txt");
    const std::string browser = WriteArgumentRecorder(m_folder, "browser", browserOut);
    platform::RegKey::Create(platform::RegRoot::ClassesRoot, ".html")
        .SetValue("", platform::RegValue::String("lumbratest.html"));
    // The lookup takes two steps: the default value of ".html" names a class, and that class's
    // open command names the program.
    platform::RegKey::Create(platform::RegRoot::ClassesRoot,
                             "lumbratest.html\\shell\\open\\command")
        .SetValue("", platform::RegValue::String("\"" + browser + "\" --new-tab \"%1\""));
    std::string command;
    EXPECT_EQ(ReadRegistryDefaultValue(".html", command, platform::RegRoot::ClassesRoot),
              kRegistrySuccess);
    EXPECT_EQ(command, "lumbratest.html");
    EXPECT_EQ(ReadRegistryDefaultValue(".nothing", command, platform::RegRoot::ClassesRoot),
              kRegistryNotFound);

    // The registration came after the first launch, so anything remembered from before it has to
    // go.
    ForgetFileHelperCaches();
    const std::string page = Path("my page; $(touch pwned).html");
    OpenInHtmlBrowser(page, nullptr);
    // The quotes in the command only group: the option and the page arrive as two arguments,
    // without quote marks.
    EXPECT_EQ(WaitForFile(browserOut), "--new-tab\n" + page + "\n");
    EXPECT_FALSE(PathExists(Path("pwned")));

    // The checks above are all EXPECT, which do not leave the test, so this cleanup and the
    // restoring of PATH run even after a failure.
    platform::RegKey::Open(platform::RegRoot::ClassesRoot, "", platform::RegAccess::ReadWrite)
        .DeleteSubKeyTree(".html");
    ForgetFileHelperCaches();
    setenv("PATH", oldPath.c_str(), 1);
}

TEST(FileHelpersText, UrlEncodeKeepsOnlyLettersAndDigits)
{
    EXPECT_EQ(UrlEncode("x y"), "x+y");
    EXPECT_EQ(UrlEncode("a b&c"), "a+b%26c");
    // Other bytes become "%" and two lower-case hex digits, such as "-" (0x2d) to "%2d"; only the
    // space has a short form, "+".
    EXPECT_EQ(UrlEncode("Ab9-_.~/"), "Ab9%2d%5f%2e%7e%2f");
    EXPECT_EQ(UrlEncode("\xc3\xa4"), "%c3%a4");  // UTF-8 bytes one by one
    EXPECT_EQ(AnsiToUtf8("caf\xc3\xa9"), "caf\xc3\xa9");
    // 0xFF can't occur in UTF-8, so it is replaced by U+FFFD, the bytes EF BF BD; valid text
    // passes unchanged.
    EXPECT_EQ(AnsiToUtf8("bad\xff"), "bad\xef\xbf\xbd");
}

TEST(FileHelpersText, NamedFileListNamesTheFirstFilesAndCountsTheRest)
{
    const testsupport::EnglishTexts english;
    const std::vector<std::string> seven = {"/a", "/b", "/c", "/d", "/e", "/f", "/g"};
    EXPECT_EQ(NamedFileList({}), "");
    // Exactly five files fit the default limit, so no line with a count follows.
    EXPECT_EQ(NamedFileList({seven.begin(), seven.begin() + 5}), "/a\n/b\n/c\n/d\n/e");
    // Seven files less the five named leave 2 for the last line; with a limit of 1 below, 6 are
    // left.
    EXPECT_EQ(NamedFileList(seven),
              "/a\n/b\n/c\n/d\n/e\n" + FormatResString(IDS_NAMED_FILES_MORE, 2));
    EXPECT_EQ(NamedFileList(seven, 1), "/a\n" + FormatResString(IDS_NAMED_FILES_MORE, 6));
}
