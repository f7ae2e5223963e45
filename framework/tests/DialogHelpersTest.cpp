/*
 * Tests the exchange of values between a dialog's controls and variables, the folder picker, the
 * dialog font hook and the check for simple message boxes. In the exchange tests, a CDataExchange
 * built with false copies a variable into the control with the given id, and one built with true
 * copies the control back and may refuse its content, with refusals landing in a captured list of
 * warnings. The picker and font tests change process-wide state, namely the picker title and the
 * application font, and put it back at their end. The font test checks for the default picker
 * title, so it counts on the picker test having restored it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <clocale>
#include <functional>

#include "framework/DialogHelpers.h"
#include "framework/ResourceUi.h"

namespace {

// IDC_MISSING is never given to a control, so an exchange with it takes the path where the dialog
// has nothing to read or write.
enum : int
{
    IDC_CHECK = 100,
    IDC_NUMBER = 101,
    IDC_LABEL = 102,
    IDC_NAME = 103,
    IDC_BUTTON = 104,
    IDC_MISSING = 999
};

// A dialog with one control of each kind and the exchange warnings captured.
class ExchangeTest : public ::testing::Test
{
protected:
    // The dialog is the parent of each control and deletes them with itself, so the raw pointers
    // need no cleanup and stay good for the fixture's lifetime.
    void SetUp() override
    {
        check = new QCheckBox(&dialog);
        SetControlId(check, IDC_CHECK);
        number = new QLineEdit(&dialog);
        SetControlId(number, IDC_NUMBER);
        label = new QLabel(&dialog);
        SetControlId(label, IDC_LABEL);
        name = new QLineEdit(&dialog);
        SetControlId(name, IDC_NAME);
        button = new QPushButton(&dialog);
        SetControlId(button, IDC_BUTTON);
        // The handler is kept outside the fixture and holds its this pointer. TearDown has to
        // replace it, or a later warning would write into a destroyed test object.
        SetExchangeWarningHandler(
            [this](QWidget*, const std::string& text) { warnings.push_back(text); });
    }
    void TearDown() override { SetExchangeWarningHandler({}); }

    // Saves the number field's text as a double.
    bool SaveNumber(const QString& text, double& value)
    {
        number->setText(text);
        // A new exchange for each call, because one that has failed refuses whatever follows.
        CDataExchange dx(&dialog, true);
        return DDX_TextDouble(dx, IDC_NUMBER, value);
    }

    QDialog dialog;
    QCheckBox* check = nullptr;
    QLineEdit* number = nullptr;
    QLabel* label = nullptr;
    QLineEdit* name = nullptr;
    QPushButton* button = nullptr;
    std::vector<std::string> warnings;
};

}  // namespace

TEST_F(ExchangeTest, CheckBoolRoundTripsAndPartlyCheckedIsFalse)
{
    for (const bool start : {true, false}) {
        bool value = start;
        CDataExchange load(&dialog, false);
        EXPECT_TRUE(DDX_CheckBool(load, IDC_CHECK, value));
        EXPECT_EQ(check->isChecked(), start);
        // Starts as the opposite of the expected value, so the check below passes only if saving
        // really writes it.
        bool back = !start;
        CDataExchange save(&dialog, true);
        EXPECT_TRUE(DDX_CheckBool(save, IDC_CHECK, back));
        EXPECT_EQ(back, start);
    }
    // The third state has no bool of its own. The value starts as true, so the false must come
    // from the save.
    check->setTristate(true);
    check->setCheckState(Qt::PartiallyChecked);
    bool value = true;
    CDataExchange save(&dialog, true);
    DDX_CheckBool(save, IDC_CHECK, value);
    EXPECT_FALSE(value);

    // An id without a control leaves the value alone.
    value = true;
    EXPECT_TRUE(DDX_CheckBool(save, IDC_MISSING, value));
    EXPECT_TRUE(value);
}

TEST_F(ExchangeTest, TextDoubleAcceptsOnlyDigitsMinusAndPoint)
{
    struct Case
    {
        const char* text;
        bool accepted;
        double value;
    };
    // The filter looks at characters, not at the form of the number: digits, minus and point pass,
    // then as much as makes sense from the start is taken. So "1.5.3" gives 1.5 and both "--1" and
    // an empty text give 0, while the letter in "1e5" and the space in " 3" are refused.
    const Case cases[] = {
        {"1.5", true, 1.5}, {"-2.25", true, -2.25}, {"1,5", false, 0},
        {"1e5", false, 0},  {" 3", false, 0},       {"1.5.3", true, 1.5},
        {"--1", true, 0.0}, {"", true, 0.0},        {"007", true, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        warnings.clear();
        // None of the cases yields 42, so finding it afterwards proves the variable was not
        // written.
        double value = 42.0;
        EXPECT_EQ(SaveNumber(c.text, value), c.accepted);
        if (c.accepted) {
            EXPECT_DOUBLE_EQ(value, c.value);
            EXPECT_TRUE(warnings.empty());
        } else {
            EXPECT_DOUBLE_EQ(value, 42.0);  // a refused text changes nothing
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0], "Please enter a number.");
        }
    }
}

TEST_F(ExchangeTest, TextIntAcceptsOnlyWholeNumbersAndRangeChecksWhenSaving)
{
    struct Case
    {
        const char* text;
        bool accepted;
        int value;
    };
    // Here the whole text must form an integer, unlike the double field: outer spaces and a plus
    // sign pass, but an empty text and the tail of "12x" do not. "99999999999" is all digits, yet
    // exceeds the 2147483647 that a 32-bit int can hold.
    const Case cases[] = {
        {"12", true, 12}, {" -7 ", true, -7}, {"+5", true, 5},           {"1.5", false, 0},
        {"", false, 0},   {"abc", false, 0},  {"99999999999", false, 0}, {"12x", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        warnings.clear();
        number->setText(c.text);
        int value = 42;
        CDataExchange dx(&dialog, true);
        EXPECT_EQ(DDX_TextInt(dx, IDC_NUMBER, value), c.accepted);
        EXPECT_EQ(value, c.accepted ? c.value : 42);
        EXPECT_EQ(warnings.size(), c.accepted ? 0u : 1u);
    }
    // One above the upper bound of 100, so the same value shows both sides of the rule: accepted
    // when loading, refused when saving.
    int value = 101;
    CDataExchange load(&dialog, false);
    EXPECT_TRUE(DDX_TextInt(load, IDC_NUMBER, value));
    EXPECT_TRUE(DDV_RangeInt(load, value, 1, 100));  // loading never refuses
    EXPECT_EQ(number->text(), "101");
    warnings.clear();
    CDataExchange save(&dialog, true);
    EXPECT_TRUE(DDX_TextInt(save, IDC_NUMBER, value));
    EXPECT_FALSE(DDV_RangeInt(save, value, 1, 100));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("1"), std::string::npos);
    EXPECT_NE(warnings[0].find("100"), std::string::npos);
    // A control in a hidden dialog does not have the focus, so the focus is demanded only when the
    // dialog is visible.
    EXPECT_TRUE(number->hasFocus() || !dialog.isVisible());
}

TEST_F(ExchangeTest, TextDoubleLoadsPercentGAndIgnoresTheLocale)
{
    // With nullptr, setlocale only reports the current setting. The result is copied into a string
    // because later calls may overwrite the storage it points to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // Under a locale with a decimal comma too, when one is installed.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        // setlocale returns null when the locale is not installed, and that round is skipped
        // instead of failing.
        if (!std::setlocale(LC_NUMERIC, locale)) continue;
        SCOPED_TRACE(locale);
        // The format keeps six significant digits, so 1234567 turns into 1.23457e+06, and it drops
        // trailing zeros, so -3.0 is shown as -3.
        for (const auto& [value, text] : std::vector<std::pair<double, QString>>{
                 {1.5, "1.5"}, {0.1, "0.1"}, {1234567.0, "1.23457e+06"}, {-3.0, "-3"}}) {
            double v = value;
            CDataExchange load(&dialog, false);
            DDX_TextDouble(load, IDC_NUMBER, v);
            EXPECT_EQ(number->text(), text);
        }
        double back = 0;
        EXPECT_TRUE(SaveNumber("2.5", back));
        EXPECT_DOUBLE_EQ(back, 2.5);
    }
    // The locale belongs to the whole process. The checks above do not leave the test on failure,
    // so this line is still reached.
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST_F(ExchangeTest, RangeCheckShowsBothBoundsWhenSavingAndNeverStopsALoad)
{
    {
        CDataExchange dx(&dialog, true);
        double value = 0.5;
        // This makes the number field the last control, which is where the range check then
        // reports its failure. The field is still empty, so value becomes 0; the check below gets
        // its 0.5 directly.
        DDX_TextDouble(dx, IDC_NUMBER, value);
        EXPECT_FALSE(DDV_RangeDouble(dx, 0.5, 1, 10));
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], "Please enter a number between 1 and 10.");
        EXPECT_TRUE(dx.Failed());
        EXPECT_EQ(dx.LastControl(), number);
        // After a failure every further exchange refuses.
        bool flag = false;
        EXPECT_FALSE(DDX_CheckBool(dx, IDC_CHECK, flag));
    }
    // A stored value out of range is shown as it is and the controls after it are filled.
    warnings.clear();
    CDataExchange load(&dialog, false);
    double stored = 0.5;
    EXPECT_TRUE(DDX_TextDouble(load, IDC_NUMBER, stored));
    EXPECT_TRUE(DDV_RangeDouble(load, stored, 1, 10));
    bool flag = true;
    EXPECT_TRUE(DDX_CheckBool(load, IDC_CHECK, flag));
    EXPECT_TRUE(check->isChecked());
    EXPECT_TRUE(warnings.empty());
    // Both bounds belong to the range: 1 and 10 pass. This needs a new exchange in saving mode,
    // since the one above only loads.
    CDataExchange dx(&dialog, true);
    EXPECT_TRUE(DDV_RangeDouble(dx, 1, 1, 10));
    EXPECT_TRUE(DDV_RangeDouble(dx, 10, 1, 10));
    EXPECT_TRUE(DDV_RangeDouble(dx, 2.5, 0.25, 1e6));
}

TEST_F(ExchangeTest, TextsRoundTripThroughLabelsButtonsAndEdits)
{
    for (const int id : {IDC_LABEL, IDC_NAME, IDC_BUTTON}) {
        SCOPED_TRACE(id);
        // The umlauts and the sharp s lie outside ASCII, so a lossy conversion between std::string
        // and the control's text would show in the comparison.
        std::string text = "Grüße aus Köln";
        CDataExchange load(&dialog, false);
        EXPECT_TRUE(DDX_WindowText(load, id, text));
        std::string back;
        CDataExchange save(&dialog, true);
        EXPECT_TRUE(DDX_WindowText(save, id, back));
        EXPECT_EQ(back, text);
    }
    std::string value = "Holiday";
    CDataExchange load(&dialog, false);
    EXPECT_TRUE(DDX_EditString(load, IDC_NAME, value));
    EXPECT_EQ(name->text(), "Holiday");
    name->setText("Summer");
    CDataExchange save(&dialog, true);
    EXPECT_TRUE(DDX_EditString(save, IDC_NAME, value));
    EXPECT_EQ(value, "Summer");
    // A missing control counts as success and leaves the string alone, as it does for check boxes.
    EXPECT_TRUE(DDX_EditString(save, IDC_MISSING, value));
    EXPECT_EQ(value, "Summer");
}

namespace {

// Runs the action on the modal window as soon as one is open.
void OnModal(std::function<void(QWidget*)> action)
{
    // A modal dialog blocks its caller in a nested event loop, so the action has to be arranged
    // beforehand and run from inside that loop. The timer fires every 10 ms until a modal window
    // is active.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the action runs, so that events handled during the action cannot
            // start it a second time. Deletion is deferred because the timer is still emitting its
            // signal here.
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start(10);
}

}  // namespace

TEST(BrowseForFolderTest, OpensAtTheFolderAndReturnsThePickWithASeparator)
{
    QTemporaryDir root;
    const QString photos = root.path() + "/Photos";
    const QString pictures = root.path() + "/Pictures";
    QDir().mkpath(photos);
    QDir().mkpath(pictures);
    SetFolderPickerTitle("Pick one");
    std::string folder = photos.toStdString() + "/";

    QString openedAt, title;
    // Capturing locals by reference works because the picker is closed, and this action finished,
    // before BrowseForFolder returns.
    OnModal([&](QWidget* modal) {
        auto* picker = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(picker, nullptr);
        openedAt = picker->directory().absolutePath();
        title = picker->windowTitle();
        picker->setDirectory(pictures);
        // QFileDialog::accept is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(picker, "accept");
    });
    EXPECT_TRUE(BrowseForFolder(folder, nullptr));
    EXPECT_EQ(openedAt, photos);
    EXPECT_EQ(title, "Pick one");
    EXPECT_EQ(folder, pictures.toStdString() + "/");

    // Cancelling returns false and must leave the folder from the previous pick as it was.
    OnModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_FALSE(BrowseForFolder(folder, nullptr));
    EXPECT_EQ(folder, pictures.toStdString() + "/");
    SetFolderPickerTitle("Choose a directory");
}

TEST(DialogFontHookTest, DoesNothingOnVistaAndLaterAndUndoesOnOlderSystems)
{
    // Kept for comparison, since both the hook's effect and its removal show in the
    // application-wide font.
    const QFont original = QApplication::font();
    EXPECT_EQ(GetFolderPickerTitle(), "Choose a directory");

    // The version stand-in reports Vista: dialogs keep their fonts.
    InstallDialogFontHook("Tahoma", 85);
    EXPECT_EQ(QApplication::font(), original);
    EXPECT_EQ(DialogFontHookFace(), "");

    // The false argument selects the behaviour for older systems. Sizes are in tenths of a point:
    // 85 becomes 8.5 and, further down, 120 becomes 12.
    detail::InstallDialogFontHookFor(false, "Tahoma", 85);
    EXPECT_EQ(DialogFontHookFace(), "Tahoma");
    EXPECT_DOUBLE_EQ(QApplication::font().pointSizeF(), 8.5);
    EXPECT_EQ(QApplication::font().family(), "Tahoma");
    // A second install replaces the first; removing brings back the font from before both.
    detail::InstallDialogFontHookFor(false, "DejaVu Sans", 120);
    EXPECT_DOUBLE_EQ(QApplication::font().pointSizeF(), 12.0);
    RemoveDialogFontHook();
    EXPECT_EQ(QApplication::font(), original);
    EXPECT_EQ(DialogFontHookFace(), "");
    RemoveDialogFontHook();  // without a hook: nothing
    EXPECT_EQ(QApplication::font(), original);
}

TEST(SimpleMessageBoxTest, NeedsAnIconOneTextAndOneToFourButtons)
{
    QMessageBox plain(QMessageBox::Information, "Title", "Saved.", QMessageBox::Ok);
    EXPECT_TRUE(IsSimpleMessageBox(&plain));

    QMessageBox noIcon(QMessageBox::NoIcon, "Title", "Saved.", QMessageBox::Ok);
    EXPECT_FALSE(IsSimpleMessageBox(&noIcon));

    // Four buttons are the upper limit and still pass; the fifth one below tips the result.
    QMessageBox four(QMessageBox::Question, "Title", "Save?",
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Help);
    EXPECT_TRUE(IsSimpleMessageBox(&four));
    QMessageBox five(QMessageBox::Question, "Title", "Save?",
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Help |
                         QMessageBox::Retry);
    EXPECT_FALSE(IsSimpleMessageBox(&five));

    QMessageBox withCheck(QMessageBox::Warning, "Title", "Delete?", QMessageBox::Ok);
    // The message box takes ownership of the check box. Together with OK that makes two buttons,
    // well within four.
    withCheck.setCheckBox(new QCheckBox("Do not ask again"));
    EXPECT_TRUE(IsSimpleMessageBox(&withCheck));  // a check box is one more button

    // Has an icon, one text and one button like a message box, but also an entry field, and must
    // not count as simple.
    QDialog form;
    auto* icon = new QLabel(&form);
    icon->setPixmap(QPixmap(16, 16));
    new QLabel("Name:", &form);
    new QLineEdit(&form);
    new QPushButton("OK", &form);
    EXPECT_FALSE(IsSimpleMessageBox(&form));

    QWidget notADialog;
    // A widget that is no dialog, and a null pointer, are answered with false.
    EXPECT_FALSE(IsSimpleMessageBox(&notADialog));
    EXPECT_FALSE(IsSimpleMessageBox(nullptr));
}
