// The registry stand-in's public face: values, key objects, export and import.
#include "platform/Registry.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/ByteReader.h"
#include "platform/RegFile.h"
#include "platform/RegHive.h"

namespace platform {

namespace {

// Holds at most one hive object for each root. The mutex guards only the three slots, while each
// hive locks its own tree. Shared ownership lets a caller finish with a hive whose slot
// ResetRegistryCache has emptied meanwhile.
struct HiveSet
{
    std::mutex mutex;
    // Indexed by the integer value of RegRoot with no range check, so a new root needs a slot here
    // too.
    std::shared_ptr<RegHive> hives[3];
};

HiveSet& Hives()
{
    // Built on the first call, which C++ makes thread-safe, so static initialisers elsewhere may
    // already use the registry.
    static HiveSet set;
    return set;
}

std::string UserHiveFolder()
{
    // As the XDG rules say: a relative XDG_CONFIG_HOME is ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // An empty variable fails this test as well and falls through to HOME. With "/home/u/cfg" the
    // result is "/home/u/cfg/dravelux/registry".
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        // HOME unset or empty: the password entry of the real user decides, and without an entry
        // the folder lies under "/.config".
        if (!home || !*home) {
            const passwd* entry = ::getpwuid(::getuid());
            home = entry ? entry->pw_dir : "/";
        }
        // Copied into a string here because getpwuid's result is static storage that a later call
        // may overwrite.
        base = std::string(home) + "/.config";
    }
    return base + "/dravelux/registry";
}

std::string MachineHiveFolder()
{
    const char* folder = std::getenv("LUMBRA_MACHINE_REGISTRY");
    return folder && *folder ? folder : "/var/lib/dravelux/registry";
}

// Makes the hive on first use. The folder is worked out only then, so a changed environment
// variable is seen only after ResetRegistryCache. The slot lock is released on return, before the
// caller starts any file work, so a slow hive does not hold up the others.
std::shared_ptr<RegHive> HiveOf(RegRoot root)
{
    HiveSet& set = Hives();
    std::lock_guard lock(set.mutex);
    auto& slot = set.hives[static_cast<int>(root)];
    if (!slot) {
        // Both other roots share the machine folder; RegHive keeps them apart by file name,
        // HKCR.reg and HKLM.reg.
        const bool machine = root != RegRoot::CurrentUser;
        slot = std::make_shared<RegHive>(root, machine ? MachineHiveFolder() : UserHiveFolder(),
                                         machine);
    }
    return slot;
}

std::string JoinPath(const std::vector<std::string>& parts)
{
    std::string path;
    for (const std::string& part : parts) {
        if (!path.empty()) path += '\\';
        path += part;
    }
    return path;
}

// DWORD and QWORD values are stored little-endian, whatever the machine.
std::string LittleEndian(uint64_t value, int bytes)
{
    // All eight bytes are stored and the low ones come first, so cutting to four keeps a DWORD
    // whole: 0x01020304 becomes 04 03 02 01. A count above 8 would read past the array.
    uint8_t data[8];
    Store64(data, value, true);
    return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(bytes));
}

}  // namespace

// No terminating zero is added to the text; ToString copes with data that has one and data that
// has none.
RegValue RegValue::String(std::string_view text, uint32_t type)
{
    return RegValue{type, std::string(text)};
}

RegValue RegValue::Dword(uint32_t value) { return RegValue{REG_DWORD, LittleEndian(value, 4)}; }

RegValue RegValue::Qword(uint64_t value) { return RegValue{REG_QWORD, LittleEndian(value, 8)}; }

RegValue RegValue::Binary(std::string_view bytes)
{
    return RegValue{REG_BINARY, std::string(bytes)};
}

// Each text gets its own zero and the list one more: "a" and "bc" become a, 0, b, c, 0, 0, six
// bytes. An empty list is a single zero. Since an empty text looks like the end marker,
// ToMultiString stops at it.
RegValue RegValue::MultiString(const std::vector<std::string>& texts)
{
    RegValue value{REG_MULTI_SZ, {}};
    for (const std::string& text : texts) {
        value.data += text;
        value.data += '\0';
    }
    value.data += '\0';
    return value;
}

// Type and length must both match: a QWORD is not narrowed, and a DWORD with other than four bytes
// gives no value.
std::optional<uint32_t> RegValue::ToDword() const
{
    if (type != REG_DWORD || data.size() != 4) return std::nullopt;
    return ByteReader(data, true).U32();
}

std::optional<uint64_t> RegValue::ToQword() const
{
    if (type != REG_QWORD || data.size() != 8) return std::nullopt;
    return ByteReader(data, true).U64();
}

// Without a zero, find returns npos and substr takes all the data. The type is not checked, so a
// multi-string gives its first text.
std::string RegValue::ToString() const { return data.substr(0, data.find('\0')); }

std::vector<std::string> RegValue::ToMultiString() const
{
    std::vector<std::string> texts;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\0', pos);
        // A last text without its zero still counts; pos then moves past the size and ends the
        // loop.
        if (end == std::string::npos) end = data.size();
        // An empty text is the list's end marker.
        if (end == pos) break;
        texts.push_back(data.substr(pos, end - pos));
        pos = end + 1;
    }
    return texts;
}

const char* RegRootName(RegRoot root)
{
    switch (root) {
        case RegRoot::ClassesRoot:
            return "HKEY_CLASSES_ROOT";
        case RegRoot::LocalMachine:
            return "HKEY_LOCAL_MACHINE";
        case RegRoot::CurrentUser:
            break;
    }
    return "HKEY_CURRENT_USER";
}

// The key returned holds a root and a path, never a pointer into the tree. Every later operation
// looks the path up again, so it follows reloads and notices a key deleted since.
RegKey RegKey::Open(RegRoot root, std::string_view path, RegAccess access)
{
    const auto parts = SplitRegPath(path);
    if (!parts) return {};
    const auto hive = HiveOf(root);
    // This only reports the state at this moment; a later write takes the file lock and can still
    // fail.
    if (access == RegAccess::ReadWrite && !hive->CanWrite()) return {};
    bool exists = false;
    hive->Read([&](const RegNode& tree) { exists = tree.Find(*parts) != nullptr; });
    if (!exists) return {};
    RegKey key;
    key.m_root = root;
    key.m_path = JoinPath(*parts);
    key.m_valid = true;
    key.m_writable = access == RegAccess::ReadWrite;
    return key;
}

// Every path is split before the hive is touched, so one bad path means nothing is written. The
// whole batch then runs in one Write, which costs at most one rewrite of the file.
bool SetRegValues(RegRoot root, const std::vector<RegWrite>& writes)
{
    std::vector<std::vector<std::string>> paths;
    for (const RegWrite& write : writes) {
        auto parts = SplitRegPath(write.path);
        if (!parts) return false;
        paths.push_back(std::move(*parts));
    }
    // Returns before Write, which would create the folder and take the lock for nothing.
    if (writes.empty()) return true;
    return HiveOf(root)->Write([&](RegNode& tree) {
        bool changed = false;
        for (size_t i = 0; i < writes.size(); ++i) {
            RegNode* node = &tree;
            for (const std::string& part : paths[i]) {
                bool created = false;
                node = &node->AddChild(part, &created);
                changed |= created;
            }
            // A write that finds its keys present and its value the same leaves the flag false,
            // and the file is not rewritten.
            changed |= node->SetValue(writes[i].name, writes[i].value);
        }
        return changed ? RegHive::Edit::Changed : RegHive::Edit::Unchanged;
    });
}

// Creates every missing key on the way down: for A\B\C with only A present, B and C are added in
// one rewrite. A key already there also succeeds, without a rewrite, but still needs the exclusive
// lock.
RegKey RegKey::Create(RegRoot root, std::string_view path)
{
    const auto parts = SplitRegPath(path);
    if (!parts) return {};
    const bool ok = HiveOf(root)->Write([&](RegNode& tree) {
        bool changed = false;
        RegNode* node = &tree;
        for (const std::string& part : *parts) {
            bool created = false;
            node = &node->AddChild(part, &created);
            changed |= created;
        }
        return changed ? RegHive::Edit::Changed : RegHive::Edit::Unchanged;
    });
    if (!ok) return {};
    RegKey key;
    key.m_root = root;
    key.m_path = JoinPath(*parts);
    key.m_valid = true;
    key.m_writable = true;
    return key;
}

// Looks the key up again, because m_valid only says that it was there when this object was made.
bool RegKey::Exists() const { return m_valid && Open(m_root, m_path).IsValid(); }

RegKey RegKey::OpenSubKey(std::string_view subPath, RegAccess access) const
{
    if (!m_valid) return {};
    // Access is checked afresh rather than inherited, so a read-only key can give a writable
    // subkey.
    return Open(m_root, m_path + "\\" + std::string(subPath), access);
}

RegKey RegKey::CreateSubKey(std::string_view subPath) const
{
    // As with a registry handle, creating below needs write access and a key that still
    // exists: a deleted parent is not brought back.
    if (!m_valid || !m_writable) return {};
    const auto parts = SplitRegPath(m_path);
    const auto subParts = SplitRegPath(subPath);
    if (!parts || !subParts) return {};
    const bool ok = HiveOf(m_root)->Write([&](RegNode& tree) {
        // Runs under the exclusive lock on the current tree, so no other process taking that lock
        // can delete the parent between this check and the creation.
        RegNode* node = tree.Find(*parts);
        if (!node) return RegHive::Edit::Failed;
        bool changed = false;
        for (const std::string& part : *subParts) {
            bool created = false;
            node = &node->AddChild(part, &created);
            changed |= created;
        }
        return changed ? RegHive::Edit::Changed : RegHive::Edit::Unchanged;
    });
    if (!ok) return {};
    RegKey key;
    key.m_root = m_root;
    key.m_path = JoinPath(*parts);
    const std::string tail = JoinPath(*subParts);
    // The separator goes in only when both sides have text: "A" and "B" give "A\B", while an empty
    // path and "B" give "B".
    if (!tail.empty()) key.m_path += key.m_path.empty() ? tail : "\\" + tail;
    key.m_valid = true;
    key.m_writable = true;
    return key;
}

std::optional<RegValue> RegKey::QueryValue(std::string_view name) const
{
    std::optional<RegValue> result;
    if (!m_valid) return result;
    // Used below without a check: m_path was joined from parts that SplitRegPath had accepted, and
    // it must stay so.
    const auto parts = SplitRegPath(m_path);
    HiveOf(m_root)->Read([&](const RegNode& tree) {
        const RegNode* node = tree.Find(*parts);
        const RegValue* value = node ? node->FindValue(name) : nullptr;
        // Copied inside the callback, since the node may be gone once the hive's mutex is
        // released.
        if (value) result = *value;
    });
    return result;
}

bool RegKey::SetValue(std::string_view name, const RegValue& value)
{
    if (!m_valid || !m_writable) return false;
    const auto parts = SplitRegPath(m_path);
    return HiveOf(m_root)->Write([&](RegNode& tree) {
        RegNode* node = tree.Find(*parts);
        // A key deleted since it was opened is not brought back. Failed makes Write return false
        // without calling the write-failure handler.
        if (!node) return RegHive::Edit::Failed;
        return node->SetValue(name, value) ? RegHive::Edit::Changed : RegHive::Edit::Unchanged;
    });
}

// Removing a value that is not there returns false, unlike SetValue, where an unchanged value is a
// success.
bool RegKey::DeleteValue(std::string_view name)
{
    if (!m_valid || !m_writable) return false;
    const auto parts = SplitRegPath(m_path);
    return HiveOf(m_root)->Write([&](RegNode& tree) {
        RegNode* node = tree.Find(*parts);
        return node && node->RemoveValue(name) ? RegHive::Edit::Changed : RegHive::Edit::Failed;
    });
}

bool RegKey::DeleteSubKeyTree(std::string_view subPath)
{
    if (!m_valid || !m_writable) return false;
    const auto parts = SplitRegPath(m_path);
    const auto subParts = SplitRegPath(subPath);
    if (!subParts) return false;
    return HiveOf(m_root)->Write([&](RegNode& tree) {
        RegNode* node = tree.Find(*parts);
        if (!node) return RegHive::Edit::Failed;
        // No subkey named: everything below the key goes, the key itself stays.
        if (subParts->empty())
            return node->Clear() ? RegHive::Edit::Changed : RegHive::Edit::Unchanged;
        // For A\B\C this is A\B, and C is then removed from that node with all below it. For a
        // single part the path is empty and the search must end at the key itself.
        const std::vector<std::string> parentPath(subParts->begin(), subParts->end() - 1);
        RegNode* parent = node->Find(parentPath);
        return parent && parent->RemoveChild(subParts->back()) ? RegHive::Edit::Changed
                                                               : RegHive::Edit::Failed;
    });
}

// An invalid or deleted key gives an empty list, the same as a key without values.
std::vector<std::string> RegKey::ValueNames() const
{
    std::vector<std::string> names;
    if (!m_valid) return names;
    const auto parts = SplitRegPath(m_path);
    HiveOf(m_root)->Read([&](const RegNode& tree) {
        if (const RegNode* node = tree.Find(*parts))
            for (const auto& entry : node->Values()) names.push_back(entry.first);
    });
    return names;
}

std::vector<std::string> RegKey::SubKeyNames() const
{
    std::vector<std::string> names;
    if (!m_valid) return names;
    const auto parts = SplitRegPath(m_path);
    HiveOf(m_root)->Read([&](const RegNode& tree) {
        if (const RegNode* node = tree.Find(*parts))
            for (const auto& child : node->Children()) names.push_back(child->Name());
    });
    return names;
}

std::string ExportRegKey(RegRoot root, std::string_view path)
{
    const auto parts = SplitRegPath(path);
    if (!parts) return {};
    std::string text;
    HiveOf(root)->Read([&](const RegNode& tree) {
        // The stored case of every part, as the hive file itself would name the key.
        std::string fullName = RegRootName(root);
        // Walks part by part instead of calling Find, to collect each stored name. A missing part
        // leaves the text empty, and that empty result is how a caller sees the failure.
        const RegNode* node = &tree;
        for (const std::string& part : *parts) {
            node = node->FindChild(part);
            if (!node) return;
            fullName += "\\" + node->Name();
        }
        text = std::string(kRegFileHeader) + "\n\n";
        AppendRegKeyText(text, fullName, *node, true);
    });
    return text;
}

// The whole text is parsed before any hive is touched, so a syntax error changes nothing.
bool ImportRegText(std::string_view text, std::string* error)
{
    std::string reason;
    std::vector<RegFileKey> keys;
    if (!ParseRegText(text, &keys, &reason)) {
        if (error) *error = reason;
        return false;
    }
    // Each touched hive is written once, with its sections applied in text order.
    std::vector<RegRoot> roots;
    for (const RegFileKey& key : keys)
        if (std::find(roots.begin(), roots.end(), key.root) == roots.end())
            roots.push_back(key.root);
    // All hives are checked before the first is written, so a lack of rights on the second does
    // not leave the first changed. A Write that fails later does not undo the hives already
    // written.
    for (const RegRoot root : roots) {
        if (!HiveOf(root)->CanWrite()) {
            if (error) *error = std::string("cannot write ") + RegRootName(root);
            return false;
        }
    }
    for (const RegRoot root : roots) {
        const auto hive = HiveOf(root);
        const bool ok = hive->Write([&](RegNode& tree) {
            bool changed = false;
            // With sections for HKCU, HKLM and HKCU again, the first pass applies the first and
            // third, and the second pass the other.
            for (const RegFileKey& key : keys)
                if (key.root == root) changed |= ApplyRegFileKey(tree, key);
            return changed ? RegHive::Edit::Changed : RegHive::Edit::Unchanged;
        });
        if (!ok) {
            if (error) *error = "cannot write " + hive->File();
            return false;
        }
    }
    return true;
}

std::string RegHiveFile(RegRoot root) { return HiveOf(root)->File(); }

// Keys already handed out stay usable, as they hold only root and path: their next operation makes
// a new hive, which reads the environment and the file again.
void ResetRegistryCache()
{
    HiveSet& set = Hives();
    std::lock_guard lock(set.mutex);
    for (auto& hive : set.hives) hive.reset();
}

}  // namespace platform
