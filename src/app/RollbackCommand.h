// --rollback: the installation put back as it was before an unfinished repair, from the
// undo journal that repair left, as a command a front end runs.
#pragma once

#include <string>

namespace mendwell {

struct RollbackOutcome {
  enum class Kind {
    Restored,   // back as it was (salvaged: as far as the records before a damage hold);
                // the journal is deleted
    Locked,     // a repair runs on the folder: nothing was done
    NoJournal,  // no sealed journal to roll back
    Refused,    // the journal is refused (why); nothing was changed
    Failed,     // a file could not be put back (failedPath); the others are, the journal stays
  };
  Kind kind = Kind::Failed;
  std::string journalPath;
  bool salvaged = false;  // Restored from the records before a damage (--salvage)
  // The outcome in a sentence, e.g. "/games/client已恢复到修复前的状态"; Refused: why and
  // where, and the way back that is left; Failed: the file that could not be put back.
  std::string text;
  int ExitCode() const { return kind == Kind::Restored ? 0 : 255; }
};

// Replays the journal of installDir; with salvage, the records before the damage of a
// journal refused for damage at its end (SalvageJournal). A metainfo file (metainfoName)
// that a start-up cut short left in the installation goes too: the repair created it. The
// outcome's line goes to the log file.
RollbackOutcome RunRollbackCommand(const std::string& installDir, const std::string& metainfoName,
                                   bool salvage = false);

}  // namespace mendwell
