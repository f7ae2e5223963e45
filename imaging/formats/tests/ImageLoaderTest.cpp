/*
 * Tests how the registry picks a decoder for a picture and what it hands to that decoder, and also
 * the Qt-based fallback decoder, pictures from resources, and drawing onto Qt surfaces. Files
 * written by Qt or taken from the fixtures show which format and pixels come out. SpyLoader takes
 * a decoder's place where a test must see the options passed in, or needs a decoder that fails,
 * throws or waits. The registry owns the spy, so the spy reports into a SpyRecord that the test
 * declares first and that outlives both. Tests that change environment variables or the current
 * resources restore them before any assertion that can leave the test early.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "framework/FileUtils.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageDraw.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvLoaderBMP.h"
#include "imaging/formats/QvLoaderJPEG.h"
#include "imaging/formats/QvLoaderPNM.h"
#include "platform/Resources.h"

#include "imaging/formats/QvLoaderTIFF.h"
#include "imaging/formats/QvLoaderPNG.h"
#include "imaging/formats/QvLoaderGIF.h"
#include "imaging/formats/QvLoaderPSD.h"
#include "testsupport/Fixtures.h"
#include "testsupport/BuildPaths.h"

namespace {

using ImagePtr = std::unique_ptr<CqvImage>;

using testsupport::FixturePath;

// Reads in binary mode so that no byte is changed. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadLoaderFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a registry handed a decoder, and what the decoder answers.
struct SpyRecord
{
    int canReadCalls = 0;
    int headerCalls = 0;
    int loadCalls = 0;
    // This flag and the two mattes start at values the tests do not expect, so a check on them
    // cannot pass merely because the spy was never called.
    bool cancelAtLoad = true;
    bool keepAlphaAtLoad = false;
    unsigned char matteAtLoad[3] = {1, 1, 1};
    unsigned char matteAtHeader[3] = {1, 1, 1};
};

// A decoder without any decoding: it accepts or refuses as told, notes the options it finds on
// itself at each call, then acts out one behaviour. It keeps only a reference to the record, which
// must therefore outlive it.
class SpyLoader : public CqvLoader
{
public:
    enum Behaviour
    {
        Succeed,
        Fail,
        Throw,
        // Load blocks until another thread asks it to stop; CanRead and ReadHeader answer at once
        // as usual.
        WaitForCancel,
    };

    SpyLoader(bool accepts, Behaviour behaviour, SpyRecord& record)
        : m_accepts(accepts), m_behaviour(behaviour), m_record(record)
    {
    }
    bool CanRead(const std::string&) override
    {
        ++m_record.canReadCalls;
        return m_accepts;
    }
    CqvImageHeader& ReadHeader(CqvImageHeader& header, const std::string&) override
    {
        ++m_record.headerCalls;
        // The matte is noted before the possible throw, so the record is complete even when the
        // call fails.
        std::copy(matte, matte + 3, m_record.matteAtHeader);
        if (m_behaviour == Throw) throw std::runtime_error("header");
        header.width = 3;
        header.height = 2;
        header.fileFormat = QV_FILE_BMP;
        header.pixelFormat = QV_PIXEL_COLOR8;
        return header;
    }
    std::unique_ptr<CqvImage> Load(const std::string&, bool, int) override
    {
        ++m_record.loadCalls;
        // The flag is sampled on entry, before WaitForCancel can wait, so it tells whether a stop
        // request from before this load was still set.
        m_record.cancelAtLoad = cancelRequested;
        m_record.keepAlphaAtLoad = keepAlpha;
        std::copy(matte, matte + 3, m_record.matteAtLoad);
        switch (m_behaviour) {
            case Succeed:
                return std::make_unique<CqvImageColor8>(3, 2);
            case Fail:
                return nullptr;
            case Throw:
                throw std::runtime_error("load");
            case WaitForCancel:
                // Set only after the record above is filled in, so a thread that waits for it
                // cannot cancel early enough to disturb cancelAtLoad.
                started = true;
                // The wait is bounded at 5000 sleeps of at least 1 ms, about five seconds or more,
                // so a lost cancel ends in a failed test and not in a hang.
                for (int i = 0; i < 5000 && !cancelRequested; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (cancelRequested) return nullptr;
                // A picture here means the stop request never arrived; the test expects null and
                // so notices.
                return std::make_unique<CqvImageColor8>(1, 1);
        }
        return nullptr;
    }

    // Atomic because the cancelling thread polls it while Load runs on the test's thread.
    std::atomic<bool> started{false};

private:
    bool m_accepts;
    Behaviour m_behaviour;
    SpyRecord& m_record;
};

// Filled by push_back because an initializer list can only copy its elements and unique_ptr cannot
// be copied. Tests with a single decoder pass null as the second one, and the registry drops it.
std::vector<std::unique_ptr<CqvLoader>> Loaders(std::unique_ptr<CqvLoader> a,
                                                std::unique_ptr<CqvLoader> b)
{
    std::vector<std::unique_ptr<CqvLoader>> v;
    v.push_back(std::move(a));
    v.push_back(std::move(b));
    return v;
}

// A tiny picture file in a format Qt writes.
std::string SaveQtImage(const QTemporaryDir& dir, const char* name, const char* format,
                        QColor colour, QImage::Format pixelFormat = QImage::Format_RGB32)
{
    QImage image(6, 4, pixelFormat);
    image.fill(colour);
    const QString path = dir.filePath(name);
    // The format argument decides the encoding, whatever extension the name has. EXPECT is used
    // because ASSERT returns without a value and cannot stand in a function that returns a string.
    EXPECT_TRUE(image.save(path, format));
    return path.toStdString();
}

std::vector<std::string> TempFolderEntries()
{
    const QDir folder(QString::fromStdString(GetTempFolder()));
    std::vector<std::string> names;
    // Hidden files are listed too, so a leftover whose name starts with a dot also shows up in the
    // comparison.
    for (const QString& n : folder.entryList(QDir::Files | QDir::Hidden))
        names.push_back(n.toStdString());
    return names;
}

}  // namespace

TEST(ImageLoader, DecodersInTheirFixedOrder)
{
    std::vector<std::string> expected = {typeid(CqvLoaderJPEG).name(), typeid(CqvLoaderBMP).name()};
    expected.push_back(typeid(CqvLoaderTIFF).name());
    expected.push_back(typeid(CqvLoaderPNG).name());
    expected.push_back(typeid(CqvLoaderGIF).name());
    expected.push_back(typeid(CqvLoaderPNM).name());
    expected.push_back(typeid(CqvLoaderPSD).name());
    CqvImageLoader all;
    std::vector<std::string> names;
    // Dereferencing gives typeid the object itself, so it reports the concrete decoder and not the
    // base class.
    for (const auto& loader : all.Loaders()) names.push_back(typeid(*loader).name());
    EXPECT_EQ(names, expected);

    // The smaller set holds just the first two decoders of the full list, in the same order.
    CqvImageLoader players({}, CqvImageLoader::LoaderSet::Players);
    ASSERT_EQ(players.Loaders().size(), 2u);
    EXPECT_EQ(typeid(*players.Loaders()[0]), typeid(CqvLoaderJPEG));
    EXPECT_EQ(typeid(*players.Loaders()[1]), typeid(CqvLoaderBMP));
}

TEST(ImageLoader, FixturesThroughTheRegistry)
{
    struct Case
    {
        const char* file;
        int fileFormat, pixelFormat, width, height;
    };
    const Case cases[] = {{"Canon.jpg", QV_FILE_JPEG, QV_PIXEL_COLOR8, 8, 8},
                          {"GPS.jpg", QV_FILE_JPEG, QV_PIXEL_COLOR8, 120, 80},
                          {"BMP.bmp", QV_FILE_BMP, QV_PIXEL_COLOR8, 8, 8},
                          {"PPM.ppm", QV_FILE_PNM, QV_PIXEL_COLOR8, 8, 8}};
    CqvImageLoader registry;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        REQUIRE_FIXTURE(FixturePath(c.file));
        const CqvImageHeader header = registry.ReadHeader(FixturePath(c.file));
        EXPECT_EQ(header.fileFormat, c.fileFormat);
        EXPECT_EQ(header.pixelFormat, c.pixelFormat);
        EXPECT_EQ(header.width, c.width);
        ImagePtr image(registry.Load(FixturePath(c.file)));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->fileFormat, c.fileFormat);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
    }
}

TEST(ImageLoader, ContentDecidesNotTheName)
{
    QTemporaryDir dir;
    // JPEG data under a .png name; the BMP below is named .jpg. Only a registry that looks at the
    // bytes gets both right.
    const std::string jpeg = SaveQtImage(dir, "photo.png", "JPG", Qt::red);
    CqvImageLoader registry;
    EXPECT_EQ(registry.ReadHeader(jpeg).fileFormat, QV_FILE_JPEG);
    ImagePtr image(registry.Load(jpeg));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->fileFormat, QV_FILE_JPEG);

    const std::string bmp = SaveQtImage(dir, "picture.jpg", "BMP", Qt::blue);
    image = registry.Load(bmp);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->fileFormat, QV_FILE_BMP);
    EXPECT_EQ(image->Row(0)[0], 255);  // blue first
}

TEST(ImageLoader, RawNameTheRawDecoderRejectsGoesToTheOthers)
{
    QTemporaryDir dir;
    // The extension suggests a camera raw file, but the bytes are a BMP, so the name must not stop
    // the ordinary decoders from getting their turn.
    const std::string bmp = SaveQtImage(dir, "camera.nef", "BMP", Qt::green);
    CqvImageLoader registry;
    const CqvImageHeader header = registry.ReadHeader(bmp);
    EXPECT_EQ(header.fileFormat, QV_FILE_BMP);
    EXPECT_EQ(header.width, 6);
    ImagePtr image(registry.Load(bmp));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->fileFormat, QV_FILE_BMP);
    // The players' registry has no raw path at all and reads it the same way.
    CqvImageLoader players({}, CqvImageLoader::LoaderSet::Players);
    image = players.Load(bmp);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->fileFormat, QV_FILE_BMP);
}

TEST(ImageLoader, TransparencyIsFlattenedOntoTheRegistrysBackground)
{
    QTemporaryDir dir;
    // Qt writes no background chunk, so the registry's colour is the one used.
    const std::string png =
        SaveQtImage(dir, "clear.png", "PNG", QColor(0, 0, 0, 0), QImage::Format_ARGB32);
    // The picture is black with alpha 0, so a result of 255 can come only from the background;
    // ignoring the alpha would give 0.
    CqvImageLoader white(CqvColorT<unsigned char>::FromRgb(0xFFFFFF));
    ImagePtr image(white.Load(png));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->fileFormat, QV_FILE_PNG);
    // The loop below reads single bytes as channels, which holds only for one byte per channel.
    ASSERT_EQ(image->BytesPerChannel(), 1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(image->Row(0)[k], 255) << k;
}

TEST(ImageLoader, MissingEmptyAndUnknownFilesGiveNothing)
{
    QTemporaryDir dir;
    // Both the empty file and the text file carry picture extensions, so a decoder that trusted
    // the name would wrongly accept them. The third path is never created.
    const std::string empty = dir.filePath("empty.jpg").toStdString();
    std::ofstream(empty).close();
    const std::string text = dir.filePath("notes.bmp").toStdString();
    std::ofstream(text) << "nothing any decoder knows";
    const std::string missing = dir.filePath("missing.jpg").toStdString();

    CqvImageLoader registry;
    for (const std::string& path : {empty, text, missing}) {
        SCOPED_TRACE(path);
        for (const auto& loader : registry.Loaders()) EXPECT_FALSE(loader->CanRead(path));
        // With every decoder refusing, the header must come back with all four fields zero, and
        // Load must return null.
        const CqvImageHeader header = registry.ReadHeader(path);
        EXPECT_EQ(header.width, 0);
        EXPECT_EQ(header.height, 0);
        EXPECT_EQ(header.fileFormat, 0);
        EXPECT_EQ(header.pixelFormat, 0);
        EXPECT_EQ(registry.Load(path), nullptr);
    }
}

TEST(ImageLoader, FirstDecoderThatAcceptsIsTheOnlyOneTried)
{
    SpyRecord first, second, third;
    {
        // The second decoder accepts and its Load fails, yet the third is never asked.
        std::vector<std::unique_ptr<CqvLoader>> v;
        v.push_back(std::make_unique<SpyLoader>(false, SpyLoader::Succeed, first));
        v.push_back(std::make_unique<SpyLoader>(true, SpyLoader::Fail, second));
        v.push_back(std::make_unique<SpyLoader>(true, SpyLoader::Succeed, third));
        // The records are declared outside this block, so they can still be read after the
        // registry and its spies are destroyed.
        CqvImageLoader registry({}, std::move(v), false);
        EXPECT_EQ(registry.Load("any"), nullptr);
        // Load and ReadHeader each choose the decoder on their own. The second spy answers with
        // its width of 3 here although its Load has just failed.
        EXPECT_EQ(registry.ReadHeader("any").width, 3);
    }
    EXPECT_EQ(first.loadCalls, 0);
    EXPECT_EQ(second.loadCalls, 1);
    EXPECT_EQ(second.headerCalls, 1);
    // Zero over both calls: the search stopped at the second decoder and never reached this one,
    // not even to ask whether it could read.
    EXPECT_EQ(third.canReadCalls, 0);
    EXPECT_EQ(third.loadCalls, 0);

    // The same with real data: a JPEG signature over damaged data is the JPEG decoder's alone.
    QTemporaryDir dir;
    const std::string path = dir.filePath("broken.bmp").toStdString();
    // The hex escape \xE0 ends at the g, which is no hex digit, so four signature bytes are
    // followed by plain text. The .bmp name must not bring in the BMP decoder.
    std::ofstream(path, std::ios::binary) << std::string("\xFF\xD8\xFF\xE0garbage garbage", 18);
    CqvImageLoader real;
    EXPECT_EQ(real.Load(path), nullptr);
    EXPECT_EQ(real.ReadHeader(path).fileFormat, QV_FILE_NONE);
}

TEST(ImageLoader, OptionsReachTheDecoderBeforeEachLoad)
{
    SpyRecord record;
    auto spy = std::make_unique<SpyLoader>(true, SpyLoader::Succeed, record);
    // Moving the unique_ptr into the registry does not move the spy itself, so this pointer stays
    // valid for as long as the registry lives.
    SpyLoader* raw = spy.get();
    CqvImageLoader registry(CqvColorT<unsigned char>::FromRgb(0xFFEEDD),
                            Loaders(std::move(spy), nullptr), false);
    EXPECT_EQ(registry.Loaders().size(), 1u);

    // A header hands over nothing but a cleared stop flag.
    raw->cancelRequested = true;
    // The flag was raised by hand, as a cancelled earlier run would leave it. The header call has
    // to come before the first Load, while the spy's matte is still the one it was made with.
    registry.ReadHeader("x");
    EXPECT_FALSE(raw->cancelRequested);
    EXPECT_EQ(record.matteAtHeader[0], 0);

    raw->cancelRequested = true;
    ImagePtr image(registry.Load("x"));
    ASSERT_NE(image, nullptr);
    // The flag was raised again just before Load, so false here shows that it was cleared before
    // the decoder started.
    EXPECT_FALSE(record.cancelAtLoad);
    EXPECT_FALSE(record.keepAlphaAtLoad);
    // 0xFFEEDD is red FF, green EE, blue DD; the matte holds them in pixel order, so it reads DD,
    // EE, FF.
    EXPECT_EQ(record.matteAtLoad[0], 0xDD);  // blue
    EXPECT_EQ(record.matteAtLoad[1], 0xEE);
    EXPECT_EQ(record.matteAtLoad[2], 0xFF);  // red

    // Keep-alpha, once set, goes with every later load until it is changed.
    registry.SetKeepAlpha(true);
    image = registry.Load("x");
    EXPECT_TRUE(record.keepAlphaAtLoad);
    image = registry.Load("x");
    EXPECT_TRUE(record.keepAlphaAtLoad);
    registry.SetKeepAlpha(false);
    image = registry.Load("x");
    EXPECT_FALSE(record.keepAlphaAtLoad);
}

TEST(ImageLoader, ExceptionsFromDecodersNeverLeave)
{
    SpyRecord record;
    CqvImageLoader registry(
        {}, Loaders(std::make_unique<SpyLoader>(true, SpyLoader::Throw, record), nullptr), false);
    // Declared outside the macro because EXPECT_NO_THROW wraps its statement in a block of its
    // own, and the header is inspected afterwards.
    CqvImageHeader header;
    EXPECT_NO_THROW(header = registry.ReadHeader("x"));
    // The spy throws before it fills in its width of 3, so the caller gets an empty header.
    EXPECT_EQ(header.width, 0);
    EXPECT_EQ(header.fileFormat, 0);
    EXPECT_NO_THROW(EXPECT_EQ(registry.Load("x"), nullptr));
}

TEST(ImageLoader, CancelReachesTheRunningDecoder)
{
    SpyRecord record;
    auto spy = std::make_unique<SpyLoader>(true, SpyLoader::WaitForCancel, record);
    SpyLoader* running = spy.get();
    CqvImageLoader registry({}, Loaders(std::move(spy), nullptr), false);
    registry.Cancel();  // nothing runs: no effect on the next load's flag

    // Load blocks this thread, so the cancel has to come from a second one, and only once the spy
    // reports that it is running; sooner, it would be another cancel with nothing to stop.
    std::thread canceller([&] {
        while (!running->started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        registry.Cancel();
    });
    ImagePtr image(registry.Load("x"));
    canceller.join();
    // Null proves that the spy saw the request; had it timed out, it would have returned a 1 x 1
    // picture.
    EXPECT_EQ(image, nullptr);
    EXPECT_FALSE(record.cancelAtLoad);
}

TEST(ImageLoader, FallbackDecoderReadsWhatQtReads)
{
    QTemporaryDir dir;
    const std::string png = SaveQtImage(dir, "a.png", "PNG", QColor(10, 20, 30));
    ImagePtr image(LoadWithGdiPlus(png));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->PixelFormat(), QV_PIXEL_COLOR8);
    // The fallback marks its result as JPEG even though the source here is a PNG, so fileFormat
    // does not tell what such a file really was.
    EXPECT_EQ(image->fileFormat, QV_FILE_JPEG);
    EXPECT_EQ(image->width, 6);
    EXPECT_EQ(image->Row(3)[0], 30);
    EXPECT_EQ(image->Row(3)[2], 10);
    // The same file under a name that is not UTF-8 (Latin-1).
    const std::string latin1 = dir.path().toStdString() + "/caf\xe9.png";
    // Renamed through the C library, which passes the bytes on unchanged; a lone \xe9 is not valid
    // UTF-8. From here on the file exists only under the new name.
    ASSERT_EQ(std::rename(png.c_str(), latin1.c_str()), 0);
    image = LoadWithGdiPlus(latin1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Row(3)[2], 10);
    std::remove(latin1.c_str());  // Qt cannot remove what it cannot name

    // Transparency ends over black.
    const std::string half =
        SaveQtImage(dir, "b.png", "PNG", QColor(200, 100, 50, 128), QImage::Format_ARGB32);
    image = LoadWithGdiPlus(half);
    ASSERT_NE(image, nullptr);
    // Blended over black, red is 200 * 128 / 255, about 100, and blue 50 * 128 / 255, about 25.
    // The tolerance of 2 allows for rounding.
    EXPECT_NEAR(image->Row(0)[2], 100, 2);
    EXPECT_NEAR(image->Row(0)[0], 25, 2);

    EXPECT_EQ(LoadWithGdiPlus(dir.filePath("none.png").toStdString()), nullptr);
    const std::string junk = dir.filePath("junk.png").toStdString();
    std::ofstream(junk) << "not a picture";
    EXPECT_EQ(LoadWithGdiPlus(junk), nullptr);
}

// The program's own pictures decode also for a user without a usable temporary folder (a
// temporary folder of another user, or none at all): the grid's folder picture is one of them.
TEST(ImageLoader, ResourcePicturesNeedNoTemporaryFolder)
{
    platform::ResourceBuilder builder;
    builder.Add(platform::ResId("TIFF"), 405,
                ReadLoaderFile(testsupport::SourceDir() + "/resources/lumbra/types/TIFF/405.tif"));
    const auto module = platform::ResourceModule::FromBytes(builder.Serialize());
    ASSERT_NE(module, nullptr);

    // Copies the value, because a later setenv may invalidate the pointer from getenv. The
    // optional keeps an unset variable apart from an empty one, so each can be restored exactly.
    auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const std::optional<std::string> tmp = saved("TMPDIR");
    const std::optional<std::string> runtime = saved("XDG_RUNTIME_DIR");
    const std::optional<std::string> cache = saved("XDG_CACHE_HOME");
    // Must be created before TMPDIR is redirected below, as it needs a working temporary folder
    // itself.
    QTemporaryDir dir;
    const std::string blocked = dir.filePath("a-file").toStdString();
    std::ofstream(blocked) << "no folder can be made below a file";
    // The path leads through a regular file, so no folder can be made there, whatever rights the
    // user running the test has.
    setenv("TMPDIR", (blocked + "/tmp").c_str(), 1);
    setenv("XDG_CACHE_HOME", (blocked + "/cache").c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    // Only noted here and checked after the environment is restored. Without this check the test
    // could pass simply because a temporary folder was still found.
    const bool noTempFolder = GetTempFilePath().empty();
    CqvImageLoader registry;
    ImagePtr image(registry.LoadFromResource(405, platform::ResId("TIFF"), *module));
    for (const auto& [name, value] :
         {std::pair{"TMPDIR", tmp}, {"XDG_RUNTIME_DIR", runtime}, {"XDG_CACHE_HOME", cache}}) {
        // A variable that was unset before is removed again, not set to an empty string. This
        // comes before the ASSERT below, which would leave the test and let the changed
        // environment leak into later ones.
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    EXPECT_TRUE(noTempFolder);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 96);
    EXPECT_EQ(image->height, 80);
    EXPECT_EQ(image->fileFormat, QV_FILE_TIFF);
}

TEST(ImageLoader, PicturesFromResourcesAndBitmaps)
{
    QTemporaryDir dir;
    const std::string bmp = SaveQtImage(dir, "r.bmp", "BMP", QColor(1, 2, 3));
    const std::string png = SaveQtImage(dir, "r.png", "PNG", QColor(4, 5, 6));
    platform::ResourceBuilder builder;
    builder.Add(platform::RT_RCDATA, 300, ReadLoaderFile(bmp));
    // The bitmap resource holds PNG bytes, so LoadBitmapResource has to cope with more than BMP
    // data.
    builder.Add(platform::RT_BITMAP, 301, ReadLoaderFile(png));
    const auto module = platform::ResourceModule::FromBytes(builder.Serialize());
    ASSERT_NE(module, nullptr);

    CqvImageLoader registry;
    // Taken before the first resource load and compared after a successful and an unsuccessful
    // one, so neither may leave a file behind.
    const std::vector<std::string> before = TempFolderEntries();
    ImagePtr image(registry.LoadFromResource(300, platform::RT_RCDATA, *module));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->fileFormat, QV_FILE_BMP);
    EXPECT_EQ(image->Row(0)[0], 3);
    EXPECT_EQ(registry.LoadFromResource(999, platform::RT_RCDATA, *module), nullptr);
    EXPECT_EQ(TempFolderEntries(), before);

    // LoadBitmapResource takes no module and looks in the current resources, which are shared by
    // the whole process. The old ones go back before the ASSERT on the image, which could end the
    // test.
    const auto previous = platform::CurrentResources();
    platform::SetCurrentResources(module);
    image = registry.LoadBitmapResource(301);
    EXPECT_EQ(registry.LoadBitmapResource(302), nullptr);
    platform::SetCurrentResources(previous);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->PixelFormat(), QV_PIXEL_COLOR8);
    EXPECT_EQ(image->Row(1)[0], 6);
    EXPECT_EQ(image->Row(1)[2], 4);

    QImage argb(3, 2, QImage::Format_ARGB32);
    // Alpha is 0 but the colour is still stored. Reading blue as 9 below shows that the alpha is
    // dropped and not blended.
    argb.fill(QColor(7, 8, 9, 0));
    image = registry.LoadBitmapHandle(argb);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->PixelFormat(), QV_PIXEL_COLOR8);
    EXPECT_EQ(image->fileFormat, QV_FILE_NONE);
    EXPECT_EQ(image->Row(1)[0], 9);
    EXPECT_EQ(registry.LoadBitmapHandle(QImage()), nullptr);
}

TEST(ImageDraw, EqualSizesCopyPixelsExactly)
{
    // A 5 x 4 picture with a distinct colour in every pixel.
    CqvImageColor8 image(5, 4);
    // No value wraps: the last pixel, x = 4 and y = 3, gets blue 160, green 180, red 7. Any shift
    // by a row or column therefore changes the colour.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) image.At(x, y) = {uchar(x * 40), uchar(y * 60), uchar(x + y)};
    QImage canvas(10, 10, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        // The block ends the painter before the canvas is read and drawn on again; a QImage takes
        // only one active painter at a time.
        QPainter painter(&canvas);
        // Source (1, 1) - (4, 3) to (6, 5): three by two pixels.
        ASSERT_TRUE(Draw(image, painter, 1, 1, 4, 3, 6, 5, 9, 7));
    }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Source (1, 1) lands on canvas (6, 5), so the offsets run in step from those two
            // corners.
            const auto& p = image.At(1 + x, 1 + y);
            EXPECT_EQ(canvas.pixel(6 + x, 5 + y), qRgb(p.red, p.green, p.blue)) << x << "," << y;
        }
    // Right and bottom edges are exclusive: column 9 and row 7 stay black, as does column 5 to the
    // left of the target.
    EXPECT_EQ(canvas.pixel(5, 5), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(9, 5), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(6, 7), qRgb(0, 0, 0));

    // Grey and colour-with-alpha draw too; the alpha byte plays no part.
    CqvImageGray8 grey(2, 2);
    grey.Fill({77});
    CqvImageAlpha8 alpha(2, 2);
    alpha.Fill({1, 2, 3, 0});
    EXPECT_TRUE(Draw(grey, canvas, 0, 0, 2, 2, 0, 0, 2, 2));
    // Drawn beside the grey square, in columns 2 and 3, so each result can be read on its own.
    // Pixel order is blue, green, red, so {1, 2, 3} appears as qRgb(3, 2, 1).
    EXPECT_TRUE(Draw(alpha, canvas, 0, 0, 2, 2, 2, 0, 4, 2));
    EXPECT_EQ(canvas.pixel(1, 1), qRgb(77, 77, 77));
    EXPECT_EQ(canvas.pixel(3, 1), qRgb(3, 2, 1));

    // Pictures with 16-bit channels are refused with false; callers have to convert them first.
    CqvImageColor16 wide(2, 2);
    EXPECT_FALSE(Draw(wide, canvas, 0, 0, 2, 2, 0, 0, 2, 2));
}

TEST(ImageDraw, OtherSizesResample)
{
    CqvImageColor8 image(64, 64);
    image.Fill(CqvColorT<unsigned char>::FromRgb(0x336699));
    // The top half is white, so orientation shows after scaling.
    image.FillRect(0, 0, 64, 32, CqvColorT<unsigned char>::FromRgb(0xFFFFFF));

    QImage canvas(40, 40, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    // 64 source pixels go into 16, a factor of 4, so the colour edge at source row 32 falls on
    // canvas row 4 + 8 = 12.
    ASSERT_TRUE(Draw(image, canvas, 0, 0, 64, 64, 4, 4, 20, 20));
    EXPECT_EQ(canvas.pixel(3, 3), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(20, 20), qRgb(0, 0, 0));
    // Canvas row 5 covers source rows 4 to 7 and row 18 covers 56 to 59, both far enough from the
    // edge that smoothing does not mix the two colours.
    const QColor top = canvas.pixelColor(10, 5), bottom = canvas.pixelColor(10, 18);
    EXPECT_NEAR(top.red(), 255, 1);
    EXPECT_NEAR(top.blue(), 255, 1);
    EXPECT_NEAR(bottom.red(), 0x33, 2);
    EXPECT_NEAR(bottom.green(), 0x66, 2);
    EXPECT_NEAR(bottom.blue(), 0x99, 2);

    // Through a scaled painter (as when printing) Qt does the scaling.
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        painter.scale(2, 2);
        // The 10 x 10 target becomes 20 x 20 canvas pixels under the painter's scale, so rows 2
        // and 18 lie in the white and the coloured half, and (25, 25) lies outside.
        ASSERT_TRUE(Draw(image, painter, 0, 0, 64, 64, 0, 0, 10, 10));
    }
    EXPECT_NEAR(canvas.pixelColor(10, 2).red(), 255, 1);
    EXPECT_NEAR(canvas.pixelColor(10, 18).blue(), 0x99, 4);
    EXPECT_EQ(canvas.pixel(25, 25), qRgb(0, 0, 0));
}

TEST(ImageDraw, EncodersByMimeType)
{
    std::string format;
    const int png = FindImageEncoder("image/png", &format);
    // Zero is a valid index, so callers must test for a negative result and not for zero; a type
    // without an encoder gives -1.
    EXPECT_GE(png, 0);
    EXPECT_EQ(format, "png");
    EXPECT_EQ(FindImageEncoder("image/x-nothing-writes-this"), -1);
}
