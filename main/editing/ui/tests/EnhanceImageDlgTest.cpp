// The enhance editor as a user meets it: opening (and refusing a file it cannot decode), the
// tool pages built from their templates, every operation through its button checked on pixels
// against the library function applied directly, the history through the buttons and keys,
// slider edits, the lossless crop on the block grid, the compare layout, zoom, keys, the
// settings kept at closing, the question before edits are thrown away, and a whole edit saved
// to a file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverTIFF.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageQt.h"
#include "imaging/ops/QvAutoCorrect.h"
#include "imaging/ops/QvBorders.h"
#include "imaging/ops/QvEffects.h"
#include "imaging/ops/QvGaussianBlur.h"
#include "imaging/ops/QvRedEye.h"
#include "imaging/ops/QvToneCurves.h"
#include "main/core/ui/MessageBox.h"
#include "main/editing/ui/EnhanceImageDlg.h"
#include "main/editing/ui/ImageBordersDlg.h"
#include "main/editing/ui/ImageEditView.h"
#include "main/editing/ui/RedEyeDlg.h"
#include "main/editing/ui/tests/EnhanceDriving.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/ToolOutput.h"

namespace fs = std::filesystem;
using enhancetest::AcceptJpegQuality;
using enhancetest::DecodeColor8;
using enhancetest::InEditor;
using enhancetest::MeanDifference;
using enhancetest::SaveAs;

namespace {

// A real camera JPEG of 120 x 80 pixels with 16 x 16 blocks.
const char kCameraJpeg[] = "GPS.jpg";

bool SamePixels(const CqvImage& a, const CqvImage& b)
{
    if (a.width != b.width || a.height != b.height || a.PixelFormat() != b.PixelFormat())
        return false;
    const size_t row = static_cast<size_t>(a.width) * static_cast<size_t>(a.BytesPerPixel());
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.Row(y), b.Row(y), row) != 0) return false;
    return true;
}

// Presses and lets go of a slider's handle after moving it to a value, as the mouse does.
void ReleaseSliderAt(QSlider* slider, int value)
{
    ASSERT_NE(slider, nullptr);
    slider->setValue(value);
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.tickPosition = slider->tickPosition();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                         QStyle::SC_SliderHandle, slider);
    QTest::mousePress(slider, Qt::LeftButton, {}, handle.center());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle.center());
    ASSERT_EQ(slider->value(), value);
}

class EnhanceImageDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        m_folder = fs::temp_directory_path() /
                   ("enhance-" + std::to_string(QCoreApplication::applicationPid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // A copy of a camera file in the test's folder.
    std::string CopyFixture(const std::string& name)
    {
        const std::string source = testsupport::FixturePath(name);
        EXPECT_TRUE(fs::exists(source)) << source;
        const std::string copy = (m_folder / name).string();
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        return copy;
    }

    // A picture written by Qt: a colour gradient of that size.
    std::string WriteGradient(const std::string& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x + y) % 256));
        const std::string path = (m_folder / name).string();
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }

    // Opens the editor as DoModal would, without its own loop, and shows it.
    std::unique_ptr<CEnhanceImageDlg> Open(const std::string& path)
    {
        auto dialog = std::make_unique<CEnhanceImageDlg>(nullptr, path);
        EXPECT_TRUE(dialog->OnInitDialog());
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }

    template <typename T = QWidget>
    static T* Control(const CEnhanceImageDlg& dialog, int id)
    {
        T* control = FindControl<T>(&dialog, id);
        EXPECT_NE(control, nullptr) << id;
        return control;
    }

    static void Click(const CEnhanceImageDlg& dialog, int id)
    {
        auto* button = Control<QAbstractButton>(dialog, id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    static void ChooseTool(const CEnhanceImageDlg& dialog, int button, int tool)
    {
        Click(dialog, button);
        ASSERT_EQ(dialog.CurrentTool(), tool);
    }

    static void Key(CEnhanceImageDlg& dialog, int key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }

    testsupport::EnglishTexts m_english;
    CqvApp m_app;
    fs::path m_folder;
    // Every message box shown; answered with m_answer.
    std::vector<MessageBoxRequest> m_boxes;
    int m_answer = IDOK;
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        m_boxes.push_back(request);
        return MessageBoxResponse{m_answer, false};
    }};
};

TEST_F(EnhanceImageDlgTest, AFileThatCannotBeDecodedIsRefusedWithoutShowingTheDialog)
{
    const std::string path = (m_folder / "broken.jpg").string();
    std::ofstream(path, std::ios::binary) << "\xFF\xD8\xFF\xE0 not a picture";
    CEnhanceImageDlg dialog(nullptr, path);
    bool shownWhileAsked = true;
    m_boxes.clear();
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        m_boxes.push_back(request);
        shownWhileAsked = dialog.isVisible();
        return MessageBoxResponse{IDOK, false};
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, FormatResString(IDS_VIEWER_CANNOT_OPEN, path));
    EXPECT_EQ(m_boxes[0].icon, uint32_t(MB_ICONSTOP));
    EXPECT_FALSE(shownWhileAsked);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.SavedPath.empty());
    // The file is left as it was.
    EXPECT_EQ(fs::file_size(path), 18u);
}

TEST_F(EnhanceImageDlgTest, APictureThatIsNotThereIsRefusedWithTheSystemsCause)
{
    // A link whose picture was moved away: nothing is damaged, the file is missing.
    const std::string path = (m_folder / "moved.jpg").string();
    fs::create_symlink(m_folder / "gone.jpg", path);
    CEnhanceImageDlg dialog(nullptr, path);
    m_boxes.clear();
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text,
              FormatResString(IDS_VIEWER_CANNOT_OPEN_REASON, path, std::strerror(ENOENT)));
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_FALSE(fs::exists(m_folder / "gone.jpg"));
}

TEST_F(EnhanceImageDlgTest, EveryToolPageIsBuiltFromItsTemplate)
{
    auto dialog = Open(CopyFixture(kCameraJpeg));
    EXPECT_EQ(dialog->windowTitle(), "Enhance Image - GPS.jpg");
    struct Page
    {
        int button, tool;
        std::vector<int> controls;
    };
    const Page pages[] = {
        {IDC_ENHANCE_TOOL_AUTO,
         1,
         {IDC_ENHANCE_COLOR_BALANCE, IDC_ENHANCE_SHADOWS_HIGHLIGHTS, IDC_ENHANCE_AUTO_LEVELS,
          IDC_ENHANCE_AUTO_CONTRAST, IDC_ENHANCE_SHARPEN}},
        {IDC_ENHANCE_TOOL_BRIGHTNESS,
         2,
         {IDC_ENHANCE_BRIGHTNESS, IDC_ENHANCE_CONTRAST, IDC_ENHANCE_RESET_SLIDERS}},
        {IDC_ENHANCE_TOOL_COLOR,
         3,
         {IDC_ENHANCE_SATURATION, IDC_ENHANCE_RESET_SLIDERS, IDC_ENHANCE_BLACK_WHITE,
          IDC_ENHANCE_SEPIA}},
        {IDC_ENHANCE_TOOL_REDEYE, 4, {IDC_ENHANCE_REDEYE}},
        {IDC_ENHANCE_TOOL_CROP,
         5,
         {IDC_ENHANCE_CROP_RATIO, IDC_ENHANCE_REVERSE_RATIO, IDC_ENHANCE_CUSTOM_RATIO,
          IDC_ENHANCE_LOSSLESS_CROP, IDC_ENHANCE_RESET_SELECTION, IDC_ENHANCE_CROP,
          IDC_ENHANCE_BORDERS}},
    };
    const QRect placeholder = Control(*dialog, IDC_ENHANCE_PAGE_PLACEHOLDER)->geometry();
    for (const Page& page : pages) {
        SCOPED_TRACE(page.tool);
        ChooseTool(*dialog, page.button, page.tool);
        auto* button = Control<QToolButton>(*dialog, page.button);
        EXPECT_TRUE(button->isChecked());
        EXPECT_TRUE(button->font().bold());
        EXPECT_EQ(Control<QLabel>(*dialog, IDC_ENHANCE_PAGE_TITLE)->text(), button->text());
        EXPECT_FALSE(Control<QLabel>(*dialog, IDC_ENHANCE_PAGE_ICON)->pixmap().isNull());
        for (int id : page.controls) {
            QWidget* control = FindControl(dialog.get(), id);
            ASSERT_NE(control, nullptr) << id;
            EXPECT_TRUE(control->isVisibleTo(dialog.get()) || id == IDC_ENHANCE_CUSTOM_RATIO) << id;
            // Built where the placeholder is, below the page title.
            EXPECT_GE(control->geometry().top(), placeholder.top()) << id;
            EXPECT_GE(control->geometry().left(), placeholder.left()) << id;
            if (auto* slider = qobject_cast<QSlider*>(control)) {
                EXPECT_EQ(slider->minimum(), -127);
                EXPECT_EQ(slider->maximum(), 127);
                EXPECT_EQ(slider->tickInterval(), 32);
                EXPECT_EQ(slider->value(), 0);
            }
        }
        // The other tools' buttons are unchecked and their pages gone.
        for (const Page& other : pages) {
            if (other.tool == page.tool) continue;
            EXPECT_FALSE(Control<QToolButton>(*dialog, other.button)->isChecked());
            for (int id : other.controls) {
                if (std::find(page.controls.begin(), page.controls.end(), id) ==
                    page.controls.end()) {
                    EXPECT_EQ(FindControl(dialog.get(), id), nullptr) << id;
                }
            }
        }
    }
    // The crop page's ratio list and the lossless box of a JPEG source.
    auto* ratios = Control<QComboBox>(*dialog, IDC_ENHANCE_CROP_RATIO);
    EXPECT_EQ(ratios->count(), 8);
    EXPECT_EQ(ratios->itemText(6), ResText(IDS_CROP_RATIO_CUSTOM) + " 1");
    EXPECT_TRUE(Control(*dialog, IDC_ENHANCE_LOSSLESS_CROP)->isEnabled());
    EXPECT_EQ(dialog->BlockWidth(), 16);
    EXPECT_EQ(dialog->BlockHeight(), 16);
}

// Each operation through its button makes the picture the library function makes of it.
TEST_F(EnhanceImageDlgTest, EachOperationMatchesTheLibraryFunction)
{
    auto dialog = Open(WriteGradient("gradient.png", 90, 60));
    struct Case
    {
        const char* name;
        int toolButton, tool, button;
        EditKind kind;
        std::function<std::unique_ptr<CqvImage>(const CqvImage&)> expected;
    };
    auto inPlace = [](void (*operation)(CqvImage*)) {
        return [operation](const CqvImage& before) {
            auto copy = before.Clone();
            operation(copy.get());
            return copy;
        };
    };
    const Case cases[] = {
        {"colour cast", IDC_ENHANCE_TOOL_AUTO, 1, IDC_ENHANCE_COLOR_BALANCE, EditKind::ColorBalance,
         inPlace(AutoColorBalance)},
        {"shadows", IDC_ENHANCE_TOOL_AUTO, 1, IDC_ENHANCE_SHADOWS_HIGHLIGHTS,
         EditKind::ShadowsHighlights, inPlace(BalanceShadowsHighlights)},
        {"levels", IDC_ENHANCE_TOOL_AUTO, 1, IDC_ENHANCE_AUTO_LEVELS, EditKind::AutoLevels,
         inPlace(AutoLevels)},
        {"contrast", IDC_ENHANCE_TOOL_AUTO, 1, IDC_ENHANCE_AUTO_CONTRAST, EditKind::AutoContrast,
         inPlace(AutoContrast)},
        {"sharpen", IDC_ENHANCE_TOOL_AUTO, 1, IDC_ENHANCE_SHARPEN, EditKind::Sharpen,
         [](const CqvImage& before) {
             auto copy = before.Clone();
             UnsharpMask(copy.get(), 1.1f, 0.5f, 4);
             return copy;
         }},
        {"black and white", IDC_ENHANCE_TOOL_COLOR, 3, IDC_ENHANCE_BLACK_WHITE,
         EditKind::BlackWhiteOrSepia,
         [](const CqvImage& before) {
             auto copy = before.Clone();
             AdjustSaturation(copy.get(), -127);
             return copy;
         }},
        {"sepia", IDC_ENHANCE_TOOL_COLOR, 3, IDC_ENHANCE_SEPIA, EditKind::BlackWhiteOrSepia,
         inPlace(ApplySepia)},
        {"rotate clockwise", IDC_ENHANCE_TOOL_CROP, 5, IDC_ENHANCE_ROTATE_CW, EditKind::Rotate,
         [](const CqvImage& before) { return before.Rotate(QV_ROTATE_90); }},
        {"rotate counter-clockwise", IDC_ENHANCE_TOOL_CROP, 5, IDC_ENHANCE_ROTATE_CCW,
         EditKind::Rotate, [](const CqvImage& before) { return before.Rotate(QV_ROTATE_270); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChooseTool(*dialog, c.toolButton, c.tool);
        const auto before = dialog->Working().Clone();
        const size_t entries = dialog->History().UndoCount();
        Click(*dialog, c.button);
        ASSERT_EQ(dialog->History().UndoCount(), entries + 1);
        EXPECT_EQ(dialog->History().UndoStep(entries).kind, c.kind);
        const auto expected = c.expected(*before);
        EXPECT_TRUE(SamePixels(dialog->Working(), *expected));
        // The edited view shows the new picture, the unedited one the source.
        EXPECT_EQ(dialog->EditedView()->GetImage().size(),
                  QSize(expected->width, expected->height));
        EXPECT_EQ(dialog->UneditedView()->GetImage().size(), QSize(90, 60));
    }

    // Sliders: brightness and contrast, then saturation, from the picture before the edit.
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_BRIGHTNESS, 2);
    auto before = dialog->Working().Clone();
    ReleaseSliderAt(Control<QSlider>(*dialog, IDC_ENHANCE_BRIGHTNESS), 40);
    ReleaseSliderAt(Control<QSlider>(*dialog, IDC_ENHANCE_CONTRAST), -20);
    auto expected = before->Clone();
    AdjustBrightnessContrast(expected.get(), 40, -20);
    EXPECT_TRUE(SamePixels(dialog->Working(), *expected));
    const EditStep& slider = dialog->History().UndoStep(dialog->History().UndoCount() - 1);
    EXPECT_EQ(slider.kind, EditKind::BrightnessContrast);
    EXPECT_EQ(slider.value1, 40);
    EXPECT_EQ(slider.value2, -20);

    ChooseTool(*dialog, IDC_ENHANCE_TOOL_COLOR, 3);
    before = dialog->Working().Clone();
    ReleaseSliderAt(Control<QSlider>(*dialog, IDC_ENHANCE_SATURATION), 60);
    expected = before->Clone();
    AdjustSaturation(expected.get(), 60);
    EXPECT_TRUE(SamePixels(dialog->Working(), *expected));
    EXPECT_EQ(dialog->History().UndoStep(dialog->History().UndoCount() - 1).kind,
              EditKind::Saturation);

    // Crop: the selection, inclusive, cut out; no selection is left waiting.
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_CROP, 5);
    before = dialog->Working().Clone();
    dialog->EditedView()->SetSelection({5, 7, 40, 30});
    Click(*dialog, IDC_ENHANCE_CROP);
    expected = before->Crop(5, 7, 36, 24);
    EXPECT_TRUE(SamePixels(dialog->Working(), *expected));
    const EditStep& crop = dialog->History().UndoStep(dialog->History().UndoCount() - 1);
    EXPECT_EQ(crop.kind, EditKind::Crop);
    EXPECT_EQ(crop.value1, 0);
    // A PNG has no blocks: every crop counts as lossless.
    EXPECT_EQ(crop.value2, 1);
    EXPECT_TRUE(dialog->EditedView()->GetSelection().IsEmpty());
    // A new ratio makes up none; Reset gives the default one.
    auto* ratios = Control<QComboBox>(*dialog, IDC_ENHANCE_CROP_RATIO);
    ratios->setCurrentIndex(1);
    emit ratios->activated(1);
    EXPECT_TRUE(dialog->EditedView()->GetSelection().IsEmpty());
    Click(*dialog, IDC_ENHANCE_RESET_SELECTION);
    EXPECT_FALSE(dialog->EditedView()->GetSelection().IsEmpty());
    ratios->setCurrentIndex(0);
    emit ratios->activated(0);

    // Borders: the dialog's options (its stored settings) on the working picture.
    before = dialog->Working().Clone();
    BorderOptions options;
    {
        CImageBordersDlg reference(nullptr);
        options = reference.GetBorderOptions();
    }
    ModalDialogDriver driver({[](QWidget* window) {
        auto* borders = qobject_cast<CImageBordersDlg*>(window);
        if (!borders) return false;
        QTimer::singleShot(0, borders, [borders] { borders->accept(); });
        return true;
    }});
    Click(*dialog, IDC_ENHANCE_BORDERS);
    EXPECT_EQ(driver.Done(), 1u);
    expected = AddBorders(options, before.get());
    ASSERT_NE(expected, nullptr);
    EXPECT_TRUE(SamePixels(dialog->Working(), *expected));
    EXPECT_EQ(dialog->History().UndoStep(dialog->History().UndoCount() - 1).kind,
              EditKind::Borders);
}

TEST_F(EnhanceImageDlgTest, RedEyeCorrectsTheDrawnRectangleOnly)
{
    // A dark face with one red pupil.
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(qRgb(90, 70, 60));
    for (int y = 20; y < 32; ++y)
        for (int x = 30; x < 42; ++x)
            if ((x - 36) * (x - 36) + (y - 26) * (y - 26) <= 25)
                image.setPixel(x, y, qRgb(220, 30, 30));
    const std::string path = (m_folder / "eye.png").string();
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
    auto dialog = Open(path);
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_REDEYE, 4);
    // The red-eye tool starts with no selection; its button does nothing then.
    EXPECT_TRUE(dialog->EditedView()->GetSelection().IsEmpty());
    Click(*dialog, IDC_ENHANCE_REDEYE);
    EXPECT_EQ(dialog->History().UndoCount(), 0u);

    const auto before = dialog->Working().Clone();
    dialog->EditedView()->SetSelection({26, 16, 46, 36});
    double threshold = -1;
    RedEyePointList region;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* strength = qobject_cast<CRedEyeDlg*>(window);
        if (!strength) return false;
        QTimer::singleShot(0, strength, [&, strength] {
            threshold = strength->Threshold();
            region = strength->WorkList();
            strength->accept();
        });
        return true;
    }});
    Click(*dialog, IDC_ENHANCE_REDEYE);
    ASSERT_EQ(driver.Done(), 1u);
    ASSERT_EQ(dialog->History().UndoCount(), 1u);
    const EditStep& step = dialog->History().UndoStep(0);
    EXPECT_EQ(step.kind, EditKind::RedEye);
    EXPECT_EQ(step.left, 26);
    EXPECT_EQ(step.bottom, 36);
    ASSERT_FALSE(step.points.empty());

    // The library applied directly to the same crop with the dialog's threshold and region.
    auto crop = before->Crop(26, 16, 20, 20);
    RedEyePointList changed;
    CorrectRedEye(crop.get(), 0, 0, 20, 20, changed, threshold, 1.0, &region);
    auto expected = before->Clone();
    expected->Paste(crop.get(), 26, 16);
    EXPECT_TRUE(SamePixels(dialog->Working(), *expected));
    ASSERT_EQ(step.points.size(), changed.size());
    EXPECT_EQ(step.points.front(), changed.front() + QPoint(26, 16));
    // The pupil is no longer red.
    const unsigned char* centre = dialog->Working().Row(26) + 36 * 3;
    const unsigned char* old = before->Row(26) + 36 * 3;
    EXPECT_NE(std::memcmp(centre, old, 3), 0);
}

TEST_F(EnhanceImageDlgTest, TheFourAutomaticButtonsWorkOnceUntilUndoneOrReverted)
{
    auto dialog = Open(CopyFixture(kCameraJpeg));
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_AUTO, 1);
    const int once[] = {IDC_ENHANCE_COLOR_BALANCE, IDC_ENHANCE_SHADOWS_HIGHLIGHTS,
                        IDC_ENHANCE_AUTO_LEVELS, IDC_ENHANCE_AUTO_CONTRAST};
    for (int id : once) {
        Click(*dialog, id);
        EXPECT_FALSE(Control(*dialog, id)->isEnabled()) << id;
    }
    // Sharpen can be repeated.
    Click(*dialog, IDC_ENHANCE_SHARPEN);
    Click(*dialog, IDC_ENHANCE_SHARPEN);
    EXPECT_EQ(dialog->History().UndoCount(), 6u);
    // Undo enables the one undone; the page survives other tools.
    Click(*dialog, IDC_ENHANCE_UNDO);
    Click(*dialog, IDC_ENHANCE_UNDO);
    Click(*dialog, IDC_ENHANCE_UNDO);
    EXPECT_TRUE(Control(*dialog, IDC_ENHANCE_AUTO_CONTRAST)->isEnabled());
    EXPECT_FALSE(Control(*dialog, IDC_ENHANCE_AUTO_LEVELS)->isEnabled());
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_COLOR, 3);
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_AUTO, 1);
    EXPECT_FALSE(Control(*dialog, IDC_ENHANCE_AUTO_LEVELS)->isEnabled());
    EXPECT_TRUE(Control(*dialog, IDC_ENHANCE_AUTO_CONTRAST)->isEnabled());
    // Redo disables it again.
    Click(*dialog, IDC_ENHANCE_REDO);
    EXPECT_FALSE(Control(*dialog, IDC_ENHANCE_AUTO_CONTRAST)->isEnabled());
    // Revert: the source again, both lists empty, all four enabled.
    const auto source = DecodeColor8(testsupport::FixturePath(kCameraJpeg));
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_CROP, 5);
    Click(*dialog, IDC_ENHANCE_REVERT);
    EXPECT_EQ(dialog->CurrentTool(), 1);
    EXPECT_EQ(dialog->History().UndoCount(), 0u);
    EXPECT_EQ(dialog->History().RedoCount(), 0u);
    EXPECT_TRUE(SamePixels(dialog->Working(), *source));
    for (int id : once) EXPECT_TRUE(Control(*dialog, id)->isEnabled()) << id;
    EXPECT_FALSE(Control(*dialog, IDC_ENHANCE_UNDO)->isEnabled());
    EXPECT_FALSE(Control(*dialog, IDC_ENHANCE_REDO)->isEnabled());
    EXPECT_FALSE(Control(*dialog, IDC_ENHANCE_REVERT)->isEnabled());
}

TEST_F(EnhanceImageDlgTest, RevertWhenTheSourceIsGoneKeepsTheEditsAndSaysSo)
{
    const std::string path = CopyFixture(kCameraJpeg);
    auto dialog = Open(path);
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_AUTO, 1);
    Click(*dialog, IDC_ENHANCE_SHARPEN);
    const auto edited = dialog->Working().Clone();
    fs::remove(path);
    m_boxes.clear();
    Click(*dialog, IDC_ENHANCE_REVERT);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, FormatResString(IDS_ENHANCE_REVERT_FAILED, path));
    EXPECT_EQ(dialog->History().UndoCount(), 1u);
    EXPECT_TRUE(SamePixels(dialog->Working(), *edited));
    EXPECT_TRUE(Control(*dialog, IDC_ENHANCE_UNDO)->isEnabled());
}

// Undo and redo over every kind, through the buttons and through Ctrl+Z and Ctrl+Y, give back
// the picture of each step and select the tool of the entry.
TEST_F(EnhanceImageDlgTest, UndoAndRedoOverEveryKind)
{
    auto dialog = Open(CopyFixture(kCameraJpeg));
    std::vector<std::unique_ptr<CqvImage>> states;
    std::vector<int> tools;
    auto record = [&] {
        states.push_back(dialog->Working().Clone());
        tools.push_back(dialog->CurrentTool());
    };
    record();
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_AUTO, 1);
    for (int id : {IDC_ENHANCE_COLOR_BALANCE, IDC_ENHANCE_SHADOWS_HIGHLIGHTS,
                   IDC_ENHANCE_AUTO_LEVELS, IDC_ENHANCE_AUTO_CONTRAST, IDC_ENHANCE_SHARPEN}) {
        Click(*dialog, id);
        record();
    }
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_BRIGHTNESS, 2);
    ReleaseSliderAt(Control<QSlider>(*dialog, IDC_ENHANCE_BRIGHTNESS), 30);
    record();
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_COLOR, 3);
    ReleaseSliderAt(Control<QSlider>(*dialog, IDC_ENHANCE_SATURATION), -40);
    record();
    Click(*dialog, IDC_ENHANCE_SEPIA);
    record();
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_CROP, 5);
    dialog->EditedView()->SetSelection({10, 10, 90, 60});
    Click(*dialog, IDC_ENHANCE_CROP);
    record();
    Click(*dialog, IDC_ENHANCE_ROTATE_CW);
    record();
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_AUTO, 1);
    const size_t steps = states.size() - 1;
    ASSERT_EQ(dialog->History().UndoCount(), steps);

    // Undo: the buttons for the first half, Ctrl+Z for the rest.
    const int expectedTools[] = {0, 1, 1, 1, 1, 1, 2, 3, 3, 5, 0};
    for (size_t i = steps; i-- > 0;) {
        if (i % 2)
            Click(*dialog, IDC_ENHANCE_UNDO);
        else
            Key(*dialog, Qt::Key_Z, Qt::ControlModifier);
        SCOPED_TRACE(i);
        ASSERT_EQ(dialog->History().UndoCount(), i);
        EXPECT_TRUE(SamePixels(dialog->Working(), *states[i]));
        if (expectedTools[i + 1] != 0) {
            EXPECT_EQ(dialog->CurrentTool(), expectedTools[i + 1]);
        }
        if (i == 5) {
            // Undoing the brightness entry leaves sliders at 0 (the entry before is no slider
            // entry).
            EXPECT_EQ(Control<QSlider>(*dialog, IDC_ENHANCE_BRIGHTNESS)->value(), 0);
        }
    }
    EXPECT_FALSE(Control(*dialog, IDC_ENHANCE_UNDO)->isEnabled());
    EXPECT_FALSE(Control(*dialog, IDC_ENHANCE_REVERT)->isEnabled());
    // Ctrl+Z with nothing to undo does nothing.
    Key(*dialog, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(dialog->History().RedoCount(), steps);

    for (size_t i = 1; i <= steps; ++i) {
        if (i % 2)
            Key(*dialog, Qt::Key_Y, Qt::ControlModifier);
        else
            Click(*dialog, IDC_ENHANCE_REDO);
        SCOPED_TRACE(i);
        ASSERT_EQ(dialog->History().UndoCount(), i);
        EXPECT_TRUE(SamePixels(dialog->Working(), *states[i]));
        if (expectedTools[i] != 0) {
            EXPECT_EQ(dialog->CurrentTool(), expectedTools[i]);
        }
        if (i == 6) {
            EXPECT_EQ(Control<QSlider>(*dialog, IDC_ENHANCE_BRIGHTNESS)->value(), 30);
        }
        if (i == 7) {
            EXPECT_EQ(Control<QSlider>(*dialog, IDC_ENHANCE_SATURATION)->value(), -40);
        }
    }
    EXPECT_FALSE(Control(*dialog, IDC_ENHANCE_REDO)->isEnabled());
    // A new operation after an undo empties the redo list.
    Click(*dialog, IDC_ENHANCE_UNDO);
    EXPECT_TRUE(Control(*dialog, IDC_ENHANCE_REDO)->isEnabled());
    Click(*dialog, IDC_ENHANCE_ROTATE_CCW);
    EXPECT_EQ(dialog->History().RedoCount(), 0u);
    EXPECT_FALSE(Control(*dialog, IDC_ENHANCE_REDO)->isEnabled());
}

TEST_F(EnhanceImageDlgTest, SliderEditsBackToZeroLeaveNoEntry)
{
    auto dialog = Open(CopyFixture(kCameraJpeg));
    const auto source = dialog->Working().Clone();
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_BRIGHTNESS, 2);
    auto* brightness = Control<QSlider>(*dialog, IDC_ENHANCE_BRIGHTNESS);
    auto* contrast = Control<QSlider>(*dialog, IDC_ENHANCE_CONTRAST);
    // A step by key opens the slider edit as a release does; the release after it updates it.
    brightness->setFocus();
    QTest::keyClick(brightness, Qt::Key_Right);
    EXPECT_EQ(dialog->History().UndoCount(), 1u);
    ReleaseSliderAt(brightness, 20);
    ReleaseSliderAt(contrast, -10);
    EXPECT_EQ(dialog->History().UndoCount(), 1u);
    auto expected = source->Clone();
    AdjustBrightnessContrast(expected.get(), 20, -10);
    EXPECT_TRUE(SamePixels(dialog->Working(), *expected));
    ReleaseSliderAt(brightness, 0);
    EXPECT_EQ(dialog->History().UndoCount(), 1u);
    ReleaseSliderAt(contrast, 0);
    EXPECT_EQ(dialog->History().UndoCount(), 0u);
    EXPECT_TRUE(SamePixels(dialog->Working(), *source));
    EXPECT_FALSE(Control(*dialog, IDC_ENHANCE_UNDO)->isEnabled());

    // Reset after an edit: the sliders go to 0 and the entry goes.
    ReleaseSliderAt(brightness, 50);
    EXPECT_EQ(dialog->History().UndoCount(), 1u);
    Click(*dialog, IDC_ENHANCE_RESET_SLIDERS);
    EXPECT_EQ(brightness->value(), 0);
    EXPECT_EQ(dialog->History().UndoCount(), 0u);
    EXPECT_TRUE(SamePixels(dialog->Working(), *source));

    // Another operation ends the slider edit: the next release starts from the new picture.
    ReleaseSliderAt(brightness, 30);
    Click(*dialog, IDC_ENHANCE_ROTATE_CW);
    EXPECT_EQ(brightness->value(), 0);
    const auto rotated = dialog->Working().Clone();
    ReleaseSliderAt(brightness, 10);
    ASSERT_EQ(dialog->History().UndoCount(), 3u);
    expected = rotated->Clone();
    AdjustBrightnessContrast(expected.get(), 10, 0);
    EXPECT_TRUE(SamePixels(dialog->Working(), *expected));
    EXPECT_EQ(dialog->History().UndoStep(1).kind, EditKind::Rotate);
}

TEST_F(EnhanceImageDlgTest, SlidersShownAfterAnUndoAdjustFromTheirOwnStart)
{
    // Two brightness edits, the second undone: the sliders show the first one's 20. Moving
    // the contrast then adjusts the picture from before the first edit, so the brightness is
    // applied once, as the sliders say.
    auto dialog = Open(CopyFixture(kCameraJpeg));
    const auto source = dialog->Working().Clone();
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_BRIGHTNESS, 2);
    ReleaseSliderAt(Control<QSlider>(*dialog, IDC_ENHANCE_BRIGHTNESS), 20);
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_AUTO, 1);
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_BRIGHTNESS, 2);
    ReleaseSliderAt(Control<QSlider>(*dialog, IDC_ENHANCE_BRIGHTNESS), 10);
    ASSERT_EQ(dialog->History().UndoCount(), 2u);
    Click(*dialog, IDC_ENHANCE_UNDO);
    auto* brightness = Control<QSlider>(*dialog, IDC_ENHANCE_BRIGHTNESS);
    EXPECT_EQ(brightness->value(), 20);
    ReleaseSliderAt(Control<QSlider>(*dialog, IDC_ENHANCE_CONTRAST), -10);
    ASSERT_EQ(dialog->History().UndoCount(), 1u);
    EXPECT_EQ(dialog->History().UndoStep(0).value1, 20);
    EXPECT_EQ(dialog->History().UndoStep(0).value2, -10);
    auto expected = source->Clone();
    AdjustBrightnessContrast(expected.get(), 20, -10);
    EXPECT_TRUE(SamePixels(dialog->Working(), *expected));
    // Back to 0: the picture as it was opened, and no entry.
    Click(*dialog, IDC_ENHANCE_RESET_SLIDERS);
    EXPECT_EQ(dialog->History().UndoCount(), 0u);
    EXPECT_TRUE(SamePixels(dialog->Working(), *source));
}

TEST_F(EnhanceImageDlgTest, TheLosslessBoxWidensTheCropToTheBlockGrid)
{
    auto dialog = Open(CopyFixture(kCameraJpeg));
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_CROP, 5);
    auto* lossless = Control<QCheckBox>(*dialog, IDC_ENHANCE_LOSSLESS_CROP);
    ASSERT_TRUE(lossless->isEnabled());
    if (!lossless->isChecked()) QTest::mouseClick(lossless, Qt::LeftButton);
    ASSERT_TRUE(lossless->isChecked());
    const auto source = dialog->Working().Clone();
    dialog->EditedView()->SetSelection({3, 5, 100, 60});
    Click(*dialog, IDC_ENHANCE_CROP);
    ASSERT_EQ(dialog->History().UndoCount(), 1u);
    const EditStep& step = dialog->History().UndoStep(0);
    EXPECT_EQ((std::vector<int>{step.left, step.top, step.right, step.bottom}),
              (std::vector<int>{0, 0, 111, 63}));
    EXPECT_EQ(step.value2, 1);
    EXPECT_EQ(dialog->Working().width, 112);
    EXPECT_EQ(dialog->Working().height, 64);
    EXPECT_TRUE(SamePixels(dialog->Working(), *source->Crop(0, 0, 112, 64)));
    // Near the edge the block is held at the picture's last column and row.
    dialog->EditedView()->SetSelection({70, 20, 100, 50});
    Click(*dialog, IDC_ENHANCE_CROP);
    const EditStep& edge = dialog->History().UndoStep(1);
    EXPECT_EQ((std::vector<int>{edge.left, edge.top, edge.right, edge.bottom}),
              (std::vector<int>{64, 16, 111, 63}));

    // Without the box a crop off the grid is not lossless, and the setting follows.
    Click(*dialog, IDC_ENHANCE_REVERT);
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_CROP, 5);
    lossless = Control<QCheckBox>(*dialog, IDC_ENHANCE_LOSSLESS_CROP);
    QTest::mouseClick(lossless, Qt::LeftButton);
    ASSERT_FALSE(lossless->isChecked());
    dialog->EditedView()->SetSelection({3, 5, 100, 60});
    Click(*dialog, IDC_ENHANCE_CROP);
    EXPECT_EQ(dialog->History().UndoStep(0).value2, 0);
    EXPECT_EQ(dialog->Working().width, 98);
    // An empty selection crops nothing.
    dialog->EditedView()->SetSelection({});
    Click(*dialog, IDC_ENHANCE_CROP);
    EXPECT_EQ(dialog->History().UndoCount(), 1u);
}

TEST_F(EnhanceImageDlgTest, TheCompareTabPlacesTheViewsByThePicturesShape)
{
    struct Case
    {
        const char* name;
        int width, height;
        bool sideBySide;
    };
    for (const Case& c :
         {Case{"portrait.png", 60, 100, true}, Case{"landscape.png", 100, 60, false},
          Case{"square.png", 80, 80, false}}) {
        SCOPED_TRACE(c.name);
        auto dialog = Open(WriteGradient(c.name, c.width, c.height));
        auto* tabs = Control<QTabBar>(*dialog, IDC_ENHANCE_TABS);
        ASSERT_EQ(tabs->count(), 3);
        EXPECT_EQ(tabs->tabText(0), ResText(IDS_ENHANCE_TAB_ORIGINAL));
        EXPECT_EQ(tabs->tabText(1), ResText(IDS_ENHANCE_TAB_COMPARE));
        EXPECT_EQ(tabs->currentIndex(), kEnhanceTabEdited);
        const QRect area = dialog->EditedView()->geometry();
        EXPECT_FALSE(dialog->UneditedView()->isVisible());
        tabs->setCurrentIndex(kEnhanceTabCompare);
        EXPECT_EQ(dialog->SideBySide(), c.sideBySide);
        const QRect left = dialog->UneditedView()->geometry();
        const QRect right = dialog->EditedView()->geometry();
        EXPECT_TRUE(dialog->UneditedView()->isVisible());
        EXPECT_TRUE(dialog->EditedView()->isVisible());
        if (c.sideBySide) {
            EXPECT_EQ(right.left() - left.right() - 1, 7);
            EXPECT_EQ(left.top(), right.top());
            EXPECT_EQ(left.left(), area.left());
            EXPECT_EQ(right.right(), area.right());
        } else {
            EXPECT_EQ(right.top() - left.bottom() - 1, 7);
            EXPECT_EQ(left.left(), right.left());
            EXPECT_EQ(right.bottom(), area.bottom());
        }
        // Both views share the smaller fit zoom.
        EXPECT_DOUBLE_EQ(dialog->UneditedView()->GetZoom(), dialog->EditedView()->GetZoom());
        // Resizing the window moves the views apart by half the change each.
        const QRect before = dialog->UneditedView()->geometry();
        dialog->resize(dialog->size() + QSize(40, 40));
        if (c.sideBySide)
            EXPECT_EQ(dialog->UneditedView()->geometry().width(), before.width() + 20);
        else
            EXPECT_EQ(dialog->UneditedView()->geometry().height(), before.height() + 20);
        // Back to one view: it takes the whole area again.
        tabs->setCurrentIndex(kEnhanceTabUnedited);
        EXPECT_FALSE(dialog->EditedView()->isVisible());
        EXPECT_EQ(dialog->UneditedView()->geometry(), area.adjusted(0, 0, 40, 40));
        // Tab 0 leaves nothing to edit.
        EXPECT_FALSE(Control(*dialog, IDC_ENHANCE_TOOL_CROP)->isEnabled());
        EXPECT_FALSE(Control(*dialog, IDC_ENHANCE_ROTATE_CW)->isEnabled());
        for (QWidget* control : dialog->PageControls()) EXPECT_FALSE(control->isEnabled());
        dialog->done(QDialog::Rejected);
    }
}

TEST_F(EnhanceImageDlgTest, ZoomStepsThroughTheListWithinItsEnds)
{
    auto dialog = Open(CopyFixture(kCameraJpeg));
    auto* list = Control<QComboBox>(*dialog, IDC_ENHANCE_ZOOM_LIST);
    ASSERT_GT(list->count(), 4);
    EXPECT_EQ(list->itemText(0), "Fit");
    EXPECT_EQ(list->currentIndex(), 0);
    const int last = list->count() - 1;
    // From fit, zoom in goes to the first entry above the fitted zoom.
    const double fit = dialog->EditedView()->GetZoom();
    Click(*dialog, IDC_ENHANCE_ZOOM_IN);
    const int first = list->currentIndex();
    ASSERT_GE(first, 1);
    EXPECT_GE(list->itemText(first).section('%', 0, 0).toInt(), int(fit * 100));
    EXPECT_DOUBLE_EQ(dialog->EditedView()->GetZoom(),
                     list->itemText(first).section('%', 0, 0).toInt() / 100.0);
    // Up to the last entry, where it stays.
    list->setCurrentIndex(last);
    Key(*dialog, Qt::Key_Plus);
    EXPECT_EQ(list->currentIndex(), last);
    Click(*dialog, IDC_ENHANCE_ZOOM_IN);
    EXPECT_EQ(list->currentIndex(), last);
    EXPECT_DOUBLE_EQ(dialog->UneditedView()->GetZoom(),
                     list->itemText(last).section('%', 0, 0).toInt() / 100.0);
    // Down to entry 1 and never below it.
    for (int i = 0; i < list->count() + 2; ++i) Click(*dialog, IDC_ENHANCE_ZOOM_OUT);
    EXPECT_EQ(list->currentIndex(), 1);
    Key(*dialog, Qt::Key_Minus);
    EXPECT_EQ(list->currentIndex(), 1);
    // Keys for fit and the fixed entries.
    Key(*dialog, Qt::Key_2);
    EXPECT_EQ(list->currentIndex(), 4);
    Key(*dialog, Qt::Key_0);
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(dialog->EditedView()->GetZoom(), dialog->EditedView()->GetFitZoom());
    // h toggles the histogram in both views and the setting.
    Key(*dialog, Qt::Key_H);
    EXPECT_TRUE(Control<QCheckBox>(*dialog, IDC_ENHANCE_HISTOGRAM)->isChecked());
    EXPECT_TRUE(dialog->EditedView()->IsHistogramShown());
    EXPECT_TRUE(dialog->UneditedView()->IsHistogramShown());

    // After a crop the compare tab fits both and locks the zoom controls; the wheel still
    // zooms.
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_CROP, 5);
    dialog->EditedView()->SetSelection({10, 10, 50, 40});
    Click(*dialog, IDC_ENHANCE_CROP);
    Control<QTabBar>(*dialog, IDC_ENHANCE_TABS)->setCurrentIndex(kEnhanceTabCompare);
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(Control(*dialog, IDC_ENHANCE_ZOOM_IN)->isEnabled());
    EXPECT_EQ(list->currentIndex(), 0);
    QWheelEvent wheel(QPointF(5, 5), dialog->EditedView()->mapToGlobal(QPointF(5, 5)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(dialog->EditedView(), &wheel);
    EXPECT_GE(list->currentIndex(), 1);
}

// Ctrl+Tab steps through the three view tabs wherever the focus is, the crop tool's list
// included; Tab itself moves the focus (below).
TEST_F(EnhanceImageDlgTest, CtrlTabCyclesTheViewTabsEvenInTheCropTool)
{
    auto dialog = Open(CopyFixture(kCameraJpeg));
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_CROP, 5);
    auto* tabs = Control<QTabBar>(*dialog, IDC_ENHANCE_TABS);
    ASSERT_EQ(tabs->currentIndex(), 2);
    Control(*dialog, IDC_ENHANCE_CROP_RATIO)->setFocus();
    Key(*dialog, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 0);
    Key(*dialog, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 1);
    Key(*dialog, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs->currentIndex(), 0);
}

// The sliders as a keyboard and wheel user meets them: Tab reaches them in the page's order
// after the history buttons, as does a label's access key; the arrows then move the slider
// again and again, the focus staying on it, and the picture follows; the wheel over a slider
// moves that slider (at the end of its range it does nothing), over the picture it zooms.
TEST_F(EnhanceImageDlgTest, SlidersTakeTheFocusByTabAndAccessKeyKeepItAndTakeTheWheel)
{
    auto dialog = Open(WriteGradient("slide.png", 96, 64));
    const auto base = dialog->Working().Clone();
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_BRIGHTNESS, 2);
    auto* brightness = Control<QSlider>(*dialog, IDC_ENHANCE_BRIGHTNESS);
    auto* contrast = Control<QSlider>(*dialog, IDC_ENHANCE_CONTRAST);
    auto* tabs = Control<QTabBar>(*dialog, IDC_ENHANCE_TABS);
    auto* zoom = Control<QComboBox>(*dialog, IDC_ENHANCE_ZOOM_LIST);
    const auto adjusted = [&](int b, int c) {
        auto expected = base->Clone();
        AdjustBrightnessContrast(expected.get(), b, c);
        return SamePixels(dialog->Working(), *expected);
    };

    // Tab once round the window from OK: the page's sliders and its Reset button come in the
    // page's order, before the check boxes above OK, and the view tab stays.
    Control(*dialog, IDOK)->setFocus();
    std::vector<int> round;
    for (int i = 0; i < 100; ++i) {
        Key(*dialog, Qt::Key_Tab);
        round.push_back(ControlId(QApplication::focusWidget()));
        if (round.back() == IDOK) break;
    }
    const auto place = [&](int id) {
        return std::find(round.begin(), round.end(), id) - round.begin();
    };
    ASSERT_LT(place(IDC_ENHANCE_BRIGHTNESS) + 2, long(round.size()))
        << testing::PrintToString(round);
    EXPECT_EQ(place(IDC_ENHANCE_CONTRAST), place(IDC_ENHANCE_BRIGHTNESS) + 1);
    EXPECT_EQ(place(IDC_ENHANCE_RESET_SLIDERS), place(IDC_ENHANCE_BRIGHTNESS) + 2);
    EXPECT_LT(place(IDC_ENHANCE_RESET_SLIDERS), place(IDC_ENHANCE_AVOID_OVERWRITE));
    EXPECT_EQ(tabs->currentIndex(), kEnhanceTabEdited);
    while (QApplication::focusWidget() != brightness && round.size() < 200) {
        Key(*dialog, Qt::Key_Tab);
        round.push_back(ControlId(QApplication::focusWidget()));
    }
    ASSERT_EQ(QApplication::focusWidget(), brightness);

    // Three arrows, three steps: the focus stays and the picture follows, in one entry.
    for (int i = 0; i < 3; ++i) Key(*dialog, Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), brightness);
    EXPECT_EQ(brightness->value(), 3);
    EXPECT_EQ(dialog->History().UndoCount(), 1u);
    EXPECT_TRUE(adjusted(3, 0));

    // The contrast label's access key, then the arrows there.
    Control(*dialog, IDOK)->setFocus();
    QString mnemonic;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->buddy() == contrast) mnemonic = label->text().section('&', 1).left(1);
    ASSERT_FALSE(mnemonic.isEmpty());
    Key(*dialog, mnemonic.toUpper().at(0).unicode(), Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), contrast);
    Key(*dialog, Qt::Key_Left);
    Key(*dialog, Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), contrast);
    EXPECT_EQ(contrast->value(), -2);
    EXPECT_TRUE(adjusted(3, -2));

    // The wheel over the brightness slider moves it and leaves the zoom alone.
    const int zoomBefore = zoom->currentIndex();
    const auto wheel = [](QWidget* target, int delta) {
        const QPointF middle(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(middle, target->mapToGlobal(middle), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    wheel(brightness, 120);
    const int wheeled = brightness->value();
    EXPECT_NE(wheeled, 3);
    EXPECT_EQ(zoom->currentIndex(), zoomBefore);
    EXPECT_EQ(dialog->History().UndoCount(), 1u);
    EXPECT_TRUE(adjusted(wheeled, -2));
    // At the end of its range the slider lets the wheel go, and nothing else takes it.
    brightness->setFocus();
    Key(*dialog, wheeled > 3 ? Qt::Key_End : Qt::Key_Home);
    const int end = brightness->value();
    EXPECT_EQ(std::abs(end), 127);
    wheel(brightness, 120);
    EXPECT_EQ(brightness->value(), end);
    EXPECT_EQ(zoom->currentIndex(), zoomBefore);
    EXPECT_TRUE(adjusted(end, -2));

    // Over the picture the wheel still zooms.
    wheel(dialog->EditedView(), -120);
    EXPECT_NE(zoom->currentIndex(), zoomBefore);
}

TEST_F(EnhanceImageDlgTest, ClosingKeepsTheSettingsWithTabZeroStoredAsTwo)
{
    {
        auto dialog = Open(CopyFixture(kCameraJpeg));
        ChooseTool(*dialog, IDC_ENHANCE_TOOL_COLOR, 3);
        Control<QTabBar>(*dialog, IDC_ENHANCE_TABS)->setCurrentIndex(kEnhanceTabUnedited);
        QTest::mouseClick(Control<QCheckBox>(*dialog, IDC_ENHANCE_KEEP_EXIF), Qt::LeftButton);
        Click(*dialog, IDCANCEL);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
    }
    EXPECT_EQ(m_app.GetProfileInt("Enhance Image", "Tab Mode", 99), 2u);
    EXPECT_EQ(m_app.GetProfileInt("Enhance Image", "Last Used Tool", 99), 3u);
    EXPECT_EQ(m_app.GetProfileInt("Enhance Image", "Keep Exif", 99), 0u);
    {
        auto dialog = Open(CopyFixture(kCameraJpeg));
        EXPECT_EQ(dialog->CurrentTool(), 3);
        EXPECT_EQ(Control<QTabBar>(*dialog, IDC_ENHANCE_TABS)->currentIndex(), 2);
        EXPECT_FALSE(Control<QCheckBox>(*dialog, IDC_ENHANCE_KEEP_EXIF)->isChecked());
        Control<QTabBar>(*dialog, IDC_ENHANCE_TABS)->setCurrentIndex(kEnhanceTabCompare);
        Click(*dialog, IDCANCEL);
    }
    EXPECT_EQ(m_app.GetProfileInt("Enhance Image", "Tab Mode", 99), 1u);
}

TEST_F(EnhanceImageDlgTest, CancelAfterAnOperationAsksBeforeLosingIt)
{
    auto dialog = Open(CopyFixture(kCameraJpeg));
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_AUTO, 1);
    Click(*dialog, IDC_ENHANCE_SHARPEN);
    m_boxes.clear();
    m_answer = IDNO;
    Click(*dialog, IDCANCEL);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, LoadResString(IDS_ENHANCE_DISCARD_EDITS));
    EXPECT_EQ(m_boxes[0].icon, uint32_t(MB_ICONEXCLAMATION));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->History().UndoCount(), 1u);
    // Escape asks too.
    Key(*dialog, Qt::Key_Escape);
    EXPECT_EQ(m_boxes.size(), 2u);
    EXPECT_TRUE(dialog->isVisible());
    m_answer = IDYES;
    Click(*dialog, IDCANCEL);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(dialog->SavedPath.empty());

    // Without edits Cancel closes at once.
    auto fresh = Open(CopyFixture(kCameraJpeg));
    m_boxes.clear();
    Click(*fresh, IDCANCEL);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_FALSE(fresh->isVisible());
}

// A quit puts the editor's question while it holds edits, even when No is remembered for Cancel
// (that would refuse every quit unseen; the box then comes without its check box); a
// remembered Yes lets the quit go at once. After a Yes the quit closes the editor as Cancel
// without a second question.
TEST_F(EnhanceImageDlgTest, AQuitAsksOverARememberedNoAndClosesWithoutAskingAgain)
{
    auto dialog = Open(CopyFixture(kCameraJpeg));
    EXPECT_FALSE(dialog->HasUnsavedWork());
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_AUTO, 1);
    Click(*dialog, IDC_ENHANCE_SHARPEN);
    EXPECT_TRUE(dialog->HasUnsavedWork());

    m_boxes.clear();
    ClumMessageBox::SetRememberedAnswer(5207, IDYES);
    EXPECT_TRUE(dialog->ConfirmDiscardForQuit());
    EXPECT_TRUE(m_boxes.empty());

    ClumMessageBox::SetRememberedAnswer(5207, IDNO);
    m_answer = IDNO;
    EXPECT_FALSE(dialog->ConfirmDiscardForQuit());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, LoadResString(IDS_ENHANCE_DISCARD_EDITS));
    EXPECT_FALSE(m_boxes[0].checkBox);
    m_answer = IDYES;
    EXPECT_TRUE(dialog->ConfirmDiscardForQuit());
    EXPECT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(ClumMessageBox::GetRememberedAnswer(5207), IDNO);

    dialog->reject();
    EXPECT_EQ(m_boxes.size(), 2u);
    EXPECT_FALSE(dialog->isVisible());
    ClumMessageBox::ForgetAnswer(5207);
}

// An external editor that saves the picture changed gives a new history entry with its picture;
// without an editor the button is disabled.
TEST_F(EnhanceImageDlgTest, ThePictureFromTheExternalEditorIsANewEntry)
{
    {
        auto dialog = Open(CopyFixture(kCameraJpeg));
        EXPECT_FALSE(Control(*dialog, IDC_ENHANCE_EXTERNAL_EDITOR)->isEnabled());
        dialog->done(QDialog::Rejected);
    }
    // The "editor" writes a prepared picture over the file it is given.
    const std::string replacement = (m_folder / "replacement.tif").string();
    auto picture = DecodeColor8(WriteGradient("replacement.png", 40, 30));
    ASSERT_NE(picture, nullptr);
    CqvSaverTIFF tiff;
    ASSERT_TRUE(tiff.Save(picture.get(), replacement));
    const std::string editor = (m_folder / "editor.sh").string();
    const std::string written = (m_folder / "editor-done").string();
    std::ofstream(editor) << "#!/bin/sh\nsleep 1\ncp '" << replacement << "' \"$1\"\ntouch '"
                          << written << "'\n";
    fs::permissions(editor, fs::perms::owner_all);
    m_app.WriteProfileString("Image Browser", "Image Editor 0", editor);

    auto dialog = Open(CopyFixture(kCameraJpeg));
    auto* button = Control<QToolButton>(*dialog, IDC_ENHANCE_EXTERNAL_EDITOR);
    ASSERT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip().toStdString(), FormatResString(IDS_ENHANCE_EDITOR_TIP, "editor"));
    // The box that waits for the user returns once the editor has written its file.
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        m_boxes.push_back(request);
        if (request.text == LoadResString(IDS_ENHANCE_EXTERNAL_EDITOR_WAIT)) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(written); }, 60000));
        }
        return MessageBoxResponse{IDOK, false};
    });
    Click(*dialog, IDC_ENHANCE_EXTERNAL_EDITOR);
    ASSERT_EQ(dialog->History().UndoCount(), 1u);
    EXPECT_EQ(dialog->History().UndoStep(0).kind, EditKind::ExternalEditor);
    EXPECT_TRUE(SamePixels(dialog->Working(), *picture));
    EXPECT_EQ(dialog->EditedView()->GetImage().size(), QSize(40, 30));
    Click(*dialog, IDC_ENHANCE_UNDO);
    EXPECT_EQ(dialog->Working().width, 120);
}

// The sliders as the keyboard moves them: End, Page Up and the arrows adjust the picture at
// once, from the slider base, in one history entry, as a drag and release does; the saved file
// carries what the window shows.
TEST_F(EnhanceImageDlgTest, KeyboardMovesOfTheSlidersAdjustThePictureAndTheSavedFile)
{
    const std::string source = WriteGradient("colours.jpg", 96, 64);
    const std::string target = (m_folder / "saturated.jpg").string();
    m_app.WriteProfileInt("General", "JPEG Quality", 100);
    ScopedMessageBoxResponder responder([this](const MessageBoxRequest& request) {
        m_boxes.push_back(request);
        return MessageBoxResponse{IDYES, false};
    });
    int endValue = 0, finalValue = 0;
    size_t entries = 0;
    bool undoEnabled = false, matches = false;
    ModalDialogDriver driver({
        InEditor([&](CEnhanceImageDlg& editor) {
            const auto base = editor.Working().Clone();
            Click(editor, IDC_ENHANCE_TOOL_COLOR);
            auto* saturation = FindControl<QSlider>(&editor, IDC_ENHANCE_SATURATION);
            saturation->setFocus();
            QTest::keyClick(saturation, Qt::Key_End);
            endValue = saturation->value();
            QTest::keyClick(saturation, Qt::Key_PageDown);
            QTest::keyClick(saturation, Qt::Key_Left);
            finalValue = saturation->value();
            entries = editor.History().UndoCount();
            undoEnabled = Control(editor, IDC_ENHANCE_UNDO)->isEnabled();
            auto expected = base->Clone();
            AdjustSaturation(expected.get(), finalValue);
            matches = SamePixels(editor.Working(), *expected);
        }),
        SaveAs(target),
        AcceptJpegQuality(),
    });
    const std::string saved = RunEnhanceEditor(source, nullptr);
    EXPECT_EQ(driver.Done(), 3u);
    EXPECT_EQ(endValue, 127);
    EXPECT_LT(finalValue, endValue);
    EXPECT_EQ(entries, 1u);
    EXPECT_TRUE(undoEnabled);
    EXPECT_TRUE(matches);
    ASSERT_EQ(saved, target);
    auto expected = DecodeColor8(source);
    AdjustSaturation(expected.get(), finalValue);
    auto written = DecodeColor8(target);
    ASSERT_NE(written, nullptr);
    EXPECT_LT(MeanDifference(*written, *expected), 3.0);
    EXPECT_GT(MeanDifference(*written, *DecodeColor8(source)), 3.0);
}

// The whole path: the editor opened on a camera JPEG, a crop and a brightness change
// made through the widgets, OK, the file dialog and the quality dialog answered; the written
// file has the crop's size (ImageMagick) and the brightened pixels.
TEST_F(EnhanceImageDlgTest, ACropAndABrightnessChangeAreSavedToANewFile)
{
    REQUIRE_TOOL("identify");
    const std::string source = CopyFixture(kCameraJpeg);
    const std::string target = (m_folder / "edited.jpg").string();
    m_app.WriteProfileInt("General", "JPEG Quality", 100);
    m_answer = IDOK;
    ScopedMessageBoxResponder responder([this](const MessageBoxRequest& request) {
        m_boxes.push_back(request);
        // No to the crop question (the crop is made by then), Yes to anything else.
        const bool cropQuestion = request.text == LoadResString(IDS_ENHANCE_APPLY_CROP);
        return MessageBoxResponse{cropQuestion ? IDNO : IDYES, false};
    });
    ModalDialogDriver driver({
        InEditor([](CEnhanceImageDlg& editor) {
            Click(editor, IDC_ENHANCE_TOOL_CROP);
            editor.EditedView()->SetSelection({16, 16, 79, 63});
            Click(editor, IDC_ENHANCE_CROP);
            Click(editor, IDC_ENHANCE_TOOL_BRIGHTNESS);
            ReleaseSliderAt(FindControl<QSlider>(&editor, IDC_ENHANCE_BRIGHTNESS), 40);
        }),
        SaveAs(target),
        AcceptJpegQuality(),
    });
    const std::string saved = RunEnhanceEditor(source, nullptr);
    EXPECT_EQ(driver.Done(), 3u);
    ASSERT_EQ(saved, target);
    EXPECT_EQ(
        testsupport::RunTool("identify", {"-format", "%m %wx%h", QString::fromStdString(target)}),
        "JPEG 64x48");
    // The saved pixels are the brightened crop, within what JPEG coding changes.
    auto expected = DecodeColor8(source)->Crop(16, 16, 64, 48);
    AdjustBrightnessContrast(expected.get(), 40, 0);
    auto written = DecodeColor8(target);
    ASSERT_NE(written, nullptr);
    ASSERT_EQ(written->width, 64);
    EXPECT_LT(MeanDifference(*written, *expected), 3.0);
    auto unbrightened = DecodeColor8(source)->Crop(16, 16, 64, 48);
    EXPECT_GT(MeanDifference(*written, *unbrightened), 10.0);
    // The source is untouched.
    EXPECT_EQ(testsupport::ReadWholeFile(source),
              testsupport::ReadWholeFile(testsupport::FixturePath(kCameraJpeg)));
}

// Alt+S presses Save whichever tool page shows: among the window's own buttons and labels and
// those of the page, no key is marked twice (two marks of one key only move the focus between
// them). The save's file dialog opening, and cancelled, proves the press.
TEST_F(EnhanceImageDlgTest, AltSSavesFromEveryToolPageAndNoKeyIsMarkedTwice)
{
    auto dialog = Open(CopyFixture(kCameraJpeg));
    const std::pair<int, int> tools[] = {
        {IDC_ENHANCE_TOOL_AUTO, 1},   {IDC_ENHANCE_TOOL_BRIGHTNESS, 2}, {IDC_ENHANCE_TOOL_COLOR, 3},
        {IDC_ENHANCE_TOOL_REDEYE, 4}, {IDC_ENHANCE_TOOL_CROP, 5},
    };
    for (const auto& [button, tool] : tools) {
        SCOPED_TRACE(tool);
        // Keys reach the active window: the editor is active again after the last file dialog.
        QApplication::setActiveWindow(dialog.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        ChooseTool(*dialog, button, tool);
        std::map<QChar, QString> marked;
        auto mark = [&marked](const QString& text) {
            const QChar key = AccessKey(text);
            if (key.isNull()) return;
            const auto [at, added] = marked.emplace(key, text);
            EXPECT_TRUE(added) << "\"" << text.toStdString() << "\" and \""
                               << at->second.toStdString() << "\"";
        };
        for (const QAbstractButton* control : dialog->findChildren<QAbstractButton*>())
            if (control->isVisible()) mark(control->text());
        // A label hands its key to its buddy; one without a buddy takes none.
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (label->isVisible() && label->buddy()) mark(label->text());
        EXPECT_EQ(AccessKey(Control<QPushButton>(*dialog, IDOK)->text()), QChar('s'));

        ModalDialogDriver driver({[](QWidget* window) {
            auto* files = qobject_cast<QFileDialog*>(window);
            if (!files) return false;
            QTimer::singleShot(0, files, [files] { static_cast<QDialog*>(files)->reject(); });
            return true;
        }});
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : dialog.get(), Qt::Key_S, Qt::AltModifier);
        // A button's access key clicks it as a press shown on screen, which ends a moment
        // later; an unanswered key never does.
        EXPECT_TRUE(QTest::qWaitFor([&driver] { return driver.Done() == 1; }))
            << "Alt+S did not start the save";
        EXPECT_TRUE(dialog->isVisible());
    }
}

// Cancel, Escape and the close box at the JPEG quality dialog stop the save: the original the
// user chose to replace stays byte for byte, nothing is left beside it, and the editor stays
// open with the change (a cancelled dialog used to save with the quality stored before).
TEST_F(EnhanceImageDlgTest, CancelAtTheJpegQualityWritesNothingAndTheEditorStays)
{
    const std::string source = CopyFixture(kCameraJpeg);
    fs::permissions(source, fs::perms::owner_write, fs::perm_options::add);
    const std::string before = testsupport::ReadWholeFile(source);
    ScopedMessageBoxResponder responder([this](const MessageBoxRequest& request) {
        m_boxes.push_back(request);
        return MessageBoxResponse{IDYES, false};  // the original is to be replaced
    });
    auto dialog = Open(source);
    Click(*dialog, IDC_ENHANCE_TOOL_BRIGHTNESS);
    ReleaseSliderAt(FindControl<QSlider>(dialog.get(), IDC_ENHANCE_BRIGHTNESS), 40);
    const std::function<void(QDialog*)> ways[] = {
        [](QDialog* quality) {
            QTest::mouseClick(FindControl<QAbstractButton>(quality, IDCANCEL), Qt::LeftButton);
        },
        [](QDialog* quality) { QTest::keyClick(quality, Qt::Key_Escape); },
        [](QDialog* quality) { quality->close(); },
    };
    for (size_t way = 0; way < std::size(ways); ++way) {
        SCOPED_TRACE(way);
        // The file dialog's own question about the existing file is answered Yes.
        const auto replace = [](QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box) return false;
            QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Yes)->click(); });
            return true;
        };
        const auto cancelQuality = [&ways, way](QWidget* window) {
            auto* quality = qobject_cast<COptionsJPEG*>(window);
            if (!quality) return false;
            QTimer::singleShot(0, quality, [&ways, way, quality] { ways[way](quality); });
            return true;
        };
        ModalDialogDriver driver({SaveAs(source), replace, cancelQuality});
        QTest::mouseClick(Control<QPushButton>(*dialog, IDOK), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&driver] { return driver.Done() == 3; }));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(Control(*dialog, IDC_ENHANCE_UNDO)->isEnabled());
        EXPECT_EQ(testsupport::ReadWholeFile(source), before);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{fs::path(source).filename().string()});
    }
}

// Save in the crop tool asks to crop only while a selection waits: right after Crop there is
// none, so Enter saves the crop once; a selection drawn and not applied is offered, and Enter
// (the box's default, Yes) crops it before saving. Boxes are answered with their default
// button, as Enter answers them; the saved size is read by ImageMagick.
TEST_F(EnhanceImageDlgTest, EnterAfterACropSavesThatCropOnce)
{
    REQUIRE_TOOL("identify");
    const struct
    {
        const char* name;
        bool cropClicked;
        size_t questions;
    } cases[] = {{"cropped", true, 0}, {"selection waiting", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = CopyFixture(kCameraJpeg);
        const std::string target = (m_folder / (std::string(c.name) + ".jpg")).string();
        size_t questions = 0;
        ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
            if (request.text == LoadResString(IDS_ENHANCE_APPLY_CROP)) ++questions;
            // The default button: the first of the set unless the style names another.
            const int yesNoCancel[] = {IDYES, IDNO, IDCANCEL};
            const size_t index = (request.style & MB_DEFMASK) >> 8;
            const bool asks = (request.style & MB_TYPEMASK) == MB_YESNOCANCEL;
            return MessageBoxResponse{asks && index < 3 ? yesNoCancel[index] : IDOK, false};
        });
        ModalDialogDriver driver({
            [&c](QWidget* window) {
                auto* editor = qobject_cast<CEnhanceImageDlg*>(window);
                if (!editor) return false;
                QTimer::singleShot(0, editor, [editor, &c] {
                    Click(*editor, IDC_ENHANCE_TOOL_CROP);
                    editor->EditedView()->SetSelection({16, 16, 79, 63});
                    if (c.cropClicked) Click(*editor, IDC_ENHANCE_CROP);
                    QWidget* focus = QApplication::focusWidget();
                    QTest::keyClick(focus ? focus : editor, Qt::Key_Return);
                });
                return true;
            },
            SaveAs(target),
            AcceptJpegQuality(),
        });
        const std::string saved = RunEnhanceEditor(source, nullptr);
        EXPECT_EQ(driver.Done(), 3u);
        ASSERT_EQ(saved, target);
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(testsupport::RunTool("identify",
                                       {"-format", "%m %wx%h", QString::fromStdString(target)}),
                  "JPEG 64x48");
    }
}

TEST_F(EnhanceImageDlgTest, ASelectionKeepsToThePictureAfterAQuarterTurn)
{
    // A landscape picture turned upright: the frame drawn before reaches past the new width,
    // and the crop takes what the frame shows over the picture.
    auto dialog = Open(WriteGradient("wide.png", 200, 100));
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_CROP, 5);
    dialog->EditedView()->SetSelection({20, 10, 190, 90});
    Click(*dialog, IDC_ENHANCE_ROTATE_CW);
    ASSERT_EQ(dialog->Working().width, 100);
    const auto turned = dialog->Working().Clone();
    EXPECT_EQ(dialog->EditedView()->GetSelection(), (CropSelection{20, 10, 99, 90}));
    Click(*dialog, IDC_ENHANCE_CROP);
    ASSERT_EQ(dialog->History().UndoCount(), 2u);
    const EditStep& crop = dialog->History().UndoStep(1);
    EXPECT_EQ(crop.kind, EditKind::Crop);
    EXPECT_EQ(crop.right, 99);
    const auto expected = turned->Crop(20, 10, 80, 81);
    ASSERT_NE(expected, nullptr);
    EXPECT_TRUE(SamePixels(dialog->Working(), *expected));
}

TEST_F(EnhanceImageDlgTest, TheEditorClosedUnderAnOpenRedEyeBoxLeavesNothingBehind)
{
    // The editor's owner takes it away while the red-eye box that a drawn rectangle opened is
    // still up: the box goes with it, and neither the editor nor its view is touched again.
    QPointer<CEnhanceImageDlg> dialog = Open(WriteGradient("face.png", 200, 150)).release();
    ChooseTool(*dialog, IDC_ENHANCE_TOOL_REDEYE, 4);
    CImageEditView* view = dialog->EditedView();
    const QPoint centre = view->GetPictureRect().center();
    bool boxOpened = false;
    ModalDialogDriver driver({[&](QWidget* window) {
        if (!qobject_cast<CRedEyeDlg*>(window)) return false;
        boxOpened = true;
        QTimer::singleShot(0, [&] { delete dialog.data(); });
        return true;
    }});
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, centre - QPoint(15, 15));
    QTest::mouseMove(view, centre);
    QTest::mouseMove(view, centre + QPoint(15, 15));
    // The release goes straight to the view: the test itself must not reach for the window
    // afterwards.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(centre + QPoint(15, 15)),
                        view->mapToGlobal(QPointF(centre + QPoint(15, 15))), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    EXPECT_TRUE(boxOpened);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
