// For the documentation's pictures and the tests, not for players (left out of --help): a
// PNG of the expanded window in the middle of a repair, and the rows the pages show once the
// repair has succeeded, read back from the list views.
#pragma once

#include <string>

#include "MainDialog.h"

namespace mendwell::win32 {

struct ProbeOptions {
  std::wstring picture;  // the PNG to write; empty: none
  int delayMs = 5000;    // when to take it; with downloadPercent, the longest wait for it
  // 1..99: take it once the repair is downloading, the bar has reached this percent and the
  // file page has rows. 0: after delayMs, whatever the window shows.
  int downloadPercent = 0;
  int tab = 0;  // the page shown in the picture
  // Where to write, once the repair has succeeded, every text the status line showed
  // ("status<TAB>text" lines, in order) and the pages' rows ("tab<TAB>cell<TAB>cell...").
  std::wstring pages;
};

// Arms the probes on the window's thread. The picture ends the process once taken: 0 when
// the PNG was written, 1 when not (a box is open, the download did not come that far in
// time, the file cannot be written). The pages' rows leave the repair running.
void ArmProbes(MainDialog& window, WindowSource source, Win32Frontend& frontend,
               const ProbeOptions& options);

}  // namespace mendwell::win32
