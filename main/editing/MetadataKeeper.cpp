#include "main/editing/MetadataKeeper.h"

CMetadataKeeper::CMetadataKeeper(const std::string& sourcePath) : m_sourcePath(sourcePath)
{
    if (m_sourcePath.empty()) return;
    // The summary's decoding of every tag into display lines is not needed here, only the
    // block it owns; exposure texts are left as they are since nothing shows them.
    m_hasExif = m_exifInfo.Load(m_sourcePath, true);
    // A JPEG without a Photoshop segment reads as an empty set: writing that would only add
    // an empty IPTC block to the copy.
    m_hasIptc = m_iptcData.Load(m_sourcePath) && !m_iptcData.datasets.empty();
}

bool CMetadataKeeper::HasExif() const { return m_hasExif && m_exifInfo.ExifFile().HasThumbnail(); }

void CMetadataKeeper::UpdateFromImage(const CqvImage& picture)
{
    // Checked here as well as by the callers, so that a block without a thumbnail never gains
    // one.
    if (!HasExif()) return;
    m_exifInfo.ExifFile().SetThumbnail(&picture);
}

bool CMetadataKeeper::WriteTo(const std::string& outputPath)
{
    if (outputPath.empty()) return true;
    bool written = true;
    // EXIF first: the IPTC writer copies every other segment of the file it rewrites.
    if (m_hasExif && !m_exifInfo.ExifFile().SaveTo(outputPath)) written = false;
    if (m_hasIptc && !m_iptcData.SaveTo(outputPath)) written = false;
    return written;
}
