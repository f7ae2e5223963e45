// The image browser page and the external editors page of the preferences: every setting from
// its control to the hive and back, the start folder (its controls, the folder picker and the
// folders that are refused), the editor list edited through the page's buttons, and what the
// sheet writes when the pages were or were not opened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/browser/ui/BrowserPages.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/core/ui/tests/PageTestSupport.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

using pagetest::Messages;

// The section the pages store their settings in; the tests must use the same one to read back what
// the pages wrote.
constexpr char kPagesSection[] = "Image Browser";

// Answers the next modal window (a file or folder picker) as the user does, once the click
// that opens it has been given.
void OnNextPicker(std::function<void(QFileDialog&)> answer)
{
    // Call this before the click. The click blocks inside the picker's own event loop, and the
    // zero timer fires in that loop, when the picker is the active modal window. The answer is
    // copied into the timer's lambda because this function returns first. Answers may capture a
    // test's locals by reference, since the click does not return until the picker closes.
    QTimer::singleShot(0, [answer] {
        auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        answer(*picker);
    });
}

void Click(const QWidget& page, int id)
{
    // A failed assertion leaves just this helper, and the test goes on. The enabled check matters
    // because click() does nothing on a disabled button, which would otherwise pass unnoticed.
    auto* button = FindControl<QAbstractButton>(&page, id);
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->isEnabled()) << id;
    button->click();
}

// Starts each test with empty settings and an empty folder of its own, and gives helpers to read
// the hive directly, past the pages.
class BrowserPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        root = testsupport::PrivateHome() + "/browser-pages";
        // Removes what an interrupted run may have left, so that a test does not find old files.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override
    {
        // Registered pages are kept outside the fixture, so they are cleared here or the next test
        // would still find them.
        ClearPreferencePages();
        fs::remove_all(root);
    }

    // Tells a value that was written from one that is absent, which a read with a default cannot
    // do. It serves for strings and flags too, as just the result of the lookup is used.
    bool Stored(const std::string& key) const
    {
        std::string bytes;
        return app.GetProfileBinary(kPagesSection, key, bytes);
    }

    // A file of that name in the test folder, a program the user may run or a plain file.
    std::string MakeFile(const std::string& name, bool executable)
    {
        const std::string path = root + "/" + name;
        // The stream closes at the end of this statement, so the script is complete before its
        // mode is set. The mode is what separates a program from a plain file here.
        std::ofstream(path) << "#!/bin/sh\nexit 0\n";
        ::chmod(path.c_str(), executable ? 0755 : 0644);
        return path;
    }

    void StoreEditors(const std::vector<std::string>& programs)
    {
        for (size_t i = 0; i < programs.size(); ++i)
            app.WriteProfileStdString(kPagesSection, "Image Editor " + std::to_string(i),
                                      programs[i]);
    }
    // Reads the list from number 0 and stops at the first missing one. With 0, 1 and 3 stored it
    // gives two programs.
    std::vector<std::string> StoredEditors() const
    {
        std::vector<std::string> programs;
        for (int i = 0; Stored("Image Editor " + std::to_string(i)); ++i)
            programs.push_back(
                app.GetProfileStdString(kPagesSection, "Image Editor " + std::to_string(i), ""));
        return programs;
    }

    testsupport::EnglishTexts english;
    CqvApp app;
    std::string root;
};

// ---------------------------------------------------------------------------------------------
// The browser page

// One bound control: the key, the control, what a first start shows, and the other value the
// user puts in.
struct BoundControl
{
    const char* key;
    int control;
    enum Kind
    {
        Check,
        Combo
    } kind;
    int shownByDefault;
    int entered;
};

// Gives a check box as 0 or 1 and a combo box as its index, so one number in the table can be
// compared with either.
int Shown(const CBrowserPage& page, const BoundControl& row)
{
    if (row.kind == BoundControl::Check)
        return FindControl<QCheckBox>(&page, row.control)->isChecked() ? 1 : 0;
    return FindControl<QComboBox>(&page, row.control)->currentIndex();
}

void Enter(CBrowserPage& page, const BoundControl& row)
{
    if (row.kind == BoundControl::Check) {
        auto* box = FindControl<QCheckBox>(&page, row.control);
        // A click toggles the box, so it is given just when the box is not yet as wanted.
        if (box->isChecked() != (row.entered != 0)) box->click();
        return;
    }
    auto* combo = FindControl<QComboBox>(&page, row.control);
    combo->setCurrentIndex(row.entered);
    // Setting the index from code does not send activated, which Qt keeps for a choice by the
    // user, so it is sent by hand.
    emit combo->activated(row.entered);
}

// The entered value differs from the default in every row, so a page that ignored the control
// could not pass. "Show What" has two rows because it has three choices: from its default 1 it
// goes once to 2 and once to 0.
const std::vector<BoundControl> kBoundControls = {
    {"Show Filenames", CBrowserPage::IDC_SHOW_FILENAMES, BoundControl::Check, 1, 0},
    {"Use Exif Thumbnail", CBrowserPage::IDC_USE_EXIF_THUMBNAIL, BoundControl::Check, 1, 0},
    {"Cache Thumbnails", CBrowserPage::IDC_CACHE_THUMBNAILS, BoundControl::Check, 1, 0},
    {"Automatic Preview", CBrowserPage::IDC_AUTOMATIC_PREVIEW, BoundControl::Check, 0, 1},
    {"Automatic Album", CBrowserPage::IDC_AUTOMATIC_ALBUM, BoundControl::Check, 1, 0},
    {"Show What", CBrowserPage::IDC_SHOW_WHAT, BoundControl::Combo, 1, 2},
    {"Show What", CBrowserPage::IDC_SHOW_WHAT, BoundControl::Combo, 1, 0},
    {"Show Tooltips", CBrowserPage::IDC_SHOW_TOOLTIPS, BoundControl::Check, 1, 0},
    {"Enlarge Small Thumbnails", CBrowserPage::IDC_ENLARGE_SMALL, BoundControl::Check, 0, 1},
    {"Framed Thumbnails", CBrowserPage::IDC_FRAMED_THUMBNAILS, BoundControl::Check, 1, 0},
};

TEST_F(BrowserPagesTest, EveryBrowserSettingGoesFromItsControlToTheHiveAndBack)
{
    for (const BoundControl& row : kBoundControls) {
        SCOPED_TRACE(std::string(row.key) + " " + std::to_string(row.entered));
        // Emptied for each row, so that the value entered for the row before does not count as a
        // default here.
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        {
            // The first page is gone before the hive is read, so the second page below can have
            // its value just from there.
            CBrowserPage page;
            EXPECT_EQ(Shown(page, row), row.shownByDefault);
            Enter(page, row);
            ASSERT_TRUE(page.Validate());
            page.OnOK();
        }
        // 99 is a value no row uses, so a setting that was not written fails the comparison.
        EXPECT_EQ(int(app.GetProfileInt(kPagesSection, row.key, 99)), row.entered);
        // Every other setting of the page is written with what the browser takes by default.
        for (const BoundControl& other : kBoundControls) {
            // Compares the key and not the row: the other "Show What" row expects the default 1
            // under a key that now holds the entered value.
            if (std::string(other.key) == row.key) continue;
            EXPECT_EQ(int(app.GetProfileInt(kPagesSection, other.key, 99)), other.shownByDefault)
                << other.key;
        }
        // The start folder has radio buttons instead of one bound control, so it is checked apart:
        // untouched, it is written as 0.
        EXPECT_EQ(app.GetProfileInt(kPagesSection, "Start Folder", 99), 0u);
        CBrowserPage again;
        EXPECT_EQ(Shown(again, row), row.entered);
    }
}

TEST_F(BrowserPagesTest, TheBrowserPageShowsItsTextsAndKeepsTheHiddenSetting)
{
    app.WriteProfileBool(kPagesSection, "Yellow Background", true);
    CBrowserPage page;
    // The page has to be shown, or isVisible() below would be false for every control and prove
    // nothing about the hidden one.
    page.show();
    for (QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
        if (ControlId(button) == CBrowserPage::IDC_BROWSE_START_FOLDER) {
            // The folder button is a picture with a tip.
            EXPECT_FALSE(button->icon().isNull());
            EXPECT_FALSE(button->toolTip().isEmpty());
        } else {
            EXPECT_FALSE(button->text().isEmpty()) << ControlId(button);
        }
    }
    for (QLabel* label : page.findChildren<QLabel*>()) {
        // A label without a control number is not one of the page's own texts, so it may be empty.
        if (ControlId(label) <= 0) continue;
        EXPECT_FALSE(label->text().isEmpty()) << ControlId(label);
    }
    auto* showWhat = FindControl<QComboBox>(&page, CBrowserPage::IDC_SHOW_WHAT);
    ASSERT_EQ(showWhat->count(), 3);
    EXPECT_EQ(showWhat->itemText(0), "Pictures only");
    EXPECT_EQ(showWhat->itemText(1), "Pictures and movies");
    EXPECT_EQ(showWhat->itemText(2), "All files");

    auto* yellow = FindControl<QCheckBox>(&page, CBrowserPage::IDC_YELLOW_BACKGROUND);
    // The box is hidden but still loaded and saved: the true stored above must come through OK,
    // although the user cannot see it.
    EXPECT_FALSE(yellow->isVisible());
    ASSERT_TRUE(page.Validate());
    page.OnOK();
    EXPECT_TRUE(app.GetProfileBool(kPagesSection, "Yellow Background", false));
}

TEST_F(BrowserPagesTest, StoredValuesTheBrowserDoesNotKnowAreShownAsWhatItMakesOfThem)
{
    // The browser lists pictures only for any other "Show What", and starts in a folder of
    // its own choosing for any "Start Folder" but 1.
    app.WriteProfileInt(kPagesSection, "Show What", 7);
    app.WriteProfileInt(kPagesSection, "Start Folder", 3);
    CBrowserPage page;
    EXPECT_EQ(FindControl<QComboBox>(&page, CBrowserPage::IDC_SHOW_WHAT)->currentIndex(), 0);
    EXPECT_TRUE(FindControl<QRadioButton>(&page, CBrowserPage::IDC_START_LAST_FOLDER)->isChecked());
    ASSERT_TRUE(page.Validate());
    page.OnOK();
    EXPECT_EQ(app.GetProfileInt(kPagesSection, "Show What", 99), 0u);
    EXPECT_EQ(app.GetProfileInt(kPagesSection, "Start Folder", 99), 0u);
}

TEST_F(BrowserPagesTest, TheStartFolderRadiosEnableThePathAndTheFolderPickerFillsIt)
{
    const std::string chosen = root + "/Holidays";
    fs::create_directories(chosen);
    CBrowserPage page;
    auto* path = FindControl<CFilenameEdit>(&page, CBrowserPage::IDC_START_FOLDER_NAME);
    auto* browse = FindControl<QPushButton>(&page, CBrowserPage::IDC_BROWSE_START_FOLDER);
    ASSERT_NE(path, nullptr);
    ASSERT_NE(browse, nullptr);
    // A first start uses the last folder, so the path and its button are off until the other radio
    // button is chosen.
    EXPECT_FALSE(path->isEnabled());
    EXPECT_FALSE(browse->isEnabled());

    Click(page, CBrowserPage::IDC_START_THIS_FOLDER);
    EXPECT_TRUE(path->isEnabled());
    EXPECT_TRUE(browse->isEnabled());
    Click(page, CBrowserPage::IDC_START_LAST_FOLDER);
    EXPECT_FALSE(path->isEnabled());
    EXPECT_FALSE(browse->isEnabled());
    Click(page, CBrowserPage::IDC_START_THIS_FOLDER);

    // A choice not yet saved stays as it was while the picker runs; a cancelled picker
    // changes nothing.
    Click(page, CBrowserPage::IDC_SHOW_FILENAMES);
    // The answer is set up before the click, because the click returns just when the picker has
    // closed.
    OnNextPicker([](QFileDialog& picker) { picker.reject(); });
    Click(page, CBrowserPage::IDC_BROWSE_START_FOLDER);
    EXPECT_EQ(path->GetPath(), "");
    OnNextPicker([&](QFileDialog& picker) {
        picker.setDirectory(QString::fromStdString(chosen));
        // QFileDialog's accept is protected, so it is called by name as a slot.
        QMetaObject::invokeMethod(&picker, "accept");
    });
    Click(page, CBrowserPage::IDC_BROWSE_START_FOLDER);
    // The picked folder is shown with a closing slash, which is also how it is stored below.
    EXPECT_EQ(path->GetPath(), chosen + "/");
    // Still off from the click made before the two pickers: running a picker did not load the page
    // again from the hive.
    EXPECT_FALSE(FindControl<QCheckBox>(&page, CBrowserPage::IDC_SHOW_FILENAMES)->isChecked());
    EXPECT_TRUE(FindControl<QRadioButton>(&page, CBrowserPage::IDC_START_THIS_FOLDER)->isChecked());

    ASSERT_TRUE(page.Validate());
    page.OnOK();
    EXPECT_EQ(app.GetProfileInt(kPagesSection, "Start Folder", 99), 1u);
    EXPECT_EQ(app.GetProfileStdString(kPagesSection, "Start Folder Name", ""), chosen + "/");
    EXPECT_FALSE(app.GetProfileBool(kPagesSection, "Show Filenames", true));

    // A new page reads the stored 1 and enables the path without a click on the radio button.
    CBrowserPage again;
    EXPECT_TRUE(FindControl<QWidget>(&again, CBrowserPage::IDC_START_FOLDER_NAME)->isEnabled());
    EXPECT_EQ(FindControl<CFilenameEdit>(&again, CBrowserPage::IDC_START_FOLDER_NAME)->GetPath(),
              chosen + "/");
}

// Runs the same steps for a folder stored earlier and for one entered on the page. A missing
// folder is refused just when it was entered now and is in use; an empty name is refused even when
// it was stored.
TEST_F(BrowserPagesTest, AStartFolderTheBrowserCannotOpenIsRefusedAndNothingIsWritten)
{
    const std::string gone = root + "/Gone/";
    const std::string there = root + "/There/";
    fs::create_directories(there);
    struct Case
    {
        int startFolder;
        std::string name;
        bool typed;  // chosen on the page, else stored before
        bool accepted;
        const char* message;  // part of the message shown
    };
    const std::vector<Case> cases = {
        {1, "", false, false, "Choose the folder"},
        {1, gone, true, false, "does not exist"},
        {1, there, true, true, nullptr},
        // A stored folder missing now (its disk unplugged) does not hold the sheet while the
        // user changes something else.
        {1, gone, false, true, nullptr},
        // The folder is not used, so it is kept as it is.
        {0, gone, false, true, nullptr},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.startFolder);
        SCOPED_TRACE(row.name);
        SCOPED_TRACE(row.typed);
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        // Stored values go in before the page is made, since the page takes them as it is built.
        // Typed ones are entered on the page afterwards.
        if (!row.typed) {
            app.WriteProfileInt(kPagesSection, "Start Folder", row.startFolder);
            app.WriteProfileStdString(kPagesSection, "Start Folder Name", row.name);
        }
        CBrowserPage page;
        if (row.typed) {
            Click(page, CBrowserPage::IDC_START_THIS_FOLDER);
            FindControl<CFilenameEdit>(&page, CBrowserPage::IDC_START_FOLDER_NAME)
                ->SetPath(row.name);
        }
        // An unrelated change that acts as the witness: the box is on by default, so the click
        // turns it off, and the hive shows afterwards whether the page wrote anything.
        Click(page, CBrowserPage::IDC_SHOW_TOOLTIPS);
        Messages messages;
        EXPECT_EQ(page.Validate(), row.accepted);
        // OK is called even after a refused check, to show that the page makes the check itself
        // and does not rely on the caller having stopped.
        page.OnOK();
        if (row.accepted) {
            EXPECT_TRUE(messages.texts.empty());
            EXPECT_FALSE(app.GetProfileBool(kPagesSection, "Show Tooltips", true));
            // The name is kept as given, also for the missing folder that start folder 0 does not
            // use. The "?" would show a value that was not written.
            EXPECT_EQ(app.GetProfileStdString(kPagesSection, "Start Folder Name", "?"), row.name);
            continue;
        }
        // Told twice (the check and OK), and not one value was written.
        ASSERT_EQ(messages.texts.size(), 2u);
        EXPECT_NE(messages.texts[0].find(row.message), std::string::npos) << messages.texts[0];
        // An empty text is found in any message, so looking for it would prove nothing.
        if (!row.name.empty()) {
            EXPECT_NE(messages.texts[0].find(row.name), std::string::npos);
        }
        EXPECT_FALSE(Stored("Show Tooltips"));
        // This box was not touched, but a successful OK writes it too, so its absence shows that
        // the refusal came before the first write.
        EXPECT_FALSE(Stored("Show Filenames"));
    }
}

// ---------------------------------------------------------------------------------------------
// The editors page

QTreeWidget* List(const CEditorsPage& page)
{
    return FindControl<QTreeWidget>(&page, CEditorsPage::IDC_EDITOR_LIST);
}

// The paths the list shows, top to bottom.
std::vector<std::string> ListedPaths(const CEditorsPage& page)
{
    std::vector<std::string> paths;
    QTreeWidget* list = List(page);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        paths.push_back(list->topLevelItem(i)->text(1).toStdString());
    return paths;
}

// The row of the first selected item, or -1 when nothing is selected.
int SelectedRow(const CEditorsPage& page)
{
    const QList<QTreeWidgetItem*> selected = List(page)->selectedItems();
    return selected.isEmpty() ? -1 : List(page)->indexOfTopLevelItem(selected.front());
}

void SelectRow(const CEditorsPage& page, int row)
{
    QTreeWidget* list = List(page);
    // Clears the selection but not Qt's current item. With row -1 the page therefore has nothing
    // selected even if an item is still current, and its buttons must go by the selection.
    list->clearSelection();
    if (row < 0) return;
    list->setCurrentItem(list->topLevelItem(row));
    list->topLevelItem(row)->setSelected(true);
}

// Adds through the Add button, picking that file in the program picker.
void AddThroughPicker(const CEditorsPage& page, const std::string& program)
{
    // The program is copied because the answer runs later, from the timer. The last filter is the
    // one for all files, so the same helper can pick the plain file that the page has to refuse.
    OnNextPicker([program](QFileDialog& picker) {
        picker.selectNameFilter(picker.nameFilters().back());
        picker.selectFile(QString::fromStdString(program));
        QMetaObject::invokeMethod(&picker, "accept");
    });
    Click(page, CEditorsPage::IDC_ADD_EDITOR);
}

TEST_F(BrowserPagesTest, EditorsAreAddedThroughTheProgramPickerAndStoredFromNumberZero)
{
    const std::string gimp = MakeFile("gimp", true);
    const std::string notes = MakeFile("notes.txt", false);
    CEditorsPage page;
    page.show();
    QTreeWidget* list = List(page);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(list->headerItem()->text(0), "Editor");
    EXPECT_EQ(list->headerItem()->text(1), "File");
    EXPECT_FALSE(FindControl<QPushButton>(&page, CEditorsPage::IDC_MOVE_UP)->icon().isNull());
    EXPECT_FALSE(FindControl<QPushButton>(&page, CEditorsPage::IDC_MOVE_DOWN)->icon().isNull());

    // The picker offers programs first, then every file; cancelling it adds nothing.
    QStringList filters;
    // The filters are copied out inside the answer, since the picker is gone once the click
    // returns.
    OnNextPicker([&](QFileDialog& picker) {
        filters = picker.nameFilters();
        picker.reject();
    });
    Click(page, CEditorsPage::IDC_ADD_EDITOR);
    EXPECT_EQ(filters, (QStringList{"Programs (*)", "All files (*)"}));
    EXPECT_EQ(list->topLevelItemCount(), 0);

    // A file the user may not run is refused with a message.
    {
        Messages messages;
        // The picker accepts the file, and the page then refuses it: the message names the path
        // and the list stays empty.
        AddThroughPicker(page, notes);
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_NE(messages.texts[0].find(notes), std::string::npos);
        EXPECT_EQ(list->topLevelItemCount(), 0);
    }

    AddThroughPicker(page, gimp);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    QTreeWidgetItem* item = list->topLevelItem(0);
    EXPECT_EQ(item->text(0), "gimp");
    EXPECT_EQ(item->text(1).toStdString(), gimp);
    // The item carries the editor's number, which is its key in Editors(). The first editor gets
    // 0.
    EXPECT_EQ(item->data(0, Qt::UserRole).toInt(), 0);
    EXPECT_FALSE(item->icon(0).isNull());
    EXPECT_TRUE(item->isSelected());
    EXPECT_EQ(list->currentItem(), item);
    EXPECT_EQ(page.Editors(), (std::map<int, std::string>{{0, gimp}}));

    page.OnOK();
    EXPECT_EQ(StoredEditors(), (std::vector<std::string>{gimp}));
}

TEST_F(BrowserPagesTest, RemoveAndMoveFollowTheListAndOkStoresExactlyWhatRemains)
{
    const std::string a = MakeFile("alpha", true);
    const std::string b = MakeFile("beta", true);
    const std::string c = MakeFile("gamma", true);
    // A program that has since gone stays listed, with the generic program icon.
    const std::string gone = root + "/gone-editor";

    // One click and what the list must show after it. A removal leaves nothing selected, while a
    // moved row stays selected at its new place.
    struct Step
    {
        int select;  // the row selected before the click, -1 none
        int button;
        std::vector<std::string> listed;
        int selectedAfter;
    };
    // The steps build on one another within a case, and stored is the list expected in the hive
    // after OK.
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> stored;
    };
    const int up = CEditorsPage::IDC_MOVE_UP, down = CEditorsPage::IDC_MOVE_DOWN,
              remove = CEditorsPage::IDC_REMOVE_EDITOR;
    // In the last case the numbers 0 to 3 stand for alpha, beta, gamma and the gone one. Removing
    // row 1 leaves alpha and gamma as neighbours, so moving row 0 down must swap those two.
    // Removing row 2 then takes the gone one, and gamma, alpha are stored as 0 and 1.
    const std::vector<Case> cases = {
        {"remove the middle one", {{1, remove, {a, c, gone}, -1}}, {a, c, gone}},
        {"top up and bottom down change nothing",
         {{0, up, {a, b, c, gone}, 0}, {3, down, {a, b, c, gone}, 3}},
         {a, b, c, gone}},
        {"nothing selected changes nothing",
         {{-1, up, {a, b, c, gone}, -1},
          {-1, down, {a, b, c, gone}, -1},
          {-1, remove, {a, b, c, gone}, -1}},
         {a, b, c, gone}},
        {"move up, then down twice",
         {{2, up, {a, c, b, gone}, 1},
          {0, down, {c, a, b, gone}, 1},
          {1, down, {c, b, a, gone}, 2}},
         {c, b, a, gone}},
        {"remove, then move across the gap",
         {{1, remove, {a, c, gone}, -1}, {0, down, {c, a, gone}, 1}, {2, remove, {c, a}, -1}},
         {c, a}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        // The hive was just emptied, so every case starts from the same four editors, numbered 0
        // to 3.
        StoreEditors({a, b, c, gone});
        CEditorsPage page;
        page.show();
        ASSERT_EQ(ListedPaths(page), (std::vector<std::string>{a, b, c, gone}));
        EXPECT_FALSE(List(page)->topLevelItem(3)->icon(0).isNull());
        for (const Step& step : row.steps) {
            SelectRow(page, step.select);
            // Clicked directly and not through the Click helper, which fails on a disabled button.
            // On a disabled button click() does nothing, so the steps that change nothing hold
            // whether or not the page turns the button off.
            FindControl<QPushButton>(&page, step.button)->click();
            EXPECT_EQ(ListedPaths(page), step.listed);
            EXPECT_EQ(SelectedRow(page), step.selectedAfter);
        }
        page.OnOK();
        // The remaining editors are numbered anew from 0 without gaps. After one of four is
        // removed they stand at 0, 1 and 2, and number 3 must be gone, or a reader would take the
        // old last entry as a fourth.
        EXPECT_EQ(StoredEditors(), row.stored);
        // The value after the last one is gone; any further ones are never read.
        EXPECT_FALSE(Stored("Image Editor " + std::to_string(row.stored.size())));
        // A fresh page must read back the same list in the same order.
        CEditorsPage again;
        EXPECT_EQ(ListedPaths(again), row.stored);
    }
}

TEST_F(BrowserPagesTest, AnAddedEditorFollowsTheLargestNumber)
{
    const std::string a = MakeFile("alpha", true);
    const std::string b = MakeFile("beta", true);
    const std::string c = MakeFile("gamma", true);
    StoreEditors({a, b});
    CEditorsPage page;
    SelectRow(page, 0);
    Click(page, CEditorsPage::IDC_REMOVE_EDITOR);
    AddThroughPicker(page, c);
    // Number 0 was freed by the removal but is not used again: beta keeps 1, and the new editor
    // gets the largest number plus one, 2. So it stands last in the list. OK then stores them as 0
    // and 1.
    EXPECT_EQ(page.Editors(), (std::map<int, std::string>{{1, b}, {2, c}}));
    EXPECT_EQ(ListedPaths(page), (std::vector<std::string>{b, c}));
    EXPECT_EQ(SelectedRow(page), 1);
    page.OnOK();
    EXPECT_EQ(StoredEditors(), (std::vector<std::string>{b, c}));
}

// ---------------------------------------------------------------------------------------------
// Both pages in the sheet

class BrowserPagesSheetTest : public BrowserPagesTest
{
protected:
    // Registers factories and not pages, so the sheet can build a page when it is needed. Old
    // registrations are cleared first, so the sheet holds just these two, with the editors page
    // placed under the browser page.
    void SetUp() override
    {
        BrowserPagesTest::SetUp();
        ClearPreferencePages();
        RegisterPreferencePage(
            PrefsPage::Browser, IDS_PREFS_BROWSER_PAGE,
            [] { return std::make_unique<CBrowserPage>(); }, 1);
        RegisterPreferencePage(
            PrefsPage::Editors, IDS_PREFS_EDITORS_PAGE,
            [] { return std::make_unique<CEditorsPage>(); }, 2, PrefsPage::Browser);
    }

    // Null when the window is another kind of dialog; the driver steps then return false instead
    // of touching it.
    static CSAPrefsDialog* Sheet(QWidget* window) { return qobject_cast<CSAPrefsDialog*>(window); }
};

TEST_F(BrowserPagesSheetTest, OkWithoutVisitingTheEditorsLeavesTheirStoredListAlone)
{
    // An old single editor value and a list that ends early: a page that loaded them would
    // move the old value and shorten the list.
    app.WriteProfileStdString(kPagesSection, "Image Editor", "/opt/old/editor");
    // Numbers 0 and 1 are stored here and 3 below, so 2 is missing. StoredEditors stops at the
    // gap, and the last value needs its own check at the end.
    StoreEditors({"/usr/bin/a", "/usr/bin/b"});
    app.WriteProfileStdString(kPagesSection, "Image Editor 3", "/usr/bin/d");

    // The driver is set up before ShowPreferences, which blocks until the sheet closes. The step
    // runs meanwhile, so it may use the test's locals by reference.
    ModalDialogDriver driver({[&](QWidget* window) {
        CSAPrefsDialog* sheet = Sheet(window);
        if (!sheet) return false;
        // The sheet opens on the browser page, and the step does not select the editors page.
        EXPECT_EQ(sheet->CurrentPage(), sheet->BuiltPage(PrefsPage::Browser));
        Click(*sheet->CurrentPage(), CBrowserPage::IDC_ENLARGE_SMALL);
        Click(*sheet, IDOK);
        return true;
    }});
    // True means that the sheet was closed with OK.
    EXPECT_TRUE(ShowPreferences(1, nullptr));
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_TRUE(app.GetProfileBool(kPagesSection, "Enlarge Small Thumbnails", false));
    EXPECT_EQ(app.GetProfileStdString(kPagesSection, "Image Editor", ""), "/opt/old/editor");
    EXPECT_EQ(StoredEditors(), (std::vector<std::string>{"/usr/bin/a", "/usr/bin/b"}));
    EXPECT_EQ(app.GetProfileStdString(kPagesSection, "Image Editor 3", ""), "/usr/bin/d");
}

// The start folder typed into its field, as the user meets it in the sheet: the field shows the
// whole path while it is edited, takes what is typed (a folder chosen before with the picker
// included), and OK stores the typed folder.
TEST_F(BrowserPagesSheetTest, AStartFolderTypedIntoItsFieldIsStored)
{
    const std::string typed = root + "/Typed by hand";
    fs::create_directories(typed);
    // With start folder 1 stored, the field is enabled from the start and can take the focus.
    app.WriteProfileInt(kPagesSection, "Start Folder", 1);
    app.WriteProfileStdString(kPagesSection, "Start Folder Name", root + "/");
    // Filled inside the step and checked after it, because the field is gone once the sheet has
    // closed.
    std::string shownWhileEditing, pathAfterTab;
    ModalDialogDriver driver({[&](QWidget* window) {
        CSAPrefsDialog* sheet = Sheet(window);
        if (!sheet) return false;
        EXPECT_TRUE(sheet->SelectPage(PrefsPage::Browser));
        auto* field =
            FindControl<CFilenameEdit>(sheet->CurrentPage(), CBrowserPage::IDC_START_FOLDER_NAME);
        // A widget gets the keyboard focus just in the active window, so the sheet is made active
        // before the field asks for it.
        QApplication::setActiveWindow(sheet);
        field->setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(field->hasFocus());
        shownWhileEditing = field->text().toStdString();
        // Selects the whole old path, so the typed text replaces it instead of being added to it.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QString::fromStdString(typed));
        // Tab moves the focus away and so ends the editing before the path is read and OK is
        // clicked.
        QTest::keyClick(field, Qt::Key_Tab);
        pathAfterTab = field->GetPath();
        Click(*sheet, IDOK);
        return true;
    }});
    EXPECT_TRUE(ShowPreferences(1, nullptr));
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_EQ(shownWhileEditing, root + "/");
    // A typed path is kept as typed, without the closing slash that the picker adds.
    EXPECT_EQ(pathAfterTab, typed);
    EXPECT_EQ(app.GetProfileStdString(kPagesSection, "Start Folder Name", ""), typed);
}

TEST_F(BrowserPagesSheetTest, AMissingStartFolderKeepsTheSheetOpenAndNoPageWrites)
{
    const std::string editor = MakeFile("krita", true);
    Messages messages;
    ModalDialogDriver driver({[&](QWidget* window) {
        CSAPrefsDialog* sheet = Sheet(window);
        if (!sheet) return false;
        // The editors page first: it adds one, then the browser page has a change too.
        EXPECT_TRUE(sheet->SelectPage(PrefsPage::Editors));
        // The cast relies on the editors page having just been selected.
        AddThroughPicker(*static_cast<CEditorsPage*>(sheet->CurrentPage()), editor);
        EXPECT_TRUE(sheet->SelectPage(PrefsPage::Browser));
        Click(*sheet->CurrentPage(), CBrowserPage::IDC_CACHE_THUMBNAILS);
        // A start folder that is not there.
        Click(*sheet->CurrentPage(), CBrowserPage::IDC_START_THIS_FOLDER);
        FindControl<CFilenameEdit>(sheet->CurrentPage(), CBrowserPage::IDC_START_FOLDER_NAME)
            ->SetPath(root + "/Unplugged/");
        // The browser page's check fails, so the sheet must not let the editors page write either,
        // although that page has nothing wrong.
        Click(*sheet, IDOK);
        // Still open on the browser page, with the reason shown.
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->CurrentPage(), sheet->BuiltPage(PrefsPage::Browser));
        // One message and not two: the sheet stopped after the check and did not go on to the
        // page's OK, which would have told the user again.
        EXPECT_EQ(messages.texts.size(), 1u);
        // The sheet is still open, so it has to be closed here, or ShowPreferences would not
        // return. Cancel makes it return false.
        Click(*sheet, IDCANCEL);
        return true;
    }});
    EXPECT_FALSE(ShowPreferences(2, nullptr));
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_FALSE(Stored("Cache Thumbnails"));
    // The added editor was dropped with the cancelled sheet, which is why the second run adds it
    // again.
    EXPECT_FALSE(Stored("Image Editor 0"));

    // The user chooses a folder that is there: now both pages write.
    ModalDialogDriver again({[&](QWidget* window) {
        CSAPrefsDialog* sheet = Sheet(window);
        if (!sheet) return false;
        EXPECT_TRUE(sheet->SelectPage(PrefsPage::Editors));
        AddThroughPicker(*static_cast<CEditorsPage*>(sheet->CurrentPage()), editor);
        EXPECT_TRUE(sheet->SelectPage(PrefsPage::Browser));
        Click(*sheet->CurrentPage(), CBrowserPage::IDC_START_THIS_FOLDER);
        FindControl<CFilenameEdit>(sheet->CurrentPage(), CBrowserPage::IDC_START_FOLDER_NAME)
            ->SetPath(root + "/");
        Click(*sheet, IDOK);
        return true;
    }});
    EXPECT_TRUE(ShowPreferences(1, nullptr));
    EXPECT_EQ(app.GetProfileInt(kPagesSection, "Start Folder", 99), 1u);
    // Exactly one editor, so the cancelled first attempt left nothing behind in the hive.
    EXPECT_EQ(StoredEditors(), (std::vector<std::string>{editor}));
}

}  // namespace
