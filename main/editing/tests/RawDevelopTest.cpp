// Raw development without the dialog: the settings and their mapping into the decoder record,
// the colour-profile conversion against LittleCMS in floating point, the cache of the last
// development, and the conversion of the real Nikon raw fixture into TIFF, PNG and JPEG files
// checked with ImageMagick and exiftool.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvSerializer.h"
#include "imaging/image/QvImage.h"
#include "main/editing/RawDevelop.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ToolOutput.h"

using namespace exiftest;

namespace {

// A progress display that never cancels, or cancels at its n-th KeepAlive (1 = the first).
class ScriptedProgress : public IRawConversionProgress
{
public:
    explicit ScriptedProgress(int cancelAt = 0) : m_cancelAt(cancelAt) {}
    void SetFile(const std::string& path) override { files.push_back(path); }
    void Step() override { ++steps; }
    bool KeepAlive() override
    {
        ++calls;
        return m_cancelAt != 0 && calls >= m_cancelAt;
    }

    std::vector<std::string> files;
    int steps = 0;
    int calls = 0;

private:
    int m_cancelAt;
};

std::string IdentifyDeveloped(const std::string& path)
{
    return testsupport::RunTool("identify",
                                {"-format", "%m %wx%h %z", QString::fromStdString(path)});
}

int64_t ModifiedSeconds(const std::string& path)
{
    struct stat status
    {
    };
    if (stat(path.c_str(), &status) != 0) return -1;
    return int64_t(status.st_mtim.tv_sec);
}

// The Nikon fixture in a folder of its own with a known, old modification time.
std::string NikonCopy(const std::string& folder)
{
    const std::string path = CopyFixture("Nikon.nef", folder);
    if (path.empty()) return path;
    const utimbuf times{1100000000, 1100000000};
    utime(path.c_str(), &times);
    return path;
}

// An ICC profile file; the handle is closed.
std::string SaveProfile(cmsHPROFILE profile, const std::string& path)
{
    cmsSaveProfileToFile(profile, path.c_str());
    cmsCloseProfile(profile);
    return path;
}

// An RGB profile with the Adobe RGB (1998) primaries, D65 white and gamma 2.2.
cmsHPROFILE WideGamutProfile()
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return profile;
}

// Fills a colour picture with a spread of values over the whole range: 8-bit steps, widened
// to 16 bits as x * 257.
template <class Image>
std::unique_ptr<Image> Gradient(int width, int height)
{
    using Channel = typename Image::ChannelType;
    const int scale = sizeof(Channel) == 1 ? 1 : 257;
    auto image = std::make_unique<Image>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto& pixel = image->At(x, y);
            pixel.red = Channel((x * 37 + y * 11) % 256 * scale);
            pixel.green = Channel((x * 13 + y * 53) % 256 * scale);
            pixel.blue = Channel((x * 71 + y * 29) % 256 * scale);
        }
    return image;
}

// The expected sRGB values of a pixel: the profile's transform in double precision on RGB
// values, independent of the pixel layout the conversion uses.
std::vector<double> ReferenceToSrgb(const std::string& profilePath, double red, double green,
                                    double blue)
{
    cmsHPROFILE input = cmsOpenProfileFromFile(profilePath.c_str(), "r");
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(input, TYPE_RGB_DBL, srgb, TYPE_RGB_DBL,
                                                 INTENT_RELATIVE_COLORIMETRIC, 0);
    double in[3] = {red, green, blue};
    double out[3] = {0, 0, 0};
    cmsDoTransform(transform, in, out, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(input);
    return {out[0], out[1], out[2]};
}

class RawDevelopTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app)); }
    CqvApp m_app;
};

}  // namespace

TEST_F(RawDevelopTest, SettingsLiveUnderRawDevelopmentWithTheirDefaults)
{
    RawConvertSettings settings;
    CqvSerializer serializer;
    settings.Bind(serializer);
    serializer.Load();
    EXPECT_EQ(settings.format, "TIFF");
    EXPECT_EQ(settings.depth, 0);
    EXPECT_EQ(settings.whiteBalance, 1);
    EXPECT_EQ(settings.brightness, 1.0);
    EXPECT_EQ(settings.highlight, 0);
    EXPECT_EQ(settings.sharpen, 0.0);
    EXPECT_FALSE(settings.fourColorRgb || settings.quickInterpolate || settings.autoLevels ||
                 settings.colorProfile);
    EXPECT_TRUE(settings.autoUpdate && settings.histogram);

    settings.format = "PNG";
    settings.depth = 1;
    settings.whiteBalance = 2;
    settings.brightness = 2.5;
    settings.highlight = 3;
    settings.sharpen = 1.5;
    settings.autoLevels = true;
    settings.colorProfile = true;
    settings.profileFile = "/profiles/camera.icc";
    settings.histogram = false;
    serializer.Save();
    EXPECT_EQ(m_app.GetProfileStdString(kRawDevelopSection, "Format", ""), "PNG");
    EXPECT_EQ(m_app.GetProfileInt(kRawDevelopSection, "Depth", 9), 1u);
    EXPECT_EQ(m_app.GetProfileInt(kRawDevelopSection, "White Balance", 9), 2u);
    EXPECT_EQ(m_app.GetProfileDouble(kRawDevelopSection, "Brightness", 0), 2.5);
    EXPECT_EQ(m_app.GetProfileDouble(kRawDevelopSection, "Sharpen", 0), 1.5);
    EXPECT_TRUE(m_app.GetProfileBool(kRawDevelopSection, "Auto Levels", false));
    EXPECT_EQ(m_app.GetProfileStdString(kRawDevelopSection, "Profile file", ""),
              "/profiles/camera.icc");
    EXPECT_FALSE(m_app.GetProfileBool(kRawDevelopSection, "Histogram", true));

    // The defaults button resets the development only.
    settings.ResetDevelopment();
    EXPECT_EQ(settings.depth, 0);
    EXPECT_EQ(settings.whiteBalance, 1);
    EXPECT_EQ(settings.brightness, 1.0);
    EXPECT_EQ(settings.sharpen, 0.0);
    EXPECT_FALSE(settings.autoLevels || settings.colorProfile);
    EXPECT_EQ(settings.format, "PNG");
    EXPECT_EQ(settings.profileFile, "/profiles/camera.icc");
    EXPECT_FALSE(settings.histogram);
}

TEST_F(RawDevelopTest, TheDecoderRecordFollowsTheSettings)
{
    // The dialog numbers white balance 0 none, 1 camera, 2 automatic.
    const struct
    {
        int whiteBalance;
        int camera;
        int automatic;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}};
    for (const auto& c : cases) {
        // Whatever the viewer's preference, the dialog's own choice decides.
        for (int preference : {RAW_WB_NONE, RAW_WB_AUTO, RAW_WB_CAMERA}) {
            SetRawWhiteBalancePreference(preference);
            RawConvertSettings settings;
            settings.whiteBalance = c.whiteBalance;
            settings.depth = 1;
            settings.brightness = 2.5;
            settings.highlight = 5;
            settings.fourColorRgb = true;
            const RawDevelopSettings record = settings.ToRecord();
            EXPECT_EQ(record.cameraWhiteBalance, c.camera) << c.whiteBalance;
            EXPECT_EQ(record.autoWhiteBalance, c.automatic) << c.whiteBalance;
            EXPECT_EQ(record.outputDepth, 1);
            EXPECT_EQ(record.brightness, 2.5f);
            EXPECT_EQ(record.highlight, 5);
            EXPECT_EQ(record.fourColorRgb, 1);
            EXPECT_EQ(record.documentMode, 0);
        }
    }
    SetRawWhiteBalancePreference(RAW_WB_CAMERA);

    // JPEG is offered with 8 bits only; a stored JPEG falls back to TIFF with 16.
    RawConvertSettings settings;
    settings.format = "JPEG";
    EXPECT_EQ(settings.OfferedFormats(), (std::vector<std::string>{"TIFF", "PNG", "JPEG"}));
    settings.depth = 1;
    EXPECT_EQ(settings.OfferedFormats(), (std::vector<std::string>{"TIFF", "PNG"}));
    settings.FitFormatToDepth();
    EXPECT_EQ(settings.format, "TIFF");
    EXPECT_EQ(settings.EffectiveProfile(), "");
    settings.profileFile = "/p.icc";
    EXPECT_EQ(settings.EffectiveProfile(), "");
    settings.colorProfile = true;
    EXPECT_EQ(settings.EffectiveProfile(), "/p.icc");
}

TEST_F(RawDevelopTest, ProfileConversionMatchesLittleCmsInFloatingPoint)
{
    const std::string folder = TempFolder("raw-icc");
    const std::string srgb = SaveProfile(cmsCreate_sRGBProfile(), folder + "/srgb.icc");
    const std::string wide = SaveProfile(WideGamutProfile(), folder + "/wide.icc");

    // sRGB to sRGB changes nothing.
    {
        auto image = Gradient<CqvImageColor8>(61, 17);
        auto original = Gradient<CqvImageColor8>(61, 17);
        ASSERT_TRUE(ConvertProfileToSrgb(*image, srgb));
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                EXPECT_NEAR(image->At(x, y).red, original->At(x, y).red, 1);
                EXPECT_NEAR(image->At(x, y).green, original->At(x, y).green, 1);
                EXPECT_NEAR(image->At(x, y).blue, original->At(x, y).blue, 1);
            }
    }

    // The wide-gamut profile at 8 bits: every pixel as the double-precision transform gives
    // it, with the channels in their places (blue first in memory, red last). LittleCMS's
    // 8-bit matrix-shaper path is within one step of it.
    {
        auto image = Gradient<CqvImageColor8>(23, 9);
        auto source = image->Clone();
        ASSERT_TRUE(ConvertProfileToSrgb(*image, wide));
        int changed = 0;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const unsigned char* in = source->Row(y) + x * 3;
                const unsigned char* out = image->Row(y) + x * 3;
                const std::vector<double> expected =
                    ReferenceToSrgb(wide, in[2] / 255.0, in[1] / 255.0, in[0] / 255.0);
                for (int k = 0; k < 3; ++k) {
                    EXPECT_NEAR(out[k], std::clamp(expected[2 - k], 0.0, 1.0) * 255, 1.01)
                        << x << "," << y << " channel " << k;
                    if (out[k] != in[k]) ++changed;
                }
            }
        EXPECT_GT(changed, image->width * image->height);
    }
    // At 16 bits LittleCMS interpolates in a colour lookup table, a few percent off the exact
    // values in the darks; the reference is then its own 16-bit transform in red-green-blue
    // order, which the conversion must match exactly whatever its own pixel layout.
    {
        auto image = Gradient<CqvImageColor16>(23, 9);
        auto source = image->Clone();
        ASSERT_TRUE(ConvertProfileToSrgb(*image, wide));
        cmsHPROFILE input = cmsOpenProfileFromFile(wide.c_str(), "r");
        cmsHPROFILE output = cmsCreate_sRGBProfile();
        cmsHTRANSFORM reference = cmsCreateTransform(input, TYPE_RGB_16, output, TYPE_RGB_16,
                                                     INTENT_RELATIVE_COLORIMETRIC, 0);
        int changed = 0;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const auto& in = static_cast<CqvImageColor16&>(*source).At(x, y);
                const auto& out = static_cast<CqvImageColor16&>(*image).At(x, y);
                const unsigned short rgb[3] = {in.red, in.green, in.blue};
                unsigned short want[3] = {0, 0, 0};
                cmsDoTransform(reference, rgb, want, 1);
                EXPECT_EQ(out.red, want[0]) << x << "," << y;
                EXPECT_EQ(out.green, want[1]) << x << "," << y;
                EXPECT_EQ(out.blue, want[2]) << x << "," << y;
                changed += (out.red != in.red) + (out.green != in.green) + (out.blue != in.blue);
            }
        cmsDeleteTransform(reference);
        cmsCloseProfile(output);
        cmsCloseProfile(input);
        EXPECT_GT(changed, image->width * image->height);
    }
}

TEST_F(RawDevelopTest, UnusableProfilesAndOtherPixelFormatsLeaveThePictureAlone)
{
    const std::string folder = TempFolder("raw-icc-bad");
    const std::string garbage = folder + "/garbage.icc";
    WriteBytes(garbage, Bytes(600, 0x5A));
    const std::string truncated = folder + "/truncated.icc";
    {
        const std::string whole = SaveProfile(WideGamutProfile(), folder + "/whole.icc");
        Bytes bytes = ReadBytes(whole);
        bytes.resize(bytes.size() / 2);
        WriteBytes(truncated, bytes);
    }
    // A grey profile does not convert from RGB.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    const std::string grey =
        SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), gamma), folder + "/grey.icc");
    cmsFreeToneCurve(gamma);
    const std::string srgb = SaveProfile(cmsCreate_sRGBProfile(), folder + "/srgb.icc");

    for (const std::string& path :
         {folder + "/missing.icc", garbage, truncated, grey, std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(IsUsableInputProfile(path));
        auto image = Gradient<CqvImageColor8>(8, 8);
        auto original = image->Clone();
        EXPECT_FALSE(ConvertProfileToSrgb(*image, path));
        for (int y = 0; y < 8; ++y) EXPECT_EQ(std::memcmp(image->Row(y), original->Row(y), 24), 0);
    }
    EXPECT_TRUE(IsUsableInputProfile(srgb));
    CqvImageGray8 greyImage(4, 4);
    EXPECT_FALSE(ConvertProfileToSrgb(greyImage, srgb));
    CqvImageAlpha8 alphaImage(4, 4);
    EXPECT_FALSE(ConvertProfileToSrgb(alphaImage, srgb));
}

TEST_F(RawDevelopTest, DevelopmentIsCachedUntilAnInputChanges)
{
    const std::string nef = testsupport::FixturePath("Nikon.nef");
    REQUIRE_FIXTURE(nef);
    CRawDeveloper developer;
    RawConvertSettings settings;
    settings.depth = 1;

    // A preview is half size and 24-bit, whatever the depth.
    CqvImage* preview = developer.DevelopFile(nef, settings, true);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->width, 1520);
    EXPECT_EQ(preview->height, 1007);
    EXPECT_EQ(preview->PixelFormat(), QV_PIXEL_COLOR8);
    EXPECT_EQ(developer.DecodeCount(), 1);
    EXPECT_EQ(developer.DevelopFile(nef, settings, true), preview);
    EXPECT_EQ(developer.DecodeCount(), 1);

    // Each input of the development decodes again.
    const std::vector<std::function<void(RawConvertSettings&)>> changes = {
        [](RawConvertSettings& s) { s.sharpen = 1.0; },
        [](RawConvertSettings& s) { s.autoLevels = true; },
        [](RawConvertSettings& s) { s.quickInterpolate = true; },
        [](RawConvertSettings& s) { s.whiteBalance = 0; },
        [](RawConvertSettings& s) { s.highlight = 2; },
        [](RawConvertSettings& s) { s.depth = 0; },
    };
    int decodes = 1;
    for (const auto& change : changes) {
        change(settings);
        ASSERT_NE(developer.DevelopFile(nef, settings, true), nullptr);
        EXPECT_EQ(developer.DecodeCount(), ++decodes);
    }
    // Settings the development does not use do not count.
    settings.format = "PNG";
    settings.histogram = false;
    settings.profileFile = "/not/used.icc";
    ASSERT_NE(developer.DevelopFile(nef, settings, true), nullptr);
    EXPECT_EQ(developer.DecodeCount(), decodes);

    // Full size at 16 bits.
    settings.depth = 1;
    CqvImage* full = developer.DevelopFile(nef, settings, false);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->width, 3039);
    EXPECT_EQ(full->height, 2014);
    EXPECT_EQ(full->PixelFormat(), QV_PIXEL_COLOR16);

    // A file that cannot be developed gives nothing and empties the cache.
    const std::string cr2 = testsupport::FixturePath("CanonRaw.cr2");
    REQUIRE_FIXTURE(cr2);
    EXPECT_EQ(developer.DevelopFile(cr2, settings, true), nullptr);
    EXPECT_EQ(developer.Cached(), nullptr);
}

TEST_F(RawDevelopTest, TargetNamesTakeTheFormatsExtension)
{
    EXPECT_EQ(RawTargetName("/out/", "/raw/DSC_0001.NEF", "JPEG"), "/out/DSC_0001.jpg");
    EXPECT_EQ(RawTargetName("/out", "/raw/DSC_0001.NEF", "PNG"), "/out/DSC_0001.png");
    EXPECT_EQ(RawTargetName("/out/", "/raw/a.b.cr2", "TIFF"), "/out/a.b.tif");
    EXPECT_EQ(RawTargetName("/out/", "/raw/a.cr2", "BMP"), "");
}

TEST_F(RawDevelopTest, ConvertsTheNikonRawWithItsExifAndTimes)
{
    REQUIRE_TOOL("identify");
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("tiffinfo");
    const std::string folder = TempFolder("raw-convert");
    const std::string nef = NikonCopy(folder);
    REQUIRE_FIXTURE(nef);
    const std::string out = folder + "/out";
    std::filesystem::create_directories(out);
    const std::string make = ExiftoolValue(nef, "Make");
    ASSERT_EQ(make, "NIKON CORPORATION");

    const struct
    {
        const char* format;
        int depth;
        int turn;
        const char* identify;
        bool exif;
    } cases[] = {
        {"TIFF", 0, kRawTurnNone, "TIFF 3039x2014 8", true},
        {"TIFF", 1, kRawTurnNone, "TIFF 3039x2014 16", true},
        {"PNG", 1, kRawTurnClockwise, "PNG 2014x3039 16", false},
        {"JPEG", 0, kRawTurnCounterClockwise, "JPEG 2014x3039 8", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.depth));
        RawConvertSettings settings;
        settings.format = c.format;
        settings.depth = c.depth;
        CRawDeveloper developer;
        ScriptedProgress progress;
        const RawConversionResult result =
            ConvertRawFiles(developer, settings, {nef}, out, c.turn, 90, progress);
        const std::string target = RawTargetName(out, nef, c.format);
        ASSERT_EQ(result.written, std::vector<std::string>{target});
        EXPECT_FALSE(result.cancelled);
        EXPECT_EQ(progress.files, std::vector<std::string>{nef});
        EXPECT_EQ(progress.steps, 1);
        EXPECT_EQ(developer.Cached(), nullptr);
        EXPECT_EQ(IdentifyDeveloped(target), c.identify);
        EXPECT_EQ(ModifiedSeconds(target), 1100000000);
        if (c.exif) {
            EXPECT_EQ(ExiftoolValue(target, "Make"), make);
            EXPECT_EQ(ExiftoolValue(target, "Model"), ExiftoolValue(nef, "Model"));
            // The raw file's first directory describes its preview; the output is no preview.
            EXPECT_EQ(ExiftoolValue(target, "IFD0:SubfileType"), "");
            EXPECT_EQ(ExiftoolValue(target, "DateTimeOriginal"),
                      ExiftoolValue(nef, "DateTimeOriginal"));
            // A JPEG gets a new thumbnail made from the developed picture; a TIFF has no
            // thumbnail directory (it would be a page without size or strips there), and
            // libtiff reads it cleanly.
            if (std::string(c.format) == "TIFF") {
                EXPECT_EQ(ExiftoolValue(target, "ThumbnailLength", true), "");
                EXPECT_EQ(TiffinfoProblems(target), "");
            } else {
                EXPECT_NE(ExiftoolValue(target, "ThumbnailLength", true), "");
            }
            EXPECT_EQ(ExiftoolProblems(target), "");
        } else {
            EXPECT_EQ(ExiftoolValue(target, "Make"), "");
        }
    }
    // The raw file itself is never touched.
    EXPECT_EQ(ReadBytes(nef), ReadBytes(testsupport::FixturePath("Nikon.nef")));
}

TEST_F(RawDevelopTest, FilesThatCannotBeDevelopedOrWouldReplaceTheirSourceAreSkipped)
{
    REQUIRE_TOOL("identify");
    const std::string folder = TempFolder("raw-skip");
    const std::string nef = NikonCopy(folder);
    const std::string cr2 = CopyFixture("CanonRaw.cr2", folder);
    const std::string tif = CopyFixture("ExifTool.tif", folder);
    REQUIRE_FIXTURE(nef);
    REQUIRE_FIXTURE(cr2);
    REQUIRE_FIXTURE(tif);
    const Bytes tifBefore = ReadBytes(tif);

    // Into the files' own folder as TIFF: "ExifTool.tif" would become its own target.
    RawConvertSettings settings;
    CRawDeveloper developer;
    ScriptedProgress progress;
    const RawConversionResult result =
        ConvertRawFiles(developer, settings, {cr2, tif, nef}, folder, kRawTurnNone, 85, progress);
    EXPECT_EQ(result.failed, (std::vector<std::string>{cr2, tif}));
    EXPECT_EQ(result.written, std::vector<std::string>{folder + "/Nikon.tif"});
    EXPECT_EQ(progress.steps, 3);
    EXPECT_FALSE(std::filesystem::exists(folder + "/CanonRaw.tif"));
    EXPECT_EQ(ReadBytes(tif), tifBefore);
    EXPECT_EQ(IdentifyDeveloped(folder + "/Nikon.tif"), "TIFF 3039x2014 8");
}

// A target is never one of the files being developed, nor one this run has already written:
// "Nikon.nef" would otherwise replace the user's own "Nikon.tif" of the same selection, and a
// second "Nikon.nef" from another folder would overwrite the first one's result.
TEST_F(RawDevelopTest, TargetsThatAreOtherFilesOfTheListOrAlreadyWrittenAreSkipped)
{
    REQUIRE_TOOL("identify");
    const std::string folder = TempFolder("raw-clash");
    const std::string nef = NikonCopy(folder);
    const std::string tif = CopyFixture("ExifTool.tif", folder);
    REQUIRE_FIXTURE(nef);
    REQUIRE_FIXTURE(tif);
    const std::string picture = folder + "/Nikon.tif";
    std::filesystem::rename(tif, picture);
    const Bytes pictureBefore = ReadBytes(picture);
    {
        RawConvertSettings settings;
        CRawDeveloper developer;
        ScriptedProgress progress;
        const RawConversionResult result = ConvertRawFiles(developer, settings, {nef, picture},
                                                           folder, kRawTurnNone, 85, progress);
        EXPECT_TRUE(result.written.empty());
        EXPECT_EQ(result.failed, (std::vector<std::string>{nef, picture}));
        EXPECT_EQ(ReadBytes(picture), pictureBefore);
    }

    const std::string other = folder + "/other";
    std::filesystem::create_directories(other);
    const std::string second = other + "/Nikon.nef";
    std::filesystem::copy_file(nef, second);
    const std::string out = folder + "/out";
    std::filesystem::create_directories(out);
    RawConvertSettings settings;
    settings.format = "PNG";
    CRawDeveloper developer;
    ScriptedProgress progress;
    const RawConversionResult result =
        ConvertRawFiles(developer, settings, {nef, second}, out, kRawTurnNone, 85, progress);
    EXPECT_EQ(result.written, std::vector<std::string>{out + "/Nikon.png"});
    EXPECT_EQ(result.failed, std::vector<std::string>{second});
    EXPECT_EQ(ModifiedSeconds(out + "/Nikon.png"), 1100000000);
}

TEST_F(RawDevelopTest, CancellingStopsTheDecodingAndTheLoop)
{
    const std::string folder = TempFolder("raw-cancel");
    const std::string nef = NikonCopy(folder);
    REQUIRE_FIXTURE(nef);
    const std::string second = folder + "/second.nef";
    std::filesystem::copy_file(nef, second);
    const std::string out = folder + "/out";
    std::filesystem::create_directories(out);

    // Cancelled during the first decode: nothing is written and the second file never starts.
    RawConvertSettings settings;
    CRawDeveloper developer;
    ScriptedProgress progress(1);
    const RawConversionResult result =
        ConvertRawFiles(developer, settings, {nef, second}, out, kRawTurnNone, 85, progress);
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(result.written.empty());
    EXPECT_EQ(result.failed, std::vector<std::string>{nef});
    EXPECT_EQ(progress.files, std::vector<std::string>{nef});
    EXPECT_TRUE(std::filesystem::is_empty(out));
}
