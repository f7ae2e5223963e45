// The display lines of the shooting-data summary: tag names, and the maker-note lines named.
#include "main/metadata/ExifFormatter.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "framework/TiffTags.h"
#include "main/metadata/exif/ExifData.h"
#include "main/metadata/exif/ExifFile.h"

namespace {

const TagName kIfd0Names[] = {
    {tiff::kTagImageDescription, "Image Description"},
    {tiff::kTagMake, "Make"},
    {tiff::kTagModel, "Model"},
    {tiff::kTagOrientation, "Orientation"},
    {tiff::kTagXResolution, "XResolution"},
    {tiff::kTagYResolution, "YResolution"},
    {tiff::kTagResolutionUnit, "ResolutionUnit"},
    {tiff::kTagSoftware, "Software"},
    {tiff::kTagDateTime, "DateTime"},
    {tiff::kTagArtist, "Artist"},
    {tiff::kTagWhitePoint, "WhitePoint"},
    {tiff::kTagPrimaryChromaticities, "PrimaryChromaticities"},
    {tiff::kTagYCbCrCoefficients, "YCbCrCoefficients"},
    {tiff::kTagYCbCrPositioning, "YCbCrPositioning"},
    {tiff::kTagReferenceBlackWhite, "ReferenceBlackWhite"},
    {tiff::kTagCopyright, "Copyright"},
    // The other baseline and extension tags of TIFF, which TIFF files and the first
    // directory of raw files carry beside the EXIF ones.
    {tiff::kTagNewSubfileType, "NewSubfileType"},
    {tiff::kTagSubfileType, "SubfileType"},
    {tiff::kTagImageWidth, "ImageWidth"},
    {tiff::kTagImageLength, "ImageLength"},
    {tiff::kTagBitsPerSample, "BitsPerSample"},
    {tiff::kTagCompression, "Compression"},
    {tiff::kTagPhotometricInterpretation, "PhotometricInterpretation"},
    {tiff::kTagThreshholding, "Threshholding"},
    {tiff::kTagCellWidth, "CellWidth"},
    {tiff::kTagCellLength, "CellLength"},
    {tiff::kTagFillOrder, "FillOrder"},
    {tiff::kTagDocumentName, "DocumentName"},
    {tiff::kTagStripOffsets, "StripOffsets"},
    {tiff::kTagSamplesPerPixel, "SamplesPerPixel"},
    {tiff::kTagRowsPerStrip, "RowsPerStrip"},
    {tiff::kTagStripByteCounts, "StripByteCounts"},
    {tiff::kTagMinSampleValue, "MinSampleValue"},
    {tiff::kTagMaxSampleValue, "MaxSampleValue"},
    {tiff::kTagPlanarConfiguration, "PlanarConfiguration"},
    {tiff::kTagPageName, "PageName"},
    {tiff::kTagXPosition, "XPosition"},
    {tiff::kTagYPosition, "YPosition"},
    {tiff::kTagFreeOffsets, "FreeOffsets"},
    {tiff::kTagFreeByteCounts, "FreeByteCounts"},
    {tiff::kTagGrayResponseUnit, "GrayResponseUnit"},
    {tiff::kTagGrayResponseCurve, "GrayResponseCurve"},
    {tiff::kTagT4Options, "T4Options"},
    {tiff::kTagT6Options, "T6Options"},
    {tiff::kTagPageNumber, "PageNumber"},
    {tiff::kTagTransferFunction, "TransferFunction"},
    {tiff::kTagHostComputer, "HostComputer"},
    {tiff::kTagPredictor, "Predictor"},
    {tiff::kTagColorMap, "ColorMap"},
    {tiff::kTagHalftoneHints, "HalftoneHints"},
    {tiff::kTagTileWidth, "TileWidth"},
    {tiff::kTagTileLength, "TileLength"},
    {tiff::kTagTileOffsets, "TileOffsets"},
    {tiff::kTagTileByteCounts, "TileByteCounts"},
    {tiff::kTagSubIfds, "SubIFDs"},
    {tiff::kTagInkSet, "InkSet"},
    {tiff::kTagInkNames, "InkNames"},
    {tiff::kTagNumberOfInks, "NumberOfInks"},
    {tiff::kTagDotRange, "DotRange"},
    {tiff::kTagTargetPrinter, "TargetPrinter"},
    {tiff::kTagExtraSamples, "ExtraSamples"},
    {tiff::kTagSampleFormat, "SampleFormat"},
    {tiff::kTagSMinSampleValue, "SMinSampleValue"},
    {tiff::kTagSMaxSampleValue, "SMaxSampleValue"},
    {tiff::kTagTransferRange, "TransferRange"},
    {tiff::kTagJpegProc, "JPEGProc"},
    {tiff::kTagJpegRestartInterval, "JPEGRestartInterval"},
    {tiff::kTagJpegLosslessPredictors, "JPEGLosslessPredictors"},
    {tiff::kTagJpegPointTransforms, "JPEGPointTransforms"},
    {tiff::kTagJpegQTables, "JPEGQTables"},
    {tiff::kTagJpegDCTables, "JPEGDCTables"},
    {tiff::kTagJpegACTables, "JPEGACTables"},
    {tiff::kTagYCbCrSubSampling, "YCbCrSubSampling"},
    {tiff::kTagXmlPacket, "XMLPacket"},
    {tiff::kTagCfaRepeatPatternDim, "CFARepeatPatternDim"},
    {tiff::kTagIptcNaa, "IPTC-NAA"},
    {tiff::kTagPhotoshop, "PhotoshopSettings"},
    {tiff::kTagInterColorProfile, "InterColorProfile"},
    {tiff::kTagGpsIfd, "GPSInfo"},
    {tiff::kTagTiffEpStandardId, "TIFF-EPStandardID"},
    {tiff::kTagDngVersion, "DNGVersion"},
};

const TagName kExifNames[] = {
    {tiff::kTagExposureTime, "ExposureTime"},
    {tiff::kTagFNumber, "FNumber"},
    {tiff::kTagExposureProgram, "ExposureProgram"},
    {tiff::kTagIsoSpeedRatings, "ISOSpeedRatings"},
    {tiff::kTagExifVersion, "ExifVersion"},
    {tiff::kTagDateTimeOriginal, "DateTimeOriginal"},
    {tiff::kTagDateTimeDigitized, "DateTimeDigitized"},
    {tiff::kTagComponentsConfiguration, "ComponentsConfiguration"},
    {tiff::kTagCompressedBitsPerPixel, "CompressedBitsPerPixel"},
    {tiff::kTagShutterSpeedValue, "ShutterSpeedValue"},
    {tiff::kTagApertureValue, "ApertureValue"},
    {tiff::kTagBrightnessValue, "BrightnessValue"},
    {tiff::kTagExposureBiasValue, "ExposureBiasValue"},
    {tiff::kTagMaxApertureValue, "MaxApertureValue"},
    {tiff::kTagSubjectDistance, "SubjectDistance"},
    {tiff::kTagMeteringMode, "MeteringMode"},
    {tiff::kTagLightSource, "LightSource"},
    {tiff::kTagFlash, "Flash"},
    {tiff::kTagFocalLength, "FocalLength"},
    {tiff::kTagSubjectArea, "SubjectArea"},
    {tiff::kTagMakerNote, "MakerNote"},
    {tiff::kTagUserComment, "UserComment"},
    {tiff::kTagSubSecTime, "SubsecTime"},
    {tiff::kTagSubSecTimeOriginal, "SubsecTimeOriginal"},
    {tiff::kTagSubSecTimeDigitized, "SubsecTimeDigitized"},
    {tiff::kTagFlashpixVersion, "FlashPixVersion"},
    {tiff::kTagColorSpace, "ColorSpace"},
    {tiff::kTagPixelXDimension, "ExifImageWidth"},
    {tiff::kTagPixelYDimension, "ExifImageHeight"},
    {tiff::kTagRelatedSoundFile, "RelatedSoundFile"},
    {tiff::kTagInteropIfd, "ExifInteroperabilityOffset"},
    {tiff::kTagFocalPlaneXResolution, "FocalPlaneXResolution"},
    {tiff::kTagFocalPlaneYResolution, "FocalPlaneYResolution"},
    {tiff::kTagFocalPlaneResolutionUnit, "FocalPlaneResolutionUnit"},
    {tiff::kTagExposureIndex, "ExposureIndex"},
    {tiff::kTagSensingMethod, "SensingMethod"},
    {tiff::kTagFileSource, "FileSource"},
    {tiff::kTagSceneType, "SceneType"},
    {tiff::kTagCfaPattern, "CFAPattern"},
    {tiff::kTagCustomRendered, "CustomRendered"},
    {tiff::kTagExposureMode, "ExposureMode"},
    {tiff::kTagWhiteBalance, "WhiteBalance"},
    {tiff::kTagDigitalZoomRatio, "DigitalZoomRatio"},
    {tiff::kTagFocalLengthIn35mmFilm, "FocalLengthIn35mmFilm"},
    {tiff::kTagSceneCaptureType, "SceneCaptureType"},
    {tiff::kTagGainControl, "GainControl"},
    {tiff::kTagContrast, "Contrast"},
    {tiff::kTagSaturation, "Saturation"},
    {tiff::kTagSharpness, "Sharpness"},
    {tiff::kTagDeviceSettingDescription, "DeviceSettingDescription"},
    {tiff::kTagSubjectDistanceRange, "SubjectDistanceRange"},
    {tiff::kTagImageUniqueId, "ImageUniqueID"},
    {tiff::kTagCameraOwnerName, "CameraOwnerName"},
    {tiff::kTagBodySerialNumber, "BodySerialNumber"},
    {tiff::kTagLensSpecification, "LensSpecification"},
    {tiff::kTagLensMake, "LensMake"},
    {tiff::kTagLensModel, "LensModel"},
    {tiff::kTagLensSerialNumber, "LensSerialNumber"},
};

const TagName kIfd1Names[] = {
    {tiff::kTagImageWidth, "ImageWidth"},
    {tiff::kTagImageLength, "ImageLength"},
    {tiff::kTagBitsPerSample, "BitsPerSample"},
    {tiff::kTagCompression, "Compression"},
    {tiff::kTagPhotometricInterpretation, "PhotometricInterpretation"},
    {tiff::kTagStripOffsets, "StripOffsets"},
    {tiff::kTagSamplesPerPixel, "SamplesPerPixel"},
    {tiff::kTagRowsPerStrip, "RowsPerStrip"},
    {tiff::kTagStripByteCounts, "StripByteConunts"},
    {tiff::kTagXResolution, "XResolution"},
    {tiff::kTagYResolution, "YResolution"},
    {tiff::kTagPlanarConfiguration, "PlanarConfiguration"},
    {tiff::kTagResolutionUnit, "ResolutionUnit"},
    {tiff::kTagJpegInterchangeFormat, "JpegIFOffset"},
    {tiff::kTagJpegInterchangeFormatLength, "JpegIFByteCount"},
    {tiff::kTagYCbCrCoefficients, "YCbCrCoefficients"},
    {tiff::kTagYCbCrSubSampling, "YCbCrSubSampling"},
    {tiff::kTagYCbCrPositioning, "YCbCrPositioning"},
    {tiff::kTagReferenceBlackWhite, "ReferenceBlackWhite"},
};

}  // namespace

const char* ExifIfd0TagName(int tag) { return LookupTagName(kIfd0Names, tag); }

const char* ExifExifTagName(int tag) { return LookupTagName(kExifNames, tag); }

const char* ExifIfd1TagName(int tag) { return LookupTagName(kIfd1Names, tag); }

ExifFormatter::ExifFormatter(const CExifFile& exifFile_, bool hideUnknownTags_)
    : scratch{0, 4, {}, {}},
      exifFile(exifFile_),
      hideUnknownTags(hideUnknownTags_),
      makerKind(exifFile_.makerNoteKind)
{
}

void ExifFormatter::BuildLines(CExifInfo& summary)
{
    using namespace tiff;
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
    const bool le = exifFile.littleEndian;
    // A value is formatted as a tag of the list that holds it: the records' own index need
    // not say so (the reader files the thumbnail directory's records under the chain index).
    auto formatIn = [le](const ExifTagRecord& record, int ifd) {
        ExifValueView view = ExifValueView::Of(record);
        view.ifd = ifd;
        return ExifValueFormat::FormatValue(view, le);
    };
    for (const auto& record : exifFile.ifd0) {
        if (std::find(std::begin(kHiddenIfd0Tags), std::end(kHiddenIfd0Tags), record->tag) !=
            std::end(kHiddenIfd0Tags))
            continue;
        AddLine(summary, record->tag, 0, formatIn(*record, 0));
    }
    for (const auto& record : exifFile.exif) {
        // The interoperability directory and the maker note are shown by their contents.
        if (record->tag == tiff::kTagInteropIfd || record->tag == tiff::kTagMakerNote) continue;
        AddLine(summary, record->tag, 1, formatIn(*record, 1));
    }
    for (const auto& record : exifFile.ifd1) AddLine(summary, record->tag, 2, formatIn(*record, 2));
    DecodeMakerNote(summary);
}

ExifTagInfo& ExifFormatter::AddLine(CExifInfo& summary, int tag, int ifd, std::string value)
{
    std::string name = GetTagName(tag, ifd);
    if (name.empty() && hideUnknownTags) {
        scratch = ExifTagInfo{0, 4, {}, {}};
        return scratch;
    }
    summary.lines.push_back(ExifTagInfo{tag, ifd, std::move(name), std::move(value)});
    return summary.lines.back();
}

std::string ExifFormatter::GetTagName(int tag, int ifd) const
{
    const char* name = nullptr;
    if (ifd == 3) {
        name = MakerNoteTagName(makerKind, tag);
    } else {
        if (ifd == 0)
            name = ExifIfd0TagName(tag);
        else if (ifd == 1)
            name = ExifExifTagName(tag);
        else if (ifd == 2)
            name = ExifIfd1TagName(tag);
        if (!name) name = ExifIfd0TagName(tag);
        if (!name) name = ExifExifTagName(tag);
        if (!name) name = ExifIfd1TagName(tag);
    }
    if (name) return name;
    if (hideUnknownTags) return {};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "Unknown (0x%04x)", static_cast<unsigned>(tag));
    return buffer;
}

class ExifFormatter::NoteLines final : public MakerNoteSink
{
public:
    NoteLines(ExifFormatter& formatter_, CExifInfo& summary_)
        : formatter(formatter_), summary(summary_)
    {
    }
    void SetMakerKind(int kind) override { formatter.makerKind = kind; }
    std::string& AddLine(int tag, const std::string& value) override
    {
        return formatter.AddLine(summary, tag, 3, value).value;
    }

private:
    ExifFormatter& formatter;
    CExifInfo& summary;
};

void ExifFormatter::DecodeMakerNote(CExifInfo& summary)
{
    NoteLines lines(*this, summary);
    ::DecodeMakerNote(exifFile, makerKind, lines);
}
