// The browser's selection and tool commands as the user starts them from its menus: selecting,
// turning a JPEG, external editors and their menu entry, and what the batch tools are handed.
#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QStringList>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/FileTypes.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "imaging/jpeg/QvJpegTransform.h"
#include "main/browser/BrowserOptions.h"
#include "main/browser/SelectionTests.h"
#include "main/browser/ThumbnailList.h"
#include "main/browser/ui/BrowserCommandIds.h"
#include "main/browser/ui/BrowserToolCommands.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/catalogue/AlbumStore.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/core/AppLinks.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/OutputFiles.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/core/Wallpaper.h"
#include "platform/Paths.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "resources/TextIds.h"
#include "testsupport/AnotherUser.h"
#include "testsupport/DeadWriterTemporary.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/ExifDateSegment.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/JpegTransformSupport.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/ReadOnlyFolder.h"
#include "testsupport/SmallDisk.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/ToolOutput.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;

namespace {

using browsertest::ClickMenuItem;
using testsupport::SpinUntil;

void SaveToolPicture(const std::string& path, int width = 32, int height = 16)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.setPixel(x, y, qRgb(x * 7, y * 11, (x + y) * 3));
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "JPG", 90));
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Accepts whatever dialog comes up, such as the one asking for the quality of a picture
// compressed again.
bool AcceptDialog(QWidget* window)
{
    auto* dialog = qobject_cast<QDialog*>(window);
    if (!dialog) return false;
    dialog->accept();
    return true;
}

// A preferences page that writes one setting when the sheet ends with OK, and notes that it was
// built (so a test sees which page the sheet opened at).
class SettingPage : public CSAPrefsSubDlg
{
public:
    SettingPage(std::vector<int>& built, int page, std::string section, std::string value,
                std::string text)
        : m_section(std::move(section)), m_value(std::move(value)), m_text(std::move(text))
    {
        built.push_back(page);
    }
    void OnOK() override
    {
        if (!m_value.empty())
            CqvApp::Current()->WriteProfileStdString(m_section.c_str(), m_value.c_str(), m_text);
    }

private:
    std::string m_section, m_value, m_text;
};

class BrowserToolCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        GetAppLinks() = AppLinks();
        ClearPreferencePages();
        root = testsupport::PrivateHome() + "/tool-commands/";
        fs::remove_all(root);
        pics = root + "pics/";
        fs::create_directories(pics + "sub");
        SaveToolPicture(pics + "a.jpg");
        SaveToolPicture(pics + "b.jpg");
        std::ofstream(pics + "m.avi") << "movie";
        app.WriteProfileStdString("Image Browser", "Thumbnail Database", root + "lumbra.db");
        app.WriteProfileInt("Image Browser", "Show What", 2);
        SetCachingThumbnails(false, false);
        fs::remove(GetAlbumsFilePath());
        browser = browsertest::ShownBrowser();
        ASSERT_NE(browser, nullptr);
        Browse();
    }
    void TearDown() override
    {
        CloseImageBrowser();
        GetAppLinks() = AppLinks();
        ClearPreferencePages();
        fs::remove_all(root);
    }

    void Browse()
    {
        browser->BrowseFolder(pics, false, "");
        ASSERT_TRUE(SpinUntil([&] { return browser->GetCurrentFolder() == pics; }));
    }

    // Answers every message box with the button and notes its text.
    static ScopedMessageBoxResponder AnswerAll(int button, std::vector<std::string>& messages)
    {
        return ScopedMessageBoxResponder([&messages, button](const MessageBoxRequest& request) {
            messages.push_back(request.text);
            return MessageBoxResponse{button, false};
        });
    }

    // Clicks the command in the browser's menu and waits for the job it starts to end.
    bool RunCommand(int command)
    {
        return ClickMenuItem(*browser, command) &&
               SpinUntil([&] { return !browser->ToolCommands().Job().IsRunning(); });
    }

    void Select(const std::set<std::string>& paths)
    {
        const auto lock = browser->Thumbnails().Hold();
        for (const auto& item : browser->Thumbnails().ItemsLocked())
            item->m_selected = paths.count(item->m_path) > 0;
    }
    std::set<std::string> Selected() const
    {
        const std::vector<std::string> files = browser->GetSelectedFiles();
        return {files.begin(), files.end()};
    }

    // A program standing in for an image editor: it writes its working folder and then each
    // argument on a line of its own.
    std::string FakeEditor(const std::string& name, const std::string& output)
    {
        const std::string path = root + name;
        std::ofstream(path) << "#!/bin/sh\npwd > '" << output << ".part'\n"
                            << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << output
                            << ".part'; done\nmv '" << output << ".part' '" << output << "'\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    void SetEditors(const std::vector<std::string>& programs)
    {
        for (size_t i = 0; i < programs.size(); ++i)
            app.WriteProfileStdString("Image Browser",
                                      ("Image Editor " + std::to_string(i)).c_str(), programs[i]);
        browser->OnOptionsChanged();
    }

    testsupport::EnglishTexts english;
    CqvApp app;
    std::string root;
    std::string pics;
    CImageBrowser* browser = nullptr;
};

TEST_F(BrowserToolCommandsTest, SelectionCommandsFromTheEditMenu)
{
    ASSERT_TRUE(SpinUntil([&] { return browser->Thumbnails().Find(pics + "m.avi") != nullptr; }));
    ASSERT_NE(browser->Thumbnails().Find(".."), nullptr);

    // Everything but the parent item; nothing already selected is dropped.
    ASSERT_TRUE(ClickMenuItem(*browser, 32882));
    EXPECT_FALSE(browser->IsParentItemSelected());
    EXPECT_EQ(browser->GetSelectedCount(),
              static_cast<int>(browser->Thumbnails().Snapshot().size()) - 1);

    // Pictures only: folders and movies are deselected.
    ASSERT_TRUE(ClickMenuItem(*browser, 32881));
    EXPECT_EQ(Selected(), (std::set<std::string>{pics + "a.jpg", pics + "b.jpg"}));

    ASSERT_TRUE(ClickMenuItem(*browser, 32889));
    EXPECT_EQ(browser->GetSelectedCount(), 0);
}

TEST_F(BrowserToolCommandsTest, TurningFromTheMenuIsLosslessAndKeepsTheFileTimes)
{
    REQUIRE_TOOL("jpegtran");
    REQUIRE_TOOL("identify");
    const std::string path = pics + "turn.jpg";
    SaveToolPicture(path, 64, 32);
    // What a lossless quarter turn clockwise makes of the picture data, by an independent tool.
    const std::string expected = root + "expected.jpg";
    int exitCode = -1;
    testsupport::RunTool("jpegtran",
                         {"-rotate", "90", "-copy", "none", "-outfile",
                          QString::fromStdString(expected), QString::fromStdString(path)},
                         &exitCode);
    ASSERT_EQ(exitCode, 0);
    const fs::file_time_type old = fs::last_write_time(path) - std::chrono::hours(24 * 400);
    fs::last_write_time(path, old);
    browser->RefreshView();
    ASSERT_TRUE(SpinUntil([&] { return browser->Thumbnails().Find(path) != nullptr; }));
    Select({path});

    std::vector<std::string> messages;
    const ScopedMessageBoxResponder answer = AnswerAll(IDNO, messages);
    // The turn runs as a job behind its progress window.
    ASSERT_TRUE(RunCommand(32799));
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(testsupport::RunTool("identify", {"-format", "%w %h", QString::fromStdString(path)}),
              "32 64");
    EXPECT_EQ(testsupport::JpegPictureData(path), testsupport::JpegPictureData(expected));
    EXPECT_EQ(fs::last_write_time(path), old);
}

// A camera picture turned from the menu keeps its EXIF values, and its EXIF thumbnail turns
// with it in the same pass (exiftool reads both before and after).
TEST_F(BrowserToolCommandsTest, TurningACameraPictureTurnsItsExifThumbnailToo)
{
    REQUIRE_TOOL("exiftool");
    const jpegtest::Bytes thumbnail = jpegtest::Encode(160, 128, jpegtest::Sampling::S420, 75);
    const std::string segment = testsupport::ExifDateSegment(
        "2024:05:01 10:00:00", std::string(thumbnail.begin(), thumbnail.end()));
    const jpegtest::Bytes exif(segment.begin() + 4, segment.end());
    const std::string path = pics + "camera.jpg";
    jpegtest::WriteFile(path,
                        jpegtest::Encode(64, 48, jpegtest::Sampling::S420, 90, {{0xE1, exif}}));
    const QStringList dateOnly = {"-s3", "-DateTimeOriginal", QString::fromStdString(path)};
    ASSERT_EQ(testsupport::RunTool("exiftool", dateOnly), "2024:05:01 10:00:00\n");
    browser->RefreshView();
    ASSERT_TRUE(SpinUntil([&] { return browser->Thumbnails().Find(path) != nullptr; }));
    Select({path});

    ASSERT_TRUE(RunCommand(32799));
    EXPECT_EQ(testsupport::RunTool("exiftool", dateOnly), "2024:05:01 10:00:00\n");
    const std::string turned =
        testsupport::RunTool("exiftool", {"-b", "-ThumbnailImage", QString::fromStdString(path)});
    const jpegtest::Decoded shown = jpegtest::Decode(jpegtest::Bytes(turned.begin(), turned.end()));
    EXPECT_EQ(shown.width, 128);
    EXPECT_EQ(shown.height, 160);
}

// Turning upright runs as a job too: the picture whose tag asks for a quarter turn is turned and
// its tag reset, the upright one is left byte for byte, and the progress window goes.
TEST_F(BrowserToolCommandsTest, TurningUprightFromTheMenuRunsAsAJob)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("identify");
    const std::string turned = pics + "six.jpg";
    const std::string upright = pics + "one.jpg";
    for (const auto& [path, orientation] : {std::pair{turned, 6}, std::pair{upright, 1}}) {
        SaveToolPicture(path, 64, 32);
        int exitCode = -1;
        testsupport::RunTool(
            "exiftool",
            {"-q", "-overwrite_original", "-n", "-Orientation=" + QString::number(orientation),
             QString::fromStdString(path)},
            &exitCode);
        ASSERT_EQ(exitCode, 0);
    }
    const std::string uprightBefore = testsupport::ReadWholeFile(upright);
    browser->RefreshView();
    ASSERT_TRUE(SpinUntil([&] { return browser->Thumbnails().Find(upright) != nullptr; }));
    Select({turned, upright});

    ASSERT_TRUE(RunCommand(ID_BROWSER_AUTO_ROTATE));
    EXPECT_EQ(browser->ToolCommands().Job().ProgressWindow(), nullptr);
    EXPECT_TRUE(browser->isEnabled());
    EXPECT_EQ(
        testsupport::RunTool("identify", {"-format", "%w %h", QString::fromStdString(turned)}),
        "32 64");
    EXPECT_EQ(testsupport::ExifToolTag(turned, "Orientation", {"-s3", "-n"}), "1");
    EXPECT_EQ(testsupport::ReadWholeFile(upright), uprightBefore);
}

// A camera portrait whose sides are not whole JPEG blocks (72 x 40 with 4:2:0 sampling) cannot be
// turned without loss: Turn Upright asks as the turning commands do. No leaves the file byte for
// byte; Yes compresses it again at the quality chosen, upright with its tag reset and its camera
// values kept.
TEST_F(BrowserToolCommandsTest, TurningUprightAsksBeforeCompressingAPictureAgain)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("identify");
    const std::string path = pics + "portrait.jpg";
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "yes" : "no");
        jpegtest::WriteFile(path, jpegtest::Encode(72, 40, jpegtest::Sampling::S420, 90));
        int exitCode = -1;
        testsupport::RunTool(
            "exiftool",
            {"-q", "-overwrite_original", "-n", "-Orientation=6", "-Make=Maker", "-Model=Camera 7",
             "-DateTimeOriginal=2024:05:01 10:00:00", QString::fromStdString(path)},
            &exitCode);
        ASSERT_EQ(exitCode, 0);
        const std::string before = testsupport::ReadWholeFile(path);
        browser->RefreshView();
        ASSERT_TRUE(SpinUntil([&] { return browser->Thumbnails().Find(path) != nullptr; }));
        Select({path});

        std::vector<std::string> questions;
        const ScopedMessageBoxResponder responder = AnswerAll(answer, questions);
        ModalDialogDriver quality({AcceptDialog});
        ASSERT_TRUE(RunCommand(ID_BROWSER_AUTO_ROTATE));
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], FormatResString(IDS_BROWSER_ROTATE_NOT_LOSSLESS, "portrait.jpg"));
        if (answer == IDNO) {
            EXPECT_EQ(testsupport::ReadWholeFile(path), before);
            continue;
        }
        EXPECT_EQ(quality.Done(), 1u);
        EXPECT_EQ(
            testsupport::RunTool("identify", {"-format", "%w %h", QString::fromStdString(path)}),
            "40 72");
        EXPECT_EQ(
            testsupport::RunTool("exiftool", {"-s3", "-n", "-Orientation", "-Make", "-Model",
                                              "-DateTimeOriginal", QString::fromStdString(path)}),
            "1\nMaker\nCamera 7\n2024:05:01 10:00:00\n");
    }
}

// The reason the system gives for a new file in folder, as a write there meets it.
int CreateError(const std::string& folder)
{
    const std::string probe = folder + "probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    ::close(fd);
    ::unlink(probe.c_str());
    return 0;
}

// In a folder that takes no new file, Turn Right and Turn Upright change nothing and say so,
// naming the picture and the system's reason; a picture that turns losslessly elsewhere is
// never taken for one that cannot.
TEST_F(BrowserToolCommandsTest, TurningInAReadOnlyFolderNamesEachPictureAndTheReason)
{
    REQUIRE_TOOL("exiftool");
    const std::string locked = root + "locked/";
    fs::create_directories(locked);
    const std::string wide = locked + "wide.jpg";
    const std::string portrait = locked + "portrait.jpg";
    SaveToolPicture(wide, 64, 32);
    SaveToolPicture(portrait, 64, 32);
    int exitCode = -1;
    testsupport::RunTool(
        "exiftool",
        {"-q", "-overwrite_original", "-n", "-Orientation=6", QString::fromStdString(portrait)},
        &exitCode);
    ASSERT_EQ(exitCode, 0);
    // Read-only files too: the read-only question comes first and is answered Yes.
    for (const std::string& path : {wide, portrait}) ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const std::string wideBefore = testsupport::ReadWholeFile(wide);
    const std::string portraitBefore = testsupport::ReadWholeFile(portrait);
    testsupport::ReadOnlyFolder folder(locked);
    ASSERT_TRUE(folder.Holds());
    const int error = CreateError(locked);
    ASSERT_NE(error, 0);
    QvRotateFailure notWritten;
    notWritten.error = error;

    browser->BrowseFolder(locked, false, "");
    ASSERT_TRUE(SpinUntil([&] { return browser->Thumbnails().Find(portrait) != nullptr; }));
    ASSERT_TRUE(SpinUntil([&] { return browser->Thumbnails().Find(wide) != nullptr; }));
    std::vector<std::string> messages;
    const ScopedMessageBoxResponder answer = AnswerAll(IDYES, messages);
    const struct
    {
        std::string path;
        int command;
        std::string report;
    } cases[] = {
        {wide, ID_ROTATE_CW,
         FormatResString(IDS_BROWSER_TURN_FAILED, TurnFailureText(wide, notWritten))},
        {portrait, ID_BROWSER_AUTO_ROTATE,
         FormatResString(IDS_AUTO_ROTATE_LEFT_TURNED, TurnFailureText(portrait, notWritten))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        messages.clear();
        Select({c.path});
        ASSERT_TRUE(RunCommand(c.command));
        ASSERT_TRUE(SpinUntil([&] { return messages.size() >= 2; }));
        EXPECT_EQ(messages,
                  (std::vector<std::string>{LoadResString(IDS_CONFIRM_CLEAR_READ_ONLY), c.report}));
        EXPECT_TRUE(IsReadOnlyFile(c.path));
    }
    EXPECT_EQ(testsupport::ReadWholeFile(wide), wideBefore);
    EXPECT_EQ(testsupport::ReadWholeFile(portrait), portraitBefore);
}

// Turn Right, Turn Upright, Make Read-Only and Make Writable on pictures the user may not change
// (another user's, one the user may not even read, another user's read-only one) and in a folder
// that takes no new file: each says which file and why, in the system's words, and leaves the
// file byte for byte as it was. A permission error is told as one, never as a broken picture.
// The read-only attribute is the file's own: a folder that takes no new file does not stop it.
TEST_F(BrowserToolCommandsTest, CommandsThatCannotChangeAPictureSayWhichAndWhy)
{
    REQUIRE_TOOL("exiftool");
    if (::geteuid() != 0) GTEST_SKIP() << "gives pictures to another user, which needs root";
    enum class Place
    {
        AnotherUsersFile,
        AnotherUsersPrivateFile,
        AnotherUsersReadOnlyFile,
        ReadOnlyFolder,
    };
    const std::pair<Place, const char*> places[] = {
        {Place::AnotherUsersFile, "theirs"},
        {Place::AnotherUsersPrivateFile, "private"},
        {Place::AnotherUsersReadOnlyFile, "theirs-read-only"},
        {Place::ReadOnlyFolder, "locked"},
    };
    const int commands[] = {ID_ROTATE_CW, ID_BROWSER_AUTO_ROTATE, ID_BROWSER_SET_READ_ONLY,
                            ID_BROWSER_CLEAR_READ_ONLY};
    // The other user reaches the pictures through the test's folders; the private home is
    // private again afterwards.
    struct stat home
    {
    };
    ASSERT_EQ(::stat(testsupport::PrivateHome().c_str(), &home), 0);
    const std::shared_ptr<void> privateAgain(nullptr, [&home](void*) {
        ::chmod(testsupport::PrivateHome().c_str(), home.st_mode & 07777);
    });
    for (const std::string& folder : {testsupport::PrivateHome(), root})
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    int row = 0;
    for (const auto& [place, placeName] : places) {
        for (const int command : commands) {
            const std::string folder = root + placeName + std::to_string(++row) + "/";
            SCOPED_TRACE(folder + " command " + std::to_string(command));
            fs::create_directories(folder);
            const std::string path = folder + "picture.jpg";
            SaveToolPicture(path, 64, 32);
            int exitCode = -1;
            // Its tag asks for a quarter turn, so Turn Upright has something to do.
            testsupport::RunTool(
                "exiftool",
                {"-q", "-overwrite_original", "-n", "-Orientation=6", QString::fromStdString(path)},
                &exitCode);
            ASSERT_EQ(exitCode, 0);
            const mode_t mode = place == Place::AnotherUsersPrivateFile    ? 0600
                                : place == Place::AnotherUsersReadOnlyFile ? 0444
                                                                           : 0644;
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            const bool theirs = place != Place::ReadOnlyFolder;
            if (theirs) {
                ASSERT_TRUE(testsupport::GiveToOwner(folder));
                ASSERT_TRUE(testsupport::GiveToOwner(path));
            }
            std::optional<testsupport::ReadOnlyFolder> locked;
            if (!theirs) {
                locked.emplace(folder);
                ASSERT_TRUE(locked->Holds());
            }
            const std::string before = testsupport::ReadWholeFile(path);

            // What the command must say of the file (nothing when it does its job).
            QvRotateFailure failure;
            failure.cause = QvRotateFailure::NotWritten;
            failure.error = theirs ? EACCES : CreateError(folder);
            if (place == Place::AnotherUsersPrivateFile)
                failure.cause = QvRotateFailure::Unreadable;
            const std::string refused = path + ": " + std::strerror(EPERM);
            std::vector<std::string> expected;
            mode_t modeAfter = mode;
            switch (command) {
                case ID_ROTATE_CW:
                    if (place == Place::AnotherUsersReadOnlyFile)
                        expected = {LoadResString(IDS_CONFIRM_CLEAR_READ_ONLY),
                                    FormatResString(IDS_BROWSER_TURN_FAILED,
                                                    FormatResString(IDS_TURN_FAILED_STILL_READ_ONLY,
                                                                    path, std::strerror(EPERM)))};
                    else
                        expected = {FormatResString(IDS_BROWSER_TURN_FAILED,
                                                    TurnFailureText(path, failure))};
                    break;
                case ID_BROWSER_AUTO_ROTATE:
                    if (place == Place::AnotherUsersReadOnlyFile)
                        expected = {LoadResString(IDS_CONFIRM_CLEAR_READ_ONLY),
                                    FormatResString(IDS_BROWSER_TURN_FAILED,
                                                    FormatResString(IDS_TURN_FAILED_STILL_READ_ONLY,
                                                                    path, std::strerror(EPERM)))};
                    else if (place == Place::AnotherUsersPrivateFile)
                        expected = {FormatResString(IDS_BROWSER_TURN_FAILED,
                                                    TurnFailureText(path, failure))};
                    else
                        expected = {FormatResString(IDS_AUTO_ROTATE_LEFT_TURNED,
                                                    TurnFailureText(path, failure))};
                    break;
                case ID_BROWSER_SET_READ_ONLY:
                    // Another user's read-only picture is read-only already.
                    if (place == Place::ReadOnlyFolder)
                        modeAfter = 0444;
                    else if (place != Place::AnotherUsersReadOnlyFile)
                        expected = {FormatResString(IDS_BROWSER_NOT_MADE_READ_ONLY, refused)};
                    break;
                case ID_BROWSER_CLEAR_READ_ONLY:
                    // The user's own picture has a write bit already: nothing to do.
                    if (theirs)
                        expected = {FormatResString(IDS_BROWSER_NOT_MADE_WRITABLE, refused)};
                    break;
            }

            browser->BrowseFolder(folder, false, "");
            ASSERT_TRUE(SpinUntil([&] { return browser->Thumbnails().Find(path) != nullptr; }));
            Select({path});
            std::vector<std::string> messages;
            const ScopedMessageBoxResponder answer = AnswerAll(IDYES, messages);
            {
                std::optional<testsupport::ActingAsAnotherUser> other;
                if (theirs) {
                    other.emplace();
                    ASSERT_TRUE(other->Holds());
                }
                ASSERT_TRUE(RunCommand(command));
                SpinUntil([&] { return messages.size() >= expected.size(); });
            }
            EXPECT_EQ(messages, expected);
            EXPECT_EQ(testsupport::ReadWholeFile(path), before);
            struct stat after
            {
            };
            ASSERT_EQ(::stat(path.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode & 07777, modeAfter);
            EXPECT_EQ(after.st_uid, theirs ? testsupport::kOwnerUser : 0u);
            locked.reset();
            std::set<std::string> left;
            for (const auto& entry : fs::directory_iterator(folder))
                left.insert(entry.path().filename());
            EXPECT_EQ(left, std::set<std::string>{"picture.jpg"});
        }
    }
    Browse();
}

// Run by the test below with the pictures on a file system of 1 MB that is full: the turned
// picture cannot be written, which is said as such, and the picture is left as it was.
TEST_F(BrowserToolCommandsTest, DISABLED_TurningOnAFullDiskSaysTheDiskIsFull)
{
    const char* small = std::getenv("LUMBRA_TEST_SMALL_DISK");
    ASSERT_NE(small, nullptr);
    const std::string folder = std::string(small) + "/pics/";
    fs::create_directories(folder);
    const std::string path = folder + "wide.jpg";
    SaveToolPicture(path, 640, 480);
    const std::string before = testsupport::ReadWholeFile(path);
    {
        std::ofstream filler(folder + "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }
    browser->BrowseFolder(folder, false, "");
    ASSERT_TRUE(SpinUntil([&] { return browser->Thumbnails().Find(path) != nullptr; }));
    Select({path});
    std::vector<std::string> messages;
    const ScopedMessageBoxResponder answer = AnswerAll(IDNO, messages);
    ASSERT_TRUE(RunCommand(ID_ROTATE_CW));
    ASSERT_TRUE(SpinUntil([&] { return !messages.empty(); }));
    QvRotateFailure full;
    full.error = ENOSPC;
    EXPECT_EQ(messages, std::vector<std::string>{
                            FormatResString(IDS_BROWSER_TURN_FAILED, TurnFailureText(path, full))});
    EXPECT_EQ(testsupport::ReadWholeFile(path), before);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.insert(entry.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"filler", "wide.jpg"}));
}

TEST_F(BrowserToolCommandsTest, TurningOnAFullDiskSaysTheDiskIsFull)
{
    REQUIRE_TOOL("unshare");
    EXPECT_TRUE(testsupport::PassesOnASmallDisk(
        "BrowserToolCommandsTest.DISABLED_TurningOnAFullDiskSaysTheDiskIsFull", 120000));
}

// Pictures reached through links turn where they lie: Turn Right, Turn Upright and its
// compressed-again fallback change the picture each link names, and the links stay links.
TEST_F(BrowserToolCommandsTest, TurningPicturesThroughLinksTurnsThePicturesTheyName)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("identify");
    const std::string elsewhere = root + "elsewhere/";
    fs::create_directories(elsewhere);
    const std::string right = elsewhere + "right.jpg";
    const std::string upright = elsewhere + "upright.jpg";
    const std::string odd = elsewhere + "odd.jpg";
    SaveToolPicture(right, 64, 32);
    SaveToolPicture(upright, 64, 32);
    // Sides that are not whole blocks: only compressing again turns it.
    jpegtest::WriteFile(odd, jpegtest::Encode(72, 40, jpegtest::Sampling::S420, 90));
    for (const std::string& path : {upright, odd}) {
        int exitCode = -1;
        testsupport::RunTool("exiftool",
                             {"-q", "-overwrite_original", "-n", "-Orientation=6", "-Make=Maker",
                              QString::fromStdString(path)},
                             &exitCode);
        ASSERT_EQ(exitCode, 0);
    }
    for (const std::string& path : {right, upright, odd})
        fs::create_symlink(path, pics + fs::path(path).filename().string());
    browser->RefreshView();
    ASSERT_TRUE(SpinUntil([&] { return browser->Thumbnails().Find(pics + "odd.jpg") != nullptr; }));

    Select({pics + "right.jpg"});
    ASSERT_TRUE(RunCommand(ID_ROTATE_CW));

    Select({pics + "upright.jpg", pics + "odd.jpg"});
    ScopedMessageBoxResponder yes([](const MessageBoxRequest&) {
        return MessageBoxResponse{IDYES, false};
    });
    ModalDialogDriver quality({AcceptDialog});
    ASSERT_TRUE(RunCommand(ID_BROWSER_AUTO_ROTATE));

    const std::pair<std::string, const char*> turned[] = {
        {right, "32 64"}, {upright, "32 64"}, {odd, "40 72"}};
    for (const auto& [path, size] : turned) {
        SCOPED_TRACE(path);
        const std::string link = pics + fs::path(path).filename().string();
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), fs::path(path));
        EXPECT_EQ(
            testsupport::RunTool("identify", {"-format", "%w %h", QString::fromStdString(path)}),
            size);
    }
    for (const std::string& path : {upright, odd})
        EXPECT_EQ(testsupport::RunTool("exiftool", {"-s3", "-n", "-Orientation", "-Make",
                                                    QString::fromStdString(path)}),
                  "1\nMaker\n");
    // Nothing else was made beside the pictures.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 3);
}

// Turning pictures that are not quite the user's own: another user's picture in a group-shared
// folder keeps its owner, group and mode (root's browser here, as with sudo -E), and a picture
// with a second name (a hard link) is turned under both names.
TEST_F(BrowserToolCommandsTest, TurnedPicturesKeepTheirOwnerGroupModeAndSecondNames)
{
    REQUIRE_TOOL("identify");
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make pictures of other users";
    const std::string shared = pics + "shared/";
    fs::create_directories(shared);
    ASSERT_EQ(::chown(shared.c_str(), 4243, 4242), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0775), 0);
    const std::string others = shared + "others.jpg";
    const std::string linked = shared + "linked.jpg";
    const std::string second = root + "second name.jpg";
    SaveToolPicture(others, 64, 32);
    SaveToolPicture(linked, 64, 32);
    ASSERT_EQ(::chown(others.c_str(), 4243, 4242), 0);
    ASSERT_EQ(::chmod(others.c_str(), 0664), 0);
    ASSERT_EQ(::chmod(linked.c_str(), 0640), 0);
    ASSERT_EQ(::link(linked.c_str(), second.c_str()), 0);
    struct stat before[2] = {};
    ASSERT_EQ(::stat(others.c_str(), &before[0]), 0);
    ASSERT_EQ(::stat(linked.c_str(), &before[1]), 0);

    browser->BrowseFolder(shared, false, "");
    ASSERT_TRUE(SpinUntil([&] { return browser->Thumbnails().Find(linked) != nullptr; }));
    Select({others, linked});
    ASSERT_TRUE(RunCommand(ID_ROTATE_CW));

    const std::string pictures[] = {others, linked};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(pictures[i]);
        struct stat after = {};
        ASSERT_EQ(::stat(pictures[i].c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, before[i].st_uid);
        EXPECT_EQ(after.st_gid, before[i].st_gid);
        EXPECT_EQ(after.st_mode, before[i].st_mode);
        EXPECT_EQ(testsupport::RunTool("identify",
                                       {"-format", "%w %h", QString::fromStdString(pictures[i])}),
                  "32 64");
    }
    EXPECT_EQ(
        testsupport::RunTool("identify", {"-format", "%w %h", QString::fromStdString(second)}),
        "32 64");
    struct stat secondAfter = {};
    ASSERT_EQ(::stat(second.c_str(), &secondAfter), 0);
    EXPECT_EQ(secondAfter.st_nlink, 2u);
    // Nothing else was left beside the pictures.
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 2);
}

// A folder the browser shows loses what killed saves left in it; a file a writer of this
// process is still making stays.
TEST_F(BrowserToolCommandsTest, ShowingAFolderRemovesWhatKilledSavesLeftThere)
{
    const std::string dead = testsupport::DeadWriterTemporary(pics + "a.jpg");
    ASSERT_FALSE(dead.empty());
    platform::AtomicFile live(pics + "b.jpg", platform::Links::Replace);
    ASSERT_TRUE(live.Open());
    browser->BrowseFolder(pics + "sub/", false, "");
    ASSERT_TRUE(SpinUntil([&] { return browser->GetCurrentFolder() == pics + "sub/"; }));
    EXPECT_TRUE(fs::exists(dead));
    Browse();
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live.TemporaryPath()));
    live.Discard();
}

TEST_F(BrowserToolCommandsTest, ExternalEditorGetsEachSelectedPathAsOneArgument)
{
    const std::vector<std::string> files = {pics + "a b.jpg", pics + "it's \"q\".jpg",
                                            pics + "c;$(x).jpg"};
    for (const std::string& file : files) SaveToolPicture(file);
    const std::string output = root + "argv.txt";
    SetEditors({FakeEditor("fake-editor", output)});
    browser->RefreshView();
    ASSERT_TRUE(SpinUntil([&] { return browser->Thumbnails().Find(files[2]) != nullptr; }));
    Select({files.begin(), files.end()});

    ASSERT_TRUE(ClickMenuItem(*browser, 32979));
    ASSERT_TRUE(SpinUntil([&] { return fs::exists(output); }));
    const std::vector<std::string> lines = ReadLines(output);
    ASSERT_EQ(lines.size(), 4u);
    // Started in the first file's folder, with exactly the three paths.
    EXPECT_EQ(lines[0] + "/", pics);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              browser->GetSelectedFiles());
    EXPECT_EQ(std::set<std::string>(lines.begin() + 1, lines.end()),
              std::set<std::string>(files.begin(), files.end()));
}

TEST_F(BrowserToolCommandsTest, EditorThatCannotStartSays5040)
{
    SetEditors({root + "no-such-editor"});
    Select({pics + "a.jpg"});
    std::vector<std::string> messages;
    const ScopedMessageBoxResponder answer = AnswerAll(IDOK, messages);
    ASSERT_TRUE(ClickMenuItem(*browser, 32979));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], LoadResString(IDS_VIEWER_EDITOR_START_FAILED));
}

// Set as Wallpaper from the menu: each picture is put up under a bitmap of a new name (the
// desktop changes its picture only when the name changes) and the one before goes; a picture
// that cannot be read and a desktop that refuses are told, and the wallpaper shown stays.
TEST_F(BrowserToolCommandsTest, SetAsWallpaperFromTheMenuTellsWhatHappened)
{
    testsupport::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
    std::vector<std::string> messages;
    ScopedMessageBoxResponder answer([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{
            request.text == LoadResString(IDS_BROWSER_WALLPAPER_SET) ? IDYES : IDOK, false};
    });
    auto putUp = [&](const std::string& file) {
        messages.clear();
        Select({file});
        return ClickMenuItem(*browser, ID_BROWSER_WALLPAPER);
    };

    ASSERT_TRUE(putUp(pics + "a.jpg"));
    std::string first;
    ASSERT_TRUE(SpinUntil([&] { return !(first = GetWallpaperFilePath()).empty(); }));
    ASSERT_TRUE(fs::exists(first));
    ASSERT_TRUE(putUp(pics + "b.jpg"));
    std::string second;
    ASSERT_TRUE(SpinUntil([&] { return (second = GetWallpaperFilePath()) != first; }));
    EXPECT_TRUE(fs::exists(second));
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(messages, std::vector<std::string>{LoadResString(IDS_BROWSER_WALLPAPER_SET)});

    // A picture that cannot be read: said, nothing changed.
    std::ofstream(pics + "broken.jpg") << "not a picture";
    Browse();
    ASSERT_TRUE(putUp(pics + "broken.jpg"));
    ASSERT_TRUE(SpinUntil([&] { return messages.size() == 2; }));
    EXPECT_EQ(messages[1], FormatResString(IDS_WALLPAPER_NOT_LOADED, pics + "broken.jpg"));

    // A desktop whose tool is not there (no xfconf-query here) refuses: said, and no bitmap
    // is left behind.
    {
        testsupport::ScopedEnv xfce("XDG_CURRENT_DESKTOP", "XFCE");
        ASSERT_TRUE(putUp(pics + "a.jpg"));
        ASSERT_TRUE(SpinUntil([&] { return messages.size() == 2; }));
        EXPECT_EQ(messages[1], LoadResString(IDS_WALLPAPER_REFUSED));
    }
    EXPECT_EQ(GetWallpaperFilePath(), second);
    std::vector<std::string> bitmaps;
    for (const auto& entry : fs::directory_iterator(fs::path(second).parent_path()))
        if (entry.path().extension() == ".bmp") bitmaps.push_back(entry.path().string());
    EXPECT_EQ(bitmaps, std::vector<std::string>{second});
}

TEST_F(BrowserToolCommandsTest, WithoutAnEditorYesOpensTheEditorsPage)
{
    const std::string output = root + "argv.txt";
    const std::string editor = FakeEditor("fake-editor", output);
    std::vector<int> built;
    bool addEditor = false;
    RegisterPreferencePage(
        900101, [&] { return std::make_unique<SettingPage>(built, 1, "", "", ""); }, 1);
    RegisterPreferencePage(
        900102,
        [&] {
            return std::make_unique<SettingPage>(built, 2, "Image Browser",
                                                 addEditor ? "Image Editor 0" : "", editor);
        },
        2);
    SetEditors({});
    Select({pics + "a.jpg"});
    std::vector<std::string> messages;
    const ScopedMessageBoxResponder yes = AnswerAll(IDYES, messages);
    auto okOnSheet = [] {
        return ModalDialogDriver({[](QWidget* window) {
            auto* sheet = qobject_cast<CSAPrefsDialog*>(window);
            if (!sheet) return false;
            sheet->accept();
            return true;
        }});
    };

    // No editor added on the page: the command ends quietly after the sheet.
    {
        ModalDialogDriver driver = okOnSheet();
        ASSERT_TRUE(ClickMenuItem(*browser, 32873));
        EXPECT_EQ(driver.Done(), 1u);
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], LoadResString(IDS_VIEWER_NO_EDITOR_QUESTION));
    EXPECT_EQ(built, std::vector<int>{2});
    EXPECT_FALSE(fs::exists(output));

    // An editor added there runs at once with the selection.
    addEditor = true;
    built.clear();
    messages.clear();
    {
        ModalDialogDriver driver = okOnSheet();
        ASSERT_TRUE(ClickMenuItem(*browser, 32873));
        EXPECT_EQ(driver.Done(), 1u);
    }
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(built, std::vector<int>{2});
    ASSERT_TRUE(SpinUntil([&] { return fs::exists(output); }));
    EXPECT_EQ(ReadLines(output).back(), pics + "a.jpg");
}

TEST_F(BrowserToolCommandsTest, EditorsMenuShowsNoneOneOrSeveralEditors)
{
    const QString openWith = QString::fromStdString(LoadResString(IDS_OPEN_WITH));
    QMenu* menu = browser->BrowserMenu();
    EXPECT_EQ(FindMenuCommand(menu, 33017), nullptr) << "the anchor gives way to the entry";

    SetEditors({});
    QAction* none = FindMenuCommand(menu, 32873);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), openWith + "...");

    SetEditors({"/usr/bin/gimp"});
    EXPECT_EQ(FindMenuCommand(menu, 32873), nullptr);
    QAction* one = FindMenuCommand(menu, 32979);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->text(), openWith + " gimp");
    EXPECT_EQ(browser->ToolCommands().EditorsMenu(), nullptr);

    SetEditors({"/usr/bin/gimp", "/opt/krita/bin/krita", "/usr/local/bin/darktable"});
    QMenu* several = browser->ToolCommands().EditorsMenu();
    ASSERT_NE(several, nullptr);
    EXPECT_EQ(several->title(), openWith);
    QStringList texts;
    std::vector<int> commands;
    for (QAction* item : several->actions()) {
        texts << item->text();
        commands.push_back(MenuItemCommand(item));
    }
    EXPECT_EQ(texts, (QStringList{"gimp", "krita", "darktable"}));
    EXPECT_EQ(commands, (std::vector<int>{32979, 32980, 32981}));
    // The entry stands at one place: the single-editor item is gone.
    QMenu* holder = nullptr;
    ASSERT_NE(FindMenuCommand(menu, 32979, &holder), nullptr);
    EXPECT_EQ(holder, several);

    // Chosen through the menu as the user does, the third editor is the one that runs.
    const std::string output = root + "third.txt";
    SetEditors({root + "missing-1", root + "missing-2", FakeEditor("third", output)});
    Select({pics + "b.jpg"});
    ASSERT_TRUE(ClickMenuItem(*browser, 32981));
    ASSERT_TRUE(SpinUntil([&] { return fs::exists(output); }));
    EXPECT_EQ(ReadLines(output).back(), pics + "b.jpg");
}

TEST_F(BrowserToolCommandsTest, MailWithoutAWayToSendAsksFirst)
{
    std::vector<std::vector<std::string>> mailed;
    GetAppLinks().sendMail = [&](QWidget*, const std::vector<std::string>& files) {
        mailed.push_back(files);
    };
    std::vector<int> built;
    RegisterPreferencePage(
        900106,
        [&] {
            return std::make_unique<SettingPage>(built, 6, "Mail", "Server", "smtp.example.org");
        },
        6);
    Select({pics + "a.jpg"});
    int button = IDNO;
    std::vector<std::string> messages;
    // The answer changes as the test goes on.
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{button, false};
    });

    ASSERT_TRUE(ClickMenuItem(*browser, 32900));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], LoadResString(IDS_BROWSER_MAIL_NO_SERVER));
    EXPECT_TRUE(mailed.empty());

    // Yes opens the mail page; a server set there lets the mail dialog open with the files.
    button = IDYES;
    {
        ModalDialogDriver driver({[](QWidget* window) {
            auto* sheet = qobject_cast<CSAPrefsDialog*>(window);
            if (sheet) sheet->accept();
            return sheet != nullptr;
        }});
        ASSERT_TRUE(ClickMenuItem(*browser, 32900));
    }
    EXPECT_EQ(built, std::vector<int>{6});
    ASSERT_EQ(mailed.size(), 1u);
    EXPECT_EQ(mailed[0], std::vector<std::string>{pics + "a.jpg"});

    // With a server set nothing is asked.
    messages.clear();
    ASSERT_TRUE(ClickMenuItem(*browser, 32900));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(mailed.size(), 2u);
}

TEST_F(BrowserToolCommandsTest, AlbumToolsAreHandedTheAlbumsFiles)
{
    std::vector<std::vector<std::string>> printed;
    GetAppLinks().runPrintWizard = [&](const std::vector<std::string>& files, QWidget*) {
        printed.push_back(files);
    };
    std::vector<std::string> galleryNames;
    GetAppLinks().runWebWizard = [&](QWidget*, const std::vector<std::string>&,
                                     const std::string& name) { galleryNames.push_back(name); };
    fs::create_directories(root + "other");
    SaveToolPicture(root + "other/c.jpg");

    struct Case
    {
        std::vector<std::string> album;
        std::vector<std::string> printed;  // the print wizard gets the pictures only
        std::string galleryName;           // only when every entry lies in one folder
    };
    const Case cases[] = {
        {{pics + "a.jpg", pics + "m.avi", pics + "b.jpg"},
         {pics + "a.jpg", pics + "b.jpg"},
         "pics"},
        {{pics + "m.avi"}, {}, "pics"},
        {{pics + "a.jpg", root + "other/c.jpg"}, {pics + "a.jpg", root + "other/c.jpg"}, ""},
    };
    for (const Case& test : cases) {
        browser->ClearAlbum();
        for (const std::string& path : test.album)
            ASSERT_TRUE(browser->AddFileToCurrentAlbum(path)) << path;
        printed.clear();
        galleryNames.clear();
        ASSERT_TRUE(ClickMenuItem(*browser, 33021));
        ASSERT_TRUE(ClickMenuItem(*browser, 32970));
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0], test.printed);
        EXPECT_EQ(galleryNames, std::vector<std::string>{test.galleryName});
    }
}

TEST_F(BrowserToolCommandsTest, AToolThatIsNotBuiltSaysSoAndAsksNothing)
{
    std::vector<std::string> messages;
    const ScopedMessageBoxResponder responder = AnswerAll(IDYES, messages);
    // An empty album would offer to take the selection first: the missing tool comes before.
    Select({pics + "a.jpg"});
    ASSERT_TRUE(ClickMenuItem(*browser, 33040));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(LoadResString(IDS_BROWSER_FEATURE_BURN)), std::string::npos);
    EXPECT_TRUE(browser->Albums().IsAlbumEmpty());
}

}  // namespace

namespace {

// The small actions that start other programs: each gets its arguments as argv entries.
TEST_F(BrowserToolCommandsTest, SmallActionsStartTheirProgramsWithArgv)
{
    struct Started
    {
        std::string program;
        std::vector<std::string> arguments;
        std::string folder;
    };
    std::vector<Started> started;
    SetToolProgramStarter([&](const std::string& program, const std::vector<std::string>& args,
                              const std::string& folder) {
        started.push_back({program, args, folder});
        return true;
    });
    std::vector<std::string> messages;
    const ScopedMessageBoxResponder responder = AnswerAll(IDOK, messages);

    // Settings archive: told first, then our own program in its folder with "/export".
    ASSERT_TRUE(ClickMenuItem(*browser, 33049));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], LoadResString(IDS_BROWSER_SETTINGS_ARCHIVE));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, platform::ProgramPath());
    EXPECT_EQ(started[0].arguments, std::vector<std::string>{"/export"});
    EXPECT_EQ(started[0].folder, platform::ProgramFolder());

    // The context folder in the file manager; an offline volume has no folder to show.
    browser->SetFolderContext(pics);
    browser->RunCommand(33005);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1].program, pics);
    EXPECT_TRUE(started[1].arguments.empty());
    browser->SetFolderContext("987:EOS_DIGITAL:/DCIM/");
    browser->RunCommand(33005);
    EXPECT_EQ(started.size(), 2u);
    EXPECT_EQ(messages.size(), 2u);
    SetToolProgramStarter(nullptr);
}

// The print service's page comes from the settings: a web address is opened, anything else
// (a program, a local file) gives way to the built-in address, so a setting never starts a
// program.
TEST_F(BrowserToolCommandsTest, PrintOrderingOpensOnlyAWebPage)
{
    std::vector<std::string> started;
    SetToolProgramStarter(
        [&](const std::string& program, const std::vector<std::string>&, const std::string&) {
            started.push_back(program);
            return true;
        });
    ASSERT_TRUE(browser->AddFileToCurrentAlbum(pics + "a.jpg"));
    CqvApp* settings = CqvApp::Current();
    ASSERT_NE(settings, nullptr);
    for (const std::string& page : {std::string("/bin/true"), std::string("file:///bin/true"),
                                    std::string("https://prints.example/order")}) {
        SCOPED_TRACE(page);
        started.clear();
        WriteOption(BrowserToolOptions::kPrintOrderPage, page);
        browser->RunCommand(ID_BROWSER_ALBUM_PRINT_ORDER);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0], page.rfind("https://", 0) == 0
                                  ? page
                                  : std::string(BrowserToolOptions::kPrintOrderPage.defaultValue));
    }
    SetToolProgramStarter(nullptr);
}

// What the tool commands see of a window: an item list and the answers they ask for.
class CFakeToolHost final : public IToolCommandsHost
{
public:
    QWidget* Window() override { return nullptr; }
    CThumbnailList& Thumbnails() override { return list; }
    CImageView* CurrentView() const override { return nullptr; }
    std::vector<std::string> GetSelectedFiles() const override { return GetSelectedPaths(list); }
    std::string GetFirstSelectedFile() const override { return GetFirstSelectedPath(list); }
    bool IsImageSelection(bool single, bool) const override
    {
        return ::IsImageSelection(list, single);
    }
    bool IsVideoSelection(bool single, bool) const override
    {
        return ::IsSelectionOf(list, IsVideoFile, single);
    }
    void ClearSelection(bool) override { Select({}); }
    void OnSelectionChanged() override { ++selectionChanges; }
    void ForgetThumbnail(const std::string& path) override { forgotten.push_back(path); }
    std::shared_ptr<void> HoldViewRefresh() override { return nullptr; }
    void ClearPreview() override {}
    void ShowInPreview(const std::string&) override {}
    void WithAlbumFiles(const std::function<void(const std::vector<std::string>&)>& use) override
    {
        use(album);
    }
    bool GetAlbumFilesForCommand(std::vector<std::string>& files) override
    {
        files = album;
        return true;
    }
    std::vector<std::string> CurrentAlbumPaths() const override { return album; }
    void RefreshAlbum(bool) override {}
    void ViewFiles(const std::vector<std::string>& files, bool slideShow,
                   const std::string&) override
    {
        if (slideShow) shown = files;
    }
    std::string GetCurrentFolder() const override { return "/nowhere/"; }
    std::string ContextFolder() const override { return "/nowhere/"; }
    void GetWallpaperOptions(bool& enlarge, bool& stretch) const override
    {
        enlarge = false;
        stretch = true;
    }
    void CustomizeToolBar() override {}
    QMenu* BrowserMenu() const override { return nullptr; }
    void RunCommand(int) override {}

    void Select(const std::set<std::string>& paths)
    {
        const auto lock = list.Hold();
        for (const auto& item : list.ItemsLocked())
            item->m_selected = paths.count(item->m_path) > 0;
    }

    CThumbnailList list;
    std::vector<std::string> album;
    std::vector<std::string> shown;
    std::vector<std::string> forgotten;
    int selectionChanges = 0;
};

// The tool commands alone: the open-with rule follows the selection, the selection commands
// mark the items, and an album command is handed the host's album files.
TEST(BrowserToolCommands, OpenWithFollowsTheSelectionAndSelectionCommandsMarkTheItems)
{
    CFakeToolHost host;
    host.list.Add(kParentItemPath, true);
    host.list.Add("/nowhere/a.jpg", false);
    host.list.Add("/nowhere/m.avi", false);
    host.list.Add("/nowhere/notes.txt", false);
    CBrowserToolCommands tools(host);

    EXPECT_FALSE(tools.FollowSelectionForOpenWith());
    host.Select({"/nowhere/m.avi"});
    tools.SetOpenWithKind(2);
    EXPECT_TRUE(tools.FollowSelectionForOpenWith());
    EXPECT_EQ(tools.OpenWithKind(), 2);
    host.Select({"/nowhere/a.jpg"});
    EXPECT_TRUE(tools.FollowSelectionForOpenWith());
    EXPECT_EQ(tools.OpenWithKind(), 1);

    EXPECT_TRUE(tools.Run(ID_BROWSER_SELECT_ALL));
    EXPECT_EQ(host.GetSelectedFiles(),
              (std::vector<std::string>{"/nowhere/a.jpg", "/nowhere/m.avi", "/nowhere/notes.txt"}));
    EXPECT_TRUE(tools.Run(ID_BROWSER_SELECT_ALL_IMAGES));
    EXPECT_EQ(host.GetSelectedFiles(), std::vector<std::string>{"/nowhere/a.jpg"});
    EXPECT_EQ(host.selectionChanges, 2);

    host.album = {"/nowhere/a.jpg", "/nowhere/b.jpg"};
    EXPECT_TRUE(tools.Run(ID_BROWSER_ALBUM_SLIDESHOW));
    EXPECT_EQ(host.shown, host.album);
    EXPECT_FALSE(tools.Run(ID_DELETE));
}

}  // namespace
