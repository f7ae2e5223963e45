/*
 * Opens one registry key at a time and reads or writes its values, and reads product version
 * numbers from resource modules. Both constructors and OpenPath end in Open, which replaces the
 * key held in m_key; OpenPath first splits the root off with ParseRegistryRoot. After a failed
 * Open the object stays usable: its value methods test m_key and report failure or an empty
 * result. GetString and GetBinary both measure values through StoredBytes, so a text's terminating
 * zero counts towards their limits.
 */
#include "framework/QvRegistryHelper.h"

#include "platform/Resources.h"

#include <cstring>

using platform::RegKey;
using platform::RegRoot;
using platform::RegValue;

namespace {

constexpr size_t kMaxStringBytes = 1024;

// The bytes a value occupies as stored, texts with their terminating zero.
std::string StoredBytes(const RegValue& value)
{
    // The zero is added here because RegValue's data holds texts without it.
    if (value.type == platform::REG_SZ || value.type == platform::REG_EXPAND_SZ)
        return value.data + '\0';
    return value.data;
}

}  // namespace

CqvRegistryHelper::CqvRegistryHelper(std::optional<RegRoot> root, const std::string& subKey,
                                     int mode)
{
    Open(root, subKey, mode);
}

CqvRegistryHelper::CqvRegistryHelper(const std::string& path, int mode) { OpenPath(path, mode); }

bool CqvRegistryHelper::Open(std::optional<RegRoot> root, const std::string& subKey, int mode)
{
    // The old key goes first, so a failed call leaves no key open rather than the previous one.
    Close();
    if (!root) return false;
    // The create bit decides alone, so Create and CreateReadWrite act alike. Past this test bit 1
    // is clear, and the mask below can only find bit 0.
    if (mode & Create)
        m_key = RegKey::Create(*root, subKey);
    else
        m_key = RegKey::Open(
            *root, subKey, (mode & 3) ? platform::RegAccess::ReadWrite : platform::RegAccess::Read);
    return m_key.IsValid();
}

bool CqvRegistryHelper::OpenPath(const std::string& path, int mode)
{
    // ParseRegistryRoot shortens the string it is given, hence the copy. An unknown root comes
    // back empty and Open refuses it.
    std::string rest = path;
    const auto root = ParseRegistryRoot(rest);
    return Open(root, rest, mode);
}

long CqvRegistryHelper::Close()
{
    m_key = RegKey();
    return 0;
}

bool CqvRegistryHelper::SetString(const std::string& name, const std::string& text)
{
    return m_key.IsValid() && m_key.SetValue(name, RegValue::String(text));
}

std::string CqvRegistryHelper::GetString(const std::string& name) const
{
    if (!m_key.IsValid()) return {};
    const auto value = m_key.QueryValue(name);
    if (!value) return {};
    const std::string bytes = StoredBytes(*value);
    // A text of 1023 bytes plus its zero just passes; one of 1024 gives an empty result.
    if (bytes.size() > kMaxStringBytes) return {};
    return std::string(bytes.c_str());
}

bool CqvRegistryHelper::GetBinary(const std::string& name, void* buffer, uint32_t& size) const
{
    // Zeroing comes before every check, so the buffer is blank after a failure too, while size
    // keeps the caller's capacity.
    if (buffer) std::memset(buffer, 0, size);
    if (!m_key.IsValid()) return false;
    const auto value = m_key.QueryValue(name);
    if (!value) return false;
    const std::string bytes = StoredBytes(*value);
    // The text "abc" needs a size of 4. A null buffer is accepted only for a value without bytes.
    if (bytes.size() > size || (!buffer && !bytes.empty())) return false;
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    size = static_cast<uint32_t>(bytes.size());
    return true;
}

bool CqvRegistryHelper::DeleteValue(const std::string& name)
{
    return m_key.IsValid() && m_key.DeleteValue(name);
}

std::vector<std::string> CqvRegistryHelper::EnumSubKeys() const
{
    if (!m_key.IsValid()) return {};
    return m_key.SubKeyNames();
}

std::optional<RegRoot> ParseRegistryRoot(std::string& path)
{
    // In ascending byte order, so a long name is never taken for its short form.
    static const struct
    {
        const char* name;
        RegRoot root;
    } kRoots[] = {
        {"HKCR", RegRoot::ClassesRoot},
        {"HKCU", RegRoot::CurrentUser},
        {"HKEY_CLASSES_ROOT", RegRoot::ClassesRoot},
        {"HKEY_CURRENT_USER", RegRoot::CurrentUser},
        {"HKEY_LOCAL_MACHINE", RegRoot::LocalMachine},
        {"HKLM", RegRoot::LocalMachine},
    };
    for (const auto& r : kRoots) {
        const size_t n = std::strlen(r.name);
        if (path.compare(0, n, r.name) == 0) {
            // "HKLM\Software" has n = 4, so the rest starts at index 5 and is "Software"; "HKLM"
            // or "HKLM\" leaves an empty path.
            path = path.size() > n + 1 ? path.substr(n + 1) : std::string();
            return r.root;
        }
    }
    return std::nullopt;
}

bool GetFileVersion(const std::string& path, uint16_t& major, uint16_t& minor, uint16_t& third)
{
    const auto module = platform::ResourceModule::Load(path);
    if (!module) return false;
    const auto version = module->Version();
    if (!version) return false;
    // Outputs are written only after every check has passed, so callers can preset defaults.
    major = version->product[0];
    minor = version->product[1];
    third = version->product[2];
    return true;
}

bool GetAppVersion(uint16_t& major, uint16_t& minor, uint16_t& third)
{
    const auto module = platform::OwnResources();
    const auto version = module ? module->Version() : std::nullopt;
    if (!version) return false;
    major = version->product[0];
    minor = version->product[1];
    third = version->product[2];
    return true;
}
