/*
 * Chooses a language library from an ordered list of candidate files, makes it the process's
 * current resource module, and reads and formats texts from that module. Load takes the language
 * from the application's setting and passes on to LoadLanguage, which walks Candidates, resolves
 * each to a file, tests it with IsCompatible and keeps the first that loads. SwitchLanguage walks
 * the same list but stops before the default-language fallbacks and keeps the old library until a
 * new one is ready. LoadResString depends on the current module alone, not on a CqvLocalization
 * object.
 */
#include "framework/QvLocalization.h"

#include "framework/QvApp.h"
#include "framework/QvRegistryHelper.h"
#include "platform/Paths.h"
#include "platform/Resources.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
CqvLocalization* g_current = nullptr;

// A language name becomes part of a file name; one that holds a folder separator would reach
// outside the folders searched.
bool IsPlainLanguageName(const std::string& language)
{
    // A zero byte would end the file name early wherever it is passed on as a C string.
    return !language.empty() && language.find('/') == std::string::npos &&
           language.find('\0') == std::string::npos;
}
}  // namespace

CqvLocalization::CqvLocalization(const std::string& prefix, const std::string& defaultLanguage,
                                 const std::string& developmentFolder)
    : m_language(defaultLanguage),
      m_defaultLanguage(defaultLanguage),
      m_prefix(prefix),
      m_developmentFolder(developmentFolder),
      m_previousCurrent(g_current)
{
    g_current = this;
}

CqvLocalization::~CqvLocalization()
{
    // Clears the current module only if it is this object's own; one set by other code stays.
    if (m_library && platform::CurrentResources() == m_library)
        platform::SetCurrentResources(nullptr);
    if (g_current == this) g_current = m_previousCurrent;
}

CqvLocalization* CqvLocalization::Current() { return g_current; }

bool CqvLocalization::Load(const std::string& section, const std::string& key)
{
    m_section = section;
    m_key = key;
    // Without an application object the language stays as it was, at first the default. Section
    // and key are kept because LoadLanguage and SwitchLanguage write the setting back through
    // them.
    if (const CqvApp* app = CqvApp::Current())
        m_language = app->GetProfileString(section, key, m_defaultLanguage);
    return LoadLanguage();
}

bool CqvLocalization::IsCompatible(const std::string& path)
{
    uint16_t appVersion[3] = {0, 0, 0};
    uint16_t fileVersion[3] = {0, 0, 0};
    GetAppVersion(appVersion[0], appVersion[1], appVersion[2]);
    if (!GetFileVersion(path, fileVersion[0], fileVersion[1], fileVersion[2])) return false;
    // All three numbers must agree, so a 2.1.0 program refuses a 2.1.1 library.
    return appVersion[0] == fileVersion[0] && appVersion[1] == fileVersion[1] &&
           appVersion[2] == fileVersion[2];
}

// With prefix "lumbra.", language "German" and default "English", an installed program tries
// lumbra.German.res, then lumbra.English.res. If the chosen language is the default, its file is
// listed first as a plain candidate and again as a fallback. Fallbacks must stay last, as
// SwitchLanguage stops at the first one.
std::vector<CqvLocalization::Candidate> CqvLocalization::Candidates() const
{
    const std::string chosen = m_prefix + m_language + ".res";
    const std::string fallback = m_prefix + m_defaultLanguage + ".res";
    // The development-folder candidates serve a program run from its build tree only; an
    // installed program never looks for libraries relative to the current folder.
    const bool devTree = platform::IsBuildTree();
    std::vector<Candidate> list;
    if (IsPlainLanguageName(m_language)) {
        list.push_back({chosen, false});
        if (devTree) list.push_back({m_developmentFolder + chosen, false});
    }
    list.push_back({fallback, true});
    if (devTree) {
        list.push_back({m_developmentFolder + fallback, true});
        list.push_back({"../" + m_developmentFolder + fallback, true});
    }
    return list;
}

std::vector<std::string> CqvLocalization::CandidateNames() const
{
    std::vector<std::string> names;
    for (const Candidate& c : Candidates()) names.push_back(c.name);
    return names;
}

std::string CqvLocalization::LoadedPath() const
{
    return m_library ? m_library->Path() : std::string();
}

std::vector<std::string> CqvLocalization::LibraryFolders() const
{
    return {platform::ProgramFolder(), platform::ShareFolder()};
}

std::string CqvLocalization::ResolveCandidate(const std::string& name) const
{
    std::error_code ec;
    // The error_code overload turns a failed file query into "not found" instead of an exception.
    if (name.find('/') != std::string::npos)
        return fs::is_regular_file(name, ec) ? name : std::string();
    for (const std::string& folder : LibraryFolders()) {
        const std::string path = folder + "/" + name;
        if (fs::is_regular_file(path, ec)) return path;
    }
    return {};
}

bool CqvLocalization::LoadLanguage()
{
    if (m_library && platform::CurrentResources() == m_library)
        platform::SetCurrentResources(nullptr);
    m_library.reset();

    for (const Candidate& candidate : Candidates()) {
        // Candidates returned a finished list, so changing m_language here does not alter the
        // names still to be tried.
        if (candidate.fallback) m_language = m_defaultLanguage;
        const std::string path = ResolveCandidate(candidate.name);
        if (path.empty() || !IsCompatible(path)) continue;
        m_library = platform::ResourceModule::Load(path);
        // A fallback that passed the test corrects the setting, so the next start asks for a
        // library that exists.
        if (candidate.fallback && !m_key.empty())
            if (CqvApp* app = CqvApp::Current())
                app->WriteProfileString(m_section, m_key, m_defaultLanguage);
        if (m_library) {
            platform::SetCurrentResources(m_library);
            return true;
        }
    }
    // The fallbacks are in every list, so on failure m_language is the default and m_library is
    // empty.
    return false;
}

bool CqvLocalization::SwitchLanguage(const std::string& language)
{
    const std::string inUse = m_language;
    // Candidates builds its names from m_language, so the new name is set before the search and
    // undone below if nothing loads.
    m_language = language;
    // An empty key means no setting has been named by Load, so nothing is written.
    CqvApp* app = m_key.empty() ? nullptr : CqvApp::Current();
    if (IsPlainLanguageName(language)) {
        for (const Candidate& candidate : Candidates()) {
            // A fallback would load the default language in place of the one asked for. Switching
            // to the default itself still works, since its plain candidates come first.
            if (candidate.fallback) break;
            const std::string path = ResolveCandidate(candidate.name);
            if (path.empty() || !IsCompatible(path)) continue;
            auto library = platform::ResourceModule::Load(path);
            if (!library) continue;
            // The library in use goes only once its successor has loaded.
            m_library = std::move(library);
            platform::SetCurrentResources(m_library);
            if (app) app->WriteProfileString(m_section, m_key, m_language);
            return true;
        }
    }
    m_language = inUse;
    if (app) app->WriteProfileString(m_section, m_key, m_language);
    return false;
}

std::string LoadResString(uint32_t id)
{
    const auto module = platform::CurrentResources();
    if (!module) return {};
    std::string text = module->String(id).value_or(std::string());
    if (text.size() > kMaxFormattedText) text.resize(kMaxFormattedText);
    return text;
}

namespace detail {

// The length of text[0, length) without a UTF-8 character that the cut at length split.
static size_t CompleteUtf8Length(const std::string& text, size_t length)
{
    // Steps back over continuation bytes, at most four, so that lead - 1 is the index of the last
    // character's first byte. If length is 10 and bytes 8 and 9 are E2 82, lead becomes 9; E2
    // announces three bytes, 8 + 3 exceeds 10, and the result is 8. Malformed runs of continuation
    // bytes are left uncut.
    size_t lead = length;
    while (lead > 0 && length - lead < 4 &&
           (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0) return length;
    const auto c = static_cast<unsigned char>(text[lead - 1]);
    const size_t size = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return (lead - 1) + size > length ? lead - 1 : length;
}

std::string FormatPrintf(const char* format, ...)
{
    if (!format) return {};
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass over the arguments needs its own copy.
    va_copy(again, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string out;
    // 511 bytes still fit with their terminating zero; 512 go to the second pass. A negative n, a
    // formatting error, gives an empty text.
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else if (n >= 0) {
        // The extra byte holds the zero vsnprintf writes and is trimmed off below. For n = 40000
        // the buffer is 32768 bytes and 32767 of text remain before the character check.
        out.resize(std::min<size_t>(static_cast<size_t>(n), kMaxFormattedText) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        size_t length = out.size() - 1;
        if (static_cast<size_t>(n) > kMaxFormattedText) length = CompleteUtf8Length(out, length);
        out.resize(length);
    }
    va_end(again);
    return out;
}

}  // namespace detail
