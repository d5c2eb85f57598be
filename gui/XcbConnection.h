// The application's X server connection, for the few things Qt does not offer.
#pragma once

#include <xcb/xcb.h>

namespace mendwell::gui {

// The connection when the window runs on the xcb platform; null on any other (the
// offscreen platform may hold an X connection of its own, which shows no window).
xcb_connection_t* XcbConnection();

}  // namespace mendwell::gui
