#include "players/engine/PlayerTempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/Paths.h"

namespace players {

void CPlayerTempFolder::SweepStale() { (void)platform::RemoveAbandonedWorkFiles(); }

CPlayerTempFolder::~CPlayerTempFolder() { Clear(); }

std::string CPlayerTempFolder::Write(std::string_view bytes, const std::string& extension,
                                     std::string* error)
{
    if (m_folder.empty()) {
        const std::string base = platform::WorkFolder();
        if (base.empty()) {
            if (error) *error = "no private work folder can be had";
            return {};
        }
        // The process number in the name lets a later start remove the folder of a player that
        // was killed before it could.
        std::string pattern = base + "/" + platform::WorkNamePattern("player-");
        if (mkdtemp(pattern.data()) == nullptr) {
            if (error)
                *error = "cannot make a temporary folder in " + base + ": " + strerror(errno);
            return {};
        }
        m_folder = pattern;
    }
    // The extension comes from the show: only its letters and digits make the name, so that
    // nothing in it can lead out of the folder.
    std::string suffix = ".";
    for (char c : extension)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            suffix.push_back(c);
    const std::string path = m_folder + "/item" + std::to_string(++m_counter) + suffix;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file || !file.write(bytes.data(), std::streamsize(bytes.size())) || !file.flush()) {
        if (error) *error = "cannot write " + path + ": " + strerror(errno);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return {};
    }
    return path;
}

void CPlayerTempFolder::Clear()
{
    if (m_folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    m_folder.clear();
}

}  // namespace players
