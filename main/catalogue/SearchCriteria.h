// The criteria of a picture search: the fixed table of the 48 kinds a user can choose from, how
// one criterion tests one value, and the line by which the search form lists a criterion.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "framework/OleDate.h"

struct SearchCriterion
{
    enum Group
    {
        GroupFile = 0,
        GroupPicture = 1,
        GroupExif = 2,
        GroupIptc = 3
    };
    enum ValueType
    {
        TypeText = 0,
        TypeInteger = 1,
        TypeReal = 2,
        TypeDate = 3
    };

    // Sets the five and loads the label by textId; both dates become now, the rest empty.
    SearchCriterion(int group, int field, uint32_t textId, int valueType, bool catalogued);
    SearchCriterion() = default;

    int group = 0;
    int field = 0;  // 0-47, unique in the table
    uint32_t textId = 0;
    std::string label;
    bool catalogued = false;  // the engine may answer it from the catalogue row
    int valueType = TypeText;
    int op = 0;  // operator; its meaning depends on the value type
    std::string text;
    bool caseSensitive = false;
    int32_t int1 = 0;
    int32_t int2 = 0;
    float real1 = 0.0f;
    float real2 = 0.0f;
    OleDate date1;
    OleDate date2;

    // Each answers false when the value type is not its own.
    bool MatchText(const std::string& value) const;
    bool MatchInteger(int32_t value) const;
    bool MatchReal(float value) const;
    bool MatchDate(const OleDate& value) const;
    // A file time (seconds since the epoch, UTC), compared as the local date.
    bool MatchDate(std::time_t value) const;

    // The line shown in the search form's criteria list ("Definition error" for an operator
    // out of range).
    std::string ToText() const;
    // Same group and the same label text.
    bool IsSameCriterion(const SearchCriterion& other) const;
};

// The 48 criteria in table order, built on the first call (after the language library is
// loaded) and the same table afterwards.
const std::vector<SearchCriterion>& GetSearchCriteriaTable();

// The text ids of the group captions (0 file, 1 picture, 2 EXIF, 3 IPTC).
uint32_t SearchGroupCaptionId(int group);
// The text id of an operator's name for a value type; 0 when out of range.
uint32_t SearchOperatorTextId(int valueType, int op);
// The number of operators of a value type (7 for text, 5 for the others).
int SearchOperatorCount(int valueType);

// A date reduced to its calendar day at midnight (invalid for an invalid or null date).
OleDate DateOnly(const OleDate& date);

// The date presets of the date criterion dialog: entry 1 today, 2 the last seven days, 3 the
// last month, 4 the last year, each ending on now. Entry 0 (and any other) changes nothing and
// returns false. A start day that the earlier month or year lacks (31 March, 29 February) is
// taken as the last day of that month before the day is added.
bool ApplyDatePreset(int entry, const OleDate& now, int& op, OleDate& date1, OleDate& date2);
