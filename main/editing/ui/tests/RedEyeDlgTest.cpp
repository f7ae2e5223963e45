// The red-eye strength dialog as the user meets it: the slider's strength gives the threshold,
// every move of it shows the correction at that strength, OK stores the strength and Cancel
// does not, and the dialog opens centred on the mouse pointer.
#include <gtest/gtest.h>

#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "imaging/image/QvImage.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "main/editing/ui/RedEyeDlg.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"

namespace {

constexpr int kSize = 40;
const QPoint kEye(20, 20);

// A grey square with a red pupil of radius 8 whose red fades towards its rim, so that the
// strength decides how much of it is corrected.
std::unique_ptr<CqvImage> EyePicture()
{
    auto picture = std::make_unique<CqvImageColor8>(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            auto& p = picture->At(x, y);
            const int d2 = (x - kEye.x()) * (x - kEye.x()) + (y - kEye.y()) * (y - kEye.y());
            if (d2 <= 64) {
                p.red = static_cast<unsigned char>(240 - d2 * 2);
                p.green = 60;
                p.blue = 60;
            } else {
                p.red = p.green = p.blue = 70;
            }
        }
    return picture;
}

// Pixels of the preview whose red stands out (the part of the pupil left uncorrected).
int RedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > c.green() + 40) ++count;
        }
    return count;
}

class RedEyeDlgTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app)); }

    int StoredStrength()
    {
        return static_cast<int32_t>(
            m_app.GetProfileInt("Enhance Image", "RedEye Detect Strength", 12345));
    }

    testsupport::EnglishTexts m_english;
    CqvApp m_app;
};

TEST_F(RedEyeDlgTest, TheSliderGivesTheThreshold)
{
    CRedEyeDlg dialog(nullptr, EyePicture());
    auto* slider = FindControl<QSlider>(&dialog, IDC_REDEYE_STRENGTH_SLIDER);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->minimum(), -50);
    EXPECT_EQ(slider->maximum(), 50);
    // First use: strength 50.
    EXPECT_EQ(slider->value(), 50);
    EXPECT_DOUBLE_EQ(dialog.Threshold(), 0.0);
    dialog.show();
    slider->setFocus();
    const struct
    {
        Qt::Key key;
        int strength;
        double threshold;
    } steps[] = {{Qt::Key_Home, -50, 3.0},
                 {Qt::Key_PageUp, -40, 2.6},
                 {Qt::Key_End, 50, 0.0},
                 {Qt::Key_PageDown, 40, 0.2}};
    slider->setPageStep(10);
    for (const auto& step : steps) {
        QTest::keyClick(slider, step.key);
        EXPECT_EQ(slider->value(), step.strength);
        EXPECT_DOUBLE_EQ(dialog.Threshold(), step.threshold) << step.strength;
    }
    for (const auto& [strength, threshold] :
         {std::pair{-50, 3.0}, {-25, 2.0}, {0, 1.0}, {25, 0.5}, {50, 0.0}})
        EXPECT_DOUBLE_EQ(CRedEyeDlg::ThresholdForStrength(strength), threshold) << strength;
}

TEST_F(RedEyeDlgTest, EveryMoveOfTheSliderShowsTheCorrection)
{
    CRedEyeDlg dialog(nullptr, EyePicture());
    dialog.show();
    auto* slider = FindControl<QSlider>(&dialog, IDC_REDEYE_STRENGTH_SLIDER);
    auto* pane = FindControl<CImagePreview>(&dialog, IDC_REDEYE_PREVIEW);
    ASSERT_TRUE(slider && pane);
    // Strength 50: the whole pupil is corrected.
    ASSERT_FALSE(pane->Image().isNull());
    EXPECT_EQ(pane->Image().size(), QSize(kSize, kSize));
    EXPECT_EQ(RedPixels(pane->Image()), 0);
    EXPECT_FALSE(dialog.WorkList().empty());

    // The weakest strength leaves the paler rim of the pupil red; the original picture is
    // corrected afresh each time, so going back corrects everything again.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    const int weak = RedPixels(pane->Image());
    EXPECT_GT(weak, 0);
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(RedPixels(pane->Image()), 0);
}

TEST_F(RedEyeDlgTest, OkStoresTheStrengthAndCancelDoesNot)
{
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        CRedEyeDlg dialog(nullptr, EyePicture());
        ModalDialogDriver driver({[&](QWidget* window) {
            if (window != &dialog) return false;
            auto* slider = FindControl<QSlider>(window, IDC_REDEYE_STRENGTH_SLIDER);
            slider->setFocus();
            QTest::keyClick(slider, Qt::Key_Home);
            for (int i = 0; i < 3; ++i) QTest::keyClick(slider, Qt::Key_Right);
            QTest::mouseClick(FindControl<QPushButton>(window, ok ? IDOK : IDCANCEL),
                              Qt::LeftButton);
            return true;
        }});
        EXPECT_EQ(dialog.DoModal(), ok ? IDOK : IDCANCEL);
        EXPECT_EQ(StoredStrength(), ok ? -47 : 12345);
        EXPECT_DOUBLE_EQ(dialog.Threshold(), CRedEyeDlg::ThresholdForStrength(-47));
    }
    // The next dialog starts at the stored strength.
    CRedEyeDlg again(nullptr, EyePicture());
    EXPECT_EQ(FindControl<QSlider>(&again, IDC_REDEYE_STRENGTH_SLIDER)->value(), -47);
}

TEST_F(RedEyeDlgTest, OpensCentredOnTheMousePointerWithTheTemplatesTexts)
{
    QCursor::setPos(500, 400);
    CRedEyeDlg dialog(nullptr, EyePicture());
    dialog.show();
    const QSize size = dialog.frameGeometry().size();
    EXPECT_EQ(dialog.pos(), QCursor::pos() - QPoint(size.width() / 2, size.height() / 2));
    EXPECT_EQ(dialog.windowTitle(), ResDialogCaption(IDD_REDEYE_STRENGTH));
    EXPECT_FALSE(FindControl<QPushButton>(&dialog, IDOK)->text().isEmpty());
}

}  // namespace
