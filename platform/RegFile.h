// The in-memory key tree of a hive and its .reg text form ("Windows Registry Editor Version
// 5.00"): parsing a text into sections, applying sections to a tree, and writing a tree out.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Registry.h"

namespace platform {

// The comparison form of a key or value name: Unicode case folding of valid UTF-8, ASCII
// lowering of anything else, so that names differing only in case meet.
std::string FoldRegName(std::string_view name);

// Splits a backslash-separated key path into its parts, skipping empty parts. Nothing when a
// part holds a character a key name cannot carry (zero byte, carriage return, line feed).
std::optional<std::vector<std::string>> SplitRegPath(std::string_view path);

// One key: its name as first created, its values and subkeys in creation order.
class RegNode
{
public:
    explicit RegNode(std::string name = {}) : m_name(std::move(name)) {}
    RegNode(const RegNode&) = delete;
    RegNode& operator=(const RegNode&) = delete;

    const std::string& Name() const { return m_name; }

    RegNode* FindChild(std::string_view name) const;
    // The existing child of that name, or a new one appended at the end.
    RegNode& AddChild(std::string_view name, bool* created = nullptr);
    bool RemoveChild(std::string_view name);
    // The key at the end of a path of parts below this one; null when any part is missing.
    RegNode* Find(const std::vector<std::string>& parts);
    const RegNode* Find(const std::vector<std::string>& parts) const;

    const RegValue* FindValue(std::string_view name) const;
    // Sets a value; an existing value keeps its place and its name's case. False when the
    // value already held exactly this.
    bool SetValue(std::string_view name, const RegValue& value);
    bool RemoveValue(std::string_view name);
    // Removes every value and subkey; false when there was nothing to remove.
    bool Clear();

    const std::vector<std::pair<std::string, RegValue>>& Values() const { return m_values; }
    const std::vector<std::unique_ptr<RegNode>>& Children() const { return m_children; }

private:
    std::string m_name;
    std::vector<std::pair<std::string, RegValue>> m_values;
    std::unordered_map<std::string, size_t> m_valueIndex;
    std::vector<std::unique_ptr<RegNode>> m_children;
    std::unordered_map<std::string, size_t> m_childIndex;
};

// One "[key]" section of a .reg text with the value lines that follow it.
struct RegFileValue
{
    std::string name;
    std::optional<RegValue> value;  // nothing for "name"=- (delete the value)
};
struct RegFileKey
{
    RegRoot root = RegRoot::CurrentUser;
    std::vector<std::string> path;
    bool remove = false;  // "[-key]": delete the key with everything below it
    size_t line = 0;
    std::vector<RegFileValue> values;
};

// Parses a whole .reg text (UTF-8 with or without a byte-order mark, UTF-16LE with one; LF or
// CRLF; header "Windows Registry Editor Version 5.00" or "REGEDIT4"; a text without the header,
// an empty one included, is malformed). On failure returns false with "line N: reason" in error.
bool ParseRegText(std::string_view bytes, std::vector<RegFileKey>* keys, std::string* error);

// Applies one section to the tree of its root; true when the tree changed.
bool ApplyRegFileKey(RegNode& rootNode, const RegFileKey& key);

inline constexpr std::string_view kRegFileHeader = "Windows Registry Editor Version 5.00";

// Appends the sections of a key and of everything below it, parents before children, each
// followed by an empty line. fullName is the key's name with its root, as in
// "HKEY_CURRENT_USER\\Software". A key without values is written only when writeEmptyTop is set or
// it is not the top key (so the root of a hive file appears only when it holds values).
void AppendRegKeyText(std::string& out, const std::string& fullName, const RegNode& node,
                      bool writeEmptyTop);

// The text of a whole hive: header, empty line, then its sections.
std::string WriteRegHiveText(RegRoot root, const RegNode& rootNode);

// UTF-8 <-> UTF-16LE as stored in hex(2) and hex(7) values. Bytes that are not valid UTF-8
// travel as the lone surrogates U+DC80..U+DCFF and come back as the same bytes, so any byte
// string survives the round trip. Other lone surrogates read as U+FFFD.
std::string Utf8ToUtf16Le(std::string_view utf8);
std::string Utf16LeToUtf8(std::string_view utf16);

}  // namespace platform
