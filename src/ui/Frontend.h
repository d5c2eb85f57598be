// What the repair asks of a front end: message boxes answered by a person, a dialog
// or a flag, the reason of a failure, and the end of the process.
#pragma once

#include <string>

namespace mendwell::ui {

enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

class Frontend {
 public:
  virtual ~Frontend() = default;
  // Shows a message box and waits for the answer. May be called from any thread.
  // owned: the box belongs to the main window (questions); otherwise it has no owner.
  virtual MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                                    MessageButtons buttons, bool owned) = 0;
  // Why a failure happened, beyond its message box (the metainfo download's reason). The
  // main dialog also puts it on the log page; a front end without that page shows it
  // here. May be called from any thread.
  virtual void ReportReason(const std::string& /*line*/) {}
  // Ends the process with the exit code, whatever other threads are doing.
  [[noreturn]] virtual void EndProcess(int exitCode) = 0;
};

}  // namespace mendwell::ui
