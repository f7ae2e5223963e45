// The browser's album commands seen from outside: the guard of the batch commands that work on
// the current album, the command numbers, and the folder picker of the copy and move commands.
#pragma once

#include <functional>
#include <string>

class CImageBrowser;
class QWidget;

// Commands of the current album and the album store.
enum AlbumCommand : int
{
    ID_ALBUM_DELETE_ALBUM = 32879,
    ID_ALBUM_ADD_SELECTION = 32902,
    ID_ALBUM_REMOVE_SELECTION = 32903,
    ID_ALBUM_EMPTY = 32904,
    ID_ALBUM_REMOVE_WINDOW_SELECTION = 32907,
    ID_ALBUM_ADD_FOLDER = 32910,
    ID_ALBUM_ADD_FOLDER_RECURSIVE = 32911,
    ID_ALBUM_REMOVE_FOLDER = 32912,
    ID_ALBUM_OPEN = 32972,
    ID_ALBUM_SAVE_AS = 32973,
    ID_ALBUM_NEW = 32974,
    ID_ALBUM_ADD_TO_FIRST = 32989,  // to 32998: add the selection to album 1 to 10
    ID_ALBUM_ADD_TO_LAST = 32998,
    ID_ALBUM_ADD_TO_CHOSEN = 32999,
    ID_ALBUM_DELETE_ALBUMS = 33000,
    ID_ALBUM_COPY_FILES = 33001,
    ID_ALBUM_SELECT_ALL = 33008,
    ID_ALBUM_PRINT = 33021,
    ID_ALBUM_COMMENT = 33032,
    ID_ALBUM_SORT_NAME = 33041,
    ID_ALBUM_SORT_DATE = 33042,
    ID_ALBUM_SORT_DATE_DESCENDING = 33043,
    ID_ALBUM_SORT_NAME_DESCENDING = 33044,
    ID_ALBUM_TOGGLE_VIEW = 33056,
    ID_ALBUM_FIND_PICTURES = 33067,
    ID_ALBUM_DELETE_FILES = 33073,
    ID_ALBUM_MOVE_FILES = 33074,
};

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
