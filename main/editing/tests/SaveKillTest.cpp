// A save killed at any moment never leaves a picture without its metadata: convert, resize, the
// dead-pixel repair and the enhance editor's save, each writing over the pictures themselves,
// run in a child process (save_kill_child) that kills itself with SIGKILL at a step chosen by a
// seeded random draw among the moments around its renames and syncs. After every kill each
// picture still decodes whole (djpeg, ImageMagick) and keeps its shooting
// date, make, model and keywords (exiftool); nothing but our own temporaries lies beside the
// pictures; and the next save in the folder removes those.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/formats/QvImageSaverTIFF.h"
#include "imaging/image/QvImage.h"
#include "platform/AtomicFile.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/ToolOutput.h"
#include "testsupport/BuildPaths.h"

namespace fs = std::filesystem;

namespace {

// Fixed, so that a failure names a kill that happens again the same way.
constexpr unsigned kSeed = 20261215;
// Kills per save kind: enough to land in every stretch of a save, few enough to stay quick.
constexpr size_t kKillsPerKind = 8;

const char* const kTags[] = {"DateTimeOriginal", "Make", "Model", "Keywords"};

using Tags = std::map<std::string, std::string>;

struct ChildRun
{
    bool killed = false;
    int exitCode = -1;
    long steps = 0;
};

ChildRun RunChild(const std::string& kind, const std::string& folder, long killAt)
{
    QProcess child;
    child.start(
        QString::fromStdString(testsupport::BinaryDir() + "/bin/save_kill_child"),
        {QString::fromStdString(kind), QString::fromStdString(folder), QString::number(killAt)});
    ChildRun run;
    if (!child.waitForFinished(120000)) return run;
    run.killed = child.exitStatus() == QProcess::CrashExit;
    run.exitCode = child.exitCode();
    run.steps = child.readAllStandardOutput().trimmed().toLong();
    return run;
}

// A picture of some detail, so that every save kind changes it visibly.
std::unique_ptr<CqvImageColor8> MakePicture()
{
    auto picture = std::make_unique<CqvImageColor8>(320, 240);
    for (int y = 0; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x)
            picture->Pixels(y)[x] = {uint8_t(x), uint8_t(y), uint8_t((x ^ y) * 3)};
    return picture;
}

// The camera's EXIF of a fixture, a thumbnail and keywords, written by exiftool.
void AddMetadata(const std::string& path, const std::string& fixture, const std::string& thumb)
{
    QStringList arguments = {"-q",
                             "-overwrite_original",
                             "-TagsFromFile",
                             QString::fromStdString(testsupport::FixturePath(fixture)),
                             "-EXIF:all",
                             "-IPTC:Keywords=kill",
                             "-IPTC:Keywords=test"};
    if (!thumb.empty()) arguments << "-ThumbnailImage<=" + QString::fromStdString(thumb);
    arguments << QString::fromStdString(path);
    int code = -1;
    testsupport::RunTool("exiftool", arguments, &code);
    ASSERT_EQ(code, 0) << path;
}

// The four tags of every picture, by file name, in one exiftool run.
std::map<std::string, Tags> ReadSavedTags(const std::vector<std::string>& paths)
{
    QStringList arguments = {"-j", "-sep", ", "};
    for (const char* tag : kTags) arguments << QString("-") + tag;
    for (const std::string& path : paths) arguments << QString::fromStdString(path);
    const QJsonArray files = QJsonDocument::fromJson(QByteArray::fromStdString(testsupport::RunTool(
                                                         "exiftool", arguments)))
                                 .array();
    std::map<std::string, Tags> tags;
    for (const QJsonValue& file : files) {
        const QJsonObject object = file.toObject();
        Tags& values = tags[fs::path(object["SourceFile"].toString().toStdString()).filename()];
        for (const char* tag : kTags)
            values[tag] = object[tag].toVariant().toString().toStdString();
    }
    return tags;
}

// True when the whole picture decodes: djpeg counts a JPEG's warnings (data cut short or
// corrupt) as failures; libtiff's errors fail ImageMagick's decode of a TIFF (its warnings are
// about EXIF tag types and say nothing about the pixels).
bool DecodesWhole(const std::string& path)
{
    int code = -1;
    if (fs::path(path).extension() == ".jpg")
        testsupport::RunTool("djpeg", {"-outfile", "/dev/null", QString::fromStdString(path)},
                             &code);
    else
        testsupport::RunTool("identify", {"-format", "%#", QString::fromStdString(path)}, &code);
    return code == 0;
}

class SaveKillTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("exiftool");
        REQUIRE_TOOL("identify");
        REQUIRE_TOOL("djpeg");
        m_root = testsupport::PrivateHome() + "/save-kill";
        fs::remove_all(m_root);
        m_originals = m_root + "/originals";
        fs::create_directories(m_originals);
        const std::string thumb = m_root + "/thumb.jpg";
        const auto picture = MakePicture();
        const auto small = picture->Resize(80, 60, 0);
        ASSERT_TRUE(small && CqvSaverJPEG().Save(small.get(), thumb));
        ASSERT_TRUE(CqvSaverJPEG().Save(picture.get(), m_originals + "/IMG_0001.jpg"));
        AddMetadata(m_originals + "/IMG_0001.jpg", "Nikon.jpg", thumb);
        ASSERT_TRUE(CqvSaverJPEG().Save(picture.get(), m_originals + "/IMG_0002.jpg"));
        AddMetadata(m_originals + "/IMG_0002.jpg", "Casio.jpg", thumb);
        ASSERT_TRUE(CqvSaverTIFF().Save(picture.get(), m_originals + "/IMG_0003.tif"));
        AddMetadata(m_originals + "/IMG_0003.tif", "Canon.jpg", "");
    }

    // A fresh folder with the named originals.
    std::string Restore(const std::string& kind, const std::vector<std::string>& names)
    {
        const std::string folder = m_root + "/" + kind;
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const std::string& name : names)
            fs::copy_file(m_originals + "/" + name, folder + "/" + name);
        return folder;
    }

    // What every moment must leave: each picture under its own name, whole and with its tags;
    // beside them only our temporary files.
    void ExpectIntact(const std::string& folder, const std::vector<std::string>& names,
                      const std::map<std::string, Tags>& before, const std::string& context)
    {
        std::set<std::string> visible;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename();
            if (name[0] == '.')
                EXPECT_TRUE(platform::IsTemporaryBesideName(name)) << name << ", " << context;
            else
                visible.insert(name);
        }
        EXPECT_EQ(visible, std::set<std::string>(names.begin(), names.end())) << context;
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            paths.push_back(folder + "/" + name);
            EXPECT_TRUE(DecodesWhole(paths.back())) << name << ", " << context;
        }
        const std::map<std::string, Tags> after = ReadSavedTags(paths);
        for (const std::string& name : names) {
            ASSERT_TRUE(after.count(name)) << name << ", " << context;
            EXPECT_EQ(after.at(name), before.at(name)) << name << ", " << context;
        }
    }

    std::string m_root;
    std::string m_originals;
};

TEST_F(SaveKillTest, APictureSavedOverItselfKeepsItsMetadataWheneverTheSaveIsKilled)
{
    struct Kind
    {
        const char* name;
        std::vector<std::string> pictures;
    };
    const Kind kinds[] = {
        {"convert", {"IMG_0001.jpg", "IMG_0002.jpg"}},
        {"resize", {"IMG_0001.jpg", "IMG_0003.tif"}},
        {"deadpixels", {"IMG_0001.jpg", "IMG_0003.tif"}},
        {"enhance", {"IMG_0001.jpg", "IMG_0002.jpg"}},
    };
    std::vector<std::string> originals;
    for (const char* name : {"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.tif"})
        originals.push_back(m_originals + "/" + name);
    const std::map<std::string, Tags> before = ReadSavedTags(originals);
    for (const auto& [name, tags] : before)
        for (const char* tag : kTags) ASSERT_FALSE(tags.at(tag).empty()) << name << " " << tag;

    for (size_t k = 0; k < std::size(kinds); ++k) {
        const Kind& kind = kinds[k];
        SCOPED_TRACE(kind.name);
        // A whole run first: it must finish, keep the tags, and tells how many steps it has.
        std::string folder = Restore(kind.name, kind.pictures);
        const ChildRun whole = RunChild(kind.name, folder, 0);
        ASSERT_FALSE(whole.killed);
        ASSERT_EQ(whole.exitCode, 0);
        ASSERT_GT(whole.steps, 0);
        ExpectIntact(folder, kind.pictures, before, "whole run");
        for (const std::string& name : kind.pictures)
            EXPECT_TRUE(testsupport::ReadWholeFile(folder + "/" + name) !=
                        testsupport::ReadWholeFile(m_originals + "/" + name))
                << name << " was not saved";

        std::vector<long> steps(size_t(whole.steps));
        std::iota(steps.begin(), steps.end(), 1L);
        std::shuffle(steps.begin(), steps.end(), std::mt19937(kSeed + unsigned(k)));
        steps.resize(std::min(steps.size(), kKillsPerKind));
        for (const long step : steps) {
            const std::string context = "seed " + std::to_string(kSeed) + ", killed at step " +
                                        std::to_string(step) + " of " + std::to_string(whole.steps);
            folder = Restore(kind.name, kind.pictures);
            ASSERT_TRUE(RunChild(kind.name, folder, step).killed) << context;
            ExpectIntact(folder, kind.pictures, before, context);
        }

        // The next save in the folder takes away what the killed one left.
        const ChildRun next = RunChild(kind.name, folder, 0);
        ASSERT_EQ(next.exitCode, 0);
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
        ExpectIntact(folder, kind.pictures, before, "the run after the kills");
    }
}

// Another process's save in the same folder clears it of stale temporaries, and may do so at
// any moment of ours: a temporary this save still writes, or is about to rename, is never taken
// for a killed one.
TEST_F(SaveKillTest, AClearingOfTheFolderDuringASaveNeverTakesItsFiles)
{
    for (const char* kind : {"convert", "resize", "deadpixels", "enhance"}) {
        SCOPED_TRACE(kind);
        const std::vector<std::string> names = {"IMG_0001.jpg", "IMG_0003.tif"};
        const std::string folder =
            Restore(kind, std::string(kind) == "enhance" || std::string(kind) == "convert"
                              ? std::vector<std::string>{"IMG_0001.jpg", "IMG_0002.jpg"}
                              : names);
        const ChildRun run = RunChild(kind, folder, -1);
        EXPECT_FALSE(run.killed);
        EXPECT_EQ(run.exitCode, 0);
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename();
            ASSERT_NE(name[0], '.') << name;
            EXPECT_TRUE(testsupport::ReadWholeFile(entry.path().string()) !=
                        testsupport::ReadWholeFile(m_originals + "/" + name))
                << name << " was not saved";
        }
    }
}

}  // namespace
