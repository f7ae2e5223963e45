// The custom-ratio dialog of the crop tool: it shows the stored ratio, refuses values outside
// 1 to 100 and stays open, and OK stores what the crop ratio list then uses; Cancel stores
// nothing.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <vector>

#include "framework/DialogHelpers.h"
#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/editing/ui/CropTracker.h"
#include "main/editing/ui/CropRatioDialog.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/ModalDialogDriver.h"

namespace {

// Runs the custom-ratio dialog against an app object set up anew for each test. Warnings the
// dialog raises land in m_warnings instead of on screen, so a test can compare their texts and
// order after the dialog has closed.
class CropRatioDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_app.SetAppName("lumbra");
        ASSERT_TRUE(m_app.InitApp(""));
        // The handler captures this fixture, so TearDown has to clear it before the fixture is
        // destroyed; otherwise a later warning would write into a dead object.
        SetExchangeWarningHandler(
            [this](QWidget*, const std::string& text) { m_warnings.push_back(text); });
    }
    void TearDown() override { SetExchangeWarningHandler({}); }

    static QLineEdit* Edit(QWidget* dialog, int id) { return FindControl<QLineEdit>(dialog, id); }
    // The control is used without a null check, so the id must belong to a button of that dialog.
    static void Click(QWidget* dialog, int id) { FindControl<QPushButton>(dialog, id)->click(); }

    testsupport::EnglishTexts m_english;
    CqvApp m_app;
    std::vector<std::string> m_warnings;
};

}  // namespace

TEST_F(CropRatioDialogTest, RefusesValuesOutsideTheRangeAndOkStoresTheRatio)
{
    // Both entries get known values first, so the last check can tell that editing entry 1 left
    // entry 2 alone.
    SaveCustomAspectRatio(1, {1.5, 2.0});
    SaveCustomAspectRatio(2, {3.0, 4.0});
    std::vector<std::string> shown;
    // Set up before EditCustomAspectRatio, since the step has to act while that call is still
    // showing the dialog.
    ModalDialogDriver driver({[&](QWidget* dialog) {
        shown = {dialog->windowTitle().toStdString(),
                 FindControl<QLabel>(dialog, IDC_CUSTOM_RATIO_X_LABEL)->text().toStdString(),
                 Edit(dialog, IDC_CUSTOM_RATIO_X)->text().toStdString(),
                 Edit(dialog, IDC_CUSTOM_RATIO_Y)->text().toStdString()};
        const struct
        {
            // Each pair has one bad value and yields one warning, in this order. The empty field
            // gets the range message; only "1,5" gets the one about not being a number.
            const char *x, *y;
        } refused[] = {{"0.5", "2"}, {"150", "2"}, {"16", "100.5"}, {"", "2"}, {"1,5", "2"}};
        for (const auto& values : refused) {
            Edit(dialog, IDC_CUSTOM_RATIO_X)->setText(values.x);
            Edit(dialog, IDC_CUSTOM_RATIO_Y)->setText(values.y);
            Click(dialog, IDOK);
            if (!dialog->isVisible()) return true;  // accepted: the test fails below
        }
        Edit(dialog, IDC_CUSTOM_RATIO_X)->setText("16");
        Edit(dialog, IDC_CUSTOM_RATIO_Y)->setText("9");
        Click(dialog, IDOK);
        return true;
    }});
    EXPECT_TRUE(EditCustomAspectRatio(nullptr, 1));
    // Stops here if the step never ran, as the indexing below would read past the end of an empty
    // vector.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], "Custom Aspect Ratio");
    EXPECT_EQ(shown[1], "&Height:");
    EXPECT_EQ(shown[2], "1.5");
    EXPECT_EQ(shown[3], "2");

    const std::vector<std::string> expected = {
        "Please enter a number between 1 and 100.", "Please enter a number between 1 and 100.",
        "Please enter a number between 1 and 100.", "Please enter a number between 1 and 100.",
        "Please enter a number."};
    EXPECT_EQ(m_warnings, expected);
    EXPECT_EQ(m_app.GetProfileDouble("Enhance Image", "Custom AR 1 X", 0), 16.0);
    EXPECT_EQ(m_app.GetProfileDouble("Enhance Image", "Custom AR 1 Y", 0), 9.0);
    EXPECT_DOUBLE_EQ(CropRatioFor(static_cast<int>(CropRatioEntry::Custom1), {100, 100}, false),
                     16.0 / 9.0);
    // The other custom ratio is untouched.
    EXPECT_EQ(LoadCustomAspectRatio(2).x, 3.0);
}

TEST_F(CropRatioDialogTest, ValuesShowWithFifteenSignificantDigits)
{
    CCustomAspectRatioDlg dialog(nullptr);
    // The sixteenth digit onwards is lost: 1.23456789012345678 shows as 1.23456789012346.
    // Accepting reads the text back, so m_x ends up as the rounded value, about 3e-15 higher.
    dialog.m_x = 1.23456789012345678;
    dialog.m_y = 100.0;
    dialog.show();
    EXPECT_EQ(Edit(&dialog, IDC_CUSTOM_RATIO_X)->text(), "1.23456789012346");
    EXPECT_EQ(Edit(&dialog, IDC_CUSTOM_RATIO_Y)->text(), "100");
    dialog.accept();
    EXPECT_DOUBLE_EQ(dialog.m_x, 1.23456789012346);
    EXPECT_TRUE(m_warnings.empty());
}

TEST_F(CropRatioDialogTest, CancelStoresNothing)
{
    SaveCustomAspectRatio(2, {3.0, 4.0});
    ModalDialogDriver driver({[&](QWidget* dialog) {
        // 50 lies within the range, so only Cancel keeps it from being stored.
        Edit(dialog, IDC_CUSTOM_RATIO_X)->setText("50");
        Click(dialog, IDCANCEL);
        return true;
    }});
    EXPECT_FALSE(EditCustomAspectRatio(nullptr, 2));
    EXPECT_EQ(LoadCustomAspectRatio(2).x, 3.0);
    EXPECT_EQ(LoadCustomAspectRatio(2).y, 4.0);
}
