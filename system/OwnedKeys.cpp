/*
 * Decides which registry keys, values and application names belong to the program. ParseHelperKey
 * turns a path into a root and a subkey, and the key tests compare that pair with fixed lists.
 * Whole trees are owned outright; a few keys shared with other programs may be opened for writing,
 * but only certain values in them are the program's. The tests do not look into the hive, so a key
 * need not exist to be judged.
 */
#include "system/OwnedKeys.h"

#include <algorithm>
#include <cctype>
#include <vector>

using platform::RegRoot;

namespace syshelper {

namespace {

bool SameText(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal reads as many bytes from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// key is base or lies below it (key names compare ignoring case, as the hive does).
bool IsAtOrBelow(const std::string& key, const std::string& base)
{
    if (key.size() < base.size() || !SameText(key.substr(0, base.size()), base)) return false;
    // The backslash check keeps neighbours out: "lumbra.jpgx" starts with "lumbra.jpg", but its
    // next character is x, so it is not below it.
    return key.size() == base.size() || key[base.size()] == '\\';
}

constexpr char kShowPicturesKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers\\EventHandlers\\"
    "ShowPicturesOnArrival";

const std::vector<std::string>& OwnedMachineTrees()
{
    static const std::vector<std::string> trees = {
        "SOFTWARE\\Classes\\dravelux.AutoPlay",
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers\\Handlers\\"
        "lumbra.Transfer",
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers\\Handlers\\"
        "lumbra.Browse",
        "Software\\dravelux.\\lumbra",
    };
    return trees;
}

const std::vector<std::string>& OwnedClassTrees()
{
    static const std::vector<std::string> trees = {
        "Folder\\shell\\lumbra",
        "lumbra.jpg",
        "lumbra.tif",
        "lumbra.png",
        "lumbra.bmp",
        "lumbra.gif",
        "lumbra.raw",
    };
    return trees;
}

// The picture types the program may be associated with: their class keys are shared with
// every other program, so only the default value and the one remembering the previous owner
// are the program's.
bool IsAssociationKey(const std::string& subKey)
{
    // Compared with the whole subkey, so ".jpg" matches and ".jpg\shell" does not.
    static const std::vector<std::string> extensions = {
        ".jpg", ".jpe", ".jpeg", ".tif", ".tiff", ".png", ".bmp", ".gif", ".cr2", ".crw",
        ".dir", ".dcr", ".dcf",  ".mrw", ".nef",  ".orf", ".raf", ".srf", ".x3f"};
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const std::string& extension) { return SameText(subKey, extension); });
}

}  // namespace

std::optional<HelperKey> ParseHelperKey(const std::string& path)
{
    static const struct
    {
        const char* name;
        RegRoot root;
    } kRoots[] = {
        {"HKCR", RegRoot::ClassesRoot},  {"HKEY_CLASSES_ROOT", RegRoot::ClassesRoot},
        {"HKCU", RegRoot::CurrentUser},  {"HKEY_CURRENT_USER", RegRoot::CurrentUser},
        {"HKLM", RegRoot::LocalMachine}, {"HKEY_LOCAL_MACHINE", RegRoot::LocalMachine},
    };
    // Without a backslash the whole text is the root name and the subkey stays empty, so a bare
    // "HKLM" is turned down below: a root itself cannot be the target.
    const size_t slash = path.find('\\');
    const std::string rootName = path.substr(0, slash);
    for (const auto& root : kRoots) {
        if (rootName != root.name) continue;
        std::string subKey = slash == std::string::npos ? std::string() : path.substr(slash + 1);
        while (!subKey.empty() && subKey.back() == '\\') subKey.pop_back();
        // Trailing backslashes were cut above, so "HKCR\.jpg\" gives ".jpg". Leading and doubled
        // ones are rejected, as the ownership tests compare plain text and count on one spelling
        // of the separators.
        if (subKey.empty() || subKey.front() == '\\' || subKey.find("\\\\") != std::string::npos)
            return std::nullopt;
        return HelperKey{root.root, subKey};
    }
    return std::nullopt;
}

bool IsOwnedTree(const HelperKey& key)
{
    // For the user's root the list is empty, so nothing there is owned. The mixed conditional
    // yields a temporary vector, which the reference keeps alive to the end of the function.
    const auto& trees = key.root == RegRoot::LocalMachine  ? OwnedMachineTrees()
                        : key.root == RegRoot::ClassesRoot ? OwnedClassTrees()
                                                           : std::vector<std::string>();
    return std::any_of(trees.begin(), trees.end(),
                       [&](const std::string& tree) { return IsAtOrBelow(key.subKey, tree); });
}

bool IsWritableKey(const HelperKey& key)
{
    if (IsOwnedTree(key)) return true;
    if (key.root == RegRoot::LocalMachine) return SameText(key.subKey, kShowPicturesKey);
    return key.root == RegRoot::ClassesRoot && IsAssociationKey(key.subKey);
}

bool IsOwnedValue(const HelperKey& key, const std::string& name)
{
    if (IsOwnedTree(key)) return true;
    if (key.root == RegRoot::LocalMachine && SameText(key.subKey, kShowPicturesKey))
        return SameText(name, "lumbra.Transfer") || SameText(name, "lumbra.Browse");
    return key.root == RegRoot::ClassesRoot && IsAssociationKey(key.subKey) &&
           (name.empty() || SameText(name, "Previous Type"));
}

bool IsOwnedApplication(const std::string& application) { return SameText(application, "lumbra"); }

std::string KeyText(const HelperKey& key)
{
    // The subkey keeps the caller's spelling. SetPasswordValue files passwords under this text, so
    // after a change of format new ones would go under other names than those already stored.
    return std::string(platform::RegRootName(key.root)) + "\\" + key.subKey;
}

}  // namespace syshelper
