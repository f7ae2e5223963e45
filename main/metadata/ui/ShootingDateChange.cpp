#include "main/metadata/ui/ShootingDateChange.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "framework/FileTimeKeeper.h"
#include "framework/OleDate.h"
#include "framework/TiffTags.h"
#include "main/core/AppLinks.h"
#include "main/metadata/ExifInfo.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;

int64_t WallClockSeconds(const ExifDateTime& date)
{
    return DaysFromCivil(date.year, date.month, date.day) * kSecondsPerDay + date.hour * 3600 +
           date.minute * 60 + date.second;
}

bool IsCameraDefaultDate(const ExifDateTime& date)
{
    return date.valid && date.year == 1980 && date.month == 1 && date.day == 1 && date.hour == 0 &&
           date.minute == 0 && date.second == 0;
}

// The EXIF capture date as stored, through the summary loader so that raw and movie files
// are read through their ".thm" companion.
bool ExifCaptureDate(const std::string& path, ExifDateTime& date)
{
    CExifInfo info;
    if (!info.Load(path, false, true)) return false;
    const auto found = info.ExifFile().FindTag(EXIF_IFD_EXIF, tifftags::kTagDateTimeOriginal);
    const ExifTagRecord* record = found.second;
    if (!record || record->data.empty()) return false;
    std::string text(record->data.begin(), record->data.end());
    if (const size_t end = text.find('\0'); end != std::string::npos) text.resize(end);
    return ParseExifDate(text, date) && date.valid;
}

timespec ToTimespec(std::time_t when)
{
    timespec result{};
    result.tv_sec = when;
    return result;
}

}  // namespace

int64_t WallClockDifference(const ExifDateTime& from, const ExifDateTime& to)
{
    return WallClockSeconds(to) - WallClockSeconds(from);
}

ExifDateTime AddWallClockSeconds(const ExifDateTime& date, int64_t seconds)
{
    if (!date.valid) return {};
    const int64_t total = WallClockSeconds(date) + seconds;
    int64_t days = total / kSecondsPerDay;
    int64_t rest = total % kSecondsPerDay;
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    return ExifDateTime::Make(static_cast<int>(year), month, day, static_cast<int>(rest / 3600),
                              static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
}

bool LocalDateToTime(const ExifDateTime& date, std::time_t& when)
{
    if (!date.valid) return false;
    std::tm parts{};
    parts.tm_year = date.year - 1900;
    parts.tm_mon = date.month - 1;
    parts.tm_mday = date.day;
    parts.tm_hour = date.hour;
    parts.tm_min = date.minute;
    parts.tm_sec = date.second;
    // Let the zone rules of that date decide whether daylight saving is in force.
    parts.tm_isdst = -1;
    const std::time_t result = std::mktime(&parts);
    if (result == static_cast<std::time_t>(-1) && parts.tm_year != 69) return false;
    when = result;
    return true;
}

ExifDateTime TimeToLocalDate(std::time_t when)
{
    std::tm parts{};
    if (!localtime_r(&when, &parts)) return {};
    return ExifDateTime::Make(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                              parts.tm_min, parts.tm_sec);
}

bool ReadShootingDate(const std::string& path, ExifDateTime& date)
{
    date = {};
    if (const auto& shared = GetAppLinks().readShootingDate) {
        OleDate value;
        std::tm parts{};
        if (!shared(path, value) || !value.ToParts(parts)) return false;
        date = ExifDateTime::Make(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                                  parts.tm_hour, parts.tm_min, parts.tm_sec);
        return date.valid;
    }
    if (ExifCaptureDate(path, date)) return true;
    date = {};
    CFileTimeKeeper times;
    if (!times.SetPath(path) || !times.IsValid()) return false;
    date = TimeToLocalDate(times.CreationTime().tv_sec);
    if (IsCameraDefaultDate(date)) date = TimeToLocalDate(times.ModificationTime().tv_sec);
    if (IsCameraDefaultDate(date)) date = {};
    return date.valid;
}

CShootingDateChange::CShootingDateChange(const DateChangeOptions& options,
                                         const ExifDateTime& reference, const ExifDateTime& newDate)
    : m_options(options), m_newDate(newDate)
{
    if (reference.valid && newDate.valid) m_difference = WallClockDifference(reference, newDate);
}

ExifDateTime CShootingDateChange::TargetFor(const ExifDateTime& current) const
{
    if (m_options.mode == DateChangeOptions::SetToNewDate) return m_newDate;
    return AddWallClockSeconds(current, m_difference);
}

DateChangeFileResult CShootingDateChange::ChangeFile(const std::string& path) const
{
    DateChangeFileResult result;
    ExifDateTime current;
    ReadShootingDate(path, current);

    // The times before anything is written; a file that cannot be examined is left alone.
    CFileTimeKeeper before(path);
    if (!before.IsValid()) {
        // Why, where the system can say (a picture that is gone, one behind a dangling link).
        struct stat info = {};
        if (::stat(path.c_str(), &info) != 0) result.error = errno;
        return result;
    }

    const ExifDateTime target = TargetFor(current);
    if (!target.valid) return result;

    result.outcome = DateChangeFileResult::TimesOnly;
    if (m_options.WritesExif()) {
        const std::string text = target.ToExifText();
        CExifInfo info;
        if (info.Load(path, false, true) && !info.ExifFile().IsReadOnly()) {
            CExifFile& exif = info.ExifFile();
            // Saving must keep the dates set here rather than stamp the time of the save.
            exif.SetUpdateDateTime(false);
            // A shift moves the dates a picture has; it gives none to a picture without them
            // (a scan without a digitized date keeps none). Setting puts the date in every
            // asked-for place.
            const bool shift = m_options.mode != DateChangeOptions::SetToNewDate;
            bool changes = false;
            const auto setDate = [&](bool wanted, int ifd, int tag) {
                if (!wanted || (shift && !std::as_const(exif).FindTag(ifd, tag).second)) return;
                exif.SetTextTag(ifd, tag, text);
                changes = true;
            };
            setDate(m_options.setDateTime, EXIF_IFD0, tifftags::kTagDateTime);
            setDate(m_options.setDateTimeOriginal, EXIF_IFD_EXIF, tifftags::kTagDateTimeOriginal);
            setDate(m_options.setDateTimeDigitized, EXIF_IFD_EXIF, tifftags::kTagDateTimeDigitized);
            if (changes) {
                if (!exif.Save()) {
                    // The picture is as it was; its times stay too, so that they do not claim
                    // a change that did not happen.
                    result.outcome = DateChangeFileResult::ExifFailed;
                    result.error = exif.SaveError();
                    return result;
                }
                result.exifWritten = true;
                result.outcome = DateChangeFileResult::Changed;
            }
        }
    }

    bool timesSet = true;
    if (m_options.setCreationTime || m_options.setModificationTime) {
        std::time_t when = 0;
        CFileTimeKeeper now(path);
        if (now.IsValid() && LocalDateToTime(target, when)) {
            // Only the modification time can be set here; the creation time is kept.
            const timespec creation =
                m_options.setCreationTime ? ToTimespec(when) : now.CreationTime();
            const timespec modification =
                m_options.setModificationTime ? ToTimespec(when) : before.ModificationTime();
            timesSet = CFileTimeKeeper::ApplyTimes(path, creation, modification);
        } else {
            timesSet = false;
        }
    }
    if (!m_options.setModificationTime) {
        // Saving the EXIF must not show as a change of the file.
        timesSet =
            CFileTimeKeeper::ApplyTimes(path, before.CreationTime(), before.ModificationTime()) &&
            timesSet;
    }
    if (!timesSet) result.outcome = DateChangeFileResult::TimesFailed;
    return result;
}
