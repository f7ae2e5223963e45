// Tells a display script when a program has handled everything sent to it so far: a
// _NET_WM_PING message goes to one of the program's windows, and the program answers it (to the
// root window, as to a window manager) when its event loop comes to the message, after every
// key, click and drop the server passed to it before. A check made after the answer (that no
// message box came up, that a sheet stayed open) sees what those inputs did at once, where a
// fixed pause sees only what was done by its end. No answer within the time given, or a window
// that does not take part in the protocol, fails: the script then cannot check.
//
// The answer is sent with the mask a window manager selects on the root window (the structure
// redirect), and the server gives it only to the client that holds that mask. The tests' X
// server runs no window manager, so for the moment of the ping this program holds it, and acts
// as one that lets everything through: a window the program maps or moves meanwhile is mapped
// or moved as asked. Where another client holds it already, the ping fails.
//   lumbra_window_ping <window id> [seconds, 30 by default]
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Whether the window lists the protocol in its WM_PROTOCOLS.
bool TakesPart(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t protocols,
               xcb_atom_t ping)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, protocols, XCB_ATOM_ATOM, 0, 32),
        nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count; ++i) found = found || atoms[i] == ping;
    }
    std::free(reply);
    return found;
}

// Moves, sizes or restacks the window as its program asked.
void PassOn(xcb_connection_t* connection, const xcb_configure_request_event_t& request)
{
    uint32_t values[7];
    int count = 0;
    const uint16_t mask = request.value_mask;
    if (mask & XCB_CONFIG_WINDOW_X) values[count++] = uint32_t(request.x);
    if (mask & XCB_CONFIG_WINDOW_Y) values[count++] = uint32_t(request.y);
    if (mask & XCB_CONFIG_WINDOW_WIDTH) values[count++] = request.width;
    if (mask & XCB_CONFIG_WINDOW_HEIGHT) values[count++] = request.height;
    if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) values[count++] = request.border_width;
    if (mask & XCB_CONFIG_WINDOW_SIBLING) values[count++] = request.sibling;
    if (mask & XCB_CONFIG_WINDOW_STACK_MODE) values[count++] = request.stack_mode;
    xcb_configure_window(connection, request.window, mask, values);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: lumbra_window_ping <window id> [seconds]\n");
        return 2;
    }
    const auto window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const int seconds = argc == 3 ? std::atoi(argv[2]) : 30;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "lumbra_window_ping: no display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t protocols = Atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t ping = Atom(connection, "_NET_WM_PING");
    if (!TakesPart(connection, window, protocols, ping)) {
        std::fprintf(stderr, "lumbra_window_ping: window %s does not answer pings\n", argv[1]);
        return 1;
    }
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    if (xcb_generic_error_t* error = xcb_request_check(
            connection, xcb_change_window_attributes_checked(connection, screen->root,
                                                             XCB_CW_EVENT_MASK, &mask))) {
        std::free(error);
        std::fprintf(stderr, "lumbra_window_ping: another client manages the windows\n");
        return 1;
    }

    const auto token = uint32_t(::getpid());
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocols;
    event.data.data32[0] = ping;
    event.data.data32[1] = token;
    event.data.data32[2] = window;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        while (xcb_generic_event_t* next = xcb_poll_for_event(connection)) {
            const uint8_t type = next->response_type & 0x7f;
            bool answer = false;
            if (type == XCB_MAP_REQUEST) {
                xcb_map_window(connection,
                               reinterpret_cast<xcb_map_request_event_t*>(next)->window);
            } else if (type == XCB_CONFIGURE_REQUEST) {
                PassOn(connection, *reinterpret_cast<xcb_configure_request_event_t*>(next));
            } else if (type == XCB_CIRCULATE_REQUEST) {
                const auto* request = reinterpret_cast<xcb_circulate_request_event_t*>(next);
                xcb_circulate_window(connection, request->place, request->window);
            } else if (type == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(next);
                answer = message->type == protocols && message->data.data32[0] == ping &&
                         message->data.data32[1] == token;
            }
            std::free(next);
            if (answer) {
                // Every window passed on is in place before the script looks.
                std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection),
                                                    nullptr));
                xcb_disconnect(connection);
                return 0;
            }
        }
        xcb_flush(connection);
        if (xcb_connection_has_error(connection)) break;
        pollfd wait{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&wait, 1, 100);
    }
    std::fprintf(stderr, "lumbra_window_ping: window %s did not answer within %d s\n", argv[1],
                 seconds);
    xcb_disconnect(connection);
    return 1;
}
