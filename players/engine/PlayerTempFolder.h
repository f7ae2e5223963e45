// The temporary files of one player window: a folder of its own inside the user's private
// temporary folder, removed with everything in it when the window goes. Its name carries the
// player's process number, so that the folders of players that were killed are found later.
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

    // Removes the folders that players made in the private temporary folder and that outlived
    // them: only folders named as this class names them, owned by this user, whose process no
    // longer exists.
    static void SweepStale();

private:
    std::string m_folder;
    int m_counter = 0;
};

}  // namespace players
