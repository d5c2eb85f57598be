/*
 * Chooses an answer from the question's kind, the reason for leaving and the --on-cancel choice
 * alone; it keeps no state, so calls from several threads cannot disturb each other.
 */
#include "cli/Answers.h"

namespace mendwell::cli {

ui::MessageAnswer AnswerMessage(ui::MessageKind kind, LeaveReason reason, OnCancel onCancel) {
  using ui::MessageAnswer;
  switch (kind) {
    case ui::MessageKind::Failure:
    case ui::MessageKind::Restored:
      return MessageAnswer::Ok;
    case ui::MessageKind::ConfirmExit:
      return reason == LeaveReason::None ? MessageAnswer::No : MessageAnswer::Yes;
    case ui::MessageKind::AskRestore:
      if (reason != LeaveReason::Interrupt) return MessageAnswer::No;
      return onCancel == OnCancel::Restore ? MessageAnswer::Yes : MessageAnswer::No;
  }
  // Reached only by a kind without a case above.
  return MessageAnswer::No;
}

}  // namespace mendwell::cli
