// Turns a folder of resource text sources (strings, menus, dialogs, version, pictures, raw data)
// into a resource container; the syntax is described in docs/resource-format.md.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Resources.h"

namespace platform {

// Reads "4.6.0" style numbers (one to four parts, each 0..65535; missing parts are 0).
std::optional<std::array<uint16_t, 4>> ParseVersionNumbers(std::string_view text);

// A text that its source names ("IDS_NO_PICTURES_ON_CARD 5008 \"...\""), so that code can refer
// to it by name; place is the file and line it came from.
struct TextName
{
    std::string name;
    uint32_t id = 0;
    std::string place;
};

// A C++ header giving every named text its number as an inline constexpr uint32_t, ordered by
// number. Only names and numbers go in, so editing a text's wording leaves the header as it is.
std::string TextIdsHeader(const std::vector<TextName>& names);

// A command number that its source names ("ID_APP_QUIT 32771"), or one end of a named run of
// numbers ("ID_EDITOR_FIRST 32979 TO ID_EDITOR_LAST 32988"); place is the file and line.
struct CommandName
{
    std::string name;
    uint32_t id = 0;
    std::string place;
};

// A C++ header giving every named command its number as an inline constexpr int, ordered by
// number.
std::string CommandIdsHeader(const std::vector<CommandName>& names);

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
    bool CompileCommands(std::string_view text, const std::string& fileName);

    const std::string& Error() const { return m_error; }

    // The named texts compiled so far, in source order; a name and a number are each named
    // once per compiler (a second use is a compile error).
    const std::vector<TextName>& TextNames() const { return m_textNames; }

    // The named commands compiled so far, in source order. Each number is named once: by a
    // name of its own or as part of one run.
    const std::vector<CommandName>& CommandNames() const { return m_commandNames; }

private:
    bool CompileFiles(const std::string& folder, const ResId& type, bool pngOnly);
    bool CompileIcons(const std::string& folder);
    // Adds an entry unless one with the same type and id exists (then an error at place).
    bool AddOnce(const ResId& type, const ResId& id, std::string bytes, const std::string& place);
    bool Claim(const ResId& type, const ResId& id, const std::string& place);
    bool Fail(const std::string& place, const std::string& message);
    bool AddTextName(const std::string& name, uint32_t id, const std::string& place);
    bool AddCommandRun(const CommandName& first, const CommandName& last);
    // The commands of the folder's menus that have no name, once the folder has a command
    // table: a menu item whose number no code knows by name is a typing error.
    bool CheckMenuCommandsNamed();

    ResourceBuilder& m_builder;
    std::optional<std::array<uint16_t, 4>> m_versionOverride;
    std::map<std::pair<ResId, ResId>, std::string> m_defined;  // where each entry came from
    std::vector<TextName> m_textNames;
    std::map<std::string, size_t> m_nameIndex;  // name -> its entry in m_textNames
    std::map<uint32_t, size_t> m_idIndex;       // number -> its entry in m_textNames
    std::vector<CommandName> m_commandNames;
    std::set<std::string> m_commandNameSet;
    // First number of each named run (a single command is a run of one) -> its last number
    // and the place that named it.
    std::map<uint32_t, std::pair<uint32_t, std::string>> m_commandRuns;
    // Every command item of the menus compiled so far, with its place.
    std::vector<std::pair<uint32_t, std::string>> m_menuCommands;
    std::string m_error;
};

}  // namespace platform
