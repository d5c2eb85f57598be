// The controls of the main window (dialog template 102) and its four information pages:
// each a thread-safe model that the repair writes and a front end renders, and the
// window's sizes.
#pragma once

#include <array>
#include <atomic>

#include "ui/Controls.h"
#include "ui/InfoPages.h"
#include "ui/WindowTexts.h"

namespace mendwell::ui {

// Window sizes in pixels: collapsed (no pages) and expanded.
inline constexpr int kWindowWidth = 662;
inline constexpr int kCollapsedHeight = 172;
inline constexpr int kExpandedHeight = 535;

struct WindowControls {
  WindowControls() : pages{&torrentInfoPage, &downInfoPage, &fileInfoPage, &msgInfoPage} {}
  WindowControls(const WindowControls&) = delete;
  WindowControls& operator=(const WindowControls&) = delete;

  WindowModel window;
  StaticText stateCaption;                       // 1003
  ProgressBar progressBar;                       // 1002
  PushButton pauseButton{kPauseText, false};     // 1005
  PushButton cancelButton{kCancelText, true};    // 2
  PushButton detailsButton{kDetailsText, true};  // 1007
  StaticText statusText;                         // 1006
  TabControl infoTabs;                           // 1008
  CDialogTorrentInfo torrentInfoPage;
  CDialogFileInfo fileInfoPage;
  CDialogDownInfo downInfoPage;
  CDialogMsgInfo msgInfoPage;
  // The page of each tab, in tab order (the one home of that order).
  const std::array<CInfoPage*, 4> pages;
  std::atomic<int> currentPage{0};
  // Toggle state of the details button: true while the pages are hidden.
  std::atomic<bool> detailsCollapsed{true};
  // Off for a front end that never shows the file page (the terminal): the passes then
  // neither sort nor keep a row per file.
  std::atomic<bool> filePageShown{true};
};

}  // namespace mendwell::ui
