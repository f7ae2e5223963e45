// Saver dispatch by file format.
#include "imaging/formats/QvImageSaver.h"

#include <memory>

#include "imaging/image/QvImage.h"
#include "imaging/formats/QvImageSaverBMP.h"
#include "imaging/formats/QvImageSaverGIF.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/formats/QvImageSaverPNG.h"
#include "imaging/formats/QvImageSaverTIFF.h"

// Picks a writer from a numeric format code and runs it, either on a path of its own or into a
// replacement file the caller has opened. The second route travels through m_into: SaveInto sets
// it around the virtual Save, and the writers hand Into() to their CqvSaveTarget. Saving in the
// source format runs from the image's member through the free function to the factory.
bool CqvImageSaver::SaveInto(const CqvImage* image, platform::AtomicFile& file)
{
    if (file.Descriptor() < 0) return false;
    m_into = &file;
    const bool saved = Save(image, file.Target());
    // Cleared so that a later plain Save on this saver makes its own replacement again.
    m_into = nullptr;
    return saved;
}

std::unique_ptr<CqvImageSaver> CreateImageSaver(int fileFormat)
{
    switch (fileFormat) {
        case QV_FILE_BMP:
            return std::make_unique<CqvSaverBMP>();
        case QV_FILE_JPEG:
            return std::make_unique<CqvSaverJPEG>();
        case QV_FILE_PNG:
            return std::make_unique<CqvSaverPNG>();
        case QV_FILE_TIFF:
            return std::make_unique<CqvSaverTIFF>();
        case QV_FILE_GIF:
            return std::make_unique<CqvSaverGIF>();
        default:
            return nullptr;
    }
}

bool SaveImageInSourceFormat(const CqvImage* image, const std::string& path)
{
    if (!image) return false;
    const std::unique_ptr<CqvImageSaver> saver = CreateImageSaver(image->fileFormat);
    // A code outside the five cases yields a null saver, which ends here as false before path is
    // used.
    return saver && saver->Save(image, path);
}

bool CqvImage::SaveInSourceFormat(const std::string& path) const
{
    return SaveImageInSourceFormat(this, path);
}
