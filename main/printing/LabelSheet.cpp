/*
 * Turns a text of headings and sheet lines into groups of label sheets, and compares a sheet's
 * page with a printer's paper. ReadInstalledLabelSheets hands the whole file's text to
 * ParseLabelSheets, which cuts it into lines, opens a group at each heading and passes other lines
 * to ParseLabelSheetLine. An accepted sheet joins the group opened last; a rejected line is
 * dropped without a message. Lengths are checked in inches but stored in millimetres, the unit
 * SheetFitsPaper works from.
 */
#include "main/printing/LabelSheet.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "framework/StringUtils.h"
#include "main/core/FileHelpers.h"
#include "main/printing/PrinterGeometry.h"

namespace {

constexpr float kMmPerInch = 25.4f;
// Longer lines are read in pieces of this many characters, each taken as a line of its own.
constexpr size_t kLabelLineLimit = 4095;
// No label sheet is wider or higher than this (inches); larger numbers mean a damaged line.
constexpr float kMaxSheetInches = 100.0f;

bool SkipBlanks(const char*& at, const char* end)
{
    while (at < end &&
           (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r' || *at == '\v' || *at == '\f'))
        ++at;
    return at < end;
}

// std::from_chars skips no blanks and takes no leading '+', so both are passed over here. It also
// ignores the locale, so the decimal point is '.' whatever the user's language.
template <typename T>
bool ReadNumber(const char*& at, const char* end, T& value)
{
    if (!SkipBlanks(at, end)) return false;
    if (*at == '+') ++at;
    const auto [next, error] = std::from_chars(at, end, value);
    if (error != std::errc()) return false;
    at = next;
    return true;
}

// Trims spaces only. The '\r' of a CRLF line stays, which does no harm after a heading's ']' or a
// sheet's tenth number, where reading has already stopped.
std::string StripSpaces(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// Of the three pairs of quotes counted, the first is passed over and the others give product and
// description. sheet is written only once every check has passed, so a rejected line leaves it
// unchanged.
bool ParseLabelSheetLine(const std::string& line, LabelSheet& sheet)
{
    // The quotes are counted from the second character: the lead-in is never part of a field.
    size_t quotes[6];
    size_t found = 0;
    for (size_t i = 1; i < line.size() && found < 6; ++i)
        if (line[i] == '"') quotes[found++] = i;
    if (found < 6) return false;
    const std::string product = line.substr(quotes[2] + 1, quotes[3] - quotes[2] - 1);
    const std::string description = line.substr(quotes[4] + 1, quotes[5] - quotes[4] - 1);

    // One separator of any kind is skipped after the last quote. A line that ends at that quote
    // puts this start past its end and is refused.
    const size_t numbersAt = quotes[5] + 2;
    if (numbersAt > line.size()) return false;
    const char* at = line.data() + numbersAt;
    const char* end = line.data() + line.size();
    float pageWidth, pageHeight, labelWidth, labelHeight, top, left, pitchV, pitchH;
    int columns, rows;
    if (!ReadNumber(at, end, pageWidth) || !ReadNumber(at, end, pageHeight) ||
        !ReadNumber(at, end, columns) || !ReadNumber(at, end, rows) ||
        !ReadNumber(at, end, labelWidth) || !ReadNumber(at, end, labelHeight) ||
        !ReadNumber(at, end, top) || !ReadNumber(at, end, left) || !ReadNumber(at, end, pitchV) ||
        !ReadNumber(at, end, pitchH))
        return false;

    // A pitch of zero or more includes the label: 2.75 with a label 2.5 wide leaves a gap of 0.25.
    // A negative pitch is the gap itself, so -0.25 also gives 0.25. A positive pitch smaller than
    // the label makes the gap negative, which the check below refuses.
    const float gapH = pitchH >= 0 ? pitchH - labelWidth : -pitchH;
    const float gapV = pitchV >= 0 ? pitchV - labelHeight : -pitchV;
    // What the format allows but no sheet has: damaged lines are skipped like short ones.
    for (float length : {pageWidth, pageHeight, labelWidth, labelHeight, top, left, gapH, gapV})
        if (!std::isfinite(length) || length < 0 || length > kMaxSheetInches) return false;
    if (pageWidth <= 0 || pageHeight <= 0 || labelWidth <= 0 || labelHeight <= 0) return false;
    if (columns < 1 || rows < 1 || columns > kMaxLabelsPerSide || rows > kMaxLabelsPerSide)
        return false;

    sheet = LabelSheet();
    sheet.name = product.empty() ? description : product + " - " + description;
    sheet.pageWidth = pageWidth * kMmPerInch;
    sheet.pageHeight = pageHeight * kMmPerInch;
    sheet.columns = columns;
    sheet.rows = rows;
    sheet.topMargin = top * kMmPerInch;
    sheet.leftMargin = left * kMmPerInch;
    sheet.labelWidth = labelWidth * kMmPerInch;
    sheet.labelHeight = labelHeight * kMmPerInch;
    sheet.horizontalGap = gapH * kMmPerInch;
    sheet.verticalGap = gapV * kMmPerInch;
    return true;
}

std::vector<LabelSheetGroup> ParseLabelSheets(const std::string& text,
                                              const std::string& iconFolder)
{
    std::vector<LabelSheetGroup> groups;
    size_t start = 0;
    while (start < text.size()) {
        const size_t newline = text.find('\n', start);
        size_t end = newline == std::string::npos ? text.size() : newline;
        size_t next = end + 1;
        // A line of 5000 characters gives pieces of 4095 and 905; next equals end here because
        // there is no newline to step over.
        if (end - start > kLabelLineLimit) {
            end = start + kLabelLineLimit;
            next = end;
        }
        const std::string line = StripSpaces(text.substr(start, end - start));
        start = next;

        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            if (close == std::string::npos) continue;
            LabelSheetGroup group;
            group.name = line.substr(1, close - 1);
            // The icon is named by the first word; a word that would leave the folder names
            // no icon.
            const std::string lower = ToLowerCopy(group.name);
            const std::string word = lower.substr(0, lower.find(' '));
            if (word.find('/') == std::string::npos && word.find('\0') == std::string::npos &&
                word != "..")
                group.iconPath = iconFolder + word + ".ico";
            groups.push_back(std::move(group));
            continue;
        }
        LabelSheet sheet;
        // Sheet lines before the first heading have no group to join and are skipped.
        if (!groups.empty() && ParseLabelSheetLine(line, sheet))
            groups.back().sheets.push_back(std::move(sheet));
    }
    return groups;
}

std::string LabelSheetFolder() { return GetInstallFolder() + "paper/"; }

std::vector<LabelSheetGroup> ReadInstalledLabelSheets()
{
    std::ifstream file(LabelSheetFolder() + "paper.ini", std::ios::binary);
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return ParseLabelSheets(text.str(), LabelSheetFolder());
}

bool SheetFitsPaper(const LabelSheet& sheet, const PrinterGeometry& geometry)
{
    if (!geometry.IsValid()) return false;
    // The comparison is in dots, and physical / 100 is an integer division: a side of 5100 dots
    // allows a difference below 51, while one under 100 dots never fits. A sheet lying the other
    // way is not turned to match.
    const auto fits = [](double sheetMm, double dotsPerMm, int physical) {
        return std::fabs(sheetMm * dotsPerMm - physical) < physical / 100;
    };
    return fits(sheet.pageWidth, geometry.DotsPerMmX(), geometry.physicalWidth) &&
           fits(sheet.pageHeight, geometry.DotsPerMmY(), geometry.physicalHeight);
}
