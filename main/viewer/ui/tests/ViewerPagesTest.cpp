// The viewer, on-screen display and slide show pages: every setting from its control to the
// hive and back into a new page, the refused values (in the sheet, which stays on the page), the
// reduced resolution's form, the transitions' usage flags and dialog, the zoom pair and the
// movie size, the font and colour choices, the sound file picker and the raw white balance that OK
// hands to the raw decoder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "framework/DialogHelpers.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvRawDevelopSettings.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/ColorButton.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/core/ui/ScreenPosition.h"
#include "main/viewer/ui/ViewerPages.h"
#include "main/core/ui/tests/PageTestSupport.h"
#include "platform/Registry.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/UserInput.h"

namespace {

using pagetest::Control;

// The tests put values into an empty settings hive, open a page on it, work its controls as a user
// would and confirm with Ok, then read the hive back and often open a second page to see the value
// return. MakePage builds and shows the pages, Control finds a widget by its id, and Choose,
// ClickButton, Type and ClickPlace act on it. The fixture gathers refusals in m_warnings and
// m_messages and resets the state that outlives a page: the warning handler, the raw white balance
// preference and the link to the transitions dialog. Stored values must be written before the page
// is made, since it shows what it finds then.
const char* const kViewer = "Full-screen Viewing";
const char* const kSlideshow = "Slideshow";

using Value = std::variant<bool, int, std::string, double>;

// Makes a value readable in a failure message. Texts are quoted, so the text "24" and the number
// 24 look different; a bool comes out as 1 or 0 and 7.5 as 7.500000.
std::string Describe(const Value& value)
{
    return std::visit(
        [](const auto& v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
                return '"' + v + '"';
            else
                return std::to_string(v);
        },
        value);
}

// The user picks an item of a list, which must be open to the user.
void Choose(const QWidget* page, int id, int index)
{
    auto* list = Control<QComboBox>(page, id);
    // ASSERT leaves only this helper and not the test that called it, so after a failure here the
    // caller's later checks run on an unchanged page.
    ASSERT_TRUE(list->isEnabled()) << "list " << id << " is disabled";
    list->setCurrentIndex(index);
    // Setting the index from code does not make Qt send activated, which a user's pick does, so it
    // is sent by hand for whatever listens to it.
    emit list->activated(index);
}

// Qt's click() does nothing on a disabled button. The check turns that silence into a failure that
// names the control.
void ClickButton(const QWidget* page, int id)
{
    auto* button = Control<QAbstractButton>(page, id);
    ASSERT_TRUE(button->isEnabled()) << "button " << id << " is disabled";
    button->click();
}

// Replaces the whole text at once. Qt then sends textChanged but not textEdited, which only real
// typing causes.
void Type(const QWidget* page, int id, const QString& text)
{
    auto* edit = Control<QLineEdit>(page, id);
    ASSERT_TRUE(edit->isEnabled()) << "field " << id << " is disabled";
    edit->setText(text);
}

// The middle of the cell of a place, clicked as the user does.
void ClickPlace(const QWidget* page, int id, int code)
{
    // Column and row of each place by its code, in a grid of three by three: clockwise round the
    // edge from the top left corner (0 to 7), then the centre (8). The code is used as an index
    // without a check, so it must lie in that range.
    static const QPoint cells[] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2},
                                   {1, 2}, {0, 2}, {0, 1}, {1, 1}};
    auto* place = Control<CScreenPosition>(page, id);
    ASSERT_TRUE(place->isEnabled()) << "place " << id << " is disabled";
    const QPoint cell = cells[code];
    // The middle of a third lies at an odd number of sixths. For code 4, the cell {2, 2}, on a
    // control 120 wide, x is 5 * 120 / 6 = 100, the middle of the last third from 80 to 120.
    testsupport::Click(place, QPoint((2 * cell.x() + 1) * place->width() / 6,
                                     (2 * cell.y() + 1) * place->height() / 6));
}

// Tells MakePage which page class to build, so that the tables below can name their page as plain
// data.
enum class Kind
{
    Viewer,
    Osd,
    Slideshow,
};

// The caller owns the page and destroys it by letting the pointer go. Each Kind needs its line
// here, because page stays null without one and is used right after.
std::unique_ptr<CSAPrefsSubDlg> MakePage(Kind kind)
{
    std::unique_ptr<CSAPrefsSubDlg> page;
    if (kind == Kind::Viewer) page = std::make_unique<CViewerPage>();
    if (kind == Kind::Osd) page = std::make_unique<CViewerOsdPage>();
    if (kind == Kind::Slideshow) page = std::make_unique<CSlideshowPage>();
    // The size is fixed and the page really shown so that its controls are laid out; ClickPlace
    // works out its point from a control's width and height.
    page->resize(520, 420);
    page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    return page;
}

// The hive's value of a setting, read as the type of the expected value; a missing value reads
// as the opposite of what is expected.
Value ReadHive(const CqvApp& app, const char* section, const char* key, const Value& like)
{
    std::string bytes;
    // Reading the raw bytes serves as the test for presence, whatever type was stored. The marker
    // is a text, and variants holding different types are never equal, so it cannot match an
    // expected bool, int or double.
    if (!app.GetProfileBinary(section, key, bytes)) return std::string("(missing)");
    if (std::holds_alternative<bool>(like)) return app.GetProfileBool(section, key, false);
    if (std::holds_alternative<int>(like)) return int(app.GetProfileInt(section, key, 0));
    if (std::holds_alternative<double>(like)) return app.GetProfileDouble(section, key, 0);
    return app.GetProfileStdString(section, key, "");
}

// Gives each test an empty hive and the same starting state. What the pages complain about is
// collected instead of shown: failed exchanges in m_warnings, message boxes in m_messages, the
// latter answered with a default response.
class ViewerPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests that loop over cases call this again for every round, so that no case sees what
        // the one before has stored.
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        SetExchangeWarningHandler(
            [this](QWidget*, const std::string& text) { m_warnings.push_back(text); });
        // The preference belongs to the whole program and not to a page, so a known value is set
        // before every test and put back after it.
        SetRawWhiteBalancePreference(RAW_WB_CAMERA);
        // With no dialog linked the transitions button can only report that it is not available;
        // the test that needs a dialog sets its own.
        GetAppLinks().runTransitionsDialog = nullptr;
    }
    void TearDown() override
    {
        // The handler holds a pointer to this fixture, so it must be gone before the fixture is
        // destroyed.
        SetExchangeWarningHandler({});
        SetRawWhiteBalancePreference(RAW_WB_CAMERA);
        // A test's own link refers to variables of its loop, which no longer exist at this point.
        GetAppLinks().runTransitionsDialog = nullptr;
    }

    // The page's OK as the sheet gives it: the check, then the writing.
    static bool Ok(CSAPrefsSubDlg& page)
    {
        // A refusal by Validate returns before OnOK, so false also means that the page was not
        // asked to write.
        if (!page.Validate()) return false;
        page.OnOK();
        return true;
    }

    // A missing value and a stored empty one both read as an empty text here, so "" means that no
    // flags are in the hive.
    std::string UsageBytes()
    {
        std::string bytes;
        return m_app.GetProfileBinary(kSlideshow, "Transitions Usage", bytes) ? bytes : "";
    }

    CqvApp m_app;
    testsupport::EnglishTexts m_english;
    std::vector<std::string> m_warnings;
    std::vector<MessageBoxRequest> m_messages;
    // Declared after m_messages and therefore destroyed before it: the responder never outlives
    // the list it writes to.
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        m_messages.push_back(request);
        return MessageBoxResponse{};
    }};
};

// One bound control: what the user does to it (returning the value it should give), where the
// value lands, and how a new page shows it.
struct RoundTrip
{
    // Used in the failure trace. It differs from key where two rows reach one setting in different
    // ways, as with the size typed and the size set by the arrows.
    const char* name;
    Kind kind;
    const char* section;
    const char* key;
    // Works on the open page and returns what the hive should hold after OK. The type of the
    // returned value also decides how ReadHive reads the setting.
    std::function<Value(QWidget*)> change;
    // Has to return the same type as change does, because a variant holding an int never equals
    // one holding a text or a bool.
    std::function<Value(QWidget*)> shown;
};

// A row for a check box or radio button. The expected state after one click is given by the
// caller, so it must be the opposite of the default on an empty hive: false for a box that starts
// on. The lambdas copy their captures, since the row is run long after this function has returned.
RoundTrip Check(Kind kind, const char* section, const char* key, int id, bool after,
                std::function<void(QWidget*)> prepare = {})
{
    return {
        key,
        kind,
        section,
        key,
        [=](QWidget* page) -> Value {
            // Runs first because ClickButton demands an enabled control, and some are opened only
            // by another switch.
            if (prepare) prepare(page);
            ClickButton(page, id);
            return after;
        },
        [=](QWidget* page) -> Value { return Control<QAbstractButton>(page, id)->isChecked(); }};
}

// A row for a list whose setting is the index itself, in the viewer's section. A list that stores
// something else, such as the movie size, needs its own row.
RoundTrip List(Kind kind, const char* key, int id, int index,
               std::function<void(QWidget*)> prepare = {})
{
    return {key,
            kind,
            kViewer,
            key,
            [=](QWidget* page) -> Value {
                if (prepare) prepare(page);
                Choose(page, id, index);
                return index;
            },
            [=](QWidget* page) -> Value { return Control<QComboBox>(page, id)->currentIndex(); }};
}

// A row for one of the on-screen display's places. Here prepare is required and called without a
// check: each place is disabled under the defaults until its block is turned on or, for the
// comment, moved out of the file information.
RoundTrip Place(const char* key, int id, int code, std::function<void(QWidget*)> prepare)
{
    return {
        key,
        Kind::Osd,
        kViewer,
        key,
        [=](QWidget* page) -> Value {
            prepare(page);
            ClickPlace(page, id, code);
            return code;
        },
        [=](QWidget* page) -> Value { return Control<CScreenPosition>(page, id)->GetPosition(); }};
}

// Makes the usual prepare step: one click on the box that opens the controls depending on it.
std::function<void(QWidget*)> Clicking(int id)
{
    return [id](QWidget* page) { ClickButton(page, id); };
}

TEST_F(ViewerPagesTest, EveryControlCarriesItsSettingToTheHiveAndBackIntoANewPage)
{
    using V = CViewerPage;
    using O = CViewerOsdPage;
    using S = CSlideshowPage;
    const RoundTrip rows[] = {
        List(Kind::Viewer, "Viewer Quality", V::IDC_QUALITY, 2),
        Check(Kind::Viewer, kViewer, "Auto Center", V::IDC_AUTO_CENTER, false),
        Check(Kind::Viewer, kViewer, "Zoom Lock", V::IDC_ZOOM_LOCKED, true),
        List(Kind::Viewer, "Fit What", V::IDC_FIT_WHAT, 2),
        Check(Kind::Viewer, kViewer, "Hide Cursor", V::IDC_HIDE_CURSOR, false),
        Check(Kind::Viewer, kViewer, "Play Movies", V::IDC_PLAY_MOVIES, false),
        {"Movie Zoom", Kind::Viewer, kViewer, "Movie Zoom",
         [](QWidget* page) -> Value {
             // The item at index 6 stands for 1000, and it is this text that is stored and not the
             // index, so the row compares the item's data.
             Choose(page, V::IDC_MOVIE_ZOOM, 6);
             return std::string("1000");
         },
         [](QWidget* page) -> Value {
             return Control<QComboBox>(page, V::IDC_MOVIE_ZOOM)
                 ->currentData()
                 .toString()
                 .toStdString();
         }},
        Check(Kind::Viewer, kViewer, "Half-size RAW", V::IDC_HALF_SIZE_RAW, false),
        List(Kind::Viewer, "Raw White-Balance", V::IDC_RAW_WHITE_BALANCE, 1),
        List(Kind::Viewer, "End Action", V::IDC_END_ACTION, 2),

        {"OSD Font", Kind::Osd, kViewer, "OSD Font",
         [](QWidget* page) -> Value {
             auto* font = Control<QFontComboBox>(page, O::IDC_FONT);
             // Takes the second face when the first is shown and the first otherwise, so that the
             // choice is always a change.
             const int index = font->currentIndex() == 0 ? 1 : 0;
             EXPECT_GT(font->count(), 1) << "the computer needs two font faces";
             font->setCurrentIndex(index);
             return font->itemText(index).toStdString();
         },
         [](QWidget* page) -> Value {
             return Control<QFontComboBox>(page, O::IDC_FONT)->currentText().toStdString();
         }},
        {"OSD Size", Kind::Osd, kViewer, "OSD Size",
         [](QWidget* page) -> Value {
             Type(page, O::IDC_SIZE, "24");
             return 24;
         },
         [](QWidget* page) -> Value {
             return Control<QLineEdit>(page, O::IDC_SIZE)->text().toInt();
         }},
        {"OSD Size by the arrows", Kind::Osd, kViewer, "OSD Size",
         [](QWidget* page) -> Value {
             auto* spin = Control<QWidget>(page, O::IDC_SIZE_SPIN);
             spin->findChild<QToolButton*>("up")->click();
             spin->findChild<QToolButton*>("up")->click();
             spin->findChild<QToolButton*>("down")->click();
             // Two steps up and one down make one step up from the default size of 10.
             return 11;
         },
         [](QWidget* page) -> Value {
             return Control<QLineEdit>(page, O::IDC_SIZE)->text().toInt();
         }},
        {"OSD Color", Kind::Osd, kViewer, "OSD Color",
         [](QWidget* page) -> Value {
             // Triggers the menu's action directly, without opening the menu; the clicks on the
             // real menu are tested further below.
             Control<CColorButton>(page, O::IDC_COLOR)->DefaultAction()->trigger();
             return 0xFFFFFF;
         },
         [](QWidget* page) -> Value {
             return int(Control<CColorButton>(page, O::IDC_COLOR)->GetColor());
         }},
        List(Kind::Osd, "OSD Background", O::IDC_BACKGROUND, 2),
        Check(Kind::Osd, kViewer, "OSD File Info", O::IDC_FILE_INFO, true),
        List(Kind::Osd, "OSD File Info Level", O::IDC_FILE_INFO_LEVEL, 3,
             Clicking(O::IDC_FILE_INFO)),
        Place("OSD File Info Position", O::IDC_FILE_INFO_POSITION, ScreenCenter,
              Clicking(O::IDC_FILE_INFO)),
        Check(Kind::Osd, kViewer, "OSD Comment", O::IDC_COMMENT, false),
        List(Kind::Osd, "OSD Comment Location", O::IDC_COMMENT_LOCATION, 1),
        Place("OSD Comment Position", O::IDC_COMMENT_POSITION, ScreenTopRight,
              [](QWidget* page) { Choose(page, O::IDC_COMMENT_LOCATION, 1); }),
        Check(Kind::Osd, kViewer, "OSD Histogram", O::IDC_HISTOGRAM, true),
        Place("OSD Histogram Position", O::IDC_HISTOGRAM_POSITION, ScreenTopLeft,
              Clicking(O::IDC_HISTOGRAM)),
        List(Kind::Osd, "OSD Histogram Type", O::IDC_HISTOGRAM_TYPE, 4, Clicking(O::IDC_HISTOGRAM)),
        Check(Kind::Osd, kViewer, "OSD Pixel Info", O::IDC_PIXEL_INFO, true),
        Place("OSD Pixel Info Position", O::IDC_PIXEL_INFO_POSITION, ScreenMiddleRight,
              Clicking(O::IDC_PIXEL_INFO)),

        Check(Kind::Slideshow, kSlideshow, "Loop at end", S::IDC_LOOP, false),
        Check(Kind::Slideshow, kSlideshow, "Random", S::IDC_RANDOM, true),
        {"Delay Between Images", Kind::Slideshow, kSlideshow, "Delay Between Images",
         [](QWidget* page) -> Value {
             // 7.5 has an exact binary form, so it can be compared for equality after its way
             // through text and hive.
             Type(page, S::IDC_DELAY, "7.5");
             return 7.5;
         },
         [](QWidget* page) -> Value {
             return Control<QLineEdit>(page, S::IDC_DELAY)->text().toDouble();
         }},
        Check(Kind::Slideshow, kSlideshow, "Display Icon", S::IDC_DISPLAY_ICON, false),
        Check(Kind::Slideshow, kSlideshow, "Play Sound", S::IDC_PLAY_SOUND, true),
        Check(Kind::Slideshow, kSlideshow, "Sound Override Sound Track", S::IDC_SOUND_OVERRIDE,
              true),
        Check(Kind::Slideshow, kSlideshow, "Use Transitions", S::IDC_USE_TRANSITIONS, false),
        Check(Kind::Slideshow, kSlideshow, "Reduce Resolution", S::IDC_REDUCE_RESOLUTION, true),
        {"Resolution", Kind::Slideshow, kSlideshow, "Resolution",
         [](QWidget* page) -> Value {
             // The field is closed until the resolution is reduced, and Type refuses a disabled
             // field.
             ClickButton(page, S::IDC_REDUCE_RESOLUTION);
             Type(page, S::IDC_RESOLUTION, "1024x768");
             return std::string("1024x768");
         },
         [](QWidget* page) -> Value {
             return Control<QLineEdit>(page, S::IDC_RESOLUTION)->text().toStdString();
         }},
    };
    for (const RoundTrip& row : rows) {
        SCOPED_TRACE(row.name);
        // Emptied for every row, so a value can come only from this row's own page and every
        // control starts from its default.
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        Value expected;
        {
            // The first page lives only in this block. It is gone before the second is made, so
            // what the new page shows must come from the hive.
            auto page = MakePage(row.kind);
            expected = row.change(page.get());
            ASSERT_TRUE(Ok(*page));
        }
        // Checked apart from the new page's display: a value stored wrongly but read back the same
        // wrong way would satisfy the second check alone.
        EXPECT_EQ(ReadHive(m_app, row.section, row.key, expected), expected)
            << "expected " << Describe(expected);
        auto again = MakePage(row.kind);
        EXPECT_EQ(row.shown(again.get()), expected) << "expected " << Describe(expected);
    }
    // Looked at once for the whole table: no valid value may lead to a warning or a message box.
    EXPECT_TRUE(m_warnings.empty());
    EXPECT_TRUE(m_messages.empty());
}

// A page that is cancelled writes nothing, whatever the user changed on it.
TEST_F(ViewerPagesTest, CancelWritesNothing)
{
    for (const Kind kind : {Kind::Viewer, Kind::Osd, Kind::Slideshow}) {
        auto page = MakePage(kind);
        // A click can open or close other boxes, so whether a box is enabled is asked just before
        // its turn.
        for (QCheckBox* box : page->findChildren<QCheckBox*>())
            if (box->isEnabled()) box->click();
        page->OnCancel();
    }
    // The whole section must be missing from the hive, which is stronger than finding single
    // values absent.
    for (const char* section : {kViewer, kSlideshow})
        EXPECT_FALSE(platform::RegKey::Open(platform::RegRoot::CurrentUser,
                                            m_app.SettingsRoot() + "\\" + section)
                         .IsValid())
            << section;
}

// The sheet asks the pages before any writes: a value out of range is refused with the standard
// range message, the sheet stays open on that page, and nothing is written until it is mended.
TEST_F(ViewerPagesTest, OutOfRangeValuesAreRefusedAndTheSheetStaysOnThePage)
{
    // One refused entry and its repair. The type of written selects how the hive is read, which is
    // why the delays are doubles, 999.0 included.
    struct Case
    {
        Kind kind;
        int field;
        const char* section;
        const char* key;
        const char* refused;
        std::string message;
        const char* accepted;
        Value written;
    };
    // Both ends of each range belong to it: 1 and 100 are accepted for the size while 0 and 101
    // are not, and 0.5 and 999 for the delay while 0.49 and 999.01 are not. A text that is no
    // number has its own message.
    const Case cases[] = {
        {Kind::Osd, CViewerOsdPage::IDC_SIZE, kViewer, "OSD Size", "0",
         FormatResString(IDS_EXCHANGE_INTEGER_OUT_OF_RANGE, std::string("1"), std::string("100")),
         "1", 1},
        {Kind::Osd, CViewerOsdPage::IDC_SIZE, kViewer, "OSD Size", "101",
         FormatResString(IDS_EXCHANGE_INTEGER_OUT_OF_RANGE, std::string("1"), std::string("100")),
         "100", 100},
        {Kind::Osd, CViewerOsdPage::IDC_SIZE, kViewer, "OSD Size", "big",
         LoadResString(IDS_EXCHANGE_NOT_AN_INTEGER), "12", 12},
        {Kind::Slideshow, CSlideshowPage::IDC_DELAY, kSlideshow, "Delay Between Images", "0.49",
         FormatResString(IDS_EXCHANGE_OUT_OF_RANGE, std::string("0.5"), std::string("999")), "0.5",
         0.5},
        {Kind::Slideshow, CSlideshowPage::IDC_DELAY, kSlideshow, "Delay Between Images", "999.01",
         FormatResString(IDS_EXCHANGE_OUT_OF_RANGE, std::string("0.5"), std::string("999")), "999",
         999.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        m_warnings.clear();
        CSAPrefsDialog::Page other;
        other.key = 1;
        other.titleId = IDS_PREFS_VIEWER_PAGE;
        other.factory = [] { return std::make_unique<CViewerPage>(); };
        CSAPrefsDialog::Page tested;
        tested.key = 2;
        tested.titleId = IDS_PREFS_VIEWER_OSD_PAGE;
        // Refers to the case of this round, which outlives the sheet that holds the factory.
        tested.factory = [&c] {
            return c.kind == Kind::Osd ? std::unique_ptr<CSAPrefsSubDlg>(new CViewerOsdPage)
                                       : std::unique_ptr<CSAPrefsSubDlg>(new CSlideshowPage);
        };
        CSAPrefsDialog sheet(nullptr, {other, tested});
        sheet.show();
        ASSERT_TRUE(sheet.SelectPage(2));
        CSAPrefsSubDlg* page = sheet.CurrentPage();
        // The tested page is opened once, so that it exists and can be filled in, and then left.
        // It is therefore not the current page when the sheet is confirmed, and the sheet has to
        // turn to it by itself.
        ASSERT_TRUE(sheet.SelectPage(1));

        Type(page, c.field, c.refused);
        sheet.accept();
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.CurrentPage(), page);
        ASSERT_EQ(m_warnings.size(), 1u);
        EXPECT_EQ(m_warnings[0], c.message);
        // The user is led to the very field that has to be mended, not merely to its page.
        EXPECT_EQ(sheet.focusWidget(), FindControl(page, c.field));
        EXPECT_EQ(ReadHive(m_app, c.section, c.key, c.written), Value(std::string("(missing)")));
        // The other page's values are all valid, yet it must not have written either: every page
        // is checked before the first one writes. The 0 only tells ReadHive to read a number.
        EXPECT_EQ(ReadHive(m_app, kViewer, "Viewer Quality", 0), Value(std::string("(missing)")));

        Type(page, c.field, c.accepted);
        sheet.accept();
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(ReadHive(m_app, c.section, c.key, c.written), c.written);
        // Now that all pages pass, the untouched page writes as well, here its default quality of
        // 1.
        EXPECT_EQ(ReadHive(m_app, kViewer, "Viewer Quality", 0), Value(1));
    }
}

// The viewer reads the reduced resolution as WIDTHxHEIGHT and silently shows the whole screen
// for anything else; while the resolution is reduced the page takes only that form.
TEST_F(ViewerPagesTest, AReducedResolutionMustBeWidthByHeight)
{
    struct Case
    {
        const char* typed;
        bool reduce;
        const char* written;  // null: refused
    };
    // Blanks and a capital X are accepted, but the plain form is what gets written: " 800 X 600 "
    // becomes "800x600". Each side must lie between 1 and 65535, so 0 and 65536 are refused. The
    // last row shows that with the resolution not reduced any text is kept as it stands.
    const Case cases[] = {
        {"800x600", true, "800x600"},
        {" 800 X 600 ", true, "800x600"},
        {"1x1", true, "1x1"},
        {"65535x65535", true, "65535x65535"},
        {"800by600", true, nullptr},
        {"0x480", true, nullptr},
        {"640x", true, nullptr},
        {"x480", true, nullptr},
        {"-640x480", true, nullptr},
        {"65536x480", true, nullptr},
        {"99999999999x1", true, nullptr},
        {"", true, nullptr},
        {"640x480x3", true, nullptr},
        {"junk", false, "junk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        m_messages.clear();
        auto page = MakePage(Kind::Slideshow);
        if (c.reduce) ClickButton(page.get(), CSlideshowPage::IDC_REDUCE_RESOLUTION);
        // Set directly and not through Type, because in the last case the switch is off and the
        // field disabled, which Type would refuse.
        Control<QLineEdit>(page.get(), CSlideshowPage::IDC_RESOLUTION)->setText(c.typed);
        const bool accepted = Ok(*page);
        EXPECT_EQ(accepted, c.written != nullptr);
        if (c.written) {
            // The "?" is what a missing value reads as, so the refused cases below can show that
            // nothing was stored.
            EXPECT_EQ(m_app.GetProfileStdString(kSlideshow, "Resolution", "?"), c.written);
            EXPECT_TRUE(m_messages.empty());
        } else {
            EXPECT_EQ(m_app.GetProfileStdString(kSlideshow, "Resolution", "?"), "?");
            ASSERT_EQ(m_messages.size(), 1u);
            EXPECT_EQ(m_messages[0].text, LoadResString(IDS_SLIDESHOW_BAD_RESOLUTION));
        }
    }
}

// "Transitions Usage" is one byte per built-in effect; a value of another size is ignored (every
// effect is used), and OK always writes 101 bytes.
TEST_F(ViewerPagesTest, TransitionsUsageOfAnyOtherSizeThan101BytesMeansEveryEffect)
{
    // Flags cleared at both ends and in the middle (0, 50 and 100) show that the bytes keep their
    // order and that neither the first nor the last is lost.
    std::string pattern(101, '\1');
    pattern[0] = pattern[50] = pattern[100] = '\0';
    struct Case
    {
        const char* name;
        bool stored;
        std::string bytes;
        std::string used;
    };
    const Case cases[] = {
        {"missing", false, "", std::string(101, '\1')},
        {"100 bytes", true, std::string(100, '\0'), std::string(101, '\1')},
        {"102 bytes", true, std::string(102, '\0'), std::string(101, '\1')},
        {"empty", true, "", std::string(101, '\1')},
        {"101 bytes", true, pattern, pattern},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        // Tells a value that is not there from one that is stored with no bytes; both must lead to
        // every effect being used.
        if (c.stored) {
            ASSERT_TRUE(m_app.WriteProfileBinary(kSlideshow, "Transitions Usage", c.bytes));
        }
        // Neither shown nor worked on: reading on creation and writing on OK are all that this
        // test needs.
        CSlideshowPage page;
        EXPECT_EQ(std::string(page.TransitionsUsage().begin(), page.TransitionsUsage().end()),
                  c.used);
        ASSERT_TRUE(Ok(page));
        // The old value of the wrong size is replaced, so after one OK the hive holds the full 101
        // bytes in every case.
        EXPECT_EQ(UsageBytes(), c.used);
    }
}

TEST_F(ViewerPagesTest, TheTransitionsButtonRunsTheDialogAndKeepsOnlyItsConfirmedAnswer)
{
    // Without the video tools the button says so and nothing changes.
    {
        // The fixture has left the link empty, so the click ends in a message and OK writes the
        // defaults: all effects and 2 seconds.
        auto page = MakePage(Kind::Slideshow);
        ClickButton(page.get(), CSlideshowPage::IDC_TRANSITIONS);
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_NE(m_messages[0].text.find("not available"), std::string::npos);
        ASSERT_TRUE(Ok(*page));
        EXPECT_EQ(UsageBytes(), std::string(101, '\1'));
        EXPECT_EQ(m_app.GetProfileDouble(kSlideshow, "Transition Duration", -1), 2.0);
    }

    struct Answer
    {
        const char* name;
        bool ok;
        size_t size;
        double duration;
        bool taken;
    };
    const Answer answers[] = {
        {"confirmed", true, 101, 4.5, true},
        {"cancelled", false, 101, 4.5, false},
        {"too few flags", true, 50, 4.5, false},
        {"no duration", true, 101, std::nan(""), false},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.name);
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        QWidget* owner = nullptr;
        std::vector<uint8_t> offered;
        double offeredDuration = 0;
        // Takes the dialog's place: it notes what it was offered and then overwrites both
        // arguments even when it reports a cancel, so the test would catch a page that kept them
        // unasked. It refers to variables of this round, and the next round replaces it.
        GetAppLinks().runTransitionsDialog = [&](QWidget* parent, double& duration,
                                                 std::vector<uint8_t>& usage) {
            owner = parent;
            offered = usage;
            offeredDuration = duration;
            usage.assign(a.size, 1);
            // One cleared flag marks the dialog's answer, so it can be told from the default, in
            // which all flags are set.
            if (usage.size() > 7) usage[7] = 0;
            duration = a.duration;
            return a.ok;
        };
        auto page = MakePage(Kind::Slideshow);
        ClickButton(page.get(), CSlideshowPage::IDC_TRANSITIONS);
        EXPECT_EQ(owner, page.get());
        EXPECT_EQ(offered, std::vector<uint8_t>(101, 1));
        EXPECT_EQ(offeredDuration, 2.0);
        // Nothing is written before the sheet's OK.
        EXPECT_EQ(UsageBytes(), "");
        ASSERT_TRUE(Ok(*page));
        std::string used(101, '\1');
        // Flag 7 is the mark set by the dialog above; in the rows that are not taken all 101 flags
        // remain, and the duration stays at 2.
        if (a.taken) used[7] = '\0';
        EXPECT_EQ(UsageBytes(), used);
        EXPECT_EQ(m_app.GetProfileDouble(kSlideshow, "Transition Duration", -1),
                  a.taken ? 4.5 : 2.0);
    }
}

// Starts from the defaults, with transitions on and both the reduced resolution and the sound off,
// so one click on each switch turns the state of its dependents round.
TEST_F(ViewerPagesTest, TheTransitionsButtonFollowsUseTransitions)
{
    auto page = MakePage(Kind::Slideshow);
    auto* button = Control<QPushButton>(page.get(), CSlideshowPage::IDC_TRANSITIONS);
    EXPECT_TRUE(button->isEnabled());
    ClickButton(page.get(), CSlideshowPage::IDC_USE_TRANSITIONS);
    EXPECT_FALSE(button->isEnabled());
    // The resolution and the sound file follow their switches the same way.
    EXPECT_FALSE(Control<QLineEdit>(page.get(), CSlideshowPage::IDC_RESOLUTION)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(page.get(), CSlideshowPage::IDC_SOUND_FILE)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(page.get(), CSlideshowPage::IDC_SOUND_BROWSE)->isEnabled());
    ClickButton(page.get(), CSlideshowPage::IDC_REDUCE_RESOLUTION);
    ClickButton(page.get(), CSlideshowPage::IDC_PLAY_SOUND);
    EXPECT_TRUE(Control<QLineEdit>(page.get(), CSlideshowPage::IDC_RESOLUTION)->isEnabled());
    EXPECT_TRUE(Control<QWidget>(page.get(), CSlideshowPage::IDC_SOUND_FILE)->isEnabled());
    EXPECT_TRUE(Control<QWidget>(page.get(), CSlideshowPage::IDC_SOUND_BROWSE)->isEnabled());
}

TEST_F(ViewerPagesTest, ZoomLockOnDisablesFitWhatAndTheButtonPairSwitchesIt)
{
    // Stored before the page is made, because the page takes its state from the hive when it is
    // built.
    m_app.WriteProfileBool(kViewer, "Zoom Lock", true);
    auto page = MakePage(Kind::Viewer);
    auto* fitWhat = Control<QComboBox>(page.get(), CViewerPage::IDC_FIT_WHAT);
    auto* unlocked = Control<QRadioButton>(page.get(), CViewerPage::IDC_ZOOM_UNLOCKED);
    auto* locked = Control<QRadioButton>(page.get(), CViewerPage::IDC_ZOOM_LOCKED);
    EXPECT_TRUE(locked->isChecked());
    EXPECT_FALSE(unlocked->isChecked());
    EXPECT_FALSE(fitWhat->isEnabled());
    // The two buttons act as a pair: choosing one clears the other, and it also opens the fit list
    // again.
    unlocked->click();
    EXPECT_TRUE(fitWhat->isEnabled());
    EXPECT_FALSE(locked->isChecked());
    ASSERT_TRUE(Ok(*page));
    // The fallback is true, so a false read here must really have been stored.
    EXPECT_FALSE(m_app.GetProfileBool(kViewer, "Zoom Lock", true));
    // The page is still in use after its OK; the controls go on following each other.
    locked->click();
    EXPECT_FALSE(fitWhat->isEnabled());

    // The movie size can be chosen only while movies are played.
    auto* movieZoom = Control<QComboBox>(page.get(), CViewerPage::IDC_MOVIE_ZOOM);
    EXPECT_TRUE(movieZoom->isEnabled());
    ClickButton(page.get(), CViewerPage::IDC_PLAY_MOVIES);
    EXPECT_FALSE(movieZoom->isEnabled());
}

// "Movie Zoom" is a number as the viewer writes it ("%g"; 1000 or 0 fit the movie to the
// screen). A stored size that no item stands for becomes the first item's on OK.
TEST_F(ViewerPagesTest, AMovieZoomThatNoItemStandsForBecomesTheFirstItem)
{
    struct Case
    {
        const char* stored;
        int shown;
        const char* written;
    };
    // Stored sizes are compared as numbers, so "1.0" finds the item for 1 and is written back as
    // "1". 7 and 0.25 have no item and fall to the first. 0 and 1000 share the item at index 6,
    // which writes "1000" for both.
    const Case cases[] = {
        {"7", 0, "1"},     {"0.25", 0, "1"}, {"1", 0, "1"},       {"1.0", 0, "1"},
        {"0.5", 1, "0.5"}, {"2", 3, "2"},    {"1000", 6, "1000"}, {"0", 6, "1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        m_app.WriteProfileStdString(kViewer, "Movie Zoom", c.stored);
        auto page = MakePage(Kind::Viewer);
        EXPECT_EQ(Control<QComboBox>(page.get(), CViewerPage::IDC_MOVIE_ZOOM)->currentIndex(),
                  c.shown);
        ASSERT_TRUE(Ok(*page));
        EXPECT_EQ(m_app.GetProfileStdString(kViewer, "Movie Zoom", "?"), c.written);
    }
}

// A list index the list does not have (a hand-edited hive, an older version) shows the setting's
// default, so OK never writes "no selection" (-1) into a value the viewer uses as an index.
TEST_F(ViewerPagesTest, AStoredIndexOutsideItsListShowsAndWritesTheDefault)
{
    struct Case
    {
        Kind kind;
        const char* key;
        int id;
        int stored;
        int written;
    };
    // The stored values lie outside the lists on either side, for example -1, or 4 for the file
    // information level, where 3 is still valid. The last number of a row is the setting's
    // default, which differs from list to list.
    const Case cases[] = {
        {Kind::Viewer, "Viewer Quality", CViewerPage::IDC_QUALITY, 9, 1},
        {Kind::Viewer, "End Action", CViewerPage::IDC_END_ACTION, -1, 1},
        {Kind::Viewer, "Raw White-Balance", CViewerPage::IDC_RAW_WHITE_BALANCE, 3, 2},
        {Kind::Osd, "OSD File Info Level", CViewerOsdPage::IDC_FILE_INFO_LEVEL, 4, 2},
        {Kind::Osd, "OSD Histogram Type", CViewerOsdPage::IDC_HISTOGRAM_TYPE, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        // -1 is stored as a number without a sign and turns back into -1 when it is read as an
        // int.
        m_app.WriteProfileInt(kViewer, c.key, uint32_t(c.stored));
        auto page = MakePage(c.kind);
        EXPECT_EQ(Control<QComboBox>(page.get(), c.id)->currentIndex(), c.written);
        ASSERT_TRUE(Ok(*page));
        // 77 is neither a stored value nor a default in the table, so it would show that nothing
        // had been written.
        EXPECT_EQ(int(m_app.GetProfileInt(kViewer, c.key, 77)), c.written);
    }
}

// The first face whose name begins with the stored one, in any case; a face this computer lacks
// stays as stored rather than turning into whichever face sorts first.
TEST_F(ViewerPagesTest, TheFontListShowsTheFirstFaceBeginningWithTheStoredName)
{
    QStringList faces;
    {
        // The names come from the same kind of list that the page uses, so their order, on which
        // the first match depends, is the same.
        QFontComboBox probe;
        for (int i = 0; i < probe.count(); ++i) faces << probe.itemText(i);
    }
    ASSERT_GE(faces.size(), 2) << "the computer needs two font faces";
    const QString target = faces.last();
    // Cuts two characters off the last face but keeps at least three: "Verdana" becomes "verda".
    // The small letters test that case does not matter.
    const QString prefix = target.left(std::max<qsizetype>(3, target.size() - 2)).toLower();
    QString expected;
    // The expected face is searched for and not taken to be target, since an earlier face may
    // begin with the same letters.
    for (const QString& face : faces)
        if (expected.isEmpty() && face.startsWith(prefix, Qt::CaseInsensitive)) expected = face;

    m_app.WriteProfileStdString(kViewer, "OSD Font", prefix.toStdString());
    {
        auto page = MakePage(Kind::Osd);
        EXPECT_EQ(Control<QFontComboBox>(page.get(), CViewerOsdPage::IDC_FONT)->currentText(),
                  expected);
        ASSERT_TRUE(Ok(*page));
        // OK replaces the shortened name by the full name of the face that was found.
        EXPECT_EQ(m_app.GetProfileStdString(kViewer, "OSD Font", ""), expected.toStdString());
    }

    // With no face to match, the name has to survive both the showing and the OK unchanged.
    m_app.WriteProfileStdString(kViewer, "OSD Font", "No Such Face On Any Computer");
    auto page = MakePage(Kind::Osd);
    EXPECT_EQ(Control<QFontComboBox>(page.get(), CViewerOsdPage::IDC_FONT)->currentText(),
              "No Such Face On Any Computer");
    ASSERT_TRUE(Ok(*page));
    EXPECT_EQ(m_app.GetProfileStdString(kViewer, "OSD Font", ""), "No Such Face On Any Computer");
}

TEST_F(ViewerPagesTest, EachBlocksChoicesAreOpenOnlyWhileTheBlockIsShown)
{
    using O = CViewerOsdPage;
    auto page = MakePage(Kind::Osd);
    // Asks the live page each time, so the same call can be repeated after every click.
    const auto enabled = [&](int id) { return Control<QWidget>(page.get(), id)->isEnabled(); };
    // The defaults: only the comment is on, inside the file information.
    EXPECT_FALSE(enabled(O::IDC_FILE_INFO_LEVEL));
    EXPECT_FALSE(enabled(O::IDC_FILE_INFO_POSITION));
    EXPECT_TRUE(enabled(O::IDC_COMMENT_LOCATION));
    EXPECT_FALSE(enabled(O::IDC_COMMENT_POSITION));
    EXPECT_FALSE(enabled(O::IDC_HISTOGRAM_TYPE));
    EXPECT_FALSE(enabled(O::IDC_HISTOGRAM_POSITION));
    EXPECT_FALSE(enabled(O::IDC_PIXEL_INFO_POSITION));

    // Item 1 of the location list gives the comment a place of its own, which is what opens the
    // position control.
    Choose(page.get(), O::IDC_COMMENT_LOCATION, 1);
    EXPECT_TRUE(enabled(O::IDC_COMMENT_POSITION));
    ClickButton(page.get(), O::IDC_COMMENT);
    // Both close with the block, even though the location still says that the comment has its own
    // place.
    EXPECT_FALSE(enabled(O::IDC_COMMENT_LOCATION));
    EXPECT_FALSE(enabled(O::IDC_COMMENT_POSITION));
    ClickButton(page.get(), O::IDC_COMMENT);
    // With the comment back on, the position depends on the location again and closes for item 0.
    Choose(page.get(), O::IDC_COMMENT_LOCATION, 0);
    EXPECT_FALSE(enabled(O::IDC_COMMENT_POSITION));

    // The other three blocks start off and follow one simple rule, so each is switched on and off
    // again, which leaves the page as it was for the next.
    for (const auto& [box, dependents] : std::vector<std::pair<int, std::vector<int>>>{
             {O::IDC_FILE_INFO, {O::IDC_FILE_INFO_LEVEL, O::IDC_FILE_INFO_POSITION}},
             {O::IDC_HISTOGRAM, {O::IDC_HISTOGRAM_TYPE, O::IDC_HISTOGRAM_POSITION}},
             {O::IDC_PIXEL_INFO, {O::IDC_PIXEL_INFO_POSITION}}}) {
        ClickButton(page.get(), box);
        for (int id : dependents) EXPECT_TRUE(enabled(id)) << id;
        ClickButton(page.get(), box);
        for (int id : dependents) EXPECT_FALSE(enabled(id)) << id;
    }
}

// OK hands the chosen white balance to every raw picture decoded from then on; a page that is
// not confirmed leaves it.
TEST_F(ViewerPagesTest, OkSetsTheWhiteBalanceOfRawPicturesDecodedFromThenOn)
{
    {
        auto page = MakePage(Kind::Viewer);
        Choose(page.get(), CViewerPage::IDC_RAW_WHITE_BALANCE, RAW_WB_NONE);
        page->OnCancel();
    }
    EXPECT_EQ(GetRawWhiteBalancePreference(), RAW_WB_CAMERA);
    // The preference is RAW_WB_CAMERA at this point, so this order makes every round a real
    // change, the last one included.
    for (const int choice : {RAW_WB_NONE, RAW_WB_AUTO, RAW_WB_CAMERA}) {
        SCOPED_TRACE(choice);
        auto page = MakePage(Kind::Viewer);
        // The constant is used as the list's index, so the order of the items has to match the
        // values of these constants.
        Choose(page.get(), CViewerPage::IDC_RAW_WHITE_BALANCE, choice);
        ASSERT_TRUE(Ok(*page));
        EXPECT_EQ(GetRawWhiteBalancePreference(), choice);
        // Made after the OK, because new settings take up the preference as it then stands. With
        // RAW_WB_NONE both switches must be 0.
        const RawDevelopSettings settings;
        EXPECT_EQ(settings.autoWhiteBalance, choice == RAW_WB_AUTO ? 1 : 0);
        EXPECT_EQ(settings.cameraWhiteBalance, choice == RAW_WB_CAMERA ? 1 : 0);
    }
}

// Clicks the colour button, picks the entry from the menu that opens and lets answer handle the
// colour dialog when one opens.
void PickColor(CColorButton* button, QAction* entry,
               const std::function<void(QColorDialog&)>& answer = {})
{
    // The two flags take the timer through its stages, first the menu and then the dialog, and
    // keep each from being answered twice by later ticks.
    bool menuSeen = false;
    bool dialogSeen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!menuSeen) {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            menuSeen = true;
            // Out of this slot, so that the dialog's own loop does not run inside it.
            QMetaObject::invokeMethod(
                menu,
                [menu, entry] {
                    // Return chooses the active entry, so the wanted one is made active first.
                    menu->setActiveAction(entry);
                    QTest::keyClick(menu, Qt::Key_Return);
                },
                Qt::QueuedConnection);
            return;
        }
        // Without an answer no dialog is expected, as with the default colour, and the timer has
        // nothing more to do after the menu.
        if (!answer || dialogSeen) return;
        if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            dialogSeen = true;
            // Queued as well, so that answer runs outside the timer's slot. It is held by
            // reference, which is valid as long as this function has not returned.
            QMetaObject::invokeMethod(
                dialog, [dialog, &answer] { answer(*dialog); }, Qt::QueuedConnection);
        }
    });
    // Started before the click, as the menu has to be answered while it is open.
    poll.start();
    button->click();
    // Does not go on until no modal window is left, so the caller sees the colour after the dialog
    // has finished.
    EXPECT_TRUE(testsupport::SpinUntil([&] { return !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(menuSeen);
    if (answer) {
        // Without this a dialog that never opened would pass, since the expectations inside answer
        // would not run.
        EXPECT_TRUE(dialogSeen);
    }
}

TEST_F(ViewerPagesTest, TheColourButtonOffersTheDefaultColourAndAnyOther)
{
    m_app.WriteProfileInt(kViewer, "OSD Color", 0x123456);
    auto page = MakePage(Kind::Osd);
    auto* button = Control<CColorButton>(page.get(), CViewerOsdPage::IDC_COLOR);
    EXPECT_EQ(button->GetColor(), 0x123456u);
    EXPECT_EQ(button->DefaultAction()->text(), ResText(IDS_COLOR_DEFAULT));
    EXPECT_EQ(button->CustomAction()->text(), ResText(IDS_COLOR_CUSTOM));
    EXPECT_EQ(button->GetDefaultColor(), 0xFFFFFFu);

    // Another colour: the dialog starts at the current one (0x00BBGGRR 0x123456 is red 0x56).
    PickColor(button, button->CustomAction(), [](QColorDialog& dialog) {
        EXPECT_EQ(dialog.currentColor(), QColor(0x56, 0x34, 0x12));
        dialog.setCurrentColor(QColor(0x10, 0x20, 0x30));
        dialog.accept();
    });
    // The way back: red 0x10 goes into the lowest byte, green 0x20 into the middle and blue 0x30
    // into the highest, which gives 0x302010.
    EXPECT_EQ(button->GetColor(), 0x302010u);
    // Cancelled, nothing changes.
    PickColor(button, button->CustomAction(), [](QColorDialog& dialog) {
        dialog.setCurrentColor(QColor(0xFF, 0, 0));
        dialog.reject();
    });
    EXPECT_EQ(button->GetColor(), 0x302010u);
    ASSERT_TRUE(Ok(*page));
    // The colour that was accepted is stored, not the one from the cancelled dialog.
    EXPECT_EQ(m_app.GetProfileInt(kViewer, "OSD Color", 0), 0x302010u);

    PickColor(button, button->DefaultAction());
    EXPECT_EQ(button->GetColor(), 0xFFFFFFu);
}

TEST_F(ViewerPagesTest, TheSoundFileIsChosenWithTheSoundFilter)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString first = folder.filePath("first tune.wav");
    const QString second = folder.filePath("second tune.mp3");
    // Empty files are enough, since nothing is played, but they must exist for the picker to
    // choose them.
    for (const QString& path : {first, second}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Turned on first, because the field and its browse button are closed while no sound is
    // played.
    m_app.WriteProfileBool(kSlideshow, "Play Sound", true);
    m_app.WriteProfileStdString(kSlideshow, "Sound File", first.toStdString());
    auto page = MakePage(Kind::Slideshow);
    auto* field = Control<CFilenameEdit>(page.get(), CSlideshowPage::IDC_SOUND_FILE);
    EXPECT_EQ(field->GetPath(), first.toStdString());

    const auto browse = [&](const std::function<void(QFileDialog&)>& answer) {
        // Set up before the click, which does not return while the picker is open; the timer then
        // fires inside the picker's own loop.
        QTimer::singleShot(0, page.get(), [&answer] {
            auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(picker, nullptr);
            answer(*picker);
        });
        ClickButton(page.get(), CSlideshowPage::IDC_SOUND_BROWSE);
    };
    browse([&](QFileDialog& picker) {
        EXPECT_EQ(picker.nameFilters(),
                  QStringList({ResText(IDS_FILTER_AUDIO) + " (*.wav *.mp3 *.wma)",
                               ResText(IDS_FILTER_ALL_FILES) + " (*)"}));
        // The picker opens in the folder of the file already chosen.
        EXPECT_EQ(QDir(picker.directory()).absolutePath(), QDir(folder.path()).absolutePath());
        picker.reject();
    });
    EXPECT_EQ(field->GetPath(), first.toStdString());
    browse([&](QFileDialog& picker) {
        picker.selectFile(second);
        // QFileDialog keeps accept() protected while QDialog has it public. The call is virtual,
        // so the picker's own version still runs.
        static_cast<QDialog&>(picker).accept();
    });
    EXPECT_EQ(field->GetPath(), second.toStdString());
    ASSERT_TRUE(Ok(*page));
    EXPECT_EQ(m_app.GetProfileStdString(kSlideshow, "Sound File", ""), second.toStdString());
}

}  // namespace
