// Finds, checks and loads the language library named by the language setting and makes it the
// module that numbered texts, menus and dialogs come from; formats numbered texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace platform {
class ResourceModule;
}

class CqvLocalization
{
public:
    // prefix "lumbra.", default language "English", development folder
    // "../resourcedll/release/" for the program.
    CqvLocalization(const std::string& prefix, const std::string& defaultLanguage,
                    const std::string& developmentFolder);
    virtual ~CqvLocalization();

    // Reads the language name from the setting (section, key) and loads its library; true
    // when a library was loaded.
    [[nodiscard]] bool Load(const std::string& section, const std::string& key);
    // The acceptance test of a candidate library file: the same product version as the
    // program (major, minor and third number).
    virtual bool IsCompatible(const std::string& path);
    // Tries the candidates in order; the first that passes the test and loads wins.
    [[nodiscard]] bool LoadLanguage();

    // Makes the library of that language the current module at once, found and tested like
    // the chosen language's candidates of Load, so that windows made from then on take their
    // texts from it; the setting of the last Load then names it. When none of them loads, the
    // library in use stays current, the setting names the language in use again, and the
    // result is false. A name holding a '/' is refused.
    [[nodiscard]] bool SwitchLanguage(const std::string& language);

    // The localisation of this process (the application object): the one made last that still
    // lives; null when there is none.
    static CqvLocalization* Current();

    const std::string& GetLanguage() const { return m_language; }
    // The candidate file names, in the order they are tried, for the current language.
    std::vector<std::string> CandidateNames() const;
    // The loaded library's file, or empty.
    std::string LoadedPath() const;

protected:
    // Folders where a bare library name is looked for, in order: beside the program, then the
    // installed data folder.
    virtual std::vector<std::string> LibraryFolders() const;

private:
    // Resolves a candidate to a file: a bare name is looked for beside the program and in the
    // installed data folder; a name with a folder is taken relative to the current folder.
    std::string ResolveCandidate(const std::string& name) const;
    struct Candidate
    {
        std::string name;
        bool fallback;  // a candidate of the default language
    };
    std::vector<Candidate> Candidates() const;

    std::string m_section;
    std::string m_key;
    std::string m_language;
    std::string m_defaultLanguage;
    std::string m_prefix;
    std::string m_developmentFolder;
    std::shared_ptr<const platform::ResourceModule> m_library;
    CqvLocalization* m_previousCurrent = nullptr;
};

// The longest text a formatting call returns; longer output is cut (at a character boundary).
inline constexpr size_t kMaxFormattedText = 32767;

// The text of that number from the current resource module; empty when there is none.
[[nodiscard]] std::string LoadResString(uint32_t id);

namespace detail {
std::string FormatPrintf(const char* format, ...);
// Lets callers pass std::string where the format says %s.
template <typename T>
decltype(auto) PrintfArg(const T& value)
{
    if constexpr (std::is_same_v<T, std::string>)
        return value.c_str();
    else
        return (value);
}
}  // namespace detail

// printf-style formatting, bounded and per call.
template <typename... Args>
std::string FormatString(const char* format, const Args&... args)
{
    return detail::FormatPrintf(format, detail::PrintfArg(args)...);
}

template <typename... Args>
std::string FormatStringStd(const std::string& format, const Args&... args)
{
    return detail::FormatPrintf(format.c_str(), detail::PrintfArg(args)...);
}

// printf-style formatting with the text of that number as the format; empty when the number
// has no text.
template <typename... Args>
std::string FormatResString(uint32_t id, const Args&... args)
{
    const std::string format = LoadResString(id);
    if (format.empty()) return {};
    return detail::FormatPrintf(format.c_str(), detail::PrintfArg(args)...);
}
