#include "testsupport/layers/LayerRules.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace layers {
namespace {

// What each unit may include directly; the allowance is transitive. Subsystems of main/ that
// are not listed follow the general rule in Direct(): the engine sits on the program core and
// the metadata engine and never on the widget kit (its long jobs run on workers and ask through
// interfaces); its windows sit on their engine and the kit.
const std::map<std::string, std::vector<std::string>>& DirectRules()
{
    static const std::map<std::string, std::vector<std::string>> rules = {
        {"platform", {}},
        {"framework", {"platform"}},
        {"imaging/image", {"framework"}},
        {"imaging/formats", {"imaging/image"}},
        {"imaging/jpeg", {"imaging/formats"}},
        {"imaging/ops", {"imaging/formats"}},
        // The transition engine, shared by the viewer, the players and the transitions dialog:
        // on the picture decoders alone.
        {"imaging/transitions", {"imaging/formats"}},
        // The show formats (payload, resource pack, its updater and layout, wipe patterns),
        // read and written by the show builder, the players, the installer and the movie build
        // module: on the platform only.
        {"showformat", {"platform"}},
        // Playing movies and sounds (module loader, movie information, the media player with
        // its decoder and back-end), shared by the program core and the players: on the
        // picture model.
        {"playback", {"imaging/image"}},
        // The metadata engine sits on its three parts; the maker-note decoders and IPTC each
        // sit on the EXIF block and never on each other.
        {"main/metadata/exif", {"imaging/formats"}},
        {"main/metadata/makernotes", {"main/metadata/exif"}},
        {"main/metadata/iptc", {"main/metadata/exif"}},
        {"main/metadata", {"main/metadata/exif", "main/metadata/makernotes", "main/metadata/iptc"}},
        // The metadata windows sit on the widget kit of the program core.
        {"main/metadata/ui", {"main/core/ui", "main/metadata"}},
        {"main/core", {"main/metadata", "imaging/jpeg", "imaging/ops", "playback"}},
        {"main/core/ui", {"main/core"}},
        // The serial camera protocol knows nothing of the program above the platform; the
        // download engine sits on it beside the program core and the metadata engine, and
        // runs on workers, so it includes nothing of the widget kit; its windows do.
        {"main/download/serial", {"platform"}},
        {"main/download", {"main/core", "main/metadata", "main/download/serial"}},
        {"main/download/ui", {"main/download", "main/core/ui"}},
        // The browser owns the one catalogue object of the program.
        {"main/browser", {"main/core", "main/metadata", "main/catalogue"}},
        // The browser's windows open the catalogue's dialogs (maintenance, search).
        {"main/browser/ui", {"main/browser", "main/core/ui", "main/catalogue/ui"}},
        // The user's custom transitions sit on the transition engine; the viewer's engine on
        // both.
        {"main/viewer/transitions", {"imaging/transitions"}},
        {"main/viewer", {"main/core", "main/metadata", "main/viewer/transitions"}},
        // Shows carry the transition flags and the user's custom transitions, and are written
        // in the show formats.
        {"main/media", {"main/core", "main/metadata", "main/viewer/transitions", "showformat"}},
        // The editing engine runs its long jobs on the worker and asks through interfaces: it
        // sits on the program core without its widget kit, which only its windows use.
        {"main/editing", {"main/core", "main/metadata"}},
        {"main/editing/ui", {"main/editing", "main/core/ui"}},
        // The printing engine renders pages on workers: no widget kit; its windows use it.
        {"main/printing", {"main/core", "main/metadata"}},
        {"main/printing/ui", {"main/printing", "main/core/ui"}},
        // The disc writer module implements the bridge its engine declares.
        {"main/media/disc", {"main/media"}},
        // The movie encoder and build modules implement the tables their headers in the media
        // engine name, over the movie library helpers of playback/video.
        {"main/media/encode", {"main/media"}},
        {"main/media/build", {"main/media"}},
        {"testsupport", {"imaging/jpeg", "imaging/ops"}},
        // The players run on machines without lumbra: their engine sits on the transition
        // engine, the picture decoders, the show formats and playback, never on the program
        // core; the two programs sit on the engine, and the players' tests on both programs.
        {"players/engine", {"imaging/transitions", "imaging/formats", "showformat", "playback"}},
        {"players/screensaver", {"players/engine"}},
        {"players/slideshow", {"players/engine"}},
        {"players", {"players/screensaver", "players/slideshow"}},
        // The screensaver installer runs on machines without lumbra too: on the framework and
        // the show formats only.
        {"installer", {"framework", "showformat"}},
        // The system helper runs with administrator rights: on the platform only.
        {"system", {"platform"}},
    };
    return rules;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> Direct(const std::string& unit)
{
    const auto& rules = DirectRules();
    if (auto it = rules.find(unit); it != rules.end()) return it->second;
    if (StartsWith(unit, "main/") && unit.size() > 3 &&
        unit.compare(unit.size() - 3, 3, "/ui") == 0)
        return {unit.substr(0, unit.size() - 3), "main/core/ui"};
    if (StartsWith(unit, "main/")) return {"main/core", "main/metadata"};
    return {};
}

std::set<std::string> Allowed(const std::string& unit)
{
    std::set<std::string> seen;
    std::vector<std::string> stack = Direct(unit);
    while (!stack.empty()) {
        const std::string next = stack.back();
        stack.pop_back();
        if (seen.insert(next).second)
            for (const auto& below : Direct(next)) stack.push_back(below);
    }
    return seen;
}

}  // namespace

std::string UnitOf(const std::string& path)
{
    fs::path folder = fs::path(path).parent_path();
    // A tests/ folder (and anything under it) belongs to the library beside it.
    std::string text;
    for (const auto& part : folder) {
        if (part == "tests") break;
        text += (text.empty() ? "" : "/") + part.string();
    }
    if (text.empty()) return {};
    const std::string top = text.substr(0, text.find('/'));
    if (top == "platform" || top == "framework") return top;
    if (top == "testsupport") return "testsupport";
    if (top == "bench" || top == "fuzz") return "tools";
    if (top == "imaging" || top == "main" || top == "players") return text;
    // Any other folder is one unit, which may include only itself until it is given a rule.
    return top;
}

bool MayInclude(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty() || from == to || from == "tools" || from == "main/app")
        return true;
    return Allowed(from).count(to) != 0;
}

std::vector<Violation> CheckTree(const std::string& root)
{
    static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<Violation> found;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = it->path().filename().string();
        // The build trees at the top (build/, build-*/) hold generated files; a folder named
        // build deeper down is source like any other.
        const bool buildTree =
            it.depth() == 0 && (name == "build" || name.compare(0, 6, "build-") == 0);
        if (it->is_directory() && (name.empty() || name[0] == '.' || buildTree)) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (it->is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(it->path());
    }
    for (const auto& file : files) {
        const std::string relative = fs::relative(file, root).generic_string();
        // The sample trees of this check's own tests break the rules on purpose.
        if (relative.find("/tests/data/") != std::string::npos) continue;
        const std::string from = UnitOf(relative);
        // Tests may use the test support beside what their library may include.
        const bool isTest = relative.find("/tests/") != std::string::npos;
        std::ifstream in(file);
        std::string text;
        int number = 0;
        while (std::getline(in, text)) {
            ++number;
            std::smatch match;
            if (!std::regex_search(text, match, include)) continue;
            const std::string target = match[1];
            if (!fs::exists(fs::path(root) / target)) continue;  // a system or generated header
            const std::string to = UnitOf(target);
            if (isTest && to == "testsupport") continue;
            if (!MayInclude(from, to)) found.push_back({relative, number, target, from, to});
        }
    }
    return found;
}

}  // namespace layers
