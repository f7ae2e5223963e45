// The viewer's commands on the shown file as the user meets them in a shown viewer: turning a
// JPEG without loss (and, when the turn cannot be saved, telling why and turning only the display
// if the user asks), deleting to the trash or for good, saving and cutting out the crop
// selection, the crop overlay, the crop mouse and keys, the external editors and the windows of
// other subsystems. Files are checked
// with independent programs (jpegtran, djpeg, exiftool, identify).
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/AppLinks.h"
#include "imaging/jpeg/QvJpegTransform.h"
#include "main/core/ui/OptionsJpeg.h"
#include "main/core/ui/OutputFiles.h"
#include "main/core/ui/RectTracker.h"
#include "main/viewer/ui/tests/ViewerShowSupport.h"
#include "resources/TextIds.h"
#include "testsupport/AnotherUser.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/ReadOnlyFolder.h"
#include "testsupport/SmallDisk.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

using viewertest::SpinUntil;

// Runs a program without a shell; its standard output, or nullopt when it failed.
std::optional<QByteArray> RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

QByteArray ReadAll(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The decoded pixels of a JPEG file by djpeg, as a binary PPM.
QByteArray DecodedPixels(const std::string& path)
{
    return RunTool("djpeg", {"-pnm", QString::fromStdString(path)}).value_or(QByteArray());
}

// A few EXIF values as exiftool reads them.
QByteArray ExifSummary(const std::string& path)
{
    return RunTool("exiftool", {"-s3", "-Make", "-Model", "-DateTimeOriginal", "-Artist",
                                QString::fromStdString(path)})
        .value_or(QByteArray());
}

std::string IdentifySize(const std::string& path)
{
    const auto out = RunTool("identify", {"-format", "%w x %h", QString::fromStdString(path)});
    return out ? out->toStdString() : std::string();
}

// Answers the next save dialog with the file, choosing the type of the 1-based filter entry
// first (0 keeps the preselected one).
ModalDialogDriver::Step SaveAs(const std::string& path, int entry = 0)
{
    return [path, entry](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog) return false;
        if (entry > 0) dialog->selectNameFilter(dialog->nameFilters()[entry - 1]);
        dialog->selectFile(QString::fromStdString(path));
        static_cast<QDialog*>(dialog)->accept();
        return true;
    };
}

ModalDialogDriver::Step AcceptJpegOptions()
{
    return [](QWidget* window) {
        auto* options = qobject_cast<COptionsJPEG*>(window);
        if (!options) return false;
        options->accept();
        return true;
    };
}

// Makes a file immutable, which keeps even root from renaming or removing it, until Clear or
// the end of the object.
class ImmutableFile
{
public:
    explicit ImmutableFile(std::string path) : m_path(std::move(path)) {}
    ~ImmutableFile() { (void)Clear(); }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool Set() { return Change(true); }
    bool Clear() { return !m_set || Change(false); }

private:
    bool Change(bool on)
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        if (ok) m_set = on;
        return ok;
    }

    std::string m_path;
    bool m_set = false;
};

// The item of a menu (or of its sub-menus) that runs the command.
const QAction* FindCommand(const QMenu* menu, int command)
{
    for (const QAction* item : menu->actions()) {
        if (item->menu()) {
            if (const QAction* found = FindCommand(item->menu(), command)) return found;
        } else if (item->data().toInt() == command) {
            return item;
        }
    }
    return nullptr;
}

class ViewerCommandsTest : public viewertest::ViewerShowTest
{
protected:
    void SetUp() override
    {
        ViewerShowTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
    }

    std::string Dir() const { return m_dir.path().toStdString(); }

    // A real photograph-like JPEG: a 64 x 48 colour gradient in 4:2:0 (16-pixel blocks) with
    // EXIF values and a thumbnail written by exiftool.
    std::string MakeCameraJpeg(const std::string& name, int width = 64, int height = 48)
    {
        const std::string path = Dir() + "/" + name;
        const QString size = QString("%1x%2").arg(width).arg(height);
        EXPECT_TRUE(RunTool("convert", {"-size", size, "gradient:red-blue", "-sampling-factor",
                                        "2x2", "-quality", "90", QString::fromStdString(path)}));
        EXPECT_TRUE(RunTool("exiftool", {"-q", "-overwrite_original", "-Make=Lumbra Test Camera",
                                         "-Model=Model 7", "-DateTimeOriginal=2024:05:06 07:08:09",
                                         "-Artist=Someone", QString::fromStdString(path)}));
        return path;
    }

    // The messages of one number shown so far.
    size_t MessagesWith(uint32_t textId) const
    {
        const std::string text = LoadResString(textId);
        size_t count = 0;
        for (const MessageBoxRequest& m : m_messages)
            if (m.text == text) ++count;
        return count;
    }

    // Answers every yes/no box with the button, recording them as the base responder does.
    void AnswerYesNo(int button)
    {
        m_answer.reset();  // the previous one puts back its own predecessor
        m_answer = std::make_unique<ScopedMessageBoxResponder>(
            [this, button](const MessageBoxRequest& request) {
                m_messages.push_back(request);
                MessageBoxResponse response;
                response.button = (request.style & MB_TYPEMASK) == MB_YESNO ? button : IDOK;
                return response;
            });
    }

    // Shows the files from the first and runs the steps in the shown viewer, then closes it.
    void InViewer(const std::vector<std::string>& files,
                  const std::function<void(CImageViewer&)>& steps)
    {
        bool ran = false;
        Show(files, files.front(), [&](CImageViewer& viewer) {
            ran = true;
            steps(viewer);
            if (viewer.isVisible()) viewer.CloseViewer();
        });
        EXPECT_TRUE(ran);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ScopedMessageBoxResponder> m_answer;
};

// ---- Rotation ----

// R and L turn the file as jpegtran does, keep its EXIF values and its modification time: the
// EXIF thumbnail written back after the turn must not make the picture look newly changed.
TEST_F(ViewerCommandsTest, RotatingAJpegTurnsTheFileWithoutLossAndKeepsItsExifAndTime)
{
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("jpegtran");
    REQUIRE_TOOL("djpeg");
    const struct
    {
        Qt::Key key;
        const char* degrees;
    } turns[] = {{Qt::Key_R, "90"}, {Qt::Key_L, "270"}};
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.degrees);
        const std::string path = MakeCameraJpeg(std::string("turn") + turn.degrees + ".jpg");
        const QByteArray exifBefore = ExifSummary(path);
        ASSERT_TRUE(exifBefore.contains("Lumbra Test Camera"));
        const std::string expected = Dir() + "/expected" + turn.degrees + ".jpg";
        ASSERT_TRUE(
            RunTool("jpegtran", {"-rotate", turn.degrees, "-copy", "all", "-outfile",
                                 QString::fromStdString(expected), QString::fromStdString(path)}));
        // A time well in the past, to the nanosecond, that no write of today can give.
        const timespec taken{1262401445, 123456789};  // 2010-01-02 03:04:05.123456789 UTC
        const timespec times[2] = {taken, taken};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

        InViewer({path}, [&](CImageViewer& viewer) {
            QTest::keyClick(&viewer, turn.key);
            ASSERT_NE(viewer.GetShownPicture(), nullptr);
            EXPECT_EQ(viewer.GetShownPicture()->width, 48);
            EXPECT_EQ(viewer.GetShownPicture()->height, 64);
        });

        EXPECT_EQ(IdentifySize(path), "48 x 64");
        const QByteArray pixels = DecodedPixels(path);
        ASSERT_FALSE(pixels.isEmpty());
        EXPECT_EQ(pixels, DecodedPixels(expected)) << "not the lossless turn jpegtran makes";
        EXPECT_EQ(ExifSummary(path), exifBefore);
        struct stat after
        {
        };
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mtim.tv_sec, taken.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, taken.tv_nsec);
    }
    EXPECT_EQ(MessagesWith(IDS_VIEWER_ROTATE_NOT_LOSSLESS), 0u);
}

// The turn chosen from the context menu runs on a worker: the window goes on with its timers
// (and painting) meanwhile, under the busy cursor, which goes once the turned file shows.
TEST_F(ViewerCommandsTest, TurningFromTheMenuShowsTheBusyCursorWhileTheWindowRuns)
{
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("exiftool");
    // Large enough that the turn lasts some event-loop rounds.
    const std::string path = MakeCameraJpeg("large.jpg", 2048, 1536);
    InViewer({path}, [&](CImageViewer& viewer) {
        const std::unique_ptr<QMenu> menu = viewer.BuildContextMenu();
        const QAction* item = FindCommand(menu.get(), ID_ROTATE_CW);
        ASSERT_NE(item, nullptr);
        int busyTicks = 0, ticks = 0;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            ++ticks;
            const QCursor* cursor = QGuiApplication::overrideCursor();
            if (cursor && cursor->shape() == Qt::WaitCursor) ++busyTicks;
        });
        watch.start();
        viewer.RunCommand(item->data().toInt());
        watch.stop();
        EXPECT_GT(busyTicks, 0) << "the window stood still during the turn (" << ticks
                                << " timer rounds, none under the busy cursor)";
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        ASSERT_NE(viewer.GetShownPicture(), nullptr);
        EXPECT_EQ(viewer.GetShownPicture()->width, 1536);
        EXPECT_EQ(viewer.GetShownPicture()->height, 2048);
    });
    EXPECT_EQ(IdentifySize(path), "1536 x 2048");
}

// A picture whose sides are not whole JPEG blocks (72 x 40 in 4:2:0) turns only by compressing
// it again, which the viewer asks about. What the window shows afterwards is what the file holds:
// No and a cancelled quality leave both as they were; Yes with a quality turns both.
TEST_F(ViewerCommandsTest, ATurnThatMustCompressAgainShowsOnlyWhatWasSaved)
{
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("identify");
    const struct
    {
        const char* what;
        int answer;
        bool acceptQuality;
        bool turned;
    } cases[] = {{"no", IDNO, false, false},
                 {"yes, quality cancelled", IDYES, false, false},
                 {"yes, quality chosen", IDYES, true, true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = MakeCameraJpeg("odd" + std::to_string(++n) + ".jpg", 72, 40);
        const QByteArray before = ReadAll(path);
        AnswerYesNo(c.answer);
        m_messages.clear();
        InViewer({path}, [&](CImageViewer& viewer) {
            ModalDialogDriver quality({[&c](QWidget* window) {
                auto* options = qobject_cast<COptionsJPEG*>(window);
                if (!options) return false;
                if (c.acceptQuality)
                    options->accept();
                else
                    options->reject();
                return true;
            }});
            QTest::keyClick(&viewer, Qt::Key_R);
            EXPECT_EQ(quality.Done(), c.answer == IDYES ? 1u : 0u);
            ASSERT_NE(viewer.GetShownPicture(), nullptr);
            EXPECT_EQ(viewer.GetShownPicture()->width, c.turned ? 40 : 72);
            EXPECT_EQ(viewer.GetShownPicture()->height, c.turned ? 72 : 40);
        });
        EXPECT_EQ(MessagesWith(IDS_VIEWER_ROTATE_NOT_LOSSLESS), 1u);
        if (c.turned) {
            EXPECT_EQ(IdentifySize(path), "40 x 72");
        } else {
            EXPECT_EQ(ReadAll(path), before);
        }
    }
}

// The reason the system gives for a new file in folder, as the turn's write there meets it.
int CreateError(const std::string& folder)
{
    const std::string probe = folder + "/probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    ::close(fd);
    ::unlink(probe.c_str());
    return 0;
}

// A turn that cannot be saved is told with the file's path and the system's reason, and the
// file stays byte for byte as it was, with nothing left beside it. Yes to the question shows the
// picture turned on the screen only; No shows what the file holds. None of these is a picture
// that cannot be turned without loss, so nobody is asked to compress it again.
TEST_F(ViewerCommandsTest, ATurnThatCannotBeSavedIsToldAndShownTurnedOnlyWhenTheUserAsks)
{
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("exiftool");
    if (::geteuid() != 0) GTEST_SKIP() << "gives a picture to another user, which needs root";
    enum class Place
    {
        ReadOnlyFile,
        FileSizeLimit,
        ReadOnlyFolder,
        AnotherUsersFile,
    };
    const struct
    {
        Place place;
        const char* name;
    } places[] = {{Place::ReadOnlyFile, "read-only-file"},
                  {Place::FileSizeLimit, "file-size-limit"},
                  {Place::ReadOnlyFolder, "read-only-folder"},
                  {Place::AnotherUsersFile, "another-users-file"}};
    // The other user reaches the pictures through the test's folder.
    ASSERT_EQ(::chmod(Dir().c_str(), 0755), 0);
    for (const auto& p : places) {
        for (const int answer : {IDYES, IDNO}) {
            const std::string folderName = std::string(p.name) + (answer == IDYES ? "-yes" : "-no");
            SCOPED_TRACE(folderName);
            const std::string folder = Dir() + "/" + folderName;
            ASSERT_TRUE(fs::create_directory(folder));
            const std::string path = MakeCameraJpeg(folderName + "/picture.jpg");
            QvRotateFailure failure;
            failure.cause = QvRotateFailure::NotWritten;
            std::optional<testsupport::ReadOnlyFolder> locked;
            switch (p.place) {
                case Place::ReadOnlyFile:
                    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
                    failure.cause = QvRotateFailure::ReadOnly;
                    break;
                case Place::FileSizeLimit:
                    failure.error = EFBIG;
                    break;
                case Place::ReadOnlyFolder:
                    locked.emplace(folder);
                    ASSERT_TRUE(locked->Holds());
                    failure.error = CreateError(folder);
                    ASSERT_NE(failure.error, 0);
                    break;
                case Place::AnotherUsersFile:
                    ASSERT_TRUE(testsupport::GiveToOwner(folder));
                    ASSERT_TRUE(testsupport::GiveToOwner(path));
                    failure.error = EACCES;
                    break;
            }
            const QByteArray before = ReadAll(path);
            ASSERT_FALSE(before.isEmpty());
            AnswerYesNo(answer);
            m_messages.clear();
            InViewer({path}, [&](CImageViewer& viewer) {
                ModalDialogDriver driver({AcceptJpegOptions()});
                {
                    std::optional<testsupport::FileSizeLimit> full;
                    if (p.place == Place::FileSizeLimit) full.emplace(512);
                    std::optional<testsupport::ActingAsAnotherUser> other;
                    if (p.place == Place::AnotherUsersFile) {
                        other.emplace();
                        ASSERT_TRUE(other->Holds());
                    }
                    QTest::keyClick(&viewer, Qt::Key_L);  // a quarter turn counter-clockwise
                }
                ASSERT_NE(viewer.GetShownPicture(), nullptr);
                EXPECT_EQ(viewer.GetShownPicture()->width, answer == IDYES ? 48 : 64);
                EXPECT_EQ(viewer.GetShownPicture()->height, answer == IDYES ? 64 : 48);
                EXPECT_EQ(viewer.GetShownPath(), path);
                EXPECT_EQ(driver.Done(), 0u);
            });
            locked.reset();
            const std::string told = TurnFailureText(path, failure);
            const auto asked = std::find_if(m_messages.begin(), m_messages.end(), [](auto& m) {
                return (m.style & MB_TYPEMASK) == MB_YESNO;
            });
            ASSERT_NE(asked, m_messages.end());
            EXPECT_EQ(asked->text, FormatResString(IDS_VIEWER_ROTATE_NOT_SAVED, told));
            EXPECT_NE(asked->text.find(path), std::string::npos);
            if (failure.cause != QvRotateFailure::ReadOnly) {
                EXPECT_NE(asked->text.find(std::strerror(failure.error)), std::string::npos);
            }
            EXPECT_EQ(std::count_if(m_messages.begin(), m_messages.end(),
                                    [](auto& m) { return (m.style & MB_TYPEMASK) == MB_YESNO; }),
                      1);
            EXPECT_EQ(MessagesWith(IDS_VIEWER_ROTATE_NOT_LOSSLESS), 0u);
            EXPECT_EQ(ReadAll(path), before);
            for (const auto& entry : fs::directory_iterator(folder))
                EXPECT_EQ(entry.path(), fs::path(path)) << "left behind: " << entry.path();
        }
    }
}

// Run by the test below with the picture on a file system of 1 MB that is full: the turn is
// told as a full disk, and the picture and its folder stay as they were.
TEST_F(ViewerCommandsTest, DISABLED_TurningOnAFullDiskIsToldAndKeepsThePicture)
{
    const char* small = std::getenv("LUMBRA_TEST_SMALL_DISK");
    ASSERT_NE(small, nullptr);
    const std::string folder = std::string(small) + "/pics";
    fs::create_directories(folder);
    const std::string path = folder + "/wide.jpg";
    QImage picture(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "JPG", 90));
    const QByteArray before = ReadAll(path);
    {
        std::ofstream filler(folder + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }
    AnswerYesNo(IDNO);
    InViewer({path}, [&](CImageViewer& viewer) {
        QTest::keyClick(&viewer, Qt::Key_R);
        ASSERT_NE(viewer.GetShownPicture(), nullptr);
        EXPECT_EQ(viewer.GetShownPicture()->width, 640);
    });
    QvRotateFailure full;
    full.error = ENOSPC;
    size_t told = 0;
    for (const MessageBoxRequest& m : m_messages)
        told += m.text == FormatResString(IDS_VIEWER_ROTATE_NOT_SAVED, TurnFailureText(path, full));
    EXPECT_EQ(told, 1u);
    EXPECT_EQ(ReadAll(path), before);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.insert(entry.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"filler", "wide.jpg"}));
}

TEST_F(ViewerCommandsTest, TurningOnAFullDiskIsToldAndKeepsThePicture)
{
    REQUIRE_TOOL("unshare");
    EXPECT_TRUE(testsupport::PassesOnASmallDisk(
        "ViewerCommandsTest.DISABLED_TurningOnAFullDiskIsToldAndKeepsThePicture", 120000));
}

// ---- Deleting ----

TEST_F(ViewerCommandsTest, DeletingAskedAndConfirmedMovesTheFileToTheTrashAndShowsTheNext)
{
    const std::string a = MakePicture("a.jpg", 32, 32);
    const std::string b = MakePicture("b.jpg", 40, 32);
    const std::string c = MakePicture("c.jpg", 48, 32);
    AnswerYesNo(IDYES);
    const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files/b.jpg";
    InViewer({a, b, c}, [&](CImageViewer& viewer) {
        QTest::keyClick(&viewer, Qt::Key_Space);
        ASSERT_EQ(viewer.GetShownPath(), b);
        // The prefetch threads walk the list they were given: it must not change under them.
        const ViewerFileSnapshot before = viewer.m_files;
        QTest::keyClick(&viewer, Qt::Key_Delete);
        EXPECT_EQ(MessagesWith(IDS_VIEWER_DELETE_QUESTION), 1u);
        EXPECT_EQ(viewer.Files(), (std::vector<std::string>{a, c}));
        EXPECT_EQ(*before, (std::vector<std::string>{a, b, c}));
        EXPECT_NE(before.get(), viewer.m_files.get());
        EXPECT_EQ(viewer.GetShownPath(), c);
        EXPECT_EQ(viewer.CurrentIndex(), 1);
        EXPECT_TRUE(viewer.isVisible());
    });
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(trash));
    fs::remove(trash);
}

TEST_F(ViewerCommandsTest, DeletingTheLastEntryWrapsToTheFirstAndShiftDeletesForGood)
{
    const std::string a = MakePicture("a.jpg", 32, 32);
    const std::string b = MakePicture("b.jpg", 40, 32);
    AnswerYesNo(IDYES);
    const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files/b.jpg";
    fs::remove(trash);
    InViewer({a, b}, [&](CImageViewer& viewer) {
        QTest::keyClick(&viewer, Qt::Key_End);
        ASSERT_EQ(viewer.GetShownPath(), b);
        QTest::keyClick(&viewer, Qt::Key_Delete, Qt::ShiftModifier);
        EXPECT_EQ(viewer.Files(), std::vector<std::string>{a});
        EXPECT_EQ(viewer.GetShownPath(), a);
        EXPECT_EQ(viewer.CurrentIndex(), 0);
    });
    EXPECT_FALSE(fs::exists(b));
    EXPECT_FALSE(fs::exists(trash)) << "SHIFT deletes without the trash";
}

TEST_F(ViewerCommandsTest, DeletingForGoodAsksItsOwnQuestionRememberedApartFromTheTrashOne)
{
    const std::string a = MakePicture("a.jpg", 32, 32);
    const std::string b = MakePicture("b.jpg", 40, 32);
    const std::string c = MakePicture("c.jpg", 48, 32);
    const std::string d = MakePicture("d.jpg", 56, 32);
    const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files/";
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) fs::remove(trash + name);
    // Every question is answered Yes with "do not ask again" ticked (other boxes with OK).
    ScopedMessageBoxResponder yesForEver([this](const MessageBoxRequest& request) {
        const bool question = (request.style & MB_TYPEMASK) == MB_YESNO;
        if (question) m_messages.push_back(request);
        return question ? MessageBoxResponse{IDYES, true} : MessageBoxResponse{IDOK, false};
    });
    m_messages.clear();
    InViewer({a, b, c, d}, [&](CImageViewer& viewer) {
        QTest::keyClick(&viewer, Qt::Key_Delete);  // a, to the trash
        EXPECT_EQ(MessagesWith(IDS_VIEWER_DELETE_QUESTION), 1u);
        ASSERT_EQ(viewer.GetShownPath(), b);
        // The trash question's remembered answer does not cover deleting for good.
        QTest::keyClick(&viewer, Qt::Key_Delete, Qt::ShiftModifier);  // b, for good
        EXPECT_EQ(MessagesWith(IDS_VIEWER_DELETE_FOR_GOOD_QUESTION), 1u);
        ASSERT_EQ(viewer.GetShownPath(), c);
        // Both answers are remembered now: neither asks again.
        QTest::keyClick(&viewer, Qt::Key_Delete);  // c, to the trash
        ASSERT_EQ(viewer.GetShownPath(), d);
        QTest::keyClick(&viewer, Qt::Key_Delete, Qt::ShiftModifier);  // d, for good
        EXPECT_EQ(m_messages.size(), 2u);
        EXPECT_TRUE(viewer.Files().empty());
    });
    for (const MessageBoxRequest& m : m_messages) {
        EXPECT_EQ(m.icon, uint32_t(MB_ICONQUESTION));
        EXPECT_TRUE(m.checkBox);
    }
    ClumMessageBox::ForgetAnswer(5003);
    ClumMessageBox::ForgetAnswer(5004);
    for (const std::string& gone : {a, b, c, d}) EXPECT_FALSE(fs::exists(gone)) << gone;
    EXPECT_TRUE(fs::exists(trash + "a.jpg"));
    EXPECT_FALSE(fs::exists(trash + "b.jpg"));
    EXPECT_TRUE(fs::exists(trash + "c.jpg"));
    for (const char* name : {"a.jpg", "c.jpg"}) fs::remove(trash + name);
}

TEST_F(ViewerCommandsTest, DeletingDeclinedOrFailedKeepsTheEntryAndTheFile)
{
    const std::string a = MakePicture("a.jpg", 32, 32);
    const std::string b = MakePicture("b.jpg", 40, 32);
    // Declined.
    AnswerYesNo(IDNO);
    InViewer({a, b}, [&](CImageViewer& viewer) {
        QTest::keyClick(&viewer, Qt::Key_Delete);
        EXPECT_EQ(viewer.Files(), (std::vector<std::string>{a, b}));
        EXPECT_EQ(viewer.GetShownPath(), a);
    });
    EXPECT_TRUE(fs::exists(a));

    // Confirmed, but the file cannot be removed, neither to the trash nor for good: root too
    // is refused an immutable file.
    AnswerYesNo(IDYES);
    ImmutableFile locked(a);
    ASSERT_TRUE(locked.Set()) << "cannot make " << a << " immutable: " << std::strerror(errno);
    const QByteArray before = ReadAll(a);
    for (const Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
        m_messages.clear();
        QString error;
        InViewer({a, b}, [&](CImageViewer& viewer) {
            // The file operation reports its failure in a box of its own.
            ModalDialogDriver driver({[&](QWidget* window) {
                auto* box = qobject_cast<QMessageBox*>(window);
                if (!box) return false;
                error = box->text();
                box->accept();
                return true;
            }});
            QTest::keyClick(&viewer, Qt::Key_Delete, modifiers);
            EXPECT_EQ(viewer.Files(), (std::vector<std::string>{a, b}));
            EXPECT_EQ(viewer.GetShownPath(), a);
            EXPECT_TRUE(viewer.isVisible());
        });
        EXPECT_EQ(ReadAll(a), before);
        EXPECT_EQ(MessagesWith(modifiers == Qt::ShiftModifier ? IDS_VIEWER_DELETE_FOR_GOOD_QUESTION
                                                              : IDS_VIEWER_DELETE_QUESTION),
                  1u);
        EXPECT_TRUE(error.contains(QString::fromStdString(a))) << error.toStdString();
    }
    EXPECT_TRUE(locked.Clear());

    // A file gone before it could be deleted (another program took it) fails too.
    m_messages.clear();
    InViewer({a, b}, [&](CImageViewer& viewer) {
        fs::remove(a);
        ModalDialogDriver driver({[](QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (box) box->accept();
            return box != nullptr;
        }});
        QTest::keyClick(&viewer, Qt::Key_Delete);
        EXPECT_EQ(driver.Done(), 1u);
        EXPECT_EQ(viewer.Files(), (std::vector<std::string>{a, b}));
        EXPECT_EQ(viewer.GetShownPath(), a);
    });
}

TEST_F(ViewerCommandsTest, DeletingTheOnlyFileClosesTheViewer)
{
    const std::string a = MakePicture("only.jpg", 32, 32);
    AnswerYesNo(IDYES);
    bool closedByDelete = false;
    Show({a}, a, [&](CImageViewer& viewer) {
        QSignalSpy closed(&viewer, &CImageViewer::viewerClosed);
        QTest::keyClick(&viewer, Qt::Key_Delete);
        closedByDelete = closed.count() == 1;
        EXPECT_TRUE(viewer.Files().empty());
    });
    EXPECT_TRUE(closedByDelete);
    EXPECT_FALSE(IsViewerVisible());
    EXPECT_FALSE(fs::exists(a));
}

// ---- Saving the selection ----

TEST_F(ViewerCommandsTest, SavingTheSelectionKeepsItsLastColumnAndRow)
{
    REQUIRE_TOOL("identify");
    const std::string shown = MakePicture("shown.png", 64, 48);
    struct Case
    {
        const char* name;
        int entry;  // of the save filter: 1 BMP, 2 GIF, 3 JPEG, 4 PNG, 5 TIFF
        const char* written;
    };
    const Case cases[] = {
        {"cut.png", 4, "cut.png"},
        {"cut", 3, "cut.jpg"},  // a name without extension gets the type's
        {"cut.tiff", 5, "cut.tiff"},
        {"cut.dat", 1, "cut.dat.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = Dir() + "/" + c.name;
        const std::string written = Dir() + "/" + c.written;
        InViewer({shown}, [&](CImageViewer& viewer) {
            QTest::keyClick(&viewer, Qt::Key_X);  // crop mode
            ASSERT_TRUE(viewer.IsCropMode());
            // Columns 10 to 19 and rows 20 to 24, both ends inside.
            viewer.SetSelection(QRect(QPoint(10, 20), QPoint(19, 24)));
            ModalDialogDriver driver({SaveAs(target, c.entry), AcceptJpegOptions()});
            QTest::keyClick(&viewer, Qt::Key_Return);
            EXPECT_FALSE(viewer.IsCropMode()) << "a saved selection leaves crop mode";
        });
        EXPECT_EQ(IdentifySize(written), "10 x 5");
        EXPECT_EQ(MessagesWith(IDS_VIEWER_SAVE_SELECTION_FAILED), 0u);
    }
}

TEST_F(ViewerCommandsTest, ChoosingGifSavesNothingAndSaysSo)
{
    const std::string shown = MakePicture("shown.png", 64, 48);
    const std::string target = Dir() + "/cut.gif";
    InViewer({shown}, [&](CImageViewer& viewer) {
        QTest::keyClick(&viewer, Qt::Key_X);  // crop mode
        viewer.SetSelection(QRect(QPoint(10, 20), QPoint(19, 24)));
        ModalDialogDriver driver({SaveAs(target, 2)});
        QTest::keyClick(&viewer, Qt::Key_Return);
        EXPECT_TRUE(viewer.IsCropMode()) << "crop mode stays so the user can try again";
        EXPECT_FALSE(viewer.Selection().isEmpty());
    });
    EXPECT_FALSE(fs::exists(target));
    ASSERT_EQ(MessagesWith(IDS_VIEWER_SAVE_SELECTION_FAILED), 1u);
    for (const MessageBoxRequest& m : m_messages) {
        if (m.text == LoadResString(IDS_VIEWER_SAVE_SELECTION_FAILED)) {
            EXPECT_EQ(m.icon, uint32_t(MB_ICONSTOP));
        }
    }
}

TEST_F(ViewerCommandsTest, CuttingOutWithoutLossAlignsToTheBlocksAsJpegtranCrops)
{
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("jpegtran");
    REQUIRE_TOOL("djpeg");
    const std::string shown = MakeCameraJpeg("source.jpg");
    const QByteArray sourceBefore = ReadAll(shown);
    const std::string target = Dir() + "/cut";  // the extension is added
    InViewer({shown}, [&](CImageViewer& viewer) {
        QTest::keyClick(&viewer, Qt::Key_X);  // crop mode
        viewer.SetSelection(QRect(QPoint(10, 20), QPoint(30, 40)));
        viewer.RunCommand(ID_VIEWER_ALIGN_SELECTION);
        // 16-pixel blocks: the corner moves down onto the grid, the far edges out to it.
        EXPECT_EQ(viewer.Selection(), QRect(QPoint(0, 16), QPoint(31, 47)));
        viewer.SetSelection(QRect(QPoint(10, 20), QPoint(30, 40)));
        ModalDialogDriver driver({SaveAs(target)});
        QTest::keyClick(&viewer, Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_FALSE(viewer.IsCropMode());
    });
    const std::string written = target + ".jpg";
    const std::string expected = Dir() + "/expected.jpg";
    ASSERT_TRUE(
        RunTool("jpegtran", {"-crop", "32x32+0+16", "-outfile", QString::fromStdString(expected),
                             QString::fromStdString(shown)}));
    EXPECT_EQ(IdentifySize(written), "32 x 32");
    const QByteArray pixels = DecodedPixels(written);
    ASSERT_FALSE(pixels.isEmpty());
    EXPECT_EQ(pixels, DecodedPixels(expected));
    EXPECT_EQ(ReadAll(shown), sourceBefore);
}

// ---- The crop overlay, mouse and keys ----

TEST_F(ViewerCommandsTest, TheOverlayShadesAroundTheSelectionAndLabelsItsSizeWhenItFits)
{
    // One colour, saved without loss, so that every window pixel tells what was drawn on it.
    const std::string shown = MakePicture("shown.png", 40, 30, 200, 100, 50);
    InViewer({shown}, [&](CImageViewer& viewer) {
        QTest::keyClick(&viewer, Qt::Key_X);  // crop mode
        viewer.SetSelection(QRect(QPoint(10, 20), QPoint(19, 24)));

        // At zoom 1 the tracker is 10 x 5 window pixels: no room for the label, and corner
        // marks only.
        viewer.SetZoom(1.0);
        (void)viewer.grab();
        EXPECT_TRUE(viewer.CropLabelText().isEmpty());
        EXPECT_EQ(viewer.CropMarks().size(), 4u);

        // Large enough for the label and the edge-middle marks.
        const int zoom = std::min(viewer.width() / 40, viewer.height() / 30);
        ASSERT_GE(zoom, 10) << "the screen is too small for this test";
        viewer.SetZoom(zoom);
        const QImage window = viewer.grab().toImage();
        EXPECT_EQ(viewer.CropLabelText().toStdString(), "[10,20] (10 x 5)");
        std::vector<uint32_t> marks;
        for (const auto& [icon, place] : viewer.CropMarks()) marks.push_back(icon);
        std::sort(marks.begin(), marks.end());
        EXPECT_EQ(marks, (std::vector<uint32_t>{524, 525, 526, 527, 528, 529, 530, 531}));
        const CViewerGeometry& geo = viewer.Geometry();
        const QRect tracker(
            QPoint(int(geo.ImageToClientX(10)), int(geo.ImageToClientY(20))),
            QPoint(int(geo.ImageToClientX(20)) - 1, int(geo.ImageToClientY(25)) - 1));
        EXPECT_EQ(tracker.size(), QSize(10 * zoom, 5 * zoom));
        // The label stands in from the bottom-right corner by the handle size, so that no
        // handle and no mark covers its end.
        const QRect label = viewer.CropLabelRect();
        EXPECT_TRUE(tracker.contains(label));
        CRectTracker handles(QRect(tracker.topLeft(), tracker.size()),
                             CRectTracker::solidLine | CRectTracker::resizeInside);
        EXPECT_EQ(label.right(), tracker.right() - handles.m_nHandleSize);
        EXPECT_EQ(label.bottom(), tracker.bottom() - handles.m_nHandleSize);
        for (int handle = CRectTracker::hitTopLeft; handle <= CRectTracker::hitLeft; ++handle)
            EXPECT_FALSE(handles.HandleRect(handle).intersects(label)) << "handle " << handle;
        for (const auto& [icon, place] : viewer.CropMarks())
            EXPECT_FALSE(QRect(place, ResIconPixmap(icon).size()).intersects(label))
                << "mark " << icon;
        // Around the tracker the picture is darkened by half (above, beside and below it);
        // inside it, away from outline, marks and label, it is as it was.
        const QPoint around[] = {{tracker.center().x(), tracker.top() - 5},
                                 {tracker.left() - 5, tracker.center().y()},
                                 {tracker.right() + 5, tracker.center().y()},
                                 {tracker.center().x(), tracker.bottom() + 5}};
        for (const QPoint& at : around) {
            const QColor c = window.pixelColor(at);
            EXPECT_NEAR(c.red(), 100, 2) << at.x() << "," << at.y();
            EXPECT_NEAR(c.green(), 50, 2);
            EXPECT_NEAR(c.blue(), 25, 2);
        }
        EXPECT_EQ(window.pixelColor(tracker.left() + 30, tracker.top() + 20), QColor(200, 100, 50));

        // A tracker of exactly 50 pixels is too small for the edge-middle marks.
        viewer.SetZoom(5.0);
        viewer.SetSelection(QRect(QPoint(10, 5), QPoint(19, 24)));  // 50 x 100 window pixels
        (void)viewer.grab();
        EXPECT_EQ(viewer.CropMarks().size(), 4u);

        // Escape leaves crop mode: nothing is drawn any more.
        QTest::keyClick(&viewer, Qt::Key_Escape);
        EXPECT_FALSE(viewer.IsCropMode());
        EXPECT_TRUE(viewer.Selection().isEmpty());
        EXPECT_TRUE(viewer.isVisible()) << "the first Escape only leaves crop mode";
        (void)viewer.grab();
        EXPECT_TRUE(viewer.CropMarks().empty());
    });
}

void SendMouse(QWidget& widget, QEvent::Type type, QPoint at,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), button, buttons,
                      modifiers);
    QApplication::sendEvent(&widget, &event);
}

TEST_F(ViewerCommandsTest, DraggingInCropModeMakesMovesAndResizesTheSelectionInsideThePicture)
{
    const std::string shown = MakePicture("shown.png", 64, 48);
    InViewer({shown}, [&](CImageViewer& viewer) {
        QTest::keyClick(&viewer, Qt::Key_X);  // crop mode
        viewer.SetZoom(4.0);
        const CViewerGeometry& geo = viewer.Geometry();
        // The window point inside the picture pixel.
        auto client = [&](int x, int y) {
            return QPoint(int(geo.ImageToClientX(x)) + 1, int(geo.ImageToClientY(y)) + 1);
        };
        auto drag = [&](QPoint from, QPoint to) {
            SendMouse(viewer, QEvent::MouseButtonPress, from);
            SendMouse(viewer, QEvent::MouseMove, (from + to) / 2);
            SendMouse(viewer, QEvent::MouseMove, to);
            SendMouse(viewer, QEvent::MouseButtonRelease, to);
        };
        // A rubber band dragged up and to the left is normalised; both end pixels are inside.
        drag(client(30, 30), client(10, 5));
        EXPECT_EQ(viewer.Selection(), QRect(QPoint(10, 5), QPoint(30, 30)));
        // Inside the selection the drag moves it whole.
        drag(client(20, 20), client(25, 22));
        EXPECT_EQ(viewer.Selection(), QRect(QPoint(15, 7), QPoint(35, 32)));
        // The bottom-right handle resizes.
        const QPoint corner(int(geo.ImageToClientX(36)) - 2, int(geo.ImageToClientY(33)) - 2);
        drag(corner, corner + QPoint(4 * 4, 4 * 2));
        EXPECT_EQ(viewer.Selection(), QRect(QPoint(15, 7), QPoint(39, 34)));
        // A band dragged past the picture's edge stops at its last column and row.
        drag(client(50, 40), QPoint(viewer.width() - 1, viewer.height() - 1));
        EXPECT_EQ(viewer.Selection(), QRect(QPoint(50, 40), QPoint(63, 47)));
        // A click without a drag leaves no selection.
        drag(client(5, 5), client(5, 5));
        EXPECT_TRUE(viewer.Selection().isEmpty());
    });
}

TEST_F(ViewerCommandsTest, CropKeysMoveAndResizeTheSelectionAndEnterWithoutOneDoesNothing)
{
    const std::string shown = MakePicture("shown.png", 64, 48);
    InViewer({shown}, [&](CImageViewer& viewer) {
        QTest::keyClick(&viewer, Qt::Key_X);  // crop mode
        ASSERT_TRUE(viewer.IsCropMode());
        // Enter without a selection opens nothing and changes nothing.
        ModalDialogDriver driver({[](QWidget* window) {
            static_cast<QDialog*>(window)->reject();
            return true;
        }});
        QTest::keyClick(&viewer, Qt::Key_Return);
        QTest::keyClick(&viewer, Qt::Key_Return, Qt::ShiftModifier);
        viewertest::Spin(100);
        EXPECT_EQ(driver.Done(), 0u);
        EXPECT_TRUE(viewer.IsCropMode());
        EXPECT_TRUE(viewer.Selection().isEmpty());

        viewer.SetSelection(QRect(QPoint(10, 10), QPoint(19, 19)));
        struct Step
        {
            int key;
            Qt::KeyboardModifiers modifiers;
            QRect after;
        };
        const Step steps[] = {
            {Qt::Key_Right, Qt::NoModifier, QRect(QPoint(11, 10), QPoint(20, 19))},
            {Qt::Key_Up, Qt::NoModifier, QRect(QPoint(11, 9), QPoint(20, 18))},
            {Qt::Key_Right, Qt::ShiftModifier, QRect(QPoint(11, 9), QPoint(21, 18))},
            {Qt::Key_Up, Qt::ShiftModifier, QRect(QPoint(11, 9), QPoint(21, 17))},
            {Qt::Key_Left, Qt::NoModifier, QRect(QPoint(10, 9), QPoint(20, 17))},
        };
        for (const Step& s : steps) {
            QTest::keyClick(&viewer, Qt::Key(s.key), s.modifiers);
            EXPECT_EQ(viewer.Selection(), s.after) << s.key << " " << int(s.modifiers);
        }
        EXPECT_EQ(viewer.GetShownPath(), shown);
    });
}

// ---- External editors ----

TEST_F(ViewerCommandsTest, TheEditorGetsTheShownPathAsOneArgumentInTheFilesFolder)
{
    // Quotes, blanks and a name that is not UTF-8 (Latin-1) reach the editor as they stand.
    const std::string folder = Dir() + "/with \"quotes\" and blanks, caf\xe9";
    fs::create_directories(folder);
    const std::string shown = folder + "/it's a \"picture\" $HOME \xe9t\xe9.jpg";
    fs::copy_file(MakePicture("plain.jpg", 32, 32), shown);
    const std::string record = Dir() + "/record.txt";
    const std::string editor = Dir() + "/editor.sh";
    std::ofstream(editor) << "#!/bin/sh\n"
                          << "{ echo \"$#\"; pwd; for a in \"$@\"; do echo \"$a\"; done; } > '"
                          << record << ".part' && mv '" << record << ".part' '" << record << "'\n";
    fs::permissions(editor, fs::perms::owner_all);
    App().WriteProfileStdString("Image Browser", "Image Editor 0", "/no/such/editor");
    App().WriteProfileStdString("Image Browser", "Image Editor 1", editor);

    InViewer({shown}, [&](CImageViewer& viewer) {
        // The context menu offers both editors by name; the second one is chosen.
        const std::unique_ptr<QMenu> menu = viewer.BuildContextMenu();
        const QAction* second = FindCommand(menu.get(), ID_EDITOR_FIRST + 1);
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(second->text().contains("editor")) << second->text().toStdString();
        viewer.RunCommand(second->data().toInt());
        EXPECT_TRUE(SpinUntil([&] { return fs::exists(record); }, 10000));
        // The first editor cannot be started: said with a box that can be switched off.
        viewer.RunCommand(ID_EDITOR_FIRST);
        EXPECT_EQ(MessagesWith(IDS_VIEWER_EDITOR_START_FAILED), 1u);
    });
    std::ifstream in(record);
    std::string count, cwd, argument;
    std::getline(in, count);
    std::getline(in, cwd);
    std::getline(in, argument);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(cwd, folder);
    EXPECT_EQ(argument, shown);
    for (const MessageBoxRequest& m : m_messages) {
        if (m.text == LoadResString(IDS_VIEWER_EDITOR_START_FAILED)) {
            EXPECT_EQ(m.icon, uint32_t(MB_ICONEXCLAMATION));
            EXPECT_TRUE(m.checkBox);
        }
    }
    // Qt cannot remove what it cannot name.
    fs::remove_all(folder);
}

TEST_F(ViewerCommandsTest, WithoutAnEditorTheViewerOffersThePreferencesAndNoStartsNothing)
{
    const std::string shown = MakePicture("shown.jpg", 32, 32);
    InViewer({shown}, [&](CImageViewer& viewer) {
        viewer.RunCommand(ID_EDITOR_FIRST);
        EXPECT_TRUE(viewer.isVisible());
    });
    ASSERT_EQ(MessagesWith(IDS_VIEWER_NO_EDITOR_QUESTION), 1u);
    for (const MessageBoxRequest& m : m_messages) {
        if (m.text == LoadResString(IDS_VIEWER_NO_EDITOR_QUESTION)) {
            EXPECT_EQ(m.icon, uint32_t(MB_ICONQUESTION));
            EXPECT_FALSE(m.checkBox) << "the question is not remembered";
        }
    }
}

// ---- Windows of other subsystems ----

TEST_F(ViewerCommandsTest, MetadataWindowsGetTheShownFileAndTheFittingEntries)
{
    const std::string a = MakePicture("a.jpg", 32, 32);
    const std::string b = MakePicture("b.png", 32, 32);
    const std::string c = MakePicture("c.jpg", 32, 32);
    AppLinks& links = GetAppLinks();
    const AppLinks saved = links;
    std::string exifPath, iptcPath;
    std::vector<std::string> exifFiles, iptcFiles;
    links.showExifView = [&](const std::string& path, const std::vector<std::string>& files,
                             QWidget*) {
        exifPath = path;
        exifFiles = files;
    };
    links.showIptcSheet = [&](const std::string& path, const std::vector<std::string>& files,
                              QWidget*) {
        iptcPath = path;
        iptcFiles = files;
    };
    InViewer({a, b, c}, [&](CImageViewer& viewer) {
        QTest::keyClick(&viewer, Qt::Key_End);
        QTest::keyClick(&viewer, Qt::Key_T);
        QTest::keyClick(&viewer, Qt::Key_I, Qt::ControlModifier);
    });
    links = saved;
    EXPECT_EQ(exifPath, c);
    EXPECT_EQ(exifFiles, (std::vector<std::string>{a, c}));
    EXPECT_EQ(iptcPath, c);
    EXPECT_EQ(iptcFiles, (std::vector<std::string>{a, c}));
}

TEST_F(ViewerCommandsTest, UnsetLinksSayNotAvailableAndLeaveTheAlbumCommandsOff)
{
    const std::string a = MakePicture("a.jpg", 32, 32);
    InViewer({a}, [&](CImageViewer& viewer) {
        m_messages.clear();
        QTest::keyClick(&viewer, Qt::Key_T);
        QTest::keyClick(&viewer, Qt::Key_I, Qt::ControlModifier);
        QTest::keyClick(&viewer, Qt::Key_E);
        QTest::keyClick(&viewer, Qt::Key_P, Qt::ControlModifier);
        ASSERT_EQ(m_messages.size(), 4u);
        for (uint32_t feature : {IDS_VIEWER_FEATURE_EXIF_VIEW, IDS_VIEWER_FEATURE_IPTC_SHEET,
                                 IDS_VIEWER_FEATURE_ENHANCE, IDS_VIEWER_FEATURE_PRINT}) {
            const std::string name = LoadResString(feature);
            EXPECT_TRUE(
                std::any_of(m_messages.begin(), m_messages.end(),
                            [&](const MessageBoxRequest& m) { return m.text.rfind(name, 0) == 0; }))
                << name;
        }
        m_messages.clear();
        EXPECT_FALSE(viewer.IsCommandEnabled(ID_ALBUM_ADD_SELECTION));
        EXPECT_FALSE(viewer.IsCommandEnabled(ID_ALBUM_REMOVE_SELECTION));
        viewer.OnAddToAlbum();
        viewer.OnRemoveFromAlbum();
        EXPECT_TRUE(m_messages.empty());
    });
}

}  // namespace
