#include "cli/CliFrontend.h"

#include <chrono>
#include <cstdlib>

namespace mendwell::cli {

CliFrontend::CliFrontend(Console& console, OnCancel onCancel)
    : console(console), onCancel(onCancel) {}

ui::MessageAnswer CliFrontend::ShowMessage(const std::string& text, const std::string& caption,
                                           ui::MessageButtons buttons, bool /*owned*/) {
  const std::string shown = WithoutLineEnd(text);
  if (buttons == ui::MessageButtons::Ok) {
    console.ErrorLine(caption + ": " + shown);
    return ui::MessageAnswer::Ok;
  }
  const auto answer = AnswerQuestion(text, reason.load(), onCancel);
  console.ErrorLine(caption + ": " + shown + " -> " +
                    (answer == ui::MessageAnswer::Yes ? "Yes" : "No"));
  return answer;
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
