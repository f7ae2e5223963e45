// File-type filters of every open and save dialog of the program, built from one set of
// builders so each type always shows the same text and patterns, and the picture open/save
// dialog that maps the chosen type to a file-format code.
#pragma once

#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

class QWidget;

// A filter is a list of entries "text (patterns)|patterns|", patterns separated by ';', the
// whole list closed by one more "|". AddFileFilter appends one entry (and the closing "|" when
// close is set) and returns the filter.
std::string& AddFileFilter(std::string& filter, uint32_t textId, const std::string& patterns,
                           bool close);

std::string& BuildFilterJpeg(std::string& filter, bool close);
std::string& BuildFilterBmp(std::string& filter, bool close);
std::string& BuildFilterPng(std::string& filter, bool close);
std::string& BuildFilterGif(std::string& filter, bool close);
std::string& BuildFilterTiff(std::string& filter, bool close);
std::string& BuildFilterAllFiles(std::string& filter, bool close);
std::string& BuildFilterExe(std::string& filter, bool close);
std::string& BuildFilterExif(std::string& filter, bool close);
std::string& BuildFilterScr(std::string& filter, bool close);
std::string& BuildFilterAudio(std::string& filter, bool close);
std::string& BuildFilterWgl(std::string& filter, bool close);
std::string& BuildFilterPdf(std::string& filter, bool close);
std::string& BuildFilterHtml(std::string& filter, bool close);
std::string& BuildFilterAvi(std::string& filter, bool close);
std::string& BuildFilterMpeg(std::string& filter, bool close);
std::string& BuildFilterMov(std::string& filter, bool close);
std::string& BuildFilterIcc(std::string& filter, bool close);
std::string& BuildFilterIptc(std::string& filter, bool close);

// The name filters of a Qt file dialog for a filter string: one per entry, "text (p1 p2)", the
// entry's own "(patterns)" suffix replaced by the blank-separated patterns ("*.*" becomes "*",
// which on Linux matches names without a point too). A torn last entry is dropped.
QStringList QtNameFilters(const std::string& filter);

// The closed filter of the picture dialog. Save: BMP, GIF, JPEG, PNG, TIFF. Open: all pictures,
// those five, all files. JPEG only: the JPEG entry alone, in both modes.
std::string ImageDialogFilter(bool open, bool jpegOnly);
// The 1-based entry of the picture dialog's filter for a file-format code (1 BMP, 2 JPEG,
// 3 PNG, 4 TIFF, 5 GIF); 0 for any other code. In open mode every entry is one further down.
int ImageDialogEntryForFormat(int format, bool open);
// The file-format code of a 1-based entry; 0 for the all-pictures and all-files entries.
int ImageDialogFormatForEntry(int entry, bool open);

// Most bytes the selected names may take, as the dialog's name buffer (folder, each name and
// their terminators); a larger selection makes the dialog return as cancelled.
inline constexpr size_t kImageDialogBufferSize = 4096;

// The program's picture open and save dialog (Qt's own dialog, not the desktop's, so it looks
// and behaves the same everywhere). files is emptied, then receives every chosen path.
// proposedPath gives the folder to open in and the name to show. titleId 0 keeps the default
// title. format (may be null) preselects its type and receives the chosen type's code; the
// all-pictures and all-files entries leave it unchanged. Saving asks before overwriting.
// True when at least one file was chosen; false on cancel, with format unchanged.
bool ShowImageFileDialog(bool open, bool multiple, std::vector<std::string>& files,
                         const std::string& proposedPath, uint32_t titleId, int* format,
                         QWidget* owner, bool jpegOnly);
