/*
 * Asks the user for image files in a modal Qt file dialog and reports the chosen paths and format
 * code. The list of file types is first built as one string of text and pattern pairs divided by
 * '|', then turned into Qt name filters. Entries are numbered from 1, and an open list has an
 * extra entry in front, so its picture types sit one place later than in a save list. The entry
 * order in ImageDialogFilter and the codes in kSaveEntryFormats must therefore be changed
 * together.
 */
#include "main/core/ui/ImageFileDialog.h"

#include <QFileDialog>
#include <array>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "resources/TextIds.h"

namespace {

const char* const kJpegPatterns = "*.jpg;*.jpe;*.jpeg";
const char* const kAllPicturePatterns = "*.jpg;*.jpe;*.jpeg;*.tif;*.tiff";

// File-format codes of the save list's entries 1 to 5.
constexpr std::array<int, 5> kSaveEntryFormats = {1, 5, 2, 3, 4};

// Strips blanks only, not tabs or line ends; a text of nothing but blanks becomes empty, which
// QtNameFilters then leaves out.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

// Appends "text (patterns)|patterns|" to what the string already holds and returns the same
// string. Only the last entry may be closed: the extra '|' reads as an entry with empty text, and
// QtNameFilters stops there.
std::string& AddFileFilter(std::string& filter, uint32_t textId, const std::string& patterns,
                           bool close)
{
    filter += LoadResString(textId);
    filter += " (" + patterns + ")|" + patterns + "|";
    if (close) filter += "|";
    return filter;
}

// clang-format off
std::string& BuildFilterJpeg(std::string& f, bool c) { return AddFileFilter(f, IDS_FILTER_JPEG, kJpegPatterns, c); }
std::string& BuildFilterBmp(std::string& f, bool c) { return AddFileFilter(f, IDS_FILTER_BMP, "*.bmp", c); }
std::string& BuildFilterPng(std::string& f, bool c) { return AddFileFilter(f, IDS_FILTER_PNG, "*.png", c); }
std::string& BuildFilterGif(std::string& f, bool c) { return AddFileFilter(f, IDS_FILTER_GIF, "*.gif", c); }
std::string& BuildFilterTiff(std::string& f, bool c) { return AddFileFilter(f, IDS_FILTER_TIFF, "*.tif;*.tiff", c); }
std::string& BuildFilterAllFiles(std::string& f, bool c) { return AddFileFilter(f, IDS_FILTER_ALL_FILES, "*.*", c); }
std::string& BuildFilterExe(std::string& f, bool c) { return AddFileFilter(f, IDS_FILTER_EXE, "*.exe", c); }
std::string& BuildFilterExif(std::string& f, bool c) { return AddFileFilter(f, IDS_FILTER_EXIF, "*.exif", c); }
std::string& BuildFilterScr(std::string& f, bool c) { return AddFileFilter(f, IDS_FILTER_SCR, "*.scr", c); }
std::string& BuildFilterAudio(std::string& f, bool c) { return AddFileFilter(f, IDS_FILTER_AUDIO, "*.wav;*.mp3;*.wma", c); }
std::string& BuildFilterWgl(std::string& f, bool c) { return AddFileFilter(f, IDS_FILTER_WGL, "*.wgl", c); }
std::string& BuildFilterPdf(std::string& f, bool c) { return AddFileFilter(f, IDS_FILTER_PDF, "*.pdf", c); }
std::string& BuildFilterHtml(std::string& f, bool c) { return AddFileFilter(f, IDS_FILTER_HTML, "*.htm;*.html;*.php", c); }
std::string& BuildFilterAvi(std::string& f, bool c) { return AddFileFilter(f, IDS_FILTER_AVI, "*.avi", c); }
// The blank after the semicolon also shows in the entry's text; QtNameFilters trims it from the
// single pattern.
std::string& BuildFilterMpeg(std::string& f, bool c) { return AddFileFilter(f, IDS_FILTER_MPEG, "*.mpg; *.mpeg", c); }
std::string& BuildFilterMov(std::string& f, bool c) { return AddFileFilter(f, IDS_FILTER_MOV, "*.mov", c); }
std::string& BuildFilterIcc(std::string& f, bool c) { return AddFileFilter(f, IDS_FILTER_ICC, "*.icc;*.icm", c); }
std::string& BuildFilterIptc(std::string& f, bool c) { return AddFileFilter(f, IDS_FILTER_IPTC, "*.iptc", c); }
// clang-format on

QStringList QtNameFilters(const std::string& filter)
{
    QStringList result;
    size_t position = 0;
    while (position < filter.size()) {
        const size_t textEnd = filter.find('|', position);
        // An empty text is the closing '|', so the list ends here. A string that runs out before a
        // '|' ends it too, and an entry without a finished pattern part is dropped.
        if (textEnd == std::string::npos || textEnd == position) break;
        const size_t patternEnd = filter.find('|', textEnd + 1);
        if (patternEnd == std::string::npos) break;
        std::string text = filter.substr(position, textEnd - position);
        const std::string patterns = filter.substr(textEnd + 1, patternEnd - textEnd - 1);
        position = patternEnd + 1;

        // Qt reads the patterns from the last parentheses of the name, separated by blanks.
        const std::string shown = " (" + patterns + ")";
        // AddFileFilter has already put the patterns into the text. They are cut off here because
        // they are added again below in Qt's form; otherwise "X (*.tif;*.tiff)" would become "X
        // (*.tif;*.tiff) (*.tif *.tiff)".
        if (text.size() >= shown.size() &&
            text.compare(text.size() - shown.size(), shown.size(), shown) == 0)
            text.erase(text.size() - shown.size());
        QStringList list;
        size_t start = 0;
        // The last pattern has no semicolon behind it, so its end is the string's size, and start
        // then becomes size + 1, which ends the loop.
        while (start <= patterns.size()) {
            size_t end = patterns.find(';', start);
            if (end == std::string::npos) end = patterns.size();
            std::string one = Trimmed(patterns.substr(start, end - start));
            // As a wildcard "*.*" asks for a dot in the name, while "*" also takes names without
            // one.
            if (one == "*.*") one = "*";
            if (!one.empty()) list << QString::fromStdString(one);
            start = end + 1;
        }
        result << QString::fromStdString(text) + QStringLiteral(" (") + list.join(' ') +
                      QStringLiteral(")");
    }
    return result;
}

// The five picture types keep the order BMP, GIF, JPEG, PNG, TIFF, matching the codes 1, 5, 2, 3,
// 4 in kSaveEntryFormats. Opening puts all pictures before them and all files after them, which
// gives seven entries instead of five.
std::string ImageDialogFilter(bool open, bool jpegOnly)
{
    std::string filter;
    if (jpegOnly) return BuildFilterJpeg(filter, true);
    if (open) AddFileFilter(filter, IDS_FILTER_ALL_PICTURES, kAllPicturePatterns, false);
    BuildFilterBmp(filter, false);
    BuildFilterGif(filter, false);
    BuildFilterJpeg(filter, false);
    BuildFilterPng(filter, false);
    BuildFilterTiff(filter, false);
    if (open) BuildFilterAllFiles(filter, false);
    filter += "|";
    return filter;
}

// Gives the entry number counted from 1, or 0 for a code that is not in the table. Format 2 stands
// third in the table, so it is entry 3 when saving and 4 when opening.
int ImageDialogEntryForFormat(int format, bool open)
{
    for (size_t i = 0; i < kSaveEntryFormats.size(); ++i)
        if (kSaveEntryFormats[i] == format) return int(i) + 1 + (open ? 1 : 0);
    return 0;
}

// The inverse of ImageDialogEntryForFormat. When opening, entry 1 (all pictures) becomes 0 and
// entry 7 (all files) becomes 6; both fall outside the table and give 0, meaning no particular
// format.
int ImageDialogFormatForEntry(int entry, bool open)
{
    const int saveEntry = entry - (open ? 1 : 0);
    if (saveEntry < 1 || saveEntry > int(kSaveEntryFormats.size())) return 0;
    return kSaveEntryFormats[size_t(saveEntry - 1)];
}

// Returns true only with at least one path in files; on every false return files is empty and
// *format is as the caller passed it. A null format skips both preselecting and reporting the
// type, and multiple has no effect when saving.
bool ShowImageFileDialog(bool open, bool multiple, std::vector<std::string>& files,
                         const std::string& proposedPath, uint32_t titleId, int* format,
                         QWidget* owner, bool jpegOnly)
{
    const QStringList nameFilters = QtNameFilters(ImageDialogFilter(open, jpegOnly));
    const bool multiSelect = open && multiple;

    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(!open         ? QFileDialog::AnyFile
                       : multiSelect ? QFileDialog::ExistingFiles
                                     : QFileDialog::ExistingFile);
    dialog.setNameFilters(nameFilters);
    if (titleId != 0) dialog.setWindowTitle(ResText(titleId));

    // The JPEG-only list has one entry, so there is nothing to preselect. The type goes first:
    // Qt's save dialog gives the shown name the extension of a type chosen after it.
    if (format && !jpegOnly) {
        // Entry numbers start at 1 and list indexes at 0, hence the - 1 below. An unknown format
        // gives entry 0 and leaves the dialog's own first choice.
        const int entry = ImageDialogEntryForFormat(*format, open);
        if (entry > 0) dialog.selectNameFilter(nameFilters[entry - 1]);
    }
    if (!proposedPath.empty()) {
        const std::string folder = GetFileFolder(proposedPath);
        if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
        dialog.selectFile(QString::fromStdString(GetFileName(proposedPath)));
    }

    // Cleared only after proposedPath has been used, so a caller may pass an element of files as
    // the proposal.
    files.clear();
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList selected = dialog.selectedFiles();
    if (selected.isEmpty()) return false;

    std::vector<std::string> chosen;
    for (const QString& path : selected) chosen.push_back(path.toStdString());
    // The name buffer holds the folder and each name with a terminator (or the one path), and
    // one more terminator; a selection that does not fit counts as cancelled.
    size_t needed = 1;
    // One path of 8 bytes needs 1 + 8 + 1 = 10. Two names of 5 bytes in a folder of F bytes need 1
    // + (F + 1) + 6 + 6 = F + 14, the folder being counted once, from the first path.
    if (chosen.size() == 1) {
        needed += chosen.front().size() + 1;
    } else {
        needed += GetFileFolder(chosen.front()).size() + 1;
        for (const std::string& path : chosen) needed += GetFileName(path).size() + 1;
    }
    if (needed > kImageDialogBufferSize) return false;
    files = std::move(chosen);

    if (format) {
        if (jpegOnly) {
            *format = 2;
        } else {
            // A filter that is not found gives index -1 and so entry 0, which has no format. In
            // that case, and for all pictures or all files, *format keeps the caller's value.
            const int entry = int(nameFilters.indexOf(dialog.selectedNameFilter())) + 1;
            const int chosenFormat = ImageDialogFormatForEntry(entry, open);
            if (chosenFormat != 0) *format = chosenFormat;
        }
    }
    return !files.empty();
}
