#include "app/RollbackCommand.h"

#include "fs/FileHelpers.h"
#include "fs/InstallLock.h"

namespace mendwell {

RollbackOutcome RunRollbackCommand(const std::string& installDir, const std::string& metainfoName) {
  RollbackOutcome outcome;
  outcome.journalPath = JournalPathOf(installDir);
  if (LockInstallation(installDir) == InstallLockResult::Taken) {
    outcome.kind = RollbackOutcome::Kind::Locked;
    return outcome;
  }
  const ReplayResult result = RollBackJournal(installDir);
  if (result.status == ReplayStatus::Restored || result.status == ReplayStatus::NoJournal)
    DeleteFileAt(installDir + kSeparator + metainfoName);
  switch (result.status) {
    case ReplayStatus::Restored:
      outcome.kind = RollbackOutcome::Kind::Restored;
      break;
    case ReplayStatus::NoJournal:
      outcome.kind = RollbackOutcome::Kind::NoJournal;
      break;
    case ReplayStatus::Damaged:
    case ReplayStatus::Foreign:
      outcome.kind = RollbackOutcome::Kind::Refused;
      outcome.why = JournalRefusalText(result.refusal);
      break;
    case ReplayStatus::Failed:
      outcome.kind = RollbackOutcome::Kind::Failed;
      outcome.failedPath = result.failedPath;
      break;
  }
  return outcome;
}

}  // namespace mendwell
