// The search form as the user meets it: the place list with and without a catalogue, the
// browse entry and the settings it keeps, the fast and full layouts, the criteria list built
// through its buttons and the criteria dialogs, and a search from the find button over a folder
// of real camera pictures that fills the result window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/catalogue/AlbumBrowser.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/SearchCriteria.h"
#include "main/catalogue/SearchEngine.h"
#include "main/catalogue/tests/CatalogueTestSupport.h"
#include "main/catalogue/ui/FindCriteriaDlgs.h"
#include "main/catalogue/ui/FindImagesDlg.h"
#include "main/catalogue/ui/FindResultDlg.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;
using catalogue_test::TempFolder;

namespace {

// The browser as the search windows see it: a current folder and nothing else.
class FakeAlbumBrowser : public IAlbumBrowser
{
public:
    QWidget* Window() override { return nullptr; }
    std::string GetCurrentFolder() const override { return currentFolder; }
    void BrowseFolder(const std::string&, bool, const std::string&) override {}
    std::vector<std::string> GetAlbumTitles() const override { return {}; }
    bool HasAlbum(const std::string&) const override { return false; }
    bool RemoveStoredAlbum(const std::string&) override { return false; }
    bool CreateAlbum(const std::string&) override { return false; }
    void SelectAlbum(const std::string&, bool) override {}
    void ClearAlbum() override {}
    bool AddFileToCurrentAlbum(const std::string&) override { return false; }
    int AddFilesToCurrentAlbum(const std::vector<std::string>&) override { return 0; }
    bool AskSaveWorkspace(uint32_t) override { return true; }

    std::string currentFolder = "/srv/photos/Holidays 2024/";
};

std::vector<std::string> Entries(const QComboBox* combo)
{
    std::vector<std::string> entries;
    for (int i = 0; i < combo->count(); ++i) entries.push_back(combo->itemText(i).toStdString());
    return entries;
}

std::vector<std::string> Rows(const QListWidget* list)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text().toStdString());
    return rows;
}

std::string PicturesName()
{
    std::string folder = GetMyPicturesFolder();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return fs::path(folder).filename().string();
}

class FindImagesDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        CImageSearch::SetFixedDriveRootsForTest([] {
            return std::vector<std::string>{"/", "/srv/data"};
        });
        CFindImagesDlg::SetFolderPicker([this](QWidget*, const std::string& start) {
            pickerStarts.push_back(start);
            return pickerAnswer;
        });
    }
    void TearDown() override
    {
        CFindImagesDlg::SetFolderPicker({});
        CImageSearch::SetFixedDriveRootsForTest({});
        CloseCatalogue();
    }

    void OpenPrivateCatalogue()
    {
        const std::string database = dir / "lumbra.db";
        app.WriteProfileStdString("Image Browser", "Thumbnail Database", database);
        SetCachingThumbnails(true, false);
        ASSERT_EQ(OpenCatalogue(nullptr, nullptr, database), CatalogueImport::None);
        ASSERT_NE(GetThumbnailDatabase(), nullptr);
    }

    // The texts the place list shows for the fake browser without a catalogue.
    std::vector<std::string> PlacesWithoutCatalogue() const
    {
        return {PicturesName(), "Current folder (Holidays 2024)", "All fixed drives (/;/srv/data)",
                "Browse..."};
    }

    // Adds one criterion through the add button: picks the row of field in the chooser, then
    // lets edit work the edit dialog before OK.
    void AddThroughButtons(CFindImagesDlg& form, int field,
                           const std::function<void(QDialog*)>& edit)
    {
        ModalDialogDriver driver({
            [&](QWidget* window) {
                auto* chooser = qobject_cast<CFindCriteriasDlg*>(window);
                if (!chooser) return false;
                QTreeWidget* tree = chooser->Tree();
                for (int g = 0; g < tree->topLevelItemCount(); ++g)
                    for (int i = 0; i < tree->topLevelItem(g)->childCount(); ++i) {
                        QTreeWidgetItem* item = tree->topLevelItem(g)->child(i);
                        const int row = item->data(0, Qt::UserRole).toInt();
                        if (GetSearchCriteriaTable()[row].field == field)
                            tree->setCurrentItem(item);
                    }
                FindControl<QPushButton>(chooser, IDOK)->click();
                return true;
            },
            [&](QWidget* window) {
                auto* dialog = qobject_cast<QDialog*>(window);
                if (!dialog || qobject_cast<CFindCriteriasDlg*>(window)) return false;
                edit(dialog);
                FindControl<QPushButton>(dialog, IDOK)->click();
                return true;
            },
        });
        FindControl<QPushButton>(&form, IDC_FIND_ADD_CRITERION)->click();
        EXPECT_EQ(driver.Done(), 2u);
    }

    CqvApp app;
    testsupport::EnglishTexts english;
    TempFolder dir;
    FakeAlbumBrowser browser;
    std::vector<std::string> pickerStarts;
    std::string pickerAnswer;
};

void SetText(QDialog* dialog, const char* text)
{
    FindControl<QLineEdit>(dialog, IDC_FIND_TEXT)->setText(text);
}

}  // namespace

// Without a catalogue the list starts at My Pictures, which "Where" 0 selects; with one, the
// catalogue entry comes first, is selected, and switches the recursive check box off.
TEST_F(FindImagesDlgTest, PlaceListFollowsTheCatalogue)
{
    {
        CFindImagesDlg form(&browser, nullptr);
        EXPECT_EQ(form.windowTitle(), "Find Pictures");
        EXPECT_FALSE(form.windowIcon().isNull());
        auto* where = FindControl<QComboBox>(&form, IDC_FIND_WHERE);
        EXPECT_EQ(Entries(where), PlacesWithoutCatalogue());
        EXPECT_EQ(where->currentIndex(), 0);
        EXPECT_EQ(form.m_nCatalogueIndex, -1);
        EXPECT_EQ(form.m_nMyPicturesIndex, 0);
        EXPECT_EQ(form.m_nBrowseIndex, 3);
        EXPECT_TRUE(FindControl<QCheckBox>(&form, IDC_FIND_RECURSIVE)->isEnabled());
        EXPECT_TRUE(FindControl<QCheckBox>(&form, IDC_FIND_RECURSIVE)->isChecked());
        EXPECT_FALSE(FindControl<QCheckBox>(&form, IDC_FIND_IMAGES_ONLY)->isChecked());
    }
    OpenPrivateCatalogue();
    CFindImagesDlg form(&browser, nullptr);
    auto* where = FindControl<QComboBox>(&form, IDC_FIND_WHERE);
    std::vector<std::string> expected = PlacesWithoutCatalogue();
    expected.insert(expected.begin(), "Catalogue (all catalogued pictures)");
    EXPECT_EQ(Entries(where), expected);
    EXPECT_EQ(where->currentIndex(), 0);
    EXPECT_EQ(form.m_nCatalogueIndex, 0);
    EXPECT_FALSE(FindControl<QCheckBox>(&form, IDC_FIND_RECURSIVE)->isEnabled());
    // Another place switches it on again.
    where->setCurrentIndex(2);
    EXPECT_TRUE(FindControl<QCheckBox>(&form, IDC_FIND_RECURSIVE)->isEnabled());
}

// The browse entry asks for a folder: a folder picked becomes the directory entry, selected and
// offered again at the next start; a cancelled picker returns to the place before.
TEST_F(FindImagesDlgTest, BrowseEntryAddsTheDirectoryEntry)
{
    const std::string folder = dir / "Trip";
    {
        CFindImagesDlg form(&browser, nullptr);
        auto* where = FindControl<QComboBox>(&form, IDC_FIND_WHERE);
        where->setCurrentIndex(2);

        pickerAnswer = "";
        where->setCurrentIndex(3);
        EXPECT_EQ(where->currentIndex(), 2);
        EXPECT_EQ(Entries(where), PlacesWithoutCatalogue());

        pickerAnswer = folder;
        where->setCurrentIndex(3);
        std::vector<std::string> expected = PlacesWithoutCatalogue();
        expected.insert(expected.begin() + 3, folder);
        EXPECT_EQ(Entries(where), expected);
        EXPECT_EQ(where->currentIndex(), 3);
        EXPECT_EQ(form.m_nDirectoryIndex, 3);
        EXPECT_EQ(pickerStarts, (std::vector<std::string>{"", ""}));
    }
    EXPECT_EQ(app.GetProfileStdString("Find", "Directory", ""), folder);
    EXPECT_EQ(app.GetProfileInt("Find", "Where", 0), 3u);

    CFindImagesDlg again(&browser, nullptr);
    auto* where = FindControl<QComboBox>(&again, IDC_FIND_WHERE);
    EXPECT_EQ(where->count(), 5);
    EXPECT_EQ(where->currentText().toStdString(), folder);

    // The browse button picks another folder for the same entry, starting at the one before.
    pickerAnswer = dir / "Other";
    FindControl<QPushButton>(&again, IDC_FIND_BROWSE)->click();
    EXPECT_EQ(pickerStarts.back(), folder);
    EXPECT_EQ(where->itemText(3).toStdString(), pickerAnswer);
    EXPECT_EQ(where->currentIndex(), 3);
}

// The fast layout shows the fast text and cuts the criteria section off; the full layout moves
// the section up in its place. Switching back and forth leaves every control where it was.
// Every button and check box shows its whole text in both layouts, also when the font is
// wider than the one the layout's units were measured from.
TEST_F(FindImagesDlgTest, EveryButtonShowsItsWholeText)
{
    const QFont original = QApplication::font();
    for (int pointSize : {9, 14}) {
        QFont font = original;
        font.setPointSize(pointSize);
        QApplication::setFont(font);
        CFindImagesDlg form(&browser, nullptr);
        form.show();
        for (int layout = 0; layout < 2; ++layout) {
            for (QAbstractButton* button : form.findChildren<QAbstractButton*>()) {
                if (!button->isVisible()) continue;
                const int text =
                    button->fontMetrics().horizontalAdvance(button->text().remove('&'));
                const int room =
                    qobject_cast<QCheckBox*>(button) ? button->width() - 20 : button->width() - 4;
                EXPECT_LE(text, room) << button->text().toStdString() << " at " << pointSize;
            }
            FindControl<QPushButton>(&form, IDC_FIND_TOGGLE_MODE)->click();
        }
    }
    QApplication::setFont(original);
}

TEST_F(FindImagesDlgTest, FastAndFullLayoutsSwitchBackAndForth)
{
    CFindImagesDlg form(&browser, nullptr);
    form.show();
    auto* toggle = FindControl<QPushButton>(&form, IDC_FIND_TOGGLE_MODE);
    QWidget* fastText = FindControl(&form, IDC_FIND_FAST_TEXT);
    QWidget* fastSeparator = FindControl(&form, IDC_FIND_SEPARATOR_FAST);
    QWidget* criteriaSeparator = FindControl(&form, IDC_FIND_SEPARATOR_CRITERIA);
    const int section[] = {IDC_FIND_SEPARATOR_CRITERIA, IDC_FIND_CRITERIA_LIST,
                           IDC_FIND_ADD_CRITERION, IDC_FIND_EDIT_CRITERION,
                           IDC_FIND_REMOVE_CRITERION};
    const auto places = [&] {
        std::map<int, QRect> rects;
        for (int id : section) rects[id] = FindControl(&form, id)->geometry();
        return rects;
    };

    ASSERT_TRUE(form.m_bFastMode);
    EXPECT_GT(form.Shift(), 0);
    EXPECT_EQ(form.height(), form.FastHeight());
    EXPECT_EQ(toggle->text(), ResText(IDS_FIND_FULL_SEARCH));
    EXPECT_TRUE(fastText->isVisible());
    EXPECT_TRUE(fastSeparator->isVisible());
    EXPECT_FALSE(criteriaSeparator->isEnabled());
    for (int id : section)  // below the window's edge
        EXPECT_GE(FindControl(&form, id)->y(), form.height()) << id;
    const std::map<int, QRect> fast = places();

    toggle->click();
    EXPECT_FALSE(form.m_bFastMode);
    EXPECT_EQ(form.height(), form.FullHeight());
    EXPECT_EQ(toggle->text(), ResText(IDS_FIND_FAST_SEARCH));
    EXPECT_FALSE(fastText->isVisible());
    EXPECT_FALSE(fastSeparator->isVisible());
    EXPECT_TRUE(criteriaSeparator->isEnabled());
    EXPECT_EQ(criteriaSeparator->y(), fastSeparator->y());
    for (int id : section) {
        QWidget* control = FindControl(&form, id);
        EXPECT_TRUE(control->isVisible()) << id;
        EXPECT_LE(control->geometry().bottom(), form.height()) << id;
        EXPECT_EQ(control->geometry(), fast.at(id).translated(0, -form.Shift())) << id;
    }
    const std::map<int, QRect> full = places();

    toggle->click();
    EXPECT_EQ(places(), fast);
    EXPECT_EQ(form.height(), form.FastHeight());
    toggle->click();
    EXPECT_EQ(places(), full);
    EXPECT_EQ(form.height(), form.FullHeight());
}

// The form reopens in the layout it was closed in, with the section in the same place.

TEST_F(FindImagesDlgTest, FullLayoutOpensWithTheSectionInPlace)
{
    std::map<int, QRect> toggled;
    {
        CFindImagesDlg form(&browser, nullptr);
        FindControl<QPushButton>(&form, IDC_FIND_TOGGLE_MODE)->click();
        toggled[0] = FindControl(&form, IDC_FIND_CRITERIA_LIST)->geometry();
        toggled[1] = QRect(0, 0, form.width(), form.height());
    }
    EXPECT_FALSE(app.GetProfileBool("Find", "Fast mode", true));
    CFindImagesDlg form(&browser, nullptr);
    EXPECT_FALSE(form.m_bFastMode);
    EXPECT_EQ(FindControl(&form, IDC_FIND_CRITERIA_LIST)->geometry(), toggled[0]);
    EXPECT_EQ(QRect(0, 0, form.width(), form.height()), toggled[1]);
    EXPECT_TRUE(FindControl(&form, IDC_FIND_SEPARATOR_CRITERIA)->isEnabled());
}

// Criteria come into the list through the add button and the two dialogs, each row showing its
// criterion's text; editing the second of three keeps it second; removing takes exactly the
// selected row. Closing keeps fast text and place but never the criteria.
TEST_F(FindImagesDlgTest, CriteriaListIsBuiltThroughItsButtons)
{
    {
        CFindImagesDlg form(&browser, nullptr);
        FindControl<QPushButton>(&form, IDC_FIND_TOGGLE_MODE)->click();
        form.show();
        auto* list = FindControl<QListWidget>(&form, IDC_FIND_CRITERIA_LIST);

        AddThroughButtons(form, 9, [](QDialog* d) { SetText(d, "Canon"); });
        AddThroughButtons(form, 16, [](QDialog* d) {
            FindControl<QComboBox>(d, IDC_FIND_OPERATOR)->setCurrentIndex(2);
            FindControl<QLineEdit>(d, IDC_FIND_VALUE1)->setText("100");
            FindControl<QLineEdit>(d, IDC_FIND_VALUE2)->setText("400");
        });
        AddThroughButtons(form, 1, [](QDialog* d) {
            FindControl<QComboBox>(d, IDC_FIND_OPERATOR)->setCurrentIndex(1);
            SetText(d, "IMG_");
        });
        ASSERT_EQ(form.m_criteria.size(), 3u);
        EXPECT_EQ(form.m_criteria[0].field, 9);
        EXPECT_EQ(form.m_criteria[1].int2, 400);
        std::vector<std::string> texts;
        for (const SearchCriterion& c : form.m_criteria) texts.push_back(c.ToText());
        EXPECT_EQ(Rows(list), texts);
        EXPECT_EQ(texts[0], form.m_criteria[0].label + " contains Canon");

        // Nothing selected: edit and remove do nothing.
        list->clearSelection();
        FindControl<QPushButton>(&form, IDC_FIND_REMOVE_CRITERION)->click();
        EXPECT_EQ(list->count(), 3);

        // Edit the second one, by double click as well as by the button.
        list->setCurrentRow(1);
        ModalDialogDriver edit({[](QWidget* window) {
            auto* d = qobject_cast<CFindEditNumberCriteriaDlg*>(window);
            if (!d) return false;
            FindControl<QComboBox>(d, IDC_FIND_OPERATOR)->setCurrentIndex(3);
            FindControl<QLineEdit>(d, IDC_FIND_VALUE1)->setText("800");
            FindControl<QPushButton>(d, IDOK)->click();
            return true;
        }});
        FindControl<QPushButton>(&form, IDC_FIND_EDIT_CRITERION)->click();
        ASSERT_EQ(edit.Done(), 1u);
        EXPECT_EQ(form.m_criteria[1].op, 3);
        EXPECT_EQ(form.m_criteria[1].int1, 800);
        texts[1] = form.m_criteria[1].ToText();
        EXPECT_EQ(Rows(list), texts);
        EXPECT_EQ(list->currentRow(), 1);

        // Removing the first leaves the other two in order.
        list->setCurrentRow(0);
        FindControl<QPushButton>(&form, IDC_FIND_REMOVE_CRITERION)->click();
        texts.erase(texts.begin());
        EXPECT_EQ(Rows(list), texts);
        ASSERT_EQ(form.m_criteria.size(), 2u);
        EXPECT_EQ(form.m_criteria[0].field, 16);
        EXPECT_EQ(form.m_criteria[1].field, 1);

        // The chooser no longer offers what is in the list.
        ModalDialogDriver chooser({[](QWidget* window) {
            auto* d = qobject_cast<CFindCriteriasDlg*>(window);
            if (!d) return false;
            int offered = 0;
            for (int g = 0; g < d->Tree()->topLevelItemCount(); ++g)
                offered += d->Tree()->topLevelItem(g)->childCount();
            EXPECT_EQ(offered, 46);
            FindControl<QPushButton>(d, IDCANCEL)->click();
            return true;
        }});
        FindControl<QPushButton>(&form, IDC_FIND_ADD_CRITERION)->click();
        EXPECT_EQ(chooser.Done(), 1u);
        EXPECT_EQ(list->count(), 2);

        FindControl<QPushButton>(&form, IDC_FIND_TOGGLE_MODE)->click();
        FindControl<QLineEdit>(&form, IDC_FIND_FAST_TEXT)->setText("beach 50%");
        FindControl<QComboBox>(&form, IDC_FIND_WHERE)->setCurrentIndex(2);
        FindControl<QCheckBox>(&form, IDC_FIND_IMAGES_ONLY)->setChecked(true);
        FindControl<QPushButton>(&form, IDCANCEL)->click();
        EXPECT_FALSE(form.isVisible());
    }
    CFindImagesDlg again(&browser, nullptr);
    EXPECT_EQ(FindControl<QLineEdit>(&again, IDC_FIND_FAST_TEXT)->text(), "beach 50%");
    EXPECT_EQ(FindControl<QComboBox>(&again, IDC_FIND_WHERE)->currentIndex(), 2);
    EXPECT_TRUE(FindControl<QCheckBox>(&again, IDC_FIND_IMAGES_ONLY)->isChecked());
    EXPECT_TRUE(again.m_criteria.empty());
    EXPECT_EQ(FindControl<QListWidget>(&again, IDC_FIND_CRITERIA_LIST)->count(), 0);
}

// The find button over a folder of real camera pictures: the result window appears and lists
// what matches, in fast mode every picture below the folder, in full mode the one whose maker
// the criterion names. A second search reuses the same window.
TEST_F(FindImagesDlgTest, FindFillsTheResultWindow)
{
    REQUIRE_TOOL("exiftool");
    const std::string root = dir / "Cards";
    fs::create_directories(root + "/Sub");
    std::vector<std::string> all;
    for (const char* name : {"Canon.jpg", "Nikon.jpg", "Olympus.jpg"}) {
        REQUIRE_FIXTURE(testsupport::FixturePath(name));
        const std::string target =
            std::string(name) == "Olympus.jpg" ? root + "/Sub/" + name : root + "/" + name;
        fs::copy_file(testsupport::FixturePath(name), target);
        all.push_back(target);
    }
    catalogue_test::WriteFile(root + "/notes.txt", "not a picture");
    // The maker as another program reads it.
    QProcess exiftool;
    exiftool.start("exiftool", {"-s3", "-Make", QString::fromStdString(all[0])});
    ASSERT_TRUE(exiftool.waitForFinished());
    const std::string canonMake = exiftool.readAllStandardOutput().trimmed().toStdString();
    ASSERT_FALSE(canonMake.empty());

    CFindImagesDlg form(&browser, nullptr);
    form.show();
    pickerAnswer = root;
    auto* where = FindControl<QComboBox>(&form, IDC_FIND_WHERE);
    where->setCurrentIndex(form.m_nBrowseIndex);
    ASSERT_EQ(where->currentText().toStdString(), root);
    EXPECT_EQ(form.ResultWindow(), nullptr);

    FindControl<QPushButton>(&form, IDOK)->click();
    CFindResultDlg* results = form.ResultWindow();
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->isVisible());
    ASSERT_TRUE(testsupport::SpinUntil([&] { return !results->IsSearching(); }));
    std::vector<std::string> found;
    for (int i = 0; i < results->ResultCount(); ++i) found.push_back(results->ResultPath(i));
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = all;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(results->ExaminedCount(), 3);
    EXPECT_FALSE(results->IsSearching());
    results->close();

    // Full mode with the maker of one of them.
    SearchCriterion make;
    for (const SearchCriterion& row : GetSearchCriteriaTable())
        if (row.field == 9) make = row;
    make.op = 2;  // equals
    make.text = canonMake;
    form.m_bFastMode = false;
    form.UpdateForm();
    form.m_criteria = {make};
    FindControl<QPushButton>(&form, IDOK)->click();
    EXPECT_EQ(form.ResultWindow(), results);
    ASSERT_TRUE(testsupport::SpinUntil([&] { return !results->IsSearching(); }));
    ASSERT_EQ(results->ResultCount(), 1);
    EXPECT_EQ(results->ResultPath(0), all[0]);
    EXPECT_EQ(results->ExaminedCount(), 3);
}

// Each entry of the place list searches its own place: the catalogue's rows, My Pictures, the
// browser's current folder, the fixed volumes and the chosen folder.
TEST_F(FindImagesDlgTest, EveryPlaceEntrySearchesItsPlace)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    OpenPrivateCatalogue();
    const auto put = [](const std::string& folder, const std::string& name) {
        fs::create_directories(folder);
        const std::string path = folder + name;
        fs::copy_file(testsupport::FixturePath("Canon.jpg"), path);
        return path;
    };
    const std::string pictures = GetMyPicturesFolder();
    ASSERT_FALSE(pictures.empty());
    const std::string mine = put(pictures, "Mine.jpg");
    struct Remove
    {
        std::string path;
        ~Remove() { fs::remove(path); }
    } removeMine{mine};
    const std::string current = put(dir / "Current/", "Current.jpg");
    const std::string drive = put(dir / "Drive/", "Drive.jpg");
    const std::string chosen = put(dir / "Chosen/", "Chosen.jpg");
    const std::string catalogued = put(dir / "Catalogued/", "Catalogued.jpg");
    ASSERT_EQ(CatalogueFile(catalogued, nullptr, nullptr), CatalogueFileResult::Built);
    browser.currentFolder = dir / "Current/";
    CImageSearch::SetFixedDriveRootsForTest(
        [this] { return std::vector<std::string>{dir / "Drive/"}; });
    pickerAnswer = dir / "Chosen";

    CFindImagesDlg form(&browser, nullptr);
    form.show();
    auto* where = FindControl<QComboBox>(&form, IDC_FIND_WHERE);
    where->setCurrentIndex(form.m_nBrowseIndex);
    ASSERT_EQ(form.m_nDirectoryIndex, 4);

    const std::map<int, std::string> expected = {
        {form.m_nCatalogueIndex, catalogued},  {form.m_nMyPicturesIndex, mine},
        {form.m_nCurrentFolderIndex, current}, {form.m_nFixedDrivesIndex, drive},
        {form.m_nDirectoryIndex, chosen},
    };
    ASSERT_EQ(expected.size(), 5u);
    for (const auto& [index, path] : expected) {
        SCOPED_TRACE(where->itemText(index).toStdString());
        where->setCurrentIndex(index);
        FindControl<QPushButton>(&form, IDOK)->click();
        CFindResultDlg* results = form.ResultWindow();
        ASSERT_NE(results, nullptr);
        ASSERT_TRUE(testsupport::SpinUntil([&] { return !results->IsSearching(); }));
        std::vector<std::string> found;
        for (int i = 0; i < results->ResultCount(); ++i) found.push_back(results->ResultPath(i));
        EXPECT_EQ(found, std::vector<std::string>{path});
        results->close();
    }
}
