// The tag numbers and field types of TIFF and EXIF structures (IFD0/IFD1, the EXIF, GPS and
// interoperability sub-IFDs), named as the EXIF and TIFF standards name them: every reader and
// writer of tags takes its numbers from here.
#pragma once

#include <cstdint>

namespace tifftags {

// Field types of an IFD entry.
constexpr uint16_t kTypeByte = 1;
// The count includes the closing zero byte: "abc" counts 4 and fits into the entry, "abcd" counts
// 5 and is stored at an offset.
constexpr uint16_t kTypeAscii = 2;
// Two bytes each, so two values fit into the entry's four value bytes and three need an offset.
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;
// Two LONGs, numerator then denominator. At 8 bytes a value never fits into the entry, and a
// denominator of 0 has to be caught before dividing.
constexpr uint16_t kTypeRational = 5;
constexpr uint16_t kTypeSByte = 6;
// The count is in bytes and the tag decides their layout, so byte order cannot be corrected from
// the type alone.
constexpr uint16_t kTypeUndefined = 7;
constexpr uint16_t kTypeSShort = 8;
constexpr uint16_t kTypeSLong = 9;
// As RATIONAL but with two signed LONGs, for values such as -1/3.
constexpr uint16_t kTypeSRational = 10;
constexpr uint16_t kTypeFloat = 11;
// Eight bytes, so even a single value lies at an offset.
constexpr uint16_t kTypeDouble = 12;
// An offset to a sub-IFD, written by some cameras in place of a LONG.
constexpr uint16_t kTypeIfd = 13;

// The size of one IFD entry: tag, type, count and the value or its offset.
constexpr uint32_t kIfdEntrySize = 12;

// TIFF tags of the picture IFDs (IFD0, the thumbnail's IFD1, TIFF files).
constexpr uint16_t kTagNewSubfileType = 254;
constexpr uint16_t kTagSubfileType = 255;
constexpr uint16_t kTagImageWidth = 256;
constexpr uint16_t kTagImageLength = 257;
constexpr uint16_t kTagBitsPerSample = 258;
// The value 6 in IFD1 marks a JPEG thumbnail, which is found through tags 513 and 514 instead of
// strips.
constexpr uint16_t kTagCompression = 259;
constexpr uint16_t kTagPhotometricInterpretation = 262;
// The doubled h is the TIFF specification's own spelling.
constexpr uint16_t kTagThreshholding = 263;
constexpr uint16_t kTagCellWidth = 264;
constexpr uint16_t kTagCellLength = 265;
constexpr uint16_t kTagFillOrder = 266;
constexpr uint16_t kTagDocumentName = 269;
constexpr uint16_t kTagImageDescription = 270;
constexpr uint16_t kTagMake = 271;
constexpr uint16_t kTagModel = 272;
constexpr uint16_t kTagStripOffsets = 273;
// Values 1 to 8, where 1 is upright and 6 needs a quarter turn clockwise to display. Values 5 to 8
// swap width and height.
constexpr uint16_t kTagOrientation = 274;
constexpr uint16_t kTagSamplesPerPixel = 277;
// The last strip may be shorter: 1000 rows at 300 per strip make 4 strips, the last with 100 rows.
constexpr uint16_t kTagRowsPerStrip = 278;
// Runs parallel to kTagStripOffsets, one count for each offset, so both have to be changed
// together.
constexpr uint16_t kTagStripByteCounts = 279;
constexpr uint16_t kTagMinSampleValue = 280;
constexpr uint16_t kTagMaxSampleValue = 281;
constexpr uint16_t kTagXResolution = 282;
constexpr uint16_t kTagYResolution = 283;
constexpr uint16_t kTagPlanarConfiguration = 284;
constexpr uint16_t kTagPageName = 285;
constexpr uint16_t kTagXPosition = 286;
constexpr uint16_t kTagYPosition = 287;
constexpr uint16_t kTagFreeOffsets = 288;
constexpr uint16_t kTagFreeByteCounts = 289;
constexpr uint16_t kTagGrayResponseUnit = 290;
constexpr uint16_t kTagGrayResponseCurve = 291;
constexpr uint16_t kTagT4Options = 292;
constexpr uint16_t kTagT6Options = 293;
// 2 is inch and 3 is centimetre; 300 per inch is about 118 per centimetre.
constexpr uint16_t kTagResolutionUnit = 296;
constexpr uint16_t kTagPageNumber = 297;
constexpr uint16_t kTagTransferFunction = 301;
constexpr uint16_t kTagSoftware = 305;
// Fixed form "YYYY:MM:DD HH:MM:SS", with colons in the date too: 19 characters, count 20.
constexpr uint16_t kTagDateTime = 306;
constexpr uint16_t kTagArtist = 315;
constexpr uint16_t kTagHostComputer = 316;
// With value 2 each sample is stored as the difference from its left neighbour: 10, 12, 15 become
// 10, 2, 3.
constexpr uint16_t kTagPredictor = 317;
constexpr uint16_t kTagWhitePoint = 318;
constexpr uint16_t kTagPrimaryChromaticities = 319;
// All reds come first, then all greens, then all blues, as SHORTs; 8 bits per sample give 3 * 256
// = 768 values.
constexpr uint16_t kTagColorMap = 320;
constexpr uint16_t kTagHalftoneHints = 321;
constexpr uint16_t kTagTileWidth = 322;
constexpr uint16_t kTagTileLength = 323;
constexpr uint16_t kTagTileOffsets = 324;
constexpr uint16_t kTagTileByteCounts = 325;
// Can hold several offsets, one for each child IFD.
constexpr uint16_t kTagSubIfds = 330;
constexpr uint16_t kTagInkSet = 332;
constexpr uint16_t kTagInkNames = 333;
constexpr uint16_t kTagNumberOfInks = 334;
constexpr uint16_t kTagDotRange = 336;
constexpr uint16_t kTagTargetPrinter = 337;
constexpr uint16_t kTagExtraSamples = 338;
constexpr uint16_t kTagSampleFormat = 339;
constexpr uint16_t kTagSMinSampleValue = 340;
constexpr uint16_t kTagSMaxSampleValue = 341;
constexpr uint16_t kTagTransferRange = 342;
constexpr uint16_t kTagGlobalParametersIfd = 400;
constexpr uint16_t kTagXmlPacket = 700;
// The list is not sorted by number: 512 follows 700 here. The entries of an IFD, however, must be
// written in ascending order.
constexpr uint16_t kTagJpegProc = 512;
// The thumbnail JPEG of IFD1: its offset and length.
constexpr uint16_t kTagJpegInterchangeFormat = 513;
// In bytes. Replacing the thumbnail means updating this together with the offset.
constexpr uint16_t kTagJpegInterchangeFormatLength = 514;
constexpr uint16_t kTagJpegRestartInterval = 515;
constexpr uint16_t kTagJpegLosslessPredictors = 517;
constexpr uint16_t kTagJpegPointTransforms = 518;
constexpr uint16_t kTagJpegQTables = 519;
constexpr uint16_t kTagJpegDCTables = 520;
constexpr uint16_t kTagJpegACTables = 521;
constexpr uint16_t kTagYCbCrCoefficients = 529;
// Two factors, horizontal then vertical: 2,2 is 4:2:0 and 2,1 is 4:2:2.
constexpr uint16_t kTagYCbCrSubSampling = 530;
constexpr uint16_t kTagYCbCrPositioning = 531;
constexpr uint16_t kTagReferenceBlackWhite = 532;
constexpr uint16_t kTagCfaRepeatPatternDim = 33421;
// EXIF allows a photographer's and an editor's notice separated by a zero byte, so a reader that
// stops at the first zero misses the second.
constexpr uint16_t kTagCopyright = 33432;
constexpr uint16_t kTagIptcNaa = 33723;
constexpr uint16_t kTagPhotoshop = 34377;
constexpr uint16_t kTagInterColorProfile = 34675;
constexpr uint16_t kTagTiffEpStandardId = 37398;
constexpr uint16_t kTagDngVersion = 50706;

// Pointers from IFD0 to the sub-IFDs.
constexpr uint16_t kTagExifIfd = 34665;
constexpr uint16_t kTagGpsIfd = 34853;
// Unlike the two pointers before it, EXIF places this one in the EXIF sub-IFD.
constexpr uint16_t kTagInteropIfd = 40965;

// Tags of the EXIF sub-IFD.
constexpr uint16_t kTagExposureTime = 33434;
// A RATIONAL, so 28/10 stands for f/2.8.
constexpr uint16_t kTagFNumber = 33437;
constexpr uint16_t kTagExposureProgram = 34850;
constexpr uint16_t kTagSpectralSensitivity = 34852;
constexpr uint16_t kTagIsoSpeedRatings = 34855;
constexpr uint16_t kTagOecf = 34856;
// Four characters such as "0230" of type UNDEFINED, with no closing zero byte.
constexpr uint16_t kTagExifVersion = 36864;
constexpr uint16_t kTagDateTimeOriginal = 36867;
constexpr uint16_t kTagDateTimeDigitized = 36868;
constexpr uint16_t kTagComponentsConfiguration = 37121;
constexpr uint16_t kTagCompressedBitsPerPixel = 37122;
// An APEX value, not seconds: the time is 2 to the power of -value, so 7 means 1/128 s.
constexpr uint16_t kTagShutterSpeedValue = 37377;
// Also APEX: the f-number is 2 to the power of value/2, so 4 means f/4.
constexpr uint16_t kTagApertureValue = 37378;
constexpr uint16_t kTagBrightnessValue = 37379;
constexpr uint16_t kTagExposureBiasValue = 37380;
constexpr uint16_t kTagMaxApertureValue = 37381;
constexpr uint16_t kTagSubjectDistance = 37382;
constexpr uint16_t kTagMeteringMode = 37383;
constexpr uint16_t kTagLightSource = 37384;
// A bit field, not a yes or no: bit 0 tells whether the flash fired, so 0x18 is not fired and 0x19
// is.
constexpr uint16_t kTagFlash = 37385;
constexpr uint16_t kTagFocalLength = 37386;
// The count gives the shape: 2 values are a point, 3 a circle, 4 a rectangle.
constexpr uint16_t kTagSubjectArea = 37396;
// Offsets inside may count from the start of the TIFF header, so moving the block can break them.
constexpr uint16_t kTagMakerNote = 37500;
// The first 8 bytes name the character set; the text starts at byte 8.
constexpr uint16_t kTagUserComment = 37510;
// Digits after the decimal point of the matching time, so leading zeros count: "05" is 0.05 s.
constexpr uint16_t kTagSubSecTime = 37520;
constexpr uint16_t kTagSubSecTimeOriginal = 37521;
constexpr uint16_t kTagSubSecTimeDigitized = 37522;
constexpr uint16_t kTagFlashpixVersion = 40960;
constexpr uint16_t kTagColorSpace = 40961;
constexpr uint16_t kTagPixelXDimension = 40962;
constexpr uint16_t kTagPixelYDimension = 40963;
constexpr uint16_t kTagRelatedSoundFile = 40964;
constexpr uint16_t kTagFlashEnergy = 41483;
constexpr uint16_t kTagSpatialFrequencyResponse = 41484;
constexpr uint16_t kTagFocalPlaneXResolution = 41486;
constexpr uint16_t kTagFocalPlaneYResolution = 41487;
constexpr uint16_t kTagFocalPlaneResolutionUnit = 41488;
constexpr uint16_t kTagSubjectLocation = 41492;
constexpr uint16_t kTagExposureIndex = 41493;
constexpr uint16_t kTagSensingMethod = 41495;
constexpr uint16_t kTagFileSource = 41728;
constexpr uint16_t kTagSceneType = 41729;
constexpr uint16_t kTagCfaPattern = 41730;
constexpr uint16_t kTagCustomRendered = 41985;
constexpr uint16_t kTagExposureMode = 41986;
constexpr uint16_t kTagWhiteBalance = 41987;
constexpr uint16_t kTagDigitalZoomRatio = 41988;
// 0 means unknown.
constexpr uint16_t kTagFocalLengthIn35mmFilm = 41989;
constexpr uint16_t kTagSceneCaptureType = 41990;
constexpr uint16_t kTagGainControl = 41991;
constexpr uint16_t kTagContrast = 41992;
constexpr uint16_t kTagSaturation = 41993;
constexpr uint16_t kTagSharpness = 41994;
constexpr uint16_t kTagDeviceSettingDescription = 41995;
constexpr uint16_t kTagSubjectDistanceRange = 41996;
constexpr uint16_t kTagImageUniqueId = 42016;
constexpr uint16_t kTagCameraOwnerName = 42032;
constexpr uint16_t kTagBodySerialNumber = 42033;
constexpr uint16_t kTagLensSpecification = 42034;
constexpr uint16_t kTagLensMake = 42035;
constexpr uint16_t kTagLensModel = 42036;
constexpr uint16_t kTagLensSerialNumber = 42037;

// Tags of the GPS sub-IFD.
constexpr uint16_t kTagGpsVersionId = 0;
// GPS numbers overlap those of the interoperability sub-IFD, where 1 is kTagInteroperabilityIndex,
// so a tag is identified only together with its IFD.
constexpr uint16_t kTagGpsLatitudeRef = 1;
// Degrees, minutes and seconds as three unsigned RATIONALs: 48, 30, 0 is 48.5. The sign comes from
// the reference tag, where S makes it negative.
constexpr uint16_t kTagGpsLatitude = 2;
constexpr uint16_t kTagGpsLongitudeRef = 3;
constexpr uint16_t kTagGpsLongitude = 4;
// A BYTE, unlike the lettered references: 1 means below sea level.
constexpr uint16_t kTagGpsAltitudeRef = 5;
constexpr uint16_t kTagGpsAltitude = 6;
// Hour, minute and second in UTC, which can fall on another day than the camera's local time;
// kTagGpsDateStamp holds the matching date.
constexpr uint16_t kTagGpsTimeStamp = 7;
constexpr uint16_t kTagGpsSatellites = 8;
constexpr uint16_t kTagGpsStatus = 9;
constexpr uint16_t kTagGpsMeasureMode = 10;
constexpr uint16_t kTagGpsDop = 11;
constexpr uint16_t kTagGpsSpeedRef = 12;
constexpr uint16_t kTagGpsSpeed = 13;
constexpr uint16_t kTagGpsTrackRef = 14;
constexpr uint16_t kTagGpsTrack = 15;
constexpr uint16_t kTagGpsImgDirectionRef = 16;
constexpr uint16_t kTagGpsImgDirection = 17;
constexpr uint16_t kTagGpsMapDatum = 18;
constexpr uint16_t kTagGpsDestLatitudeRef = 19;
constexpr uint16_t kTagGpsDestLatitude = 20;
constexpr uint16_t kTagGpsDestLongitudeRef = 21;
constexpr uint16_t kTagGpsDestLongitude = 22;
constexpr uint16_t kTagGpsDestBearingRef = 23;
constexpr uint16_t kTagGpsDestBearing = 24;
constexpr uint16_t kTagGpsDestDistanceRef = 25;
constexpr uint16_t kTagGpsDestDistance = 26;
constexpr uint16_t kTagGpsProcessingMethod = 27;
constexpr uint16_t kTagGpsAreaInformation = 28;
constexpr uint16_t kTagGpsDateStamp = 29;
constexpr uint16_t kTagGpsDifferential = 30;

// Tags of the interoperability sub-IFD.
constexpr uint16_t kTagInteroperabilityIndex = 1;
constexpr uint16_t kTagInteroperabilityVersion = 2;
constexpr uint16_t kTagRelatedImageFileFormat = 4096;
constexpr uint16_t kTagRelatedImageWidth = 4097;
constexpr uint16_t kTagRelatedImageLength = 4098;

// Maker-note tags that point at further structures the metadata engine follows.
constexpr uint16_t kTagNikonPreviewIfd = 0x11;
// Camera makers number their note tags independently, so this number has its meaning only inside
// that maker's notes.
constexpr uint16_t kTagCanonDataPointer = 0x83;

}  // namespace tifftags
