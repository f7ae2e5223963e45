/*
 * Decides whether one value of a picture meets one search condition, and supplies the table of
 * conditions with their wording. A criterion from the table carries a value type, and the caller
 * sets an operator number and operands on it; the Match method for that type then compares. The
 * operator number has no meaning without the value type: 2 is "equals" for text but "between" for
 * numbers and dates. The matchers, the name tables and SearchOperatorCount share this numbering
 * and must change together. Dates go through DateOnly before comparison, so a value's time of day
 * plays no part.
 */
#include "main/catalogue/SearchCriteria.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <cmath>
#include <string>

#include "framework/ResourceUi.h"
#include "framework/StringUtils.h"
#include "resources/TextIds.h"

namespace {

// The moment as a number that grows with calendar order. Before 1899-12-30 the stored value
// counts whole days down while its fraction still counts the time of day forward.
double TimeLine(double value)
{
    // -1.25 is 06:00 and -1.75 is 18:00 of the same day, yet the raw numbers sort the evening
    // first. Splitting off the whole days gives -1 + 0.25 = -0.75 and -1 + 0.75 = -0.25, which
    // sort correctly.
    const double days = std::trunc(value);
    return days + std::fabs(value - days);
}

// Equal when the status is the same and, for valid dates, the moment (two null dates are equal).
bool DatesEqual(const OleDate& a, const OleDate& b)
{
    if (a.status != b.status) return false;
    return a.status != OleDate::Valid || TimeLine(a.value) == TimeLine(b.value);
}

// Calendar order holds only between two valid dates.
bool SearchCriteriaDateLess(const OleDate& a, const OleDate& b)
{
    return a.IsValid() && b.IsValid() && TimeLine(a.value) < TimeLine(b.value);
}

// Through DatesEqual this also holds for two dates that share the same non-valid status; a valid
// date and a non-valid one fail it in either direction.
bool DateAtMost(const OleDate& a, const OleDate& b)
{
    return SearchCriteriaDateLess(a, b) || DatesEqual(a, b);
}

// The case numbers are the positions in kNumberOperators. "Between" includes both ends and does
// not swap them: 10 to 20 accepts 10 and 20, while 20 to 10 accepts nothing.
template <typename T>
bool MatchNumber(int op, T x, T value1, T value2)
{
    switch (op) {
        case 0:
            return x == value1;
        case 1:
            return x != value1;
        case 2:
            return value1 <= x && x <= value2;
        case 3:
            return x <= value1;
        case 4:
            return x >= value1;
        default:
            return false;
    }
}

std::string Text(uint32_t id) { return ResText(id).toStdString(); }

// Gives an empty text for a date that cannot be split into parts. The tm structure counts years
// from 1900 and months from 0, hence the two corrections for QDate.
std::string DateText(const OleDate& date)
{
    std::tm parts{};
    if (!date.ToParts(parts)) return {};
    const QDate day(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    return QLocale().toString(day, QLocale::ShortFormat).toStdString();
}

// The position in each of these three tables is the operator number stored in op, so the order
// must follow the cases of MatchText, MatchNumber and MatchDate, and the lengths must agree with
// SearchOperatorCount.
constexpr uint32_t kTextOperators[] = {IDS_FIND_OP_CONTAINS,       IDS_FIND_OP_STARTS_WITH,
                                       IDS_FIND_OP_TEXT_EQUALS,    IDS_FIND_OP_NOT_CONTAINS,
                                       IDS_FIND_OP_TEXT_NOT_EQUAL, IDS_FIND_OP_IS_EMPTY,
                                       IDS_FIND_OP_NOT_EMPTY};
constexpr uint32_t kNumberOperators[] = {IDS_FIND_OP_EQUAL, IDS_FIND_OP_NOT_EQUAL,
                                         IDS_FIND_OP_BETWEEN, IDS_FIND_OP_AT_MOST,
                                         IDS_FIND_OP_AT_LEAST};
constexpr uint32_t kDateOperators[] = {IDS_FIND_OP_EQUAL, IDS_FIND_OP_NOT_EQUAL,
                                       IDS_FIND_OP_BETWEEN, IDS_FIND_OP_ON_OR_BEFORE,
                                       IDS_FIND_OP_ON_OR_AFTER};

}  // namespace

// The label is fixed here in the language loaded at this moment and does not follow a later
// change. date2 copies date1 instead of asking the clock again, so both hold the same moment; this
// relies on date1 being declared before date2.
SearchCriterion::SearchCriterion(int group_, int field_, uint32_t textId_, int valueType_,
                                 bool catalogued_)
    : group(group_),
      field(field_),
      textId(textId_),
      label(Text(textId_)),
      catalogued(catalogued_),
      valueType(valueType_),
      date1(OleDate::CurrentLocalTime()),
      date2(date1)
{
}

bool SearchCriterion::MatchText(const std::string& value) const
{
    if (valueType != TypeText) return false;
    // The comparisons are lambdas so that just the one the operator needs is run; both honour
    // caseSensitive.
    const auto contains = [&] {
        return caseSensitive ? ContainsString(value, text) : ContainsNoCase(value, text);
    };
    const auto equals = [&] {
        return caseSensitive ? StringEquals(value, text) : EqualsNoCase(value, text);
    };
    switch (op) {
        case 0:
            return contains();
        case 1:
            // A value starts with the text when the first occurrence is at position 0.
            return (caseSensitive ? FindString(value, text) : FindNoCase(value, text)) == 0;
        case 2:
            return equals();
        case 3:
            return !contains();
        case 4:
            return !equals();
        // The two emptiness tests look at the value alone and ignore text and caseSensitive.
        case 5:
            return value.empty();
        case 6:
            return !value.empty();
        default:
            return false;
    }
}

bool SearchCriterion::MatchInteger(int32_t value) const
{
    return valueType == TypeInteger && MatchNumber(op, value, int1, int2);
}

bool SearchCriterion::MatchReal(float value) const
{
    // A value that is no number compares unequal to everything, so only "not equal" holds.
    return valueType == TypeReal && MatchNumber(op, value, real1, real2);
}

// Only the tested value is cut to its day; date1 and date2 are compared as they stand, with their
// time of day. With date1 at 5 March 00:00, a value of 5 March 17:30 becomes 5 March 00:00 and is
// equal.
bool SearchCriterion::MatchDate(const OleDate& value) const
{
    if (valueType != TypeDate) return false;
    const OleDate x = DateOnly(value);
    switch (op) {
        case 0:
            return DatesEqual(x, date1);
        case 1:
            // A picture without a usable date passes this against a valid date1, because the
            // statuses differ.
            return !DatesEqual(x, date1);
        case 2:
            return DateAtMost(date1, x) && DateAtMost(x, date2);
        case 3:
            return DateAtMost(x, date1);
        case 4:
            return DateAtMost(date1, x);
        default:
            return false;
    }
}

bool SearchCriterion::MatchDate(std::time_t value) const
{
    // Checking the type first spares the conversion to local time for criteria of other types.
    return valueType == TypeDate && MatchDate(OleDate::FromLocalTime(value));
}

std::string SearchCriterion::ToText() const
{
    // This also catches an unknown value type, whose operator count is 0, so the default branch of
    // the switch below is reached by dates alone.
    if (op < 0 || op >= SearchOperatorCount(valueType)) return Text(IDS_FIND_DEFINITION_ERROR);
    std::string line = label + " " + Text(SearchOperatorTextId(valueType, op));
    std::string value1, value2;
    switch (valueType) {
        case TypeText:
            // Operators 5 and 6, the emptiness tests, take no operand, so the line ends with the
            // operator's name.
            if (op <= 4) line += " " + text;
            return line;
        case TypeInteger:
            value1 = std::to_string(int1);
            value2 = std::to_string(int2);
            break;
        case TypeReal:
            value1 = FormatG(static_cast<double>(real1));
            value2 = FormatG(static_cast<double>(real2));
            break;
        default:
            value1 = DateText(date1);
            value2 = DateText(date2);
            break;
    }
    line += " " + value1;
    // Text criteria have returned by now, so 2 can only mean "between" here: 100 and 200 are shown
    // as "100", the word for "and", then "200".
    if (op == 2) line += " " + Text(IDS_FIND_OP_AND) + " " + value2;
    return line;
}

// Operator and operands are left out, so two criteria of one kind with different values count as
// the same. The group keeps apart entries of different groups whose labels happen to read alike.
bool SearchCriterion::IsSameCriterion(const SearchCriterion& other) const
{
    return group == other.group && label == other.label;
}

const std::vector<SearchCriterion>& GetSearchCriteriaTable()
{
    using C = SearchCriterion;
    // Each row gives group, field, text id, value type and the catalogued flag. The position is
    // not the field number: file size, field 3, stands after fields 4 and 5, so look entries up by
    // field. The search engine chooses the value by field number and calls the Match method of one
    // fixed type, so a wrong type here makes the criterion fail for every file. Fields 23 to 47
    // also index the engine's list of IPTC datasets in order.
    static const std::vector<SearchCriterion> table = {
        C(C::GroupFile, 0, IDS_FIND_FILE_PATH, C::TypeText, true),
        C(C::GroupFile, 1, IDS_FIND_FILE_NAME, C::TypeText, true),
        C(C::GroupFile, 2, IDS_FIND_FILE_EXTENSION, C::TypeText, true),
        C(C::GroupFile, 4, IDS_FIND_FILE_CREATED, C::TypeDate, true),
        C(C::GroupFile, 5, IDS_FIND_FILE_MODIFIED, C::TypeDate, true),
        C(C::GroupFile, 3, IDS_FIND_FILE_SIZE, C::TypeInteger, false),
        C(C::GroupPicture, 6, IDS_FIND_PICTURE_WIDTH, C::TypeInteger, true),
        C(C::GroupPicture, 7, IDS_FIND_PICTURE_HEIGHT, C::TypeInteger, true),
        C(C::GroupPicture, 8, IDS_FIND_PICTURE_FORMAT, C::TypeText, true),
        C(C::GroupExif, 9, IDS_FIND_EXIF_MAKE, C::TypeText, false),
        C(C::GroupExif, 10, IDS_FIND_EXIF_MODEL, C::TypeText, false),
        C(C::GroupExif, 11, IDS_FIND_EXIF_ARTIST, C::TypeText, false),
        C(C::GroupExif, 12, IDS_FIND_EXIF_COPYRIGHT, C::TypeText, false),
        C(C::GroupExif, 13, IDS_FIND_EXIF_EXPOSURE_TIME, C::TypeReal, true),
        C(C::GroupExif, 14, IDS_FIND_EXIF_F_NUMBER, C::TypeReal, true),
        C(C::GroupExif, 15, IDS_FIND_EXIF_APERTURE, C::TypeReal, true),
        C(C::GroupExif, 16, IDS_FIND_EXIF_ISO, C::TypeInteger, true),
        C(C::GroupExif, 17, IDS_FIND_EXIF_EXPOSURE_BIAS, C::TypeReal, true),
        C(C::GroupExif, 18, IDS_FIND_EXIF_DATE_TAKEN, C::TypeDate, true),
        C(C::GroupExif, 19, IDS_FIND_EXIF_FLASH, C::TypeText, true),
        C(C::GroupExif, 20, IDS_FIND_EXIF_FOCAL_LENGTH, C::TypeReal, true),
        C(C::GroupExif, 21, IDS_FIND_EXIF_COMMENT, C::TypeText, true),
        C(C::GroupExif, 22, IDS_FIND_EXIF_WHITE_BALANCE, C::TypeText, true),
        C(C::GroupIptc, 23, IDS_FIND_IPTC_OBJECT_NAME, C::TypeText, false),
        C(C::GroupIptc, 24, IDS_FIND_IPTC_EDIT_STATUS, C::TypeText, false),
        C(C::GroupIptc, 25, IDS_FIND_IPTC_URGENCY, C::TypeInteger, false),
        C(C::GroupIptc, 26, IDS_FIND_IPTC_CATEGORY, C::TypeText, false),
        C(C::GroupIptc, 27, IDS_FIND_IPTC_FIXTURE, C::TypeText, false),
        C(C::GroupIptc, 28, IDS_FIND_IPTC_KEYWORDS, C::TypeText, false),
        C(C::GroupIptc, 29, IDS_FIND_IPTC_RELEASE_DATE, C::TypeDate, false),
        C(C::GroupIptc, 30, IDS_FIND_IPTC_INSTRUCTIONS, C::TypeText, false),
        C(C::GroupIptc, 31, IDS_FIND_IPTC_DATE_CREATED, C::TypeDate, false),
        C(C::GroupIptc, 32, IDS_FIND_IPTC_PROGRAM, C::TypeText, false),
        C(C::GroupIptc, 33, IDS_FIND_IPTC_OBJECT_CYCLE, C::TypeText, false),
        C(C::GroupIptc, 34, IDS_FIND_IPTC_BYLINE, C::TypeText, false),
        C(C::GroupIptc, 35, IDS_FIND_IPTC_BYLINE_TITLE, C::TypeText, false),
        C(C::GroupIptc, 36, IDS_FIND_IPTC_CITY, C::TypeText, false),
        C(C::GroupIptc, 37, IDS_FIND_IPTC_SUBLOCATION, C::TypeText, false),
        C(C::GroupIptc, 38, IDS_FIND_IPTC_STATE, C::TypeText, false),
        C(C::GroupIptc, 39, IDS_FIND_IPTC_COUNTRY_CODE, C::TypeText, false),
        C(C::GroupIptc, 40, IDS_FIND_IPTC_COUNTRY, C::TypeText, false),
        C(C::GroupIptc, 41, IDS_FIND_IPTC_TRANSMISSION, C::TypeText, false),
        C(C::GroupIptc, 42, IDS_FIND_IPTC_HEADLINE, C::TypeText, false),
        C(C::GroupIptc, 43, IDS_FIND_IPTC_CREDIT, C::TypeText, false),
        C(C::GroupIptc, 44, IDS_FIND_IPTC_SOURCE, C::TypeText, false),
        C(C::GroupIptc, 45, IDS_FIND_IPTC_COPYRIGHT, C::TypeText, false),
        C(C::GroupIptc, 46, IDS_FIND_IPTC_CAPTION, C::TypeText, false),
        C(C::GroupIptc, 47, IDS_FIND_IPTC_WRITER, C::TypeText, false),
    };
    return table;
}

// Gives 0 for a group outside 0 to 3.
uint32_t SearchGroupCaptionId(int group)
{
    static constexpr uint32_t kCaptions[] = {IDS_FIND_GROUP_FILE, IDS_FIND_GROUP_PICTURE,
                                             IDS_FIND_GROUP_EXIF, IDS_FIND_GROUP_IPTC};
    return group >= 0 && group < 4 ? kCaptions[group] : 0;
}

uint32_t SearchOperatorTextId(int valueType, int op)
{
    // The table reads below have no check of their own and depend on this one.
    if (op < 0 || op >= SearchOperatorCount(valueType)) return 0;
    switch (valueType) {
        case SearchCriterion::TypeText:
            return kTextOperators[op];
        case SearchCriterion::TypeDate:
            return kDateOperators[op];
        default:
            return kNumberOperators[op];
    }
}

// An unknown type has no operators, which makes the range checks in ToText and
// SearchOperatorTextId reject every operator for it.
int SearchOperatorCount(int valueType)
{
    switch (valueType) {
        case SearchCriterion::TypeText:
            return 7;
        case SearchCriterion::TypeInteger:
        case SearchCriterion::TypeReal:
        case SearchCriterion::TypeDate:
            return 5;
        default:
            return 0;
    }
}

// Drops the time by rebuilding the date from its year, month and day alone.
OleDate DateOnly(const OleDate& date)
{
    std::tm parts{};
    if (!date.ToParts(parts)) return OleDate{};
    return OleDate::FromParts(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
}

// The outputs are written only after the last check, so a false return leaves op, date1 and date2
// as they were.
bool ApplyDatePreset(int entry, const OleDate& now, int& op, OleDate& date1, OleDate& date2)
{
    if (entry < 1 || entry > 4) return false;
    std::tm parts{};
    if (!now.ToParts(parts)) return false;
    const QDate today(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    // Going back a month or a year lands on the last day of a shorter month (QDate's rule);
    // the day after it starts the span, so that the span never reaches back further.
    QDate start;
    switch (entry) {
        case 1:
            start = today;
            break;
        case 2:
            // Today counts as one of the seven days: on 10 March the span starts on 4 March.
            start = today.addDays(-6);
            break;
        case 3:
            // On 31 March 2023 a month back gives 28 February, and the added day makes the span
            // start on 1 March.
            start = today.addMonths(-1).addDays(1);
            break;
        default:
            // From 29 February 2024 a year back is 28 February 2023, so the span starts on 1 March
            // 2023.
            start = today.addYears(-1).addDays(1);
            break;
    }
    // The start keeps the time of day of now; a caller that wants whole days must reduce the dates
    // itself.
    const OleDate first = OleDate::FromParts(start.year(), start.month(), start.day(),
                                             parts.tm_hour, parts.tm_min, parts.tm_sec);
    if (!first.IsValid()) return false;
    date1 = first;
    // Today needs one date and the "equal" operator, and date2 keeps its old value; the other
    // presets use "between" with now as the upper end.
    if (entry == 1) {
        op = 0;
    } else {
        op = 2;
        date2 = now;
    }
    return true;
}
