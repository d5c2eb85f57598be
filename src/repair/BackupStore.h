// The backup folder "zq5backup" inside the installation and the undo journal in it (only
// the bytes the repair can change), with the lock that serialises everything done with
// them: the journal of step 3, the hand-over to the download, the integration, the
// restore and every clean-up. Also the local file snapshot of step 1.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/FileEntry.h"
#include "engine/TorrentEngine.h"
#include "fs/InstallFolder.h"
#include "repair/JournalPlan.h"
#include "repair/UndoJournal.h"

namespace mendwell {

// Step 1: every file under the folder (hidden sub-folders skipped), and the read-only
// ones among them. Their write bits are set only once the journal that records them is
// sealed (step 3), so a repair that ends earlier leaves every file as it was.
using LocalFiles = FolderListing;
LocalFiles SnapshotLocalFiles(TorrentEngine& engine);
// Makes every read-only file of the list writable, in list order; stops with false at
// the first file that cannot be made writable.
bool ClearReadOnlyFlags(const std::vector<std::string>& list);
// True when folder names a backup folder: longer than its "/zq5backup/" ending.
bool IsBackupFolderPath(const std::string& folder);

// What an end of the process does with the backups.
enum class BackupFate {
  Restore,  // replay the journal; clear the folder when it was restored
  Clear,    // delete the journal (one left by an earlier unfinished repair stays while
            // this run has not resumed the download: the installation may still need it)
  Keep,     // leave it (mendwell-cli --rollback replays it later)
};

// The outcome of step 5 run by the store.
struct IntegrationOutcome {
  enum class Kind { Skipped, Integrated, Failed } kind = Kind::Skipped;
  int32_t result = 0;     // the integration's code
  bool restored = false;  // Failed: the journal was replayed
};

class BackupStore {
 public:
  // ending: the process is on its way out; the store sets it when it settles.
  BackupStore(TorrentEngine& engine, std::atomic<bool>& ending);
  BackupStore(const BackupStore&) = delete;
  BackupStore& operator=(const BackupStore&) = delete;

  // Step 3: sets the folder path (installation + "/zq5backup/") and creates the folder
  // when it is missing. False when it cannot be created or the name is taken by
  // something that is not a real folder (a file, a link).
  bool PrepareBackupFolder();
  // Step 3: writes and seals the journal of the plan, then replaces the planned links by
  // files and sets the read-only files' write bits. Refused once the backups are settled.
  // On a failure the installation is as it was before the call.
  JournalWriteResult KeepBackups(const JournalPlan& plan,
                                 const std::vector<std::string>& readOnlyFiles);
  // Step 4: runs start (the download's start) unless the process is ending or the
  // backups are settled; true when it ran. A cancel then always finds the answer of
  // DownloadResumed final.
  bool HandOver(const std::function<void()>& start);
  bool DownloadResumed() const;
  // Step 5: integrates unless the backups are settled or the process is ending; on a
  // failure restores, clears when restored, and marks the backups settled. On success the
  // journal is of no more use and goes.
  IntegrationOutcome Integrate(const FileList& list);

  // Stops the download (its queued writes done) and replays the journal: every file the
  // repair changed gets back its bytes, size and mode; what it created goes. True at once
  // when step 3 has not run; false when the journal cannot be replayed. The journal stays.
  bool RestoreFromBackup();
  // Deletes every file below folder, sub-folders included; folders stay. Does nothing
  // unless folder ends in "/zq5backup/" (case-sensitive) and is a real folder, not a
  // link. Never follows links. Always true.
  bool ClearBackupFolder(const std::string& folder);
  // Once per process: sets ending, pauses the download, then restores, clears or keeps
  // the backups, and marks them settled so that nothing touches them afterwards. False
  // only when a restore failed. A second call does nothing and returns true.
  bool SettleBackups(BackupFate fate);

  // Runs look while nothing else works on the backups (a consistent copy of the folder).
  void Inspect(const std::function<void()>& look) const;

  std::string FolderPath() const;  // empty until step 3 prepared it
  int BackedUpFiles() const;       // files the journal describes
  bool JournalInherited() const;   // the journal was left by an earlier unfinished repair

 private:
  bool RestoreLocked();

  TorrentEngine& engine;
  std::atomic<bool>& ending;
  mutable std::mutex mutex;
  std::string folderPath;
  int backedUpFiles = 0;
  bool journalInherited = false;
  bool downloadResumed = false;
  bool settled = false;
};

}  // namespace mendwell
