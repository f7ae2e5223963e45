// Saving through the picture dialog (driven headlessly) and the automatic rotation of real
// JPEG files with EXIF orientations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "imaging/image/QvImage.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/formats/QvImageSaverPNG.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/ImageFileDialog.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OptionsJpeg.h"
#include "main/core/ui/OutputFiles.h"
#include "resources/TextIds.h"
#include "testsupport/ModalDialogDriver.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/ExifHelpers.h"
#include "platform/Resources.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/Fixtures.h"
#include "testsupport/EnglishTexts.h"

namespace {

using Bytes = std::vector<char>;

Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string MakeFolder(const std::string& name)
{
    const std::string folder = testsupport::PrivateHome() + "/output-" + name;
    QDir(QString::fromStdString(folder)).removeRecursively();
    QDir().mkpath(QString::fromStdString(folder));
    return folder;
}

// A landscape picture whose left half is red and right half blue, so any turn shows.
std::unique_ptr<CqvImageColor8> MakeHalves(int width, int height)
{
    auto image = std::make_unique<CqvImageColor8>(width, height);
    image->FillRect(0, 0, width / 2, height, CqvColorT<unsigned char>::FromRgb(0xE01010));
    image->FillRect(width / 2, 0, width - width / 2, height,
                    CqvColorT<unsigned char>::FromRgb(0x1010E0));
    return image;
}

std::unique_ptr<CqvImage> Load(const std::string& path)
{
    CqvImageLoader loader;
    return std::unique_ptr<CqvImage>(loader.Load(path));
}

// Mean absolute difference over all channels of two 8-bit colour pictures of the same size;
// a large number when they differ in size or format.
double MeanDifference(const CqvImage& a, const CqvImage& b)
{
    if (a.width != b.width || a.height != b.height || a.PixelFormat() != QV_PIXEL_COLOR8 ||
        b.PixelFormat() != QV_PIXEL_COLOR8)
        return 1e9;
    double sum = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width * 3; ++x) sum += std::abs(a.Row(y)[x] - b.Row(y)[x]);
    return sum / (double(a.width) * a.height * 3);
}

// Red minus blue over the half of the rows that starts at row 0: positive when that half is red.
int RedOverBlueOfFirstRows(const CqvImage& image)
{
    long sum = 0;
    for (int y = 0; y < image.height / 2; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.Row(y) + 3 * x;
            sum += int(p[2]) - int(p[0]);
        }
    return sum > 0 ? 1 : -1;
}

bool Exiftool(const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.start("exiftool", arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return false;
    if (output) *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return true;
}

timespec ModificationTime(const std::string& path)
{
    struct stat status
    {
    };
    stat(path.c_str(), &status);
    return status.st_mtim;
}

void SetModificationTime(const std::string& path, timespec when)
{
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Settings and texts as the program has them at run time.
class OutputFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_app.SetAppName("lumbra");
        ASSERT_TRUE(m_app.InitApp(""));
        m_app.DeleteProfileValue("General", "JPEG Quality");
    }

    testsupport::EnglishTexts m_english;
    CqvApp m_app;
    // Every message box shown, answered with OK.
    std::vector<MessageBoxRequest> m_boxes;
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        m_boxes.push_back(request);
        return MessageBoxResponse{IDOK, false};
    }};
};

// Takes the save dialog: records the preselected entry, picks another (0: keep) and a file.
ModalDialogDriver::Step ChooseInSaveDialog(int* preselected, int entry, const std::string& file)
{
    return [=](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog) return false;
        const QStringList filters = dialog->nameFilters();
        if (preselected) *preselected = int(filters.indexOf(dialog->selectedNameFilter())) + 1;
        if (entry > 0) dialog->selectNameFilter(filters[entry - 1]);
        dialog->selectFile(QString::fromStdString(file));
        static_cast<QDialog*>(dialog)->accept();
        return true;
    };
}

ModalDialogDriver::Step AnswerQualityDialog(const QString& typed, bool ok)
{
    return [=](QWidget* window) {
        auto* dialog = qobject_cast<COptionsJPEG*>(window);
        if (!dialog) return false;
        if (!typed.isEmpty())
            dialog->findChild<QLineEdit*>(QString::number(IDC_JPEG_QUALITY_EDIT))->setText(typed);
        if (ok)
            static_cast<QDialog*>(dialog)->accept();
        else
            dialog->reject();
        return true;
    };
}

}  // namespace

TEST_F(OutputFilesTest, SavesInTheChosenFormatAndAppendsItsExtension)
{
    const std::string folder = MakeFolder("formats");
    auto picture = MakeHalves(40, 24);
    struct Case
    {
        int entry;  // 1 BMP, 2 GIF, 3 JPEG, 4 PNG, 5 TIFF
        const char* typed;
        const char* written;
        int format;
    };
    const Case cases[] = {
        {1, "a", "a.bmp", 1},
        {1, "b.BMP", "b.BMP", 1},
        {2, "c.gif", "c.gif", 5},
        {4, "photo.jpg", "photo.jpg.png", 3},
        {5, "name.tiff", "name.tiff", 4},
        {5, "name.tif.bak", "name.tif.bak.tif", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string path = folder + "/proposed.png";
        ModalDialogDriver driver({ChooseInSaveDialog(nullptr, c.entry, folder + "/" + c.typed)});
        bool failed = true;
        EXPECT_EQ(SaveImageWithDialog(*picture, 0, path, 0, nullptr, false, &failed), c.format);
        EXPECT_FALSE(failed);
        EXPECT_EQ(path, folder + "/" + c.written);
        auto back = Load(path);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->fileFormat, c.format);
        EXPECT_EQ(back->width, 40);
        EXPECT_EQ(back->height, 24);
    }
}

TEST_F(OutputFilesTest, PreselectsTheImagesOwnFormatOrJpeg)
{
    const std::string folder = MakeFolder("preselect");
    const std::string png = folder + "/source.png";
    {
        auto picture = MakeHalves(16, 16);
        ASSERT_TRUE(CqvSaverPNG().Save(picture.get(), png));
    }
    auto fromPng = Load(png);
    ASSERT_TRUE(fromPng);
    ASSERT_EQ(fromPng->fileFormat, QV_FILE_PNG);

    int preselected = 0;
    std::string path = png;
    {
        ModalDialogDriver driver({ChooseInSaveDialog(&preselected, 0, folder + "/copy")});
        EXPECT_EQ(SaveImageWithDialog(*fromPng, 0, path, 0, nullptr, false), QV_FILE_PNG);
    }
    EXPECT_EQ(preselected, 4);
    EXPECT_EQ(path, folder + "/copy.png");

    // A new picture has no format of its own: JPEG, and the caller writes it.
    auto fresh = MakeHalves(16, 16);
    path = folder + "/new";
    {
        ModalDialogDriver driver({ChooseInSaveDialog(&preselected, 0, folder + "/new.png")});
        EXPECT_EQ(SaveImageWithDialog(*fresh, 0, path, 0, nullptr, true), QV_FILE_JPEG);
        EXPECT_EQ(driver.Done(), 1u);  // no quality dialog either
    }
    EXPECT_EQ(preselected, 3);
    EXPECT_EQ(path, folder + "/new.png.jpg");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

// The quality chosen is stored and used; a cancelled quality dialog is a cancelled save: 0, no
// write failure, nothing written and the stored quality kept.
TEST_F(OutputFilesTest, JpegTakesTheChosenQualityAndACancelledQualityWritesNothing)
{
    const std::string folder = MakeFolder("quality");
    auto picture = MakeHalves(48, 32);
    const auto savedAt = [&](int quality) {
        const std::string path = folder + "/reference-" + std::to_string(quality) + ".jpg";
        CqvSaverJPEG saver;
        saver.quality = quality;
        EXPECT_TRUE(saver.Save(picture.get(), path));
        return ReadBytes(path);
    };

    m_app.WriteProfileInt("General", "JPEG Quality", 30);
    std::string path = folder + "/x.jpg";
    {
        ModalDialogDriver driver({ChooseInSaveDialog(nullptr, 3, folder + "/cancelled.jpeg"),
                                  AnswerQualityDialog("90", false)});
        bool failed = true;
        EXPECT_EQ(SaveImageWithDialog(*picture, QV_FILE_JPEG, path, 0, nullptr, false, &failed), 0);
        EXPECT_FALSE(failed);
        EXPECT_EQ(driver.Done(), 2u);
    }
    EXPECT_EQ(m_app.GetProfileInt("General", "JPEG Quality", 0), 30u);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder + "/cancelled.jpeg")));

    {
        ModalDialogDriver driver(
            {ChooseInSaveDialog(nullptr, 3, folder + "/chosen"), AnswerQualityDialog("55", true)});
        EXPECT_EQ(SaveImageWithDialog(*picture, QV_FILE_JPEG, path, 0, nullptr, false),
                  QV_FILE_JPEG);
    }
    EXPECT_EQ(path, folder + "/chosen.jpg");
    EXPECT_EQ(m_app.GetProfileInt("General", "JPEG Quality", 0), 55u);
    EXPECT_EQ(ReadBytes(path), savedAt(55));
}

// Both give 0; only the out-parameter tells a failed write (which callers report) from a cancel.
TEST_F(OutputFilesTest, CancelAndUnwritablePicturesGiveZeroAndAreToldApart)
{
    const std::string folder = MakeFolder("failures");
    auto picture = MakeHalves(16, 16);
    std::string path = folder + "/kept.png";
    bool failed = true;
    {
        ModalDialogDriver driver({[](QWidget* window) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            if (!dialog) return false;
            dialog->reject();
            return true;
        }});
        EXPECT_EQ(SaveImageWithDialog(*picture, QV_FILE_PNG, path, 0, nullptr, false, &failed), 0);
    }
    EXPECT_FALSE(failed);
    EXPECT_EQ(path, folder + "/kept.png");

    // The BMP writer takes no 16-bit pictures: nothing is written and the answer is 0.
    CqvImageColor16 deep(8, 8);
    {
        ModalDialogDriver driver({ChooseInSaveDialog(nullptr, 1, folder + "/deep.bmp")});
        EXPECT_EQ(SaveImageWithDialog(deep, QV_FILE_BMP, path, 0, nullptr, false, &failed), 0);
    }
    EXPECT_TRUE(failed);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder + "/deep.bmp")));
    // The function itself shows nothing: the message is the caller's.
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(OutputFilesTest, AutoRotateTurnsByTheOrientationAndKeepsTheFileTime)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = MakeFolder("rotate");
    auto picture = MakeHalves(64, 32);
    auto thumbnail = MakeHalves(32, 16);
    const std::string thumbPath = folder + "/thumb.jpg";
    ASSERT_TRUE(CqvSaverJPEG().Save(thumbnail.get(), thumbPath));

    // One file to turn, one upright, one without EXIF, and a file that is no picture.
    const auto make = [&](const std::string& name, int orientation) {
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(CqvSaverJPEG().Save(picture.get(), path));
        if (orientation > 0) {
            EXPECT_TRUE(Exiftool({"-q", "-overwrite_original", "-n",
                                  "-Orientation=" + QString::number(orientation),
                                  "-ThumbnailImage<=" + QString::fromStdString(thumbPath),
                                  QString::fromStdString(path)}));
        }
        SetModificationTime(path, timespec{978350400, 123456789});
        return path;
    };
    const std::string turned = make("six.jpg", 6);
    const std::string upright = make("one.jpg", 1);
    const std::string plain = make("plain.jpg", 0);
    // A read-only picture is left as it is, tag and all: nothing was turned, nothing to tell.
    const std::string locked = make("locked.jpg", 6);
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    const Bytes lockedBefore = ReadBytes(locked);
    const std::string notes = folder + "/notes.txt";
    std::ofstream(notes) << "not a picture";
    const Bytes uprightBefore = ReadBytes(upright);
    const Bytes plainBefore = ReadBytes(plain);
    auto original = Load(turned);
    ASSERT_TRUE(original);

    std::vector<std::string> called;
    AutoRotateImages(
        {notes, upright, turned, plain, locked}, nullptr,
        [](const std::string& path, void* context) {
            static_cast<std::vector<std::string>*>(context)->push_back(path);
            return true;
        },
        &called);
    EXPECT_EQ(called, std::vector<std::string>{turned});

    // The picture is turned a quarter clockwise: what was its left side is now on top.
    auto after = Load(turned);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->width, 32);
    EXPECT_EQ(after->height, 64);
    std::unique_ptr<CqvImage> expected(original->Rotate(QV_ROTATE_90));
    std::unique_ptr<CqvImage> wrongWay(original->Rotate(QV_ROTATE_270));
    EXPECT_LT(MeanDifference(*after, *expected), 4.0);
    EXPECT_GT(MeanDifference(*after, *wrongWay), 40.0);

    int orientation = 0;
    EXPECT_TRUE(OrientationInPlace(turned, orientation));
    EXPECT_EQ(orientation, 1);
    QString told;
    EXPECT_TRUE(Exiftool({"-s3", "-n", "-Orientation", QString::fromStdString(turned)}, &told));
    EXPECT_EQ(told, "1");

    // The thumbnail was made again from the turned picture.
    CExifFile exif;
    std::unique_ptr<CqvImage> thumb(exif.LoadThumbnail(turned));
    ASSERT_TRUE(thumb);
    EXPECT_LT(thumb->width, thumb->height);
    EXPECT_EQ(RedOverBlueOfFirstRows(*thumb), RedOverBlueOfFirstRows(*after));

    const timespec kept = ModificationTime(turned);
    EXPECT_EQ(kept.tv_sec, 978350400);
    EXPECT_EQ(kept.tv_nsec, 123456789);

    // Upright and EXIF-less files are not touched at all.
    EXPECT_EQ(ReadBytes(upright), uprightBefore);
    EXPECT_EQ(ReadBytes(plain), plainBefore);
    EXPECT_EQ(ReadBytes(locked), lockedBefore);

    // Every block was written back: nothing to tell.
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front().text;
}

// A camera block that nearly fills its segment, with a tiny thumbnail: the thumbnail made again
// from the turned picture no longer fits, so the block cannot be written back. The picture stays
// turned while its tag still asks for the turn, and the user learns which file that is.
TEST_F(OutputFilesTest, AutoRotateTellsWhichTurnedPicturesKeepTheirOldTag)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = MakeFolder("tag-kept");
    const std::string tinyThumb = folder + "/tiny.jpg";
    ASSERT_TRUE(CqvSaverJPEG().Save(MakeHalves(8, 8).get(), tinyThumb));

    // Noise keeps the new thumbnail large (tens of kilobytes) whatever its exact encoding.
    CqvImageColor8 noise(320, 240);
    uint32_t state = 2024;
    for (int y = 0; y < noise.height; ++y)
        for (int x = 0; x < noise.width * 3; ++x) {
            state = state * 1664525u + 1013904223u;
            noise.Row(y)[x] = static_cast<unsigned char>(state >> 24);
        }
    const std::string full = folder + "/full.jpg";
    ASSERT_TRUE(CqvSaverJPEG().Save(&noise, full));
    ASSERT_TRUE(Exiftool({"-q", "-overwrite_original", "-n", "-Orientation=6",
                          "-ThumbnailImage<=" + QString::fromStdString(tinyThumb),
                          "-UserComment=" + QString(60000, 'c'), QString::fromStdString(full)}));
    const std::string fine = folder + "/fine.jpg";
    ASSERT_TRUE(CqvSaverJPEG().Save(MakeHalves(64, 32).get(), fine));
    ASSERT_TRUE(Exiftool({"-q", "-overwrite_original", "-n", "-Orientation=3",
                          "-ThumbnailImage<=" + QString::fromStdString(tinyThumb),
                          QString::fromStdString(fine)}));

    std::vector<std::string> called;
    AutoRotateImages(
        {full, fine}, nullptr,
        [](const std::string& path, void* context) {
            static_cast<std::vector<std::string>*>(context)->push_back(path);
            return true;
        },
        &called);
    EXPECT_EQ(called, (std::vector<std::string>{full, fine}));

    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, FormatResString(IDS_ORIENTATION_NOT_RESET, full));
    EXPECT_EQ(m_boxes[0].icon, uint32_t(MB_ICONEXCLAMATION));

    // What the message warns of, as an independent reader sees it: turned, tag unchanged.
    QString told;
    EXPECT_TRUE(Exiftool(
        {"-s3", "-n", "-ImageWidth", "-ImageHeight", "-Orientation", QString::fromStdString(full)},
        &told));
    EXPECT_EQ(told, "240\n320\n6");
    EXPECT_TRUE(Exiftool({"-s3", "-n", "-Orientation", QString::fromStdString(fine)}, &told));
    EXPECT_EQ(told, "1");
}

TEST_F(OutputFilesTest, AutoRotateStopsWhenTheCallbackSaysSo)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = MakeFolder("stop");
    auto picture = MakeHalves(32, 16);
    std::vector<std::string> files;
    for (const char* name : {"first.jpg", "second.jpg"}) {
        const std::string path = folder + "/" + name;
        ASSERT_TRUE(CqvSaverJPEG().Save(picture.get(), path));
        ASSERT_TRUE(Exiftool(
            {"-q", "-overwrite_original", "-n", "-Orientation=3", QString::fromStdString(path)}));
        files.push_back(path);
    }
    int calls = 0;
    AutoRotateImages(
        files, nullptr,
        [](const std::string&, void* context) {
            ++*static_cast<int*>(context);
            return false;
        },
        &calls);
    EXPECT_EQ(calls, 1);
    int first = 0, second = 0;
    EXPECT_TRUE(OrientationInPlace(files[0], first));
    EXPECT_TRUE(OrientationInPlace(files[1], second));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 3);
}

// The turns run on a worker under a progress window over the owner: the owner's thread keeps
// answering while a picture is in hand, and the window's Cancel button stops the run before the
// next picture, the one in hand finished whole.
TEST_F(OutputFilesTest, AutoRotateRunsOffTheWindowsThreadAndItsCancelButtonStopsIt)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = MakeFolder("cancel");
    auto picture = MakeHalves(32, 16);
    std::vector<std::string> files;
    for (const char* name : {"first.jpg", "second.jpg", "third.jpg"}) {
        const std::string path = folder + "/" + name;
        ASSERT_TRUE(CqvSaverJPEG().Save(picture.get(), path));
        ASSERT_TRUE(Exiftool(
            {"-q", "-overwrite_original", "-n", "-Orientation=3", QString::fromStdString(path)}));
        files.push_back(path);
    }

    // The first picture is held in hand until the user has pressed Cancel.
    struct Run
    {
        std::atomic<bool> inHand{false};
        std::atomic<bool> pressed{false};
        std::atomic<bool> onWindowThread{false};
        QThread* windowThread = QThread::currentThread();
    } run;
    QWidget owner;
    owner.show();
    bool ownerDisabled = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (run.pressed || !run.inHand) return;
        QWidget* progress = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != &owner && window->isVisible() &&
                FindControl<QAbstractButton>(window, IDCANCEL))
                progress = window;
        if (!progress) return;
        ownerDisabled = !owner.isEnabled();
        QTest::mouseClick(FindControl<QAbstractButton>(progress, IDCANCEL), Qt::LeftButton);
        run.pressed = true;
    });
    user.start(5);
    AutoRotateImages(
        files, &owner,
        [](const std::string&, void* context) {
            auto* state = static_cast<Run*>(context);
            state->onWindowThread = QThread::currentThread() == state->windowThread;
            state->inHand = true;
            QElapsedTimer clock;
            clock.start();
            while (!state->pressed && clock.elapsed() < 10000) QThread::msleep(5);
            return true;
        },
        &run);

    EXPECT_TRUE(run.pressed);
    EXPECT_FALSE(run.onWindowThread);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(owner.isEnabled());
    int first = 0, second = 0, third = 0;
    EXPECT_TRUE(OrientationInPlace(files[0], first));
    EXPECT_TRUE(OrientationInPlace(files[1], second));
    EXPECT_TRUE(OrientationInPlace(files[2], third));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 3);
    EXPECT_EQ(third, 3);
    EXPECT_TRUE(m_boxes.empty());
}

// The proposal without an extension names no file, so the file dialog does not ask; the
// extension appended afterwards names the original, and the question comes once, before anything
// is written (and for JPEG before the quality). No keeps the original and counts as cancelled.
TEST_F(OutputFilesTest, AnExtensionAppendedOntoAnExistingFileAsksOnceBeforeReplacingIt)
{
    const std::string folder = MakeFolder("replace");
    auto picture = MakeHalves(40, 24);
    struct Case
    {
        int entry;  // of the save dialog's type list
        const char* original;
    };
    for (const Case& c : {Case{4, "photo.png"}, Case{3, "photo.jpg"}}) {
        const std::string original = folder + "/" + c.original;
        {
            std::string path = original;
            ModalDialogDriver driver(
                {ChooseInSaveDialog(nullptr, c.entry, original), AnswerQualityDialog("", true)});
            ASSERT_NE(SaveImageWithDialog(*MakeHalves(8, 8), 0, path, 0, nullptr, false), 0);
        }
        for (const int answer : {IDNO, IDYES}) {
            SCOPED_TRACE(std::string(c.original) + (answer == IDYES ? " yes" : " no"));
            std::vector<std::string> questions;
            ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
                questions.push_back(request.text);
                return MessageBoxResponse{answer, false};
            });
            std::string path = folder + "/photo";
            ModalDialogDriver driver({ChooseInSaveDialog(nullptr, c.entry, folder + "/photo"),
                                      AnswerQualityDialog("", true)});
            bool failed = true;
            EXPECT_NE(SaveImageWithDialog(*picture, 0, path, 0, nullptr, false, &failed) != 0,
                      answer == IDNO);
            EXPECT_FALSE(failed);
            ASSERT_EQ(questions.size(), 1u);
            EXPECT_NE(questions.front().find(original), std::string::npos);
            EXPECT_EQ(Load(original)->width, answer == IDYES ? 40 : 8);
        }
    }
}
