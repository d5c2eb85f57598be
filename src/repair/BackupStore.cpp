#include "repair/BackupStore.h"

#include <system_error>

#include "fs/FileHelpers.h"
#include "fs/Paths.h"
#include "repair/Integration.h"
#include "repair/JournalAppend.h"
#include "repair/TestPause.h"

namespace mendwell {

namespace {

std::string BackupFolderTail() {
  return std::string(1, kSeparator) + kBackupFolderName + kSeparator;
}

// The longest wait for the library to finish the writes it has queued before a restore.
constexpr std::chrono::seconds kWritesDoneWait{30};

// Deletes every file below a backup folder but the journal and its hand-over mark; folders
// and links' targets stay. Those two go only through DeleteJournal, the journal first, which
// makes their removal durable.
void DeleteFilesBelow(const std::string& folder) {
  if (!IsBackupFolderPath(folder)) return;
  // Only below a real folder: a link could point anywhere. Links go, their targets stay.
  const std::string root = folder.substr(0, folder.size() - 1);
  const std::string journal = JoinPath(root, kJournalFileName);
  const std::string mark = JoinPath(root, kHandOverMarkFileName);
  for (const std::string& file : FilesBelow(root)) {
    std::error_code error;
    if (file != journal && file != mark) RemoveFile(file, error);
  }
}

// Only the planned links: all the hand-over needs of a plan.
JournalPlan LinksOf(const JournalPlan& plan) {
  JournalPlan links;
  links.installDir = plan.installDir;
  for (const PlannedFile& file : plan.files)
    if (file.before.kind == JournalFileKind::Link) links.files.push_back(file);
  return links;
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

BackupStore::BackupStore(TorrentEngine& engine) : engine(engine) {}

std::shared_ptr<CheckedBytesSink> BackupStore::BeginJournal(const std::string& infoHash,
                                                            uint64_t freeSpace) {
  std::lock_guard lock(mutex);
  if (lifecycle.EndingBegun() || lifecycle.Stage() != RepairStage::Planned || early) return {};
  // Below the rule's minimum step 3 refuses anyway, with nothing written.
  if (freeSpace <= kMinimumJournalSpace) return {};
  const std::string folder = engine.InstallDir() + kSeparator + kBackupFolderName;
  const bool folderExisted = LookUp(folder, LinkRule::NoFollow).has_value();
  JournalWriteResult refused;
  std::unique_ptr<JournalAppend> journal =
      JournalAppend::Open(engine.InstallDir(), infoHash, refused);
  if (!journal || journal->Extends()) {
    // Step 3 extends a journal left behind, or says why there can be none.
    journal.reset();
    if (!folderExisted) RemoveEmptyFolder(folder);
    return {};
  }
  folderPath = folder + kSeparator;
  early = std::make_shared<EarlyJournal>(std::move(journal),
                                         static_cast<int64_t>(freeSpace / kJournalSpaceFactor));
  return early;
}

void BackupStore::CheckOver() {
  std::lock_guard lock(mutex);
  if (early) early->Drain();
}

int64_t BackupStore::JournalBytesTaken() const {
  std::lock_guard lock(mutex);
  return early ? early->BytesTaken() : 0;
}

bool BackupStore::PrepareBackupFolder() {
  const std::string folder = engine.InstallDir() + kSeparator + kBackupFolderName;
  std::lock_guard lock(mutex);
  if (lifecycle.EndingBegun()) return false;
  folderPath = folder + kSeparator;
  if (const std::optional<EntryInfo> info = LookUp(folder, LinkRule::NoFollow))
    return info->kind == EntryKind::Folder;
  return MakeDirectory(folder);
}

JournalWriteResult BackupStore::Seal(const JournalPlan& plan) {
  std::lock_guard lock(mutex);
  if (lifecycle.EndingBegun() || lifecycle.Stage() != RepairStage::Planned)
    return JournalWriteResult{JournalWriteStatus::Refused, {}, {}, false};
  JournalWriteResult result = early ? early->Finish(plan) : WriteJournal(plan);
  // A failed write changed nothing of the installation, and kept a journal left behind.
  if (result.status != JournalWriteStatus::Sealed) return result;
  lifecycle.Move(RepairStage::Sealed);
  journalInherited = result.extended;
  seal = result.seal;
  backedUpFiles = static_cast<int>(plan.files.size());
  sealedPlan = LinksOf(plan);
  return result;
}

HandOverOutcome BackupStore::HandOver(const std::vector<std::string>& readOnlyFiles,
                                      const std::function<void()>& start) {
  std::lock_guard lock(mutex);
  if (lifecycle.EndingBegun() || lifecycle.Stage() != RepairStage::Sealed) return {};
  // Durable before the first byte of the installation changes: from the mark on, a journal
  // damaged before this seal is refused and kept, never taken for one torn before it.
  if (!MarkHandOver(engine.InstallDir(), seal))
    return {HandOverOutcome::Kind::Failed,
            folderPath + kHandOverMarkFileName};  // still Sealed: nothing has changed
  lifecycle.Move(RepairStage::HandedOver);
  TestPause();  // marked, nothing changed yet
  // From here on every change below is undone by the journal.
  const FileStepResult links = ReplaceLinksWithFiles(sealedPlan);
  if (!links.ok) return {HandOverOutcome::Kind::Failed, links.failedPath};
  ClearReadOnlyFlags(readOnlyFiles);
  start();
  return {HandOverOutcome::Kind::HandedOver, {}};
}

IntegrationOutcome BackupStore::Integrate(const TorrentCatalog& files) {
  std::lock_guard lock(mutex);
  IntegrationOutcome outcome;
  if (lifecycle.EndingBegun() || lifecycle.Stage() != RepairStage::HandedOver) return outcome;
  // The library calls the download done once every piece hashed right, which may be
  // before its last writes reached the files: those are waited for first. Then the
  // fetched pieces are hashed again from the files, so that no success stands on a
  // wrong byte.
  if (!engine.session.ReleaseFiles(kWritesDoneWait)) {
    outcome.result = kWritesNotDone;
  } else {
    outcome.result = IntegrateRepairedData(files, folderPath);
    if (outcome.result == kIntegrated && !engine.session.VerifyDownloadedPieces())
      outcome.result = kRepairedDataWrong;
  }
  if (outcome.result == kIntegrated) {
    lifecycle.Move(RepairStage::Integrated);
    TestPause();            // every file right, the journal still there
    DeleteJournalLocked();  // every file is right: the journal is of no more use
    outcome.kind = IntegrationOutcome::Kind::Integrated;
    return outcome;
  }
  lifecycle.BeginEnding();
  outcome.kind = IntegrationOutcome::Kind::Failed;
  return outcome;
}

EndingStart BackupStore::BeginEnding() {
  std::lock_guard lock(mutex);
  const bool first = lifecycle.BeginEnding();
  return {lifecycle.Stage(), first};
}

bool BackupStore::RestoreLocked() {
  // No byte of the library may land after the journal's.
  engine.session.ReleaseFiles(kWritesDoneWait);
  engine.StopTorrent();
  restoreResult = ReplayJournal(engine.InstallDir());
  return restoreResult.status == ReplayStatus::Restored;
}

void BackupStore::DeleteJournalLocked() {
  if (folderPath.empty()) return;  // step 3 has not run: there is no journal of this run
  DeleteJournal(engine.InstallDir());
  DeleteFilesBelow(folderPath);
  RemoveEmptyFolder(folderPath);
}

bool BackupStore::Settle(BackupFate fate) {
  std::lock_guard lock(mutex);
  lifecycle.BeginEnding();
  if (lifecycle.HowSettled() != Settlement::None) return true;
  engine.PauseTorrent();
  switch (lifecycle.Stage()) {
    case RepairStage::Planned:
      // Nothing of the installation was written: an unsealed journal goes, then a folder
      // this run made for it when empty.
      if (early) early->Abandon();
      if (!folderPath.empty()) RemoveEmptyFolder(folderPath);
      lifecycle.Settle(Settlement::Cleared);
      return true;
    case RepairStage::Sealed:
      // A journal an earlier unfinished repair left is the only way back for the
      // installation it changed.
      if (fate == BackupFate::Keep || journalInherited) {
        lifecycle.Settle(Settlement::Kept);
        return true;
      }
      DeleteJournalLocked();
      lifecycle.Settle(Settlement::Cleared);
      return true;
    case RepairStage::HandedOver:
      if (fate != BackupFate::Restore) {
        lifecycle.Settle(Settlement::Kept);
        return true;
      }
      if (!RestoreLocked()) {
        lifecycle.Settle(Settlement::Kept);
        return false;
      }
      DeleteJournalLocked();
      lifecycle.Settle(Settlement::Restored);
      return true;
    case RepairStage::Integrated:
      DeleteJournalLocked();
      lifecycle.Settle(Settlement::Cleared);
      return true;
  }
  return true;
}

bool BackupStore::ClearBackupFolder(const std::string& folder) {
  std::lock_guard lock(mutex);
  DeleteFilesBelow(folder);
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

ReplayResult BackupStore::RestoreResult() const {
  std::lock_guard lock(mutex);
  return restoreResult;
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
