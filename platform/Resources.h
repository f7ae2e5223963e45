// The resource stand-in: a container of numbered texts, menus, dialog texts and templates,
// pictures, raw data and a version record, appended to the end of any file. Every program
// carries one of its own; a language library (lumbra.<Language>.res) is a file holding only a
// container. The byte layout is described in docs/resource-format.md.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Resource types numbered as Windows numbers them, so numbers in code and sources agree.
enum ResType : uint32_t
{
    RT_BITMAP = 2,
    RT_MENU = 4,
    RT_DIALOG = 5,
    RT_STRING = 6,
    RT_RCDATA = 10,
    RT_ICON = 14,
    RT_VERSION = 16,
};

// A resource type or identifier: a number, or a name when name is not empty ("EXE").
struct ResId
{
    uint32_t number = 0;
    std::string name;

    ResId() = default;
    ResId(uint32_t n) : number(n) {}
    ResId(std::string_view n) : name(n) {}
    ResId(const char* n) : name(n) {}
    bool IsNamed() const { return !name.empty(); }
    auto operator<=>(const ResId&) const = default;
};

// A version resource is RT_VERSION number 1.
inline constexpr uint32_t kVersionResourceId = 1;

struct ResVersion
{
    // major, minor, third, fourth
    uint16_t product[4] = {0, 0, 0, 0};
    uint16_t file[4] = {0, 0, 0, 0};
    // The version block's texts ("ProductName", "CompanyName", "FileDescription", ...).
    std::map<std::string, std::string> strings;
};

struct ResMenuItem
{
    enum Kind : uint8_t
    {
        Command = 0,
        Separator = 1,
        Popup = 2
    };
    Kind kind = Command;
    uint32_t id = 0;                    // command number (Command)
    std::string text;                   // with "&" before the mnemonic and "\t" before a shortcut
    uint32_t flags = 0;                 // ResMenuGrayed, ResMenuChecked
    std::vector<ResMenuItem> children;  // Popup
};
enum : uint32_t
{
    ResMenuGrayed = 1,
    ResMenuChecked = 2
};

struct ResMenu
{
    std::vector<ResMenuItem> items;
};

// One control of a dialog: class ("BUTTON", "EDIT", "STATIC", ...), id, text, style bits and
// position in dialog units.
struct ResDialogItem
{
    std::string className;
    uint32_t id = 0;
    std::string text;
    uint32_t style = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

struct ResDialog
{
    std::string caption;
    uint32_t style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<ResDialogItem> items;

    // The text of the control with that id; empty when there is none.
    std::string ControlText(uint32_t id) const;
};

class ResourceModule
{
public:
    // Reads the container at the end of a file. Nothing when the file is missing, has no
    // container, or the container is malformed (the reason goes to error).
    [[nodiscard]] static std::shared_ptr<const ResourceModule> Load(const std::string& path,
                                                                    std::string* error = nullptr);
    // The container that ends at offset end of the file rather than at its end (a program
    // followed by more data, as a built show is); end past the file means its end.
    [[nodiscard]] static std::shared_ptr<const ResourceModule> LoadEndingAt(
        const std::string& path, uint64_t end, std::string* error = nullptr);
    // The same from bytes already in memory (a whole file or a bare container).
    static std::shared_ptr<const ResourceModule> FromBytes(std::string bytes,
                                                           std::string* error = nullptr);

    const std::string& Path() const { return m_path; }

    // The raw bytes of a resource.
    std::optional<std::string> Find(const ResId& type, const ResId& id) const;
    // Identifiers present for a type, in ascending order (names before numbers).
    std::vector<ResId> Ids(const ResId& type) const;

    std::optional<std::string> String(uint32_t id) const;
    std::optional<ResMenu> Menu(uint32_t id) const;
    std::optional<ResDialog> Dialog(uint32_t id) const;
    std::optional<ResVersion> Version() const;
    // The images of an icon (RT_ICON): PNG files, largest first; empty when there is none or
    // the entry is not a sequence of whole PNG files. Passing Find's bytes straight to an
    // image reader gives the largest image.
    std::vector<std::string> Icon(uint32_t id) const;

private:
    std::string m_path;
    std::map<std::pair<ResId, ResId>, std::string> m_entries;

    friend class ResourceBuilder;
    friend std::shared_ptr<const ResourceModule> OwnResources();
};

// Builds a container: from nothing, or from a module whose entries it then changes.
class ResourceBuilder
{
public:
    ResourceBuilder() = default;
    explicit ResourceBuilder(const ResourceModule& from);

    // Names of types and identifiers are at most 65,535 bytes; Add ignores longer ones.
    void Add(const ResId& type, const ResId& id, std::string bytes);
    void Remove(const ResId& type, const ResId& id);
    void AddString(uint32_t id, std::string_view text);
    void AddMenu(uint32_t id, const ResMenu& menu);
    void AddDialog(uint32_t id, const ResDialog& dialog);
    void SetVersion(const ResVersion& version);
    // An icon made of one or more PNG files (several sizes of one picture), stored largest
    // first one after another.
    void AddIcon(uint32_t id, const std::vector<std::string>& pngImages);

    bool Contains(const ResId& type, const ResId& id) const;
    size_t Count() const { return m_entries.size(); }

    // The container's bytes.
    std::string Serialize() const;
    // Writes a file that holds only the container (a language library), through a temporary
    // file and a rename.
    [[nodiscard]] bool WriteFile(const std::string& path, std::string* error = nullptr) const;
    // Replaces the container at the end of an existing file (or appends one when it has
    // none), through a temporary file and a rename that keeps the file's mode. A file that
    // ends in a damaged container is left alone (false).
    bool AttachTo(const std::string& path, std::string* error = nullptr) const;

private:
    std::map<std::pair<ResId, ResId>, std::string> m_entries;
};

// The program's own resources (the container at the end of its own file), loaded once; an
// empty module when the program carries none.
std::shared_ptr<const ResourceModule> OwnResources();
// The module that numbered texts, menus and dialogs come from: the program's own until a
// language library is made current.
std::shared_ptr<const ResourceModule> CurrentResources();
void SetCurrentResources(std::shared_ptr<const ResourceModule> module);

}  // namespace platform
