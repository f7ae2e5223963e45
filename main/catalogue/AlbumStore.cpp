#include "main/catalogue/AlbumStore.h"

#include <tinyxml2.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>
#include <utility>

#include "framework/FileTypes.h"
#include "framework/QvRegistryHelper.h"
#include "framework/StringUtils.h"
#include "main/core/FileHelpers.h"
#include "platform/AtomicFile.h"

namespace {

// The file declares ISO-8859-1, which other readers of it honour, while the program's strings
// are UTF-8. Values are therefore written as true ISO-8859-1: characters up to U+00FF as one
// byte, every other character as a numeric character reference. The C1 range U+0080-U+009F is
// written as references too, so that a raw byte in that range can only come from an older
// writer that put its Windows code page bytes under the same declaration (see Latin1ToUtf8).
// Tab, line feed and carriage return are references as well, since readers normalise them in
// attribute values (and carriage returns everywhere).
//
// File names on Linux are bytes and need not be UTF-8. A byte 0xXX (0x80-0xFF) that is no part
// of a valid UTF-8 sequence is written as the private-use character U+F7XX (a reference
// "&#xF7XX;", which any XML reader takes), and reading maps every U+F780-U+F7FF back to the
// byte it stands for. A name that really holds one of those characters is written byte by byte
// the same way, so whatever this writer wrote comes back byte for byte. The deliberate trade:
// a file from another writer whose text holds those private-use characters as such gets raw
// bytes in their place; no camera or person names a file with them.

constexpr uint32_t kRawByteBase = 0xF700;
constexpr uint32_t kRawByteFirst = kRawByteBase + 0x80;
constexpr uint32_t kRawByteLast = kRawByteBase + 0xFF;

struct Utf8Char
{
    uint32_t code = 0;
    size_t length = 1;
    bool valid = false;  // false: text[pos] is a lone byte that starts no valid sequence
};

// The character at text[pos]. Overlong forms, surrogates, code points beyond U+10FFFF and
// truncated or broken sequences are not valid; their first byte then stands alone.
Utf8Char DecodeUtf8(const std::string& text, size_t pos)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    const Utf8Char lone{lead, 1, false};
    if (lead < 0x80) return {lead, 1, true};
    size_t length = 0;
    uint32_t code = 0;
    uint32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        return lone;
    }
    if (pos + length > text.size()) return lone;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) return lone;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return lone;
    return {code, length, true};
}

// A value escaped for the file: markup characters as entities, the rest as described above.
std::string EncodeValue(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    const auto appendReference = [&out](const char* format, uint32_t code) {
        char reference[16];
        std::snprintf(reference, sizeof reference, format, static_cast<unsigned>(code));
        out += reference;
    };
    for (size_t pos = 0; pos < text.size();) {
        const Utf8Char character = DecodeUtf8(text, pos);
        const uint32_t code = character.code;
        if (!character.valid || (code >= kRawByteFirst && code <= kRawByteLast)) {
            // Each byte as the private-use character that stands for it.
            for (size_t i = 0; i < character.length; ++i)
                appendReference("&#x%X;", kRawByteBase + static_cast<unsigned char>(text[pos + i]));
            pos += character.length;
            continue;
        }
        pos += character.length;
        switch (code) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                if (code < 0x20 || (code >= 0x80 && code < 0xA0) || code > 0xFF) {
                    appendReference("&#%u;", code);
                } else {
                    out += static_cast<char>(code);
                }
        }
    }
    return out;
}

// The characters of Windows code page 1252 at 0x80-0x9F; the five unassigned positions keep
// their ISO-8859-1 meaning.
constexpr uint16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Files written by the program on Windows hold bytes of the Windows code page under the
// ISO-8859-1 declaration, so a raw byte of 0x80-0x9F (a control character in ISO-8859-1 that
// no path holds, and that this writer never emits raw) is read as the code page's character.
std::string Latin1ToUtf8(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            AppendUtf8(out, byte < 0xA0 ? kWindows1252[byte - 0x80] : byte);
        }
    }
    return out;
}

// The encoding named in the XML declaration at the start of the bytes; empty when the bytes
// start with a UTF-8 byte-order mark, have no declaration or it names no encoding.
std::string DeclaredEncoding(const std::string& bytes)
{
    size_t pos = 0;
    while (pos < bytes.size() &&
           (bytes[pos] == ' ' || bytes[pos] == '\t' || bytes[pos] == '\r' || bytes[pos] == '\n'))
        ++pos;
    if (bytes.compare(pos, 5, "<?xml") != 0) return {};
    const size_t end = bytes.find("?>", pos);
    if (end == std::string::npos) return {};
    const std::string declaration = bytes.substr(pos, end - pos);
    const size_t name = declaration.find("encoding");
    if (name == std::string::npos) return {};
    size_t quote = declaration.find_first_of("\"'", name);
    if (quote == std::string::npos) return {};
    const size_t close = declaration.find(declaration[quote], quote + 1);
    if (close == std::string::npos) return {};
    return declaration.substr(quote + 1, close - quote - 1);
}

bool IsLatin1Encoding(const std::string& encoding)
{
    static const char* const kNames[] = {"ISO-8859-1", "ISO8859-1", "ISO_8859-1", "ISO_8859-1:1987",
                                         "latin1",     "latin-1",   "l1",         "windows-1252",
                                         "cp1252",     "x-cp1252",  "IBM819",     "CP819"};
    for (const char* name : kNames)
        if (EqualsNoCase(encoding, name)) return true;
    return false;
}

// Encodings the file may declare that are read as UTF-8 (no declaration is UTF-8 too).
bool IsUtf8Encoding(const std::string& encoding)
{
    static const char* const kNames[] = {"UTF-8", "UTF8", "US-ASCII", "ASCII"};
    for (const char* name : kNames)
        if (EqualsNoCase(encoding, name)) return true;
    return false;
}

// A byte-order mark of UTF-16 or UTF-32 (UTF-32LE starts like UTF-16LE).
bool StartsWithWideByteOrderMark(const std::string& bytes)
{
    return bytes.rfind("\xFF\xFE", 0) == 0 || bytes.rfind("\xFE\xFF", 0) == 0 ||
           bytes.rfind(std::string("\0\0\xFE\xFF", 4), 0) == 0;
}

// A value as read (UTF-8) with every private-use character U+F780-U+F7FF (EF 9E 80 - EF 9F BF)
// replaced by the raw byte it stands for.
std::string RawBytesFromPrivateUse(const char* value)
{
    std::string out(value);
    if (out.find('\xEF') == std::string::npos) return out;
    size_t write = 0;
    for (size_t read = 0; read < out.size();) {
        const auto at = [&](size_t i) { return static_cast<unsigned char>(out[i]); };
        if (at(read) == 0xEF && read + 2 < out.size() &&
            (at(read + 1) == 0x9E || at(read + 1) == 0x9F) && (at(read + 2) & 0xC0) == 0x80) {
            const uint32_t code = 0xF000 | ((at(read + 1) & 0x3Fu) << 6) | (at(read + 2) & 0x3Fu);
            out[write++] = static_cast<char>(code - kRawByteBase);
            read += 3;
        } else {
            out[write++] = out[read++];
        }
    }
    out.resize(write);
    return out;
}

// Reads the whole file at path into bytes. Only a regular file is read; a FIFO or device is
// opened without waiting for a writer and turned down.
AlbumLoadResult ReadAlbumFile(const std::string& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? AlbumLoadResult::Missing : AlbumLoadResult::ReadError;
    struct FdCloser
    {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return AlbumLoadResult::ReadError;
    if (info.st_size > 0) bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return AlbumLoadResult::ReadError;
        }
        if (got == 0) return AlbumLoadResult::Loaded;
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

const char* AttributeNoCase(const tinyxml2::XMLElement& element, const char* name)
{
    for (const tinyxml2::XMLAttribute* attribute = element.FirstAttribute(); attribute;
         attribute = attribute->Next())
        if (EqualsNoCase(attribute->Name(), name)) return attribute->Value();
    return nullptr;
}

std::string AppAttribute()
{
    uint16_t major = 0, minor = 0, build = 0;
    // Without a version resource (a bare test program) the numbers stay 0.
    (void)GetAppVersion(major, minor, build);
    char app[64];
    std::snprintf(app, sizeof app, "lumbra %d.%d.%d", major, minor, build);
    return app;
}

}  // namespace

bool AlbumImage::operator==(const AlbumImage& other) const { return path == other.path; }

bool CAlbumStore::Contains(const std::string& title) const
{
    for (const auto& album : m_albums)
        if (EqualsNoCase(album.first, title)) return true;
    return false;
}

bool CAlbumStore::Lookup(const std::string& title, AlbumImageList*& list)
{
    for (auto& album : m_albums) {
        if (EqualsNoCase(album.first, title)) {
            list = &album.second;
            return true;
        }
    }
    return false;
}

bool CAlbumStore::Lookup(const std::string& title, const AlbumImageList*& list) const
{
    for (const auto& album : m_albums) {
        if (EqualsNoCase(album.first, title)) {
            list = &album.second;
            return true;
        }
    }
    return false;
}

bool CAlbumStore::Add(const AlbumImageList& list, const std::string& title)
{
    if (Contains(title)) return false;
    // The copy is made before the node is linked in, so list may be another album's list.
    m_albums.emplace(title, list);
    return true;
}

bool CAlbumStore::Remove(const std::string& title)
{
    for (auto album = m_albums.begin(); album != m_albums.end(); ++album) {
        if (EqualsNoCase(album->first, title)) {
            m_albums.erase(album);
            return true;
        }
    }
    return false;
}

bool CAlbumStore::RemoveExact(const std::string& title) { return m_albums.erase(title) > 0; }

bool CAlbumStore::AddExact(const AlbumImageList& list, const std::string& title)
{
    return m_albums.emplace(title, list).second;
}

void CAlbumStore::GetTitles(std::vector<std::string>& titles) const
{
    for (const auto& album : m_albums) titles.push_back(album.first);
}

std::vector<std::string> CAlbumStore::GetTitles() const
{
    std::vector<std::string> titles;
    GetTitles(titles);
    return titles;
}

bool CAlbumStore::Save(const std::string& path, int* error) const
{
    if (error) *error = 0;
    try {
        // Values are escaped and encoded by EncodeValue before they go into the document, so
        // the printer writes them as they are; whitespace is kept exactly.
        tinyxml2::XMLDocument document(false, tinyxml2::PRESERVE_WHITESPACE);
        document.InsertEndChild(document.NewDeclaration(
            "xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\""));
        tinyxml2::XMLElement* root = document.NewElement("Albums");
        document.InsertEndChild(root);
        root->SetAttribute("v", "1.0");
        root->SetAttribute("app", AppAttribute().c_str());
        for (const auto& [title, list] : m_albums) {
            tinyxml2::XMLElement* album = root->InsertNewChildElement("Album");
            album->SetAttribute("Title", EncodeValue(title).c_str());
            for (const AlbumImage& image : list) {
                tinyxml2::XMLElement* element = album->InsertNewChildElement("Image");
                std::string text = EncodeValue(image.path);
                // A parser drops text made only of blanks; a reference keeps such a path.
                if (!text.empty() && text.find_first_not_of(' ') == std::string::npos)
                    text.replace(0, 1, "&#32;");
                element->SetText(text.c_str());
            }
        }
        tinyxml2::XMLPrinter printer;
        document.Print(&printer);
        const size_t size =
            printer.CStrSize() > 0 ? static_cast<size_t>(printer.CStrSize() - 1) : 0;
        // What a save killed before its rename left beside the albums file goes first.
        const size_t slash = path.rfind('/');
        (void)platform::RemoveStaleTemporaries(slash == std::string::npos ? std::string(".")
                                               : slash == 0               ? std::string("/")
                                                                          : path.substr(0, slash));
        // The albums name the user's pictures: a new list is the user's alone.
        if (platform::WriteFileAtomically(path, std::string_view(printer.CStr(), size),
                                          platform::Links::Follow, 0600))
            return true;
        if (error) *error = errno != 0 ? errno : EIO;
        return false;
    } catch (const std::bad_alloc&) {
        if (error) *error = ENOMEM;
        return false;
    } catch (...) {
        if (error) *error = EIO;
        return false;
    }
}

bool CAlbumStore::Load(const std::string& path)
{
    return LoadFile(path) == AlbumLoadResult::Loaded;
}

AlbumLoadResult CAlbumStore::LoadFile(const std::string& path)
{
    try {
        std::string bytes;
        const AlbumLoadResult read = ReadAlbumFile(path, bytes);
        if (read != AlbumLoadResult::Loaded) return read;

        const std::string encoding = DeclaredEncoding(bytes);
        if (IsLatin1Encoding(encoding))
            bytes = Latin1ToUtf8(bytes);
        else if (StartsWithWideByteOrderMark(bytes) ||
                 (!encoding.empty() && !IsUtf8Encoding(encoding)))
            return AlbumLoadResult::Malformed;

        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        if (document.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS)
            return AlbumLoadResult::Malformed;
        const tinyxml2::XMLElement* root = document.RootElement();
        // The parser takes a second root element, which no well-formed file has.
        if (!root || !EqualsNoCase(root->Name(), "Albums") || root->NextSiblingElement())
            return AlbumLoadResult::Malformed;

        // The albums are read into a copy so that a failure half-way leaves the store as it was.
        std::map<std::string, AlbumImageList> albums = m_albums;
        for (const tinyxml2::XMLElement* album = root->FirstChildElement(); album;
             album = album->NextSiblingElement()) {
            if (!EqualsNoCase(album->Name(), "Album")) continue;
            const char* title = AttributeNoCase(*album, "Title");
            AlbumImageList& list = albums[RawBytesFromPrivateUse(title ? title : "")];
            list.clear();
            for (const tinyxml2::XMLElement* image = album->FirstChildElement(); image;
                 image = image->NextSiblingElement()) {
                if (!EqualsNoCase(image->Name(), "Image")) continue;
                const tinyxml2::XMLNode* first = image->FirstChild();
                const tinyxml2::XMLText* text = first ? first->ToText() : nullptr;
                if (!text || !text->Value()) continue;
                list.push_back(AlbumImage{RawBytesFromPrivateUse(text->Value()), true});
            }
        }
        m_albums.swap(albums);
        return AlbumLoadResult::Loaded;
    } catch (...) {
        // Out of memory for a huge file: the file may be fine, so it is not called malformed.
        return AlbumLoadResult::ReadError;
    }
}

bool CAlbumStore::operator==(const CAlbumStore& other) const
{
    if (m_albums.size() != other.m_albums.size()) return false;
    for (auto a = m_albums.begin(), b = other.m_albums.begin(); a != m_albums.end(); ++a, ++b)
        if (a->first != b->first || a->second != b->second) return false;
    return true;
}

bool IsImageOrVideoFile(const std::string& path) { return IsImageFile(path) || IsVideoFile(path); }

std::string GetAlbumsFilePath() { return GetAppDataFolder(true) + kAlbumsFileName; }
