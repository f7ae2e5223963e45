// The IPTC description, credits and organization pages: what their fields take, how they
// exchange the working record, the choice lists, the keyword and category lists with their
// buttons, the undefined state of fields whose pictures differ, the bold labels, and a real
// picture edited through the pages and checked with exiftool.
#include "main/metadata/ui/IptcPages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PropertySheet.h"
#include "main/metadata/iptc/IptcData.h"
#include "main/metadata/iptc/IptcFields.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/ToolOutput.h"

namespace fs = std::filesystem;

namespace {

// The pages with their protected parts opened for the tests.
struct DescriptionPage : CIptcDescriptionPage
{
    using CIptcDescriptionPage::CIptcDescriptionPage;
    using CIptcPage::IsUndefined;
};
struct CreditsPage : CIptcCreditsPage
{
    using CIptcCreditsPage::CIptcCreditsPage;
    using CIptcPage::IsUndefined;
};

// A page over its own working and loaded records and undefined set, built and shown.
struct Host
{
    IptcFields working;
    IptcFields loaded;
    std::set<int> undefined;
    IptcPageContext context{&working, &loaded, &undefined};
    std::unique_ptr<CIptcPage> page;

    template <typename Page>
    Page* Open()
    {
        auto owned = std::make_unique<Page>(context);
        Page* result = owned.get();
        page = std::move(owned);
        page->Create();
        page->show();
        return result;
    }
    // The record as loaded from a picture: both records hold the values.
    void Set(int dataset, const std::string& value)
    {
        *working.Field(dataset) = value;
        *loaded.Field(dataset) = value;
    }
    template <typename T = QWidget>
    T* Control(int id) const
    {
        return FindControl<T>(page.get(), id);
    }
    // A field's label: its id is the field's plus 2000.
    QLabel* Label(int id) const { return Control<QLabel>(id + 2000); }
    bool Store() { return page->UpdateData(true); }
    bool Load() { return page->UpdateData(false); }
};

using PageMaker = std::function<void(Host&)>;

const PageMaker kDescription = [](Host& host) { host.Open<DescriptionPage>(); };
const PageMaker kCredits = [](Host& host) { host.Open<CreditsPage>(); };
const PageMaker kOrganization = [](Host& host) { host.Open<CIptcOrganizationPage>(); };

// One IPTC tag as exiftool reads it; a list comes as its entries joined with ", ".
std::string IptcTag(const std::string& path, const std::string& tag)
{
    return testsupport::ExifToolTag(path, "IPTC:" + tag, {"-n", "-s3"});
}

// Everything exiftool reads apart from IPTC, the file system's data and what depends on IPTC.
std::string ExifToolAllButIptc(const std::string& path)
{
    return testsupport::RunTool(
        "exiftool", {"-a", "-G1", "-b", "-j", "--IPTC:all", "--System:all", "--ExifTool:all",
                     "--Composite:all", "--File:all", "--Photoshop:IPTCDigest",
                     "--Photoshop:CurrentIPTCDigest", QString::fromStdString(path)});
}

class IptcPagesTest : public ::testing::Test
{
protected:
    testsupport::EnglishTexts english;
};

// Every text field of the three pages takes exactly the IIM length of its dataset and every
// character, the ten usually refused included; its label comes from the page's template and
// turns bold once the text differs from the picture's; the store puts the whole text back.
TEST_F(IptcPagesTest, TextFieldsTakeTheirLengthAndEveryCharacter)
{
    struct Case
    {
        const PageMaker* page;
        int id;
        int dataset;
        int length;
    };
    const Case cases[] = {
        {&kDescription, IDC_IPTC_CAPTION, kIptcCaption, 2000},
        {&kDescription, IDC_IPTC_CAPTION_WRITER, kIptcCaptionWriter, 32},
        {&kDescription, IDC_IPTC_HEADLINE, kIptcHeadline, 256},
        {&kDescription, IDC_IPTC_SPECIAL_INSTRUCTIONS, kIptcSpecialInstructions, 256},
        {&kCredits, IDC_IPTC_COPYRIGHT, kIptcCopyrightNotice, 128},
        {&kCredits, IDC_IPTC_BYLINE, kIptcByLine, 32},
        {&kCredits, IDC_IPTC_BYLINE_TITLE, kIptcByLineTitle, 32},
        {&kCredits, IDC_IPTC_CREDIT, kIptcCredit, 32},
        {&kCredits, IDC_IPTC_SOURCE, kIptcSource, 32},
        {&kCredits, IDC_IPTC_EDIT_STATUS, kIptcEditStatus, 64},
        {&kCredits, IDC_IPTC_FIXTURE, kIptcFixtureIdentifier, 32},
        {&kCredits, IDC_IPTC_PROGRAM, kIptcOriginatingProgram, 32},
        {&kOrganization, IDC_IPTC_CATEGORY, kIptcCategory, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Host host;
        const std::string start(static_cast<size_t>(c.length - 2), 'x');
        host.Set(c.dataset, start);
        (*c.page)(host);
        auto* edit = host.Control<QLineEdit>(c.id);
        QLabel* label = host.Label(c.id);
        ASSERT_TRUE(edit && label);
        EXPECT_FALSE(label->text().isEmpty());
        EXPECT_EQ(label->buddy(), edit);
        EXPECT_EQ(edit->text().toStdString(), start);
        EXPECT_FALSE(label->font().bold());

        // Two characters fill the field; the third is refused.
        QTest::keyClicks(edit, "%:\\");
        EXPECT_EQ(edit->text().size(), c.length);
        EXPECT_TRUE(label->font().bold());
        ASSERT_TRUE(host.Store());
        EXPECT_EQ(*host.working.Field(c.dataset), start + "%:");
        EXPECT_EQ(*host.loaded.Field(c.dataset), start);
    }
    // The organization page's entry fields have the lengths of a keyword and a category.
    for (const auto& [id, length] :
         {std::pair{IDC_IPTC_KEYWORD_ENTRY, 64}, std::pair{IDC_IPTC_CATEGORY_ENTRY, 32}}) {
        Host host;
        kOrganization(host);
        auto* entry = host.Control<QLineEdit>(id);
        ASSERT_TRUE(entry);
        QTest::keyClicks(entry, QString(length + 1, 'k'));
        EXPECT_EQ(entry->text(), QString(length, 'k'));
    }
}

// A text longer than its field's limit (a picture written by another program) is shown cut
// but stored whole while the user leaves the field alone.
TEST_F(IptcPagesTest, UntouchedTooLongTextIsKept)
{
    Host host;
    const std::string longHeadline(300, 'h');
    host.Set(kIptcHeadline, longHeadline);
    host.Set(kIptcCaption, "kept");
    kDescription(host);
    ASSERT_TRUE(host.Store());
    EXPECT_EQ(host.working.headline, longHeadline);
    EXPECT_FALSE(host.Label(IDC_IPTC_HEADLINE)->font().bold());
    EXPECT_TRUE(host.working.IsEqual(host.loaded));
}

// The IIM lengths are bytes of the stored UTF-8: a field takes no more non-ASCII text than
// fits them, typed or pasted, cut between characters (here the 32 bytes of the caption
// writer, "é" taking two, and the 3 of the category).
TEST_F(IptcPagesTest, FieldsLimitTheBytesOfTheirText)
{
    Host host;
    kDescription(host);
    auto* writer = host.Control<QLineEdit>(IDC_IPTC_CAPTION_WRITER);
    ASSERT_NE(writer, nullptr);
    writer->setFocus();
    for (int i = 0; i < 20; ++i)
        QTest::sendKeyEvent(QTest::Click, writer, Qt::Key_Eacute, QStringLiteral("\u00E9"),
                            Qt::NoModifier);
    ASSERT_TRUE(host.Store());
    EXPECT_EQ(host.working.captionWriter, QString(16, QChar(0xE9)).toStdString());
    EXPECT_EQ(host.working.captionWriter.size(), 32u);

    Host organization;
    kOrganization(organization);
    auto* category = organization.Control<QLineEdit>(IDC_IPTC_CATEGORY);
    ASSERT_NE(category, nullptr);
    category->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("a\u00E9b"));
    QTest::keyClick(category, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(organization.Store());
    EXPECT_EQ(organization.working.category, QStringLiteral("a\u00E9").toStdString());
}

// The choices select by the first character of their entries and keep the field while the
// user does not pick: a value the list lacks, other letter case or an empty field are never
// rewritten by merely opening the page, and a selection left from an earlier picture does
// not leak into the next. A pick stores the entry's first character (nothing for entry 0).
TEST_F(IptcPagesTest, ChoicesSelectByFirstCharacterAndKeepUntouchedValues)
{
    struct Case
    {
        int id;
        int dataset;
        std::string value;
        QString shown;  // the selected entry's text, empty for entry 0, null for none
    };
    const Case cases[] = {
        {IDC_IPTC_URGENCY, kIptcUrgency, "3", ResText(IDS_IPTC_URGENCY_3)},
        {IDC_IPTC_URGENCY, kIptcUrgency, "8", ResText(IDS_IPTC_URGENCY_8)},
        {IDC_IPTC_URGENCY, kIptcUrgency, "", QString("")},
        {IDC_IPTC_URGENCY, kIptcUrgency, "0", QString()},
        {IDC_IPTC_OBJECT_CYCLE, kIptcObjectCycle, "b", ResText(IDS_IPTC_CYCLE_BOTH)},
        {IDC_IPTC_OBJECT_CYCLE, kIptcObjectCycle, "P", ResText(IDS_IPTC_CYCLE_EVENING)},
        {IDC_IPTC_OBJECT_CYCLE, kIptcObjectCycle, "x", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Host host;
        host.Set(c.dataset, c.value);
        kCredits(host);
        auto* combo = host.Control<QComboBox>(c.id);
        ASSERT_TRUE(combo);
        EXPECT_EQ(combo->itemText(0), QString());
        if (c.shown.isNull())
            EXPECT_EQ(combo->currentIndex(), -1);
        else
            EXPECT_EQ(combo->currentText(), c.shown);
        ASSERT_TRUE(host.Store());
        EXPECT_EQ(*host.working.Field(c.dataset), c.value);
        EXPECT_FALSE(host.Label(c.id)->font().bold());
    }

    Host host;
    host.Set(kIptcUrgency, "3");
    kCredits(host);
    auto* urgency = host.Control<QComboBox>(IDC_IPTC_URGENCY);
    // The next picture holds a value the list lacks: the old selection stays on screen, the
    // value is kept.
    host.Set(kIptcUrgency, "0");
    ASSERT_TRUE(host.Load());
    ASSERT_TRUE(host.Store());
    EXPECT_EQ(host.working.urgency, "0");

    host.Set(kIptcUrgency, "3");
    ASSERT_TRUE(host.Load());
    QTest::keyClick(urgency, Qt::Key_Down);
    EXPECT_EQ(urgency->currentText(), ResText(IDS_IPTC_URGENCY_4));
    EXPECT_TRUE(host.Label(IDC_IPTC_URGENCY)->font().bold());
    ASSERT_TRUE(host.Store());
    EXPECT_EQ(host.working.urgency, "4");
    QTest::keyClick(urgency, Qt::Key_Home);
    ASSERT_TRUE(host.Store());
    EXPECT_EQ(host.working.urgency, "");
    EXPECT_TRUE(host.Label(IDC_IPTC_URGENCY)->font().bold());
}

// The keyword and category lists keep the record's order; Add and Remove work through their
// buttons, Enter in an entry field adds without ending the sheet, and entries in some
// pictures only are shown in italics.
TEST_F(IptcPagesTest, KeywordAndCategoryListsEditThroughTheirButtons)
{
    IptcFields working;
    IptcFields loaded;
    working.keywords = {"beta", "Alpha", "gamma"};
    working.supplementalCategories = {"zoo"};
    loaded.CopyFrom(working);
    CPropertySheet sheet(IDS_IPTC_SEVERAL_VALUES, nullptr);
    auto* page = new CIptcOrganizationPage(IptcPageContext{&working, &loaded, nullptr});
    sheet.AddPage(page);
    page->SetPartialEntries(kIptcKeywords, {"gamma"});
    sheet.show();
    ASSERT_TRUE(page->IsCreated());
    EXPECT_EQ(sheet.TabControl()->tabText(0), ResDialogCaption(IDD_IPTC_ORGANIZATION));
    for (int id : {IDC_IPTC_SEPARATOR_CATEGORY, IDC_IPTC_SEPARATOR_KEYWORDS,
                   IDC_IPTC_SEPARATOR_SUPPLEMENTAL})
        EXPECT_FALSE(FindControl<QLabel>(page, id)->text().isEmpty()) << id;

    auto* keywords = FindControl<QListWidget>(page, IDC_IPTC_KEYWORDS);
    auto* entry = FindControl<QLineEdit>(page, IDC_IPTC_KEYWORD_ENTRY);
    auto* add = FindControl<QPushButton>(page, IDC_IPTC_ADD_KEYWORD);
    auto* remove = FindControl<QPushButton>(page, IDC_IPTC_REMOVE_KEYWORD);
    ASSERT_TRUE(keywords && entry && add && remove);
    const auto items = [](const QListWidget* list) {
        std::vector<std::string> out;
        for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
        return out;
    };
    EXPECT_EQ(items(keywords), (std::vector<std::string>{"beta", "Alpha", "gamma"}));
    EXPECT_FALSE(keywords->item(0)->font().italic());
    EXPECT_TRUE(keywords->item(2)->font().italic());

    // Only the letter case differs: nothing is added, the entry keeps its text.
    QTest::keyClicks(entry, "alpha");
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(keywords->count(), 3);
    EXPECT_EQ(entry->text(), "alpha");
    // An empty entry adds nothing.
    entry->clear();
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(keywords->count(), 3);
    QTest::keyClicks(entry, "delta");
    QTest::mouseClick(add, Qt::LeftButton);
    // Remove with nothing selected does nothing; with a selection removes that entry.
    keywords->clearSelection();
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(items(keywords), (std::vector<std::string>{"beta", "Alpha", "gamma", "delta"}));
    keywords->item(0)->setSelected(true);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(items(keywords), (std::vector<std::string>{"Alpha", "gamma", "delta"}));

    // Enter in the category entry adds and leaves the sheet open.
    auto* categoryEntry = FindControl<QLineEdit>(page, IDC_IPTC_CATEGORY_ENTRY);
    auto* categories = FindControl<QListWidget>(page, IDC_IPTC_CATEGORIES);
    ASSERT_TRUE(categoryEntry && categories);
    categoryEntry->setFocus();
    QTest::keyClicks(categoryEntry, "animals");
    QTest::keyClick(categoryEntry, Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), 0);
    EXPECT_EQ(items(categories), (std::vector<std::string>{"zoo", "animals"}));
    categories->item(1)->setSelected(true);
    QTest::mouseClick(FindControl<QPushButton>(page, IDC_IPTC_REMOVE_CATEGORY), Qt::LeftButton);
    QTest::mouseClick(FindControl<QPushButton>(page, IDC_IPTC_ADD_CATEGORY), Qt::LeftButton);
    EXPECT_EQ(items(categories), (std::vector<std::string>{"zoo", "animals"}));

    // The record takes the lists in their order at each store; the entries stay.
    UpdateAllPages(sheet, true);
    EXPECT_EQ(working.keywords, (std::vector<std::string>{"Alpha", "gamma", "delta"}));
    EXPECT_EQ(working.supplementalCategories, (std::vector<std::string>{"zoo", "animals"}));
    RefreshAllPages(sheet);
    EXPECT_EQ(entry->text(), "delta");
    EXPECT_TRUE(keywords->item(1)->font().italic());
    page->SetPartialEntries(kIptcKeywords, {});
    EXPECT_FALSE(keywords->item(1)->font().italic());
    {
        // Closed past the question about the typed fields.
        ScopedMessageBoxResponder yes([](const MessageBoxRequest&) {
            return MessageBoxResponse{IDYES, false};
        });
        sheet.CancelButton()->click();
    }
}

// Over several pictures a field they disagree on shows empty with the hint, is left out of
// every store until the user types into it (even typing and deleting back to nothing
// defines it, and the hint goes: the field is now empty), and from then on its label is
// bold. A choice is defined by a pick, which takes its hint away too.
TEST_F(IptcPagesTest, UndefinedFieldsStayOutUntilTheUserChangesThem)
{
    const QString hint = ResText(IDS_IPTC_SEVERAL_VALUES);
    ASSERT_FALSE(hint.isEmpty());
    Host host;
    host.undefined = {kIptcCaption, kIptcHeadline};
    auto* page = host.Open<DescriptionPage>();
    auto* caption = host.Control<QLineEdit>(IDC_IPTC_CAPTION);
    auto* writer = host.Control<QLineEdit>(IDC_IPTC_CAPTION_WRITER);
    ASSERT_TRUE(caption && writer);
    EXPECT_EQ(caption->text(), "");
    EXPECT_EQ(caption->placeholderText(), hint);
    EXPECT_EQ(writer->placeholderText(), "");
    EXPECT_TRUE(page->IsUndefined(kIptcCaption));
    EXPECT_FALSE(page->IsUndefined(kIptcCaptionWriter));
    EXPECT_FALSE(host.Label(IDC_IPTC_CAPTION)->font().bold());

    // Values the record may hold for an undefined field are not overwritten by a store.
    host.working.caption = "not written";
    ASSERT_TRUE(host.Store());
    EXPECT_EQ(host.working.caption, "not written");
    EXPECT_EQ(host.undefined, (std::set<int>{kIptcCaption, kIptcHeadline}));

    QTest::keyClicks(caption, "a");
    QTest::keyClick(caption, Qt::Key_Backspace);
    EXPECT_EQ(caption->text(), "");
    EXPECT_EQ(caption->placeholderText(), "");
    EXPECT_FALSE(page->IsUndefined(kIptcCaption));
    EXPECT_TRUE(host.Label(IDC_IPTC_CAPTION)->font().bold());
    ASSERT_TRUE(host.Store());
    EXPECT_EQ(host.working.caption, "");
    EXPECT_EQ(host.undefined, (std::set<int>{kIptcHeadline}));
    ASSERT_TRUE(host.Load());
    EXPECT_EQ(caption->placeholderText(), "");
    EXPECT_TRUE(host.Label(IDC_IPTC_CAPTION)->font().bold());
    EXPECT_FALSE(host.Label(IDC_IPTC_HEADLINE)->font().bold());
    EXPECT_EQ(host.Control<QLineEdit>(IDC_IPTC_HEADLINE)->placeholderText(), hint);

    Host credits;
    credits.undefined = {kIptcUrgency};
    credits.working.urgency = "5";
    auto* creditsPage = credits.Open<CreditsPage>();
    auto* urgency = credits.Control<QComboBox>(IDC_IPTC_URGENCY);
    EXPECT_EQ(urgency->currentIndex(), -1);
    EXPECT_EQ(urgency->placeholderText(), hint);
    ASSERT_TRUE(credits.Store());
    EXPECT_EQ(credits.working.urgency, "5");
    EXPECT_TRUE(creditsPage->IsUndefined(kIptcUrgency));
    QTest::keyClick(urgency, Qt::Key_Down);
    QTest::keyClick(urgency, Qt::Key_Down);
    EXPECT_EQ(urgency->placeholderText(), "");
    EXPECT_FALSE(creditsPage->IsUndefined(kIptcUrgency));
    EXPECT_TRUE(credits.Label(IDC_IPTC_URGENCY)->font().bold());
    ASSERT_TRUE(credits.Store());
    EXPECT_EQ(credits.working.urgency, "1");
    EXPECT_TRUE(credits.undefined.empty());
}

// A label is bold exactly while its field's value differs from the picture's.
TEST_F(IptcPagesTest, LabelIsBoldWhileTheValueDiffers)
{
    Host host;
    host.Set(kIptcHeadline, "Old");
    kDescription(host);
    auto* headline = host.Control<QLineEdit>(IDC_IPTC_HEADLINE);
    QLabel* label = host.Label(IDC_IPTC_HEADLINE);
    EXPECT_FALSE(label->font().bold());
    QTest::keyClicks(headline, "x");
    EXPECT_TRUE(label->font().bold());
    QTest::keyClick(headline, Qt::Key_Backspace);
    EXPECT_FALSE(label->font().bold());
    // A value put into the record (a template, say) and shown again counts as well.
    host.working.headline = "From a template";
    ASSERT_TRUE(host.Load());
    EXPECT_TRUE(label->font().bold());
    host.working.headline = "Old";
    ASSERT_TRUE(host.Load());
    EXPECT_FALSE(label->font().bold());
}

// A real camera picture with IPTC, edited on the three pages and written back: exiftool reads
// the edits, every other IPTC field as before, and everything outside IPTC unchanged.
TEST_F(IptcPagesTest, EditsOfARealPictureReachTheFile)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_FIXTURE(testsupport::FixturePath("IPTC.jpg"));
    const fs::path folder = fs::path(testsupport::PrivateHome()) / "iptc-pages";
    fs::create_directories(folder);
    const std::string path = (folder / "IPTC.jpg").string();
    fs::copy_file(testsupport::FixturePath("IPTC.jpg"), path, fs::copy_options::overwrite_existing);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    const std::string otherBefore = ExifToolAllButIptc(path);
    const std::string pictureBefore = testsupport::JpegPictureData(path);
    const std::map<std::string, std::string> kept = {
        {"By-line", IptcTag(path, "By-line")},
        {"Credit", IptcTag(path, "Credit")},
        {"City", IptcTag(path, "City")},
        {"SupplementalCategories", IptcTag(path, "SupplementalCategories")},
        {"Writer-Editor", IptcTag(path, "Writer-Editor")},
    };
    ASSERT_EQ(IptcTag(path, "Urgency"), "8");

    CIptcData iptc;
    ASSERT_TRUE(iptc.Load(path));
    IptcFields loaded;
    IptcFields working;
    loaded.ReadFrom(iptc);
    working.CopyFrom(loaded);
    const IptcPageContext context{&working, &loaded, nullptr};
    CPropertySheet sheet(IDS_IPTC_SEVERAL_VALUES, nullptr);
    auto* description = new CIptcDescriptionPage(context);
    auto* organization = new CIptcOrganizationPage(context);
    auto* credits = new CIptcCreditsPage(context);
    sheet.AddPage(description);
    sheet.AddPage(organization);
    sheet.AddPage(credits);
    sheet.show();

    auto* caption = FindControl<QLineEdit>(description, IDC_IPTC_CAPTION);
    ASSERT_EQ(caption->text(), "A witty caption");
    caption->selectAll();
    caption->insert(QString::fromUtf8("Zwölf Äpfel"));  // as pasted
    QTest::keyClicks(caption, ": 100% \"neu\"");
    auto* headline = FindControl<QLineEdit>(description, IDC_IPTC_HEADLINE);
    headline->selectAll();
    QTest::keyClick(headline, Qt::Key_Delete);

    sheet.SetActivePage(1);
    QCoreApplication::processEvents();  // lays the page out before it is clicked
    auto* keywords = FindControl<QListWidget>(organization, IDC_IPTC_KEYWORDS);
    ASSERT_EQ(keywords->count(), 3);
    keywords->item(1)->setSelected(true);  // "Test"
    QTest::mouseClick(FindControl<QPushButton>(organization, IDC_IPTC_REMOVE_KEYWORD),
                      Qt::LeftButton);
    ASSERT_EQ(keywords->count(), 2);
    QTest::keyClicks(FindControl<QLineEdit>(organization, IDC_IPTC_KEYWORD_ENTRY), "Kingston");
    QTest::mouseClick(FindControl<QPushButton>(organization, IDC_IPTC_ADD_KEYWORD), Qt::LeftButton);

    sheet.SetActivePage(2);
    QCoreApplication::processEvents();  // lays the page out before it is clicked
    auto* urgency = FindControl<QComboBox>(credits, IDC_IPTC_URGENCY);
    ASSERT_EQ(urgency->currentText(), ResText(IDS_IPTC_URGENCY_8));
    QTest::keyClick(urgency, Qt::Key_Up);
    auto* cycle = FindControl<QComboBox>(credits, IDC_IPTC_OBJECT_CYCLE);
    QTest::keyClick(cycle, Qt::Key_End);

    UpdateAllPages(sheet, true);
    {
        // Closed past the question about the typed fields.
        ScopedMessageBoxResponder yes([](const MessageBoxRequest&) {
            return MessageBoxResponse{IDYES, false};
        });
        sheet.CancelButton()->click();
    }
    working.WriteTo(iptc);
    ASSERT_TRUE(iptc.Save());

    EXPECT_EQ(IptcTag(path, "Caption-Abstract"), "Zwölf Äpfel: 100% \"neu\"");
    EXPECT_EQ(IptcTag(path, "Headline"), "");
    EXPECT_EQ(IptcTag(path, "Keywords"), "ExifTool, IPTC, Kingston");
    EXPECT_EQ(IptcTag(path, "Urgency"), "7");
    EXPECT_EQ(IptcTag(path, "ObjectCycle"), "b");
    for (const auto& [tag, value] : kept) EXPECT_EQ(IptcTag(path, tag), value) << tag;
    EXPECT_EQ(ExifToolAllButIptc(path), otherBefore);
    EXPECT_EQ(testsupport::JpegPictureData(path), pictureBefore);
}

}  // namespace
