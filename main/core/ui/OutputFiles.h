// Output files of the batch and editing tools: the one naming rule for the files they write,
// saving a picture after asking for its name and format, and turning pictures upright by their
// EXIF orientation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CqvImage;
class QWidget;

// How a tool names the files it writes, filled by the tool's dialog from its settings.
struct OutputFileNaming
{
    // The output extension without its point (for example "jpg").
    std::string extension;
    bool addAffixes = false;
    // Put around the base name when addAffixes is set.
    std::string prefix;
    std::string suffix;
    // Write into outputFolder instead of the source's folder.
    bool toFolder = false;
    std::string outputFolder;
};

// The output path for a source file: the source's folder (or the output folder when toFolder
// is set), the base name with the affixes when addAffixes is set, and "." + extension in place
// of the source's extension. With toFolder set, outputFolder gets its trailing '/' in place.
std::string MakeOutputFileName(OutputFileNaming& naming, const std::string& source);

// Asks for a file name and a picture format (format codes of CqvImageHeader: 1 BMP, 2 JPEG,
// 3 PNG, 4 TIFF, 5 GIF; 0 takes the image's own format, JPEG when it has none) and writes the
// image with that format's saver. path holds the proposed name and receives the chosen one,
// with the format's extension appended when the chosen name lacks it. For JPEG the quality
// dialog is shown first and the stored quality used whatever it answers; with callerWritesJpeg
// nothing is written for JPEG and the caller writes the file itself. Returns the format code
// written, or 0 when the user cancelled or the picture could not be written.
int SaveImageWithDialog(const CqvImage& image, int format, std::string& path, uint32_t titleId,
                        QWidget* owner, bool callerWritesJpeg);

// Called after each file that was turned; false stops the run after that file.
using AutoRotateCallback = bool (*)(const std::string& path, void* context);

// Turns each picture upright by its EXIF orientation (losslessly for JPEG), then rebuilds its
// EXIF thumbnail, sets its orientation to 1 and puts its file times back. Pictures without an
// orientation, or upright already, are left untouched. A progress dialog owned by owner shows
// the run and can cancel it.
void AutoRotateImages(const std::vector<std::string>& files, QWidget* owner,
                      AutoRotateCallback callback, void* context);

// The lossless transform code (QvRotateCode) that makes a picture with this EXIF orientation
// upright; 0 for orientations left as they are (1, 5, 7 and unknown values).
unsigned RotationForExifOrientation(int orientation);
