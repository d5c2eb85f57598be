// Where the journal lives: installDir/zq5backup/zq5undo.journal, opened only through a real
// folder and as a regular file (never through a link).
#pragma once

#include <string>
#include <system_error>

#include "fs/File.h"
#include "fs/Folder.h"
#include "repair/journal/UndoJournal.h"

namespace mendwell::journal {

// The backup folder of installDir, only when it is a real folder (not a link); created
// first when create is set.
Folder OpenBackupFolder(const std::string& installDir, bool create, std::error_code& error);

// The journal opened for reading, with its folder. When file is not open, refusal says
// why: None when there is no journal, Damaged when a link or anything but a regular file
// is in its place or in the backup folder's (why: the reason).
struct OpenedJournal {
  Folder folder;
  File file;
  JournalState refusal = JournalState::None;
  JournalRefusal why;
};
OpenedJournal OpenJournalToRead(const std::string& installDir);

}  // namespace mendwell::journal
