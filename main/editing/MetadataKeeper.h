// Keeps a source picture's EXIF and IPTC data for the processed copy a tool writes from it: the
// picture encoders write pixels only, so the blocks are read before the source is processed
// (and possibly overwritten) and written into the new file once it has been saved.
#pragma once

#include <string>

#include "main/metadata/ExifInfo.h"
#include "main/metadata/iptc/IptcData.h"

class CqvImage;
namespace platform {
class AtomicFile;
}

// A small value object that lives for the processing of one file, on the caller's thread. It
// holds no picture and no open file.
//
// The order every caller follows for one file:
//   1. construct it with the source path (an empty path switches keeping off), before the
//      source is decoded and before anything is written;
//   2. decode, process and save the new picture file;
//   3. only when the save succeeded: UpdateFromImage with the processed picture when HasExif
//      answers true, then WriteTo with the output path; or, to replace the output once with
//      pixels and blocks together, CPictureOutput::Commit (main/editing/PictureOutput.h).
class CMetadataKeeper
{
public:
    // Reads the source's EXIF (a raw file's ".thm" companion first, as the summary does) and
    // its IPTC datasets; nothing at all for an empty path. A source without a block, or with
    // one that cannot be read, leaves that block unkept.
    explicit CMetadataKeeper(const std::string& sourcePath);
    CMetadataKeeper(const CMetadataKeeper&) = delete;
    CMetadataKeeper& operator=(const CMetadataKeeper&) = delete;

    // The EXIF block was read and holds a thumbnail: only then is the thumbnail renewed.
    bool HasExif() const;
    // Whether each block was read and will be written.
    bool KeepsExif() const { return m_hasExif; }
    bool KeepsIptc() const { return m_hasIptc; }

    // Replaces the held EXIF thumbnail by one made from the processed picture (fitted into 160
    // pixels, quality 75, the thumbnail tags of the second directory set to match). A block
    // without a thumbnail stays without one. The picture is only read.
    void UpdateFromImage(const CqvImage& picture);

    // Writes the held EXIF block and the held IPTC datasets into the output picture (JPEG or
    // TIFF), which is replaced once, by a temporary file beside it holding both; the image
    // size tags of the EXIF block take the output's size. Nothing for an empty path. False
    // when a held block could not be written: the output then stays as it was.
    [[nodiscard]] bool WriteTo(const std::string& outputPath);
    // Writes the picture file picturePath with the held blocks into output, a replacement of
    // the output picture that the caller has opened and commits or discards itself (its
    // temporary file is written from the start). A picture with both blocks goes through one
    // more temporary file beside output's target, removed before this returns. False when a
    // held block could not be written (output's temporary file is then no picture).
    [[nodiscard]] bool WriteInto(const std::string& picturePath, platform::AtomicFile& output);
    // Whether a block is held, so that WriteInto has something to add.
    bool KeepsAnything() const { return m_hasExif || m_hasIptc; }

    const std::string& SourcePath() const { return m_sourcePath; }

private:
    std::string m_sourcePath;
    CExifInfo m_exifInfo;
    CIptcData m_iptcData;
    bool m_hasExif = false;
    bool m_hasIptc = false;
};
