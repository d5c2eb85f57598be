// The main dialog without any toolkit: start-up sequence and the window's commands.
// Front ends render its control models and typed progress and call its commands; the
// repair's state (the engine, the backups, the worker's data) is its own.
#pragma once

#include <memory>

#include "ui/Frontend.h"
#include "ui/RateLimits.h"
#include "ui/RepairProgress.h"
#include "ui/WindowControls.h"

namespace mendwell {

class RepairState;

class CMendwellDlg {
 public:
  explicit CMendwellDlg(ui::Frontend& frontend);
  ~CMendwellDlg();
  CMendwellDlg(const CMendwellDlg&) = delete;
  CMendwellDlg& operator=(const CMendwellDlg&) = delete;

  // Before the start-up: the engine on loopback when the environment asks for it (tests,
  // benchmarks, demos; nothing without the environment), and the caps of this run (the
  // configuration's unless a front end overrides them).
  void ApplyEnvironmentHook();
  void UseRateLimits(const ui::RateLimits& limits);

  // The start-up: fetch the metainfo, set up the engine, add the torrent, start the
  // worker. Every failure shows its message and ends the process with -1. A confirmed
  // cancel stops it short of the repair (false); the cancel then ends the process.
  bool OnInitDialog();
  // The start-up on a thread of its own, so that a window's event loop runs meanwhile
  // and the cancel command can end a download that hangs. An error raised inside it
  // shows its text and ends the process with -1, like the start-up's own failures.
  // Called once.
  void BeginStartUp();

  // "取消修复", Esc, the close box. Once confirmed it waits for a start-up under way
  // to stop, so it must not run on the thread a window paints with.
  void OnCancelRepair();
  void OnPauseResume();                // "暂停修复" / "恢复修复", Enter
  void OnDetails();                    // " 详细信息"
  void OnTabSelChange(int selection);  // a tab was chosen
  void OnColumnClickFileList(int column);
  void OnMinimize(bool isMinimized);  // the window was minimised or restored

  // The four tabs and their pages, the first one shown. Part of the start-up; public
  // so that a window can be set up without it (tests, pictures of the window).
  void SetupInfoTabs();

 private:
  // Tests look into the repair's state through it (tests/support/DialogState.h).
  friend struct DialogState;

  // Returns once no start-up runs on its own thread (at once on that thread itself).
  void WaitForStartUp();

  std::unique_ptr<RepairState> state;

 public:
  // What a front end renders: the window's controls and pages, and the repair's progress
  // as data. Both live as long as the dialog.
  ui::WindowControls& controls;
  ui::RepairProgress& progress;

 private:
  struct Threads;
  std::unique_ptr<Threads> threads;
};

}  // namespace mendwell
