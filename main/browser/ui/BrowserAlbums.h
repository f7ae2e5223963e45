// The browser's album commands seen from outside: the guard of the batch commands that work on
// the current album, the command numbers, and the folder picker of the copy and move commands.
#pragma once

#include <functional>
#include <string>

#include "resources/CommandIds.h"

class CImageBrowser;
class QWidget;

// The timer of the periodic album save and its period.
inline constexpr int kAlbumSaveTimerId = 8645;
inline constexpr int kAlbumSaveMilliseconds = 5000;

// The guard of a batch command that works on the current album. When the album is empty it
// offers to fill it from the browser's selection of pictures for that one command, and empties
// it again when the guard ends.
class CCheckAlbum
{
public:
    explicit CCheckAlbum(CImageBrowser* browser);
    virtual ~CCheckAlbum();
    CCheckAlbum(const CCheckAlbum&) = delete;
    CCheckAlbum& operator=(const CCheckAlbum&) = delete;

    // The command may go on.
    bool IsOk() const { return m_bOk; }
    // The guard filled the album from the selection and empties it when it ends.
    bool IsFilled() const { return m_bFilled; }

private:
    CImageBrowser* m_browser;
    bool m_bOk = false;
    bool m_bFilled = false;
};

// Picks the target folder of the album's copy and move commands, starting at folder; on a pick
// folder becomes the chosen one and the result is true. The folder dialog unless replaced;
// an empty function restores it.
using AlbumFolderPicker = std::function<bool(std::string& folder, QWidget* owner)>;
void SetAlbumFolderPicker(AlbumFolderPicker picker);

// Whether an album entry may be copied, moved or deleted: the album file is outside data, so
// only an absolute path of an existing regular file (not a folder, nor a link to one) with a
// picture or movie extension qualifies.
bool IsSafeAlbumFile(const std::string& path);
