// First: the window part of <windows.h> before the core brings it without.
#include "Win32Api.h"

#include "DialogSource.h"

namespace mendwell::win32 {

WindowSource SourceOf(CMendwellDlg& dialog) {
  CMendwellDlg* dlg = &dialog;
  return WindowSource{
      dialog.controls,
      dialog.progress,
      [dlg] { dlg->OnCancelRepair(); },
      [dlg] { dlg->OnPauseResume(); },
      [dlg] { dlg->OnDetails(); },
      [dlg](int selection) { dlg->OnTabSelChange(selection); },
      [dlg](int column) { dlg->OnColumnClickFileList(column); },
      [dlg](bool minimized) { dlg->OnMinimize(minimized); },
  };
}

}  // namespace mendwell::win32
