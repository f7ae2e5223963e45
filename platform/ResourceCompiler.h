// Turns a folder of resource text sources (strings, menus, dialogs, version, pictures, raw data)
// into a resource container; the syntax is described in docs/resource-format.md.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/Resources.h"

namespace platform {

// Reads "4.6.0" style numbers (one to four parts, each 0..65535; missing parts are 0).
std::optional<std::array<uint16_t, 4>> ParseVersionNumbers(std::string_view text);

class ResourceCompiler
{
public:
    explicit ResourceCompiler(ResourceBuilder& builder) : m_builder(builder) {}

    // Product and file version to use in place of the sources' VERSION line; a version
    // resource is then made even when the folder has no version.txt.
    void SetVersionOverride(const std::array<uint16_t, 4>& version) { m_versionOverride = version; }

    // Compiles every source of the folder into the builder. On failure Error() names the
    // file and line ("strings.txt:12: ...") and the builder may hold part of the folder.
    bool CompileFolder(const std::string& folder);

    // The single sources; fileName only labels errors.
    bool CompileStrings(std::string_view text, const std::string& fileName);
    bool CompileMenus(std::string_view text, const std::string& fileName);
    bool CompileDialogs(std::string_view text, const std::string& fileName);
    bool CompileVersion(std::string_view text, const std::string& fileName);

    const std::string& Error() const { return m_error; }

private:
    bool CompileFiles(const std::string& folder, const ResId& type, bool pngOnly);
    bool CompileIcons(const std::string& folder);
    // Adds an entry unless one with the same type and id exists (then an error at place).
    bool AddOnce(const ResId& type, const ResId& id, std::string bytes, const std::string& place);
    bool Claim(const ResId& type, const ResId& id, const std::string& place);
    bool Fail(const std::string& place, const std::string& message);

    ResourceBuilder& m_builder;
    std::optional<std::array<uint16_t, 4>> m_versionOverride;
    std::map<std::pair<ResId, ResId>, std::string> m_defined;  // where each entry came from
    std::string m_error;
};

}  // namespace platform
