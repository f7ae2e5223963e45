// The image browser as the search windows see it: its catalogue, its current folder, navigation
// and the album operations the result window offers. The browser window implements it; tests
// give the search windows a fake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CThumbnailDatabase;
class QWidget;

class IAlbumBrowser
{
public:
    virtual ~IAlbumBrowser() = default;

    virtual QWidget* Window() = 0;
    // The folder shown (with trailing "/") or an offline-volume key; empty while hidden.
    virtual std::string GetCurrentFolder() const = 0;
    // Shows location with fileToSelect selected.
    virtual void BrowseFolder(const std::string& location, bool fromHistory,
                              const std::string& fileToSelect) = 0;

    // Albums of the store, in store order.
    virtual std::vector<std::string> GetAlbumTitles() const = 0;
    virtual bool HasAlbum(const std::string& title) const = 0;
    virtual bool RemoveStoredAlbum(const std::string& title) = 0;
    // Adds an empty album under title.
    virtual bool CreateAlbum(const std::string& title) = 0;
    // Makes the album current (refill: the album list box is filled again).
    virtual void SelectAlbum(const std::string& title, bool refill) = 0;
    // Empties the current album and the album window.
    virtual void ClearAlbum() = 0;
    // Adds a picture or movie at the end of the current album (nothing when it is there).
    virtual bool AddFileToCurrentAlbum(const std::string& path) = 0;
    // Adds many pictures and movies at the end of the current album, in order, without keeping
    // the user waiting: thumbnails not at hand are loaded afterwards off the UI thread. Returns
    // how many went in (files already there or not taken are skipped).
    virtual int AddFilesToCurrentAlbum(const std::vector<std::string>& paths) = 0;
    // When the current album is the non-empty working album, asks with text textId whether to
    // save it under a name first; false when the user cancelled or the saving failed.
    virtual bool AskSaveWorkspace(uint32_t textId) = 0;
};
