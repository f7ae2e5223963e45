// The batch resize dialog as a user meets it: the size options enable and follow each other,
// the linked fields use the sources' common size, bad numbers keep the dialog open, the size
// report shows what a run would write without writing it, and OK resizes real camera files
// (checked with ImageMagick and exiftool).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/ListReportDlg.h"
#include "main/core/ui/MessageBox.h"
#include "main/editing/ui/ConvertDlg.h"
#include "main/editing/ui/ResizeDlg.h"
#include "main/editing/ui/tests/BatchDialogTesting.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/ToolOutput.h"

using namespace exiftest;

namespace {

using batchdialogtest::Identify;

// The fixture adds nothing of its own: the application object with its settings (m_app) and the
// list of message texts (m_messages) that the tests below read are inherited from the batch dialog
// fixture.
class ResizeDlgTest : public batchdialogtest::BatchDialogTest
{
};

// Walks one dialog through its options in a single sequence, so each step starts from the state
// the step before left behind. The dialog is shown first because a Qt child reports isVisible()
// only while its window is visible, and the quality controls are checked that way further down.
TEST_F(ResizeDlgTest, TheSizeOptionsEnableByModeAndOnlyOneSideKeepsTheRatio)
{
    // This picture is never created. Only its path matters here, because the sample output names
    // checked below are built from it.
    const std::vector<std::string> sources = {"/pictures/Shot.jpg"};
    CResizeDlg dialog(nullptr, sources);
    dialog.show();
    auto* longer = Find<QLineEdit>(dialog, IDC_RESIZE_LONGER_SIDE);
    auto* width = Find<QLineEdit>(dialog, IDC_RESIZE_WIDTH);
    auto* widthUnit = Find<QComboBox>(dialog, IDC_RESIZE_WIDTH_UNIT);
    auto* height = Find<QLineEdit>(dialog, IDC_RESIZE_HEIGHT);
    auto* heightUnit = Find<QComboBox>(dialog, IDC_RESIZE_HEIGHT_UNIT);
    auto* widthKeep = Find<QCheckBox>(dialog, IDC_RESIZE_WIDTH_KEEP_RATIO);
    auto* heightKeep = Find<QCheckBox>(dialog, IDC_RESIZE_HEIGHT_KEEP_RATIO);
    auto* method = Find<QComboBox>(dialog, IDC_RESIZE_METHOD);

    // First use: longer side 640, bicubic, width 640 x height 480 waiting for mode 1.
    EXPECT_TRUE(Find<QRadioButton>(dialog, IDC_RESIZE_MODE_LONGER_SIDE)->isChecked());
    // These are the values of an empty profile. The width and height are filled in although their
    // mode is not chosen, so switching to that mode never starts from blank fields.
    EXPECT_EQ(longer->text(), "640");
    EXPECT_EQ(width->text(), "640");
    EXPECT_EQ(height->text(), "480");
    EXPECT_EQ(method->count(), RESIZE_METHOD_COUNT);
    EXPECT_EQ(method->currentIndex(), RESIZE_METHOD_BICUBIC);
    EXPECT_EQ(widthUnit->itemText(1).toStdString(), LoadResString(IDS_RESIZE_UNIT_PERCENT));
    struct Expected
    {
        bool longer, width, height, widthKeep, heightKeep;
    };
    // Each edit shares its expected flag with its unit list, so a field and its unit have to
    // enable and grey together. The flags are given in the order longer side, width, height, keep
    // for the width, keep for the height.
    const auto check = [&](const Expected& e, const char* when) {
        EXPECT_EQ(longer->isEnabled(), e.longer) << when;
        EXPECT_EQ(width->isEnabled(), e.width) << when;
        EXPECT_EQ(widthUnit->isEnabled(), e.width) << when;
        EXPECT_EQ(height->isEnabled(), e.height) << when;
        EXPECT_EQ(heightUnit->isEnabled(), e.height) << when;
        EXPECT_EQ(widthKeep->isEnabled(), e.widthKeep) << when;
        EXPECT_EQ(heightKeep->isEnabled(), e.heightKeep) << when;
    };
    check({true, false, false, false, false}, "longer side");

    Click(dialog, IDC_RESIZE_MODE_WIDTH_HEIGHT);
    check({false, true, true, true, true}, "width and height");
    Click(dialog, IDC_RESIZE_WIDTH_KEEP_RATIO);
    // The ticked side is the one that greys out, because its value is derived from the other side.
    // Both check boxes stay enabled so that the user can swap or drop the choice.
    check({false, false, true, true, true}, "width kept");
    // Keeping the height clears keeping the width.
    Click(dialog, IDC_RESIZE_HEIGHT_KEEP_RATIO);
    // Both sides cannot be derived from each other at once, so ticking one box has to untick the
    // other. The width becomes editable again and the height greys instead.
    EXPECT_FALSE(widthKeep->isChecked());
    check({false, true, false, true, true}, "height kept");

    // Choosing a mode puts the stored numbers back into the fields.
    Type(dialog, IDC_RESIZE_WIDTH, "999");
    Click(dialog, IDC_RESIZE_MODE_LONGER_SIDE);
    // The 999 was typed but never stored by OK, so the change of mode discards it and the stored
    // 640 returns.
    EXPECT_EQ(width->text(), "640");
    check({true, false, false, false, false}, "longer side again");

    // The output section: same format holds the list; without it PNG has no quality and no
    // metadata to keep.
    auto* format = Find<QComboBox>(dialog, IDC_BATCH_FORMAT);
    auto* quality = Find<QLineEdit>(dialog, IDC_BATCH_QUALITY);
    auto* slider = Find<QSlider>(dialog, IDC_BATCH_QUALITY_SLIDER);
    auto* keepExif = Find<QCheckBox>(dialog, IDC_BATCH_KEEP_EXIF);
    // Same format is on at first use, so the format list is greyed and the sample keeps the
    // extension of the source, with _rs placed before it.
    EXPECT_FALSE(format->isEnabled());
    EXPECT_TRUE(quality->isVisible() && slider->isVisible());
    EXPECT_EQ(Find<CFilenameEdit>(dialog, IDC_BATCH_SAMPLE)->GetPath(), "/pictures/Shot_rs.jpg");
    Click(dialog, IDC_BATCH_SAME_FORMAT);
    EXPECT_TRUE(format->isEnabled());
    format->setCurrentIndex(BATCH_FORMAT_PNG);
    // The negated "or" demands that both controls are hidden; a check on only one of them would
    // let the other stay behind.
    EXPECT_FALSE(quality->isVisible() || slider->isVisible());
    EXPECT_FALSE(keepExif->isEnabled());
    EXPECT_EQ(Find<CFilenameEdit>(dialog, IDC_BATCH_SAMPLE)->GetPath(), "/pictures/Shot_rs.png");

    // Quality edit and slider move together.
    format->setCurrentIndex(BATCH_FORMAT_JPEG);
    Type(dialog, IDC_BATCH_QUALITY, "60");
    // The link is checked in both directions: text typed into the edit moves the slider, and a
    // value set on the slider rewrites the edit. JPEG has to be selected again first, since PNG
    // hides both controls.
    EXPECT_EQ(slider->value(), 60);
    slider->setValue(70);
    EXPECT_EQ(quality->text(), "70");
}

// Linking needs one ratio that holds for the whole batch. Two sources of 3008 x 2000 provide it,
// while a landscape and a portrait picture together do not, even though their longer sides are
// equal.
TEST_F(ResizeDlgTest, TheDerivedFieldFollowsOnlyWhenEverySourceHasTheSameSize)
{
    const std::string folder = TempFolder("resize-dlg-linked");
    const std::string a = folder + "/a.jpg", b = folder + "/b.jpg", c = folder + "/c.jpg";
    WriteBytes(a, MakeJpeg(3008, 2000));
    WriteBytes(b, MakeJpeg(3008, 2000));
    WriteBytes(c, MakeJpeg(2000, 3008));

    const std::vector<std::string> same = {a, b};
    CResizeDlg dialog(nullptr, same);
    dialog.show();
    Click(dialog, IDC_RESIZE_MODE_WIDTH_HEIGHT);
    Click(dialog, IDC_RESIZE_WIDTH_KEEP_RATIO);
    Type(dialog, IDC_RESIZE_HEIGHT, "1000");
    // Width from height at the common size: 1000 * 3008 / 2000 = 1504.
    EXPECT_EQ(Find<QLineEdit>(dialog, IDC_RESIZE_WIDTH)->text(), "1504");
    // The other way round, also when the unit is percent (the fields link through pixels).
    Click(dialog, IDC_RESIZE_HEIGHT_KEEP_RATIO);
    Find<QComboBox>(dialog, IDC_RESIZE_WIDTH_UNIT)->setCurrentIndex(RESIZE_UNIT_PERCENT);
    Type(dialog, IDC_RESIZE_WIDTH, "752");
    // Height from width: 752 * 2000 / 3008 = 500. The width's unit is percent by now, yet 752
    // still goes through the same pixel calculation and is not taken as a share of the source.
    EXPECT_EQ(Find<QLineEdit>(dialog, IDC_RESIZE_HEIGHT)->text(), "500");

    const std::vector<std::string> mixed = {a, c};
    CResizeDlg other(nullptr, mixed);
    other.show();
    Click(other, IDC_RESIZE_MODE_WIDTH_HEIGHT);
    Click(other, IDC_RESIZE_WIDTH_KEEP_RATIO);
    Type(other, IDC_RESIZE_HEIGHT, "1000");
    // With no common size there is nothing to derive from, so the greyed width keeps its initial
    // 640 while the height takes the typed 1000.
    EXPECT_EQ(Find<QLineEdit>(other, IDC_RESIZE_WIDTH)->text(), "640");
}

// Validation runs over all the number fields before any file is written, whichever mode is
// selected. Each bad value gives exactly one message and leaves the dialog open.
TEST_F(ResizeDlgTest, EverySizeFieldIsCheckedInEitherModeAndABadOneKeepsTheDialogOpen)
{
    const std::string folder = TempFolder("resize-dlg-fields");
    const std::string source = folder + "/a.jpg";
    WriteBytes(source, MakeJpeg(64, 48));
    const std::vector<std::string> sources = {source};
    const std::string notInteger = LoadResString(IDS_EXCHANGE_NOT_AN_INTEGER);
    // The limits are passed as text and become part of the message, so the comparison below also
    // pins the accepted ranges: 1 to 10000 for a size and 0 to 100 for the quality.
    const std::string sizeRange = FormatResString(IDS_EXCHANGE_INTEGER_OUT_OF_RANGE, "1", "10000");
    const std::string qualityRange = FormatResString(IDS_EXCHANGE_INTEGER_OUT_OF_RANGE, "0", "100");
    struct Case
    {
        int field;
        const char* text;
        std::string message;
    };
    const Case cases[] = {
        {IDC_RESIZE_LONGER_SIDE, "0", sizeRange},
        {IDC_RESIZE_LONGER_SIDE, "10001", sizeRange},
        {IDC_RESIZE_LONGER_SIDE, "abc", notInteger},
        // Fields of the mode not chosen are checked too.
        {IDC_RESIZE_WIDTH, "-3", sizeRange},
        {IDC_RESIZE_HEIGHT, "", notInteger},
        {IDC_BATCH_QUALITY, "101", qualityRange},
    };
    for (const Case& c : cases) {
        // Every case gets an empty message list and a new dialog, so that neither a bad text nor a
        // message from the case before can affect the next one.
        m_messages.clear();
        CResizeDlg dialog(nullptr, sources);
        dialog.show();
        Find<QLineEdit>(dialog, c.field)->setText(c.text);
        Click(dialog, IDOK);
        EXPECT_TRUE(dialog.isVisible()) << c.field << " " << c.text;
        // Comparing the whole list, not just looking for the text, also proves that one bad field
        // does not raise a second message.
        EXPECT_EQ(m_messages, std::vector<std::string>{c.message}) << c.field << " " << c.text;
        // The size report refuses the same way.
        Click(dialog, IDC_RESIZE_SIZE_REPORT);
        // The list is not cleared between the two clicks, so a total of two means the report
        // button added exactly one refusal.
        EXPECT_EQ(m_messages.size(), 2u);
    }
    // Checked once after all the cases: none of the refused runs may have left an output behind.
    EXPECT_FALSE(FileExists(folder + "/a_rs.jpg"));
    // 10000 is allowed.
    CResizeDlg dialog(nullptr, sources);
    dialog.show();
    Find<QLineEdit>(dialog, IDC_RESIZE_LONGER_SIDE)->setText("10000");
    Find<QComboBox>(dialog, IDC_RESIZE_METHOD)->setCurrentIndex(RESIZE_METHOD_NEAREST);
    Click(dialog, IDOK);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The upper limit itself is accepted, and the other side follows the ratio of the 64 x 48
    // source: 48 * 10000 / 64 = 7500.
    EXPECT_EQ(Identify(folder + "/a_rs.jpg"), "JPEG 10000x7500");
}

// The report and the real run are compared within one dialog: the rows are collected first, then
// OK is clicked with unchanged settings and the written file is measured against them.
TEST_F(ResizeDlgTest, TheSizeReportShowsEachNewSizeAndWritesNothing)
{
    const std::string folder = TempFolder("resize-dlg-report");
    const std::string a = folder + "/a.jpg", b = folder + "/b.jpg";
    WriteBytes(a, MakeJpeg(800, 600));
    WriteBytes(b, MakeJpeg(300, 400));
    const std::vector<std::string> sources = {a, b};
    CResizeDlg dialog(nullptr, sources);
    dialog.show();
    Type(dialog, IDC_RESIZE_LONGER_SIDE, "200");

    // The rows and the title are copied out here because the report window is closed inside the
    // handler, and the checks run only after that.
    std::vector<QStringList> rows;
    QString title;
    // The driver is set up before the click that opens the report. Its handler returns false for
    // any other window, so that only the report counts as handled, and it closes the report itself
    // once the texts are copied.
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* report = qobject_cast<CListReportDlg*>(window);
        if (!report) return false;
        title = report->windowTitle();
        QTreeWidget* list = report->ReportList();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QStringList texts;
            for (int column = 0; column < 3; ++column) texts << list->topLevelItem(i)->text(column);
            rows.push_back(texts);
        }
        report->close();
        return true;
    }});
    Click(dialog, IDC_RESIZE_SIZE_REPORT);

    // An assertion that stops the test, since without a handled report the rows would be empty and
    // the indexing below would go out of bounds.
    ASSERT_EQ(driver.Done(), 1u);
    EXPECT_EQ(title.toStdString(), LoadResString(IDS_RESIZE_REPORT_TITLE));
    // Two rows for the files, one separator and one total.
    ASSERT_EQ(rows.size(), 4u);
    // The longer side is 200 in both orientations: 800 x 600 gives 600 * 200 / 800 = 150 for the
    // height, and 300 x 400 gives 300 * 200 / 400 = 150 for the width. The size column is left out
    // here because it depends on the encoder.
    EXPECT_EQ(rows[0].mid(0, 2), QStringList({"a.jpg", "200 x 150"}));
    EXPECT_EQ(rows[1].mid(0, 2), QStringList({"b.jpg", "150 x 200"}));
    EXPECT_EQ(rows[2], QStringList({"", "", "----------"}));
    EXPECT_EQ(rows[3][1].toStdString(), LoadResString(IDS_RESIZE_TOTAL));
    EXPECT_TRUE(rows[0][2].endsWith(" KB"));
    // Nothing was written and nothing stored; the dialog is still open.
    EXPECT_FALSE(FileExists(folder + "/a_rs.jpg"));
    EXPECT_FALSE(FileExists(folder + "/b_rs.jpg"));
    // The default passed in is 0, which the field would not accept as a size, so reading 0 back
    // means that no value has been stored.
    EXPECT_EQ(m_app.GetProfileInt("Batch Resizing", "Largest", 0), 0u);
    EXPECT_TRUE(dialog.isVisible());

    // The run with the same settings writes files of the sizes shown.
    Click(dialog, IDOK);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const uintmax_t sizeA = std::filesystem::file_size(folder + "/a_rs.jpg");
    // The division is done on integers before the conversion to double, so the report has to show
    // whole kilobytes cut down: a file of 5000 bytes counts as 4 KB.
    EXPECT_EQ(rows[0][2].toStdString(), FormatResString(IDS_BROWSER_SIZE_KB, double(sizeA / 1024)));
    EXPECT_EQ(m_app.GetProfileInt("Batch Resizing", "Largest", 0), 200u);
}

// Two runs over the same four pictures: one with the defaults and metadata kept, one with nearly
// every option changed. Outside tools read the results, so the dialog's own code does not vouch
// for itself.
TEST_F(ResizeDlgTest, OkResizesCameraFilesKeepsTheirMetadataAndSkipsNothingReadable)
{
    REQUIRE_TOOL("identify");
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("resize-dlg-camera");
    std::vector<std::string> sources;
    // The order matters, because the checks below address the sources by index: 0 is the GPS
    // picture, 1 the Canon one, 2 the IPTC one and 3 the PNG.
    for (const char* name : {"GPS.jpg", "Canon.jpg", "IPTC.jpg", "PNG.png"}) {
        sources.push_back(CopyFixture(name, folder));
        REQUIRE_FIXTURE(sources.back());
    }

    // The defaults: longer side 640, same format, "_rs" after the name, metadata kept. The
    // format list, greyed while same format is on, still holds PNG chosen on the way: that
    // says nothing about what the outputs can carry.
    CResizeDlg dialog(nullptr, sources);
    dialog.show();
    Click(dialog, IDC_BATCH_SAME_FORMAT);
    Find<QComboBox>(dialog, IDC_BATCH_FORMAT)->setCurrentIndex(BATCH_FORMAT_PNG);
    // The second click turns same format on again, which the assertion confirms, but PNG stays
    // selected in the greyed list. The metadata box must then be enabled by the sources' formats
    // and not by that leftover choice, or the JPEG files would lose their tags.
    Click(dialog, IDC_BATCH_SAME_FORMAT);
    ASSERT_TRUE(Find<QCheckBox>(dialog, IDC_BATCH_SAME_FORMAT)->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(dialog, IDC_BATCH_KEEP_EXIF)->isChecked());
    Click(dialog, IDOK);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(m_messages.empty());
    // The map leads from each source path to its output path. Its size is asserted first because
    // at() throws for a missing key.
    ASSERT_EQ(dialog.ResultMap().size(), 4u);
    const std::string gps = folder + "/GPS_rs.jpg", canon = folder + "/Canon_rs.jpg";
    const std::string iptc = folder + "/IPTC_rs.jpg", png = folder + "/PNG_rs.png";
    EXPECT_EQ(dialog.ResultMap().at(sources[0]), gps);
    EXPECT_EQ(dialog.ResultMap().at(sources[3]), png);
    // 120 x 80 and the 8 x 8 and 16 x 16 pictures are enlarged.
    EXPECT_EQ(Identify(gps), "JPEG 640x426");
    // The 426 above comes from 80 * 640 / 120 = 426.67, cut down and not rounded. A square source
    // gives 640 on both sides.
    EXPECT_EQ(Identify(canon), "JPEG 640x640");
    EXPECT_EQ(Identify(iptc), "JPEG 640x640");
    EXPECT_EQ(Identify(png), "PNG 640x640");
    for (const char* tag : {"Make", "Model", "DateTimeOriginal", "GPSLatitude"})
        EXPECT_EQ(testsupport::ExifToolTag(gps, tag), testsupport::ExifToolTag(sources[0], tag))
            << tag;
    // The comparisons above would also pass if the tag were missing from both files, so one tag is
    // required to have a value.
    EXPECT_FALSE(testsupport::ExifToolTag(gps, "GPSLatitude").empty());
    for (const char* tag : {"Make", "Model", "CanonModelID"})
        EXPECT_EQ(testsupport::ExifToolTag(canon, tag), testsupport::ExifToolTag(sources[1], tag))
            << tag;
    // Keywords are a list. The options print bare values joined by commas, so the number and order
    // of the keywords are compared as well as their texts.
    EXPECT_EQ(testsupport::ExifToolTag(iptc, "IPTC:Keywords", {"-s3", "-sep", ","}),
              testsupport::ExifToolTag(sources[2], "IPTC:Keywords", {"-s3", "-sep", ","}));
    EXPECT_FALSE(testsupport::ExifToolTag(iptc, "IPTC:Keywords").empty());
    // The sources are untouched.
    EXPECT_EQ(Identify(sources[0]), "JPEG 120x80");

    // Metadata off, Lanczos, 50 percent in each direction, into another folder: the outputs
    // carry no EXIF.
    CResizeDlg again(nullptr, sources);
    again.show();
    EXPECT_EQ(Find<QLineEdit>(again, IDC_RESIZE_LONGER_SIDE)->text(), "640");
    // Keeping metadata is still on after the first run, so this click turns it off.
    Click(again, IDC_BATCH_KEEP_EXIF);
    Click(again, IDC_RESIZE_MODE_WIDTH_HEIGHT);
    // Both units are switched before the numbers are typed, so the two 50s are shares of each
    // source's own size and not pixels.
    for (int unit : {IDC_RESIZE_WIDTH_UNIT, IDC_RESIZE_HEIGHT_UNIT})
        Find<QComboBox>(again, unit)->setCurrentIndex(RESIZE_UNIT_PERCENT);
    Type(again, IDC_RESIZE_WIDTH, "50");
    Type(again, IDC_RESIZE_HEIGHT, "50");
    Find<QComboBox>(again, IDC_RESIZE_METHOD)->setCurrentIndex(RESIZE_METHOD_LANCZOS);
    Click(again, IDC_BATCH_TO_FOLDER);
    Find<CFilenameEdit>(again, IDC_BATCH_FOLDER)->SetPath(folder + "/half");
    Click(again, IDOK);
    EXPECT_EQ(again.result(), QDialog::Accepted);
    // Percent applies to each picture separately: 120 x 80 becomes 60 x 40, and the 16 x 16 PNG
    // becomes 8 x 8.
    EXPECT_EQ(Identify(folder + "/half/GPS_rs.jpg"), "JPEG 60x40");
    EXPECT_EQ(Identify(folder + "/half/PNG_rs.png"), "PNG 8x8");
    EXPECT_TRUE(testsupport::ExifToolTag(folder + "/half/GPS_rs.jpg", "Make").empty());
    // The default of 0 differs from both expected values, so a setting that was never stored fails
    // the check. The numbers are the stored forms of Lanczos and of the width and height mode.
    EXPECT_EQ(m_app.GetProfileInt("Batch Resizing", "Method", 0), 3u);
    EXPECT_EQ(m_app.GetProfileInt("Batch Resizing", "Mode", 0), 1u);
}

// One source that cannot be written in its own format holds up the whole batch: the JPEG beside it
// would be writable, but it is not resized either.
TEST_F(ResizeDlgTest, SameFormatRefusesAFileThatCannotBeWrittenBack)
{
    const std::string folder = TempFolder("resize-dlg-ppm");
    const std::string jpeg = folder + "/a.jpg";
    WriteBytes(jpeg, MakeJpeg(64, 48));
    const std::string ppm = CopyFixture("PPM.ppm", folder);
    REQUIRE_FIXTURE(ppm);
    const std::vector<std::string> sources = {jpeg, ppm};
    CResizeDlg dialog(nullptr, sources);
    dialog.show();
    Click(dialog, IDOK);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(m_messages,
              std::vector<std::string>{LoadResString(IDS_BATCH_SAME_FORMAT_UNSUPPORTED)});
    EXPECT_FALSE(FileExists(folder + "/a_rs.jpg"));

    // With a chosen format both are written.
    m_messages.clear();
    // Turning same format off is enough. The format list was never touched, and the .jpg output
    // below shows that it starts on JPEG.
    Click(dialog, IDC_BATCH_SAME_FORMAT);
    Click(dialog, IDOK);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Only the format word is compared, since the size of the output depends on the fixture
    // picture.
    EXPECT_EQ(Identify(folder + "/PPM_rs.jpg").substr(0, 5), "JPEG ");
}

}  // namespace
