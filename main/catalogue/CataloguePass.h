// The cataloguing pass: walks a folder tree breadth first and builds the catalogue entry of
// every picture in it, so that the pictures are known before they are browsed and stay
// findable once their disc or card is gone. It runs on a worker thread; whoever shows it
// (the catalogue dialog) hears of it and stops it through ICataloguePassProgress.
#pragma once

#include <QImage>
#include <string>

// What a pass reports and asks while it runs; every method is called on the pass's thread.
class ICataloguePassProgress
{
public:
    virtual ~ICataloguePassProgress() = default;
    // True once the pass is to stop; asked before every folder and every file.
    virtual bool IsCancelled() = 0;
    // The pass begins to list folder (without a trailing separator).
    virtual void ShowFolder(const std::string& folder) = 0;
    // file has been handled; thumbnail is the picture the catalogue now holds for it on every
    // fifth file (null otherwise, or when it is no picture). catalogued counts the pictures
    // whose rows are in the catalogue so far, the ones written since the last commit included.
    virtual void ShowFile(const std::string& file, const QImage& thumbnail, int catalogued) = 0;
};

// Runs a pass over the tree below root: every file the browser would list ("Image Browser"/
// "Show What") is catalogued as the thumbnail grid does it. The rows are committed every
// hundred files and when the pass ends, stopped or not, so a stopped pass leaves a catalogue
// that holds every picture done. Returns the number of pictures whose rows reached the file.
int RunCataloguePass(const std::string& root, ICataloguePassProgress& progress);
