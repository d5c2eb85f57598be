/*
 * Runs AnswerMessage over one table of message kind, leave reason and cancel flag, and compares
 * the answer it picks with the one expected for that row.
 */
#include "cli/Answers.h"

#include <gtest/gtest.h>

namespace mendwell::cli {
namespace {

using ui::MessageAnswer;
using ui::MessageKind;

// In these rows ConfirmExit turns on the reason alone: None gives No, Interrupt and Success give
// Yes. The flag decides only for AskRestore under Interrupt, where Restore gives Yes and Keep
// gives No.
TEST(AnswerMessage, FollowsTheKindTheFlagsAndTheReasonToLeave) {
  struct Case {
    MessageKind kind;
    LeaveReason reason;
    OnCancel onCancel;
    MessageAnswer answer;
  } cases[] = {
      {MessageKind::ConfirmExit, LeaveReason::Interrupt, OnCancel::Restore, MessageAnswer::Yes},
      {MessageKind::ConfirmExit, LeaveReason::Success, OnCancel::Keep, MessageAnswer::Yes},
      {MessageKind::ConfirmExit, LeaveReason::None, OnCancel::Restore, MessageAnswer::No},
      {MessageKind::AskRestore, LeaveReason::Interrupt, OnCancel::Restore, MessageAnswer::Yes},
      {MessageKind::AskRestore, LeaveReason::Interrupt, OnCancel::Keep, MessageAnswer::No},
      // Restoring after success would undo the repair.
      {MessageKind::AskRestore, LeaveReason::Success, OnCancel::Restore, MessageAnswer::No},
      {MessageKind::AskRestore, LeaveReason::None, OnCancel::Restore, MessageAnswer::No},
      {MessageKind::Failure, LeaveReason::None, OnCancel::Restore, MessageAnswer::Ok},
      {MessageKind::Failure, LeaveReason::Interrupt, OnCancel::Keep, MessageAnswer::Ok},
  };
  // All rows share one EXPECT_EQ, so a failing row is told apart by its three inputs, printed as
  // integers.
  for (const auto& c : cases)
    EXPECT_EQ(AnswerMessage(c.kind, c.reason, c.onCancel), c.answer)
        << int(c.kind) << " " << int(c.reason) << " " << int(c.onCancel);
}

}  // namespace
}  // namespace mendwell::cli
