#include "platform/Wallpaper.h"

// GLib's headers have members named "signals", which Qt's headers define as a keyword: the files
// compiled before this one in its batch may have included Qt.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <xcb/xcb.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QUrl>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Process.h"

namespace platform {

namespace {

std::string LowerEnv(const char* name)
{
    const char* value = std::getenv(name);
    std::string text = value ? value : "";
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool HasSchema(const char* id)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return false;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
    if (!schema) return false;
    g_settings_schema_unref(schema);
    return true;
}

// Writes string keys of one schema together; a key the installed schema lacks
// (picture-uri-dark before GNOME 42) or a value outside a key's choices is left out rather than
// failing the whole change.
bool WriteKeys(const char* schemaId, const std::vector<std::pair<const char*, std::string>>& keys)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return false;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
    if (!schema) return false;
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    g_settings_delay(settings);
    bool ok = true;
    for (const auto& [key, value] : keys) {
        if (!g_settings_schema_has_key(schema, key)) continue;
        GSettingsSchemaKey* keyInfo = g_settings_schema_get_key(schema, key);
        GVariant* text = g_variant_ref_sink(g_variant_new_string(value.c_str()));
        if (g_variant_type_equal(g_settings_schema_key_get_value_type(keyInfo),
                                 G_VARIANT_TYPE_STRING) &&
            g_settings_schema_key_range_check(keyInfo, text))
            ok = g_settings_set_value(settings, key, text) && ok;
        g_variant_unref(text);
        g_settings_schema_key_unref(keyInfo);
    }
    g_settings_apply(settings);
    // Hands the change to the backend (dconf's writer, or the key file) before returning.
    g_settings_sync();
    g_object_unref(settings);
    g_settings_schema_unref(schema);
    return ok;
}

std::string FileUri(const std::string& path)
{
    if (path.empty()) return {};
    return QUrl::fromLocalFile(QString::fromLocal8Bit(path.c_str()))
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

bool SetGnomeLike(const char* schema, const std::string& path)
{
    const std::string uri = FileUri(path);
    return WriteKeys(schema, {{"picture-options", path.empty() ? "none" : "centered"},
                              {"picture-uri", uri},
                              {"picture-uri-dark", uri}});
}

bool SetMate(const std::string& path)
{
    return WriteKeys(
        "org.mate.background",
        {{"picture-options", path.empty() ? "wallpaper" : "centered"}, {"picture-filename", path}});
}

// Plasma sets every desktop's picture through its scripting interface.
bool SetPlasma(const std::string& path)
{
    const QString uri = QString::fromStdString(FileUri(path));
    QString script = QStringLiteral(
        "var all = desktops();"
        "for (var i = 0; i < all.length; i++) {"
        "  var d = all[i]; d.wallpaperPlugin = 'org.kde.image';"
        "  d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
        "  d.writeConfig('Image', '%1'); d.writeConfig('FillMode', 6); }");
    script = script.arg(QString(uri).replace('\\', "\\\\").replace('\'', "\\'"));
    QDBusMessage call = QDBusMessage::createMethodCall("org.kde.plasmashell", "/PlasmaShell",
                                                       "org.kde.PlasmaShell", "evaluateScript");
    call << script;
    // Not waited for: the shell answers when it has drawn, and the window's thread goes on.
    return QDBusConnection::sessionBus().send(call);
}

// Xfce keeps one picture per monitor and workspace: every "last-image" property is set. A
// missing xfconf-query, a channel without pictures or a refused property is a failure, not a
// wallpaper set.
bool SetXfce(const std::string& path)
{
    SpawnResult list = SpawnProgram(
        "sh",
        {"-c",
         "l=$(xfconf-query -c xfce4-desktop -l) || exit 1; "
         "ps=$(printf '%s\\n' \"$l\" | grep -E '/last-image$') || exit 1; "
         "for p in $ps; do "
         "xfconf-query -c xfce4-desktop -p \"$p\" -s \"$1\" || exit 1; "
         "xfconf-query -c xfce4-desktop -p \"${p%/last-image}/image-style\" -s \"$2\" || exit 1; "
         "done",
         "sh", path, path.empty() ? "0" : "1"},
        true, true);
    return list.exitStatus && *list.exitStatus == 0;
}

// The root window's record of the client that set its background: _XSETROOT_ID names a pixmap
// of that client, which keeps its resources after it ends so that the background stays; the next
// client that sets the background ends those resources.
class RootBackgroundRecord
{
public:
    RootBackgroundRecord()
    {
        m_connection = xcb_connect(nullptr, &m_screenNumber);
        if (xcb_connection_has_error(m_connection)) return;
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < m_screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
        if (!screens.rem) return;
        m_root = screens.data->root;
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, 12, "_XSETROOT_ID"), nullptr);
        if (!atom) return;
        m_property = atom->atom;
        std::free(atom);
        m_usable = true;
    }
    ~RootBackgroundRecord()
    {
        if (m_connection) xcb_disconnect(m_connection);
    }
    RootBackgroundRecord(const RootBackgroundRecord&) = delete;
    RootBackgroundRecord& operator=(const RootBackgroundRecord&) = delete;

    bool Usable() const { return m_usable; }

    // The pixmap the record names; 0 without a record.
    uint32_t Pixmap()
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, m_root, m_property, XCB_ATOM_PIXMAP, 0, 1), nullptr);
        uint32_t pixmap = 0;
        if (reply && reply->type == XCB_ATOM_PIXMAP && reply->format == 32 &&
            xcb_get_property_value_length(reply) >= 4)
            std::memcpy(&pixmap, xcb_get_property_value(reply), 4);
        std::free(reply);
        return pixmap;
    }
    void Set(uint32_t pixmap)
    {
        if (pixmap)
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, m_property,
                                XCB_ATOM_PIXMAP, 32, 1, &pixmap);
        else
            xcb_delete_property(m_connection, m_root, m_property);
        Sync();
    }
    // Ends what the client that made the pixmap left behind (its background pixmap).
    void EndClientOf(uint32_t pixmap)
    {
        xcb_kill_client(m_connection, pixmap);
        Sync();
    }

private:
    void Sync()
    {
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t* m_connection = nullptr;
    int m_screenNumber = 0;
    xcb_window_t m_root = 0;
    xcb_atom_t m_property = 0;
    bool m_usable = false;
};

// The root window's background on a bare X server, drawn by ImageMagick's display; taking the
// picture away paints the root window black. display's status says nothing (it ends with 1
// after drawing on the root window), so the root window itself is asked: the record of the
// client that set its background is taken away first, and a display that drew leaves a new one.
bool SetRootWindow(const std::string& path)
{
    if (!std::getenv("DISPLAY")) return false;
    RootBackgroundRecord root;
    if (!root.Usable()) return false;
    const uint32_t before = root.Pixmap();
    root.Set(0);
    (void)(path.empty()
               ? SpawnProgram("display", {"-window", "root", "xc:black"}, true, true)
               : SpawnProgram("display", {"-window", "root", "-backdrop", path}, true, true));
    const uint32_t after = root.Pixmap();
    if (!after) {
        // Nothing was drawn: the earlier background and its record stay as they were.
        root.Set(before);
        return false;
    }
    // display found no record to end the earlier background's resources by: they go here.
    if (before && before != after) root.EndClientOf(before);
    return true;
}

}  // namespace

DesktopKind CurrentDesktopKind()
{
    std::string desktop = LowerEnv("XDG_CURRENT_DESKTOP");
    if (desktop.empty()) desktop = LowerEnv("DESKTOP_SESSION");
    auto has = [&desktop](const char* name) { return desktop.find(name) != std::string::npos; };
    if (has("cinnamon")) return DesktopKind::Cinnamon;
    if (has("mate")) return DesktopKind::Mate;
    if (has("kde") || has("plasma")) return DesktopKind::Plasma;
    if (has("xfce")) return DesktopKind::Xfce;
    if (has("gnome") || has("unity") || has("budgie") || has("pantheon")) return DesktopKind::Gnome;
    // An X server without a known desktop shows the root window; without one, the GNOME keys
    // still keep the choice for the desktop that starts later.
    if (std::getenv("DISPLAY") || !HasSchema("org.gnome.desktop.background"))
        return DesktopKind::BareX;
    return DesktopKind::Gnome;
}

bool SetDesktopPicture(const std::string& path)
{
    return SetDesktopPicture(CurrentDesktopKind(), path);
}

bool SetDesktopPicture(DesktopKind desktop, const std::string& path)
{
    switch (desktop) {
        case DesktopKind::Gnome:
            return SetGnomeLike("org.gnome.desktop.background", path);
        case DesktopKind::Cinnamon:
            return SetGnomeLike("org.cinnamon.desktop.background", path);
        case DesktopKind::Mate:
            return SetMate(path);
        case DesktopKind::Plasma:
            return SetPlasma(path);
        case DesktopKind::Xfce:
            return SetXfce(path);
        case DesktopKind::BareX:
            return SetRootWindow(path);
    }
    return false;
}

}  // namespace platform
