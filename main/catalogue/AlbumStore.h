// Albums: named, ordered lists of picture and movie paths from anywhere, kept in the XML file
// "lumbra.albums" in the program's data folder. The browser holds one store of live albums and
// a copy of what it wrote last; the file is written when the two differ.
#pragma once

#include <map>
#include <string>
#include <vector>

// One entry of an album.
struct AlbumImage
{
    std::string path;
    // The album window holds the entry's real thumbnail (not a placeholder). Not stored.
    bool refreshed = true;

    // Entries are equal when their paths are equal byte for byte: file names are case-sensitive,
    // so "/x/A.jpg" and "/x/a.jpg" are two files.
    bool operator==(const AlbumImage& other) const;
};

using AlbumImageList = std::vector<AlbumImage>;

// The file name of the album file in the data folder.
inline constexpr const char* kAlbumsFileName = "lumbra.albums";

// What reading the album file came to.
enum class AlbumLoadResult
{
    Loaded,     // the file was read; its albums are in the store
    Missing,    // there is no file at the path (nor the folder it would be in)
    ReadError,  // something is there but could not be opened or read (no permission, an I/O
                // error, a folder or other non-file, a path through a file)
    Malformed,  // the bytes were read but are no album file (not well-formed XML, no "Albums"
                // root, an encoding that cannot be read)
};

// Every album of the user, ordered by the byte-wise order of the titles (upper-case letters
// before lower-case ones); titles are unique as byte strings. The lookups by title ignore case
// and take the first album in store order.
class CAlbumStore
{
public:
    bool Contains(const std::string& title) const;
    // Points list at the first album whose title equals title without regard to case (the
    // caller may change the list in place); false, list untouched, when there is none.
    bool Lookup(const std::string& title, AlbumImageList*& list);
    bool Lookup(const std::string& title, const AlbumImageList*& list) const;
    // Creates the album under exactly title with a copy of list; false when Contains(title).
    bool Add(const AlbumImageList& list, const std::string& title);
    // Removes the first album whose title equals title without regard to case.
    bool Remove(const std::string& title);
    // Removes the album of exactly title (byte for byte); albums whose titles differ only in
    // case stay.
    bool RemoveExact(const std::string& title);
    // Creates the album under exactly title with a copy of list, beside albums whose titles
    // differ only in case; false when exactly title is there.
    bool AddExact(const AlbumImageList& list, const std::string& title);
    // Appends every title in store order (titles is not emptied first).
    void GetTitles(std::vector<std::string>& titles) const;
    std::vector<std::string> GetTitles() const;
    size_t Size() const { return m_albums.size(); }
    bool Empty() const { return m_albums.empty(); }

    // Writes the whole store to path through an atomic replace (a failed write leaves the old
    // file as it was), after removing from its folder the temporary files that killed saves
    // left there. False on any failure; nothing is shown. error, when given, receives the
    // system's reason for a failure (an errno value, EIO when there is none) and 0 on success.
    [[nodiscard]] bool Save(const std::string& path, int* error = nullptr) const;
    // Adds the albums of the file to the store (an album of the file replaces the entries of
    // the album of exactly that title). On every result but Loaded the store is unchanged.
    [[nodiscard]] AlbumLoadResult LoadFile(const std::string& path);
    // LoadFile(path) == AlbumLoadResult::Loaded.
    [[nodiscard]] bool Load(const std::string& path);

    // Titles and entry paths byte for byte.
    bool operator==(const CAlbumStore& other) const;
    bool operator!=(const CAlbumStore& other) const { return !(*this == other); }

    const std::map<std::string, AlbumImageList>& Albums() const { return m_albums; }

private:
    std::map<std::string, AlbumImageList> m_albums;
};

// A picture or movie file by its extension: what may go into an album.
bool IsImageOrVideoFile(const std::string& path);

// The album file's path: kAlbumsFileName in the shared data folder.
std::string GetAlbumsFilePath();
