// Naming the files the batch and editing tools write, and the turn that makes a picture with
// an EXIF orientation upright: pure rules without windows, shared by every tool.
#pragma once

#include <string>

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

// The lossless transform code (QvRotateCode) that makes a picture with this EXIF orientation
// upright; 0 for orientations left as they are (1, 5, 7 and unknown values).
unsigned RotationForExifOrientation(int orientation);
