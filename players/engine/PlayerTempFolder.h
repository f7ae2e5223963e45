// The temporary files of one player window (music of hundreds of megabytes, a movie): a folder
// of its own inside the user's private work folder on disk (platform::WorkFolder), removed with
// everything in it when the window goes. Its name carries the player's process number, so that the
// folders of players that were killed are found later.
#pragma once

#include <string>
#include <string_view>

namespace players {

class CPlayerTempFolder
{
public:
    CPlayerTempFolder() = default;
    ~CPlayerTempFolder();
    CPlayerTempFolder(const CPlayerTempFolder&) = delete;
    CPlayerTempFolder& operator=(const CPlayerTempFolder&) = delete;

    // Writes bytes to a new file whose name ends in extension; its path, or empty (with the
    // reason in error) when the folder or the file cannot be made.
    std::string Write(std::string_view bytes, const std::string& extension, std::string* error);
    // The folder; empty until the first file is written.
    const std::string& Folder() const { return m_folder; }
    // Deletes the folder and every file in it.
    void Clear();

    // Removes the work folders that players (and the other programs of the suite) made and that
    // outlived them: only names of ours, owned by this user, whose process no longer exists
    // (platform::RemoveAbandonedWorkFiles).
    static void SweepStale();

private:
    std::string m_folder;
    int m_counter = 0;
};

}  // namespace players
