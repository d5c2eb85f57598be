// --rollback: the installation put back as it was before an unfinished repair, from the
// undo journal that repair left, as a command a front end runs.
#pragma once

#include <string>

#include "repair/UndoJournal.h"

namespace mendwell {

struct RollbackOutcome {
  enum class Kind {
    Restored,   // back as it was; the journal is deleted
    Locked,     // a repair runs on the folder: nothing was done
    NoJournal,  // no sealed journal to roll back
    Refused,    // the journal is refused (why); nothing was changed
    Failed,     // a file could not be put back (failedPath); the others are, the journal stays
  };
  Kind kind = Kind::Failed;
  std::string journalPath;
  std::string why;         // Refused: the reason and where
  std::string failedPath;  // Failed
  int ExitCode() const { return kind == Kind::Restored ? 0 : 255; }
};

// Replays the journal of installDir. A metainfo file (metainfoName) that a start-up cut
// short left in the installation goes too: the repair created it. The outcome's line goes
// to the log file.
RollbackOutcome RunRollbackCommand(const std::string& installDir, const std::string& metainfoName);
// The outcome in a sentence, e.g. "/games/client已恢复到修复前的状态".
std::string RollbackText(const RollbackOutcome& outcome, const std::string& installDir);

}  // namespace mendwell
