#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/CatalogueOptions.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvSerializer.h"
#include "framework/QvArchiveFile.h"
#include "framework/QvLocalization.h"
#include "framework/VolumeKeys.h"
#include "framework/Worker.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/formats/QvLoaderJPEG.h"
#include "imaging/image/QvImageConvert.h"
#include "imaging/image/QvImageQt.h"
#include "main/core/FileThumbnails.h"
#include "main/catalogue/CatalogueDates.h"
#include "main/catalogue/CatalogueMessages.h"
#include "main/core/FileHelpers.h"
#include "main/core/OptionsWatcher.h"
#include "main/metadata/ExifInfo.h"
#include "platform/ByteReader.h"
#include "resources/TextIds.h"
#include "platform/FileOps.h"
#include "platform/FileContents.h"

namespace {

// An EXIF thumbnail serves as the stored thumbnail when its longer side reaches the grid's
// default display size; a smaller one would show blurred.
constexpr int kMinExifThumbnailSide = 128;
// The import commits its temporary catalogue after this many rows.
constexpr int kImportFlushEvery = 500;

// Tells the user, later on the UI thread, that the catalogue could not be written. Called
// under the catalogue's lock, perhaps on a worker: it only posts.
void TellWriteFailureLater(const std::string& path, int error, const std::string& reason)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [path, error, reason] {
            const std::string why = error == SQLITE_BUSY || error == SQLITE_LOCKED
                                        ? LoadResString(IDS_CATALOGUE_IN_USE)
                                        : reason;
            CatalogueMessages().Tell(nullptr,
                                     FormatResString(IDS_CATALOGUE_WRITE_FAILED, path, why));
        },
        Qt::QueuedConnection);
}

// The process's catalogue; its write failures reach the user.
struct CProcessCatalogue
{
    CProcessCatalogue() { database.SetWriteFailureHandler(TellWriteFailureLater); }
    CThumbnailDatabase database;
};

CThumbnailDatabase& Catalogue()
{
    static CProcessCatalogue catalogue;
    return catalogue.database;
}

// The windows' thread waits for another program's lock only briefly (UI thread).
void NoteWindowThread() { CppSQLiteDB::SetWindowThread(std::this_thread::get_id()); }

// The opening of the catalogue that waits for a lock in the background. Made after the
// catalogue, so that it ends before it at exit.
struct CBackgroundOpening
{
    ~CBackgroundOpening() { cancel = true; }
    // Stops the wait of a running opening.
    std::atomic<bool> cancel{false};
    // Declared last: its destructor joins the job, with cancel already raised.
    CWorker worker;
};

CBackgroundOpening& BackgroundOpening()
{
    (void)Catalogue();
    static CBackgroundOpening opening;
    return opening;
}

// Drops a background opening: nothing it found is taken over any more.
void CancelBackgroundOpening()
{
    CBackgroundOpening& opening = BackgroundOpening();
    if (!opening.worker.IsBusy()) return;
    opening.cancel = true;
    opening.worker.Cancel();
}

// The filling of the search table of a catalogue that an earlier version made, in the
// background after the opening. Made after the catalogue, so that it ends before it at exit.
struct CSearchTableFill
{
    CWorker worker;
};

CSearchTableFill& SearchTableFill()
{
    (void)Catalogue();
    static CSearchTableFill fill;
    return fill;
}

// Rows copied per step: the other threads wait for the catalogue at most one step, a few tens
// of milliseconds with the pages in the cache.
constexpr int kSearchFillRows = 256;
// How long the fill waits for a bulk job's writes to end before it looks again.
constexpr int kSearchFillWaitMs = 200;

void CancelSearchTableFill() { SearchTableFill().worker.Cancel(); }

// -1 until read from the settings.
std::atomic<int> g_caching{-1};

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Moves from to to unless something already has that name (errno EEXIST then).
bool CatalogueAccessRenameNoReplace(const std::string& from, const std::string& to)
{
    const int error = platform::RenameInto(from, to, false);
    errno = error;
    return error == 0;
}

// Removes an SQLite file with the companions it may have left.
void RemoveCatalogueFile(const std::string& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) unlink((path + suffix).c_str());
}

// Moves the old archive out of the catalogue's way; the name it now has, or empty.
std::string KeepArchiveAside(const std::string& path)
{
    for (int n = 1; n < 1000; ++n) {
        const std::string aside =
            n == 1 ? OldArchiveKeptAsidePath(path) : path + ".old-archive-" + std::to_string(n);
        if (CatalogueAccessRenameNoReplace(path, aside)) return aside;
        if (errno != EEXIST) return std::string();
    }
    return std::string();
}

bool IsSqliteFile(const std::string& path)
{
    // Opening through SQLite itself would create a missing file; the header text is enough.
    std::FILE* file = platform::OpenRegularFile(path);
    if (!file) return false;
    char head[16] = {};
    const bool ok = std::fread(head, 1, sizeof head, file) == sizeof head &&
                    std::memcmp(head, "SQLite format 3", 16) == 0;
    std::fclose(file);
    return ok;
}

// A catalogue of an older schema version, which Open would upgrade: read without writing or
// creating anything, and without waiting for a lock (a held file is no upgrade of ours).
bool IsOlderVersionCatalogue(const std::string& path)
{
    if (!IsSqliteFile(path)) return false;
    sqlite3* db = nullptr;
    bool older = false;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "select v from version;", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const int64_t version = sqlite3_column_int64(statement, 0);
            older = version < CThumbnailDatabase::kCurrentVersion;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return older;
}

// What a catalogue that was locked holds once the lock is gone.
enum class LockedCatalogue
{
    Older,   // an older version's, to be upgraded
    Other,   // anything else, which the opening judges
    Locked,  // still locked after the busy time-out, or the wait was cancelled
};

// Waits (up to the busy time-out, or until cancel is raised) until the catalogue at path can
// be read, and tells whether it is an older version's. Nothing is written.
LockedCatalogue WaitForLockedCatalogue(const std::string& path, const std::atomic<bool>& cancel)
{
    if (!IsSqliteFile(path)) return LockedCatalogue::Other;
    CppSQLiteDB probe;
    probe.setCancelFlag(&cancel);
    try {
        probe.open(path);
        const int64_t version = probe.execScalar("select v from version;");
        probe.close();
        return version < CThumbnailDatabase::kCurrentVersion ? LockedCatalogue::Older
                                                             : LockedCatalogue::Other;
    } catch (const CppSQLiteException& e) {
        probe.close();
        return e.errorCode() == SQLITE_BUSY || e.errorCode() == SQLITE_LOCKED
                   ? LockedCatalogue::Locked
                   : LockedCatalogue::Other;
    } catch (const std::exception&) {
        probe.close();
        return LockedCatalogue::Other;
    }
}

// Opens the catalogue at target; an older version's file is upgraded after the user chose
// what it keeps, the conversion running behind the installed messages' status window.
CCatalogueOpenResult OpenOrUpgrade(CThumbnailDatabase& catalogue, const std::string& target,
                                   QObject* parent, bool waitForLocks)
{
    if (!IsOlderVersionCatalogue(target)) return catalogue.Open(target, waitForLocks);
    const CCatalogueRebuildHooks saved = catalogue.GetRebuildHooks();
    CCatalogueRebuildHooks hooks = saved;
    // A caller that set its own answer keeps it.
    if (!hooks.askMigrateChoice) {
        const MigrateChoice choice = CatalogueMessages().AskUpgradeChoice(parent);
        hooks.askMigrateChoice = [choice] { return choice; };
        // A closed question converts nothing: the opening leaves the old file as it is, with no
        // status window of a conversion.
        if (choice == MigrateChoice::Cancelled) {
            catalogue.SetRebuildHooks(hooks);
            const CCatalogueOpenResult left = catalogue.Open(target, waitForLocks);
            catalogue.SetRebuildHooks(saved);
            return left;
        }
    }
    // Whether the answer was to keep nothing, which sets the old file aside by choice.
    bool declined = false;
    hooks.askMigrateChoice = [ask = hooks.askMigrateChoice, &declined] {
        const MigrateChoice choice = ask();
        declined = choice == MigrateChoice::Nothing;
        return choice;
    };
    // The status is the messages' own; the copy runs where RunUpgrade runs it.
    hooks.beginStatus = nullptr;
    hooks.endStatus = nullptr;
    CCatalogueOpenResult result;
    result.path = target;
    result.outcome = CCatalogueOpenResult::Failed;
    bool stopped = false;
    CatalogueMessages().RunUpgrade(parent, [&](const std::function<bool()>& cancelled) {
        CCatalogueRebuildHooks running = hooks;
        // A stop asked for ends the copy at the next row: the upgrade then fails, and Open keeps
        // the old file aside and starts an empty catalogue.
        running.pumpMessages = [&cancelled, &stopped, after = saved.pumpMessages] {
            if (after) after();
            if (cancelled()) {
                stopped = true;
                throw CppSQLiteException(SQLITE_INTERRUPT, "the upgrade was stopped");
            }
        };
        catalogue.SetRebuildHooks(running);
        result = catalogue.Open(target, waitForLocks);
    });
    catalogue.SetRebuildHooks(saved);
    // The user is told that the file was kept because of the stop or the answer, not because
    // it was damaged.
    const bool keptAside = result.outcome == CCatalogueOpenResult::KeptAside;
    result.upgradeStopped = stopped && keptAside;
    result.upgradeDeclined = declined && !stopped && keptAside;
    return result;
}

// libjpeg destination into a growing byte vector.
struct JpegMemoryDestination
{
    std::vector<uint8_t> bytes;
    unsigned char buffer[16384];
};

JpegMemoryDestination* DestinationOf(j_compress_ptr cinfo)
{
    return reinterpret_cast<JpegMemoryDestination*>(
        reinterpret_cast<CqvJpegDestination*>(cinfo->dest)->context);
}

void InitDestination(j_compress_ptr cinfo)
{
    JpegMemoryDestination* d = DestinationOf(cinfo);
    cinfo->dest->next_output_byte = d->buffer;
    cinfo->dest->free_in_buffer = sizeof d->buffer;
}

boolean EmptyDestination(j_compress_ptr cinfo)
{
    JpegMemoryDestination* d = DestinationOf(cinfo);
    d->bytes.insert(d->bytes.end(), d->buffer, d->buffer + sizeof d->buffer);
    cinfo->dest->next_output_byte = d->buffer;
    cinfo->dest->free_in_buffer = sizeof d->buffer;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    JpegMemoryDestination* d = DestinationOf(cinfo);
    d->bytes.insert(d->bytes.end(), d->buffer,
                    d->buffer + (sizeof d->buffer - cinfo->dest->free_in_buffer));
}

// The picture as JPEG at quality 90; empty when it cannot be encoded.
std::vector<uint8_t> EncodeThumbnail(const CqvImage& image)
{
    auto destination = std::make_unique<JpegMemoryDestination>();
    CqvSaverJPEG saver;
    saver.quality = 90;
    if (!saver.SaveToDestination(&image, InitDestination, EmptyDestination, TermDestination,
                                 reinterpret_cast<uintptr_t>(destination.get())))
        return {};
    return std::move(destination->bytes);
}

// Stored JPEG bytes decoded; null when they are no picture. Each call has its own decoder, so
// that threads never share decoder state; data that ends early gets an end-of-image marker.
std::unique_ptr<CqvImage> DecodeJpeg(const uint8_t* data, size_t size, int sizeHint = 0)
{
    if (size == 0) return nullptr;
    CqvJpegMemorySource source(data, size);
    CqvLoaderJPEG loader;
    std::unique_ptr<CqvImage> image = loader.LoadFromSource(source, sizeHint != 0, sizeHint);
    if (!image || !image->IsValid()) return nullptr;
    return image;
}

std::unique_ptr<CqvImage> DecodeJpeg(const std::vector<uint8_t>& bytes, int sizeHint = 0)
{
    return DecodeJpeg(bytes.data(), bytes.size(), sizeHint);
}

bool WriteRow(CThumbnailDatabase& catalogue, const std::string& path, int64_t size,
              const CqvImage* thumbnail, const CThumbnailInfo* info)
{
    std::vector<uint8_t> bytes;
    if (thumbnail) bytes = EncodeThumbnail(*thumbnail);
    return catalogue.AddFileData(path, size, bytes.data(), bytes.size(), info);
}

// A copy of the text field at offset, at most width bytes, up to its first zero byte.
std::string FieldText(const uint8_t* record, size_t offset, size_t width)
{
    const char* begin = reinterpret_cast<const char*>(record + offset);
    return std::string(begin, strnlen(begin, width));
}

OleDate FieldDate(const uint8_t* record, size_t offset)
{
    uint64_t bits = platform::Load64(record + offset, true);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    const uint32_t status = platform::Load32(record + offset + 8, true);
    return OleDate{value, status == 0 ? OleDate::Valid : OleDate::Invalid};
}

// Converts the offline entries of the old archive at path into a new catalogue at temporary.
// False when it was stopped or the new catalogue could not be made.
bool ImportArchive(const std::string& path, const std::string& temporary,
                   const CCatalogueImportHooks& hooks)
{
    CThumbnailDatabase target;
    target.Open(temporary);
    if (target.GetPath().empty()) return false;

    CqvArchiveFile archive(kOldArchiveHeader);
    if (!archive.Open(path) || !archive.ForceOpen()) {
        target.Close();
        return false;
    }
    std::set<std::string> names;
    archive.GetEntryNames(names);
    std::vector<std::string> kept;
    for (const std::string& name : names)
        if (IsVolumeKey(name)) kept.push_back(name);

    if (hooks.begin) hooks.begin(int(kept.size()));
    bool stopped = false;
    bool complete = true;
    int stored = 0;
    int done = 0;
    (void)target.SetAutoCommit(false);  // turning it off cannot fail
    for (const std::string& name : kept) {
        const int32_t size = archive.FindEntry(name);
        if (size != 0) {
            std::string thumbnailFile;
            uint8_t record[kOldArchiveRecordSize];
            InitOldArchiveRecord(record);
            const int read = ReadOldArchiveEntry(archive, name, thumbnailFile, record);
            CThumbnailInfo info;
            if (read & kOldEntryRecord) OldArchiveRecordToInfo(record, info);
            // Old keys separate folders with backslashes.
            std::string key = name;
            for (char& c : key)
                if (c == '\\') c = '/';
            if (read & kOldEntryFile)
                target.AddFile(thumbnailFile, key, size,
                               (read & kOldEntryRecord) ? &info : nullptr);
            else if (read & kOldEntryRecord)
                target.AddFileData(key, size, nullptr, 0, &info);
            if (read != 0 && ++stored % kImportFlushEvery == 0) {
                if (!target.SetAutoCommit(true)) complete = false;
                (void)target.SetAutoCommit(false);  // turning it off cannot fail
            }
            if (!thumbnailFile.empty()) unlink(thumbnailFile.c_str());
        }
        ++done;
        if (hooks.step && hooks.step(done) && (!hooks.confirmStop || hooks.confirmStop())) {
            stopped = true;
            break;
        }
    }
    // Rows lost on the way (a full disk) fail the import: the archive is then kept.
    if (!target.SetAutoCommit(true)) complete = false;
    archive.Close();
    target.Close();
    if (hooks.end) hooks.end();
    return !stopped && complete;
}

// The information of the file at path read from the file itself: type and dimensions from the
// loader's header, file times, and the shooting data of its EXIF block.
void ReadFileInfo(const std::string& path, const struct statx& status, CqvImageLoader& loader,
                  const CExifInfo* exif, CThumbnailInfo& info)
{
    const CqvImageHeader header = loader.ReadHeader(path);
    info.width = header.width;
    info.height = header.height;
    info.format = GetImageFormatName(header.fileFormat);
    info.modification = OleDate::FromLocalTime(status.stx_mtime.tv_sec);
    info.creation = (status.stx_mask & STATX_BTIME)
                        ? OleDate::FromLocalTime(status.stx_btime.tv_sec)
                        : info.modification;
    info.valid = true;
    if (!exif) return;
    const auto text = [](const ExifTagInfo* line, std::string& field) {
        if (line) field = line->value;
    };
    if (const ExifTagInfo* date = exif->DateTimeOriginal()) {
        std::string value = date->value;
        const size_t first = value.find_first_not_of(' ');
        const size_t last = value.find_last_not_of(' ');
        value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
        if (!value.empty() && value != "0000:00:00 00:00:00") {
            for (char& c : value)
                if (c == '-' || c == '/') c = ':';
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
            if (std::sscanf(value.c_str(), "%d:%d:%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) >= 3)
                info.capture = OleDate::FromParts(y, mo, d, h, mi, s);
        }
    }
    if (const ExifTagInfo* iso = exif->IsoSpeed()) {
        std::string value = iso->value;
        const size_t open = value.rfind('(');
        if (open != std::string::npos) {
            value = value.substr(open + 1);
            const size_t close = value.rfind(')');
            if (close != std::string::npos) value = value.substr(0, close);
        }
        info.iso = value;
    }
    if (const ExifTagInfo* flash = exif->Flash()) {
        const size_t cut = flash->value.rfind(';');
        info.flash = cut == std::string::npos ? flash->value : flash->value.substr(0, cut);
    }
    text(exif->FocalLength(), info.focal);
    text(exif->ExposureTime(), info.expotime);
    text(exif->ExposureBias(), info.expobias);
    text(exif->FNumber(), info.fnumber);
    text(exif->ApertureValue(), info.aperture);
    text(exif->LightSource(), info.wb);
    info.comment = exif->ExifFile().GetUserComment();
    info.thumbnail = exif->ExifFile().HasThumbnail();
}

// Whether a thumbnail of that shape may stand for a picture of that shape: the same
// orientation, and square only for square.
bool SameOrientation(int thumbWidth, int thumbHeight, int width, int height)
{
    if (width == 0 || height == 0) return true;
    if (width > height) return thumbWidth > thumbHeight;
    if (width < height) return thumbWidth < thumbHeight;
    return thumbWidth == thumbHeight;
}

// The picture fitted into side (the thumbnail size) as 8-bit colour (grey stays grey).
std::unique_ptr<CqvImage> FitThumbnail(std::unique_ptr<CqvImage> image,
                                       int side = kCatalogueThumbnailSize)
{
    if (!image) return nullptr;
    if (int64_t(image->width) * image->height > int64_t(side) * side &&
        (image->width > side || image->height > side)) {
        std::unique_ptr<CqvImage> fitted = image->FitInto(side, false, QV_RESIZE_BILINEAR);
        if (fitted) image = std::move(fitted);
    }
    const int format = image->PixelFormat();
    if (format != QV_PIXEL_COLOR8 && format != QV_PIXEL_GRAY8 &&
        !ConvertPixelFormat(&image, QV_PIXEL_COLOR8))
        return nullptr;
    return image;
}

// One loader per thread: the registry holds a decoder per format.
CqvImageLoader& ThreadLoader()
{
    thread_local CqvImageLoader loader;
    return loader;
}

// The EXIF thumbnail when it may stand for the picture (large enough, same orientation as the
// picture of width x height); else null.
std::unique_ptr<CqvImage> UsableExifThumbnail(const CExifInfo& exif, int width, int height)
{
    if (!exif.ExifFile().HasThumbnail()) return nullptr;
    std::unique_ptr<CqvImage> small = DecodeJpeg(exif.ExifFile().thumbnail);
    if (small && std::max(small->width, small->height) >= kMinExifThumbnailSide &&
        SameOrientation(small->width, small->height, width, height))
        return small;
    return nullptr;
}

}  // namespace

std::string GetThumbnailDatabasePath()
{
    const std::string fallback = GetAppDataFolder(true) + "lumbra.db";
    const std::string value = ReadOption(CatalogueOptions::kDatabase);
    return value.empty() ? fallback : value;
}

void SetThumbnailDatabasePath(const std::string& path)
{
    std::string setting = path;
    CqvSerializer settings;
    Bind(settings, CatalogueOptions::kDatabase, &setting);
    settings.Save();
}

CThumbnailDatabase& GetCatalogue() { return Catalogue(); }

bool IsCachingThumbnails()
{
    int on = g_caching.load();
    if (on < 0) {
        on = ReadOption(CatalogueOptions::kCacheThumbnails) ? 1 : 0;
        g_caching.store(on);
    }
    return on == 1;
}

void FollowCachingSetting()
{
    class CCachingWatcher : public COptionsWatcher
    {
    public:
        void OnOptionsChanged() override { g_caching.store(-1); }
        void OnSaveOptions() override {}
    };
    static CCachingWatcher watcher;
}

void SetCachingThumbnails(bool on, bool save)
{
    g_caching.store(on ? 1 : 0);
    if (!save) return;
    WriteOption(CatalogueOptions::kCacheThumbnails, on);
}

CThumbnailDatabase* GetThumbnailDatabase()
{
    if (!IsCachingThumbnails()) return nullptr;
    CThumbnailDatabase& catalogue = Catalogue();
    return catalogue.GetPath().empty() ? nullptr : &catalogue;
}

std::string OldArchiveKeptAsidePath(const std::string& catalogue)
{
    return catalogue + ".old-archive";
}

namespace {

CatalogueImport OpenCatalogueAt(const std::string& target, QObject* parent,
                                const CCatalogueImportHooks* hooks, std::string* keptAside,
                                CCatalogueOpenResult& opened, bool waitForLocks)
{
    NoteWindowThread();
    CancelBackgroundOpening();
    CancelSearchTableFill();
    CThumbnailDatabase& catalogue = Catalogue();
    catalogue.Close();
    if (keptAside) keptAside->clear();

    CatalogueImport result = CatalogueImport::None;
    bool isArchive = false;
    {
        CqvArchiveFile probe(kOldArchiveHeader);
        isArchive = probe.Open(target);
        probe.Close();
    }
    if (isArchive && !IsSqliteFile(target)) {
        const std::string temporary = FreeCatalogueTemporaryPath(target);
        const auto import = [&](const CCatalogueImportHooks& chosen) {
            return ImportArchive(target, temporary, chosen);
        };
        bool converted = !temporary.empty() &&
                         (hooks ? import(*hooks) : CatalogueMessages().RunImport(parent, import));
        std::string aside;
        if (converted) {
            // The archive goes out of the way first, so that a failure of the final rename
            // still finds it kept.
            aside = KeepArchiveAside(target);
            converted = !aside.empty() && CatalogueAccessRenameNoReplace(temporary, target);
            if (converted) {
                unlink(aside.c_str());
                aside.clear();
            }
        }
        if (!converted) {
            if (!temporary.empty()) RemoveCatalogueFile(temporary);
            if (aside.empty() && Exists(target)) aside = KeepArchiveAside(target);
        }
        result = converted ? CatalogueImport::Converted : CatalogueImport::KeptAside;
        if (keptAside) *keptAside = aside;
    }
    opened = OpenOrUpgrade(catalogue, target, parent, waitForLocks);
    StartSearchTableFill();
    return result;
}

}  // namespace

CatalogueImport OpenCatalogue(QObject* parent, const CCatalogueImportHooks* hooks,
                              const std::string& path, std::string* keptAside,
                              CCatalogueOpenResult* opened)
{
    const std::string target = path.empty() ? GetThumbnailDatabasePath() : path;
    CCatalogueOpenResult result;
    const CatalogueImport import = OpenCatalogueAt(target, parent, hooks, keptAside, result, true);
    if (!hooks) TellCatalogueOpenResult(parent, result);
    if (opened) *opened = result;
    return import;
}

bool OpenCatalogueForWindow(QObject* window, std::function<void()> adopted)
{
    const std::string target = GetThumbnailDatabasePath();
    // A first try that never waits: the usual catalogue, which nobody else holds, is open
    // before the window shows anything.
    CCatalogueOpenResult result;
    (void)OpenCatalogueAt(target, window, nullptr, nullptr, result, false);
    if (result.outcome != CCatalogueOpenResult::Locked) {
        TellCatalogueOpenResult(window, result);
        return result.IsOpen();
    }

    // Another program holds it: a job waits for the lock with its own connection, and the
    // catalogue takes that connection over on the UI thread, unless it was closed or opened
    // anew meanwhile (that cancels the job, and then nothing it posted runs).
    CBackgroundOpening& opening = BackgroundOpening();
    opening.cancel = false;
    QPointer<QObject> owner(window);
    // Without a window the application takes the result.
    QObject* receiver = window ? window : QCoreApplication::instance();
    opening.worker.Schedule(receiver, [target, owner, adopted = std::move(adopted),
                                       &opening](CWorker::CJobContext& context) {
        // An older version's catalogue is upgraded only after the user chose what it keeps,
        // with the upgrade's status window: once the lock is gone, the opening is made again
        // on the window's thread, as for a catalogue that nobody held.
        const LockedCatalogue held = WaitForLockedCatalogue(target, opening.cancel);
        if (context.IsCancelled()) return;
        if (held == LockedCatalogue::Older) {
            context.Post([owner, adopted] {
                if (OpenCatalogueForWindow(owner.data(), adopted) && owner && adopted) adopted();
            });
            return;
        }
        if (held == LockedCatalogue::Locked) {
            CCatalogueOpenResult locked;
            locked.path = target;
            locked.outcome = CCatalogueOpenResult::Locked;
            locked.error = SQLITE_BUSY;
            context.Post([owner, locked] { TellCatalogueOpenResult(owner, locked); });
            return;
        }
        auto staging = std::make_shared<CThumbnailDatabase>();
        staging->setCancelFlag(&opening.cancel);
        const CCatalogueOpenResult found = staging->Open(target);
        staging->setCancelFlag(nullptr);
        if (context.IsCancelled()) return;
        context.Post([staging, found, owner, adopted] {
            if (found.IsOpen()) {
                Catalogue().Adopt(*staging);
                StartSearchTableFill();
                if (owner && adopted) adopted();
            }
            TellCatalogueOpenResult(owner, found);
        });
    });
    return false;
}

bool WaitCatalogueOpening(int timeoutMs) { return BackgroundOpening().worker.Wait(timeoutMs); }

void TellCatalogueOpenResult(QObject* parent, const CCatalogueOpenResult& result)
{
    std::string text;
    switch (result.outcome) {
        case CCatalogueOpenResult::Opened:
            // A conversion that kept only some entries kept the old catalogue whole.
            if (result.asidePath.empty()) return;
            text = FormatResString(IDS_CATALOGUE_UPGRADE_KEPT_OLD, result.path, result.asidePath);
            break;
        case CCatalogueOpenResult::Created:
            return;
        case CCatalogueOpenResult::NotConverted:
            text = FormatResString(IDS_CATALOGUE_UPGRADE_CANCELLED, result.path);
            break;
        case CCatalogueOpenResult::KeptAside:
            text = FormatResString(result.upgradeStopped    ? IDS_CATALOGUE_UPGRADE_STOPPED
                                   : result.upgradeDeclined ? IDS_CATALOGUE_UPGRADE_DECLINED
                                                            : IDS_CATALOGUE_KEPT_ASIDE,
                                   result.path, result.asidePath);
            break;
        case CCatalogueOpenResult::Newer:
            text = FormatResString(IDS_CATALOGUE_NEWER, result.path);
            break;
        case CCatalogueOpenResult::Locked:
            text = FormatResString(IDS_CATALOGUE_LOCKED, result.path);
            break;
        case CCatalogueOpenResult::Failed:
            text = result.asidePath.empty()
                       ? FormatResString(IDS_CATALOGUE_OPEN_FAILED, result.path, result.reason)
                       : FormatResString(IDS_CATALOGUE_KEPT_ASIDE_NOT_MADE, result.path,
                                         result.asidePath, result.reason);
            break;
    }
    CatalogueMessages().Tell(parent, text);
}

void StartSearchTableFill()
{
    const CThumbnailDatabase& opened = Catalogue();
    if (opened.GetPath().empty() || opened.IsSearchTableReady()) return;
    CSearchTableFill& fill = SearchTableFill();
    fill.worker.Cancel();
    fill.worker.Schedule(
        QCoreApplication::instance(),
        [](CWorker::CJobContext& context) {
            CThumbnailDatabase& catalogue = Catalogue();
            const int total = catalogue.GetNumEntries();
            int done = 0;
            while (!context.IsCancelled()) {
                int copied = 0;
                switch (catalogue.FillSearchTable(kSearchFillRows, copied)) {
                    case CThumbnailDatabase::SearchFillStep::Finished:
                        context.ReportProgress(total, total);
                        return;
                    case CThumbnailDatabase::SearchFillStep::Failed:
                        // Closed, or not writable: the next opening tries again.
                        return;
                    case CThumbnailDatabase::SearchFillStep::Waiting:
                        std::this_thread::sleep_for(std::chrono::milliseconds(kSearchFillWaitMs));
                        break;
                    case CThumbnailDatabase::SearchFillStep::Copied:
                        done += copied;
                        // Rows written meanwhile may take the count past the first total.
                        context.ReportProgress(std::min(done, total), total);
                        break;
                }
            }
        },
        [](int done, int total) { CatalogueMessages().SearchTableProgress(done, total); });
}

bool WaitSearchTableFill(int timeoutMs) { return SearchTableFill().worker.Wait(timeoutMs); }

void CloseCatalogue()
{
    CancelBackgroundOpening();
    CancelSearchTableFill();
    Catalogue().Close();
}

bool ResetCatalogue(QObject* parent)
{
    ICatalogueMessages& messages = CatalogueMessages();
    if (!messages.AskDeleteCatalogue(parent)) return false;
    if (IsCachingThumbnails() && messages.AskStopCaching(parent)) SetCachingThumbnails(false, true);
    CThumbnailDatabase& catalogue = Catalogue();
    const std::string path = GetThumbnailDatabasePath();
    catalogue.Close();
    RemoveCatalogueFile(path);
    const bool deleted = !Exists(path);
    if (IsCachingThumbnails()) (void)OpenCatalogue(parent, nullptr, path);
    return deleted;
}

void BeginCatalogueBatch()
{
    if (CThumbnailDatabase* catalogue = GetThumbnailDatabase()) catalogue->SetAutoCommit(false);
}

bool EndCatalogueBatch()
{
    CThumbnailDatabase* catalogue = GetThumbnailDatabase();
    return catalogue && catalogue->SetAutoCommit(true);
}

int LoadCachedThumbnail(const std::string& path, QImage* thumbnail, CThumbnailInfo* info)
{
    return LoadCachedThumbnail(path, thumbnail, info, nullptr);
}

int LoadCachedThumbnail(const std::string& path, QImage* thumbnail, CThumbnailInfo* info,
                        QByteArray* jpeg)
{
    if (jpeg) jpeg->clear();
    if (thumbnail) *thumbnail = QImage();
    CThumbnailDatabase* catalogue = GetThumbnailDatabase();
    if (!catalogue) return 0;
    int result = 0;
    try {
        std::vector<uint8_t> bytes;
        // The information counts as found only when the row itself holds valid information.
        CThumbnailInfo read;
        if (info) {
            read = *info;
            read.valid = false;
        }
        if (thumbnail && info)
            bytes = catalogue->GetImageData(path, read);
        else if (thumbnail)
            bytes = catalogue->GetThumbnail(path);
        else if (info)
            (void)catalogue->GetFileInfo(GetVolumeKey(path), read);  // read.valid tells
        if (info && read.valid) {
            *info = read;
            result |= kCachedInfo;
        }
        if (thumbnail && !bytes.empty()) {
            if (std::unique_ptr<CqvImage> image = DecodeJpeg(bytes)) {
                *thumbnail = ToQImage(*image);
                if (!thumbnail->isNull()) {
                    result |= kCachedThumbnail;
                    if (jpeg)
                        *jpeg = QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                           qsizetype(bytes.size()));
                }
            }
        }
    } catch (const std::exception&) {
        return 0;
    }
    return result;
}

QImage DecodeCatalogueThumbnail(const QByteArray& jpeg)
{
    const std::unique_ptr<CqvImage> image =
        DecodeJpeg(reinterpret_cast<const uint8_t*>(jpeg.constData()), size_t(jpeg.size()));
    return image ? ToQImage(*image) : QImage();
}

bool StoreThumbnail(const std::string& path, const QImage* thumbnail, const CThumbnailInfo* info)
{
    CThumbnailDatabase* catalogue = GetThumbnailDatabase();
    if (!catalogue) return false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    std::unique_ptr<CqvImage> image;
    if (thumbnail && !thumbnail->isNull()) {
        image = Color8FromQImage(*thumbnail);
        if (!image) return false;
    }
    return WriteRow(*catalogue, path, int64_t(st.st_size), image.get(), info);
}

void InitOldArchiveRecord(uint8_t (&record)[kOldArchiveRecordSize])
{
    std::memset(record, 0, sizeof record);
    record[0] = kOldArchiveRecordVersion;
    platform::Store32(record + 20 + 8, 1, true);
    platform::Store32(record + 32 + 8, 1, true);
}

void OldArchiveRecordToInfo(const uint8_t (&record)[kOldArchiveRecordSize], CThumbnailInfo& info)
{
    info = CThumbnailInfo();
    info.valid = true;
    info.format = FieldText(record, 1, 16);
    info.creation = FieldDate(record, 20);
    info.modification = FieldDate(record, 32);
    info.width = int32_t(platform::Load32(record + 44, true));
    info.height = int32_t(platform::Load32(record + 48, true));
    info.thumbnail = record[52] != 0;
    info.comment = FieldText(record, 53, 128);
    info.focal = FieldText(record, 181, 16);
    info.expotime = FieldText(record, 197, 16);
    info.expobias = FieldText(record, 213, 16);
    info.aperture = FieldText(record, 229, 16);
    info.wb = FieldText(record, 245, 20);
    info.iso = FieldText(record, 265, 16);
    info.flash = FieldText(record, 281, 20);
}

int ReadOldArchiveEntry(CqvArchiveFile& archive, const std::string& name,
                        std::string& thumbnailFile, uint8_t (&record)[kOldArchiveRecordSize])
{
    int result = 0;
    thumbnailFile = archive.GetFile(name);
    if (!thumbnailFile.empty()) result |= kOldEntryFile;
    const std::vector<uint8_t> data = archive.GetData(name);
    if (data.empty()) return result;

    // The stored record may be short or long; only its own bytes are read.
    platform::ByteReader reader(data.data(), data.size());
    const uint8_t first = reader.U8();
    if (first == record[0]) {
        if (data.size() < kOldArchiveRecordSize) return result;
        std::memcpy(record, data.data(), kOldArchiveRecordSize);
        return result | kOldEntryRecord;
    }
    if (first != 1 && first <= 31) return result;

    // Field by field: (offset in the current record, width, offset in the old one).
    const bool versioned = first == 1;
    struct Field
    {
        size_t to, width, from1, from0;
        bool date;
    };
    static constexpr Field kFields[] = {
        {1, 16, 1, 0, false},       {20, 12, 20, 16, true},     {32, 12, 28, 24, true},
        {44, 4, 36, 32, false},     {48, 4, 40, 36, false},     {52, 1, 44, 40, false},
        {53, 128, 45, 41, false},   {181, 16, 173, 169, false}, {197, 16, 189, 185, false},
        {213, 16, 205, 201, false}, {229, 16, 221, 217, false}, {245, 20, 237, 233, false},
        {265, 16, 257, 253, false}, {281, 20, 273, 269, false},
    };
    uint8_t converted[kOldArchiveRecordSize];
    std::memcpy(converted, record, sizeof converted);
    for (const Field& f : kFields) {
        const size_t from = versioned ? f.from1 : f.from0;
        reader.Seek(from);
        if (f.date) {
            // The date value is taken and marked valid.
            const std::span<const uint8_t> value = reader.Bytes(8);
            if (!reader.ok()) return result;
            std::memcpy(converted + f.to, value.data(), 8);
            platform::Store32(converted + f.to + 8, 0, true);
            continue;
        }
        const std::span<const uint8_t> bytes = reader.Bytes(f.width);
        if (!reader.ok()) return result;
        std::memcpy(converted + f.to, bytes.data(), f.width);
        // Texts end within their field.
        if (f.width > 4) converted[f.to + f.width - 1] = 0;
    }
    std::memcpy(record, converted, sizeof converted);
    return result | kOldEntryRecord;
}

CatalogueFileResult CatalogueFile(const std::string& path, QImage* thumbnail, CThumbnailInfo* info)
{
    if (thumbnail) *thumbnail = QImage();
    struct statx status
    {
    };
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_SIZE | STATX_MTIME | STATX_BTIME, &status) != 0 ||
        !S_ISREG(status.stx_mode))
        return CatalogueFileResult::Failed;

    CThumbnailDatabase* catalogue = GetThumbnailDatabase();
    if (catalogue) {
        CThumbnailInfo cached;
        const std::vector<uint8_t> bytes = catalogue->GetImageData(path, cached);
        if (cached.valid && !bytes.empty()) {
            bool ok = true;
            if (thumbnail) {
                std::unique_ptr<CqvImage> image = DecodeJpeg(bytes);
                if (image) *thumbnail = ToQImage(*image);
                ok = image && !thumbnail->isNull();
            }
            if (ok) {
                if (info) *info = cached;
                return CatalogueFileResult::FromCatalogue;
            }
        }
    }

    CqvImageLoader& loader = ThreadLoader();
    CExifInfo exif;
    const bool hasExif = exif.Load(path);
    CThumbnailInfo read;
    ReadFileInfo(path, status, loader, hasExif ? &exif : nullptr, read);

    std::unique_ptr<CqvImage> image;
    const bool useExif = ReadOption(CatalogueOptions::kUseExifThumbnail);
    if (useExif && hasExif) image = UsableExifThumbnail(exif, read.width, read.height);
    if (!image) image = loader.Load(path, true, kCatalogueThumbnailSize);
    image = FitThumbnail(std::move(image));
    if (!image || read.width == 0 || read.height == 0) return CatalogueFileResult::Failed;

    if (thumbnail) *thumbnail = ToQImage(*image);
    if (info) *info = read;
    if (catalogue && WriteRow(*catalogue, path, int64_t(status.stx_size), image.get(), &read))
        return CatalogueFileResult::Built;
    return CatalogueFileResult::BuiltNotStored;
}

QImage BuildThumbnailFromFile(const std::string& path, int side, bool quick)
{
    if (side <= 0) side = kCatalogueThumbnailSize;
    // A movie has no pixels of its own for the picture loader: its ".thm" companion (the
    // camera's, or the frame the user chose) stands for it, or else a frame of it.
    if (IsVideoFile(path)) {
        std::unique_ptr<CqvImage> frame = LoadThumbnail(path, side, quick, 0);
        return frame ? ToQImage(*frame) : QImage();
    }
    CqvImageLoader& loader = ThreadLoader();
    std::unique_ptr<CqvImage> image;
    if (quick) {
        CExifInfo exif;
        if (exif.Load(path) && exif.ExifFile().HasThumbnail()) {
            const CqvImageHeader header = loader.ReadHeader(path);
            image = UsableExifThumbnail(exif, header.width, header.height);
        }
    }
    if (!image) image = loader.Load(path, true, side);
    image = FitThumbnail(std::move(image), side);
    return image ? ToQImage(*image) : QImage();
}
