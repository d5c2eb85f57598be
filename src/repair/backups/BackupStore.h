// The backup folder "zq5backup" inside the installation and the undo journal in it (only
// the bytes the repair can change), with the repair's life cycle (RepairLifecycle.h) and
// the lock that serialises everything done with them: the journal of step 3, the
// hand-over to the download, the integration, the restore and every clean-up. Also the
// local file snapshot of step 1.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/FileEntry.h"
#include "engine/TorrentEngine.h"
#include "fs/InstallFolder.h"
#include "repair/backups/RepairLifecycle.h"
#include "repair/journal/EarlyJournal.h"
#include "repair/journal/JournalPlan.h"
#include "repair/journal/UndoJournal.h"

namespace mendwell {

// Step 1: every file under the folder (hidden sub-folders skipped), and the read-only
// ones among them. Their write bits are set only at the hand-over to the download, so a
// repair that ends earlier leaves every file as it was.
using LocalFiles = FolderListing;
LocalFiles SnapshotLocalFiles(TorrentEngine& engine);
// Makes every read-only file of the list writable, in list order; stops with false at
// the first file that cannot be made writable.
bool ClearReadOnlyFlags(const std::vector<std::string>& list);
// True when folder names a backup folder: longer than its "/zq5backup/" ending.
bool IsBackupFolderPath(const std::string& folder);

// The ending as BeginEnding found it: what PlanEnding (RepairEnding.h) plans from.
struct EndingStart {
  RepairStage stage = RepairStage::Planned;
  bool first = false;             // this call began the ending; any other returns at once
  bool journalInherited = false;  // the sealed journal was left by an earlier repair
};

// The outcome of step 5 run by the store.
struct IntegrationOutcome {
  enum class Kind {
    Skipped,     // an ending has begun, or the download was never handed over
    Integrated,  // every file is right: the repair has succeeded
    Failed,      // the integration failed and began the ending (ending); its caller ends it
  } kind = Kind::Skipped;
  int32_t result = 0;  // the integration's code
  EndingStart ending;  // Failed: the ending it began
};

// The outcome of the hand-over to the download.
struct HandOverOutcome {
  enum class Kind {
    HandedOver,  // the download runs (or waits, paused by the user)
    Refused,     // an ending has begun, or the journal is not sealed: nothing changed
    Failed,      // the hand-over mark could not be written (failedPath; nothing changed, the
                 // stage stays Sealed), or a link could not be replaced by a file
                 // (failedPath; HandedOver: the journal undoes it)
  } kind = Kind::Refused;
  std::string failedPath;
};

class BackupStore {
 public:
  explicit BackupStore(TorrentEngine& engine);
  BackupStore(const BackupStore&) = delete;
  BackupStore& operator=(const BackupStore&) = delete;

  // Step 2, before the check starts: begins the journal that takes the bytes of the pieces
  // the check finds bad (EarlyJournal.h), when there is no sealed journal to extend and
  // the free space can pass the rule. Null when step 3 is to write the whole journal.
  std::shared_ptr<CheckedBytesSink> BeginJournal(const std::string& infoHash, uint64_t freeSpace);
  // The bytes the journal begun in step 2 holds so far (0 without one): space it took.
  int64_t JournalBytesTaken() const;
  // The check is over: the journal begun in step 2 waits for the writes under way and lets
  // go of what its writers shared before step 3 plans.
  void CheckOver();
  // Step 3: sets the folder path (installation + "/zq5backup/") and creates the folder
  // when it is missing. False when it cannot be created, the name is taken by something
  // that is not a real folder (a file, a link), or an ending has begun.
  bool PrepareBackupFolder();
  // Step 3, Planned -> Sealed: writes and seals the journal of the plan. Reads the
  // installation only. Refused once an ending has begun.
  JournalWriteResult Seal(const JournalPlan& plan);
  // Step 4, Sealed -> HandedOver: writes the journal's hand-over mark (UndoJournal.h),
  // replaces the planned links by files, makes the read-only files writable and runs start
  // (the download's start), all before any ending can begin; refused once one has.
  HandOverOutcome HandOver(const std::vector<std::string>& readOnlyFiles,
                           const std::function<void()>& start);
  // Step 5, HandedOver -> Integrated: waits for the library's writes, gives every file its
  // length, hashes the fetched pieces again and deletes the journal.
  // A failure begins the ending and leaves it to the caller (FinishEnding).
  IntegrationOutcome Integrate(const TorrentCatalog& files);

  // Begins the ending (no stage moves any more) once a move under way is done.
  EndingStart BeginEnding();
  // After BeginEnding, once: settles the backups as planned (PlanEnding), by the
  // transition the life cycle's table allows (RepairLifecycle.h), and returns the
  // settlement reached: how, or Kept when a replay failed or a journal could not be
  // deleted (it stays). Cleared removes this run's journal, Restored stops the download and
  // replays it, Kept leaves it; an emptied backup folder goes. A settlement the stage does
  // not allow, or a second one, changes nothing and returns the settlement as it stands.
  Settlement Settle(Settlement how);

  // The store's state holds together: the stage, the settlement and what they say of the
  // journal agree (checked after every transition).
  bool StateHolds() const;

  RepairStage Stage() const { return lifecycle.Stage(); }
  Settlement HowSettled() const { return lifecycle.HowSettled(); }
  bool EndingBegun() const { return lifecycle.EndingBegun(); }
  bool Succeeded() const { return lifecycle.Succeeded(); }

  // Deletes every file below folder except the journal, sub-folders included; folders
  // stay. Does nothing unless folder ends in "/zq5backup/" (case-sensitive) and is a real
  // folder, not a link. Never follows links. Always true.
  bool ClearBackupFolder(const std::string& folder);

  // Runs look while nothing else works on the backups (a consistent copy of the folder).
  void Inspect(const std::function<void()>& look) const;

  std::string FolderPath() const;  // empty until step 3 prepared it
  // What the restore of the ending came to (Failed with no path until one ran).
  ReplayResult RestoreResult() const;
  int BackedUpFiles() const;      // files the journal describes
  bool JournalInherited() const;  // the journal was left by an earlier unfinished repair

 private:
  // The transitions of the ending (RepairLifecycle.h), each returning what it reached.
  Settlement ClearUnsealedLocked();  // Planned -> Cleared
  Settlement ClearJournalLocked();   // Sealed or Integrated -> Cleared, or Kept
  Settlement RestoreLocked();        // HandedOver -> Restored, or Kept
  // The journal goes (synced out of its folder), then the folder when it is empty; false
  // when the journal could not be deleted and stays.
  bool DeleteJournalLocked();
  bool StateHoldsLocked() const;

  TorrentEngine& engine;
  mutable std::mutex mutex;
  RepairLifecycle lifecycle;
  std::string folderPath;
  JournalPlan sealedPlan;               // the plan the journal was sealed with (its links)
  JournalSeal seal;                     // the journal's last seal, for the hand-over mark
  std::shared_ptr<EarlyJournal> early;  // begun in step 2, sealed in step 3
  int backedUpFiles = 0;
  bool journalInherited = false;
  ReplayResult restoreResult;
};

}  // namespace mendwell
