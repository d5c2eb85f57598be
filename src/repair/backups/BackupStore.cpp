#include "repair/backups/BackupStore.h"

#include <cassert>
#include <system_error>

#include "fs/FileHelpers.h"
#include "fs/Paths.h"
#include "repair/backups/Integration.h"
#include "repair/journal/JournalAppend.h"
#include "repair/process/TestPause.h"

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
  if (!HasBackupSpace(freeSpace, kMinimumJournalSpace)) return {};
  const std::string folder = BackupFolderPathOf(engine.InstallDir());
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
                                         static_cast<int64_t>(JournalSpaceBudget(freeSpace)));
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
  const std::string folder = BackupFolderPathOf(engine.InstallDir());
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
  const bool moved = lifecycle.Move(RepairStage::Sealed);  // no ending can have begun: locked
  assert(moved);
  (void)moved;
  journalInherited = result.extended;
  seal = result.seal;
  backedUpFiles = static_cast<int>(plan.files.size());
  sealedPlan = LinksOf(plan);
  assert(StateHoldsLocked());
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
  const bool moved = lifecycle.Move(RepairStage::HandedOver);
  assert(moved && StateHoldsLocked());
  (void)moved;
  TestPause();  // marked, nothing changed yet
  // From here on every change below is undone by the journal.
  const FileStepResult links = ReplaceLinksWithFiles(sealedPlan);
  if (!links.ok) return {HandOverOutcome::Kind::Failed, links.failedPath};
  // A file left read-only fails where the download or step 5 writes it, and ends there.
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
    const bool moved = lifecycle.Move(RepairStage::Integrated);
    assert(moved && StateHoldsLocked());
    (void)moved;
    TestPause();  // every file right, the journal still there
    // Of no more use; one that cannot be deleted now is tried again by the ending's clear.
    DeleteJournalLocked();
    outcome.kind = IntegrationOutcome::Kind::Integrated;
    return outcome;
  }
  // Begun under the lock, so that no cancel comes between the failure and its ending.
  outcome.ending = {lifecycle.Stage(), lifecycle.BeginEnding(), journalInherited};
  outcome.kind = IntegrationOutcome::Kind::Failed;
  return outcome;
}

EndingStart BackupStore::BeginEnding() {
  std::lock_guard lock(mutex);
  const bool first = lifecycle.BeginEnding();
  return {lifecycle.Stage(), first, journalInherited};
}

Settlement BackupStore::ClearUnsealedLocked() {
  // Nothing of the installation was written: an unsealed journal goes, then a folder this
  // run made for it when empty.
  if (early) early->Abandon();
  if (!folderPath.empty()) RemoveEmptyFolder(folderPath);
  return Settlement::Cleared;
}

Settlement BackupStore::ClearJournalLocked() {
  return DeleteJournalLocked() ? Settlement::Cleared : Settlement::Kept;
}

Settlement BackupStore::RestoreLocked() {
  // No byte of the library may land after the journal's.
  engine.session.ReleaseFiles(kWritesDoneWait);
  engine.StopTorrent();
  restoreResult = ReplayJournal(engine.InstallDir());
  if (restoreResult.status != ReplayStatus::Restored) return Settlement::Kept;
  // Replaying a journal left behind again is harmless: the installation is as it was.
  DeleteJournalLocked();
  return Settlement::Restored;
}

bool BackupStore::DeleteJournalLocked() {
  if (folderPath.empty()) return true;  // step 3 has not run: there is no journal of this run
  // A mark that cannot go is harmless once the journal has gone: it only tells of a deletion.
  const bool deleted = DeleteJournal(engine.InstallDir()) ||
                       !LookUp(folderPath + kJournalFileName, LinkRule::NoFollow).has_value();
  DeleteFilesBelow(folderPath);
  RemoveEmptyFolder(folderPath);
  return deleted;
}

Settlement BackupStore::Settle(Settlement how) {
  std::lock_guard lock(mutex);
  const RepairStage stage = lifecycle.Stage();
  if (lifecycle.HowSettled() != Settlement::Pending ||
      !RepairLifecycle::MaySettle(stage, how, journalInherited))
    return lifecycle.HowSettled();
  engine.PauseTorrent();
  Settlement reached = how;
  switch (how) {
    case Settlement::Cleared:
      reached = stage == RepairStage::Planned ? ClearUnsealedLocked() : ClearJournalLocked();
      break;
    case Settlement::Restored:
      reached = RestoreLocked();
      break;
    case Settlement::Kept:  // the journal stays as it is
    case Settlement::Open:
    case Settlement::Pending:
      break;
  }
  const bool settled = lifecycle.Settle(reached, journalInherited);
  assert(settled && StateHoldsLocked());
  (void)settled;
  return reached;
}

bool BackupStore::StateHolds() const {
  std::lock_guard lock(mutex);
  return StateHoldsLocked();
}

bool BackupStore::StateHoldsLocked() const {
  const RepairStage stage = lifecycle.Stage();
  const Settlement how = lifecycle.HowSettled();
  // A sealed journal lies in the folder step 3 prepared; only a sealed one can be inherited.
  if (stage >= RepairStage::Sealed && !IsBackupFolderPath(folderPath)) return false;
  if (stage == RepairStage::Planned && journalInherited) return false;
  // An ending settles as its stage allows; a replay settles as restored only when it was.
  if (lifecycle.Settled() && !RepairLifecycle::MaySettle(stage, how, journalInherited))
    return false;
  if (how == Settlement::Restored && restoreResult.status != ReplayStatus::Restored) return false;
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
