/*
 * Builds output paths from the parts of a source path, and maps EXIF orientations to transform
 * codes.
 */
#include "main/core/OutputNaming.h"

#include "framework/FileUtils.h"
#include "imaging/image/QvImage.h"

// With prefix "s_", suffix "_web" and extension "jpg", "/a/b.png" becomes "/a/s_b_web.jpg".
std::string MakeOutputFileName(OutputFileNaming& naming, const std::string& source)
{
    std::string drive, folder, baseName, ext;
    SplitPath(source, drive, folder, baseName, ext);
    const std::string newExt = "." + naming.extension;
    if (naming.addAffixes) baseName = naming.prefix + baseName + naming.suffix;
    if (naming.toFolder) {
        AppendBackslash(naming.outputFolder);
        return naming.outputFolder + baseName + newExt;
    }
    return drive + folder + baseName + newExt;
}

unsigned RotationForExifOrientation(int orientation)
{
    switch (orientation) {
        case 2:
            return QV_MIRROR_LEFT_RIGHT;
        case 3:
            return QV_ROTATE_180;
        case 4:
            return QV_FLIP_TOP_BOTTOM;
        // Orientation 6 is stored with its top at the right, so a quarter turn clockwise sets it
        // upright.
        case 6:
            return QV_ROTATE_90;
        case 8:
            return QV_ROTATE_270;
        default:
            return QV_ROTATE_NONE;
    }
}
