#include "repair/refresh/RefreshPass.h"

#include <exception>
#include <vector>

#include "config/RepairConfig.h"
#include "engine/FileOrder.h"
#include "engine/PageBuilders.h"
#include "repair/FileProblemText.h"
#include "repair/ReasonTexts.h"
#include "repair/backups/BackupStore.h"
#include "repair/ending/RepairEnding.h"
#include "repair/log/SourceFaultText.h"

namespace mendwell {

PassFigures GatherPassFigures(RepairState& state) {
  PassFigures figures;
  TorrentEngine& engine = state.engine;
  ui::WindowControls& controls = state.controls;
  figures.logRows = engine.TakeAlertLog();
  figures.faults = engine.session.TakeSourceFaults();
  figures.snapshot = engine.TakeSnapshot();
  figures.sourceEvents = engine.session.TakeSourceEvents();  // as the snapshot saw them
  const EngineSnapshot& snapshot = figures.snapshot;
  figures.torrentRows = TorrentInfoRows(TorrentFiguresOf(snapshot, engine.InstallDir()));
  figures.state = snapshot.state;
  figures.progress = snapshot.Progress();
  figures.fileError = snapshot.fileError;
  if (snapshot.catalog) {
    const int column = controls.fileInfoPage.SortColumn();
    figures.files.catalog = snapshot.catalog;
    figures.files.progress = FileProgress(*snapshot.catalog, snapshot.fileDone);
    if (controls.filePageShown.load())
      figures.files.order =
          FileOrder(*snapshot.catalog, figures.files.progress,
                    FileSortWord(column, controls.fileInfoPage.SortDirectionOf(column)));
  }
  return figures;
}

void WatchSources(RepairState& state, bool starved) {
  switch (state.passMemory.sources.Update(starved, SourceWatch::Clock::now())) {
    case SourceWatch::Change::Lost:
      state.LogLine(kNoSourceLogText);
      break;
    case SourceWatch::Change::Back:
      state.LogLine(kSourceBackLogText);
      break;
    case SourceWatch::Change::None:
      break;
  }
  if (starved) state.engine.session.LookForSources();
}

void WatchBadData(RepairState& state, const std::vector<SourceFault>& faults, int64_t bytesDone,
                  bool paused, const TorrentCatalog* catalog) {
  BadDataWatch& watch = state.passMemory.badData;
  const auto now = BadDataWatch::Clock::now();
  for (const SourceFault& fault : faults) {
    const bool dropped = fault.kind == SourceFault::Kind::SourceDropped;
    state.LogLine(SourceFaultLogText(fault, catalog));
    state.progress.AddSourceFault(dropped, fault.piece, fault.source);
    if (!dropped) watch.NoteFailure(fault.piece, now);
  }
  watch.NoteProgress(bytesDone, paused, now);
}

int FollowRepairedFiles(RepairState& state, const FilePageFigures& files, bool succeeded) {
  const std::vector<uint32_t>& damaged = state.damagedFiles;
  std::vector<uint8_t>& said = state.passMemory.repairedSaid;
  const bool first = said.empty();
  if (first) said.assign(damaged.size(), 0);
  int repaired = 0;
  std::vector<std::string> lines;  // thousands of small files may be right in one pass
  for (size_t i = 0; i < damaged.size(); ++i) {
    const uint32_t file = damaged[i];
    const bool right = file < files.progress.size() && files.progress[file] >= 1.0f;
    repaired += right ? 1 : 0;
    // Complete at the first look after the hand-over: too long only, right once trimmed.
    if (first && right) said[i] = 2;
    const bool sayNow = said[i] == 0 ? right : said[i] == 2 && succeeded;
    if (!sayNow || !files.catalog || file >= files.catalog->files.size()) continue;
    said[i] = 1;
    lines.push_back(FileRepairedText(files.catalog->RelativePath(files.catalog->files[file])));
  }
  state.LogLines(lines);
  return repaired;
}

void ApplyPass(RepairState& state, const PassFigures& figures) {
  ui::WindowControls& controls = state.controls;
  const RepairStage stage = state.backups.Stage();
  const bool handedOver = stage >= RepairStage::HandedOver;
  const std::string stateName(StateNameOf(figures.state));
  state.SetLastState(stateName);
  const std::string caption = state.StateLabel(stateName);

  controls.window.SetTitle(state.minimized.load() ? MinimizedTitle(caption, figures.progress)
                                                  : std::string(ui::kWindowTitle));

  const bool downloading = figures.state == TorrentState::Downloading;
  const bool paused = GetRepairConfig().paused.load();
  // The transfer as every front end shows it, by one set of rules (TransferModel.h); a
  // source is one that sends, whatever it is.
  TransferModel& model = state.passMemory.transfer;
  const ui::RateLimits& caps = figures.snapshot.rateLimits;
  const auto heldBack = [&]() -> TransferModel::HeldBack {
    if (!caps.Any()) return {};  // no limiter holds anything back
    const auto held = state.engine.session.SourcesHeldBackByCaps();
    return {held.download, held.upload};
  };
  ui::TransferFigures transfer =
      model.Update(figures.snapshot, paused, TransferModel::Clock::now(), heldBack);
  if (stage == RepairStage::HandedOver && !state.backups.EndingBegun())
    WatchBadData(state, figures.faults, transfer.bytesDone, paused, figures.snapshot.catalog.get());
  if (downloading) WatchSources(state, !paused && !model.Arriving());
  transfer.waitingForSource = downloading && state.passMemory.sources.Waiting();
  // Once an ending has begun the engine may let go of the torrent (its figures read 0):
  // the repair ends with the figures it had.
  if (!state.backups.EndingBegun()) {
    state.progress.SetTransfer(transfer);
    if (handedOver) state.progress.SetRepaired(FollowRepairedFiles(state, figures.files, false));
  }

  // The bar, button and caption before any status text: a front end that shows a text
  // (the success above all) already shows the rest of that moment.
  controls.progressBar.SetPos(ProgressPosition(figures.progress));
  if (downloading) {
    controls.pauseButton.Enable(true);
    controls.stateCaption.SetText(paused                      ? kPausedDownloadCaption
                                  : transfer.waitingForSource ? kWaitingForSourceCaption
                                                              : kDownloadingCaption);
  } else {
    controls.stateCaption.SetText(caption);
    controls.pauseButton.Enable(false);
  }

  // The success the monitor decided stands in the status line while the client seeds.
  const bool succeeded = figures.state == TorrentState::Seeding && state.backups.Succeeded() &&
                         !state.backups.EndingBegun();

  // The pages too before the status text, which a front end takes as the pass's news.
  WriteKeyedRows(controls.torrentInfoPage.listCtrl, figures.torrentRows);
  WriteKeyedRows(controls.downInfoPage.listCtrl,
                 DownloadInfoRows(DownloadFiguresOf(figures.snapshot, transfer)));
  if (controls.filePageShown.load())
    WriteFileRows(controls.fileInfoPage.listCtrl, figures.files, stateName);
  state.log.Add(figures.logRows);
  std::vector<std::string> sourceLines;
  for (const SourceEvent& event : figures.sourceEvents)
    sourceLines.push_back(SourceEventLogText(event));
  state.LogLines(sourceLines);

  if (succeeded) {
    controls.statusText.SetText(kRepairSucceededText);
  } else if (downloading) {
    state.progress.SetTransferShown(true);  // before the text, so that a reader sees both
    controls.statusText.SetText(DownloadLine(transfer, figures.progress));
  }
}

void GuardPass(RepairState& state, const std::function<void()>& pass) {
  std::string error;
  try {
    pass();
    return;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  EndRepairProcess(state, EndingCause::Failure, UnexpectedErrorReason(error));
}

void RunRefreshPass(RepairState& state) {
  GuardPass(state, [&state] { ApplyPass(state, GatherPassFigures(state)); });
}

}  // namespace mendwell
