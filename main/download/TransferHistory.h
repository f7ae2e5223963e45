// The transfer history: every file the download has taken off a card or camera, kept in the
// XML file "lumbra.transfered" in the data folder, so that a later download can leave out the
// files it already took.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "main/download/MaskLanguage.h"

// One transferred file: where it was on the device (the name the back-end reported), its
// shooting date and its size.
struct TransferHistoryEntry
{
    std::string source;
    OleDate date;
    int32_t size = 0;
};

class CTransferHistory
{
public:
    // GetAppDataFolder() + "lumbra.transfered".
    static std::string DefaultPath();

    // Where ClearHistory writes; DefaultPath() until set.
    void SetHistoryPath(const std::string& path) { m_historyPath = path; }
    std::string GetHistoryPath() const;

    // Writes the whole history to path, replacing the file through a temporary file and a
    // rename, so a failed save leaves the old history in place. False when it cannot be written.
    [[nodiscard]] bool SaveHistory(const std::string& path) const;
    // Empties the history and reads it from path. False when the file cannot be read or is not
    // a history file; entries without name or date, or with size 0, are skipped.
    [[nodiscard]] bool LoadHistory(const std::string& path);
    // Empties the history and writes the empty history to the history path.
    [[nodiscard]] bool ClearHistory();

    void Append(const TransferHistoryEntry& entry) { m_entries.push_back(entry); }
    const std::vector<TransferHistoryEntry>& Entries() const { return m_entries; }
    bool IsEmpty() const { return m_entries.empty(); }

    // Whether a file was transferred before: an entry whose file name equals source's without
    // regard to ASCII case, with the same date and size. Dates are equal with the same status and,
    // when valid, the same time to the second (the precision the file keeps); two null dates are
    // equal, two invalid dates never.
    bool Contains(const std::string& source, const OleDate& date, int32_t size) const;

private:
    std::vector<TransferHistoryEntry> m_entries;
    std::string m_historyPath;
};

// The date text of the history file: "YYYY-MM-DD hh:mm:ss" for a valid date, whatever the
// locale; "" for a null date; "invalid" (which never reads back as a date) otherwise.
std::string FormatHistoryDate(const OleDate& date);
// Reads a history date: the form above, or the locale forms older files hold ("3/5/2008
// 2:30:15 PM", "05.03.2008 14:30:15", "3/5/2008" for midnight ...). A four-digit first number
// is the year; otherwise a first number above 12 is the day, a second above 12 the day, a '.'
// separated date is day first, and a date still ambiguous is day first when dayFirst is set.
// Two-digit years 00-29 are 2000-2029, 30-99 are 1930-1999. An unreadable text gives an
// invalid date.
OleDate ParseHistoryDate(const std::string& text, bool dayFirst);
// Whether the user's locale writes the day before the month in short dates.
bool LocaleWritesDayFirst();
