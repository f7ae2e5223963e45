#include "main/browser/TipText.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "main/catalogue/CatalogueAccess.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"

namespace {

std::string LocalDateText(int year, int month, int day, int hour, int minute, int second)
{
    return QLocale::system()
        .toString(QDateTime(QDate(year, month, day), QTime(hour, minute, second)),
                  QLocale::ShortFormat)
        .toStdString();
}

// exiftool's answers for tags of a file, one value per tag in the order asked.
std::vector<std::string> ExifTool(const std::string& path, const QStringList& tags)
{
    QStringList arguments{"-s3", "-n"};
    for (const QString& tag : tags) arguments << "-" + tag;
    arguments << QString::fromStdString(path);
    QProcess tool;
    tool.start(QString::fromStdString(testsupport::ToolPath("exiftool")), arguments);
    EXPECT_TRUE(tool.waitForFinished(30000));
    std::vector<std::string> values;
    for (const QString& line : QString::fromUtf8(tool.readAllStandardOutput()).split('\n'))
        if (!line.isEmpty()) values.push_back(line.toStdString());
    EXPECT_EQ(values.size(), size_t(tags.size())) << path;
    values.resize(size_t(tags.size()));
    return values;
}

}  // namespace

// A real camera picture as the thumbnail pass catalogues it: name, dimensions, format, the
// capture date, the size in KB and every shooting value in the fixed order, checked against
// exiftool.
TEST(TipText, PictureWithFullShootingData)
{
    REQUIRE_TOOL("exiftool");
    const std::string fixture = testsupport::FixturePath("Canon.jpg");
    REQUIRE_FIXTURE(fixture);
    testsupport::EnglishTexts english;
    QTemporaryDir dir;
    const std::string path = dir.filePath("Canon.jpg").toStdString();
    ASSERT_TRUE(QFile::copy(QString::fromStdString(fixture), QString::fromStdString(path)));

    CThumbnail item(path, false);
    (void)item.LoadInfo();  // no catalogue row; the size and type come from the file
    ASSERT_NE(CatalogueFile(path, nullptr, &item.m_info), CatalogueFileResult::Failed);
    const TipItem tip = TipItemOf(item);
    const std::vector<std::string> lines = ComposeTipLines(tip, GatherTipFacts(tip, false));

    const std::vector<std::string> exif =
        ExifTool(path, {"ImageWidth", "ImageHeight", "DateTimeOriginal", "FileSize", "FocalLength",
                        "ExposureTime", "FNumber", "ISO"});
    int date[6] = {};
    ASSERT_EQ(std::sscanf(exif[2].c_str(), "%d:%d:%d %d:%d:%d", &date[0], &date[1], &date[2],
                          &date[3], &date[4], &date[5]),
              6);
    const long long bytes = std::stoll(exif[3]);
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[0], "Canon.jpg");
    EXPECT_EQ(lines[1], exif[0] + " x " + exif[1] + " pixels");
    EXPECT_EQ(lines[2], "JPEG Format");
    EXPECT_EQ(lines[3], LocalDateText(date[0], date[1], date[2], date[3], date[4], date[5]));
    EXPECT_EQ(lines[4], std::to_string((bytes + 512) / 1024) + " KB");
    const char* labels[] = {"Focal length", "Exposure time", "Exposure bias", "F-number",
                            "Aperture",     "White balance", "ISO",           "Flash"};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(lines[5 + i].rfind(std::string(labels[i]) + ": ", 0), 0u) << lines[5 + i];
    EXPECT_NE(lines[5].find(exif[4]), std::string::npos) << lines[5];
    EXPECT_EQ(lines[6], "Exposure time: " + exif[5]);
    EXPECT_NE(lines[8].find(exif[6]), std::string::npos) << lines[8];
    EXPECT_EQ(lines[11], "ISO: " + exif[7]);
    EXPECT_EQ(lines.size(), 13u);
}

// Shooting values that are empty leave out their line; the exposure time is simplified unless
// the "Clean Exposure Time" setting is off.
TEST(TipText, ShootingLinesOnlyForValuesGiven)
{
    testsupport::EnglishTexts english;
    TipItem tip;
    tip.path = "/pictures/IMG_0001.JPG";
    tip.kind = CThumbnail::kImage;
    tip.fileSize = 4096;
    tip.info.width = 3000;
    tip.info.height = 2000;
    tip.info.format = "JPEG";
    tip.info.capture = OleDate::FromParts(2024, 7, 14, 9, 30, 5);
    tip.info.expotime = "10/1250";
    tip.info.iso = "200";
    TipFacts facts;
    const std::vector<std::string> expected = {
        "IMG_0001.JPG", "3000 x 2000 pixels",   "JPEG Format", LocalDateText(2024, 7, 14, 9, 30, 5),
        "4 KB",         "Exposure time: 1/125", "ISO: 200"};
    EXPECT_EQ(ComposeTipLines(tip, facts), expected);
    facts.cleanExposureTime = false;
    EXPECT_EQ(ComposeTipLines(tip, facts)[5], "Exposure time: 10/1250");
}

// A picture the catalogue knows nothing about yet: its size and format come from its header,
// its size and date from the file's status.
TEST(TipText, PictureWithoutInformationReadsItsHeader)
{
    testsupport::EnglishTexts english;
    QTemporaryDir dir;
    const struct
    {
        const char* name;
        const char* qtFormat;
        const char* line;
    } cases[] = {
        {"plain.png", "PNG", "PNG Format"},
        {"plain.bmp", "BMP", "BMP Format"},
        {"plain.jpg", "JPEG", "JPEG Format"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.filePath(c.name).toStdString();
        QImage picture(37, 21, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        ASSERT_TRUE(picture.save(QString::fromStdString(path), c.qtFormat));
        TipItem tip;
        tip.path = path;
        tip.kind = CThumbnail::kImage;
        const std::vector<std::string> lines = ComposeTipLines(tip, GatherTipFacts(tip, false));
        ASSERT_EQ(lines.size(), 5u) << c.name;
        EXPECT_EQ(lines[0], c.name);
        EXPECT_EQ(lines[1], "37 x 21 pixels");
        EXPECT_EQ(lines[2], c.line);
        EXPECT_FALSE(lines[3].empty());  // the file's date
        EXPECT_EQ(lines[4], TipSizeText(int64_t(std::filesystem::file_size(path))));
    }
}

TEST(TipText, MovieShowsTypeSizeAndBigFileSize)
{
    testsupport::EnglishTexts english;
    TipItem tip;
    tip.path = "/videos/MVI_0042.MOV";
    tip.kind = CThumbnail::kVideo;
    tip.info.format = "QuickTime video";
    tip.info.width = 1920;
    tip.info.height = 1080;
    tip.info.modification = OleDate::FromParts(2023, 1, 2, 3, 4, 5);
    tip.info.focal = "50mm";  // shooting data is for pictures only
    tip.fileSize = 3 * (int64_t(1) << 30) + 700;
    const std::vector<std::string> expected = {"MVI_0042.MOV", "QuickTime video",
                                               "1920 x 1080 pixels",
                                               LocalDateText(2023, 1, 2, 3, 4, 5), "3145729 KB"};
    EXPECT_EQ(ComposeTipLines(tip, TipFacts()), expected);
}

// Kilobytes rounded to the nearest, 1 for any non-empty file, and sizes of 2 GiB and more
// (and beyond 2^31 KB) in full.
TEST(TipText, SizeInKilobytes)
{
    testsupport::EnglishTexts english;
    const struct
    {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 KB"},
        {1, "1 KB"},
        {511, "1 KB"},
        {1023, "1 KB"},
        {1536, "2 KB"},
        {2047, "2 KB"},
        {int64_t(1) << 31, "2097152 KB"},
        {(int64_t(1) << 32) + 1, "4194304 KB"},
        {int64_t(3) << 40, "3221225472 KB"},
    };
    for (const auto& c : cases) EXPECT_EQ(TipSizeText(c.bytes), c.text) << c.bytes;
}

// A file of 2 GiB and more whose item has no size yet: the size comes from the file's status in
// full (a sparse file, so nothing is written).
TEST(TipText, BigFileSizeReadFromTheDisk)
{
    testsupport::EnglishTexts english;
    QTemporaryDir dir;
    const std::string path = dir.filePath("disk.img").toStdString();
    std::filesystem::resize_file((std::ofstream(path), path), (int64_t(5) << 30) + 100);
    TipItem tip;
    tip.path = path;
    tip.kind = CThumbnail::kOtherFile;
    tip.info.format = "Disk image";
    const TipFacts facts = GatherTipFacts(tip, false);
    EXPECT_EQ(facts.diskSize, (int64_t(5) << 30) + 100);
    const std::vector<std::string> lines = ComposeTipLines(tip, facts);
    ASSERT_EQ(lines.size(), 4u);  // name, type, the file's date, size
    EXPECT_EQ(lines[0], "disk.img");
    EXPECT_EQ(lines[1], "Disk image");
    EXPECT_FALSE(lines[2].empty());
    EXPECT_EQ(lines[3], "5242880 KB");
}

// The status line's count text, whose wording is the status line's.
std::string ItemCount(int count) { return FormatResString(IDS_BROWSER_ITEM_COUNT, count); }

// A folder counts what it would show: its pictures and movies by "Show What", and its
// subfolders when folders are shown. A folder that cannot be listed gets no count at all
// rather than a count of 0; the parent item gets none either.
TEST(TipText, FolderCountsItsEntries)
{
    testsupport::EnglishTexts english;
    QTemporaryDir dir;
    const QString folder = dir.filePath("Holiday");
    ASSERT_TRUE(QDir().mkpath(folder + "/Day 1"));
    for (const char* name : {"a.jpg", "b.JPG", "notes.txt", "clip.mov"})
        std::ofstream((folder + "/" + name).toStdString()) << "x";

    TipItem tip;
    tip.path = folder.toStdString() + "/";
    tip.kind = CThumbnail::kFolder;
    tip.info.format = "Folder";
    tip.info.modification = OleDate::FromParts(2022, 5, 6, 7, 8, 9);
    const std::vector<std::string> expected = {"Holiday", "Folder",
                                               LocalDateText(2022, 5, 6, 7, 8, 9), ItemCount(4)};
    EXPECT_EQ(ComposeTipLines(tip, GatherTipFacts(tip, true)), expected);  // 3 files + 1 folder
    EXPECT_EQ(ComposeTipLines(tip, GatherTipFacts(tip, false)).back(), ItemCount(3));

    TipItem gone = tip;
    gone.path = dir.filePath("Removed/").toStdString();
    const std::vector<std::string> noCount = {"Removed", "Folder",
                                              LocalDateText(2022, 5, 6, 7, 8, 9)};
    EXPECT_EQ(ComposeTipLines(gone, GatherTipFacts(gone, true)), noCount);

    TipItem parent;
    parent.path = kParentItemPath;
    parent.kind = CThumbnail::kFolder;
    parent.parent = true;
    EXPECT_EQ(ComposeTipLines(parent, GatherTipFacts(parent, true)),
              std::vector<std::string>{".."});
}

// The whole text of an item of the list: a file that is no picture and has no type text yet
// gets its information loaded, and the item keeps it.
TEST(TipText, ComposeTipTextLoadsMissingInformation)
{
    testsupport::EnglishTexts english;
    QTemporaryDir dir;
    const std::string path = dir.filePath("notes.txt").toStdString();
    std::ofstream(path) << std::string(3000, 'x');
    CThumbnailList list;
    const CThumbnailList::Item item = list.Add(path, false);
    item->m_info = CThumbnailInfo();
    item->m_fileSize = 0;
    const std::string text = ComposeTipText(list, item, false);
    EXPECT_FALSE(item->m_info.format.empty());
    EXPECT_EQ(item->m_fileSize, 3000);
    const QStringList lines = QString::fromStdString(text).split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "notes.txt");
    EXPECT_EQ(lines[1].toStdString(), item->m_info.format);
    EXPECT_EQ(lines[3], "3 KB");
}
