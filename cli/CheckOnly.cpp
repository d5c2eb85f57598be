#include "cli/CheckOnly.h"

#include "cli/CheckReportJson.h"
#include "cli/CheckReportText.h"
#include "fs/InstallLock.h"
#include "repair/InstallCheck.h"

namespace mendwell::cli {

int RunCheckOnly(Console& console, const std::string& installDir, const std::string& torrentUrl,
                 bool json, const StopRequest& stop) {
  InstallCheckOutcome outcome;
  // flock changes nothing in the folder; the lock is held until the process ends.
  if (LockInstallation(installDir) == InstallLockResult::Taken)
    outcome.failure.emplace().kind = InstallCheckFailure::Kind::Locked;
  else
    outcome = CheckInstallation(installDir, torrentUrl, stop);

  if (outcome.failure)
    console.ErrorLine("mendwell-cli: " + FailureText(*outcome.failure, installDir, torrentUrl));
  if (json) {
    console.Line(JsonLine(CheckOutcomeJson(outcome, installDir, torrentUrl)));
  } else if (outcome.report) {
    for (const ProblemFile& file : outcome.report->problems) console.Line(ProblemLine(file));
    if (outcome.plan) console.Line(RepairPlanText(*outcome.plan));
    console.Line(SummaryLine(*outcome.report, installDir));
  }
  console.Flush();
  if (!outcome.report) return kCheckFailed;
  return outcome.report->Matches() ? kCheckMatches : kCheckDiffers;
}

}  // namespace mendwell::cli
