// The raw development dialog as a user meets it: the preview of the real Nikon raw file, the
// controls that follow depth and profile, OK that writes every file (checked with ImageMagick
// and exiftool), the one question about existing files, Cancel that leaves everything as it
// was, and a cancelled conversion that leaves the shown preview intact.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/DialogHelpers.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/ImageListCtrl.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OptionsJpeg.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/editing/ui/RawConvertDlg.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/ToolOutput.h"

using namespace exiftest;

namespace {

constexpr int kDevelopWaitMs = 60000;

std::string IdentifyConverted(const std::string& path)
{
    return testsupport::RunTool("identify",
                                {"-format", "%m %wx%h %z", QString::fromStdString(path)});
}

ModalDialogDriver::Step PickFolder(const std::string& folder)
{
    return [folder](QWidget* window) {
        auto* picker = qobject_cast<QFileDialog*>(window);
        if (!picker) return false;
        picker->setDirectory(QString::fromStdString(folder));
        QMetaObject::invokeMethod(picker, "accept", Qt::QueuedConnection);
        return true;
    };
}

ModalDialogDriver::Step AcceptRawJpegQuality()
{
    return [](QWidget* window) {
        auto* ok = FindControl<QPushButton>(window, IDOK);
        if (!FindControl<QSlider>(window, IDC_JPEG_QUALITY_SLIDER) || !ok) return false;
        QMetaObject::invokeMethod(ok, "click", Qt::QueuedConnection);
        return true;
    };
}

// The progress dialog's window while one is shown.
QWidget* ProgressWindow()
{
    // The bar's own window: the dialog that owns the progress window holds the bar too.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QWidget* bar = FindControl<QWidget>(window, IDC_PROGRESS_BAR);
        if (bar && bar->window() == window && window->isVisible()) return window;
    }
    return nullptr;
}

class RawConvertDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        SetExchangeWarningHandler(
            [this](QWidget*, const std::string& text) { m_messages.push_back(text); });
    }
    void TearDown() override { SetExchangeWarningHandler({}); }

    template <typename T>
    static T* Find(const QWidget& dialog, int id)
    {
        T* control = FindControl<T>(&dialog, id);
        EXPECT_NE(control, nullptr) << id;
        return control;
    }

    // Shows the dialog and waits for its first preview.
    static bool ShowAndWaitForPreview(CRawConvertDlg& dialog)
    {
        dialog.show();
        auto* preview = FindControl<CImagePreview>(&dialog, IDC_RAW_PREVIEW);
        return QTest::qWaitFor([&] { return !preview->Image().isNull(); }, kDevelopWaitMs);
    }

    // The Nikon fixture and a second copy of it under another name.
    std::vector<std::string> TwoRawFiles(const std::string& folder)
    {
        const std::string nef = CopyFixture("Nikon.nef", folder);
        if (nef.empty()) return {};
        const std::string second = folder + "/Second.nef";
        std::filesystem::copy_file(nef, second);
        return {nef, second};
    }

    std::vector<std::string> m_messages;
    std::vector<int> m_answers;
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        m_messages.push_back(request.text);
        const int answer = m_answers.empty() ? IDOK : m_answers.front();
        if (!m_answers.empty()) m_answers.erase(m_answers.begin());
        return MessageBoxResponse{answer, false};
    }};
    testsupport::EnglishTexts m_english;
    CqvApp m_app;
};

}  // namespace

TEST_F(RawConvertDlgTest, OneFileShowsItsPreviewWithoutAListAndRefreshesFromTheCache)
{
    const std::string folder = TempFolder("raw-dlg-one");
    const std::string nef = CopyFixture("Nikon.nef", folder);
    REQUIRE_FIXTURE(nef);
    CRawConvertDlg dialog(nullptr);
    dialog.SetFiles({nef});
    ASSERT_TRUE(ShowAndWaitForPreview(dialog));
    auto* preview = Find<CImagePreview>(dialog, IDC_RAW_PREVIEW);
    auto* list = Find<CImageListCtrl>(dialog, IDC_RAW_FILE_LIST);

    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(dialog.Thumbnails().size(), 1u);
    EXPECT_EQ(preview->Image().size(), QSize(1520, 1007));
    EXPECT_TRUE(preview->GetShowHistogram());
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(dialog.Developer().DecodeCount(), 1);

    // Update, the histogram and the turns show the same development again; each comes from
    // the preview's worker, the click returning at once.
    const auto click = [&](QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(dialog.WaitForPreview(kDevelopWaitMs));
    };
    click(Find<QPushButton>(dialog, IDC_RAW_UPDATE));
    click(Find<QCheckBox>(dialog, IDC_RAW_HISTOGRAM));
    EXPECT_FALSE(preview->GetShowHistogram());
    auto* clockwise = Find<QPushButton>(dialog, IDC_RAW_TURN_CLOCKWISE);
    auto* counter = Find<QPushButton>(dialog, IDC_RAW_TURN_COUNTER);
    click(clockwise);
    EXPECT_EQ(dialog.TurnMode(), kRawTurnClockwise);
    EXPECT_EQ(preview->Image().size(), QSize(1007, 1520));
    // The toggles exclude each other.
    click(counter);
    EXPECT_EQ(dialog.TurnMode(), kRawTurnCounterClockwise);
    EXPECT_TRUE(counter->isChecked());
    EXPECT_FALSE(clockwise->isChecked());
    EXPECT_EQ(preview->Image().size(), QSize(1007, 1520));
    click(counter);
    EXPECT_EQ(dialog.TurnMode(), kRawTurnNone);
    EXPECT_EQ(preview->Image().size(), QSize(1520, 1007));
    EXPECT_EQ(dialog.Developer().DecodeCount(), 1);

    // A changed setting develops again at once while "Auto Update" is on.
    click(Find<QCheckBox>(dialog, IDC_RAW_AUTO_LEVELS));
    EXPECT_EQ(dialog.Developer().DecodeCount(), 2);
    click(Find<QCheckBox>(dialog, IDC_RAW_AUTO_UPDATE));
    Find<QSlider>(dialog, IDC_RAW_SHARPEN_SLIDER)->setValue(12);
    ASSERT_TRUE(dialog.WaitForPreview(kDevelopWaitMs));
    EXPECT_EQ(Find<QLineEdit>(dialog, IDC_RAW_SHARPEN)->text(), "1.2");
    EXPECT_EQ(dialog.Developer().DecodeCount(), 2);
    click(Find<QPushButton>(dialog, IDC_RAW_UPDATE));
    EXPECT_EQ(dialog.Developer().DecodeCount(), 3);
}

// The preview develops on the dialog's worker: a click returns before the picture is there, the
// pane keeps its picture meanwhile, and a newer request replaces one still under way, so the
// pane ends with what was asked for last. Closing the dialog during a development abandons it.
TEST_F(RawConvertDlgTest, ThePreviewDevelopsOffTheWindowsThreadAndTheLatestRequestWins)
{
    const std::string folder = TempFolder("raw-dlg-worker");
    const std::string nef = CopyFixture("Nikon.nef", folder);
    REQUIRE_FIXTURE(nef);
    auto dialog = std::make_unique<CRawConvertDlg>(nullptr);
    dialog->SetFiles({nef});
    ASSERT_TRUE(ShowAndWaitForPreview(*dialog));
    auto* preview = Find<CImagePreview>(*dialog, IDC_RAW_PREVIEW);
    const QImage upright = preview->Image().copy();

    // A changed setting needs a new decode; the turn right after it supersedes it.
    QTest::mouseClick(Find<QCheckBox>(*dialog, IDC_RAW_AUTO_LEVELS), Qt::LeftButton);
    EXPECT_TRUE(dialog->IsDevelopingPreview());
    EXPECT_EQ(preview->Image(), upright);
    QTest::mouseClick(Find<QPushButton>(*dialog, IDC_RAW_TURN_CLOCKWISE), Qt::LeftButton);
    EXPECT_TRUE(dialog->IsDevelopingPreview());
    ASSERT_TRUE(dialog->WaitForPreview(kDevelopWaitMs));
    EXPECT_FALSE(dialog->IsDevelopingPreview());
    EXPECT_EQ(preview->Image().size(), QSize(1007, 1520));
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    // Nothing of the superseded request lands afterwards.
    QTest::qWait(50);
    EXPECT_EQ(preview->Image().size(), QSize(1007, 1520));

    QTest::mouseClick(Find<QCheckBox>(*dialog, IDC_RAW_AUTO_LEVELS), Qt::LeftButton);
    EXPECT_TRUE(dialog->IsDevelopingPreview());
    dialog.reset();
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
}

TEST_F(RawConvertDlgTest, TheControlsFollowDepthProfileAndDefaults)
{
    m_app.WriteProfileString(kRawDevelopSection, "Format", "JPEG");
    CRawConvertDlg dialog(nullptr);
    dialog.show();
    auto* format = Find<QComboBox>(dialog, IDC_RAW_FORMAT);
    auto* depth = Find<QComboBox>(dialog, IDC_RAW_DEPTH);
    auto* brightness = Find<QLineEdit>(dialog, IDC_RAW_BRIGHTNESS);
    auto* brightnessSlider = Find<QSlider>(dialog, IDC_RAW_BRIGHTNESS_SLIDER);
    auto* browse = Find<QPushButton>(dialog, IDC_RAW_PROFILE_BROWSE);
    EXPECT_EQ(format->count(), 3);
    EXPECT_EQ(format->currentText(), "JPEG");
    EXPECT_EQ(Find<QComboBox>(dialog, IDC_RAW_WHITE_BALANCE)->currentIndex(), 1);
    EXPECT_EQ(brightnessSlider->value(), 10);

    // Sixteen bits: no JPEG, and the brightness cannot be set.
    depth->setCurrentIndex(1);
    EXPECT_EQ(format->count(), 2);
    EXPECT_EQ(format->findText("JPEG"), -1);
    EXPECT_EQ(format->currentText(), "TIFF");
    EXPECT_EQ(dialog.settings.format, "TIFF");
    EXPECT_FALSE(brightness->isEnabled());
    EXPECT_FALSE(brightnessSlider->isEnabled());
    depth->setCurrentIndex(0);
    EXPECT_TRUE(brightness->isEnabled() && brightnessSlider->isEnabled());
    EXPECT_EQ(format->count(), 3);

    // The profile can be chosen only while the conversion is on.
    EXPECT_FALSE(browse->isEnabled());
    // (on its box: the line right of the caption is a control of its own)
    auto* profile = Find<QCheckBox>(dialog, IDC_RAW_COLOR_PROFILE);
    QTest::mouseClick(profile, Qt::LeftButton, {}, QPoint(8, profile->height() / 2));
    EXPECT_TRUE(browse->isEnabled());

    // Sliders set the values in tenths; a typed value out of range is refused with a message.
    Find<QSlider>(dialog, IDC_RAW_HIGHLIGHT_SLIDER)->setValue(7);
    EXPECT_EQ(Find<QLineEdit>(dialog, IDC_RAW_HIGHLIGHT)->text(), "7");
    brightnessSlider->setValue(35);
    EXPECT_EQ(brightness->text(), "3.5");
    EXPECT_EQ(dialog.settings.brightness, 3.5);
    brightness->setText("11");
    QTest::mouseClick(Find<QPushButton>(dialog, IDC_RAW_UPDATE), Qt::LeftButton);
    ASSERT_TRUE(dialog.WaitForPreview(kDevelopWaitMs));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(dialog.settings.brightness, 3.5);
    brightness->setText("2");

    // Defaults: the development only.
    QTest::mouseClick(Find<QPushButton>(dialog, IDC_RAW_DEFAULTS), Qt::LeftButton);
    EXPECT_EQ(brightness->text(), "1");
    EXPECT_EQ(brightnessSlider->value(), 10);
    EXPECT_EQ(Find<QLineEdit>(dialog, IDC_RAW_HIGHLIGHT)->text(), "0");
    EXPECT_FALSE(Find<QCheckBox>(dialog, IDC_RAW_COLOR_PROFILE)->isChecked());
    EXPECT_FALSE(browse->isEnabled());
    // The format stays as the 16-bit choice left it.
    EXPECT_EQ(format->currentText(), "TIFF");
}

TEST_F(RawConvertDlgTest, OkDevelopsEveryFileIntoTheChosenFolderAndSavesTheSettings)
{
    REQUIRE_TOOL("identify");
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("raw-dlg-ok");
    const std::vector<std::string> files = TwoRawFiles(folder);
    ASSERT_EQ(files.size(), 2u);
    const std::string out = folder + "/out";
    std::filesystem::create_directories(out);
    m_app.WriteProfileString(kRawDevelopSection, "Format", "JPEG");

    CRawConvertDlg dialog(nullptr);
    dialog.SetFiles(files);
    ASSERT_TRUE(ShowAndWaitForPreview(dialog));
    auto* list = Find<CImageListCtrl>(dialog, IDC_RAW_FILE_LIST);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->GetFirstSelected(), 0);
    Find<QSlider>(dialog, IDC_RAW_SHARPEN_SLIDER)->setValue(5);
    QTest::mouseClick(Find<QPushButton>(dialog, IDC_RAW_TURN_CLOCKWISE), Qt::LeftButton);

    ModalDialogDriver driver({PickFolder(out), AcceptRawJpegQuality()});
    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
    EXPECT_EQ(driver.Done(), 2u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(m_messages.empty());
    for (const char* name : {"Nikon.jpg", "Second.jpg"}) {
        const std::string target = out + "/" + name;
        EXPECT_EQ(IdentifyConverted(target), "JPEG 2014x3039 8") << name;
        EXPECT_EQ(ExiftoolValue(target, "Model"), "NIKON D70") << name;
    }
    EXPECT_EQ(m_app.GetProfileDouble(kRawDevelopSection, "Sharpen", 0), 0.5);
    EXPECT_EQ(m_app.GetProfileStdString(kRawDevelopSection, "Format", ""), "JPEG");
    EXPECT_EQ(m_app.GetProfileInt("General", "JPEG Quality", 0), uint32_t(kDefaultJpegQuality));
}

TEST_F(RawConvertDlgTest, ExistingOutputsAreAskedAboutOnceAndNoLeavesThemAlone)
{
    REQUIRE_TOOL("identify");
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("tiffinfo");
    const std::string folder = TempFolder("raw-dlg-exists");
    const std::vector<std::string> files = TwoRawFiles(folder);
    ASSERT_EQ(files.size(), 2u);
    const std::string out = folder + "/out";
    std::filesystem::create_directories(out);
    WriteBytes(out + "/Nikon.tif", Bytes(10, 0x42));
    WriteBytes(out + "/Second.tif", Bytes(12, 0x43));

    CRawConvertDlg dialog(nullptr);
    dialog.SetFiles(files);
    ASSERT_TRUE(ShowAndWaitForPreview(dialog));
    m_answers = {IDNO};
    ModalDialogDriver driver({PickFolder(out)});
    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
    ASSERT_EQ(m_messages.size(), 1u);
    // Both taken names are named.
    EXPECT_EQ(m_messages[0],
              FormatResString(IDS_REPLACE_NAMED_FILES, out + "/Nikon.tif\n" + out + "/Second.tif"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(ReadBytes(out + "/Nikon.tif"), Bytes(10, 0x42));
    EXPECT_EQ(ReadBytes(out + "/Second.tif"), Bytes(12, 0x43));

    // Yes replaces both without a second question.
    m_answers = {IDYES};
    ModalDialogDriver again({PickFolder(out)});
    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
    EXPECT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    for (const char* name : {"Nikon.tif", "Second.tif"}) {
        const std::string target = out + "/" + name;
        EXPECT_EQ(IdentifyConverted(target), "TIFF 3039x2014 8") << name;
        // The raw file's EXIF stands in the TIFF's EXIF directory, and the TIFF holds no
        // directory that is not a whole page.
        EXPECT_EQ(ExiftoolValue(target, "DateTimeOriginal"),
                  ExiftoolValue(files[0], "DateTimeOriginal"))
            << name;
        EXPECT_EQ(TiffinfoProblems(target), "") << name;
    }
}

TEST_F(RawConvertDlgTest, CancelWritesNothingAndKeepsTheStoredSettings)
{
    const std::string folder = TempFolder("raw-dlg-cancel");
    const std::string nef = CopyFixture("Nikon.nef", folder);
    REQUIRE_FIXTURE(nef);
    CRawConvertDlg dialog(nullptr);
    dialog.SetFiles({nef});
    ASSERT_TRUE(ShowAndWaitForPreview(dialog));
    Find<QSlider>(dialog, IDC_RAW_SHARPEN_SLIDER)->setValue(20);
    Find<QComboBox>(dialog, IDC_RAW_DEPTH)->setCurrentIndex(1);
    QTest::mouseClick(Find<QPushButton>(dialog, IDCANCEL), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(m_app.GetProfileDouble(kRawDevelopSection, "Sharpen", -1), -1);
    EXPECT_EQ(m_app.GetProfileInt(kRawDevelopSection, "Depth", 7), 7u);
    EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(folder),
                                                 std::filesystem::directory_iterator()),
              std::vector<std::filesystem::path>{nef});
}

TEST_F(RawConvertDlgTest, ACancelledConversionLeavesTheShownPreviewIntact)
{
    const std::string folder = TempFolder("raw-dlg-cancelled");
    const std::vector<std::string> files = TwoRawFiles(folder);
    ASSERT_EQ(files.size(), 2u);
    const std::string out = folder + "/out";
    std::filesystem::create_directories(out);

    CRawConvertDlg dialog(nullptr);
    dialog.SetFiles(files);
    ASSERT_TRUE(ShowAndWaitForPreview(dialog));
    auto* preview = Find<CImagePreview>(dialog, IDC_RAW_PREVIEW);
    const QImage shown = preview->Image().copy();

    // Cancel is pressed as soon as the progress dialog shows, while the first file decodes.
    bool pressed = false;
    QTimer canceller;
    // Every round of the event loop, so the first one after the progress dialog shows.
    canceller.setInterval(0);
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        QWidget* progress = ProgressWindow();
        auto* cancel = progress ? FindControl<QPushButton>(progress, IDCANCEL) : nullptr;
        // A user can press it only once it takes clicks.
        if (pressed || !cancel || !cancel->isEnabled()) return;
        pressed = true;
        cancel->click();
    });
    canceller.start();
    ModalDialogDriver driver({PickFolder(out)});
    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
    canceller.stop();

    EXPECT_TRUE(pressed);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(std::filesystem::is_empty(out));
    // The development the pane was made from is gone; the pane's own picture is not.
    EXPECT_EQ(dialog.Developer().Cached(), nullptr);
    EXPECT_EQ(preview->Image(), shown);
    const QImage painted = preview->grab().toImage();
    const QRect drawn = preview->ImageRect();
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_NE(painted.pixelColor(drawn.center()), preview->BackgroundColour());

    // And the preview develops again on request.
    const int decodes = dialog.Developer().DecodeCount();
    QTest::mouseClick(Find<QPushButton>(dialog, IDC_RAW_UPDATE), Qt::LeftButton);
    ASSERT_TRUE(dialog.WaitForPreview(kDevelopWaitMs));
    EXPECT_EQ(dialog.Developer().DecodeCount(), decodes + 1);
    EXPECT_NE(dialog.Developer().Cached(), nullptr);
    EXPECT_EQ(preview->Image(), shown);
}

TEST_F(RawConvertDlgTest, AFileThatCannotBeDevelopedSaysWhyAndEmptiesThePane)
{
    const std::string cr2 = testsupport::FixturePath("CanonRaw.cr2");
    REQUIRE_FIXTURE(cr2);
    for (int whiteBalance : {1, 2}) {
        SCOPED_TRACE(whiteBalance);
        m_messages.clear();
        m_app.WriteProfileInt(kRawDevelopSection, "White Balance", uint32_t(whiteBalance));
        CRawConvertDlg dialog(nullptr);
        dialog.SetFiles({cr2});
        dialog.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_messages.empty(); }, kDevelopWaitMs));
        EXPECT_EQ(m_messages[0], LoadResString(whiteBalance == 2 ? IDS_RAW_AUTO_WB_FAILED
                                                                 : IDS_RAW_DEVELOP_FAILED));
        EXPECT_TRUE(Find<CImagePreview>(dialog, IDC_RAW_PREVIEW)->Image().isNull());
    }
}

// A conversion in which no file could be developed or written is not reported as done: the user
// is told and the dialog stays open.
TEST_F(RawConvertDlgTest, AConversionThatWritesNothingSaysSoAndStaysOpen)
{
    const std::string folder = TempFolder("raw-dlg-nothing");
    const std::string cr2 = CopyFixture("CanonRaw.cr2", folder);
    REQUIRE_FIXTURE(cr2);
    const std::string out = folder + "/out";
    std::filesystem::create_directories(out);
    CRawConvertDlg dialog(nullptr);
    dialog.SetFiles({cr2});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_messages.empty(); }, kDevelopWaitMs));
    m_messages.clear();

    ModalDialogDriver driver({PickFolder(out)});
    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
    EXPECT_EQ(driver.Done(), 1u);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0],
              FormatResString(IDS_BATCH_NONE_WRITTEN,
                              FormatResString(IDS_BATCH_FAILED_UNREADABLE, "CanonRaw.cr2")));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(std::filesystem::is_empty(out));
}

TEST_F(RawConvertDlgTest, AChosenProfileColoursThePreviewAndAnUnusableOneStopsTheConversion)
{
    const std::string folder = TempFolder("raw-dlg-profile");
    const std::string nef = CopyFixture("Nikon.nef", folder);
    REQUIRE_FIXTURE(nef);
    const std::string out = folder + "/out";
    std::filesystem::create_directories(out);
    // A wide-gamut RGB profile (Adobe RGB primaries, gamma 2.2).
    const std::string wide = folder + "/wide.icc";
    {
        cmsCIExyY white;
        cmsWhitePointFromTemp(&white, 6504);
        const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
        cmsToneCurve* curves[3] = {gamma, gamma, gamma};
        cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
        ASSERT_TRUE(cmsSaveProfileToFile(profile, wide.c_str()));
        cmsCloseProfile(profile);
        cmsFreeToneCurve(gamma);
    }

    CRawConvertDlg dialog(nullptr);
    dialog.SetFiles({nef});
    ASSERT_TRUE(ShowAndWaitForPreview(dialog));
    auto* preview = Find<CImagePreview>(dialog, IDC_RAW_PREVIEW);
    const QImage plain = preview->Image().copy();
    auto* profile = Find<QCheckBox>(dialog, IDC_RAW_COLOR_PROFILE);
    QTest::mouseClick(profile, Qt::LeftButton, {}, QPoint(8, profile->height() / 2));
    ASSERT_TRUE(dialog.WaitForPreview(kDevelopWaitMs));
    // On, but without a file: nothing to convert with, the same picture.
    EXPECT_EQ(preview->Image(), plain);

    ModalDialogDriver driver({[&](QWidget* window) {
        auto* picker = qobject_cast<QFileDialog*>(window);
        if (!picker) return false;
        picker->selectFile(QString::fromStdString(wide));
        QMetaObject::invokeMethod(picker, "accept", Qt::QueuedConnection);
        return true;
    }});
    QTest::mouseClick(Find<QPushButton>(dialog, IDC_RAW_PROFILE_BROWSE), Qt::LeftButton);
    ASSERT_EQ(driver.Done(), 1u);
    ASSERT_TRUE(dialog.WaitForPreview(kDevelopWaitMs));
    EXPECT_EQ(dialog.settings.profileFile, wide);
    EXPECT_EQ(Find<CFilenameEdit>(dialog, IDC_RAW_PROFILE_FILE)->GetPath(), wide);
    EXPECT_EQ(preview->Image().size(), plain.size());
    EXPECT_NE(preview->Image(), plain);
    EXPECT_TRUE(m_messages.empty());

    // A profile file that holds no profile: the preview says so once it is developed, and the
    // conversion does not start.
    const std::string broken = folder + "/broken.icc";
    WriteBytes(broken, Bytes(300, 0x33));
    Find<CFilenameEdit>(dialog, IDC_RAW_PROFILE_FILE)->SetPath(broken);
    QTest::mouseClick(Find<QPushButton>(dialog, IDC_RAW_UPDATE), Qt::LeftButton);
    ASSERT_TRUE(dialog.WaitForPreview(kDevelopWaitMs));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], LoadResString(IDS_RAW_PROFILE_UNUSABLE));
    QTest::mouseClick(Find<QPushButton>(dialog, IDOK), Qt::LeftButton);
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1], LoadResString(IDS_RAW_PROFILE_UNUSABLE));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(std::filesystem::is_empty(out));
    EXPECT_FALSE(m_app.GetProfileBool(kRawDevelopSection, "Color Profile", false));
}
