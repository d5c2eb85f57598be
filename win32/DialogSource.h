// The window's view of the main dialog: its control models, its progress and its commands.
#pragma once

#include "WindowSource.h"
#include "app/CMendwellDlg.h"

namespace mendwell::win32 {

WindowSource SourceOf(CMendwellDlg& dialog);

}  // namespace mendwell::win32
