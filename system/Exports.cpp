// The library's four exported functions: its class factories, whether it may be unloaded, and
// its registration as a server that the program may start with administrator rights.
#include "platform/Registry.h"
#include "platform/SystemHelperApi.h"
#include "system/HelperObjects.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;
using platform::RegValue;
using namespace sysapi;

namespace {

// Ties the classes to their shared AppID key. Registration and removal both build paths from this
// constant, so after a change the keys under the old id are no longer found by
// DllUnregisterServer.
constexpr char kAppId[] = "{5CC9FA6E-D943-406B-B6C8-56E3FB2684E8}";
constexpr char kTypeLib[] = "{4BC2B6C4-16CA-48F9-BDFB-D7FCC338EECF}";
// The marshaler of dual interfaces described by a type library.
constexpr char kAutomationProxy[] = "{00020424-0000-0000-C000-000000000046}";

// One row drives everything about a class: its factory, its registry keys and their removal. A new
// row is picked up by all the exported functions that loop over Classes().
struct HelperClass
{
    const char* name;  // "WiaHelper"
    const char* classId;
    const char* interfaceName;
    const char* interfaceId;
    int stringNumber;  // the object's name in the rights prompt
    IHelperObject* (*make)();
};

// Gives up the unique_ptr's ownership and converts to the common base, so that all makers fit the
// one function pointer type in HelperClass. Whoever receives the pointer is responsible for the
// object.
template <typename Interface>
IHelperObject* Release(std::unique_ptr<Interface> object)
{
    return object.release();
}

const std::vector<HelperClass>& Classes()
{
    // Built on first use and constant afterwards, so references to rows stay valid and a row's
    // index can be used to pair it with its factory.
    static const std::vector<HelperClass> classes = {
        {"WiaHelper", kWiaHelperClass, "IWiaHelper", "{706DFF06-5E76-4CBC-B7D1-D20889E910F1}", 102,
         [] { return Release(syshelper::NewWiaHelper()); }},
        {"RegistryHelper", kRegistryHelperClass, "IRegistryHelper",
         "{C3780885-2F4E-4C47-970E-BD69A4B3B046}", 101,
         [] { return Release(syshelper::NewRegistryHelper()); }},
        {"StiHelper", kStiHelperClass, "IStiHelper", "{D84ECD5B-88BF-4A1A-B670-AEDC296355B9}", 103,
         [] { return Release(syshelper::NewStiHelper()); }},
        {"SystemHelper", kSystemHelperClass, "ISystemHelper",
         "{A5B9E176-8383-4F8D-BB02-764F288D2542}", 104,
         [] { return Release(syshelper::NewSystemHelper()); }},
    };
    return classes;
}

// Holds a reference to its row rather than a copy, which relies on the table from Classes()
// outliving the factory.
class CClassFactory final : public IHelperClassFactory
{
public:
    explicit CClassFactory(const HelperClass& helperClass) : m_class(helperClass) {}
    int32_t CreateInstance(const void* outer, IHelperObject** object) override
    {
        if (!object) return kNullPointer;
        *object = nullptr;
        // The output is cleared before this check, so a caller that asks for aggregation gets an
        // error and a null object.
        if (outer) return kNoAggregation;
        *object = m_class.make();
        return kOk;
    }

private:
    const HelperClass& m_class;
};

// Looks up the address of this very function, which yields the library containing it rather than
// the program that loaded it. An empty result makes DllRegisterServer stop before it touches the
// registry.
std::string ModulePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&ModulePath), &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}

bool DeleteTree(RegRoot root, const std::string& path)
{
    // A key that does not open counts as already gone, so first registrations and repeated
    // removals succeed.
    if (!RegKey::Open(root, path).IsValid()) return true;
    const size_t slash = path.rfind('\\');
    // Deletion goes through the parent: CLSID\{id} opens CLSID for writing and removes {id} below
    // it. A path without a backslash, such as system.WiaHelper, is removed directly under the
    // root.
    RegKey parent = RegKey::Open(root, slash == std::string::npos ? "" : path.substr(0, slash),
                                 RegAccess::ReadWrite);
    return parent.IsValid() &&
           parent.DeleteSubKeyTree(slash == std::string::npos ? path : path.substr(slash + 1));
}

using platform::RegWrite;

RegWrite Text(const std::string& path, const std::string& name, const std::string& text)
{
    return {path, name, RegValue::String(text)};
}

// What the class's registration script writes.
std::vector<RegWrite> ClassWrites(const HelperClass& helper, const std::string& module)
{
    // For WiaHelper these become "WiaHelper Class", system.WiaHelper and system.WiaHelper.1. Both
    // program ids lead to the same class id, and CurVer points from the plain one to the versioned
    // one.
    const std::string title = std::string(helper.name) + " Class";
    const std::string progId = std::string("system.") + helper.name;
    const std::string versioned = progId + ".1";
    const std::string clsid = std::string("CLSID\\") + helper.classId;
    // Elevation needs both the Enabled value and a LocalizedString for the prompt. The latter
    // names a string resource in the module, for WiaHelper the module path between "@" and
    // ",-102".
    return {
        Text(versioned, "", title),
        Text(versioned + "\\CLSID", "", helper.classId),
        Text(progId, "", title),
        Text(progId + "\\CLSID", "", helper.classId),
        Text(progId + "\\CurVer", "", versioned),
        Text(clsid, "", title),
        Text(clsid + "\\ProgID", "", versioned),
        Text(clsid + "\\VersionIndependentProgID", "", progId),
        Text(clsid + "\\InprocServer32", "", module),
        Text(clsid + "\\InprocServer32", "ThreadingModel", "Both"),
        Text(clsid, "AppID", kAppId),
        Text(clsid + "\\TypeLib", "", kTypeLib),
        {clsid + "\\Elevation", "Enabled", RegValue::Dword(1)},
        Text(clsid, "LocalizedString", "@" + module + ",-" + std::to_string(helper.stringNumber)),
    };
}

std::vector<RegWrite> TypeLibWrites(const std::string& module)
{
    const std::string lib = std::string("TypeLib\\") + kTypeLib + "\\1.0";
    // Module paths are split at a forward slash, unlike registry paths, which use backslashes.
    // HELPDIR gets the folder: /a/b.so gives /a.
    const size_t slash = module.rfind('/');
    std::vector<RegWrite> writes = {
        Text(lib, "", "dravelux lumbra system interface library"),
        Text(lib + "\\0\\win32", "", module),
        Text(lib + "\\FLAGS", "", "0"),
        Text(lib + "\\HELPDIR", "", slash == std::string::npos ? "" : module.substr(0, slash)),
    };
    for (const HelperClass& helper : Classes()) {
        const std::string iface = std::string("Interface\\") + helper.interfaceId;
        writes.push_back(Text(iface, "", helper.interfaceName));
        writes.push_back(Text(iface + "\\ProxyStubClsid32", "", kAutomationProxy));
        writes.push_back(Text(iface + "\\TypeLib", "", kTypeLib));
        // Must agree with the 1.0 at the end of the library's key above, since the interface finds
        // its type library by id and version.
        writes.push_back(Text(iface + "\\TypeLib", "Version", "1.0"));
    }
    return writes;
}

// Guards the factory slots in DllGetClassObject, so two simultaneous first requests cannot both
// fill one.
std::mutex g_factoryLock;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t DllGetClassObject(const char* classId,
                                                                 IHelperClassFactory** factory)
{
    if (!factory) return kNullPointer;
    *factory = nullptr;
    if (!classId) return kClassNotAvailable;
    // Made on first request and kept for the life of the library.
    static std::vector<std::unique_ptr<CClassFactory>> factories(Classes().size());
    const std::lock_guard lock(g_factoryLock);
    for (size_t i = 0; i < Classes().size(); ++i) {
        // The comparison is exact, so an id in lower case or without braces does not match.
        if (std::strcmp(classId, Classes()[i].classId) != 0) continue;
        // Slot i belongs to row i. The caller gets a borrowed pointer, the same one on every
        // request, and the vector remains the owner.
        if (!factories[i]) factories[i] = std::make_unique<CClassFactory>(Classes()[i]);
        *factory = factories[i].get();
        return kOk;
    }
    return kClassNotAvailable;
}

__attribute__((visibility("default"))) int32_t DllCanUnloadNow()
{
    return syshelper::LiveObjects() == 0 ? kOk : kFalse;
}

// Gathers the values first and writes them in one call after the old class keys are gone. Deleting
// later would take the new values away with the old ones.
__attribute__((visibility("default"))) int32_t DllRegisterServer()
{
    const std::string module = ModulePath();
    if (module.empty()) return kFailed;
    const std::string appId = std::string("AppID\\") + kAppId;
    std::vector<RegWrite> writes = {
        Text(appId, "", "CanElevate"),
        Text(appId, "DllSurrogate", ""),
        Text("AppID\\system.DLL", "AppID", kAppId),
    };
    for (const HelperClass& helper : Classes()) {
        // A class's key is written afresh, so nothing of an older registration stays in it.
        if (!DeleteTree(RegRoot::ClassesRoot, std::string("CLSID\\") + helper.classId))
            return kFailed;
        const auto classWrites = ClassWrites(helper, module);
        writes.insert(writes.end(), classWrites.begin(), classWrites.end());
    }
    const auto libWrites = TypeLibWrites(module);
    writes.insert(writes.end(), libWrites.begin(), libWrites.end());
    if (!platform::SetRegValues(RegRoot::ClassesRoot, writes)) return kFailed;
    // Programmable is a bare key without a value, so it cannot go into the list of writes. It has
    // to follow the deletions above, which would remove it again.
    for (const HelperClass& helper : Classes())
        if (!RegKey::Create(RegRoot::ClassesRoot,
                            std::string("CLSID\\") + helper.classId + "\\Programmable")
                 .IsValid())
            return kFailed;
    return kOk;
}

// Undoes DllRegisterServer key by key, so a new top-level key written there needs its removal
// here.
__attribute__((visibility("default"))) int32_t DllUnregisterServer()
{
    bool ok = true;
    for (const HelperClass& helper : Classes()) {
        const std::string progId = std::string("system.") + helper.name;
        // The deletion stands to the left of && so that it still runs after an earlier failure;
        // with ok first, one failure would skip all the remaining keys.
        ok = DeleteTree(RegRoot::ClassesRoot, progId + ".1") && ok;
        ok = DeleteTree(RegRoot::ClassesRoot, progId) && ok;
        ok = DeleteTree(RegRoot::ClassesRoot, std::string("CLSID\\") + helper.classId) && ok;
        ok =
            DeleteTree(RegRoot::ClassesRoot, std::string("Interface\\") + helper.interfaceId) && ok;
    }
    // Removes the library's whole key, including the 1.0 branch that TypeLibWrites fills.
    ok = DeleteTree(RegRoot::ClassesRoot, std::string("TypeLib\\") + kTypeLib) && ok;
    ok = DeleteTree(RegRoot::ClassesRoot, std::string("AppID\\") + kAppId) && ok;
    ok = DeleteTree(RegRoot::ClassesRoot, "AppID\\system.DLL") && ok;
    return ok ? kOk : kFailed;
}

}  // extern "C"
