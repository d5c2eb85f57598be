// The terminal's answers to what the repair asks of a front end: message boxes go to
// stderr, questions are answered by flags, and the process ends with the repair's
// exit code (0 when the front end leaves after a successful repair).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "cli/Answers.h"
#include "cli/Console.h"
#include "ui/Frontend.h"

namespace mendwell::cli {

class CliFrontend : public ui::Frontend {
 public:
  CliFrontend(Console& console, OnCancel onCancel);

  ui::MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                                ui::MessageButtons buttons, bool owned) override;
  [[noreturn]] void EndProcess(int exitCode) override;

  // Called on the thread that is about to give the cancel command.
  void SetLeaveReason(LeaveReason reason);
  LeaveReason GetLeaveReason() const { return reason.load(); }
  // Runs once, on the ending thread, before the process ends (the summary).
  void SetExitHook(std::function<void(int exitCode)> hook);

 private:
  Console& console;
  const OnCancel onCancel;
  std::atomic<LeaveReason> reason{LeaveReason::None};
  std::atomic<bool> restoreAsked{false};
  std::mutex leaverMutex;
  std::thread::id leaver;
  std::function<void(int)> exitHook;
  std::atomic<bool> ending{false};
};

// The process's exit code for the code the repair ends with. The cancel command
// after success ends with -1 like every cancel; when the front end itself left after
// success (on the leaving thread, with no restore question on the way) that is 0.
int MapExitCode(int code, LeaveReason reason, bool onLeavingThread, bool restoreAsked);

}  // namespace mendwell::cli
