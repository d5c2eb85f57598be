// The backup folder "zq5backup" inside the installation: the local file snapshot of
// step 1, the undo journal of step 3 (only the bytes the repair can change), the restore
// and the clean-up. The journal, the restore and every clean-up run under
// RepairState::backupMutex.
#pragma once

#include <string>
#include <vector>

#include "fs/InstallFolder.h"
#include "repair/JournalPlan.h"
#include "repair/RepairState.h"
#include "repair/UndoJournal.h"

namespace mendwell {

// Step 1: lists every file under the installation and notes the read-only ones. Their
// write bits are set only once the journal that records them is sealed (step 3), so a
// repair that ends earlier leaves every file as it was.
bool SnapshotLocalFiles(RepairState& state);
// Makes every read-only file of the list writable, in list order; stops with false at
// the first file that cannot be made writable.
bool ClearReadOnlyFlags(const std::vector<std::string>& list);
// Step 3: sets backupFolderPath (installation + "/zq5backup/") and creates the folder
// when it is missing. False when it cannot be created or the name is taken by
// something that is not a real folder (a file, a link).
bool PrepareBackupFolder(RepairState& state);
// Step 3: writes and seals the journal of the plan, then replaces the planned links by
// files and sets the noted read-only files' write bits. Refused once the backups are
// settled (a cancel or a failure is ending the process). On a failure the installation
// is as it was before the call.
JournalWriteResult KeepBackups(RepairState& state, const JournalPlan& plan);
// Stops the download (its queued writes done) and replays the journal: every file the
// repair changed gets back its bytes, size and mode; what it created goes. True at once
// when step 3 has not run; false when the journal cannot be replayed. The journal stays.
bool RestoreFromBackup(RepairState& state);
// Deletes every file below folder, sub-folders included; folders stay. Does nothing
// unless folder ends in "/zq5backup/" (case-sensitive) and is a real folder, not a
// link. Never follows links. Always true.
bool ClearBackupFolder(RepairState& state, const std::string& folder);
// The same without the lock, for callers that hold backupMutex.
bool ClearBackupFolderUnlocked(const std::string& folder);
bool RestoreFromBackupUnlocked(RepairState& state);
// True when folder names a backup folder: longer than its "/zq5backup/" ending.
bool IsBackupFolderPath(const std::string& folder);

// What an end of the process does with the backups.
enum class BackupFate {
  Restore,  // replay the journal; clear the folder when it was restored
  Clear,    // delete the journal (one left by an earlier unfinished repair stays while
            // this run has not resumed the download: the installation may still need it)
  Keep,     // leave it (mendwell-cli --rollback replays it later)
};
// Once per process, under backupMutex: pauses the download, then restores, clears or
// keeps the backups, and marks them settled so that nothing touches them afterwards.
// Returns false only when a restore failed. A second call does nothing and returns true.
bool SettleBackups(RepairState& state, BackupFate fate);

}  // namespace mendwell
