// The backup folder "zq5backup" inside the installation: the local file snapshot of
// step 1, the backup copies of step 3, the restore and the clean-up. The backup map,
// the copies, the restore and every clean-up run under RepairState::backupMutex.
#pragma once

#include <string>
#include <vector>

#include "repair/RepairState.h"

namespace mendwell {

inline constexpr const char* kBackupFolderName = "zq5backup";

// Step 1: lists every file under the installation and makes the read-only ones writable.
bool SnapshotLocalFiles(RepairState& state);
// Makes every read-only file of the list writable, in list order; stops with false at
// the first file that cannot be made writable.
bool ClearReadOnlyFlags(const std::vector<std::string>& list);
// Step 3: sets backupFolderPath (installation + "/zq5backup/") and creates the folder
// when it is missing. False when it cannot be created or the name is taken by
// something that is not a real folder (a file, a link).
bool PrepareBackupFolder(RepairState& state);
// Copies an installed file into the backup folder under its path relative to the
// installation, after recording it in backupMap. False when the copy fails, the file
// lies outside the installation, or the backups are already settled.
bool BackupFile(RepairState& state, const std::string& path);
// Copies every backup over its installed file, in key order; false at the first copy
// that fails (the rest stay unrestored). True at once for an empty map.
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
  Restore,  // copy back; clear the folder when every copy succeeded
  Clear,    // delete the copies
  Keep,     // leave them
};
// Once per process, under backupMutex: pauses the download, then restores, clears or
// keeps the backups, and marks them settled so that nothing touches them afterwards.
// Returns false only when a restore failed. A second call does nothing and returns true.
bool SettleBackups(RepairState& state, BackupFate fate);

}  // namespace mendwell
