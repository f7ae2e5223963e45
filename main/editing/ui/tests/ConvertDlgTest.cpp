// The batch convert dialog as a user meets it: the output section follows the choices, OK runs
// the conversion over real files (checked with ImageMagick and exiftool) and closes only when
// the run wrote something, and a bad quality keeps the dialog open.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "framework/StringUtils.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/image/QvImage.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/MessageBox.h"
#include "main/editing/ui/ConvertDlg.h"
#include "main/editing/ui/tests/BatchDialogTesting.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"

using namespace exiftest;

namespace {

using batchdialogtest::Identify;

class ConvertDlgTest : public batchdialogtest::BatchDialogTest
{
};

// A FAT file system (as on a camera's card) mounted for the length of a test: names that differ
// only in case name one file there. Not mounted where this machine cannot mount one (no loop
// device, no rights or no FAT driver).
class MountedFat
{
public:
    explicit MountedFat(const std::string& base)
        : m_image(base + "/card.img"), m_path(base + "/card")
    {
        std::filesystem::create_directories(m_path);
        {
            std::ofstream image(m_image, std::ios::binary);
        }
        std::filesystem::resize_file(m_image, 16 << 20);
        m_mounted = Run("mkfs.vfat", {QString::fromStdString(m_image)}) &&
                    Run("mount", {"-o", "loop", QString::fromStdString(m_image),
                                  QString::fromStdString(m_path)});
    }
    ~MountedFat()
    {
        if (m_mounted) (void)Run("umount", {QString::fromStdString(m_path)});
    }
    bool Mounted() const { return m_mounted; }
    const std::string& Path() const { return m_path; }

private:
    // Runs the program quietly; whether it ran and succeeded.
    static bool Run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    std::string m_image;
    std::string m_path;
    bool m_mounted = false;
};

TEST_F(ConvertDlgTest, TheOutputSectionFollowsTheChoices)
{
    const std::vector<std::string> sources = {"/pictures/Shot.jpg"};
    CConvertDlg dialog(nullptr, sources);
    dialog.show();
    auto* format = Find<QComboBox>(dialog, IDC_BATCH_FORMAT);
    auto* keepExif = Find<QCheckBox>(dialog, IDC_BATCH_KEEP_EXIF);
    auto* quality = Find<QLineEdit>(dialog, IDC_BATCH_QUALITY);
    auto* prefix = Find<QLineEdit>(dialog, IDC_BATCH_PREFIX);
    auto* sample = Find<CFilenameEdit>(dialog, IDC_BATCH_SAMPLE);

    // First use: the JPEG entry, quality 85 with its label, keep EXIF on, no renaming.
    EXPECT_EQ(format->currentIndex(), BATCH_FORMAT_JPEG);
    EXPECT_EQ(format->currentText(), "jpg");
    EXPECT_TRUE(quality->isVisible());
    EXPECT_EQ(quality->text(), "85");
    EXPECT_EQ(Find<QLabel>(dialog, IDC_BATCH_QUALITY_LABEL)->text().toStdString(),
              LoadResString(IDS_BATCH_JPEG_QUALITY));
    EXPECT_TRUE(keepExif->isChecked() && keepExif->isEnabled());
    EXPECT_FALSE(prefix->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(dialog, IDC_BATCH_BROWSE)->isEnabled());
    EXPECT_EQ(sample->GetPath(), "/pictures/Shot.jpg");

    // PNG carries no EXIF: keep EXIF cannot be changed (its value stays) and there is no
    // quality.
    format->setCurrentIndex(BATCH_FORMAT_PNG);
    EXPECT_FALSE(keepExif->isEnabled());
    EXPECT_TRUE(keepExif->isChecked());
    EXPECT_FALSE(quality->isVisible());
    EXPECT_EQ(sample->GetPath(), "/pictures/Shot.png");

    // Renaming with a typed prefix, and upper-case extensions.
    QTest::mouseClick(Find<QCheckBox>(dialog, IDC_BATCH_RENAME), Qt::LeftButton);
    ASSERT_TRUE(prefix->isEnabled());
    QTest::keyClicks(prefix, "new_");
    EXPECT_EQ(sample->GetPath(), "/pictures/new_Shot.png");
    QTest::mouseClick(Find<QCheckBox>(dialog, IDC_BATCH_UPPERCASE), Qt::LeftButton);
    EXPECT_EQ(format->itemText(BATCH_FORMAT_JPEG), "JPG");
    EXPECT_EQ(sample->GetPath(), "/pictures/new_Shot.PNG");
}

TEST_F(ConvertDlgTest, OkConvertsEveryReadableFileKeepsItsMetadataAndCloses)
{
    REQUIRE_TOOL("identify");
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("tiffinfo");
    const std::string folder = TempFolder("convert-dlg");
    const std::string gps = CopyFixture("GPS.jpg", folder);
    REQUIRE_FIXTURE(gps);
    const std::string broken = folder + "/broken.jpg";
    WriteBytes(broken, Bytes(200, 0x11));
    const std::vector<std::string> sources = {gps, broken};

    CConvertDlg dialog(nullptr, sources);
    dialog.show();
    Find<QComboBox>(dialog, IDC_BATCH_FORMAT)->setCurrentIndex(BATCH_FORMAT_TIFF);
    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The file that could not be read is named with the reason; the run still succeeded.
    EXPECT_EQ(m_messages, std::vector<std::string>{FormatResString(
                              IDS_BATCH_SOME_NOT_WRITTEN,
                              FormatResString(IDS_BATCH_FAILED_UNREADABLE, "broken.jpg"))});
    const std::string output = folder + "/GPS.tif";
    ASSERT_EQ(dialog.ResultMap().size(), 1u);
    EXPECT_EQ(dialog.ResultMap().at(gps), output);
    EXPECT_EQ(Identify(output), "TIFF 120x80");
    for (const char* tag : {"Make", "Model", "DateTimeOriginal", "ExifIFD:ExposureTime",
                            "GPSLatitude", "Caption-Abstract"})
        EXPECT_EQ(ExiftoolValue(output, tag), ExiftoolValue(gps, tag)) << tag;
    // The JPEG's thumbnail directory is no page of the TIFF: libtiff reads it cleanly.
    EXPECT_EQ(TiffinfoProblems(output), "");
    // The choice is stored for the next time.
    EXPECT_EQ(ToLowerCopy(m_app.GetProfileStdString("Batch Convert", "Format", "")), "tif");
    CConvertDlg again(nullptr, sources);
    EXPECT_EQ(Find<QComboBox>(again, IDC_BATCH_FORMAT)->currentIndex(), BATCH_FORMAT_TIFF);
}

TEST_F(ConvertDlgTest, ARunThatWritesNothingSaysSoAndKeepsTheDialogOpen)
{
    const std::string folder = TempFolder("convert-dlg-nothing");
    // Not a JPEG: its output is a new name, so no replace question comes first.
    const std::string broken = folder + "/broken.png";
    WriteBytes(broken, Bytes(200, 0x11));
    const std::vector<std::string> sources = {broken};

    CConvertDlg dialog(nullptr, sources);
    dialog.show();
    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);

    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(m_messages.size(), 1u);
    // The message names the file and why.
    EXPECT_EQ(m_messages[0],
              FormatResString(IDS_BATCH_NONE_WRITTEN,
                              FormatResString(IDS_BATCH_FAILED_UNREADABLE, "broken.png")));
    EXPECT_TRUE(dialog.ResultMap().empty());
}

TEST_F(ConvertDlgTest, ADamagedPictureIsNamedAndKeptWhileTheOthersAreConvertedAndDeleted)
{
    REQUIRE_TOOL("identify");
    const std::string folder = TempFolder("convert-dlg-damaged");
    const std::string gps = CopyFixture("GPS.jpg", folder);
    REQUIRE_FIXTURE(gps);
    // A picture whose file was cut short, as a card pulled out too early leaves it: libjpeg
    // reads the first part and fills the rest with grey.
    const std::string cut = folder + "/Cut.jpg";
    {
        CqvImageColor8 picture(256, 192);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture.Pixels(y)[x] = {uint8_t(x), uint8_t(y), uint8_t((x * y) & 0xFF)};
        ASSERT_TRUE(CqvSaverJPEG().Save(&picture, cut));
        Bytes bytes = ReadBytes(cut);
        bytes.resize(bytes.size() / 2);
        WriteBytes(cut, bytes);
    }
    const Bytes cutBytes = ReadBytes(cut);
    const std::vector<std::string> sources = {cut, gps};

    CConvertDlg dialog(nullptr, sources);
    dialog.show();
    Find<QComboBox>(dialog, IDC_BATCH_FORMAT)->setCurrentIndex(BATCH_FORMAT_PNG);
    Click(dialog, IDC_BATCH_DELETE);
    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);

    // The user is told which picture is damaged; it stays as it was and nothing is written
    // from it. The readable picture is converted and its original deleted as asked.
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], FormatResString(IDS_BATCH_DAMAGED_PICTURES, "Cut.jpg"));
    EXPECT_EQ(ReadBytes(cut), cutBytes);
    EXPECT_FALSE(std::filesystem::exists(folder + "/Cut.png"));
    EXPECT_EQ(Identify(folder + "/GPS.png"), "PNG 120x80");
    EXPECT_FALSE(std::filesystem::exists(gps));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// An output may be its own source under another name: through a linked output folder, a folder
// named with "/./", or on a card whose names ignore case (IMG_0001.JPG written as
// IMG_0001.jpg). The file decides, not the name: the user is asked before the original is
// replaced, and deleting the original must not delete what was just written.
TEST_F(ConvertDlgTest, DeletingTheOriginalsKeepsAnOutputThatIsTheOriginalUnderAnotherName)
{
    REQUIRE_TOOL("identify");
    const std::string base = TempFolder("convert-dlg-same-file");
    struct Case
    {
        std::string name;
        std::string source;     // the picture converted
        std::string outputDir;  // the output folder typed, or empty for the picture's own
    };
    std::vector<Case> cases;
    for (const char* name : {"linked", "dotted"}) {
        const std::string folder = base + "/" + name;
        std::filesystem::create_directories(folder);
        const std::string source = CopyFixture("GPS.jpg", folder);
        REQUIRE_FIXTURE(source);
        std::string outputDir = folder + "/./";
        if (std::string(name) == "linked") {
            outputDir = base + "/link";
            std::filesystem::create_directory_symlink(folder, outputDir);
        }
        cases.push_back({name, source, outputDir});
    }
    const MountedFat card(base);
    if (card.Mounted()) {
        const std::string source = card.Path() + "/IMG_0001.JPG";
        std::filesystem::copy_file(FixturePath("GPS.jpg"), source);
        cases.push_back({"card", source, ""});
    } else {
        std::cout << "[ NOTE     ] no FAT file system could be mounted here: the card case "
                     "was not run\n";
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        ScopedMessageBoxResponder user([&](const MessageBoxRequest& request) {
            asked.push_back(request.text);
            return MessageBoxResponse{IDYES, false};
        });
        const Bytes before = ReadBytes(c.source);
        const std::vector<std::string> sources = {c.source};
        CConvertDlg dialog(nullptr, sources);
        dialog.show();
        Find<QComboBox>(dialog, IDC_BATCH_FORMAT)->setCurrentIndex(BATCH_FORMAT_JPEG);
        Find<QLineEdit>(dialog, IDC_BATCH_QUALITY)->setText("60");
        if (!Find<QCheckBox>(dialog, IDC_BATCH_DELETE)->isChecked())
            Click(dialog, IDC_BATCH_DELETE);
        if (!c.outputDir.empty()) {
            Click(dialog, IDC_BATCH_TO_FOLDER);
            Find<CFilenameEdit>(dialog, IDC_BATCH_FOLDER)->SetPath(c.outputDir);
        }
        QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);

        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_EQ(dialog.ResultMap().size(), 1u);
        const std::string output = dialog.ResultMap().begin()->second;
        EXPECT_EQ(asked,
                  std::vector<std::string>{FormatResString(IDS_BATCH_REPLACE_SOURCES, output)});
        // The converted picture is there, under both names, and is no longer the original.
        EXPECT_EQ(Identify(output), "JPEG 120x80");
        EXPECT_EQ(Identify(c.source), "JPEG 120x80");
        EXPECT_NE(ReadBytes(c.source), before);
    }
}

// A camera portrait stored turned (Orientation 6) converted to PNG: the PNG stands upright, and
// keeping EXIF, which PNG cannot, stays the user's choice. Converting the same picture to JPEG in
// place then asks first, naming the picture; No keeps it byte for byte, Yes replaces it with a
// copy that keeps the camera's values and its orientation tag.
TEST_F(ConvertDlgTest, PngLeavesKeepExifAsChosenAndAnInPlaceJpegAsksFirst)
{
    REQUIRE_TOOL("identify");
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("convert-dlg-portrait");
    const std::string source = folder + "/portrait.jpg";
    {
        CqvImageColor8 picture(96, 64);
        picture.FillRect(0, 0, 48, 64, CqvColorT<unsigned char>::FromRgb(0xE01010));
        picture.FillRect(48, 0, 48, 64, CqvColorT<unsigned char>::FromRgb(0x1010E0));
        ASSERT_TRUE(CqvSaverJPEG().Save(&picture, source));
    }
    ASSERT_EQ(Exiftool({"-q", "-overwrite_original", "-n", "-Orientation=6", "-Make=Maker",
                        "-Model=Camera 7", "-DateTimeOriginal=2024:05:01 10:00:00",
                        QString::fromStdString(source)}),
              "");
    const std::vector<std::string> sources = {source};
    {
        CConvertDlg dialog(nullptr, sources);
        dialog.show();
        Find<QComboBox>(dialog, IDC_BATCH_FORMAT)->setCurrentIndex(BATCH_FORMAT_PNG);
        QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(m_messages.empty());
    }
    // Upright: the left (red) half of the stored picture is now on top.
    const std::string png = folder + "/portrait.png";
    EXPECT_EQ(Identify(png), "PNG 64x96");
    EXPECT_EQ(testsupport::RunTool("convert", {QString::fromStdString(png), "-crop", "1x1+32+10",
                                               "-format", "%[fx:r>0.5&&b<0.5]", "info:"}),
              "1");
    EXPECT_TRUE(m_app.GetProfileInt("Batch Convert", "Keep Exif", 0));

    const Bytes before = ReadBytes(source);
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        std::vector<std::string> asked;
        ScopedMessageBoxResponder user([&](const MessageBoxRequest& request) {
            asked.push_back(request.text);
            return MessageBoxResponse{answer, false};
        });
        CConvertDlg dialog(nullptr, sources);
        dialog.show();
        EXPECT_TRUE(Find<QCheckBox>(dialog, IDC_BATCH_KEEP_EXIF)->isChecked());
        Find<QComboBox>(dialog, IDC_BATCH_FORMAT)->setCurrentIndex(BATCH_FORMAT_JPEG);
        QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
        EXPECT_EQ(asked,
                  std::vector<std::string>{FormatResString(IDS_BATCH_REPLACE_SOURCES, source)});
        if (answer == IDNO) {
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(ReadBytes(source), before);
            continue;
        }
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_NE(ReadBytes(source), before);
        EXPECT_EQ(Identify(source), "JPEG 96x64");
        EXPECT_EQ(Exiftool({"-s3", "-n", "-Orientation", "-Make", "-Model", "-DateTimeOriginal",
                            QString::fromStdString(source)}),
                  "6\nMaker\nCamera 7\n2024:05:01 10:00:00\n");
    }
}

// Converting into a folder where the new name is a link to a picture elsewhere: the question
// names the link, and Yes puts the new picture in the link's place while the picture it named
// stays byte for byte.
TEST_F(ConvertDlgTest, ANameTakenByALinkIsAskedAboutAndOnlyTheLinkIsReplaced)
{
    REQUIRE_TOOL("identify");
    const std::string folder = TempFolder("convert-dlg-link");
    const std::string archive = TempFolder("convert-dlg-link-archive");
    const std::string kept = CopyFixture("GPS.jpg", archive);
    REQUIRE_FIXTURE(kept);
    const Bytes keptBytes = ReadBytes(kept);
    const std::string source = CopyFixture("PNG.png", folder);
    std::filesystem::create_directories(folder + "/out");
    const std::string link = folder + "/out/PNG.jpg";
    std::filesystem::create_symlink(kept, link);

    std::vector<std::string> asked;
    ScopedMessageBoxResponder user([&](const MessageBoxRequest& request) {
        asked.push_back(request.text);
        return MessageBoxResponse{IDYES, false};
    });
    const std::vector<std::string> sources = {source};
    CConvertDlg dialog(nullptr, sources);
    dialog.show();
    Find<QComboBox>(dialog, IDC_BATCH_FORMAT)->setCurrentIndex(BATCH_FORMAT_JPEG);
    Click(dialog, IDC_BATCH_TO_FOLDER);
    Find<CFilenameEdit>(dialog, IDC_BATCH_FOLDER)->SetPath(folder + "/out");
    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(asked, std::vector<std::string>{FormatResString(IDS_BATCH_REPLACE_LINK, link)});
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Identify(link).substr(0, 5), "JPEG ");
    EXPECT_EQ(ReadBytes(kept), keptBytes);
}

TEST_F(ConvertDlgTest, TheQualityMustBeANumberAndAnyNumberIsTaken)
{
    REQUIRE_TOOL("identify");
    const std::string folder = TempFolder("convert-dlg-quality");
    const std::string png = CopyFixture("PNG.png", folder);
    REQUIRE_FIXTURE(png);
    const std::vector<std::string> sources = {png};
    CConvertDlg dialog(nullptr, sources);
    dialog.show();
    auto* quality = Find<QLineEdit>(dialog, IDC_BATCH_QUALITY);

    quality->setText("abc");
    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], LoadResString(IDS_EXCHANGE_NOT_AN_INTEGER));
    EXPECT_FALSE(FileExists(folder + "/PNG.jpg"));

    // Past the top of the scale: the encoder takes it as its best quality.
    quality->setText("150");
    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Identify(folder + "/PNG.jpg").substr(0, 5), "JPEG ");
    EXPECT_EQ(m_app.GetProfileInt("General", "JPEG Quality", 0), 150u);
}

}  // namespace
