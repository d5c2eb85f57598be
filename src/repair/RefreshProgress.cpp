/*
 * Runs the periodic pass that carries the engine's figures to the window and the typed progress
 * view, and moves the repair on when they call for it. RefreshProgress has GatherPassFigures
 * collect everything first, then ApplyPass writes it, so the pages, the bar and the status line of
 * a pass agree on one snapshot. The stage and the ending flag in state.backups decide which rules
 * apply, and state.passMemory carries what must outlast a pass. The writing order matters: the
 * other controls and the pages come before the status text. An exception anywhere in a pass ends
 * the repair as a failure.
 */
#include "repair/RefreshProgress.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "config/RepairConfig.h"
#include "engine/FileOrder.h"
#include "engine/NumberText.h"
#include "engine/PageBuilders.h"
#include "repair/BackupStore.h"
#include "repair/FileProblemText.h"
#include "repair/Integration.h"
#include "repair/RepairEnding.h"
#include "repair/SourceFaultText.h"

namespace mendwell {

namespace {

// Both factors are powers of two and exact in binary, so multiplying by them loses nothing against
// a division.
constexpr double kKiB = 1.0 / 1024;
constexpr double kMiB = 1.0 / 1048576;

// A rate in bytes per second as "KB/S" figure: truncated to whole bytes first.
float KiBPerSecond(float bytesPerSecond) {
  // Converting NaN or infinity to an integer is undefined, so such a rate becomes 0 first. A rate
  // of 1536.7 is cut to 1536 and shows as 1.5.
  if (!std::isfinite(bytesPerSecond)) return 0;
  const auto whole = static_cast<int64_t>(bytesPerSecond);
  return static_cast<float>(static_cast<float>(whole) * kKiB);
}

// Cuts off the fraction, so 1572864 bytes (1.5 MiB) give 1. The step through float can round up
// just below a whole number: 104857599 bytes give 100, not 99.
int32_t WholeMiB(int64_t bytes) {
  return static_cast<int32_t>(static_cast<float>(static_cast<double>(bytes) * kMiB));
}

// Widens a short row as needed; cells skipped on the way are empty strings.
void SetCell(ui::ListRow& row, size_t column, std::string text) {
  if (row.cells.size() <= column) row.cells.resize(column + 1);
  row.cells[column] = std::move(text);
}

std::string SizeText(int64_t size) {
  return size > 0 ? FloatText(static_cast<float>(static_cast<double>(size) * kMiB)) : "0.0";
}

// The tag of a file row: which file of which catalog, and the progress its last column shows.
ui::RowTag FileRowTag(uint64_t catalogSerial, uint32_t file, float shown) {
  // The tag holds the float's bit pattern, so two tags compare as integers and even the smallest
  // change of the figure counts as a change.
  uint32_t bits = 0;
  std::memcpy(&bits, &shown, sizeof bits);
  // The serial fills the upper 32 bits and the file index plus one the lower: serial 3 and file 4
  // give 3 * 2^32 + 5. The plus one keeps file 0 of serial 0 from yielding a source of 0.
  return {catalogSerial << 32 | (static_cast<uint64_t>(file) + 1), bits};
}

// Writes one row; false when it showed this already.
bool WriteFileColumns(ui::ListRow& row, const ui::RowTag& tag, const CatalogFile& entry,
                      bool complete, float shown) {
  // An equal tag means the same file with the same figure, so no text is built. This keeps a pass
  // over a long file list cheap.
  if (row.tag == tag) return false;
  // A row that already shows this file keeps its name and size texts.
  if (row.tag.source != tag.source || row.cells.size() <= 3) {
    SetCell(row, 0, entry.fullPath);
    SetCell(row, 1, SizeText(entry.size));
    SetCell(row, 2, "0");
  }
  SetCell(row, 3, complete ? "100" : FloatText(shown));
  row.tag = tag;
  return true;
}

}  // namespace

// The cast truncates, so the full scale is reached only at a progress of 1 or more, never by
// rounding up.
int ProgressPosition(float progress) {
  if (!(progress > 0)) return 0;  // also a progress that is not a number
  if (progress >= 1) return kProgressScale;
  return static_cast<int>(static_cast<double>(progress) * kProgressScale);
}

// Integer division drops the remainder: position 9999 gives 99. The result runs from 0 to 100 only
// while kProgressScale is 10000.
int Percentage(float progress) { return ProgressPosition(progress) / 100; }

std::string DownloadLine(const StatusSummary& summary, float progress) {
  // Keeps a non-finite estimate out of FloatText. Whether a time is shown at all is decided by
  // RemainingKnown further down.
  const float minutes = std::isfinite(summary.remainingMinutes) ? summary.remainingMinutes : 0;
  std::string line = "下载：" + FloatText(KiBPerSecond(summary.downloadSpeed)) + "KB/S";
  line += "\t上传：" + FloatText(KiBPerSecond(summary.uploadSpeed)) + "KB/S";
  line += "\t" + IntText(WholeMiB(summary.totalDone)) + "/";
  line += IntText(WholeMiB(summary.totalSize)) + "MB [";
  line += IntText(Percentage(progress)) + "%]";
  line += "\t剩余时间：" +
          (summary.RemainingKnown() ? FloatText(minutes) + "分钟" : std::string(kUnknownTimeLeft));
  return line;
}

std::string MinimizedTitle(const std::string& caption, float progress) {
  return caption + " " + IntText(Percentage(progress)) + "%";
}

uint32_t FileSortWord(int sortColumn, uint8_t direction) {
  static constexpr uint32_t kByColumn[4] = {sortByPath, sortBySize, sortByTorrentOrder,
                                            sortByProgress};
  // A column outside 0 to 3, such as -1, sorts by progress. Column 1 with direction 1 gives
  // sortBySize | sortDescending; any direction other than 1 is ascending.
  const uint32_t by = sortColumn >= 0 && sortColumn < 4 ? kByColumn[sortColumn] : sortByProgress;
  return by | (direction == 1 ? sortDescending : sortAscending);
}

// Matches rows by position and label. Where the label at a position differs, a new row is inserted
// and the later ones move down: a list of A, C given A, B, C gets B at position 1, and C then
// matches at position 2.
void WriteKeyedRows(ui::ListView& list, const KeyedRows& rows) {
  list.Update([&](std::vector<ui::ListRow>& all) {
    for (size_t i = 0; i < rows.size(); ++i) {
      const auto& [label, value] = rows[i];
      const bool sameLabel = i < all.size() && !all[i].cells.empty() && all[i].cells[0] == label;
      if (!sameLabel) {
        const size_t position = std::min(i, all.size());
        all.insert(all.begin() + position, ui::ListRow{{label}, 0});
      }
      // Each turn leaves at least i + 1 rows in the list, so all[i] exists here whether or not a
      // row was inserted. The item data is rewritten because an insertion shifts the rows after
      // it.
      all[i].itemData = static_cast<int64_t>(i);
      SetCell(all[i], 1, value);
    }
  });
}

// Builds the page's figures from a plain file list. order maps a row to a position in
// catalog->files, and progress runs parallel to those files. Entries with index 0 and 2 give order
// {0, kNoFile, 1}; the gap keeps its row. Negative indexes are left out.
FilePageFigures FilePageFiguresOf(const FileList& files) {
  auto catalog = std::make_shared<TorrentCatalog>();
  FilePageFigures figures;
  for (const auto& [index, entry] : files) {
    if (index < 0) continue;
    if (figures.order.size() <= static_cast<size_t>(index))
      figures.order.resize(static_cast<size_t>(index) + 1, FilePageFigures::kNoFile);
    // The size is read before the push_back below, so it is the position this entry is about to
    // take.
    figures.order[static_cast<size_t>(index)] = static_cast<uint32_t>(catalog->files.size());
    figures.progress.push_back(entry.progress);
    catalog->files.push_back(CatalogFile{entry.path, entry.path, entry.size, entry.offset, {}});
  }
  figures.catalog = std::move(catalog);
  return figures;
}

// The first call on an empty page creates the rows; later calls only rewrite them, so the number
// of rows stays as it was. Without a catalog the page is left untouched.
void WriteFileRows(ui::ListView& list, const FilePageFigures& files, const std::string& state) {
  if (!files.catalog) return;
  const bool seeding = state == "seeding";
  const auto& catalogFiles = files.catalog->files;
  const uint64_t serial = files.catalog->serial;
  list.UpdateIfChanged([&](std::vector<ui::ListRow>& all) {
    if (all.empty()) {
      // Rows only go into an empty page: one per entry, up to the last entry's row.
      size_t rows = files.order.size();
      while (rows > 0 && files.order[rows - 1] == FilePageFigures::kNoFile) --rows;
      all.resize(rows);
      for (size_t row = 0; row < rows; ++row) all[row].itemData = static_cast<int64_t>(row);
    }
    bool changed = false;
    // The page and the order can differ in length, so only rows present in both are written.
    const size_t rows = std::min(all.size(), files.order.size());
    for (size_t row = 0; row < rows; ++row) {
      const uint32_t file = files.order[row];
      if (file == FilePageFigures::kNoFile) continue;
      const CatalogFile& entry = catalogFiles[file];
      // NaN counts as no progress, so it reaches neither the tag nor the text.
      const float progress = std::isnan(files.progress[file]) ? 0.0f : files.progress[file];
      // An entry without bytes has nothing to download and shows 100 from the start. While seeding
      // every file does, whatever its own figure says; otherwise 0.25 shows as 25.
      const bool complete = entry.size <= 0 || seeding;
      const float shown = complete ? 100.0f : progress * 100;
      changed |=
          WriteFileColumns(all[row], FileRowTag(serial, file, shown), entry, complete, shown);
    }
    return changed;
  });
}

void WriteFileRows(ui::ListView& list, const FileList& files, const std::string& state) {
  WriteFileRows(list, FilePageFiguresOf(files), state);
}

void WriteLogRows(ui::ListView& list, const AlertLog& lines) {
  if (lines.empty()) return;
  list.Update([&](std::vector<ui::ListRow>& all) {
    for (const auto& [time, text] : lines) all.insert(all.begin(), ui::ListRow{{time, text}, 0});
  });
}

// Collects without writing to the window; the controls are asked only for the sort column and
// direction. While the snapshot has no catalog, the file figures stay empty and WriteFileRows
// returns at once.
PassFigures GatherPassFigures(RepairState& state) {
  PassFigures figures;
  TorrentEngine& engine = state.engine;
  WindowControls& controls = state.controls;
  figures.logRows = engine.TakeAlertLog();
  figures.faults = engine.session.TakeSourceFaults();
  const EngineSnapshot snapshot = engine.TakeSnapshot();
  figures.torrentRows = TorrentInfoRows(TorrentFiguresOf(snapshot, engine.InstallDir()));
  figures.downloadRows = DownloadInfoRows(DownloadFiguresOf(snapshot));
  figures.summary = SummaryOf(snapshot);
  figures.state = snapshot.stateName;
  figures.progress = snapshot.Progress();
  figures.fileError = snapshot.fileError;
  figures.transfer = TransferOf(snapshot, figures.summary);
  if (snapshot.catalog) {
    const int column = controls.fileInfoPage.SortColumn();
    figures.files.catalog = snapshot.catalog;
    // Must come before the order, which takes these figures as input for sorting by progress.
    figures.files.progress = FileProgress(*snapshot.catalog, snapshot.fileDone);
    figures.files.order =
        FileOrder(*snapshot.catalog, figures.files.progress,
                  FileSortWord(column, controls.fileInfoPage.SortDirectionOf(column)));
  }
  return figures;
}

ui::TransferFigures TransferOf(const EngineSnapshot& snapshot, const StatusSummary& summary) {
  ui::TransferFigures t;
  t.bytesDone = snapshot.totalDone;
  t.bytesTotal = snapshot.TotalSize();
  t.downloadRate = snapshot.downloadRate;
  t.uploadRate = snapshot.uploadRate;
  t.peers = snapshot.numPeers;
  t.seeds = snapshot.numSeeds;
  t.bytesDownloaded = snapshot.totalDownload;
  t.bytesUploaded = snapshot.totalUpload;
  // Left at its default when the time is unknown or not finite, so a reader of the typed view
  // never gets NaN or infinity from here.
  if (summary.RemainingKnown() && std::isfinite(summary.remainingMinutes))
    t.minutesLeft = summary.remainingMinutes;
  return t;
}

// The torrent is paused before the integration works on the files and resumes only once that has
// succeeded. After a failure it stays paused while the ending runs.
void RunIntegrationStep(RepairState& state) {
  state.engine.PauseTorrent();
  state.progress.EnterPhase(ui::Phase::Integration);
  state.controls.statusText.SetText(kStepTexts[4]);
  const IntegrationOutcome outcome = state.backups.Integrate(state.repairFileList);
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
  state.controls.statusText.SetText(kIntegrationFailedText + std::to_string(outcome.result));
  FinishEnding(state, RepairStage::HandedOver, EndingCause::Failure);
}

void WatchSources(RepairState& state, bool starved) {
  // The log lines hang on a change, not on the condition, so a long wait does not write one on
  // every pass.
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
  // Asked on every starved pass, not only on the one that reports the loss.
  if (starved) state.engine.session.LookForSources();
}

// Before the success the error is logged and ends the repair. After it the repair goes on, and
// seedingErrorLogged keeps an error that returns with each pass to a single log line.
void EndOnFileError(RepairState& state, const TorrentFileError& error) {
  const std::string text = DownloadFileErrorText(error.relativePath, error.error, error.message);
  if (state.backups.Succeeded()) {
    // Seeding after the success: the repair stands, the problem is a line on the log page.
    if (!state.passMemory.seedingErrorLogged) state.LogLine(text);
    state.passMemory.seedingErrorLogged = true;
    return;
  }
  state.LogLine(text);
  EndRepairProcess(state, EndingCause::Failure, text);
}

void WatchBadData(RepairState& state, const std::vector<SourceFault>& faults, int64_t bytesDone,
                  bool paused) {
  BadDataWatch& watch = state.passMemory.badData;
  // One reading of the clock serves the whole pass, so failures, progress and the verdict are
  // measured against the same moment.
  const auto now = BadDataWatch::Clock::now();
  for (const SourceFault& fault : faults) {
    const bool dropped = fault.kind == SourceFault::Kind::SourceDropped;
    state.LogLine(SourceFaultLogText(fault));
    state.progress.AddSourceFault(dropped, fault.piece, fault.source);
    // Only damaged pieces feed the watch. A dropped source is logged and reported to the view but
    // does not count as a failure of the piece.
    if (!dropped) watch.NoteFailure(fault.piece, now);
  }
  // Progress is noted after the failures and before the verdict, so GivenUp judges with everything
  // this pass brought.
  watch.NoteProgress(bytesDone, paused, now);
  if (watch.GivenUp(now)) EndRepairProcess(state, EndingCause::Failure, kBadDataText);
}

namespace {

// The damaged files of step 3 that are right now.
int RepairedFiles(const RepairState& state, const FilePageFigures& files) {
  // The bounds check matters while there is no catalog yet: progress is then empty and the count
  // is 0.
  int repaired = 0;
  for (uint32_t file : state.damagedFiles)
    if (file < files.progress.size() && files.progress[file] >= 1.0f) ++repaired;
  return repaired;
}

}  // namespace

// The stage is read once and holds for the whole pass, even if step 5 moves the repair on
// meanwhile. Later checks that need the current state ask state.backups again.
void ApplyPass(RepairState& state, const PassFigures& figures) {
  WindowControls& controls = state.controls;
  const RepairStage stage = state.backups.Stage();
  // Relies on the order of RepairStage: the later stages count as handed over too, so a file error
  // while seeding still reaches EndOnFileError.
  const bool handedOver = stage >= RepairStage::HandedOver;
  // A file the download cannot write ends the repair with a restore, as a cancel would.
  if (figures.fileError && handedOver) EndOnFileError(state, *figures.fileError);
  state.SetLastState(figures.state);
  const std::string caption = state.StateLabel(figures.state);

  controls.window.SetTitle(state.minimized.load() ? MinimizedTitle(caption, figures.progress)
                                                  : std::string(kWindowTitle));

  const bool downloading = figures.state == "downloading";
  const bool paused = GetRepairConfig().paused.load();
  if (stage == RepairStage::HandedOver && !state.backups.EndingBegun())
    WatchBadData(state, figures.faults, figures.transfer.bytesDone, paused);
  // A paused download is not starved: having no source is then expected and must not start a wait
  // or a search.
  if (downloading) WatchSources(state, !paused && !figures.summary.sourceConnected);
  ui::TransferFigures transfer = figures.transfer;
  transfer.paused = paused;
  // Read after WatchSources, so the view and the caption below already follow this pass's change.
  transfer.waitingForSource = downloading && state.passMemory.sources.Waiting();
  state.progress.SetTransfer(transfer);
  if (handedOver) state.progress.SetRepaired(RepairedFiles(state, figures.files));

  // The bar, button and caption before any status text: a front end that shows a text
  // (the success above all) already shows the rest of that moment.
  controls.progressBar.SetPos(ProgressPosition(figures.progress));
  if (downloading) {
    controls.pauseButton.Enable(true);
    // Paused wins over waiting, so a wait left from before the pause does not show.
    controls.stateCaption.SetText(paused                      ? kPausedDownloadCaption
                                  : transfer.waitingForSource ? kWaitingForSourceCaption
                                                              : kDownloadingCaption);
  } else {
    controls.stateCaption.SetText(caption);
    controls.pauseButton.Enable(false);
  }

  // Step 5 once the download the worker handed over has ended; a "seeding" seen during the
  // check is not the end of the repair. It may end the process.
  const bool seeding = figures.state == "seeding";
  // The exact stage and the ending flag keep step 5 from running again on later seeding passes or
  // once an ending is under way.
  if (seeding && stage == RepairStage::HandedOver && !state.backups.EndingBegun())
    RunIntegrationStep(state);
  // Asked afresh after step 5, so a successful integration shows as success in the same pass,
  // while a begun ending suppresses it.
  const bool succeeded = seeding && state.backups.Succeeded() && !state.backups.EndingBegun();

  // The pages too before the status text, which a front end takes as the pass's news.
  WriteKeyedRows(controls.torrentInfoPage.listCtrl, figures.torrentRows);
  WriteKeyedRows(controls.downInfoPage.listCtrl, figures.downloadRows);
  WriteFileRows(controls.fileInfoPage.listCtrl, figures.files, figures.state);
  WriteLogRows(controls.msgInfoPage.listCtrl, figures.logRows);

  if (succeeded) {
    // The text first: a front end that sees the success has the text to show.
    controls.statusText.SetText(kRepairSucceededText);
    // Seeding passes keep coming after the success; the phase check lets EndRepair run on the
    // first of them only.
    if (state.progress.CurrentPhase() != ui::Phase::Succeeded) {
      // Counts all damaged files as repaired, replacing the figure worked out from the file
      // progress earlier in the pass.
      state.progress.SetRepaired(static_cast<int>(state.damagedFiles.size()));
      state.EndRepair(ui::Phase::Succeeded);
    }
  } else if (downloading) {
    state.progress.SetTransferShown(true);  // before the text, so that a reader sees both
    controls.statusText.SetText(DownloadLine(figures.summary, figures.progress));
  }
}

// Guards the pass so that no exception escapes into the calling loop. A pass that fails halfway
// may already have written some controls.
void RefreshProgress(RepairState& state) {
  std::string error;
  try {
    ApplyPass(state, GatherPassFigures(state));
    return;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  // Reached only after an exception. The text was copied out of the handler, so the ending runs
  // with the exception already dealt with.
  EndRepairProcess(state, EndingCause::Failure, error);
}

}  // namespace mendwell
