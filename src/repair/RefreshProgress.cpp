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
#include "repair/Integration.h"

namespace mendwell {

namespace {

constexpr double kKiB = 1.0 / 1024;
constexpr double kMiB = 1.0 / 1048576;

// A rate in bytes per second as "KB/S" figure: truncated to whole bytes first.
float KiBPerSecond(float bytesPerSecond) {
  if (!std::isfinite(bytesPerSecond)) return 0;
  const auto whole = static_cast<int64_t>(bytesPerSecond);
  return static_cast<float>(static_cast<float>(whole) * kKiB);
}

int32_t WholeMiB(int64_t bytes) {
  return static_cast<int32_t>(static_cast<float>(static_cast<double>(bytes) * kMiB));
}

void SetCell(ui::ListRow& row, size_t column, std::string text) {
  if (row.cells.size() <= column) row.cells.resize(column + 1);
  row.cells[column] = std::move(text);
}

std::string SizeText(int64_t size) {
  return size > 0 ? FloatText(static_cast<float>(static_cast<double>(size) * kMiB)) : "0.0";
}

// The tag of a file row: which file of which catalog, and the progress its last column shows.
ui::RowTag FileRowTag(uint64_t catalogSerial, uint32_t file, float shown) {
  uint32_t bits = 0;
  std::memcpy(&bits, &shown, sizeof bits);
  return {catalogSerial << 32 | (static_cast<uint64_t>(file) + 1), bits};
}

// Writes one row; false when it showed this already.
bool WriteFileColumns(ui::ListRow& row, const ui::RowTag& tag, const CatalogFile& entry,
                      bool complete, float shown) {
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

int ProgressPosition(float progress) {
  if (!(progress > 0)) return 0;  // also a progress that is not a number
  if (progress >= 1) return kProgressScale;
  return static_cast<int>(static_cast<double>(progress) * kProgressScale);
}

int Percentage(float progress) { return ProgressPosition(progress) / 100; }

std::string DownloadLine(const StatusSummary& summary, float progress) {
  const float minutes = std::isfinite(summary.remainingMinutes) ? summary.remainingMinutes : 0;
  std::string line = "下载：" + FloatText(KiBPerSecond(summary.downloadSpeed)) + "KB/S";
  line += "\t上传：" + FloatText(KiBPerSecond(summary.uploadSpeed)) + "KB/S";
  line += "\t" + IntText(WholeMiB(summary.totalDone)) + "/";
  line += IntText(WholeMiB(summary.totalSize)) + "MB [";
  line += IntText(Percentage(progress)) + "%]";
  line += "\t剩余时间：" + FloatText(minutes) + "分钟";
  return line;
}

std::string MinimizedTitle(const std::string& caption, float progress) {
  return caption + " " + IntText(Percentage(progress)) + "%";
}

uint32_t FileSortWord(int sortColumn, uint8_t direction) {
  static constexpr uint32_t kByColumn[4] = {sortByPath, sortBySize, sortByTorrentOrder,
                                            sortByProgress};
  const uint32_t by = sortColumn >= 0 && sortColumn < 4 ? kByColumn[sortColumn] : sortByProgress;
  return by | (direction == 1 ? sortDescending : sortAscending);
}

void WriteKeyedRows(ui::ListView& list, const KeyedRows& rows) {
  list.Update([&](std::vector<ui::ListRow>& all) {
    for (size_t i = 0; i < rows.size(); ++i) {
      const auto& [label, value] = rows[i];
      const bool sameLabel = i < all.size() && !all[i].cells.empty() && all[i].cells[0] == label;
      if (!sameLabel) {
        const size_t position = std::min(i, all.size());
        all.insert(all.begin() + position, ui::ListRow{{label}, 0});
      }
      all[i].itemData = static_cast<int64_t>(i);
      SetCell(all[i], 1, value);
    }
  });
}

FilePageFigures FilePageFiguresOf(const FileList& files) {
  auto catalog = std::make_shared<TorrentCatalog>();
  FilePageFigures figures;
  for (const auto& [index, entry] : files) {
    if (index < 0) continue;
    if (figures.order.size() <= static_cast<size_t>(index))
      figures.order.resize(static_cast<size_t>(index) + 1, FilePageFigures::kNoFile);
    figures.order[static_cast<size_t>(index)] = static_cast<uint32_t>(catalog->files.size());
    figures.progress.push_back(entry.progress);
    catalog->files.push_back(CatalogFile{entry.path, entry.path, entry.size, entry.offset, {}});
  }
  figures.catalog = std::move(catalog);
  return figures;
}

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
    const size_t rows = std::min(all.size(), files.order.size());
    for (size_t row = 0; row < rows; ++row) {
      const uint32_t file = files.order[row];
      if (file == FilePageFigures::kNoFile) continue;
      const CatalogFile& entry = catalogFiles[file];
      const float progress = std::isnan(files.progress[file]) ? 0.0f : files.progress[file];
      const bool complete = entry.size <= 0 || seeding;
      const float shown = complete ? 100.0f : progress * 100;
      changed |= WriteFileColumns(all[row], FileRowTag(serial, file, shown), entry, complete, shown);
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

PassFigures GatherPassFigures(RepairState& state) {
  PassFigures figures;
  TorrentEngine& engine = state.engine;
  figures.logRows = engine.TakeAlertLog();
  const EngineSnapshot snapshot = engine.TakeSnapshot();
  figures.torrentRows = TorrentInfoRows(TorrentFiguresOf(snapshot, engine.InstallDir()));
  figures.downloadRows = DownloadInfoRows(DownloadFiguresOf(snapshot));
  figures.summary = SummaryOf(snapshot);
  figures.state = snapshot.stateName;
  figures.progress = snapshot.Progress();
  if (snapshot.catalog) {
    const int column = state.fileInfoPage.SortColumn();
    figures.files.catalog = snapshot.catalog;
    figures.files.progress = FileProgress(*snapshot.catalog, snapshot.fileDone);
    figures.files.order =
        FileOrder(*snapshot.catalog, figures.files.progress,
                  FileSortWord(column, state.fileInfoPage.SortDirectionOf(column)));
  }
  return figures;
}

void RunIntegrationStep(RepairState& state) {
  state.engine.PauseTorrent();
  state.statusText.SetText(kStepTexts[4]);
  bool restored = true;
  {
    std::lock_guard lock(state.backupMutex);
    // A cancel or a failure is already ending the process: leave the files alone.
    if (state.backupsSettled || state.ending.load()) return;
    const int32_t result = IntegrateRepairedData(state.repairFileList, state.backupFolderPath);
    if (result == kIntegrated) {
      state.engine.ResumeTorrent();
      return;
    }
    state.statusText.SetText(kIntegrationFailedText + std::to_string(result));
    state.ending.store(true);
    state.backupsSettled = true;
    restored = RestoreFromBackupUnlocked(state);
    if (restored) ClearBackupFolderUnlocked(state.backupFolderPath);
  }
  if (!restored) state.Message(kRestoreFailedText, ui::MessageButtons::Ok, false);
  state.StopAndExit();
}

void ApplyPass(RepairState& state, const PassFigures& figures) {
  state.SetLastState(figures.state);
  const std::string caption = state.StateLabel(figures.state);

  state.window.SetTitle(state.minimized.load() ? MinimizedTitle(caption, figures.progress)
                                               : std::string(kWindowTitle));

  const bool downloading = figures.state == "downloading";
  if (figures.state == "seeding") {
    // Step 5 only once the worker has taken the file list and resumed the download;
    // a "seeding" seen during the check is not the end of the repair.
    if (state.handedOver.load()) {
      if (!state.integrationStarted.exchange(true)) RunIntegrationStep(state);
      if (!state.ending.load()) {
        state.repairSucceeded.store(true);
        state.statusText.SetText(kRepairSucceededText);
      }
    }
  } else if (downloading) {
    state.statusText.SetText(DownloadLine(figures.summary, figures.progress));
  }

  state.progressBar.SetPos(ProgressPosition(figures.progress));

  if (downloading) {
    state.pauseButton.Enable(true);
    state.stateCaption.SetText(GetRepairConfig().paused.load() ? kPausedDownloadCaption
                                                               : kDownloadingCaption);
  } else {
    state.stateCaption.SetText(caption);
    state.pauseButton.Enable(false);
  }

  WriteKeyedRows(state.torrentInfoPage.listCtrl, figures.torrentRows);
  WriteKeyedRows(state.downInfoPage.listCtrl, figures.downloadRows);
  WriteFileRows(state.fileInfoPage.listCtrl, figures.files, figures.state);
  WriteLogRows(state.msgInfoPage.listCtrl, figures.logRows);
}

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
  state.Message(error, ui::MessageButtons::Ok, false);
  if (!SettleBackups(state, BackupFate::Restore))
    state.Message(kRestoreFailedText, ui::MessageButtons::Ok, false);
  state.StopAndExit();
}

}  // namespace mendwell
