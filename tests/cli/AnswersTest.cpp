#include "cli/Answers.h"

#include <gtest/gtest.h>

#include "cli/CliFrontend.h"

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

TEST(MapExitCode, OnlyTheFrontEndsOwnLeaveAfterSuccessIsZero) {
  struct Case {
    int code;
    LeaveReason reason;
    bool onLeavingThread;
    bool restoreAsked;
    int expected;
  } cases[] = {
      {-1, LeaveReason::Success, true, false, 0},
      {-1, LeaveReason::Success, false, false, -1},  // another thread failed meanwhile
      {-1, LeaveReason::Success, true, true, -1},    // the state went back to downloading
      {-1, LeaveReason::Interrupt, true, false, -1},
      {-1, LeaveReason::None, true, false, -1},
      {0, LeaveReason::None, false, false, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MapExitCode(c.code, c.reason, c.onLeavingThread, c.restoreAsked), c.expected);
}

}  // namespace
}  // namespace mendwell::cli
