// The add-borders dialog as a user meets it in its three uses: framing files (outputs checked
// with ImageMagick and exiftool), editing the enhance editor's settings over its picture, and
// editing the web gallery's settings over the sample picture. Settings live under "Add Borders".
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImageQt.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/MessageBox.h"
#include "main/editing/ui/ImageBordersDlg.h"
#include "main/editing/ui/tests/BatchDialogTesting.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/BuildPaths.h"

using namespace exiftest;

namespace {

constexpr const char* kSection = "Add Borders";

using batchdialogtest::Identify;

class ImageBordersDlgTest : public batchdialogtest::BatchDialogTest
{
protected:
    // Whether anything of the section was stored.
    bool AnyStored()
    {
        for (const char* key : {"Unit", "Inner Boder", "Outer2 Size", "Drop Back Color",
                                "Rename Suffix", "Keep Exif"})
            if (m_app.GetProfileInt(kSection, key, 12345) != 12345 ||
                m_app.GetProfileStdString(kSection, key, "none") != "none")
                return true;
        return false;
    }
};

// A picture of the size in a file, encoded by the JPEG writer of the tests.
std::string WriteJpeg(const std::string& folder, const std::string& name, int width, int height)
{
    const std::string path = folder + "/" + name;
    WriteBytes(path, MakeJpeg(width, height));
    return path;
}

TEST_F(ImageBordersDlgTest, FileModeFramesCameraPicturesAndKeepsTheirMetadata)
{
    REQUIRE_TOOL("identify");
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("borders-files");
    const std::string gps = CopyFixture("GPS.jpg", folder);
    const std::string canon = CopyFixture("Canon.jpg", folder);
    REQUIRE_FIXTURE(gps);
    REQUIRE_FIXTURE(canon);
    const Bytes gpsBefore = ReadBytes(gps);
    const Bytes canonBefore = ReadBytes(canon);

    CImageBordersDlg dialog(nullptr);
    dialog.SetFiles({gps, canon});
    dialog.show();
    // First use: outputs are renamed with "_framed" and drop the metadata.
    EXPECT_TRUE(Find<QWidget>(dialog, IDC_BATCH_FORMAT)->isVisible());
    EXPECT_TRUE(Find<QCheckBox>(dialog, IDC_BATCH_RENAME)->isChecked());
    EXPECT_EQ(Find<QLineEdit>(dialog, IDC_BATCH_SUFFIX)->text(), "_framed");
    EXPECT_FALSE(Find<QCheckBox>(dialog, IDC_BATCH_KEEP_EXIF)->isChecked());
    EXPECT_EQ(Find<CFilenameEdit>(dialog, IDC_BATCH_SAMPLE)->GetPath(), folder + "/GPS_framed.jpg");

    // Border 1 of 3 pixels inside the default 1-pixel border 2, and a shadow of 4; keep EXIF.
    Tick(Find<QCheckBox>(dialog, IDC_BORDERS_OUTER1));
    Retype(Find<QLineEdit>(dialog, IDC_BORDERS_OUTER1_SIZE), "3");
    Tick(Find<QCheckBox>(dialog, IDC_BORDERS_DROP));
    Retype(Find<QLineEdit>(dialog, IDC_BORDERS_DROP_SIZE), "4");
    Tick(Find<QCheckBox>(dialog, IDC_BATCH_KEEP_EXIF));
    // PNG chosen while same format was off stays in the greyed list once it is on again; the
    // JPEG outputs keep their metadata all the same.
    Tick(Find<QCheckBox>(dialog, IDC_BATCH_SAME_FORMAT));
    Find<QComboBox>(dialog, IDC_BATCH_FORMAT)->setCurrentIndex(BATCH_FORMAT_PNG);
    Tick(Find<QCheckBox>(dialog, IDC_BATCH_SAME_FORMAT));
    ASSERT_TRUE(Find<QCheckBox>(dialog, IDC_BATCH_SAME_FORMAT)->isChecked());
    // The quality slider and its field keep in step.
    Find<QSlider>(dialog, IDC_BATCH_QUALITY_SLIDER)->setValue(70);
    EXPECT_EQ(Find<QLineEdit>(dialog, IDC_BATCH_QUALITY)->text(), "70");
    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(m_messages.empty());
    const int added = 2 * (3 + 1 + 4);
    const std::string gpsOut = folder + "/GPS_framed.jpg";
    const std::string canonOut = folder + "/Canon_framed.jpg";
    EXPECT_EQ(Identify(gpsOut),
              "JPEG " + std::to_string(120 + added) + "x" + std::to_string(80 + added));
    EXPECT_EQ(Identify(canonOut),
              "JPEG " + std::to_string(8 + added) + "x" + std::to_string(8 + added));
    for (const char* tag : {"Make", "Model", "GPSLatitude", "GPSLongitude"})
        EXPECT_EQ(ExiftoolValue(gpsOut, tag), ExiftoolValue(gps, tag)) << tag;
    for (const char* tag : {"Make", "Model", "CanonModelID", "DateTimeOriginal"})
        EXPECT_EQ(ExiftoolValue(canonOut, tag), ExiftoolValue(canon, tag)) << tag;
    EXPECT_FALSE(ExiftoolValue(canonOut, "Make").empty());
    // The sources are untouched.
    EXPECT_EQ(ReadBytes(gps), gpsBefore);
    EXPECT_EQ(ReadBytes(canon), canonBefore);
    // Everything is stored under the section's keys.
    EXPECT_EQ(m_app.GetProfileInt(kSection, "Outer1 Border", 0), 1u);
    EXPECT_EQ(m_app.GetProfileInt(kSection, "Outer1 Size", 0), 3u);
    EXPECT_EQ(m_app.GetProfileInt(kSection, "Drop Shadow", 0), 1u);
    EXPECT_EQ(m_app.GetProfileInt(kSection, "Drop Size", 0), 4u);
    EXPECT_EQ(m_app.GetProfileInt(kSection, "Keep Exif", 0), 1u);
    EXPECT_EQ(m_app.GetProfileStdString(kSection, "Rename Suffix", ""), "_framed");
    EXPECT_EQ(m_app.GetProfileInt("General", "JPEG Quality", 0), 70u);
}

TEST_F(ImageBordersDlgTest, MetadataIsDroppedWhenKeepExifIsOff)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("borders-no-exif");
    const std::string gps = CopyFixture("GPS.jpg", folder);
    REQUIRE_FIXTURE(gps);
    CImageBordersDlg dialog(nullptr);
    dialog.SetFiles({gps});
    dialog.show();
    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(ExiftoolValue(gps, "GPSLatitude").empty());
    EXPECT_EQ(ExiftoolValue(folder + "/GPS_framed.jpg", "GPSLatitude"), "");
    EXPECT_EQ(ExiftoolValue(folder + "/GPS_framed.jpg", "Make"), "");
}

// A 3000 x 2000 first picture in a 290-pixel preview: the preview is fitted to 270 x 180, so a
// 10-pixel frame shows 1 pixel wide there, while the file gets 10; a percent frame is a share
// of the longer side.
TEST_F(ImageBordersDlgTest, PixelSizesAreScaledForThePreviewAndPercentIsOfTheLongerSide)
{
    REQUIRE_TOOL("identify");
    const std::string folder = TempFolder("borders-scale");
    const std::string big = WriteJpeg(folder, "Big.jpg", 3000, 2000);
    {
        CImageBordersDlg dialog(nullptr);
        dialog.SetFiles({big});
        dialog.show();
        ASSERT_NE(dialog.PreviewSource(), nullptr);
        EXPECT_EQ(dialog.PreviewSource()->width, 270);
        EXPECT_EQ(dialog.PreviewSource()->height, 180);
        EXPECT_FLOAT_EQ(dialog.PreviewScale(), 3000.0f / 270.0f);
        Retype(Find<QLineEdit>(dialog, IDC_BORDERS_OUTER2_SIZE), "10");
        EXPECT_EQ(dialog.PreviewImage().size(), QSize(272, 182));
        // The preview follows every typed size: 100 / 11.1 + 0.5 gives 9.
        Retype(Find<QLineEdit>(dialog, IDC_BORDERS_OUTER2_SIZE), "100");
        EXPECT_EQ(dialog.PreviewImage().size(), QSize(288, 198));
        Retype(Find<QLineEdit>(dialog, IDC_BORDERS_OUTER2_SIZE), "10");
        QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(Identify(folder + "/Big_framed.jpg"), "JPEG 3020x2020");
    }
    // No question about replacing the first output.
    std::filesystem::remove(folder + "/Big_framed.jpg");
    {
        CImageBordersDlg dialog(nullptr);
        dialog.SetFiles({big});
        dialog.show();
        auto* unit = Find<QComboBox>(dialog, IDC_BORDERS_UNIT);
        unit->setCurrentIndex(1);
        emit unit->activated(1);
        Retype(Find<QLineEdit>(dialog, IDC_BORDERS_OUTER2_SIZE), "5");
        // In percent the preview needs no scaling: 5 % of 270 is 14 (13.5 + 0.5).
        EXPECT_EQ(dialog.PreviewImage().size(), QSize(270 + 28, 180 + 28));
        QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(Identify(folder + "/Big_framed.jpg"), "JPEG 3300x2300");
        EXPECT_EQ(m_app.GetProfileInt(kSection, "Unit", 0), 1u);
    }
}

TEST_F(ImageBordersDlgTest, StoredSettingsFillTheControlsAndTheChecksEnableTheirRows)
{
    m_app.WriteProfileInt(kSection, "Unit", 1);
    m_app.WriteProfileInt(kSection, "Inner Boder", 1);
    m_app.WriteProfileInt(kSection, "Inner Color", 0x0000FF);
    m_app.WriteProfileInt(kSection, "Inner Size", 12);
    m_app.WriteProfileInt(kSection, "Inner Transparency", 40);
    m_app.WriteProfileInt(kSection, "Outer2 Border", 0);
    m_app.WriteProfileInt(kSection, "Drop Back Color", 0x123456);
    m_app.WriteProfileString(kSection, "Rename Suffix", "_edge");

    CImageBordersDlg dialog(nullptr);
    const BorderOptions loaded = dialog.GetBorderOptions();
    EXPECT_EQ(loaded.unit, 1);
    EXPECT_TRUE(loaded.innerBorder);
    EXPECT_EQ(loaded.innerColor, 0x0000FFu);
    EXPECT_EQ(loaded.shadowBackColor, 0x123456u);
    EXPECT_EQ(loaded.outer1Size, 1);  // not stored: the record's default
    EXPECT_EQ(dialog.output.renameSuffix, "_edge");

    dialog.SetPreviewImage(*ImageFromQImage(QImage(100, 100, QImage::Format_RGB888)));
    dialog.show();
    EXPECT_EQ(Find<QComboBox>(dialog, IDC_BORDERS_UNIT)->currentIndex(), 1);
    EXPECT_TRUE(Find<QCheckBox>(dialog, IDC_BORDERS_INNER)->isChecked());
    EXPECT_EQ(Find<QLineEdit>(dialog, IDC_BORDERS_INNER_SIZE)->text(), "12");
    EXPECT_EQ(Find<QLineEdit>(dialog, IDC_BORDERS_INNER_TRANSPARENCY)->text(), "40");
    EXPECT_FALSE(Find<QCheckBox>(dialog, IDC_BORDERS_OUTER2)->isChecked());
    EXPECT_TRUE(Find<QWidget>(dialog, IDC_BORDERS_INNER_COLOR)->isEnabled());
    EXPECT_FALSE(Find<QWidget>(dialog, IDC_BORDERS_OUTER2_SIZE)->isEnabled());
    EXPECT_FALSE(Find<QWidget>(dialog, IDC_BORDERS_OUTER2_COLOR)->isEnabled());
    // The background colour of the shadow stays enabled with the shadow off.
    EXPECT_TRUE(Find<QWidget>(dialog, IDC_BORDERS_DROP_BACK_COLOR)->isEnabled());

    Tick(Find<QCheckBox>(dialog, IDC_BORDERS_INNER));
    EXPECT_FALSE(Find<QWidget>(dialog, IDC_BORDERS_INNER_SIZE)->isEnabled());
    EXPECT_FALSE(Find<QWidget>(dialog, IDC_BORDERS_INNER_TRANSPARENCY)->isEnabled());
    Tick(Find<QCheckBox>(dialog, IDC_BORDERS_OUTER2));
    EXPECT_TRUE(Find<QWidget>(dialog, IDC_BORDERS_OUTER2_SIZE)->isEnabled());

    // The spin button beside a size steps the number in its field.
    Find<QSpinBox>(dialog, IDC_BORDERS_OUTER2_SIZE_SPIN)->stepUp();
    EXPECT_EQ(Find<QLineEdit>(dialog, IDC_BORDERS_OUTER2_SIZE)->text(), "2");
    EXPECT_EQ(dialog.GetBorderOptions().outer2Size, 2);

    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_app.GetProfileInt(kSection, "Outer2 Size", 0), 2u);
    EXPECT_EQ(m_app.GetProfileInt(kSection, "Inner Boder", 9), 0u);
    EXPECT_EQ(m_app.GetProfileInt(kSection, "Outer2 Border", 9), 1u);
    EXPECT_EQ(m_app.GetProfileInt(kSection, "Inner Color", 0), 0x0000FFu);
    EXPECT_EQ(m_app.GetProfileInt(kSection, "Drop Back Color", 0), 0x123456u);
}

// The enhance editor's use: its picture in the preview, no output section, OK only stores.
TEST_F(ImageBordersDlgTest, PictureModeStoresTheSettingsAndProcessesNothing)
{
    QImage picture(600, 400, QImage::Format_RGB888);
    picture.fill(QColor(10, 200, 30));
    std::unique_ptr<CqvImage> image = ImageFromQImage(picture);
    CImageBordersDlg dialog(nullptr);
    dialog.SetPreviewImage(*image);
    dialog.show();

    EXPECT_FALSE(Find<QWidget>(dialog, IDC_BATCH_FORMAT)->isVisible());
    EXPECT_FALSE(Find<QWidget>(dialog, IDC_BATCH_SAMPLE)->isVisible());
    EXPECT_FALSE(Find<QWidget>(dialog, IDC_BORDERS_OUTPUT_SEPARATOR)->isVisible());
    EXPECT_TRUE(Find<QWidget>(dialog, IDC_BORDERS_BUTTONS_SEPARATOR)->isVisible());
    EXPECT_TRUE(Find<QWidget>(dialog, IDC_BORDERS_DROP_BACK_COLOR)->isVisible());
    EXPECT_EQ(dialog.PreviewSource()->width, 270);
    EXPECT_FLOAT_EQ(dialog.PreviewScale(), 600.0f / 270.0f);
    // The caller's picture is not changed.
    EXPECT_EQ(image->width, 600);

    // A size outside 1 to 1000 keeps the dialog open and stores nothing.
    auto* size = Find<QLineEdit>(dialog, IDC_BORDERS_OUTER2_SIZE);
    Retype(size, "0");
    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], FormatResString(IDS_EXCHANGE_INTEGER_OUT_OF_RANGE, std::string("1"),
                                             std::string("1000")));
    EXPECT_FALSE(AnyStored());
    Retype(size, "x");
    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1], LoadResString(IDS_EXCHANGE_NOT_AN_INTEGER));

    Retype(size, "25");
    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetBorderOptions().outer2Size, 25);
    EXPECT_EQ(m_app.GetProfileInt(kSection, "Outer2 Size", 0), 25u);
    // The caller frames its picture with the settings: a frame of 25 on every side.
    std::unique_ptr<CqvImage> framed = AddBorders(dialog.GetBorderOptions(), image.get());
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->width, 650);
}

// The web gallery's use: its settings in and out, the sample picture, no output section and no
// shadow background; Cancel gives back what came in and stores nothing.
TEST_F(ImageBordersDlgTest, SettingsOnlyModeCancelChangesNothingAndOkHandsTheSettingsBack)
{
    BorderOptions gallery;
    gallery.outer1Border = true;
    gallery.outer1Size = 6;
    gallery.outer1Color = 0x00FF00;
    gallery.dropShadow = true;
    {
        CImageBordersDlg dialog(nullptr);
        dialog.SetProcessFiles(false);
        dialog.SetBorderOptions(gallery);
        dialog.show();
        EXPECT_FALSE(Find<QWidget>(dialog, IDC_BORDERS_DROP_BACK_COLOR)->isVisible());
        EXPECT_FALSE(Find<QWidget>(dialog, IDC_BORDERS_DROP_BACK_LABEL)->isVisible());
        EXPECT_FALSE(Find<QWidget>(dialog, IDC_BATCH_FORMAT)->isVisible());
        // The sample picture at its own size, scale 1.
        ASSERT_NE(dialog.PreviewSource(), nullptr);
        EXPECT_EQ(dialog.PreviewSource()->width, 264);
        EXPECT_EQ(dialog.PreviewScale(), 1.0f);
        EXPECT_EQ(Find<QLineEdit>(dialog, IDC_BORDERS_OUTER1_SIZE)->text(), "6");
        EXPECT_EQ(dialog.PreviewImage().width(), 264 + 2 * (6 + 1 + 10));

        Retype(Find<QLineEdit>(dialog, IDC_BORDERS_OUTER1_SIZE), "40");
        Tick(Find<QCheckBox>(dialog, IDC_BORDERS_INNER));
        QTest::mouseClick(Find<QPushButton>(dialog, IDCANCEL), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.GetBorderOptions().outer1Size, 6);
        EXPECT_FALSE(dialog.GetBorderOptions().innerBorder);
        EXPECT_FALSE(AnyStored());
    }
    {
        CImageBordersDlg dialog(nullptr);
        dialog.SetProcessFiles(false);
        dialog.SetBorderOptions(gallery);
        dialog.show();
        Retype(Find<QLineEdit>(dialog, IDC_BORDERS_OUTER1_SIZE), "40");
        QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const BorderOptions back = dialog.GetBorderOptions();
        EXPECT_EQ(back.outer1Size, 40);
        EXPECT_EQ(back.outer1Color, 0x00FF00u);
        EXPECT_TRUE(back.dropShadow);
        // The gallery's settings are stored as the dialog's own as well.
        EXPECT_EQ(m_app.GetProfileInt(kSection, "Outer1 Size", 0), 40u);
        EXPECT_EQ(m_app.GetProfileInt(kSection, "Outer1 Color", 0), 0x00FF00u);
    }
}

TEST_F(ImageBordersDlgTest, FileModeCancelWritesAndStoresNothing)
{
    const std::string folder = TempFolder("borders-cancel");
    const std::string source = WriteJpeg(folder, "Shot.jpg", 64, 48);
    CImageBordersDlg dialog(nullptr);
    dialog.SetFiles({source});
    dialog.show();
    Retype(Find<QLineEdit>(dialog, IDC_BORDERS_OUTER2_SIZE), "30");
    Tick(Find<QCheckBox>(dialog, IDC_BATCH_RENAME));
    QTest::mouseClick(Find<QPushButton>(dialog, IDCANCEL), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(AnyStored());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Shot.jpg"});
}

// A first file that cannot be decoded: the preview falls back to the sample picture, and a run
// that could frame nothing says so and keeps the dialog open.
TEST_F(ImageBordersDlgTest, AnUnreadableFileShowsTheSampleAndIsReported)
{
    const std::string folder = TempFolder("borders-broken");
    const std::string broken = folder + "/broken.jpg";
    WriteBytes(broken, Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'});
    CImageBordersDlg dialog(nullptr);
    dialog.SetFiles({broken});
    dialog.show();
    ASSERT_NE(dialog.PreviewSource(), nullptr);
    EXPECT_EQ(dialog.PreviewSource()->width, 264);
    EXPECT_EQ(dialog.PreviewScale(), 1.0f);
    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0],
              FormatResString(IDS_BATCH_NONE_WRITTEN,
                              FormatResString(IDS_BATCH_FAILED_UNREADABLE, "broken.jpg")));
    EXPECT_FALSE(FileExists(folder + "/broken_framed.jpg"));
}

// A colour button opens the colour picker; the chosen colour frames the preview at once.
TEST_F(ImageBordersDlgTest, AColourButtonOpensThePickerAndThePreviewTakesTheColour)
{
    CImageBordersDlg dialog(nullptr);
    dialog.SetProcessFiles(false);
    dialog.show();
    Retype(Find<QLineEdit>(dialog, IDC_BORDERS_OUTER2_SIZE), "5");
    EXPECT_EQ(dialog.PreviewImage().pixel(0, 0), qRgb(0, 0, 0));

    bool pickerSeen = false;
    QTimer::singleShot(0, [&] {
        auto* picker = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        pickerSeen = true;
        picker->setCurrentColor(QColor(255, 0, 0));
        picker->accept();
    });
    QTest::mouseClick(Find<QPushButton>(dialog, IDC_BORDERS_OUTER2_COLOR), Qt::LeftButton);
    EXPECT_TRUE(pickerSeen);
    EXPECT_EQ(dialog.GetBorderOptions().outer2Color, 0x0000FFu);
    EXPECT_EQ(dialog.PreviewImage().pixel(0, 0), qRgb(255, 0, 0));

    // Cancelling the picker keeps the colour.
    QTimer::singleShot(0, [] {
        if (auto* picker = qobject_cast<QColorDialog*>(QApplication::activeModalWidget()))
            picker->reject();
    });
    QTest::mouseClick(Find<QPushButton>(dialog, IDC_BORDERS_OUTER2_COLOR), Qt::LeftButton);
    EXPECT_EQ(dialog.GetBorderOptions().outer2Color, 0x0000FFu);
}

// A size typed far past the range is taken as typed (and refused at OK), but the preview stays
// within the dialog's range instead of asking for a picture of gigabytes.
TEST_F(ImageBordersDlgTest, AHugeTypedSizeDoesNotBlowUpThePreview)
{
    CImageBordersDlg dialog(nullptr);
    dialog.SetProcessFiles(false);
    dialog.show();
    Retype(Find<QLineEdit>(dialog, IDC_BORDERS_OUTER2_SIZE), "2000000000");
    EXPECT_EQ(dialog.GetBorderOptions().outer2Size, 2000000000);
    EXPECT_EQ(dialog.PreviewImage().width(), 264 + 2 * 1000);
    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(m_messages.size(), 1u);
}

// Frames in percent of the longer side can ask for a picture far larger than memory holds (three
// frames of 1000 percent make it 61 times as wide and as high): the preview stays empty and the
// file is skipped, with the run's report that nothing was written, instead of gigabytes being
// allocated.
TEST_F(ImageBordersDlgTest, FramesTooLargeToHoldAreRefusedNotAllocated)
{
    const std::string folder = TempFolder("borders-huge");
    const std::string source = WriteJpeg(folder, "Shot.jpg", 400, 300);
    const Bytes before = ReadBytes(source);
    CImageBordersDlg dialog(nullptr);
    dialog.SetFiles({source});
    dialog.show();
    auto* unit = Find<QComboBox>(dialog, IDC_BORDERS_UNIT);
    const auto chooseUnit = [unit](int index) {
        unit->setCurrentIndex(index);
        emit unit->activated(index);
    };
    chooseUnit(1);
    // One frame of that size still fits: 1000 percent of the 270-pixel preview on each side.
    Retype(Find<QLineEdit>(dialog, IDC_BORDERS_OUTER2_SIZE), "1000");
    EXPECT_EQ(dialog.PreviewImage().width(), 270 + 2 * 2700);
    // The other two frames are sized in pixels, where every preview on the way stays small
    // (two frames of 1000 percent would already make previews of over 120 million pixels);
    // percent then turns all three to 1000 percent at once.
    chooseUnit(0);
    Tick(Find<QCheckBox>(dialog, IDC_BORDERS_OUTER1));
    Tick(Find<QCheckBox>(dialog, IDC_BORDERS_DROP));
    for (int id : {IDC_BORDERS_OUTER1_SIZE, IDC_BORDERS_DROP_SIZE})
        Retype(Find<QLineEdit>(dialog, id), "1000");
    EXPECT_FALSE(dialog.PreviewImage().isNull());
    chooseUnit(1);
    EXPECT_TRUE(dialog.PreviewImage().isNull());

    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0],
              FormatResString(IDS_BATCH_NONE_WRITTEN,
                              FormatResString(IDS_BATCH_FAILED_NO_RESULT, "Shot.jpg")));
    EXPECT_FALSE(FileExists(folder + "/Shot_framed.jpg"));
    EXPECT_EQ(ReadBytes(source), before);
}

// The sample photograph the program carries decodes to its 264 x 264 pixels.
TEST(ImageBordersSample, TheProgramsSamplePictureDecodes)
{
    const std::string path = testsupport::SourceDir() + "/resources/lumbra/types/JPEG/401.jpg";
    CqvImageLoader loader;
    std::unique_ptr<CqvImage> sample = loader.Load(path);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->width, 264);
    EXPECT_EQ(sample->height, 264);
    EXPECT_EQ(sample->fileFormat, QV_FILE_JPEG);
}

}  // namespace
