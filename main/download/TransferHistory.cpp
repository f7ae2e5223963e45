/*
 * Keeps the list of transferred files in memory and turns it to and from an XML file. Saving
 * builds the document from the entries, with each date in one fixed form, and writes it as UTF-8.
 * Loading accepts that form and older ones, so the text passes through an encoding check and the
 * dates through a small scanner. Lookups use the entries in memory alone: LoadHistory has to run
 * before Contains can find files of earlier runs, and appended entries reach the disk only through
 * SaveHistory.
 */
#include "main/download/TransferHistory.h"

#include <tinyxml2.h>

#include <QLocale>
#include <QString>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>

#include "framework/FileUtils.h"
#include "framework/QvRegistryHelper.h"
#include "framework/StringUtils.h"
#include "main/core/FileHelpers.h"
#include "platform/AtomicFile.h"

namespace {

constexpr const char* kHistoryFileName = "lumbra.transfered";
constexpr const char* kInvalidDateText = "invalid";

// Checks each sequence in three steps: the lead byte gives the length, the following bytes must
// have the form 10xxxxxx, and the resulting code point must be in range. Empty and plain ASCII
// texts pass.
bool IsValidUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xe0) == 0xc0) {
            extra = 1;
            code = lead & 0x1f;
        } else if ((lead & 0xf0) == 0xe0) {
            extra = 2;
            code = lead & 0x0f;
        } else if ((lead & 0xf8) == 0xf0) {
            extra = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        // The last byte of the sequence is at i + extra, so a text cut off inside a character is
        // refused before the loop reads past its end.
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            code = (code << 6) | (next & 0x3f);
        }
        // Smallest code point for 1, 2 and 3 extra bytes. A smaller one is an overlong form: C0 AF
        // decodes to 2F, below 0x80, and fails. Surrogates and values above 0x10FFFF fail too.
        static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

// Files of older versions are in a single-byte code page; their names come in as Latin-1.
std::string ToUtf8Text(const std::string& bytes)
{
    if (IsValidUtf8(bytes)) return bytes;
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

// A name that is not UTF-8 (a card written in its own 8-bit code page) cannot stand in the
// UTF-8 file as it is: its bytes go into an attribute of their own as hexadecimal digits, and
// its Name is the Latin-1 reading of them, for people and for older versions.
constexpr const char* kNameBytesAttribute = "NameBytes";

std::string ToHex(const std::string& bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

// The bytes of hex; false when it is not an even number of hexadecimal digits.
bool FromHex(const std::string& hex, std::string& bytes)
{
    // An empty text fails as well, so an empty attribute cannot replace a name with nothing.
    if (hex.empty() || hex.size() % 2 != 0) return false;
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

// ---- reading the date texts ----

struct Scanner
{
    // Held by reference, so the text has to outlive the scanner.
    const std::string& text;
    // Stays at or below text.size(), which keeps the subtraction in Word from wrapping.
    size_t position = 0;

    void SkipSpaces()
    {
        while (position < text.size() && (text[position] == ' ' || text[position] == '\t'))
            ++position;
    }
    bool AtEnd() const { return position >= text.size(); }
    char Peek() const { return AtEnd() ? '\0' : text[position]; }
    // Up to six digits; digits counts how many were read.
    bool Number(int& value, int& digits)
    {
        value = 0;
        digits = 0;
        while (!AtEnd() && text[position] >= '0' && text[position] <= '9') {
            // Six digits reach at most 999999, which fits an int; a seventh makes the read fail.
            if (++digits > 6) return false;
            value = value * 10 + (text[position++] - '0');
        }
        return digits > 0;
    }
    bool Expect(char c)
    {
        if (Peek() != c) return false;
        ++position;
        return true;
    }
    bool Word(const char* word)
    {
        const std::string_view w(word);
        if (text.size() - position < w.size()) return false;
        if (!EqualsNoCase(std::string_view(text).substr(position, w.size()), w)) return false;
        position += w.size();
        return true;
    }
};

// Reads hour and minute, then optional seconds and an optional AM or PM. On failure the scanner
// stays where it stopped, and ParseHistoryDate gives up at once.
bool ReadTime(Scanner& scan, int& hour, int& minute, int& second)
{
    int digits = 0;
    second = 0;
    if (!scan.Number(hour, digits) || !scan.Expect(':') || !scan.Number(minute, digits))
        return false;
    if (scan.Expect(':') && !scan.Number(second, digits)) return false;
    scan.SkipSpaces();
    const bool am = scan.Word("AM");
    const bool pm = !am && scan.Word("PM");
    if (am || pm) {
        if (hour < 1 || hour > 12) return false;
        // 12 counts as 0 before PM adds its 12: 12:05 AM gives hour 0, 12:05 PM gives 12 and 2:30
        // PM gives 14.
        if (hour == 12) hour = 0;
        if (pm) hour += 12;
    }
    return true;
}

// digits is the length as written, so 08 becomes 2008 and 85 becomes 1985, while 0085 stays year
// 85.
int FullYear(int year, int digits)
{
    if (digits > 2) return year;
    return year < 30 ? 2000 + year : 1900 + year;
}

// Compares calendar fields instead of the stored values, since the file's text has no fraction of
// a second to compare with.
bool SameSecond(const OleDate& a, const OleDate& b)
{
    std::tm x{}, y{};
    const bool readA = a.ToParts(x);
    const bool readB = b.ToParts(y);
    if (!readA || !readB) return false;
    return x.tm_year == y.tm_year && x.tm_mon == y.tm_mon && x.tm_mday == y.tm_mday &&
           x.tm_hour == y.tm_hour && x.tm_min == y.tm_min && x.tm_sec == y.tm_sec;
}

bool SameHistoryDate(const OleDate& a, const OleDate& b)
{
    if (a.status != b.status) return false;
    if (a.status == OleDate::Null) return true;
    if (a.status == OleDate::Invalid) return false;
    return SameSecond(a, b);
}

}  // namespace

std::string FormatHistoryDate(const OleDate& date)
{
    if (date.status == OleDate::Null) return {};
    std::tm parts{};
    if (!date.ToParts(parts)) return kInvalidDateText;
    // Six ints of at most 11 characters, five separators and the closing NUL make 72, so the text
    // fits whatever the parts hold.
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return buffer;
}

// Reads the first number, then lets the character after it choose: ':' means a time alone, while
// '/', '.' or '-' means a date with an optional time. Text left over after that makes the date
// invalid.
OleDate ParseHistoryDate(const std::string& text, bool dayFirst)
{
    Scanner scan{text};
    scan.SkipSpaces();
    int first = 0, firstDigits = 0;
    if (!scan.Number(first, firstDigits)) return OleDate{};

    // The starting date is day 0 of OLE dates, 30 December 1899, so a time alone keeps that day; a
    // date without a time keeps midnight.
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
    if (scan.Peek() == ':') {
        // A time alone: the date part of day 0 is left out of the text.
        scan.position = 0;
        scan.SkipSpaces();
        if (!ReadTime(scan, hour, minute, second)) return OleDate{};
    } else {
        const char separator = scan.Peek();
        if (separator != '/' && separator != '.' && separator != '-') return OleDate{};
        int secondNumber = 0, secondDigits = 0, third = 0, thirdDigits = 0;
        if (!scan.Expect(separator) || !scan.Number(secondNumber, secondDigits) ||
            !scan.Expect(separator) || !scan.Number(third, thirdDigits))
            return OleDate{};
        if (firstDigits > 2) {
            year = first, month = secondNumber, day = third;
        } else {
            // With '/', 25/3/2008 is day first because 25 is no month, 3/25/2008 is month first
            // even when dayFirst is set, and 3/5/2008 follows dayFirst.
            const bool dayBeforeMonth =
                separator == '.' || first > 12 || (secondNumber <= 12 && dayFirst);
            day = dayBeforeMonth ? first : secondNumber;
            month = dayBeforeMonth ? secondNumber : first;
            year = FullYear(third, thirdDigits);
        }
        if (scan.Peek() == 'T') ++scan.position;
        scan.SkipSpaces();
        if (!scan.AtEnd() && !ReadTime(scan, hour, minute, second)) return OleDate{};
    }
    scan.SkipSpaces();
    if (!scan.AtEnd()) return OleDate{};
    return OleDate::FromParts(year, month, day, hour, minute, second);
}

bool LocaleWritesDayFirst()
{
    const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    // Qt writes the day as d and the month as capital M: dd/MM/yyyy gives positions 0 and 3, so
    // true; M/d/yy gives 2 and 0, so false. A format lacking either counts as month first.
    const qsizetype day = format.indexOf(QLatin1Char('d'));
    const qsizetype month = format.indexOf(QLatin1Char('M'));
    return day >= 0 && month >= 0 && day < month;
}

std::string CTransferHistory::DefaultPath() { return GetAppDataFolder(true) + kHistoryFileName; }

std::string CTransferHistory::GetHistoryPath() const
{
    return m_historyPath.empty() ? DefaultPath() : m_historyPath;
}

bool CTransferHistory::SaveHistory(const std::string& path) const
{
    try {
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        // Names are UTF-8 here, and the declaration says so.
        document.InsertEndChild(
            document.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\""));
        tinyxml2::XMLElement* root = document.NewElement("Files");
        document.InsertEndChild(root);
        uint16_t major = 0, minor = 0, build = 0;
        GetAppVersion(major, minor, build);
        char app[64];
        std::snprintf(app, sizeof app, "lumbra %d.%d.%d", major, minor, build);
        root->SetAttribute("v", "1.0");
        root->SetAttribute("app", app);
        for (const TransferHistoryEntry& entry : m_entries) {
            tinyxml2::XMLElement* file = root->InsertNewChildElement("File");
            file->SetAttribute("Name", ToUtf8Text(entry.source).c_str());
            // A name made of the single byte E9 gets the Name é and the NameBytes E9, from which
            // LoadHistory restores the exact byte.
            if (!IsValidUtf8(entry.source))
                file->SetAttribute(kNameBytesAttribute, ToHex(entry.source).c_str());
            file->SetAttribute("Date", FormatHistoryDate(entry.date).c_str());
            file->SetAttribute("Size", entry.size);
        }
        tinyxml2::XMLPrinter printer;
        document.Print(&printer);

        // CStrSize counts the closing NUL, which must not end up in the file.
        const size_t size =
            printer.CStrSize() > 0 ? static_cast<size_t>(printer.CStrSize() - 1) : 0;
        // The history names the user's pictures: a new file is the user's alone.
        return platform::WriteFileAtomically(path, std::string_view(printer.CStr(), size),
                                             platform::Links::Follow, 0600);
    } catch (const std::exception&) {
        return false;
    }
}

bool CTransferHistory::LoadHistory(const std::string& path)
{
    // Cleared before anything can fail, so a false result leaves an empty history instead of the
    // former entries.
    m_entries.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    // The whole file is judged at once: one invalid sequence makes all of it read as Latin-1.
    const std::string text = ToUtf8Text(bytes);

    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return false;
    const tinyxml2::XMLElement* root = document.RootElement();
    if (!root || !EqualsNoCase(root->Name(), "Files")) return false;

    const bool dayFirst = LocaleWritesDayFirst();
    for (const tinyxml2::XMLElement* file = root->FirstChildElement(); file;
         file = file->NextSiblingElement()) {
        if (!EqualsNoCase(file->Name(), "File")) continue;
        const char* name = file->Attribute("Name");
        const char* date = file->Attribute("Date");
        int size = 0;
        if (file->QueryIntAttribute("Size", &size) != tinyxml2::XML_SUCCESS) size = 0;
        if (!name || !*name || !date || !*date || size == 0) continue;
        std::string source = name;
        if (const char* hex = file->Attribute(kNameBytesAttribute)) {
            std::string decoded;
            // Damaged hex, or bytes holding a NUL, leave the readable Name in use.
            if (FromHex(hex, decoded) && decoded.find('\0') == std::string::npos) source = decoded;
        }
        m_entries.push_back({std::move(source), ParseHistoryDate(date, dayFirst), size});
    }
    return true;
}

bool CTransferHistory::ClearHistory()
{
    // The entries are gone from memory even when the save fails.
    m_entries.clear();
    return SaveHistory(GetHistoryPath());
}

bool CTransferHistory::Contains(const std::string& source, const OleDate& date, int32_t size) const
{
    // Folders are dropped on both sides, so the same name in another folder still counts when size
    // and date agree.
    const std::string name = GetFileName(source);
    for (const TransferHistoryEntry& entry : m_entries) {
        if (entry.size == size && EqualsNoCase(GetFileName(entry.source), name) &&
            SameHistoryDate(entry.date, date))
            return true;
    }
    return false;
}
