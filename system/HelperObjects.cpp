/*
 * Reads, writes and deletes registry keys and registers the program for still-image and
 * connected-device events, with a factory object that hands out the others. A change passes the
 * ownership tests of OwnedKeys.h before it reaches the hive through RegKey, and the call ends in
 * Succeed or Fail of the shared base, which set the text of LastError. The registry object keeps
 * one key open between calls, so Initialize must succeed before values can be read or written. The
 * registration objects keep no key and search the hive anew on each call.
 */
#include "system/HelperObjects.h"

#include "platform/Registry.h"
#include "platform/Secrets.h"
#include "system/OwnedKeys.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;
using platform::RegValue;
using namespace sysapi;

namespace syshelper {

namespace {

// Raised and lowered by the constructor and destructor of CHelperBase and read by LiveObjects;
// atomic, so objects made or destroyed on different threads do not lose a count.
std::atomic<int> g_liveObjects{0};

// Counts the objects alive and keeps the reason of the last failure.
template <typename Interface>
class CHelperBase : public Interface
{
public:
    CHelperBase() { ++g_liveObjects; }
    // A generated copy constructor would not raise the count, yet the copy's destructor would
    // lower it, so copying is ruled out.
    CHelperBase(const CHelperBase&) = delete;
    CHelperBase& operator=(const CHelperBase&) = delete;
    ~CHelperBase() override { --g_liveObjects; }
    std::string LastError() const override { return m_error; }

protected:
    int32_t Succeed()
    {
        m_error.clear();
        return kOk;
    }
    int32_t Fail(int32_t code, std::string error)
    {
        m_error = std::move(error);
        return code;
    }

private:
    std::string m_error;
};

// The longest text GetStringValue hands back, as the buffer of the registry's callers holds.
constexpr size_t kMaxValueText = 1023;

// Compares byte by byte through tolower; the cast to unsigned char is needed because tolower is
// undefined for negative values other than EOF.
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string ValueText(const std::string& name) { return name.empty() ? "(default)" : name; }

// Works on one key at a time: a new Initialize replaces the open one, while DeleteKey takes its
// own path and needs no open key.
class CRegistryHelper final : public CHelperBase<IRegistryHelper>
{
public:
    // Mode 0 opens an existing key for reading, 1 opens an existing key for writing, 2 and 3
    // create the key for writing. Reading is not limited to the program's own keys; the other
    // modes need IsWritableKey.
    int32_t Initialize(const std::string& path, int mode) override
    {
        // The previous key is dropped before the checks, so after a failed call later writes meet
        // "no key is open" instead of changing the earlier key.
        m_key.reset();
        m_open = RegKey();
        if (mode < 0 || mode > 3) return Fail(kInvalidArgument, "unknown mode");
        const auto key = ParseHelperKey(path);
        if (!key) return Fail(kInvalidArgument, "not a key path: " + path);
        // The user's own settings are the user's to write: a helper with other rights would
        // write another user's hive.
        if (key->root == RegRoot::CurrentUser)
            return Fail(kRefused, "refused: " + KeyText(*key) + " is a user's own key");
        if (mode != 0 && !IsWritableKey(*key))
            return Fail(kRefused, "refused: " + KeyText(*key) + " is not lumbra's");
        if (mode & 2)
            m_open = RegKey::Create(key->root, key->subKey);
        else
            m_open =
                RegKey::Open(key->root, key->subKey, mode ? RegAccess::ReadWrite : RegAccess::Read);
        if (!m_open.IsValid())
            return Fail(kFailed, (mode & 2 ? "cannot create " : "cannot open ") + KeyText(*key));
        // Set only once the key is open: the other methods take a filled m_key as proof that
        // m_open is valid.
        m_key = key;
        m_writable = mode != 0;
        return Succeed();
    }

    // A value that is missing or too long gives empty text and still kOk: 1023 bytes are returned
    // whole, 1024 come back as nothing. A caller cannot tell these cases from an empty value.
    int32_t GetStringValue(const std::string& name, std::string* data) override
    {
        if (!data) return Fail(kNullPointer, "no place for the value");
        data->clear();
        if (!m_key) return Fail(kFailed, "no key is open");
        const auto value = m_open.QueryValue(name);
        if (value && value->ToString().size() <= kMaxValueText) *data = value->ToString();
        return Succeed();
    }

    int32_t SetStringValue(const std::string& name, const std::string& data) override
    {
        if (const int32_t refused = CheckWrite(name); refused != kOk) return refused;
        if (!m_open.SetValue(name, RegValue::String(data)))
            return Fail(kFailed, "cannot write " + ValueText(name) + " of " + KeyText(*m_key));
        return Succeed();
    }

    int32_t DeleteValue(const std::string& name) override
    {
        if (const int32_t refused = CheckWrite(name); refused != kOk) return refused;
        if (m_open.QueryValue(name) && !m_open.DeleteValue(name))
            return Fail(kFailed, "cannot delete " + ValueText(name) + " of " + KeyText(*m_key));
        return Succeed();
    }

    // Ownership is settled before existence: a missing key in an owned tree counts as deleted, a
    // missing key elsewhere is refused, since emptyShared needs a valid key.
    int32_t DeleteKey(const std::string& path) override
    {
        const auto key = ParseHelperKey(path);
        if (!key) return Fail(kInvalidArgument, "not a key path: " + path);
        const RegKey existing = RegKey::Open(key->root, key->subKey);
        // A shared key goes only when nothing is left in it, as the program's take-over of a
        // picture type leaves it when there was no such key before.
        const bool emptyShared = IsWritableKey(*key) && existing.IsValid() &&
                                 existing.ValueNames().empty() && existing.SubKeyNames().empty();
        if (!IsOwnedTree(*key) && !emptyShared)
            return Fail(kRefused, "refused: " + KeyText(*key) + " is not lumbra's");
        if (!existing.IsValid()) return Succeed();
        // The tree is deleted through its parent. "Folder\shell\lumbra" splits into "Folder\shell"
        // and "lumbra"; for ".png" rfind gives npos, the parent path is empty, and slash + 1 wraps
        // to 0, so the whole name is the leaf.
        const size_t slash = key->subKey.rfind('\\');
        const std::string parentPath =
            slash == std::string::npos ? std::string() : key->subKey.substr(0, slash);
        RegKey parent = RegKey::Open(key->root, parentPath, RegAccess::ReadWrite);
        if (!parent.IsValid() || !parent.DeleteSubKeyTree(key->subKey.substr(slash + 1)))
            return Fail(kFailed, "cannot delete " + KeyText(*key));
        return Succeed();
    }

    // Passes the same CheckWrite as a plain value, so a password can be stored only for a value
    // the program owns. A missing Secret Service and a refusal both give kFailed and differ only
    // in the text.
    int32_t SetPasswordValue(const std::string& name, const std::string& data) override
    {
        if (const int32_t refused = CheckWrite(name); refused != kOk) return refused;
        // Never in the hive, not even scrambled: the desktop's keyring keeps it.
        const std::string account = KeyText(*m_key) + "\\" + name;
        switch (platform::StoreSecret("lumbra-system", account, "lumbra: " + account, data)) {
            case platform::SecretResult::Done:
                return Succeed();
            case platform::SecretResult::NoService:
                return Fail(kFailed, "no Secret Service answers: the password of " + account +
                                         " is not stored");
            default:
                return Fail(kFailed, "the Secret Service refused the password of " + account);
        }
    }

private:
    // Initialize may open keys shared with other programs, so each write is checked again by value
    // name: with ".jpg" open, "Previous Type" passes and "Content Type" does not. Ownership is
    // tested before the mode, so on a key opened for reading a foreign value gives kRefused and an
    // owned one kFailed.
    int32_t CheckWrite(const std::string& name)
    {
        if (!m_key) return Fail(kFailed, "no key is open");
        if (!IsOwnedValue(*m_key, name))
            return Fail(kRefused, "refused: " + ValueText(name) + " of " + KeyText(*m_key) +
                                      " is not lumbra's");
        if (!m_writable) return Fail(kFailed, KeyText(*m_key) + " is open for reading only");
        return kOk;
    }

    std::optional<HelperKey> m_key;
    RegKey m_open;
    // May be stale after a failed Initialize; CheckWrite reads it only once m_key is known to be
    // set.
    bool m_writable = false;
};

constexpr char kStillImageAppsKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\StillImage\\Registered Applications";
constexpr char kStillImageEventsKey[] =
    "System\\CurrentControlSet\\Control\\StillImage\\Events\\STIProxyEvent";
constexpr char kConnectedEventsKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\StillImage\\Events\\Connected";

// The subkeys of folder whose "Name" is the application.
std::vector<std::string> EntriesNamed(const char* folder, const std::string& application,
                                      bool ignoreCase)
{
    std::vector<std::string> found;
    const RegKey key = RegKey::Open(RegRoot::LocalMachine, folder);
    if (!key.IsValid()) return found;
    for (const std::string& sub : key.SubKeyNames()) {
        // Entries are known by their "Name" value, not by the subkey's own name, which may differ;
        // a subkey without that value is passed over.
        const auto name = key.OpenSubKey(sub).QueryValue("Name");
        if (!name) continue;
        const std::string text = name->ToString();
        if (ignoreCase ? SameName(text, application) : text == application) found.push_back(sub);
    }
    return found;
}

bool SetStrings(RegKey key, const std::vector<std::pair<const char*, std::string>>& values)
{
    bool ok = key.IsValid();
    // Once ok is false nothing more is written; values set before the failure stay in the key.
    for (const auto& [name, text] : values) ok = ok && key.SetValue(name, RegValue::String(text));
    return ok;
}

bool DeleteEntry(const char* folder, const std::string& sub)
{
    RegKey parent = RegKey::Open(RegRoot::LocalMachine, folder, RegAccess::ReadWrite);
    return parent.IsValid() && parent.DeleteSubKeyTree(sub);
}

std::string Refusal(const std::string& application)
{
    return "refused: the application \"" + application + "\" is not lumbra";
}

// A registration lives in two places: a value named after the application that holds its command
// line, and an event subkey with name, command line, icon and description. Application names match
// here whatever their case.
class CStiHelper final : public CHelperBase<IStiHelper>
{
public:
    int32_t Register(const std::string& commandLine, const std::string& application,
                     const std::string& description, const std::string& icon) override
    {
        if (!IsOwnedApplication(application)) return Fail(kRefused, Refusal(application));
        bool ok = SetStrings(RegKey::Create(RegRoot::LocalMachine, kStillImageAppsKey),
                             {{application.c_str(), commandLine}});
        // An event entry is made only when none carries the name, which keeps repeated calls from
        // adding a second. SetStrings stands left of && so that it runs even if the first write
        // failed.
        if (EntriesNamed(kStillImageEventsKey, application, true).empty())
            ok = SetStrings(RegKey::Create(RegRoot::LocalMachine,
                                           std::string(kStillImageEventsKey) + "\\" + application),
                            {{"Name", application}, {"Cmdline", commandLine}}) &&
                 ok;
        if (!ok) return Fail(kFailed, "cannot write the Still Image registration");
        return KeepRegistryUpdated(application, description, icon);
    }

    int32_t Unregister(const std::string& application) override
    {
        if (!IsOwnedApplication(application)) return Fail(kRefused, Refusal(application));
        bool ok = true;
        RegKey apps = RegKey::Open(RegRoot::LocalMachine, kStillImageAppsKey, RegAccess::ReadWrite);
        if (apps.IsValid() && apps.QueryValue(application)) ok = apps.DeleteValue(application);
        const auto entries = EntriesNamed(kStillImageEventsKey, application, true);
        if (!entries.empty()) ok = DeleteEntry(kStillImageEventsKey, entries.front()) && ok;
        return ok ? Succeed() : Fail(kFailed, "cannot remove the Still Image registration");
    }

    int32_t KeepRegistryUpdated(const std::string& application, const std::string& description,
                                const std::string& icon) override
    {
        if (!IsOwnedApplication(application)) return Fail(kRefused, Refusal(application));
        const auto entries = EntriesNamed(kStillImageEventsKey, application, true);
        // With no entry there is nothing to refresh, and that is a success: this method does not
        // create a registration.
        if (entries.empty()) return Succeed();
        const RegKey entry = RegKey::Open(
            RegRoot::LocalMachine, std::string(kStillImageEventsKey) + "\\" + entries.front(),
            RegAccess::ReadWrite);
        return SetStrings(entry, {{"Icon", icon}, {"Desc", description}})
                   ? Succeed()
                   : Fail(kFailed, "cannot update the Still Image registration");
    }
};

// Keeps a registration in one subkey with all four values in it. Names are compared letter for
// letter here, unlike in CStiHelper.
class CWiaHelper final : public CHelperBase<IWiaHelper>
{
public:
    int32_t Register(const std::string& commandLine, const std::string& application,
                     const std::string& description, const std::string& icon) override
    {
        if (!IsOwnedApplication(application)) return Fail(kRefused, Refusal(application));
        // An entry that already carries the name is rewritten under its own subkey, whatever that
        // is called; otherwise a subkey named after the application is made.
        const auto existing = EntriesNamed(kConnectedEventsKey, application, false);
        const RegKey entry = RegKey::Create(
            RegRoot::LocalMachine, std::string(kConnectedEventsKey) + "\\" +
                                       (existing.empty() ? application : existing.front()));
        return SetStrings(entry, {{"Name", application},
                                  {"Desc", description},
                                  {"Icon", icon},
                                  {"Cmdline", commandLine}})
                   ? Succeed()
                   : Fail(kFailed, "cannot write the connected-device registration");
    }

    // Only the application counts; the other arguments are ignored. EntriesNamed returns a
    // finished list, so deleting subkeys does not disturb the walk, and a failed deletion does not
    // stop the rest.
    int32_t Unregister(const std::string&, const std::string& application, const std::string&,
                       const std::string&) override
    {
        if (!IsOwnedApplication(application)) return Fail(kRefused, Refusal(application));
        bool ok = true;
        for (const std::string& sub : EntriesNamed(kConnectedEventsKey, application, false))
            ok = DeleteEntry(kConnectedEventsKey, sub) && ok;
        return ok ? Succeed() : Fail(kFailed, "cannot remove the connected-device registration");
    }
};

class CSystemHelper final : public CHelperBase<ISystemHelper>
{
public:
    int32_t GetWiaHelper(std::unique_ptr<IWiaHelper>* helper) override
    {
        return Make(helper, NewWiaHelper);
    }
    int32_t GetStiHelper(std::unique_ptr<IStiHelper>* helper) override
    {
        return Make(helper, NewStiHelper);
    }
    int32_t GetRegistryHelper(std::unique_ptr<IRegistryHelper>* helper) override
    {
        return Make(helper, NewRegistryHelper);
    }

private:
    // Each request makes a new object, and assigning it destroys what the caller's pointer held
    // before. The new object has an error text of its own, so a failure here is read from the
    // system helper.
    template <typename Interface>
    int32_t Make(std::unique_ptr<Interface>* helper, std::unique_ptr<Interface> (*make)())
    {
        if (!helper) return Fail(kNullPointer, "no place for the helper");
        *helper = make();
        return Succeed();
    }
};

}  // namespace

std::unique_ptr<IRegistryHelper> NewRegistryHelper() { return std::make_unique<CRegistryHelper>(); }
std::unique_ptr<IStiHelper> NewStiHelper() { return std::make_unique<CStiHelper>(); }
std::unique_ptr<IWiaHelper> NewWiaHelper() { return std::make_unique<CWiaHelper>(); }
std::unique_ptr<ISystemHelper> NewSystemHelper() { return std::make_unique<CSystemHelper>(); }

int LiveObjects() { return g_liveObjects.load(); }

}  // namespace syshelper
