// The JPEG quality dialog: what it shows, how slider and field follow each other, and that only
// a valid OK writes the setting.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "framework/DialogHelpers.h"
#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OptionsJpeg.h"
#include "platform/Resources.h"
#include "testsupport/EnglishTexts.h"

namespace {

class OptionsJpegTest : public ::testing::Test
{
protected:
    // Every test starts without a stored quality, so the dialog falls back to 85 and Stored()
    // reads 0 until something is written.
    void SetUp() override
    {
        m_app.SetAppName("lumbra");
        ASSERT_TRUE(m_app.InitApp(""));
        m_app.DeleteProfileValue("General", "JPEG Quality");
        // The exchange speaks through the program's message boxes, as start-up sets it.
        SetExchangeWarningHandler([](QWidget* owner, const std::string& text) {
            ShowMessageText(owner, text, MB_ICONEXCLAMATION, MB_OK);
        });
    }
    // The handler is set through a free function and not held by the fixture, so it has to be
    // replaced by an empty one here or it would stay in force after the test.
    void TearDown() override { SetExchangeWarningHandler({}); }

    static QLineEdit* Edit(const COptionsJPEG& dialog)
    {
        return FindControl<QLineEdit>(&dialog, IDC_JPEG_QUALITY_EDIT);
    }
    static QSlider* Slider(const COptionsJPEG& dialog)
    {
        return FindControl<QSlider>(&dialog, IDC_JPEG_QUALITY_SLIDER);
    }
    // The default 0 lies below the slider's range of 1 to 100, so a result of 0 means that no
    // quality was written.
    uint32_t Stored() const { return m_app.GetProfileInt("General", "JPEG Quality", 0); }

    testsupport::EnglishTexts m_english;
    CqvApp m_app;
};

}  // namespace

TEST_F(OptionsJpegTest, FirstUseShows85AndOkWritesTheTypedQuality)
{
    COptionsJPEG dialog(nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "JPEG Quality");
    EXPECT_EQ(Edit(dialog)->text(), "85");
    EXPECT_EQ(Slider(dialog)->minimum(), 1);
    EXPECT_EQ(Slider(dialog)->maximum(), 100);
    EXPECT_EQ(Slider(dialog)->value(), 85);

    // No key is pressed: changing the text is enough to move the slider, before OK is clicked.
    Edit(dialog)->setText("42");
    EXPECT_EQ(Slider(dialog)->value(), 42);
    FindControl<QPushButton>(&dialog, IDOK)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.quality, 42);
    EXPECT_EQ(Stored(), 42u);

    // The next dialog starts from the stored value.
    COptionsJPEG again(nullptr);
    // This dialog is never shown, so the field must already be filled when the constructor
    // returns.
    EXPECT_EQ(Edit(again)->text(), "42");
}

TEST_F(OptionsJpegTest, RefusedFieldsShowTheStandardMessagesAndKeepTheDialogOpen)
{
    std::vector<std::string> messages;
    // Answers each message box in the user's place and keeps its text, so the refusals can be
    // counted and compared.
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    COptionsJPEG dialog(nullptr);
    dialog.show();

    struct Case
    {
        const char* typed;
        const char* message;
    };
    // Whole numbers outside 1 to 100 get the range message; text that is not entirely a number
    // gets the other one. "4x" is refused as a whole and not read as 4.
    const Case cases[] = {
        {"0", "Please enter an integer between 1 and 100."},
        {"101", "Please enter an integer between 1 and 100."},
        {"", "Please enter an integer."},
        {"4x", "Please enter an integer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        Edit(dialog)->setText(c.typed);
        // Must be an ASSERT, since the next line reads messages[0].
        ASSERT_EQ(messages.size(), 1u);  // while typing
        EXPECT_EQ(messages[0], c.message);
        // A refused text leaves the slider at the last valid value, here the initial 85.
        EXPECT_EQ(Slider(dialog)->value(), 85);
        FindControl<QPushButton>(&dialog, IDOK)->click();
        EXPECT_EQ(messages.size(), 2u);  // and on OK, which is refused
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(Stored(), 0u);
    }

    messages.clear();
    // Blanks around the number are accepted, and 100 itself is still inside the range.
    Edit(dialog)->setText(" 100 ");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Slider(dialog)->value(), 100);
}

TEST_F(OptionsJpegTest, SliderFillsTheFieldAndCancelWritesNothing)
{
    m_app.WriteProfileInt("General", "JPEG Quality", 70);
    COptionsJPEG dialog(nullptr);
    dialog.show();
    EXPECT_EQ(Slider(dialog)->value(), 70);
    // One page step is 10, so 70 becomes 80, and the field and the quality member follow at once.
    // Cancel must then leave the stored 70 alone although the member already holds 80.
    Slider(dialog)->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(Slider(dialog)->value(), 80);
    EXPECT_EQ(Edit(dialog)->text(), "80");
    EXPECT_EQ(dialog.quality, 80);
    FindControl<QPushButton>(&dialog, IDCANCEL)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(Stored(), 70u);
}
