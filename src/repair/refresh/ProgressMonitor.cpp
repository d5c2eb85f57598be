#include "repair/refresh/ProgressMonitor.h"

#include <chrono>
#include <string>

#include "config/RepairConfig.h"
#include "repair/FileProblemText.h"
#include "repair/ReasonTexts.h"
#include "repair/backups/BackupStore.h"
#include "repair/ending/RepairEnding.h"

namespace mendwell {

namespace {

// Step 5 succeeded: the text, the files it trimmed, the final phase.
void Succeed(RepairState& state, const FilePageFigures& files) {
  // The text first: a front end that sees the success has the text to show.
  state.controls.statusText.SetText(kRepairSucceededText);
  FollowRepairedFiles(state, files, true);  // the files step 5 trimmed
  state.progress.SetRepaired(static_cast<int>(state.damagedFiles.size()));
  state.EndRepair(ui::Phase::Succeeded);
}

}  // namespace

void RunIntegrationStep(RepairState& state) {
  state.engine.PauseTorrent();
  state.progress.EnterPhase(ui::Phase::Integration);
  state.controls.statusText.SetText(kStepTexts[4]);
  const IntegrationOutcome outcome =
      state.backups.Integrate(state.repairFiles ? *state.repairFiles : TorrentCatalog{});
  switch (outcome.kind) {
    case IntegrationOutcome::Kind::Skipped:  // an ending has begun
      return;
    case IntegrationOutcome::Kind::Integrated:
      state.engine.ResumeTorrent();
      return;
    case IntegrationOutcome::Kind::Failed:
      break;
  }
  // The failure shows before the restore begins; the integration began the ending.
  const std::string text = kIntegrationFailedText + std::to_string(outcome.result);
  state.controls.statusText.SetText(text);
  state.NoteFailure({ui::FailureKind::Integration, text});
  FinishEnding(state, outcome.ending, EndingCause::Failure);
}

void EndOnFileError(RepairState& state, const TorrentFileError& error) {
  const std::string text = DownloadFileErrorText(error.relativePath, error.error, error.message);
  if (state.backups.Succeeded()) {
    // Seeding after the success: the repair stands, the problem is a line on the log page.
    if (!state.passMemory.seedingErrorLogged) state.LogLine(text);
    state.passMemory.seedingErrorLogged = true;
    return;
  }
  if (state.backups.EndingBegun()) return;  // an ending under way has the file's fate too
  state.LogLine(text);
  state.NoteFailure(ui::FailureReason::File(text, error.relativePath));
  EndRepairProcess(state, EndingCause::Failure, text);
}

void DecideAfterPass(RepairState& state, const PassFigures& figures) {
  BackupStore& backups = state.backups;
  // Before the hand-over the worker has the repair; a "seeding" seen during the check is
  // not the end of the download.
  if (backups.Stage() < RepairStage::HandedOver) return;
  // A file the download cannot write ends the repair with a restore, as a cancel would.
  if (figures.fileError) EndOnFileError(state, *figures.fileError);
  if (backups.Stage() == RepairStage::HandedOver && !backups.EndingBegun() &&
      state.passMemory.badData.GivenUp(BadDataWatch::Clock::now())) {
    state.NoteFailure({ui::FailureKind::BadData, kBadDataText});
    EndRepairProcess(state, EndingCause::Failure, kBadDataText);
  }
  if (figures.state != TorrentState::Seeding || backups.EndingBegun()) return;
  // Step 5 once the download the worker handed over has ended, once.
  if (backups.Stage() == RepairStage::HandedOver) RunIntegrationStep(state);
  if (backups.Succeeded() && !backups.EndingBegun() &&
      state.progress.CurrentPhase() != ui::Phase::Succeeded)
    Succeed(state, figures.files);
}

void RunMonitorPass(RepairState& state, const PassFigures& figures) {
  ApplyPass(state, figures);
  DecideAfterPass(state, figures);
}

void ProgressMonitor(RepairState& state) {
  state.monitorQueue.Take();  // one look into the queue, discarding what is there
  const auto pace = std::chrono::milliseconds(GetRepairConfig().infoRefreshInt);
  while (state.monitorRunning.load()) {
    if (const auto message = state.monitorQueue.Take()) {
      if (*message == kMonitorStopMessage) {
        state.monitorRunning.store(false);
        break;
      }
      continue;  // any other message: handled, the loop goes on at once
    }
    // A finished download is taken up at once; otherwise a pass every pace.
    state.engine.session.WaitForDownloadEnd(pace);
    GuardPass(state, [&state] { RunMonitorPass(state, GatherPassFigures(state)); });
  }
  EndRepairProcess(state, EndingCause::Stop);
}

}  // namespace mendwell
