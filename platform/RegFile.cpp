// The .reg text form of a hive: parser, writer and the key tree they work on.
#include "platform/RegFile.h"

#include <QString>
#include <cstdio>

#include "platform/ByteReader.h"

namespace platform {

namespace {

// Lets FoldRegName take its short path: a name made only of ASCII bytes needs no Unicode
// conversion. An empty name counts as ASCII.
bool IsAscii(std::string_view s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Works on A to Z alone and does not depend on the locale, so bytes of multi-byte UTF-8 sequences
// pass through unchanged.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// The size test comes first, so a text shorter than the prefix answers false before any bytes are
// compared.
bool RegFileStartsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// Length of the strictly valid UTF-8 sequence at s[i] (no overlong forms, no surrogates, at
// most U+10FFFF), 0 when the bytes there are not one.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t* cp)
{
    // Bytes are read as unsigned because plain char may be signed, which would upset the shifts
    // and comparisons below.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    // The caller must pass an i inside s; this read has no bounds check of its own. On a return of
    // 0, *cp is left untouched.
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    }
    size_t len = 0;
    char32_t value = 0;
    char32_t min = 0;
    // The lead byte gives the length, the first payload bits and the smallest code point that
    // needs that length. For E2 82 AC that is length 3, value 2 and minimum 0x800; the two
    // following bytes make it 0x20AC.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, value = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, value = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, value = b0 & 0x07, min = 0x10000;
    } else {
        // A continuation byte (80 to BF) or a byte from F8 up cannot start a sequence.
        return 0;
    }
    // A sequence cut off by the end of the text is refused here, before the loop reads its
    // continuation bytes.
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 gives 0, which is below 0x80. ED A0 80 gives
    // 0xD800, a surrogate, and is refused as well.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *cp = value;
    return len;
}

// Writes the shortest UTF-8 form and does not check cp itself, so callers must pass no surrogate
// and nothing above U+10FFFF. Utf16LeToUtf8 swaps stray surrogates for another output before it
// gets here.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Low byte first, which makes the output little-endian. Only the low 16 bits of unit are written,
// so larger code points must be split into surrogates beforehand.
void AppendUnit(std::string& out, uint32_t unit)
{
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>((unit >> 8) & 0xFF);
}

const char kHexDigits[] = "0123456789abcdef";

void AppendHexByte(std::string& out, unsigned char b)
{
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0x0F];
}

// Returns -1 for anything that is not a hex digit; callers test for that before they use the value
// in arithmetic.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A quoted name or text: \\ and \" as the standard syntax has them, \n and \r for line breaks,
// \xHH for any other control byte and for bytes that are not valid UTF-8.
void AppendQuoted(std::string& out, std::string_view s)
{
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            char32_t cp = 0;
            const size_t n = DecodeUtf8(s, i, &cp);
            // A valid sequence is copied whole so the file stays readable. Otherwise only one byte
            // is escaped and decoding tries again at the next, so a valid character after a stray
            // byte is still kept as text.
            if (n) {
                out.append(s.substr(i, n));
                i += n;
            } else {
                out += "\\x";
                AppendHexByte(out, c);
                ++i;
            }
            continue;
        }
        // Since each backslash is doubled, ParseQuoted cannot mistake stored text for an escape:
        // the two characters \n are written as \\n and read back as two characters.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            // A raw control byte could break the line-based format. A zero byte is written as \x00
            // and ParseQuoted turns it back into a zero byte.
            out += "\\x";
            AppendHexByte(out, c);
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the closing quote. An
// unknown escape keeps its backslash, so a hand-written single backslash survives.
bool ParseQuoted(std::string_view line, size_t& pos, std::string* text)
{
    // Skips the opening quote without looking at it; the caller has already checked that it is
    // there.
    ++pos;
    text->clear();
    while (pos < line.size()) {
        const char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        // A backslash that is the last character of the line has nothing to escape and falls
        // through to be copied as it is.
        if (c == '\\' && pos + 1 < line.size()) {
            const char e = line[pos + 1];
            if (e == '\\' || e == '"') {
                *text += e;
                pos += 2;
                continue;
            }
            if (e == 'n' || e == 'r') {
                *text += e == 'n' ? '\n' : '\r';
                pos += 2;
                continue;
            }
            // Both digits must exist and be hex, otherwise the backslash is kept as ordinary text.
            // For example \x1f gives the single byte 0x1F, while \xg1 stays as four characters.
            if (e == 'x' && pos + 3 < line.size() && HexDigitValue(line[pos + 2]) >= 0 &&
                HexDigitValue(line[pos + 3]) >= 0) {
                *text += static_cast<char>(HexDigitValue(line[pos + 2]) * 16 +
                                           HexDigitValue(line[pos + 3]));
                pos += 4;
                continue;
            }
        }
        *text += c;
        ++pos;
    }
    // The line ended before a closing quote. text then holds what was read so far, and the callers
    // report an error.
    return false;
}

std::string_view TrimLeft(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

std::string_view TrimRight(std::string_view s)
{
    size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
    return s.substr(0, n);
}

// Nothing but white space or a ';' comment remains.
bool OnlyTrailer(std::string_view rest)
{
    rest = TrimLeft(rest);
    return rest.empty() || rest.front() == ';';
}

// Accepts the long and the short root names in any case. Any other root gives nothing, which
// ParseRegText reports as an error for the whole text.
std::optional<RegRoot> RootFromName(std::string_view name)
{
    if (EqualsNoCase(name, "HKEY_CURRENT_USER") || EqualsNoCase(name, "HKCU"))
        return RegRoot::CurrentUser;
    if (EqualsNoCase(name, "HKEY_LOCAL_MACHINE") || EqualsNoCase(name, "HKLM"))
        return RegRoot::LocalMachine;
    if (EqualsNoCase(name, "HKEY_CLASSES_ROOT") || EqualsNoCase(name, "HKCR"))
        return RegRoot::ClassesRoot;
    return std::nullopt;
}

// "01,ff,0A" (a trailing comma allowed, white space around items allowed) into bytes.
bool ParseHexList(std::string_view list, std::string* bytes, std::string* reason)
{
    bytes->clear();
    list = TrimRight(TrimLeft(list));
    // An empty list is a valid value with no bytes, as AppendHexValue writes for empty data.
    if (list.empty()) return true;
    size_t pos = 0;
    // The limit includes list.size() so that a trailing comma leads to one more round with an
    // empty item. For "01," pos becomes 3, equal to the size, and the list is accepted; "01,,02"
    // meets its empty item earlier and fails.
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        const bool last = comma == std::string_view::npos;
        if (last) comma = list.size();
        const std::string_view item = TrimRight(TrimLeft(list.substr(pos, comma - pos)));
        if (item.empty()) {
            // Only the end of the list may be empty: a trailing comma.
            if (last && pos > 0) return true;
            *reason = "empty item in a hex list";
            return false;
        }
        // One digit is enough for a byte, so "a" reads as 10 and "0a" does too. More than two
        // digits are refused rather than split.
        if (item.size() > 2 || HexDigitValue(item[0]) < 0 ||
            (item.size() == 2 && HexDigitValue(item[1]) < 0)) {
            *reason = "bad hex byte \"" + std::string(item) + "\"";
            return false;
        }
        int value = HexDigitValue(item[0]);
        if (item.size() == 2) value = value * 16 + HexDigitValue(item[1]);
        *bytes += static_cast<char>(value);
        if (last) return true;
        pos = comma + 1;
    }
    return true;
}

std::string LineError(size_t line, const std::string& reason)
{
    return "line " + std::to_string(line) + ": " + reason;
}

// Turns the raw file bytes into UTF-8 text: a UTF-8 byte-order mark is dropped, a UTF-16LE
// file (with its mark, as regedit writes it) is converted.
bool DecodeFileText(std::string_view bytes, std::string* text, std::string* error)
{
    // The mark is what selects UTF-16LE; text without one is taken as UTF-8. The size test covers
    // both bytes before they are read.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // The mark is two bytes itself, so an odd total means that the last unit is incomplete.
        if (bytes.size() % 2 != 0) {
            *error = "UTF-16 text of odd length";
            return false;
        }
        *text = Utf16LeToUtf8(bytes.substr(2));
        return true;
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // The bytes are not checked for valid UTF-8 here; invalid ones reach the parser unchanged.
    text->assign(bytes);
    return true;
}

}  // namespace

// The result is the key of both index maps in RegNode, so lookup, insertion and removal must go
// through it. The spelling to show or write is kept separately, in m_name and beside each value.
std::string FoldRegName(std::string_view name)
{
    if (IsAscii(name)) {
        std::string folded(name);
        for (char& c : folded) c = AsciiLower(c);
        return folded;
    }
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // Converting back and comparing is the validity test: invalid bytes become U+FFFD in the
    // QString and no longer match the original.
    const QByteArray back = text.toUtf8();
    if (std::string_view(back.constData(), static_cast<size_t>(back.size())) != name) {
        // Not valid UTF-8: Unicode folding would merge different byte strings into U+FFFD.
        std::string folded(name);
        for (char& c : folded) c = AsciiLower(c);
        return folded;
    }
    return text.toCaseFolded().toStdString();
}

std::optional<std::vector<std::string>> SplitRegPath(std::string_view path)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    // Runs once more when pos equals the size, so the last part and an empty path need no special
    // case. "A\\\\B" with a doubled separator gives A and B; an empty path gives an empty list,
    // which means the root itself.
    while (pos <= path.size()) {
        size_t end = path.find('\\', pos);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(pos, end - pos);
        // The length 3 is given explicitly because the literal starts with a zero byte and would
        // otherwise be read as an empty string.
        if (part.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos)
            return std::nullopt;
        if (!part.empty()) parts.emplace_back(part);
        pos = end + 1;
    }
    return parts;
}

// The index holds positions in m_children. The returned node stays owned by this one, and its
// address survives added siblings because the vector holds unique_ptr; removing the node destroys
// it.
RegNode* RegNode::FindChild(std::string_view name) const
{
    const auto it = m_childIndex.find(FoldRegName(name));
    return it == m_childIndex.end() ? nullptr : m_children[it->second].get();
}

// When a child of that folded name exists it is returned with its first spelling, so adding
// "SOFTWARE" after "Software" does not rename it. Names are taken as single parts; nothing here
// splits at a backslash.
RegNode& RegNode::AddChild(std::string_view name, bool* created)
{
    std::string folded = FoldRegName(name);
    const auto it = m_childIndex.find(folded);
    if (created) *created = it == m_childIndex.end();
    if (it != m_childIndex.end()) return *m_children[it->second];
    // The index entry is made before the push, so the current size is exactly the position the new
    // child will get.
    m_childIndex.emplace(std::move(folded), m_children.size());
    m_children.push_back(std::make_unique<RegNode>(std::string(name)));
    return *m_children.back();
}

bool RegNode::RemoveChild(std::string_view name)
{
    const auto it = m_childIndex.find(FoldRegName(name));
    if (it == m_childIndex.end()) return false;
    // The position is copied out first because erasing the map entry invalidates the iterator.
    const size_t index = it->second;
    m_childIndex.erase(it);
    m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(index));
    // Later children move down one place and their index entries must follow. With A, B, C at 0,
    // 1, 2, removing B leaves C at 1; without this step looking up C would read past the end. The
    // cost grows with the number of siblings.
    for (auto& entry : m_childIndex)
        if (entry.second > index) --entry.second;
    return true;
}

// An empty path returns this node itself, which ApplyRegFileKey relies on for the parent of a
// top-level key.
RegNode* RegNode::Find(const std::vector<std::string>& parts)
{
    RegNode* node = this;
    for (const std::string& part : parts) {
        node = node->FindChild(part);
        if (!node) return nullptr;
    }
    return node;
}

const RegNode* RegNode::Find(const std::vector<std::string>& parts) const
{
    // Casting away const is harmless here because the other overload only looks children up and
    // changes nothing.
    return const_cast<RegNode*>(this)->Find(parts);
}

// The pointer leads into the m_values vector, so adding or removing a value, or Clear, can make it
// dangle. Use it before changing the node.
const RegValue* RegNode::FindValue(std::string_view name) const
{
    const auto it = m_valueIndex.find(FoldRegName(name));
    return it == m_valueIndex.end() ? nullptr : &m_values[it->second].second;
}

bool RegNode::SetValue(std::string_view name, const RegValue& value)
{
    std::string folded = FoldRegName(name);
    const auto it = m_valueIndex.find(folded);
    if (it != m_valueIndex.end()) {
        RegValue& stored = m_values[it->second].second;
        // Comparing first lets callers tell a real change from a repeated write; ApplyRegFileKey
        // passes that answer on.
        if (stored == value) return false;
        stored = value;
        return true;
    }
    m_valueIndex.emplace(std::move(folded), m_values.size());
    m_values.emplace_back(std::string(name), value);
    return true;
}

bool RegNode::RemoveValue(std::string_view name)
{
    const auto it = m_valueIndex.find(FoldRegName(name));
    if (it == m_valueIndex.end()) return false;
    const size_t index = it->second;
    m_valueIndex.erase(it);
    m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(index));
    // Same repair as in RemoveChild: values behind the removed one have moved down one place, and
    // the index must match m_values again.
    for (auto& entry : m_valueIndex)
        if (entry.second > index) --entry.second;
    return true;
}

bool RegNode::Clear()
{
    const bool any = !m_values.empty() || !m_children.empty();
    // Each list is cleared together with its index, since an entry left behind would point at a
    // position that no longer exists. The node keeps its own name.
    m_values.clear();
    m_valueIndex.clear();
    m_children.clear();
    m_childIndex.clear();
    return any;
}

std::string Utf8ToUtf16Le(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size() * 2);
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const size_t n = DecodeUtf8(utf8, i, &cp);
        if (n == 0) {
            // Only a byte of 0x80 or more can fail to decode, so the unit falls in DC80 to DCFF:
            // byte 0xFF becomes DCFF. Strict decoding never yields a surrogate, so these units
            // cannot be confused with real text.
            AppendUnit(out, 0xDC00 | static_cast<unsigned char>(utf8[i]));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // Splits a code point above U+FFFF into a surrogate pair. U+1F600 gives v = 0xF600,
            // whose upper bits 0x3D make D83D and whose lower ten bits 0x200 make DE00.
            const char32_t v = cp - 0x10000;
            AppendUnit(out, 0xD800 | (v >> 10));
            AppendUnit(out, 0xDC00 | (v & 0x3FF));
        } else {
            AppendUnit(out, cp);
        }
        i += n;
    }
    return out;
}

std::string Utf16LeToUtf8(std::string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    // A last odd byte is no unit and is dropped.
    ByteReader units(utf16, true);
    while (units.Remaining() >= 2) {
        const uint32_t u = units.U16();
        if (u >= 0xD800 && u <= 0xDBFF && units.Remaining() >= 2) {
            // Reads ahead on a copy, so a high surrogate without its partner uses up only itself
            // and the following unit is handled in its own round.
            ByteReader next = units;
            const uint32_t low = next.U16();
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Joins the pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                units = next;
                continue;
            }
        }
        // This range must be tested before the general surrogate range below, or the escaped raw
        // bytes would all turn into U+FFFD.
        if (u >= 0xDC80 && u <= 0xDCFF)
            out += static_cast<char>(u & 0xFF);
        else if (u >= 0xD800 && u <= 0xDFFF)
            AppendUtf8(out, 0xFFFD);
        else
            AppendUtf8(out, u);
    }
    return out;
}

bool ParseRegText(std::string_view bytes, std::vector<RegFileKey>* keys, std::string* error)
{
    std::string reason;
    std::string text;
    if (!DecodeFileText(bytes, &text, &reason)) {
        *error = LineError(1, reason);
        return false;
    }
    // A decoding failure leaves the caller's list alone. After this point a failure can leave the
    // sections parsed so far in keys, so the result counts only when the function returns true.
    keys->clear();
    // The views point into text, which must stay alive and unchanged until parsing is done.
    std::vector<std::string_view> lines;
    for (size_t pos = 0; pos <= text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        pos = end + 1;
    }

    bool headerSeen = false;
    bool regedit4 = false;
    // Values that follow a "[-key]" line have nothing to go to; they are passed over.
    bool inRemovedKey = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t lineNo = i + 1;
        const std::string_view line = TrimLeft(lines[i]);
        if (line.empty()) continue;
        // The first line that is not blank must be the header. Comments are recognised only after
        // it, so a ';' line above the header is an error.
        if (!headerSeen) {
            const std::string_view header = TrimRight(line);
            if (header == kRegFileHeader) {
                headerSeen = true;
            } else if (header == "REGEDIT4") {
                // REGEDIT4 also changes how text in hex values is read further down: its bytes are
                // taken as they are instead of as UTF-16.
                headerSeen = regedit4 = true;
            } else {
                *error = LineError(lineNo, "the registry file header is missing");
                return false;
            }
            continue;
        }
        if (line.front() == ';') continue;

        if (line.front() == '[') {
            const size_t close = line.rfind(']');
            // Key names may hold ']', so the last one closes the line; nothing may follow it.
            if (close == std::string_view::npos || !TrimLeft(line.substr(close + 1)).empty()) {
                *error = LineError(lineNo, "a key line must end with ']'");
                return false;
            }
            std::string_view name = line.substr(1, close - 1);
            RegFileKey key;
            // A '-' directly after the bracket marks a deletion and is removed before the root
            // name is looked up.
            if (!name.empty() && name.front() == '-') {
                key.remove = true;
                name.remove_prefix(1);
            }
            const size_t slash = name.find('\\');
            const std::string_view rootName = name.substr(0, slash);
            const auto root = RootFromName(rootName);
            if (!root) {
                *error = LineError(lineNo, "unknown root key \"" + std::string(rootName) + "\"");
                return false;
            }
            key.root = *root;
            key.line = lineNo;
            // A line naming only a root has no backslash and gives an empty path, so its values
            // belong to the root key.
            auto parts = SplitRegPath(slash == std::string_view::npos ? std::string_view()
                                                                      : name.substr(slash + 1));
            if (!parts) {
                *error = LineError(lineNo, "a key name holds a control character");
                return false;
            }
            key.path = std::move(*parts);
            if (key.remove && key.path.empty()) {
                *error = LineError(lineNo, "a root key cannot be deleted");
                return false;
            }
            // Set anew by each key line, so skipping ends at the next section. Skipped value lines
            // are still parsed, and a malformed one still fails the text.
            inRemovedKey = key.remove;
            keys->push_back(std::move(key));
            continue;
        }

        if (line.front() != '"' && line.front() != '@') {
            *error = LineError(lineNo, "a key or value line was expected");
            return false;
        }
        if (keys->empty()) {
            *error = LineError(lineNo, "a value comes before any key");
            return false;
        }
        RegFileValue entry;
        size_t pos = 0;
        // '@' leaves entry.name empty, which is how the default value is stored; AppendValueLine
        // turns an empty name back into '@'.
        if (line.front() == '@') {
            pos = 1;
        } else if (!ParseQuoted(line, pos, &entry.name)) {
            *error = LineError(lineNo, "the value name has no closing quote");
            return false;
        }
        std::string_view rest = TrimLeft(line.substr(pos));
        if (rest.empty() || rest.front() != '=') {
            *error = LineError(lineNo, "'=' expected after the value name");
            return false;
        }
        rest = TrimLeft(rest.substr(1));

        // This covers only a bare '-', optionally followed by a comment. ApplyRegFileKey later
        // takes the missing value as an order to remove the name.
        if (!rest.empty() && rest.front() == '-' && OnlyTrailer(rest.substr(1))) {
            // A deletion: entry.value stays empty.
        } else if (!rest.empty() && rest.front() == '"') {
            size_t textPos = 0;
            std::string data;
            if (!ParseQuoted(rest, textPos, &data) || !OnlyTrailer(rest.substr(textPos))) {
                *error = LineError(lineNo, "bad quoted text");
                return false;
            }
            entry.value = RegValue::String(data);
        } else if (RegFileStartsWithNoCase(rest, "dword:")) {
            const std::string_view digits = TrimRight(rest.substr(6));
            size_t n = 0;
            uint32_t value = 0;
            // Counts the digits as it goes; more than eight would push bits out of value, and the
            // check below refuses them. "dword:0000000a ; ten" stops after eight digits with 10,
            // and the rest passes as a comment.
            while (n < digits.size() && HexDigitValue(digits[n]) >= 0) {
                value = (value << 4) | static_cast<uint32_t>(HexDigitValue(digits[n]));
                ++n;
            }
            if (n == 0 || n > 8 || !OnlyTrailer(digits.substr(n))) {
                *error = LineError(lineNo, "bad dword value");
                return false;
            }
            entry.value = RegValue::Dword(value);
        } else if (RegFileStartsWithNoCase(rest, "hex")) {
            // Plain "hex:" means binary; "hex(2):" and the like replace the type with the hex
            // number in the parentheses.
            uint32_t type = REG_BINARY;
            size_t p = 3;
            if (p < rest.size() && rest[p] == '(') {
                const size_t close = rest.find(')', p);
                const std::string_view digits = close == std::string_view::npos
                                                    ? std::string_view()
                                                    : rest.substr(p + 1, close - p - 1);
                // A missing ')' also ends up here, as empty digits, so close is a real position
                // when p is set from it. Eight digits are the most that fit in 32 bits.
                if (digits.empty() || digits.size() > 8) {
                    *error = LineError(lineNo, "bad hex(type) value");
                    return false;
                }
                type = 0;
                for (const char c : digits) {
                    if (HexDigitValue(c) < 0) {
                        *error = LineError(lineNo, "bad hex(type) value");
                        return false;
                    }
                    type = (type << 4) | static_cast<uint32_t>(HexDigitValue(c));
                }
                p = close + 1;
            }
            if (p >= rest.size() || rest[p] != ':') {
                *error = LineError(lineNo, "':' expected after hex");
                return false;
            }
            // Long lists go on over following lines, each line but the last ending in '\'.
            std::string list(TrimRight(rest.substr(p + 1)));
            // The backslash is dropped and the trimmed next line joined on, so "01,\" and "  02"
            // become "01,02". The backslash must be the last visible character of the line.
            while (!list.empty() && list.back() == '\\') {
                list.pop_back();
                const std::string_view next =
                    i + 1 < lines.size() ? TrimRight(TrimLeft(lines[i + 1])) : std::string_view();
                if (next.empty()) {
                    *error = LineError(lineNo, "a continued value is cut off");
                    return false;
                }
                // Moves the outer loop past the line just used, so it is not parsed again as a
                // line of its own. lineNo keeps the first line, which is the one errors name.
                ++i;
                list += next;
            }
            std::string bytesOut;
            if (!ParseHexList(list, &bytesOut, &reason)) {
                *error = LineError(lineNo, reason);
                return false;
            }
            // Only the text types are converted; other types keep their raw bytes. The conversion
            // must come before the terminator is removed, because the terminator is one zero byte
            // in UTF-8 but two in UTF-16.
            const bool isText = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
            if (isText && !regedit4) {
                if (bytesOut.size() % 2 != 0) {
                    *error = LineError(lineNo, "UTF-16 text of odd length");
                    return false;
                }
                bytesOut = Utf16LeToUtf8(bytesOut);
            }
            // Single texts are stored with their terminator; ours are kept without it.
            if ((type == REG_SZ || type == REG_EXPAND_SZ) && !bytesOut.empty() &&
                bytesOut.back() == '\0')
                bytesOut.pop_back();
            entry.value = RegValue{type, std::move(bytesOut)};
        } else {
            *error = LineError(lineNo, "unknown value type");
            return false;
        }
        if (!inRemovedKey) keys->back().values.push_back(std::move(entry));
    }
    // Reached when the text holds nothing but blank lines, since any other first line has already
    // been judged in the loop.
    if (!headerSeen) {
        *error = LineError(1, "the registry file header is missing");
        return false;
    }
    return true;
}

bool ApplyRegFileKey(RegNode& rootNode, const RegFileKey& key)
{
    if (key.remove) {
        // An empty path is refused because a root has no parent to remove it from, and path.end()
        // - 1 below needs at least one part.
        if (key.path.empty()) return false;
        const std::vector<std::string> parentPath(key.path.begin(), key.path.end() - 1);
        RegNode* parent = rootNode.Find(parentPath);
        // A missing parent or a missing key counts as no change, not as an error.
        return parent && parent->RemoveChild(key.path.back());
    }
    bool changed = false;
    RegNode* node = &rootNode;
    for (const std::string& part : key.path) {
        bool created = false;
        // Missing keys on the way are created even when the section holds no values or only
        // deletions, and each new one counts as a change.
        node = &node->AddChild(part, &created);
        changed |= created;
    }
    // Entries are applied in file order, so when a name occurs twice the later line wins. The |=
    // form still runs each step after changed is already true.
    for (const RegFileValue& entry : key.values)
        changed |=
            entry.value ? node->SetValue(entry.name, *entry.value) : node->RemoveValue(entry.name);
    return changed;
}

namespace {

void AppendHexValue(std::string& out, size_t lineStart, std::string_view bytes)
{
    // Wrapped as regedit wraps: no line longer than 80 columns, continued with '\'.
    size_t column = out.size() - lineStart;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const bool last = i + 1 == bytes.size();
        // Each byte takes three columns with its comma. A continued line starts at column 2 and
        // holds 25 bytes, reaching 77, plus the backslash. The i > 0 test keeps the first byte
        // beside the prefix, so a very long value name can exceed the width.
        if (column + 3 > 77 && i > 0) {
            out += "\\\n  ";
            column = 2;
        }
        AppendHexByte(out, static_cast<unsigned char>(bytes[i]));
        column += 2;
        if (!last) {
            out += ',';
            ++column;
        }
    }
}

void AppendValueLine(std::string& out, const std::string& name, const RegValue& value)
{
    // Remembered before the name is written, so that AppendHexValue can count the name and the
    // type prefix as part of the first line.
    const size_t lineStart = out.size();
    if (name.empty())
        out += '@';
    else
        AppendQuoted(out, name);
    out += '=';
    switch (value.type) {
        case REG_SZ:
            AppendQuoted(out, value.data);
            break;
        case REG_DWORD:
            // The short form can carry only four bytes, and ToDword's result is used without a
            // further test. Data of any other length keeps its type and bytes as hex(4).
            if (value.data.size() == 4) {
                char digits[16];
                std::snprintf(digits, sizeof digits, "dword:%08x", *value.ToDword());
                out += digits;
                break;
            }
            out += "hex(4):";
            AppendHexValue(out, lineStart, value.data);
            break;
        case REG_BINARY:
            out += "hex:";
            AppendHexValue(out, lineStart, value.data);
            break;
        case REG_EXPAND_SZ:
            out += "hex(2):";
            // The parser drops one terminator from this type, so one is added here as a UTF-16
            // zero unit. Even an empty text is therefore written as 00,00 and reads back as empty.
            AppendHexValue(out, lineStart, Utf8ToUtf16Le(value.data) + std::string(2, '\0'));
            break;
        case REG_MULTI_SZ:
            out += "hex(7):";
            // No terminator is added because the parser leaves the zeros of this type in the data;
            // adding one would make the value grow with each save and load.
            AppendHexValue(out, lineStart, Utf8ToUtf16Le(value.data));
            break;
        default: {
            char prefix[24];
            std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
            out += prefix;
            AppendHexValue(out, lineStart, value.data);
            break;
        }
    }
    out += '\n';
}

}  // namespace

void AppendRegKeyText(std::string& out, const std::string& fullName, const RegNode& node,
                      bool writeEmptyTop)
{
    // Subkeys get writeEmptyTop set in the recursion below, so an empty key still has its line and
    // exists again after the text is read back.
    if (writeEmptyTop || !node.Values().empty()) {
        out += '[';
        out += fullName;
        out += "]\n";
        for (const auto& [name, value] : node.Values()) AppendValueLine(out, name, value);
        out += '\n';
    }
    for (const auto& child : node.Children())
        AppendRegKeyText(out, fullName + "\\" + child->Name(), *child, true);
}

// Line ends are plain LF and the text is UTF-8 without a mark, both of which ParseRegText accepts.
// An empty tree gives just the header and a blank line.
std::string WriteRegHiveText(RegRoot root, const RegNode& rootNode)
{
    std::string out(kRegFileHeader);
    out += "\n\n";
    AppendRegKeyText(out, RegRootName(root), rootNode, false);
    return out;
}

}  // namespace platform
