#include "cli/CliFrontend.h"

#include <chrono>
#include <cstdlib>

namespace mendwell::cli {

CliFrontend::CliFrontend(Console& console, OnCancel onCancel)
    : console(console), onCancel(onCancel) {}

ui::MessageAnswer CliFrontend::ShowMessage(const ui::MessageBox& box) {
  const auto answer = AnswerMessage(box.kind, reason.load(), onCancel);
  std::string line = box.caption + ": " + WithoutLineEnd(box.text);
  if (box.kind != ui::MessageKind::Failure)
    line += answer == ui::MessageAnswer::Yes ? " -> Yes" : " -> No";
  console.ErrorLine(line);
  if (messageHook) messageHook(box, answer);
  return answer;
}

void CliFrontend::SetMessageHook(
    std::function<void(const ui::MessageBox&, ui::MessageAnswer)> hook) {
  messageHook = std::move(hook);
}

void CliFrontend::SetLeaveReason(LeaveReason newReason) { reason = newReason; }

void CliFrontend::ReportReason(const std::string& line) {
  console.ErrorLine("mendwell-cli: " + line);
}

void CliFrontend::SetExitHook(std::function<void(int)> hook) { exitHook = std::move(hook); }

void CliFrontend::EndProcess(int exitCode) {
  if (ending.exchange(true)) {
    // Another thread is ending the process already.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  if (exitHook) exitHook(exitCode);
  console.Flush();
  // The repair threads and the library's threads may still run: end at once, without
  // static destructors that could race with them. The end sequence stopped the torrent.
  std::_Exit(exitCode);
}

}  // namespace mendwell::cli
