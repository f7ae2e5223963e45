// The dialogs by which the search form's criteria are chosen and edited, driven through their
// own controls: the tree of criteria not chosen yet, the text, number and date dialogs with
// their checks, and the date presets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/catalogue/SearchCriteria.h"
#include "main/catalogue/ui/FindCriteriaDlgs.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"

namespace {

class FindCriteriaDlgsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        CFindEditDateCriteriaDlg::SetNowForTest(OleDate::NullDate());
    }
    void TearDown() override { CFindEditDateCriteriaDlg::SetNowForTest(OleDate::NullDate()); }

    // Runs EditSearchCriterion with one step that works the edit dialog; the messages shown
    // meanwhile are collected (and answered OK).
    bool Edit(SearchCriterion& criterion, const std::function<void(QDialog*)>& work)
    {
        ScopedMessageBoxResponder responder([this](const MessageBoxRequest& request) {
            messages.push_back(request.text);
            return MessageBoxResponse{IDOK, false};
        });
        ModalDialogDriver driver({[&](QWidget* window) {
            auto* dialog = qobject_cast<QDialog*>(window);
            if (!dialog) return false;
            work(dialog);
            // A dialog that refused OK stays open: the test then cancels it.
            if (dialog->isVisible()) FindControl<QPushButton>(dialog, IDCANCEL)->click();
            return true;
        }});
        const bool accepted = EditSearchCriterion(nullptr, criterion);
        EXPECT_EQ(driver.Done(), 1u);
        return accepted;
    }

    // A copy of the table row of that field.
    static SearchCriterion Row(int field)
    {
        for (const SearchCriterion& row : GetSearchCriteriaTable())
            if (row.field == field) return row;
        ADD_FAILURE() << "no field " << field;
        return {};
    }

    CqvApp app;
    testsupport::EnglishTexts english;
    std::vector<std::string> messages;
};

QPushButton* Ok(QWidget* dialog) { return FindControl<QPushButton>(dialog, IDOK); }

OleDate Day(int year, int month, int day, int hour = 0, int minute = 0)
{
    return OleDate::FromParts(year, month, day, hour, minute);
}

QDate ShownDate(QWidget* dialog, int id) { return FindControl<QDateEdit>(dialog, id)->date(); }

}  // namespace

// The tree lists every row in table order under the four group captions, collapsed; group items
// carry nothing; OK follows the selection, and a double click ends the dialog only on a
// criterion.
TEST_F(FindCriteriaDlgsTest, ChooserOffersTheTableGroupedAndPicksOnlyCriteria)
{
    const std::vector<SearchCriterion>& table = GetSearchCriteriaTable();
    CFindCriteriasDlg chooser;
    chooser.SetChosenCriteria({});
    chooser.show();
    QTreeWidget* tree = FindControl<QTreeWidget>(&chooser, IDC_FIND_CRITERIA_TREE);
    ASSERT_EQ(tree, chooser.Tree());
    ASSERT_EQ(tree->topLevelItemCount(), 4);

    size_t row = 0;
    for (int group = 0; group < 4; ++group) {
        QTreeWidgetItem* groupItem = tree->topLevelItem(group);
        EXPECT_EQ(groupItem->text(0), ResText(IDS_FIND_GROUP_FILE + group));
        EXPECT_FALSE(groupItem->isExpanded());
        EXPECT_FALSE(groupItem->data(0, Qt::UserRole).isValid());
        for (int child = 0; child < groupItem->childCount(); ++child, ++row) {
            ASSERT_LT(row, table.size());
            EXPECT_EQ(table[row].group, group);
            EXPECT_EQ(groupItem->child(child)->text(0).toStdString(), table[row].label);
        }
    }
    EXPECT_EQ(row, 48u);

    EXPECT_FALSE(Ok(&chooser)->isEnabled());
    QTreeWidgetItem* exif = tree->topLevelItem(2);
    tree->setCurrentItem(exif->child(1));
    EXPECT_TRUE(Ok(&chooser)->isEnabled());
    EXPECT_EQ(chooser.GetCriterion().field, 10);
    tree->setCurrentItem(exif);
    EXPECT_FALSE(Ok(&chooser)->isEnabled());
    EXPECT_FALSE(chooser.HasCriterion());

    // A double click on a group only opens it; on a criterion it ends with OK.
    emit tree->itemDoubleClicked(exif, 0);
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_FALSE(Ok(&chooser)->isEnabled());
    QTreeWidgetItem* model = exif->child(1);
    emit tree->itemDoubleClicked(model, 0);
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    EXPECT_EQ(chooser.GetCriterion().field, 10);
    EXPECT_EQ(chooser.GetCriterion().label, Row(10).label);
}

// Chosen criteria are left out; a group with none left is not shown, and with all 48 chosen the
// tree is empty and OK stays off.
TEST_F(FindCriteriaDlgsTest, ChooserLeavesOutChosenCriteria)
{
    const std::vector<SearchCriterion>& table = GetSearchCriteriaTable();
    std::vector<SearchCriterion> chosen;
    for (const SearchCriterion& row : table)
        if (row.group == SearchCriterion::GroupFile || row.field == 9) chosen.push_back(row);
    chosen.back().op = 3;  // values do not matter, only the kind
    CFindCriteriasDlg chooser;
    chooser.SetChosenCriteria(chosen);
    QTreeWidget* tree = chooser.Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), ResText(IDS_FIND_GROUP_PICTURE));
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0).toStdString(), Row(10).label);
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 13);

    CFindCriteriasDlg full;
    full.SetChosenCriteria(table);
    full.show();
    EXPECT_EQ(full.Tree()->topLevelItemCount(), 0);
    EXPECT_FALSE(Ok(&full)->isEnabled());
    EXPECT_FALSE(full.HasCriterion());
}

// The text dialog: its operators, the text needed for operators 0 to 4 only (message 5419
// otherwise, the dialog stays open), the text and case switch off for "is empty" and "is not
// empty".
TEST_F(FindCriteriaDlgsTest, TextDialogNeedsTextExceptForEmptinessTests)
{
    struct Case
    {
        int op;
        const char* text;
        bool caseSensitive;
        bool accepted;
    };
    const Case cases[] = {
        {0, "Canon", true, true}, {3, "x", false, true}, {5, "", false, true},
        {6, "", false, true},     {0, "", false, false}, {4, "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        messages.clear();
        SearchCriterion criterion = Row(9);
        bool textEnabled = true, caseEnabled = true;
        QString label;
        QStringList operators;
        const bool accepted = Edit(criterion, [&](QDialog* dialog) {
            ASSERT_NE(qobject_cast<CFindEditStringCriteriaDlg*>(dialog), nullptr);
            label = FindControl<QLabel>(dialog, IDC_FIND_CRITERION_LABEL)->text();
            auto* op = FindControl<QComboBox>(dialog, IDC_FIND_OPERATOR);
            for (int i = 0; i < op->count(); ++i) operators << op->itemText(i);
            op->setCurrentIndex(c.op);
            FindControl<QLineEdit>(dialog, IDC_FIND_TEXT)->setText(c.text);
            FindControl<QCheckBox>(dialog, IDC_FIND_CASE_SENSITIVE)->setChecked(c.caseSensitive);
            textEnabled = FindControl<QLineEdit>(dialog, IDC_FIND_TEXT)->isEnabled();
            caseEnabled = FindControl<QCheckBox>(dialog, IDC_FIND_CASE_SENSITIVE)->isEnabled();
            Ok(dialog)->click();
        });
        EXPECT_EQ(label.toStdString(), criterion.label);
        ASSERT_EQ(operators.size(), SearchOperatorCount(SearchCriterion::TypeText));
        for (int i = 0; i < operators.size(); ++i)
            EXPECT_EQ(operators[i], ResText(SearchOperatorTextId(SearchCriterion::TypeText, i)));
        EXPECT_EQ(textEnabled, c.op < 5);
        EXPECT_EQ(caseEnabled, c.op < 5);
        EXPECT_EQ(accepted, c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(criterion.op, c.op);
            EXPECT_EQ(criterion.text, c.text);
            EXPECT_EQ(criterion.caseSensitive, c.caseSensitive);
        } else {
            EXPECT_EQ(messages,
                      std::vector<std::string>{ResText(IDS_FIND_TEXT_MISSING).toStdString()});
            EXPECT_EQ(criterion.op, 0);  // unchanged after Cancel
            EXPECT_EQ(criterion.text, "");
        }
    }
}

// The number dialog reads integers or single-precision reals by its flag, refuses what is no
// such number with a message and stays open, and offers the second value only for "between".
TEST_F(FindCriteriaDlgsTest, NumberDialogReadsAndChecksItsKindOfNumber)
{
    struct Case
    {
        int field;  // 16 ISO (integer), 14 F-number (real)
        int op;
        const char* value1;
        const char* value2;
        bool accepted;
        double expected1, expected2;
    };
    const Case cases[] = {
        {16, 0, "400", "0", true, 400, 0},
        {16, 2, " 100 ", "-1600", true, 100, -1600},
        {16, 3, "", "0", false, 0, 0},
        {16, 0, "2.5", "0", false, 0, 0},
        {16, 2, "100", "99999999999", false, 0, 0},
        {14, 1, "2.8", "0", true, 2.8, 0},
        {14, 2, "-0.5", "1e3", true, -0.5, 1000},
        {14, 4, ".", "0", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value1) + " / " + c.value2);
        messages.clear();
        SearchCriterion criterion = Row(c.field);
        const bool real = criterion.valueType == SearchCriterion::TypeReal;
        bool value2Enabled = false, andEnabled = false;
        const bool accepted = Edit(criterion, [&](QDialog* dialog) {
            auto* number = qobject_cast<CFindEditNumberCriteriaDlg*>(dialog);
            ASSERT_NE(number, nullptr);
            EXPECT_EQ(number->IsReal(), real);
            EXPECT_EQ(FindControl<QComboBox>(dialog, IDC_FIND_OPERATOR)->count(), 5);
            FindControl<QComboBox>(dialog, IDC_FIND_OPERATOR)->setCurrentIndex(c.op);
            value2Enabled = FindControl<QLineEdit>(dialog, IDC_FIND_VALUE2)->isEnabled();
            andEnabled = FindControl<QLabel>(dialog, IDC_FIND_VALUE_AND)->isEnabled();
            FindControl<QLineEdit>(dialog, IDC_FIND_VALUE1)->setText(c.value1);
            FindControl<QLineEdit>(dialog, IDC_FIND_VALUE2)->setText(c.value2);
            Ok(dialog)->click();
        });
        EXPECT_EQ(value2Enabled, c.op == 2);
        EXPECT_EQ(andEnabled, c.op == 2);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(messages.size(), c.accepted ? 0u : 1u);
        if (!c.accepted) {
            EXPECT_EQ(criterion.op, 0);
            continue;
        }
        EXPECT_EQ(criterion.op, c.op);
        if (real) {
            EXPECT_FLOAT_EQ(criterion.real1, float(c.expected1));
            EXPECT_FLOAT_EQ(criterion.real2, float(c.expected2));
            EXPECT_EQ(criterion.int1, 0);
        } else {
            EXPECT_EQ(criterion.int1, int(c.expected1));
            EXPECT_EQ(criterion.int2, int(c.expected2));
            EXPECT_EQ(criterion.real1, 0.0f);
        }
    }
}

// The presets set operator and dates from now and show them; a change of operator or of a date
// by hand returns the preset list to its first entry.
TEST_F(FindCriteriaDlgsTest, DatePresetsSetOperatorAndDates)
{
    struct Case
    {
        int entry;
        OleDate now;
        int op;
        QDate first, last;
    };
    const Case cases[] = {
        {1, Day(2025, 3, 10, 14, 30), 0, QDate(2025, 3, 10), QDate(2000, 1, 1)},
        {2, Day(2025, 3, 10, 14, 30), 2, QDate(2025, 3, 4), QDate(2025, 3, 10)},
        {3, Day(2025, 1, 15, 9, 0), 2, QDate(2024, 12, 16), QDate(2025, 1, 15)},
        {4, Day(2025, 5, 15, 23, 59), 2, QDate(2024, 5, 16), QDate(2025, 5, 15)},
    };
    // A desktop whose short dates have two-digit years.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Restore
    {
        QLocale locale;
        ~Restore() { QLocale::setDefault(locale); }
    } restore{saved};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        CFindEditDateCriteriaDlg::SetNowForTest(c.now);
        CFindEditDateCriteriaDlg dialog;
        dialog.m_nOperator = 4;
        dialog.m_date1 = Day(2000, 1, 1);
        dialog.m_date2 = Day(2000, 1, 1);
        dialog.show();
        auto* preset = FindControl<QComboBox>(&dialog, IDC_FIND_DATE_PRESET);
        auto* op = FindControl<QComboBox>(&dialog, IDC_FIND_OPERATOR);
        ASSERT_EQ(preset->count(), 5);
        EXPECT_EQ(preset->currentIndex(), 0);
        EXPECT_FALSE(FindControl<QWidget>(&dialog, IDC_FIND_VALUE2)->isEnabled());

        preset->setCurrentIndex(c.entry);
        EXPECT_EQ(preset->currentIndex(), c.entry);
        EXPECT_EQ(op->currentIndex(), c.op);
        EXPECT_EQ(ShownDate(&dialog, IDC_FIND_VALUE1), c.first);
        // The whole year is shown, so that a date typed in is not taken for one of the 1900s.
        EXPECT_TRUE(FindControl<QDateEdit>(&dialog, IDC_FIND_VALUE1)
                        ->text()
                        .contains(QString::number(c.first.year())));
        EXPECT_EQ(ShownDate(&dialog, IDC_FIND_VALUE2), c.last);
        EXPECT_EQ(FindControl<QWidget>(&dialog, IDC_FIND_VALUE2)->isEnabled(), c.op == 2);
        EXPECT_EQ(FindControl<QWidget>(&dialog, IDC_FIND_VALUE_AND)->isEnabled(), c.op == 2);

        FindControl<QDateEdit>(&dialog, IDC_FIND_VALUE1)->setDate(QDate(2020, 2, 2));
        EXPECT_EQ(preset->currentIndex(), 0);
        preset->setCurrentIndex(c.entry);
        op->setCurrentIndex(c.op == 2 ? 3 : 2);
        EXPECT_EQ(preset->currentIndex(), 0);
        // Entry 0 changes nothing.
        preset->setCurrentIndex(0);
        EXPECT_EQ(op->currentIndex(), c.op == 2 ? 3 : 2);
    }
}

// Through EditSearchCriterion a date criterion comes back with the preset's operator and both
// dates at midnight; Cancel leaves it as it was.
TEST_F(FindCriteriaDlgsTest, DateCriterionIsStoredAtMidnight)
{
    CFindEditDateCriteriaDlg::SetNowForTest(Day(2025, 3, 10, 14, 30));
    SearchCriterion criterion = Row(18);
    criterion.date1 = Day(2024, 7, 1, 8, 15);
    criterion.date2 = Day(2024, 7, 2, 8, 15);
    QDate shown;
    ASSERT_TRUE(Edit(criterion, [&](QDialog* dialog) {
        shown = ShownDate(dialog, IDC_FIND_VALUE1);
        FindControl<QComboBox>(dialog, IDC_FIND_DATE_PRESET)->setCurrentIndex(2);
        Ok(dialog)->click();
    }));
    EXPECT_EQ(shown, QDate(2024, 7, 1));
    EXPECT_EQ(criterion.op, 2);
    EXPECT_EQ(criterion.date1.value, Day(2025, 3, 4).value);
    EXPECT_EQ(criterion.date2.value, Day(2025, 3, 10).value);

    // A day picked by hand keeps no time of day either.
    criterion.op = 0;
    criterion.date1 = Day(2024, 7, 1, 8, 15);
    ASSERT_TRUE(Edit(criterion, [&](QDialog* dialog) {
        FindControl<QDateEdit>(dialog, IDC_FIND_VALUE1)->setDate(QDate(2023, 12, 24));
        Ok(dialog)->click();
    }));
    EXPECT_EQ(criterion.op, 0);
    EXPECT_TRUE(criterion.date1.IsValid());
    EXPECT_EQ(criterion.date1.value, Day(2023, 12, 24).value);

    const SearchCriterion before = criterion;
    EXPECT_FALSE(Edit(criterion, [&](QDialog* dialog) {
        FindControl<QComboBox>(dialog, IDC_FIND_DATE_PRESET)->setCurrentIndex(4);
        FindControl<QPushButton>(dialog, IDCANCEL)->click();
    }));
    EXPECT_EQ(criterion.op, before.op);
    EXPECT_EQ(criterion.date1.value, before.date1.value);
    EXPECT_EQ(criterion.date2.value, before.date2.value);
}
