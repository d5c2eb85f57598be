/*
 * Asks Qt for the X connection it already holds; Qt keeps ownership, so callers must not close it.
 */
#include "XcbConnection.h"

#include <QGuiApplication>

namespace mendwell::gui {

xcb_connection_t* XcbConnection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

}  // namespace mendwell::gui
