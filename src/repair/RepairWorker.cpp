#include "repair/RepairWorker.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>

#include "config/RepairConfig.h"
#include "fs/FileHelpers.h"
#include "repair/BackupStore.h"
#include "repair/CheckReport.h"
#include "repair/FileProblemText.h"
#include "repair/JournalPlan.h"
#include "repair/RefreshProgress.h"

namespace mendwell {

namespace {

// The pause between two refresh passes while the engine checks the files.
constexpr auto kCheckPollInterval = std::chrono::milliseconds(20);

}  // namespace

bool IsDamaged(const FileEntry& entry) {
  // A progress that is not a number counts as complete.
  return entry.progress < 1.0f && CanOpenFile(entry.path);
}

bool HasBackupSpace(uint64_t freeSpace, uint64_t neededSpace) { return freeSpace > neededSpace; }

std::string BackupFailedText(const std::string& path) {
  return "备份文件" + FileNameOfPath(path) + "失败";
}

std::vector<uint32_t> DamagedFiles(const CheckVerdict& verdict) {
  std::set<std::string> problems;
  for (const ProblemFile& problem : MakeCheckReport(verdict).problems)
    problems.insert(problem.relativePath);
  std::vector<uint32_t> damaged;
  for (uint32_t i = 0; i < verdict.files.size(); ++i)
    if (problems.count(verdict.files[i].relativePath)) damaged.push_back(i);
  return damaged;
}

int RepairWorker(RepairState& state) {
  TorrentEngine& engine = state.engine;
  ui::StaticText& statusText = state.controls.statusText;

  // Step 1: save the information of the local files.
  state.progress.EnterPhase(ui::Phase::Snapshot);
  statusText.SetText(kStepTexts[0]);
  LocalFiles local = SnapshotLocalFiles(engine);
  state.localFileList = std::move(local.all);
  state.readOnlyFiles = std::move(local.readOnly);

  // Step 2: let the engine check every local file.
  state.progress.EnterPhase(ui::Phase::Check);
  statusText.SetText(kStepTexts[1]);
  if (state.ending.load()) return 0;
  engine.ResumeTorrent();
  while (!engine.IsCheckingDone()) {
    if (state.ending.load()) return 0;  // a confirmed cancel ends the process
    RefreshProgress(state);
    std::this_thread::sleep_for(kCheckPollInterval);
  }
  engine.PauseTorrent();
  // A file the repair can neither read nor write ends it before anything is written.
  if (const auto failure = engine.GetCheckFailure()) {
    if (state.ending.load()) return 0;
    state.ShowFailure(CheckFailureText(*failure));
    state.StopAndExit();
  }

  // Step 3: keep the bytes the repair can change in the undo journal.
  state.progress.EnterPhase(ui::Phase::Backup);
  statusText.SetText(kStepTexts[2]);
  state.repairFileList = engine.GetFileList(sortByProgress | sortDescending);
  const auto verdict = engine.GetCheckVerdict();
  if (!verdict) {
    if (state.ending.load()) return 0;  // the check was stopped by a cancel
    state.StopAndExit();
  }
  state.damagedFiles = DamagedFiles(*verdict);
  state.progress.SetChecked(static_cast<int>(verdict->files.size()));
  state.progress.SetDamaged(static_cast<int>(state.damagedFiles.size()));
  const JournalPlan plan = MakeJournalPlan(engine.InstallDir(), *verdict, state.readOnlyFiles);
  const uint64_t freeSpace = state.freeSpaceQuery ? state.freeSpaceQuery(engine.InstallDir()) : 0;
  if (!HasBackupSpace(freeSpace, NeededJournalSpace(plan))) {
    state.ShowFailure(kNoBackupSpaceText);
    state.StopAndExit();
  }
  if (!state.backups.PrepareBackupFolder()) {
    state.ShowFailure(kBackupFolderFailedText);
    state.StopAndExit();
  }
  const JournalWriteResult kept = state.backups.KeepBackups(plan, state.readOnlyFiles);
  if (kept.status != JournalWriteStatus::Sealed) {
    // A cancel that is already ending the process has settled the backups.
    if (state.ending.load()) return 0;
    state.ShowFailure(kept.status == JournalWriteStatus::Failed
                          ? BackupFailedText(kept.failedPath)
                          : std::string(kBackupFolderFailedText));
    state.StopAndExit();
  }
  state.progress.SetBackedUp(state.backups.BackedUpFiles());

  // Step 4: download the missing pieces, hand the window over to the monitor.
  state.progress.EnterPhase(ui::Phase::Download);
  statusText.SetText(kStepTexts[3]);
  // Under the backup store's lock, so that a cancel that settles the backups either sees
  // the download resumed (and pauses it) or keeps the worker from resuming it.
  const bool resumed = state.backups.HandOver([&] {
    engine.BeginDownload();
    // A pause the user asked for while the step ran holds.
    if (!GetRepairConfig().paused.load()) engine.ResumeTorrent();
  });
  if (!resumed) return 0;
  if (SuspendedThread* monitor = state.monitorThread.load()) monitor->Resume();
  return 0;
}

}  // namespace mendwell
