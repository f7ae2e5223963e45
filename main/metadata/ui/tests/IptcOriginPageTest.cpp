#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/ResourceUi.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MaskedEdit.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/SelectDateTimeDlg.h"
#include "main/metadata/iptc/IptcData.h"
#include "main/metadata/iptc/IptcFields.h"
#include "main/metadata/ui/IptcPages.h"
#include "main/metadata/ui/IptcSheet.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/ScopedTimeZone.h"
#include "testsupport/ToolOutput.h"

namespace fs = std::filesystem;
using testsupport::RunTool;
using testsupport::ScopedTimeZone;

namespace {

enum : int
{
    kFromExif = 33062,
    kFromFile = 33063,
    kNow = 33064,
    kClear = 33065,
    kChoose = 33066,
};

// Picks a command from the next popup menu that opens (0: dismisses it with Escape) and notes
// which of the date commands it offered enabled.
class MenuChooser
{
public:
    explicit MenuChooser(int command) : m_command(command)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }

    bool Shown() const { return m_shown; }
    const std::map<int, bool>& Offered() const { return m_enabled; }

private:
    void Poll()
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || m_shown) return;
        m_shown = true;
        m_timer.stop();
        for (int command : {kFromExif, kFromFile, kNow, kClear, kChoose})
            if (QAction* item = FindMenuCommand(menu, command))
                m_enabled[command] = item->isEnabled();
        if (m_command == 0) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        QAction* item = FindMenuCommand(menu, m_command);
        ASSERT_NE(item, nullptr) << m_command;
        menu->setActiveAction(item);
        QTest::keyClick(menu, Qt::Key_Return);
    }

    int m_command;
    bool m_shown = false;
    std::map<int, bool> m_enabled;
    QTimer m_timer;
};

// Types the text key by key; characters without a key of their own arrive as the text of an
// unnamed key, as a keyboard layout or compose sequence delivers them.
void TypeText(QWidget* widget, const QString& text)
{
    for (char32_t c : text.toUcs4()) {
        if (c < 128) {
            QTest::keyClick(widget, static_cast<char>(c));
            continue;
        }
        const QString typed = QString::fromUcs4(&c, 1);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, typed);
        QApplication::sendEvent(widget, &release);
    }
}

std::string Text(const QWidget* page, int id)
{
    auto* edit = FindControl<QLineEdit>(page, id);
    return edit ? edit->text().toStdString() : "(no control)";
}

// The origin page on its own, without a sheet.
class IptcOriginPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_page.Create();
        m_page.show();
    }

    CAMSAlphanumericEdit* Edit(int id) { return FindControl<CAMSAlphanumericEdit>(&m_page, id); }
    CAMSMaskedEdit* Masked(int id) { return FindControl<CAMSMaskedEdit>(&m_page, id); }

    testsupport::EnglishTexts m_english;
    IptcFields m_working;
    IptcFields m_loaded;
    CIptcOriginPage m_page{IptcPageContext{&m_working, &m_loaded, nullptr}, nullptr};
};

// The sheet on real pictures: the menus read the sheet's current picture.
class IptcOriginMenuTest : public ::testing::Test
{
protected:
    // A copy of the camera file in a temporary folder.
    std::string Copy(const std::string& name)
    {
        const std::string source = testsupport::FixturePath(name);
        const std::string target = m_dir.filePath(QString::fromStdString(name)).toStdString();
        fs::copy_file(source, target, fs::copy_options::overwrite_existing);
        // The shared fixtures are read-only; the copy is the user's own picture.
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add);
        return target;
    }

    // Shows the sheet on the files with the origin page selected.
    CIptcOriginPage* Open(CIptcSheet& sheet)
    {
        sheet.show();
        sheet.SetActivePage(1);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        QApplication::processEvents();  // the page lays itself out
        auto* page = qobject_cast<CIptcOriginPage*>(sheet.GetPage(1));
        EXPECT_NE(page, nullptr);
        return page;
    }

    // What a menu offered: whether it showed, and which date commands were enabled.
    struct Offer
    {
        bool shown = false;
        std::map<int, bool> enabled;
        bool Enabled(int command) const
        {
            const auto found = enabled.find(command);
            return found != enabled.end() && found->second;
        }
    };

    // Clicks the page's menu button and picks the command from the menu it opens.
    static Offer Pick(CIptcOriginPage* page, int buttonId, int command)
    {
        MenuChooser chooser(command);
        QTest::mouseClick(FindControl<QPushButton>(page, buttonId), Qt::LeftButton);
        return {chooser.Shown(), chooser.Offered()};
    }

    static void Type(CIptcOriginPage* page, int id, const QString& text)
    {
        auto* edit = FindControl<QLineEdit>(page, id);
        ASSERT_NE(edit, nullptr) << id;
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    testsupport::EnglishTexts m_english;
    QTemporaryDir m_dir;
};

}  // namespace

// Every label of the page shows its whole text in the sheet, also in the bold that marks a
// changed field: the longest, "Transmission reference:", was cut to "Transmission referenc".
TEST_F(IptcOriginMenuTest, EveryLabelShowsItsWholeTextAlsoInBold)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("IPTC.jpg"));
    const std::string picture = Copy("IPTC.jpg");
    CIptcSheet sheet(nullptr);
    sheet.SetFiles(picture, {picture});
    CIptcOriginPage* page = Open(sheet);
    ASSERT_NE(page, nullptr);
    int labels = 0;
    for (const QLabel* label : page->findChildren<QLabel*>()) {
        bool numbered = false;
        label->objectName().toInt(&numbered);
        if (!numbered || label->text().isEmpty()) continue;
        ++labels;
        // What the label draws: its text without the access key's ampersand.
        QString shown = label->text();
        if (const qsizetype key = shown.indexOf('&'); key >= 0) shown.remove(key, 1);
        QFont bold = label->font();
        bold.setBold(true);
        for (const QFont& font : {label->font(), bold}) {
            const int needed = QFontMetrics(font).horizontalAdvance(shown);
            EXPECT_LE(needed, label->contentsRect().width())
                << shown.toStdString() << (font.bold() ? " (bold)" : "");
        }
    }
    EXPECT_EQ(labels, 11);
    {
        // Closed past the question about the typed fields.
        ScopedMessageBoxResponder yes([](const MessageBoxRequest&) {
            return MessageBoxResponse{IDYES, false};
        });
        QTest::mouseClick(sheet.CancelButton(), Qt::LeftButton);
    }
}

// Each text field keeps its dataset's length and refuses what its dataset forbids: the
// country code letters only (up to three), the transmission reference the ten characters
// every such field refused when built, the others nothing.
TEST_F(IptcOriginPageTest, TextFieldsTakeWhatTheirDatasetAllows)
{
    struct Case
    {
        int id;
        int dataset;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {IDC_IPTC_OBJECT_NAME, kIptcObjectName, "a:b*c%\"'<>?+\\", "a:b*c%\"'<>?+\\"},
        {IDC_IPTC_CITY, kIptcCity, "K\xC3\xB6ln: 50%", "K\xC3\xB6ln: 50%"},
        {IDC_IPTC_SUBLOCATION, kIptcSubLocation, "Dom \"Platte\"", "Dom \"Platte\""},
        {IDC_IPTC_PROVINCE, kIptcProvinceState, "NRW?", "NRW?"},
        {IDC_IPTC_COUNTRY_NAME, kIptcCountryName, "<Deutschland>", "<Deutschland>"},
        {IDC_IPTC_COUNTRY_CODE, kIptcCountryCode, "d1 e.-_f\xC3\x97gh", "def"},
        {IDC_IPTC_TRANSMISSION, kIptcTransmissionReference, "a:b*c%\"'<>?+\\d-1", "abcd-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CAMSAlphanumericEdit* edit = Edit(c.id);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->maxLength(), IptcMaxLength(c.dataset));
        TypeText(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text().toStdString(), c.shown);
    }
    ASSERT_TRUE(m_page.UpdateData(true));
    EXPECT_EQ(m_working.countryCode, "def");
    EXPECT_EQ(m_working.transmissionReference, "abcd-1");
    EXPECT_EQ(m_working.objectName, "a:b*c%\"'<>?+\\");

    // Beyond the first 256 characters too: letters go in, anything else stays out, however
    // it arrives (typed, or committed by an input method).
    CAMSAlphanumericEdit* code = Edit(IDC_IPTC_COUNTRY_CODE);
    code->clear();
    // euro sign, Cyrillic zhe (a letter), em dash, an emoji outside the first plane
    TypeText(code, QStringLiteral("\u20AC\u0436\u2014\U0001F600"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\u0101\u2030"));  // a with macron, per mille
    QApplication::sendEvent(code, &commit);
    EXPECT_EQ(code->text(), QStringLiteral("\u0436"));
    // A stored value shows as it stands, and the user may still shorten it.
    m_working.countryCode = "D-E";
    ASSERT_TRUE(m_page.UpdateData(false));
    EXPECT_EQ(code->text(), QStringLiteral("D-E"));
    code->end(false);
    QTest::keyClick(code, Qt::Key_Backspace);
    EXPECT_EQ(code->text(), QStringLiteral("D-"));
}

// The masked fields store what stands at their symbol positions, without the mask's literals
// and without any calendar test; they show a stored value laid into the mask.
TEST_F(IptcOriginPageTest, DatesAndTimesAreStoredAsTyped)
{
    QTest::keyClicks(Masked(IDC_IPTC_DATE_CREATED), QStringLiteral("20260230"));
    QTest::keyClicks(Masked(IDC_IPTC_TIME_CREATED), QStringLiteral("123000+0100"));
    QTest::keyClicks(Masked(IDC_IPTC_RELEASE_DATE), QStringLiteral("2026x12/3a1"));
    QTest::keyClicks(Masked(IDC_IPTC_RELEASE_TIME), QStringLiteral("0705*00-0530"));
    EXPECT_EQ(Text(&m_page, IDC_IPTC_DATE_CREATED), "2026/02/30");
    EXPECT_EQ(Text(&m_page, IDC_IPTC_TIME_CREATED), "12:30:00+0100");
    ASSERT_TRUE(m_page.UpdateData(true));
    EXPECT_EQ(m_working.dateCreated, "20260230");
    EXPECT_EQ(m_working.timeCreated, "123000+0100");
    EXPECT_EQ(m_working.releaseDate, "20261231");
    EXPECT_EQ(m_working.releaseTime, "070500-0530");

    m_working.dateCreated = "19991231";
    m_working.timeCreated = "235959-0800";
    m_working.releaseDate.clear();
    m_working.releaseTime = "1200";  // short: laid in as far as it goes
    ASSERT_TRUE(m_page.UpdateData(false));
    EXPECT_EQ(Text(&m_page, IDC_IPTC_DATE_CREATED), "1999/12/31");
    EXPECT_EQ(Text(&m_page, IDC_IPTC_TIME_CREATED), "23:59:59-0800");
    EXPECT_EQ(Text(&m_page, IDC_IPTC_RELEASE_DATE), "");
    EXPECT_EQ(Text(&m_page, IDC_IPTC_RELEASE_TIME), "12:00");
    // The resource gives the labels their texts; both menu buttons show the menu icon.
    EXPECT_EQ(FindControl<QLabel>(&m_page, IDC_IPTC_COUNTRY_CODE + 2000)->text(),
              QStringLiteral("Country c&ode:"));
    for (int id : {IDC_IPTC_CREATED_MENU, IDC_IPTC_RELEASE_MENU})
        EXPECT_FALSE(FindControl<QPushButton>(&m_page, id)->icon().isNull()) << id;
}

// The picture's EXIF capture date fills the pair with the zone's offset at that date; a
// picture without one leaves the pair; Clear empties it; what was typed on any page is kept;
// OK writes the pair into the picture.
TEST_F(IptcOriginMenuTest, FromThePictureAndClear)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Nikon.jpg"));
    REQUIRE_FIXTURE(testsupport::FixturePath("IPTC.jpg"));
    REQUIRE_TOOL("exiftool");
    ScopedTimeZone berlin("Europe/Berlin");
    const std::string nikon = Copy("Nikon.jpg");  // taken 2001:08:01 12:57:23, summer time
    const std::string plain = Copy("IPTC.jpg");   // no capture date

    {
        CIptcSheet sheet(nullptr);
        sheet.SetFiles(plain, {plain, nikon});
        CIptcOriginPage* page = Open(sheet);
        ASSERT_NE(page, nullptr);
        Type(page, IDC_IPTC_DATE_CREATED, QStringLiteral("20200101"));
        Type(page, IDC_IPTC_TIME_CREATED, QStringLiteral("101010+0000"));
        const Offer offer = Pick(page, IDC_IPTC_CREATED_MENU, kFromExif);
        ASSERT_TRUE(offer.shown);
        EXPECT_TRUE(offer.Enabled(kFromExif));
        EXPECT_TRUE(offer.Enabled(kFromFile));
        EXPECT_EQ(Text(page, IDC_IPTC_DATE_CREATED), "2020/01/01");
        EXPECT_EQ(Text(page, IDC_IPTC_TIME_CREATED), "10:10:10+0000");
        EXPECT_EQ(sheet.Working().dateCreated, "20200101");
        EXPECT_EQ(sheet.Working().timeCreated, "101010+0000");
        // Yes to throwing the typed pair away.
        ScopedMessageBoxResponder yes([](const MessageBoxRequest&) {
            return MessageBoxResponse{IDYES, false};
        });
        QTest::mouseClick(sheet.CancelButton(), Qt::LeftButton);
        EXPECT_FALSE(sheet.isVisible());
    }

    CIptcSheet sheet(nullptr);
    sheet.SetFiles(nikon, {plain, nikon});
    sheet.show();
    // Typed on the first page, before the menu opens: the menu keeps it.
    auto* caption = FindControl<QLineEdit>(sheet.GetPage(0), IDC_IPTC_CAPTION);
    ASSERT_NE(caption, nullptr);
    QTest::keyClicks(caption, QStringLiteral("Harbour"));
    CIptcOriginPage* page = Open(sheet);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Pick(page, IDC_IPTC_CREATED_MENU, kFromExif).shown);
    EXPECT_EQ(sheet.Working().dateCreated, "20010801");
    EXPECT_EQ(sheet.Working().timeCreated, "125723+0200");
    EXPECT_EQ(Text(page, IDC_IPTC_DATE_CREATED), "2001/08/01");
    EXPECT_EQ(Text(page, IDC_IPTC_TIME_CREATED), "12:57:23+0200");
    EXPECT_EQ(sheet.Working().caption, "Harbour");
    EXPECT_TRUE(FindControl<QLabel>(page, IDC_IPTC_DATE_CREATED + 2000)->font().bold());

    // Dismissing the menu changes nothing; Clear empties this pair and only this one.
    ASSERT_TRUE(Pick(page, IDC_IPTC_RELEASE_MENU, kFromExif).shown);
    ASSERT_TRUE(Pick(page, IDC_IPTC_CREATED_MENU, 0).shown);
    EXPECT_EQ(sheet.Working().dateCreated, "20010801");
    ASSERT_TRUE(Pick(page, IDC_IPTC_CREATED_MENU, kClear).shown);
    EXPECT_EQ(sheet.Working().dateCreated, "");
    EXPECT_EQ(sheet.Working().timeCreated, "");
    EXPECT_EQ(Text(page, IDC_IPTC_DATE_CREATED), "");
    EXPECT_EQ(Text(page, IDC_IPTC_TIME_CREATED), "");
    EXPECT_EQ(sheet.Working().releaseDate, "20010801");
    EXPECT_EQ(sheet.Working().releaseTime, "125723+0200");

    // OK writes the pair into the picture, as another reader sees it.
    QTest::mouseClick(sheet.OkButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(RunTool("exiftool", {"-s3", "-IPTC:ReleaseDate", "-IPTC:ReleaseTime",
                                   "-IPTC:Caption-Abstract", QString::fromStdString(nikon)}),
              "2001:08:01\n12:57:23+02:00\nHarbour\n");
}

// The file's date, the current time, and the dialog: prepared from the fields when they hold
// a date and a time, with its own default otherwise.
TEST_F(IptcOriginMenuTest, FromTheFileNowAndTheDialog)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    REQUIRE_TOOL("stat");
    REQUIRE_TOOL("touch");
    ScopedTimeZone berlin("Europe/Berlin");
    const std::string path = Copy("Canon.jpg");
    // A winter date, so that the offset differs from the summer dates below.
    const std::time_t winter = 1105000000;  // 2005-01-06 09:26:40 UTC
    ASSERT_EQ(RunTool("touch", {"-m", "-d", "@1105000000", QString::fromStdString(path)}), "");
    // The creation (birth) time where the file system keeps one, else the modification time.
    std::time_t expected = std::stol(RunTool("stat", {"-c", "%W", QString::fromStdString(path)}));
    if (expected <= 0) expected = winter;
    std::tm local{};
    ASSERT_NE(localtime_r(&expected, &local), nullptr);
    char date[16];
    char time[16];
    std::strftime(date, sizeof date, "%Y%m%d", &local);
    std::strftime(time, sizeof time, "%H%M%S", &local);
    const std::string offset = local.tm_isdst > 0 ? "+0200" : "+0100";

    CIptcSheet sheet(nullptr);
    sheet.SetFiles(path, {path});
    CIptcOriginPage* page = Open(sheet);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Pick(page, IDC_IPTC_CREATED_MENU, kFromFile).shown);
    EXPECT_EQ(sheet.Working().dateCreated, date);
    EXPECT_EQ(sheet.Working().timeCreated, time + offset);

    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(Pick(page, IDC_IPTC_RELEASE_MENU, kNow).shown);
    const std::time_t after = std::time(nullptr);
    std::vector<std::string> nows;
    for (std::time_t t = before; t <= after; ++t) {
        std::tm parts{};
        localtime_r(&t, &parts);
        std::strftime(date, sizeof date, "%Y%m%d", &parts);
        std::strftime(time, sizeof time, "%H%M%S", &parts);
        nows.push_back(std::string(date) + " " + time + (parts.tm_isdst > 0 ? "+0200" : "+0100"));
    }
    EXPECT_NE(std::find(nows.begin(), nows.end(),
                        sheet.Working().releaseDate + " " + sheet.Working().releaseTime),
              nows.end())
        << sheet.Working().releaseDate << " " << sheet.Working().releaseTime;

    // An empty pair: the dialog opens on its own default, today; OK fills the pair with the
    // date and time picked.
    ASSERT_TRUE(Pick(page, IDC_IPTC_CREATED_MENU, kClear).shown);
    QDate shownDate;
    QTime shownTime;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* dialog = qobject_cast<CSelectDateTimeDlg*>(window);
        if (!dialog) return false;
        shownDate = FindControl<QDateEdit>(dialog, IDC_SELECT_DATE)->date();
        FindControl<QDateEdit>(dialog, IDC_SELECT_DATE)->setDate(QDate(2026, 7, 15));
        FindControl<QTimeEdit>(dialog, IDC_SELECT_TIME)->setTime(QTime(8, 9, 10));
        QTest::mouseClick(FindControl<QPushButton>(dialog, IDOK), Qt::LeftButton);
        return true;
    }});
    ASSERT_TRUE(Pick(page, IDC_IPTC_CREATED_MENU, kChoose).shown);
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_EQ(shownDate, QDate::currentDate());
    EXPECT_EQ(sheet.Working().dateCreated, "20260715");
    EXPECT_EQ(sheet.Working().timeCreated, "080910+0200");

    // The fields prepare the dialog: a date that is no calendar date gives today, the time
    // its own hour, minute and second. Cancel leaves the pair.
    auto* dateField = FindControl<QLineEdit>(page, IDC_IPTC_DATE_CREATED);
    auto* timeField = FindControl<QLineEdit>(page, IDC_IPTC_TIME_CREATED);
    dateField->selectAll();
    QTest::keyClick(dateField, Qt::Key_Delete);
    QTest::keyClicks(dateField, QStringLiteral("20260230"));
    timeField->selectAll();
    QTest::keyClick(timeField, Qt::Key_Delete);
    QTest::keyClicks(timeField, QStringLiteral("123000+0100"));
    ModalDialogDriver cancel({[&](QWidget* window) {
        auto* dialog = qobject_cast<CSelectDateTimeDlg*>(window);
        if (!dialog) return false;
        shownDate = FindControl<QDateEdit>(dialog, IDC_SELECT_DATE)->date();
        shownTime = FindControl<QTimeEdit>(dialog, IDC_SELECT_TIME)->time();
        QTest::mouseClick(FindControl<QPushButton>(dialog, IDCANCEL), Qt::LeftButton);
        return true;
    }});
    ASSERT_TRUE(Pick(page, IDC_IPTC_CREATED_MENU, kChoose).shown);
    EXPECT_EQ(cancel.Done(), 1u);
    EXPECT_EQ(shownDate, QDate::currentDate());
    EXPECT_EQ(shownTime, QTime(12, 30, 0));
    EXPECT_EQ(sheet.Working().dateCreated, "20260230");
    EXPECT_EQ(sheet.Working().timeCreated, "123000+0100");
    {
        // Closed past the question about the typed fields.
        ScopedMessageBoxResponder yes([](const MessageBoxRequest&) {
            return MessageBoxResponse{IDYES, false};
        });
        QTest::mouseClick(sheet.CancelButton(), Qt::LeftButton);
    }
}

// A date before the year 1000 picked in the dialog is stored with four digits of year, and the
// next time the dialog opens on that date again.
TEST_F(IptcOriginMenuTest, YearsBelowAThousandKeepFourDigits)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    ScopedTimeZone utc("UTC");
    const std::string path = Copy("Canon.jpg");
    CIptcSheet sheet(nullptr);
    sheet.SetFiles(path, {path});
    CIptcOriginPage* page = Open(sheet);
    ASSERT_NE(page, nullptr);

    ModalDialogDriver choose({[&](QWidget* window) {
        auto* dialog = qobject_cast<CSelectDateTimeDlg*>(window);
        if (!dialog) return false;
        FindControl<QDateEdit>(dialog, IDC_SELECT_DATE)->setDate(QDate(999, 6, 15));
        FindControl<QTimeEdit>(dialog, IDC_SELECT_TIME)->setTime(QTime(8, 9, 10));
        QTest::mouseClick(FindControl<QPushButton>(dialog, IDOK), Qt::LeftButton);
        return true;
    }});
    ASSERT_TRUE(Pick(page, IDC_IPTC_CREATED_MENU, kChoose).shown);
    EXPECT_EQ(choose.Done(), 1u);
    EXPECT_EQ(sheet.Working().dateCreated, "09990615");
    EXPECT_EQ(sheet.Working().timeCreated, "080910+0000");

    QDate shownDate;
    ModalDialogDriver reopen({[&](QWidget* window) {
        auto* dialog = qobject_cast<CSelectDateTimeDlg*>(window);
        if (!dialog) return false;
        shownDate = FindControl<QDateEdit>(dialog, IDC_SELECT_DATE)->date();
        QTest::mouseClick(FindControl<QPushButton>(dialog, IDCANCEL), Qt::LeftButton);
        return true;
    }});
    ASSERT_TRUE(Pick(page, IDC_IPTC_CREATED_MENU, kChoose).shown);
    EXPECT_EQ(reopen.Done(), 1u);
    EXPECT_EQ(shownDate, QDate(999, 6, 15));
    {
        // Closed past the question about the typed fields.
        ScopedMessageBoxResponder yes([](const MessageBoxRequest&) {
            return MessageBoxResponse{IDYES, false};
        });
        QTest::mouseClick(sheet.CancelButton(), Qt::LeftButton);
    }
}

// Several pictures at once: there is no one picture to take a date from, so those two
// commands are off; a pair the pictures disagree on becomes the user's once filled.
TEST_F(IptcOriginMenuTest, SeveralPictures)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Nikon.jpg"));
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    const std::string first = Copy("Nikon.jpg");
    const std::string second = Copy("Canon.jpg");
    CIptcSheet sheet(nullptr);
    sheet.SetFiles({first, second});
    CIptcOriginPage* page = Open(sheet);
    ASSERT_NE(page, nullptr);
    const Offer offer = Pick(page, IDC_IPTC_CREATED_MENU, kNow);
    ASSERT_TRUE(offer.shown);
    EXPECT_FALSE(offer.Enabled(kFromExif));
    EXPECT_FALSE(offer.Enabled(kFromFile));
    EXPECT_TRUE(offer.Enabled(kNow));
    EXPECT_EQ(sheet.Working().dateCreated.size(), 8u);
    EXPECT_EQ(sheet.Working().timeCreated.size(), 11u);
    {
        // Closed past the question about the typed fields.
        ScopedMessageBoxResponder yes([](const MessageBoxRequest&) {
            return MessageBoxResponse{IDYES, false};
        });
        QTest::mouseClick(sheet.CancelButton(), Qt::LeftButton);
    }
}
