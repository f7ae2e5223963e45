#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimeZone>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/ResourceUi.h"
#include "main/core/ui/ImageListCtrl.h"
#include "main/core/ui/MessageBox.h"
#include "main/metadata/ui/DateChangerDlg.h"
#include "main/metadata/ui/ShootingDateChange.h"
#include "framework/QvLocalization.h"
#include "resources/TextIds.h"
#include "testsupport/Ceilings.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/ScopedTimeZone.h"
#include "testsupport/ToolOutput.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;
using testsupport::JpegPictureData;
using testsupport::ReadWholeFile;
using testsupport::RunTool;
using testsupport::ScopedTimeZone;

namespace {

// Tag name → value as exiftool reads them, every group and duplicate included.
std::map<std::string, std::string> ExifToolTags(const std::string& path)
{
    const std::string text = RunTool(
        "exiftool", {"-a", "-G1", "-s", "-n", "-x", "System:all", QString::fromStdString(path)});
    std::map<std::string, std::string> tags;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        // "[Group]   Name   " becomes "[Group] Name".
        std::string name;
        for (char ch : line.substr(0, colon)) {
            if (ch == ' ' && (name.empty() || name.back() == ' ')) continue;
            name += ch;
        }
        while (!name.empty() && name.back() == ' ') name.pop_back();
        // Keep duplicates apart.
        std::string key = name;
        for (int n = 2; tags.count(key); ++n) key = name + "#" + std::to_string(n);
        tags[key] = line.substr(colon + 2);
    }
    return tags;
}

// The value of one tag of one group ("[ExifIFD]" and the like), or empty.
std::string Tag(const std::map<std::string, std::string>& tags, const std::string& name)
{
    const auto found = tags.find(name);
    return found == tags.end() ? std::string() : found->second;
}

bool IsChangedDate(const std::string& key)
{
    for (const char* name : {"DateTimeOriginal", "CreateDate", "ModifyDate"})
        if (key.size() >= std::strlen(name) &&
            key.compare(key.size() - std::strlen(name), std::strlen(name), name) == 0)
            return true;
    return false;
}

std::time_t ChangedFileTime(const std::string& path)
{
    struct stat st
    {
    };
    ::stat(path.c_str(), &st);
    return st.st_mtime;
}

// A copy of a fixture that may be written (the fixtures themselves are read-only).
void CopyWritable(const std::string& source, const std::string& path)
{
    fs::copy_file(source, path);
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
}

// An EXIF text moved by seconds, computed with Qt's calendar rather than ours.
std::string ShiftedText(const std::string& exifText, int64_t seconds)
{
    const QDateTime date =
        QDateTime::fromString(QString::fromStdString(exifText), "yyyy:MM:dd HH:mm:ss");
    QDateTime utc(date.date(), date.time(), QTimeZone::utc());
    return utc.addSecs(seconds).toString("yyyy:MM:dd HH:mm:ss").toStdString();
}

// The moment a local wall-clock text shows, by Qt's zone handling.
std::time_t LocalMoment(const std::string& exifText)
{
    const QDateTime date =
        QDateTime::fromString(QString::fromStdString(exifText), "yyyy:MM:dd HH:mm:ss");
    return static_cast<std::time_t>(
        QDateTime(date.date(), date.time(), Qt::LocalTime).toSecsSinceEpoch());
}

ExifDateTime Date(int y, int mo, int d, int h, int mi, int s)
{
    return ExifDateTime::Make(y, mo, d, h, mi, s);
}

}  // namespace

TEST(ShootingDateChange, WallClockShiftIsCalendarArithmetic)
{
    struct Case
    {
        ExifDateTime from, to;
        int64_t seconds;
    };
    const Case cases[] = {
        // One year (not a leap year) plus 2 h 30 min.
        {Date(2005, 1, 1, 10, 0, 0), Date(2006, 1, 1, 12, 30, 0), 365 * 86400 + 9000},
        // Across 29 February.
        {Date(2008, 2, 28, 23, 0, 0), Date(2008, 3, 1, 1, 0, 0), 26 * 3600},
        // Backwards over a year's end.
        {Date(2001, 1, 1, 0, 0, 5), Date(2000, 12, 31, 23, 59, 55), -10},
        // A whole century with its leap days (2000 is one, 1900 is not).
        {Date(1899, 12, 30, 0, 0, 0), Date(2000, 3, 1, 0, 0, 0), 36586LL * 86400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.ToExifText() + " -> " + c.to.ToExifText());
        EXPECT_EQ(WallClockDifference(c.from, c.to), c.seconds);
        EXPECT_EQ(AddWallClockSeconds(c.from, c.seconds).ToExifText(), c.to.ToExifText());
        EXPECT_EQ(AddWallClockSeconds(c.to, -c.seconds).ToExifText(), c.from.ToExifText());
    }
    // A result outside the calendar the dates allow is invalid, not wrapped.
    EXPECT_FALSE(AddWallClockSeconds(Date(9999, 12, 31, 23, 59, 59), 1).valid);
    EXPECT_FALSE(AddWallClockSeconds(ExifDateTime{}, 1).valid);
}

// File times come from the zone rules of the date itself, including both daylight-saving
// changes of zones on either side of the Atlantic (which change on different Sundays).
TEST(ShootingDateChange, FileTimesFollowTheZoneRulesOfTheDate)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    struct Case
    {
        const char* zone;
        ExifDateTime local;
        int64_t utcOffset;  // seconds east of UTC in force on that date
    };
    const Case cases[] = {
        {"Europe/Berlin", Date(2021, 3, 27, 12, 0, 0), 3600},
        {"Europe/Berlin", Date(2021, 3, 28, 1, 30, 0), 3600},
        {"Europe/Berlin", Date(2021, 3, 28, 3, 30, 0), 7200},
        {"Europe/Berlin", Date(2021, 10, 30, 12, 0, 0), 7200},
        {"Europe/Berlin", Date(2021, 10, 31, 12, 0, 0), 3600},
        {"America/New_York", Date(2021, 3, 13, 12, 0, 0), -5 * 3600},
        {"America/New_York", Date(2021, 3, 14, 12, 0, 0), -4 * 3600},
        {"America/New_York", Date(2021, 11, 6, 12, 0, 0), -4 * 3600},
        {"America/New_York", Date(2021, 11, 7, 12, 0, 0), -5 * 3600},
        // Before the United States moved their rule in 2007: first Sunday of April.
        {"America/New_York", Date(2006, 3, 26, 12, 0, 0), -5 * 3600},
        {"America/New_York", Date(2006, 4, 2, 12, 0, 0), -4 * 3600},
    };
    QTemporaryDir folder;
    const std::string path = folder.filePath("Canon.jpg").toStdString();
    CopyWritable(testsupport::FixturePath("Canon.jpg"), path);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.local.ToExifText());
        ScopedTimeZone zone(c.zone);
        const int64_t utc = WallClockDifference(Date(1970, 1, 1, 0, 0, 0), c.local) - c.utcOffset;
        std::time_t when = 0;
        ASSERT_TRUE(LocalDateToTime(c.local, when));
        EXPECT_EQ(when, utc);
        EXPECT_EQ(TimeToLocalDate(when).ToExifText(), c.local.ToExifText());

        // The same through a change of a real file: mode "set" puts the date on it.
        DateChangeOptions options;
        options.mode = DateChangeOptions::SetToNewDate;
        const CShootingDateChange change(options, c.local, c.local);
        EXPECT_EQ(change.ChangeFile(path).outcome, DateChangeFileResult::Changed);
        EXPECT_EQ(ChangedFileTime(path), utc);
    }
}

class DateChangerDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("exiftool");
        REQUIRE_TOOL("jpegtran");
    }

    // Copies fixtures into the work folder; returns their paths in the order given.
    std::vector<std::string> CopyFixtures(const std::vector<std::string>& names)
    {
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            const std::string source = testsupport::FixturePath(name);
            if (!fs::exists(source)) {
                ADD_FAILURE() << "fixture missing: " << source;
                continue;
            }
            const std::string path = m_folder.filePath(QString::fromStdString(name)).toStdString();
            CopyWritable(source, path);
            // Old file times, so that a change is seen.
            const std::time_t old = 1000000000;
            const timespec times[2] = {{old, 0}, {old, 0}};
            ::utimensat(AT_FDCWD, path.c_str(), times, 0);
            paths.push_back(path);
        }
        return paths;
    }

    // Selects the picture at index, sets the new date and time, sets the mode and the check
    // boxes, and presses OK the way the user does.
    static void RunDialog(CChangeDateDlg& dialog, int index, const QDateTime& newDate, int mode,
                          const std::map<int, bool>& boxes = {})
    {
        dialog.OnTimer();
        auto* list = FindControl<CImageListCtrl>(&dialog, IDC_CHANGE_DATE_LIST);
        ASSERT_NE(list, nullptr);
        list->SelectItem(index);
        FindControl<QComboBox>(&dialog, IDC_CHANGE_DATE_MODE)->setCurrentIndex(mode);
        FindControl<QDateEdit>(&dialog, IDC_CHANGE_DATE_NEW_DATE)->setDate(newDate.date());
        FindControl<QTimeEdit>(&dialog, IDC_CHANGE_DATE_NEW_TIME)->setTime(newDate.time());
        for (const auto& [id, on] : boxes) FindControl<QCheckBox>(&dialog, id)->setChecked(on);
        auto* ok = FindControl<QPushButton>(&dialog, IDOK);
        ASSERT_TRUE(ok->isEnabled());
        ok->click();
        // The pictures are changed by a job behind the progress window.
        ASSERT_TRUE(testsupport::SpinUntil([&] { return !dialog.IsChanging(); }, 30000));
    }

    testsupport::EnglishTexts m_english;
    ScopedTimeZone m_zone{"Europe/Berlin"};
    QTemporaryDir m_folder;
};

// A shift over a folder of real camera files: exactly the three EXIF dates move by the
// difference, everything else exiftool reads stays, the picture data stays byte for byte, and
// the file times show the new date. Read-only EXIF (raw) and pictures without EXIF only get
// their file times.
TEST_F(DateChangerDialog, ShiftOverAFolderOfCameraFiles)
{
    const std::vector<std::string> jpegs = {"Canon.jpg",    "Nikon.jpg", "Olympus.jpg",
                                            "FujiFilm.jpg", "Casio.jpg", "Apple.jpg"};
    std::vector<std::string> names = jpegs;
    names.push_back("Nikon.nef");
    names.push_back("PNG.png");
    const std::vector<std::string> paths = CopyFixtures(names);
    ASSERT_EQ(paths.size(), names.size());

    std::map<std::string, std::map<std::string, std::string>> tagsBefore;
    std::map<std::string, std::string> pixelsBefore, bytesBefore;
    for (const std::string& path : paths) {
        tagsBefore[path] = ExifToolTags(path);
        pixelsBefore[path] = JpegPictureData(path);
        bytesBefore[path] = ReadWholeFile(path);
    }

    // Canon.jpg shows 2003:12:04 06:46:52; it should show 2004:12:05 08:00:00.
    const int64_t difference = 367 * 86400 + 3600 + 13 * 60 + 8;
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    CChangeDateDlg dialog(nullptr, nullptr);
    dialog.SetFiles(paths);
    dialog.OnTimer();
    EXPECT_EQ(dialog.windowTitle(), "Change Shooting Date");
    EXPECT_EQ(FindControl<QComboBox>(&dialog, IDC_CHANGE_DATE_MODE)->itemText(1),
              "Set every date to the new date");
    // Clicking the picture shows its date in both pairs of pickers.
    EXPECT_EQ(FindControl<QDateEdit>(&dialog, IDC_CHANGE_DATE_REF_DATE)->date(),
              QDate(2003, 12, 4));
    EXPECT_EQ(FindControl<QTimeEdit>(&dialog, IDC_CHANGE_DATE_REF_TIME)->time(), QTime(6, 46, 52));
    EXPECT_EQ(FindControl<QDateEdit>(&dialog, IDC_CHANGE_DATE_NEW_DATE)->date(),
              QDate(2003, 12, 4));
    RunDialog(dialog, 0, QDateTime(QDate(2004, 12, 5), QTime(8, 0, 0)), 0);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.ChangedSomething());
    EXPECT_TRUE(messages.empty());

    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        SCOPED_TRACE(names[i]);
        const auto& before = tagsBefore[path];
        const auto after = ExifToolTags(path);
        const std::string original = Tag(before, "[ExifIFD] DateTimeOriginal");
        const bool isJpeg = i < jpegs.size();
        if (isJpeg) {
            const std::string expected = ShiftedText(original, difference);
            EXPECT_EQ(Tag(after, "[ExifIFD] DateTimeOriginal"), expected);
            EXPECT_EQ(Tag(after, "[ExifIFD] CreateDate"), expected);
            EXPECT_EQ(Tag(after, "[IFD0] ModifyDate"), expected);
            if (i == 0) {
                EXPECT_EQ(expected, "2004:12:05 08:00:00");
            }
            EXPECT_EQ(ChangedFileTime(path), LocalMoment(expected));
            EXPECT_EQ(JpegPictureData(path), pixelsBefore[path]);
            ASSERT_FALSE(pixelsBefore[path].empty());
            // Everything else exiftool reads is as it was.
            // Saving records the picture's true size (these fixtures are shrunk copies);
            // exiftool's composite values are worked out from such tags, not stored.
            EXPECT_EQ(Tag(after, "[ExifIFD] ExifImageWidth"), Tag(after, "[File] ImageWidth"));
            EXPECT_EQ(Tag(after, "[ExifIFD] ExifImageHeight"), Tag(after, "[File] ImageHeight"));
            const auto isExpectedChange = [](const std::string& key) {
                return IsChangedDate(key) || key.rfind("[Composite]", 0) == 0 ||
                       key == "[ExifIFD] ExifImageWidth" || key == "[ExifIFD] ExifImageHeight";
            };
            for (const auto& [key, value] : before) {
                if (isExpectedChange(key)) continue;
                EXPECT_EQ(Tag(after, key), value) << key;
            }
            for (const auto& [key, value] : after) {
                if (isExpectedChange(key)) continue;
                EXPECT_TRUE(before.count(key)) << "new: " << key;
            }
        } else {
            // Raw EXIF is never rewritten, a picture without EXIF gets none.
            EXPECT_EQ(ReadWholeFile(path), bytesBefore[path]);
            if (!original.empty()) {
                EXPECT_EQ(ChangedFileTime(path), LocalMoment(ShiftedText(original, difference)));
            } else {
                EXPECT_NE(ChangedFileTime(path), 1000000000);
            }
        }
    }
}

// The mode and the check boxes decide which dates change.
TEST_F(DateChangerDialog, ModeAndBoxesChooseTheDates)
{
    struct Case
    {
        const char* name;
        int mode;
        std::map<int, bool> boxes;
        // Expected after the run: DateTimeOriginal, CreateDate, ModifyDate; mtime changes.
        const char* original;
        const char* digitized;
        const char* dateTime;
        bool timesChange;
    };
    const Case cases[] = {
        {"set every date",
         1,
         {},
         "2010:07:01 09:15:00",
         "2010:07:01 09:15:00",
         "2010:07:01 09:15:00",
         true},
        {"only the date taken",
         0,
         {{IDC_CHANGE_DATE_DIGITIZED, false},
          {IDC_CHANGE_DATE_DATETIME, false},
          {IDC_CHANGE_DATE_CREATION, false},
          {IDC_CHANGE_DATE_MODIFICATION, false}},
         // Canon.jpg 2003:12:04 06:46:52 clicked, new 2010:07:01 09:15:00; Nikon.jpg moves
         // by the same amount.
         nullptr,
         "2001:08:01 12:57:23",
         "2001:08:01 12:57:23",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const std::vector<std::string> sources = {"Canon.jpg", "Nikon.jpg"};
        std::vector<std::string> paths;
        for (const std::string& name : sources) {
            const std::string path = folder.filePath(QString::fromStdString(name)).toStdString();
            CopyWritable(testsupport::FixturePath(name), path);
            const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
            ::utimensat(AT_FDCWD, path.c_str(), times, 0);
            paths.push_back(path);
        }
        CChangeDateDlg dialog(nullptr, nullptr);
        dialog.SetFiles(paths);
        RunDialog(dialog, 0, QDateTime(QDate(2010, 7, 1), QTime(9, 15, 0)), c.mode, c.boxes);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);

        const std::string nikon = paths[1];
        const auto after = ExifToolTags(nikon);
        const int64_t difference =
            WallClockDifference(Date(2003, 12, 4, 6, 46, 52), Date(2010, 7, 1, 9, 15, 0));
        const std::string original =
            c.original ? c.original : ShiftedText("2001:08:01 12:57:23", difference);
        EXPECT_EQ(Tag(after, "[ExifIFD] DateTimeOriginal"), original);
        EXPECT_EQ(Tag(after, "[ExifIFD] CreateDate"), c.digitized);
        EXPECT_EQ(Tag(after, "[IFD0] ModifyDate"), c.dateTime);
        if (c.timesChange) {
            EXPECT_EQ(ChangedFileTime(nikon), LocalMoment(original));
        } else {
            EXPECT_EQ(ChangedFileTime(nikon), 1000000000);
        }
    }
}

// A shift moves only the dates a picture has: one without a digitized or modification date
// keeps none, one without any date is not rewritten at all. Setting the date puts it in every
// place asked for.
TEST_F(DateChangerDialog, ShiftGivesNoDatesToPicturesWithoutThem)
{
    const std::vector<std::string> paths =
        CopyFixtures({"Canon.jpg", "Nikon.jpg", "Olympus.jpg", "Casio.jpg"});
    ASSERT_EQ(paths.size(), 4u);
    // Nikon.jpg keeps only the date taken; Olympus.jpg has no date left.
    RunTool("exiftool", {"-overwrite_original", "-ExifIFD:CreateDate=", "-IFD0:ModifyDate=",
                         QString::fromStdString(paths[1])});
    RunTool("exiftool",
            {"-overwrite_original", "-ExifIFD:DateTimeOriginal=", "-ExifIFD:CreateDate=",
             "-IFD0:ModifyDate=", QString::fromStdString(paths[2])});
    // Casio.jpg keeps only the modification date.
    RunTool("exiftool", {"-overwrite_original", "-ExifIFD:DateTimeOriginal=",
                         "-ExifIFD:CreateDate=", QString::fromStdString(paths[3])});
    for (const std::string& path : paths) {
        const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    ASSERT_EQ(Tag(ExifToolTags(paths[1]), "[ExifIFD] CreateDate"), "");
    ASSERT_EQ(Tag(ExifToolTags(paths[2]), "[ExifIFD] DateTimeOriginal"), "");
    const std::string noDatesBefore = ReadWholeFile(paths[2]);
    const std::string casioBefore = Tag(ExifToolTags(paths[3]), "[IFD0] ModifyDate");
    ASSERT_FALSE(casioBefore.empty());

    struct Case
    {
        int mode;
        const char* name;
    };
    for (const Case c : {Case{DateChangeOptions::ShiftByDifference, "shift"},
                         Case{DateChangeOptions::SetToNewDate, "set"}}) {
        SCOPED_TRACE(c.name);
        CChangeDateDlg dialog(nullptr, nullptr);
        dialog.SetFiles(paths);
        // Canon.jpg shows 2003:12:04 06:46:52; it should show one day later.
        RunDialog(dialog, 0, QDateTime(QDate(2003, 12, 5), QTime(6, 46, 52)), c.mode);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const auto canon = ExifToolTags(paths[0]);
        const auto nikon = ExifToolTags(paths[1]);
        const auto noDates = ExifToolTags(paths[2]);
        const auto casio = ExifToolTags(paths[3]);
        if (c.mode == DateChangeOptions::ShiftByDifference) {
            EXPECT_EQ(Tag(canon, "[ExifIFD] CreateDate"), "2003:12:05 06:46:52");
            EXPECT_EQ(Tag(nikon, "[ExifIFD] DateTimeOriginal"), "2001:08:02 12:57:23");
            EXPECT_EQ(Tag(nikon, "[ExifIFD] CreateDate"), "");
            EXPECT_EQ(Tag(nikon, "[IFD0] ModifyDate"), "");
            EXPECT_TRUE(ReadWholeFile(paths[2]) == noDatesBefore)
                << "a picture without dates was rewritten";
            EXPECT_EQ(Tag(casio, "[ExifIFD] DateTimeOriginal"), "");
            EXPECT_EQ(Tag(casio, "[ExifIFD] CreateDate"), "");
            EXPECT_NE(Tag(casio, "[IFD0] ModifyDate"), casioBefore);
            // The file times move all the same.
            EXPECT_NE(ChangedFileTime(paths[2]), 1000000000);
        } else {
            for (const auto* tags : {&canon, &nikon, &noDates, &casio})
                for (const char* key :
                     {"[ExifIFD] DateTimeOriginal", "[ExifIFD] CreateDate", "[IFD0] ModifyDate"})
                    EXPECT_EQ(Tag(*tags, key), "2003:12:05 06:46:52") << key;
        }
    }
}

// A picture that cannot be written is named, the others are still written, and the one that
// failed is left exactly as it was, times included.
TEST_F(DateChangerDialog, UnwritablePictureIsNamedAndOthersAreWritten)
{
    const std::vector<std::string> paths =
        CopyFixtures({"Canon.jpg", "ExifTool.jpg", "Nikon.jpg", "Olympus.jpg"});
    ASSERT_EQ(paths.size(), 4u);
    const std::string bigBefore = ReadWholeFile(paths[1]);
    // A read-only picture is not rewritten either.
    fs::permissions(paths[3], fs::perms::all, fs::perm_options::remove);
    fs::permissions(paths[3], fs::perms::owner_read, fs::perm_options::add);
    const std::string readOnlyBefore = ReadWholeFile(paths[3]);
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    CChangeDateDlg dialog(nullptr, nullptr);
    dialog.SetFiles(paths);
    {
        // ExifTool.jpg is larger than this; the other two fit.
        testsupport::FileSizeLimit limit(16000);
        RunDialog(dialog, 0, QDateTime(QDate(2004, 12, 4), QTime(6, 46, 52)), 0);
    }
    ASSERT_EQ(messages.size(), 1u);
    // Each with the cause: the file-size limit, and the read-only attribute.
    EXPECT_NE(messages[0].find("ExifTool.jpg: " + std::string(std::strerror(EFBIG))),
              std::string::npos)
        << messages[0];
    EXPECT_NE(messages[0].find("Olympus.jpg: " + std::string(std::strerror(EACCES))),
              std::string::npos)
        << messages[0];
    EXPECT_EQ(ReadWholeFile(paths[3]), readOnlyBefore);
    EXPECT_EQ(ChangedFileTime(paths[3]), 1000000000);
    EXPECT_EQ(messages[0].find("Canon.jpg"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[0].find("Nikon.jpg"), std::string::npos) << messages[0];
    EXPECT_TRUE(dialog.ChangedSomething());
    EXPECT_EQ(ReadWholeFile(paths[1]), bigBefore);
    EXPECT_EQ(ChangedFileTime(paths[1]), 1000000000);
    EXPECT_EQ(Tag(ExifToolTags(paths[0]), "[ExifIFD] DateTimeOriginal"), "2004:12:04 06:46:52");
    // A shift of 366 days (2004 is a leap year).
    EXPECT_EQ(Tag(ExifToolTags(paths[2]), "[ExifIFD] DateTimeOriginal"), "2002:08:02 12:57:23");
}

// The entry the browser calls: modal over the owner, true only when something was written.
TEST_F(DateChangerDialog, EntryReportsWhetherAnythingWasWritten)
{
    const std::vector<std::string> paths = CopyFixtures({"ExifTool.jpg"});
    ASSERT_EQ(paths.size(), 1u);
    const std::string before = ReadWholeFile(paths[0]);
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    struct Case
    {
        rlim_t limit;
        bool written;
    };
    for (const Case c : {Case{1000, false}, Case{RLIM_INFINITY, true}}) {
        SCOPED_TRACE(c.written);
        messages.clear();
        ModalDialogDriver driver({[](QWidget* window) {
            auto* dialog = qobject_cast<CChangeDateDlg*>(window);
            if (!dialog) return false;
            dialog->OnTimer();
            FindControl<QDateEdit>(dialog, IDC_CHANGE_DATE_NEW_DATE)->setDate(QDate(2020, 1, 2));
            QMetaObject::invokeMethod(FindControl<QPushButton>(dialog, IDOK), "click",
                                      Qt::QueuedConnection);
            return true;
        }});
        bool result = false;
        {
            testsupport::FileSizeLimit limit(c.limit);
            result = ChangeShootingDates(nullptr, paths);
        }
        EXPECT_EQ(result, c.written);
        EXPECT_EQ(messages.size(), c.written ? 0u : 1u);
        EXPECT_EQ(ReadWholeFile(paths[0]) == before, !c.written);
    }

    // With nothing selected there is no date to start from, and OK stays disabled.
    CChangeDateDlg empty(nullptr, nullptr);
    empty.OnTimer();
    EXPECT_FALSE(FindControl<QPushButton>(&empty, IDOK)->isEnabled());
    EXPECT_FALSE(FindControl<QDateEdit>(&empty, IDC_CHANGE_DATE_NEW_DATE)->isEnabled());
}

// OK starts a job and returns; Cancel in the progress window stops it after the picture in
// hand, within a second: every picture is changed whole or not at all, the last ones are left,
// and the changer stays open.
TEST_F(DateChangerDialog, CancelInProgressStopsAndKeepsTheDialogOpen)
{
    std::vector<std::string> paths = CopyFixtures({"Canon.jpg"});
    ASSERT_EQ(paths.size(), 1u);
    for (int i = 1; i < 20; ++i) {
        const std::string copy =
            m_folder.filePath(QString("copy%1.jpg").arg(i, 2, 10, QChar('0'))).toStdString();
        fs::copy_file(paths.front(), copy);
        const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ::utimensat(AT_FDCWD, copy.c_str(), times, 0);
        paths.push_back(copy);
    }
    const std::string before = ReadWholeFile(paths.back());
    CChangeDateDlg dialog(nullptr, nullptr);
    dialog.SetFiles(paths);
    dialog.OnTimer();
    FindControl<CImageListCtrl>(&dialog, IDC_CHANGE_DATE_LIST)->SelectItem(0);
    FindControl<QDateEdit>(&dialog, IDC_CHANGE_DATE_NEW_DATE)->setDate(QDate(2004, 12, 4));
    FindControl<QPushButton>(&dialog, IDOK)->click();
    ASSERT_TRUE(dialog.IsChanging());

    QPushButton* cancel = nullptr;
    for (QDialog* window : dialog.findChildren<QDialog*>())
        if (window->isVisible()) cancel = FindControl<QPushButton>(window, IDCANCEL);
    ASSERT_NE(cancel, nullptr);
    testsupport::Click(cancel, cancel->rect().center());
    EXPECT_TRUE(testsupport::SpinUntil([&] { return !dialog.IsChanging(); },
                                       testsupport::kAtOnceCeilingMs));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_EQ(ReadWholeFile(paths.back()), before);
    EXPECT_EQ(ChangedFileTime(paths.back()), 1000000000);
    for (const std::string& path : paths) {
        const std::string date = Tag(ExifToolTags(path), "[ExifIFD] DateTimeOriginal");
        EXPECT_TRUE(date.rfind("2004:12:04", 0) == 0 || ReadWholeFile(path) == before) << path;
    }
}

// Linux cannot set a file's creation time: the box is off, cannot be ticked and says why.
TEST_F(DateChangerDialog, TheCreationTimeBoxIsOffAndSaysWhy)
{
    testsupport::EnglishTexts english;
    CChangeDateDlg dialog(nullptr, nullptr);
    auto* box = FindControl<QCheckBox>(&dialog, IDC_CHANGE_DATE_CREATION);
    ASSERT_NE(box, nullptr);
    dialog.show();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(box->toolTip().toStdString(), LoadResString(IDS_DATE_CHANGE_NO_CREATION_TIME));
    box->click();  // a disabled box ignores the click
    EXPECT_FALSE(box->isChecked());
    dialog.reject();
}
