// The controls of the main window (dialog template 102) and its four information pages:
// each a thread-safe model that the repair writes and a front end renders.
#pragma once

#include <array>
#include <atomic>

#include "repair/RepairTexts.h"
#include "ui/Controls.h"
#include "ui/InfoPages.h"

namespace mendwell {

struct WindowControls {
  WindowControls() : pages{&torrentInfoPage, &downInfoPage, &fileInfoPage, &msgInfoPage} {}
  WindowControls(const WindowControls&) = delete;
  WindowControls& operator=(const WindowControls&) = delete;

  ui::WindowModel window;
  ui::StaticText stateCaption;                       // 1003
  ui::ProgressBar progressBar;                       // 1002
  ui::PushButton pauseButton{kPauseText, false};     // 1005
  ui::PushButton cancelButton{kCancelText, true};    // 2
  ui::PushButton detailsButton{kDetailsText, true};  // 1007
  ui::StaticText statusText;                         // 1006
  ui::TabControl infoTabs;                           // 1008
  ui::CDialogTorrentInfo torrentInfoPage;
  ui::CDialogFileInfo fileInfoPage;
  ui::CDialogDownInfo downInfoPage;
  ui::CDialogMsgInfo msgInfoPage;
  // The page of each tab, in tab order (the one home of that order).
  const std::array<ui::CInfoPage*, 4> pages;
  std::atomic<int> currentPage{0};
  // Off for a front end that never shows the file page (the terminal): the passes then
  // neither sort nor keep a row per file.
  std::atomic<bool> filePageShown{true};
};

}  // namespace mendwell
