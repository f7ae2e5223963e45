// The display lines of the shooting-data summary: tag names, and the maker-note lines named.
#include "main/metadata/ExifFormatter.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "framework/TiffTags.h"
#include "main/metadata/exif/ExifData.h"
#include "main/metadata/exif/ExifFile.h"

namespace {

// Turns the records of a parsed EXIF file into named display lines appended to a CExifInfo.
// BuildLines walks the directories in the order 0, 1, 2 and then runs the maker-note decoder,
// whose lines come back through the NoteLines sink as directory 3. Every line passes through
// AddLine, which asks GetTagName for the name and drops the line when the name is empty and
// unknown tags are hidden. The maker kind is shared state: the decoder may change it through the
// sink, and it decides the names of the maker-note lines added afterwards.
const TagName kIfd0Names[] = {
    {tifftags::kTagImageDescription, "Image Description"},
    {tifftags::kTagMake, "Make"},
    {tifftags::kTagModel, "Model"},
    {tifftags::kTagOrientation, "Orientation"},
    {tifftags::kTagXResolution, "XResolution"},
    {tifftags::kTagYResolution, "YResolution"},
    {tifftags::kTagResolutionUnit, "ResolutionUnit"},
    {tifftags::kTagSoftware, "Software"},
    {tifftags::kTagDateTime, "DateTime"},
    {tifftags::kTagArtist, "Artist"},
    {tifftags::kTagWhitePoint, "WhitePoint"},
    {tifftags::kTagPrimaryChromaticities, "PrimaryChromaticities"},
    {tifftags::kTagYCbCrCoefficients, "YCbCrCoefficients"},
    {tifftags::kTagYCbCrPositioning, "YCbCrPositioning"},
    {tifftags::kTagReferenceBlackWhite, "ReferenceBlackWhite"},
    {tifftags::kTagCopyright, "Copyright"},
    // The other baseline and extension tags of TIFF, which TIFF files and the first
    // directory of raw files carry beside the EXIF ones.
    {tifftags::kTagNewSubfileType, "NewSubfileType"},
    {tifftags::kTagSubfileType, "SubfileType"},
    {tifftags::kTagImageWidth, "ImageWidth"},
    {tifftags::kTagImageLength, "ImageLength"},
    {tifftags::kTagBitsPerSample, "BitsPerSample"},
    {tifftags::kTagCompression, "Compression"},
    {tifftags::kTagPhotometricInterpretation, "PhotometricInterpretation"},
    {tifftags::kTagThreshholding, "Threshholding"},
    {tifftags::kTagCellWidth, "CellWidth"},
    {tifftags::kTagCellLength, "CellLength"},
    {tifftags::kTagFillOrder, "FillOrder"},
    {tifftags::kTagDocumentName, "DocumentName"},
    {tifftags::kTagStripOffsets, "StripOffsets"},
    {tifftags::kTagSamplesPerPixel, "SamplesPerPixel"},
    {tifftags::kTagRowsPerStrip, "RowsPerStrip"},
    {tifftags::kTagStripByteCounts, "StripByteCounts"},
    {tifftags::kTagMinSampleValue, "MinSampleValue"},
    {tifftags::kTagMaxSampleValue, "MaxSampleValue"},
    {tifftags::kTagPlanarConfiguration, "PlanarConfiguration"},
    {tifftags::kTagPageName, "PageName"},
    {tifftags::kTagXPosition, "XPosition"},
    {tifftags::kTagYPosition, "YPosition"},
    {tifftags::kTagFreeOffsets, "FreeOffsets"},
    {tifftags::kTagFreeByteCounts, "FreeByteCounts"},
    {tifftags::kTagGrayResponseUnit, "GrayResponseUnit"},
    {tifftags::kTagGrayResponseCurve, "GrayResponseCurve"},
    {tifftags::kTagT4Options, "T4Options"},
    {tifftags::kTagT6Options, "T6Options"},
    {tifftags::kTagPageNumber, "PageNumber"},
    {tifftags::kTagTransferFunction, "TransferFunction"},
    {tifftags::kTagHostComputer, "HostComputer"},
    {tifftags::kTagPredictor, "Predictor"},
    {tifftags::kTagColorMap, "ColorMap"},
    {tifftags::kTagHalftoneHints, "HalftoneHints"},
    {tifftags::kTagTileWidth, "TileWidth"},
    {tifftags::kTagTileLength, "TileLength"},
    {tifftags::kTagTileOffsets, "TileOffsets"},
    {tifftags::kTagTileByteCounts, "TileByteCounts"},
    {tifftags::kTagSubIfds, "SubIFDs"},
    {tifftags::kTagInkSet, "InkSet"},
    {tifftags::kTagInkNames, "InkNames"},
    {tifftags::kTagNumberOfInks, "NumberOfInks"},
    {tifftags::kTagDotRange, "DotRange"},
    {tifftags::kTagTargetPrinter, "TargetPrinter"},
    {tifftags::kTagExtraSamples, "ExtraSamples"},
    {tifftags::kTagSampleFormat, "SampleFormat"},
    {tifftags::kTagSMinSampleValue, "SMinSampleValue"},
    {tifftags::kTagSMaxSampleValue, "SMaxSampleValue"},
    {tifftags::kTagTransferRange, "TransferRange"},
    {tifftags::kTagJpegProc, "JPEGProc"},
    {tifftags::kTagJpegRestartInterval, "JPEGRestartInterval"},
    {tifftags::kTagJpegLosslessPredictors, "JPEGLosslessPredictors"},
    {tifftags::kTagJpegPointTransforms, "JPEGPointTransforms"},
    {tifftags::kTagJpegQTables, "JPEGQTables"},
    {tifftags::kTagJpegDCTables, "JPEGDCTables"},
    {tifftags::kTagJpegACTables, "JPEGACTables"},
    {tifftags::kTagYCbCrSubSampling, "YCbCrSubSampling"},
    {tifftags::kTagXmlPacket, "XMLPacket"},
    {tifftags::kTagCfaRepeatPatternDim, "CFARepeatPatternDim"},
    {tifftags::kTagIptcNaa, "IPTC-NAA"},
    {tifftags::kTagPhotoshop, "PhotoshopSettings"},
    {tifftags::kTagInterColorProfile, "InterColorProfile"},
    {tifftags::kTagGpsIfd, "GPSInfo"},
    {tifftags::kTagTiffEpStandardId, "TIFF-EPStandardID"},
    {tifftags::kTagDngVersion, "DNGVersion"},
};

// These texts are more than labels: CExifInfo::UpdatePointers searches the lowered names to fill
// quick pointers that found no line of their own tag. "WhiteBalance", for instance, contains both
// "white" and "balance", so its line can stand in for a missing light source. Rewording an entry
// can therefore change which line is picked.
const TagName kExifNames[] = {
    {tifftags::kTagExposureTime, "ExposureTime"},
    {tifftags::kTagFNumber, "FNumber"},
    {tifftags::kTagExposureProgram, "ExposureProgram"},
    {tifftags::kTagIsoSpeedRatings, "ISOSpeedRatings"},
    {tifftags::kTagExifVersion, "ExifVersion"},
    {tifftags::kTagDateTimeOriginal, "DateTimeOriginal"},
    {tifftags::kTagDateTimeDigitized, "DateTimeDigitized"},
    {tifftags::kTagComponentsConfiguration, "ComponentsConfiguration"},
    {tifftags::kTagCompressedBitsPerPixel, "CompressedBitsPerPixel"},
    {tifftags::kTagShutterSpeedValue, "ShutterSpeedValue"},
    {tifftags::kTagApertureValue, "ApertureValue"},
    {tifftags::kTagBrightnessValue, "BrightnessValue"},
    {tifftags::kTagExposureBiasValue, "ExposureBiasValue"},
    {tifftags::kTagMaxApertureValue, "MaxApertureValue"},
    {tifftags::kTagSubjectDistance, "SubjectDistance"},
    {tifftags::kTagMeteringMode, "MeteringMode"},
    {tifftags::kTagLightSource, "LightSource"},
    {tifftags::kTagFlash, "Flash"},
    {tifftags::kTagFocalLength, "FocalLength"},
    {tifftags::kTagSubjectArea, "SubjectArea"},
    {tifftags::kTagMakerNote, "MakerNote"},
    {tifftags::kTagUserComment, "UserComment"},
    {tifftags::kTagSubSecTime, "SubsecTime"},
    {tifftags::kTagSubSecTimeOriginal, "SubsecTimeOriginal"},
    {tifftags::kTagSubSecTimeDigitized, "SubsecTimeDigitized"},
    {tifftags::kTagFlashpixVersion, "FlashPixVersion"},
    {tifftags::kTagColorSpace, "ColorSpace"},
    {tifftags::kTagPixelXDimension, "ExifImageWidth"},
    {tifftags::kTagPixelYDimension, "ExifImageHeight"},
    {tifftags::kTagRelatedSoundFile, "RelatedSoundFile"},
    {tifftags::kTagInteropIfd, "ExifInteroperabilityOffset"},
    {tifftags::kTagFocalPlaneXResolution, "FocalPlaneXResolution"},
    {tifftags::kTagFocalPlaneYResolution, "FocalPlaneYResolution"},
    {tifftags::kTagFocalPlaneResolutionUnit, "FocalPlaneResolutionUnit"},
    {tifftags::kTagExposureIndex, "ExposureIndex"},
    {tifftags::kTagSensingMethod, "SensingMethod"},
    {tifftags::kTagFileSource, "FileSource"},
    {tifftags::kTagSceneType, "SceneType"},
    {tifftags::kTagCfaPattern, "CFAPattern"},
    {tifftags::kTagCustomRendered, "CustomRendered"},
    {tifftags::kTagExposureMode, "ExposureMode"},
    {tifftags::kTagWhiteBalance, "WhiteBalance"},
    {tifftags::kTagDigitalZoomRatio, "DigitalZoomRatio"},
    {tifftags::kTagFocalLengthIn35mmFilm, "FocalLengthIn35mmFilm"},
    {tifftags::kTagSceneCaptureType, "SceneCaptureType"},
    {tifftags::kTagGainControl, "GainControl"},
    {tifftags::kTagContrast, "Contrast"},
    {tifftags::kTagSaturation, "Saturation"},
    {tifftags::kTagSharpness, "Sharpness"},
    {tifftags::kTagDeviceSettingDescription, "DeviceSettingDescription"},
    {tifftags::kTagSubjectDistanceRange, "SubjectDistanceRange"},
    {tifftags::kTagImageUniqueId, "ImageUniqueID"},
    {tifftags::kTagCameraOwnerName, "CameraOwnerName"},
    {tifftags::kTagBodySerialNumber, "BodySerialNumber"},
    {tifftags::kTagLensSpecification, "LensSpecification"},
    {tifftags::kTagLensMake, "LensMake"},
    {tifftags::kTagLensModel, "LensModel"},
    {tifftags::kTagLensSerialNumber, "LensSerialNumber"},
};

// Consulted first for directory 2, the thumbnail's. A tag missing here, such as Software, still
// gets its name from the IFD0 table through the fallback in GetTagName.
const TagName kIfd1Names[] = {
    {tifftags::kTagImageWidth, "ImageWidth"},
    {tifftags::kTagImageLength, "ImageLength"},
    {tifftags::kTagBitsPerSample, "BitsPerSample"},
    {tifftags::kTagCompression, "Compression"},
    {tifftags::kTagPhotometricInterpretation, "PhotometricInterpretation"},
    {tifftags::kTagStripOffsets, "StripOffsets"},
    {tifftags::kTagSamplesPerPixel, "SamplesPerPixel"},
    {tifftags::kTagRowsPerStrip, "RowsPerStrip"},
    {tifftags::kTagStripByteCounts, "StripByteConunts"},
    {tifftags::kTagXResolution, "XResolution"},
    {tifftags::kTagYResolution, "YResolution"},
    {tifftags::kTagPlanarConfiguration, "PlanarConfiguration"},
    {tifftags::kTagResolutionUnit, "ResolutionUnit"},
    {tifftags::kTagJpegInterchangeFormat, "JpegIFOffset"},
    {tifftags::kTagJpegInterchangeFormatLength, "JpegIFByteCount"},
    {tifftags::kTagYCbCrCoefficients, "YCbCrCoefficients"},
    {tifftags::kTagYCbCrSubSampling, "YCbCrSubSampling"},
    {tifftags::kTagYCbCrPositioning, "YCbCrPositioning"},
    {tifftags::kTagReferenceBlackWhite, "ReferenceBlackWhite"},
};

}  // namespace

// The three lookups here are strict, each searching its own table only. ExifIfd1TagName gives null
// for kTagMake, while GetTagName with directory 2 goes on to the other tables and returns "Make".
const char* ExifIfd0TagName(int tag) { return LookupTagName(kIfd0Names, tag); }

const char* ExifExifTagName(int tag) { return LookupTagName(kExifNames, tag); }

const char* ExifIfd1TagName(int tag) { return LookupTagName(kIfd1Names, tag); }

// The file is held by reference and must outlive the formatter. The maker kind is copied, so a
// decoder that changes it leaves the parsed file as it was.
ExifFormatter::ExifFormatter(const CExifFile& exifFile_, bool hideUnknownTags_)
    : scratch{0, 4, {}, {}},
      exifFile(exifFile_),
      hideUnknownTags(hideUnknownTags_),
      makerKind(exifFile_.makerNoteKind)
{
}

// Appends without clearing, so the caller empties the summary first, as CExifInfo::Load does.
// Growing the list can move its lines, which is why the summary's quick pointers have to be
// rebuilt with UpdatePointers afterwards.
void ExifFormatter::BuildLines(CExifInfo& summary)
{
    using namespace tifftags;
    // These tags describe how the picture is stored, not how it was taken, and kTagExifIfd only
    // points to the directory listed next. The filter applies to directory 0 alone: an ImageWidth
    // record in the thumbnail directory still yields a line.
    static constexpr int kHiddenIfd0Tags[] = {kTagImageWidth,
                                              kTagImageLength,
                                              kTagBitsPerSample,
                                              kTagCompression,
                                              kTagPhotometricInterpretation,
                                              kTagStripOffsets,
                                              kTagSamplesPerPixel,
                                              kTagRowsPerStrip,
                                              kTagStripByteCounts,
                                              kTagPlanarConfiguration,
                                              kTagExifIfd};
    // One byte order serves all three directories; the lambda below copies it and uses it to read
    // each record's raw bytes.
    const bool le = exifFile.littleEndian;
    // A value is formatted as a tag of the list that holds it: the records' own index need
    // not say so (the reader files the thumbnail directory's records under the chain index).
    auto formatIn = [le](const ExifTagRecord& record, int ifd) {
        ExifValueView view = ExifValueView::Of(record);
        view.ifd = ifd;
        return ExifValueFormat::FormatValue(view, le);
    };
    // The list elements are dereferenced unchecked here and in the loops below, so none of them
    // may be null.
    for (const auto& record : exifFile.ifd0) {
        if (std::find(std::begin(kHiddenIfd0Tags), std::end(kHiddenIfd0Tags), record->tag) !=
            std::end(kHiddenIfd0Tags))
            continue;
        // The directory number is stored in the line as well as choosing the name. UpdatePointers
        // matches tag and directory together, so the camera make is taken only from a kTagMake
        // line added with 0.
        AddLine(summary, record->tag, 0, formatIn(*record, 0));
    }
    for (const auto& record : exifFile.exif) {
        // The interoperability directory and the maker note are shown by their contents.
        if (record->tag == tifftags::kTagInteropIfd || record->tag == tifftags::kTagMakerNote)
            continue;
        AddLine(summary, record->tag, 1, formatIn(*record, 1));
    }
    // Number 2 means the thumbnail directory throughout; the summary's thumbnailOffset pointer
    // finds its line by it.
    for (const auto& record : exifFile.ifd1) AddLine(summary, record->tag, 2, formatIn(*record, 2));
    // The maker note goes last on purpose: UpdatePointers fills gaps by searching the lines
    // backwards, so a maker-note line wins over an earlier one with an equally fitting name.
    DecodeMakerNote(summary);
}

// The returned reference is short-lived. The next call may reallocate the list or overwrite the
// scratch line, so callers finish writing to one line before adding another.
ExifTagInfo& ExifFormatter::AddLine(CExifInfo& summary, int tag, int ifd, std::string value)
{
    std::string name = GetTagName(tag, ifd);
    if (name.empty() && hideUnknownTags) {
        // Reset on each use, so text a caller wrote into an earlier hidden line does not show up
        // in this one. Directory 4 lies outside the numbers 0 to 3 given to real lines, and the
        // scratch line never enters the summary.
        scratch = ExifTagInfo{0, 4, {}, {}};
        return scratch;
    }
    summary.lines.push_back(ExifTagInfo{tag, ifd, std::move(name), std::move(value)});
    return summary.lines.back();
}

// Directory 3 is named by the maker's table alone; any other number tries its own table and then
// all the standard ones. An empty result is what tells AddLine to drop the line.
std::string ExifFormatter::GetTagName(int tag, int ifd) const
{
    const char* name = nullptr;
    if (ifd == 3) {
        // Makers number their tags independently, so a number may coincide with a standard tag of
        // another meaning. For that reason a miss here does not fall through to the standard
        // tables.
        name = MakerNoteTagName(makerKind, tag);
    } else {
        if (ifd == 0)
            name = ExifIfd0TagName(tag);
        else if (ifd == 1)
            name = ExifExifTagName(tag);
        else if (ifd == 2)
            name = ExifIfd1TagName(tag);
        // Writers sometimes put a tag in an unexpected directory. For kTagMake in directory 1 the
        // EXIF table has no entry, so this step supplies "Make". Each step runs only while no name
        // is found, so the directory's own table keeps priority.
        if (!name) name = ExifIfd0TagName(tag);
        if (!name) name = ExifExifTagName(tag);
        if (!name) name = ExifIfd1TagName(tag);
    }
    if (name) return name;
    if (hideUnknownTags) return {};
    char buffer[32];
    // Pads to at least four hex digits: tag 18 gives "Unknown (0x0012)". Even eight digits need
    // only 21 bytes with the terminator, well within the buffer.
    std::snprintf(buffer, sizeof buffer, "Unknown (0x%04x)", static_cast<unsigned>(tag));
    return buffer;
}

// Lives only for the duration of one decode and holds plain references to the formatter and the
// summary. Being nested, it may set the formatter's private maker kind.
class ExifFormatter::NoteLines final : public MakerNoteSink
{
public:
    NoteLines(ExifFormatter& formatter_, CExifInfo& summary_)
        : formatter(formatter_), summary(summary_)
    {
    }
    // Affects only names looked up from now on, so a decoder must set the kind before adding the
    // lines that depend on it.
    void SetMakerKind(int kind) override { formatter.makerKind = kind; }
    std::string& AddLine(int tag, const std::string& value) override
    {
        // Hands the decoder the stored text itself, so it can still alter the value after adding
        // it. For a hidden tag that text belongs to the scratch line, and the changes are simply
        // lost.
        return formatter.AddLine(summary, tag, 3, value).value;
    }

private:
    ExifFormatter& formatter;
    CExifInfo& summary;
};

void ExifFormatter::DecodeMakerNote(CExifInfo& summary)
{
    // The leading :: on the call below is required: inside this member the plain name finds the
    // member itself, which hides the free function with the three parameters.
    NoteLines lines(*this, summary);
    ::DecodeMakerNote(exifFile, makerKind, lines);
}
