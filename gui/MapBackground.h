// The picture an X server shows the moment it maps a window, before the toolkit has
// painted it. Without one the server leaves there what was under the window (black on a
// bare desktop) for a frame. Before the first show the window's own rendering becomes
// its X background; after its first paint the plain window colour takes its place, so
// that parts exposed later (a window that grows) show that colour until they are painted.
#pragma once

#include <QWidget>

namespace mendwell::gui {

// On X11, for a window with a native window that is not mapped yet: true when its
// rendering is now its background. False on other platforms and for visuals other than
// 24 or 32 bit true colour.
bool SetMapBackground(QWidget* window);
// The window colour as the background again.
void ClearMapBackground(QWidget* window);

}  // namespace mendwell::gui
