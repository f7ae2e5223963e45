// The resource container: reading it from the end of a file, building and attaching it. The
// byte layout is described in docs/resource-format.md.
#include "platform/Resources.h"

#include "platform/AtomicFile.h"
#include "platform/ByteReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace platform {

namespace {

// The magic is the last thing written, so a reader can tell from the final eight bytes of a file
// whether a container is there, whatever program bytes come before it.
constexpr char kMagic[8] = {'L', 'u', 'm', 'b', 'r', 'R', 'e', 's'};
constexpr uint16_t kFormatVersion = 1;
// Two 8-byte sizes, a 4-byte count, a 2-byte version, two zero bytes and the 8-byte magic: 8 + 8 +
// 4 + 2 + 2 + 8 = 32. It must change together with SerializeContainer and ParseTrailer.
constexpr size_t kTrailerSize = 32;
// The serialised menus, dialogs and versions carry their own layout number.
constexpr uint16_t kBlobVersion = 1;
// A container larger than this is taken as damaged rather than read into memory.
constexpr uint64_t kMaxContainerSize = uint64_t(1) << 30;
// Menus deeper than this are refused so a crafted menu cannot exhaust the stack.
constexpr int kMaxMenuDepth = 32;

// Tag byte in front of each stored id. A numbered id takes 5 bytes with its tag; a named one takes
// 3 bytes plus the name.
enum : uint8_t
{
    kIdNumber = 0,
    kIdName = 1
};

using EntryMap = std::map<std::pair<ResId, ResId>, std::string>;

// Builds little-endian records by shifting out one byte at a time, so the result does not depend
// on the byte order of the host. What it writes has to match what Reader reads, field for field.
class Writer
{
public:
    void U8(uint8_t v) { m_out.push_back(char(v)); }
    void U16(uint16_t v)
    {
        // Low byte first: 0x1234 is stored as 34 12.
        for (int i = 0; i < 2; ++i) U8(uint8_t(v >> (8 * i)));
    }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) U8(uint8_t(v >> (8 * i)));
    }
    void U64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i) U8(uint8_t(v >> (8 * i)));
    }
    void I32(int v) { U32(uint32_t(v)); }
    // A 32-bit length and then the raw bytes with no terminator, so a text may itself contain zero
    // bytes.
    void Str(std::string_view s)
    {
        U32(uint32_t(s.size()));
        m_out.append(s);
    }
    void Bytes(std::string_view s) { m_out.append(s); }
    void Id(const ResId& id)
    {
        if (id.IsNamed()) {
            U8(kIdName);
            // The length field has 16 bits. ResourceBuilder::Add turns away longer names, so the
            // cast cuts nothing off.
            U16(uint16_t(id.name.size()));
            m_out.append(id.name);
        } else {
            U8(kIdNumber);
            U32(id.number);
        }
    }
    // Gives a modifiable reference so that callers can move the finished buffer out; the Writer is
    // not used after that.
    std::string& Out() { return m_out; }

private:
    std::string m_out;
};

// The container's little-endian records over the byte reader: after the first failure all
// reads fail.
class Reader
{
public:
    explicit Reader(std::string_view data) : m_bytes(data, true) {}

    bool Ok() const { return m_bytes.ok(); }
    size_t Left() const { return m_bytes.Remaining(); }
    bool AtEnd() const { return m_bytes.AtEnd(); }

    uint8_t U8() { return m_bytes.U8(); }
    uint16_t U16() { return m_bytes.U16(); }
    uint32_t U32() { return m_bytes.U32(); }
    uint64_t U64() { return m_bytes.U64(); }
    int I32() { return m_bytes.I32(); }
    std::string_view Bytes(size_t n) { return m_bytes.Text(n); }
    std::string Str() { return std::string(Bytes(U32())); }
    // The tag decides which form follows. An unknown tag or an empty name marks the whole reader
    // as failed, so callers only need to look at Ok() afterwards.
    ResId Id()
    {
        uint8_t kind = U8();
        if (kind == kIdNumber) return ResId(U32());
        if (kind == kIdName) {
            std::string_view name = Bytes(U16());
            if (name.empty()) Fail();
            return ResId(name);
        }
        Fail();
        return {};
    }
    // A count of records of at least minSize bytes each: more than the bytes left is damage.
    uint32_t Count(size_t minSize)
    {
        uint32_t n = U32();
        // The product is taken in 64 bits so that a huge count cannot wrap. With 40 bytes left and
        // records of at least 17, a count of 3 needs 51 and fails before a loop starts on it.
        if (Ok() && uint64_t(n) * minSize > Left()) Fail();
        // Zero after a failure keeps the caller's loop from running at all.
        return Ok() ? n : 0;
    }
    void Fail() { m_bytes.Fail(); }

private:
    ByteReader m_bytes;
};

void SetError(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
}

std::string SystemError(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

// Writes the list depth first: the count, then each item followed at once by its own child list.
// An item without children still writes a zero count, so the smallest item takes 17 bytes, the
// minimum ReadMenuItems passes to Count.
void WriteMenuItems(Writer& w, const std::vector<ResMenuItem>& items)
{
    w.U32(uint32_t(items.size()));
    for (const ResMenuItem& item : items) {
        w.U8(item.kind);
        w.U32(item.id);
        w.U32(item.flags);
        w.Str(item.text);
        WriteMenuItems(w, item.children);
    }
}

bool ReadMenuItems(Reader& r, std::vector<ResMenuItem>& items, int depth)
{
    // Every item, a leaf too, reads its child list one level deeper. The list at depth 32 can
    // therefore only be an empty one, and items nest at most 32 levels, counting from depth 0.
    if (depth > kMaxMenuDepth) return false;
    // kind, id, flags, text length, child count
    uint32_t count = r.Count(1 + 4 + 4 + 4 + 4);
    for (uint32_t i = 0; i < count && r.Ok(); ++i) {
        ResMenuItem item;
        uint8_t kind = r.U8();
        // Checked before the cast, which relies on Popup being the highest value of Kind.
        if (kind > ResMenuItem::Popup) return false;
        item.kind = ResMenuItem::Kind(kind);
        item.id = r.U32();
        item.flags = r.U32();
        item.text = r.Str();
        if (!ReadMenuItems(r, item.children, depth + 1)) return false;
        items.push_back(std::move(item));
    }
    return r.Ok();
}

// The tables below must stay in step with docs/resource-format.md.
std::string SerializeContainer(const EntryMap& entries)
{
    // Layout: all entry bytes, then the directory, then the trailer. Offsets count from the start
    // of the container, not of the file, so the same bytes can be attached behind a program of any
    // length.
    Writer w;
    std::vector<uint64_t> offsets;
    offsets.reserve(entries.size());
    for (const auto& [key, bytes] : entries) {
        // Two entries of 10 and 4 bytes get offsets 0 and 10, and the directory then starts at 14.
        offsets.push_back(w.Out().size());
        w.Bytes(bytes);
    }
    uint64_t directoryOffset = w.Out().size();
    size_t i = 0;
    // The second pass must visit the entries in the same order as the first, as offsets are
    // matched by position; the map's sorted order ensures this.
    for (const auto& [key, bytes] : entries) {
        w.Id(key.first);
        w.Id(key.second);
        w.U64(offsets[i++]);
        w.U64(bytes.size());
    }
    // Taken before the trailer is written, hence the added constant. With the 14 data bytes above
    // and two entries with numbered ids (26 directory bytes each), the size is 14 + 52 + 32 = 98.
    uint64_t containerSize = w.Out().size() + kTrailerSize;
    w.U64(containerSize);
    w.U64(directoryOffset);
    w.U32(uint32_t(entries.size()));
    w.U16(kFormatVersion);
    w.U16(0);
    w.Bytes(std::string_view(kMagic, sizeof kMagic));
    return std::move(w.Out());
}

struct Trailer
{
    uint64_t containerSize = 0;
    uint64_t directoryOffset = 0;
    uint32_t count = 0;
    uint16_t version = 0;
};

// Reads the trailer from the last kTrailerSize bytes; false when they are not ours.
bool ParseTrailer(std::string_view last, Trailer& t, std::string* error)
{
    // The length has to be tested first: substr throws when its start lies past the end of a
    // shorter view.
    if (last.size() != kTrailerSize ||
        last.substr(kTrailerSize - sizeof kMagic) != std::string_view(kMagic, sizeof kMagic)) {
        SetError(error, "no resource container");
        return false;
    }
    Reader r(last);
    t.containerSize = r.U64();
    t.directoryOffset = r.U64();
    t.count = r.U32();
    t.version = r.U16();
    // Checked before the sizes are judged, so a container of another format version is reported as
    // such and not as damaged.
    if (t.version != kFormatVersion) {
        SetError(error, "unsupported resource container version " + std::to_string(t.version));
        return false;
    }
    // Callers subtract the trailer size from this value and allocate a buffer from it, so both
    // limits must hold before they go on.
    if (t.containerSize < kTrailerSize || t.containerSize > kMaxContainerSize) {
        SetError(error, "damaged resource container: bad container size");
        return false;
    }
    return true;
}

// Parses a whole container (its last bytes are the trailer).
bool ParseContainer(std::string_view c, EntryMap& entries, std::string* error)
{
    Trailer t;
    // The min keeps the subtraction from wrapping when there are fewer than 32 bytes; ParseTrailer
    // then rejects the short view by its length.
    if (!ParseTrailer(c.substr(c.size() - std::min(c.size(), kTrailerSize)), t, error)) {
        return false;
    }
    // The view must be exactly the container, because entry offsets are counted from its first
    // byte. Callers cut off anything in front beforehand.
    if (t.containerSize != c.size()) {
        SetError(error, "damaged resource container: size does not match");
        return false;
    }
    const uint64_t directoryEnd = c.size() - kTrailerSize;
    if (t.directoryOffset > directoryEnd) {
        SetError(error, "damaged resource container: directory outside the container");
        return false;
    }
    // This reader sees the directory alone, so a bad record cannot run on into the trailer.
    Reader r(c.substr(t.directoryOffset, directoryEnd - t.directoryOffset));
    // The smallest directory record: two numbered ids, offset and size.
    if (uint64_t(t.count) * (5 + 5 + 8 + 8) > r.Left()) {
        SetError(error, "damaged resource container: entry count exceeds the directory");
        return false;
    }
    for (uint32_t i = 0; i < t.count; ++i) {
        ResId type = r.Id();
        ResId id = r.Id();
        uint64_t offset = r.U64();
        uint64_t size = r.U64();
        // One test after four reads is enough, since a failed read makes all later ones fail as
        // well.
        if (!r.Ok()) {
            SetError(error, "damaged resource container: truncated directory");
            return false;
        }
        // Written as a subtraction because offset + size could wrap around. With the directory at
        // 14, offset 10 allows a size of up to 4. An empty entry may sit right at 14.
        if (offset > t.directoryOffset || size > t.directoryOffset - offset) {
            SetError(error, "damaged resource container: entry outside the data area");
            return false;
        }
        // The bytes are copied into the map, so the entries outlive the container buffer. Entries
        // added before a later failure stay in the map, and callers discard it then.
        auto [it, inserted] = entries.emplace(std::make_pair(std::move(type), std::move(id)),
                                              std::string(c.substr(offset, size)));
        if (!inserted) {
            SetError(error, "damaged resource container: duplicate entry");
            return false;
        }
    }
    // The count and the directory's length must agree: bytes left over mean that one of them is
    // wrong.
    if (!r.AtEnd()) {
        SetError(error, "damaged resource container: unexpected bytes in the directory");
        return false;
    }
    return true;
}

// Reads exactly size bytes or fails. pread may deliver less than asked, so the loop continues from
// where it stopped; an interrupted call is repeated, and reaching the end of the file early counts
// as failure.
bool ReadAt(int fd, uint64_t offset, char* out, size_t size)
{
    while (size > 0) {
        ssize_t n = ::pread(fd, out, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        offset += uint64_t(n);
        size -= size_t(n);
    }
    return true;
}

// Owns a file descriptor and closes it on every return path; -1 stands for none. Copying is
// disabled because two owners would close the same number twice.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    int Release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Where the container of an open file starts: its size when it has none, nothing when it ends
// in a damaged one. container receives the container's bytes when there is one.
std::optional<uint64_t> FindContainer(int fd, uint64_t fileSize, std::string* container,
                                      std::string* error)
{
    if (fileSize < kTrailerSize) {
        // The message is set although the result is not a failure: Load reports it to its caller,
        // while AttachTo takes the returned size to mean that the whole file is program.
        SetError(error, "no resource container");
        return fileSize;
    }
    char last[kTrailerSize];
    if (!ReadAt(fd, fileSize - kTrailerSize, last, kTrailerSize)) {
        SetError(error, std::string("cannot read: ") + std::strerror(errno));
        return std::nullopt;
    }
    std::string_view lastView(last, kTrailerSize);
    // Tested here before ParseTrailer repeats it, to keep a file without a container (returns its
    // size) apart from one with a bad trailer (returns nothing).
    if (lastView.substr(kTrailerSize - sizeof kMagic) != std::string_view(kMagic, sizeof kMagic)) {
        SetError(error, "no resource container");
        return fileSize;
    }
    Trailer t;
    if (!ParseTrailer(lastView, t, error)) return std::nullopt;
    // Must come before the subtractions below, which would wrap for a container larger than the
    // file.
    if (t.containerSize > fileSize) {
        SetError(error, "damaged resource container: larger than the file");
        return std::nullopt;
    }
    if (container) {
        container->resize(size_t(t.containerSize));
        if (!ReadAt(fd, fileSize - t.containerSize, container->data(), container->size())) {
            SetError(error, std::string("cannot read: ") + std::strerror(errno));
            return std::nullopt;
        }
    }
    // A 1000-byte file ending in a 98-byte container gives 902, which is both the container's
    // offset and the length of the program in front.
    return fileSize - t.containerSize;
}

// Writes prefix bytes of source (when given) and then tail into a temporary file beside
// target and renames it over target. A replaced file keeps its permission bits (a read-only
// program too), a new one gets the usual mode for new files under the process's umask.
bool ReplaceFile(const std::string& target, int source, uint64_t prefixSize, std::string_view tail,
                 std::string* error)
{
    AtomicFile out(target, Links::Replace,
                   AtomicFileOptions{.mode = 0644, .exactMode = false, .replaceReadOnly = true});
    if (!out.Open()) {
        SetError(error, SystemError("cannot create a temporary file for", target));
        return false;
    }
    // The prefix is copied in pieces of 1 MiB, so a large program does not have to fit in memory.
    std::string buffer(1 << 20, '\0');
    // With a prefixSize of 0 the loop never runs, which is why WriteFile can pass -1 as the
    // source.
    for (uint64_t done = 0; done < prefixSize;) {
        size_t n = size_t(std::min<uint64_t>(buffer.size(), prefixSize - done));
        if (!ReadAt(source, done, buffer.data(), n)) {
            SetError(error, SystemError("cannot read", target));
            return false;
        }
        if (!out.Write(std::string_view(buffer.data(), n))) {
            SetError(error, SystemError("cannot write", out.TemporaryPath()));
            return false;
        }
        done += n;
    }
    if (out.Write(tail) && out.Commit()) return true;
    SetError(error, out.FailedAt() == AtomicFile::Failure::Replace
                        ? SystemError("cannot replace", target)
                        : SystemError("cannot write", out.TemporaryPath()));
    return false;
}

// Each PNG file is its signature followed by chunks (length, type, data, CRC) up to IEND.
std::optional<size_t> PngLength(std::string_view data)
{
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    if (data.substr(0, kSignature.size()) != kSignature) return std::nullopt;
    // PNG stores its numbers big-endian, unlike the container, hence false here and true in
    // Reader.
    ByteReader chunks(data, false);
    chunks.Seek(kSignature.size());
    // A chunk takes at least 12 bytes: length, type and CRC of 4 bytes each around possibly empty
    // data.
    while (chunks.Remaining() >= 12) {
        const uint32_t length = chunks.U32();
        const std::string_view type = chunks.Text(4);
        // The chunk's data and its CRC.
        if (!chunks.Skip(uint64_t(length) + 4)) return std::nullopt;
        // The position is just past the CRC of IEND. Signature 8, IHDR 25, an IDAT with 10 data
        // bytes 22 and IEND 12 give 67, where a following image would begin. CRC values are not
        // compared.
        if (type == "IEND") return chunks.Position();
    }
    return std::nullopt;
}

}  // namespace

std::string ResDialog::ControlText(uint32_t id) const
{
    // The first item with the id wins. An unknown id and an item without text both give an empty
    // string.
    for (const ResDialogItem& item : items) {
        if (item.id == id) return item.text;
    }
    return {};
}

std::shared_ptr<const ResourceModule> ResourceModule::Load(const std::string& path,
                                                           std::string* error)
{
    // The largest possible end is cut down to the file size in LoadEndingAt, so the container is
    // expected at the very end of the file.
    return LoadEndingAt(path, UINT64_MAX, error);
}

std::shared_ptr<const ResourceModule> ResourceModule::LoadEndingAt(const std::string& path,
                                                                   uint64_t end, std::string* error)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        SetError(error, SystemError("cannot open", path));
        return nullptr;
    }
    struct stat st;
    // Only a regular file has an st_size that the search from the end can rely on.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        SetError(error, path + " is not a regular file");
        return nullptr;
    }
    // An end before the end of the file lets the container be followed by other data; bytes past
    // it are ignored.
    const uint64_t size = std::min(end, uint64_t(st.st_size));
    std::string container;
    auto start = FindContainer(fd.Get(), size, &container, error);
    // No result means damaged, a start equal to size means no container. FindContainer has already
    // set the message for both.
    if (!start || *start == size) return nullptr;
    auto module = std::make_shared<ResourceModule>();
    if (!ParseContainer(container, module->m_entries, error)) return nullptr;
    module->m_path = path;
    return module;
}

std::shared_ptr<const ResourceModule> ResourceModule::FromBytes(std::string bytes,
                                                                std::string* error)
{
    Trailer t;
    std::string_view all(bytes);
    if (!ParseTrailer(all.substr(all.size() - std::min(all.size(), kTrailerSize)), t, error)) {
        return nullptr;
    }
    // Bytes in front of the container are allowed and skipped below, but the container must fit,
    // or the subtraction would wrap.
    if (t.containerSize > all.size()) {
        SetError(error, "damaged resource container: larger than the data");
        return nullptr;
    }
    auto module = std::make_shared<ResourceModule>();
    if (!ParseContainer(all.substr(all.size() - t.containerSize), module->m_entries, error)) {
        return nullptr;
    }
    return module;
}

// Returns a copy of the bytes. An entry that exists but is empty gives an empty string, not
// nullopt.
std::optional<std::string> ResourceModule::Find(const ResId& type, const ResId& id) const
{
    auto it = m_entries.find({type, id});
    if (it == m_entries.end()) return std::nullopt;
    return it->second;
}

std::vector<ResId> ResourceModule::Ids(const ResId& type) const
{
    std::vector<ResId> ids;
    // The map sorts by type first, so the ids of one type lie next to each other. The scan relies
    // on a default ResId sorting before any other id of that type.
    for (auto it = m_entries.lower_bound({type, ResId()});
         it != m_entries.end() && it->first.first == type; ++it) {
        ids.push_back(it->first.second);
    }
    return ids;
}

std::optional<std::string> ResourceModule::String(uint32_t id) const { return Find(RT_STRING, id); }

std::optional<ResMenu> ResourceModule::Menu(uint32_t id) const
{
    auto it = m_entries.find({ResId(RT_MENU), ResId(id)});
    if (it == m_entries.end()) return std::nullopt;
    Reader r(it->second);
    ResMenu menu;
    // The order matters: the layout number decides whether the rest can be read, and the end is
    // tested last so that trailing bytes also reject the menu. A missing and a malformed menu both
    // give nullopt.
    if (r.U16() != kBlobVersion || !ReadMenuItems(r, menu.items, 0) || !r.AtEnd()) {
        return std::nullopt;
    }
    return menu;
}

std::optional<ResDialog> ResourceModule::Dialog(uint32_t id) const
{
    auto it = m_entries.find({ResId(RT_DIALOG), ResId(id)});
    if (it == m_entries.end()) return std::nullopt;
    Reader r(it->second);
    ResDialog d;
    if (r.U16() != kBlobVersion) return std::nullopt;
    // The fields are read in the order AddDialog writes them; a change to one needs the same
    // change in the other, and a new kBlobVersion if old data is to be told apart.
    d.caption = r.Str();
    d.style = r.U32();
    d.x = r.I32();
    d.y = r.I32();
    d.width = r.I32();
    d.height = r.I32();
    // class length, id, text length, style and four numbers
    uint32_t count = r.Count(4 + 4 + 4 + 4 + 16);
    for (uint32_t i = 0; i < count && r.Ok(); ++i) {
        ResDialogItem item;
        item.className = r.Str();
        item.id = r.U32();
        item.text = r.Str();
        item.style = r.U32();
        item.x = r.I32();
        item.y = r.I32();
        item.width = r.I32();
        item.height = r.I32();
        d.items.push_back(std::move(item));
    }
    if (!r.AtEnd()) return std::nullopt;
    return d;
}

std::optional<ResVersion> ResourceModule::Version() const
{
    auto it = m_entries.find({ResId(RT_VERSION), ResId(kVersionResourceId)});
    if (it == m_entries.end()) return std::nullopt;
    Reader r(it->second);
    ResVersion v;
    if (r.U16() != kBlobVersion) return std::nullopt;
    for (uint16_t& n : v.product) n = r.U16();
    for (uint16_t& n : v.file) n = r.U16();
    uint32_t count = r.Count(4 + 4);
    for (uint32_t i = 0; i < count && r.Ok(); ++i) {
        std::string key = r.Str();
        std::string value = r.Str();
        // A key that occurs twice rejects the whole version instead of letting one value silently
        // win.
        if (!v.strings.emplace(std::move(key), std::move(value)).second) return std::nullopt;
    }
    if (!r.AtEnd()) return std::nullopt;
    return v;
}

std::vector<std::string> ResourceModule::Icon(uint32_t id) const
{
    auto it = m_entries.find({ResId(RT_ICON), ResId(id)});
    if (it == m_entries.end()) return {};
    std::vector<std::string> images;
    std::string_view rest = it->second;
    // No image count is stored: each image's end is found by walking its PNG chunks, and the next
    // one starts there. If any part is not a complete PNG, the result is empty, not the images
    // read so far.
    while (!rest.empty()) {
        auto length = PngLength(rest);
        if (!length) return {};
        images.emplace_back(rest.substr(0, *length));
        rest.remove_prefix(*length);
    }
    return images;
}

// Starts from a copy of the module's entries, so changes in the builder leave the module alone.
ResourceBuilder::ResourceBuilder(const ResourceModule& from) : m_entries(from.m_entries) {}

void ResourceBuilder::Add(const ResId& type, const ResId& id, std::string bytes)
{
    // Names longer than 65535 bytes do not fit the 16-bit length in the directory; such an entry
    // is dropped without notice.
    if (type.name.size() > 0xFFFF || id.name.size() > 0xFFFF) return;
    // An entry with the same type and id is replaced. ResourceCompiler::AddOnce is the variant
    // that treats this as an error.
    m_entries[{type, id}] = std::move(bytes);
}

void ResourceBuilder::Remove(const ResId& type, const ResId& id) { m_entries.erase({type, id}); }

bool ResourceBuilder::Contains(const ResId& type, const ResId& id) const
{
    return m_entries.count({type, id}) != 0;
}

void ResourceBuilder::AddString(uint32_t id, std::string_view text)
{
    Add(RT_STRING, id, std::string(text));
}

void ResourceBuilder::AddMenu(uint32_t id, const ResMenu& menu)
{
    Writer w;
    w.U16(kBlobVersion);
    WriteMenuItems(w, menu.items);
    Add(RT_MENU, id, std::move(w.Out()));
}

void ResourceBuilder::AddDialog(uint32_t id, const ResDialog& dialog)
{
    Writer w;
    w.U16(kBlobVersion);
    w.Str(dialog.caption);
    w.U32(dialog.style);
    w.I32(dialog.x);
    w.I32(dialog.y);
    w.I32(dialog.width);
    w.I32(dialog.height);
    w.U32(uint32_t(dialog.items.size()));
    for (const ResDialogItem& item : dialog.items) {
        w.Str(item.className);
        w.U32(item.id);
        w.Str(item.text);
        w.U32(item.style);
        w.I32(item.x);
        w.I32(item.y);
        w.I32(item.width);
        w.I32(item.height);
    }
    Add(RT_DIALOG, id, std::move(w.Out()));
}

void ResourceBuilder::SetVersion(const ResVersion& version)
{
    Writer w;
    w.U16(kBlobVersion);
    for (uint16_t n : version.product) w.U16(n);
    for (uint16_t n : version.file) w.U16(n);
    w.U32(uint32_t(version.strings.size()));
    for (const auto& [key, value] : version.strings) {
        w.Str(key);
        w.Str(value);
    }
    // The id is fixed, so a builder holds at most one version under it and a second call replaces
    // the first.
    Add(RT_VERSION, kVersionResourceId, std::move(w.Out()));
}

void ResourceBuilder::AddIcon(uint32_t id, const std::vector<std::string>& pngImages)
{
    std::string bytes;
    // The images are joined without separators, and Icon splits them again by their chunks, so
    // each string must be exactly one complete PNG.
    for (const std::string& png : pngImages) bytes += png;
    Add(RT_ICON, id, std::move(bytes));
}

std::string ResourceBuilder::Serialize() const { return SerializeContainer(m_entries); }

bool ResourceBuilder::WriteFile(const std::string& path, std::string* error) const
{
    return ReplaceFile(path, -1, 0, Serialize(), error);
}

// Replaces a container already at the end of the file instead of adding a second one. From a file
// of 902 program bytes and a 98-byte container, the 902 bytes are kept and the new container
// follows them.
bool ResourceBuilder::AttachTo(const std::string& path, std::string* error) const
{
    // The program is read through a link; the new one takes the link's place (ReplaceFile).
    const std::string& target = path;
    Fd fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        SetError(error, SystemError("cannot open", target));
        return false;
    }
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        SetError(error, target + " is not a regular file");
        return false;
    }
    std::string old;
    std::string reason;
    auto prefix = FindContainer(fd.Get(), uint64_t(st.st_size), &old, &reason);
    EntryMap oldEntries;
    // The old container is parsed in full although its entries are not used: its size field
    // decides where the program is cut, so it must prove valid before anything is dropped.
    if (prefix && *prefix < uint64_t(st.st_size) && !ParseContainer(old, oldEntries, &reason)) {
        // Clearing the prefix brings a damaged container to the same error exit as one
        // FindContainer refused.
        prefix.reset();
    }
    if (!prefix) {
        SetError(error, target + ": " + reason);
        return false;
    }
    // The descriptor stays open during the copy, as the program bytes are read from it while the
    // new file is written.
    return ReplaceFile(target, fd.Get(), *prefix, Serialize(), error);
}

std::shared_ptr<const ResourceModule> OwnResources()
{
    static std::once_flag once;
    static std::shared_ptr<const ResourceModule> own;
    // The file is read on the first call only. Threads calling at the same time wait until that
    // load is done, and all get the same module.
    std::call_once(once, [] {
        std::error_code ec;
        // The overload with an error code does not throw; if the link cannot be read, the path
        // stays empty.
        std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
        // Opening /proc/self/exe reaches the running file even when a newer build has
        // replaced the one at its path since.
        auto loaded = ResourceModule::Load("/proc/self/exe");
        // The loaded module is const, so it is copied in order to set its path. Without a
        // container an empty module is used, so callers never get null and lookups simply find
        // nothing.
        auto module =
            loaded ? std::make_shared<ResourceModule>(*loaded) : std::make_shared<ResourceModule>();
        // Load recorded /proc/self/exe as the path; the location the link points to takes its
        // place.
        module->m_path = path;
        own = std::move(module);
    });
    return own;
}

namespace {
// Guards g_current, which is read and replaced only while this is held.
std::mutex g_currentMutex;
std::shared_ptr<const ResourceModule> g_current;
}  // namespace

std::shared_ptr<const ResourceModule> CurrentResources()
{
    {
        std::lock_guard lock(g_currentMutex);
        // The caller's shared_ptr keeps this module alive even if SetCurrentResources installs
        // another one meanwhile.
        if (g_current) return g_current;
    }
    // Called after the lock is released, so loading the file the first time does not hold up
    // SetCurrentResources.
    return OwnResources();
}

void SetCurrentResources(std::shared_ptr<const ResourceModule> module)
{
    std::lock_guard lock(g_currentMutex);
    // Passing null makes CurrentResources fall back to the program's own resources.
    g_current = std::move(module);
}

}  // namespace platform
