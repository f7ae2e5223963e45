// The search criteria: the table of the 48 kinds, each operator of each value type, the line
// that shows a criterion, and the date presets of the date dialog.
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "framework/ResourceUi.h"
#include "main/catalogue/SearchCriteria.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/ScopedTimeZone.h"

using testsupport::ScopedTimeZone;

namespace {

// The program builds the table once, after it has loaded its language library; so does this
// test program, before any test runs, whichever test asks for the table first.
class CriteriaTableEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // This object is constructed before the first call for the table, because each row keeps
        // its label as a finished string. The first test later compares those stored labels with
        // ResText under an EnglishTexts of its own, so both must come from the same language.
        testsupport::EnglishTexts english;
        (void)GetSearchCriteriaTable();
    }
};
// The variable exists only for the side effect of its initialiser: the environment is registered
// during static initialisation, before the tests run. GoogleTest takes ownership of the pointer,
// so nothing here may delete it.
[[maybe_unused]] ::testing::Environment* const g_tableEnvironment =
    ::testing::AddGlobalTestEnvironment(new CriteriaTableEnvironment);

using C = SearchCriterion;

// Leaving out the time gives midnight, so Date(2024, 5, 15) is the first moment of that day and
// can serve directly as a day boundary in the cases below.
OleDate Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return OleDate::FromParts(year, month, day, hour, minute, second);
}

// Turns a date into text so that expectations can be written as readable strings and compared to
// the second, instead of comparing floating-point day numbers. A date that cannot be split into
// parts is shown by its status, "null" or "invalid", which keeps the two apart in failure
// messages.
std::string Show(const OleDate& date)
{
    std::tm parts{};
    if (!date.ToParts(parts)) return date.status == OleDate::Null ? "null" : "invalid";
    // The longest text for a four-digit year, such as "2024-03-10 14:30:00", takes 19 characters
    // and the terminator. A longer format needs a check of this size, since strftime leaves the
    // buffer's contents unspecified when the result does not fit.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// Makes a criterion of any value type on one fixed field, the full path. The matchers go by value
// type and operator, so a date or number criterion on the path field works for these tests, and
// each regular line from ToText starts with "Full path". The operator is stored unchecked, which
// lets the cases pass -1 or 7.
C Criterion(int valueType, int op)
{
    C criterion(C::GroupFile, 0, IDS_FIND_FILE_PATH, valueType, true);
    criterion.op = op;
    return criterion;
}

}  // namespace

// Compares the table row by row with a literal copy, then checks the state of a fresh criterion
// and what makes two criteria the same. Inserting, moving or renumbering a criterion has to be
// repeated in the copy.
TEST(SearchCriteriaTest, TableHoldsTheFortyEightCriteriaInOrder)
{
    struct Row
    {
        int group, field;
        uint32_t textId;
        int valueType;
        bool catalogued;
    };
    constexpr int T = C::TypeText, I = C::TypeInteger, R = C::TypeReal, D = C::TypeDate;
    // The order is that of the table, not of the field numbers or text ids: field 3 comes after
    // fields 4 and 5, and text 6347 stands between 6313 and 6314. Code that needs a given field
    // must therefore search for it rather than use the field number as an index.
    const Row rows[] = {
        {0, 0, 6300, T, true},   {0, 1, 6301, T, true},   {0, 2, 6302, T, true},
        {0, 4, 6303, D, true},   {0, 5, 6304, D, true},   {0, 3, 6305, I, false},
        {1, 6, 6306, I, true},   {1, 7, 6307, I, true},   {1, 8, 6308, T, true},
        {2, 9, 6309, T, false},  {2, 10, 6310, T, false}, {2, 11, 6311, T, false},
        {2, 12, 6312, T, false}, {2, 13, 6313, R, true},  {2, 14, 6347, R, true},
        {2, 15, 6314, R, true},  {2, 16, 6315, I, true},  {2, 17, 6316, R, true},
        {2, 18, 6317, D, true},  {2, 19, 6318, T, true},  {2, 20, 6319, R, true},
        {2, 21, 6320, T, true},  {2, 22, 6321, T, true},  {3, 23, 6322, T, false},
        {3, 24, 6323, T, false}, {3, 25, 6324, I, false}, {3, 26, 6325, T, false},
        {3, 27, 6326, T, false}, {3, 28, 6327, T, false}, {3, 29, 6328, D, false},
        {3, 30, 6329, T, false}, {3, 31, 6330, D, false}, {3, 32, 6331, T, false},
        {3, 33, 6332, T, false}, {3, 34, 6333, T, false}, {3, 35, 6334, T, false},
        {3, 36, 6335, T, false}, {3, 37, 6336, T, false}, {3, 38, 6337, T, false},
        {3, 39, 6338, T, false}, {3, 40, 6339, T, false}, {3, 41, 6340, T, false},
        {3, 42, 6341, T, false}, {3, 43, 6342, T, false}, {3, 44, 6343, T, false},
        {3, 45, 6344, T, false}, {3, 46, 6345, T, false}, {3, 47, 6346, T, false},
    };
    testsupport::EnglishTexts english;
    const std::vector<C>& table = GetSearchCriteriaTable();
    // Equal addresses show that both calls return the one stored table and not a fresh copy.
    EXPECT_EQ(&table, &GetSearchCriteriaTable());
    // This has to be an ASSERT: the loop runs to the table's size and indexes the literal rows
    // with the same counter, so a longer table would read past their end.
    ASSERT_EQ(table.size(), std::size(rows));
    // Taken after the table was obtained, so the dates stored in its rows cannot be later than
    // this moment.
    const OleDate now = OleDate::CurrentLocalTime();
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        const C& c = table[i];
        EXPECT_EQ(c.group, rows[i].group);
        EXPECT_EQ(c.field, rows[i].field);
        EXPECT_EQ(c.textId, rows[i].textId);
        EXPECT_EQ(c.valueType, rows[i].valueType);
        EXPECT_EQ(c.catalogued, rows[i].catalogued);
        EXPECT_EQ(c.label, ResText(c.textId).toStdString());
        EXPECT_FALSE(c.label.empty());
        // As built: operator 0, no values, both dates the moment of building.
        EXPECT_EQ(c.op, 0);
        EXPECT_EQ(c.text, "");
        EXPECT_FALSE(c.caseSensitive);
        // The bitwise OR is zero only if both integers are zero, so one check covers the two.
        EXPECT_EQ(c.int1 | c.int2, 0);
        EXPECT_EQ(c.real1, 0.0f);
        EXPECT_EQ(c.real2, 0.0f);
        EXPECT_TRUE(c.date1.IsValid());
        EXPECT_EQ(c.date1.value, c.date2.value);
        EXPECT_LE(c.date1.value, now.value);
        // The date value counts days, so 1.0 is one day. The table was built at some earlier point
        // of the run, which rules out an exact comparison; the bound still catches a date that was
        // left at zero.
        EXPECT_GT(c.date1.value, now.value - 1.0);
        // Each row is the same criterion as itself only, so the criteria dialog can hide the
        // chosen ones one by one.
        for (size_t j = 0; j < table.size(); ++j)
            EXPECT_EQ(c.IsSameCriterion(table[j]), i == j) << "row " << j + 1;
    }
    // A copy with another operator and date remains the same criterion, because identity ignores
    // what the user filled in. Changing the group alone breaks it, even though the field number is
    // still equal.
    C changed = table[3];
    changed.op = 2;
    changed.date1 = Date(2001, 1, 1);
    EXPECT_TRUE(changed.IsSameCriterion(table[3]));
    changed.group = C::GroupIptc;
    EXPECT_FALSE(changed.IsSameCriterion(table[3]));
}

// Checks the operator numbering that the matchers and ToText share: an operator is an index into
// the list for its value type, so the position in these arrays is what counts, not the text id.
TEST(SearchCriteriaTest, OperatorAndGroupTexts)
{
    const uint32_t text[] = {5405, 5406, 5407, 5433, 5420, 5434, 5435};
    const uint32_t number[] = {5408, 5421, 5409, 5410, 5411};
    // Dates share the first three texts with numbers and differ in the last two, where the wording
    // is "on or before" and "on or after" instead of "at most" and "at least".
    const uint32_t date[] = {5408, 5421, 5409, 5412, 5413};
    EXPECT_EQ(SearchOperatorCount(C::TypeText), 7);
    EXPECT_EQ(SearchOperatorCount(C::TypeInteger), 5);
    EXPECT_EQ(SearchOperatorCount(C::TypeReal), 5);
    EXPECT_EQ(SearchOperatorCount(C::TypeDate), 5);
    // An unknown value type has zero operators, so a loop that fills a list from this count simply
    // adds nothing.
    EXPECT_EQ(SearchOperatorCount(4), 0);
    for (int op = 0; op < 7; ++op) EXPECT_EQ(SearchOperatorTextId(C::TypeText, op), text[op]);
    for (int op = 0; op < 5; ++op) {
        EXPECT_EQ(SearchOperatorTextId(C::TypeInteger, op), number[op]);
        EXPECT_EQ(SearchOperatorTextId(C::TypeReal, op), number[op]);
        EXPECT_EQ(SearchOperatorTextId(C::TypeDate, op), date[op]);
    }
    // The pairs step just past the end of each list, below its start, and to a value type that
    // does not exist. Text id 0 is the answer for "no such operator".
    const std::pair<int, int> outside[] = {{C::TypeText, 7}, {C::TypeText, -1}, {C::TypeInteger, 5},
                                           {C::TypeReal, 5}, {C::TypeDate, 5},  {9, 0}};
    for (const auto& [type, op] : outside) EXPECT_EQ(SearchOperatorTextId(type, op), 0u);
    // The caption ids are consecutive, so group 3 gives 5415 + 3 = 5418. The groups must keep the
    // numbers 0 to 3 for this to hold.
    for (int group = 0; group < 4; ++group) EXPECT_EQ(SearchGroupCaptionId(group), 5415u + group);
    EXPECT_EQ(SearchGroupCaptionId(4), 0u);
    EXPECT_EQ(SearchGroupCaptionId(-1), 0u);
    // Every operator, caption and the error line have their English words.
    testsupport::EnglishTexts english;
    for (uint32_t id : {5405u, 5406u, 5407u, 5408u, 5409u, 5410u, 5411u, 5412u, 5413u, 5414u,
                        5415u, 5416u, 5417u, 5418u, 5420u, 5421u, 5433u, 5434u, 5435u, 6348u})
        EXPECT_FALSE(ResText(id).isEmpty()) << id;
}

// Runs the seven text operators with and without regard to case. In each case `text` belongs to
// the criterion and `value` is what is tested against it.
TEST(SearchCriteriaTest, TextOperators)
{
    struct Case
    {
        int op;
        const char* text;
        bool caseSensitive;
        const char* value;
        bool expected;
    };
    // Operators 3 and 4 are the opposites of 0 and 2 under the same case rule: "dsc" is found in
    // "IMG_DSC_1" when case is ignored, so "does not contain" is false there and true when case
    // counts. The value "ds" is shorter than the prefix "dsc" and must simply fail. A single blank
    // is not empty, so values are not trimmed. Operators 7 and -1 fail even for equal texts.
    const Case cases[] = {
        {0, "dsc", false, "IMG_DSC_1", true},
        {0, "dsc", true, "IMG_DSC_1", false},
        {0, "dsc", true, "a_dsc", true},
        {0, "", false, "", true},
        {1, "DSC", false, "dsc_0001", true},
        {1, "DSC", true, "dsc_0001", false},
        {1, "DSC", true, "DSC_0001", true},
        {1, "dsc", false, "a_dsc_1", false},
        {1, "dsc", false, "ds", false},
        {2, "Travel", false, "travel", true},
        {2, "Travel", true, "travel", false},
        {2, "travel", false, "travels", false},
        {3, "dsc", false, "IMG_DSC_1", false},
        {3, "dsc", true, "IMG_DSC_1", true},
        {3, "dsc", false, "IMG_1", true},
        {4, "Travel", false, "TRAVEL", false},
        {4, "Travel", true, "TRAVEL", true},
        {4, "travel", false, "travels", true},
        // Operators 5 and 6 never look at the criterion's text.
        {5, "anything", false, "", true},
        {5, "", false, " ", false},
        {6, "", false, "a", true},
        {6, "anything", true, "", false},
        {7, "a", false, "a", false},
        {-1, "a", false, "a", false},
    };
    for (const Case& test : cases) {
        C criterion = Criterion(C::TypeText, test.op);
        criterion.text = test.text;
        criterion.caseSensitive = test.caseSensitive;
        EXPECT_EQ(criterion.MatchText(test.value), test.expected)
            << "op " << test.op << " text '" << test.text << "' case " << test.caseSensitive
            << " value '" << test.value << "'";
    }
}

// Feeds one list of cases to both number matchers, so that integers and reals cannot drift apart
// in how they treat bounds and unknown operators.
TEST(SearchCriteriaTest, IntegerAndRealOperators)
{
    struct Case
    {
        int op;
        double value1, value2, x;
        bool expected;
    };
    // "Between" includes both ends, so 3 and 7 match 3..7. The bounds are not swapped when
    // reversed: 7..3 rejects 5 and also 7 and 3 themselves. Only operator 2 uses the second value;
    // the others decide correctly with it left at 0.
    const Case cases[] = {
        {0, 5, 0, 5, true},   {0, 5, 0, 6, false},   {1, 5, 0, 6, true},  {1, 5, 0, 5, false},
        {2, 3, 7, 3, true},   {2, 3, 7, 7, true},    {2, 3, 7, 5, true},  {2, 3, 7, 2, false},
        {2, 3, 7, 8, false},  {2, 7, 3, 5, false},   {2, 7, 3, 7, false}, {2, 7, 3, 3, false},
        {2, 4, 4, 4, true},   {2, 4, 4, 5, false},   {3, 5, 0, 5, true},  {3, 5, 0, 4, true},
        {3, 5, 0, 6, false},  {4, 5, 0, 5, true},    {4, 5, 0, 6, true},  {4, 5, 0, 4, false},
        {3, -2, 0, -3, true}, {4, -2, 0, -3, false}, {5, 5, 0, 5, false}, {-1, 5, 0, 5, false},
    };
    for (const Case& test : cases) {
        C integer = Criterion(C::TypeInteger, test.op);
        integer.int1 = static_cast<int32_t>(test.value1);
        integer.int2 = static_cast<int32_t>(test.value2);
        EXPECT_EQ(integer.MatchInteger(static_cast<int32_t>(test.x)), test.expected)
            << "integer op " << test.op << " " << test.value1 << " " << test.value2 << " x "
            << test.x;
        // The same cases on halves, so that fractions count.
        C real = Criterion(C::TypeReal, test.op);
        // Halves of this size are exact in a float, so equality stays reliable: 5 against 5
        // becomes 5.5 against 5.5. Adding the same half to all three numbers keeps their order,
        // hence the expected answers still apply.
        real.real1 = static_cast<float>(test.value1 + 0.5);
        real.real2 = static_cast<float>(test.value2 + 0.5);
        EXPECT_EQ(real.MatchReal(static_cast<float>(test.x + 0.5)), test.expected)
            << "real op " << test.op << " " << test.value1 << " " << test.value2 << " x " << test.x;
    }

    // The whole signed range.
    C integer = Criterion(C::TypeInteger, 2);
    // The smallest integer as a lower bound demands direct comparisons. A range test by
    // subtraction would compute 0 minus this bound for the second value, which overflows a signed
    // 32-bit integer.
    integer.int1 = std::numeric_limits<int32_t>::min();
    integer.int2 = -1;
    EXPECT_TRUE(integer.MatchInteger(std::numeric_limits<int32_t>::min()));
    EXPECT_FALSE(integer.MatchInteger(0));
    // A value that is no number satisfies only "not equal".
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bounds are wide enough that a small ordinary number would lie between them, so the false
    // answers come from the value alone. The loop also takes in operator 5, which does not exist
    // and must stay false.
    for (int op = 0; op < 6; ++op) {
        C real = Criterion(C::TypeReal, op);
        real.real1 = -1000.0f;
        real.real2 = 1000.0f;
        EXPECT_EQ(real.MatchReal(nan), op == 1) << "op " << op;
    }
    C real = Criterion(C::TypeReal, 3);
    // 0.004f and 1.0f / 250.0f round to the same float, so an exposure of 1/250 s still counts as
    // "at most 0.004". 1/200 is 0.005 and lies above it.
    real.real1 = 0.004f;
    EXPECT_TRUE(real.MatchReal(1.0f / 250.0f));
    EXPECT_FALSE(real.MatchReal(1.0f / 200.0f));
}

// Checks that the time of day is ignored on both sides, in the tested date as well as in the
// criterion's own dates.
TEST(SearchCriteriaTest, DateOperatorsCompareWholeDays)
{
    struct Case
    {
        int op;
        OleDate date1, date2, x;
        bool expected;
    };
    const OleDate day = Date(2024, 5, 15);
    const OleDate later = Date(2024, 5, 20);
    // The span from the 15th to the 20th holds until 23:59:59 on the 20th and ends with midnight
    // of the 21st. The early dates guard against rounding the wrong way: 29 December 1899 is
    // stored as -1.0 and 18:00 that day as -1.75. Cutting off the fraction gives -1, the right
    // day, while rounding down would give -2, the day before.
    const Case cases[] = {
        {0, day, day, Date(2024, 5, 15, 0, 0, 0), true},
        {0, day, day, Date(2024, 5, 15, 23, 59, 59), true},
        {0, day, day, Date(2024, 5, 16, 0, 0, 0), false},
        {0, day, day, Date(2024, 5, 14, 23, 59, 59), false},
        {1, day, day, Date(2024, 5, 15, 12, 0, 0), false},
        {1, day, day, Date(2024, 5, 16, 12, 0, 0), true},
        {2, day, later, Date(2024, 5, 15, 0, 0, 1), true},
        {2, day, later, Date(2024, 5, 20, 23, 59, 59), true},
        {2, day, later, Date(2024, 5, 21, 0, 0, 0), false},
        {2, day, later, Date(2024, 5, 14, 23, 0, 0), false},
        {2, later, day, Date(2024, 5, 17, 12, 0, 0), false},
        {2, later, day, Date(2024, 5, 20, 12, 0, 0), false},
        {3, day, day, Date(2024, 5, 15, 23, 59, 59), true},
        {3, day, day, Date(2024, 5, 16, 0, 0, 0), false},
        {3, day, day, Date(1850, 6, 1, 18, 0, 0), true},
        {4, day, day, Date(2024, 5, 15, 0, 0, 0), true},
        {4, day, day, Date(2024, 5, 14, 23, 59, 59), false},
        {4, day, day, Date(9999, 12, 31, 23, 59, 59), true},
        // Before 1899-12-30 the stored number runs the other way within a day.
        {3, Date(1899, 12, 29), day, Date(1899, 12, 29, 18, 0, 0), true},
        {3, Date(1899, 12, 29), day, Date(1899, 12, 30, 6, 0, 0), false},
        {4, Date(1899, 12, 29), day, Date(1899, 12, 28, 18, 0, 0), false},
        {3, Date(1899, 12, 29, 12, 0, 0), day, Date(1899, 12, 29, 18, 0, 0), true},
        {4, Date(1899, 12, 28, 12, 0, 0), day, Date(1899, 12, 29, 6, 0, 0), true},
        {2, Date(1800, 1, 1), Date(1800, 1, 3), Date(1800, 1, 3, 23, 0, 0), true},
        {5, day, day, day, false},
        {-1, day, day, day, false},
    };
    for (const Case& test : cases) {
        C criterion = Criterion(C::TypeDate, test.op);
        criterion.date1 = test.date1;
        criterion.date2 = test.date2;
        EXPECT_EQ(criterion.MatchDate(test.x), test.expected)
            << "op " << test.op << " " << Show(test.date1) << " .. " << Show(test.date2) << " x "
            << Show(test.x);
    }

    // A missing date (invalid or null) satisfies only "not equal".
    for (const OleDate missing : {OleDate{}, OleDate::NullDate()}) {
        // Both bounds are real dates spanning thirty years, so it is the missing value that
        // decides. A default-constructed date and a null date have to behave alike here.
        for (int op = 0; op < 5; ++op) {
            C criterion = Criterion(C::TypeDate, op);
            criterion.date1 = Date(2000, 1, 1);
            criterion.date2 = Date(2030, 1, 1);
            EXPECT_EQ(criterion.MatchDate(missing), op == 1) << "op " << op << Show(missing);
        }
    }
}

// Covers the overload that takes a file time in seconds since 1970, which has to be turned into a
// local calendar day before it is compared.
TEST(SearchCriteriaTest, FileTimesAreComparedAsTheLocalDay)
{
    // 2024-05-15 20:00 UTC is already 16 May in Tokyo (nine hours ahead, no summer time).
    const std::time_t when = 1715803200;
    // The sign in a POSIX zone string is reversed: "JST-9" means nine hours ahead of UTC. 20:00
    // plus nine hours is 05:00 on the next day.
    ScopedTimeZone tokyo("JST-9");
    C criterion = Criterion(C::TypeDate, 0);
    criterion.date1 = Date(2024, 5, 16);
    EXPECT_TRUE(criterion.MatchDate(when));
    criterion.date1 = Date(2024, 5, 15);
    EXPECT_FALSE(criterion.MatchDate(when));
    {
        // The criterion still asks for 15 May and the time is unchanged, yet it now matches. The
        // zone is therefore applied at each call and must not be remembered from an earlier one.
        ScopedTimeZone utc("UTC0");
        EXPECT_TRUE(criterion.MatchDate(when));
    }
}

// A matcher first has to check that the criterion has its value type; otherwise it would judge the
// value by fields that were never filled in for it.
TEST(SearchCriteriaTest, MatchersOfAnotherValueTypeAnswerFalse)
{
    // Each criterion is set so that its own matcher would hold for the value.
    C text = Criterion(C::TypeText, 6);
    // The "not equal" operators work with the values a new criterion starts with: 3 differs from
    // 0, and 1990 differs from the day on which the criterion was made.
    C integer = Criterion(C::TypeInteger, 1);
    C real = Criterion(C::TypeReal, 1);
    C date = Criterion(C::TypeDate, 1);
    EXPECT_TRUE(text.MatchText("a"));
    EXPECT_TRUE(integer.MatchInteger(3));
    EXPECT_TRUE(real.MatchReal(3.0f));
    EXPECT_TRUE(date.MatchDate(Date(1990, 1, 1)));
    for (const C* criterion : {&integer, &real, &date}) EXPECT_FALSE(criterion->MatchText("a"));
    for (const C* criterion : {&text, &real, &date}) EXPECT_FALSE(criterion->MatchInteger(3));
    for (const C* criterion : {&text, &integer, &date}) EXPECT_FALSE(criterion->MatchReal(3.0f));
    for (const C* criterion : {&text, &integer, &real}) {
        EXPECT_FALSE(criterion->MatchDate(Date(1990, 1, 1)));
        // The explicit type selects the overload for file times, which needs the same type check
        // as the one for OleDate. The number is 1 January 1990 at midnight UTC.
        EXPECT_FALSE(criterion->MatchDate(std::time_t{631152000}));
    }
}

// Checks the line shown for a criterion: label, operator words and as many values as the operator
// uses.
TEST(SearchCriteriaTest, TextOfACriterion)
{
    testsupport::EnglishTexts english;
    const QLocale saved;
    // German writes a decimal comma and groups thousands with a dot, so this default shows which
    // parts follow the locale. Dates do, as in "15.05.24", whereas numbers stay "0.004" and
    // "1024".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case
    {
        int valueType, op;
        const char* text;
        int32_t int1, int2;
        float real1, real2;
        OleDate date1, date2;
        const char* expected;
    };
    const OleDate may = Date(2024, 5, 15, 13, 45, 0);
    const OleDate june = Date(2024, 6, 1);
    // Values that the operator does not use are filled in on purpose and must not appear: the text
    // for "is empty", the second date for "is". The double blank in "Tokyo  trip" is kept, and the
    // time 13:45 is dropped. An unknown operator or value type replaces the whole line, label
    // included.
    const Case cases[] = {
        {C::TypeText, 0, "Tokyo  trip", 0, 0, 0, 0, {}, {}, "Full path contains Tokyo  trip"},
        {C::TypeText, 1, "DSC", 0, 0, 0, 0, {}, {}, "Full path starts with DSC"},
        {C::TypeText, 4, "x", 0, 0, 0, 0, {}, {}, "Full path is not equal to x"},
        {C::TypeText, 5, "ignored", 0, 0, 0, 0, {}, {}, "Full path is empty"},
        {C::TypeText, 6, "ignored", 0, 0, 0, 0, {}, {}, "Full path is not empty"},
        {C::TypeInteger, 0, "", -12, 0, 0, 0, {}, {}, "Full path is -12"},
        {C::TypeInteger, 2, "", 640, 1024, 0, 0, {}, {}, "Full path is between 640 and 1024"},
        {C::TypeInteger, 4, "", 100, 200, 0, 0, {}, {}, "Full path is at least 100"},
        {C::TypeReal, 3, "", 0, 0, 0.004f, 0, {}, {}, "Full path is at most 0.004"},
        {C::TypeReal, 2, "", 0, 0, 2.5f, 10.0f, {}, {}, "Full path is between 2.5 and 10"},
        {C::TypeReal, 1, "", 0, 0, -0.333333f, 0, {}, {}, "Full path is not -0.333333"},
        {C::TypeDate, 0, "", 0, 0, 0, 0, may, june, "Full path is 15.05.24"},
        {C::TypeDate, 2, "", 0, 0, 0, 0, may, june, "Full path is between 15.05.24 and 01.06.24"},
        {C::TypeDate, 3, "", 0, 0, 0, 0, may, june, "Full path is on or before 15.05.24"},
        {C::TypeDate, 4, "", 0, 0, 0, 0, may, june, "Full path is on or after 15.05.24"},
        {C::TypeText, 7, "x", 0, 0, 0, 0, {}, {}, "Definition error"},
        {C::TypeInteger, 5, "", 1, 2, 0, 0, {}, {}, "Definition error"},
        {C::TypeReal, -1, "", 0, 0, 1, 2, {}, {}, "Definition error"},
        {C::TypeDate, 5, "", 0, 0, 0, 0, may, june, "Definition error"},
        {7, 0, "x", 0, 0, 0, 0, {}, {}, "Definition error"},
    };
    for (const Case& test : cases) {
        C criterion = Criterion(test.valueType, test.op);
        criterion.text = test.text;
        criterion.int1 = test.int1;
        criterion.int2 = test.int2;
        criterion.real1 = test.real1;
        criterion.real2 = test.real2;
        criterion.date1 = test.date1;
        criterion.date2 = test.date2;
        EXPECT_EQ(criterion.ToText(), test.expected);
    }
    // The default locale belongs to the whole process, so later tests would inherit the German
    // one. The loop uses EXPECT and not ASSERT, so a failed case still reaches this line.
    QLocale::setDefault(saved);
}

// Checks the step that removes the time of day, including dates stored as negative numbers and
// dates that cannot be converted.
TEST(SearchCriteriaTest, DateOnlyKeepsTheCalendarDay)
{
    EXPECT_EQ(Show(DateOnly(Date(2024, 2, 29, 23, 59, 59))), "2024-02-29 00:00:00");
    EXPECT_EQ(Show(DateOnly(Date(1850, 6, 1, 18, 0, 0))), "1850-06-01 00:00:00");
    // Compares the raw numbers, not the shown text: no fraction may remain, so two results for the
    // same day can be compared with ==.
    EXPECT_EQ(DateOnly(Date(2024, 2, 29, 12)).value, Date(2024, 2, 29).value);
    EXPECT_FALSE(DateOnly(OleDate{}).IsValid());
    EXPECT_FALSE(DateOnly(OleDate::NullDate()).IsValid());
    // A status of Valid is not enough. A billion days is more than two million years, far outside
    // the calendar range, and the result has to be invalid.
    EXPECT_FALSE(DateOnly(OleDate{1e9, OleDate::Valid}).IsValid());
}

// Checks the spans the presets fill in. Each span ends now and counts today as one of its days,
// which is why the start lies one day later than the plain step back.
TEST(SearchCriteriaTest, DatePresets)
{
    struct Case
    {
        int entry;
        OleDate now;
        int op;
        const char* date1;
    };
    // Entry 2 goes back six days, from 10 March to 4 March, which makes seven days with today.
    // Entry 3 goes back a month and then forward a day: 15 January becomes 15 December, then 16
    // December. From 31 March 2024 the month before has no 31st, so the step lands on 29 February
    // and the span starts on 1 March. The time of day is carried over.
    const Case cases[] = {
        {1, Date(2024, 3, 10, 14, 30), 0, "2024-03-10 14:30:00"},
        {2, Date(2024, 3, 10, 14, 30), 2, "2024-03-04 14:30:00"},
        {2, Date(2024, 3, 3, 8, 0), 2, "2024-02-26 08:00:00"},
        {3, Date(2024, 1, 15, 9, 0), 2, "2023-12-16 09:00:00"},
        {3, Date(2024, 5, 15, 9, 0), 2, "2024-04-16 09:00:00"},
        {4, Date(2024, 5, 15, 9, 0), 2, "2023-05-16 09:00:00"},
        // The earlier month or year lacks the day: its last day, then the day after.
        {3, Date(2024, 3, 31), 2, "2024-03-01 00:00:00"},
        {3, Date(2023, 3, 31), 2, "2023-03-01 00:00:00"},
        {3, Date(2024, 5, 31), 2, "2024-05-01 00:00:00"},
        {3, Date(2024, 2, 29), 2, "2024-01-30 00:00:00"},
        {4, Date(2024, 2, 29), 2, "2023-03-01 00:00:00"},
        {4, Date(2025, 2, 28), 2, "2024-02-29 00:00:00"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("entry " + std::to_string(test.entry) + " on " + Show(test.now));
        // The operator and both dates start with values that none of the presets here produces, so
        // a parameter that was not written shows up in the checks.
        int op = 4;
        OleDate date1 = Date(2000, 1, 1), date2 = Date(2001, 1, 1);
        ASSERT_TRUE(ApplyDatePreset(test.entry, test.now, op, date1, date2));
        EXPECT_EQ(op, test.op);
        EXPECT_EQ(Show(date1), test.date1);
        // Entry 1 leaves the second date alone; the others end the span now.
        EXPECT_EQ(Show(date2), Show(test.entry == 1 ? Date(2001, 1, 1) : test.now));
    }
    // Entries run from 1 to 4, so 0, 5 and -1 are refused. Entry 2 exists but has no valid current
    // date to count back from, which must be refused as well.
    for (const auto& [entry, now] :
         {std::pair{0, Date(2024, 3, 10)}, std::pair{5, Date(2024, 3, 10)},
          std::pair{-1, Date(2024, 3, 10)}, std::pair{2, OleDate{}}}) {
        int op = 4;
        OleDate date1 = Date(2000, 1, 1), date2 = Date(2001, 1, 1);
        EXPECT_FALSE(ApplyDatePreset(entry, now, op, date1, date2)) << entry;
        // A refused preset leaves all three parameters as they were, so a caller can pass its live
        // values and needs to restore nothing when the answer is false.
        EXPECT_EQ(op, 4);
        EXPECT_EQ(Show(date1), "2000-01-01 00:00:00");
        EXPECT_EQ(Show(date2), "2001-01-01 00:00:00");
    }
}
