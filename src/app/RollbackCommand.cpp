#include "app/RollbackCommand.h"

#include "app/CommandLog.h"
#include "app/SupportLogHeader.h"
#include "config/RepairConfig.h"
#include "fs/FileHelpers.h"
#include "fs/InstallLock.h"

namespace mendwell {

namespace {

RollbackOutcome RollBackLocked(const std::string& installDir, const std::string& metainfoName) {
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

}  // namespace

RollbackOutcome RunRollbackCommand(const std::string& installDir, const std::string& metainfoName) {
  const RollbackOutcome outcome = RollBackLocked(installDir, metainfoName);
  CommandLog log(installDir);
  for (const std::string& line : SupportLogHeader(GetRepairConfig().rateLimits)) log.Line(line);
  log.Line("mendwell rollback of " + installDir);
  log.Line(RollbackText(outcome, installDir));
  return outcome;
}

std::string RollbackText(const RollbackOutcome& outcome, const std::string& installDir) {
  switch (outcome.kind) {
    case RollbackOutcome::Kind::Restored:
      return installDir + " is back as it was before the repair";
    case RollbackOutcome::Kind::Locked:
      return "a repair is running on " + installDir + "; roll back once it has ended";
    case RollbackOutcome::Kind::NoJournal:
      return "no repair to roll back: no sealed journal in " + outcome.journalPath;
    case RollbackOutcome::Kind::Refused:
      return "the journal " + outcome.journalPath + " is refused: " + outcome.why +
             "; nothing was changed";
    case RollbackOutcome::Kind::Failed:
      break;
  }
  return outcome.failedPath +
         " could not be put back (the other files are); the journal stays, run --rollback "
         "again once the file can be written";
}

}  // namespace mendwell
