/*
 * Opens the backup folder and the journal inside it, and turns a failed open into a journal state
 * with a reason. Reading takes the folder first and then opens the journal through that open
 * folder, stopping at the first failure.
 */
#include "repair/journal/JournalLocation.h"

#include "fs/FileError.h"
#include "fs/InstallFolder.h"
#include "fs/PathText.h"

namespace mendwell::journal {

Folder OpenBackupFolder(const std::string& installDir, bool create, std::error_code& error) {
  return Folder::OpenReal(installDir, kBackupFolderName, create, error);
}

OpenedJournal OpenJournalToRead(const std::string& installDir) {
  OpenedJournal opened;
  std::error_code error;
  // Reads the error left by the open call just before it, so it must run before error is used
  // again.
  const auto refuse = [&opened, &error] {
    const FileFault fault = FaultOf(error);
    // Only not-found means there is no journal; another failure gives Damaged, so a journal that
    // exists but cannot be opened is not taken for absent.
    opened.refusal = fault == FileFault::NotFound ? JournalState::None : JournalState::Damaged;
    if (opened.refusal == JournalState::None) return;
    const bool notAFile = fault == FileFault::LinkInTheWay || fault == FileFault::NotAFolder ||
                          fault == FileFault::IsAFolder || fault == FileFault::NotAFile;
    // The position is -1 because no byte of the journal has been read yet.
    opened.why = {notAFile ? JournalRefusal::Reason::NotAFile : JournalRefusal::Reason::Unreadable,
                  -1, error.message()};
  };
  opened.folder = OpenBackupFolder(installDir, false, error);
  if (!opened.folder.IsOpen()) {
    refuse();
    return opened;
  }
  opened.file = opened.folder.OpenFile(kJournalFileName, {}, error);
  if (!opened.file.IsOpen()) refuse();
  return opened;
}

}  // namespace mendwell::journal

namespace mendwell {

std::string BackupFolderPathOf(const std::string& installDir) {
  return PathInside(installDir, kBackupFolderName);
}

std::string JournalPathOf(const std::string& installDir) {
  return PathInside(BackupFolderPathOf(installDir), kJournalFileName);
}

}  // namespace mendwell
