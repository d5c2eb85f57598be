/*
 * Asks the window manager for the frame it would draw, then polls for the answer.
 * PredictFrameExtents looks up the atoms, checks on the root window that the request is supported,
 * sends it as a client message and rereads the window's property until a value of the right shape
 * arrives or time runs out. The helpers turn a missing reply into XCB_ATOM_NONE, false or nullopt,
 * so a failed request ends as an empty result.
 */
#include "FrameExtents.h"

#include <QElapsedTimer>
#include <QThread>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "XcbConnection.h"

namespace mendwell::gui {
namespace {

// xcb replies are allocated with malloc and belong to the caller, hence free as the deleter.
template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// Interns the name, creating the atom if the server lacks it (only_if_exists is 0); a failed
// request gives XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const Owned<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(
          connection,
          xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
      &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The root window's _NET_SUPPORTED names atom: a window manager runs and knows it.
bool Supported(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t atom) {
  const xcb_atom_t supported = Atom(connection, "_NET_SUPPORTED");
  const Owned<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 1024),
          nullptr),
      &std::free);
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes, and a format 32 item takes 4 of them.
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  for (int i = 0; i < count; ++i) {
    if (atoms[i] == atom) return true;
  }
  return false;
}

// _NET_FRAME_EXTENTS of the window: left, right, top, bottom.
std::optional<QMargins> ReadExtents(xcb_connection_t* connection, xcb_window_t window,
                                    xcb_atom_t extents) {
  const Owned<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4),
          nullptr),
      &std::free);
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) {
    return std::nullopt;
  }
  const auto* value = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  // The property's order is not that of QMargins: 1, 2, 30, 4 becomes left 1, top 30, right 2,
  // bottom 4.
  return QMargins(static_cast<int>(value[0]), static_cast<int>(value[2]),
                  static_cast<int>(value[1]), static_cast<int>(value[3]));
}

}  // namespace

std::optional<QMargins> PredictFrameExtents(QWidget* window, int timeoutMs) {
  xcb_connection_t* connection = XcbConnection();
  if (!connection) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window->winId());  // creates it, unmapped
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
  const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
  if (!screen || request == XCB_ATOM_NONE || !Supported(connection, screen->root, request)) {
    return std::nullopt;
  }

  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = request;
  // Goes to the root window with the substructure masks because that is where a window manager
  // listens.
  xcb_send_event(connection, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);

  // The manager answers in device pixels; the window works in logical ones.
  const qreal ratio = window->devicePixelRatio();
  // At a ratio of 1.25, 31 device pixels are 24.8 logical ones and give 25.
  const auto logical = [ratio](int pixels) { return static_cast<int>(std::ceil(pixels / ratio)); };
  QElapsedTimer waited;
  waited.start();
  // A timeout of 0 gives nullopt without a single read.
  while (waited.elapsed() < timeoutMs) {
    if (auto m = ReadExtents(connection, id, extents)) {
      return QMargins(logical(m->left()), logical(m->top()), logical(m->right()),
                      logical(m->bottom()));
    }
    QThread::msleep(10);
  }
  return std::nullopt;
}

}  // namespace mendwell::gui
