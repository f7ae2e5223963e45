// The registry stand-in: a typed, hierarchical hive per root (current user, local machine,
// classes root), kept as one .reg text file per root, shared safely between processes.
//
// Key and value names are case-insensitive and keep the case they were created with. Every
// operation goes to the hive: a key object is only a name, so a key deleted elsewhere makes the
// operations on it fail. Writes are read-modify-write under a lock on the hive file, and every
// change is on disk when the call returns.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegRoot
{
    ClassesRoot,
    CurrentUser,
    LocalMachine
};

// Value types, numbered as the Windows registry numbers them so that stored files agree.
enum RegType : uint32_t
{
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

// One stored value. Texts (REG_SZ, REG_EXPAND_SZ) are UTF-8 without a terminator;
// REG_MULTI_SZ holds each UTF-8 text followed by a zero byte, then one more zero byte;
// REG_DWORD is 4 bytes and REG_QWORD 8 bytes, little-endian; other types are plain bytes.
struct RegValue
{
    uint32_t type = REG_NONE;
    std::string data;

    static RegValue String(std::string_view text, uint32_t type = REG_SZ);
    static RegValue Dword(uint32_t value);
    static RegValue Qword(uint64_t value);
    static RegValue Binary(std::string_view bytes);
    static RegValue MultiString(const std::vector<std::string>& texts);

    // The 32-bit value of a REG_DWORD (4 bytes); nothing for any other type or size.
    std::optional<uint32_t> ToDword() const;
    std::optional<uint64_t> ToQword() const;
    // The bytes up to the first zero byte, whatever the type (as a text read of any value).
    std::string ToString() const;
    std::vector<std::string> ToMultiString() const;

    bool operator==(const RegValue&) const = default;
};

enum class RegAccess
{
    Read,
    ReadWrite
};

class RegKey
{
public:
    RegKey() = default;

    // Opens an existing key; an invalid key when it does not exist. Path parts are separated
    // by backslashes ("Software\\dravelux.\\lumbra"); an empty path is the root itself.
    static RegKey Open(RegRoot root, std::string_view path, RegAccess access = RegAccess::Read);
    // Opens the key, creating it and every missing key above it; invalid when the hive cannot
    // be written (no rights, damaged file that could not be set aside).
    static RegKey Create(RegRoot root, std::string_view path);

    bool IsValid() const { return m_valid; }
    RegRoot Root() const { return m_root; }
    const std::string& Path() const { return m_path; }
    // True while the key exists in the hive (another process may have deleted it).
    bool Exists() const;

    RegKey OpenSubKey(std::string_view subPath, RegAccess access = RegAccess::Read) const;
    RegKey CreateSubKey(std::string_view subPath) const;

    // The empty name is the key's default value. Writing operations (and CreateSubKey) need
    // a key from Create, CreateSubKey or Open with RegAccess::ReadWrite.
    std::optional<RegValue> QueryValue(std::string_view name) const;
    bool SetValue(std::string_view name, const RegValue& value);
    bool DeleteValue(std::string_view name);
    // Deletes a subkey with everything below it; an empty subPath empties this key (values
    // and subkeys) but keeps it.
    bool DeleteSubKeyTree(std::string_view subPath);

    // Names in the order they were created, with their stored case.
    std::vector<std::string> ValueNames() const;
    std::vector<std::string> SubKeyNames() const;

private:
    RegRoot m_root = RegRoot::CurrentUser;
    std::string m_path;
    bool m_valid = false;
    bool m_writable = false;
};

// One value for SetRegValues: the key's path (created when missing), the value's name and data.
struct RegWrite
{
    std::string path;
    std::string name;
    RegValue value;
};
// Sets every value in one locked change of the root's hive, so that its file is rewritten at
// most once however many values change. False, with nothing changed, when a path is malformed
// or the hive cannot be written.
bool SetRegValues(RegRoot root, const std::vector<RegWrite>& writes);

// "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT".
const char* RegRootName(RegRoot root);

// The .reg text ("Windows Registry Editor Version 5.00") of a key and everything below it,
// with full key names; empty when the key does not exist.
std::string ExportRegKey(RegRoot root, std::string_view path);

// Applies a .reg text: creates keys and sets values, deletes keys named "[-...]" and values
// given as "name"=-. Returns false (and the reason in error) when the text is malformed or a
// write fails; a malformed text changes nothing.
bool ImportRegText(std::string_view text, std::string* error = nullptr);

// The file that holds a root's hive.
std::string RegHiveFile(RegRoot root);

// A damaged hive file found on loading: it was moved aside, never overwritten.
struct RegHiveProblem
{
    RegRoot root;
    std::string file;     // the hive file as it was named
    std::string keptAs;   // where the damaged file now lies
    std::string message;  // what was wrong (line number and reason)
};
// Problems met since the last call, oldest first; the list is emptied.
std::vector<RegHiveProblem> TakeRegHiveProblems();

// Called when a change could not be written to a root's hive file: the file (or the folder or
// lock beside it) that could not be written, and the system's reason. Runs on the thread that
// wrote, after the hive's lock was let go; an empty handler removes it.
using RegWriteFailureHandler =
    std::function<void(RegRoot root, const std::string& file, const std::string& reason)>;
void SetRegWriteFailureHandler(RegWriteFailureHandler handler);

// Forgets every cached hive and reads the file locations from the environment again
// (XDG_CONFIG_HOME, LUMBRA_MACHINE_REGISTRY). For tests that move the hives.
void ResetRegistryCache();

}  // namespace platform
