// Developing camera raw files into ordinary pictures: the "Raw Development" settings, the
// conversion of an ICC input profile to sRGB, the development of one file with levels and
// sharpening (cached for the preview) and the loop that writes every file as TIFF, PNG or JPEG
// with the raw file's EXIF block and file times.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/formats/QvRawDevelopSettings.h"
#include "main/editing/BatchProcessor.h"

class CqvImage;
class CqvSerializer;

// The settings of the raw development dialog, section "Raw Development".
struct RawConvertSettings
{
    RawConvertSettings();

    // Binds every value with its default (the serializer loads and saves them).
    void Bind(CqvSerializer& serializer);
    // The development values back to their defaults; the output format, the profile path,
    // the automatic update and the histogram stay.
    void ResetDevelopment();
    // The record the raw decoder gets: depth, brightness, highlight, four colours and the white
    // balance; every other field keeps the record's default.
    RawDevelopSettings ToRecord() const;
    // The profile path while the profile conversion is on, else empty.
    std::string EffectiveProfile() const;
    // "JPEG" is offered only with depth 0.
    std::vector<std::string> OfferedFormats() const;
    // The stored format when it is offered, else "TIFF".
    void FitFormatToDepth();

    std::string format = "TIFF";
    // 0: 8 bits per channel; 1: 16 bits per channel.
    int32_t depth = 0;
    // 0: none; 1: the camera's; 2: automatic.
    int32_t whiteBalance = 1;
    double brightness = 1.0;
    int32_t highlight = 0;
    double sharpen = 0.0;
    bool fourColorRgb = false;
    bool quickInterpolate = false;
    bool autoLevels = false;
    bool colorProfile = false;
    std::string profileFile;
    bool autoUpdate = true;
    bool histogram = true;
};

inline constexpr const char* kRawDevelopSection = "Raw Development";

// Limits of the edits.
inline constexpr double kRawMaxBrightness = 10.0;
inline constexpr int kRawMaxHighlight = 9;
inline constexpr double kRawMaxSharpen = 3.0;

// Converts the pixels of a 24-bit or 48-bit colour picture from the ICC profile in the file to
// sRGB (relative colorimetric). False, the picture untouched, when the file cannot be read,
// holds no profile that converts from RGB, or the picture has another pixel format.
bool ConvertProfileToSrgb(CqvImage& image, const std::string& profilePath);
// Whether the file holds a profile that ConvertProfileToSrgb can use.
bool IsUsableInputProfile(const std::string& profilePath);

// Develops raw files and keeps the last result, so that refreshing the preview without a
// change of file or settings does not decode again.
class CRawDeveloper
{
public:
    CRawDeveloper();
    ~CRawDeveloper();
    CRawDeveloper(const CRawDeveloper&) = delete;
    CRawDeveloper& operator=(const CRawDeveloper&) = delete;

    // The developed picture (owned here, valid until the next call or ForgetCache), or null
    // when the file could not be developed or the progress callback stopped the decoding. A
    // preview is developed at half size and comes back as 24-bit colour. profileFailed is set
    // when the profile conversion was asked for but could not be done.
    CqvImage* DevelopFile(const std::string& path, const RawConvertSettings& settings, bool preview,
                          RawProgressCallback progress = nullptr, uintptr_t userValue = 0,
                          bool* profileFailed = nullptr);
    // Frees the cached picture and forgets its inputs.
    void ForgetCache();
    // Why the file of the last DevelopFile that gave no picture could not be read at all (an
    // errno value, 0 for a FIFO, socket or device, which is never opened); nothing when it was
    // read and did not develop, or when it developed.
    std::optional<int> ReadFailure() const { return m_readFailure; }
    CqvImage* Cached() const { return m_cached.get(); }
    // How many times a file was decoded (cache hits do not count).
    int DecodeCount() const { return m_decodeCount; }

private:
    struct Key;
    std::unique_ptr<Key> m_key;
    std::unique_ptr<CqvImage> m_cached;
    bool m_cachedProfileFailed = false;
    std::optional<int> m_readFailure;
    int m_decodeCount = 0;
};

// The quarter turns the preview and the outputs can get: 0 none, 1 clockwise, 2 the other way.
inline constexpr int kRawTurnNone = 0;
inline constexpr int kRawTurnClockwise = 1;
inline constexpr int kRawTurnCounterClockwise = 2;

// The output path of a raw file: the folder, the file name with its extension replaced by
// ".jpg", ".png" or ".tif" for "JPEG", "PNG" and "TIFF"; empty for another format.
std::string RawTargetName(const std::string& folder, const std::string& path,
                          const std::string& format);

// What the conversion loop reports to, and asks of, its progress display.
class IRawConversionProgress
{
public:
    virtual ~IRawConversionProgress() = default;
    // The line of the file now being developed.
    virtual void SetFile(const std::string& path) = 0;
    // One file done.
    virtual void Step() = 0;
    // Lets the windows live; true once the user has cancelled.
    virtual bool KeepAlive() = 0;
};

// The decoder's progress callback during a conversion: userValue is the
// IRawConversionProgress; false (stop decoding) once the user has cancelled.
bool RawConversionKeepAlive(uintptr_t userValue);

struct RawConversionResult
{
    // Every target written, in the order of the files.
    std::vector<std::string> written;
    // Files that could not be developed or written.
    std::vector<std::string> failed;
    // The same with their causes, for the message that names them.
    std::vector<BatchFailure> failures;
    bool cancelled = false;
};

// Develops every file at full size into folder, turned by turn, written as settings.format
// (JPEG at jpegQuality) with the raw file's EXIF block (a new thumbnail; none in PNG) and its
// file times. A file whose target would be one of the files or a target already written is
// not written. Stops after the file during which the user cancelled.
RawConversionResult ConvertRawFiles(CRawDeveloper& developer, const RawConvertSettings& settings,
                                    const std::vector<std::string>& files,
                                    const std::string& folder, int turn, int jpegQuality,
                                    IRawConversionProgress& progress);
