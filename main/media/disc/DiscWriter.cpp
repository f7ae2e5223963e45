// The disc writer module: scans the drives, burns a list of files as one ISO 9660 session with
// Joliet and Rock Ridge names, adds a session to a disc or image file that holds one, and blanks
// rewritable discs. Everything runs on the caller's (worker) thread; libburn's own write thread
// is watched several times a second so that a stop request is carried out at once.
// The disc libraries' headers use the fixed-size integer types without including them.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "main/media/DiscModule.h"

namespace {

using namespace discmodule;
// libburn declares itself in a namespace of its own for C++.
using namespace burn;

constexpr int kBlock = 2048;
// The first 32 blocks of an image file: system area and volume descriptors, which point to the
// newest session's tree.
constexpr int kHeadBlocks = 32;
constexpr auto kPollStep = std::chrono::milliseconds(100);

// libburn keeps global state: one job at a time for the process.
std::mutex g_jobMutex;

bool Initialise(std::string& error)
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        ready = burn_initialize() == 1 && iso_init() >= 0;
        if (!ready) return;
        // Names come in UTF-8 whatever the locale, and Rock Ridge names are written so.
        (void)iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
        // Messages stay queued for the error texts; nothing goes to standard error.
        burn_msgs_set_severities(const_cast<char*>("ALL"), const_cast<char*>("NEVER"),
                                 const_cast<char*>("lumbra: "));
        iso_set_msgs_severities(const_cast<char*>("NEVER"), const_cast<char*>("NEVER"),
                                const_cast<char*>("lumbra: "));
    });
    if (!ready) error = "the disc libraries cannot be started";
    return ready;
}

// libburn's complaint with the system's reason when it gives one.
std::string Complaint(const char* message, int osErrno)
{
    std::string text = message;
    if (osErrno <= 0) return text;
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text + " (" + std::strerror(osErrno) + ")";
}

// The newest complaint of libburn since the last call, or fallback.
std::string BurnMessage(const std::string& fallback)
{
    std::string text;
    char message[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    int code = 0;
    int osErrno = 0;
    while (burn_msgs_obtain(const_cast<char*>("SORRY"), &code, message, &osErrno, severity) == 1)
        text = Complaint(message, osErrno);
    return text.empty() ? fallback : text;
}

// libburn's note that a write thread has ended and left the drive's job list.
constexpr int kWriteThreadEnded = 0x20178;

// After a write that failed or was stopped, libburn's write thread still tidies up for a while
// after the drive reports idle, and the next burn is refused until it has gone. Waits (at most
// a few seconds) for its end; the first complaint meanwhile (the cause rather than its
// consequences) goes to complaint.
void WaitForWriteThread(std::string& complaint)
{
    int sorry = 0;
    (void)burn_text_to_sev(const_cast<char*>("SORRY"), &sorry, 0);
    char message[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    int code = 0;
    int osErrno = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        while (burn_msgs_obtain(const_cast<char*>("ALL"), &code, message, &osErrno, severity) ==
               1) {
            if (code == kWriteThreadEnded) return;
            int level = 0;
            if (complaint.empty() && burn_text_to_sev(severity, &level, 0) > 0 && level >= sorry)
                complaint = Complaint(message, osErrno);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void ForgetBurnMessages() { (void)BurnMessage(std::string()); }

void CopyText(char* target, int size, const std::string& text)
{
    if (!target || size <= 0) return;
    std::snprintf(target, static_cast<size_t>(size), "%s", text.c_str());
}

// A drive held for one job, given back at the end.
class CGrabbedDrive
{
public:
    CGrabbedDrive() = default;
    CGrabbedDrive(const CGrabbedDrive&) = delete;
    CGrabbedDrive& operator=(const CGrabbedDrive&) = delete;
    ~CGrabbedDrive()
    {
        if (!m_info) return;
        burn_drive_release(m_info[0].drive, 0);
        burn_drive_info_free(m_info);
    }

    bool Grab(const char* address, std::string& error)
    {
        if (!address || !*address || std::strlen(address) >= BURN_DRIVE_ADR_LEN) {
            error = "no drive was chosen";
            return false;
        }
        char copy[BURN_DRIVE_ADR_LEN];
        std::snprintf(copy, sizeof copy, "%s", address);
        ForgetBurnMessages();
        if (burn_drive_scan_and_grab(&m_info, copy, 1) != 1 || !m_info) {
            m_info = nullptr;
            error = BurnMessage("the drive cannot be opened");
            return false;
        }
        return true;
    }

    burn_drive* Drive() const { return m_info[0].drive; }

private:
    burn_drive_info* m_info = nullptr;
};

// Waits while the drive holds no disc; false when the user stopped meanwhile.
bool WaitForDisc(burn_drive* drive, Listener& listener)
{
    if (burn_disc_get_status(drive) != BURN_DISC_EMPTY) return true;
    listener.WaitingForDisc(true);
    while (burn_disc_get_status(drive) == BURN_DISC_EMPTY) {
        if (listener.Stopped()) {
            listener.WaitingForDisc(false);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        (void)burn_drive_re_assess(drive, 0);
    }
    listener.WaitingForDisc(false);
    return true;
}

// Image files, DVD+RW, DVD-RAM, BD-RE and formatted DVD-RW are written anywhere; their
// sessions are added at an address and the head is rewritten to point to the newest one.
bool IsOverwriteable(burn_drive* drive)
{
    if (burn_drive_get_drive_role(drive) == 2) return true;
    int profile = 0;
    char name[80];
    if (burn_disc_get_profile(drive, &profile, name) != 1) return false;
    return profile == 0x12 || profile == 0x13 || profile == 0x1a || profile == 0x43;
}

// The path of an image file drive ("stdio:" and the path), or empty for a real drive.
std::string ImagePath(const char* address)
{
    constexpr char kPrefix[] = "stdio:";
    if (!address || std::strncmp(address, kPrefix, sizeof kPrefix - 1) != 0) return {};
    return address + sizeof kPrefix - 1;
}

// Whether the medium can be left open for a further session. Overwriteable media need no
// such state: their sessions are added at an address whatever was asked when they were
// written, and libburn refuses a multi-session write to them.
bool CanStayOpen(burn_drive* drive, bool overwriteable)
{
    if (overwriteable) return false;
    burn_multi_caps* caps = nullptr;
    const bool open = burn_disc_get_multi_caps(drive, BURN_WRITE_NONE, &caps, 0) > 0 && caps &&
                      caps->multi_session;
    if (caps) burn_disc_free_multi_caps(&caps);
    return open;
}

// Room for a session written from startByte on: what the medium has left and, for an image
// file, what its file system has (the file's own bytes from startByte on are reused); -1 when
// neither is known.
long long AvailableBytes(burn_drive* drive, burn_write_opts* options, const std::string& image,
                         off_t startByte)
{
    long long available = -1;
    const off_t medium = burn_disc_available_space(drive, options);
    if (medium > 0) available = medium;
    struct statvfs host = {};
    if (!image.empty() && statvfs(image.c_str(), &host) == 0) {
        struct stat info = {};
        long long room =
            static_cast<long long>(host.f_bavail) * static_cast<long long>(host.f_frsize);
        if (stat(image.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > startByte)
            room += info.st_size - startByte;
        available = available < 0 ? room : std::min(available, room);
    }
    return available;
}

// Waits for libburn's job on the drive to end, passing on progress and stop requests; true
// when the user stopped it.
bool WatchDrive(burn_drive* drive, Listener& listener, bool stoppable)
{
    burn_progress progress{};
    while (burn_drive_get_status(drive, nullptr) == BURN_DRIVE_SPAWNING)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool stopped = false;
    while (burn_drive_get_status(drive, &progress) != BURN_DRIVE_IDLE) {
        if (progress.sectors > 0)
            listener.Percent(static_cast<int>(100LL * progress.sector / progress.sectors));
        if (stoppable && !stopped && listener.Stopped()) {
            burn_drive_cancel(drive);
            stopped = true;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    return stopped;
}

int Erase(burn_drive* drive, Listener& listener, std::string& error)
{
    if (!burn_disc_erasable(drive)) {
        error = "the disc in the drive cannot be blanked";
        return kResultFailed;
    }
    listener.Phase(kPhaseErasing);
    ForgetBurnMessages();
    burn_disc_erase(drive, 1);
    // Blanking is handed to the drive whole; it cannot be interrupted safely.
    (void)WatchDrive(drive, listener, false);
    if (!burn_drive_wrote_well(drive)) {
        error = BurnMessage("blanking the disc failed");
        return kResultFailed;
    }
    (void)burn_drive_re_assess(drive, 0);
    return kResultDone;
}

// Reads the disc's blocks for libisofs when it imports the last session.
int OpenSource(IsoDataSource*) { return ISO_SUCCESS; }
int CloseSource(IsoDataSource*) { return ISO_SUCCESS; }
void FreeSource(IsoDataSource*) {}
int ReadSourceBlock(IsoDataSource* source, uint32_t lba, uint8_t* buffer)
{
    off_t count = 0;
    const int done =
        burn_read_data(static_cast<burn_drive*>(source->data), static_cast<off_t>(lba) * kBlock,
                       reinterpret_cast<char*>(buffer), kBlock, &count, 2);
    return done > 0 ? ISO_SUCCESS : static_cast<int>(ISO_DATA_SOURCE_FAILURE);
}

// The end of the ISO 9660 file system at the start of an overwriteable medium, in blocks, or 0
// when the medium holds none.
uint32_t ExistingImageBlocks(burn_drive* drive)
{
    char block[kBlock];
    off_t count = 0;
    if (burn_read_data(drive, 16LL * kBlock, block, kBlock, &count, 2 | 4) <= 0) return 0;
    if (block[0] != 1 || std::memcmp(block + 1, "CD001", 5) != 0) return 0;
    const auto* size = reinterpret_cast<const unsigned char*>(block + 80);
    return uint32_t(size[0]) | uint32_t(size[1]) << 8 | uint32_t(size[2]) << 16 |
           uint32_t(size[3]) << 24;
}

struct ImageDeleter
{
    void operator()(IsoImage* image) const { iso_image_unref(image); }
};
struct WriteOptsDeleter
{
    void operator()(IsoWriteOpts* options) const { iso_write_opts_free(options); }
};
struct BurnOptsDeleter
{
    void operator()(burn_write_opts* options) const { burn_write_opts_free(options); }
};
struct SourceDeleter
{
    void operator()(burn::burn_source* source) const { burn_source_free(source); }
};
struct DiscDeleter
{
    void operator()(burn_disc* disc) const { burn_disc_free(disc); }
};
struct SessionDeleter
{
    void operator()(burn_session* session) const { burn_session_free(session); }
};
struct TrackDeleter
{
    void operator()(burn_track* track) const { burn_track_free(track); }
};

std::string IsoError(const std::string& what, int code)
{
    return what + ": " + iso_error_to_msg(code);
}

// Replaces the image's tree with the one of the session that starts at startBlock.
bool ImportSession(IsoImage* image, burn_drive* drive, uint32_t startBlock, std::string& error)
{
    IsoReadOpts* readOptions = nullptr;
    if (iso_read_opts_new(&readOptions, 0) < 0) {
        error = "the last session cannot be read";
        return false;
    }
    iso_read_opts_set_start_block(readOptions, startBlock);
    // The imported files keep the source to read their bytes from when the session is
    // written; libisofs frees it with free() after its last reference.
    auto* source = static_cast<IsoDataSource*>(std::calloc(1, sizeof(IsoDataSource)));
    if (!source) {
        iso_read_opts_free(readOptions);
        error = "out of memory";
        return false;
    }
    source->refcount = 1;
    source->open = OpenSource;
    source->close = CloseSource;
    source->read_block = ReadSourceBlock;
    source->free_data = FreeSource;
    source->data = drive;
    IsoReadImageFeatures* features = nullptr;
    const int done = iso_image_import(image, source, readOptions, &features);
    iso_data_source_unref(source);
    iso_read_opts_free(readOptions);
    if (features) iso_read_image_features_destroy(features);
    if (done < 0) {
        error = IsoError("the last session on the disc cannot be read", done);
        return false;
    }
    return true;
}

int Burn(BurnJob& job, Listener& listener, std::string& error)
{
    listener.Phase(kPhaseOpening);
    CGrabbedDrive grabbed;
    if (!grabbed.Grab(job.driveAddress, error)) return kResultFailed;
    burn_drive* drive = grabbed.Drive();
    if (!WaitForDisc(drive, listener)) return kResultStopped;

    const bool overwriteable = IsOverwriteable(drive);
    burn_disc_status status = burn_disc_get_status(drive);
    if (!overwriteable && status != BURN_DISC_BLANK &&
        !(job.append && status == BURN_DISC_APPENDABLE)) {
        if (status != BURN_DISC_FULL && status != BURN_DISC_APPENDABLE) {
            error = "the disc in the drive cannot be written";
            return kResultFailed;
        }
        if (!burn_disc_erasable(drive)) {
            error = job.append ? "the disc in the drive is closed: nothing more can be added"
                               : "the disc in the drive is not blank";
            return kResultFailed;
        }
        if (!listener.AskEraseFirst()) return kResultStopped;
        const int erased = Erase(drive, listener, error);
        if (erased != kResultDone) return erased;
        status = burn_disc_get_status(drive);
    }

    IsoImage* rawImage = nullptr;
    if (iso_image_new(job.label, &rawImage) < 0) {
        error = "the disc's file system cannot be made";
        return kResultFailed;
    }
    const std::unique_ptr<IsoImage, ImageDeleter> image(rawImage);
    const std::unique_ptr<burn_write_opts, BurnOptsDeleter> burnOptions(burn_write_opts_new(drive));
    if (!burnOptions) {
        error = BurnMessage("the drive cannot be prepared for writing");
        return kResultFailed;
    }

    // Where the new session starts, in blocks; 0 for a blank disc or a new image.
    uint32_t sessionStart = 0;
    if (job.append) {
        listener.Phase(kPhaseReadingSession);
        if (overwriteable) {
            const uint32_t end = ExistingImageBlocks(drive);
            if (end > 0) {
                if (!ImportSession(image.get(), drive, 0, error)) return kResultFailed;
                // Sessions start on 64 KiB boundaries, as DVD media want their writes.
                sessionStart = (end + 31) / 32 * 32;
            }
        } else if (status == BURN_DISC_APPENDABLE) {
            int lastStart = 0;
            int lba = 0;
            int nextWritable = 0;
            if (burn_disc_get_msc1(drive, &lastStart) != 1 ||
                burn_disc_track_lba_nwa(drive, burnOptions.get(), 0, &lba, &nextWritable) != 1) {
                error = BurnMessage("the disc's last session cannot be found");
                return kResultFailed;
            }
            if (!ImportSession(image.get(), drive, static_cast<uint32_t>(lastStart), error))
                return kResultFailed;
            sessionStart = static_cast<uint32_t>(nextWritable);
        }
        // The imported session brings its own label; the new one replaces it.
        iso_image_set_volume_id(image.get(), job.label);
    }
    if (listener.Stopped()) return kResultStopped;

    IsoDir* root = iso_image_get_root(image.get());
    int burnt = 0;
    for (int i = 0; i < job.count; ++i) {
        // A file of the same name in an earlier session is replaced only when the user says so.
        IsoNode* old = nullptr;
        if (iso_dir_get_node(root, job.names[i], &old) == 1 && old) {
            const int answer = listener.AskReplace(job.names[i]);
            if (answer == kReplaceStop) return kResultStopped;
            if (answer != kReplaceFile) continue;
            (void)iso_node_remove(old);
        }
        ++burnt;
        const int added =
            iso_tree_add_new_node(image.get(), root, job.names[i], job.sources[i], nullptr);
        if (added < 0) {
            error = IsoError(std::string(job.sources[i]), added);
            return kResultFailed;
        }
    }
    // Every file stays as the disc has it: there is nothing to write.
    if (burnt == 0) return kResultStopped;

    IsoWriteOpts* rawWriteOptions = nullptr;
    if (iso_write_opts_new(&rawWriteOptions, 0) < 0) {
        error = "the disc's file system cannot be made";
        return kResultFailed;
    }
    const std::unique_ptr<IsoWriteOpts, WriteOptsDeleter> writeOptions(rawWriteOptions);
    // Level 3: files of 4 GiB and more are written in several extents.
    iso_write_opts_set_iso_level(rawWriteOptions, 3);
    iso_write_opts_set_rockridge(rawWriteOptions, 1);
    iso_write_opts_set_joliet(rawWriteOptions, 1);
    // Joliet names without the ";1" version, as other systems write and show them.
    iso_write_opts_set_omit_version_numbers(rawWriteOptions, 2);
    // The label stays as typed (case and blanks) in the ISO 9660 volume descriptor too.
    iso_write_opts_set_relaxed_vol_atts(rawWriteOptions, 1);
    std::vector<uint8_t> head;
    if (sessionStart > 0) {
        iso_write_opts_set_appendable(rawWriteOptions, 1);
        iso_write_opts_set_ms_block(rawWriteOptions, sessionStart);
        if (overwriteable) {
            head.assign(size_t(kHeadBlocks) * kBlock, 0);
            iso_write_opts_set_overwrite_buf(rawWriteOptions, head.data());
        }
    }
    ::burn_source* isoSource = nullptr;
    const int created = iso_image_create_burn_source(image.get(), rawWriteOptions, &isoSource);
    if (created < 0) {
        error = IsoError("the disc's file system cannot be made", created);
        return kResultFailed;
    }
    // libisofs names libburn's source structure outside libburn's namespace; it is the one
    // structure of the C interface.
    auto* rawImageSource = reinterpret_cast<burn::burn_source*>(isoSource);
    const std::unique_ptr<burn::burn_source, SourceDeleter> imageSource(rawImageSource);
    // A buffer between the file system's writer and the drive keeps the drive streaming.
    const std::unique_ptr<burn::burn_source, SourceDeleter> fifo(
        burn_fifo_source_new(rawImageSource, kBlock, 2048, 0));
    const std::unique_ptr<burn_track, TrackDeleter> track(burn_track_create());
    const std::unique_ptr<burn_session, SessionDeleter> session(burn_session_create());
    const std::unique_ptr<burn_disc, DiscDeleter> disc(burn_disc_create());
    if (!fifo || !track || !session || !disc) {
        error = "out of memory";
        return kResultFailed;
    }
    burn_track_define_data(track.get(), 0, 0, 1, BURN_MODE1);
    if (burn_track_set_source(track.get(), fifo.get()) != BURN_SOURCE_OK ||
        !burn_session_add_track(session.get(), track.get(), BURN_POS_END) ||
        !burn_disc_add_session(disc.get(), session.get(), BURN_POS_END)) {
        error = "the session cannot be put together";
        return kResultFailed;
    }

    burn_write_opts_set_perform_opc(burnOptions.get(), 0);
    // An unclosed disc stays open for further sessions, where the medium knows such a state.
    burn_write_opts_set_multi(burnOptions.get(),
                              !job.finalize && CanStayOpen(drive, overwriteable) ? 1 : 0);
    burn_write_opts_set_underrun_proof(burnOptions.get(), 1);
    const off_t startByte = overwriteable ? off_t(sessionStart) * kBlock : 0;
    if (overwriteable) burn_write_opts_set_start_byte(burnOptions.get(), startByte);

    // Nothing is written that the medium cannot hold: a session cut short by a full medium
    // would leave a head that names files whose bytes are missing.
    const std::string imagePath = ImagePath(job.driveAddress);
    const long long needed = rawImageSource->get_size(rawImageSource);
    const long long available = AvailableBytes(drive, burnOptions.get(), imagePath, startByte);
    if (available >= 0 && needed > available) {
        job.neededBytes = needed;
        job.availableBytes = available;
        return kResultNoSpace;
    }
    char reasons[BURN_REASONS_LEN] = {};
    if (burn_write_opts_auto_write_type(burnOptions.get(), disc.get(), reasons, 0) ==
        BURN_WRITE_NONE) {
        error = std::string("the disc cannot be written this way: ") + reasons;
        return kResultFailed;
    }
    if (listener.Stopped()) return kResultStopped;

    // An image file that gets a session behind its old one is cut back to its old length
    // when the session fails, so that it stays as it was.
    off_t oldImageSize = -1;
    struct stat imageInfo = {};
    if (overwriteable && sessionStart > 0 && !imagePath.empty() &&
        stat(imagePath.c_str(), &imageInfo) == 0 && S_ISREG(imageInfo.st_mode))
        oldImageSize = imageInfo.st_size;
    const auto restoreImage = [&] {
        if (oldImageSize >= 0) (void)truncate(imagePath.c_str(), oldImageSize);
    };

    listener.Phase(kPhaseWriting);
    listener.Percent(0);
    ForgetBurnMessages();
    burn_disc_write(burnOptions.get(), disc.get());
    const bool stopped = WatchDrive(drive, listener, true);
    if (stopped || !burn_drive_wrote_well(drive)) {
        // The file system's writer is told to stop too, so that libburn's thread ends soon.
        if (rawImageSource->version > 0 && rawImageSource->cancel)
            (void)rawImageSource->cancel(rawImageSource);
        std::string complaint;
        WaitForWriteThread(complaint);
        restoreImage();
        if (stopped) return kResultStopped;
        error = complaint.empty() ? "writing the disc failed" : complaint;
        return kResultFailed;
    }
    if (!head.empty()) {
        // The head now points to the new session, which holds the old files too.
        listener.Phase(kPhaseClosing);
        if (burn_random_access_write(drive, 0, reinterpret_cast<char*>(head.data()),
                                     static_cast<off_t>(head.size()), 1) <= 0) {
            error = BurnMessage("the new session cannot be made the disc's current one");
            return kResultFailed;
        }
    }
    listener.Percent(100);
    return kResultDone;
}

bool ScanDrives(void (*found)(void* user, const DriveEntry* drive), void* user, char* error,
                int errorSize)
{
    const std::lock_guard<std::mutex> lock(g_jobMutex);
    std::string reason;
    if (!Initialise(reason)) {
        CopyText(error, errorSize, reason);
        return false;
    }
    burn_drive_info* drives = nullptr;
    unsigned int count = 0;
    ForgetBurnMessages();
    // The scan runs in libburn's own thread; it is asked again until it has ended.
    int scanned = 0;
    while ((scanned = burn_drive_scan(&drives, &count)) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (scanned < 0) {
        CopyText(error, errorSize, BurnMessage("the drives cannot be listed"));
        return false;
    }
    for (unsigned int i = 0; i < count; ++i) {
        const burn_drive_info& info = drives[i];
        if (!(info.write_cdr || info.write_cdrw || info.write_dvdr || info.write_dvdram)) continue;
        DriveEntry entry{};
        if (burn_drive_get_adr(&drives[i], entry.address) <= 0) continue;
        const std::string name =
            std::string(info.vendor) + " " + info.product + " (" + entry.address + ")";
        CopyText(entry.name, sizeof entry.name, name);
        found(user, &entry);
    }
    burn_drive_info_free(drives);
    return true;
}

int RunBurn(BurnJob* job, Listener* listener, char* error, int errorSize)
{
    const std::lock_guard<std::mutex> lock(g_jobMutex);
    std::string reason;
    int result = kResultFailed;
    if (!job || !listener)
        reason = "nothing to burn";
    else if (Initialise(reason))
        result = Burn(*job, *listener, reason);
    CopyText(error, errorSize, reason);
    return result;
}

int RunErase(const char* driveAddress, Listener* listener, char* error, int errorSize)
{
    const std::lock_guard<std::mutex> lock(g_jobMutex);
    std::string reason;
    int result = kResultFailed;
    if (!listener) {
        reason = "nothing to blank";
    } else if (Initialise(reason)) {
        listener->Phase(kPhaseOpening);
        CGrabbedDrive grabbed;
        if (!grabbed.Grab(driveAddress, reason))
            result = kResultFailed;
        else if (!WaitForDisc(grabbed.Drive(), *listener))
            result = kResultStopped;
        else
            result = Erase(grabbed.Drive(), *listener, reason);
    }
    CopyText(error, errorSize, reason);
    return result;
}

constexpr Api kApi = {kApiVersion, ScanDrives, RunBurn, RunErase};

}  // namespace

extern "C" __attribute__((visibility("default"))) const Api* lumbra_disc_api() { return &kApi; }
