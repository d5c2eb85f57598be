#include "repair/BackupStore.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "fs/FileHelpers.h"

namespace mendwell {

namespace fs = std::filesystem;

namespace {

std::string BackupFolderTail() {
  return std::string(1, kSeparator) + kBackupFolderName + kSeparator;
}

// The longest wait for the library to finish the writes it has queued before a restore.
constexpr std::chrono::seconds kWritesDoneWait{30};

}  // namespace

bool ClearReadOnlyFlags(const std::vector<std::string>& list) {
  for (const std::string& path : list) {
    if (IsReadOnlyFile(path) && !MakeFileWritable(path)) return false;
  }
  return true;
}

bool SnapshotLocalFiles(RepairState& state) {
  state.localFileList = state.engine.ListFiles(state.engine.InstallDir());
  state.readOnlyFiles.clear();
  for (const std::string& path : state.localFileList)
    if (IsReadOnlyFile(path)) state.readOnlyFiles.push_back(path);
  return true;
}

bool PrepareBackupFolder(RepairState& state) {
  const std::string folder = state.engine.InstallDir() + kSeparator + kBackupFolderName;
  std::lock_guard lock(state.backupMutex);
  state.backupFolderPath = folder + kSeparator;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(folder, ec);
  if (fs::exists(status)) return fs::is_directory(status);
  return MakeDirectory(folder);
}

JournalWriteResult KeepBackups(RepairState& state, const JournalPlan& plan) {
  std::lock_guard lock(state.backupMutex);
  if (state.backupsSettled) return {JournalWriteStatus::Refused, {}};
  state.journalInherited = InspectJournal(plan.installDir) == JournalState::Sealed;
  JournalWriteResult result = WriteJournal(plan);
  // A failed write changed nothing of the installation, and kept a journal left behind.
  if (result.status != JournalWriteStatus::Sealed) return result;
  state.backedUpFiles = static_cast<int>(plan.files.size());
  // From here on every change below is undone by the journal.
  const FileStepResult links = ReplaceLinksWithFiles(plan);
  if (!links.ok) {
    ReplayJournal(plan.installDir);
    return {JournalWriteStatus::Failed, links.failedPath};
  }
  ClearReadOnlyFlags(state.readOnlyFiles);
  return result;
}

bool RestoreFromBackupUnlocked(RepairState& state) {
  if (state.backupFolderPath.empty()) return true;  // step 3 has not run: nothing changed
  // No byte of the library may land after the journal's.
  state.engine.session.ReleaseFiles(kWritesDoneWait);
  state.engine.StopTorrent();
  return ReplayJournal(state.engine.InstallDir()).status == ReplayStatus::Restored;
}

bool RestoreFromBackup(RepairState& state) {
  std::lock_guard lock(state.backupMutex);
  return RestoreFromBackupUnlocked(state);
}

bool IsBackupFolderPath(const std::string& folder) {
  const std::string tail = BackupFolderTail();
  return folder.size() > tail.size() &&
         folder.compare(folder.size() - tail.size(), tail.size(), tail) == 0;
}

bool ClearBackupFolderUnlocked(const std::string& folder) {
  if (!IsBackupFolderPath(folder)) return true;
  const fs::path root(folder.substr(0, folder.size() - 1));
  std::error_code ec;
  // The folder itself must be a real folder: a link could point anywhere.
  if (!fs::is_directory(fs::symlink_status(root, ec))) return true;
  std::vector<fs::path> files;
  // Links to folders are listed as entries, never entered.
  for (auto it = fs::recursive_directory_iterator(
           root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    if (ec) {
      ec.clear();
      continue;
    }
    if (!fs::is_directory(status)) files.push_back(it->path());
  }
  for (const fs::path& file : files) {
    std::error_code removeError;
    fs::remove(file, removeError);  // a link goes, its target stays
  }
  return true;
}

bool ClearBackupFolder(RepairState& state, const std::string& folder) {
  std::lock_guard lock(state.backupMutex);
  return ClearBackupFolderUnlocked(folder);
}

bool SettleBackups(RepairState& state, BackupFate fate) {
  state.ending.store(true);
  std::lock_guard lock(state.backupMutex);
  if (state.backupsSettled) return true;
  state.backupsSettled = true;
  state.engine.PauseTorrent();
  switch (fate) {
    case BackupFate::Restore:
      if (!RestoreFromBackupUnlocked(state)) return false;
      ClearBackupFolderUnlocked(state.backupFolderPath);
      return true;
    case BackupFate::Clear:
      // Before the download an inherited journal is the only way back for an
      // installation an earlier repair left half done.
      if (state.journalInherited && !state.handedOver.load()) return true;
      ClearBackupFolderUnlocked(state.backupFolderPath);
      return true;
    case BackupFate::Keep:
      return true;
  }
  return true;
}

}  // namespace mendwell
