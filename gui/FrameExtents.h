// The frame a window manager will draw around a top-level window, asked for before the
// window is first shown, so that the window can show itself at its outer size from its
// very first frame.
#pragma once

#include <QMargins>
#include <QWidget>
#include <optional>

namespace mendwell::gui {

// On X11 with a window manager that estimates frames (_NET_REQUEST_FRAME_EXTENTS): the
// frame it will give the window (created natively here, not shown), in the window's
// logical pixels rounded up, waited for at most
// timeoutMs. Nothing on other platforms, without such a manager, or when it does not
// answer in time.
std::optional<QMargins> PredictFrameExtents(QWidget* window, int timeoutMs = 1000);

}  // namespace mendwell::gui
