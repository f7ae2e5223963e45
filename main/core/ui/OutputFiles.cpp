#include "main/core/ui/OutputFiles.h"

#include <memory>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "imaging/image/QvImage.h"
#include "imaging/formats/QvImageSaverBMP.h"
#include "imaging/formats/QvImageSaverGIF.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/formats/QvImageSaverPNG.h"
#include "imaging/formats/QvImageSaverTIFF.h"
#include "imaging/jpeg/QvJpegTransform.h"
#include "framework/FileTimeKeeper.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/ImageFileDialog.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OptionsJpeg.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/metadata/ExifHelpers.h"
#include "main/metadata/ExifInfo.h"

namespace {

// Progress text of the automatic rotation.
constexpr uint32_t IDS_AUTO_ROTATING = 5325;

void AppendExtensionUnless(std::string& path, const std::string& lowerExt, const char* wanted)
{
    if (lowerExt != wanted) path += wanted;
}

int StoredJpegQuality()
{
    const CqvApp* app = CqvApp::Current();
    if (!app) return kDefaultJpegQuality;
    return static_cast<int>(
        app->GetProfileInt("General", "JPEG Quality", static_cast<uint32_t>(kDefaultJpegQuality)));
}

}  // namespace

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

int SaveImageWithDialog(const CqvImage& image, int format, std::string& path, uint32_t titleId,
                        QWidget* owner, bool callerWritesJpeg)
{
    if (format == 0) format = image.fileFormat != QV_FILE_NONE ? image.fileFormat : QV_FILE_JPEG;

    std::vector<std::string> files;
    if (!ShowImageFileDialog(false, false, files, path, titleId, &format, owner, false)) return 0;
    path = files.front();
    const std::string ext = GetFileExtLower(path);

    std::unique_ptr<CqvImageSaver> saver;
    switch (format) {
        case QV_FILE_BMP:
            AppendExtensionUnless(path, ext, ".bmp");
            saver = std::make_unique<CqvSaverBMP>();
            break;
        case QV_FILE_JPEG: {
            if (!IsJpegExtension(ext)) path += ".jpg";
            if (callerWritesJpeg) return format;
            // The dialog stores the quality on OK; a cancelled dialog still saves, with the
            // quality stored before.
            {
                COptionsJPEG options(owner);
                options.DoModal();
            }
            auto jpeg = std::make_unique<CqvSaverJPEG>();
            jpeg->quality = StoredJpegQuality();
            saver = std::move(jpeg);
            break;
        }
        case QV_FILE_PNG:
            AppendExtensionUnless(path, ext, ".png");
            saver = std::make_unique<CqvSaverPNG>();
            break;
        case QV_FILE_TIFF:
            if (!IsTiffExtension(ext)) path += ".tif";
            saver = std::make_unique<CqvSaverTIFF>();
            break;
        case QV_FILE_GIF:
            AppendExtensionUnless(path, ext, ".gif");
            saver = std::make_unique<CqvSaverGIF>();
            break;
        default:
            return 0;
    }
    return saver->Save(&image, path) ? format : 0;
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
        case 6:
            return QV_ROTATE_90;
        case 8:
            return QV_ROTATE_270;
        default:
            return QV_ROTATE_NONE;
    }
}

void AutoRotateImages(const std::vector<std::string>& files, QWidget* owner,
                      AutoRotateCallback callback, void* context)
{
    CProgressDlg progress(owner);
    progress.SetTextId(IDS_AUTO_ROTATING);
    progress.SetRange(static_cast<int>(files.size()));
    progress.ShowWindow();
    PumpMessages(progress.GetWindow());

    for (const std::string& path : files) {
        int orientation = 0;
        unsigned code = QV_ROTATE_NONE;
        if (IsImageFile(path) && OrientationInPlace(path, orientation))
            code = RotationForExifOrientation(orientation);

        bool stop = false;
        if (code != QV_ROTATE_NONE) {
            const CFileTimeKeeper times(path);
            CExifInfo exif;
            const bool hasExif = exif.Load(path, false, true);
            if (RotateImageFiles({path}, code, nullptr, 0)) {
                if (hasExif) {
                    CExifFile& block = exif.ExifFile();
                    block.RebuildThumbnail(false, "");
                    block.SetOrientation(1);
                    block.Save();
                }
                times.Restore();
                if (callback && !callback(path, context)) stop = true;
            }
        }

        progress.OffsetPos(1);
        PumpMessages(progress.GetWindow());
        if (stop || progress.IsCancelled()) break;
    }
    progress.Close();
}
