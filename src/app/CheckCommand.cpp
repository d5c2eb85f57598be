#include "app/CheckCommand.h"

#include "app/CheckReportText.h"
#include "app/CommandLog.h"
#include "app/SupportLogHeader.h"
#include "config/RepairConfig.h"
#include "fs/InstallLock.h"

namespace mendwell {

namespace {

// The check's lines for the log file: the problems, the plan and the summary, or why it
// gave no report.
void LogCheck(const InstallCheckOutcome& outcome, const std::string& installDir,
              const std::string& torrentUrl) {
  CommandLog log(installDir);
  for (const std::string& line : SupportLogHeader(GetRepairConfig().rateLimits)) log.Line(line);
  log.Line("mendwell check of " + installDir + " against " + UrlWithoutCredentials(torrentUrl));
  if (!outcome.infoHash.empty()) log.Line("metainfo info-hash " + outcome.infoHash);
  if (outcome.failure) log.Line(FailureText(*outcome.failure, installDir, torrentUrl));
  if (!outcome.report) return;
  for (const ProblemFile& file : outcome.report->problems) log.Line(ProblemLine(file));
  if (outcome.plan) log.Line(RepairPlanText(*outcome.plan));
  log.Line(SummaryLine(*outcome.report, installDir));
}

}  // namespace

InstallCheckOutcome RunCheckCommand(const std::string& installDir, const std::string& torrentUrl,
                                    const StopRequest& stop) {
  InstallCheckOutcome outcome;
  // The lock changes nothing in the folder; it is held until the process ends.
  if (LockInstallation(installDir) == InstallLockResult::Taken)
    outcome.failure.emplace().kind = InstallCheckFailure::Kind::Locked;
  else
    outcome = CheckInstallation(installDir, torrentUrl, stop);
  LogCheck(outcome, installDir, torrentUrl);
  return outcome;
}

}  // namespace mendwell
