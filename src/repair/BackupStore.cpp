#include "repair/BackupStore.h"

#include <filesystem>
#include <system_error>

#include "fs/FileHelpers.h"
#include "repair/Integration.h"

namespace mendwell {

namespace fs = std::filesystem;

namespace {

std::string BackupFolderTail() {
  return std::string(1, kSeparator) + kBackupFolderName + kSeparator;
}

// The longest wait for the library to finish the writes it has queued before a restore.
constexpr std::chrono::seconds kWritesDoneWait{30};

// Deletes every file below a backup folder; folders and links' targets stay.
void DeleteFilesBelow(const std::string& folder) {
  if (!IsBackupFolderPath(folder)) return;
  const fs::path root(folder.substr(0, folder.size() - 1));
  std::error_code ec;
  // The folder itself must be a real folder: a link could point anywhere.
  if (!fs::is_directory(fs::symlink_status(root, ec))) return;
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
}

}  // namespace

bool ClearReadOnlyFlags(const std::vector<std::string>& list) {
  for (const std::string& path : list) {
    if (IsReadOnlyFile(path) && !MakeFileWritable(path)) return false;
  }
  return true;
}

LocalFiles SnapshotLocalFiles(TorrentEngine& engine) {
  return engine.ListFiles(engine.InstallDir());
}

bool IsBackupFolderPath(const std::string& folder) {
  const std::string tail = BackupFolderTail();
  return folder.size() > tail.size() &&
         folder.compare(folder.size() - tail.size(), tail.size(), tail) == 0;
}

BackupStore::BackupStore(TorrentEngine& engine, std::atomic<bool>& ending)
    : engine(engine), ending(ending) {}

bool BackupStore::PrepareBackupFolder() {
  const std::string folder = engine.InstallDir() + kSeparator + kBackupFolderName;
  std::lock_guard lock(mutex);
  folderPath = folder + kSeparator;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(folder, ec);
  if (fs::exists(status)) return fs::is_directory(status);
  return MakeDirectory(folder);
}

JournalWriteResult BackupStore::KeepBackups(const JournalPlan& plan,
                                            const std::vector<std::string>& readOnlyFiles) {
  std::lock_guard lock(mutex);
  if (settled) return {JournalWriteStatus::Refused, {}};
  journalInherited = InspectJournal(plan.installDir) == JournalState::Sealed;
  JournalWriteResult result = WriteJournal(plan);
  // A failed write changed nothing of the installation, and kept a journal left behind.
  if (result.status != JournalWriteStatus::Sealed) return result;
  backedUpFiles = static_cast<int>(plan.files.size());
  // From here on every change below is undone by the journal.
  const FileStepResult links = ReplaceLinksWithFiles(plan);
  if (!links.ok) {
    ReplayJournal(plan.installDir);
    return {JournalWriteStatus::Failed, links.failedPath};
  }
  ClearReadOnlyFlags(readOnlyFiles);
  return result;
}

bool BackupStore::HandOver(const std::function<void()>& start) {
  std::lock_guard lock(mutex);
  if (ending.load() || settled) return false;
  start();
  downloadResumed = true;
  return true;
}

bool BackupStore::DownloadResumed() const {
  std::lock_guard lock(mutex);
  return downloadResumed;
}

IntegrationOutcome BackupStore::Integrate(const FileList& list) {
  std::lock_guard lock(mutex);
  IntegrationOutcome outcome;
  // A cancel or a failure is already ending the process: leave the files alone.
  if (settled || ending.load()) return outcome;
  outcome.result = IntegrateRepairedData(list, folderPath);
  if (outcome.result == kIntegrated) {
    DeleteFilesBelow(folderPath);  // every file is right: the journal is of no more use
    outcome.kind = IntegrationOutcome::Kind::Integrated;
    return outcome;
  }
  outcome.kind = IntegrationOutcome::Kind::Failed;
  ending.store(true);
  settled = true;
  outcome.restored = RestoreLocked();
  if (outcome.restored) DeleteFilesBelow(folderPath);
  return outcome;
}

bool BackupStore::RestoreLocked() {
  if (folderPath.empty()) return true;  // step 3 has not run: nothing changed
  // No byte of the library may land after the journal's.
  engine.session.ReleaseFiles(kWritesDoneWait);
  engine.StopTorrent();
  return ReplayJournal(engine.InstallDir()).status == ReplayStatus::Restored;
}

bool BackupStore::RestoreFromBackup() {
  std::lock_guard lock(mutex);
  return RestoreLocked();
}

bool BackupStore::ClearBackupFolder(const std::string& folder) {
  std::lock_guard lock(mutex);
  DeleteFilesBelow(folder);
  return true;
}

bool BackupStore::SettleBackups(BackupFate fate) {
  ending.store(true);
  std::lock_guard lock(mutex);
  if (settled) return true;
  settled = true;
  engine.PauseTorrent();
  switch (fate) {
    case BackupFate::Restore:
      if (!RestoreLocked()) return false;
      DeleteFilesBelow(folderPath);
      return true;
    case BackupFate::Clear:
      // Before the download an inherited journal is the only way back for an
      // installation an earlier repair left half done.
      if (journalInherited && !downloadResumed) return true;
      DeleteFilesBelow(folderPath);
      return true;
    case BackupFate::Keep:
      return true;
  }
  return true;
}

void BackupStore::Inspect(const std::function<void()>& look) const {
  std::lock_guard lock(mutex);
  look();
}

std::string BackupStore::FolderPath() const {
  std::lock_guard lock(mutex);
  return folderPath;
}

int BackupStore::BackedUpFiles() const {
  std::lock_guard lock(mutex);
  return backedUpFiles;
}

bool BackupStore::JournalInherited() const {
  std::lock_guard lock(mutex);
  return journalInherited;
}

}  // namespace mendwell
