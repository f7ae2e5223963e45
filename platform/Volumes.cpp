/*
 * Lists the mounted file systems that sit on block devices and finds the one holding a given path,
 * with its label, serial and whether it is removable. The text of /proc/self/mountinfo is parsed
 * into entries, filtered, and turned into volumes by probing each device with libblkid, with
 * udisks2 and then the udev links as fallbacks. Results stay in a cache shared under a mutex and
 * are reused while the mount is the same. A second mutex guards a replaceable source for the list.
 * Waiting for a volume repeats the listing as the mount table changes or a short slice of time
 * ends.
 */
#include "platform/Volumes.h"

#include <blkid.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace platform {

namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Accepts a decimal number only when it fills the whole text: "8" passes, while "", "-8", "8x" and
// a value too large for unsigned fail. After a failure value may already hold the leading digits,
// so it must not be used.
bool ParseUnsigned(std::string_view text, unsigned& value)
{
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// The fields are views into line and live no longer than its text. A run of spaces yields no empty
// field.
std::vector<std::string_view> SplitSpaces(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < line.size()) {
        const size_t next = line.find(' ', pos);
        const size_t end = next == std::string_view::npos ? line.size() : next;
        if (end > pos) fields.push_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
    return fields;
}

// Reads through the stream to the end instead of asking for the size, because files in /proc and
// /sys do not report their real length. An unreadable file and an empty one both give an empty
// string.
std::string ReadSmallFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string SysfsDevicePath(unsigned major, unsigned minor)
{
    return "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
}

// udev encodes unsafe characters of link names as \xHH.
std::string DecodeUdevName(std::string_view name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // Both digits are checked first, so the conversion cannot throw, and an incomplete
        // sequence is copied as it stands. "My\x20Disk" becomes "My Disk".
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && IsHex(name[i + 2]) &&
            IsHex(name[i + 3])) {
            out += static_cast<char>(std::stoi(std::string(name.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

// The path to probe for the device major:minor: the mount source when it is that device, else
// the kernel's own name for it (a source like /dev/root names no file).
std::string DeviceFileFor(const MountEntry& entry)
{
    struct stat st
    {
    };
    // Comparing the device number matters because a path in /dev may by now name another device
    // than the one mounted.
    if (stat(entry.source.c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
        st.st_rdev == makedev(entry.major, entry.minor))
        return entry.source;
    // The kernel gives the name without its folder: for 8:1 a line DEVNAME=sda1 leads to
    // /dev/sda1. A name containing ".." is refused, so the result stays below /dev. Where sysfs
    // has no such device, as with the anonymous numbers of btrfs, the mount source is returned
    // after all.
    const std::string uevent = ReadSmallFile(SysfsDevicePath(entry.major, entry.minor) + "/uevent");
    std::istringstream lines(uevent);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("DEVNAME=", 0) == 0 && line.size() > 8 &&
            line.find("..") == std::string::npos)
            return "/dev/" + line.substr(8);
    }
    return entry.source;
}

// The name of the link in /dev/disk/<folder> that points at device, decoded; empty when none.
std::string UdevLinkFor(const std::string& folder, const std::string& device)
{
    std::error_code ec;
    // Both sides are resolved to their final file, as the links are relative and device may be a
    // link too, such as a /dev/mapper name.
    const auto target = std::filesystem::canonical(device, ec);
    if (ec) return {};
    for (std::filesystem::directory_iterator it("/dev/disk/" + folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        // A dangling link gets an error code of its own, so it is passed over without ending the
        // loop, which stops on ec.
        std::error_code linkEc;
        if (std::filesystem::canonical(it->path(), linkEc) == target && !linkEc)
            return DecodeUdevName(it->path().filename().string());
    }
    return {};
}

std::string FromDBusBytes(const QByteArray& bytes)
{
    // udisks2 sends paths as NUL-terminated byte strings.
    const qsizetype nul = bytes.indexOf('\0');
    return std::string(bytes.constData(), nul < 0 ? bytes.size() : nul);
}

std::vector<std::string> ByteStringList(const QVariant& value)
{
    std::vector<std::string> out;
    // A value fresh from the bus is still marshalled and has to be read element by element; one
    // that is already a list of byte arrays takes the other branch.
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = value.value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            QByteArray bytes;
            arg >> bytes;
            out.push_back(FromDBusBytes(bytes));
        }
        arg.endArray();
    } else {
        for (const QByteArray& bytes : value.value<QByteArrayList>())
            out.push_back(FromDBusBytes(bytes));
    }
    return out;
}

// What was found for one mount, stored under its mount point. It is reused while mount ID and
// device number both still match; the kernel may hand out an old mount ID again, so the ID alone
// would not do.
struct CachedVolume
{
    unsigned mountId = 0;
    Volume volume;
};

// Guards g_cache. It is not held while devices are probed.
std::mutex g_cacheMutex;
std::map<std::string, CachedVolume> g_cache;

// Builds the record of one mount from scratch, reading the device. The mount table supplies the
// place and type, the probe or its fallbacks the label and identifier.
Volume MakeVolume(const MountEntry& entry, const std::vector<UdisksBlock>& udisks)
{
    Volume volume;
    volume.mountPoint = entry.mountPoint;
    volume.device = entry.source;
    volume.fsType = entry.fsType;
    volume.root = entry.root;
    volume.major = entry.major;
    volume.minor = entry.minor;
    volume.removable = IsRemovableMount(entry, udisks);

    const std::string deviceFile = DeviceFileFor(entry);
    Volume probed;
    if (ProbeFileSystem(deviceFile, probed)) {
        volume.label = probed.label;
        volume.serialText = probed.serialText;
        // A FUSE mount (ntfs-3g, exfat-fuse) says only "fuseblk"; the probe knows better.
        if (volume.fsType == "fuseblk" && !probed.fsType.empty()) volume.fsType = probed.fsType;
    } else {
        // This user may not read the device: take what udisks2 or udev found as root.
        const uint64_t devNumber = makedev(entry.major, entry.minor);
        // The udisks2 blocks are matched by device number, not by name, since one device can have
        // several names. A match settles both label and identifier, even if they are empty; the
        // udev links are tried when udisks2 does not know the device.
        const auto known = std::find_if(udisks.begin(), udisks.end(), [&](const UdisksBlock& b) {
            return b.deviceNumber == devNumber;
        });
        if (known != udisks.end()) {
            volume.label = known->label;
            volume.serialText = known->id;
        } else {
            volume.label = UdevLinkFor("by-label", deviceFile);
            volume.serialText = UdevLinkFor("by-uuid", deviceFile);
        }
    }
    // Derived last, so that the number follows from the text whichever of the three origins
    // supplied it.
    volume.serial = SerialFromFileSystemId(volume.serialText);
    return volume;
}

// The volumes of a mount table through the cache; bind mounts only when asked for.
std::vector<Volume> VolumesOf(const std::vector<MountEntry>& entries, bool withBindMounts)
{
    // A mount stacked on the same mount point hides the earlier one: only the last counts.
    std::map<std::string, const MountEntry*> visible;
    for (const MountEntry& entry : entries)
        if (IsBlockFileSystem(entry)) visible[entry.mountPoint] = &entry;

    std::vector<const MountEntry*> wanted;
    std::vector<const MountEntry*> missing;
    {
        std::lock_guard<std::mutex> lock(g_cacheMutex);
        for (const MountEntry& entry : entries) {
            const auto shown = visible.find(entry.mountPoint);
            // Comparing addresses picks the very entry that won its mount point above, as two
            // stacked mounts share the same path. The pointers kept here reach into entries, which
            // must stay unchanged until the function returns.
            if (shown == visible.end() || shown->second != &entry) continue;
            if (!withBindMounts && !IsVolumeRoot(entry)) continue;
            wanted.push_back(&entry);
            const auto it = g_cache.find(entry.mountPoint);
            if (it == g_cache.end() || it->second.mountId != entry.mountId ||
                it->second.volume.major != entry.major || it->second.volume.minor != entry.minor)
                missing.push_back(&entry);
        }
    }

    // Probing reads devices and may ask udisks2, so it runs without the lock.
    std::vector<std::pair<unsigned, Volume>> probed;
    // udisks2 is asked once for all the new mounts together, and not at all when the cache covers
    // everything, which keeps repeated listings cheap.
    if (!missing.empty()) {
        std::vector<UdisksBlock> udisks;
        QueryUdisksBlocks(udisks);
        for (const MountEntry* entry : missing)
            probed.emplace_back(entry->mountId, MakeVolume(*entry, udisks));
    }

    std::lock_guard<std::mutex> lock(g_cacheMutex);
    for (auto& [mountId, volume] : probed) {
        // The key is copied first because the move on the next line takes the string out of
        // volume.
        const std::string key = volume.mountPoint;
        g_cache[key] = CachedVolume{mountId, std::move(volume)};
    }
    std::vector<Volume> volumes;
    // Walking wanted keeps the result in the order of the mount table. The ID is compared again
    // because another thread may have stored a different mount under this path while the lock was
    // free.
    for (const MountEntry* entry : wanted) {
        const auto it = g_cache.find(entry->mountPoint);
        if (it != g_cache.end() && it->second.mountId == entry->mountId)
            volumes.push_back(it->second.volume);
    }
    // Forget mount points that are gone, so the cache never outgrows the mount table.
    for (auto it = g_cache.begin(); it != g_cache.end();)
        it = visible.count(it->first) ? std::next(it) : g_cache.erase(it);
    return volumes;
}

// Tidies a path by its text alone, without following links: "/a//b/./../c/" becomes "/a/c". A ".."
// at the top is dropped, and an empty path gives "/". A relative path comes out as if it started
// at the root, so callers should pass absolute ones.
std::string NormalisePath(const std::string& path)
{
    std::vector<std::string_view> parts;
    std::string_view rest(path);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    std::string out;
    for (const std::string_view part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? "/" : out;
}

}  // namespace

// Undoes the octal escapes the kernel writes for characters that would break the table's layout.
// "\040" gives 0*64 + 4*8 + 0 = 32, a space. Decoded bytes are not looked at again, so "\134040"
// becomes the four characters "\040" and not a space.
std::string DecodeMountField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // Three octal digits, at most \377, make one byte; anything else stays as it is.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<MountEntry> ParseMountInfo(std::string_view text)
{
    std::vector<MountEntry> entries;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t newline = text.find('\n', pos);
        const size_t end = newline == std::string_view::npos ? text.size() : newline;
        // Splitting comes before decoding; the other way round, a mount point with a space in it
        // would fall apart into two fields.
        const std::vector<std::string_view> fields = SplitSpaces(text.substr(pos, end - pos));
        pos = end + 1;

        // mount ID, parent ID, major:minor, root, mount point, options, optional fields ...,
        // "-", file-system type, mount source, super options.
        const auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
        // The number of optional fields varies, so the last part is found from the "-". In "29 1
        // 8:2 / / rw shared:1 - ext4 /dev/sda2 rw" it has index 7, and the type and source are the
        // two fields after it. Without a "-" the distance to the end is 0 and the line is skipped.
        if (fields.size() < 6 || separator - fields.begin() < 6 || fields.end() - separator < 3)
            continue;
        MountEntry entry;
        unsigned parentId = 0;
        const std::string_view device = fields[2];
        const size_t colon = device.find(':');
        // The parent ID is parsed just to check the line's form. A malformed line is skipped and
        // the rest of the table is still read.
        if (!ParseUnsigned(fields[0], entry.mountId) || !ParseUnsigned(fields[1], parentId) ||
            colon == std::string_view::npos ||
            !ParseUnsigned(device.substr(0, colon), entry.major) ||
            !ParseUnsigned(device.substr(colon + 1), entry.minor))
            continue;
        entry.root = DecodeMountField(fields[3]);
        entry.mountPoint = DecodeMountField(fields[4]);
        entry.fsType = DecodeMountField(separator[1]);
        entry.source = DecodeMountField(separator[2]);
        if (entry.mountPoint.empty() || entry.mountPoint[0] != '/') continue;
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool IsBlockFileSystem(const MountEntry& entry)
{
    // Major 0 marks file systems without a block device of their own. btrfs is let through because
    // it reports such a number even though it lies on a real device.
    return entry.source.rfind("/dev/", 0) == 0 && (entry.major != 0 || entry.fsType == "btrfs");
}

// A bind mount of a folder shows that folder as its root instead of "/", which tells it apart from
// the mount of the whole file system.
bool IsVolumeRoot(const MountEntry& entry) { return IsBlockFileSystem(entry) && entry.root == "/"; }

std::string ReadMountInfo() { return ReadSmallFile("/proc/self/mountinfo"); }

// Reduces an identifier to 32 bits by its form: "1A2B-3C4D" gives 0x1A2B3C4D, and 16 hex digits
// give their last eight, so "0123456789ABCDEF" becomes 0x89ABCDEF. Other text is hashed, and an
// empty identifier gives 0. The digits are checked before each conversion, so std::stoul cannot
// throw.
uint32_t SerialFromFileSystemId(std::string_view id)
{
    if (id.empty()) return 0;
    const bool fatForm = id.size() == 9 && id[4] == '-' &&
                         std::all_of(id.begin(), id.begin() + 4, IsHex) &&
                         std::all_of(id.begin() + 5, id.end(), IsHex);
    if (fatForm) {
        const std::string digits = std::string(id.substr(0, 4)) + std::string(id.substr(5));
        return static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    }
    if (id.size() == 16 && std::all_of(id.begin(), id.end(), IsHex))
        return static_cast<uint32_t>(std::stoul(std::string(id.substr(8)), nullptr, 16));
    // A 32-bit FNV-1a hash over the text with ASCII capitals lowered, so the same identifier in
    // either case yields the same number. The multiplication wraps around by design of unsigned
    // arithmetic.
    uint32_t hash = 2166136261u;
    for (const char c : id) {
        hash ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        hash *= 16777619u;
    }
    return hash;
}

// Fills in the type, label, identifier and serial of volume and leaves its other fields alone.
// False when the file cannot be opened for probing or no single file system is recognised.
bool ProbeFileSystem(const std::string& path, Volume& volume)
{
    blkid_probe probe = blkid_new_probe_from_filename(path.c_str());
    if (!probe) return false;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe,
                                      BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE);
    bool found = false;
    // The safe variant reports success for an unambiguous result; with signatures of several file
    // systems on the device it returns nonzero and nothing is taken over.
    if (blkid_do_safeprobe(probe) == 0) {
        const auto value = [probe](const char* name) {
            const char* data = nullptr;
            size_t size = 0;
            if (blkid_probe_lookup_value(probe, name, &data, &size) != 0 || !data)
                return std::string();
            // The size counts the terminating NUL.
            return std::string(data, strnlen(data, size));
        };
        volume.fsType = value("TYPE");
        volume.label = value("LABEL");
        volume.serialText = value("UUID");
        volume.serial = SerialFromFileSystemId(volume.serialText);
        found = !volume.fsType.empty();
    }
    blkid_free_probe(probe);
    return found;
}

bool QueryUdisksBlocks(std::vector<UdisksBlock>& blocks)
{
    blocks.clear();
    // Qt's buses need the application object.
    if (!QCoreApplication::instance()) return false;
    return QueryUdisksBlocks(QDBusConnection::systemBus(), blocks);
}

bool QueryUdisksBlocks(const QDBusConnection& bus, std::vector<UdisksBlock>& blocks)
{
    blocks.clear();
    if (!bus.isConnected()) return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.UDisks2", "/org/freedesktop/UDisks2",
                                       "org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
    // The call blocks, so it is limited to two seconds in case the service does not answer.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
        !reply.arguments().at(0).canConvert<QDBusArgument>())
        return false;

    // a{oa{sa{sv}}}: object path -> interface -> properties.
    std::map<QString, std::map<QString, QVariantMap>> objects;
    // The argument is const so that beginMapEntry and its companions resolve to the overloads that
    // read. The signature is checked before reading because the loops below rely on exactly this
    // nesting.
    const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
    if (arg.currentSignature() != "a{oa{sa{sv}}}") return false;
    arg.beginMap();
    while (!arg.atEnd()) {
        arg.beginMapEntry();
        QDBusObjectPath path;
        arg >> path;
        auto& interfaces = objects[path.path()];
        arg.beginMap();
        while (!arg.atEnd()) {
            arg.beginMapEntry();
            QString name;
            QVariantMap properties;
            arg >> name >> properties;
            interfaces[name] = properties;
            arg.endMapEntry();
        }
        arg.endMap();
        arg.endMapEntry();
    }
    arg.endMap();

    // The whole tree is gathered first because a block refers to its drive by object path, and
    // that drive may come later in the reply. The map also makes the blocks come out sorted by
    // path.
    for (const auto& [path, interfaces] : objects) {
        const auto block = interfaces.find("org.freedesktop.UDisks2.Block");
        if (block == interfaces.end()) continue;
        const QVariantMap& p = block->second;
        UdisksBlock info;
        info.deviceNumber = p.value("DeviceNumber").toULongLong();
        info.device = FromDBusBytes(p.value("Device").toByteArray());
        info.label = p.value("IdLabel").toString().toStdString();
        info.id = p.value("IdUUID").toString().toStdString();
        info.fsType = p.value("IdType").toString().toStdString();
        info.hintAuto = p.value("HintAuto").toBool();
        // A missing hint counts as true, so a device is taken for a system one unless udisks2 says
        // otherwise.
        info.hintSystem = p.value("HintSystem", true).toBool();
        const QString drive = p.value("Drive").value<QDBusObjectPath>().path();
        // A block without a drive names the path "/", which matches no drive object, so
        // driveRemovable keeps its default.
        const auto driveObject = objects.find(drive);
        if (driveObject != objects.end()) {
            const auto driveProps = driveObject->second.find("org.freedesktop.UDisks2.Drive");
            if (driveProps != driveObject->second.end())
                info.driveRemovable = driveProps->second.value("Removable").toBool();
        }
        const auto filesystem = interfaces.find("org.freedesktop.UDisks2.Filesystem");
        if (filesystem != interfaces.end())
            info.mountPoints = ByteStringList(filesystem->second.value("MountPoints"));
        blocks.push_back(std::move(info));
    }
    return true;
}

bool IsRemovableBlockDevice(unsigned major, unsigned minor)
{
    std::error_code ec;
    // The entry is a link, and it has to be resolved before the parent is taken: 8:1 leads to a
    // folder ending in sda/sda1, whose parent is the disk. A device unknown to sysfs is reported
    // as not removable.
    std::filesystem::path device = std::filesystem::canonical(SysfsDevicePath(major, minor), ec);
    if (ec) return false;
    // A partition's flag is kept by the disk that holds it, its parent in sysfs.
    if (std::filesystem::exists(device / "partition", ec)) device = device.parent_path();
    const std::string flag = ReadSmallFile((device / "removable").string());
    return !flag.empty() && flag[0] == '1';
}

// Either origin is enough: a disk whose kernel flag is 0 still counts when udisks2 marks it for
// automatic mounting or its drive as removable. With an empty udisks list the kernel flag decides
// alone.
bool IsRemovableMount(const MountEntry& entry, const std::vector<UdisksBlock>& udisks)
{
    if (IsRemovableBlockDevice(entry.major, entry.minor)) return true;
    const uint64_t devNumber = makedev(entry.major, entry.minor);
    return std::any_of(udisks.begin(), udisks.end(), [&](const UdisksBlock& b) {
        return b.deviceNumber == devNumber && (b.hintAuto || b.driveRemovable);
    });
}

std::optional<Volume> VolumeForPathIn(const std::vector<Volume>& volumes, const std::string& path)
{
    const std::string normal = NormalisePath(path);
    const Volume* best = nullptr;
    for (const Volume& volume : volumes) {
        const std::string mount = NormalisePath(volume.mountPoint);
        // The slash after the prefix keeps "/mnt/usb2/a" out of a volume mounted at "/mnt/usb".
        // The root has no such slash to find and is accepted for every path, losing to any longer
        // match.
        const bool inside =
            mount == "/" || normal == mount ||
            (normal.size() > mount.size() && normal.compare(0, mount.size(), mount) == 0 &&
             normal[mount.size()] == '/');
        // Later mounts hide earlier ones on the same point, so ties go to the later one.
        if (inside && (!best || mount.size() >= NormalisePath(best->mountPoint).size()))
            best = &volume;
    }
    if (!best) return std::nullopt;
    return *best;
}

namespace {
std::mutex g_sourceMutex;
std::function<std::vector<Volume>()> g_volumesSource;
}  // namespace

void SetMountedVolumesSource(std::function<std::vector<Volume>()> source)
{
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_volumesSource = std::move(source);
}

std::vector<Volume> MountedVolumes()
{
    std::function<std::vector<Volume>()> source;
    {
        std::lock_guard<std::mutex> lock(g_sourceMutex);
        // The function is copied out so that it runs without the lock and may itself call
        // SetMountedVolumesSource.
        source = g_volumesSource;
    }
    if (source) return source();
    return VolumesOf(ParseMountInfo(ReadMountInfo()), false);
}

std::optional<Volume> VolumeForPath(const std::string& path)
{
    std::error_code ec;
    // Mount points are compared as text, so links in the path must be resolved first. The weak
    // form accepts a path whose last parts do not exist yet; if resolving fails, the path is used
    // as given.
    std::string resolved = std::filesystem::weakly_canonical(path, ec).string();
    if (ec || resolved.empty()) resolved = path;
    // Bind mounts are included here, since a path below one would otherwise be credited to the
    // volume around its mount point.
    return VolumeForPathIn(VolumesOf(ParseMountInfo(ReadMountInfo()), true), resolved);
}

// Makes the next listing probe every volume afresh, which is how a label changed while mounted
// becomes visible.
void ForgetVolumes()
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    g_cache.clear();
}

// Checks the volumes at least once, even with a timeout of zero, unless cancel is already set.
// Returns true with the first match copied to found; on timeout or cancel found stays untouched.
bool WaitForVolume(const std::function<bool(const Volume&)>& predicate,
                   std::chrono::milliseconds timeout, const std::atomic<bool>* cancel,
                   Volume* found)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    // The kernel raises POLLPRI on this file whenever the mount table changes.
    const int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    bool result = false;
    for (;;) {
        if (cancel && cancel->load()) break;
        for (const Volume& volume : MountedVolumes()) {
            if (predicate(volume)) {
                if (found) *found = volume;
                result = true;
                break;
            }
        }
        if (result) break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        // Waiting in slices of at most 100 ms lets cancel be noticed soon: 250 ms without a change
        // pass as about 100, 100 and 50, with a fresh look at the volumes after each.
        const int slice = static_cast<int>(std::min<long long>(left.count(), 100));
        if (fd >= 0) {
            pollfd p{fd, POLLPRI, 0};
            // The result is not needed, because a change, a timeout and an interrupting signal all
            // lead to the same new check.
            poll(&p, 1, slice);
        } else {
            usleep(static_cast<useconds_t>(slice) * 1000);
        }
    }
    if (fd >= 0) close(fd);
    return result;
}

}  // namespace platform
