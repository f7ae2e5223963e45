#include "main/editing/MetadataKeeper.h"

#include "platform/AtomicFile.h"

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
    if (outputPath.empty() || !KeepsAnything()) return true;
    platform::AtomicFile file(outputPath, platform::Links::Follow);
    return file.Open() && WriteInto(file.Target(), file) && file.Commit();
}

bool CMetadataKeeper::WriteInto(const std::string& picturePath, platform::AtomicFile& output)
{
    if (!KeepsAnything()) return false;
    const std::string& into = output.TemporaryPath();
    if (!m_hasExif) return m_iptcData.WriteTo(into, picturePath);
    if (!m_hasIptc) return m_exifInfo.ExifFile().WriteTo(into, picturePath);
    // EXIF first: the IPTC writer copies every other segment of the file it rewrites. The step
    // between is a temporary of its own beside the output, held open (and so locked against
    // the clean-up of other processes) until it is removed.
    platform::AtomicFile step(output.Target(), platform::Links::Replace);
    return step.Open() && m_exifInfo.ExifFile().WriteTo(step.TemporaryPath(), picturePath) &&
           m_iptcData.WriteTo(into, step.TemporaryPath());
}
