// The resource compiler: line-based sources with quoted texts, RC-like blocks for menus and
// dialogs, and folders of files for pictures and raw data.
#include "platform/ResourceCompiler.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "platform/ByteReader.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// A bare word (keyword, number, version, class name), a quoted text, or "|".
struct Token
{
    enum Kind
    {
        Bare,
        Text,
        Bar
    };
    Kind kind = Bare;
    // A quoted text is stored here without its quotes and with its escapes already decoded. A bar
    // keeps "|", so an error message can print a token of any kind in the same way.
    std::string text;
};

// The number counts source lines from 1, blank ones included, so messages point at the right place
// although blank lines make no entry. Tokenize stores a line only if it has at least one token,
// which is why callers use tokens[0] and the first Peek() without a check.
struct Line
{
    int number = 0;
    std::vector<Token> tokens;
};

// The dot lets a version such as 1.2.3 be one token, and the minus sign lets -5 be one. A plus
// sign is accepted here but not by ParseNumber, so "+5" is one token that then fails as a bad
// number.
bool IsBareChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-' || c == '+';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes one character per round: the lead byte gives the number of following bytes and the first
// bits, and each following byte adds six bits. C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
// An empty text is valid.
bool IsValidUtf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = uint8_t(s[i]);
        size_t extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The character needs extra + 1 bytes. This test keeps the loop below from reading past
        // the end: for a final E2 82, two bytes are left and extra is 2, so the text is refused.
        if (s.size() - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char cc = uint8_t(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest code point that needs each sequence length, indexed by extra. It refuses
        // overlong forms: C0 80 decodes to 0, below 0x80. Surrogates and values above 0x10FFFF are
        // refused as well.
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// Splits a source into lines of tokens; blank and comment-only lines are left out.
bool Tokenize(std::string_view text, std::vector<Line>& lines, std::string& error, int& errorLine)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int number = 0;
    // The second condition gives an empty source one round, so errorLine is set to 1 even then. A
    // source ending in a newline stops here, without an extra empty line.
    while (!text.empty() || number == 0) {
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        // Set before the line is scanned, so that any return of false below leaves the number of
        // the failing line with the caller.
        errorLine = number;
        Line line{number, {}};
        size_t i = 0;
        while (i < raw.size()) {
            char c = raw[i];
            // Commas count as blanks, so "10, 20" and "10 20" give the same tokens. Skipping the
            // carriage return lets files with CRLF line ends pass.
            if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
                ++i;
            } else if (c == '#' || (c == '/' && i + 1 < raw.size() && raw[i + 1] == '/')) {
                break;
            } else if (c == '|') {
                line.tokens.push_back({Token::Bar, "|"});
                ++i;
            } else if (c == '"') {
                std::string value;
                ++i;
                bool closed = false;
                // Comment signs are only looked for between tokens, so "#" and "//" inside a text
                // are ordinary characters. A text must close on its own line, since raw ends
                // before the newline.
                while (i < raw.size()) {
                    char d = raw[i++];
                    if (d == '"') {
                        closed = true;
                        break;
                    }
                    if (d != '\\') {
                        value += d;
                        continue;
                    }
                    if (i >= raw.size()) break;
                    char e = raw[i++];
                    switch (e) {
                        case 'n':
                            value += '\n';
                            break;
                        case 't':
                            value += '\t';
                            break;
                        case 'r':
                            value += '\r';
                            break;
                        case '"':
                            value += '"';
                            break;
                        case '\\':
                            value += '\\';
                            break;
                        // Exactly two digits are taken, and they give one byte, not one character:
                        // \xC3 gives 12 * 16 + 3 = 195. A character beyond ASCII therefore needs
                        // an escape for each of its UTF-8 bytes.
                        case 'x': {
                            int hi = i < raw.size() ? HexValue(raw[i]) : -1;
                            int lo = i + 1 < raw.size() ? HexValue(raw[i + 1]) : -1;
                            if (hi < 0 || lo < 0) {
                                error = "\\x needs two hexadecimal digits";
                                return false;
                            }
                            value += char(hi * 16 + lo);
                            i += 2;
                            break;
                        }
                        default:
                            error = std::string("unknown escape \\") + e;
                            return false;
                    }
                }
                if (!closed) {
                    error = "unterminated text";
                    return false;
                }
                // Checked on the finished text, because \x escapes can build a character byte by
                // byte. A character cannot be split between two quoted texts, as each of them is
                // checked alone.
                if (!IsValidUtf8(value)) {
                    error = "text is not valid UTF-8";
                    return false;
                }
                line.tokens.push_back({Token::Text, std::move(value)});
            } else if (IsBareChar(c)) {
                size_t start = i;
                while (i < raw.size() && IsBareChar(raw[i])) ++i;
                line.tokens.push_back({Token::Bare, std::string(raw.substr(start, i - start))});
            } else {
                error = std::string("unexpected character '") + c + "'";
                return false;
            }
        }
        if (!line.tokens.empty()) lines.push_back(std::move(line));
        if (end == std::string_view::npos) break;
    }
    return true;
}

// The word must be given in capitals, since only the token is converted: "end" and "End" match
// "END". A quoted "END" does not match, so a text is never taken for a keyword.
bool IsWord(const Token& t, std::string_view word)
{
    if (t.kind != Token::Bare || t.text.size() != word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (std::toupper(uint8_t(t.text[i])) != word[i]) return false;
    }
    return true;
}

// A decimal or 0x hexadecimal number within [min, max].
std::optional<int64_t> ParseNumber(const Token& t, int64_t min, int64_t max)
{
    if (t.kind != Token::Bare) return std::nullopt;
    std::string_view s = t.text;
    // The sign is taken off first because the digits are parsed as unsigned and the 0x prefix is
    // skipped by hand. This makes -0x10 give -16, while "--5" fails on its second sign.
    bool negative = !s.empty() && s[0] == '-';
    if (negative) s.remove_prefix(1);
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    // The end check refuses trailing characters, such as "12a" or a lone "0x". Values above
    // INT64_MAX are refused before the conversion to a signed number, so the negation below cannot
    // overflow.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() ||
        value > uint64_t(INT64_MAX)) {
        return std::nullopt;
    }
    int64_t v = negative ? -int64_t(value) : int64_t(value);
    if (v < min || v > max) return std::nullopt;
    return v;
}

// Reads tokens of one line from left to right, recording the first problem.
class LineReader
{
public:
    explicit LineReader(const Line& line) : m_line(line) {}

    bool AtEnd() const { return m_pos >= m_line.tokens.size(); }
    const Token* Peek() const { return AtEnd() ? nullptr : &m_line.tokens[m_pos]; }
    const std::string& Problem() const { return m_problem; }
    // An empty problem text means success. Once a problem is recorded, the reading methods return
    // empty or zero values and consume nothing, so a caller can read a whole line and check once
    // at its end.
    bool Ok() const { return m_problem.empty(); }

    std::optional<int64_t> Number(const char* what, int64_t min, int64_t max)
    {
        if (!Ok()) return std::nullopt;
        if (AtEnd()) return Missing(what), std::nullopt;
        auto v = ParseNumber(m_line.tokens[m_pos], min, max);
        if (!v) {
            m_problem = std::string("bad ") + what + " '" + m_line.tokens[m_pos].text + "'";
            return std::nullopt;
        }
        ++m_pos;
        return v;
    }
    // Gives 0 on failure as well as for a real 0, so the caller has to check Ok() or Done() before
    // using the number.
    uint32_t Id(const char* what)
    {
        auto v = Number(what, 0, UINT32_MAX);
        return v ? uint32_t(*v) : 0;
    }
    int Position(const char* what)
    {
        auto v = Number(what, INT32_MIN, INT32_MAX);
        return v ? int(*v) : 0;
    }
    // Numbers joined with "|".
    uint32_t Style()
    {
        // Only a bar continues the style, so the first number without one before it is left for
        // the next read. In "0x10 | 0x20 | 4, 15" the style is 0x34 and 15 remains.
        uint32_t style = Id("style");
        while (Ok() && Peek() && Peek()->kind == Token::Bar) {
            ++m_pos;
            style |= Id("style");
        }
        return style;
    }
    std::string Text(const char* what)
    {
        if (!Ok()) return {};
        if (AtEnd() || m_line.tokens[m_pos].kind != Token::Text) {
            Missing(what);
            return {};
        }
        return m_line.tokens[m_pos++].text;
    }
    // A bare word or a quoted text.
    std::string Name(const char* what)
    {
        if (!Ok()) return {};
        if (AtEnd() || m_line.tokens[m_pos].kind == Token::Bar) {
            Missing(what);
            return {};
        }
        return m_line.tokens[m_pos++].text;
    }
    // Moves on only when the word matches, so callers can try several keywords in turn at the same
    // position.
    bool Word(std::string_view word)
    {
        if (Ok() && Peek() && IsWord(*Peek(), word)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    void Fail(std::string problem)
    {
        // Keeps the first problem, because later ones on the same line are often only its
        // consequences.
        if (Ok()) m_problem = std::move(problem);
    }
    // False (with a problem) when tokens are left over.
    bool Done()
    {
        if (Ok() && !AtEnd()) m_problem = "unexpected '" + m_line.tokens[m_pos].text + "'";
        return Ok();
    }

private:
    void Missing(const char* what)
    {
        // Tells a line that ended too early from one with the wrong kind of token at this
        // position. The caller has already checked that no earlier problem is recorded.
        m_problem = AtEnd() ? std::string("missing ") + what
                            : std::string("expected ") + what + ", found '" +
                                  m_line.tokens[m_pos].text + "'";
    }

    // A reference, not a copy: the line must outlive the reader.
    const Line& m_line;
    size_t m_pos = 0;
    std::string m_problem;
};

std::string Place(const std::string& file, int line) { return file + ":" + std::to_string(line); }

// Returns nothing when the file cannot be opened or read, but an empty string for an empty file.
// Binary mode keeps the bytes unchanged, which pictures and raw data need.
std::optional<std::string> ReadWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(s).str();
}

// A C++ identifier: a letter or "_", then letters, digits and "_".
bool IsIdentifier(std::string_view name)
{
    const auto isLetter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    if (name.empty() || !isLetter(name[0])) return false;
    return std::all_of(name.begin(), name.end(),
                       [&](char c) { return isLetter(c) || (c >= '0' && c <= '9'); });
}

// The identifier a file or folder name gives: digits make a number, letters a name.
std::optional<ResId> IdFromName(std::string_view name)
{
    if (name.empty() || name.size() > 255) return std::nullopt;
    // A name made only of digits is a number or nothing: "4294967296" does not fit 32 bits and is
    // refused, not kept as a name. Leading zeros are lost, so "007" and "7" give the same id and
    // Claim reports the second.
    if (std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        Token t{Token::Bare, std::string(name)};
        auto v = ParseNumber(t, 0, UINT32_MAX);
        if (!v) return std::nullopt;
        return ResId(uint32_t(*v));
    }
    for (char c : name) {
        if (!IsBareChar(c) || c == '.') return std::nullopt;
    }
    return ResId(name);
}

// The width from a PNG's IHDR chunk, nothing when the bytes are not a PNG file.
std::optional<uint32_t> PngWidth(std::string_view png)
{
    // Only the fixed start of the file is examined: 8 signature bytes, the chunk's length, its
    // name, the width and the height, 24 bytes in all. The picture data itself is not checked.
    ByteReader reader(png, false);
    const std::string_view signature = reader.Text(8);
    reader.Skip(4);  // the chunk's length
    const std::string_view chunk = reader.Text(4);
    const uint32_t width = reader.U32();
    reader.Skip(4);  // the height: a header too short to hold it is no PNG
    if (!reader.ok() || signature != std::string_view("\x89PNG\r\n\x1a\n", 8) || chunk != "IHDR") {
        return std::nullopt;
    }
    return width;
}

// The order in which a directory is listed is unspecified, so sorting is what makes the order of
// compiling, and the place named as first in a duplicate message, repeatable. Entries starting
// with a dot are skipped.
std::vector<fs::path> SortedEntries(const fs::path& folder)
{
    std::vector<fs::path> entries;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (e.path().filename().string().starts_with('.')) continue;
        entries.push_back(e.path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A header of names for the code: the opening text, then one constant of the given type per
// name, in number order.
template <typename Name>
std::string NamesHeader(const std::vector<Name>& names, std::string out, const char* type)
{
    // Pointers are sorted so that the caller's list keeps its order and no name is copied. Names
    // go into the header as they are, so they must have passed IsIdentifier before. A name cmdOpen
    // with number 101 and type int gives "inline constexpr int cmdOpen = 101;".
    std::vector<const Name*> sorted;
    for (const Name& n : names) sorted.push_back(&n);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Name* a, const Name* b) { return a->id < b->id; });
    for (const Name* n : sorted)
        out += std::string("inline constexpr ") + type + " " + n->name + " = " +
               std::to_string(n->id) + ";\n";
    return out;
}

}  // namespace

// Takes one to four parts and leaves the rest 0: "1.2" gives 1, 2, 0, 0. An empty part, as in
// "1..2" or "1.", is refused, and so is a part above 65535.
std::optional<std::array<uint16_t, 4>> ParseVersionNumbers(std::string_view text)
{
    std::array<uint16_t, 4> numbers{0, 0, 0, 0};
    size_t part = 0;
    while (true) {
        size_t dot = text.find('.');
        std::string_view piece = text.substr(0, dot);
        unsigned value = 0;
        auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // The count is tested before numbers[part++] is reached, so a fifth part is refused
        // instead of being written past the array.
        if (part >= 4 || piece.empty() || ec != std::errc() || end != piece.data() + piece.size() ||
            value > 0xFFFF) {
            return std::nullopt;
        }
        numbers[part++] = uint16_t(value);
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return numbers;
}

// Always returns false, so that a failing step can record its message and leave in one statement.
bool ResourceCompiler::Fail(const std::string& place, const std::string& message)
{
    m_error = place + ": " + message;
    return false;
}

// Reserves a type and id pair, whichever source it comes from. When the pair is already taken,
// emplace changes nothing and returns the old entry, whose place is the first definition named in
// the message. The same number may be used under different types.
bool ResourceCompiler::Claim(const ResId& type, const ResId& id, const std::string& place)
{
    auto [it, inserted] = m_defined.emplace(std::make_pair(type, id), place);
    if (inserted) return true;
    std::string what = id.IsNamed() ? id.name : std::to_string(id.number);
    return Fail(place, "duplicate id " + what + " (first defined at " + it->second + ")");
}

// Keeps names and numbers one to one. Both indexes hold positions in m_textNames, not pointers, so
// they stay right when the vector grows. Both checks come before the first change, so a refused
// name leaves no trace in the three containers.
bool ResourceCompiler::AddTextName(const std::string& name, uint32_t id, const std::string& place)
{
    if (auto it = m_nameIndex.find(name); it != m_nameIndex.end()) {
        const TextName& first = m_textNames[it->second];
        return Fail(place, "duplicate text name " + name + " (first defined at " + first.place +
                               " for " + std::to_string(first.id) + ")");
    }
    if (auto it = m_idIndex.find(id); it != m_idIndex.end()) {
        const TextName& first = m_textNames[it->second];
        return Fail(place, "text " + std::to_string(id) + " named " + name + " and " + first.name +
                               " (first named at " + first.place + ")");
    }
    // The position is the size before the push_back below, so both index entries have to be made
    // before the list grows.
    m_nameIndex.emplace(name, m_textNames.size());
    m_idIndex.emplace(id, m_textNames.size());
    m_textNames.push_back({name, id, place});
    return true;
}

std::string TextIdsHeader(const std::vector<TextName>& names)
{
    return NamesHeader(names,
                       "// The numbers of the language library's texts by name. Written by "
                       "lumbra-rc from the\n"
                       "// strings*.txt sources: change those, not this file.\n"
                       "#pragma once\n"
                       "\n"
                       "#include <cstdint>\n"
                       "\n",
                       "uint32_t");
}

// Records a single command, passed as two equal names, or a run of numbers with a name at each
// end. m_commandRuns maps a run's first number to its last number and its place, and its runs
// never overlap, which the search below depends on.
bool ResourceCompiler::AddCommandRun(const CommandName& first, const CommandName& last)
{
    for (const CommandName* n : {&first, &last}) {
        // A single command arrives twice, so its second copy must not be reported as a duplicate.
        // A run that uses one name for both ends has different numbers, goes on to the insert and
        // is refused.
        if (n == &last && last.name == first.name && last.id == first.id) break;
        if (!m_commandNameSet.insert(n->name).second)
            return Fail(n->place, "duplicate command name " + n->name);
    }
    // The run that starts after the new one's first number, and the one before it: they are
    // the only ones that can overlap it.
    auto next = m_commandRuns.upper_bound(first.id);
    const auto clash = [&](uint32_t start, const std::pair<uint32_t, std::string>& run) {
        const std::string what = first.id == last.id ? "command " + std::to_string(first.id)
                                                     : "run " + std::to_string(first.id) + " to " +
                                                           std::to_string(last.id);
        const std::string other = start == run.first
                                      ? std::to_string(start)
                                      : std::to_string(start) + " to " + std::to_string(run.first);
        return Fail(first.place, what + " is already named (" + other + " at " + run.second + ")");
    };
    // The next run starts after first.id, so it overlaps only if it starts at or before last.id.
    // With 300 stored, a new run 250 to 400 clashes here.
    if (next != m_commandRuns.end() && next->first <= last.id)
        return clash(next->first, next->second);
    // The run before starts at or below first.id, so it overlaps if it ends at or after it. With
    // 100 to 199 stored, a new 150 is refused here, while a new 200 passes.
    if (next != m_commandRuns.begin()) {
        auto before = std::prev(next);
        if (before->second.first >= first.id) return clash(before->first, before->second);
    }
    m_commandRuns.emplace(first.id, std::make_pair(last.id, first.place));
    m_commandNames.push_back(first);
    // Only the ends of a run get constants in the header. The numbers between have no name of
    // their own but count as named in CheckMenuCommandsNamed.
    if (last.id != first.id) m_commandNames.push_back(last);
    return true;
}

std::string CommandIdsHeader(const std::vector<CommandName>& names)
{
    return NamesHeader(names,
                       "// The command numbers of every window by name. Written by lumbra-rc "
                       "from the\n"
                       "// commands*.txt sources: change those, not this file.\n"
                       "#pragma once\n"
                       "\n",
                       "int");
}

bool ResourceCompiler::CompileCommands(std::string_view text, const std::string& fileName)
{
    std::vector<Line> lines;
    std::string problem;
    int errorLine = 0;
    if (!Tokenize(text, lines, problem, errorLine))
        return Fail(Place(fileName, errorLine), problem);
    for (const Line& line : lines) {
        LineReader r(line);
        const std::string place = Place(fileName, line.number);
        // Command numbers travel in 16 bits through menus and toolbars; 0 means "no command".
        const auto read = [&](CommandName& out) {
            out.name = r.Name("command name");
            out.id = uint32_t(r.Number("command number", 1, 0xFFFF).value_or(0));
            out.place = place;
            if (r.Ok() && !IsIdentifier(out.name)) r.Fail("bad command name '" + out.name + "'");
        };
        CommandName first, last;
        read(first);
        if (r.Word("TO")) {
            read(last);
            // The last number must be greater, not equal. AddCommandRun relies on this: it expects
            // first.id <= last.id and takes equal numbers for a single command.
            if (r.Ok() && last.id <= first.id)
                r.Fail("the run ends at " + std::to_string(last.id) + ", not after " +
                       std::to_string(first.id));
        } else {
            last = first;
        }
        if (!r.Done()) return Fail(place, r.Problem());
        if (!AddCommandRun(first, last)) return false;
    }
    return true;
}

// Sources with no command names at all pass unchecked. Otherwise each menu command must lie inside
// a run. Runs start at 1 or above, so a menu item numbered 0 fails here.
bool ResourceCompiler::CheckMenuCommandsNamed()
{
    if (m_commandRuns.empty()) return true;
    for (const auto& [id, place] : m_menuCommands) {
        // Stepping back from upper_bound gives the run with the greatest start not above id. With
        // a run 100 to 199, 150 passes, 200 fails because the run ends before it, and 50 fails
        // because no run starts at or below it.
        auto run = m_commandRuns.upper_bound(id);
        if (run == m_commandRuns.begin() || std::prev(run)->second.first < id)
            return Fail(place, "command " + std::to_string(id) + " has no name in commands.txt");
    }
    return true;
}

bool ResourceCompiler::AddOnce(const ResId& type, const ResId& id, std::string bytes,
                               const std::string& place)
{
    // Claiming comes first, so a duplicate never reaches the builder.
    if (!Claim(type, id, place)) return false;
    m_builder.Add(type, id, std::move(bytes));
    return true;
}

bool ResourceCompiler::CompileStrings(std::string_view text, const std::string& fileName)
{
    std::vector<Line> lines;
    std::string problem;
    int errorLine = 0;
    if (!Tokenize(text, lines, problem, errorLine))
        return Fail(Place(fileName, errorLine), problem);

    // Texts are collected first so that a line holding only quoted texts can continue the
    // text of the line before.
    std::vector<std::pair<uint32_t, std::string>> texts;
    for (const Line& line : lines) {
        LineReader r(line);
        std::string place = Place(fileName, line.number);
        // Such a line continues the last text, even across blank or comment lines, since Tokenize
        // drops those: 5 "Hello " followed by a line "world" gives "Hello world". The list belongs
        // to one source, so its first line cannot continue a text from another file.
        if (r.Peek()->kind == Token::Text) {
            if (texts.empty()) return Fail(place, "text without a number");
        } else {
            // An optional name comes first: a word that does not start with a digit and is
            // followed by the number. Without a number after it, the word is read as a (bad)
            // number, as in sources that name no texts.
            std::string name;
            const Token& first = line.tokens[0];
            const bool startsLikeName = first.kind == Token::Bare && !first.text.empty() &&
                                        !(first.text[0] >= '0' && first.text[0] <= '9') &&
                                        first.text[0] != '-';
            // The second token decides: in cancel 7 "Cancel" the word is a name, but in cancel
            // "Cancel" it is not and fails below as a bad text number.
            if (startsLikeName && line.tokens.size() > 1 && line.tokens[1].kind == Token::Bare) {
                name = r.Name("text name");
                if (!IsIdentifier(name)) return Fail(place, "bad text name '" + name + "'");
            }
            uint32_t id = r.Id("text number");
            if (!r.Ok()) return Fail(place, r.Problem());
            if (!name.empty() && !AddTextName(name, id, place)) return false;
            if (!Claim(RT_STRING, id, place)) return false;
            texts.emplace_back(id, std::string());
            // The number needs at least one quoted text on its own line. An empty pair of quotes
            // is enough, so an empty text can be stored on purpose.
            if (r.AtEnd()) return Fail(place, "missing text");
        }
        while (!r.AtEnd()) {
            std::string part = r.Text("quoted text");
            if (!r.Ok()) return Fail(place, r.Problem());
            texts.back().second += part;
        }
    }
    // The texts reach the builder only after the whole source has been read, because until then a
    // later line may still extend one.
    for (auto& [id, value] : texts) m_builder.AddString(id, value);
    return true;
}

namespace {

// Parses menu items up to the END that closes the current block; i is the next line.
bool ParseMenuItems(const std::vector<Line>& lines, size_t& i, std::vector<ResMenuItem>& items,
                    int depth, const std::string& fileName, std::string& error,
                    std::vector<std::pair<uint32_t, std::string>>& commands)
{
    auto fail = [&](int line, const std::string& message) {
        error = Place(fileName, line) + ": " + message;
        return false;
    };
    // On entry, i is just past the MENU or POPUP line, so the line before it opened this block. A
    // missing END is reported there, since the end of the source would not show which block is
    // open.
    const int openLine = i > 0 ? lines[i - 1].number : 0;
    while (i < lines.size()) {
        const Line& line = lines[i++];
        LineReader r(line);
        if (r.Word("END")) {
            return r.Done() ? true : fail(line.number, r.Problem());
        }
        ResMenuItem item;
        // Both "SEPARATOR" and "MENUITEM SEPARATOR" are accepted. For an ordinary item the second
        // test has already consumed MENUITEM, so the command branch below looks at tokens[0]
        // instead of calling Word again, and the reader stands at the command number.
        if (r.Word("SEPARATOR") || (r.Word("MENUITEM") && r.Word("SEPARATOR"))) {
            item.kind = ResMenuItem::Separator;
        } else if (r.Word("POPUP")) {
            item.kind = ResMenuItem::Popup;
            item.text = r.Text("popup text");
        } else if (IsWord(line.tokens[0], "MENUITEM")) {
            item.kind = ResMenuItem::Command;
            item.id = r.Id("command number");
            item.text = r.Text("item text");
            // Kept with its place because the check against the command names runs only after the
            // sources have been read, when the line is no longer at hand.
            commands.emplace_back(item.id, Place(fileName, line.number));
        } else {
            return fail(line.number, "expected MENUITEM, POPUP, SEPARATOR or END, found '" +
                                         line.tokens[0].text + "'");
        }
        // Flags may come in any order. The loop ends at the end of the line or at the first
        // problem, so the Ok() test after it is enough and Done() is not needed.
        while (r.Ok() && !r.AtEnd()) {
            if (r.Word("GRAYED")) {
                item.flags |= ResMenuGrayed;
            } else if (r.Word("CHECKED")) {
                item.flags |= ResMenuChecked;
            } else {
                r.Fail("unexpected '" + r.Peek()->text + "'");
            }
        }
        if (!r.Ok()) return fail(line.number, r.Problem());
        if (item.kind == ResMenuItem::Popup) {
            // Limits the recursion. The items directly in a menu have depth 0, so 16 popups inside
            // one another pass and the 17th is refused.
            if (depth >= 16) return fail(line.number, "menus nested too deeply");
            // The nested call shares i and moves it past the popup's own END, so this loop goes on
            // with the line after it. The item is still a local here and joins the list only once
            // its children are complete.
            if (!ParseMenuItems(lines, i, item.children, depth + 1, fileName, error, commands)) {
                return false;
            }
        }
        items.push_back(std::move(item));
    }
    return fail(openLine, "block is not closed with END");
}

}  // namespace

bool ResourceCompiler::CompileMenus(std::string_view text, const std::string& fileName)
{
    std::vector<Line> lines;
    std::string problem;
    int errorLine = 0;
    if (!Tokenize(text, lines, problem, errorLine))
        return Fail(Place(fileName, errorLine), problem);
    size_t i = 0;
    while (i < lines.size()) {
        const Line& line = lines[i++];
        std::string place = Place(fileName, line.number);
        LineReader r(line);
        if (!r.Word("MENU")) return Fail(place, "expected MENU, found '" + r.Peek()->text + "'");
        uint32_t id = r.Id("menu number");
        if (!r.Done()) return Fail(place, r.Problem());
        if (!Claim(RT_MENU, id, place)) return false;
        ResMenu menu;
        // The parser puts the place into its message and writes it straight to m_error, so the
        // failure is returned without another call to Fail.
        if (!ParseMenuItems(lines, i, menu.items, 0, fileName, m_error, m_menuCommands))
            return false;
        m_builder.AddMenu(id, menu);
    }
    return true;
}

bool ResourceCompiler::CompileDialogs(std::string_view text, const std::string& fileName)
{
    std::vector<Line> lines;
    std::string problem;
    int errorLine = 0;
    if (!Tokenize(text, lines, problem, errorLine))
        return Fail(Place(fileName, errorLine), problem);
    size_t i = 0;
    while (i < lines.size()) {
        const Line& head = lines[i++];
        std::string place = Place(fileName, head.number);
        LineReader r(head);
        if (!r.Word("DIALOG")) {
            return Fail(place, "expected DIALOG, found '" + r.Peek()->text + "'");
        }
        uint32_t id = r.Id("dialog number");
        ResDialog d;
        d.caption = r.Text("caption");
        d.x = r.Position("x");
        d.y = r.Position("y");
        d.width = r.Position("width");
        d.height = r.Position("height");
        if (!r.Done()) return Fail(place, r.Problem());
        if (!Claim(RT_DIALOG, id, place)) return false;
        bool closed = false;
        while (i < lines.size() && !closed) {
            const Line& line = lines[i++];
            std::string linePlace = Place(fileName, line.number);
            LineReader c(line);
            if (c.Word("END")) {
                closed = true;
            } else if (c.Word("STYLE")) {
                // Assigns instead of combining, so a second STYLE line replaces the first.
                d.style = c.Style();
            } else if (c.Word("CONTROL")) {
                ResDialogItem item;
                // -1, the usual number of texts that are never addressed, wraps to 0xFFFFFFFF.
                auto itemId = c.Number("control id", -1, UINT32_MAX);
                item.id = itemId ? uint32_t(*itemId) : 0;
                item.className = c.Name("control class");
                item.text = c.Text("control text");
                item.style = c.Style();
                item.x = c.Position("x");
                item.y = c.Position("y");
                item.width = c.Position("width");
                item.height = c.Position("height");
                d.items.push_back(std::move(item));
            } else {
                c.Fail("expected CONTROL, STYLE or END, found '" + c.Peek()->text + "'");
            }
            // One check serves the branches above: it reports a failed read, an unknown keyword or
            // leftover tokens, also after END. The control may already be in d.items by then, but
            // d is dropped on return and never reaches the builder.
            if (!c.Done()) return Fail(linePlace, c.Problem());
        }
        if (!closed) return Fail(place, "block is not closed with END");
        m_builder.AddDialog(id, d);
    }
    return true;
}

bool ResourceCompiler::CompileVersion(std::string_view text, const std::string& fileName)
{
    std::vector<Line> lines;
    std::string problem;
    int errorLine = 0;
    if (!Tokenize(text, lines, problem, errorLine))
        return Fail(Place(fileName, errorLine), problem);
    ResVersion version;
    std::optional<std::array<uint16_t, 4>> product, file;
    for (const Line& line : lines) {
        std::string place = Place(fileName, line.number);
        LineReader r(line);
        bool isProduct = r.Word("VERSION");
        if (isProduct || r.Word("FILEVERSION")) {
            std::string numbersText = r.Name("version numbers");
            if (!r.Done()) return Fail(place, r.Problem());
            auto numbers = ParseVersionNumbers(numbersText);
            if (!numbers) return Fail(place, "bad version numbers '" + numbersText + "'");
            // One piece of code serves both keywords. The target is empty until its line has been
            // read, which is how a repeated line is noticed.
            auto& target = isProduct ? product : file;
            if (target) return Fail(place, "version numbers given twice");
            target = numbers;
            continue;
        }
        // The description names the keywords too, because it becomes the message when the line
        // starts with something else: "expected VERSION, FILEVERSION or a quoted name, found 'X'".
        std::string key = r.Text("VERSION, FILEVERSION or a quoted name");
        std::string value = r.Text("quoted value");
        if (!r.Done()) return Fail(place, r.Problem());
        if (key.empty()) return Fail(place, "empty name");
        if (!version.strings.emplace(key, value).second) {
            return Fail(place, "duplicate name \"" + key + "\"");
        }
    }
    // The override replaces both numbers, whatever the source gives, but comes after parsing, so a
    // malformed source still fails. It also stands in for a missing VERSION line.
    if (m_versionOverride) product = file = m_versionOverride;
    if (!product) return Fail(fileName, "missing VERSION line");
    if (!file) file = product;
    std::copy(product->begin(), product->end(), version.product);
    std::copy(file->begin(), file->end(), version.file);
    if (!Claim(RT_VERSION, kVersionResourceId, fileName)) return false;
    m_builder.SetVersion(version);
    return true;
}

// Adds the files of a folder unchanged, one resource per file. With pngOnly, a file must also
// start with a PNG header. A folder among the entries is an error, not something to descend into.
bool ResourceCompiler::CompileFiles(const std::string& folder, const ResId& type, bool pngOnly)
{
    for (const fs::path& path : SortedEntries(folder)) {
        std::string place = path.string();
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) return Fail(place, "not a file");
        std::string name = path.filename().string();
        // The id ends at the first dot: "101.png" and "101.large.png" both give 101, and the
        // second is refused as a duplicate. Without a dot, the whole name is the id.
        auto id = IdFromName(name.substr(0, name.find('.')));
        if (!id) return Fail(place, "the file name does not start with a resource id");
        auto bytes = ReadWholeFile(path);
        if (!bytes) return Fail(place, "cannot read the file");
        if (pngOnly && !PngWidth(*bytes)) return Fail(place, "not a PNG file");
        if (!AddOnce(type, *id, std::move(*bytes), place)) return false;
    }
    return true;
}

bool ResourceCompiler::CompileIcons(const std::string& folder)
{
    for (const fs::path& path : SortedEntries(folder)) {
        std::string place = path.string();
        std::string name = path.filename().string();
        std::error_code ec;
        bool isFolder = fs::is_directory(path, ec);
        auto id = IdFromName(isFolder ? name : name.substr(0, name.find('.')));
        // Icons are added by number, so a name made of letters is refused here even though it is a
        // valid id for other types.
        if (!id || id->IsNamed()) return Fail(place, "the name is not an icon number");
        // An icon folder holds the sizes of one icon; they are stored largest first.
        std::vector<fs::path> files = isFolder ? SortedEntries(path) : std::vector<fs::path>{path};
        std::vector<std::pair<uint32_t, std::string>> images;
        for (const fs::path& file : files) {
            auto bytes = ReadWholeFile(file);
            if (!bytes) return Fail(file.string(), "cannot read the file");
            auto width = PngWidth(*bytes);
            if (!width) return Fail(file.string(), "not a PNG file");
            images.emplace_back(*width, std::move(*bytes));
        }
        if (images.empty()) return Fail(place, "no PNG file in the icon folder");
        // The width comes from the picture's header, not from the file name: widths 16, 48 and 32
        // are stored as 48, 32, 16. Pictures of equal width keep the order of their file names.
        std::stable_sort(images.begin(), images.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<std::string> pngs;
        for (auto& image : images) pngs.push_back(std::move(image.second));
        if (!Claim(RT_ICON, *id, place)) return false;
        m_builder.AddIcon(id->number, pngs);
    }
    return true;
}

// Chooses a compiler for each entry by its name and stops at the first failure. An entry it does
// not know is an error, so a misspelled file name is reported instead of its resources silently
// missing.
bool ResourceCompiler::CompileFolder(const std::string& folder)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return Fail(folder, "not a folder");
    bool hasVersion = false;
    for (const fs::path& path : SortedEntries(folder)) {
        const std::string name = path.filename().string();
        const std::string place = path.string();
        bool isFolder = fs::is_directory(path, ec);
        using Compile = bool (ResourceCompiler::*)(std::string_view, const std::string&);
        Compile compile = nullptr;
        // Texts, menus and dialogs may be split by topic: "strings-download.txt" and the like.
        const auto isKind = [&name](std::string_view kind) {
            return name == std::string(kind) + ".txt" ||
                   (name.starts_with(std::string(kind) + "-") && name.ends_with(".txt"));
        };
        if (isKind("strings")) compile = &ResourceCompiler::CompileStrings;
        if (isKind("menus")) compile = &ResourceCompiler::CompileMenus;
        if (isKind("dialogs")) compile = &ResourceCompiler::CompileDialogs;
        if (isKind("commands")) compile = &ResourceCompiler::CompileCommands;
        if (name == "version.txt") compile = &ResourceCompiler::CompileVersion;
        bool ok = true;
        // A folder that bears the name of a source file, such as "menus.txt", does not pass this
        // test and ends as an unknown source.
        if (compile && !isFolder) {
            auto text = ReadWholeFile(path);
            if (!text) return Fail(place, "cannot read the file");
            ok = (this->*compile)(*text, place);
            hasVersion |= name == "version.txt";
        } else if (isFolder && name == "icons") {
            ok = CompileIcons(place);
        } else if (isFolder && name == "bitmaps") {
            ok = CompileFiles(place, RT_BITMAP, true);
        } else if (isFolder && name == "rcdata") {
            ok = CompileFiles(place, RT_RCDATA, false);
        } else if (isFolder && name == "types") {
            // Each subfolder names a resource type, by number or by letters, and its files become
            // resources of that type. They share the record of claimed ids with the other folders,
            // so a clash with those is found too.
            for (const fs::path& typeFolder : SortedEntries(place)) {
                auto type = IdFromName(typeFolder.filename().string());
                if (!type || !fs::is_directory(typeFolder, ec)) {
                    return Fail(typeFolder.string(), "expected a folder named after a type");
                }
                if (!CompileFiles(typeFolder.string(), *type, false)) return false;
            }
        } else {
            return Fail(place, "unknown resource source");
        }
        if (!ok) return false;
    }
    // Runs once after the loop, when the names and the menu commands from the split files have
    // been collected.
    if (!CheckMenuCommandsNamed()) return false;
    // An empty source leaves the override as the only version given, so the resource gets its
    // numbers and no strings. The path serves only as the place for messages and need not exist.
    if (!hasVersion && m_versionOverride) return CompileVersion("", folder + "/version.txt");
    return true;
}

}  // namespace platform
