#include "repair/RepairEnding.h"

#include "repair/SupportLogLines.h"

namespace mendwell {

EndingPlan PlanEnding(RepairStage stage, EndingCause cause) {
  switch (stage) {
    case RepairStage::Planned:
    case RepairStage::Sealed:
      // Nothing of the installation has changed: no question, nothing to put back.
      return {false, false, BackupFate::Clear};
    case RepairStage::HandedOver:
      // The download may have written: a person chooses, a failure puts everything back.
      if (cause == EndingCause::Cancel) return {false, true, BackupFate::Keep};
      return {false, false, BackupFate::Restore};
    case RepairStage::Integrated:
      return {true, false, BackupFate::Clear};
  }
  return {};
}

void EndRepairProcess(RepairState& state, EndingCause cause, const std::string& failureText) {
  const EndingStart start = state.backups.BeginEnding();
  if (!start.first) return;
  FinishEnding(state, start.stage, cause, failureText);
}

void FinishEnding(RepairState& state, RepairStage stage, EndingCause cause,
                  const std::string& failureText) {
  state.engine.PauseTorrent();  // nothing more is written while the ending asks or waits
  const EndingPlan plan = PlanEnding(stage, cause);
  if (plan.succeeded) {
    if (!failureText.empty()) state.LogLine(failureText);
    state.backups.Settle(plan.fate);
    state.StopAndExit(0);
  }
  // A failure whose site gave no reason of its own is known by its message.
  if (cause == EndingCause::Failure && !failureText.empty())
    state.NoteFailure({ui::FailureKind::Error, failureText});
  state.EndRepair(cause == EndingCause::Cancel ? ui::Phase::Cancelled : ui::Phase::Failed);
  if (!failureText.empty()) state.ShowFailure(failureText);
  BackupFate fate = plan.fate;
  if (plan.askRestore)
    fate = state.Ask(ui::MessageKind::AskRestore) ? BackupFate::Restore : BackupFate::Keep;
  const bool settled = state.backups.Settle(fate);
  const bool restored = settled && state.backups.HowSettled() == Settlement::Restored;
  // Once the download may have written, the log and the records say what became of it.
  if (stage == RepairStage::HandedOver) {
    const ui::RestoreOutcome outcome = !settled   ? ui::RestoreOutcome::Failed
                                       : restored ? ui::RestoreOutcome::Restored
                                                  : ui::RestoreOutcome::Kept;
    state.progress.SetRestore(outcome);
    state.LogLine(RestoreOutcomeLine(outcome, state.backups.RestoreResult()));
  }
  if (!settled)
    state.ShowFailure(kRestoreFailedText);
  else if (restored)
    state.Tell(ui::MessageKind::Restored);  // the player leaves knowing nothing changed
  state.StopAndExit(-1);
}

}  // namespace mendwell
