// Helpers of the web gallery tests: pictures to build galleries from, the pages they wrote and
// what tidy says about those pages.
#pragma once

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/formats/QvImageSaverJPEG.h"
#include "main/publishing/WebGallerySettings.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ImageTestUtil.h"

namespace gallerytest {

// A folder removed with the test.
class Folder
{
public:
    Folder() : m_dir(QDir::tempPath() + "/gallery-XXXXXX") {}
    // Removed by its bytes first: Qt's removal leaves names that are not UTF-8 behind.
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Path(), ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string Path(const std::string& name = {}) const
    {
        const std::string root = m_dir.path().toStdString();
        return name.empty() ? root : root + "/" + name;
    }

private:
    QTemporaryDir m_dir;
};

// A JPEG of w x h in one colour, with its folders made.
inline std::string WriteJpeg(const std::string& path, int w, int h, int shade = 128)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    auto image = Flat(w, h, Rgb(shade, 255 - shade, 64));
    CqvSaverJPEG saver;
    EXPECT_TRUE(saver.Save(image.get(), path)) << path;
    return path;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Whether cmp finds the two files equal byte for byte (cmp reads through links, as a user's
// program would).
inline bool SameBytes(const std::string& a, const std::string& b)
{
    return QProcess::execute("cmp", {"-s", QString::fromStdString(a), QString::fromStdString(b)}) ==
           0;
}

// The user's own files at the names a gallery writes: each with a copy kept aside, so that cmp
// can tell whether the gallery left it alone.
class UsersFiles
{
public:
    explicit UsersFiles(std::string aside) : m_aside(std::move(aside))
    {
        std::filesystem::create_directories(m_aside);
    }
    // A file of the user's with text at path, its folders made.
    void Put(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteText(path, text);
        Keep(path);
    }
    // A link at path to a file of the user's outside the gallery (made at outside).
    void Link(const std::string& path, const std::string& outside)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::create_directories(std::filesystem::path(outside).parent_path());
        WriteJpeg(outside, 20, 10, 7);
        std::filesystem::create_symlink(outside, path);
        Keep(outside);
    }
    // Whether the file at path still holds what the user put there.
    bool Unchanged(const std::string& path) const
    {
        const auto kept = m_copies.find(path);
        return kept != m_copies.end() && SameBytes(kept->second, path);
    }

private:
    void Keep(const std::string& path)
    {
        const std::string copy = m_aside + "/" + std::to_string(m_copies.size());
        std::filesystem::copy_file(path, copy);
        m_copies[path] = copy;
    }
    std::string m_aside;
    std::map<std::string, std::string> m_copies;
};

// Every file below folder with that extension; none when the folder is missing.
inline std::vector<std::string> FilesEndingIn(const std::string& folder, const std::string& ext)
{
    std::vector<std::string> found;
    if (!std::filesystem::is_directory(folder)) return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ext)
            found.push_back(entry.path().string());
    std::sort(found.begin(), found.end());
    return found;
}

// tidy's errors about the page (warnings left out); empty when it has none.
inline std::string TidyErrors(const std::string& page)
{
    QProcess tidy;
    tidy.start("tidy", {"-q", "-e", QString::fromStdString(page)});
    if (!tidy.waitForFinished(60000)) return "tidy did not end";
    const std::string report = tidy.readAllStandardError().toStdString();
    // Exit code 2 means errors, 1 warnings only.
    return tidy.exitCode() >= 2 ? report : std::string();
}

// Settings writing into target, with plain texts (no language library needed).
inline WebGallerySettings SettingsInto(const std::string& target)
{
    WebGallerySettings settings;
    settings.targetFolder = target + "/";
    return settings;
}

inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A full disk for the gallery tests: writes past the limit fail with EFBIG.
using ScopedFileSizeLimit = testsupport::FileSizeLimit;

// Names below folder (recursively) of the temporary files an atomic write leaves when it dies.
inline std::vector<std::string> TemporaryFilesBelow(const std::string& folder)
{
    std::vector<std::string> found;
    if (!std::filesystem::is_directory(folder)) return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename().string().find(".~lumbra") != std::string::npos)
            found.push_back(entry.path().string());
    return found;
}

}  // namespace gallerytest
