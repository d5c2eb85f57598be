#include "repair/ending/RepairEnding.h"

#include "repair/log/SupportLogLines.h"

namespace mendwell {

EndingPlan PlanEnding(RepairStage stage, EndingCause cause, bool journalInherited) {
  EndingPlan plan;
  const bool stop = cause == EndingCause::Stop;
  plan.exitCode = stop ? 0 : -1;
  if (!stop) plan.phase = cause == EndingCause::Cancel ? ui::Phase::Cancelled : ui::Phase::Failed;
  switch (stage) {
    case RepairStage::Planned:
      // Nothing of the installation has changed: no question, nothing to put back.
      plan.settlement = Settlement::Cleared;
      break;
    case RepairStage::Sealed:
      // Nothing changed either; a journal an earlier unfinished repair left is the only
      // way back for the installation it changed.
      plan.settlement = journalInherited ? Settlement::Kept : Settlement::Cleared;
      break;
    case RepairStage::HandedOver:
      // The download may have written: a person chooses, a failure puts everything back,
      // the stop leaves the journal.
      plan.settlement = cause == EndingCause::Failure ? Settlement::Restored : Settlement::Kept;
      plan.askRestore = cause == EndingCause::Cancel;
      plan.tellRestore = !stop;
      break;
    case RepairStage::Integrated:
      // The repair has succeeded, whatever ends the process.
      plan.settlement = Settlement::Cleared;
      plan.exitCode = 0;
      plan.phase = ui::Phase::Succeeded;
      break;
  }
  return plan;
}

void EndRepairProcess(RepairState& state, EndingCause cause, const std::string& failureText) {
  const EndingStart start = state.backups.BeginEnding();
  if (!start.first) return;
  FinishEnding(state, start, cause, failureText);
}

void FinishEnding(RepairState& state, const EndingStart& start, EndingCause cause,
                  const std::string& failureText) {
  state.engine.PauseTorrent();  // nothing more is written while the ending asks or waits
  const EndingPlan plan = PlanEnding(start.stage, cause, start.journalInherited);
  if (plan.phase == ui::Phase::Succeeded) {
    if (!failureText.empty()) state.LogLine(failureText);
    state.backups.Settle(plan.settlement);  // what it reaches, the success stays
    state.EndRepair(ui::Phase::Succeeded);
    state.StopAndExit(plan.exitCode);
  }
  // A failure whose site gave no reason of its own is known by its message.
  if (cause == EndingCause::Failure && !failureText.empty())
    state.NoteFailure({ui::FailureKind::Error, failureText});
  if (plan.phase) state.EndRepair(*plan.phase);
  if (!failureText.empty()) state.ShowFailure(failureText);
  Settlement how = plan.settlement;
  if (plan.askRestore)
    how = state.Ask(ui::MessageKind::AskRestore) ? Settlement::Restored : Settlement::Kept;
  const Settlement reached = state.backups.Settle(how);
  const bool restoreFailed = how == Settlement::Restored && reached != Settlement::Restored;
  if (plan.tellRestore) {
    const ui::RestoreOutcome outcome = restoreFailed ? ui::RestoreOutcome::Failed
                                       : reached == Settlement::Restored
                                           ? ui::RestoreOutcome::Restored
                                           : ui::RestoreOutcome::Kept;
    state.progress.SetRestore(outcome);
    state.LogLine(RestoreOutcomeLine(outcome, state.backups.RestoreResult()));
  }
  if (restoreFailed)
    state.ShowFailure(kRestoreFailedText);
  else if (reached == Settlement::Restored)
    state.Tell(ui::MessageKind::Restored);  // the player leaves knowing nothing changed
  state.StopAndExit(plan.exitCode);
}

}  // namespace mendwell
