// Calls that cross from one subsystem into another, or up into the application: the
// application fills them in at start-up, so that no subsystem includes another one's code and
// each can be built and tested alone. A link that is not set does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QWidget;
struct BorderOptions;
struct OleDate;

struct AppLinks
{
    // Shows the image browser at the folder with the file selected (both may be empty).
    std::function<void(const std::string& folder, const std::string& fileToSelect)>
        openImageBrowser;
    // Shows the files full-screen; true when the user left the viewer for the browser.
    std::function<bool(QWidget* owner, const std::vector<std::string>& files, bool slideshow,
                       bool standAlone, const std::string& firstFile)>
        showImageViewer;
    // The picture the viewer showed last, or empty.
    std::function<std::string()> viewerFileName;
    // Repairs the dead pixels of the files with the maps of their cameras.
    std::function<void(const std::vector<std::string>& files, QWidget* owner)> fixDeadPixels;
    // Shows the About box modally over the parent.
    std::function<void(QWidget* parent)> showAboutBox;
    // The application's hidden main window, or null.
    std::function<QWidget*()> mainWindow;
    // The image browser's window when it exists, or null.
    std::function<QWidget*()> imageBrowserWindow;
    // Sets the flat control look that windows created from now on follow.
    std::function<void(bool on)> setFlatLook;
    // Runs the camera set-up wizard modally over the parent; true unless it was cancelled.
    std::function<bool(QWidget* parent)> runCameraWizard;
    // The catalogue's maintenance dialogs, modal over the parent: cataloguing a folder tree,
    // and moving and compacting the catalogue.
    std::function<void(QWidget* parent)> runCatalogDialog;
    std::function<void(QWidget* parent)> runCatalogueOptionsDialog;
    // The download window, modal over the parent, with the configured source.
    std::function<void(QWidget* parent)> runDownloadDialog;
    // Sorts files already on this computer into the download folders by the download's
    // renaming masks, moving (move) or copying them; false when cancelled or failed.
    std::function<bool(QWidget* owner, const std::vector<std::string>& files, bool move)>
        importFiles;
    // The shooting date of a file the way the download names it (capture date, else creation
    // time, else modification time); false, date untouched, when none could be read.
    std::function<bool(const std::string& path, OleDate& date)> readShootingDate;

    // Metadata and editing windows opened on one file of a list (the list may be empty): the
    // EXIF view, the IPTC sheet, the enhance editor (returns the path it saved, empty when
    // nothing was saved) and the print wizard. Unset: the caller says "not available yet".
    std::function<void(const std::string& path, const std::vector<std::string>& files,
                       QWidget* owner)>
        showExifView;
    std::function<void(const std::string& path, const std::vector<std::string>& files,
                       QWidget* owner)>
        showIptcSheet;
    std::function<std::string(const std::string& path, QWidget* owner)> runEnhanceEditor;
    std::function<void(const std::vector<std::string>& files, QWidget* owner)> runPrintWizard;
    // The print wizard with one picture per page chosen from the start (the scrapbook prints
    // its composed pages so). Unset: as runPrintWizard.
    std::function<void(const std::vector<std::string>& files, QWidget* owner)>
        runPrintWizardOnePerPage;
    // The comment editor over a list of files, opened at start. Unset: the caller says "not
    // available yet".
    std::function<void(QWidget* owner, const std::vector<std::string>& files,
                       const std::string& start)>
        editComments;
    // The shooting-date changer over files; true when it changed something.
    std::function<bool(QWidget* owner, const std::vector<std::string>& files)> changeShootingDates;
    // The batch renaming dialog over files; true after OK, with renamed holding only the renames
    // that happened (old path -> new path), which views, albums and the catalogue follow.
    std::function<bool(QWidget* owner, const std::vector<std::string>& files,
                       std::map<std::string, std::string>& renamed)>
        renameFiles;
    // The batch convert dialog over files; true after a completed run, with outputs holding
    // every file it wrote (source path -> output path).
    std::function<bool(QWidget* owner, const std::vector<std::string>& files,
                       std::map<std::string, std::string>& outputs)>
        runBatchConvert;
    // The batch resize dialog over files, with the same contract as runBatchConvert.
    std::function<bool(QWidget* owner, const std::vector<std::string>& files,
                       std::map<std::string, std::string>& outputs)>
        runBatchResize;
    // The add-borders dialog over files (it writes its own outputs).
    std::function<void(QWidget* owner, const std::vector<std::string>& files)> runAddBorders;
    // The add-borders dialog on border settings only (no files, no output): true after OK,
    // with options changed. Unset: the settings stay as they are.
    std::function<bool(QWidget* owner, BorderOptions& options)> editBorderOptions;
    // The raw development dialog over files.
    std::function<void(QWidget* owner, const std::vector<std::string>& files)> runRawDevelop;
    // The dead-pixel map editor.
    std::function<void(QWidget* owner)> runDeadPixelEditor;
    // Whether the dead-pixel store holds at least one map (the repair needs one).
    std::function<bool()> hasDeadPixelMaps;
    // The browser's album commands for a window showing pictures: add a file to the album the
    // browser shows, remove files from that album, and whether a file belongs to it. Unset:
    // the commands stay disabled.
    std::function<void(QWidget* owner, const std::string& path)> addToAlbum;
    std::function<void(QWidget* owner, const std::vector<std::string>& paths)> removeFromAlbum;
    std::function<bool(QWidget* owner, const std::string& path)> isInCurrentAlbum;

    // The batch tools the browser starts with a list of files; each runs modally over the
    // owner and copies the list. Unset: the command says "not available yet".
    // The update check that reports its result to the user.
    std::function<void(QWidget* owner)> checkForUpdate;
    // The mail dialog with the files as attachments.
    std::function<void(QWidget* owner, const std::vector<std::string>& files)> sendMail;
    // The show builder (a slide show as a program of its own).
    std::function<void(QWidget* owner, const std::vector<std::string>& files)> buildSlideshow;
    // The web gallery wizard; a non-empty galleryName becomes the gallery's name and the last
    // folder of its output folder.
    std::function<void(QWidget* owner, const std::vector<std::string>& files,
                       const std::string& galleryName)>
        runWebWizard;
    // The single-dialog web gallery, the SimpleViewer gallery export and the Zenphoto upload.
    std::function<void(QWidget* owner, const std::vector<std::string>& files)> runWebGallery;
    std::function<void(QWidget* owner, const std::vector<std::string>& files)>
        runSimpleViewerGallery;
    std::function<void(QWidget* owner, const std::vector<std::string>& files)> runZenphotoUpload;
    // Scrapbook pages and disc burning.
    std::function<void(QWidget* owner, const std::vector<std::string>& files)> runScrapbook;
    std::function<void(QWidget* owner, const std::vector<std::string>& files)> burnFiles;
    // The contact sheet of the pictures of folder (the folder fills its two folder fields).
    std::function<void(QWidget* owner, const std::vector<std::string>& files,
                       const std::string& folder)>
        runContactSheet;
    // The movie builder: either one movie turned by kind (1 to 5 as the rotation commands) or
    // kind 0 with a list of pictures. outputName presets the file it writes (empty: its own
    // choice); true after OK with built holding the file it wrote.
    std::function<bool(QWidget* owner, const std::string& movie, int kind,
                       const std::vector<std::string>& files, const std::string& outputName,
                       std::string& built)>
        buildVideo;
    // The movie tools on one movie: choose its thumbnail (true when a new one was stored, so
    // that the caller shows it in place of the old), cut it.
    std::function<bool(QWidget* owner, const std::string& movie)> setVideoThumbnail;
    std::function<void(QWidget* owner, const std::string& movie)> cutVideo;
    // The slideshow's transitions dialog, modal over the owner, starting from the transition
    // duration in seconds and the usage flags (one byte per built-in effect, 1 = used). True
    // after OK with both changed to the user's choice; after Cancel both stay as they were.
    std::function<bool(QWidget* owner, double& duration, std::vector<uint8_t>& usage)>
        runTransitionsDialog;
    // The custom transition editor, modal over the owner, checking names against the user's
    // list: true after OK with the name, the mask bitmap and the scaling (0 smooth, 1 blocks)
    // changed.
    std::function<bool(QWidget* owner, std::string& name, std::string& mask, int& resize)>
        editCustomTransition;
};

// The one set of links of this process.
AppLinks& GetAppLinks();
