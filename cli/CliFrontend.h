// The terminal's answers to what the repair asks of a front end: message boxes and the
// reasons of failures go to stderr, questions are answered by flags (by their kind), and
// the process ends with the repair's exit code.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "cli/Answers.h"
#include "cli/Console.h"
#include "ui/Frontend.h"

namespace mendwell::cli {

class CliFrontend : public ui::Frontend {
 public:
  CliFrontend(Console& console, OnCancel onCancel);

  ui::MessageAnswer ShowMessage(const ui::MessageBox& box) override;
  void ReportReason(const std::string& line) override;
  [[noreturn]] void EndProcess(int exitCode) override;

  // Called on the thread that is about to give the cancel command.
  void SetLeaveReason(LeaveReason reason);
  LeaveReason GetLeaveReason() const { return reason.load(); }
  // Runs for every message box with its answer (the JSON records); set before the repair.
  void SetMessageHook(std::function<void(const ui::MessageBox&, ui::MessageAnswer)> hook);
  // Runs once, on the ending thread, before the process ends (the summary).
  void SetExitHook(std::function<void(int exitCode)> hook);

 private:
  Console& console;
  const OnCancel onCancel;
  std::atomic<LeaveReason> reason{LeaveReason::None};
  std::function<void(const ui::MessageBox&, ui::MessageAnswer)> messageHook;
  std::function<void(int)> exitHook;
  std::atomic<bool> ending{false};
};

}  // namespace mendwell::cli
