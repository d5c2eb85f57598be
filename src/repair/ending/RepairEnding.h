// How the process ends, decided from the repair's life cycle (RepairLifecycle.h) and never
// from a flag or the last refresh: one function plans every ending from the stage it
// began at, its cause and a journal left by an earlier repair (what becomes of the
// backups, which question is asked, the exit code), and one carries the plan out.
#pragma once

#include <optional>
#include <string>

#include "repair/RepairState.h"
#include "repair/backups/BackupStore.h"

namespace mendwell {

enum class EndingCause : uint8_t {
  Cancel,   // the cancel command: "取消修复", Esc, the close box, a signal in the terminal
  Failure,  // a failed start-up, step or integration, a file error, an error raised in a
            // refresh pass, bad data
  Stop,     // the monitor's stop message: its loop ends, the process with 0
};

// What an ending does.
struct EndingPlan {
  int exitCode = -1;  // 0: the repair has succeeded (the success stays), or the stop
  // The final phase the progress shows: Succeeded, Cancelled or Failed; none for the stop.
  std::optional<ui::Phase> phase;
  Settlement settlement = Settlement::Cleared;  // what becomes of the backups, unasked
  bool askRestore = false;  // the restore question: 是 settles Restored, 否 Kept
  // The download may have written: the log page and the records say what became of it.
  bool tellRestore = false;
};

// The ending table:
//
//   stage       cause            settles as                   asks      exit
//   Planned     any              Cleared                      -         -1 (stop: 0)
//   Sealed      any              Cleared (inherited: Kept)    -         -1 (stop: 0)
//   HandedOver  Cancel           Restored (是) or Kept (否)   restore?  -1
//   HandedOver  Failure          Restored                     -         -1
//   HandedOver  Stop             Kept                         -         0
//   Integrated  any              Cleared                      -         0 (succeeded)
EndingPlan PlanEnding(RepairStage stage, EndingCause cause, bool journalInherited);

// Ends the process for cause. failureText: a failure's message, shown in a box unless it
// is empty or the repair has already succeeded (then it goes to the log page only).
// Returns at once when another ending owns the end of the process.
void EndRepairProcess(RepairState& state, EndingCause cause, const std::string& failureText = {});
// The same after the caller began the ending itself (BackupStore::BeginEnding, or a
// failed integration) and found it first.
[[noreturn]] void FinishEnding(RepairState& state, const EndingStart& start, EndingCause cause,
                               const std::string& failureText = {});

}  // namespace mendwell
