#include "cli/Answers.h"

#include <gtest/gtest.h>

namespace mendwell::cli {
namespace {

using ui::MessageAnswer;

TEST(AnswerQuestion, FollowsTheFlagsAndTheReasonToLeave) {
  struct Case {
    std::string text;
    LeaveReason reason;
    OnCancel onCancel;
    MessageAnswer answer;
  } cases[] = {
      {kConfirmExitQuestion, LeaveReason::Interrupt, OnCancel::Restore, MessageAnswer::Yes},
      {kConfirmExitQuestion, LeaveReason::Success, OnCancel::Keep, MessageAnswer::Yes},
      {kConfirmExitQuestion, LeaveReason::None, OnCancel::Restore, MessageAnswer::No},
      {kRestoreQuestion, LeaveReason::Interrupt, OnCancel::Restore, MessageAnswer::Yes},
      {kRestoreQuestion, LeaveReason::Interrupt, OnCancel::Keep, MessageAnswer::No},
      // Restoring after success would undo the repair.
      {kRestoreQuestion, LeaveReason::Success, OnCancel::Restore, MessageAnswer::No},
      {kRestoreQuestion, LeaveReason::None, OnCancel::Restore, MessageAnswer::No},
      {"另一个问题？", LeaveReason::Interrupt, OnCancel::Restore, MessageAnswer::No},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AnswerQuestion(c.text, c.reason, c.onCancel), c.answer)
        << c.text << " " << int(c.reason) << " " << int(c.onCancel);
}

}  // namespace
}  // namespace mendwell::cli
