// What the window renders and whom it tells: the main dialog's control models, the repair's
// progress as data, and its commands. The window holds no repair logic; it sees the dialog
// only through this.
#pragma once

#include <functional>

#include "ui/RepairProgress.h"
#include "ui/WindowControls.h"

namespace mendwell::win32 {

struct WindowSource {
  ui::WindowControls& controls;
  ui::RepairProgress& progress;
  // The commands. Cancel may wait (for an answer, for the end): the window runs it on a
  // thread of its own. The others return at once.
  std::function<void()> cancelRepair;
  std::function<void()> pauseResume;
  std::function<void()> details;
  std::function<void(int)> tabSelChange;
  std::function<void(int)> columnClick;
  std::function<void(bool)> minimize;
};

}  // namespace mendwell::win32
