// How the process ends, decided from the repair's life cycle (RepairLifecycle.h) and never
// from a flag or the last refresh: the one table of what each ending does with the
// backups, which questions it asks and what exit code it leaves with.
#pragma once

#include <string>

#include "repair/BackupStore.h"
#include "repair/RepairState.h"

namespace mendwell {

enum class EndingCause : uint8_t {
  Cancel,   // the cancel command: "取消修复", Esc, the close box, a signal in the terminal
  Failure,  // a file error, an error raised in a refresh pass, bad data, a failed step
};

// What an ending does at a stage.
struct EndingPlan {
  bool succeeded = false;               // the repair has succeeded: exit 0, the success stays
  bool askRestore = false;              // the restore question picks Restore (是) or Keep (否)
  BackupFate fate = BackupFate::Clear;  // without the question
};
EndingPlan PlanEnding(RepairStage stage, EndingCause cause);

// Ends the process for cause. failureText: a failure's message, shown in a box unless it
// is empty or the repair has already succeeded (then it goes to the log page only).
// Returns at once when another ending owns the end of the process.
void EndRepairProcess(RepairState& state, EndingCause cause, const std::string& failureText = {});
// The same after the caller began the ending itself (BackupStore::BeginEnding) at start.
[[noreturn]] void FinishEnding(RepairState& state, RepairStage stage, EndingCause cause,
                               const std::string& failureText = {});

}  // namespace mendwell
