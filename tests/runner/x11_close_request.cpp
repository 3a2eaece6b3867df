/*
 * Scans the children of the X root window for viewable ones whose process id property matches, and
 * sends each a WM_DELETE_WINDOW client message. The connection is opened and closed within the one
 * call, so nothing is kept between calls. The small helpers each wait for a server round trip and
 * turn a missing reply into a plain negative, so a window that vanishes before its checks is
 * skipped. Builds without XCB get stubs that ask nobody.
 */
#include "x11_close_request.h"

#ifdef CV_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace cv::test {

#ifdef CV_HAVE_XCB
namespace {
// XCB allocates replies with malloc and leaves them to the caller, hence free as the deleter.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> own(T *reply) { return Reply<T>(reply, &std::free); }

xcb_atom_t atom(xcb_connection_t *connection, const char *name) {
    const auto reply = own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_ATOM_NONE;
}

bool belongsTo(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t pidAtom, qint64 pid) {
    const auto property = own(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    // A window without the property still gets a reply, with a value of zero bytes, so the length
    // has to be checked before the value is read.
    if (!property || xcb_get_property_value_length(property.get()) != 4) return false;
    return *static_cast<const uint32_t *>(xcb_get_property_value(property.get())) == static_cast<uint32_t>(pid);
}

bool isMapped(xcb_connection_t *connection, xcb_window_t window) {
    const auto attributes =
        own(xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}
} // namespace

bool canRequestWindowClose() { return true; }

int requestWindowClose(const QString &display, qint64 pid) {
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t *connection = xcb_connect(name.constData(), nullptr);
    // xcb_connect answers a connection object even on failure, and that object must still be
    // released.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return 0;
    }
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(connection, "WM_DELETE_WINDOW");
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Without a window manager, top-level windows are the root's children.
    const auto tree = own(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    int asked = 0;
    if (tree) {
        // The array lies inside the reply, so tree has to outlive the loop.
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (!isMapped(connection, children[i]) || !belongsTo(connection, children[i], pidAtom, pid)) continue;
            xcb_client_message_event_t event = {};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = children[i];
            event.type = protocols;
            event.data.data32[0] = deleteWindow;
            event.data.data32[1] = XCB_CURRENT_TIME;
            // With an empty event mask the server delivers to the client that created the window,
            // whatever events it selected.
            xcb_send_event(connection, 0, children[i], XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
            ++asked;
        }
    }
    // Requests wait in a local buffer; disconnecting without a flush could drop the messages.
    xcb_flush(connection);
    xcb_disconnect(connection);
    return asked;
}
#else
bool canRequestWindowClose() { return false; }
int requestWindowClose(const QString &, qint64) { return 0; }
#endif

} // namespace cv::test
