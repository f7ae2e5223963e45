/*
 * Implements the application object and its typed settings store. The constructor registers the
 * object as the current one; InitApp sets the maker's key, and SettingsRoot builds the registry
 * path afresh from that key and the application name on each use. Typed reads end in QuerySetting
 * and typed writes in WriteSetting, which stores at once or, while a SettingsBatch is active on
 * the thread, adds to that batch's list. Window placements travel through the same store as fixed
 * 52-byte records. A separate function shows a file's properties in a message box.
 */
#include "framework/QvApp.h"

#include "framework/DialogHelpers.h"
#include "framework/QvSerializer.h"
#include "platform/ByteReader.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QScreen>
#include <QWidget>

#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>

#include <unistd.h>

using platform::RegKey;
using platform::RegRoot;
using platform::RegValue;

namespace {

// Not owned: the constructor sets it and the destructor clears it.
CqvApp* g_app = nullptr;

constexpr const char* kDefaultRegistryKey = "dravelux.";

// Show commands of a stored placement.
enum : int32_t
{
    kShowHide = 0,
    kShowNormal = 1,
    kShowMinimized = 2,
    kShowMaximized = 3
};

std::string ProgramBaseName()
{
    char buffer[4096];
    // readlink does not terminate the text, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "lumbra";
    const std::string path(buffer, static_cast<size_t>(n));
    // Only the last suffix is dropped: "tool.1.bin" gives "tool.1".
    return QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
}

void PutInt32(std::string& out, int32_t v)
{
    // Written lowest byte first, so 44 becomes 2C 00 00 00. The unsigned copy keeps the shifts
    // free of the sign, and -1 becomes four FF bytes.
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// Reads a number that PutInt32 wrote. RestoreWindowPlacement checks the record's size first, so
// that its highest offset, 48, still has four bytes behind it.
int32_t GetInt32(const std::string& in, size_t offset)
{
    platform::ByteReader reader(in, true);
    reader.Seek(offset);
    return reader.I32();
}

// The standard text-to-number conversion (leading blanks and sign, the longest number that
// follows, 0 when there is none), always with the "C" locale's decimal point.
double ParseDouble(const std::string& text)
{
    // from_chars skips no blanks and takes no leading plus, so both are handled here. For " -2.5x"
    // the blank and the sign are consumed, 2.5 is read, and the result is -2.5.
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    double value = 0;
    // from_chars reports an error both for text without a number and for a number outside the
    // range of double; either gives 0.
    if (std::from_chars(p, end, value).ec != std::errc()) return 0;
    return negative ? -value : value;
}

QSize ScreenSize()
{
    // Without a GUI application there is no screen to ask. The empty QSize then returned is -1 by
    // -1, and a placement saved in that state carries those numbers.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

}  // namespace

CqvApp::CqvApp() : m_appName(ProgramBaseName()) { g_app = this; }

CqvApp::~CqvApp()
{
    // If another object has registered itself since, it stays the current one.
    if (g_app == this) g_app = nullptr;
}

CqvApp* CqvApp::Current() { return g_app; }

bool CqvApp::InitApp(const std::string& registryKey)
{
    // There is no COM to start here; the settings root is all that start-up needs.
    m_registryKey = registryKey.empty() ? kDefaultRegistryKey : registryKey;
    return true;
}

int CqvApp::ExitInstance() { return 0; }

std::string CqvApp::SettingsRoot() const
{
    // The default also covers calls made before InitApp has run, when the stored key is still
    // empty.
    const std::string key = m_registryKey.empty() ? kDefaultRegistryKey : m_registryKey;
    return "Software\\" + key + "\\" + m_appName;
}

namespace {

// Opens a settings section for reading (missing sections give an invalid key).
RegKey OpenSection(const CqvApp& app, const std::string& section)
{
    return RegKey::Open(RegRoot::CurrentUser, app.SettingsRoot() + "\\" + section);
}

// Opens a settings section for writing, creating the maker's key, the program's key and the
// section on first use.
RegKey CreateSection(const CqvApp& app, const std::string& section)
{
    return RegKey::Create(RegRoot::CurrentUser, app.SettingsRoot() + "\\" + section);
}

std::optional<RegValue> QuerySetting(const CqvApp& app, const std::string& section,
                                     const std::string& key)
{
    const RegKey k = OpenSection(app, section);
    // A missing section and a missing value look the same to the callers, which then use their
    // defaults.
    return k.IsValid() ? k.QueryValue(key) : std::nullopt;
}

// The writes gathered by the outermost SettingsBatch of this thread, if one lives.
thread_local std::vector<platform::RegWrite>* t_batch = nullptr;

bool WriteSetting(const CqvApp& app, const std::string& section, const std::string& key,
                  const RegValue& value)
{
    // The full path is fixed now, so a later change of the application name does not move a
    // gathered write. The true returned here says only that the value was gathered;
    // SettingsBatch::End tells whether it was stored.
    if (t_batch) {
        t_batch->push_back({app.SettingsRoot() + "\\" + section, key, value});
        return true;
    }
    RegKey k = CreateSection(app, section);
    return k.IsValid() && k.SetValue(key, value);
}

}  // namespace

CqvApp::SettingsBatch::SettingsBatch() : m_outermost(t_batch == nullptr)
{
    // An inner batch leaves the pointer alone, so writes made during its life go to the outermost
    // list and its own stays empty.
    if (m_outermost) t_batch = &m_writes;
}

// A failure is dropped here; a caller that needs the result calls End itself, after which this
// call does nothing.
CqvApp::SettingsBatch::~SettingsBatch() { (void)End(); }

bool CqvApp::SettingsBatch::End()
{
    // A repeated call also answers true, so only the first End of the outermost batch reports the
    // outcome.
    if (!m_outermost || m_ended) return true;
    m_ended = true;
    // Cleared before the list is written, because m_writes dies with this object and no later
    // write of the thread may reach it.
    t_batch = nullptr;
    return platform::SetRegValues(RegRoot::CurrentUser, m_writes);
}

uint32_t CqvApp::GetProfileInt(const std::string& section, const std::string& key,
                               uint32_t defaultValue) const
{
    const auto value = QuerySetting(*this, section, key);
    // The stored 32-bit value is taken as it lies; a value longer than 4 bytes does not fit
    // and gives the default.
    if (!value || value->data.size() > 4) return defaultValue;
    // A shorter value is the low bytes of the number.
    uint8_t bytes[4] = {};
    // The buffer starts as zeros, so the stored bytes 01 02 give 0x0201 = 513, and an empty value
    // gives 0 rather than the default. The value's type is not looked at here.
    std::memcpy(bytes, value->data.data(), value->data.size());
    return platform::Load32(bytes, true);
}

bool CqvApp::WriteProfileInt(const std::string& section, const std::string& key, uint32_t value)
{
    return WriteSetting(*this, section, key, RegValue::Dword(value));
}

std::string CqvApp::GetProfileString(const std::string& section, const std::string& key,
                                     const std::string& defaultValue) const
{
    const auto value = QuerySetting(*this, section, key);
    // Both string types are accepted here, while GetProfileStdString lets only REG_SZ through.
    if (!value || (value->type != platform::REG_SZ && value->type != platform::REG_EXPAND_SZ))
        return defaultValue;
    return value->ToString();
}

bool CqvApp::WriteProfileString(const std::string& section, const std::string& key,
                                const std::string& value)
{
    return WriteSetting(*this, section, key, RegValue::String(value));
}

bool CqvApp::GetProfileBinary(const std::string& section, const std::string& key,
                              std::string& bytes) const
{
    const auto value = QuerySetting(*this, section, key);
    // The caller's bytes stay untouched when the value is missing.
    if (!value) return false;
    bytes = value->data;
    return true;
}

bool CqvApp::WriteProfileBinary(const std::string& section, const std::string& key,
                                const std::string& bytes)
{
    return WriteSetting(*this, section, key, RegValue::Binary(bytes));
}

bool CqvApp::CheckProfileValueType(const std::string& section, const std::string& key,
                                   uint32_t type) const
{
    const RegKey k = OpenSection(*this, section);
    // Missing counts as a match, so that the typed getters go on to their plain read, which
    // supplies the default.
    if (!k.IsValid()) return true;
    const auto value = k.QueryValue(key);
    return !value || value->type == type;
}

bool CqvApp::GetProfileBool(const std::string& section, const std::string& key,
                            bool defaultValue) const
{
    // GetProfileInt ignores the type, so a value of another type has to be turned away first. Any
    // non-zero number then counts as true.
    if (!CheckProfileValueType(section, key, platform::REG_DWORD)) return defaultValue;
    return GetProfileInt(section, key, defaultValue ? 1 : 0) != 0;
}

std::string CqvApp::GetProfileStdString(const std::string& section, const std::string& key,
                                        const std::string& defaultValue) const
{
    if (!CheckProfileValueType(section, key, platform::REG_SZ)) return defaultValue;
    return GetProfileString(section, key, defaultValue);
}

double CqvApp::GetProfileDouble(const std::string& section, const std::string& key,
                                double defaultValue) const
{
    // Stands for "no text stored" in the call below, since GetProfileString returns its default
    // for a missing value or one of a non-string type. A stored text equal to it gives the default
    // too, while a stored empty text is parsed and gives 0.
    static const std::string kSentinel = "dummy";
    const std::string text = GetProfileString(section, key, kSentinel);
    if (text == kSentinel) return defaultValue;
    return ParseDouble(text);
}

std::string CqvApp::GetProfilePassword(const std::string& section, const std::string& key,
                                       const std::string& defaultValue) const
{
    std::string bytes;
    if (!GetProfileBinary(section, key, bytes)) return defaultValue;
    // WriteProfilePassword runs the same function before storing, so reading back relies on a
    // second pass undoing the first.
    ScrambleBytes(bytes.data(), bytes.size());
    // Building from c_str ends the result at the first zero byte.
    return std::string(bytes.c_str());
}

void CqvApp::WriteProfileBool(const std::string& section, const std::string& key, bool value)
{
    // The result is dropped, so callers of this and the other void writers do not learn of a
    // failed store.
    WriteProfileInt(section, key, value ? 1 : 0);
}

void CqvApp::WriteProfileStdString(const std::string& section, const std::string& key,
                                   const std::string& value)
{
    WriteProfileString(section, key, value);
}

void CqvApp::WriteProfileDouble(const std::string& section, const std::string& key, double value)
{
    // "%f" in the "C" locale, whatever the desktop's locale: the hive is read by other
    // programs and other sessions.
    char text[512];
    // The largest double takes 309 digits, and with sign, point and six decimals 317 characters,
    // so the buffer always suffices. Smaller detail is lost: 0.0000001 is stored as "0.000000" and
    // reads back as 0.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    WriteProfileString(section, key, std::string(text, result.ptr));
}

void CqvApp::WriteProfilePassword(const std::string& section, const std::string& key,
                                  const std::string& value)
{
    std::string bytes = value;
    ScrambleBytes(bytes.data(), bytes.size());
    WriteProfileBinary(section, key, bytes);
}

void CqvApp::DeleteProfileValue(const std::string& section, const std::string& key)
{
    // Opened rather than created, so that deleting from a missing section does not create it. The
    // deletion is made at once, even while a SettingsBatch gathers writes.
    RegKey k = RegKey::Open(RegRoot::CurrentUser, SettingsRoot() + "\\" + section,
                            platform::RegAccess::ReadWrite);
    if (k.IsValid()) k.DeleteValue(key);
}

void CqvApp::SaveWindowPlacement(const std::string& section, const std::string& key,
                                 const QWidget* window)
{
    if (!window) return;
    const QSize screen = ScreenSize();
    int32_t show = kShowNormal;
    // Hidden is tested first, so a window that is both hidden and maximized is stored as hidden.
    if (window->isHidden())
        show = kShowHide;
    else if (window->isMinimized())
        show = kShowMinimized;
    else if (window->isMaximized())
        show = kShowMaximized;
    // The geometry outside the maximized or minimized state is stored, so that the window can
    // return to it. Where Qt has none, the current geometry serves.
    const QRect normal =
        window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
    std::string record;
    PutInt32(record, screen.width());
    PutInt32(record, screen.height());
    // Eleven numbers of 4 bytes, this one included: length, flags, show command, four positions
    // and four edges. With the two screen numbers in front the record has 52 bytes, as
    // kWindowPlacementSize demands.
    PutInt32(record, 44);  // length of the placement that follows
    PutInt32(record, 0);   // flags
    PutInt32(record, show);
    for (int i = 0; i < 4; ++i)  // minimised and maximised positions: system-chosen
        PutInt32(record, -1);
    PutInt32(record, normal.left());
    PutInt32(record, normal.top());
    // The edge lies one past the last pixel, unlike QRect::right(). Left 10 and width 300 give
    // 310, and restoring takes 310 - 10 = 300 again.
    PutInt32(record, normal.left() + normal.width());
    PutInt32(record, normal.top() + normal.height());
    WriteProfileBinary(section, key, record);
}

bool CqvApp::RestoreWindowPlacement(const std::string& section, const std::string& key,
                                    QWidget* window, bool hidden)
{
    const auto value = QuerySetting(*this, section, key);
    // The exact size is required because the numbers below are read at fixed offsets. Each refusal
    // in this method comes before the window is touched, so false means it is unchanged.
    if (!window || !value || value->type != platform::REG_BINARY ||
        value->data.size() != kWindowPlacementSize)
        return false;
    const std::string& record = value->data;
    const QSize screen = ScreenSize();
    if (GetInt32(record, 0) != screen.width() || GetInt32(record, 4) != screen.height())
        return false;
    // Offset 16 is the fifth number, after the screen size, the length and the flags; the edges
    // start at 36, behind the four positions.
    const int32_t show = hidden ? kShowHide : GetInt32(record, 16);
    const int32_t left = GetInt32(record, 36), top = GetInt32(record, 40);
    const int32_t right = GetInt32(record, 44), bottom = GetInt32(record, 48);
    if (right <= left || bottom <= top) return false;
    // Set before the window is shown, so that a maximized or minimized window has this geometry to
    // return to.
    window->setGeometry(left, top, right - left, bottom - top);
    switch (show) {
        case kShowHide:
            window->hide();
            break;
        case kShowMinimized:
            window->showMinimized();
            break;
        case kShowMaximized:
            window->showMaximized();
            break;
        // Takes kShowNormal and also any show command not known here.
        default:
            window->showNormal();
            break;
    }
    return true;
}

void ShowShellProperties(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    // A message box needs a QApplication, not just a core application. A missing file, or a link
    // whose target is missing, shows nothing.
    if (!info.exists() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    const QLocale locale;
    const QString type = QMimeDatabase().mimeTypeForFile(info).comment();
    QString text;
    text += QObject::tr("Name: %1\n").arg(info.fileName());
    text += QObject::tr("Folder: %1\n").arg(info.absolutePath());
    text += QObject::tr("Type: %1\n").arg(info.isDir() ? QObject::tr("Folder") : type);
    if (!info.isDir())
        text += QObject::tr("Size: %1 (%2 bytes)\n")
                    .arg(locale.formattedDataSize(info.size()))
                    .arg(info.size());
    text += QObject::tr("Modified: %1\n")
                .arg(locale.toString(info.lastModified(), QLocale::LongFormat));
    text +=
        QObject::tr("Accessed: %1\n").arg(locale.toString(info.lastRead(), QLocale::LongFormat));
    // Tells whether the current user may write to the file, not whether a read-only attribute is
    // set.
    text += QObject::tr("Read-only: %1")
                .arg(info.isWritable() ? QObject::tr("no") : QObject::tr("yes"));
    (void)ShowPlainMessageBox(nullptr, QMessageBox::Information, info.fileName(), text);
}
