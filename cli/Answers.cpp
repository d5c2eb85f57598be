#include "cli/Answers.h"

namespace mendwell::cli {

ui::MessageAnswer AnswerQuestion(const std::string& text, LeaveReason reason, OnCancel onCancel) {
  using ui::MessageAnswer;
  if (reason == LeaveReason::None) return MessageAnswer::No;
  if (text == kConfirmExitQuestion) return MessageAnswer::Yes;
  if (text == kRestoreQuestion) {
    if (reason == LeaveReason::Success) return MessageAnswer::No;
    return onCancel == OnCancel::Restore ? MessageAnswer::Yes : MessageAnswer::No;
  }
  return MessageAnswer::No;
}

}  // namespace mendwell::cli
