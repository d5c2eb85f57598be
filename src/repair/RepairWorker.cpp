#include "repair/RepairWorker.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "config/RepairConfig.h"
#include "fs/FileHelpers.h"
#include "repair/BackupStore.h"
#include "repair/FileProblemText.h"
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

uint64_t NeededBackupSpace(const FileList& files) {
  int64_t sum = 1;
  for (const auto& [index, entry] : files)
    if (IsDamaged(entry)) sum += FileSize(entry.path);
  const uint64_t needed = kBackupSpaceFactor * static_cast<uint64_t>(sum);
  return needed < kMinimumBackupSpace ? kMinimumBackupSpace : needed;
}

bool HasBackupSpace(uint64_t freeSpace, uint64_t neededSpace) { return freeSpace > neededSpace; }

std::string BackupFailedText(const std::string& path) {
  return "备份文件" + FileNameOfPath(path) + "失败";
}

int RepairWorker(RepairState& state) {
  TorrentEngine& engine = state.engine;

  // Step 1: save the information of the local files.
  state.statusText.SetText(kStepTexts[0]);
  SnapshotLocalFiles(state);

  // Step 2: let the engine check every local file.
  state.statusText.SetText(kStepTexts[1]);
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
    state.Message(CheckFailureText(*failure), ui::MessageButtons::Ok, false);
    state.StopAndExit();
  }

  // Step 3: back up the damaged files.
  state.statusText.SetText(kStepTexts[2]);
  state.repairFileList = engine.GetFileList(sortByProgress | sortDescending);
  const uint64_t needed = NeededBackupSpace(state.repairFileList);
  const uint64_t freeSpace = state.freeSpaceQuery ? state.freeSpaceQuery(engine.InstallDir()) : 0;
  if (!HasBackupSpace(freeSpace, needed)) {
    state.Message(kNoBackupSpaceText, ui::MessageButtons::Ok, false);
    state.StopAndExit();
  }
  if (!PrepareBackupFolder(state)) {
    state.Message(kBackupFolderFailedText, ui::MessageButtons::Ok, false);
    state.StopAndExit();
  }
  for (const auto& [index, entry] : state.repairFileList) {
    if (!IsDamaged(entry)) continue;
    if (BackupFile(state, entry.path)) continue;
    // A cancel that is already ending the process has settled the backups.
    if (state.ending.load()) return 0;
    SettleBackups(state, BackupFate::Clear);
    state.Message(BackupFailedText(entry.path), ui::MessageButtons::Ok, false);
    state.StopAndExit();
  }

  // Step 4: download the missing pieces, hand the window over to the monitor.
  state.statusText.SetText(kStepTexts[3]);
  {
    // Under the backup lock, so that a cancel that settles the backups either sees
    // the download resumed (and pauses it) or keeps the worker from resuming it.
    std::lock_guard lock(state.backupMutex);
    if (state.ending.load() || state.backupsSettled) return 0;
    engine.BeginDownload();
    // A pause the user asked for while the step ran holds.
    if (!GetRepairConfig().paused.load()) engine.ResumeTorrent();
    state.handedOver.store(true);
  }
  if (SuspendedThread* monitor = state.monitorThread.load()) monitor->Resume();
  return 0;
}

}  // namespace mendwell
