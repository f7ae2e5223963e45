// The program's way to its catalogue "lumbra.db": where the file lies, the one catalogue object
// of the process, reading a cached thumbnail back and storing a new one, bulk brackets, the
// conversion of the old thumbnail archive when the catalogue is opened, the reset command, and
// the cataloguing of one file the way the browser's thumbnail grid does it.
//
// The catalogue object is process-wide and lives here until the browser window takes it over.
// Every function may be called from any thread unless it says otherwise; the catalogue's own
// lock orders the operations.
//
// The windows that own messages are passed as objects (widgets, or null): the user hears
// through the installed catalogue messages (CatalogueMessages.h).
#pragma once

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <functional>
#include <string>

#include "main/catalogue/ThumbnailDatabase.h"
#include "main/catalogue/ThumbnailInfo.h"

class CqvArchiveFile;
class QObject;

// The header text that marks the old thumbnail archive at the catalogue's path.
inline constexpr const char* kOldArchiveHeader = "lumbra archive 1.0";
// The longest side of a thumbnail the grid builds, in pixels (the default thumbnail size).
inline constexpr int kCatalogueThumbnailSize = 256;

// The catalogue file's path: "Image Browser"/"Thumbnail Database" (read, never written), or
// "lumbra.db" in the shared data folder when that is empty.
[[nodiscard]] std::string GetThumbnailDatabasePath();
// Stores where the catalogue lies (after it was moved).
void SetThumbnailDatabasePath(const std::string& path);

// The catalogue object, whether or not caching is on and whether or not it is open (the
// folder tree and the maintenance dialogs use it for offline volumes and listings).
[[nodiscard]] CThumbnailDatabase& GetCatalogue();

// The catalogue object while it is open and "Image Browser"/"Cache Thumbnails" is on; else
// null.
[[nodiscard]] CThumbnailDatabase* GetThumbnailDatabase();

// Whether thumbnails are cached ("Image Browser"/"Cache Thumbnails", default on); read from
// the settings at first use.
[[nodiscard]] bool IsCachingThumbnails();
// Changes the switch; save writes it to the settings as well.
void SetCachingThumbnails(bool on, bool save);
// From now on the switch is read again from the settings whenever the preferences close with
// OK, so it follows the preferences also while no browser window is open. The application
// calls it once at start-up.
void FollowCachingSetting();

// How the old-archive import shows its progress; every hook may be empty. They are called on
// the thread the import runs on. Without hooks at all (OpenCatalogue's default) the installed
// catalogue messages run the import (CatalogueMessages().RunImport): the program's adapter
// runs it in the background behind a progress window.
struct CCatalogueImportHooks
{
    // Before the first entry: the number of entries to convert.
    std::function<void(int total)> begin;
    // After each entry (done counts from 1); true when the user asked to cancel.
    std::function<bool(int done)> step;
    // After a cancel request: true stops the import, false goes on.
    std::function<bool()> confirmStop;
    // After the last entry, or after a stop.
    std::function<void()> end;
};

// What happened to an old archive found at the catalogue's path.
enum class CatalogueImport
{
    None,       // no old archive there (nothing, a catalogue, another file)
    Converted,  // its offline entries are in the new catalogue and the archive is gone
    // Cancelled or failed: the archive was kept aside (OldArchiveKeptAsidePath) and a new,
    // empty catalogue opened in its place.
    KeptAside,
};

// Opens the catalogue at GetThumbnailDatabasePath (or at path when given), converting an old
// thumbnail archive found there first. With hooks the import runs on the calling thread;
// without them through the installed catalogue messages (UI thread), parent owning its progress
// window. Closes a catalogue that is open. keptAside receives the name the old archive was kept
// under (empty when it was not), opened what the opening found. Without hooks the user is told when
// the catalogue was kept aside or could not be opened (TellCatalogueOpenResult).
CatalogueImport OpenCatalogue(QObject* parent = nullptr,
                              const CCatalogueImportHooks* hooks = nullptr,
                              const std::string& path = std::string(),
                              std::string* keptAside = nullptr,
                              CCatalogueOpenResult* opened = nullptr);
// The opening of the catalogue for a window (UI thread), which never waits for a lock: it opens
// the catalogue as OpenCatalogue does when nothing holds it locked; when another program holds
// it, the window goes on without it while a background job waits for the lock (up to the busy
// time-out), then the catalogue opens, or the user is told that it stays locked. True when the
// catalogue was opened at once. adopted runs on the UI thread when a background opening made the
// catalogue open and the window is still there: what the window showed meanwhile was never
// catalogued, so it passes over it again.
bool OpenCatalogueForWindow(QObject* window, std::function<void()> adopted = {});
// Waits (UI thread: with the window's events going on) until a background opening has ended,
// at most timeoutMs (negative: no limit); true when none is left.
bool WaitCatalogueOpening(int timeoutMs = -1);
// Tells the user (parent: the message's owner) what went wrong when the catalogue was opened:
// kept aside, newer, locked or failed. Nothing for a catalogue opened or made.
void TellCatalogueOpenResult(QObject* parent, const CCatalogueOpenResult& result);
// A catalogue that an earlier version made gets its search table filled in the background
// once it is open (the openings start it): the rows are copied a few hundred at a time, each
// step under the catalogue's lock, and the installed catalogue messages hear the progress
// (SearchTableProgress). Until it ends the search reads the rows themselves, with the same
// answers, only slower; a kill on the way loses nothing. Nothing happens when the catalogue is
// closed or its search table filled already.
void StartSearchTableFill();
// Waits (UI thread: with the window's events going on) until the filling has ended, at most
// timeoutMs (negative: no limit); true when none is left.
bool WaitSearchTableFill(int timeoutMs = -1);
// Closes the catalogue and drops a background opening; GetThumbnailDatabase answers null until
// it is opened again.
void CloseCatalogue();
// Where a cancelled or failed import keeps the old archive: "<path>.old-archive", or
// "<path>.old-archive-<n>" (n from 2) when that name is taken. An existing file is never
// replaced.
[[nodiscard]] std::string OldArchiveKeptAsidePath(const std::string& catalogue);

// The reset command (UI thread): asks whether to delete the catalogue (5035) and, while
// caching is on, whether to switch caching off (5038); then closes the catalogue, deletes its
// file and opens a new empty one unless caching is now off. True when the file was deleted.
bool ResetCatalogue(QObject* parent);

// Bulk brackets: automatic commit off, and on again followed by a flush, so the writes in
// between are committed at once. Nothing happens while the catalogue is not available. The end
// is true when every row written in the bracket reached the file.
void BeginCatalogueBatch();
bool EndCatalogueBatch();

// Result bits of LoadCachedThumbnail.
enum : int
{
    kCachedThumbnail = 1,  // a thumbnail picture was decoded
    kCachedInfo = 2,       // the information was found
};

// The catalogue's thumbnail and/or information of the file at path (a path, or a volume key of
// an offline volume); either out pointer may be null. Returns kCachedThumbnail | kCachedInfo
// bits; 0 when caching is off, the row is missing or not up to date, or on any error.
int LoadCachedThumbnail(const std::string& path, QImage* thumbnail, CThumbnailInfo* info);
// The same; jpeg (when not null) receives the stored JPEG bytes the thumbnail was decoded from,
// so that a caller keeping thumbnails compressed need not encode them again (empty when no
// thumbnail was decoded).
int LoadCachedThumbnail(const std::string& path, QImage* thumbnail, CThumbnailInfo* info,
                        QByteArray* jpeg);
// Stored thumbnail bytes decoded exactly as LoadCachedThumbnail decodes them; null when they
// are no readable JPEG. Any thread.
[[nodiscard]] QImage DecodeCatalogueThumbnail(const QByteArray& jpeg);

// Writes the file's row: the thumbnail as JPEG at quality 90 (none: an empty thumbnail), the
// file's size and the information (none: no information). False, writing nothing, when
// caching is off, the volume has no usable key or the file cannot be examined.
bool StoreThumbnail(const std::string& path, const QImage* thumbnail, const CThumbnailInfo* info);

// Result bits of ReadOldArchiveEntry.
enum : int
{
    kOldEntryFile = 1,    // the thumbnail file was extracted into the out string
    kOldEntryRecord = 2,  // the record was filled
};
// Size of the old archive's picture record.
inline constexpr size_t kOldArchiveRecordSize = 304;
inline constexpr uint8_t kOldArchiveRecordVersion = 2;

// Reads one entry of the open old archive: its thumbnail extracted to a temporary file (the
// caller deletes it) and its picture record converted to the version that record[0] names (2).
// Older records (version 1, or unversioned: first byte above 31) are converted field by field,
// leaving the bytes they lack untouched; a record of another version is ignored.
int ReadOldArchiveEntry(CqvArchiveFile& archive, const std::string& name,
                        std::string& thumbnailFile, uint8_t (&record)[kOldArchiveRecordSize]);

// A new version-2 record: both dates not valid, every other field zero.
void InitOldArchiveRecord(uint8_t (&record)[kOldArchiveRecordSize]);
// The information of a version-2 record (no capture date, no fnumber).
void OldArchiveRecordToInfo(const uint8_t (&record)[kOldArchiveRecordSize], CThumbnailInfo& info);

// How CatalogueFile came by its result.
enum class CatalogueFileResult
{
    Failed,         // no regular file, unreadable, or no picture; nothing stored nor told
    FromCatalogue,  // the catalogue held an up-to-date row
    Built,          // made from the file and stored in the catalogue
    BuiltNotStored  // made from the file; caching is off or the row could not be written
};

// One file as the thumbnail grid catalogues it: the up-to-date row of the catalogue when there
// is one; otherwise its information read from the file (shooting data, times, size, picture
// dimensions) and its thumbnail (the EXIF thumbnail when it is large enough, else a scaled
// decode) fitted into kCatalogueThumbnailSize, both stored. Either out pointer may be null.
CatalogueFileResult CatalogueFile(const std::string& path, QImage* thumbnail, CThumbnailInfo* info);

// A thumbnail made from the file alone, fitted into side x side: with quick the EXIF
// thumbnail when it is large enough and shaped like the picture, else a scaled decode. Null
// when the file is no readable picture. Any thread.
[[nodiscard]] QImage BuildThumbnailFromFile(const std::string& path, int side, bool quick);
