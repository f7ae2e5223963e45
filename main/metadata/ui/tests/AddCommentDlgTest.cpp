#include "main/metadata/ui/AddCommentDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/FileTimeKeeper.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/SampleClips.h"
#include "testsupport/ToolOutput.h"

namespace fs = std::filesystem;
using testsupport::JpegPictureData;
using testsupport::ReadWholeFile;
using testsupport::RunTool;

namespace {

// One tag as exiftool reads it back, raw and without the tag name.
std::string ExifTool(const std::string& path, const std::string& tag)
{
    return testsupport::ExifToolTag(path, tag, {"-b", "-n"});
}

timespec ModificationTime(const std::string& path)
{
    struct stat status
    {
    };
    stat(path.c_str(), &status);
    return status.st_mtim;
}

std::string LocalDate(time_t seconds)
{
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32] = {};
    strftime(text, sizeof(text), "%Y:%m:%d %H:%M:%S", &local);
    return text;
}

void SetOld(const std::string& path, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Records every message box and answers Yes to the question before writing.
struct Boxes
{
    std::vector<MessageBoxRequest> shown;
    int answer = IDYES;
    ScopedMessageBoxResponder responder{[this](const MessageBoxRequest& request) {
        shown.push_back(request);
        return MessageBoxResponse{(request.style & MB_TYPEMASK) == MB_OK ? IDOK : answer, false};
    }};
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const MessageBoxRequest& box : shown) count += box.text == text;
        return count;
    }
};

std::string Text(uint32_t id) { return ResText(id).toStdString(); }

QPlainTextEdit* Box(CAddCommentDlg& dialog)
{
    return FindControl<QPlainTextEdit>(&dialog, IDC_ADD_COMMENT_TEXT);
}

void Click(CAddCommentDlg& dialog, int id)
{
    QPushButton* button = FindControl<QPushButton>(&dialog, id);
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->isEnabled()) << id;
    button->click();
}

// The text a message box shows; empty for any other window.
std::string ShownText(QWidget* window)
{
    auto* label = FindControl<QLabel>(window, IDC_MESSAGEBOX_TEXT);
    return label ? label->text().toStdString() : std::string();
}

// The two ways a user backs out of a box without choosing a button.
void PressEscape(QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); }
void PressCloseBox(QWidget* window) { window->close(); }

class AddCommentDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("exiftool");
        REQUIRE_TOOL("jpegtran");
        ClumMessageBox::ForgetAnswer(IDS_EXIF_CONFIRM_WRITE);
    }

    std::string Copy(const std::string& fixture, const std::string& name = "")
    {
        const std::string source = testsupport::FixturePath(fixture);
        if (!fs::exists(source)) return {};
        const std::string target =
            m_dir.filePath(QString::fromStdString(name.empty() ? fixture : name)).toStdString();
        fs::copy_file(source, target, fs::copy_options::overwrite_existing);
        fs::permissions(target, fs::perms(0644));
        SetOld(target, 1'300'000'000);
        return target;
    }

    testsupport::EnglishTexts m_english;
    QTemporaryDir m_dir;
};

// Real camera pictures: the comment typed into the box is written after the question, read
// back by exiftool; the picture data and the file's time stay as they were.
TEST_F(AddCommentDlgTest, WritesCommentIntoCameraPicturesKeepingPictureAndTimes)
{
    const struct
    {
        const char* fixture;
        std::string comment;
    } cases[] = {
        {"Canon.jpg", "Harbour at dusk"},
        {"Nikon.jpg", "Ünïcode comment ✓"},
        {"Olympus.jpg", "line one\nline two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string path = Copy(c.fixture);
        REQUIRE_FIXTURE(testsupport::FixturePath(c.fixture));
        const std::string pictureBefore = JpegPictureData(path);
        const std::string makeBefore = ExifTool(path, "Make");
        const timespec timeBefore = ModificationTime(path);
        ASSERT_FALSE(pictureBefore.empty());

        Boxes boxes;
        CAddCommentDlg dialog(path, {path}, nullptr);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle().toStdString(), path);
        Box(dialog)->setPlainText(QString::fromStdString(c.comment));
        Click(dialog, IDOK);

        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(boxes.Count(Text(IDS_EXIF_CONFIRM_WRITE)), 1);
        EXPECT_EQ(boxes.shown.size(), 1u);
        std::string readBack = ExifTool(path, "UserComment");
        EXPECT_EQ(readBack, c.comment);
        EXPECT_EQ(JpegPictureData(path), pictureBefore);
        EXPECT_EQ(ExifTool(path, "Make"), makeBefore);
        EXPECT_EQ(ModificationTime(path).tv_sec, timeBefore.tv_sec);
    }
}

// Without a comment the box shows the placeholder; OK without editing writes nothing and asks
// nothing; answering No writes nothing either; emptying the box writes the file.
TEST_F(AddCommentDlgTest, PlaceholderUnchangedWritesNothingAndNoLeavesFileAlone)
{
    const std::string path = Copy("Canon.jpg");
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original -UserComment= '" + path + "'").c_str()),
              0);
    SetOld(path, 1'300'000'000);
    const std::string before = ReadWholeFile(path);
    {
        Boxes boxes;
        CAddCommentDlg dialog(path, {path}, nullptr);
        dialog.show();
        EXPECT_EQ(Box(dialog)->toPlainText().toStdString(), Text(IDS_EXIF_NO_COMMENT));
        Click(dialog, IDOK);
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(ReadWholeFile(path), before);
    }
    {
        Boxes boxes;
        boxes.answer = IDNO;
        CAddCommentDlg dialog(path, {path}, nullptr);
        dialog.show();
        Box(dialog)->setPlainText("not wanted");
        Click(dialog, IDOK);
        EXPECT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(ReadWholeFile(path), before);
    }
    {
        Boxes boxes;
        CAddCommentDlg dialog(path, {path}, nullptr);
        dialog.show();
        Box(dialog)->clear();
        Click(dialog, IDOK);
        EXPECT_EQ(boxes.Count(Text(IDS_EXIF_CONFIRM_WRITE)), 1);
        EXPECT_EQ(ExifTool(path, "UserComment"), "");
        EXPECT_EQ(JpegPictureData(path), JpegPictureData(testsupport::FixturePath("Canon.jpg")));
    }
}

// Previous and Next write the current file's change before moving; a current path that is not
// listed shows the first file.
TEST_F(AddCommentDlgTest, StepsWriteTheCurrentFileBeforeMoving)
{
    const std::string first = Copy("Canon.jpg", "a.jpg");
    const std::string second = Copy("Nikon.jpg", "b.jpg");
    REQUIRE_FIXTURE(testsupport::FixturePath("Nikon.jpg"));
    Boxes boxes;
    CAddCommentDlg dialog("/nowhere/x.jpg", {first, second}, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.CurrentPath(), first);
    EXPECT_FALSE(FindControl<QPushButton>(&dialog, IDC_ADD_COMMENT_PREVIOUS)->isEnabled());
    Box(dialog)->setPlainText("first picture");
    Click(dialog, IDC_ADD_COMMENT_NEXT);
    EXPECT_EQ(dialog.CurrentPath(), second);
    EXPECT_EQ(ExifTool(first, "UserComment"), "first picture");
    EXPECT_FALSE(FindControl<QPushButton>(&dialog, IDC_ADD_COMMENT_NEXT)->isEnabled());
    Box(dialog)->setPlainText("second picture");
    Click(dialog, IDC_ADD_COMMENT_PREVIOUS);
    EXPECT_EQ(ExifTool(second, "UserComment"), "second picture");
    EXPECT_EQ(Box(dialog)->toPlainText().toStdString(), "first picture");

    // Alt with the Next mnemonic steps on like the button.
    QTest::keyClick(Box(dialog), Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(dialog.CurrentPath(), second);
    QTest::keyClick(Box(dialog), Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(dialog.CurrentPath(), first);

    // Ctrl+A in the box selects the whole comment.
    Box(dialog)->moveCursor(QTextCursor::End);
    QTest::keyClick(Box(dialog), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Box(dialog)->textCursor().selectedText().toStdString(), "first picture");
}

// Escape and the close box, on the question before writing or on the window itself, never
// throw the typed comment away: the question before writing goes back to the window (and a
// ticked "Do not ask again" is not kept for it), the window's own question keeps it on No.
TEST_F(AddCommentDlgTest, EscapeAndTheCloseBoxNeverThrowTheTypedCommentAway)
{
    const std::string first = Copy("Canon.jpg", "a.jpg");
    const std::string second = Copy("Nikon.jpg", "b.jpg");
    REQUIRE_FIXTURE(testsupport::FixturePath("Nikon.jpg"));
    const std::string firstBefore = ReadWholeFile(first);
    const std::string secondBefore = ReadWholeFile(second);
    CAddCommentDlg dialog(first, {first, second}, nullptr);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    Box(dialog)->setPlainText("typed words");

    for (void (*leave)(QWidget*) : {PressEscape, PressCloseBox}) {
        for (const int button : {int(IDC_ADD_COMMENT_NEXT), int(IDOK)}) {
            std::string asked;
            ModalDialogDriver driver({[&](QWidget* box) {
                asked = ShownText(box);
                if (auto* check = FindControl<QCheckBox>(box, IDC_MESSAGEBOX_CHECK))
                    check->setChecked(true);
                leave(box);
                return true;
            }});
            Click(dialog, button);
            EXPECT_EQ(driver.Done(), 1u);
            EXPECT_EQ(asked, Text(IDS_EXIF_CONFIRM_WRITE));
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.CurrentPath(), first);
            EXPECT_EQ(Box(dialog)->toPlainText().toStdString(), "typed words");
            EXPECT_EQ(ClumMessageBox::GetRememberedAnswer(IDS_EXIF_CONFIRM_WRITE), 0);
        }
        // The window's own Escape and close box ask; backing out of that keeps everything.
        for (void (*closeWindow)(QWidget*) : {PressEscape, PressCloseBox}) {
            std::string asked;
            ModalDialogDriver driver({[&](QWidget* box) {
                asked = ShownText(box);
                leave(box);
                return true;
            }});
            closeWindow(&dialog);
            EXPECT_EQ(driver.Done(), 1u);
            EXPECT_EQ(asked, Text(IDS_COMMENT_DISCARD_ON_CLOSE));
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(Box(dialog)->toPlainText().toStdString(), "typed words");
        }
    }
    EXPECT_TRUE(ReadWholeFile(first) == firstBefore);
    EXPECT_TRUE(ReadWholeFile(second) == secondBefore);

    // Yes to the window's question closes it, still without writing.
    ModalDialogDriver yes({[](QWidget* box) {
        QTest::mouseClick(FindControl<QPushButton>(box, IDYES), Qt::LeftButton);
        return true;
    }});
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(yes.Done(), 1u);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(ReadWholeFile(first) == firstBefore);
}

// A write that fails (a full disk) names the file and the system's reason; the dialog stays on
// that file with the typed comment, and OK once there is room writes it.
TEST_F(AddCommentDlgTest, FailedWriteSaysWhyAndKeepsTheDialogWithTheComment)
{
    const std::string path = Copy("Canon.jpg");
    const std::string other = Copy("Nikon.jpg");
    REQUIRE_FIXTURE(testsupport::FixturePath("Nikon.jpg"));
    const std::string before = ReadWholeFile(path);
    Boxes boxes;
    CAddCommentDlg dialog(path, {path, other}, nullptr);
    dialog.show();
    Box(dialog)->setPlainText("kept through the failure");
    for (const int button : {int(IDC_ADD_COMMENT_NEXT), int(IDOK)}) {
        SCOPED_TRACE(button);
        boxes.shown.clear();
        {
            const testsupport::FileSizeLimit full(512);
            Click(dialog, button);
        }
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[1].icon, MB_ICONERROR);
        EXPECT_NE(boxes.shown[1].text.find(path), std::string::npos) << boxes.shown[1].text;
        EXPECT_NE(boxes.shown[1].text.find(std::strerror(EFBIG)), std::string::npos)
            << boxes.shown[1].text;
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.CurrentPath(), path);
        EXPECT_EQ(Box(dialog)->toPlainText().toStdString(), "kept through the failure");
        EXPECT_TRUE(ReadWholeFile(path) == before);
    }
    Click(dialog, IDOK);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(ExifTool(path, "UserComment"), "kept through the failure");
}

// Several files without a current one: one comment for all; a file that cannot be written is
// named in the message with why, the others are still written and the dialog stays open.
TEST_F(AddCommentDlgTest, SeveralFilesReportTheOneThatFailsAndWriteTheOthers)
{
    const std::string canon = Copy("Canon.jpg");
    const std::string bitmap = Copy("BMP.bmp");
    const std::string nikon = Copy("Nikon.jpg");
    REQUIRE_FIXTURE(testsupport::FixturePath("BMP.bmp"));
    const std::string canonPicture = JpegPictureData(canon);
    const std::string bitmapBefore = ReadWholeFile(bitmap);

    Boxes boxes;
    boxes.shown.clear();
    CAddCommentDlg dialog({canon, bitmap, nikon}, nullptr);
    dialog.show();
    EXPECT_FALSE(dialog.HasCurrent());
    EXPECT_FALSE(FindControl<QPushButton>(&dialog, IDC_ADD_COMMENT_NEXT)->isEnabled());
    Box(dialog)->setPlainText("Trip 2026");
    Click(dialog, IDOK);

    EXPECT_EQ(ExifTool(canon, "UserComment"), "Trip 2026");
    EXPECT_EQ(ExifTool(nikon, "UserComment"), "Trip 2026");
    EXPECT_EQ(JpegPictureData(canon), canonPicture);
    EXPECT_EQ(ReadWholeFile(bitmap), bitmapBefore);
    int failures = 0;
    for (const MessageBoxRequest& box : boxes.shown)
        if (box.icon == MB_ICONERROR) {
            ++failures;
            EXPECT_NE(box.text.find(bitmap), std::string::npos) << box.text;
            EXPECT_NE(box.text.find(Text(IDS_METADATA_WRITE_REFUSED)), std::string::npos)
                << box.text;
        }
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.HasCurrent());
    EXPECT_EQ(Box(dialog)->toPlainText().toStdString(), "Trip 2026");
}

// A read-only file: No, Escape and the close box at the read-only question leave the file as
// it is (bytes and mode) and the window open on it with the typed comment, which is still
// typed work (the window's own Escape asks before it is lost). With one comment for several
// files, No leaves the read-only one alone and the others get the comment.
TEST_F(AddCommentDlgTest, ReadOnlyFileAnsweredNoKeepsTheWindowAndTheTypedComment)
{
    const std::string path = Copy("Canon.jpg");
    const std::string other = Copy("Nikon.jpg");
    REQUIRE_FIXTURE(testsupport::FixturePath("Nikon.jpg"));
    chmod(path.c_str(), 0444);
    const std::string before = ReadWholeFile(path);
    const auto mode = [&] {
        struct stat status
        {
        };
        stat(path.c_str(), &status);
        return status.st_mode & 07777;
    };
    ClumMessageBox::ForgetAnswer(IDS_CONFIRM_CLEAR_READ_ONLY);
    // Yes to the question before writing, then the read-only question left as the user does.
    const auto yesThen = [](std::string& asked, void (*leave)(QWidget*)) {
        return std::vector<ModalDialogDriver::Step>{
            [](QWidget* box) {
                QTest::mouseClick(FindControl<QPushButton>(box, IDYES), Qt::LeftButton);
                return true;
            },
            [&asked, leave](QWidget* box) {
                asked = ShownText(box);
                leave(box);
                return true;
            }};
    };
    const auto pressNo = [](QWidget* box) {
        QTest::mouseClick(FindControl<QPushButton>(box, IDNO), Qt::LeftButton);
    };

    CAddCommentDlg dialog(path, {path, other}, nullptr);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    Box(dialog)->setPlainText("typed for a read-only file");
    for (void (*leave)(QWidget*) : {+pressNo, PressEscape, PressCloseBox}) {
        for (const int button : {int(IDC_ADD_COMMENT_NEXT), int(IDOK)}) {
            SCOPED_TRACE(button);
            std::string asked;
            ModalDialogDriver driver(yesThen(asked, leave));
            Click(dialog, button);
            EXPECT_EQ(driver.Done(), 2u);
            EXPECT_EQ(asked, Text(IDS_CONFIRM_CLEAR_READ_ONLY));
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.CurrentPath(), path);
            EXPECT_EQ(Box(dialog)->toPlainText().toStdString(), "typed for a read-only file");
            EXPECT_TRUE(ReadWholeFile(path) == before);
            EXPECT_EQ(mode(), 0444u);
            EXPECT_EQ(ClumMessageBox::GetRememberedAnswer(IDS_CONFIRM_CLEAR_READ_ONLY), 0);
        }
    }
    // The comment is still work the window's own Escape asks about; No to that keeps it.
    std::string asked;
    ModalDialogDriver keep({[&](QWidget* box) {
        asked = ShownText(box);
        QTest::mouseClick(FindControl<QPushButton>(box, IDNO), Qt::LeftButton);
        return true;
    }});
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(keep.Done(), 1u);
    EXPECT_EQ(asked, Text(IDS_COMMENT_DISCARD_ON_CLOSE));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Box(dialog)->toPlainText().toStdString(), "typed for a read-only file");

    // One comment for both files: No leaves the read-only one as it is, the other is written,
    // and the window stays with the comment.
    Boxes boxes;
    ScopedMessageBoxResponder answers([&](const MessageBoxRequest& request) {
        boxes.shown.push_back(request);
        return MessageBoxResponse{request.text == Text(IDS_CONFIRM_CLEAR_READ_ONLY) ? IDNO : IDYES,
                                  false};
    });
    CAddCommentDlg several({path, other}, nullptr);
    several.show();
    Box(several)->setPlainText("for both");
    Click(several, IDOK);
    EXPECT_EQ(boxes.Count(Text(IDS_CONFIRM_CLEAR_READ_ONLY)), 1);
    EXPECT_TRUE(several.isVisible());
    EXPECT_EQ(Box(several)->toPlainText().toStdString(), "for both");
    EXPECT_EQ(ExifTool(other, "UserComment"), "for both");
    EXPECT_TRUE(ReadWholeFile(path) == before);
    EXPECT_EQ(mode(), 0444u);
}

class AddCommentMovieTest : public testsupport::SampleClipSuite<AddCommentMovieTest>
{
protected:
    static void SetUpTestSuite()
    {
        MakeFolder();
        s_made = testsupport::HasTool("ffmpeg") &&
                 Make("clip.mov", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10:duration=1",
                                   "-pix_fmt", "yuv420p"});
    }
    void SetUp() override
    {
        SampleClipSuite::SetUp();
        REQUIRE_TOOL("exiftool");
        ClumMessageBox::ForgetAnswer(IDS_EXIF_CONFIRM_WRITE);
    }
    testsupport::EnglishTexts m_english;
};

// A movie without a companion gets one holding the comment, the frame size and the movie's
// creation time, with the movie's file times; the second time the companion is read and
// written.
TEST_F(AddCommentMovieTest, MovieGetsCompanionCarryingTheComment)
{
    const std::string movie = Path("clip.mov");
    const std::string companion = Path("clip.thm");
    fs::remove(companion);
    SetOld(movie, 1'300'000'000);
    const std::string movieBefore = ReadWholeFile(movie);
    {
        Boxes boxes;
        CAddCommentDlg dialog(movie, {movie}, nullptr);
        dialog.show();
        Box(dialog)->setPlainText("Birthday party");
        Click(dialog, IDOK);
        EXPECT_EQ(boxes.shown.size(), 1u) << (boxes.shown.empty() ? "" : boxes.shown.back().text);
    }
    ASSERT_TRUE(fs::exists(companion));
    EXPECT_EQ(ReadWholeFile(movie), movieBefore);
    EXPECT_EQ(ReadWholeFile(companion).substr(0, 2), "\xff\xd8");
    EXPECT_EQ(ExifTool(companion, "UserComment"), "Birthday party");
    EXPECT_EQ(ExifTool(companion, "ExifImageWidth"), "320");
    EXPECT_EQ(ExifTool(companion, "ExifImageHeight"), "240");
    // The movie's creation (birth) time; its modification time is what the companion gets.
    const std::string date = LocalDate(CFileTimeKeeper(movie).CreationTime().tv_sec);
    EXPECT_EQ(ExifTool(companion, "ModifyDate"), date);
    EXPECT_EQ(ExifTool(companion, "DateTimeOriginal"), date);
    EXPECT_EQ(ExifTool(companion, "CreateDate"), date);
    EXPECT_EQ(ModificationTime(companion).tv_sec, 1'300'000'000);
    EXPECT_EQ(RunTool("identify", {"-format", "%w %h", QString::fromStdString(companion)}),
              "256 192");

    Boxes boxes;
    CAddCommentDlg again(movie, {movie}, nullptr);
    again.show();
    EXPECT_EQ(Box(again)->toPlainText().toStdString(), "Birthday party");
    Box(again)->setPlainText("Second party");
    Click(again, IDOK);
    EXPECT_EQ(ExifTool(companion, "UserComment"), "Second party");
    EXPECT_EQ(ExifTool(companion, "ExifImageWidth"), "320");
    EXPECT_EQ(ModificationTime(companion).tv_sec, 1'300'000'000);
}

// A camera raw file, which is only read, gets a companion carrying its own EXIF with the
// comment and its picture size; the raw file stays byte for byte as it was.
TEST_F(AddCommentMovieTest, RawPictureGetsCompanionWithItsExif)
{
    const std::string raw = Path("DSC_0001.nef");
    const std::string source = testsupport::FixturePath("Nikon.nef");
    REQUIRE_FIXTURE(source);
    fs::copy_file(source, raw, fs::copy_options::overwrite_existing);
    fs::permissions(raw, fs::perms(0644));
    const std::string before = ReadWholeFile(raw);
    {
        Boxes boxes;
        CAddCommentDlg dialog(raw, {raw}, nullptr);
        dialog.show();
        Box(dialog)->setPlainText("From the raw");
        Click(dialog, IDOK);
        EXPECT_EQ(boxes.shown.size(), 1u);
    }
    const std::string companion = Path("DSC_0001.thm");
    ASSERT_TRUE(fs::exists(companion));
    EXPECT_EQ(ReadWholeFile(raw), before);
    EXPECT_EQ(ExifTool(companion, "UserComment"), "From the raw");
    EXPECT_EQ(ExifTool(companion, "Make"), ExifTool(raw, "Make"));
    EXPECT_EQ(ExifTool(companion, "Model"), ExifTool(raw, "Model"));
    EXPECT_GT(std::atoi(ExifTool(companion, "ExifImageWidth").c_str()), 1000);
    EXPECT_EQ(RunTool("identify", {"-format", "%m", QString::fromStdString(companion)}), "JPEG");
}

// A movie whose frame size cannot be read, and a raw file whose existing companion cannot be
// written: the failure message names the file and no companion is made.
TEST_F(AddCommentMovieTest, CompanionThatCannotBeMadeIsReportedAndLeavesNothing)
{
    const std::string broken = Path("broken.avi");
    {
        std::ofstream out(broken, std::ios::binary);
        out << std::string(4096, '\x5a');
    }
    const std::string raw = Path("shot.nef");
    const std::string rawSource = testsupport::FixturePath("Nikon.nef");
    REQUIRE_FIXTURE(rawSource);
    fs::copy_file(rawSource, raw, fs::copy_options::overwrite_existing);
    fs::permissions(raw, fs::perms(0644));
    const std::string rawCompanion = Path("shot.thm");
    {
        std::ofstream out(rawCompanion, std::ios::binary);
        out << "not a picture";
    }
    const std::string rawBefore = ReadWholeFile(raw);

    for (const std::string& file : {broken, raw}) {
        SCOPED_TRACE(file);
        Boxes boxes;
        CAddCommentDlg dialog(file, {file}, nullptr);
        dialog.show();
        Box(dialog)->setPlainText("cannot go anywhere");
        Click(dialog, IDOK);
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[1].icon, MB_ICONERROR);
        EXPECT_NE(boxes.shown[1].text.find(file), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(Path("broken.thm")));
    EXPECT_EQ(ReadWholeFile(rawCompanion), "not a picture");
    EXPECT_EQ(ReadWholeFile(raw), rawBefore);
    for (const auto& entry : fs::directory_iterator(fs::path(broken).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos) << entry.path();
}

// A companion whose EXIF cannot be written after its picture was (a full disk): the failure
// names the movie and no picture-only companion is left behind.
TEST_F(AddCommentMovieTest, CompanionWriteFailureLeavesNoPartialCompanion)
{
    // The size of a complete companion of this movie, made once on a copy.
    const std::string probe = Path("probe.mov");
    fs::copy_file(Path("clip.mov"), probe, fs::copy_options::overwrite_existing);
    {
        Boxes boxes;
        CAddCommentDlg dialog(probe, {probe}, nullptr);
        dialog.show();
        Box(dialog)->setPlainText("full disk");
        Click(dialog, IDOK);
    }
    ASSERT_TRUE(fs::exists(Path("probe.thm")));
    const auto complete = fs::file_size(Path("probe.thm"));

    const std::string movie = Path("full.mov");
    fs::copy_file(Path("clip.mov"), movie, fs::copy_options::overwrite_existing);
    Boxes boxes;
    {
        // Room for the thumbnail picture, not for the picture with its EXIF.
        testsupport::FileSizeLimit limit(complete - 1);
        CAddCommentDlg dialog(movie, {movie}, nullptr);
        dialog.show();
        Box(dialog)->setPlainText("full disk");
        Click(dialog, IDOK);
    }
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].icon, MB_ICONERROR);
    EXPECT_NE(boxes.shown[1].text.find(movie), std::string::npos);
    EXPECT_FALSE(fs::exists(Path("full.thm")));
}

// An empty list ends at once.
TEST(AddCommentDlgEmpty, EmptyListCancels)
{
    CAddCommentDlg dialog(std::vector<std::string>{}, nullptr);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

}  // namespace
