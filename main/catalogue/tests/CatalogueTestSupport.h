// Shared pieces of the catalogue tests: a private folder, files with chosen sizes and times,
// and the sqlite3 shell that checks the files the catalogue writes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/CatalogueDates.h"
#include "main/catalogue/CatalogueMessages.h"
#include "main/catalogue/SearchEngine.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "platform/ByteReader.h"
#include "testsupport/CompoundFileWriter.h"
#include "testsupport/ExifDateSegment.h"
#include "testsupport/Fixtures.h"

namespace catalogue_test {

// Catalogue messages that note every warning and answer every question with answer, installed
// for the object's life.
class RecordedMessages final : public ICatalogueMessages
{
public:
    explicit RecordedMessages(bool answer = false) : m_answer(answer)
    {
        m_previous = SetCatalogueMessages(this);
    }
    ~RecordedMessages() override { SetCatalogueMessages(m_previous); }
    RecordedMessages(const RecordedMessages&) = delete;
    RecordedMessages& operator=(const RecordedMessages&) = delete;

    void Tell(QObject*, const std::string& text) override { told.push_back(text); }
    bool AskDeleteCatalogue(QObject*) override { return ++questions, m_answer; }
    bool AskStopCaching(QObject*) override { return ++questions, m_answer; }
    bool RunImport(QObject*, const Import& import) override
    {
        return import(CCatalogueImportHooks{});
    }

    std::vector<std::string> told;
    int questions = 0;

private:
    bool m_answer;
    ICatalogueMessages* m_previous = nullptr;
};

// A fresh private folder (with a trailing separator), removed at the end of the test.
class TempFolder
{
public:
    TempFolder() : m_path(CreateTempFolder() + "/") {}
    ~TempFolder() { (void)DeleteFolderTree(m_path); }
    std::string operator/(const std::string& name) const { return m_path + name; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline void SetModificationTime(const std::string& path, time_t when)
{
    const struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

inline std::string StoredTimeOf(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return "";
    return FormatCatalogueFileTime(st.st_mtime);
}

inline int64_t SizeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

// The sqlite3 shell's output for the statements, run on the file; fails the test on an error.
inline std::string Sqlite3(const std::string& file, const std::vector<std::string>& statements)
{
    QProcess process;
    QStringList arguments = {QString::fromStdString(file)};
    for (const std::string& s : statements) arguments << QString::fromStdString(s);
    process.start("sqlite3", arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().toStdString();
}

// A thumbnail-sized byte image with every byte value, escapes included.
inline std::vector<uint8_t> SampleThumbnail(int seed = 0)
{
    std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x27, 1, 39};
    for (int i = 0; i < 600; ++i) bytes.push_back(uint8_t(i * 7 + seed));
    bytes.push_back(0xFF);
    bytes.push_back(0xD9);
    return bytes;
}

// The whole file as bytes; empty when it cannot be read.
inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whether anything (a dangling link too) has that name.
inline bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A small camera picture: a 64 x 48 JPEG of its own colour with an EXIF block holding its date.
inline void WriteSmallCameraPicture(const std::string& path, int seed)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor((seed * 37) % 256, (seed * 91) % 256, (seed * 13) % 256));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "JPG", 90));
    const std::string bytes = jpeg.toStdString();
    WriteFile(path, bytes.substr(0, 2) + testsupport::ExifDateSegment("2024:05:17 10:00:00") +
                        bytes.substr(2));
}

// count small camera pictures named <prefix>NNN.jpg in the folder (made when missing); their
// paths are appended to made.
inline void WriteSmallCameraPictures(const std::string& folder, const std::string& prefix,
                                     int count, std::vector<std::string>& made)
{
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%03d.jpg", prefix.c_str(), i);
        made.push_back(folder + "/" + name);
        WriteSmallCameraPicture(made.back(), int(made.size()));
    }
}

// A tree of 250 small camera pictures in four folders (root 5, A 120, A/Deep 5, B 120) and a
// text file beside them; the pictures' paths.
inline std::vector<std::string> WriteSmallCameraTree(const std::string& root)
{
    std::vector<std::string> pictures;
    WriteSmallCameraPictures(root, "root", 5, pictures);
    WriteSmallCameraPictures(root + "/A", "a", 120, pictures);
    WriteSmallCameraPictures(root + "/A/Deep", "deep", 5, pictures);
    WriteSmallCameraPictures(root + "/B", "b", 120, pictures);
    WriteFile(root + "/notes.txt", "not a picture");
    return pictures;
}

// An old thumbnail archive for the import: a version-2 record with a format, a width and a comment.
inline std::vector<uint8_t> Record(const std::string& format, int width, const std::string& comment)
{
    uint8_t record[kOldArchiveRecordSize];
    InitOldArchiveRecord(record);
    std::memcpy(record + 1, format.data(), format.size());
    platform::Store32(record + 44, uint32_t(width), true);
    std::memcpy(record + 53, comment.data(), comment.size());
    return std::vector<uint8_t>(record, record + sizeof record);
}

inline std::string WriteArchive(const std::string& path,
                                const std::vector<testsupport::ArchiveEntrySpec>& entries)
{
    const std::vector<uint8_t> bytes = testsupport::BuildArchive(kOldArchiveHeader, entries);
    const std::string text(bytes.begin(), bytes.end());
    WriteFile(path, text);
    return text;
}

// n offline entries with a record each.
inline std::vector<testsupport::ArchiveEntrySpec> OfflineEntries(int n)
{
    std::vector<testsupport::ArchiveEntrySpec> entries;
    for (int i = 0; i < n; ++i)
        entries.push_back({"77:CARD:\\DCIM\\IMG_" + std::to_string(10000 + i) + ".JPG",
                           {},
                           Record("JPEG", i, ""),
                           100 + i});
    return entries;
}

// An opening's result with that outcome for the catalogue at path.
inline CCatalogueOpenResult OpenResult(CCatalogueOpenResult::Outcome outcome,
                                       const std::string& path)
{
    CCatalogueOpenResult result;
    result.outcome = outcome;
    result.path = path;
    return result;
}

// What a search found, in the order found, and how many rows or files it examined.
class CollectedResults : public ISearchResults
{
public:
    void BeginSearch() override {}
    void AddResult(const std::string& path) override { results.push_back(path); }
    void AddExamined(int n) override { examined += n; }
    void EndSearch() override {}
    bool IsStopRequested() const override { return false; }

    std::vector<std::string> results;
    int examined = 0;
};

// The program's catalogue at a temporary path, caching on; closed at the end.
class CatalogueAtTemporaryPath : public ::testing::Test
{
protected:
    void SetUp() override { SetCachingThumbnails(true, false); }
    void TearDown() override
    {
        CloseCatalogue();
        SetCachingThumbnails(true, false);
    }
    std::string Catalogue() const { return m_folder / "lumbra.db"; }
    std::string Rows(const std::string& statement)
    {
        CloseCatalogue();
        return Sqlite3(Catalogue(), {statement});
    }

    TempFolder m_folder;
};

}  // namespace catalogue_test
