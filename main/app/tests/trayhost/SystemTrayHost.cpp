// A notification area for tests on a bare X display (Xvfb has none): it takes the system tray
// selection of screen 0 as a desktop panel does (the freedesktop system tray protocol over
// XEmbed), so that a program's tray icon docks into its window at the top left corner of the
// screen, where a test can click it. Each docked icon is printed on a line of its own:
// "docked <window> <x> <y> <size>", its position on the screen.
//   lumbra_system_tray_host
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint16_t kIconSize = 24;
constexpr uint16_t kSlots = 8;
constexpr uint32_t kRequestDock = 0;
// XEmbed: the message that tells a client it has been embedded.
constexpr uint32_t kEmbeddedNotify = 0;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

void SendClientMessage(xcb_connection_t* connection, xcb_window_t to, xcb_atom_t type,
                       uint32_t mask, const uint32_t (&data)[5])
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = to;
    event.type = type;
    for (int i = 0; i < 5; ++i) event.data.data32[i] = data[i];
    xcb_send_event(connection, 0, to, mask, reinterpret_cast<const char*>(&event));
}

}  // namespace

int main()
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "lumbra_system_tray_host: no display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;

    // The panel: a grey strip at the top left, above every other window.
    const xcb_window_t panel = xcb_generate_id(connection);
    const uint32_t values[] = {
        0x808080, 1, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, panel, screen->root, 0, 0,
                      kIconSize * kSlots, kIconSize, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(connection, panel);

    const std::string selectionName = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber);
    const xcb_atom_t selection = Atom(connection, selectionName.c_str());
    const xcb_atom_t opcode = Atom(connection, "_NET_SYSTEM_TRAY_OPCODE");
    const xcb_atom_t manager = Atom(connection, "MANAGER");
    const xcb_atom_t xembed = Atom(connection, "_XEMBED");
    const xcb_atom_t orientation = Atom(connection, "_NET_SYSTEM_TRAY_ORIENTATION");
    const uint32_t horizontal = 0;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, panel, orientation, XCB_ATOM_CARDINAL,
                        32, 1, &horizontal);

    xcb_set_selection_owner(connection, panel, selection, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner == panel;
    std::free(owner);
    if (!owned) {
        std::fprintf(stderr, "lumbra_system_tray_host: another tray owns %s\n",
                     selectionName.c_str());
        return 1;
    }
    // Programs that wait for a tray learn of this one.
    SendClientMessage(connection, screen->root, manager, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                      {XCB_CURRENT_TIME, selection, panel, 0, 0});
    xcb_flush(connection);
    std::printf("ready\n");
    std::fflush(stdout);

    uint16_t docked = 0;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) {
            std::free(event);
            break;
        }
        if (type == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == opcode && message->data.data32[1] == kRequestDock &&
                docked < kSlots) {
                const xcb_window_t icon = message->data.data32[2];
                const int16_t x = int16_t(docked * kIconSize);
                ++docked;
                xcb_reparent_window(connection, icon, panel, x, 0);
                const uint32_t size[] = {kIconSize, kIconSize};
                xcb_configure_window(connection, icon,
                                     XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
                SendClientMessage(connection, icon, xembed, XCB_EVENT_MASK_NO_EVENT,
                                  {XCB_CURRENT_TIME, kEmbeddedNotify, 0, panel, 0});
                xcb_map_window(connection, icon);
                xcb_flush(connection);
                std::printf("docked %u %d %d %d\n", icon, x, 0, kIconSize);
                std::fflush(stdout);
            }
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
