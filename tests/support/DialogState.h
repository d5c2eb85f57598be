// The repair's state a main dialog keeps to itself (the engine, the backups, the worker's
// data), for tests that look past the window's controls and the typed progress.
#pragma once

#include "app/CMendwellDlg.h"
#include "repair/RepairState.h"

namespace mendwell {

struct DialogState {
  static RepairState& Of(CMendwellDlg& dialog) { return *dialog.state; }
};

inline RepairState& StateOf(CMendwellDlg& dialog) { return DialogState::Of(dialog); }

}  // namespace mendwell
